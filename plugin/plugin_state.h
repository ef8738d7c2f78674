// The state of the loaded library: one port table and one encoder device for every export, and
// the variables of the set-up dialog.
#pragma once

#include <cstdint>

#include "plugin/encoder_device.h"
#include "serial/COMM_tavinel.h"

namespace plugin {

// Kept from one opening of the set-up dialog to the next; 0 when the library is loaded.
struct SetupVariables {
  std::int32_t SetupResolDEC = 0;      // steps per turn of the declination encoder, as loaded
  std::int32_t InitCodeurAzimut = 0;   // initial count of the right-ascension encoder (SetX)
  std::int32_t InitCodeurHauteur = 0;  // initial count of the declination encoder (SetY)
};

struct PluginState {
  serial::SerialLink link;
  EncoderDevice encoder{link};
  SetupVariables setup;
};

// The process-wide state, created when the library loads.
PluginState& State();

}  // namespace plugin
