/*
 * Keeps the busy flags and builds device names. It has no lock of its own, so callers must
 * serialise access.
 */
#include "serial/port_table.h"

#include "platform/rtl.h"

namespace serial {

std::u16string ComPortName(std::uint8_t port) {
  // Windows opens ports from 10 on only through the device namespace prefix.
  std::u16string prefix = port < 10 ? u"COM" : u"\\\\.\\COM";
  return prefix + platform::rtl::IntToStr(port);
}

std::int32_t PortTable::PairedPort(std::int32_t port) {
  switch (port) {
    case 1: return 3;
    case 3: return 1;
    case 2: return 4;
    case 4: return 2;
    default: return 0;
  }
}

bool PortTable::IsBusy(std::int32_t port) const {
  return IsTablePort(port) && ComPortBusy[port - 1] != 0;
}

bool PortTable::ComPortFree(std::int32_t port) const {
  if (!IsTablePort(port)) return false;
  // Port 5 has pair 0, never busy, so its own flag decides.
  return !IsBusy(port) && !IsBusy(PairedPort(port));
}

void PortTable::ToggleComPortBusy(std::int32_t port) {
  if (!IsTablePort(port)) return;
  ComPortBusy[port - 1] = ComPortBusy[port - 1] != 0 ? 0 : 1;
}

}  // namespace serial
