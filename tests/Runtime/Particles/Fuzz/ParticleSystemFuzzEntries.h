#pragma once
// The particle system's reads as a fuzz entry: the first byte picks the plain, swapped or safe
// read (through the tree of a fresh system) of the rest; a system that survives the read plays
// for three frames through the loop's hooks. Needs the object model and the particle class; the
// system is made and destroyed on a fresh object each time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "tests/Runtime/Particles/Fuzz/ParticleFuzzRead.h"

inline bool FuzzParticleSystemRead(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  GameObject* go = MakeGameObjectWithComponents("Fuzz", "Transform", nullptr);
  auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
  if (system) {
    const std::vector<uint8_t> bytes(data + 1, data + size);
    FuzzReadParticleComponent(*system, kParticleSystemClassID, data[0], bytes);
    // The harness bounds what three frames may cost; the reads themselves are not bounded.
    InitialModule& initial = system->GetInitialModule();
    initial.maxNumParticles = std::min(initial.maxNumParticles, 2000);
    ParticleSystemMainSettings& settings = system->GetMainSettings();
    settings.speed = std::min(settings.speed, 10.0f);
    settings.lengthInSec = std::max(settings.lengthInSec, 0.1f);
    system->OnLoadComplete(1);
    SetParticleFrameClock(+[] { return 1.0f / 30.0f; });
    for (int frame = 0; frame < 3; ++frame) {
      ParticlesBeginUpdateHook();
      ParticlesEndUpdateHook();
    }
    SetParticleFrameClock(nullptr);
  }
  DestroyObjectChecked(go, false);
  return true;
}
