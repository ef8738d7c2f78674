/*
 * Checks how a port number becomes a device name, and how toggling ports in a PortTable changes
 * which ones count as free. ComPortFree also looks at a port's partner, while IsBusy is asked here
 * only about the port just toggled. The table's state carries over between toggles, so each
 * scenario starts from a new table.
 */
#include <gtest/gtest.h>

#include <set>

#include "serial/port_table.h"

namespace {

using serial::ComPortName;
using serial::PortTable;

TEST(ComPortName, NamesLowPortsPlainAndHighPortsWithDevicePrefix) {
  struct Case {
    std::uint8_t port;
    const char16_t* name;
  };
  const Case cases[] = {
      {1, u"COM1"},        {9, u"COM9"},         {10, u"\\\\.\\COM10"},
      {12, u"\\\\.\\COM12"}, {255, u"\\\\.\\COM255"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComPortName(c.port), c.name) << int(c.port);
}

// Which of the numbers probed count as free with the given ports reserved.
struct FreeCase {
  std::set<std::int32_t> reserved;
  std::set<std::int32_t> notFree;  // among 1 to 12; everything outside 1 to 12 is never free
};

TEST(PortTable, FreeTestPairsOneWithThreeAndTwoWithFour) {
  const FreeCase cases[] = {
      {{}, {}},
      {{1}, {1, 3}},
      {{3}, {1, 3}},
      {{2}, {2, 4}},
      {{4}, {2, 4}},
      {{7}, {7}},
      {{12}, {12}},
      {{1, 2}, {1, 2, 3, 4}},
      {{5, 6}, {5, 6}},
  };
  for (const auto& c : cases) {
    PortTable table;
    // A toggle flips the state, so a table shared between cases would free ports that an earlier
    // case reserved.
    for (auto port : c.reserved) table.ToggleComPortBusy(port);
    for (std::int32_t n = 1; n <= 12; ++n) {
      EXPECT_EQ(table.ComPortFree(n), c.notFree.count(n) == 0)
          << "port " << n << " with " << c.reserved.size() << " reserved, first "
          << (c.reserved.empty() ? 0 : *c.reserved.begin());
    }
    for (std::int32_t n : {0, 13, -1, 256, INT32_MIN, INT32_MAX}) EXPECT_FALSE(table.ComPortFree(n));
  }
}

TEST(PortTable, ToggleIgnoresNumbersOutsideTheTableAndUndoesItself) {
  PortTable table;
  // 1 + 256 has the low byte 1: if the number were cut to a byte before the range check, port 1
  // would turn busy and the next loop would fail.
  for (std::int32_t n : {0, 13, -1, 256, 1 + 256}) table.ToggleComPortBusy(n);
  for (std::int32_t n = 1; n <= 12; ++n) EXPECT_TRUE(table.ComPortFree(n)) << n;

  for (std::int32_t n = 1; n <= 12; ++n) {
    table.ToggleComPortBusy(n);
    EXPECT_TRUE(table.IsBusy(n));
    table.ToggleComPortBusy(n);
    EXPECT_FALSE(table.IsBusy(n));
  }
  for (std::int32_t n = 1; n <= 12; ++n) EXPECT_TRUE(table.ComPortFree(n)) << n;
}

}  // namespace
