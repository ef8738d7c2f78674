// The encoder answer as a position check reads it: the parse of the box's 13 bytes, the
// calibration on a star and the reduction, with fuzzed live settings and star.
//
// Input, in order (missing bytes read as zero):
//   1 byte   bit 0 DirAD, bit 1 DirDEC, bit 2 CorrSid, bit 3 ',' as decimal separator,
//            bit 4 the check's counts from 16 raw bytes (two doubles) instead of an answer
//   4 bytes  ResolAD, 4 bytes ResolDEC (little-endian)
//   1 byte   length L of the check's answer (L mod 32), then its L bytes
//   13 bytes the answer at the calibration
//   8 bytes  alpha, 8 bytes delta of the star, 8 bytes the days since the calibration (doubles)
//   16 bytes the raw counts, when bit 4 asks for them
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl.h"
#include "plugin/reduction.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using plugin::CalibrationReference;
using plugin::Counts;
using plugin::LiveSettings;
using plugin::Position;

// The reduction's own constants (extended precision).
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kTwoPi = 2 * kPi;
constexpr long double kHalfPi = kPi / 2;
constexpr long double kThreeHalfPi = 3 * kPi / 2;

std::string Describe(const LiveSettings& s, const std::string& answer) {
  return "ResolAD=" + std::to_string(s.ResolAD) + " ResolDEC=" + std::to_string(s.ResolDEC) +
         " DirAD=" + std::to_string(s.DirAD) + " DirDEC=" + std::to_string(s.DirDEC) +
         " CorrSid=" + std::to_string(s.CorrSid) + " answer=" + fuzz::Show(answer);
}

// Distance of two angles on the circle.
long double CircleDistance(long double a, long double b) {
  long double d = std::fmod(std::fabs(a - b), kTwoPi);
  return d > kPi ? kTwoPi - d : d;
}

// A parse gives nothing, or two finite counts from an answer of exactly 13 bytes.
std::optional<Counts> CheckedParse(const std::string& answer) {
  std::optional<Counts> counts = plugin::ParseEncoderAnswer(answer);
  if (answer.size() != serial::kEncoderAnswerLength) {
    FUZZ_CHECK(!counts, "answer=" + fuzz::Show(answer));
  }
  if (counts) {
    FUZZ_CHECK(std::isfinite(counts->alpha) && std::isfinite(counts->delta),
               "answer=" + fuzz::Show(answer));
  }
  return counts;
}

// A position is finite, its right ascension in (−2π, 2π), its declination in [0, 2π) and
// folded over the pole: never strictly between π/2 and 3π/2.
void CheckPosition(const Position& p, const std::string& detail) {
  const long double alpha = p.CurrentAlpha;
  const long double delta = p.CurrentDelta;
  FUZZ_CHECK(std::isfinite(p.CurrentAlpha) && std::isfinite(p.CurrentDelta), detail);
  FUZZ_CHECK(alpha > -kTwoPi && alpha < kTwoPi, detail + " alpha=" + std::to_string(alpha));
  FUZZ_CHECK(delta >= 0 && delta < kTwoPi, detail + " delta=" + std::to_string(delta));
  FUZZ_CHECK(!(delta > kHalfPi && delta < kThreeHalfPi),
             detail + " delta=" + std::to_string(delta));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  const std::uint8_t flags = in.Byte();
  LiveSettings settings;
  settings.DirAD = (flags & 1) != 0;
  settings.DirDEC = (flags & 2) != 0;
  settings.CorrSid = (flags & 4) != 0;
  platform::rtl::SetDecimalSeparator((flags & 8) != 0 ? u',' : u'.');
  const bool rawCounts = (flags & 16) != 0;
  settings.ResolAD = in.Value<std::int32_t>();
  settings.ResolDEC = in.Value<std::int32_t>();
  const std::string answer = in.Bytes(in.Byte() % 32);
  const std::string calibrationAnswer = in.Bytes(serial::kEncoderAnswerLength);
  const double alpha = in.Value<double>();
  const double delta = in.Value<double>();
  const double elapsedDays = in.Value<double>();
  const std::string detail = Describe(settings, answer);
  const bool resolutionsUsable = settings.ResolAD != 0 && settings.ResolDEC != 0;

  std::optional<Counts> counts = CheckedParse(answer);
  if (rawCounts) {
    counts = Counts{in.Value<double>(), in.Value<double>()};
    if (!std::isfinite(counts->alpha) || !std::isfinite(counts->delta)) counts.reset();
  }
  std::optional<Counts> calibrationCounts = CheckedParse(calibrationAnswer);

  // The reference: the one a calibration on the star gives, else the one a device starts with.
  CalibrationReference reference;
  bool calibrated = false;
  if (calibrationCounts && std::isfinite(alpha) && std::isfinite(delta)) {
    std::optional<CalibrationReference> taken =
        plugin::CalibrationFrom(alpha, delta, *calibrationCounts, settings, 0.0L);
    // Counts and star are finite: only a resolution of zero leaves an angle that is not.
    FUZZ_CHECK(taken.has_value() == resolutionsUsable, detail);
    if (taken) {
      FUZZ_CHECK(std::isfinite(taken->CalAlpha) && std::isfinite(taken->CalDelta) &&
                     std::isfinite(taken->CalEncoderAlpha) && std::isfinite(taken->CalEncoderDelta),
                 detail);
      FUZZ_CHECK(taken->CalAlpha >= 0 && taken->CalAlpha < kTwoPi,
                 detail + " CalAlpha=" + std::to_string(taken->CalAlpha));
      reference = *taken;
      calibrated = true;
    }
  }

  const double sidereal = settings.CorrSid ? plugin::SiderealCorrectionFor(elapsedDays) : 0.0;
  if (counts) {
    std::optional<Position> position = plugin::Reduce(*counts, reference, settings, sidereal);
    FUZZ_CHECK(position.has_value() == (resolutionsUsable && std::isfinite(sidereal)), detail);
    if (position) CheckPosition(*position, detail);
  }

  // The counts of the calibration itself, without correction, give the star back, for a
  // declination inside the poles (at a pole the fold may already turn it over).
  if (calibrated && std::fabs(delta) < 1.5707963267) {
    std::optional<Position> back = plugin::Reduce(*calibrationCounts, reference, settings, 0.0);
    FUZZ_CHECK(back.has_value(), detail);
    CheckPosition(*back, detail);
    FUZZ_CHECK(CircleDistance(back->CurrentAlpha, reference.CalAlpha) < 1e-12L,
               detail + " alpha back " + std::to_string(back->CurrentAlpha) + " against " +
                   std::to_string(reference.CalAlpha));
    FUZZ_CHECK(CircleDistance(back->CurrentDelta, delta) < 1e-12L,
               detail + " delta back " + std::to_string(back->CurrentDelta) + " against " +
                   std::to_string(delta));
  }
  return 0;
}
