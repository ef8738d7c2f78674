// The settings files on POSIX.
//
// Location: a bare name such as "tavinel2.ini" is a file in the folder
//   $TAVINEL_INI_DIR                when that is set and not empty, else
//   $XDG_CONFIG_HOME/tavinel        when that is set and not empty, else
//   $HOME/.config/tavinel           (without HOME: the account's home folder from the user
//                                    database; without that either: "tavinel" in the
//                                    current folder).
// The folder, and any folder missing above it, is made (mode 0700) when a pass commits writes.
//
// Reading takes the whole file at once. A missing file (or folder) reads as empty. A file that
// cannot be opened or read, that is not a regular file (a FIFO, a device) or that is larger
// than 64 MiB is "unreadable": it reads as empty, and a pass that writes to it fails rather than
// replace it.
//
// Writing replaces the file whole: the new content goes into a temporary file in the same
// folder (".NAME.PID.N.tmp"), which is flushed to the disk (fsync) and then renamed over the
// old file, so that the file is always either all old or all new. On any failure (a folder
// that cannot be made or written, a full disk, a file that is not writable, a name that is a
// folder, a device or a FIFO) the temporary file is removed and the old file stays as it was.
// The new file keeps the old one's permissions; a first file gets 0666 less the umask. When the
// name is a symbolic link, the file it leads to is replaced, in that file's folder.
//
// A pass holds a lock on ".NAME.lock" in the folder from its first read to its commit, so that
// passes of several threads or processes come one after the other and none loses another's
// writes (see ini.cpp).
#include "platform/posix/ini_storage.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform::ini::detail {
namespace {

constexpr std::size_t kMaxFileSize = 64u << 20;

// The value of an environment variable, or "" when it is unset.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The home folder: $HOME, else the user database's entry, else "".
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

// The part of `path` before its last "/" ("." when it has none).
std::string Parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The part of `path` after its last "/".
std::string Base(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes` to `fd`; false on any error.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Flushes a folder's entries to the disk, so that a rename in it lasts (best effort).
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Creates a new temporary file beside `path`; its name goes to `tempPath`. -1 on failure.
int CreateTemporary(const std::string& folder, const std::string& path, mode_t mode,
                    std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/." + Base(path) + "." + std::to_string(getpid()) + "." +
               std::to_string(counter++) + ".tmp";
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes `bytes` to the new file `fd` and closes it, flushed to the disk; false on failure.
bool FillAndClose(int fd, std::string_view bytes) {
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

}  // namespace

bool MakeFolders(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    mkdir(folder.substr(0, at).c_str(), 0700);  // a failure shows in the last step
  }
  struct stat info {};
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileLock::Take(const std::string& folder, const std::string& path) {
  Release();
  const std::string lockPath = folder + "/." + Base(path) + ".lock";
  for (;;) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int locked;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Held, unless the holder before removed the file while this one waited for it.
    struct stat mine {};
    struct stat named {};
    if (locked == 0 && fstat(fd, &mine) == 0 && stat(lockPath.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      fd_ = fd;
      lockPath_ = lockPath;
      return true;
    }
    close(fd);
    if (locked != 0) return false;
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  unlink(lockPath_.c_str());
  close(fd_);  // lets the lock go
  fd_ = -1;
}

std::string SettingsFolder() {
  if (std::string dir = Env("TAVINEL_INI_DIR"); !dir.empty()) return dir;
  if (std::string config = Env("XDG_CONFIG_HOME"); !config.empty()) return config + "/tavinel";
  std::string home = HomeFolder();
  return home.empty() ? "tavinel" : home + "/.config/tavinel";
}

FileContent ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    bool missing = errno == ENOENT || errno == ENOTDIR;
    return {missing ? FileContent::Status::Missing : FileContent::Status::Unreadable, {}};
  }
  FileContent content{FileContent::Status::Unreadable, {}};
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kMaxFileSize) {
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || content.bytes.size() + static_cast<std::size_t>(got) > kMaxFileSize) break;
      if (got == 0) {
        content.status = FileContent::Status::Read;
        break;
      }
      content.bytes.append(chunk, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  if (content.status != FileContent::Status::Read) content.bytes.clear();
  return content;
}

bool ReplaceWhole(const std::string& folder, const std::string& path, std::string_view bytes) {
  if (!MakeFolders(folder)) return false;
  std::string target = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }
  std::string targetFolder = target == path ? folder : Parent(target);
  bool exists = stat(target.c_str(), &info) == 0;
  // Never put a file in place of a folder, a device or a FIFO, nor of a file we may not write.
  if (exists && (!S_ISREG(info.st_mode) || access(target.c_str(), W_OK) != 0)) return false;

  std::string tempPath;
  int fd = CreateTemporary(targetFolder, target, exists ? 0600 : 0666, tempPath);
  if (fd < 0) return false;
  bool ok = (!exists || fchmod(fd, info.st_mode & 07777) == 0);
  ok = FillAndClose(fd, bytes) && ok;
  ok = ok && rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tempPath.c_str());
    return false;
  }
  SyncFolder(targetFolder);
  return true;
}

}  // namespace platform::ini::detail
