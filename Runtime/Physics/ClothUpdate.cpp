/*
 * Runs a separate physics scene for cloth, held in a file static that CreateClothScene fills and
 * ReleaseClothScene clears. Each frame Hook calls Schedule, which skins renderers into a list,
 * steps the scene and has the cloths write back, then Complete, which finishes those same
 * renderers and empties the list. The list links the two halves, so Complete has to follow
 * Schedule.
 */
#include "Runtime/Physics/ClothUpdate.h"

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysXCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

using namespace physx;

namespace {

PxScene* s_ClothScene = nullptr;
// Cloth actors listed without an allocation up to this count.
constexpr uint32_t kStackActors = 248;

float FrameDelta() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetDeltaTime() : 0.0f;
}

}  // namespace

namespace ClothUpdate {

PxScene* CreateClothScene() {
  if (s_ClothScene) return s_ClothScene;
  PxPhysics* physics = PhysicsManager::GetPhysics();
  if (!physics) return nullptr;
  PxSceneDesc desc(physics->getTolerancesScale());
  desc.filterShader = &PxDefaultSimulationFilterShader;
  desc.cpuDispatcher = &PhysXCallbacks::GetDispatcher();
  desc.flags = 0;
  s_ClothScene = physics->createScene(desc);
  if (s_ClothScene) {
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Gravity is copied once, when the scene is made; nothing here passes on a later change.
    // Without a manager the scene gets 9.81 downwards.
    const Vector3f g = manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
    s_ClothScene->setGravity(PxVec3(g.x, g.y, g.z));
  }
  return s_ClothScene;
}

PxScene* GetClothScene() { return s_ClothScene; }

void ReleaseClothScene() {
  if (!s_ClothScene) return;
  s_ClothScene->fetchResults(false);
  s_ClothScene->release();
  s_ClothScene = nullptr;
}

void Schedule(std::vector<SkinnedMeshRenderer*>& prepared) {
  const float delta = FrameDelta();
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) {
    const float old = manager->GetClothFrameTime();
    // A slow moving average: old 0.02 and delta 0.03 give 0.0198 + 0.0003 = 0.0201. Zero counts as
    // no sample yet, so the first delta is taken whole.
    manager->SetClothFrameTime(old == 0 ? delta : 0.99f * old + 0.01f * delta);
  }
  if (!s_ClothScene) return;
  SkinnedMeshRenderer::SkinAll(0, &prepared);
  if (s_ClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH) > 0)
    Step(*s_ClothScene);
  else
    ReleaseClothScene();
}

void Step(PxScene& scene) {
  const float delta = FrameDelta();
  if (IsPlayModeActive() && delta > 0)
    PhysXCallbacks::SimulateHelping(scene, delta, PhysXCallbacks::GetClothCompletion());
  // Blocks until the step has ended, because the write-back below reads its results. Outside play
  // mode or with a zero delta no step is started, yet the cloths still write back.
  scene.fetchResults(true);
  const uint32_t count = scene.getNbActors(PxActorTypeSelectionFlag::eCLOTH);
  PxActor* stackActors[kStackActors];
  dynamic_array<PxActor*> heapActors(kMemTempAlloc);
  PxActor** actors = stackActors;
  if (count > kStackActors) {
    heapActors.resize_uninitialized(count);
    actors = heapActors.data();
  }
  const uint32_t listed = scene.getActors(PxActorTypeSelectionFlag::eCLOTH, actors, count, 0);
  for (uint32_t i = 0; i < listed; ++i)
    if (auto* cloth = static_cast<Cloth*>(actors[i]->userData)) cloth->WriteBack();
}

void Complete(std::vector<SkinnedMeshRenderer*>& prepared) {
  SkinnedMeshRenderer::FinishClothSkins(prepared);
  prepared.clear();
}

// The list is static so that its storage is reused from frame to frame.
void Hook() {
  static std::vector<SkinnedMeshRenderer*> s_Prepared;
  Schedule(s_Prepared);
  Complete(s_Prepared);
}

}  // namespace ClothUpdate
