// Version resources over the Win32 version functions, and the file of the module holding this
// code.
#include "platform/version.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "platform/version_backend.h"
#include "platform/win32/wide.h"

namespace platform::version {
namespace {

// The one value read: the file version in the French string table of code page 1252.
constexpr wchar_t kFileVersionPath[] = L"\\StringFileInfo\\040C04E4\\FileVersion";

// Windows' longest path, in UTF-16 code units with the terminating zero.
constexpr DWORD kLongestPath = 32768;

// An address inside this module, to find the module by.
void Anchor() {}

}  // namespace

FileVersion backend::ReadSystemFileVersion(const std::u16string& fileName) {
  const std::wstring name = win32::Wide(fileName);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return std::nullopt;

  // Zero-filled; no memory for it is the caller's error.
  std::vector<std::byte> block(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return std::u16string();

  void* value = nullptr;
  UINT reported = 0;
  if (!VerQueryValueW(block.data(), kFileVersionPath, &value, &reported) || value == nullptr) {
    return std::u16string();
  }
  // A value without any data (not even its zero) is empty: what follows it belongs to the
  // next entry.
  if (reported == 0) return std::u16string();
  // Up to the terminating zero; the reported length is not used otherwise. A value that the
  // block ends in without a zero stops at the block's end.
  const auto* first = static_cast<const wchar_t*>(value);
  const auto* end = reinterpret_cast<const wchar_t*>(block.data() + block.size());
  std::u16string text;
  for (const wchar_t* c = first; c < end && *c != L'\0'; ++c) {
    text.push_back(static_cast<char16_t>(*c));
  }
  return text;
}

std::u16string ThisModuleFileName() {
  HMODULE module = nullptr;
  // The reference count stays as it is, or the host could never unload the library.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&Anchor), &module)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "GetModuleHandleExW");
  }
  // A path that fills the buffer may have been cut: try again with more room.
  for (DWORD room = MAX_PATH;; room *= 2) {
    std::vector<wchar_t> path(room);
    const DWORD length = GetModuleFileNameW(module, path.data(), room);
    if (length == 0) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "GetModuleFileNameW");
    }
    if (length < room) return std::u16string(path.begin(), path.begin() + length);
    if (room >= kLongestPath) {
      throw std::system_error(ERROR_INSUFFICIENT_BUFFER, std::system_category(),
                              "GetModuleFileNameW");
    }
  }
}

}  // namespace platform::version
