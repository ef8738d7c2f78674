// Message box and message handling on the Windows thread that called the plug-in.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/fpu.h"
#include "platform/ui.h"
#include "platform/ui_backend.h"
#include "platform/win32/thread_windows.h"
#include "platform/win32/wide.h"

namespace platform::ui {
namespace {

// Set once this thread's quit request has been put back for the host's own loop; the queue then
// counts as having input, so waiting for a message would return at once.
thread_local bool quitPending = false;

using win32::Wide;

// The caption of the plug-in's message boxes: the library's own name.
constexpr wchar_t kCaption[] = L"Tavinel_telescope";

}  // namespace

void backend::ShowSystemMessage(const std::u16string& text) {
  // Owned by the active window and modal to the whole calling thread.
  HWND owner = GetActiveWindow();
  {
    win32::ThreadWindowsDisabled disabled;
    MessageBoxW(owner, Wide(text).c_str(), kCaption, MB_OK);
  }
  // Give the activation back to the window that had it.
  if (owner != nullptr && IsWindow(owner)) SetActiveWindow(owner);
}

void backend::ProcessSystemMessages() {
  quitPending = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit request belongs to the host's loop: put it back and stop here.
      PostQuitMessage(static_cast<int>(msg.wParam));
      quitPending = true;
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WaitForMessage(std::chrono::milliseconds limit) {
  fpu::HostFpuScope host;
  auto ms = static_cast<DWORD>(limit.count());
  if (quitPending) {
    Sleep(ms);
    return;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace platform::ui
