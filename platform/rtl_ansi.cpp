// Bytes in the system's ANSI code page: the code page's stand-in when a test has set one, else
// the back end's widening.
#include <mutex>
#include <utility>

#include "platform/rtl.h"
#include "platform/rtl_backend.h"

namespace platform::rtl {
namespace {
std::mutex standInMutex;
AnsiStandIn standIn;
}  // namespace

std::u16string WidenAnsi(std::string_view bytes) {
  AnsiStandIn current;
  {
    std::lock_guard lock(standInMutex);
    current = standIn;
  }
  return current ? current(bytes) : backend::WidenSystemAnsi(bytes);
}

void SetAnsiStandIn(AnsiStandIn replacement) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(replacement);
}

}  // namespace platform::rtl
