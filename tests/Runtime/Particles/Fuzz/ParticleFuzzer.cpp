// libFuzzer targets over the particle fuzz entries (ParticleSystemFuzzEntries.h and
// ParticleRendererFuzzEntries.h), one program per entry (VELTO_PARTICLE_FUZZ_ENTRY names it), with
// the player's classes, the particle classes and a null device brought up once. Built with
// -DVELTO_FUZZ=ON and clang; run one on its corpus folder beside this file, for example:
//   build-fuzz/tests/Runtime/Particles/velto_particle_renderer_fuzzer
//   tests/Runtime/Particles/Fuzz/particle_renderer_corpus
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Particles/Fuzz/ParticleRendererFuzzEntries.h"
#include "tests/Runtime/Particles/Fuzz/ParticleSystemFuzzEntries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterParticleSystemClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  SetMainGfxDevice(CreateGfxDeviceNull());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VELTO_PARTICLE_FUZZ_ENTRY(data, size);
  return 0;
}
