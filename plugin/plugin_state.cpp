#include "plugin/plugin_state.h"

namespace plugin {
namespace {
// Constructed as the library loads, so the calibration clock starts then.
PluginState state;
}  // namespace

PluginState& State() { return state; }

}  // namespace plugin
