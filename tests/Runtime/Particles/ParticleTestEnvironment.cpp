// The class world of the particle test program: the player's classes, the skinned mesh renderer
// and the particle system, added once before the first case; each case builds the object model
// anew.
#include <gtest/gtest.h>

#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class ParticleClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterParticleSystemClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_ParticleClasses =
    ::testing::AddGlobalTestEnvironment(new ParticleClassesEnvironment);

}  // namespace
