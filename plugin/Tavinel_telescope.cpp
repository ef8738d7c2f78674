// The plug-in's exported entry points. Each does the calling-convention work and hands over to
// the core: it runs under the library's floating-point settings, answers a Boolean as the
// whole of EAX (0 or 1), and lets no exception reach the host.
#include <cstdint>

#include "platform/fpu.h"
#include "plugin/encoder_lifecycle.h"
#include "plugin/engine_device.h"
#include "plugin/plugin_state.h"
#include "plugin/Vars_DLL_Tavinel.h"
#include "setup/Setup.h"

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

// Runs `work` as an export that answers an address: the library's floating-point settings, any
// exception a null address.
template <typename Work>
auto AnswerAddress(Work&& work) noexcept -> decltype(work()) {
  platform::fpu::ExportFpuGuard guard;
  try {
    return work();
  } catch (...) {
    return nullptr;
  }
}

// An entry point of the drive-motor or go-to device, a mount flag or a raw position, which
// answers at once with a fixed value and changes nothing.
Bool32 Fixed(bool answer) noexcept {
  platform::fpu::ExportFpuGuard guard;
  return answer ? 1 : 0;
}

// A raw position: +0.0, all 64 bits zero.
double RawZero() noexcept {
  platform::fpu::ExportFpuGuard guard;
  return 0.0;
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

// Arguments that an entry point does not read are unnamed 32-bit integers: only their total
// size, which the entry point removes from the stack, is fixed.

// --- Set-up dialog ---

// Opens the set-up dialog, owned by the host's component `owner`; the 8 bytes after it are not
// read. With a null owner nothing happens.
TAVINEL_EXPORT void TAVINEL_STDCALL Init_telescope_Panel_DLL(void* owner, std::int32_t,
                                                             std::int32_t) noexcept {
  platform::fpu::ExportFpuGuard guard;
  try {
    setup::RunSetupDialog(plugin::State(), owner);
  } catch (...) {
    // Nothing reaches the host.
  }
}

// --- Identity ---

// Fills the host's 24-byte information record (nothing is written through a null address) and
// answers its address.
TAVINEL_EXPORT plugin::TDLLInfos* TAVINEL_STDCALL ReturnDLLinfos(plugin::TDLLInfos* infos) {
  return AnswerAddress([&] { return plugin::FillDLLInfos(infos); });
}

// The version text of the library's own file; the library keeps it until the next call or the
// unload.
TAVINEL_EXPORT const char16_t* TAVINEL_STDCALL GetDLLVer() {
  return AnswerAddress([] { return plugin::DLLVersionText(); });
}

// --- Mount flags ---
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL GermanMount_DLL() { return Fixed(false); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL TelescopeOuest_DLL() { return Fixed(false); }

// --- Drive-motor device ---
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL CloseEngineTelescopeDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL ShowSpeedEngineDevice_DLL(std::int32_t) { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL ShowConsoleEngineDevice_DLL(std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL StartMoonSpeedEngineDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL StartSolarSpeedEngineDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL ReturnToSideralSpeedEngineDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL Stop_ALL_TelescopeEngineDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL StopTelescopeEngineDevice_DLL(std::int32_t, std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL MoveEventEngineDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL MoveEngineDevice_DLL(std::int32_t, std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL MoveOffsetDirectADEngineDevice_DLL(std::int32_t, std::int32_t,
                                                                         std::int32_t, std::int32_t,
                                                                         std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL GetSpeedDeltaEngineDevice_DLL(std::int32_t, std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL GetSpeedAlphaEngineDevice_DLL(std::int32_t, std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL
InitTelescopeEngineDevice_DLL(plugin::TEngineDeviceInfo* record) {
  return Answer([&] { return plugin::InitTelescopeEngine(plugin::State(), record); });
}

// --- Go-to device ---
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL CloseTelescopeSeekerDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL StopSlewing_TelescopeSeekerDevice_DLL() { return Fixed(true); }
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL Execute_TelescopeSeekerDevice_DLL(std::int32_t, std::int32_t) {
  return Fixed(true);
}
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL InitTelescopeSeekerDevice_DLL(std::int32_t, std::int32_t,
                                                                    std::int32_t, std::int32_t,
                                                                    std::int32_t) {
  return Fixed(true);
}

// --- Raw positions of the encoder device ---
TAVINEL_EXPORT Bool32 TAVINEL_STDCALL AcceptRawPositionCodeursDevice_DLL() { return Fixed(false); }
TAVINEL_EXPORT double TAVINEL_STDCALL GetRawPositionDelta_arcsecCodeursDevice_DLL() {
  return RawZero();
}
TAVINEL_EXPORT double TAVINEL_STDCALL GetRawPositionAlpha_arcsecCodeursDevice_DLL() {
  return RawZero();
}
TAVINEL_EXPORT double TAVINEL_STDCALL GetRawPositionDeltaInit_arcsecCodeursDevice_DLL() {
  return RawZero();
}
TAVINEL_EXPORT double TAVINEL_STDCALL GetRawPositionAlphaInit_arcsecCodeursDevice_DLL() {
  return RawZero();
}

// The one entry point that takes its two addresses in registers (EAX, then EDX) and removes
// nothing from the stack.
#if defined(__i386__)
#define TAVINEL_REGISTER_ARGS __attribute__((regparm(2)))
#else
#define TAVINEL_REGISTER_ARGS
#endif
TAVINEL_EXPORT Bool32 TAVINEL_REGISTER_ARGS GetRAWAlphaDeltaCodeursDevice_DLL(std::int32_t* alpha,
                                                                              std::int32_t* delta) {
  platform::fpu::ExportFpuGuard guard;
  if (alpha != nullptr) *alpha = 0;
  if (delta != nullptr) *delta = 0;
  return 1;
}

// --- Encoder device ---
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
