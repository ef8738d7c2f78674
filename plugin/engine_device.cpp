#include "plugin/engine_device.h"

#include <cstring>

#include "serial/COMM_tavinel.h"

namespace plugin {

bool InitTelescopeEngine(PluginState& state, TEngineDeviceInfo* record) {
  if (record != nullptr) {
    // Byte by byte: the host's record may sit at any address, and byte 11 is never written.
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    std::memset(bytes, 0, offsetof(TEngineDeviceInfo, EngineValue));
    std::memcpy(bytes + offsetof(TEngineDeviceInfo, EngineValue), &kEngineValue, 4);
    std::memset(bytes + offsetof(TEngineDeviceInfo, EngineFlag5), 0, 3);
  }
  serial::PortReservation reservation(state.link, serial::PortWait::WithoutMessages);
  return reservation.PortOpened();
}

}  // namespace plugin
