// The run-time library's conversions on the native build: the shared case tables, a ','
// decimal separator, a process locale with ',' that must change nothing, the exactness of
// TextToReal against the C library's conversion, the UTC clock and its stand-in.
#include <gtest/gtest.h>
#include <locale.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl.h"
#include "tests/shared/rtl_cases.h"

namespace {

using namespace platform::rtl;
using namespace rtl_cases;

// Every test starts and ends with '.' as separator and the real clock.
class Rtl : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator(u'.'); }
  void TearDown() override {
    SetDecimalSeparator(u'.');
    SetClockStandIn({});
  }
};

// --- Decimal separator

TEST_F(Rtl, DecimalSeparatorIsPointUntilSetAndLoadsAsPointHere) {
  EXPECT_EQ(DecimalSeparator(), u'.');
  SetDecimalSeparator(u',');
  EXPECT_EQ(DecimalSeparator(), u',');
  LoadDecimalSeparatorFromUserSettings();
  EXPECT_EQ(DecimalSeparator(), u'.');
}

TEST_F(Rtl, DecimalSeparatorIsSeenWholeByEveryThread) {
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        char16_t c = DecimalSeparator();
        std::u16string half = FloatToStr(0.5);
        if ((c != u'.' && c != u',') || (half != u"0.5" && half != u"0,5")) ++strange;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) SetDecimalSeparator(i % 2 == 0 ? u',' : u'.');
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(strange.load(), 0);
}

// --- The tables, with '.' and with ','

TEST_F(Rtl, TextToRealAcceptsTheFormAndRoundsCorrectly) {
  ExpectAcceptedReals(u'.');
}

TEST_F(Rtl, TextToRealRejectsAnythingElse) {
  ExpectRejectedReals(u'.');
}

TEST_F(Rtl, FloatToStrWritesFifteenSignificantDigits) {
  ExpectRealFormats(u'.');
}

TEST_F(Rtl, FloatToStrThenTextToRealKeepsFifteenDigits) {
  ExpectRoundTrips(3000);
}

TEST_F(Rtl, TextToIntegerReadsDecimalAndDollarHexadecimal) {
  ExpectIntegerTexts();
}

TEST_F(Rtl, CommaSeparatorServesBothDirections) {
  SetDecimalSeparator(u',');
  ExpectAllConversions(u',');
  EXPECT_EQ(FloatToStr(1.5), u"1,5");
  EXPECT_EQ(TextToReal(u"1,5"), 1.5L);
  EXPECT_FALSE(TextToReal(u"1.5").has_value());
}

TEST_F(Rtl, FracKeepsTheSignOfX) {
  ExpectFracCases();
}

TEST_F(Rtl, WidenAnsiReadsWindows1252) {
  ExpectWindows1252Texts();
}

// --- Exactness against the C library's own correctly rounded conversion, in the "C" locale

// The C library's value of an ASCII text, in the "C" locale whatever the process's.
long double CLibraryReal(const std::string& text) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtold_l(text.c_str(), nullptr, c);
}

TEST_F(Rtl, TextToRealAgreesWithTheCLibraryOnRandomTexts) {
  std::mt19937_64 random(7);
  // Exponents over the whole range, with weight on both ends and on everyday values.
  std::uniform_int_distribution<int> exponents[] = {
      std::uniform_int_distribution<int>(-4990, 330),
      std::uniform_int_distribution<int>(-30, 30),
      std::uniform_int_distribution<int>(-4975, -4920),
      std::uniform_int_distribution<int>(280, 320),
  };
  const long double limit = 0x1.fffffffffffff8p+1023L;
  for (int i = 0; i < 4000; ++i) {
    int length = 1 + static_cast<int>(random() % 40);
    std::string digits;
    for (int d = 0; d < length; ++d) digits.push_back(static_cast<char>('0' + random() % 10));
    std::string text = (random() & 1) != 0 ? "-" : "";
    std::size_t point = random() % (digits.size() + 1);
    text += digits.substr(0, point) + "." + digits.substr(point);
    text += "E" + std::to_string(exponents[i % 4](random));
    if (text.find_first_of("123456789") == std::string::npos) continue;
    long double expected = CLibraryReal(text);
    auto value = TextToReal(Widen(text));
    if (std::fabs(expected) >= limit) {
      EXPECT_FALSE(value.has_value()) << text;
    } else {
      ASSERT_TRUE(value.has_value()) << text;
      EXPECT_EQ(*value, expected) << text << ": " << Hex(*value) << " vs " << Hex(expected);
    }
  }
}

// --- A process locale with ',' as decimal point changes nothing

// Digits grouped and a ',' point for C++ streams.
class CommaPunctuation : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// The C locale of the process set to one with ',' (an installed German or French one, else the
// German one made with the tests in RTL_TEST_LOCPATH), and the C++ global locale to one with ','.
class CommaProcessLocale : public Rtl {
 protected:
  void SetUp() override {
    Rtl::SetUp();
    saved_ = std::setlocale(LC_ALL, nullptr);
    bool set = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        set = true;
        break;
      }
    }
#if defined(RTL_TEST_LOCPATH)
    if (!set) {
      setenv("LOCPATH", RTL_TEST_LOCPATH, 1);
      set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
#endif
    if (!set || std::localeconv()->decimal_point[0] != ',') {
      std::setlocale(LC_ALL, saved_.c_str());
      GTEST_SKIP() << "no locale with ',' as decimal point on this machine";
    }
    savedGlobal_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    active_ = true;
  }
  void TearDown() override {
    if (active_) {
      std::locale::global(savedGlobal_);
      std::setlocale(LC_ALL, saved_.c_str());
    }
    Rtl::TearDown();
  }

 private:
  std::string saved_;
  std::locale savedGlobal_;
  bool active_ = false;
};

TEST_F(CommaProcessLocale, ChangesNoConversion) {
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  ExpectAllConversions(u'.');
  ExpectFracCases();
  ExpectWindows1252Texts();
  LoadDecimalSeparatorFromUserSettings();
  EXPECT_EQ(DecimalSeparator(), u'.');
  SetDecimalSeparator(u',');
  ExpectAllConversions(u',');
}

// --- Clock

TEST_F(Rtl, UtcDaysTicksFinerThanAMillisecond) {
  rtl_cases::ExpectUtcDaysTicks();
}

TEST_F(Rtl, UtcDaysIsTheSystemsUtcTimeWhateverTheTimeZone) {
  // The system clock in days since 1970, to the nanosecond.
  auto system = [] {
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<long double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count()) /
           86400.0e9L;
  };
  const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
  const bool hadZone = std::getenv("TZ") != nullptr;
  // UTC itself, and a zone with daylight saving, on either side of UTC.
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "PST8PDT,M3.2.0,M11.1.0"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    rtl_cases::ExpectUtcDaysIsTheSystemsUtcTime(system, 1e-6L / 86400.0L);
  }
  if (hadZone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(Rtl, ClockStandInReplacesTheClockUntilCleared) {
  SetClockStandIn([] { return 2451545.25L; });
  EXPECT_EQ(UtcDays(), 2451545.25L);
  long double day = 10.0L;
  SetClockStandIn([&day] { return day; });
  EXPECT_EQ(UtcDays(), 10.0L);
  day = 11.5L;
  EXPECT_EQ(UtcDays(), 11.5L);
  SetClockStandIn({});
  long double real = UtcDays();
  EXPECT_NE(real, 11.5L);
  EXPECT_GE(UtcDays(), real);
}

TEST_F(Rtl, ClockStandInMaySetAnotherFromInsideAndChangesSafelyUnderReaders) {
  SetClockStandIn([] {
    SetClockStandIn([] { return 2.0L; });
    return 1.0L;
  });
  EXPECT_EQ(UtcDays(), 1.0L);
  EXPECT_EQ(UtcDays(), 2.0L);

  // Readers see either stand-in, or the real clock, never anything else.
  SetClockStandIn({});
  const long double origin = UtcDays();
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        long double d = UtcDays();
        if (d != -1.0L && d != -2.0L && d < origin) ++strange;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) {
    if (i % 3 == 2) {
      SetClockStandIn({});
    } else {
      long double v = i % 3 == 0 ? -1.0L : -2.0L;
      SetClockStandIn([v] { return v; });
    }
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(strange.load(), 0);
}

}  // namespace
