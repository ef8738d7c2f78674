/*
 * Turns the box's encoder counts into a telescope position. Calibrate and Check each reserve the
 * port first and query it with the mutex free, so the accessors don't wait on the serial exchange.
 * They then lock to combine the counts with the shared settings and reference. Later checks reduce
 * against the reference that the last successful calibration stored.
 */
#include "plugin/encoder_device.h"

#include <cmath>

#include "platform/rtl.h"
#include "serial/exchanges.h"

namespace plugin {

namespace rtl = platform::rtl;

// Keeps only a reference to the link, which must outlive the device; PluginState declares it first
// for that.
EncoderDevice::EncoderDevice(serial::SerialLink& link) : link_(link) {
  reference_.CalTime = rtl::UtcDays();
}

std::optional<Counts> EncoderDevice::QueryCounts(const serial::PortReservation& reservation) {
  serial::WireText answer;
  serial::QueryEncoders(reservation.ComHandle(), answer);
  return ParseEncoderAnswer(answer);
}

bool EncoderDevice::Calibrate(double alpha, double delta) {
  if (!std::isfinite(alpha) || !std::isfinite(delta)) return false;
  serial::PortReservation reservation(link_, serial::PortWait::WithMessages);
  if (!reservation.PortOpened()) return false;
  auto counts = QueryCounts(reservation);
  if (!counts) return false;  // no counts, no calibration: the earlier one stands
  long double now = rtl::UtcDays();
  std::lock_guard lock(mutex_);
  auto reference = CalibrationFrom(alpha, delta, *counts, settings_, now);
  if (!reference) return false;
  reference_ = *reference;
  // The position keeps delta as given, while CalDelta holds it plus 2π when negative: −0.5 stays
  // −0.5 here but is about 5.783 in the reference.
  position_ = Position{reference->CalAlpha, delta};
  return true;
}

bool EncoderDevice::Check() {
  serial::PortReservation reservation(link_, serial::PortWait::WithMessages);
  {
    // Done before the port test, so the correction is renewed even when the port fails to open.
    // One hour after calibration it is about 0.2625 rad.
    std::lock_guard lock(mutex_);
    siderealCorrection_ =
        settings_.CorrSid ? SiderealCorrectionFor(rtl::UtcDays() - reference_.CalTime) : 0.0;
  }
  if (!reservation.PortOpened()) return false;
  auto counts = QueryCounts(reservation);
  if (!counts) return true;  // a stale sample: the position stays as it was
  std::lock_guard lock(mutex_);
  if (auto position = Reduce(*counts, reference_, settings_, siderealCorrection_)) {
    position_ = *position;
  }
  return true;
}

Position EncoderDevice::CurrentPosition() const {
  std::lock_guard lock(mutex_);
  return position_;
}

void EncoderDevice::SetCurrentPosition(Position position) {
  std::lock_guard lock(mutex_);
  position_ = position;
}

LiveSettings EncoderDevice::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void EncoderDevice::SetSettings(const LiveSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

CalibrationReference EncoderDevice::Reference() const {
  std::lock_guard lock(mutex_);
  return reference_;
}

double EncoderDevice::SiderealCorrection() const {
  std::lock_guard lock(mutex_);
  return siderealCorrection_;
}

}  // namespace plugin
