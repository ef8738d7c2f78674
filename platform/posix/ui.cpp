// Headless user interface: there are no windows, so no messages wait, and a message box goes
// to standard error.
#include <iostream>
#include <thread>

#include "platform/rtl.h"
#include "platform/ui.h"
#include "platform/ui_backend.h"

namespace platform::ui {

void backend::ShowSystemMessage(const std::u16string& text) {
  std::cerr << "[message] " << rtl::ToUtf8(text) << std::endl;
}

void backend::ProcessSystemMessages() {}

void WaitForMessage(std::chrono::milliseconds limit) { std::this_thread::sleep_for(limit); }

}  // namespace platform::ui
