// Cases of the run-time library conversions and the checks that go through them, shared by the
// native tests and the Windows tests that run under Wine, so that both builds answer the same
// tables.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl.h"

namespace rtl_cases {

using namespace std::string_view_literals;

// --- Text to real: accepted texts and their correctly rounded values. The hexadecimal values
// were worked out exactly with rational arithmetic, outside this program.

struct RealText {
  std::u16string_view text;
  long double value;
};

inline const RealText kAcceptedReals[] = {
    // Forms: blanks, signs, a separator with digits on either side, exponents.
    {u"0"sv, 0.0L},
    {u"1.5"sv, 1.5L},
    {u"  1.5  "sv, 1.5L},
    {u"+1.5"sv, 1.5L},
    {u"-1.5"sv, -1.5L},
    {u" -1.5"sv, -1.5L},
    {u".5"sv, 0.5L},
    {u"-.5"sv, -0.5L},
    {u"5."sv, 5.0L},
    {u"0000123"sv, 123.0L},
    {u"1E3"sv, 1000.0L},
    {u"1e3"sv, 1000.0L},
    {u"1E+3"sv, 1000.0L},
    {u"1E-3"sv, 0x83126e978d4fdf3bp-73L},
    {u"1E-0003"sv, 0x83126e978d4fdf3bp-73L},
    {u"  -2.5e-2 "sv, -0xcccccccccccccccdp-69L},
    {u"5.0E-5"sv, 0xd1b71758e219652cp-78L},
    {u"0.0001"sv, 0xd1b71758e219652cp-77L},
    {u".1E1"sv, 1.0L},
    {u"0E999999999999999999999"sv, 0.0L},
    // The text is read up to its first zero character.
    {u"1.5\0garbage"sv, 1.5L},
    {u"2\0"sv, 2.0L},
    // Extended precision, not double: these differ from the nearest double.
    {u"0.1"sv, 0xcccccccccccccccdp-67L},
    {u"9007199254740993"sv, 0x8000000000000400p-10L},
    {u"3.14159265358979323846"sv, 0xc90fdaa22168c235p-62L},
    {u"1.2345678901234567890123"sv, 0x9e06521462cfdb8dp-63L},
    {u"123.456"sv, 0xf6e978d4fdf3b646p-57L},
    {u"86400.000011574074"sv, 0xa8c0000061172279p-47L},
    {u"2451545.0"sv, 0x95a1640000000000p-42L},
    {u"6.62607015E-34"sv, 0xdc305ef011888998p-174L},
    {u"99999999999999999999"sv, 0xad78ebc5ac620000p3L},
    // Ties go to the even significand: 2^64 + 1 is halfway between 2^64 and 2^64 + 2.
    {u"18446744073709551616"sv, 0x8000000000000000p1L},
    {u"18446744073709551617"sv, 0x8000000000000000p1L},
    {u"18446744073709551617.0000000000000000000001"sv, 0x8000000000000001p1L},
    {u"18446744073709551618"sv, 0x8000000000000001p1L},
    {u"18446744073709551619"sv, 0x8000000000000002p1L},
    // 1 + 2^-64 and 1 + 3·2^-64, written out exactly: halfway, so to even; a digit more is past it.
    {u"1.0000000000000000000542101086242752217003726400434970855712890625"sv, 1.0L},
    {u"1.0000000000000000000542101086242752217003726400434970855712890626"sv,
     0x8000000000000001p-63L},
    {u"1.0000000000000000001626303258728256651011179201304912567138671875"sv,
     0x8000000000000002p-63L},
    // Ends of the range: the largest double, and just below where a double overflows.
    {u"1.7976931348623157E308"sv, 0xfffffffffffff7acp960L},
    {u"1.7976931348623158E308"sv, 0xfffffffffffffbafp960L},
    {u"-1.7976931348623158E308"sv, -0xfffffffffffffbafp960L},
    // Below the double range the extended type goes on, down to its subnormals, then zero.
    {u"2.2250738585072014E-308"sv, 0x8000000000000046p-1085L},
    {u"4.9406564584124654E-324"sv, 0xffffffffffffff64p-1138L},
    {u"4.9E-324"sv, 0xfde4b4fb194fced9p-1138L},
    {u"1E-400"sv, 0x95fe7e07c91efafap-1392L},
    {u"1e-4000"sv, 0x9c3d73864f3805c0p-13351L},
    {u"3.64519953188247460253E-4951"sv, 0x1p-16445L},
    {u"2E-4951"sv, 0x1p-16445L},
    {u"1E-4951"sv, 0.0L},
    {u"1E-99999"sv, 0.0L},
};

// Texts that are not reals, or whose value a double cannot hold.
inline const std::u16string_view kRejectedReals[] = {
    u""sv,
    u" "sv,
    u"   "sv,
    u"\0 1"sv,
    u"."sv,
    u"-"sv,
    u"+"sv,
    u"-."sv,
    u" . "sv,
    u"1..5"sv,
    u"1.5."sv,
    u"1.2.3"sv,
    u"\t1"sv,
    u"1\t"sv,
    u"\n1"sv,
    u"1 5"sv,
    u"- 1"sv,
    u"++1"sv,
    u"+-1"sv,
    u"1-"sv,
    u"a"sv,
    u"1a"sv,
    u"1.5x"sv,
    u"0x10"sv,
    u"$10"sv,
    u"INF"sv,
    u"-INF"sv,
    u"NAN"sv,
    u"Infinity"sv,
    u"E5"sv,
    u".E5"sv,
    u"1E"sv,
    u"1E+"sv,
    u"1e-"sv,
    u"1E 5"sv,
    u"1E5.5"sv,
    u"1E5E5"sv,
    u"1EE5"sv,
    u"1D5"sv,
    u"\u00a01"sv,
    u"\uff11"sv,
    u"1\u00a0"sv,
    u"1E400"sv,
    u"-1E400"sv,
    u"1E309"sv,
    u"2E308"sv,
    u"1.7976931348623159E308"sv,
    u"1.5E4931"sv,
    u"1E99999"sv,
    u"1E999999999999999999999"sv,
};

// 2^1024 - 2^970 written out: the first value that a double holds only as infinity.
inline constexpr std::u16string_view kDoubleOverflowText =
    u"17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    u"75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    u"45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    u"559699508093042880177904174497792"sv;

// The largest double, written out: it is accepted as itself.
inline constexpr std::u16string_view kLargestDoubleText =
    u"17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863"
    u"27668781715404589535143824642343213268894641827684675467035375169860499105765512820762454900"
    u"90389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177"
    u"180919299881250404026184124858368"sv;

// The exact decimal of 5^power, by schoolbook multiplication in limbs of nine digits.
inline std::string PowerOfFive(int power) {
  std::vector<std::uint32_t> limbs{1};
  for (int i = 0; i < power; ++i) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      std::uint64_t product = std::uint64_t{limb} * 5 + carry;
      limb = static_cast<std::uint32_t>(product % 1'000'000'000u);
      carry = product / 1'000'000'000u;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    digits += std::string(9 - part.size(), '0') + part;
  }
  return digits;
}

// A text of ASCII characters as UTF-16.
inline std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// "0." and the exact decimal of multiple · 2^-power (multiple small and odd).
inline std::u16string ExactBinaryFraction(int multiple, int power) {
  std::string digits = PowerOfFive(power);
  // multiple · 5^power, in decimal.
  std::string product;
  int carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    int d = (digits[i] - '0') * multiple + carry;
    product.insert(product.begin(), static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  while (carry != 0) {
    product.insert(product.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return Widen("0." + std::string(static_cast<std::size_t>(power) - product.size(), '0') + product);
}

// Long texts: values that need every digit (halfway points of the subnormals, thousands of
// digits long), and digits and zeros far beyond any that count.
inline const std::vector<RealText>& LongRealTexts() {
  static const std::u16string half = ExactBinaryFraction(1, 16446);  // half the subnormal unit
  static const std::u16string texts[] = {
      half,                           // halfway between 0 and the unit: 0
      half + u"1",                    // just past it: the unit
      ExactBinaryFraction(3, 16446),  // halfway between 1 and 2 units: 2
      u"1.0000000000000000000542101086242752217003726400434970855712890625" +
          std::u16string(20000, u'0') + u"1",            // 1 + 2^-64, past halfway far out
      u"0." + std::u16string(20000, u'0') + u"1E20001",  // leading zeros: 1
      u"1" + std::u16string(20000, u'0') + u"E-20000",   // trailing zeros: 1
      u"-2." + std::u16string(30000, u'0'),              // -2
  };
  static const std::vector<RealText> cases = {
      {texts[0], 0.0L},        {texts[1], 0x1p-16445L},
      {texts[2], 0x1p-16444L}, {texts[3], 0x8000000000000001p-63L},
      {texts[4], 1.0L},        {texts[5], 1.0L},
      {texts[6], -2.0L},
  };
  return cases;
}

// --- Real to text

struct RealFormat {
  double value;
  std::u16string_view text;
};

inline const RealFormat kRealFormats[] = {
    {0.0, u"0"sv},
    {-0.0, u"0"sv},
    {1.0, u"1"sv},
    {-1.0, u"-1"sv},
    {100.0, u"100"sv},
    {-0.5, u"-0.5"sv},
    {0.1, u"0.1"sv},
    {0.1 + 0.2, u"0.3"sv},
    {123.456, u"123.456"sv},
    {12345.678, u"12345.678"sv},
    {1.0 / 3.0, u"0.333333333333333"sv},
    {2.0 / 3.0, u"0.666666666666667"sv},
    {1.5707963267948966, u"1.5707963267949"sv},
    {6.283185307179586, u"6.28318530717959"sv},
    // Fixed from 0.0001 on: the magnitude after rounding decides.
    {0.0001, u"0.0001"sv},
    {0.001, u"0.001"sv},
    {0.0000999999999999999, u"9.99999999999999E-5"sv},  // 15 nines: below 0.0001
    {0.00009999999999999999, u"0.0001"sv},              // 16 nines: 0.0001 once rounded
    {0.00009999999999999, u"9.999999999999E-5"sv},
    {0.00005, u"5E-5"sv},
    {0.000015, u"1.5E-5"sv},
    {-1.25E-10, u"-1.25E-10"sv},
    // Fixed below 1E15.
    {1E14, u"100000000000000"sv},
    {123456789012345.0, u"123456789012345"sv},
    {999999999999999.4, u"999999999999999"sv},
    {999999999999999.5, u"1E15"sv},
    {1E15, u"1E15"sv},
    {-1E15, u"-1E15"sv},
    {1234567890123456.0, u"1.23456789012346E15"sv},
    {1E16, u"1E16"sv},
    {1.5E300, u"1.5E300"sv},
    // Exact binary halfway cases at the 15th digit go to the even digit.
    {562949953421312.5, u"562949953421312"sv},
    {562949953421313.5, u"562949953421314"sv},
    // Ends of the double range.
    {std::numeric_limits<double>::max(), u"1.79769313486232E308"sv},
    {std::numeric_limits<double>::min(), u"2.2250738585072E-308"sv},
    {std::numeric_limits<double>::denorm_min(), u"4.94065645841247E-324"sv},
    // Values that never reach a file.
    {std::numeric_limits<double>::quiet_NaN(), u"NAN"sv},
    {std::numeric_limits<double>::infinity(), u"INF"sv},
    {-std::numeric_limits<double>::infinity(), u"-INF"sv},
};

// --- Text to integer

struct IntegerText {
  std::u16string_view text;
  std::optional<std::int32_t> value;
};

inline const IntegerText kIntegerTexts[] = {
    // Decimal.
    {u"0"sv, 0},
    {u"7"sv, 7},
    {u"+7"sv, 7},
    {u"-7"sv, -7},
    {u"   42"sv, 42},
    {u"007"sv, 7},
    {u"-0"sv, 0},
    {u"2147483647"sv, 2147483647},
    {u"-2147483648"sv, INT32_MIN},
    {u"00000000002147483647"sv, 2147483647},
    {u"2147483648"sv, std::nullopt},
    {u"-2147483649"sv, std::nullopt},
    {u"99999999999999999999"sv, std::nullopt},
    // Hexadecimal, as 32-bit two's complement, a sign negating it.
    {u"$0"sv, 0},
    {u"$10"sv, 16},
    {u"$ff"sv, 255},
    {u"$Ff"sv, 255},
    {u"$7FFFFFFF"sv, 2147483647},
    {u"$80000000"sv, INT32_MIN},
    {u"$FFFFFFFF"sv, -1},
    {u"$00000000FFFFFFFF"sv, -1},
    {u"-$10"sv, -16},
    {u"+$10"sv, 16},
    {u"-$FFFFFFFF"sv, 1},
    {u"-$80000000"sv, INT32_MIN},
    {u"  $A"sv, 10},
    {u"$100000000"sv, std::nullopt},
    {u"$"sv, std::nullopt},
    {u"-$"sv, std::nullopt},
    {u"$-1"sv, std::nullopt},
    {u"$ 1"sv, std::nullopt},
    {u"$G"sv, std::nullopt},
    {u"0x10"sv, std::nullopt},
    {u"$$1"sv, std::nullopt},
    // Nothing else, anywhere.
    {u""sv, std::nullopt},
    {u" "sv, std::nullopt},
    {u"-"sv, std::nullopt},
    {u"+"sv, std::nullopt},
    {u"5 "sv, std::nullopt},
    {u"5\0"sv, std::nullopt},
    {u"\t5"sv, std::nullopt},
    {u"- 5"sv, std::nullopt},
    {u"--5"sv, std::nullopt},
    {u"+-5"sv, std::nullopt},
    {u"1.0"sv, std::nullopt},
    {u"1E3"sv, std::nullopt},
    {u"12a"sv, std::nullopt},
    {u"\uff11"sv, std::nullopt},
};

// --- Fraction part

struct FracCase {
  long double x;
  long double fraction;
};

inline const FracCase kFracCases[] = {
    {0.0L, 0.0L},    {1.25L, 0.25L},         {-1.25L, -0.25L}, {3.0L, 0.0L},
    {-3.0L, 0.0L},   {0.75L, 0.75L},         {-0.75L, -0.75L}, {123456789.5L, 0.5L},
    {0x1p63L, 0.0L}, {0x1p62L + 0.5L, 0.5L}, {1E300L, 0.0L},   {0x1p-16445L, 0x1p-16445L},
};

// --- ANSI bytes in Windows-1252

struct AnsiText {
  std::string_view bytes;
  std::u16string_view text;
};

inline const AnsiText kWindows1252Texts[] = {
    {"Param"sv, u"Param"sv},
    {""sv, u""sv},
    {"a\0b"sv, u"a\0b"sv},
    {"\x7f"sv, u"\x7f"sv},
    {"\x80"sv, u"\u20ac"sv},
    {"\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e"sv,
     u"\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d"sv},
    {"\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f"sv,
     u"\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178"sv},
    // The five bytes the code page leaves undefined stand for themselves.
    {"\x81\x8d\x8f\x90\x9d"sv, u"\u0081\u008d\u008f\u0090\u009d"sv},
    {"\xa0\xb0\xe8\xff"sv, u"\u00a0\u00b0\u00e8\u00ff"sv},
    {"Param\xe8tre \xb0"sv, u"Param\u00e8tre \u00b0"sv},
};

// --- Checks over the tables

// A text for failure messages: UTF-8, cut after 80 characters.
inline std::string Show(std::u16string_view text) {
  std::u16string head(text.substr(0, 80));
  std::string shown = "\"" + platform::rtl::ToUtf8(head) + "\"";
  if (text.size() > 80) shown += "... (" + std::to_string(text.size()) + " characters)";
  return shown;
}

// A long double, exactly, in hexadecimal, whatever the locale.
inline std::string Hex(long double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::hexfloat << value;
  return out.str();
}

// `text` with every '.' replaced by `separator`.
inline std::u16string WithSeparator(std::u16string_view text, char16_t separator) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c == u'.') c = separator;
  }
  return out;
}

// TextToReal gives `expected` for `text`, to the last bit and the sign of zero.
inline void ExpectReal(std::u16string_view text, long double expected) {
  auto value = platform::rtl::TextToReal(text);
  ASSERT_TRUE(value.has_value()) << Show(text);
  EXPECT_EQ(*value, expected) << Show(text) << " gave " << Hex(*value) << ", not " << Hex(expected);
  EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << Show(text);
}

// The accepted texts, written with `separator` (the current decimal separator).
inline void ExpectAcceptedReals(char16_t separator) {
  for (const auto& c : kAcceptedReals) ExpectReal(WithSeparator(c.text, separator), c.value);
  for (const auto& c : LongRealTexts()) ExpectReal(WithSeparator(c.text, separator), c.value);
  // Zero keeps its sign.
  for (auto text : {u"-0"sv, u"-0.0"sv, u" -.0E5 "sv, u"-0E-99999"sv, u"-1E-99999"sv}) {
    ExpectReal(WithSeparator(text, separator), -0.0L);
  }
  ExpectReal(kLargestDoubleText, std::numeric_limits<double>::max());
}

// The rejected texts, written with `separator`, and the accepted ones written with another.
inline void ExpectRejectedReals(char16_t separator) {
  for (auto text : kRejectedReals) {
    auto written = WithSeparator(text, separator);
    EXPECT_FALSE(platform::rtl::TextToReal(written).has_value()) << Show(written);
  }
  EXPECT_FALSE(platform::rtl::TextToReal(kDoubleOverflowText).has_value());
  EXPECT_FALSE(platform::rtl::TextToReal(u"-" + std::u16string(kDoubleOverflowText)).has_value());
  const char16_t foreign = separator == u'.' ? u',' : u'.';
  for (const auto& c : kAcceptedReals) {
    if (c.text.find(u'.') == std::u16string_view::npos) continue;
    auto written = WithSeparator(c.text, foreign);
    EXPECT_FALSE(platform::rtl::TextToReal(written).has_value()) << Show(written);
  }
}

// FloatToStr gives the table's texts, written with `separator`.
inline void ExpectRealFormats(char16_t separator) {
  for (const auto& c : kRealFormats) {
    EXPECT_EQ(platform::rtl::FloatToStr(c.value), WithSeparator(c.text, separator))
        << Hex(c.value) << " gave " << Show(platform::rtl::FloatToStr(c.value));
  }
}

// FloatToStr then TextToReal on `count` random doubles over the whole range and as many in the
// range written without exponent: the text is within half a unit of its 15th digit, and a normal
// double nearest to it gives the same text again.
inline void ExpectRoundTrips(int count) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> decade(-6.0, 17.0);
  for (int i = 0; i < 2 * count;) {
    double x = 0;
    if (i % 2 == 0) {
      std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x)) continue;
    } else {
      x = std::pow(10.0, decade(random)) * ((random() & 1) != 0 ? -1.0 : 1.0);
    }
    ++i;
    std::u16string text = platform::rtl::FloatToStr(x);
    auto back = platform::rtl::TextToReal(text);
    ASSERT_TRUE(back.has_value()) << Show(text) << " from " << Hex(x);
    long double error = std::fabs(*back - static_cast<long double>(x));
    EXPECT_LE(error, 5.0000001e-15L * std::fabs(*back)) << Show(text) << " from " << Hex(x);
    if (std::isnormal(x)) {
      EXPECT_EQ(platform::rtl::FloatToStr(static_cast<double>(*back)), text) << Hex(x);
    }
  }
}

// TextToInteger gives the table's values.
inline void ExpectIntegerTexts() {
  for (const auto& c : kIntegerTexts) {
    EXPECT_EQ(platform::rtl::TextToInteger(c.text), c.value) << Show(c.text);
  }
}

// Every conversion of reals and integers, with `separator` set as the decimal separator.
inline void ExpectAllConversions(char16_t separator) {
  ExpectAcceptedReals(separator);
  ExpectRejectedReals(separator);
  ExpectRealFormats(separator);
  ExpectRoundTrips(500);
  ExpectIntegerTexts();
}

// Frac gives the table's fractions, and with the sign of a negative x.
inline void ExpectFracCases() {
  for (const auto& c : kFracCases) {
    EXPECT_EQ(platform::rtl::Frac(c.x), c.fraction) << Hex(c.x);
    EXPECT_EQ(platform::rtl::Frac(-c.x), -c.fraction) << Hex(c.x);
  }
  EXPECT_TRUE(std::isnan(platform::rtl::Frac(std::numeric_limits<long double>::infinity())));
  EXPECT_TRUE(std::isnan(platform::rtl::Frac(std::numeric_limits<long double>::quiet_NaN())));
}

// WidenAnsi gives the Windows-1252 table's texts, one character for each byte.
inline void ExpectWindows1252Texts() {
  for (const auto& c : kWindows1252Texts) {
    EXPECT_EQ(platform::rtl::WidenAnsi(c.bytes), c.text) << Show(c.text);
  }
  // All 256 bytes at once: as many characters, ASCII unchanged.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = platform::rtl::WidenAnsi(all);
  ASSERT_EQ(wide.size(), all.size());
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(wide[b], static_cast<char16_t>(b));
}

// Checks that the UTC clock ticks finer than a millisecond; gives its smallest step, in days.
// (A UTC clock may be set back, so going back is not a fault here.)
inline long double ExpectUtcDaysTicks() {
  long double previous = platform::rtl::UtcDays();
  long double smallestStep = 1.0L;
  for (int i = 0; i < 200000; ++i) {
    long double now = platform::rtl::UtcDays();
    if (now > previous && now - previous < smallestStep) smallestStep = now - previous;
    previous = now;
  }
  EXPECT_LT(smallestStep, 1e-3L / 86400.0L);
  return smallestStep;
}

// Checks that each reading of the UTC clock lies between the system's UTC time, in days since
// 1970-01-01, read just before and just after it, give or take `slackDays` (the system reading's
// own step). However long the machine takes between the readings, the order holds.
template <typename SystemUtcDays>
void ExpectUtcDaysIsTheSystemsUtcTime(SystemUtcDays system, long double slackDays) {
  for (int i = 0; i < 1000; ++i) {
    long double before = system();
    long double reading = platform::rtl::UtcDays();
    long double after = system();
    if (reading < before - slackDays || reading > after + slackDays) {
      ADD_FAILURE() << "UTC days " << static_cast<double>(reading) << " outside ["
                    << static_cast<double>(before) << ", " << static_cast<double>(after) << "]";
      return;
    }
  }
}

}  // namespace rtl_cases
