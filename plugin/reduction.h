// The arithmetic of the encoder device, without I/O: the counts in an answer, the angle of a
// count, the wrap of the right ascension, the sidereal correction, the calibration on a
// reference star and the reduction of the two counts to right ascension and declination.
#pragma once

#include <cstdint>
#include <optional>

#include "serial/exchanges.h"

namespace plugin {

// Settings that the encoder start and the set-up dialog load; all zero until then.
struct LiveSettings {
  std::int32_t ResolAD = 0;   // steps per turn of the right-ascension encoder
  std::int32_t ResolDEC = 0;  // steps per turn of the declination encoder
  bool DirAD = false;         // inverts the sense of the right-ascension axis
  bool DirDEC = false;        // inverts the sense of the declination axis
  bool CorrSid = false;       // applies the sidereal correction
};

// What a calibration records, all together.
struct CalibrationReference {
  double CalAlpha = 0;         // right ascension of the star, in [0, 2π)
  double CalDelta = 0;         // its declination, plus 2π when negative
  double CalEncoderAlpha = 0;  // angle of the right-ascension count then
  double CalEncoderDelta = 0;  // angle of the declination count then
  long double CalTime = 0;     // the UTC clock then, in days
};

// Where the telescope points, in radians.
struct Position {
  double CurrentAlpha = 0;
  double CurrentDelta = 0;
};

// The two counts of an encoder answer, as the box sent them.
struct Counts {
  double alpha;
  double delta;
};

// The counts in a 13-byte answer: bytes 1 to 6 and 8 to 13, each a decimal number once widened
// on its own in the system's code page. Nothing when the answer is short or a field is not a
// finite number.
std::optional<Counts> ParseEncoderAnswer(const serial::WireText& answer);

// The angle of `count` on an axis of `resolution` steps per turn: one turn of the encoder is
// one turn of the angle, whole turns dropped; negative counts give angles in (−2π, 0].
double AngleOfCount(double count, std::int32_t resolution);

// `alpha` brought into [0, 2π) by whole turns, rounded to a double after each step, whenever that
// takes at most 64 steps; farther out, an exact remainder first and then at most one step.
double WrapRightAscension(double alpha);

// The sidereal correction for `elapsedDays` of time: the sky's rotation in that time, radians.
double SiderealCorrectionFor(long double elapsedDays);

// The calibration taken from the counts at a star at (alpha, delta) at `clock` days;
// nothing when a value would not be finite.
std::optional<CalibrationReference> CalibrationFrom(double alpha, double delta, Counts counts,
                                                    const LiveSettings& settings,
                                                    long double clock);

// The position that `counts` give against `reference` with the correction `sidereal`, the
// declination folded over the pole; nothing when a value would not be finite.
std::optional<Position> Reduce(Counts counts, const CalibrationReference& reference,
                               const LiveSettings& settings, double sidereal);

}  // namespace plugin
