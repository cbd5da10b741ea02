// The component's only exported functions: the four entry points of an
// in-process automation server (see automation/abi.h).
#include "automation/abi.h"
#include "shell/hspi.h"

#define CORVANE_ENTRY extern "C" __attribute__((visibility("default")))

// A factory for "hspi_Corvane.hspi" or "hspi_Corvane.StopWatch"; 429 otherwise.
CORVANE_ENTRY int32_t DllGetClassObject(const char* class_id, cv_object** factory) {
  return corvane::component::GetClassObject(class_id, factory);
}

// 0 when no object of the component is held from outside any more.
CORVANE_ENTRY int32_t DllCanUnloadNow(void) { return corvane::component::CanUnloadNow(); }

// A host on this platform finds the component by its file path: there is
// nothing to register or unregister, so both succeed without changing anything.
CORVANE_ENTRY int32_t DllRegisterServer(void) { return 0; }
CORVANE_ENTRY int32_t DllUnregisterServer(void) { return 0; }
