/*
 * Opens and closes the pseudo-terminal pair, and keeps a symbolic link through which programs can
 * find its changing device name. Both sides are made raw before the constructor returns, so bytes
 * pass unaltered from the start.
 */
#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace boxsim {

namespace {

// Throws the error in errno for `what`.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Puts a terminal descriptor in raw mode: no echo, no line editing, no translation.
void MakeRaw(int fd, const std::string& what) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) Fail("tcgetattr " + what);
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) Fail("tcsetattr " + what);
}

}  // namespace

Pty::Pty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) Fail("posix_openpt");
  try {
    if (grantpt(master_) != 0) Fail("grantpt");
    if (unlockpt(master_) != 0) Fail("unlockpt");
    if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) Fail("fcntl");
    const char* name = ptsname(master_);
    if (name == nullptr) Fail("ptsname");
    // Copied at once, because ptsname may return a static buffer that a later call overwrites.
    slavePath_ = name;
    MakeRaw(master_, "master");
    keeper_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keeper_ < 0) Fail("open " + slavePath_);
    MakeRaw(keeper_, slavePath_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptors are closed here.
    if (keeper_ >= 0) close(keeper_);
    close(master_);
    throw;
  }
}

Pty::~Pty() {
  close(keeper_);
  close(master_);
}

int Pty::Unread() const {
  int count = 0;
  // Asked on the slave side, where the bytes wait to be read; a failed query counts as 0.
  return ioctl(keeper_, FIONREAD, &count) == 0 ? count : 0;
}

void PointLink(const std::string& link, const std::string& target) {
  const std::string temporary = link + ".new." + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) Fail("symlink " + temporary);
  // rename replaces the old link atomically, so a program opening it finds either the old target
  // or the new one.
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    // unlink may change errno, which Fail reads.
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    Fail("rename " + link);
  }
}

void RemoveLink(const std::string& link) {
  struct stat info {};
  // lstat looks at the link itself, not its target, so a regular file at this path is left alone.
  if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(link.c_str());
}

}  // namespace boxsim
