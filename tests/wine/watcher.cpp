/*
 * A background thread lists this process's visible dialogs on each poll and compares them with the
 * boxes in known_. Poll drops closed boxes, presses stubborn ones again, then reads each fresh
 * box, runs the callback and records it. known_ follows what is on screen, while seen_ is the
 * history that tests read and may clear. mutex_ guards both lists, the flags and the callback;
 * changed_ wakes waiting tests and, at shutdown, the thread. Methods ending in Locked expect the
 * caller to hold mutex_.
 */
#include "watcher.h"

#include <algorithm>
#include <utility>

namespace wine_harness {

namespace {

// A box pressed but still on screen after this long is pressed again.
constexpr std::chrono::milliseconds kPressAgainAfter{1000};

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The text a window holds, read without sending it a message: the watcher never waits for the
// box's thread, which may itself be waiting (for the watcher's lock, or to join it).
std::wstring WindowText(HWND window) {
  // The size passed on counts the terminating null, so text beyond 4095 characters is cut off.
  std::wstring text(4096, L'\0');
  const int copied = InternalGetWindowText(window, text.data(), static_cast<int>(text.size()));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

// Visible dialog windows ("#32770", the class of a message box) of this process.
BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      ClassName(window) == L"#32770") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  }
  // TRUE keeps the enumeration going, so several dialogs open at once are all found.
  return TRUE;
}

std::vector<HWND> VisibleDialogs() {
  std::vector<HWND> found;
  EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct Children {
  std::vector<HWND> statics;  // text statics (not icons), in order
  std::vector<HWND> buttons;  // visible buttons, in order
};

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  auto& children = *reinterpret_cast<Children*>(param);
  const std::wstring name = ClassName(window);
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // Window class names ignore case, so the comparison does too.
  if (_wcsicmp(name.c_str(), L"Static") == 0) {
    // The static's type is a number in the low bits of the style, not a flag of its own, so it is
    // masked out and compared whole. Skipping icons leaves the statics that can carry the message.
    if ((style & SS_TYPEMASK) != SS_ICON) children.statics.push_back(window);
  } else if (_wcsicmp(name.c_str(), L"Button") == 0 && IsWindowVisible(window)) {
    children.buttons.push_back(window);
  }
  return TRUE;
}

Children ChildrenOf(HWND dialog) {
  Children children;
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The message of a box: the first text static that has text.
std::wstring MessageText(HWND dialog) {
  for (HWND control : ChildrenOf(dialog).statics) {
    std::wstring text = WindowText(control);
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace

// A window without an entry here counts as new to Poll. pressedAt has meaning only while held is
// false; PressLocked sets both together.
struct MessageBoxWatcher::Known {
  HWND window = nullptr;
  bool held = false;
  std::chrono::steady_clock::time_point pressedAt{};
};

// thread_ is the last member declared, so the mutex, lists and flags that Run uses are already
// built when the thread starts.
MessageBoxWatcher::MessageBoxWatcher(std::chrono::milliseconds poll)
    : poll_(poll), thread_([this] { Run(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
  {
    // Setting stop_ under the lock means Run cannot miss it between testing the flag and going to
    // sleep. The lock must be released before the join, because Run needs it to finish.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::vector<SeenBox> MessageBoxWatcher::Seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<std::wstring> MessageBoxWatcher::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> texts;
  texts.reserve(seen_.size());
  for (const auto& box : seen_) texts.push_back(box.text);
  return texts;
}

std::size_t MessageBoxWatcher::Count() const {
  std::lock_guard lock(mutex_);
  return seen_.size();
}

bool MessageBoxWatcher::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return seen_.size() >= count; });
}

void MessageBoxWatcher::Clear() {
  std::lock_guard lock(mutex_);
  // known_ is left alone, so a box still on screen is not recorded a second time by the next poll.
  seen_.clear();
}

void MessageBoxWatcher::Hold() {
  std::lock_guard lock(mutex_);
  hold_ = true;
}

void MessageBoxWatcher::Release() {
  {
    std::lock_guard lock(mutex_);
    hold_ = false;
    for (auto& known : known_) {
      // PressLocked clears held but leaves the window handle as it is, so the order in which the
      // two arguments are evaluated does not matter. The record in seen_ then changes from 0 to
      // the button's id.
      if (known.held) MarkPressedLocked(known.window, PressLocked(known));
    }
  }
  changed_.notify_all();
}

std::size_t MessageBoxWatcher::HeldCount() const {
  std::lock_guard lock(mutex_);
  return HeldLocked();
}

bool MessageBoxWatcher::WaitForHeld(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return HeldLocked() >= count; });
}

void MessageBoxWatcher::SetCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

std::size_t MessageBoxWatcher::HeldLocked() const {
  return static_cast<std::size_t>(
      std::count_if(known_.begin(), known_.end(), [](const Known& k) { return k.held; }));
}

void MessageBoxWatcher::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Poll locks mutex_ itself and the mutex is not recursive, so it must be free here.
    lock.unlock();
    Poll();
    lock.lock();
    // Only stop_ ends this wait early; notifications meant for waiting tests leave the poll
    // interval unchanged.
    changed_.wait_for(lock, poll_, [this] { return stop_; });
  }
}

void MessageBoxWatcher::Poll() {
  const std::vector<HWND> onScreen = VisibleDialogs();
  std::vector<HWND> fresh;
  {
    std::lock_guard lock(mutex_);
    // Boxes that closed are forgotten; a box that ignored its press is pressed again.
    const auto gone = [&](const Known& known) {
      return std::find(onScreen.begin(), onScreen.end(), known.window) == onScreen.end();
    };
    // This is worked out before the erase, since afterwards no closed entry is left to find.
    const bool someClosed = std::any_of(known_.begin(), known_.end(), gone);
    known_.erase(std::remove_if(known_.begin(), known_.end(), gone), known_.end());
    const auto now = std::chrono::steady_clock::now();
    for (auto& known : known_) {
      // A press renews pressedAt, so a box that stays open gets about one press a second, not one
      // on every poll. Held boxes are skipped until Release presses them.
      if (!known.held && now - known.pressedAt >= kPressAgainAfter) PressLocked(known);
    }
    for (HWND window : onScreen) {
      const bool isKnown = std::any_of(known_.begin(), known_.end(),
                                       [&](const Known& k) { return k.window == window; });
      if (!isKnown) fresh.push_back(window);
    }
    if (someClosed) changed_.notify_all();
  }

  for (HWND window : fresh) {
    SeenBox box;
    box.window = window;
    box.thread = GetWindowThreadProcessId(window, nullptr);
    box.caption = WindowText(window);
    box.text = MessageText(window);

    Callback callback;
    {
      std::lock_guard lock(mutex_);
      // The copy keeps the function alive through the call even if SetCallback replaces it
      // meanwhile.
      callback = callback_;
    }
    // The box is not yet in seen_ and its pressed is 0. A callback that calls Hold still affects
    // this very box, because hold_ is read afterwards.
    if (callback) callback(box);

    {
      // One lock spans reading hold_, the press and both insertions, so Release finds either a
      // held box with its record or no box at all. Were hold_ read under an earlier lock, a
      // Release in between could leave the box held.
      std::lock_guard lock(mutex_);
      Known known;
      known.window = window;
      known.held = hold_;
      if (!known.held) box.pressed = PressLocked(known);
      known_.push_back(known);
      seen_.push_back(std::move(box));
    }
    changed_.notify_all();
  }
}

int MessageBoxWatcher::PressLocked(Known& known) {
  // OK when the box shows it, else its first button.
  const Children children = ChildrenOf(known.window);
  HWND button = nullptr;
  for (HWND candidate : children.buttons) {
    if (GetDlgCtrlID(candidate) == IDOK) button = candidate;
  }
  // A box with only Yes and No has no IDOK, so its first button is pressed and that button's id is
  // returned.
  if (button == nullptr && !children.buttons.empty()) button = children.buttons.front();
  const int id = button != nullptr ? GetDlgCtrlID(button) : IDOK;

  // A click on the button tells its dialog so; posting does not wait for the box's thread.
  const auto wParam = static_cast<WPARAM>((static_cast<DWORD>(BN_CLICKED) << 16) |
                                          (static_cast<DWORD>(id) & 0xFFFFu));
  PostMessageW(known.window, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(button));

  known.held = false;
  known.pressedAt = std::chrono::steady_clock::now();
  return id;
}

void MessageBoxWatcher::MarkPressedLocked(HWND window, int id) {
  // Windows can reuse a window handle, so the search runs from the newest record back. After Clear
  // there may be no match, and then nothing changes.
  for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
    if (it->window == window) {
      it->pressed = id;
      return;
    }
  }
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD copied = GetEnvironmentVariableW(name, value.data(), size);
  // The first call counts the terminating null and a successful second call does not: "abc" gives
  // size 4, then copied 3. If the value has grown in between, copied is not below size and the
  // result is empty.
  value.resize(copied < size ? copied : 0);
  return value;
}

std::wstring PluginDllPath() {
  return EnvironmentVariable(L"TAVINEL_DLL");
}

}  // namespace wine_harness
