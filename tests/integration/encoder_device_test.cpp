// The encoder device's calibration and check against the simulated box, on a stand-in clock.
#include "plugin/encoder_device.h"

#include <cmath>
#include <limits>

#include "box_fixture.h"
#include "platform/fpu.h"
#include "platform/rtl.h"

namespace {

using plugin::EncoderDevice;
using plugin::LiveSettings;
using plugin::Position;

// The expected angles are written to seven decimals, so rounding alone can put them up to 0.5e-7
// off.
constexpr double kTolerance = 1e-7;
constexpr long double kOneHour = 1.0L / 24;

// The device talks to the box through the link, and tests move time by assigning `clock`.
// Calibration and check differ only in the time and counts a test sets between them, which keeps
// the expected angles computable by hand.
class EncoderDeviceTest : public testing_support::BoxFixture {
 protected:
  void SetUp() override {
    BoxFixture::SetUp();
    platform::rtl::SetClockStandIn([this] { return clock; });
    device = std::make_unique<EncoderDevice>(link);
    device->SetSettings(LiveSettings{8192, 8192, false, false, true});
  }
  void TearDown() override {
    device.reset();
    platform::rtl::SetClockStandIn(nullptr);
    // Reset here rather than in the one test that sets it, since TearDown also runs after a failed
    // ASSERT.
    platform::rtl::SetAnsiStandIn(nullptr);
    BoxFixture::TearDown();
  }
  // Calibrates on (alpha, delta) with the box answering (ra, dec); fails the test if it fails.
  void CalibrateOn(double alpha, double delta, int ra = 0, int dec = 0) {
    box->SetCounts(ra, dec);
    // A failing ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(device->Calibrate(alpha, delta));
  }
  void ExpectPosition(double alpha, double delta) {
    Position p = device->CurrentPosition();
    EXPECT_NEAR(p.CurrentAlpha, alpha, kTolerance);
    EXPECT_NEAR(p.CurrentDelta, delta, kTolerance);
  }
  // For cases where the state must be untouched: exact equality also catches a tiny correction
  // that the tolerance would let through.
  void ExpectPositionExactly(Position expected) {
    Position p = device->CurrentPosition();
    EXPECT_EQ(p.CurrentAlpha, expected.CurrentAlpha);
    EXPECT_EQ(p.CurrentDelta, expected.CurrentDelta);
  }

  // Declared before `device`, so it is built first and destroyed last.
  platform::fpu::ExportFpuGuard guard;  // the library's precision, as in an export
  long double clock = 100.0L;
  std::unique_ptr<EncoderDevice> device;
};

TEST_F(EncoderDeviceTest, BeforeAnythingThePositionIsZero) {
  ExpectPositionExactly(Position{0.0, 0.0});
}

TEST_F(EncoderDeviceTest, CalibrationThenCheckAnHourLater) {
  clock = 100.0L + 22 * kOneHour;
  CalibrateOn(7.0, -0.2, 1024, -2048);
  // Calibration keeps a negative declination as given, but wraps the right ascension: 7.0 - 2π =
  // 0.7168147.
  EXPECT_EQ(device->CurrentPosition().CurrentDelta, -0.2);
  ExpectPosition(0.7168147, -0.2);
  EXPECT_EQ(device->Reference().CalTime, clock);

  clock += kOneHour;
  box->SetCounts(2048, -1024);
  EXPECT_TRUE(device->Check());
  // One hour of sky is 2π/24 times about 1.0027, the sidereal rate.
  EXPECT_NEAR(device->SiderealCorrection(), 0.2625161, kTolerance);
  // Both encoders rose by 1024 of 8192 counts, π/4 = 0.7853982. Alpha adds that and the
  // correction: 0.7168147 + 0.7853982 + 0.2625161. Delta runs against its count and is now
  // wrapped: -0.2 - 0.7853982 + 2π = 5.2977871.
  ExpectPosition(1.7647290, 5.2977871);
  // One query per Calibrate or Check; reading the position sends nothing.
  EXPECT_EQ(box->Received(), "QQ");
}

TEST_F(EncoderDeviceTest, CorrectionRunsOnElapsedUtcTime) {
  // The clock is UTC in days since 1970; 19813 is 2024-03-31, when Europe's summer time began
  // at 01:00 UTC.
  constexpr long double kMarch31 = 19813.0L;
  struct Case {
    const char* what;
    long double calibrated, checked;
    double correction;
  };
  const Case cases[] = {
      // Calibrated at 23:00, checked at 01:00: two hours of sky, not a day less two hours.
      {"across midnight", kMarch31 - kOneHour, kMarch31 + kOneHour, 0.5250323},
      // 00:30 UTC is 01:30 in Paris, 01:30 UTC is 03:30 there: one hour, not two.
      {"across a daylight-saving change", kMarch31 + kOneHour / 2, kMarch31 + 3 * kOneHour / 2,
       0.2625161},
      // The machine slept for 30 minutes between the two.
      {"across half an hour of sleep", kMarch31 + 22 * kOneHour, kMarch31 + 22.5L * kOneHour,
       0.1312581},
      {"across a day and two hours", kMarch31, kMarch31 + 1 + 2 * kOneHour, 6.8254196},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock = c.calibrated;
    // Calibrating again makes the cases independent. The counts stay at zero, so the correction
    // alone moves alpha.
    CalibrateOn(1.0, 0.5);
    clock = c.checked;
    EXPECT_TRUE(device->Check());
    EXPECT_NEAR(device->SiderealCorrection(), c.correction, kTolerance);
    // The correction itself is not wrapped, the position is: 1 + 6.8254196 for the last case ends
    // at 1.5422343.
    ExpectPosition(std::fmod(1.0 + c.correction, 2 * 3.141592653589793), 0.5);
  }
}

TEST_F(EncoderDeviceTest, CheckWithoutCalibrationCorrectsFromTheLoad) {
  device->SetSettings(LiveSettings{8192, 8192, false, false, true});
  // The clock stood at 100 through construction and both SetSettings calls, so exactly one hour
  // has passed.
  clock += kOneHour;
  EXPECT_TRUE(device->Check());
  EXPECT_NEAR(device->SiderealCorrection(), 0.2625161, kTolerance);
}

TEST_F(EncoderDeviceTest, MalformedFieldLeavesTheStateAsItWas) {
  device->SetSettings(LiveSettings{8192, 8192, false, false, false});
  CalibrateOn(1.0, 0.5);
  auto reference = device->Reference();
  // Full length, but the first field is no number. The valid 512 in the second must not be applied
  // alone. Check still returns true, while Calibrate below returns false.
  box->QueueRaw("abcdef 000512");
  EXPECT_TRUE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});

  box->QueueRaw("abcdef 000512");
  EXPECT_FALSE(device->Calibrate(2.0, 0.25));
  EXPECT_EQ(device->Reference().CalAlpha, reference.CalAlpha);
  EXPECT_EQ(device->Reference().CalEncoderDelta, reference.CalEncoderDelta);
  ExpectPositionExactly(Position{1.0, 0.5});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EncoderDeviceTest, GarbledAnswerInAMultiByteCodePageLeavesTheStateAsItWas) {
  device->SetSettings(LiveSettings{8192, 8192, false, false, false});
  CalibrateOn(1.0, 0.5);
  platform::rtl::SetAnsiStandIn(platform::rtl::FromUtf8);  // a UTF-8 system code page
  box->QueueRaw(
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
      "1");  // 13 bytes, 5 characters
  // No message box may appear, because the answer has its full 13 bytes even though it converts to
  // fewer characters.
  EXPECT_TRUE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});
  // A good answer right after the garbled one must be followed as usual: 512 counts add 0.3926991.
  box->SetCounts(512, 0);
  EXPECT_TRUE(device->Check());
  ExpectPosition(1.0 + 512 * 6.283185307179586 / 8192, 0.5);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EncoderDeviceTest, ShortAnswerShowsItsCountAndLeavesTheStateAsItWas) {
  CalibrateOn(1.0, 0.5);
  box->QueueRaw("0010");
  EXPECT_TRUE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});
  box->SetSilent(true);
  EXPECT_FALSE(device->Calibrate(2.0, 0.25));
  ExpectPositionExactly(Position{1.0, 0.5});
  // Check and Calibrate both report the short count, though only Calibrate returns false.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"NbOfBytesRead = 4", "NbOfBytesRead = 0"}));
}

TEST_F(EncoderDeviceTest, PortThatDoesNotOpenChangesNothing) {
  CalibrateOn(1.0, 0.5, 100, 200);
  link.SetComPort(2);  // no device behind COM2
  // Counts differ from the calibrated ones, so an answer taken by mistake would move the position.
  box->SetCounts(300, 400);
  EXPECT_FALSE(device->Calibrate(2.0, 0.25));
  EXPECT_FALSE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});
  link.SetComPort(0);  // settings not loaded yet
  EXPECT_FALSE(device->Calibrate(2.0, 0.25));
  EXPECT_FALSE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});
  EXPECT_EQ(box->Received(), "Q");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(AllFree());
}

TEST_F(EncoderDeviceTest, ValuesThatAreNotFiniteAreNeverStored) {
  CalibrateOn(1.0, 0.5);
  const double bad[] = {std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double value : bad) {
    EXPECT_FALSE(device->Calibrate(value, 0.5));
    EXPECT_FALSE(device->Calibrate(1.0, value));
  }
  EXPECT_EQ(box->Received(), "Q");  // refused before the port

  // With zero counts per turn no finite angle can be computed, so Calibrate refuses and Check
  // keeps the old position.
  device->SetSettings(LiveSettings{0, 8192, false, false, false});
  EXPECT_FALSE(device->Calibrate(2.0, 0.25));
  EXPECT_TRUE(device->Check());
  ExpectPositionExactly(Position{1.0, 0.5});
  Position p = device->CurrentPosition();
  EXPECT_TRUE(std::isfinite(p.CurrentAlpha) && std::isfinite(p.CurrentDelta));
}

// A real box at 9600 baud sends the line end of an answer one byte time after its 13th byte,
// so a host that polls back to back meets it after it has opened the port again.
TEST_F(EncoderDeviceTest, BackToBackChecksFollowAPacedBoxWhateverItsLineEnd) {
  device->SetSettings(LiveSettings{8192, 8192, false, false, false});
  box->SetPaced(true);
  constexpr double kStep = 2 * 3.141592653589793 / 8192;
  for (const char* lineEnd : {boxsim::kNoLineEnd, boxsim::kCr, boxsim::kCrLf}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
    box->SetLineEnd(lineEnd);
    box->SetCounts(0, 0);
    // The counts advance by this step from answer to answer, so a lost, repeated or shifted answer
    // shows up as an error of at least 4 counts, about 0.003, far above the tolerance.
    box->SetStep(8, -4);
    ASSERT_TRUE(device->Calibrate(1.0, 0.5));
    int wrong = 0;
    for (int poll = 1; poll <= 200; ++poll) {
      ASSERT_TRUE(device->Check());
      const Position p = device->CurrentPosition();
      // No wrapping is needed here: after 200 polls alpha has reached only 1 + 1600 * kStep =
      // 2.2271846.
      if (std::fabs(p.CurrentAlpha - (1.0 + 8 * poll * kStep)) > kTolerance ||
          std::fabs(p.CurrentDelta - (0.5 + 4 * poll * kStep)) > kTolerance) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EncoderDeviceTest, HugeRightAscensionIsWrappedAtOnce) {
  // At this size subtracting 2π leaves a double unchanged, so wrapping by repeated subtraction
  // would never end.
  CalibrateOn(1e300, 0.5);
  double alpha = device->CurrentPosition().CurrentAlpha;
  EXPECT_GE(alpha, 0.0);
  // The bound lies just above 2π, leaving room for rounding in the wrap.
  EXPECT_LT(alpha, 6.2831853072);
}

}  // namespace
