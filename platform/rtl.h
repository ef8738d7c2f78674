// Run-time library conversions, independent of the process locale.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::rtl {

// Decimal text of `value`: "-" before a negative number, no leading zeros.
std::u16string IntToStr(std::int32_t value);

// The bytes of a text made of characters 0x00 to 0x7F; any other character becomes '?'.
std::string ToAscii(const std::u16string& text);

// UTF-8 form of a UTF-16 text, for the console and file names; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& text);
// UTF-16 form of UTF-8 bytes, whatever they hold; each ill-formed sequence becomes one U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

// --- Decimal separator: the one character between the integer and fraction digits of a real,
// shared by every thread. It is '.' until it is set or loaded.

// The decimal separator that TextToReal and FloatToStr use.
char16_t DecimalSeparator();

// Makes `separator` the decimal separator. A digit, a sign, a space or 'E' would make texts
// ambiguous: callers do not set one.
void SetDecimalSeparator(char16_t separator);

// Takes the decimal separator from the user's regional settings (Windows: LOCALE_SDECIMAL of
// LOCALE_USER_DEFAULT, its first character; left as it was if the setting cannot be read).
// Other systems have no such setting here: the separator becomes '.'.
void LoadDecimalSeparatorFromUserSettings();

// --- Reals and integers in text

// The real written in `text`, read up to its first U+0000: optional spaces (U+0020), an
// optional '+' or '-', digits with at most one decimal separator and at least one digit, an
// optional exponent ('E' or 'e', an optional sign, at least one digit), optional spaces. The
// value is the text's exact value correctly rounded (to nearest, ties to even) to the 64-bit
// significand of long double; a tiny value may come out subnormal or zero, "-0" is -0.0. A value
// that a double could hold only as infinity (2^1024 - 2^970 and above in magnitude) is refused.
// Any other text gives nullopt.
std::optional<long double> TextToReal(std::u16string_view text);

// `value` in general format with 15 significant digits: rounded (to nearest, ties to even, on
// the exact binary value), trailing zeros dropped, the decimal separator only when a fraction
// follows, "-" before a negative number and "0" for both zeros. A value below 0.0001 or from 1E15
// on in magnitude, after rounding, is written as digits, "E" and the exponent ("5E-5",
// "1.23456789012346E15"). Non-finite values give "NAN", "INF" and "-INF".
std::u16string FloatToStr(double value);

// The 32-bit integer written in `text`: optional spaces (U+0020), an optional '+' or '-', then
// decimal digits (the value in -2147483648..2147483647), or '$' and hexadecimal digits of either
// case (the value up to $FFFFFFFF, read as a 32-bit two's-complement number, negated after '-';
// "$FFFFFFFF" is -1, "-$10" is -16), and nothing after. Any other text gives nullopt.
std::optional<std::int32_t> TextToInteger(std::u16string_view text);

// `x` less `x` truncated toward zero, with the sign of `x`: Frac(-1.25) is -0.25. NaN for an
// infinity.
long double Frac(long double x);

// --- Clock

// The system's UTC time in days since 1970-01-01 00:00 UTC, finer than a millisecond (the
// stand-in's value while one is set). The difference of two readings is the time elapsed between
// them, the time the machine slept included, across midnight and daylight-saving changes alike;
// only a change of the system's clock itself (by hand, or stepped by time synchronisation) moves
// it otherwise.
long double UtcDays();

// Makes UtcDays() return what `standIn` returns, from any thread; an empty function brings
// back the real clock.
void SetClockStandIn(std::function<long double()> standIn);

// --- System text

// `bytes` in the system's ANSI code page, one character for each byte in a single-byte code page,
// zero bytes kept as U+0000 (Windows: CP_ACP; other systems: Windows-1252, with the five bytes
// that code page leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, kept as U+0081 and so on).
std::u16string WidenAnsi(std::string_view bytes);

// Makes WidenAnsi() widen as `standIn` does, as if the system had another ANSI code page; an
// empty function brings back the system's.
using AnsiStandIn = std::function<std::u16string(std::string_view bytes)>;
void SetAnsiStandIn(AnsiStandIn standIn);

}  // namespace platform::rtl
