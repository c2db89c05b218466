/*
 * Loads the files of GI systems and probe sets into records keyed by hash, and frees them again.
 * System loads go through LoadInto, which fills one field of a record at a time; the core load
 * comes last because it marks the hash as pending. CommitPendingData then moves pending hashes
 * into the loaded sets, and the unload calls compare those sets with what the caller wants. The
 * records have no freeing destructor, so Release must run before a record is erased. Nothing here
 * takes a lock.
 */
#include "Runtime/GI/RadiosityDataManager.h"

#include <cstring>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/GeoContainers.h"
#include "Runtime/GI/GIDataFiles.h"

namespace {
constexpr const char kWorkingSetLabel[] = "RadiosityData working set";
}

// --- a system record -----------------------------------------------------------------------------

bool RadiosityData::GetOutputSize(int32_t& width, int32_t& height) const {
  return Enlighten::GetTextureSize(radSystemCore, 1, width, height);
}

// Builds all five buffers together from the loaded inputs. Returns false, leaving existing buffers
// alone, when the core, material data or input workspace is absent.
bool RadiosityData::CreateWorkingSet() {
  if (!radSystemCore || !materialData || !inputWorkspace) return false;
  // An accessor gets here when just its own field is null, so the other buffers may still exist
  // and would leak if overwritten. Pointers handed out earlier are invalid from here on.
  ReleaseWorkingSet();
  const size_t materialSize = Enlighten::CalcDynamicMaterialWorkspaceSize(materialData);
  dynamicMaterialWorkspace =
      Enlighten::CreateDynamicMaterialWorkspace(Geo::GeoAlloc(materialSize, 16, kWorkingSetLabel), materialData);
  albedoBuffer = Enlighten::CreateAlbedoBuffer(
      Geo::GeoAlloc(Enlighten::CalcAlbedoBufferSize(inputWorkspace), 16, kWorkingSetLabel), inputWorkspace);
  emissiveBuffer = Enlighten::CreateEmissiveBuffer(
      Geo::GeoAlloc(Enlighten::CalcEmissiveBufferSize(inputWorkspace), 16, kWorkingSetLabel), inputWorkspace);
  int32_t width = 0, height = 0;
  GetOutputSize(width, height);
  // Four bytes per output texel, widened to size_t before multiplying so that the product is not
  // computed in 32-bit int. An output of 64 by 32 gives 8192 bytes.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  // A zero-sized output still gets 16 bytes, since a null field would make the accessor rebuild
  // the whole set on every call.
  albedoTextureData = static_cast<uint8_t*>(Geo::GeoAlloc(bytes ? bytes : 16, 16, kWorkingSetLabel));
  emissiveTextureData = static_cast<uint8_t*>(Geo::GeoAlloc(bytes ? bytes : 16, 16, kWorkingSetLabel));
  if (albedoTextureData) std::memset(albedoTextureData, 0, bytes);
  if (emissiveTextureData) std::memset(emissiveTextureData, 0, bytes);
  return true;
}

void RadiosityData::ReleaseWorkingSet() {
  Geo::GeoFree(dynamicMaterialWorkspace, kWorkingSetLabel);
  Geo::GeoFree(albedoBuffer, kWorkingSetLabel);
  Geo::GeoFree(emissiveBuffer, kWorkingSetLabel);
  Geo::GeoFree(albedoTextureData, kWorkingSetLabel);
  Geo::GeoFree(emissiveTextureData, kWorkingSetLabel);
  dynamicMaterialWorkspace = nullptr;
  albedoBuffer = nullptr;
  emissiveBuffer = nullptr;
  albedoTextureData = nullptr;
  emissiveTextureData = nullptr;
}

// Each accessor ignores the result of CreateWorkingSet and returns the field as it then stands, so
// callers must handle null.
#define VELTO_WORKING_SET_ACCESSOR(Type, Name, field) \
  Type RadiosityData::Name() {                        \
    if (!field) CreateWorkingSet();                   \
    return field;                                     \
  }
VELTO_WORKING_SET_ACCESSOR(uint8_t*, GetAlbedoTextureData, albedoTextureData)
VELTO_WORKING_SET_ACCESSOR(uint8_t*, GetEmissiveTextureData, emissiveTextureData)
VELTO_WORKING_SET_ACCESSOR(Enlighten::DynamicMaterialWorkspace*, GetDynamicMaterialWorkspace, dynamicMaterialWorkspace)
VELTO_WORKING_SET_ACCESSOR(Enlighten::AlbedoBuffer*, GetAlbedoBuffer, albedoBuffer)
VELTO_WORKING_SET_ACCESSOR(Enlighten::EmissiveBuffer*, GetEmissiveBuffer, emissiveBuffer)
#undef VELTO_WORKING_SET_ACCESSOR

void RadiosityData::Release() {
  Enlighten::ReleaseInputWorkspace(inputWorkspace);
  Enlighten::ReleaseVisibilityData(visibilityData);
  Enlighten::ReleaseRadSystemCore(radSystemCore);
  Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
  // This one is a member call on the object, hence the null check; the other fields are passed as
  // arguments, null when never loaded.
  if (rgbxTexture) rgbxTexture->Release();
  DestroyGIChartMap(chartMap);
  inputWorkspace = nullptr;
  visibilityData = nullptr;
  radSystemCore = nullptr;
  materialData = nullptr;
  rgbxTexture = nullptr;
  chartMap = nullptr;
  // The working set was sized from the inputs freed above, so it goes with them. With every field
  // null afterwards, the record can be filled again.
  ReleaseWorkingSet();
}

void ProbeSetData::Release() {
  Enlighten::ReleaseRadProbeSetCore(radProbeSetCore);
  DestroyProbeSetPositions(positions);
  radProbeSetCore = nullptr;
  positions = nullptr;
}

// --- the store -----------------------------------------------------------------------------------

template <class Object, class Loader>
bool RadiosityDataManager::LoadInto(const char* folder, const Hash128& hash, Object* RadiosityData::*field,
                                    Loader load) {
  Object* object = nullptr;
  // Loading into a local first means that a failed load neither creates an empty record nor
  // disturbs the object already held.
  if (!load(object, folder, hash)) return false;
  RadiosityData& record = m_Systems[hash];
  // A field loaded before (a retried pass) is replaced, not leaked.
  Object* previous = record.*field;
  record.*field = object;
  // The old object is put into an otherwise empty record, so Release picks the matching free
  // function for its type and touches nothing of the live record.
  if (previous) {
    RadiosityData old;
    old.*field = previous;
    old.Release();
  }
  return true;
}

bool RadiosityDataManager::LoadSystemInputWorkspace(const char* folder, const Hash128& hash) {
  return LoadInto(folder, hash, &RadiosityData::inputWorkspace, &LoadInputWorkspaceFile);
}
bool RadiosityDataManager::LoadSystemVisibilityData(const char* folder, const Hash128& hash) {
  return LoadInto(folder, hash, &RadiosityData::visibilityData, &LoadVisibilityDataFile);
}
bool RadiosityDataManager::LoadSystemMaterialData(const char* folder, const Hash128& hash) {
  return LoadInto(folder, hash, &RadiosityData::materialData, &LoadClusterAlbedoWorkspaceFile);
}

// Call this after the other three loads: it queues the hash as pending without checking that their
// fields are set. Unlike those loads, a failure here also discards what they stored.
bool RadiosityDataManager::LoadSystemCore(const char* folder, const Hash128& hash) {
  if (!LoadInto(folder, hash, &RadiosityData::radSystemCore, &LoadRadSystemCoreFile)) {
    RemoveSystemData(hash);
    return false;
  }
  if (!LoadInto(folder, hash, &RadiosityData::rgbxTexture, &LoadRGBXTextureFile) ||
      !LoadInto(folder, hash, &RadiosityData::chartMap, &LoadChartMapFile)) {
    RemoveSystemData(hash);
    return false;
  }
  m_PendingSystems.Append(hash);
  return true;
}

bool RadiosityDataManager::LoadSystemData(const char* folder, const Hash128& hash) {
  if (LoadSystemInputWorkspace(folder, hash) && LoadSystemVisibilityData(folder, hash) &&
      LoadSystemMaterialData(folder, hash) && LoadSystemCore(folder, hash))
    return true;
  // After a failed core load the record is already gone and this finds nothing; after an earlier
  // failure it drops the fields loaded so far.
  RemoveSystemData(hash);
  return false;
}

bool RadiosityDataManager::LoadProbeSetData(const char* folder, const Hash128& hash) {
  Enlighten::RadProbeSetCore* core = nullptr;
  if (!LoadRadProbeSetCoreFile(core, folder, hash)) {
    RemoveProbeSetData(hash);
    return false;
  }
  ProbeSetData& record = m_ProbeSets[hash];
  // Frees the data of an earlier load of the same hash, and leaves positions null for the load
  // below.
  record.Release();
  // The core is stored before the positions load, so that RemoveProbeSetData frees it if that load
  // fails.
  record.radProbeSetCore = core;
  if (!LoadProbeSetPositionsFile(record.positions, folder, hash)) {
    RemoveProbeSetData(hash);
    return false;
  }
  m_PendingProbeSets.Append(hash);
  return true;
}

// Ends a load pass. Until this runs, new hashes are absent from the loaded sets, so the unload
// calls do not consider them.
void RadiosityDataManager::CommitPendingData() {
  for (const Hash128& hash : m_PendingSystems.Elements()) m_LoadedSystems.Append(hash);
  for (const Hash128& hash : m_PendingProbeSets.Elements()) m_LoadedProbeSets.Append(hash);
  m_PendingSystems.Clear();
  m_PendingProbeSets.Clear();
}

void RadiosityDataManager::UnloadUnwantedSystems(Hash128Set& wanted) {
  dynamic_array<Hash128> toAdd(kMemTempAlloc), toRemove(kMemTempAlloc);
  // The difference is copied to a separate array because RemoveSystemData changes m_LoadedSystems
  // during the loop. With A and B loaded and only B wanted, A is removed; toAdd is not used here.
  Hash128SetDifference(m_LoadedSystems, wanted, toAdd, toRemove);
  for (const Hash128& hash : toRemove) RemoveSystemData(hash);
}

void RadiosityDataManager::UnloadUnwantedProbeSets(Hash128Set& wanted) {
  dynamic_array<Hash128> toAdd(kMemTempAlloc), toRemove(kMemTempAlloc);
  Hash128SetDifference(m_LoadedProbeSets, wanted, toAdd, toRemove);
  for (const Hash128& hash : toRemove) RemoveProbeSetData(hash);
}

// Also serves as clean-up for partial loads, so a hash without a record is fine. The hash is read
// again after the erase, so it must not refer to the key inside the map node.
void RadiosityDataManager::RemoveSystemData(const Hash128& hash) {
  auto it = m_Systems.find(hash);
  if (it != m_Systems.end()) {
    it->second.Release();
    m_Systems.erase(it);
  }
  m_LoadedSystems.Remove(hash);
  m_PendingSystems.Remove(hash);
}

void RadiosityDataManager::RemoveProbeSetData(const Hash128& hash) {
  auto it = m_ProbeSets.find(hash);
  if (it != m_ProbeSets.end()) {
    it->second.Release();
    m_ProbeSets.erase(it);
  }
  m_LoadedProbeSets.Remove(hash);
  m_PendingProbeSets.Remove(hash);
}

// Must run before the manager is destroyed if records remain, since clearing the maps alone would
// not free what the records point to.
void RadiosityDataManager::RemoveAll() {
  for (auto& entry : m_Systems) entry.second.Release();
  for (auto& entry : m_ProbeSets) entry.second.Release();
  m_Systems.clear();
  m_ProbeSets.clear();
  m_LoadedSystems.Clear();
  m_PendingSystems.Clear();
  m_LoadedProbeSets.Clear();
  m_PendingProbeSets.Clear();
}

// The pointer stays valid while other systems are added, as map nodes do not move, but not after
// this hash is removed.
RadiosityData* RadiosityDataManager::FindSystemData(const Hash128& hash) {
  auto it = m_Systems.find(hash);
  return it == m_Systems.end() ? nullptr : &it->second;
}

ProbeSetData* RadiosityDataManager::FindProbeSetData(const Hash128& hash) {
  auto it = m_ProbeSets.find(hash);
  return it == m_ProbeSets.end() ? nullptr : &it->second;
}
