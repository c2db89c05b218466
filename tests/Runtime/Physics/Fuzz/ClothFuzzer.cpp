// libFuzzer target over the cloth's and its sphere and capsule colliders' stored fields (the
// first byte picks), in the physics fuzz world with the cloth's classes.
#include <cstddef>
#include <cstdint>

#include "tests/Runtime/Physics/Fuzz/ClothFuzzEntries.h"
#include "tests/Runtime/Physics/Fuzz/PhysicsFuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    StartPhysicsFuzzWorld();
    return true;
  }();
  (void)ready;
  FuzzClothRead(data, size);
  return 0;
}
