// Message box and message handling on the Windows thread that called the plug-in.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/ui.h"

namespace platform::ui {
namespace {

std::mutex standInMutex;
MessageStandIn standIn;

// Set once this thread's quit request has been put back for the host's own loop; the queue then
// counts as having input, so waiting for a message would return at once.
thread_local bool quitPending = false;

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The caption of the plug-in's message boxes: the host program's file name without extension.
std::wstring Caption() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length);
  if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

}  // namespace

void ShowMessage(const std::u16string& text) {
  MessageStandIn current;
  {
    std::lock_guard lock(standInMutex);
    current = standIn;
  }
  if (current) {
    current(text);
    return;
  }
  // Modal for the whole thread: without an active window every top-level window of the
  // thread is disabled while the box is up.
  MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Caption().c_str(), MB_OK | MB_TASKMODAL);
}

void ProcessMessages() {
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
  auto ms = static_cast<DWORD>(limit.count());
  if (quitPending) {
    Sleep(ms);
    return;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void SetMessageStandIn(MessageStandIn replacement) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(replacement);
}

}  // namespace platform::ui
