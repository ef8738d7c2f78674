/*
 * Compares integer-to-text conversion and the conversions to ASCII, to UTF-8 and from UTF-8 with
 * fixed expected strings. The tests share no fixture or state, so they can run in any order. The
 * weight is on the edges: the two ends of the 32-bit range, embedded NULs, surrogates and
 * ill-formed bytes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/rtl.h"

namespace {

using platform::rtl::IntToStr;
using platform::rtl::ToAscii;

TEST(IntToStr, WritesDecimalWithSignAndNoLeadingZeros) {
  struct Case {
    std::int32_t value;
    const char16_t* text;
  };
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first and
  // writes the digits afterwards would overflow on that row.
  const Case cases[] = {
      {0, u"0"},           {7, u"7"},
      {10, u"10"},         {8192, u"8192"},
      {-1, u"-1"},         {-8192, u"-8192"},
      {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntToStr(c.value), c.text) << c.value;
}

TEST(ToAscii, KeepsSevenBitCharactersAndMarksOthers) {
  EXPECT_EQ(ToAscii(u"R8192\t-1\r"), "R8192\t-1\r");
  // Both lengths are given because a string built from a bare literal would end at the NUL.
  EXPECT_EQ(ToAscii(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(ToAscii(u"\u00e9"), "?");
}

TEST(ToUtf8, EncodesAccentsAndSurrogatePairs) {
  EXPECT_EQ(platform::rtl::ToUtf8(u"Param\u00e8tre"), "Param\xc3\xa8tre");
  EXPECT_EQ(platform::rtl::ToUtf8(u"\U0001F52D"), "\xf0\x9f\x94\xad");
  // A high surrogate without its partner comes out as EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(platform::rtl::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(FromUtf8, DecodesWellFormedAndReplacesEachIllFormedSequenceOnce) {
  struct Case {
    std::string_view bytes;
    std::u16string expected;
  };
  const std::u16string r(1, char16_t(0xFFFD));
  // E0 must be followed by A0 to BF, so in E0 80 AF each byte is replaced on its own, while F0 9F
  // 94 is a valid beginning and gives one replacement.
  const Case cases[] = {
      {"", u""},
      {"ascii", u"ascii"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x94\xAD", u"\U0001F52D"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xFF", r},
      {"\x80", r},
      {"\xC3", r},                               // cut at the end
      {"\xE2\x82" "a", r + u"a"},                // cut before a letter: one replacement
      {"\xF0\x9F\x94", r},                       // three of four bytes
      {"\xC0\xAF", r + r},                       // overlong "/"
      {"\xE0\x80\xAF", r + r + r},               // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},               // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // past U+10FFFF
      {"\xF5\x80", r + r},
      {"a\xC3\xA9\xFF\xC3\xA9", u"a\u00E9" + r + u"\u00E9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::rtl::FromUtf8(c.bytes), c.expected)
        << ::testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
