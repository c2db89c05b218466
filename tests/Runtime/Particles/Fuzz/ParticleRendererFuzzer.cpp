// libFuzzer target over the particle renderer's plain, swapped and safe reads and the geometry of
// what survives, with the player's classes, the particle classes and a null device brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Particles/Fuzz/ParticleRendererFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterParticleSystemClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    SetMainGfxDevice(CreateGfxDeviceNull());
    return true;
  }();
  (void)ready;
  FuzzParticleRendererRead(data, size);
  return 0;
}
