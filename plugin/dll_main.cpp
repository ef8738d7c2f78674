// The library's load and unload entry. The run-time library's number format starts from the
// user's regional settings, as it does in any program; the load step then makes its decimal
// separator '.' and allocates the information record's buffers, and the unload step releases
// them. Nothing else runs until the host calls an export.
#include "platform/rtl.h"
#include "plugin/Vars_DLL_Tavinel.h"

#if defined(_WIN32)
#include <windows.h>

// Runs after the library's statics are constructed, and before they are destroyed. A load step
// that cannot allocate the buffers fails the load.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      try {
        platform::rtl::LoadDecimalSeparatorFromUserSettings();
        plugin::InitializeVarsDll();
      } catch (...) {
        plugin::FinalizeVarsDll();
        return FALSE;
      }
      return TRUE;
    case DLL_PROCESS_DETACH:
      plugin::FinalizeVarsDll();
      return TRUE;
    default:
      return TRUE;
  }
}

#else

namespace {

// dlopen runs it before dlopen returns, dlclose (or the end of the process) after the last
// export has returned. A load step that cannot allocate the buffers ends the process: a shared
// object's constructor has no way to fail the load.
__attribute__((constructor)) void LoadLibraryStep() {
  platform::rtl::LoadDecimalSeparatorFromUserSettings();
  plugin::InitializeVarsDll();
}

__attribute__((destructor)) void UnloadLibraryStep() {
  plugin::FinalizeVarsDll();
}

}  // namespace

#endif
