// libFuzzer target over the cooked collision mesh read and the collision-mesh extraction (the
// first byte picks: even, the read; odd, the extraction), with the player's classes and the
// physics module brought up once (the physics class initialisation starts the kit).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics/Fuzz/CollisionMeshFuzzEntries.h"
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
  if (size == 0) return 0;
  if (data[0] & 1)
    FuzzCollisionMeshExtraction(data + 1, size - 1);
  else
    FuzzCookedMeshRead(data + 1, size - 1);
  return 0;
}
