#pragma once
// The store of loaded real-time GI data, by data hash: per system its input workspace,
// visibility, core, material data, RGBX texture and chart map (all owned) plus the working
// buffers albedo and emission updates write into (made on first use); per probe set its core
// and positions. A system or probe set is kept only when every one of its files loaded; a
// failure part way drops what loaded before it. Sets of hashes record what is held and what
// the current load pass loaded. Used by the thread that drives the GI runtime manager.

#include <cstdint>
#include <map>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/GI/Hash128Set.h"

namespace Enlighten {
struct InputWorkspace;
struct VisibilityData;
struct RadSystemCore;
struct RadProbeSetCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;
}  // namespace Enlighten
namespace Geo {
class GeoRGBXTexture;
}
struct GIChartMap;
struct ProbeSetPositions;

struct RadiosityData {
  Enlighten::InputWorkspace* inputWorkspace = nullptr;
  Enlighten::VisibilityData* visibilityData = nullptr;
  Enlighten::RadSystemCore* radSystemCore = nullptr;
  Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
  Geo::GeoRGBXTexture* rgbxTexture = nullptr;
  GIChartMap* chartMap = nullptr;
  uint8_t* albedoTextureData = nullptr;
  uint8_t* emissiveTextureData = nullptr;
  Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
  Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
  Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

  // The working set, made whole on the first access that finds its field empty (null when
  // the core, material data or workspace is missing).
  uint8_t* GetAlbedoTextureData();
  uint8_t* GetEmissiveTextureData();
  Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
  Enlighten::AlbedoBuffer* GetAlbedoBuffer();
  Enlighten::EmissiveBuffer* GetEmissiveBuffer();
  uint8_t* PeekAlbedoTextureData() const { return albedoTextureData; }
  uint8_t* PeekEmissiveTextureData() const { return emissiveTextureData; }
  bool GetOutputSize(int32_t& width, int32_t& height) const;

  /// Frees every field (kit objects through the kit's allocator).
  void Release();
  void ReleaseWorkingSet();

 private:
  bool CreateWorkingSet();
};

struct ProbeSetData {
  Enlighten::RadProbeSetCore* radProbeSetCore = nullptr;
  ProbeSetPositions* positions = nullptr;
  void Release();
};

class RadiosityDataManager {
 public:
  RadiosityDataManager() = default;
  /// Frees the sets and map nodes only: records were released before (by removing them).
  ~RadiosityDataManager() = default;
  RadiosityDataManager(const RadiosityDataManager&) = delete;
  RadiosityDataManager& operator=(const RadiosityDataManager&) = delete;

  bool LoadSystemInputWorkspace(const char* folder, const Hash128& hash);
  bool LoadSystemVisibilityData(const char* folder, const Hash128& hash);
  bool LoadSystemMaterialData(const char* folder, const Hash128& hash);
  /// Core, RGBX texture and chart map; on success the hash joins the pass's pending systems.
  /// A failure drops the system whole.
  bool LoadSystemCore(const char* folder, const Hash128& hash);
  /// The four system loads in order; the system is dropped whole when any fails.
  bool LoadSystemData(const char* folder, const Hash128& hash);
  bool LoadProbeSetData(const char* folder, const Hash128& hash);
  void CommitPendingData();
  void UnloadUnwantedSystems(Hash128Set& wanted);
  void UnloadUnwantedProbeSets(Hash128Set& wanted);
  void RemoveSystemData(const Hash128& hash);
  void RemoveProbeSetData(const Hash128& hash);
  /// Removes and releases everything.
  void RemoveAll();

  RadiosityData* FindSystemData(const Hash128& hash);
  ProbeSetData* FindProbeSetData(const Hash128& hash);

  Hash128Set& GetLoadedSystems() { return m_LoadedSystems; }
  Hash128Set& GetPendingSystems() { return m_PendingSystems; }
  Hash128Set& GetLoadedProbeSets() { return m_LoadedProbeSets; }
  Hash128Set& GetPendingProbeSets() { return m_PendingProbeSets; }
  size_t GetSystemRecordCount() const { return m_Systems.size(); }
  size_t GetProbeSetRecordCount() const { return m_ProbeSets.size(); }

 private:
  template <class Object, class Loader>
  bool LoadInto(const char* folder, const Hash128& hash, Object* RadiosityData::*field, Loader load);

  Hash128Set m_LoadedSystems;
  Hash128Set m_PendingSystems;
  std::map<Hash128, RadiosityData> m_Systems;
  Hash128Set m_LoadedProbeSets;
  Hash128Set m_PendingProbeSets;
  std::map<Hash128, ProbeSetData> m_ProbeSets;
};
