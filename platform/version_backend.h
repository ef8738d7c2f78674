// What each back end of platform/version provides beneath the shared code of version.cpp.
#pragma once

#include <string>

#include "platform/version.h"

namespace platform::version::backend {

// The system's own lookup of the file version (see ReadFileVersion).
FileVersion ReadSystemFileVersion(const std::u16string& fileName);

}  // namespace platform::version::backend
