// What each back end of platform/ui provides beneath the shared code of ui.cpp.
#pragma once

#include <string>

namespace platform::ui::backend {

// Shows `text` in the system's own modal message box with one OK button.
void ShowSystemMessage(const std::u16string& text);

// Handles the window messages pending on the calling thread.
void ProcessSystemMessages();

}  // namespace platform::ui::backend
