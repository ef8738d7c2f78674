// The system's UTC time: GetSystemTimePreciseAsFileTime where the system has it (Windows 8 on),
// else GetSystemTimeAsFileTime. The precise one is looked up at run time, so that the library
// still loads where it is missing.
#include <windows.h>

#include <cstdint>

#include "platform/rtl_backend.h"

namespace platform::rtl::backend {
namespace {

using FileTimeReader = void(WINAPI*)(LPFILETIME);

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr long double kTicksPerDay = 864.0e9L;

FileTimeReader SystemTimeReader() {
  static const FileTimeReader reader = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC precise = kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
    return precise ? reinterpret_cast<FileTimeReader>(reinterpret_cast<void*>(precise))
                   : &GetSystemTimeAsFileTime;
  }();
  return reader;
}

}  // namespace

long double SystemUtcDays() {
  FILETIME now{};
  SystemTimeReader()(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // 64 significand bits hold every tick count exactly.
  return static_cast<long double>(static_cast<std::int64_t>(ticks.QuadPart) - kTicksTo1970) /
         kTicksPerDay;
}

}  // namespace platform::rtl::backend
