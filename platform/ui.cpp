// The message box and the message handling as the plug-in calls them: the test's stand-in when
// one is set, else the back end's own; the host's floating-point settings either way, since the
// host's window procedures run there.
#include <mutex>

#include "platform/fpu.h"
#include "platform/ui.h"
#include "platform/ui_backend.h"

namespace platform::ui {
namespace {
std::mutex standInMutex;
MessageStandIn messageStandIn;
MessageHandlingStandIn handlingStandIn;

// The stand-in now in `slot`, copied under the lock so that it may replace itself as it runs.
template <typename StandIn>
StandIn Current(const StandIn& slot) {
  std::lock_guard lock(standInMutex);
  return slot;
}

template <typename StandIn>
void Replace(StandIn& slot, StandIn replacement) {
  std::lock_guard lock(standInMutex);
  slot = std::move(replacement);
}
}  // namespace

void ShowMessage(const std::u16string& text) {
  fpu::HostFpuScope host;
  if (auto standIn = Current(messageStandIn)) {
    standIn(text);
  } else {
    backend::ShowSystemMessage(text);
  }
}

void ProcessMessages() {
  fpu::HostFpuScope host;
  if (auto standIn = Current(handlingStandIn)) {
    standIn();
  } else {
    backend::ProcessSystemMessages();
  }
}

void SetMessageStandIn(MessageStandIn replacement) {
  Replace(messageStandIn, std::move(replacement));
}

void SetMessageHandlingStandIn(MessageHandlingStandIn replacement) {
  Replace(handlingStandIn, std::move(replacement));
}

}  // namespace platform::ui
