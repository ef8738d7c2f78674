// The serial link's win32 build under Wine: a real COM port of the prefix, linked to the
// simulated box, and real message boxes that the watcher reads and closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "box_client.h"
#include "serial/COMM_tavinel.h"
#include "serial/exchanges.h"
#include "tests/shared/link_queries.h"
#include "watcher.h"

namespace {

using namespace std::chrono_literals;
using serial::PortReservation;
using serial::PortWait;
using serial::WireText;
using testing_support::Query;
using testing_support::SendInit;

class WineSerialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    box.Reset();
    link.SetComPort(1);
  }

  // A query whose answer must be short: one message box with the count, the answer kept.
  void ExpectShortAnswer(int count) {
    watcher.Clear();
    testing_support::ExpectShortAnswer(link, count, [this](const std::string& message) {
      ASSERT_EQ(watcher.Count(), 1u);
      EXPECT_EQ(watcher.Texts()[0], std::wstring(message.begin(), message.end()));
    });
  }
  bool AllFree() const {
    for (std::int32_t n = 1; n <= 12; ++n) {
      if (!link.ComPortFree(n)) return false;
    }
    return true;
  }

  boxsim::Client box = boxsim::Client::FromEnvironment();
  wine_harness::MessageBoxWatcher watcher;
  serial::SerialLink link;
};

// Checks what the opening sets in the settings record: the speed, the frame, and the flags word
// whole (fBinary alone).
void ExpectTheFieldsTheOpeningSets(const DCB& dcb) {
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fParity, 0u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  // A pseudo-terminal has no modem lines: Wine reads DTR and RTS back as enabled whatever was
  // set, so fDtrControl and fRtsControl say nothing here.
  EXPECT_EQ(dcb.fDsrSensitivity, 0u);
  EXPECT_EQ(dcb.fTXContinueOnXoff, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fErrorChar, 0u);
  EXPECT_EQ(dcb.fNull, 0u);
  EXPECT_EQ(dcb.fAbortOnError, 0u);
}

TEST_F(WineSerialLink, OpenedPortHasTheFixedSettingsAndTimeouts) {
  PortReservation reservation(link, PortWait::WithoutMessages);
  ASSERT_TRUE(reservation.PortOpened());
  HANDLE h = reinterpret_cast<HANDLE>(reservation.ComHandle());
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(GetCommState(h, &dcb));
  ExpectTheFieldsTheOpeningSets(dcb);
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(h, &t));
  EXPECT_EQ(t.ReadIntervalTimeout, 250u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 250u);
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(h, &mask));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
}

// The port's settings record as GetCommState gives it, read into a record prefilled with `fill`
// (0x00 or 0xFF, as Wine's own tests do), so that a field that the call leaves alone shows.
DCB ReadState(HANDLE h, unsigned char fill) {
  DCB dcb;
  std::memset(&dcb, fill, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  EXPECT_TRUE(GetCommState(h, &dcb)) << GetLastError();
  return dcb;
}

// The port COM1 through a handle of the test's own, for as long as the object lives.
class OwnHandle {
 public:
  OwnHandle()
      : h(CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                      nullptr)) {}
  ~OwnHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  const HANDLE h;
};

TEST_F(WineSerialLink, OpeningReplacesTheFlagsWordAndKeepsEveryOtherFieldItDoesNotSet) {
  // The port first gets values of its own, through a handle of the test: flags that the flags
  // word of the opening clears, and in every other field something a zeroed record would not
  // have (Wine keeps what a pseudo-terminal can hold: the XON, XOFF and end-of-file
  // characters; it gives fixed values for the rest).
  const unsigned char fills[2] = {0x00, 0xFF};
  DCB original{};
  DCB before[2]{};
  {
    OwnHandle own;
    ASSERT_NE(own.h, INVALID_HANDLE_VALUE);
    original = ReadState(own.h, 0x00);
    DCB mine = original;
    mine.fDsrSensitivity = 1;
    mine.fTXContinueOnXoff = 1;
    mine.fErrorChar = 1;
    mine.fNull = 1;
    mine.fAbortOnError = 1;
    mine.XonLim = 100;
    mine.XoffLim = 200;
    mine.XonChar = 0x21;
    mine.XoffChar = 0x23;
    mine.ErrorChar = 0x3F;
    mine.EofChar = 0x1A;
    mine.EvtChar = 0x0D;
    EXPECT_TRUE(SetCommState(own.h, &mine)) << GetLastError();
    for (int i = 0; i < 2; ++i) before[i] = ReadState(own.h, fills[i]);
  }
  EXPECT_EQ(before[0].XonChar, 0x21);
  EXPECT_EQ(before[0].EofChar, 0x1A);

  {
    PortReservation reservation(link, PortWait::WithoutMessages);
    ASSERT_TRUE(reservation.PortOpened());
    HANDLE h = reinterpret_cast<HANDLE>(reservation.ComHandle());
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "records prefilled with 0x00" : "records prefilled with 0xFF");
      const DCB& b = before[i];
      DCB after = ReadState(h, fills[i]);
      ExpectTheFieldsTheOpeningSets(after);
      // Everything else as the port had it (but fDtrControl and fRtsControl, which Wine reads
      // back as enabled on a pseudo-terminal).
      EXPECT_EQ(after.XonLim, b.XonLim);
      EXPECT_EQ(after.XoffLim, b.XoffLim);
      EXPECT_EQ(after.XonChar, b.XonChar);
      EXPECT_EQ(after.XoffChar, b.XoffChar);
      EXPECT_EQ(after.ErrorChar, b.ErrorChar);
      EXPECT_EQ(after.EofChar, b.EofChar);
      EXPECT_EQ(after.EvtChar, b.EvtChar);
      EXPECT_EQ(after.wReserved, b.wReserved);
      EXPECT_EQ(after.wReserved1, b.wReserved1);
      EXPECT_EQ(after.fDummy2, b.fDummy2);
    }
  }

  OwnHandle own;  // the port as it was, for the tests after this one
  ASSERT_NE(own.h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetCommState(own.h, &original));
}

TEST_F(WineSerialLink, AnswerOfThirteenBytesIsTakenWhateverTheSeparator) {
  for (const std::string& raw : {std::string("001024 -02048"), std::string("001024\t-02048"),
                                 std::string("001024\0-02048", 13), std::string("\x80\xff" "34567,9abcd")}) {
    box.QueueRaw(raw);
    WireText answer;
    ASSERT_TRUE(Query(link, answer));
    EXPECT_EQ(answer, raw);
  }
  EXPECT_EQ(box.Received(), "QQQQ");
  EXPECT_EQ(watcher.Count(), 0u);
  EXPECT_TRUE(AllFree());
}

TEST_F(WineSerialLink, CrAfterEveryAnswerNeverShiftsTheNextOne) {
  box.Command("end cr");
  box.Command("counts 100 200");
  box.Command("step 1 -1");
  for (int poll = 0; poll < 5; ++poll) {
    WireText answer;
    ASSERT_TRUE(Query(link, answer));
    EXPECT_EQ(answer, "000" + std::to_string(100 + poll) + " 000" + std::to_string(200 - poll))
        << "poll " << poll;
  }
  EXPECT_EQ(watcher.Count(), 0u);
}

// At 9600 baud the line end of an answer comes one byte time after its 13th byte, after the
// port has been opened again when the exchanges follow back to back.
TEST_F(WineSerialLink, BackToBackExchangesWithAPacedBoxReadTheirOwnBytes) {
  box.Command("pace on");
  for (const char* lineEnd : {"cr", "crlf"}) {
    SCOPED_TRACE(lineEnd);
    box.Command(std::string("end ") + lineEnd);
    box.Command("counts 100 200");
    box.Command("step 1 -1");
    for (int poll = 0; poll < 20; ++poll) {
      WireText answer;
      ASSERT_TRUE(Query(link, answer));
      EXPECT_EQ(answer, "000" + std::to_string(100 + poll) + " 000" + std::to_string(200 - poll))
          << "poll " << poll;
      EXPECT_EQ(SendInit(link, serial::BuildInitString(8192, 8192)), "R") << "poll " << poll;
    }
  }
  box.Command("echo on");
  EXPECT_EQ(SendInit(link, serial::BuildInitString(8192, 8192)), "R");
  EXPECT_EQ(watcher.Count(), 0u);
}

TEST_F(WineSerialLink, LongAnswerGivesItsFirstThirteenBytesAndNothingLater) {
  box.QueueRaw("000001 000002" + std::string(40, 'x'));
  box.SetCounts(3, 4);
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000001 000002");
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000003 000004");
}

TEST_F(WineSerialLink, ShortAnswersShowTheirCount) {
  for (int count : {12, 1}) {
    SCOPED_TRACE(count);
    box.QueueRaw(std::string("001024 -02048").substr(0, count));
    ExpectShortAnswer(count);
  }
  box.Command("silent on");
  ExpectShortAnswer(0);
  EXPECT_TRUE(AllFree());
}

TEST_F(WineSerialLink, SlowBytesWithinTheIntervalAreReadAndPastItEndTheRead) {
  box.Command("delay 600");
  box.Command("gap 150 12 once");
  box.SetCounts(5, 6);
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000005 000006");
  box.Reset();
  box.Command("gap 400 5 once");
  ExpectShortAnswer(5);
}

TEST_F(WineSerialLink, HangUpMidAnswerIsShortAndTheBoxComesBack) {
  box.SetCounts(7, 8);
  box.Command("hangup 4");
  watcher.Clear();
  WireText answer = "earlier value";
  EXPECT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "earlier value");
  ASSERT_EQ(watcher.Count(), 1u);
  EXPECT_THAT(watcher.Texts()[0], ::testing::StartsWith(L"NbOfBytesRead = "));
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000007 000008");
  EXPECT_TRUE(AllFree());
}

TEST_F(WineSerialLink, MissingPortDoesNotOpenAndShowsNothing) {
  link.SetComPort(7);
  WireText answer = "kept";
  EXPECT_FALSE(Query(link, answer));
  EXPECT_EQ(answer, "kept");
  EXPECT_EQ(watcher.Count(), 0u);
  EXPECT_TRUE(AllFree());
}

TEST_F(WineSerialLink, DeviceThatGoesAwayDoesNotOpenUntilItComesBack) {
  // Wine shares a COM port between handles whatever their share mode, so a second handle cannot
  // stand for another program here; a device that went away is the port that does not open.
  box.Command("disappear");
  WireText answer = "kept";
  EXPECT_FALSE(Query(link, answer));
  EXPECT_EQ(answer, "kept");
  EXPECT_EQ(watcher.Count(), 0u);
  EXPECT_TRUE(AllFree());
  box.Command("reappear");
  box.SetCounts(1, 2);
  ASSERT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "000001 000002");
}

TEST_F(WineSerialLink, ResolutionCommandGoesOutByteForByte) {
  for (const auto& command : {serial::BuildInitString(8192, 8192), serial::BuildInitString(-8192, 4096),
                              serial::BuildInitString(INT32_MIN, INT32_MIN)}) {
    box.Clear();
    EXPECT_EQ(SendInit(link, command), "R");
    EXPECT_EQ(box.Received(), command);
  }
}

TEST_F(WineSerialLink, ReplyToTheResolutionCommandIsItsFirstByteOrN) {
  const std::pair<const char*, const char*> cases[] = {
      {"init R", "R"}, {"init r", "r"}, {"init N", "N"}, {"init none", "N"}, {"init more", "R"},
  };
  for (const auto& [setting, expected] : cases) {
    box.Command(setting);
    EXPECT_EQ(SendInit(link, serial::BuildInitString(8192, 8192)), expected) << setting;
  }
  EXPECT_EQ(watcher.Count(), 0u);
  EXPECT_TRUE(AllFree());
}

TEST_F(WineSerialLink, ThousandPollsLeakNoHandle) {
  box.SetCounts(1, 1);
  WireText answer;
  ASSERT_TRUE(Query(link, answer));
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Query(link, answer));
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_LE(after, before + 2);  // the watcher's and Winsock's own handles may come and go
  EXPECT_TRUE(AllFree());
}

}  // namespace
