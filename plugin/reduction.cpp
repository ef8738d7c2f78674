// Sums, products, quotients and fractional parts here are x87 extended (long double) and are
// rounded to double exactly where a value is stored: the counts, the encoder angles, each step
// of the right-ascension wrap, the declination sum, the sidereal correction and every member of
// the device's state. The right-ascension sum is reduced unrounded.
#include "plugin/reduction.h"

#include <cmath>
#include <string_view>

#include "platform/rtl.h"

namespace plugin {

namespace rtl = platform::rtl;

namespace {

// The extended values nearest π and 3π/2; 2π and π/2 are exact multiples of the stored π.
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kTwoPi = 2 * kPi;
constexpr long double kHalfPi = kPi / 2;
constexpr long double kThreeHalfPi = 4.71238898038468985769396507491925432L;
// 180 × 86164.101: the sidereal day in seconds, times 180.
constexpr long double kSiderealDivisor = 15509538.18L;
// A wrap that would take more steps than this first takes an exact remainder, so that it always
// ends.
constexpr int kMostWrapSteps = 64;

// Rounds an extended value to the double that stores it.
double Store(long double value) { return static_cast<double>(value); }

// The count in a field of the answer, as the run-time conversion reads its bytes widened in the
// system's code page.
std::optional<double> FieldValue(std::string_view field) {
  auto value = rtl::TextToReal(rtl::WidenAnsi(field));
  if (!value) return std::nullopt;
  double count = Store(*value);
  if (!std::isfinite(count)) return std::nullopt;
  return count;
}

// `alpha` brought into [0, 2π) by adding, then subtracting, 2π one step at a time, rounded after
// each; nothing when that takes more than `mostSteps` steps.
std::optional<double> WrapStepwise(double alpha, int mostSteps) {
  int steps = 0;
  while (alpha < 0.0f) {
    if (++steps > mostSteps) return std::nullopt;
    alpha = Store(alpha + kTwoPi);
  }
  while (alpha >= kTwoPi) {
    if (++steps > mostSteps) return std::nullopt;
    alpha = Store(alpha - kTwoPi);
  }
  return alpha;
}

}  // namespace

std::optional<Counts> ParseEncoderAnswer(const serial::WireText& answer) {
  if (answer.size() != serial::kEncoderAnswerLength) return std::nullopt;
  // Cut from the bytes, so that a code page with multi-byte characters cannot move a field.
  const std::string_view bytes = answer;
  auto alpha = FieldValue(bytes.substr(0, 6));
  auto delta = FieldValue(bytes.substr(7, 6));
  if (!alpha || !delta) return std::nullopt;
  return Counts{*alpha, *delta};
}

double AngleOfCount(double count, std::int32_t resolution) {
  long double turns = static_cast<long double>(count) / static_cast<long double>(resolution);
  return Store(rtl::Frac(turns) * kTwoPi);
}

double WrapRightAscension(double alpha) {
  if (auto stepped = WrapStepwise(alpha, kMostWrapSteps)) return *stepped;
  // The remainder lies within one turn of [0, 2π): one more step at most (none for a NaN, which
  // an infinity gives).
  double remainder = Store(std::fmod(static_cast<long double>(alpha), kTwoPi));
  return WrapStepwise(remainder, 1).value_or(remainder);
}

double SiderealCorrectionFor(long double elapsedDays) {
  return Store(elapsedDays * 24.0f * 15.0f * kPi * 86400.0f / kSiderealDivisor);
}

std::optional<CalibrationReference> CalibrationFrom(double alpha, double delta, Counts counts,
                                                    const LiveSettings& settings,
                                                    long double clock) {
  CalibrationReference reference;
  reference.CalAlpha = WrapRightAscension(alpha);
  reference.CalEncoderAlpha = AngleOfCount(counts.alpha, settings.ResolAD);
  reference.CalEncoderDelta = AngleOfCount(counts.delta, settings.ResolDEC);
  reference.CalDelta = delta < 0.0f ? Store(delta + kTwoPi) : delta;
  reference.CalTime = clock;
  if (!std::isfinite(reference.CalEncoderAlpha) || !std::isfinite(reference.CalEncoderDelta)) {
    return std::nullopt;
  }
  return reference;
}

std::optional<Position> Reduce(Counts counts, const CalibrationReference& reference,
                               const LiveSettings& settings, double sidereal) {
  const long double calAlpha = reference.CalAlpha;
  const long double calEncoderAlpha = reference.CalEncoderAlpha;
  const long double angleAlpha = AngleOfCount(counts.alpha, settings.ResolAD);
  long double s = settings.DirAD ? ((calAlpha - angleAlpha) + calEncoderAlpha) + sidereal
                                 : ((calAlpha + angleAlpha) - calEncoderAlpha) + sidereal;
  double alpha = Store(rtl::Frac(s / kTwoPi) * kTwoPi);

  const long double calDelta = reference.CalDelta;
  const long double calEncoderDelta = reference.CalEncoderDelta;
  const long double angleDelta = AngleOfCount(counts.delta, settings.ResolDEC);
  double t = Store(settings.DirDEC ? (calDelta + angleDelta) - calEncoderDelta
                                   : ((-angleDelta) + calDelta) + calEncoderDelta);
  double delta = Store(rtl::Frac(t / kTwoPi) * kTwoPi);
  if (delta < 0.0f) delta = Store(delta + kTwoPi);

  // Past the pole: the declination comes back over it and the right ascension turns by π.
  if (delta > kHalfPi && delta < kThreeHalfPi) {
    delta = delta < kPi ? Store(kPi - delta) : Store(delta - kPi);
    alpha = Store(kPi + alpha);
    while (alpha >= kTwoPi) alpha = Store(alpha - kTwoPi);
  }
  if (!std::isfinite(alpha) || !std::isfinite(delta)) return std::nullopt;
  return Position{alpha, delta};
}

}  // namespace plugin
