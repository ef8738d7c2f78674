// The plug-in's side of the box's line in tests: the slave device opened with plain termios.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace boxsim::test {

using std::chrono::milliseconds;

class SlavePort {
 public:
  // Opens `path` (the device or a link to it) raw and non-blocking; fails the test if it can't.
  explicit SlavePort(const std::string& path);
  ~SlavePort();
  SlavePort(const SlavePort&) = delete;
  SlavePort& operator=(const SlavePort&) = delete;

  // Writes all of `bytes`.
  void Send(std::string_view bytes);
  // Reads until `count` bytes came, or `total` passed, or the line hung up.
  std::string ReadCount(std::size_t count, milliseconds total = milliseconds(2000));
  // Reads as a serial reader with time-outs does: waits `first` for the first byte, then
  // stops when no byte follows within `interval`, or after `limit` bytes.
  std::string ReadBurst(milliseconds first, milliseconds interval, std::size_t limit = 4096);
  // True when the line hangs up within `wait`.
  bool HungUp(milliseconds wait = milliseconds(1000));
  // Drops whatever is waiting to be read.
  void Flush();

 private:
  int fd_ = -1;
  bool hungUp_ = false;
};

}  // namespace boxsim::test
