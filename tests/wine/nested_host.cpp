/*
 * Runs a callback inside a message box's modal loop. The watcher's sighting of a box becomes a
 * posted message, which that loop dispatches to a hidden window on the creating thread. The box is
 * held from construction until the window procedure has run the callback and released it.
 */
#include "nested_host.h"

namespace wine_harness {
namespace {
constexpr UINT kRunNested = WM_APP + 17;
constexpr wchar_t kClassName[] = L"TavinelNestedHost";
}  // namespace

NestedHost::NestedHost(MessageBoxWatcher& watcher, std::function<void()> nested)
    : watcher_(watcher), nested_(std::move(nested)) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kClassName, L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  watcher_.Hold();
  HWND target = window_;
  // The callback only posts, so the nested code runs on the window's own thread, whichever thread
  // the watcher calls from.
  watcher_.SetCallback([target](const SeenBox&) { PostMessageW(target, kRunNested, 0, 0); });
}

NestedHost::~NestedHost() {
  watcher_.SetCallback(nullptr);
  watcher_.Release();
  DestroyWindow(window_);
}

LRESULT CALLBACK NestedHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<NestedHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != kRunNested || self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // The flag is set before the call, so a second kRunNested dispatched while nested_ pumps
  // messages cannot run it again.
  if (!self->ran_) {
    self->ran_ = true;
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    self->controlWordInside_ = word;
    self->nested_();
  }
  self->watcher_.SetCallback(nullptr);
  self->watcher_.Release();  // the observer closes the box
  return 0;
}

}  // namespace wine_harness
