// The serial link against the simulated box on a pseudo-terminal: the port's settings, the
// position query and the resolution command, and every bad answer a box can give.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>

#include "box_fixture.h"
#include "platform/comm.h"
#include "serial/exchanges.h"
#include "tests/shared/link_queries.h"

namespace {

using namespace std::chrono_literals;
using serial::PortReservation;
using serial::PortWait;
using serial::WireText;
using testing_support::Query;
using testing_support::SendInit;

class SerialLink : public testing_support::BoxFixture {
 protected:
  // A query whose answer must be short: checks the message and that the answer kept its value.
  void ExpectShortAnswer(int count) {
    testing_support::ExpectShortAnswer(link, count, [this](const std::string& message) {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0], message);
    });
  }
};

TEST_F(SerialLink, OpenedPortHasTheFixedLineSettings) {
  PortReservation reservation(link, PortWait::WithoutMessages);
  ASSERT_TRUE(reservation.PortOpened());
  // Terminal settings belong to the device and not to a descriptor, so a second descriptor reads
  // what the link has set. O_NOCTTY keeps the device from becoming the test's controlling
  // terminal.
  int fd = open(box->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  close(fd);
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  EXPECT_EQ(cfgetispeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(SerialLink, AnswerOfThirteenBytesIsTakenWhateverTheSeparator) {
  for (char separator : {' ', '\t', ',', '\0'}) {
    box->SetSeparator(separator);
    box->SetCounts(1024, -2048);
    WireText answer;
    ASSERT_TRUE(Query(link, answer));
    EXPECT_EQ(answer, std::string("001024") + separator + "-02048");
  }
  EXPECT_EQ(box->Received(), "QQQQ");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(AllFree());
}

TEST_F(SerialLink, RawAnswersArePassedOnByteForByte) {
  const std::string answers[] = {
      std::string("12\0" "456 -00001", 13),  // a zero byte inside a field
      "\x80\xff\x01\x7f" "abcdefghi",       // bytes from 0x80 up
      "+00001 +00002",
  };
  for (const auto& raw : answers) {
    box->QueueRaw(raw);
    WireText answer;
    ASSERT_TRUE(Query(link, answer));
    EXPECT_EQ(answer, raw);
    EXPECT_EQ(answer.size(), 13u);
  }
}

TEST_F(SerialLink, SurplusBytesNeverShiftTheNextAnswer) {
  // A CR after every answer, as most boxes send, and then a long babbling answer: each poll
  // starts on an empty input queue and reads its own 13 bytes.
  box->SetLineEnd(boxsim::kCr);
  box->SetCounts(100, 200);
  box->SetStep(1, -1);
  for (int poll = 0; poll < 5; ++poll) {
    WireText answer;
    ASSERT_TRUE(Query(link, answer));
    EXPECT_EQ(answer, "000" + std::to_string(100 + poll) + " 000" + std::to_string(200 - poll))
        << "poll " << poll;
  }
  box->QueueRaw("000001 000002" + std::string(40, 'x'));
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000001 000002");
  std::this_thread::sleep_for(50ms);  // let the babble arrive before the next open
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000105 000195");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SerialLink, LineEndsThatLeadAnAnswerAreDroppedAndTheAnswerReadOn) {
  // What arrives after the query: the line end of an earlier answer, then the answer.
  const struct {
    std::string arrives;
    std::string answer;  // "" for a short answer
    int count;           // shown for a short answer
  } cases[] = {
      {"\r001024 -02048", "001024 -02048", 0},
      {"\r\n001024 -02048", "001024 -02048", 0},
      {"\n\r\n001024 -02048\r\n", "001024 -02048", 0},
      {"001024\r-02048\r", "001024\r-02048", 0},  // a line end inside is the answer's own
      {"\r\r001024 -0204", "", 12},               // line ends not counted
      {"\r", "", 0},
      {std::string(20, '\r') + "001024 -02048", "", 0},  // no tail of an earlier answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arrives));
    ClearMessages();
    box->QueueRaw(c.arrives);
    WireText answer = "earlier value";
    ASSERT_TRUE(Query(link, answer));
    if (c.answer.empty()) {
      EXPECT_EQ(answer, "earlier value");
      EXPECT_EQ(Messages(), std::vector<std::string>{"NbOfBytesRead = " + std::to_string(c.count)});
    } else {
      EXPECT_EQ(answer, c.answer);
      EXPECT_TRUE(Messages().empty());
    }
  }
  EXPECT_TRUE(AllFree());
}

// A real box at 9600 baud sends the line end of an answer one byte time after its 13th byte,
// so a host that polls back to back meets it after it has opened the port again.
TEST_F(SerialLink, BackToBackExchangesWithAPacedBoxReadTheirOwnBytes) {
  box->SetPaced(true);
  for (const char* lineEnd : {boxsim::kCr, boxsim::kCrLf}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
    box->SetLineEnd(lineEnd);
    box->SetCounts(100, 200);
    box->SetStep(1, -1);
    for (int poll = 0; poll < 20; ++poll) {
      WireText answer;
      ASSERT_TRUE(Query(link, answer));
      EXPECT_EQ(answer, "000" + std::to_string(100 + poll) + " 000" + std::to_string(200 - poll))
          << "poll " << poll;
      // The resolution command right after a query: its reply is the box's "R".
      EXPECT_EQ(SendInit(link, serial::BuildInitString(8192, 8192)), "R") << "poll " << poll;
    }
  }
  // A box that echoes the command before its "R": the first byte that came is the echo's "R".
  box->SetEchoInit(true);
  EXPECT_EQ(SendInit(link, serial::BuildInitString(8192, 8192)), "R");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SerialLink, OneTextForTheCommandAndTheReplyStillSendsTheCommand) {
  PortReservation reservation(link, PortWait::WithoutMessages);
  ASSERT_TRUE(reservation.PortOpened());
  WireText text = serial::BuildInitString(8192, 4096);
  serial::SendInitString(reservation.ComHandle(), text, text);
  EXPECT_EQ(text, "R");
  EXPECT_EQ(box->Received(), "R8192\t4096\r");
}

TEST_F(SerialLink, ShortAnswerShowsTheCountAndLeavesTheAnswerUntouched) {
  for (int count : {12, 6, 1}) {
    SCOPED_TRACE(count);
    ClearMessages();
    box->QueueRaw(std::string("001024 -02048").substr(0, count));
    ExpectShortAnswer(count);
  }
}

TEST_F(SerialLink, SilentBoxEndsTheReadAfterTheTotalTimeout) {
  box->SetSilent(true);
  auto start = std::chrono::steady_clock::now();
  ExpectShortAnswer(0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 5000ms);  // five times the 1000 ms the read takes
  EXPECT_TRUE(AllFree());
}

TEST_F(SerialLink, SlowBoxIsReadWhileItsBytesComeWithinTheInterval) {
  box->SetDelay(600ms);         // the answer starts late but within the total time-out
  box->SetGap(150ms, 12, true);  // and one byte comes late but within the interval
  box->SetCounts(5, 6);
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000005 000006");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SerialLink, GapPastTheIntervalEndsTheRead) {
  box->SetGap(400ms, 5, true);
  box->SetCounts(5, 6);
  // The first five bytes came in time and are counted, but the 400 ms pause is longer than the
  // read allows between bytes, whereas 150 ms is not.
  ExpectShortAnswer(5);
}

TEST_F(SerialLink, HangUpMidAnswerIsAShortAnswerAndTheBoxComesBack) {
  box->SetCounts(7, 8);
  box->HangUpAfter(4);
  WireText answer = "earlier value";
  EXPECT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "earlier value");
  // The line discards what it held when it hangs up, so anything from 0 to 4 bytes came.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_THAT(Messages()[0], ::testing::MatchesRegex("NbOfBytesRead = [0-4]"));
  EXPECT_TRUE(AllFree());
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000007 000008");
  EXPECT_TRUE(AllFree());
}

TEST_F(SerialLink, ReadThatFailsDeliversNothing) {
  // Straight on the device: the line hangs up after four bytes of the answer, which the read
  // takes before it sees the hang-up.
  namespace comm = platform::comm;
  comm::Handle handle = comm::OpenDevice(u"COM1");
  ASSERT_NE(handle, comm::kInvalidHandle);
  ASSERT_TRUE(comm::SetTimeouts(handle, comm::CommTimeouts{250, 0, 1000, 0, 250}));
  box->SetCounts(7, 8);
  box->HangUpAfter(4);
  std::uint32_t count = 0;
  ASSERT_TRUE(comm::Write(handle, "Q", 1, count));
  char bytes[13] = {};
  count = 99;
  EXPECT_FALSE(comm::Read(handle, bytes, sizeof bytes, count));
  EXPECT_EQ(count, 0u);
  comm::Close(handle);
}

TEST_F(SerialLink, MissingPortDoesNotOpenAndShowsNothing) {
  link.SetComPort(2);
  WireText answer = "kept";
  int before = OpenDescriptors();
  EXPECT_FALSE(Query(link, answer));
  EXPECT_EQ(answer, "kept");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(AllFree());
  EXPECT_EQ(box->Received(), "");
}

TEST_F(SerialLink, PortHeldByAnotherProgramDoesNotOpenUntilItIsLetGo) {
  int other = open(PortPath(1).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  WireText answer;
  EXPECT_FALSE(Query(link, answer));
  EXPECT_TRUE(AllFree());
  close(other);
  box->SetCounts(1, 2);
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000001 000002");
}

TEST_F(SerialLink, PortOpenedByThePlugInCannotBeOpenedAgain) {
  PortReservation outer(link, PortWait::WithoutMessages);
  ASSERT_TRUE(outer.PortOpened());
  // Starts as true so that the false below must come from the call. Calling OpenComPort directly
  // goes round the reservation, so the refusal comes from the opening itself.
  bool opened = true;
  auto second = serial::OpenComPort(1, opened);
  EXPECT_FALSE(opened);
  platform::comm::Close(second);
}

TEST_F(SerialLink, DeviceThatIsNoTerminalDoesNotOpen) {
  box.reset();
  { std::FILE* f = std::fopen(PortPath(1).c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  WireText answer;
  EXPECT_FALSE(Query(link, answer));
  EXPECT_TRUE(AllFree());
}

TEST_F(SerialLink, ThousandPollsLeakNoDescriptorAndLeaveNoFlag) {
  box->SetCounts(1, 1);
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  int before = OpenDescriptors();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(AllFree());
  EXPECT_EQ(box->GetStats().queries, 1001u);
}

TEST_F(SerialLink, ResolutionCommandGoesOutByteForByte) {
  const WireText commands[] = {
      serial::BuildInitString(8192, 8192),
      serial::BuildInitString(-8192, 4096),
      serial::BuildInitString(INT32_MIN, INT32_MIN),
  };
  for (const auto& command : commands) {
    box->ClearReceived();
    EXPECT_EQ(SendInit(link, command), "R");
    EXPECT_EQ(box->Received(), command);
  }
  EXPECT_EQ(box->Received().size(), 25u);
}

TEST_F(SerialLink, ReplyToTheResolutionCommandIsItsFirstByteOrN) {
  struct Case {
    boxsim::InitReply reply;
    const char* expected;
    bool acknowledged;
  };
  const Case cases[] = {
      {boxsim::InitReply::kAck, "R", true},
      {boxsim::InitReply::kLowerAck, "r", false},
      {boxsim::InitReply::kNak, "N", false},
      {boxsim::InitReply::kNone, "N", false},
      {boxsim::InitReply::kMore, "R", true},
  };
  for (const auto& c : cases) {
    box->SetInitReply(c.reply);
    WireText reply = SendInit(link, serial::BuildInitString(8192, 8192));
    EXPECT_EQ(reply, c.expected);
    EXPECT_EQ(serial::IsAcknowledged(reply), c.acknowledged);
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(AllFree());
}

TEST_F(SerialLink, CommandTooLongForTheWriteAreaIsRefusedUnsent) {
  PortReservation reservation(link, PortWait::WithoutMessages);
  ASSERT_TRUE(reservation.PortOpened());
  WireText reply = "kept";
  // The refusal comes before anything is written, so the reply keeps its old text and the box
  // receives nothing.
  EXPECT_THROW(serial::SendInitString(reservation.ComHandle(), WireText(81, '1'), reply),
               std::length_error);
  EXPECT_EQ(reply, "kept");
  // Gives any byte sent by mistake time to reach the box, as an immediate look might miss it.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(box->Received(), "");
}

TEST_F(SerialLink, BabblingBoxNeverHoldsUpAnExchange) {
  box->SetFlood(true, "garbage!");
  WireText answer;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Query(link, answer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  }
  EXPECT_TRUE(AllFree());
}

}  // namespace
