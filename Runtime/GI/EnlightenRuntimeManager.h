#pragma once
// The real-time global-illumination module: one EnlightenRuntimeManager per process, created by
// a start-up callback, registered as the engine's GI interface, run once a frame from the
// player loop's GI hook and destroyed by the shutdown list that runs before all objects are
// destroyed. It owns the kit's update manager (HLRTManager with its worker threads), the store
// of loaded GI data, the live kit systems and probe sets, the atlas records, the probe output
// and the worker properties derived from the scene's GI settings. Main thread only; the kit's
// threads run the solve, and the manager waits for them to be idle before it frees or resizes
// anything they read.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/Enlighten/EnlightenUpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/GI/EnlightenModule.h"
#include "Runtime/GI/GIOutputTextures.h"
#include "Runtime/GI/Hash128Set.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"

class HLRTManager;

/// A light known to the kit (by its kit id).
struct GILightEntry {
  Hash128 id;
  Hash128 key;
  friend bool operator<(const GILightEntry& a, const GILightEntry& b) { return a.id < b.id; }
};

/// The probe output of one light probe: red, green, blue, four terms each.
struct GIProbeOutputRecord {
  float values[12];
};

/// Worker threads for a processor count: m_RuntimeCPUUsage percent of them (25 without
/// lightmap settings), clamped to 0..100 percent, truncated, at least 1.
int32_t ComputeEnlightenWorkerThreadCount(int32_t processorCount);

class EnlightenRuntimeManager : public IEnlighten, public IAtlasOutputSource {
 public:
  EnlightenRuntimeManager();
  ~EnlightenRuntimeManager() override;
  EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
  EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

  // --- IEnlighten -----------------------------------------------------------------------------
  bool UpdateRendererEmission(Object& renderer, const Vector4f& color) override;
  bool RequestRendererAlbedoUpdate(int32_t rendererInstanceId) override;
  void OnSceneLoaded(int32_t sceneHandle) override;
  void UpdateSceneGIData(const char* dataFolder) override;
  void RequestAllAlbedoUpdates() override;

  // --- atlas outputs ---------------------------------------------------------------------------
  void* AcquireAtlasOutput(const Hash128& systemId, AtlasRecord*& record, int32_t outputIndex) override;
  int32_t GetAtlasRowBytes(const Hash128& systemId) override;
  /// Where atlas outputs come from until the atlas textures are the manager's own (null: none).
  void SetAtlasOutputSource(IAtlasOutputSource* source) { m_AtlasOutputSource = source; }

  // --- life -----------------------------------------------------------------------------------------
  /// The frame update: the kit's worker count follows the settings, a busy kit skips the frame,
  /// the worker properties are sent when they changed, then one kit update is queued.
  void Update();
  void RecreateUpdateManager();
  void UpdateWorkerProperties(bool force);
  void ReleaseAll();
  /// Takes every system and probe set out of the kit; with release their data leave the store.
  void RemoveAllSystemsAndProbeSets(bool release);
  /// The data hash of a live system or probe set, or 0, 0.
  Hash128 GetSystemDataKey(const Hash128& systemId) const;

  /// Records a system the kit was given (queued for adding) under its id and data hash.
  void AddLiveSystem(const Hash128& systemId, const Hash128& dataHash, AtlasedSystem* system);
  void AddLiveProbeSet(const Hash128& probeSetId, const Hash128& dataHash, Enlighten::BaseProbeSet* probeSet);

  /// Adds back what the store holds after the update manager was rebuilt (the scene load
  /// pass installs it; nothing without one).
  using SyncWithLoadedDataFunction = void (*)(EnlightenRuntimeManager& manager);
  void SetSyncWithLoadedData(SyncWithLoadedDataFunction sync) { m_SyncWithLoadedData = sync; }

  HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
  RadiosityDataManager& GetDataStore() { return m_DataStore; }
  const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
  int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
  int32_t GetProcessorCount() const { return m_ProcessorCount; }
  uint64_t GetUpdateCount() const { return m_UpdateCount; }
  int32_t GetOutputVersion() const { return m_OutputVersion; }
  const std::map<Hash128, AtlasedSystem*>& GetSystems() const { return m_Systems; }
  const std::map<Hash128, Enlighten::BaseProbeSet*>& GetProbeSets() const { return m_ProbeSets; }
  std::map<Hash128, AtlasRecord*>& GetAtlases() { return m_Atlases; }
  BasicHash128Set<std::pair<Hash128, Hash128>>& GetLiveSystems() { return m_LiveSystems; }
  BasicHash128Set<std::pair<Hash128, Hash128>>& GetLiveProbeSets() { return m_LiveProbeSets; }
  std::set<GILightEntry>& GetLights() { return m_Lights; }
  const Hash128& GetEnvironmentKey() const { return m_EnvironmentKey; }
  void SetEnvironmentKey(const Hash128& key) { m_EnvironmentKey = key; }
  const Hash128& GetEnvironmentId() const { return m_EnvironmentId; }
  /// Destroys every atlas record's textures and frees the records.
  void ReleaseAllAtlases();

 private:
  std::vector<Hash128> m_PendingAlbedoRenders;
  std::vector<Hash128> m_PendingAlbedoUploads;
  int32_t m_AlbedoVersion = 0;
  int32_t m_OutputVersion = 0;
  RadiosityDataManager m_DataStore;
  int32_t m_WorkerThreadCount = 1;
  HLRTManager* m_UpdateManager = nullptr;
  Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
  VeltoGPUTextureAllocator m_TextureAllocator;
  std::map<Hash128, Hash128> m_SystemDataKeys;
  std::map<Hash128, AtlasedSystem*> m_Systems;
  std::map<Hash128, AtlasRecord*> m_Atlases;
  std::set<GILightEntry> m_Lights;
  std::map<Hash128, Enlighten::BaseProbeSet*> m_ProbeSets;
  dynamic_array<GIProbeOutputRecord> m_ProbeOutput = dynamic_array<GIProbeOutputRecord>(kMemDynamicArray);
  BasicHash128Set<std::pair<Hash128, Hash128>> m_LiveSystems;
  BasicHash128Set<std::pair<Hash128, Hash128>> m_LiveProbeSets;
  Hash128 m_EnvironmentKey;
  int32_t m_EnvironmentResolution = 8;
  float* m_EnvironmentBuffer = nullptr;
  int32_t m_EnvironmentBufferSize = 0;
  Hash128 m_EnvironmentId = Hash128(0, 8);
  uint64_t m_UpdateCount = 0;
  int32_t m_ProcessorCount;
  float* m_LightFalloffTable = nullptr;

  IAtlasOutputSource* m_AtlasOutputSource = nullptr;
  SyncWithLoadedDataFunction m_SyncWithLoadedData = nullptr;
};

