// The system's UTC time: CLOCK_REALTIME, which runs on while the machine sleeps.
#include <time.h>

#include "platform/rtl_backend.h"

namespace platform::rtl::backend {

long double SystemUtcDays() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 64 significand bits hold every nanosecond count of the next few centuries exactly.
  long double nanoseconds = static_cast<long double>(now.tv_sec) * 1e9L + now.tv_nsec;
  return nanoseconds / 86400.0e9L;
}

}  // namespace platform::rtl::backend
