// The state of the loaded library: one port table and one encoder device for every export.
#pragma once

#include "plugin/encoder_device.h"
#include "serial/COMM_tavinel.h"

namespace plugin {

struct PluginState {
  serial::SerialLink link;
  EncoderDevice encoder{link};
};

// The process-wide state, created when the library loads.
PluginState& State();

}  // namespace plugin
