// The little of a windowing toolkit that the plug-in needs: a modal message box with one OK
// button and the handling of the calling thread's pending window messages.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform::ui {

// Shows `text` in a modal message box with one OK button; returns when the observer closes it.
void ShowMessage(const std::u16string& text);

// Handles the window messages pending on the calling thread, whichever window they belong to.
// A quit request is left for the host's own message loop.
void ProcessMessages();

// Sleeps until a window message arrives for the calling thread, or `limit` has passed.
void WaitForMessage(std::chrono::milliseconds limit);

// Replaces the message box for tests (a stand-in for the observer); an empty function
// restores the real one.
using MessageStandIn = std::function<void(const std::u16string& text)>;
void SetMessageStandIn(MessageStandIn standIn);

// Replaces the handling of pending messages for tests: the stand-in runs where the host's
// window procedures would, so a test can call the plug-in from there. An empty function
// restores the real handling.
using MessageHandlingStandIn = std::function<void()>;
void SetMessageHandlingStandIn(MessageHandlingStandIn standIn);

}  // namespace platform::ui
