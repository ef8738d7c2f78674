// The real DLL under Wine: the encoder start, calibration, checks, getters and close through
// the exports, against the simulated box on COM1, with a settings file in the Windows folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "box_client.h"
#include "watcher.h"

namespace {

using Calibrate = std::int32_t(__stdcall*)(double, double);
using Check = std::int32_t(__stdcall*)();
using Getter = std::int32_t(__stdcall*)(double*);
using Init = std::int32_t(__stdcall*)(std::int32_t*, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t);
using Close = std::int32_t(__stdcall*)();

constexpr double kPi = 3.141592653589793;
constexpr double kTolerance = 1e-7;

// Loads an x87 control word, as a host with other settings would have it.
void LoadControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// The settings file of the prefix, where the profile functions keep a bare name.
std::filesystem::path IniPath() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::filesystem::path(folder) / L"tavinel2.ini";
}

// The DLL is loaded once for the whole suite, so whatever it keeps in memory passes from one test
// to the next. SetUp resets only the box and the settings file, and each test writes its own
// settings before its first Start.
class PluginPosition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(wine_harness::PluginDllPath().c_str());
    ASSERT_NE(module, nullptr);
  }
  static void TearDownTestSuite() { FreeLibrary(module); }

  template <typename F>
  static F Export(const char* name) {
    // Going through void* keeps GCC from warning about a cast between unrelated function types.
    auto address = GetProcAddress(module, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(address));
  }

  void SetUp() override {
    box.Reset();
    DeleteFileW(IniPath().c_str());
  }
  void TearDown() override { DeleteFileW(IniPath().c_str()); }

  // Writes the settings file afresh from "key=value" lines of the two sections.
  void WriteIni(const std::string& configuration, const std::string& parameters) {
    // Binary mode keeps each \r\n as it is, where text mode would write \r\r\n. Opening truncates,
    // so no key of an earlier call stays.
    std::ofstream file(IniPath(), std::ios::binary);
    file << "[Configuration]\r\n" << configuration << "[Parameters]\r\n" << parameters;
  }
  std::string ReadIni() {
    // With all three strings null the call flushes the system's cached copy of the file, so the
    // stream below reads what was really written.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"tavinel2.ini");
    std::ifstream file(IniPath(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool Start() {
    std::int32_t value = 0;
    std::int32_t result = Export<Init>("InitCodeursDevice_DLL")(&value, 0, 0, 0, 0, 0);
    // The out value must be 700 whether or not the start succeeds: the test with the port that
    // does not open comes through here too.
    EXPECT_EQ(value, 700);
    return result != 0;
  }
  double Alpha() {
    double value = -1;
    EXPECT_EQ(Export<Getter>("GetAlphaCodeursDevice_DLL")(&value) & 0xFF, 1);
    return value;
  }
  double Delta() {
    double value = -1;
    EXPECT_EQ(Export<Getter>("GetDeltaCodeursDevice_DLL")(&value) & 0xFF, 1);
    return value;
  }

  static inline HMODULE module = nullptr;
  boxsim::Client box = boxsim::Client::FromEnvironment();
  wine_harness::MessageBoxWatcher watcher;
};

// The counts are not zero, yet the getters return exactly the stored 1.25 and -0.5, because the
// start ties the counts of that moment to the stored position. On the wire the resolution command
// goes first and one query follows.
TEST_F(PluginPosition, StartSendsTheResolutionsAndCalibratesOnTheStoredPosition) {
  WriteIni("Port=1\r\nLastAlpha=1.25\r\nLastDelta=-0.5\r\n",
           "SendInit=1\r\nResol_AD=8192\r\nResol_DEC=4096\r\nCORR_SID=0\r\n");
  box.SetCounts(1024, 2048);
  EXPECT_TRUE(Start());
  ASSERT_TRUE(watcher.WaitForCount(1, std::chrono::milliseconds(2000)));
  EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"Init Done !"});
  EXPECT_EQ(watcher.Seen()[0].caption, L"Tavinel_telescope");
  EXPECT_EQ(box.Received(), "R8192\t4096\rQ");
  EXPECT_EQ(Alpha(), 1.25);
  EXPECT_EQ(Delta(), -0.5);
}

// No resolution is given, and the figures fit 8192 counts a turn. Alpha 7.0 is reduced by 2π to
// 0.7168147; 1024 more counts add 1024/8192 of a turn, 0.7853982, giving 1.5022129. Delta runs
// against its count: from -0.2, 1024 more counts lead to -0.9853982, reported as 5.2977871 after
// adding 2π.
TEST_F(PluginPosition, CalibrationAndCheckGiveThePosition) {
  WriteIni("", "CORR_SID=0\r\n");
  ASSERT_TRUE(Start());
  box.SetCounts(1024, -2048);
  EXPECT_EQ(Export<Calibrate>("CalibrateCodeursDevice_DLL")(7.0, -0.2), 1);
  EXPECT_NEAR(Alpha(), 0.7168147, kTolerance);
  EXPECT_EQ(Delta(), -0.2);
  box.SetCounts(2048, -1024);
  EXPECT_EQ(Export<Check>("CheckCodeursCodeursDevice_DLL")(), 1);
  EXPECT_NEAR(Alpha(), 1.5022129, kTolerance);
  EXPECT_NEAR(Delta(), 5.2977871, kTolerance);
  EXPECT_EQ(watcher.Count(), 0u);
}

// A real box at 9600 baud sends the line end of an answer one byte time after its 13th byte, so
// a host that polls back to back meets it after the port has been opened again.
TEST_F(PluginPosition, BackToBackChecksFollowAPacedBoxEndingInCrOrCrLf) {
  WriteIni("", "CORR_SID=0\r\n");
  ASSERT_TRUE(Start());
  box.Command("pace on");
  auto calibrate = Export<Calibrate>("CalibrateCodeursDevice_DLL");
  auto check = Export<Check>("CheckCodeursCodeursDevice_DLL");
  auto getAlpha = Export<Getter>("GetAlphaCodeursDevice_DLL");
  auto getDelta = Export<Getter>("GetDeltaCodeursDevice_DLL");
  constexpr double kStep = 2 * kPi / 8192;
  for (const char* lineEnd : {"cr", "crlf"}) {
    SCOPED_TRACE(lineEnd);
    box.Command(std::string("end ") + lineEnd);
    box.SetCounts(0, 0);
    box.Command("step 8 -4");
    ASSERT_EQ(calibrate(1.0, 0.5), 1);
    int falseChecks = 0;
    int wrong = 0;
    for (int poll = 1; poll <= 200; ++poll) {
      if (check() != 1) ++falseChecks;
      double alpha = -1, delta = -1;
      getAlpha(&alpha);
      getDelta(&delta);
      if (std::fabs(alpha - (1.0 + 8 * poll * kStep)) > kTolerance ||
          std::fabs(delta - (0.5 + 4 * poll * kStep)) > kTolerance) {
        ++wrong;
      }
    }
    EXPECT_EQ(falseChecks, 0);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(watcher.Count(), 0u);
}

// The host calibrates on a star right after the start, whose own calibration query ended with a
// line end still on its way.
TEST_F(PluginPosition, CalibrationRightAfterTheStartReadsItsOwnAnswer) {
  WriteIni("", "CORR_SID=0\r\n");
  box.Command("pace on");
  box.Command("end cr");
  box.SetCounts(0, 0);
  box.Command("step 3 2");
  auto calibrate = Export<Calibrate>("CalibrateCodeursDevice_DLL");
  constexpr double kStep = 2 * kPi / 8192;
  int failed = 0;
  for (int run = 0; run < 20; ++run) {
    if (!Start() || calibrate(1.0, 0.5) != 1) ++failed;
  }
  EXPECT_EQ(failed, 0);
  // The last calibration took the box's 40th answer: a check with the box's next counts is
  // exactly one step of the slew away from the star.
  ASSERT_EQ(Export<Check>("CheckCodeursCodeursDevice_DLL")(), 1);
  EXPECT_NEAR(Alpha(), 1.0 + 3 * kStep, kTolerance);
  EXPECT_NEAR(Delta(), 0.5 - 2 * kStep, kTolerance);
  EXPECT_EQ(watcher.Count(), 0u);
}

// 1.5707963267948966 and 1.5707963267948968 are neighbouring doubles on either side of π/2. The
// lower one has to stay; the upper one has to fold to π - delta, with alpha moved half a turn.
// Arithmetic at 24-bit precision could not tell them apart, so the DLL's result must not depend on
// the precision the host has set.
TEST_F(PluginPosition, FoldBoundsHoldWhateverTheHostsFloatingPointSettings) {
  WriteIni("", "CORR_SID=0\r\n");
  ASSERT_TRUE(Start());
  struct Host {
    const char* name;
    std::uint16_t word;
  };
  const Host hosts[] = {
      {"64-bit, nearest, masked", 0x037F},
      {"53-bit precision", 0x027F},
      {"24-bit precision", 0x007F},
      {"round toward zero", 0x0F7F},
      {"invalid, zero-divide and overflow unmasked", 0x0372},
  };
  auto calibrate = Export<Calibrate>("CalibrateCodeursDevice_DLL");
  auto check = Export<Check>("CheckCodeursCodeursDevice_DLL");
  auto getAlpha = Export<Getter>("GetAlphaCodeursDevice_DLL");
  auto getDelta = Export<Getter>("GetDeltaCodeursDevice_DLL");
  for (const auto& host : hosts) {
    SCOPED_TRACE(host.name);
    struct Result {
      std::int32_t calibrated, checked;
      double alpha, delta;
      std::uint16_t wordAfter;
    };
    // Every call made with the host's word in force; nothing else runs in between.
    auto run = [&](double alpha, double delta) {
      Result r{};
      LoadControlWord(host.word);
      r.calibrated = calibrate(alpha, delta);
      r.checked = check();
      getAlpha(&r.alpha);
      getDelta(&r.delta);
      r.wordAfter = ControlWord();
      // An exception flag left set would trap at a later x87 instruction once a word that unmasks
      // it is loaded, so the flags are cleared before the next run.
      asm volatile("fnclex");
      LoadControlWord(0x037F);
      return r;
    };
    Result notFolded = run(1.0, 1.5707963267948966);
    Result folded = run(1.0, 1.5707963267948968);
    Result south = run(1.0, -1.5707963267948966);
    for (const Result* r : {&notFolded, &folded, &south}) {
      EXPECT_EQ(r->calibrated, 1);
      EXPECT_EQ(r->checked, 1);
      EXPECT_EQ(r->wordAfter, host.word);
    }
    EXPECT_EQ(notFolded.delta, 1.5707963267948966);
    EXPECT_EQ(notFolded.alpha, 1.0);
    EXPECT_EQ(folded.delta, 1.5707963267948966);
    EXPECT_NEAR(folded.alpha, 1.0 + kPi, 1e-15);
    // -π/2 is already past the bound: it comes back on the positive side, one double below the
    // upper limit, with alpha half a turn on.
    EXPECT_EQ(south.delta, 1.5707963267948963);
    EXPECT_NEAR(south.alpha, 1.0 + kPi, 1e-15);
  }
}

// The file holds fifteen significant digits, so 1.2345678901234567 is stored as 1.23456789012346,
// about 3.3e-15 away, and the second start is held to 1e-14 only. 0.00005 checks the exponent
// form, 5E-5.
TEST_F(PluginPosition, CloseWritesThePositionThatTheNextStartReadsBack) {
  // Regional settings with a decimal comma must not reach the file.
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L",");
  WriteIni("", "CORR_SID=0\r\n");
  ASSERT_TRUE(Start());
  box.SetCounts(0, 0);
  ASSERT_EQ(Export<Calibrate>("CalibrateCodeursDevice_DLL")(0.00005, 1.2345678901234567), 1);
  EXPECT_EQ(Export<Close>("CloseCodeursDevice_DLL")(), 1);
  std::string ini = ReadIni();
  EXPECT_THAT(ini, ::testing::HasSubstr("LastDelta=1.23456789012346"));
  EXPECT_THAT(ini, ::testing::HasSubstr("LastAlpha=5E-5"));
  ASSERT_TRUE(Start());
  EXPECT_NEAR(Delta(), 1.2345678901234567, 1e-14);
  EXPECT_NEAR(Alpha(), 0.00005, 1e-19);
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L".");
}

TEST_F(PluginPosition, GarbledAnswerKeepsThePositionInTheProcesssCodePage) {
  // wine_plugin_position_utf8_test runs this program with UTF-8 as its ANSI code page, where the
  // 13 bytes below widen to 5 characters.
  std::cout << "ANSI code page " << GetACP() << "\n";
  WriteIni("", "CORR_SID=0\r\n");
  ASSERT_TRUE(Start());
  box.SetCounts(0, 0);
  ASSERT_EQ(Export<Calibrate>("CalibrateCodeursDevice_DLL")(1.0, 0.5), 1);
  box.QueueRaw(
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
      "1");
  EXPECT_EQ(Export<Check>("CheckCodeursCodeursDevice_DLL")(), 1);
  EXPECT_EQ(Alpha(), 1.0);
  EXPECT_EQ(Delta(), 0.5);
  // Fields that end at a zero byte, with multi-byte characters after it.
  box.QueueRaw(
      std::string("1\0\xE2\x82\xAC\xE2"
                  "\x82"
                  "2\0\xE2\x82\xAC\xE2",
                  13));
  EXPECT_EQ(Export<Check>("CheckCodeursCodeursDevice_DLL")(), 1);
  EXPECT_NEAR(Alpha(), 1.0 + 2 * kPi / 8192, 1e-12);
  EXPECT_NEAR(Delta(), 0.5 - 2 * 2 * kPi / 8192, 1e-12);
  EXPECT_TRUE(watcher.Texts().empty());
}

// SendInit=1 must not add a second box when the port fails to open. Afterwards calibration and
// check return 0, while a getter still returns 1 for a valid pointer and 0 for null.
TEST_F(PluginPosition, PortThatDoesNotOpenFailsWithOneMessage) {
  WriteIni("Port=7\r\n", "SendInit=1\r\n");
  EXPECT_FALSE(Start());
  ASSERT_TRUE(watcher.WaitForCount(1, std::chrono::milliseconds(2000)));
  EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"No respond from Tavinel!"});
  EXPECT_EQ(Export<Calibrate>("CalibrateCodeursDevice_DLL")(1.0, 0.5), 0);
  EXPECT_EQ(Export<Check>("CheckCodeursCodeursDevice_DLL")(), 0);
  double value = 0;
  EXPECT_EQ(Export<Getter>("GetAlphaCodeursDevice_DLL")(nullptr), 0);
  EXPECT_EQ(Export<Getter>("GetAlphaCodeursDevice_DLL")(&value), 1);
}

}  // namespace
