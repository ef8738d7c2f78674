// The bytes of the box's answers.
#include "answer.h"

#include <gtest/gtest.h>

namespace boxsim {
namespace {

// The sign takes one of the six places, so the range is lopsided: 1000000 is held at 999999 but
// -100000 already at -99999. INT64_MIN is among the rows because it has no positive counterpart in
// 64 bits.
TEST(FormatCount, SixCharactersZeroPaddedWithSignFirst) {
  const struct {
    std::int64_t count;
    const char* text;
  } cases[] = {
      {0, "000000"},         {1024, "001024"},      {999999, "999999"},  {-1, "-00001"},
      {-2048, "-02048"},     {-99999, "-99999"},    {1000000, "999999"}, {-100000, "-99999"},
      {INT64_MAX, "999999"}, {INT64_MIN, "-99999"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCount(c.count), c.text) << c.count;
}

// The two counts differ in every row, so an answer with RA and Dec swapped would fail.
TEST(PositionAnswer, RaSeparatorDecAndLineEnd) {
  EXPECT_EQ(PositionAnswer(1024, -2048, ' ', kNoLineEnd), "001024 -02048");
  EXPECT_EQ(PositionAnswer(1024, -2048, ',', kNoLineEnd), "001024,-02048");
  EXPECT_EQ(PositionAnswer(7, 8, ' ', kCr), "000007 000008\r");
  EXPECT_EQ(PositionAnswer(7, 8, ' ', kCrLf), "000007 000008\r\n");
}

// The extra bytes count for kMore only: left empty they become CR LF, "xyz" takes their place, and
// kAck ignores them.
TEST(InitReplyBytes, EachChoice) {
  const struct {
    InitReply reply;
    std::string extra;
    std::string bytes;
  } cases[] = {
      {InitReply::kAck, "", "R"},        {InitReply::kLowerAck, "", "r"},
      {InitReply::kNak, "", "N"},        {InitReply::kNone, "", ""},
      {InitReply::kMore, "", "R\r\n"},   {InitReply::kMore, "xyz", "Rxyz"},
      {InitReply::kAck, "ignored", "R"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InitReplyBytes(c.reply, c.extra), c.bytes) << static_cast<int>(c.reply);
  }
}

}  // namespace
}  // namespace boxsim
