// The drive-motor device: the library reads encoders only and drives no motor, so all its
// entry points answer at once, but for the motor initialisation, which fills the host's motor
// record and reports whether the serial port opens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/plugin_state.h"

namespace plugin {

// The host's motor record. The library writes bytes 0 to 10 and nothing after them: byte 11,
// padding here, and whatever the host's record holds beyond, keep what the host put there.
struct TEngineDeviceInfo {
  std::uint8_t EngineFlag1;
  std::uint8_t EngineFlag2;
  std::uint8_t EngineFlag3;
  std::uint8_t EngineFlag4;
  std::int32_t EngineValue;
  std::uint8_t EngineFlag5;
  std::uint8_t EngineFlag6;
  std::uint8_t EngineFlag7;
};
static_assert(offsetof(TEngineDeviceInfo, EngineValue) == 4);
static_assert(offsetof(TEngineDeviceInfo, EngineFlag5) == 8);
static_assert(offsetof(TEngineDeviceInfo, EngineFlag7) == 10);

inline constexpr std::int32_t kEngineValue = 10000;

// Fills the record (when not null), then opens and closes the port without waiting for
// messages; true when it opened. A port outside 1 to 12, or held further out on this same
// thread, answers false at once; a port held by another thread is waited for.
bool InitTelescopeEngine(PluginState& state, TEngineDeviceInfo* record);

}  // namespace plugin
