// The core's UTF-16 texts as the wide strings of the Windows API (UTF-16 there too).
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace platform::win32
