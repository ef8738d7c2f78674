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

}  // namespace platform::ini::detail
