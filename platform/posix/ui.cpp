// Headless user interface: there are no windows, so no messages wait; a message box goes to
// standard error unless a test has put a stand-in for the observer in its place.
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/rtl.h"
#include "platform/fpu.h"
#include "platform/ui.h"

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
    return;
  }
  std::cerr << "[message] " << rtl::ToUtf8(text) << std::endl;
}

void ProcessMessages() {}

void WaitForMessage(std::chrono::milliseconds limit) { std::this_thread::sleep_for(limit); }

void SetMessageStandIn(MessageStandIn replacement) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(replacement);
}

}  // namespace platform::ui
