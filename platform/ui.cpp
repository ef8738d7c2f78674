// The message box as the plug-in calls it: the observer's stand-in when a test has set one,
// else the back end's system message box; the host's floating-point settings either way, since
// the host's window procedures run while it is up.
#include <mutex>

#include "platform/fpu.h"
#include "platform/ui.h"
#include "platform/ui_backend.h"

namespace platform::ui {
namespace {
std::mutex standInMutex;
MessageStandIn standIn;
}  // namespace

void ShowMessage(const std::u16string& text) {
  fpu::HostFpuScope host;
  MessageStandIn current;
  {
    std::lock_guard lock(standInMutex);
    current = standIn;
  }
  if (current) {
    current(text);
  } else {
    backend::ShowSystemMessage(text);
  }
}

void SetMessageStandIn(MessageStandIn replacement) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(replacement);
}

}  // namespace platform::ui
