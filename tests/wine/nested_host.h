// A host whose window procedure calls the plug-in while the plug-in shows a message box: the
// box's modal loop, on the host's thread, dispatches a message to a window of the host, and the
// host's code runs nested inside the library's operation.
#pragma once

#include <windows.h>

#include <functional>

#include "watcher.h"

namespace wine_harness {

// A hidden window of the host on the calling thread, of the class `className` with the window
// procedure `procedure` (the class is registered on first use); nullptr when it cannot be made.
HWND CreateHostWindow(const wchar_t* className, WNDPROC procedure);

class NestedHost {
 public:
  // `nested` runs on the creating thread, from the window procedure of a hidden window of this
  // thread, once for the first message box that `watcher` sees; that box is then closed.
  NestedHost(MessageBoxWatcher& watcher, std::function<void()> nested);
  ~NestedHost();
  NestedHost(const NestedHost&) = delete;
  NestedHost& operator=(const NestedHost&) = delete;

  // Whether the nested code ran.
  bool Ran() const { return ran_; }
  // The x87 control word in force while the nested code ran.
  unsigned short ControlWordInside() const { return controlWordInside_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  MessageBoxWatcher& watcher_;
  std::function<void()> nested_;
  HWND window_ = nullptr;
  bool ran_ = false;
  unsigned short controlWordInside_ = 0;
};

}  // namespace wine_harness
