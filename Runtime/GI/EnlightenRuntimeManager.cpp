/*
 * Creates one GI manager for the process and builds, configures and tears down the kit's update
 * manager inside it. A static registration starts the manager together with the kit's allocator,
 * and the same pair of functions connects it to the player loop, camera and shutdown callbacks and
 * disconnects it again. RecreateUpdateManager makes the worker side from the lightmap settings and
 * refills it from the data store. Until that has succeeded m_UpdateManager is null, so the methods
 * here test it first. Teardown depends on its order: systems leave the kit, the worker stops, and
 * only then is memory freed.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GI/GITexturePreview.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {

EnlightenRuntimeManager* s_Manager = nullptr;
Geo::AnsiAllocator* s_KitAllocator = nullptr;

void CreateAtStartup(void*) { CreateEnlightenRuntimeManager(); }

// After a standalone camera render: the GI texture preview's chance to draw.
void PreviewAfterCameraRender(Camera& /*camera*/, uint32_t flags) {
  if ((flags & 1u) && IsEnlightenActive()) UpdateGITexturePreviewIfDue(*GetEnlightenManagerInstance());
}
// The shutdown list normally destroyed the manager already; a process that never ran it
// (no player shutdown) still gets its workers joined and its memory back here.
void DestroyAtCleanup(void*) {
  // Either pointer left over means that the destroy function has not finished its work; after a
  // normal shutdown both are null and nothing runs twice.
  if (s_Manager || s_KitAllocator) DestroyEnlightenRuntimeManager();
}
StartupCallbackRegistration s_Registration(&CreateAtStartup, &DestroyAtCleanup, 0);

}  // namespace

// With the default 25 percent, 8 processors give 2 workers, 6 give 1.5 and so 1, and 2 give 0.5,
// which truncates to 0 and is raised to 1.
int32_t ComputeEnlightenWorkerThreadCount(int32_t processorCount) {
  const LightmapSettings* settings = GetLightmapSettings();
  const int32_t percentage = settings ? settings->m_RuntimeCPUUsage : 25;
  float fraction = float(percentage) / 100.0f;
  fraction = std::min(std::max(fraction, 0.0f), 1.0f);
  int32_t count = int32_t(float(processorCount) * fraction);
  count = std::min(count, processorCount);
  return std::max(count, 1);
}

// --- the manager ---------------------------------------------------------------------------------

// The processors this process may run on, as the job system counts them: a worker for one it may
// not use only adds hand-offs.
EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(QueryUsableProcessorCount()) {}

// The light probes lose their output first, because the records belong to this object. ReleaseAll
// comes next while the update manager still exists, since it queues removals and waits for them.
// The environment buffer and falloff table are freed only after the worker has stopped.
EnlightenRuntimeManager::~EnlightenRuntimeManager() {
  if (LightProbes* probes = GetLightProbes()) probes->SetRealtimeProbeOutput(nullptr, 0);
  ReleaseAll();
  if (m_UpdateManager) {
    m_UpdateManager->StopWorker();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
  }
  FreeMemory(m_EnvironmentBuffer, kMemGI);
  m_EnvironmentBuffer = nullptr;
  delete[] m_LightFalloffTable;
  m_LightFalloffTable = nullptr;
  m_DataStore.RemoveAll();
}

Hash128 EnlightenRuntimeManager::GetSystemDataKey(const Hash128& systemId) const {
  auto it = m_SystemDataKeys.find(systemId);
  return it == m_SystemDataKeys.end() ? Hash128() : it->second;
}

void EnlightenRuntimeManager::WaitForWorker() {
  if (m_UpdateManager) m_UpdateManager->WaitForWorker();
}

// Empties the manager but keeps m_UpdateManager, so it can be filled again. The pending albedo
// lists go too, as they name systems that have just been released.
void EnlightenRuntimeManager::ReleaseAll() {
  RemoveAllSystemsAndProbeSets(true);
  if (m_UpdateManager) m_UpdateManager->FlushAndCommit();
  m_PendingAlbedoRenders.clear();
  m_PendingAlbedoUploads.clear();
  // The released systems leave the kit with the commands just queued; their atlas users are
  // given back once those ran.
  WaitForWorker();
  ReleaseAllAtlases();
  m_Lights.Clear();
  m_EnvironmentKey = Hash128();
}

// Systems are removed without release, so their data stay in the store and SyncWithLoadedData can
// add them to the new manager. The light set and environment key are reset because they describe
// what the discarded manager held.
void EnlightenRuntimeManager::RecreateUpdateManager() {
  RemoveAllSystemsAndProbeSets(false);
  if (m_UpdateManager) {
    m_UpdateManager->WaitForWorker();
    m_UpdateManager->StopWorker();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
  }
  m_Lights.Clear();
  m_EnvironmentKey = Hash128();
  m_WorkerThreadCount = ComputeEnlightenWorkerThreadCount(m_ProcessorCount);

  Enlighten::UpdateManagerProperties properties;
  properties.m_GpuTextureAllocator = &m_TextureAllocator;
  properties.m_IrradianceOutputFormat = 6;
  properties.m_CubemapOutputFormat = 6;
  properties.m_OutputFormatByteOrder = 1;
  properties.m_SolveType = 1;
  properties.m_Count = 4;
  properties.m_ThreadGroup = NewWithLabel<HLRTThreadGroup>(kMemGI, m_WorkerThreadCount);
  properties.m_WorkerThreadAffinity = -1;
  m_UpdateManager = HLRTManager::Create(properties, this);
  // On failure the thread group is released here and m_UpdateManager stays null, which leaves the
  // systems out of the kit until another call succeeds.
  if (!m_UpdateManager) {
    properties.m_ThreadGroup->Release();
    return;
  }
  // Forced, because the stored values may already equal the settings, and the new manager would
  // then receive none.
  UpdateWorkerProperties(true);
  SyncWithLoadedData(CollectProbeSetIndex(GetLightProbes()));
}

// The values are stored even without an update manager, so a later unforced call with the same
// settings returns early. Missing settings count as a scale and threshold of 1.
void EnlightenRuntimeManager::UpdateWorkerProperties(bool force) {
  LightmapSettings* settings = GetLightmapSettings();
  const float bounce = settings ? settings->m_GISettings.m_BounceScale : 1.0f;
  const float indirect = settings ? settings->m_GISettings.m_IndirectOutputScale : 1.0f;
  const float temporal = settings ? settings->m_GISettings.m_TemporalCoherenceThreshold : 1.0f;
  Enlighten::UpdateManagerWorkerProperties& stored = m_WorkerProperties;
  if (!force && stored.m_BounceScale == bounce && stored.m_IndirectOutputScale == indirect &&
      stored.m_TemporalCoherenceThreshold == temporal && stored.m_MaxQueuedUpdates == 2)
    return;
  stored.m_Field5 = 0.2f;
  stored.m_BounceScale = bounce;
  stored.m_IndirectOutputScale = indirect;
  stored.m_TemporalCoherenceThreshold = temporal;
  stored.m_MaxQueuedUpdates = 2;
  if (!m_UpdateManager) return;
  m_UpdateManager->SetWorkerProperties(stored);
  m_UpdateManager->RequestUpdate(-1);
}

// --- the module ----------------------------------------------------------------------------------

void CreateEnlightenRuntimeManager() {
  if (s_Manager) return;
  s_KitAllocator = NewWithLabel<Geo::AnsiAllocator>(kMemGI);
  // Installed before the manager is constructed and removed after it is deleted, so that kit
  // memory is requested and returned through the same allocator.
  Geo::SetMemoryAllocator(s_KitAllocator);
  s_Manager = NewWithLabel<EnlightenRuntimeManager>(kMemGI);
  SetEnlightenInterface(s_Manager);
  GetEngineCallbackLists().beforeCleanupAllObjects.Register(&DestroyEnlightenRuntimeManager);
  GetPlayerLoopHooks().globalIlluminationUpdate = &EnlightenUpdateHook;
  GetEngineCallbackLists().cameraRendered.Register(&PreviewAfterCameraRender);
}

// The interface, callbacks and hook go first, so the engine cannot reach the manager through them
// while it is being deleted. The interface, hook and kit allocator are cleared only if they are
// still the ones set here.
void DestroyEnlightenRuntimeManager() {
  if (GetEnlightenInterface() == s_Manager) SetEnlightenInterface(nullptr);
  GetEngineCallbackLists().beforeCleanupAllObjects.Unregister(&DestroyEnlightenRuntimeManager);
  GetEngineCallbackLists().cameraRendered.Unregister(&PreviewAfterCameraRender);
  if (GetPlayerLoopHooks().globalIlluminationUpdate == &EnlightenUpdateHook)
    GetPlayerLoopHooks().globalIlluminationUpdate = nullptr;
  if (s_Manager) {
    DeleteWithLabel(s_Manager, kMemGI);
    s_Manager = nullptr;
  }
  if (Geo::GetMemoryAllocator() == s_KitAllocator) Geo::SetMemoryAllocator(nullptr);
  DeleteWithLabel(s_KitAllocator, kMemGI);
  s_KitAllocator = nullptr;
}

void EnlightenUpdateHook() {
  if (s_Manager) s_Manager->Update();
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return s_Manager; }
bool HasEnlightenRuntimeManager() { return s_Manager != nullptr; }

void RegisterEnlightenRuntimeModule() {}
