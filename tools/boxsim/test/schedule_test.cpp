// When the bytes of a reply are due: paced as on a 9600-baud wire, and with the faults.
#include "schedule.h"

#include <gtest/gtest.h>

namespace boxsim {
namespace {

using std::chrono::milliseconds;

const Clock::time_point kArrival{};

// The time after the command's arrival at which each byte of `reply` is due.
std::vector<Clock::duration> DueTimes(const std::string& reply, std::size_t commandBytes,
                                      const Timing& timing) {
  std::deque<Outgoing> out;
  ScheduleReply(out, reply, commandBytes, kArrival, timing);
  std::vector<Clock::duration> times;
  for (const auto& byte : out) times.push_back(byte.due - kArrival);
  return times;
}

Clock::duration ByteTimes(long n) {
  return std::chrono::duration_cast<Clock::duration>(kByteTime) * n;
}

TEST(Schedule, PacedBytesComeOneByteTimeApartLineEndsIncluded) {
  Timing paced;
  paced.paced = true;
  const struct {
    std::string reply;
    std::size_t commandBytes;
  } cases[] = {
      {"000001 000002", 1},
      {"000001 000002\r", 1},
      {"000001 000002\r\n", 1},
      {"R8192\t8192\rR", 11},  // a box that echoes the resolution command
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto times = DueTimes(c.reply, c.commandBytes, paced);
    ASSERT_EQ(times.size(), c.reply.size());
    // The command's own wire time, then each byte when its ten bits are through.
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_EQ(times[i], ByteTimes(static_cast<long>(c.commandBytes + 1 + i))) << "byte " << i;
    }
  }
  // The 13-byte answer is complete 14 byte times after the query, its CR one byte time later.
  const auto times = DueTimes("000001 000002\r", 1, paced);
  EXPECT_EQ(times[12], ByteTimes(14));
  EXPECT_EQ(times[13] - times[12], ByteTimes(1));
}

TEST(Schedule, UnpacedBytesAreDueAtOnceAfterTheDelayAndGaps) {
  Timing timing;
  timing.delay = milliseconds(100);
  timing.gap = milliseconds(30);
  timing.gapFrom = 2;
  const auto times = DueTimes("abcd", 1, timing);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], milliseconds(100));
  EXPECT_EQ(times[1], milliseconds(100));
  EXPECT_EQ(times[2], milliseconds(130));
  EXPECT_EQ(times[3], milliseconds(160));
}

TEST(Schedule, AReplyStartsAfterTheOneStillGoingOut) {
  Timing paced;
  paced.paced = true;
  std::deque<Outgoing> out;
  ScheduleReply(out, "abc", 1, kArrival, paced);
  ScheduleReply(out, "de", 1, kArrival, paced);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[3].due - out[2].due, ByteTimes(1));
  EXPECT_EQ(out[4].due - out[3].due, ByteTimes(1));
}

}  // namespace
}  // namespace boxsim
