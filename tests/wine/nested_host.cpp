/*
 * Turns the sight of a message box into a call of the host's code on the thread that created the
 * window. The watcher's callback only posts a message; the box's modal loop dispatches it to the
 * window procedure, which runs the nested code and then lets the box close.
 */
#include "nested_host.h"

namespace wine_harness {
namespace {
constexpr UINT kRunNested = WM_APP + 17;
constexpr wchar_t kClassName[] = L"TavinelNestedHost";
}  // namespace

HWND CreateHostWindow(const wchar_t* className, WNDPROC procedure) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  return CreateWindowExW(0, className, L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

NestedHost::NestedHost(MessageBoxWatcher& watcher, std::function<void()> nested)
    : watcher_(watcher), nested_(std::move(nested)) {
  window_ = CreateHostWindow(kClassName, WindowProc);
  // Messages sent during creation arrive before this pointer is stored, so the window procedure
  // finds null and passes them on.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  watcher_.Hold();
  HWND target = window_;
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
  // Set before the call, so a second message dispatched while the nested code runs cannot start it
  // again.
  if (!self->ran_) {
    self->ran_ = true;
    // Read before the nested code, which could change the control word itself.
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
