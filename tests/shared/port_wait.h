// Test helpers for the waits for the port: another thread that holds a port until the test lets
// it go, an operation that waits on a thread of its own, and a stand-in for the host's window
// procedures that runs a test's calls from inside a wait, as a host's message handler would.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ui.h"
#include "serial/COMM_tavinel.h"

namespace testing_support {

// Holds port `port` of `link` on a thread of its own from construction until LetGo, so that
// the test, not a clock, decides when the port comes free. The constructor sets the link's port
// number to `port` and returns once the port is held.
class PortHolder {
 public:
  PortHolder(serial::SerialLink& link, std::int32_t port) : link_(link) {
    link_.SetComPort(port);
    thread_ = std::thread([this] {
      std::int32_t held = link_.Reserve(serial::PortWait::WithoutMessages);
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return letGo_; });
      link_.Release(held);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~PortHolder() { LetGo(); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  // Releases the port and returns once it is released; later calls do nothing.
  void LetGo() {
    {
      std::lock_guard lock(mutex_);
      letGo_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  serial::SerialLink& link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool letGo_ = false;
  std::thread thread_;
};

// Runs `operation` on a thread of its own; the constructor returns once that thread waits for a
// port of `link`. The destructor waits for the operation to end.
class WaitingThread {
 public:
  WaitingThread(serial::SerialLink& link, std::function<void()> operation)
      : done_(std::async(std::launch::async, std::move(operation))) {
    while (link.Waiters() == 0) std::this_thread::yield();
  }

  // Whether the operation has ended, or ends within `guard`: a guard against a wait that never
  // ends, not a bound on how long it takes.
  bool Ended(std::chrono::seconds guard) {
    return done_.wait_for(guard) == std::future_status::ready;
  }

 private:
  std::future<void> done_;
};

// Runs `nested` once, on the waiting thread, from the first message handling of a wait for the
// port that `holder` keeps, then lets the holder go so that the wait can end. A wait that begins
// inside `nested` handles messages too; that lets the holder go at once, so a nested operation
// that waits ends instead of hanging the test, and Deepest() tells it happened.
class NestedInWait {
 public:
  NestedInWait(PortHolder& holder, std::function<void()> nested) {
    platform::ui::SetMessageHandlingStandIn([this, &holder, nested = std::move(nested)] {
      deepest_ = std::max(deepest_, ++depth_);
      if (depth_ > 1) {
        holder.LetGo();
      } else if (!ran_) {
        ran_ = true;
        nested();
        holder.LetGo();
      }
      --depth_;
    });
  }
  ~NestedInWait() { platform::ui::SetMessageHandlingStandIn({}); }
  NestedInWait(const NestedInWait&) = delete;
  NestedInWait& operator=(const NestedInWait&) = delete;

  // Whether `nested` ran.
  bool Ran() const { return ran_; }
  // How deep message handling was nested: 1 when no wait began inside `nested`.
  int Deepest() const { return deepest_; }

 private:
  int depth_ = 0;
  int deepest_ = 0;
  bool ran_ = false;
};

}  // namespace testing_support
