// Serial devices through the Win32 communications API, synchronous, as the plug-in uses them.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/comm.h"
#include "platform/win32/wide.h"

namespace platform::comm {
namespace {

// Serial device calls over Win32: each converts the opaque handle back to a HANDLE, makes one
// blocking system call and reports failure as false. Dcb and CommTimeouts cross over as raw bytes,
// so these checks stop the build if a size or a checked offset differs.
static_assert(sizeof(DCB) == sizeof(Dcb), "Dcb mirrors the Win32 DCB");
static_assert(offsetof(DCB, wReserved) == offsetof(Dcb, wReserved));
static_assert(offsetof(DCB, ByteSize) == offsetof(Dcb, ByteSize));
static_assert(offsetof(DCB, EvtChar) == offsetof(Dcb, EvtChar));
static_assert(sizeof(COMMTIMEOUTS) == sizeof(CommTimeouts));

HANDLE Native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Handle OpenDevice(const std::u16string& name) {
  const std::wstring wide = win32::Wide(name);
  // Share mode 0 keeps others from opening the device meanwhile; without FILE_FLAG_OVERLAPPED,
  // reads and writes block. Failure yields INVALID_HANDLE_VALUE converted, not zero.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  return reinterpret_cast<Handle>(h);
}

bool GetState(Handle handle, Dcb& dcb) {
  DCB native{};
  native.DCBlength = sizeof(DCB);
  // On failure `dcb` keeps its old contents.
  if (!GetCommState(Native(handle), &native)) return false;
  std::memcpy(&dcb, &native, sizeof dcb);
  return true;
}

bool SetState(Handle handle, const Dcb& dcb) {
  DCB native;
  // DCBlength comes from the caller too; a Dcb filled by GetState already carries it.
  std::memcpy(&native, &dcb, sizeof native);
  return SetCommState(Native(handle), &native) != FALSE;
}

bool SetMask(Handle handle, std::uint32_t mask) {
  return SetCommMask(Native(handle), mask) != FALSE;
}

bool SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  COMMTIMEOUTS native;
  std::memcpy(&native, &timeouts, sizeof native);
  return SetCommTimeouts(Native(handle), &native) != FALSE;
}

// Drops received bytes not yet read; output is untouched.
bool PurgeReceive(Handle handle) { return PurgeComm(Native(handle), PURGE_RXCLEAR) != FALSE; }

bool Flush(Handle handle) { return FlushFileBuffers(Native(handle)) != FALSE; }

bool Write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) {
  DWORD count = 0;
  BOOL ok = WriteFile(Native(handle), data, size, &count, nullptr);
  written = count;
  return ok != FALSE;
}

bool Read(Handle handle, void* data, std::uint32_t size, std::uint32_t& read) {
  DWORD count = 0;
  // A timeout still counts as success, with `read` below `size` or even 0, so callers must check
  // the count.
  BOOL ok = ReadFile(Native(handle), data, size, &count, nullptr);
  read = count;
  return ok != FALSE;
}

bool Close(Handle handle) {
  if (handle == kInvalidHandle || handle == 0) return false;
  return CloseHandle(Native(handle)) != FALSE;
}

}  // namespace platform::comm
