// Hex text of byte strings, as the control protocol carries them: two digits per byte.
// Header-only so that the portable client needs no other file of the simulator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace boxsim::hex {

// Lower-case hex of `bytes`, two digits per byte, no separators.
inline std::string Encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Value of one hex digit, or -1.
inline int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of a hex text; blanks and tabs between digit pairs are allowed. Empty on a bad digit
// or an odd number of digits.
inline std::optional<std::string> Decode(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return std::nullopt;
      continue;
    }
    const int v = DigitValue(c);
    if (v < 0) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      bytes += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

}  // namespace boxsim::hex
