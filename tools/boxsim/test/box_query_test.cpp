// What the box answers on its line: counts, raw answers, resolution replies, its records.
#include <gtest/gtest.h>

#include "boxsim.h"
#include "slave_port.h"

namespace boxsim {
namespace {

using test::milliseconds;
using test::SlavePort;

// A box and the plug-in's side of its line.
class BoxQuery : public ::testing::Test {
 protected:
  // Sends a query and reads what comes back until the line is quiet.
  std::string Ask(const std::string& command = "Q") {
    port.Send(command);
    // Waits up to a second for the first byte, then takes 30 ms without another one as the end. A
    // command that gets no reply would cost the full second, so tests that expect silence call
    // ReadBurst themselves with a shorter wait.
    return port.ReadBurst(milliseconds(1000), milliseconds(30));
  }

  // Must stay ahead of port, whose initializer asks the box for its device path.
  Box box;
  SlavePort port{box.devicePath()};
};

// Thirteen bytes are six for each count and one for the separator. The last row is out of range on
// both axes, and each count is held at its own limit.
TEST_F(BoxQuery, AnswersTheCountsInThirteenBytes) {
  const struct {
    std::int64_t ra, dec;
    const char* answer;
  } cases[] = {
      {0, 0, "000000 000000"},
      {1024, -2048, "001024 -02048"},
      {999999, -99999, "999999 -99999"},
      {1234567, -123456, "999999 -99999"},
  };
  for (const auto& c : cases) {
    box.SetCounts(c.ra, c.dec);
    EXPECT_EQ(Ask(), c.answer) << c.ra << " " << c.dec;
  }
  EXPECT_EQ(box.GetStats().queries, 4u);
}

// The settings last from one query to the next and do not disturb each other: the CR set first is
// still there after the separator changes to a tab.
TEST_F(BoxQuery, LineEndAndSeparatorOptions) {
  box.SetCounts(1, 2);
  box.SetLineEnd(kCr);
  EXPECT_EQ(Ask(), "000001 000002\r");
  box.SetSeparator('\t');
  EXPECT_EQ(Ask(), "000001\t000002\r");
  box.SetLineEnd(kCrLf);
  EXPECT_EQ(Ask(), "000001\t000002\r\n");
  box.SetLineEnd(kNoLineEnd);
  EXPECT_EQ(Ask(), "000001\t000002");
}

TEST_F(BoxQuery, EchoingBoxSendsTheCommandBeforeItsReply) {
  box.SetEchoInit(true);
  // Echo and acknowledgement form one reply, so they are read as a single burst: the whole command
  // with its CR, then R.
  EXPECT_EQ(Ask("R8192\t8192\r"), "R8192\t8192\rR");
  box.SetInitReply(InitReply::kNak);
  EXPECT_EQ(Ask("R1\t2\r"), "R1\t2\rN");
  EXPECT_EQ(Ask(), "000000 000000") << "a query is not echoed";
  box.SetEchoInit(false);
  EXPECT_EQ(Ask("R1\t2\r"), "N");
}

// RA goes 100, 110, 120 while Dec goes 200, -100, -400, crossing zero on the way. SetCounts also
// clears the step, which is why the last two answers are equal.
TEST_F(BoxQuery, SteppingAddsAfterEachAnsweredQuery) {
  box.SetCounts(100, 200);
  box.SetStep(10, -300);
  EXPECT_EQ(Ask(), "000100 000200");
  EXPECT_EQ(Ask(), "000110 -00100");
  EXPECT_EQ(Ask(), "000120 -00400");
  box.SetCounts(5, 5);  // fixed counts again
  EXPECT_EQ(Ask(), "000005 000005");
  EXPECT_EQ(Ask(), "000005 000005");
}

TEST_F(BoxQuery, QueuedCountsComeFirstThenTheFixedOnes) {
  box.SetCounts(9, 9);
  box.QueueCounts(1, -1);
  box.QueueCounts(2, -2);
  EXPECT_EQ(Ask(), "000001 -00001");
  EXPECT_EQ(Ask(), "000002 -00002");
  // The queued pairs did not touch the standing counts, which take over once the queue is empty.
  EXPECT_EQ(Ask(), "000009 000009");
}

TEST_F(BoxQuery, RawAnswersGoOutExactlyOnePerQuery) {
  // The zero byte needs its length given, since a string made from the bare literal would end at
  // the zero and be empty.
  const std::string raws[] = {
      std::string("\0", 1),             // a zero byte
      "00102",                          // short
      "001024 -0204",                   // 12 bytes
      "001024 -02048\r\n",              // 15 bytes
      "\xff\x80garbage\x01\x02\x03~~",  // garbage of 13 bytes
  };
  box.SetCounts(3, 4);
  box.SetLineEnd(kCr);  // not added to raw answers
  for (const auto& raw : raws) box.QueueRaw(raw);
  for (const auto& raw : raws) EXPECT_EQ(Ask(), raw);
  // With the raw answers used up, the standing counts and the line end apply again.
  EXPECT_EQ(Ask(), "000003 000004\r");
}

// The empty answer still takes its place in the queue and uses up one query, so the first Q gets
// no bytes and the second gets the counts.
TEST_F(BoxQuery, EmptyRawAnswerIsOneUnansweredQuery) {
  box.QueueRaw("");
  port.Send("Q");
  EXPECT_EQ(port.ReadBurst(milliseconds(150), milliseconds(50)), "");
  EXPECT_EQ(Ask(), "000000 000000");
}

TEST_F(BoxQuery, ResolutionCommandGetsTheChosenReply) {
  const struct {
    InitReply reply;
    std::string extra;
    std::string bytes;
  } cases[] = {
      {InitReply::kAck, "", "R"},      {InitReply::kLowerAck, "", "r"},
      {InitReply::kNak, "", "N"},      {InitReply::kNone, "", ""},
      {InitReply::kMore, "", "R\r\n"}, {InitReply::kMore, "000000", "R000000"},
  };
  for (const auto& c : cases) {
    box.SetInitReply(c.reply, c.extra);
    port.Send("R8192\t-8192\r");
    // Silence can only be shown by waiting it out, so the row without a reply gets 150 ms; the
    // others return soon after their last byte.
    EXPECT_EQ(port.ReadBurst(milliseconds(c.bytes.empty() ? 150 : 1000), milliseconds(30)), c.bytes)
        << static_cast<int>(c.reply);
  }
  // The kNone row is counted too: a command counts as answered even when the chosen reply has no
  // bytes.
  EXPECT_EQ(box.GetStats().inits, std::size(cases));
  EXPECT_EQ(box.GetStats().queries, 0u);
}

TEST_F(BoxQuery, RecordsEveryByteAndEveryCommand) {
  // The length is given because the text has a zero byte inside; without it the string would stop
  // after "xQ".
  const std::string sent("xQ\0R100\t-200\rzQ", 15);
  port.Send(sent);
  // All three commands arrive in one write, and their replies follow in order: 13 bytes of counts,
  // one R, 13 bytes of counts.
  EXPECT_EQ(port.ReadCount(13 + 1 + 13), "000000 000000R000000 000000");
  EXPECT_EQ(box.Received(), sent);
  // The x, the zero byte and the z belong to no command, so they show up in Received but not here.
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"Q", "R100\t-200\r", "Q"}));
  const Stats stats = box.GetStats();
  EXPECT_EQ(stats.queries, 2u);
  EXPECT_EQ(stats.inits, 1u);

  // One call empties all three records: the bytes, the commands and the counters.
  box.ClearReceived();
  EXPECT_EQ(box.Received(), "");
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_EQ(box.GetStats().queries, 0u);
  EXPECT_EQ(Ask(), "000000 000000");
  EXPECT_EQ(box.Received(), "Q");
}

TEST_F(BoxQuery, ResetBringsBackTheDefaults) {
  box.SetCounts(5, 6);
  box.SetStep(1, 1);
  box.SetLineEnd(kCr);
  box.SetSeparator('#');
  box.QueueRaw("junk");
  box.QueueRaw("more junk");
  box.QueueCounts(7, 7);
  box.SetInitReply(InitReply::kNak);
  // Uses up one raw answer and leaves "more junk" and the queued counts waiting, so that Reset has
  // both queues to empty.
  EXPECT_EQ(Ask(), "junk");
  box.SetSilent(true);
  box.HangUpAfter(3);
  box.SetDelay(milliseconds(500));
  box.Reset();
  // If the silence, the delay, the hang-up, a queue or a setting outlived Reset, one of these
  // answers would be missing, late, cut short or different.
  EXPECT_EQ(box.Received(), "");
  EXPECT_EQ(Ask(), "000000 000000");
  EXPECT_EQ(Ask("R1\t1\r"), "R");
}

}  // namespace
}  // namespace boxsim
