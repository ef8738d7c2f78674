// Port access: the port number, the reservation of a port in the table, and the opening of
// its device with the fixed line settings and time-outs.
//
// Every operation on the port follows one protocol: wait until the port is free, mark it busy,
// open it, work on it only when it opened, close it, mark it free, on every path. A
// PortReservation carries out that protocol for one operation.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/comm.h"
#include "serial/port_table.h"

namespace serial {

// How an operation waits while its port is in use.
enum class PortWait {
  WithMessages,     // handle the calling thread's pending window messages between tests
  WithoutMessages,  // handle nothing
};

// The line settings and time-outs every opened port gets.
inline constexpr std::uint32_t kBaudRate = 9600;
inline constexpr std::uint32_t kDcbFlags = platform::comm::dcb_flags::kBinary;
inline constexpr platform::comm::CommTimeouts kPortTimeouts{
    .ReadIntervalTimeout = 250,
    .ReadTotalTimeoutMultiplier = 0,
    .ReadTotalTimeoutConstant = 1000,
    .WriteTotalTimeoutMultiplier = 0,
    .WriteTotalTimeoutConstant = 250,
};

// Opens the device of `port` and configures it: 9600 baud, 8 data bits, no parity, one stop
// bit, no flow control, DTR and RTS off, the time-outs above, an empty receive queue.
// `PortOpened` tells whether the device's settings could be read; the handle comes back
// whatever happened, and must be closed.
platform::comm::Handle OpenComPort(std::int32_t port, bool& PortOpened);

// The port number and the table of ports in use, shared by every operation of the plug-in.
// A lock guards the table, so several threads never hold one port at once.
class SerialLink {
 public:
  // The port the box hangs on; 0 until the settings have been loaded.
  std::int32_t ComPort() const { return comPort_.load(); }
  // Sets the port number and wakes the waits, which test again with it.
  void SetComPort(std::int32_t port);

  // Whether `port` may be reserved now.
  bool ComPortFree(std::int32_t port) const;

  // Waits until port ComPort is free and marks it busy for the calling thread. Gives the
  // port taken, or 0 without waiting when the port can never be had: a number outside 1 to
  // 12, a port (or its pair) that an operation further out on this same thread holds, or any
  // port while an operation further out on this thread waits (the host's code that its wait
  // dispatches would otherwise start one more wait at each message, without end).
  // A port held by another thread is waited for.
  std::int32_t Reserve(PortWait wait);
  // Marks `port`, which Reserve gave, free again.
  void Release(std::int32_t port);
  // Whether an operation on the calling thread holds a port or waits for one: a call made now
  // runs nested in it.
  bool InPortOperationOnThisThread() const;
  // How many threads wait for a port now.
  std::size_t Waiters() const;

 private:
  // Whether the flag of `port` or of its pair is held by the calling thread.
  bool HeldByThisThread(std::int32_t port) const;
  // Whether the calling thread is inside Reserve further out.
  bool WaitsOnThisThread() const;

  std::atomic<std::int32_t> comPort_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a port was released, or the port number set
  PortTable table_;
  std::array<std::thread::id, kLastPort> holders_{};
  std::vector<std::thread::id> waiters_;  // the threads inside Reserve
};

// One operation's hold on the port: reserved and opened on construction, closed and released
// on destruction, also when the work throws. It keeps its own port number and handle, so it
// frees exactly what it took whatever a nested operation does meanwhile.
class PortReservation {
 public:
  PortReservation(SerialLink& link, PortWait wait);
  ~PortReservation();
  PortReservation(const PortReservation&) = delete;
  PortReservation& operator=(const PortReservation&) = delete;

  // True when the port was reserved and its device opened; only then may the work talk to it.
  bool PortOpened() const { return opened_; }
  platform::comm::Handle ComHandle() const { return handle_; }
  // The port reserved; 0 when none could be.
  std::int32_t Port() const { return port_; }

 private:
  SerialLink& link_;
  std::int32_t port_ = 0;
  platform::comm::Handle handle_ = platform::comm::kInvalidHandle;
  bool opened_ = false;
};

}  // namespace serial
