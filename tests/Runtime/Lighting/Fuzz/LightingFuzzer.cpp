// libFuzzer target over one of the lighting read entries (VELTO_FUZZ_ENTRY), with the object
// model and the two classes brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "tests/Runtime/Lighting/Fuzz/LightingFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterLightClasses();
    RegisterRenderSettingsClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    return true;
  }();
  (void)ready;
  VELTO_FUZZ_ENTRY(data, size);
  return 0;
}
