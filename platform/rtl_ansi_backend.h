// What each back end of platform/rtl provides beneath the shared code of rtl_ansi.cpp.
#pragma once

#include <string>
#include <string_view>

namespace platform::rtl::backend {

// `bytes` in the system's ANSI code page (see WidenAnsi).
std::u16string WidenSystemAnsi(std::string_view bytes);

}  // namespace platform::rtl::backend
