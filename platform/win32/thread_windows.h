// Modal windows of the plug-in on the host's thread: while one is up, the thread's other
// top-level windows are disabled, and enabled again afterwards.
#pragma once

#include <windows.h>

#include <vector>

namespace platform::win32 {

// Disables the calling thread's enabled, visible top-level windows while it lives, as a modal
// window does, and enables them again afterwards. A window made after it is left alone.
class ThreadWindowsDisabled {
 public:
  ThreadWindowsDisabled() {
    EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&windows_));
    for (HWND window : windows_) EnableWindow(window, FALSE);
  }
  ~ThreadWindowsDisabled() {
    for (HWND window : windows_) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
  }
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  // Adds each enabled, visible top-level window of the thread to the list.
  static BOOL CALLBACK Collect(HWND window, LPARAM param) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(param);
    if (IsWindowVisible(window) && IsWindowEnabled(window)) list->push_back(window);
    return TRUE;
  }

  std::vector<HWND> windows_;
};

}  // namespace platform::win32
