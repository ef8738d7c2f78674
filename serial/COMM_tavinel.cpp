#include "serial/COMM_tavinel.h"

#include <algorithm>
#include <chrono>

#include "platform/ui.h"

namespace serial {

namespace comm = platform::comm;

// How long a wait with message handling sleeps at most between two tests of the port.
constexpr std::chrono::milliseconds kMessageWaitSlice{5};

comm::Handle OpenComPort(std::int32_t port, bool& PortOpened) {
  comm::Handle handle = comm::OpenDevice(ComPortName(static_cast<std::uint8_t>(port)));
  comm::Dcb dcb{};
  dcb.DCBlength = sizeof dcb;
  PortOpened = comm::GetState(handle, dcb);
  if (!PortOpened) return handle;
  dcb.BaudRate = kBaudRate;
  dcb.Flags = kDcbFlags;
  dcb.ByteSize = 8;
  dcb.Parity = comm::kNoParity;
  dcb.StopBits = comm::kOneStopBit;
  // A device that refuses a setting still counts as opened; the exchange shows the rest.
  comm::SetState(handle, dcb);
  comm::SetMask(handle, comm::kEvRxChar);
  comm::SetTimeouts(handle, kPortTimeouts);
  comm::PurgeReceive(handle);
  return handle;
}

void SerialLink::SetComPort(std::int32_t port) {
  std::lock_guard lock(mutex_);
  comPort_.store(port);
  changed_.notify_all();
}

bool SerialLink::ComPortFree(std::int32_t port) const {
  std::lock_guard lock(mutex_);
  return table_.ComPortFree(port);
}

// The caller must already hold mutex_. A port without a pair gives 0, which is never busy, so
// holders_ is not indexed at -1.
bool SerialLink::HeldByThisThread(std::int32_t port) const {
  auto self = std::this_thread::get_id();
  for (std::int32_t p : {port, PortTable::PairedPort(port)}) {
    if (table_.IsBusy(p) && holders_[p - 1] == self) return true;
  }
  return false;
}

bool SerialLink::WaitsOnThisThread() const {
  return std::find(waiters_.begin(), waiters_.end(), std::this_thread::get_id()) != waiters_.end();
}

std::int32_t SerialLink::Reserve(PortWait wait) {
  std::unique_lock lock(mutex_);
  if (WaitsOnThisThread()) return 0;
  // The thread counts among the waiters until it leaves, also by an exception from the host's
  // code that the wait dispatches.
  waiters_.push_back(std::this_thread::get_id());
  struct Waiting {
    std::unique_lock<std::mutex>& lock;
    std::vector<std::thread::id>& waiters;
    ~Waiting() {
      if (!lock.owns_lock()) lock.lock();
      waiters.erase(std::find(waiters.begin(), waiters.end(), std::this_thread::get_id()));
    }
  } waiting{lock, waiters_};
  for (;;) {
    // The port number is read afresh at every test: a nested operation may load another.
    std::int32_t port = ComPort();
    if (!IsTablePort(port) || HeldByThisThread(port)) return 0;
    if (table_.ComPortFree(port)) {
      table_.ToggleComPortBusy(port);
      holders_[port - 1] = std::this_thread::get_id();
      return port;
    }
    if (wait == PortWait::WithoutMessages) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    platform::ui::ProcessMessages();
    platform::ui::WaitForMessage(kMessageWaitSlice);
    lock.lock();
  }
}

void SerialLink::Release(std::int32_t port) {
  std::lock_guard lock(mutex_);
  if (!table_.IsBusy(port)) return;
  table_.ToggleComPortBusy(port);
  holders_[port - 1] = std::thread::id();
  changed_.notify_all();
}

bool SerialLink::InPortOperationOnThisThread() const {
  std::lock_guard lock(mutex_);
  if (WaitsOnThisThread()) return true;
  auto self = std::this_thread::get_id();
  for (std::int32_t port = kFirstPort; port <= kLastPort; ++port) {
    if (table_.IsBusy(port) && holders_[port - 1] == self) return true;
  }
  return false;
}

std::size_t SerialLink::Waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

PortReservation::PortReservation(SerialLink& link, PortWait wait) : link_(link) {
  port_ = link_.Reserve(wait);
  if (port_ == 0) return;
  try {
    handle_ = OpenComPort(port_, opened_);
  } catch (...) {
    // No destructor runs for a half-built object, so the port is freed here.
    link_.Release(port_);
    throw;
  }
}

PortReservation::~PortReservation() {
  if (port_ == 0) return;
  // Closing comes first, since a released port may at once be opened by another thread.
  comm::Close(handle_);
  link_.Release(port_);
}

}  // namespace serial
