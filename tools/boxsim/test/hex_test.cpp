// Hex text of the control protocol.
#include "hex.h"

#include <gtest/gtest.h>

namespace boxsim {
namespace {

TEST(Hex, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // The 256 bytes give 512 lowercase digits: bytes 0, 1, 2 open the text as 000102, and 254, 255
  // close it as feff.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = hex::Encode(all);
  EXPECT_EQ(text.substr(0, 6), "000102");
  EXPECT_EQ(text.substr(text.size() - 4), "feff");
  EXPECT_EQ(hex::Decode(text), all);
}

TEST(Hex, DecodeAcceptsCaseAndBlanksBetweenPairs) {
  EXPECT_EQ(hex::Decode(""), "");
  EXPECT_EQ(hex::Decode("0D0a"), "\r\n");
  EXPECT_EQ(hex::Decode("51 0d\t30"), "Q\r0");
}

TEST(Hex, DecodeRejectsMalformedText) {
  // Odd digit counts, letters past f, a blank that splits a pair, and a separator that isn't a
  // blank.
  for (const char* bad : {"0", "abc", "0g", "zz", "5 1", "51-"}) {
    EXPECT_FALSE(hex::Decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace boxsim
