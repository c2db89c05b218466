#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {

EnlightenRuntimeManager* s_Manager = nullptr;
Geo::AnsiAllocator* s_KitAllocator = nullptr;

void CreateAtStartup(void*) { CreateEnlightenRuntimeManager(); }
// The shutdown list normally destroyed the manager already; a process that never ran it
// (no player shutdown) still gets its workers joined and its memory back here.
void DestroyAtCleanup(void*) {
  if (s_Manager || s_KitAllocator) DestroyEnlightenRuntimeManager();
}
StartupCallbackRegistration s_Registration(&CreateAtStartup, &DestroyAtCleanup, 0);

}  // namespace

int32_t ComputeEnlightenWorkerThreadCount(int32_t processorCount) {
  const LightmapSettings* settings = GetLightmapSettings();
  const int32_t percentage = settings ? settings->m_RuntimeCPUUsage : 25;
  float fraction = float(percentage) / 100.0f;
  fraction = std::min(std::max(fraction, 0.0f), 1.0f);
  int32_t count = int32_t(float(processorCount) * fraction);
  count = std::min(count, processorCount);
  return std::max(count, 1);
}

// ---- the manager ----------------------------------------------------------------------------

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(::GetProcessorCount()) {}

EnlightenRuntimeManager::~EnlightenRuntimeManager() {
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

// The scene load pass, the frame's inputs and the albedo requests are the scene-sync and
// frame-input steps of the module; until they are in, these answer as a manager with
// nothing to do.
bool EnlightenRuntimeManager::UpdateRendererEmission(Object& /*renderer*/, const Vector4f& /*color*/) { return false; }
bool EnlightenRuntimeManager::RequestRendererAlbedoUpdate(int32_t /*rendererInstanceId*/) { return false; }
void EnlightenRuntimeManager::OnSceneLoaded(int32_t /*sceneHandle*/) {}
void EnlightenRuntimeManager::UpdateSceneGIData(const char* /*dataFolder*/) {}
void EnlightenRuntimeManager::RequestAllAlbedoUpdates() {}

void* EnlightenRuntimeManager::AcquireAtlasOutput(const Hash128& systemId, AtlasRecord*& record, int32_t outputIndex) {
  record = nullptr;
  return m_AtlasOutputSource ? m_AtlasOutputSource->AcquireAtlasOutput(systemId, record, outputIndex) : nullptr;
}

int32_t EnlightenRuntimeManager::GetAtlasRowBytes(const Hash128& systemId) {
  return m_AtlasOutputSource ? m_AtlasOutputSource->GetAtlasRowBytes(systemId) : 0;
}

Hash128 EnlightenRuntimeManager::GetSystemDataKey(const Hash128& systemId) const {
  auto it = m_SystemDataKeys.find(systemId);
  return it == m_SystemDataKeys.end() ? Hash128() : it->second;
}

void EnlightenRuntimeManager::AddLiveSystem(const Hash128& systemId, const Hash128& dataHash, AtlasedSystem* system) {
  m_Systems[systemId] = system;
  m_SystemDataKeys[systemId] = dataHash;
  m_LiveSystems.Append({dataHash, systemId});
}

void EnlightenRuntimeManager::AddLiveProbeSet(const Hash128& probeSetId, const Hash128& dataHash,
                                              Enlighten::BaseProbeSet* probeSet) {
  m_ProbeSets[probeSetId] = probeSet;
  m_SystemDataKeys[probeSetId] = dataHash;
  m_LiveProbeSets.Append({dataHash, probeSetId});
}

void EnlightenRuntimeManager::RemoveAllSystemsAndProbeSets(bool release) {
  if (m_UpdateManager) {
    for (const auto& entry : m_Systems) m_UpdateManager->EnqueueRemoveSystem(ToGeoGuid(entry.first));
    for (const auto& entry : m_ProbeSets) m_UpdateManager->EnqueueRemoveProbeSet(ToGeoGuid(entry.first));
    // The kit reads the data until the removals ran.
    m_UpdateManager->WaitForWorker();
  }
  m_Systems.clear();
  m_ProbeSets.clear();
  m_SystemDataKeys.clear();
  m_LiveSystems.Clear();
  m_LiveProbeSets.Clear();
  if (release) m_DataStore.RemoveAll();
}

void EnlightenRuntimeManager::ReleaseAll() {
  RemoveAllSystemsAndProbeSets(true);
  if (m_UpdateManager) m_UpdateManager->FlushAndCommit();
  m_PendingAlbedoRenders.clear();
  m_PendingAlbedoUploads.clear();
  if (m_UpdateManager) m_UpdateManager->WaitForWorker();
  ReleaseAllAtlases();
  std::set<GILightEntry>().swap(m_Lights);
  m_EnvironmentKey = Hash128();
}

void EnlightenRuntimeManager::ReleaseAllAtlases() {
  for (auto& entry : m_Atlases) {
    AtlasRecord* record = entry.second;
    if (record->useCount.load() > 0) {
      ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
    } else {
      for (int32_t id : record->textureIds)
        if (Object* texture = id ? InstanceIDToObjectIfLive(id) : nullptr) DestroyObject(texture);
    }
    DeleteWithLabel(record, kMemGI);
  }
  m_Atlases.clear();
}

void EnlightenRuntimeManager::RecreateUpdateManager() {
  RemoveAllSystemsAndProbeSets(false);
  if (m_UpdateManager) {
    m_UpdateManager->WaitForWorker();
    m_UpdateManager->StopWorker();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
  }
  std::set<GILightEntry>().swap(m_Lights);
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
  if (!m_UpdateManager) {
    properties.m_ThreadGroup->Release();
    return;
  }
  UpdateWorkerProperties(true);
  if (m_SyncWithLoadedData) m_SyncWithLoadedData(*this);
}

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

void EnlightenRuntimeManager::Update() {
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings || !settings->m_GISettings.m_EnableRealtimeLightmaps || !m_UpdateManager) return;
  if (ComputeEnlightenWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount) RecreateUpdateManager();
  if (!m_UpdateManager || m_UpdateManager->IsBusy()) return;
  UpdateWorkerProperties(false);
  m_UpdateManager->FlushAndCommit();
  ++m_UpdateCount;
}

// ---- the module -------------------------------------------------------------------------------

void CreateEnlightenRuntimeManager() {
  if (s_Manager) return;
  s_KitAllocator = NewWithLabel<Geo::AnsiAllocator>(kMemGI);
  Geo::SetMemoryAllocator(s_KitAllocator);
  s_Manager = NewWithLabel<EnlightenRuntimeManager>(kMemGI);
  SetEnlightenInterface(s_Manager);
  GetEngineCallbackLists().beforeCleanupAllObjects.Register(&DestroyEnlightenRuntimeManager);
  GetPlayerLoopHooks().globalIlluminationUpdate = &EnlightenUpdateHook;
}

void DestroyEnlightenRuntimeManager() {
  if (GetEnlightenInterface() == s_Manager) SetEnlightenInterface(nullptr);
  GetEngineCallbackLists().beforeCleanupAllObjects.Unregister(&DestroyEnlightenRuntimeManager);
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
