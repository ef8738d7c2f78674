// The version lookup as the plug-in calls it: the stand-in when a test has set one, else the
// back end's system lookup.
#include "platform/version.h"

#include <mutex>
#include <utility>

#include "platform/version_backend.h"

namespace platform::version {
namespace {
std::mutex standInMutex;
VersionStandIn standIn;
}  // namespace

FileVersion ReadFileVersion(const std::u16string& fileName) {
  VersionStandIn current;
  {
    std::lock_guard lock(standInMutex);
    current = standIn;
  }
  if (current) return current(fileName);
  return backend::ReadSystemFileVersion(fileName);
}

void SetVersionStandIn(VersionStandIn replacement) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(replacement);
}

}  // namespace platform::version
