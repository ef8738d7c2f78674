// Faults in time: silence, delays, gaps between bytes, pacing, flooding, interleaving.
#include <gtest/gtest.h>

#include <thread>

#include "boxsim.h"
#include "schedule.h"
#include "slave_port.h"

namespace boxsim {
namespace {

using test::milliseconds;
using test::SlavePort;

// A box and the plug-in's side of its line.
class BoxFault : public ::testing::Test {
 protected:
  Box box;
  SlavePort port{box.devicePath()};
};

TEST_F(BoxFault, SilentBoxAnswersNothingButRecordsTheCommand) {
  box.SetSilent(true);
  port.Send("QR1\t1\r");
  EXPECT_EQ(port.ReadBurst(milliseconds(200), milliseconds(50)), "");
  EXPECT_EQ(box.Received(), "QR1\t1\r");
  EXPECT_EQ(box.Commands().size(), 2u);
  EXPECT_EQ(box.GetStats().queries, 0u);
  box.SetSilent(false);
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(13), "000000 000000");
}

TEST_F(BoxFault, DelayHoldsBackTheWholeAnswer) {
  box.SetDelay(milliseconds(300));
  const auto start = Clock::now();
  port.Send("Q");
  // A reader that waits 200 ms for the first byte gives up.
  EXPECT_EQ(port.ReadBurst(milliseconds(200), milliseconds(50)), "");
  EXPECT_EQ(port.ReadCount(13), "000000 000000");
  EXPECT_GE(Clock::now() - start, milliseconds(300));
}

TEST_F(BoxFault, GapBeforeOneByteSplitsTheAnswerThere) {
  box.SetCounts(1024, -2048);
  box.SetGap(milliseconds(250), 5, true);
  port.Send("Q");
  // A reader with a 100 ms interval time-out stops after the five bytes before the gap ...
  EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(100)), "00102");
  // ... and the rest comes after it without further gaps.
  EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(100)), "4 -02048");
}

TEST_F(BoxFault, GapFromAByteOnGoesBeforeEveryLaterByte) {
  box.SetGap(milliseconds(40), 10);
  const auto start = Clock::now();
  port.Send("Q");
  EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(20)), "000000 000");
  for (int i = 10; i < 13; ++i) {
    EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(20)), "0") << "byte " << i;
  }
  EXPECT_GE(Clock::now() - start, milliseconds(3 * 40));
}

TEST_F(BoxFault, GapBetweenAllBytesAppliesToResolutionRepliesToo) {
  box.SetInitReply(InitReply::kMore, "ab");
  box.SetGap(milliseconds(40));
  port.Send("R1\t1\r");
  for (const char* piece : {"R", "a", "b"}) {
    EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(20)), piece);
  }
  box.SetGap(milliseconds(0));
  port.Send("Q");
  EXPECT_EQ(port.ReadBurst(milliseconds(1000), milliseconds(20)), "000000 000000");
}

TEST_F(BoxFault, PacedAnswerEndsFourteenByteTimesAfterTheQuery) {
  box.SetPaced(true);
  const auto start = Clock::now();
  port.Send("Q");
  std::string answer = port.ReadCount(1);
  // When the first byte is there, most of the answer is still on its way.
  answer += port.ReadCount(12, milliseconds(0));
  EXPECT_LT(answer.size(), 8u);
  answer += port.ReadCount(13 - answer.size());
  EXPECT_EQ(answer, "000000 000000");
  EXPECT_GE(Clock::now() - start, 14 * kByteTime);
}

TEST_F(BoxFault, FloodSendsUnaskedUntilTurnedOff) {
  box.SetFlood(true, "xyz");
  const std::string flood = port.ReadCount(30, milliseconds(1000));
  ASSERT_EQ(flood.size(), 30u);
  const std::size_t phase = flood.find('x');
  ASSERT_LT(phase, 3u);
  for (std::size_t i = phase; i < flood.size(); ++i) EXPECT_EQ(flood[i], "xyz"[(i - phase) % 3]);
  EXPECT_TRUE(box.Received().empty());

  box.SetFlood(false);
  port.ReadBurst(milliseconds(50), milliseconds(20));  // what was in flight
  EXPECT_EQ(port.ReadBurst(milliseconds(100), milliseconds(20)), "");
}

TEST_F(BoxFault, FloodWithoutPatternRepeatsTheAnswer) {
  box.SetCounts(12, 34);
  box.SetFlood(true);
  const std::string flood = port.ReadCount(40, milliseconds(1000));
  box.SetFlood(false);
  EXPECT_NE(flood.find("000012 000034"), std::string::npos) << flood;
}

TEST_F(BoxFault, CommandDuringAnAnswerIsInterleaved) {
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(13), "000000 000000");
  port.Send("R1\t1\r");
  EXPECT_EQ(port.ReadCount(1), "R");
  EXPECT_FALSE(box.GetStats().interleaved) << "one exchange after the other";

  box.SetDelay(milliseconds(100));
  port.Send("Q");
  std::this_thread::sleep_for(milliseconds(20));
  port.Send("Q");
  // The second answer follows the first one; they do not mix.
  EXPECT_EQ(port.ReadCount(26), "000000 000000000000 000000");
  EXPECT_TRUE(box.GetStats().interleaved);
}

}  // namespace
}  // namespace boxsim
