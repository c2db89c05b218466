// libFuzzer target over the lightmap settings read, with the object model and the class
// brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "tests/Runtime/GI/Fuzz/LightmapSettingsFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterLightmapSettingsClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    return true;
  }();
  (void)ready;
  FuzzLightmapSettingsRead(data, size);
  return 0;
}
