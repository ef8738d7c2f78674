/*
 * Fixes the exact bytes BuildInitString makes from two resolutions, and the single reply
 * IsAcknowledged accepts.
 */
#include <gtest/gtest.h>

#include <climits>

#include "serial/exchanges.h"

namespace {

using serial::BuildInitString;
using serial::IsAcknowledged;

TEST(InitString, CarriesBothResolutionsBetweenRAndCr) {
  struct Case {
    std::int32_t ad, dec;
    std::string bytes;
  };
  // The first row is "R8192", a tab, "8192" and a carriage return, written as hex bytes.
  const Case cases[] = {
      {8192, 8192, "\x52\x38\x31\x39\x32\x09\x38\x31\x39\x32\x0d"},
      {-8192, 100, "R-8192\t100\r"},
      {0, 0, "R0\t0\r"},
      {INT32_MIN, INT32_MIN, "R-2147483648\t-2147483648\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildInitString(c.ad, c.dec), c.bytes);
  EXPECT_EQ(BuildInitString(8192, 8192).size(), 11u);
  // Longest output: 1 + 11 + 1 + 11 + 1 = 25 bytes, both numbers carrying a minus sign.
  EXPECT_EQ(BuildInitString(INT32_MIN, INT32_MIN).size(), 25u);
  EXPECT_EQ(BuildInitString(0, 0).size(), 5u);
}

TEST(InitString, OnlyAnExactCapitalRAcknowledges) {
  EXPECT_TRUE(IsAcknowledged("R"));
  for (const char* reply : {"r", "N", "", "RR", " R"}) EXPECT_FALSE(IsAcknowledged(reply)) << reply;
  EXPECT_FALSE(IsAcknowledged(std::string(1, '\0')));
}

}  // namespace
