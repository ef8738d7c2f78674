// The decimal separator shared by every thread and every conversion of reals.
#include <atomic>

#include "platform/rtl.h"

namespace platform::rtl {
namespace {

// The separator itself; '.' until someone sets or loads another.
std::atomic<char16_t> separator_{u'.'};

}  // namespace

char16_t DecimalSeparator() {
  return separator_.load(std::memory_order_relaxed);
}

void SetDecimalSeparator(char16_t separator) {
  separator_.store(separator, std::memory_order_relaxed);
}

}  // namespace platform::rtl
