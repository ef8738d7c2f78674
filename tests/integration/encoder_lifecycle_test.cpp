// The encoder start and close over a settings file in a private folder, against the simulated box.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "box_fixture.h"
#include "platform/fpu.h"
#include "plugin/encoder_lifecycle.h"
#include "plugin/engine_device.h"
#include "tests/shared/file_size_limit.h"
#include "tests/shared/port_wait.h"
#include "tests/shared/settings_folder.h"

namespace {

using plugin::PluginState;
using plugin::Position;

// The box and a settings folder of the test's own.
class EncoderLifecycle : public testing_support::BoxFixture,
                         protected testing_support::SettingsFolder {
 protected:
  // One start; gives its result and checks that 700 came back.
  bool Start() {
    std::int32_t initValue = 0;
    bool result = plugin::StartEncoderDevice(state, &initValue);
    EXPECT_EQ(initValue, 700);
    return result;
  }

  platform::fpu::ExportFpuGuard guard;
  PluginState state;
};

TEST_F(EncoderLifecycle, WithoutAFileTheStartUsesEveryDefault) {
  box->SetCounts(1024, 2048);
  EXPECT_TRUE(Start());
  EXPECT_EQ(state.link.ComPort(), 1);
  auto live = state.encoder.Settings();
  EXPECT_EQ(live.ResolAD, 8192);
  EXPECT_EQ(live.ResolDEC, 8192);
  EXPECT_FALSE(live.DirAD);
  EXPECT_FALSE(live.DirDEC);
  EXPECT_TRUE(live.CorrSid);
  EXPECT_EQ(state.encoder.CurrentPosition().CurrentAlpha, 0.0);
  EXPECT_EQ(state.encoder.CurrentPosition().CurrentDelta, 0.0);
  // 1024 of 8192 counts is an eighth of a turn, pi/4. The calibration keeps this encoder angle as
  // its reference while the position stays at the default of zero.
  EXPECT_EQ(state.encoder.Reference().CalEncoderAlpha, 0.7853981633974483);
  EXPECT_EQ(box->Received(), "Q");  // no resolution command, one calibration
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));  // the start writes nothing
}

TEST_F(EncoderLifecycle, CloseBeforeAnythingWritesZeros) {
  EXPECT_TRUE(plugin::CloseEncoderDevice(state));
  std::string ini = ReadIni();
  EXPECT_NE(ini.find("LastDelta=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LastAlpha=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Configuration]"), std::string::npos) << ini;
}

TEST_F(EncoderLifecycle, ClosedPositionIsWrittenInGeneralFormAndReadBackByTheNextStart) {
  struct Case {
    Position position;
    const char* alpha;
    const char* delta;
  };
  // Values are written with up to 15 significant digits and without trailing zeros:
  // 1.5707963267948966 rounds to 1.57079632679490 and loses its last zero. The small values show
  // the exponent form, 5E-5 and 1.5E-5.
  const Case cases[] = {
      {{0.00005, 1.5707963267948966}, "5E-5", "1.5707963267949"},
      {{3.0, -0.5}, "3", "-0.5"},
      {{1.2345678901234567, 0.000015}, "1.23456789012346", "1.5E-5"},
  };
  for (const auto& c : cases) {
    state.encoder.SetCurrentPosition(c.position);
    ASSERT_TRUE(plugin::CloseEncoderDevice(state));
    std::string ini = ReadIni();
    // The line end is part of the search, so that "3" cannot match a longer number such as "3.5".
    EXPECT_NE(ini.find(std::string("LastAlpha=") + c.alpha + "\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("LastDelta=") + c.delta + "\r\n"), std::string::npos) << ini;

    // A fresh state, so the position can only have come from the file.
    PluginState next;
    std::int32_t initValue = 0;
    ASSERT_TRUE(plugin::StartEncoderDevice(next, &initValue));
    Position read = next.encoder.CurrentPosition();
    // Rounding to 15 significant digits moves a value by at most 5e-15 of its size, which the
    // allowance of 1e-14 covers.
    EXPECT_NEAR(read.CurrentAlpha, c.position.CurrentAlpha, std::abs(c.position.CurrentAlpha) * 1e-14);
    EXPECT_NEAR(read.CurrentDelta, c.position.CurrentDelta, std::abs(c.position.CurrentDelta) * 1e-14);
  }
}

TEST_F(EncoderLifecycle, StoredValuesAreReadWithTheFileRules) {
  WriteIni(
      "[Configuration]\r\nPort=0x0A\r\nLastDelta=\r\nLastAlpha=1,5\r\n"
      "[Parameters]\r\nDIR_AD=2\r\nDIR_DEC=-1\r\nCORR_SID=yes\r\nSendInit=word\r\n"
      "Resol_AD=$1000\r\nResol_DEC= 4096\r\n");
  EXPECT_FALSE(Start());  // COM10 has no box
  EXPECT_EQ(state.link.ComPort(), 10);
  auto live = state.encoder.Settings();
  // Any number but zero turns a switch on, here 2 and -1.
  EXPECT_TRUE(live.DirAD);
  EXPECT_TRUE(live.DirDEC);
  EXPECT_TRUE(live.CorrSid);  // a word: the default
  // "$1000" is hexadecimal, 4096, just as "0x0A" gave port 10; the next value shows that a leading
  // space is skipped.
  EXPECT_EQ(live.ResolAD, 4096);
  EXPECT_EQ(live.ResolDEC, 4096);
  EXPECT_EQ(state.encoder.CurrentPosition().CurrentAlpha, 0.0);  // "1,5" is no real here
  EXPECT_EQ(state.encoder.CurrentPosition().CurrentDelta, 0.0);  // nor is an empty value
  EXPECT_EQ(Messages(), std::vector<std::string>{"No respond from Tavinel!"});

  WriteIni("[Configuration]\r\nPort=COM1\r\n[Parameters]\r\nCORR_SID=0\r\nDIR_AD=0\r\n");
  EXPECT_TRUE(Start());
  EXPECT_EQ(state.link.ComPort(), 1);  // a word: the default port
  EXPECT_FALSE(state.encoder.Settings().CorrSid);
}

TEST_F(EncoderLifecycle, AcknowledgedResolutionsShowInitDoneThenCalibrate) {
  WriteIni("[Parameters]\r\nSendInit=1\r\nResol_AD=-8192\r\nResol_DEC=4096\r\n");
  EXPECT_TRUE(Start());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Init Done !"});
  // The command is R, the two resolutions with a tab between them, and a CR; a negative resolution
  // keeps its sign. The Q after it is the calibration's query.
  EXPECT_EQ(box->Received(), "R-8192\t4096\rQ");
  EXPECT_TRUE(AllFree());
}

// The host calibrates on a star right after the start, whose own calibration query ended with a
// line end that a box at 9600 baud sends one byte time after the 13th byte.
TEST_F(EncoderLifecycle, CalibrationRightAfterTheStartReadsItsOwnAnswer) {
  constexpr double kStep = 2 * 3.141592653589793 / 8192;
  box->SetPaced(true);
  box->SetLineEnd(boxsim::kCr);
  box->SetCounts(0, 0);
  box->SetStep(3, 2);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(state.encoder.Calibrate(1.0, 0.5));
    // The box answered the start with its count 2 × run, the calibration with the next one.
    const auto reference = state.encoder.Reference();
    EXPECT_NEAR(reference.CalEncoderAlpha, 3 * (2 * run + 1) * kStep, 1e-12);
    EXPECT_NEAR(reference.CalEncoderDelta, 2 * (2 * run + 1) * kStep, 1e-12);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EncoderLifecycle, SilentBoxGetsBothMessagesAndTheStartFails) {
  WriteIni("[Parameters]\r\nSendInit=1\r\n");
  box->SetSilent(true);
  EXPECT_FALSE(Start());
  // The unanswered resolution command gives the first message but does not stop the start. The
  // calibration then reads 0 bytes, which gives the count, and its failure gives the last message.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No respond from Tavinel!", "NbOfBytesRead = 0",
                                                  "No respond from Tavinel!"}));
  EXPECT_EQ(box->Received(), "R8192\t8192\rQ");
}

TEST_F(EncoderLifecycle, PortThatDoesNotOpenShowsOneMessage) {
  WriteIni("[Configuration]\r\nPort=2\r\nLastAlpha=1.25\r\n[Parameters]\r\nSendInit=1\r\n");
  EXPECT_FALSE(Start());
  // The resolution command shows nothing when the port does not open, so the one message belongs
  // to the failed calibration.
  EXPECT_EQ(Messages(), std::vector<std::string>{"No respond from Tavinel!"});
  EXPECT_EQ(state.encoder.CurrentPosition().CurrentAlpha, 1.25);  // as read, unwrapped
  EXPECT_EQ(box->Received(), "");
  EXPECT_TRUE(AllFree());
}

TEST_F(EncoderLifecycle, PortOutsideTheTableNeverWaits) {
  for (const char* port : {"0", "13", "-1"}) {
    // Messages pile up over the loop, and the comparison below is with those of a single start.
    ClearMessages();
    WriteIni(std::string("[Configuration]\r\nPort=") + port + "\r\n[Parameters]\r\nSendInit=1\r\n");
    EXPECT_FALSE(Start()) << port;
    EXPECT_EQ(Messages(), std::vector<std::string>{"No respond from Tavinel!"}) << port;
  }
  EXPECT_TRUE(AllFree());
}

TEST_F(EncoderLifecycle, BothMessagesInOneStartWhenTheDeviceGoesAwayMeanwhile) {
  WriteIni("[Parameters]\r\nSendInit=1\r\n");
  box->SetInitReply(boxsim::InitReply::kNak);
  // The observer unplugs the box while the first message is up.
  onMessage = [this](const std::string&) { box->Disappear(); };
  EXPECT_FALSE(Start());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No respond from Tavinel!",
                                                  "No respond from Tavinel!"}));
  EXPECT_EQ(box->Received(), "R8192\t8192\r");
  EXPECT_TRUE(AllFree());
}

// Every port operation that the host calls nested in another one on the same thread, while that
// one holds the port or waits for it, answers false: the start reads no setting and shows
// nothing, and nothing reaches the box.
TEST_F(EncoderLifecycle, PortOperationsNestedInAnotherAnswerFalse) {
  WriteIni("[Configuration]\r\nPort=5\r\n");  // what a start that read it would load
  auto nested = [this](const char* where) {
    EXPECT_FALSE(state.encoder.Calibrate(1.0, 0.5)) << where;
    EXPECT_FALSE(state.encoder.Check()) << where;
    EXPECT_FALSE(Start()) << where;
    EXPECT_FALSE(plugin::InitTelescopeEngine(state, nullptr)) << where;
    EXPECT_EQ(state.link.ComPort(), 1) << where << ": no setting was read";
    EXPECT_TRUE(Messages().empty()) << where;
    EXPECT_EQ(box->Received(), "") << where;
  };
  state.link.SetComPort(1);
  {
    serial::PortReservation outer(state.link, serial::PortWait::WithoutMessages);
    ASSERT_TRUE(outer.PortOpened());
    nested("holding the port");
  }
  testing_support::PortHolder holder(state.link, 1);
  testing_support::NestedInWait host(holder, [&] { nested("waiting for the port"); });
  EXPECT_TRUE(state.encoder.Check());
  EXPECT_TRUE(host.Ran());
  EXPECT_EQ(host.Deepest(), 1) << "a nested operation waited";
  EXPECT_EQ(box->Received(), "Q") << "the outer check's query alone";
  EXPECT_TRUE(AllFree());
}

TEST_F(EncoderLifecycle, CloseThatCannotWriteTellsTheObserverAndFails) {
  // A plain file stands where the settings folder is expected, so nothing can be created beneath
  // it, whoever runs the test.
  std::string blocked = IniPath().parent_path() / "not-a-folder";
  std::ofstream(blocked) << "a file where the folder should be";
  setenv("TAVINEL_INI_DIR", blocked.c_str(), 1);
  EXPECT_FALSE(plugin::CloseEncoderDevice(state));
  // The literal is split because the c of "crire" is a hexadecimal digit and would be taken into
  // the \xa9 escape.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Impossible d'\xc3\xa9" "crire dans tavinel2.ini"});
}

// Makes a file read-only for this process while it lives: the immutable attribute for root,
// whom permissions do not stop, its mode for anyone else.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path) : path_(path) { Set(true); }
  // The file must be writable again before TearDown, since not even root can delete an immutable
  // file.
  ~ReadOnlyFile() { Set(false); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

 private:
  // A function of its own because the ASSERT macros return from where they stand, which a
  // constructor does not allow.
  void Set(bool on) {
    if (geteuid() != 0) {
      std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                   on ? std::filesystem::perm_options::remove
                                      : std::filesystem::perm_options::add);
      return;
    }
    int fd = open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes. The file system
    // must support the attribute, or the assertion fails the test.
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
  }
  std::filesystem::path path_;
};

TEST_F(EncoderLifecycle, CloseOnAReadOnlyFileOrAFullDiskFailsAndKeepsThePreviousFile) {
  const std::string previous = "[Configuration]\r\nLastDelta=0.25\r\nLastAlpha=1.5\r\n";
  state.encoder.SetCurrentPosition(Position{2.0, -0.75});
  {
    WriteIni(previous);
    ReadOnlyFile readOnly(IniPath());
    EXPECT_FALSE(plugin::CloseEncoderDevice(state));
  }
  EXPECT_EQ(ReadIni(), previous);

  // Past a file-size limit a write fails with EFBIG, as on a full disk.
  bool closed = false;
  {
    testing_support::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.Set());
    closed = plugin::CloseEncoderDevice(state);
  }
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadIni(), previous);
  EXPECT_EQ(Messages(), (std::vector<std::string>(2, "Impossible d'\xc3\xa9" "crire dans tavinel2.ini")));
  EXPECT_TRUE(plugin::CloseEncoderDevice(state));  // and once the disk has room again
  EXPECT_NE(ReadIni().find("LastAlpha=2\r\n"), std::string::npos);
}

}  // namespace
