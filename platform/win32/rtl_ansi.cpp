// Bytes in the system's ANSI code page, widened by Windows itself.
#include <windows.h>

#include <climits>

#include "platform/rtl_backend.h"

namespace platform::rtl::backend {

std::u16string WidenSystemAnsi(std::string_view bytes) {
  // An explicit length (not -1) keeps zero bytes; a zero length would be an error.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
  int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  // wchar_t is UTF-16 on Windows.
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                      length);
  return text;
}

}  // namespace platform::rtl::backend
