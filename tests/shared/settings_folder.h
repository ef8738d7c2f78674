// The settings folder of a native test: a folder of its own that TAVINEL_INI_DIR names while the
// test runs, and the two pieces it is made of, an environment variable set for a while and a
// temporary folder. The posix back end alone reads TAVINEL_INI_DIR: the Windows test programs
// do not include this file.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

// Sets an environment variable (nullptr: unsets it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A new empty folder under the system's temporary folder, its name begun with `prefix`, removed
// with all it holds. The path is empty when the folder could not be made.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "ini_test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A settings folder of its own, named by TAVINEL_INI_DIR for the life of the object; then the
// variable gets back what it held, and the folder is removed with all it holds. A test fixture
// derives from it (or holds one) to work on the settings file in it.
class SettingsFolder {
 public:
  static constexpr std::string_view kIniName = "tavinel2.ini";

  explicit SettingsFolder(std::string_view prefix = "tavinel-ini")
      : folder_(prefix), env_("TAVINEL_INI_DIR", folder_.path().c_str()) {}

  // The folder; empty when it could not be made.
  const std::filesystem::path& Path() const { return folder_.path(); }
  // The file `name` in the folder.
  std::filesystem::path IniPath(std::string_view name = kIniName) const { return Path() / name; }
  // Replaces the file `name` with `text`.
  void WriteIni(const std::string& text, std::string_view name = kIniName) const {
    std::ofstream(IniPath(name), std::ios::binary) << text;
  }
  // The bytes of the file `name` ("" when it cannot be read).
  std::string ReadIni(std::string_view name = kIniName) const {
    std::ifstream in(IniPath(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

}  // namespace testing_support
