// The encoder device: its live settings, calibration and position, and the two operations that
// query the box on the reserved port, the calibration on a reference star and the check.
#pragma once

#include <mutex>
#include <optional>

#include "plugin/reduction.h"
#include "serial/COMM_tavinel.h"

namespace plugin {

class EncoderDevice {
 public:
  // The calibration's clock starts at construction, as at the load of the library.
  explicit EncoderDevice(serial::SerialLink& link);

  // Takes the encoder counts as the reference for a star at (alpha, delta). True when the
  // port opened and a calibration was recorded.
  bool Calibrate(double alpha, double delta);
  // Queries the box and reduces its counts to the current position. True when the port opened.
  bool Check();

  Position CurrentPosition() const;
  void SetCurrentPosition(Position position);
  LiveSettings Settings() const;
  void SetSettings(const LiveSettings& settings);
  CalibrationReference Reference() const;
  // The correction that the latest check computed.
  double SiderealCorrection() const;

 private:
  // Queries the box on the reserved port; nothing on a short or malformed answer.
  static std::optional<Counts> QueryCounts(const serial::PortReservation& reservation);

  serial::SerialLink& link_;
  mutable std::mutex mutex_;  // guards everything below
  LiveSettings settings_;
  CalibrationReference reference_;
  Position position_;
  double siderealCorrection_ = 0;
};

}  // namespace plugin
