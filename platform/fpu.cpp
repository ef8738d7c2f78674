// x87 (and, on x86-64, SSE) control registers, saved and restored around the host boundary.
#include "platform/fpu.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace platform::fpu {
namespace {

// The innermost export running on this thread, if any.
thread_local const ExportFpuGuard* innermost = nullptr;
// The host's settings of the innermost export, for the host scopes inside it.
thread_local std::uint16_t innermostHostWord = 0;
thread_local std::uint32_t innermostHostMxcsr = 0;

// Loads an x87 control word.
void LoadControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// Clears the x87 exception flags, so that no pending exception meets an unmasked word.
void ClearExceptions() { asm volatile("fnclex"); }

// SSE control and status register: on x86-64 the double arithmetic runs there.
std::uint32_t Mxcsr() {
#if defined(__x86_64__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

// Loads the SSE register (nothing on 32-bit x86, where the library uses the x87 alone).
void LoadMxcsr([[maybe_unused]] std::uint32_t value) {
#if defined(__x86_64__)
  _mm_setcsr(value);
#endif
}

// Round to nearest, all SSE exceptions masked, their flags clear.
constexpr std::uint32_t kLibraryMxcsr = 0x1F80;

}  // namespace

std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

ExportFpuGuard::ExportFpuGuard()
    : hostControlWord_(ControlWord()), hostMxcsr_(Mxcsr()), outer_(innermost) {
  innermost = this;
  innermostHostWord = hostControlWord_;
  innermostHostMxcsr = hostMxcsr_;
  ClearExceptions();
  LoadControlWord(kLibraryControlWord);
  LoadMxcsr(kLibraryMxcsr);
}

ExportFpuGuard::~ExportFpuGuard() {
  ClearExceptions();
  LoadControlWord(hostControlWord_);
  LoadMxcsr(hostMxcsr_);
  innermost = outer_;
  if (outer_ != nullptr) {
    innermostHostWord = outer_->hostControlWord_;
    innermostHostMxcsr = outer_->hostMxcsr_;
  }
}

HostFpuScope::HostFpuScope() : active_(innermost != nullptr) {
  if (!active_) return;
  ClearExceptions();
  LoadControlWord(innermostHostWord);
  LoadMxcsr(innermostHostMxcsr);
}

HostFpuScope::~HostFpuScope() {
  if (!active_) return;
  ClearExceptions();
  LoadControlWord(kLibraryControlWord);
  LoadMxcsr(kLibraryMxcsr);
}

}  // namespace platform::fpu
