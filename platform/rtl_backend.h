// What each back end of platform/rtl provides beneath the shared code of rtl_ansi.cpp and
// rtl_clock.cpp.
#pragma once

#include <string>
#include <string_view>

namespace platform::rtl::backend {

// `bytes` in the system's ANSI code page (see WidenAnsi).
std::u16string WidenSystemAnsi(std::string_view bytes);

// The system's UTC time in days since 1970-01-01 00:00 UTC (see UtcDays).
long double SystemUtcDays();

}  // namespace platform::rtl::backend
