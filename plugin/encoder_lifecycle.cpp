#include "plugin/encoder_lifecycle.h"

#include "platform/ui.h"
#include "plugin/settings_file.h"
#include "serial/exchanges.h"

namespace plugin {

namespace {

// Sends the two resolutions to the box and tells the observer whether it acknowledged them.
// The message is shown while the port is still held.
void SendResolutions(PluginState& state) {
  serial::PortReservation reservation(state.link, serial::PortWait::WithMessages);
  if (!reservation.PortOpened()) return;
  LiveSettings live = state.encoder.Settings();
  serial::WireText reply;
  serial::SendInitString(reservation.ComHandle(), serial::BuildInitString(live.ResolAD, live.ResolDEC),
                         reply);
  platform::ui::ShowMessage(serial::IsAcknowledged(reply) ? kInitDone : kNoRespond);
}

// The start proper, once it is known not to be nested in a port operation.
bool Start(PluginState& state) {
  StoredSettings stored = ReadStoredSettings();
  state.link.SetComPort(stored.Port);
  state.encoder.SetCurrentPosition(stored.LastPosition);
  state.encoder.SetSettings(stored.live);
  if (stored.SendInit) SendResolutions(state);
  if (state.encoder.Calibrate(stored.LastPosition.CurrentAlpha, stored.LastPosition.CurrentDelta)) {
    return true;
  }
  platform::ui::ShowMessage(kNoRespond);
  return false;
}

}  // namespace

bool StartEncoderDevice(PluginState& state, std::int32_t* CodeursInitValue) {
  // 700 goes to the host on every way out.
  struct StoreInitValue {
    std::int32_t* target;
    ~StoreInitValue() {
      if (target != nullptr) *target = kCodeursInitValue;
    }
  } store{CodeursInitValue};
  return !state.link.InPortOperationOnThisThread() && Start(state);
}

bool CloseEncoderDevice(PluginState& state) {
  if (WriteLastPosition(state.encoder.CurrentPosition())) return true;
  platform::ui::ShowMessage(kCannotWrite);
  return false;
}

}  // namespace plugin
