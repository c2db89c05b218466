/*
 * Keeps the list of systems to update and steps them once a frame in two halves. BeginUpdateAll
 * prepares each system on the calling thread and submits one job per system. EndUpdateAll waits
 * for the jobs, runs EndUpdate on the listed systems, sends collision messages and drops systems
 * that have stopped emitting and run empty. Jobs of systems with an enabled collision module form
 * their own batch, which is finished before the begin half returns, while the other batch may run
 * on until WaitForUpdateJobs. The list, both batch tokens, the running flag and the device fence
 * live in one manager that exists from InitializeClass to CleanupClass. What BeginUpdate acquires
 * for a job is released in EndUpdate, so the two must stay paired.
 */
#include "Runtime/Particles/ParticleSystemUpdate.h"

#include <algorithm>
#include <array>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleWindSources.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace {

// Up to 124 systems the batch entries are built in stack arrays; the 125th moves both arrays to
// temporary heap memory.
constexpr int32_t kStackEntries = 124;
constexpr int32_t kSortLimit = 64;

struct ParticleSystemManager {
  ParticleSystemManager() : systems(kMemDynamicArray) { systems.reserve(32); }
  dynamic_array<ParticleSystem*> systems;
  // Waited for inside BeginUpdateAll itself, so unlike `token` it is not left pending between the
  // two halves of a frame.
  JobCompletionToken collisionToken;
  JobCompletionToken token;
  // Cleared only after the listed systems have run EndUpdate, so of several waits in one frame
  // just the first ends the updates.
  bool jobsRunning = false;
  /// The CPU fence of the last geometry batch (0: none to wait for).
  uint32_t deviceFence = 0;
};

ParticleSystemManager* s_Manager = nullptr;

// Without a time manager the delta is 0, which makes BeginUpdateAll skip the frame.
float TimeManagerDeltaTime() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetDeltaTime() : 0.0f;
}
ParticleFrameClock s_Clock = &TimeManagerDeltaTime;

class ParticlesModule final : public IParticleSystem {
 public:
  void WaitForUpdateJobs() override { ParticleSystem::WaitForUpdateJobs(); }
};
ParticlesModule* s_Module = nullptr;

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<ParticleSystem*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
// Mesh notifications only mark the shape's tables stale: the system's job may be reading them.
// They are rebuilt in BeginUpdate, after that job has been waited for.
void HandleMeshDeleted(Object* receiver, int32_t, MessageData&) {
  static_cast<ParticleSystem*>(receiver)->GetShapeModule().MarkMeshStale(true);
}
void HandleMeshModified(Object* receiver, int32_t, MessageData&) {
  static_cast<ParticleSystem*>(receiver)->GetShapeModule().MarkMeshStale(false);
}

// Runs both halves back to back, so the jobs this pass starts are finished when the hook returns.
void SceneLoadedHook(int32_t, AwakeFromLoadQueue&, int32_t) {
  ParticleSystem::BeginUpdateAll();
  ParticleSystem::EndUpdateAll();
}

void CreateParticlesModule() {
  if (!s_Module) s_Module = new ParticlesModule;
  SetParticleSystemInterface(s_Module);
}
// The interface is cleared only while it still points at this module, so another implementation
// installed in the meantime stays in place.
void DestroyParticlesModule() {
  if (GetParticleSystemInterface() == s_Module) SetParticleSystemInterface(nullptr);
  delete s_Module;
  s_Module = nullptr;
}

JobQueue* s_Queue = nullptr;

// An empty batch leaves the token as it was, and WaitFor returns at once on an empty token.
void SubmitBatch(JobCompletionToken& token, JobBatchEntry* entries, int32_t count, int flags) {
  if (count == 0) return;
  if (s_Queue)
    s_Queue->SubmitJobBatch(token, entries, count, flags);
  else
    SubmitJobBatch(token, entries, count, flags);
}

void WaitFor(JobCompletionToken& token) {
  if (token.IsEmpty()) return;
  if (s_Queue)
    s_Queue->WaitForJobCompletion(token);
  else
    WaitForJobCompletion(token);
  // Resetting makes a repeated wait on the same token return immediately.
  token.Reset();
}

}  // namespace

// Submitting and waiting both read s_Queue at the time of the call, so the queue may only change
// while no batch is pending; otherwise a token would be waited for on a queue that did not issue
// it.
void SetParticleJobQueue(JobQueue* queue) { s_Queue = queue; }

void SetParticleFrameClock(ParticleFrameClock clock) { s_Clock = clock ? clock : &TimeManagerDeltaTime; }

void ParticlesBeginUpdateHook() { ParticleSystem::BeginUpdateAll(); }
void ParticlesEndUpdateHook() { ParticleSystem::EndUpdateAll(); }

int32_t GetParticleSystemListCount() { return s_Manager ? int32_t(s_Manager->systems.size()) : 0; }
ParticleSystem* GetParticleSystemListEntry(int32_t index) { return s_Manager->systems[size_t(index)]; }
bool AreParticleUpdateJobsRunning() { return s_Manager && s_Manager->jobsRunning; }

void OrderParticleUpdateEntries(JobBatchEntry* entries, int32_t count) {
  if (count > kSortLimit) return;
  std::sort(entries, entries + count, [](const JobBatchEntry& a, const JobBatchEntry& b) {
    return static_cast<ParticleSystem*>(a.userData)->GetParticleCount() >
           static_cast<ParticleSystem*>(b.userData)->GetParticleCount();
  });
}

void RegisterParticlesModule() {
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  lists.initialize.Register(&CreateParticlesModule);
  lists.cleanup.Register(&DestroyParticlesModule);
}

void ParticleSystem::InitializeClass() {
  if (!s_Manager) s_Manager = new ParticleSystemManager;
  RegisterMessageCallback(kParticleSystemClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kParticleSystemClassID, kOnDidModifyMeshDelete, &HandleMeshDeleted, kMessageParameterNone);
  RegisterMessageCallback(kParticleSystemClassID, kOnDidModifyMesh, &HandleMeshModified, kMessageParameterNone);
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.particlesBeginUpdate = &ParticlesBeginUpdateHook;
  hooks.particlesEndUpdate = &ParticlesEndUpdateHook;
  GetEngineCallbackLists().sceneLoadedAfterAwake.Register(&SceneLoadedHook);
  AddRendererVisibilityHook(kRendererTypeParticles, &ParticleSystem::PrepareRenderersForCamera);
}

// The jobs use raw system pointers and the manager's tokens, so both batches are waited for before
// the manager is deleted.
void ParticleSystem::CleanupClass() {
  if (s_Manager) {
    WaitFor(s_Manager->collisionToken);
    WaitFor(s_Manager->token);
    // Systems can outlive the manager. An index of -1 marks them as unlisted, so none keeps a
    // position in a list that is gone.
    for (ParticleSystem* system : s_Manager->systems) system->SetManagerIndex(-1);
  }
  delete s_Manager;
  s_Manager = nullptr;
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  if (hooks.particlesBeginUpdate == &ParticlesBeginUpdateHook) hooks.particlesBeginUpdate = nullptr;
  if (hooks.particlesEndUpdate == &ParticlesEndUpdateHook) hooks.particlesEndUpdate = nullptr;
  GetEngineCallbackLists().sceneLoadedAfterAwake.Unregister(&SceneLoadedHook);
  RemoveRendererVisibilityHook(kRendererTypeParticles, &ParticleSystem::PrepareRenderersForCamera);
}

void ParticleSystem::SetDeviceFence(uint32_t fence) {
  if (s_Manager) s_Manager->deviceFence = fence;
}

void ParticleSystem::WaitForDeviceFence() {
  if (!s_Manager || s_Manager->deviceFence == 0) return;
  // The geometry jobs of the last batch may still read and sort the storages.
  if (GfxDevice* device = GetMainGfxDevice()) device->WaitOnCpuFence(s_Manager->deviceFence);
  // Zeroed so that one fence is waited for once; later calls return early until SetDeviceFence
  // stores a new one.
  s_Manager->deviceFence = 0;
}

// The index doubles as the membership flag: -1 means unlisted, so adding a system twice does
// nothing.
void ParticleSystem::AddToManager() {
  if (!s_Manager || m_ManagerIndex != -1) return;
  dynamic_array<ParticleSystem*>& systems = s_Manager->systems;
  if (systems.size() == systems.capacity()) systems.reserve(systems.empty() ? 1 : systems.size() * 2);
  m_ManagerIndex = int32_t(systems.size());
  systems.push_back(this);
  // Reserves for the smallest of the particle limit, the estimate and 50000. A limit of 1000 with
  // an estimate of 200 reserves 200; a limit of 100000 with an estimate of 80000 reserves 50000.
  const int32_t limit = std::min(m_InitialModule->maxNumParticles, std::min(EstimateMaxParticles(), 50000));
  if (limit > 0) m_Particles->Reserve(size_t(limit));
}

// Removes in constant time by moving the last entry into the gap, so list order is not kept:
// removing B from A, B, C, D leaves A, D, C.
void ParticleSystem::RemoveFromManager() {
  if (!s_Manager || m_ManagerIndex < 0) return;
  dynamic_array<ParticleSystem*>& systems = s_Manager->systems;
  ParticleSystem* last = systems.back();
  systems[size_t(m_ManagerIndex)] = last;
  last->m_ManagerIndex = m_ManagerIndex;
  systems.pop_back();
  // Has to come last: when this system is itself the last entry, the line that re-indexes `last`
  // has just written the old index back.
  m_ManagerIndex = -1;
}

void ParticleSystem::BeginUpdate(bool fixedStep, float dt) {
  ParticleSystemRuntimeState& state = *m_State;
  // Taken before the transform is read again below, while localToWorld still holds the previous
  // update's matrix.
  state.previousPosition = state.localToWorld.GetPosition();
  if (Transform* transform = GetTransform()) {
    UpdateEmitterTransform(*transform, state.localToWorld);
    InvertAffineMatrix(state.localToWorld, state.worldToLocal);
  }
  MergeStagingParticles();
  PrepareSubEmittersAndCollision(fixedStep, dt);
  CaptureRendererBoundsTerms();
  // Resolving must precede acquiring, so that the triangle table and the vertex data held for the
  // job come from the same mesh.
  if (m_ShapeModule.IsMeshStale()) m_ShapeModule.ResolveMesh();
  // The flag records that this system has a hold, so repeated begins do not stack holds and
  // EndUpdate gives back exactly one.
  if (!m_HoldsShapeMeshData && m_ShapeModule.enabled)
    m_HoldsShapeMeshData = m_ShapeModule.AcquireMeshData(state.worldToLocal);
  // The wind sources are read here on the main thread, not in the job: scripts' late update may
  // move or destroy them while the jobs run.
  if (m_ExternalForcesModule->enabled) {
    AllocateWindSnapshots(*m_MainSettings, state);
    CaptureWindSources(*m_MainSettings, state);
  }
}

void ParticleSystem::EndUpdate() {
  FinishSubEmittersAndCollision();
  FreeWindSnapshots(*m_State);
  if (m_HoldsShapeMeshData) m_ShapeModule.ReleaseMeshData();
  m_HoldsShapeMeshData = false;
  // Merges again, because particles may have been staged since the merge in BeginUpdate.
  MergeStagingParticles();
  PushBoundsToRenderer();
  if (m_State->scalingModeChanged) {
    // Cleared before the notification, so a change that a receiver makes during the callback is
    // kept for the next update.
    m_State->scalingModeChanged = false;
    if (Transform* transform = GetTransform()) transform->NotifyTransformChanged(8);
  }
}

// Runs the whole update on the calling thread. Event queueing is switched off here, whereas
// BeginUpdateAll switches it on for the systems it hands to jobs.
void ParticleSystem::UpdateImmediate(bool fixedStep, bool procedural, float dt) {
  m_State->queueSubEmitterEvents = false;
  BeginUpdate(fixedStep, dt);
  Update(*m_Particles, fixedStep, procedural, m_CollisionRayBudget, dt);
  EndUpdate();
}

void ParticleSystem::UpdateJob(void* data) {
  auto* system = static_cast<ParticleSystem*>(data);
  // The time step comes from m_FrameDeltaTime, which BeginUpdateAll stores before it submits the
  // batch.
  system->Update(*system->m_Particles, false, false, system->m_CollisionRayBudget, system->m_FrameDeltaTime);
}

void ParticleSystem::BeginUpdateAll() {
  if (!s_Manager) return;
  const float dt = s_Clock();
  // A zero step prepares nothing and leaves jobsRunning false, so the matching EndUpdateAll does
  // not call EndUpdate either.
  if (dt == 0.0f) return;
  WaitForDeviceFence();
  dynamic_array<ParticleSystem*>& systems = s_Manager->systems;
  for (size_t i = 0; i < systems.size();) {
    ParticleSystem* system = systems[i];
    GameObject* go = system->GetGameObjectPtr();
    if (go && go->IsActive()) {
      system->m_State->queueSubEmitterEvents = true;
      system->BeginUpdate(false, dt);
      ++i;
    } else {
      // The index stays put because removal moves the last system into this slot. With A, B, C and
      // A inactive the list becomes C, B, and C is looked at next.
      system->RemoveFromManager();
    }
  }
  s_Manager->jobsRunning = true;
  UpdateCollisionRayBudgets(systems.data(), systems.size());
  const int32_t count = int32_t(systems.size());
  std::array<JobBatchEntry, kStackEntries> stackCollision, stackOther;
  dynamic_array<JobBatchEntry> heapCollision(kMemTempAlloc), heapOther(kMemTempAlloc);
  JobBatchEntry* collision = stackCollision.data();
  JobBatchEntry* other = stackOther.data();
  if (count > kStackEntries) {
    // Each array has room for all systems, since either batch may end up with every one of them.
    heapCollision.resize_uninitialized(size_t(count));
    heapOther.resize_uninitialized(size_t(count));
    collision = heapCollision.data();
    other = heapOther.data();
  }
  int32_t collisionCount = 0, otherCount = 0;
  for (ParticleSystem* system : systems) {
    system->m_FrameDeltaTime = dt;
    const JobBatchEntry entry{&ParticleSystem::UpdateJob, system};
    if (system->m_CollisionModule->enabled)
      collision[collisionCount++] = entry;
    else
      other[otherCount++] = entry;
  }
  // Sorting reads live particle counts, so it is done before submission, while no job of this
  // frame is changing them.
  OrderParticleUpdateEntries(collision, collisionCount);
  OrderParticleUpdateEntries(other, otherCount);
  SubmitBatch(s_Manager->collisionToken, collision, collisionCount, kJobImmediate);
  SubmitBatch(s_Manager->token, other, otherCount, kJobQueued);
  // Once this returns no collision job is running any more; the other batch stays pending until
  // WaitForUpdateJobs.
  WaitFor(s_Manager->collisionToken);
}

// May be called several times a frame and by callers outside the loop hooks. The device fence is
// waited for even when no jobs ran.
void ParticleSystem::WaitForUpdateJobs() {
  if (!s_Manager) return;
  if (s_Manager->jobsRunning) {
    WaitFor(s_Manager->token);
    // Whenever jobs ran this frame, every system ends its update (scratch freed, staging merged).
    for (ParticleSystem* system : s_Manager->systems) system->EndUpdate();
    s_Manager->jobsRunning = false;
  }
  WaitForDeviceFence();
}

void ParticleSystem::EndUpdateAll() {
  if (!s_Manager) return;
  WaitForUpdateJobs();
  SendAllCollisionMessages(s_Manager->systems);
  dynamic_array<ParticleSystem*>& systems = s_Manager->systems;
  for (size_t i = 0; i < systems.size();) {
    ParticleSystem* system = systems[i];
    ParticleSystemRuntimeState& state = *system->m_State;
    // A stopped system stays listed until its last particle has died, and one that is still
    // emitting stays even with no particles.
    if (system->m_Particles->Count() == 0 && state.playing && state.stopEmitting) {
      state.playing = false;
      system->RemoveFromManager();
    } else {
      ++i;
    }
  }
}

void RegisterParticleSystemClasses() {
  AddClassImplementation(MakeClassImplementation<ParticleSystem>(
      +[] { ParticleSystem::InitializeClass(); }, nullptr, +[] { ParticleSystem::CleanupClass(); }));
  RegisterParticleSystemRendererClass();
  RegisterParticlesModule();
}
