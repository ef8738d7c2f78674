// Text to a 32-bit integer: decimal, or hexadecimal after '$'.
#include <cstddef>

#include "platform/rtl.h"

namespace platform::rtl {
namespace {

// The value of a hexadecimal digit of either case, or -1.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TextToInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

  // The magnitude, in 64 bits so that one digit past the limit cannot wrap.
  std::uint64_t magnitude = 0;
  std::uint64_t limit = 0;
  std::size_t first = 0;
  if (i < text.size() && text[i] == u'$') {
    first = ++i;
    limit = 0xFFFFFFFFu;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
      if (magnitude > limit) return std::nullopt;
    }
  } else {
    first = i;
    limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - u'0');
      if (magnitude > limit) return std::nullopt;
    }
  }
  if (i == first || i != text.size()) return std::nullopt;

  // Two's complement of the 32 bits: "$FFFFFFFF" is -1 and "-$80000000" wraps to itself.
  auto bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

}  // namespace platform::rtl
