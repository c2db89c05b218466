#pragma once
// A fresh object model per case (its class initialisation makes the particle update list and
// fills the loop's hooks), a settable frame clock for the hooks, and helpers that make systems.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/TestSupport/ObjectTeardown.h"

inline float g_ParticleTestDeltaTime = 0.0f;

// A system that emits only what its bursts give.
inline ParticleSystem* BurstSystem(ParticleSystem* system, uint32_t seed,
                                   std::initializer_list<std::pair<float, int>> bursts) {
  system->GetMainSettings().randomSeed = seed;
  EmissionModule& emission = system->GetEmissionModule();
  emission.rate.scalar = 0.0f;
  emission.m_BurstCount = 0;
  for (auto [time, count] : bursts) {
    emission.time[emission.m_BurstCount] = time;
    emission.cnt[emission.m_BurstCount] = emission.cntmax[emission.m_BurstCount] = uint16_t(count);
    ++emission.m_BurstCount;
  }
  emission.CheckConsistency();
  return system;
}

/// A component that records the "OnParticleCollision" messages its game object receives: the
/// argument's game object, in order.
class ParticleCollisionRecorder : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(ParticleCollisionRecorder, Component, 1101)

 public:
  ParticleCollisionRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
  static void Handle(Object* receiver, int32_t, MessageData& data) {
    static_cast<ParticleCollisionRecorder*>(receiver)->received.push_back(
        static_cast<GameObject*>(data.data.objectValue));
  }
  static void RegisterHandlers() {
    RegisterMessageCallback(kClassID, kOnParticleCollision, &Handle, kOnParticleCollision.parameterType);
  }
  std::vector<GameObject*> received;
};

/// A game object with a recorder, returned with it.
inline ParticleCollisionRecorder* AddCollisionRecorder(GameObject& go) {
  return static_cast<ParticleCollisionRecorder*>(
      AddComponentByClass(go, ParticleCollisionRecorder::kClassID, nullptr, nullptr));
}

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Class callbacks are forgotten by each case's cleanup: the test class registers anew.
    RegisterClassCallbacks(
        ParticleCollisionRecorder::kClassID, [] { RegisterClassTypeInfo<ParticleCollisionRecorder>(); },
        &ParticleCollisionRecorder::RegisterHandlers, nullptr, nullptr);
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    ResetAutoRandomSeed();
    g_ParticleTestDeltaTime = 0.0f;
    SetParticleFrameClock(+[] { return g_ParticleTestDeltaTime; });
  }
  void TearDown() override {
    ParticleSystem::WaitForUpdateJobs();
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
    SetParticleFrameClock(nullptr);
    SetParticleJobQueue(nullptr);
  }
  /// A system on a new object at `position`, settings as constructed.
  static ParticleSystem* MakeSystem(const Vector3f& position = Vector3f(0, 0, 0)) {
    GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    return static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
  }
  /// Rate 0 and the given bursts, seed, and shape; reloaded so that seeds and tables apply.
  static void Load(ParticleSystem& system) { system.OnLoadComplete(1); }
  /// One frame through both hooks with the given delta time.
  static void Frame(float dt) {
    g_ParticleTestDeltaTime = dt;
    GetPlayerLoopHooks().particlesBeginUpdate();
    GetPlayerLoopHooks().particlesEndUpdate();
  }
};
