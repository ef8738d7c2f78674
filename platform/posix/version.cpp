// Version resources on systems whose files carry none, and the file of the module holding this
// code (dladdr).
#include "platform/version.h"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/rtl.h"
#include "platform/version_backend.h"

namespace platform::version {
namespace {

// An address inside this module, to find the module by.
void Anchor() {}

}  // namespace

FileVersion backend::ReadSystemFileVersion(const std::u16string&) {
  return std::nullopt;
}

std::u16string ThisModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0) {
    throw std::system_error(ENOENT, std::generic_category(), "dladdr");
  }
  const std::string name = info.dli_fname != nullptr ? info.dli_fname : "";
  // The main program may be named as it was started (argv[0], perhaps found through PATH): the
  // system knows its real file.
  const std::filesystem::path path = name.find('/') == std::string::npos
                                         ? std::filesystem::read_symlink("/proc/self/exe")
                                         : std::filesystem::absolute(name);
  return rtl::FromUtf8(path.string());
}

}  // namespace platform::version
