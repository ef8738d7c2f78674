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

long double Frac(long double x) {
  // The subtraction is exact, since the fraction needs no more bits than x has.
  return x - std::trunc(x);
}

}  // namespace platform::rtl
