// The run-time library's conversions on the Windows build, under Wine: the same case tables as
// the native tests, a ',' separator, a C run-time locale with ',' that must change nothing, the
// user's regional settings, the ANSI code page and the system's UTC clock.
#include "platform/rtl.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <iostream>
#include <locale>
#include <string>

#include "tests/shared/rtl_cases.h"

namespace {

using namespace platform::rtl;
using namespace rtl_cases;

// Every test starts and ends with '.' as separator and the real clock.
class WineRtl : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator(u'.'); }
  void TearDown() override {
    SetDecimalSeparator(u'.');
    SetClockStandIn({});
  }
};

// --- The tables, with '.' and with ','

TEST_F(WineRtl, TextToRealAcceptsTheFormAndRoundsCorrectly) {
  ExpectAcceptedReals(u'.');
}

TEST_F(WineRtl, TextToRealRejectsAnythingElse) {
  ExpectRejectedReals(u'.');
}

TEST_F(WineRtl, FloatToStrWritesFifteenSignificantDigits) {
  ExpectRealFormats(u'.');
}

TEST_F(WineRtl, FloatToStrThenTextToRealKeepsFifteenDigits) {
  ExpectRoundTrips(3000);
}

TEST_F(WineRtl, TextToIntegerReadsDecimalAndDollarHexadecimal) {
  ExpectIntegerTexts();
}

TEST_F(WineRtl, CommaSeparatorServesBothDirections) {
  SetDecimalSeparator(u',');
  ExpectAllConversions(u',');
}

TEST_F(WineRtl, FracKeepsTheSignOfX) {
  ExpectFracCases();
}

// --- The system's settings

TEST_F(WineRtl, WidenAnsiReadsTheAnsiCodePage) {
  // Whatever the code page, zero bytes stay and ASCII is unchanged.
  EXPECT_EQ(WidenAnsi(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(WidenAnsi(""), u"");
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  ExpectWindows1252Texts();
}

// The user's decimal separator as Windows holds it.
std::wstring UserDecimal() {
  wchar_t text[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
  return text;
}

TEST_F(WineRtl, DecimalSeparatorLoadsFromTheUserSettings) {
  const std::wstring original = UserDecimal();
  ASSERT_FALSE(original.empty());
  if (!SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L",")) {
    // Without a way to change the setting, it is at least read as it is.
    std::cout << "SetLocaleInfoW failed: only the current setting is read\n";
    SetDecimalSeparator(u'#');
    LoadDecimalSeparatorFromUserSettings();
    EXPECT_EQ(DecimalSeparator(), static_cast<char16_t>(original[0]));
    return;
  }
  LoadDecimalSeparatorFromUserSettings();
  EXPECT_EQ(DecimalSeparator(), u',');
  EXPECT_EQ(FloatToStr(0.25), u"0,25");
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L".");
  LoadDecimalSeparatorFromUserSettings();
  EXPECT_EQ(DecimalSeparator(), u'.');
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, original.c_str());
  EXPECT_EQ(UserDecimal(), original);
}

// --- A C run-time locale with ',' as decimal point changes nothing

// A ',' point for C++ streams.
class CommaPunctuation : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
};

TEST_F(WineRtl, CommaRunTimeLocaleChangesNoConversion) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool set = false;
  for (const char* name : {"German_Germany.1252", "German", "de-DE", "French_France.1252"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      std::cout << "C run-time locale: " << name << "\n";
      set = true;
      break;
    }
  }
  if (!set || std::localeconv()->decimal_point[0] != ',') {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "the C run-time library has no locale with ',' here";
  }
  std::locale savedGlobal =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
  ExpectAllConversions(u'.');
  ExpectFracCases();
  SetDecimalSeparator(u',');
  ExpectAllConversions(u',');
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, saved.c_str());
}

// --- The system's UTC clock

TEST_F(WineRtl, UtcDaysTicksFinerThanAMillisecond) {
  long double smallestStep = rtl_cases::ExpectUtcDaysTicks();
  std::cout << "smallest step of UtcDays: " << static_cast<double>(smallestStep * 86400e9L)
            << " ns\n";
}

TEST_F(WineRtl, UtcDaysIsTheSystemsUtcTime) {
  // The coarse system time, which Windows has always had, in days since 1970; it may lag the
  // precise one by up to one of its steps (at most 16 ms).
  auto system = [] {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<long double>(ticks.QuadPart - 116444736000000000ULL) / 864.0e9L;
  };
  rtl_cases::ExpectUtcDaysIsTheSystemsUtcTime(system, 0.016L / 86400.0L);
}

TEST_F(WineRtl, ClockStandInReplacesTheClockUntilCleared) {
  SetClockStandIn([] { return 2451545.25L; });
  EXPECT_EQ(UtcDays(), 2451545.25L);
  SetClockStandIn({});
  EXPECT_NE(UtcDays(), 2451545.25L);
}

}  // namespace
