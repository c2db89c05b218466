// libFuzzer target over the rigid body's and the character controller's stored fields (the
// first byte picks), in the physics fuzz world.
#include <cstddef>
#include <cstdint>

#include "tests/Runtime/Physics/Fuzz/BodyFuzzEntries.h"
#include "tests/Runtime/Physics/Fuzz/PhysicsFuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    StartPhysicsFuzzWorld();
    return true;
  }();
  (void)ready;
  FuzzBodyRead(data, size);
  return 0;
}
