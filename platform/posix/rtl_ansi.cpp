// Bytes in Windows-1252, the ANSI code page that this build takes for the system's.
#include "platform/rtl_backend.h"

namespace platform::rtl::backend {
namespace {

// Characters of the bytes 0x80 to 0x9F; the five bytes that the code page leaves undefined
// stand for the code point of the same number. The other bytes are their own code points.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

std::u16string WidenSystemAnsi(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    text.push_back(code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80]
                                               : static_cast<char16_t>(code));
  }
  return text;
}

}  // namespace platform::rtl::backend
