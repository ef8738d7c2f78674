// The floating-point environment at the boundary with the host.
//
// The reduction computes in x87 extended precision and must not depend on, or disturb, what the
// host has set: 53-bit or 24-bit precision, another rounding mode, unmasked exceptions. Every
// export runs under an ExportFpuGuard; every call back into host code (the message pump, a
// message box, a modal window) runs under a HostFpuScope, so the host's window procedures see
// the host's own settings.
#pragma once

#include <cstdint>

namespace platform::fpu {

// x87 control word for the library's own work: 64-bit precision, round to nearest, all
// exceptions masked.
inline constexpr std::uint16_t kLibraryControlWord = 0x037F;

// The x87 control word now in force.
std::uint16_t ControlWord();

// Sets the library's floating-point settings for its lifetime; on the way out clears the
// exception flags and restores what the host had.
class ExportFpuGuard {
 public:
  ExportFpuGuard();
  ~ExportFpuGuard();
  ExportFpuGuard(const ExportFpuGuard&) = delete;
  ExportFpuGuard& operator=(const ExportFpuGuard&) = delete;

 private:
  std::uint16_t hostControlWord_;
  std::uint32_t hostMxcsr_;
  const ExportFpuGuard* outer_;
};

// Inside an export: puts the host's settings back for its lifetime, then the library's again.
// Outside any export it changes nothing.
class HostFpuScope {
 public:
  HostFpuScope();
  ~HostFpuScope();
  HostFpuScope(const HostFpuScope&) = delete;
  HostFpuScope& operator=(const HostFpuScope&) = delete;

 private:
  bool active_;
};

}  // namespace platform::fpu
