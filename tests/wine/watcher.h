// A watcher thread for the Windows test programs: it finds each message box that this process
// shows, records its caption and text, and presses its OK button, as an observer at the screen
// would. A test reads what was shown, waits for boxes, or holds a box open while it acts.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wine_harness {

// One message box, as the watcher saw it.
struct SeenBox {
  HWND window = nullptr;
  DWORD thread = 0;      // the thread that shows it (the box's owner thread)
  std::wstring caption;  // the title bar
  std::wstring text;     // the message
  int pressed = 0;       // the button pressed (IDOK, ...), 0 while the box is held open
};

class MessageBoxWatcher {
 public:
  // Called on the watcher thread for each new box, before the box is pressed or held.
  using Callback = std::function<void(const SeenBox&)>;

  // Starts watching at once, looking about every `poll` for new boxes.
  explicit MessageBoxWatcher(std::chrono::milliseconds poll = std::chrono::milliseconds(10));
  // Stops watching; boxes still held open stay open.
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  // Every box seen so far, in the order they appeared.
  std::vector<SeenBox> Seen() const;
  // The texts of every box seen so far, in order.
  std::vector<std::wstring> Texts() const;
  // How many boxes have been seen.
  std::size_t Count() const;
  // Waits until at least `count` boxes have been seen; false when `timeout` passes first.
  bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const;
  // Forgets the boxes seen so far (held boxes stay held).
  void Clear();

  // From now on, boxes are recorded but left open, until Release().
  void Hold();
  // Presses OK on every box held open, and presses boxes at once again from now on.
  void Release();
  // How many boxes are open now because they are held.
  std::size_t HeldCount() const;
  // Waits until at least `count` boxes are held open; false when `timeout` passes first.
  bool WaitForHeld(std::size_t count, std::chrono::milliseconds timeout) const;

  // Runs `callback` for each new box (nullptr removes it). It runs on the watcher thread with
  // no lock held, so it may call this object, but it must not wait for the box to close.
  void SetCallback(Callback callback);

 private:
  struct Known;  // a box on screen that was already recorded

  void Run();
  void Poll();
  // Presses the box's OK (or first) button; returns the button's id. With the lock held.
  int PressLocked(Known& known);
  void MarkPressedLocked(HWND window, int id);
  std::size_t HeldLocked() const;

  const std::chrono::milliseconds poll_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SeenBox> seen_;
  std::vector<Known> known_;
  bool hold_ = false;
  bool stop_ = false;
  Callback callback_;
  std::thread thread_;
};

// The Windows path of the plug-in DLL that the runner names in TAVINEL_DLL, or L"" when unset.
std::wstring PluginDllPath();

// The value of an environment variable, or L"" when it is unset.
std::wstring EnvironmentVariable(const wchar_t* name);

}  // namespace wine_harness
