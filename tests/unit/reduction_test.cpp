// The calibration and the reduction as numbers: every case here is one an observer can meet,
// with the results stored as the device stores them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fpu.h"
#include "platform/rtl.h"
#include "plugin/reduction.h"

namespace {

using plugin::AngleOfCount;
using plugin::CalibrationFrom;
using plugin::CalibrationReference;
using plugin::Counts;
using plugin::LiveSettings;
using plugin::Reduce;
using plugin::SiderealCorrectionFor;
using plugin::WrapRightAscension;

constexpr double kPi = 3.141592653589793;  // the double nearest π
constexpr double kTolerance = 1e-7;        // for values known to seven decimals
constexpr long double kOneHour = 1.0L / 24;

// The argument order differs from the aggregate: corrSid comes first here but last in
// LiveSettings. Settings(true, false, true) therefore turns on CorrSid and the declination
// direction, not the right ascension one.
LiveSettings Settings(bool corrSid = false, bool dirAD = false, bool dirDEC = false) {
  return LiveSettings{8192, 8192, dirAD, dirDEC, corrSid};
}

// The reference a calibration on (alpha, delta) with counts (ca, cd) records at clock 0.
CalibrationReference Calibrated(double alpha, double delta, Counts counts,
                                const LiveSettings& settings = Settings()) {
  auto reference = CalibrationFrom(alpha, delta, counts, settings, 0.0L);
  // An ASSERT macro returns without a value, so it cannot stand in a function that returns one. A
  // failed calibration marks the test as failed, and the default reference below keeps an empty
  // optional from being read.
  EXPECT_TRUE(reference.has_value());
  return reference.value_or(CalibrationReference{});
}

class Reduction : public ::testing::Test {
  // The library's own precision, as every export sets it.
  platform::fpu::ExportFpuGuard guard_;
};

TEST_F(Reduction, AngleOfACountIsItsFractionOfATurn) {
  struct Case {
    double count;
    std::int32_t resolution;
    double angle;
    bool exact;
  };
  // Whole turns drop out and the sign stays: 12288/8192 is 1.5 turns and gives π, while -2048/8192
  // gives -π/2 and not 3π/2. 10000 leaves 1808 counts, or 1.3867186. A negative resolution turns
  // the sign round.
  const Case cases[] = {
      {0, 8192, 0.0, true},           {4096, 8192, kPi, true},
      {8192, 8192, 0.0, true},        {12288, 8192, kPi, true},
      {-2048, 8192, -kPi / 2, true},  {10000, 8192, 1.3867186, false},
      {1024, -8192, -0.7853982, false}, {-8192, 8192, 0.0, true},
  };
  for (const auto& c : cases) {
    double angle = AngleOfCount(c.count, c.resolution);
    if (c.exact) {
      EXPECT_EQ(angle, c.angle) << c.count << "/" << c.resolution;
    } else {
      EXPECT_NEAR(angle, c.angle, kTolerance) << c.count << "/" << c.resolution;
    }
  }
  EXPECT_FALSE(std::isfinite(AngleOfCount(1024, 0)));
  EXPECT_FALSE(std::isfinite(AngleOfCount(0, 0)));
}

TEST_F(Reduction, RightAscensionIsWrappedIntoOneTurnStepByStep) {
  struct Case {
    double alpha;
    double wrapped;
    bool exact;
  };
  // 7.0 loses one turn and gives 0.7168147; -13.0 gains three and gives 5.8495559. The exact rows
  // hold the rounding error of the steps: 64.5 turns end at 3.141592653590052, not at kPi, so
  // replacing the loop by one remainder would break them.
  const Case cases[] = {
      {7.0, 0.7168147, false},
      {-13.0, 5.8495559, false},
      {20.0, 1.1504441, false},
      {6.283185307179586, 6.283185307179586, true},
      {0.0, 0.0, true},
      // 64 steps, each rounded, on either side of zero: still stepwise.
      {405.2654523130833, 3.141592653590052, true},  // 64.5 turns
      {408.0, 5.8761403405067796, true},
      {-401.0, 1.123859659493242, true},
      // 65 steps: the exact remainder first.
      {-405.2654523130833, 3.1415926535898198, true},
  };
  for (const auto& c : cases) {
    if (c.exact) {
      EXPECT_EQ(WrapRightAscension(c.alpha), c.wrapped) << c.alpha;
    } else {
      EXPECT_NEAR(WrapRightAscension(c.alpha), c.wrapped, kTolerance) << c.alpha;
    }
  }
  // Far beyond 64 turns the wrap still ends, inside [0, 2π).
  for (double huge : {1e6, -1e6, 1e300, -1e300, std::numeric_limits<double>::max()}) {
    // At 1e300 neighbouring doubles lie much further apart than 2π, so subtracting one turn
    // changes nothing and a purely stepwise loop would never end.
    double wrapped = WrapRightAscension(huge);
    EXPECT_GE(wrapped, 0.0) << huge;
    // The margin admits the double nearest 2π, which equals 2 * kPi and is itself just below the
    // real 2π. A strict bound of 2 * kPi would reject it.
    EXPECT_LT(wrapped, 2 * kPi + 1e-15) << huge;
  }
}

TEST_F(Reduction, CalibrationRecordsTheStarAndTheEncoderAngles) {
  auto reference = CalibrationFrom(7.0, -0.2, Counts{1024, -2048}, Settings(), 0.9166667L);
  ASSERT_TRUE(reference);
  EXPECT_NEAR(reference->CalAlpha, 0.7168147, kTolerance);
  // The star's declination is made non-negative, -0.2 + 2π, while the encoder angle two lines down
  // keeps its sign as -π/2.
  EXPECT_NEAR(reference->CalDelta, 6.0831853, kTolerance);
  EXPECT_NEAR(reference->CalEncoderAlpha, 0.7853982, kTolerance);
  EXPECT_EQ(reference->CalEncoderDelta, -kPi / 2);
  // Exact equality with a long double literal: storing the time as a double would fail here
  // wherever long double is wider.
  EXPECT_EQ(reference->CalTime, 0.9166667L);
  EXPECT_FALSE(CalibrationFrom(1.0, 0.5, Counts{1, 1}, LiveSettings{0, 8192}, 0));
  EXPECT_FALSE(CalibrationFrom(1.0, 0.5, Counts{1, 1}, LiveSettings{8192, 0}, 0));
}

TEST_F(Reduction, SiderealCorrectionTurnsWithTheSky) {
  EXPECT_NEAR(SiderealCorrectionFor(kOneHour), 0.2625161, kTolerance);
  // Time is counted in days. One day gives a full turn plus about 0.0172, and the turn is not
  // taken off.
  EXPECT_NEAR(SiderealCorrectionFor(1.0L), 6.30038733, 1e-8);
  EXPECT_NEAR(SiderealCorrectionFor(2 * kOneHour), 0.5250323, kTolerance);
  EXPECT_EQ(SiderealCorrectionFor(0.0L), 0.0);
}

TEST_F(Reduction, CheckAnHourAfterTheCalibration) {
  struct Case {
    LiveSettings settings;
    double alpha;
    double delta;
  };
  // First row: 0.7168147 from the star, plus 1.5707963 - 0.7853982 from the encoder, plus
  // 0.2625161 for the hour, gives 1.7647290. dirAD reverses the encoder part only. Declination
  // runs the other way by default: 6.0831853 - 0.7853982 = 5.2977871. With dirDEC the sum is
  // 6.8685835, which wraps to 0.5853982.
  const Case cases[] = {
      {Settings(true), 1.7647290, 5.2977871},
      {Settings(false), 1.5022129, 5.2977871},
      {Settings(true, true), 0.1939327, 5.2977871},
      {Settings(true, false, true), 1.7647290, 0.5853982},
  };
  for (const auto& c : cases) {
    auto reference = Calibrated(7.0, -0.2, Counts{1024, -2048}, c.settings);
    // The caller decides on the correction and hands it over, so the row without CorrSid checks
    // the plain encoder sum with a correction of zero.
    double sidereal = c.settings.CorrSid ? SiderealCorrectionFor(kOneHour) : 0.0;
    auto position = Reduce(Counts{2048, -1024}, reference, c.settings, sidereal);
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->CurrentAlpha, c.alpha, kTolerance);
    EXPECT_NEAR(position->CurrentDelta, c.delta, kTolerance);
  }
}

TEST_F(Reduction, UnchangedCountsGiveTheStarBackWithNegativeDeclinationAsTwoPiPlus) {
  auto reference = Calibrated(7.0, -0.2, Counts{1024, -2048});
  auto position = Reduce(Counts{1024, -2048}, reference, Settings(), 0.0);
  ASSERT_TRUE(position);
  EXPECT_NEAR(position->CurrentAlpha, 0.7168147, kTolerance);
  EXPECT_NEAR(position->CurrentDelta, 6.0831853, kTolerance);
}

TEST_F(Reduction, NegativeRightAscensionStaysNegative) {
  auto reference = Calibrated(0.1, 0.5, Counts{0, 0});
  auto position = Reduce(Counts{-1024, 0}, reference, Settings(), 0.0);
  ASSERT_TRUE(position);
  // 0.1 - 0.7853982 gets no turn added, unlike a negative right ascension given to the
  // calibration.
  EXPECT_NEAR(position->CurrentAlpha, -0.6853982, kTolerance);
}

TEST_F(Reduction, DeclinationPastThePoleIsFolded) {
  struct Case {
    double alpha, delta, decCount;
    double foldedAlpha, foldedDelta;
  };
  // In the first row -256 counts are -0.1963495, which is subtracted: 1.5 becomes 1.6963495, past
  // π/2. The fold gives π - 1.6963495 = 1.4452431 and moves right ascension by π. In the third row
  // 5.0 + π exceeds a turn and wraps to 1.8584073.
  const Case cases[] = {
      {1.0, 1.5, -256, 4.1415927, 1.4452431},
      {1.0, 3.5, 0, 4.1415927, 0.3584073},
      {5.0, 1.6, 0, 1.8584073, 1.5415927},
      {1.0, 4.8, 0, 1.0, 4.8},  // beyond 3π/2: not folded
  };
  for (const auto& c : cases) {
    auto reference = Calibrated(c.alpha, c.delta, Counts{0, 0});
    auto position = Reduce(Counts{0, c.decCount}, reference, Settings(), 0.0);
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->CurrentAlpha, c.foldedAlpha, kTolerance) << c.delta;
    EXPECT_NEAR(position->CurrentDelta, c.foldedDelta, kTolerance) << c.delta;
  }
}

TEST_F(Reduction, FoldBoundsLieOnTheExtendedConstants) {
  // The double nearest π/2 lies below the extended π/2: not folded. The next double up is.
  auto below = Reduce(Counts{0, 0}, Calibrated(1.0, 1.5707963267948966, Counts{0, 0}),
                      Settings(), 0.0);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->CurrentDelta, 1.5707963267948966);
  EXPECT_EQ(below->CurrentAlpha, 1.0);

  auto above = Reduce(Counts{0, 0}, Calibrated(1.0, 1.5707963267948968, Counts{0, 0}),
                      Settings(), 0.0);
  ASSERT_TRUE(above);
  // This also fixes the π used in the subtraction: the extended one rounds to this value, while
  // kPi would give 1.5707963267948963.
  EXPECT_EQ(above->CurrentDelta, 1.5707963267948966);
  EXPECT_NEAR(above->CurrentAlpha, 1.0 + kPi, 1e-15);

  // The double nearest 3π/2 lies below the extended 3π/2: folded.
  auto reference = Calibrated(1.0, -1.5707963267948966, Counts{0, 0});
  EXPECT_EQ(reference.CalDelta, 4.71238898038469);
  auto south = Reduce(Counts{0, 0}, reference, Settings(), 0.0);
  ASSERT_TRUE(south);
  EXPECT_EQ(south->CurrentDelta, 1.5707963267948963);
  EXPECT_NEAR(south->CurrentAlpha, 1.0 + kPi, 1e-15);
}

TEST_F(Reduction, ResolutionOfZeroGivesNoPosition) {
  // The reference is valid, so the refusals below come from the settings passed to Reduce, with
  // one axis at zero each time.
  auto reference = Calibrated(1.0, 0.5, Counts{0, 0});
  EXPECT_FALSE(Reduce(Counts{0, 0}, reference, LiveSettings{0, 8192}, 0.0));
  EXPECT_FALSE(Reduce(Counts{0, 0}, reference, LiveSettings{8192, 0}, 0.0));
}

TEST_F(Reduction, ParsingTakesFieldsOneToSixAndEightToThirteen) {
  struct Case {
    std::string answer;
    bool parsed;
    double alpha, delta;
  };
  // Byte 7 is the separator and its value is ignored, even when zero. Strings with a zero byte
  // need their length given, or they would end there. "12\0" stands apart from "456" because \045
  // would be read as one octal escape.
  const Case cases[] = {
      {"001024 -02048", true, 1024, -2048},
      {std::string("001024\0-02048", 13), true, 1024, -2048},
      {" +1024,  512 ", true, 1024, 512},
      {std::string("12\0" "456 000512", 13), true, 12, 512},  // a field ends at a zero byte
      {"1.5e2  -0.25 ", true, 150, -0.25},
      {"abcdef 000512", false, 0, 0},
      {"001024 00x512", false, 0, 0},
      {"001024 -0204", false, 0, 0},  // 12 bytes
      {"", false, 0, 0},
      {"1,5000 000001", false, 0, 0},
      {"\x80\x31\x32\x33\x34\x35 000001", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto counts = plugin::ParseEncoderAnswer(c.answer);
    ASSERT_EQ(counts.has_value(), c.parsed) << c.answer;
    if (!counts) continue;
    EXPECT_EQ(counts->alpha, c.alpha) << c.answer;
    EXPECT_EQ(counts->delta, c.delta) << c.answer;
  }
}

// A system code page of UTF-8, where bytes from 0x80 on make characters of two to four bytes and
// an ill-formed sequence becomes one U+FFFD.
class Utf8CodePage {
 public:
  Utf8CodePage() { platform::rtl::SetAnsiStandIn(platform::rtl::FromUtf8); }
  ~Utf8CodePage() { platform::rtl::SetAnsiStandIn({}); }
  Utf8CodePage(const Utf8CodePage&) = delete;
  Utf8CodePage& operator=(const Utf8CodePage&) = delete;
};

TEST_F(Reduction, ParsingCutsTheFieldsFromTheBytesInAMultiByteCodePage) {
  Utf8CodePage utf8;
  struct Case {
    const char* what;
    std::string answer;
    bool parsed;
    double alpha, delta;
  };
  // Fields are cut by byte before any decoding. In "001024\xC3\xA9" "02048" the byte A9 is the
  // eighth, so it opens the second field and spoils it, though as characters the count would look
  // whole.
  const Case cases[] = {
      {"ASCII", "001024 -02048", true, 1024, -2048},
      {"a multi-byte separator", "001024\xC3 02048", true, 1024, 2048},
      {"four characters and a digit",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "1",
       false, 0, 0},
      {"a character over the separator",
       "001024\xC3\xA9"
       "02048",
       false, 0, 0},
      {"a character over the separator and the count",
       "001024\xE2\x82\xAC"
       "2048",
       false, 0, 0},
      {"fields that end at a zero byte",
       std::string("1\0\xE2\x82\xAC\xE2"
                   "\x82"
                   "2\0\xE2\x82\xAC\xE2",
                   13),
       true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An answer of another length could be refused for its length alone, and a row expecting
    // refusal would then pass for the wrong reason.
    ASSERT_EQ(c.answer.size(), 13u);
    std::optional<Counts> counts;
    // The row of four characters and a digit has only five characters, so cutting at character
    // positions would reach past its end. It must yield an empty result, not an exception.
    EXPECT_NO_THROW(counts = plugin::ParseEncoderAnswer(c.answer));
    ASSERT_EQ(counts.has_value(), c.parsed);
    if (!counts) continue;
    EXPECT_EQ(counts->alpha, c.alpha);
    EXPECT_EQ(counts->delta, c.delta);
  }
}

}  // namespace
