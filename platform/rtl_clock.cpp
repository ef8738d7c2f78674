// The system's UTC time in days, and the stand-in that tests put in its place.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/rtl.h"
#include "platform/rtl_backend.h"

namespace platform::rtl {
namespace {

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

long double UtcDays() {
  if (hasStandIn_.load(std::memory_order_acquire)) {
    // Called outside the lock, so that a stand-in may itself set another.
    if (auto standIn = CurrentStandIn()) return (*standIn)();
  }
  return backend::SystemUtcDays();
}

void SetClockStandIn(std::function<long double()> standIn) {
  std::shared_ptr<const std::function<long double()>> next;
  if (standIn) next = std::make_shared<const std::function<long double()>>(std::move(standIn));
  std::lock_guard<std::mutex> hold(standInLock_);
  hasStandIn_.store(next != nullptr, std::memory_order_release);
  standIn_ = std::move(next);
}

}  // namespace platform::rtl
