// libFuzzer target over the particle system's plain, swapped and safe reads, with the player's
// classes and the particle class brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Particles/Fuzz/ParticleSystemFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterParticleSystemClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    return true;
  }();
  (void)ready;
  FuzzParticleSystemRead(data, size);
  return 0;
}
