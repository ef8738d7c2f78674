// Where the settings file lives on POSIX, and reading and replacing it whole (the rules are at
// the top of ini_storage.cpp).
#pragma once

#include <string>
#include <string_view>

namespace platform::ini::detail {

// The folder of the settings files, from the environment as it is now.
std::string SettingsFolder();

struct FileContent {
  enum class Status { Read, Missing, Unreadable } status;
  std::string bytes;  // the whole file when Read
};

// The bytes of the file at `path`.
FileContent ReadWhole(const std::string& path);

// Puts `bytes` in place of the file at `path` in `folder` (made when missing) in one step: all
// of them or, on failure (false), the previous file as it was.
bool ReplaceWhole(const std::string& folder, const std::string& path, std::string_view bytes);

// Makes `folder` and the folders above it that are missing; true when it is a folder then.
bool MakeFolders(const std::string& folder);

// An exclusive advisory lock (flock) on the lock file ".NAME.lock" beside the settings file
// `path` in `folder`, which excludes every other holder: another thread of this process, as
// another process. The holder removes the lock file before it lets go, so that none is left
// behind; a waiter that then gets the lock of the removed file tries again.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock. False when the lock file cannot be made (a missing folder, one that
  // may not be written): nothing is then held.
  bool Take(const std::string& folder, const std::string& path);
  // Lets the lock go, if held.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string lockPath_;
};

}  // namespace platform::ini::detail
