/*
 * Talks to a terminal device through one non-blocking descriptor, using poll to wait until it is
 * ready. The reading methods share a flag that is set when the line hangs up and never cleared:
 * from then on ReadCount and ReadBurst return at once with nothing, and HungUp returns true.
 * ReadCount and HungUp keep one deadline for the whole call, while ReadBurst times each wait
 * separately.
 */
#include "slave_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace boxsim::test {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from now to `deadline`, at least 0.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  // A negative time-out would make poll wait forever; 0 makes it return at once.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SlavePort::SlavePort(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd_, 0) << "cannot open " << path << ": " << std::strerror(errno);
  termios settings{};
  if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
    // Without raw mode the terminal layer could echo input, translate carriage returns and hold
    // bytes back until a line is complete.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
}

SlavePort::~SlavePort() {
  if (fd_ >= 0) close(fd_);
}

void SlavePort::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EAGAIN) {
      // The output queue is full, so wait up to 100 ms for room and try again with the same bytes.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    ASSERT_GT(n, 0) << "write: " << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string SlavePort::ReadCount(std::size_t count, milliseconds total) {
  const auto deadline = Clock::now() + total;
  std::string bytes;
  while (bytes.size() < count && !hungUp_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MsUntil(deadline)) <= 0) break;
    char buffer[256];
    // Never asks for more than is still missing, so extra bytes stay queued for the next read.
    const std::size_t want = std::min(sizeof buffer, count - bytes.size());
    const ssize_t n = read(fd_, buffer, want);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno == EIO) {
      hungUp_ = true;
    }
  }
  return bytes;
}

std::string SlavePort::ReadBurst(milliseconds first, milliseconds interval, std::size_t limit) {
  std::string bytes;
  milliseconds wait = first;
  while (bytes.size() < limit && !hungUp_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
    char byte;
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) {
      bytes += byte;
      // From the first byte on, the shorter wait applies and starts afresh after each byte.
      wait = interval;
    } else if (n == 0 || errno == EIO) {
      hungUp_ = true;
    }
  }
  return bytes;
}

bool SlavePort::HungUp(milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (!hungUp_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MsUntil(deadline)) <= 0) return false;
    // Bytes still queued are read and thrown away here, so read wanted data before calling this.
    char buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno == EIO)) hungUp_ = true;
  }
  return true;
}

void SlavePort::Flush() {
  tcflush(fd_, TCIFLUSH);
}

}  // namespace boxsim::test
