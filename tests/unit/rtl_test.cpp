/*
 * Checks the conversion of 32-bit integers to decimal text and of UTF-16 text to ASCII and UTF-8,
 * each by comparing the result with a literal.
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
  // The length is explicit because a plain literal would end at the embedded zero.
  EXPECT_EQ(ToAscii(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(ToAscii(u"\u00e9"), "?");
}

TEST(ToUtf8, EncodesAccentsAndSurrogatePairs) {
  EXPECT_EQ(platform::rtl::ToUtf8(u"Param\u00e8tre"), "Param\xc3\xa8tre");
  EXPECT_EQ(platform::rtl::ToUtf8(u"\U0001F52D"), "\xf0\x9f\x94\xad");
  // A lone high surrogate encodes no character, so U+FFFD, bytes EF BF BD, replaces it.
  EXPECT_EQ(platform::rtl::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
