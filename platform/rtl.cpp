// Locale-independent conversions: the same code serves both builds.
#include "platform/rtl.h"

#include <cmath>

namespace platform::rtl {

std::u16string IntToStr(std::int32_t value) {
  // Work on the magnitude as unsigned so that the most negative value needs no special case.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // The magnitude has at most ten digits (2147483648), and the sign goes straight into the text.
  char16_t digits[11];
  int count = 0;
  // Digits come out lowest first, so the loop below copies them backwards; testing after the first
  // pass gives zero its "0".
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::u16string text;
  if (value < 0) text.push_back(u'-');
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

std::string ToAscii(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  // One byte per UTF-16 unit, so a surrogate pair becomes two '?'.
  for (char16_t c : text) bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return bytes;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  // Expects a code point that is no surrogate: the loop below joins or replaces those first.
  auto put = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pre-increment consumes the low half too, so it is not met again as a lone one: D83D
      // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      put(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Only this unit is replaced; the one after it is still decoded by itself.
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

long double Frac(long double x) {
  // The subtraction is exact, since the fraction needs no more bits than x has.
  return x - std::trunc(x);
}

}  // namespace platform::rtl
