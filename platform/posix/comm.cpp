// Serial devices on POSIX: termios, with Win32 semantics for opening, time-outs and handles.
//
// Port names map to device paths so:
//   "COMn" and "\\.\COMn" (n from 1 to 255, letters in any case) name port n;
//   with TAVINEL_SERIAL_DIR set, port n is "$TAVINEL_SERIAL_DIR/comn" (as Wine's dosdevices);
//   otherwise port n is /dev/ttyS(n-1), so COM1 is /dev/ttyS0.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/comm.h"

namespace platform::comm {
namespace {

using Clock = std::chrono::steady_clock;

struct Device {
  int fd = -1;
  CommTimeouts timeouts{};  // all zero until set: reads wait for every byte, writes never end early
};

// The open devices by handle. Handles count up from 1 and are never reused within a process,
// so a stale handle can never reach another device.
std::mutex registryMutex;
std::map<Handle, Device> devices;
Handle nextHandle = 1;

// Looks up a handle; nothing for a handle that is not open.
std::optional<Device> Find(Handle handle) {
  std::lock_guard lock(registryMutex);
  auto it = devices.find(handle);
  if (it == devices.end()) return std::nullopt;
  return it->second;
}

// The port number that a Windows port name gives, if it is one.
std::optional<int> PortNumber(const std::u16string& name) {
  std::u16string rest = name;
  if (rest.rfind(u"\\\\.\\", 0) == 0) rest = rest.substr(4);
  if (rest.size() < 4 || rest.size() > 6) return std::nullopt;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  if (upper(rest[0]) != u'C' || upper(rest[1]) != u'O' || upper(rest[2]) != u'M') {
    return std::nullopt;
  }
  if (rest[3] == u'0') return std::nullopt;
  int number = 0;
  for (std::size_t i = 3; i < rest.size(); ++i) {
    if (rest[i] < u'0' || rest[i] > u'9') return std::nullopt;
    number = number * 10 + (rest[i] - u'0');
  }
  if (number < 1 || number > 255) return std::nullopt;
  return number;
}

// The device path of port `number`.
std::string DevicePath(int number) {
  if (const char* dir = std::getenv("TAVINEL_SERIAL_DIR"); dir != nullptr && *dir != '\0') {
    return std::string(dir) + "/com" + std::to_string(number);
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

struct BaudPair {
  std::uint32_t rate;
  speed_t speed;
};
constexpr BaudPair kBauds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},   {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400}, {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// The termios speed of a baud rate, if termios has it.
std::optional<speed_t> SpeedOf(std::uint32_t rate) {
  for (const auto& pair : kBauds) {
    if (pair.rate == rate) return pair.speed;
  }
  return std::nullopt;
}

// The baud rate of a termios speed; 0 when unknown.
std::uint32_t RateOf(speed_t speed) {
  for (const auto& pair : kBauds) {
    if (pair.speed == speed) return pair.rate;
  }
  return 0;
}

// Milliseconds from now until `deadline`, at least 0, for poll().
int MillisUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Sets or clears one modem line; terminals without modem lines (pseudo-terminals) ignore it.
void SetModemLine(int fd, int line, bool on) {
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

Handle OpenDevice(const std::u16string& name) {
  auto number = PortNumber(name);
  if (!number) return kInvalidHandle;
  int fd = open(DevicePath(*number).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kInvalidHandle;
  // Exclusive, as a Win32 open with share mode 0: the advisory lock keeps out every program
  // that asks for it too (TIOCEXCL alone does not stop root).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return kInvalidHandle;
  }
  ioctl(fd, TIOCEXCL);
  // A freshly opened port starts with an empty input queue, as a Windows driver gives it.
  tcflush(fd, TCIFLUSH);
  std::lock_guard lock(registryMutex);
  Handle handle = nextHandle++;
  devices[handle] = Device{fd, {}};
  return handle;
}

bool GetState(Handle handle, Dcb& dcb) {
  auto device = Find(handle);
  termios tio{};
  if (!device || tcgetattr(device->fd, &tio) != 0) return false;
  dcb = Dcb{};
  dcb.DCBlength = sizeof(Dcb);
  dcb.BaudRate = RateOf(cfgetospeed(&tio));
  dcb.Flags = dcb_flags::kBinary | dcb_flags::kDtrControlEnable | dcb_flags::kRtsControlEnable;
  if (tio.c_iflag & INPCK) dcb.Flags |= dcb_flags::kParity;
  if (tio.c_cflag & CRTSCTS) dcb.Flags |= dcb_flags::kOutxCtsFlow;
  if (tio.c_iflag & IXON) dcb.Flags |= dcb_flags::kOutX;
  if (tio.c_iflag & IXOFF) dcb.Flags |= dcb_flags::kInX;
  switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
  }
  dcb.Parity = !(tio.c_cflag & PARENB)  ? kNoParity
               : (tio.c_cflag & PARODD) ? kOddParity
                                        : kEvenParity;
  dcb.StopBits = (tio.c_cflag & CSTOPB) ? kTwoStopBits : kOneStopBit;
  dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  dcb.EofChar = static_cast<char>(tio.c_cc[VEOF]);
  return true;
}

bool SetState(Handle handle, const Dcb& dcb) {
  auto device = Find(handle);
  termios tio{};
  if (!device || tcgetattr(device->fd, &tio) != 0) return false;
  auto speed = SpeedOf(dcb.BaudRate);
  if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  cfmakeraw(&tio);
  cfsetispeed(&tio, *speed);
  cfsetospeed(&tio, *speed);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[dcb.ByteSize - 5];
  if (dcb.Parity == kOddParity) tio.c_cflag |= PARENB | PARODD;
  if (dcb.Parity == kEvenParity) tio.c_cflag |= PARENB;
  if (dcb.Flags & dcb_flags::kParity) tio.c_iflag |= INPCK;
  if (dcb.StopBits == kTwoStopBits) tio.c_cflag |= CSTOPB;
  std::uint32_t rts = dcb.Flags & dcb_flags::kRtsControlMask;
  if ((dcb.Flags & dcb_flags::kOutxCtsFlow) || rts == dcb_flags::kRtsControlHandshake) {
    tio.c_cflag |= CRTSCTS;
  }
  if (dcb.Flags & dcb_flags::kOutX) tio.c_iflag |= IXON;
  if (dcb.Flags & dcb_flags::kInX) tio.c_iflag |= IXOFF;
  // With the descriptor non-blocking, VMIN 1 makes an empty queue read as EAGAIN.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(device->fd, TCSANOW, &tio) != 0) return false;
  SetModemLine(device->fd, TIOCM_DTR, (dcb.Flags & dcb_flags::kDtrControlMask) != 0);
  SetModemLine(device->fd, TIOCM_RTS, rts != 0);
  return true;
}

bool SetMask(Handle handle, std::uint32_t) {
  // Nothing here waits for serial events; the mask only has to be accepted.
  return Find(handle).has_value();
}

bool SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  std::lock_guard lock(registryMutex);
  auto it = devices.find(handle);
  if (it == devices.end()) return false;
  it->second.timeouts = timeouts;
  return true;
}

bool PurgeReceive(Handle handle) {
  auto device = Find(handle);
  return device && tcflush(device->fd, TCIFLUSH) == 0;
}

bool Flush(Handle handle) {
  auto device = Find(handle);
  if (!device) return false;
  // Wait for the output queue to empty, but never longer than a write may take.
  std::uint32_t limit = device->timeouts.WriteTotalTimeoutConstant;
  auto deadline = Clock::now() + std::chrono::milliseconds(limit != 0 ? limit : 1000);
  for (;;) {
    int queued = 0;
    if (ioctl(device->fd, TIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) return true;
    if (Clock::now() >= deadline) return false;
    usleep(1000);
  }
}

bool Write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) {
  written = 0;
  auto device = Find(handle);
  if (!device) return false;
  const auto& t = device->timeouts;
  std::uint64_t total = std::uint64_t{t.WriteTotalTimeoutMultiplier} * size +
                        t.WriteTotalTimeoutConstant;
  auto deadline = Clock::now() + std::chrono::milliseconds(total);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (written < size) {
    ssize_t n = write(device->fd, bytes + written, size - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{device->fd, POLLOUT, 0};
    int wait = total != 0 ? MillisUntil(deadline) : -1;
    if (total != 0 && wait == 0) return false;
    if (poll(&p, 1, wait) < 0 && errno != EINTR) return false;
    if (p.revents & (POLLHUP | POLLERR)) return false;
  }
  return true;
}

bool Read(Handle handle, void* data, std::uint32_t size, std::uint32_t& read) {
  read = 0;
  // A read that fails delivers nothing, whatever it had taken from the line.
  auto fail = [&read] {
    read = 0;
    return false;
  };
  auto device = Find(handle);
  if (!device) return fail();
  const auto& t = device->timeouts;
  constexpr std::uint32_t kMax = 0xFFFFFFFFu;
  // Interval "infinite" with no total time-outs: hand over what is there and return at once.
  bool immediate = t.ReadIntervalTimeout == kMax && t.ReadTotalTimeoutMultiplier == 0 &&
                   t.ReadTotalTimeoutConstant == 0;
  std::uint64_t total = std::uint64_t{t.ReadTotalTimeoutMultiplier} * size +
                        t.ReadTotalTimeoutConstant;
  bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != kMax;
  auto start = Clock::now();
  auto totalDeadline = start + std::chrono::milliseconds(total);
  Clock::time_point lastByte{};
  auto* bytes = static_cast<unsigned char*>(data);
  bool hungUp = false;
  while (read < size) {
    ssize_t n = ::read(device->fd, bytes + read, size - read);
    if (n > 0) {
      read += static_cast<std::uint32_t>(n);
      lastByte = Clock::now();
      continue;
    }
    // A terminal gives 0 or EAGAIN when nothing waits; only poll tells a hang-up apart.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return fail();
    if (hungUp) return fail();
    if (immediate) return true;
    // Sleep until a byte comes or the nearer of the two time-outs runs out.
    std::optional<Clock::time_point> deadline;
    if (total != 0) deadline = totalDeadline;
    if (interval && read > 0) {
      auto next = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
      if (!deadline || next < *deadline) deadline = next;
    }
    int wait = deadline ? MillisUntil(*deadline) : -1;
    if (deadline && wait == 0) return true;
    pollfd p{device->fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return fail();
    // Read what may still be there once more, then give up on a line that hung up.
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp = true;
  }
  return true;
}

bool Close(Handle handle) {
  Device device;
  {
    std::lock_guard lock(registryMutex);
    auto it = devices.find(handle);
    if (it == devices.end()) return false;
    device = it->second;
    devices.erase(it);
  }
  ioctl(device.fd, TIOCNXCL);
  return close(device.fd) == 0;
}

}  // namespace platform::comm
