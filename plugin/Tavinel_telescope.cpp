// The plug-in's exported entry points. Each does the calling-convention work and hands over to
// the core: it runs under the library's floating-point settings, answers a Boolean as the
// whole of EAX (0 or 1), and lets no exception reach the host.
#include <cstdint>

#include "platform/fpu.h"
#include "plugin/encoder_lifecycle.h"
#include "plugin/plugin_state.h"

#if defined(_WIN32)
#define TAVINEL_EXPORT extern "C"
#define TAVINEL_STDCALL __stdcall
#else
#define TAVINEL_EXPORT extern "C" __attribute__((visibility("default")))
#define TAVINEL_STDCALL
#endif

namespace {

// A Boolean result filling the whole result register.
using Bool32 = std::int32_t;

// Runs `work` as an export: the library's floating-point settings, any exception a false.
template <typename Work>
Bool32 Answer(Work&& work) noexcept {
  platform::fpu::ExportFpuGuard guard;
  try {
    return work() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Copies a coordinate of the current position to the host's address; false for a null one.
template <typename Select>
Bool32 GetCoordinate(double* value, Select select) {
  return Answer([&] {
    if (value == nullptr) return false;
    *value = select(plugin::State().encoder.CurrentPosition());
    return true;
  });
}

}  // namespace

TAVINEL_EXPORT Bool32 TAVINEL_STDCALL CalibrateCodeursDevice_DLL(double alpha, double delta) {
  return Answer([&] { return plugin::State().encoder.Calibrate(alpha, delta); });
}

TAVINEL_EXPORT Bool32 TAVINEL_STDCALL CheckCodeursCodeursDevice_DLL() {
  return Answer([] { return plugin::State().encoder.Check(); });
}

TAVINEL_EXPORT Bool32 TAVINEL_STDCALL GetAlphaCodeursDevice_DLL(double* value) {
  return GetCoordinate(value, [](const plugin::Position& p) { return p.CurrentAlpha; });
}

TAVINEL_EXPORT Bool32 TAVINEL_STDCALL GetDeltaCodeursDevice_DLL(double* value) {
  return GetCoordinate(value, [](const plugin::Position& p) { return p.CurrentDelta; });
}

// The 20 bytes after the first argument are not read.
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL InitCodeursDevice_DLL(std::int32_t* CodeursInitValue,
                                                            std::int32_t, std::int32_t,
                                                            std::int32_t, std::int32_t,
                                                            std::int32_t) {
  return Answer([&] { return plugin::StartEncoderDevice(plugin::State(), CodeursInitValue); });
}

TAVINEL_EXPORT Bool32 TAVINEL_STDCALL CloseCodeursDevice_DLL() {
  return Answer([] { return plugin::CloseEncoderDevice(plugin::State()); });
}
