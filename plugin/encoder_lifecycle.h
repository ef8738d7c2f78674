// The start and the close of the encoder device: loading the settings file, sending the
// resolutions to the box, calibrating on the last stored position, and storing it again.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/plugin_state.h"

namespace plugin {

inline const std::u16string kInitDone = u"Init Done !";
inline const std::u16string kNoRespond = u"No respond from Tavinel!";

// The value the start stores for the host.
inline constexpr std::int32_t kCodeursInitValue = 700;

// Loads every setting, sends the resolutions when "SendInit" says so, and calibrates on the
// stored position; true when that calibration succeeded. Stores 700 through `CodeursInitValue`
// (when not null) whatever happens. Nested inside an operation that holds a port on this
// thread or waits for one, it does nothing else and answers false.
bool StartEncoderDevice(PluginState& state, std::int32_t* CodeursInitValue);

// Stores the current position in the settings file; false (after telling the observer) when
// the file could not be written.
bool CloseEncoderDevice(PluginState& state);

}  // namespace plugin
