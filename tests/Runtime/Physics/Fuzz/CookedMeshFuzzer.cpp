// libFuzzer target over the cooked collision mesh read, with the player's classes and the
// physics module brought up once (the physics class initialisation starts the kit).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics/Fuzz/CookedMeshFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    return true;
  }();
  (void)ready;
  FuzzCookedMeshRead(data, size);
  return 0;
}
