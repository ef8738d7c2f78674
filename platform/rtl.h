// Run-time library conversions, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>

namespace platform::rtl {

// Decimal text of `value`: "-" before a negative number, no leading zeros.
std::u16string IntToStr(std::int32_t value);

// The bytes of a text made of characters 0x00 to 0x7F; any other character becomes '?'.
std::string ToAscii(const std::u16string& text);

// UTF-8 form of a UTF-16 text, for the console and file names; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& text);

}  // namespace platform::rtl
