// UTF-8 and UTF-16, both ways, for the console, file names and the settings file.
//
// UTF-8 to UTF-16: well-formed sequences as the Unicode standard defines them; a lead byte
// followed by fewer continuation bytes than it needs, a stray continuation byte, an overlong
// form, a surrogate or a code point past U+10FFFF each become one U+FFFD (the "maximal subpart"
// practice), so that any bytes at all decode in one linear pass.
#include <cstdint>

#include "platform/rtl.h"

namespace platform::rtl {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// How many continuation bytes follow a lead byte; -1 for a byte that cannot lead.
int Trailing(std::uint8_t lead) {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// Whether `byte` may come second after `lead` (the narrowed ranges that rule out overlong
// forms, surrogates and code points past U+10FFFF).
bool SecondFits(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return byte >= 0x80 && byte <= 0xBF;
  }
}

// Appends a code point as one or two UTF-16 units.
void Put(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<std::uint8_t>(bytes[i]);
    int trailing = Trailing(lead);
    if (trailing == 0) {
      out.push_back(lead);
      ++i;
      continue;
    }
    if (trailing < 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::uint32_t cp = lead & (0x3Fu >> trailing);
    std::size_t next = i + 1;
    int taken = 0;
    while (taken < trailing && next < bytes.size()) {
      auto byte = static_cast<std::uint8_t>(bytes[next]);
      bool fits = taken == 0 ? SecondFits(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
      if (!fits) break;
      cp = (cp << 6) | (byte & 0x3Fu);
      ++next;
      ++taken;
    }
    if (taken == trailing) {
      Put(out, cp);
    } else {
      out.push_back(kReplacement);
    }
    i = next;
  }
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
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
      put(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace platform::rtl
