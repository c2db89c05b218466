#pragma once
// The real-time global-illumination module: one EnlightenRuntimeManager per process, created by
// a start-up callback, registered as the engine's GI interface, run once a frame from the
// player loop's GI hook and destroyed by the shutdown list that runs before all objects are
// destroyed. It owns the kit's update manager (HLRTManager with its worker threads), the store
// of loaded GI data, the live kit systems and probe sets, the atlas records, the probe output
// and the worker properties derived from the scene's GI settings. Main thread only; the kit's
// threads run the solve, and the manager waits for them to be idle before it frees or resizes
// anything they read. The module fills the player loop's GI hook, so velto_gi links velto_player
// (which links it back for the lightmap settings).

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/Enlighten/EnlightenUpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/EnlightenModule.h"
#include "Runtime/GI/GIOutputTextures.h"
#include "Runtime/GI/Hash128Set.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"

class HLRTManager;
class Light;
class LightProbes;
class Texture2D;

/// A realtime-GI light: the hash of everything that affects its lighting (also the kit's id
/// of the light) and the light's instance id.
struct GILightEntry {
  Hash128 hash;
  int32_t instanceId = 0;
};
inline const Hash128& Hash128SetKey(const GILightEntry& entry) { return entry.hash; }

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

  // --- IEnlighten --------------------------------------------------------------------------------
  bool UpdateRendererEmission(Object& renderer, const Vector4f& color) override;
  bool RequestRendererAlbedoUpdate(int32_t rendererInstanceId) override;
  /// Loads the scene's GI folder ("<scene folder>/GI/<scene name>").
  void OnSceneLoaded(int32_t sceneHandle) override;
  /// The load pass: what the scene mapping and light probes want is loaded and the kit's
  /// systems and probe sets follow it.
  void UpdateSceneGIData(const char* dataFolder) override;
  void RequestAllAlbedoUpdates() override;

  // --- scene sync --------------------------------------------------------------------------------
  using ProbeSetIndex = std::map<Hash128, int32_t>;
  void SyncSystems(Hash128Set& wanted, bool release);
  void SyncProbeSets(Hash128Set& wanted, bool release, const ProbeSetIndex& index);
  void SyncWithLoadedData(const ProbeSetIndex& index);
  /// Takes every system and probe set out of the kit; with release their data leave the store.
  void RemoveAllSystemsAndProbeSets(bool release);
  /// Zero-filled probe records, one per probe (the worker idle first).
  void ResizeProbeOutput(int32_t count);

  // --- atlas outputs -----------------------------------------------------------------------------
  /// Main thread only (the kit asks from FlushAndCommit).
  void* AcquireAtlasOutput(const Hash128& systemId, AtlasRecord*& record, int32_t outputIndex) override;
  int32_t GetAtlasRowBytes(const Hash128& systemId) override;
  Texture2D* GetSystemAtlasTexture(const Hash128& dataHash, int32_t index);
  /// Rebuilds the realtime lightmap table; also run at the end of a frame whose commit created
  /// atlas textures or that released atlases.
  void UpdateRealtimeLightmapTable();
  /// Whether the live system of this data hash has no atlas output yet (the kit creates it at
  /// its next commit).
  bool IsAwaitingAtlasOutput(const Hash128& dataHash);
  /// Uploads the atlas textures whose flags are set; false when a solve was writing (the
  /// flags stay for the next frame).
  bool UploadUpdatedAtlasTextures();
  void ReleaseUnusedAtlases();
  /// Destroys every atlas record's textures and frees the records.
  void ReleaseAllAtlases();

  // --- frame -------------------------------------------------------------------------------------
  /// The frame update: albedo renders, environment, lights and worker properties to the
  /// kit, albedo uploads, one kit update, then the rewritten atlas textures uploaded.
  void Update();
  bool IssueAlbedoUpdate(const Hash128& systemId);
  void UpdateEnvironment();
  void UpdateLights();
  void ApplyLightChanges(const dynamic_array<GILightEntry>& added, const dynamic_array<Hash128>& removed);
  /// The kit's falloff table for point and spot lights (made on first use).
  const float* GetEnlightenLightFalloffTable();
  void RecreateUpdateManager();
  void UpdateWorkerProperties(bool force);
  void ReleaseAll();
  /// The data hash of a live system or probe set, or 0, 0.
  Hash128 GetSystemDataKey(const Hash128& systemId) const;

  // --- GI textures (preview) ---------------------------------------------------------------------
  bool GetGITextureSize(const Hash128& systemId, int32_t type, int32_t& width, int32_t& height);
  bool ReadGITexturePixels(const Hash128& systemId, int32_t type, uint8_t* rgba, int32_t count);
  Texture2D* BuildGITexture(const Hash128& systemId, int32_t type);
  Hash128 ComputeGITextureKey(const Hash128& systemId, int32_t type) const;
  int32_t GetInputLightingPointCount(const Hash128& systemId);
  bool CopyInputLighting(const Hash128& systemId, std::vector<Vector4f>& colours);

  HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
  RadiosityDataManager& GetDataStore() { return m_DataStore; }
  const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
  int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
  int32_t GetProcessorCount() const { return m_ProcessorCount; }
  uint64_t GetUpdateCount() const { return m_UpdateCount; }
  int32_t GetOutputVersion() const { return m_OutputVersion; }
  int32_t GetAlbedoVersion() const { return m_AlbedoVersion; }
  const std::map<Hash128, AtlasedSystem*>& GetSystems() const { return m_Systems; }
  const std::map<Hash128, Enlighten::BaseProbeSet*>& GetProbeSets() const { return m_ProbeSets; }
  std::map<Hash128, AtlasRecord*>& GetAtlases() { return m_Atlases; }
  BasicHash128Set<std::pair<Hash128, Hash128>>& GetLiveSystems() { return m_LiveSystems; }
  BasicHash128Set<std::pair<Hash128, Hash128>>& GetLiveProbeSets() { return m_LiveProbeSets; }
  BasicHash128Set<GILightEntry>& GetLights() { return m_Lights; }
  const dynamic_array<GIProbeOutputRecord>& GetProbeOutput() const { return m_ProbeOutput; }
  /// The copy of probeOutput the light probes read on the main thread, refreshed by the frame
  /// update from finished solves only.
  const dynamic_array<GIProbeOutputRecord>& GetPublishedProbeOutput() const { return m_PublishedProbeOutput; }
  /// Copies probeOutput for the light probes when a solve finished since the last copy and no
  /// solve is writing now (the kit's output lock taken without waiting).
  void PublishProbeOutput();
  std::vector<Hash128>& GetPendingAlbedoRenders() { return m_PendingAlbedoRenders; }
  std::vector<Hash128>& GetPendingAlbedoUploads() { return m_PendingAlbedoUploads; }
  const Hash128& GetEnvironmentKey() const { return m_EnvironmentKey; }
  void SetEnvironmentKey(const Hash128& key) { m_EnvironmentKey = key; }
  const Hash128& GetEnvironmentId() const { return m_EnvironmentId; }
  int32_t GetEnvironmentResolution() const { return m_EnvironmentResolution; }
  const float* GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }

 private:
  void ApplySystemChanges(const dynamic_array<Hash128>& added,
                          const dynamic_array<std::pair<Hash128, Hash128>>& removed);
  void ApplyProbeSetChanges(const dynamic_array<Hash128>& added,
                            const dynamic_array<std::pair<Hash128, Hash128>>& removed, const ProbeSetIndex& index);
  bool AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetIndex& index);
  /// Takes every live probe set out of the kit with the worker idle, so that none writes
  /// through an address inside probeOutput any more; the next probe-set sync adds them back.
  void DetachLiveProbeSets();
  void WaitForWorker();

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
  BasicHash128Set<GILightEntry> m_Lights;
  std::map<Hash128, Enlighten::BaseProbeSet*> m_ProbeSets;
  /// The first probe each live probe set was created over.
  std::map<Hash128, int32_t> m_ProbeSetFirstProbes;
  dynamic_array<GIProbeOutputRecord> m_ProbeOutput = dynamic_array<GIProbeOutputRecord>(kMemDynamicArray);
  // The kit writes probeOutput on its worker while the main thread renders: the light probes
  // read this copy instead, so they never meet a record half written.
  dynamic_array<GIProbeOutputRecord> m_PublishedProbeOutput = dynamic_array<GIProbeOutputRecord>(kMemDynamicArray);
  uint64_t m_PublishedSolveCount = ~uint64_t(0);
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
  bool m_LightmapTableStale = false;
};

/// Writes the live manager's atlas textures into `path` once the running solve finished and
/// its texels were uploaded: per atlas (in hash order) a line "atlas <hash> <size>" and then
/// the pixel bytes of its three textures; false without a manager, atlases or a writable file.
bool WriteRealtimeGIAtlasDump(const char* path);

/// The scene's light probes' probe-set index (empty without light probes).
EnlightenRuntimeManager::ProbeSetIndex CollectProbeSetIndex(const LightProbes* probes);
