// The table of serial ports in use: one busy flag for each port from 1 to 12.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace serial {

inline constexpr std::int32_t kFirstPort = 1;
inline constexpr std::int32_t kLastPort = 12;

// The device name of port `port`: "COM9" below 10, "\\.\COM10" from 10 on.
std::u16string ComPortName(std::uint8_t port);

// True for the port numbers the table knows, 1 to 12.
constexpr bool IsTablePort(std::int32_t port) { return port >= kFirstPort && port <= kLastPort; }

class PortTable {
 public:
  // Whether `port` may be used now. Ports 1 and 3 exclude each other, and so do 2 and 4;
  // a number outside 1 to 12 is never free.
  bool ComPortFree(std::int32_t port) const;
  // Inverts the flag of `port`; a number outside 1 to 12 changes nothing.
  void ToggleComPortBusy(std::int32_t port);
  // The flag of `port` alone (false outside 1 to 12).
  bool IsBusy(std::int32_t port) const;
  // The port whose flag also keeps `port` from being free: 3 for 1, 4 for 2 and back; else 0.
  static std::int32_t PairedPort(std::int32_t port);

 private:
  std::array<std::uint8_t, kLastPort> ComPortBusy{};
};

}  // namespace serial
