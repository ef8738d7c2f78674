// The steady clock in days, and the stand-in that tests put in its place.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/rtl.h"

namespace platform::rtl {
namespace {

constexpr long double kNanosecondsPerDay = 86400.0e9L;

// The stand-in, under its lock; `hasStandIn_` lets the real clock skip the lock.
std::mutex standInLock_;
std::shared_ptr<const std::function<long double()>> standIn_;
std::atomic<bool> hasStandIn_{false};

// The stand-in in force, or null.
std::shared_ptr<const std::function<long double()>> CurrentStandIn() {
  std::lock_guard<std::mutex> hold(standInLock_);
  return standIn_;
}

}  // namespace

long double SteadyDays() {
  if (hasStandIn_.load(std::memory_order_acquire)) {
    // Called outside the lock, so that a stand-in may itself set another.
    if (auto standIn = CurrentStandIn()) return (*standIn)();
  }
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
  // 64 significand bits hold every nanosecond count exactly.
  return static_cast<long double>(ticks) / kNanosecondsPerDay;
}

void SetClockStandIn(std::function<long double()> standIn) {
  std::shared_ptr<const std::function<long double()>> next;
  if (standIn) next = std::make_shared<const std::function<long double()>>(std::move(standIn));
  std::lock_guard<std::mutex> hold(standInLock_);
  hasStandIn_.store(next != nullptr, std::memory_order_release);
  standIn_ = std::move(next);
}

}  // namespace platform::rtl
