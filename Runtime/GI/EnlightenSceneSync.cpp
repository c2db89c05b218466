// The load pass of the GI runtime manager: which systems and probe sets the loaded scenes want,
// their data loaded into the store, and the kit's live systems and probe sets brought in line
// with it by difference (removed ones taken out, new ones created from their data and added).
// Main thread; the kit's worker is idle before anything it reads is freed or moved.
//
// A scene's GI folder is "<folder>/GI/<scene name>" beside the scene's file. Before the probe
// output array moves or a probe set's first probe changes, every live probe set leaves the kit
// with the worker idle and is added back over the new array, so a probe set never writes past it;
// the light probes read a copy of the array that the frame update takes under the kit's output
// lock once a solve has finished, never the array a solve is writing.

#include <algorithm>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/BuildSettings.h"

namespace {

constexpr char kSyncCommandLabel[] = "Command";
using LivePair = std::pair<Hash128, Hash128>;

// The id in a core's own header, which the kit uses to address a live system or probe set; it is
// separate from the data hash that names the same item in the store.
Hash128 CoreId(const Geo::GeoGuid& id) { return ToHash128(id); }

// Target selects whether the id is looked up among systems or probe sets, so it has to match the
// kind of object the id belongs to.
template <class Target>
void QueueEnvironmentId(HLRTManager& kit, const Hash128& id, const Hash128& environment) {
  kit.EnqueueCommand(Geo::GeoNew<Enlighten::SetParameterCommand<Target, Geo::GeoGuid>>(kSyncCommandLabel, ToGeoGuid(id),
                                                                                       ToGeoGuid(environment)));
}

}  // namespace

// Maps each probe set's hash to the position of its first probe. Sets without an offset are left
// out, and AddProbeSet then declines them; null probes give an empty map.
EnlightenRuntimeManager::ProbeSetIndex CollectProbeSetIndex(const LightProbes* probes) {
  EnlightenRuntimeManager::ProbeSetIndex index;
  if (!probes) return index;
  for (const LightProbes::ProbeSet& set : probes->m_ProbeSets) {
    const int32_t first = probes->FindProbeSetOffset(set.hash);
    if (first >= 0) index[set.hash] = first;
  }
  return index;
}

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle) {
  RuntimeSceneManager* scenes = GetRuntimeSceneManagerIfExists();
  RuntimeScene* scene = scenes ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
  if (!scene) return;
  // A scene outside the build list has index -1 and supplies its own path. For example,
  // "Assets/Levels/Cave.unity" leads to the folder "Assets/Levels/GI/Cave".
  CoreString path = scene->GetBuildIndex() == -1 ? scene->GetPath()
                                                 : CoreString(GetBuildSettings().GetScenePath(scene->GetBuildIndex()));
  CoreString folder = JoinPath(ParentDirectory(path), CoreString("GI"));
  folder = JoinPath(folder, StripFileExtension(LastPathComponent(path)));
  UpdateSceneGIData(folder.c_str());
}

// Works in a fixed order: gather what is wanted, load what the store lacks, detach probe sets if
// their output moves, sync the live objects, then commit and unload data and sync again.
void EnlightenRuntimeManager::UpdateSceneGIData(const char* dataFolder) {
  WaitForWorker();
  LightmapSettings* settings = GetLightmapSettings();
  LightProbes* probes = settings ? settings->GetLightProbes() : nullptr;

  // The wanted hashes come from the whole scene mapping rather than from dataFolder, so systems of
  // scenes that are already loaded stay wanted too.
  Hash128Set wantedSystems(kMemTempAlloc);
  if (settings) {
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    settings->GetSceneMapping().GetRadiositySystemHashes(hashes);
    for (const Hash128& hash : hashes) wantedSystems.Append(hash);
  }
  Hash128Set wantedProbeSets(kMemTempAlloc);
  if (probes) {
    for (const LightProbes::ProbeSet& set : probes->m_ProbeSets) wantedProbeSets.Append(set.hash);
    // Has to precede CollectProbeSetIndex below, which asks these probes for their offsets.
    probes->RebuildProbeSetIndex();
  }

  const char* folder = dataFolder ? dataFolder : "";
  for (const Hash128& hash : wantedSystems.Elements()) {
    // Data already in the store is kept, so an additive load reads just the systems that are new.
    if (m_DataStore.FindSystemData(hash)) continue;
    bool ok = m_DataStore.LoadSystemInputWorkspace(folder, hash);
    // The load call stands left of && so that it runs even after an earlier one failed; swapping
    // the operands would skip the remaining loads.
    ok = m_DataStore.LoadSystemVisibilityData(folder, hash) && ok;
    ok = m_DataStore.LoadSystemCore(folder, hash) && ok;
    ok = m_DataStore.LoadSystemMaterialData(folder, hash) && ok;
    // A failed load is reported but does not stop the pass; ApplySystemChanges checks again for
    // the core before it creates anything.
    if (!ok)
      ErrorString("Failed loading Enlighten system data for hash: 0x" + std::string(FormatHash128Hex(hash).c_str()));
  }
  for (const Hash128& hash : wantedProbeSets.Elements())
    if (!m_DataStore.FindProbeSetData(hash)) m_DataStore.LoadProbeSetData(folder, hash);

  const ProbeSetIndex index = CollectProbeSetIndex(probes);
  const int32_t probeCount = probes ? probes->GetProbeCount() : 0;
  // An equal probe count does not prove an equal layout, so the combined hashes of the probe sets
  // are compared as well.
  const bool resize = size_t(probeCount) != m_ProbeOutput.size() ||
                      !(wantedProbeSets.GetCombinedHash() == m_DataStore.GetLoadedProbeSets().GetCombinedHash());
  // Live probe sets write through addresses inside probeOutput: before it moves, or before a
  // probe set gets another first probe, they leave the kit and are added back below.
  bool moved = resize;
  // Compares where each live probe set writes now with where it should write. A set recorded at
  // 128 that now starts at 64, or one no longer in the index, forces the detach.
  for (const auto& entry : m_ProbeSetFirstProbes) {
    const Hash128 dataHash = GetSystemDataKey(entry.first);
    auto it = index.find(dataHash);
    if (it == index.end() || it->second != entry.second) moved = true;
  }
  // Detaching must come before the resize, which can reallocate the array. It also empties
  // m_LiveProbeSets, so SyncProbeSets below sees every wanted set as new and gives it a fresh
  // output address.
  if (moved) DetachLiveProbeSets();
  if (resize) ResizeProbeOutput(probeCount);

  // Without a kit the Apply methods can create nothing, so it has to exist before the first sync.
  if (!m_UpdateManager) RecreateUpdateManager();
  SyncSystems(wantedSystems, true);
  SyncProbeSets(wantedProbeSets, true, index);
  m_DataStore.CommitPendingData();
  m_DataStore.UnloadUnwantedSystems(wantedSystems);
  m_DataStore.UnloadUnwantedProbeSets(wantedProbeSets);
  // The second sync follows what the store really holds after the commit and unloads. An item that
  // could not be created in the first sync never entered the live set, so it is tried again here
  // if its data is loaded.
  SyncWithLoadedData(index);

  if (probes) {
    // Done after any resize so that the pointer and the count describe the current published
    // array.
    probes->SetRealtimeProbeOutput(reinterpret_cast<const SphericalHarmonicsL1*>(m_PublishedProbeOutput.data()),
                                   int32_t(m_PublishedProbeOutput.size()));
  }
  if (settings && settings->m_GISettings.m_EnableRealtimeLightmaps) {
    RequestAllAlbedoUpdates();
    // All ones differs from the 0, 0 that ComputeEnvironmentHash returns when there is no
    // environment.
    m_EnvironmentKey = Hash128(~uint64_t(0), ~uint64_t(0));
  }
  UpdateRealtimeLightmapTable();
}

void EnlightenRuntimeManager::ResizeProbeOutput(int32_t count) {
  WaitForWorker();
  m_ProbeOutput.resize_initialized(size_t(std::max(count, 0)));
  // Existing records are cleared too, because after a change of layout a record may belong to a
  // different probe.
  for (GIProbeOutputRecord& record : m_ProbeOutput) std::fill(std::begin(record.values), std::end(record.values), 0.0f);
  // Keeps the published copy the same size as the output, and at zero until results are copied
  // into it.
  m_PublishedProbeOutput = m_ProbeOutput;
  m_PublishedSolveCount = ~uint64_t(0);
}

void EnlightenRuntimeManager::DetachLiveProbeSets() {
  if (m_LiveProbeSets.size() == 0) return;
  dynamic_array<Hash128> none(kMemTempAlloc);
  dynamic_array<LivePair> removed(kMemTempAlloc);
  // A copy is needed because ApplyProbeSetChanges removes entries from m_LiveProbeSets while it
  // walks the list.
  for (const LivePair& pair : m_LiveProbeSets.Elements()) removed.push_back(pair);
  // Nothing is added, so an empty index is enough. The data stays in the store, from which the
  // sets can be created again.
  ApplyProbeSetChanges(none, removed, ProbeSetIndex());
  // The removals were only queued, so this wait must follow them and finish before the caller
  // moves the array.
  WaitForWorker();
}

// Makes the live systems equal to wanted. With release set, the data of the removed systems is
// dropped from the store as well; without it, the data stays for later use.
void EnlightenRuntimeManager::SyncSystems(Hash128Set& wanted, bool release) {
  dynamic_array<Hash128> added(kMemTempAlloc);
  dynamic_array<LivePair> removed(kMemTempAlloc);
  if (Hash128SetDifference(m_LiveSystems, wanted, added, removed) == 0) return;
  ApplySystemChanges(added, removed);
  if (!release) return;
  for (const LivePair& pair : removed) {
    // The system was created with pointers into this data, so it leaves the kit first, then the
    // worker goes idle, and only then is the data freed.
    WaitForWorker();
    m_DataStore.RemoveSystemData(pair.first);
  }
}

// Works as SyncSystems does, with the index supplying the first probe of each added set; removals
// don't need it.
void EnlightenRuntimeManager::SyncProbeSets(Hash128Set& wanted, bool release, const ProbeSetIndex& index) {
  dynamic_array<Hash128> added(kMemTempAlloc);
  dynamic_array<LivePair> removed(kMemTempAlloc);
  if (Hash128SetDifference(m_LiveProbeSets, wanted, added, removed) == 0) return;
  ApplyProbeSetChanges(added, removed, index);
  if (!release) return;
  for (const LivePair& pair : removed) {
    WaitForWorker();
    m_DataStore.RemoveProbeSetData(pair.first);
  }
}

void EnlightenRuntimeManager::SyncWithLoadedData(const ProbeSetIndex& index) {
  if (!m_UpdateManager) RecreateUpdateManager();
  SyncSystems(m_DataStore.GetLoadedSystems(), true);
  SyncProbeSets(m_DataStore.GetLoadedProbeSets(), true, index);
}

void EnlightenRuntimeManager::RemoveAllSystemsAndProbeSets(bool release) {
  // Against an empty wanted set, every live entry counts as removed.
  Hash128Set none(kMemTempAlloc);
  SyncSystems(none, release);
  SyncProbeSets(none, release, ProbeSetIndex());
}

void EnlightenRuntimeManager::ApplySystemChanges(const dynamic_array<Hash128>& added,
                                                 const dynamic_array<LivePair>& removed) {
  HLRTManager* kit = m_UpdateManager;
  // In each pair, first is the data hash and second is the core id: the kit and the id maps are
  // keyed by the id, the live set by the hash. The maps are cleaned even when there is no kit.
  for (const LivePair& pair : removed) {
    if (kit) kit->EnqueueRemoveSystem(ToGeoGuid(pair.second));
    m_SystemDataKeys.erase(pair.second);
    m_Systems.erase(pair.second);
    m_LiveSystems.Remove(pair.first);
  }
  for (const Hash128& hash : added) {
    const std::string hex = FormatHash128Hex(hash).c_str();
    RadiosityData* data = m_DataStore.FindSystemData(hash);
    if (!data || !data->radSystemCore) {
      WarningString("Error adding Enlighten system data: " + hex + ". RadiosityData is missing.");
      // A skipped hash does not enter m_LiveSystems, so the next sync finds it missing again and
      // retries.
      continue;
    }
    const Hash128 id = CoreId(data->radSystemCore->header.id);
    Enlighten::SystemProperties properties;
    properties.id = ToGeoGuid(id);
    // These are pointers into the store's data, not copies, so that data must outlive the system.
    properties.core = data->radSystemCore;
    properties.workspace = data->inputWorkspace;
    properties.materialData = data->materialData;
    properties.visibility = data->visibilityData;
    auto* system = kit ? static_cast<AtlasedSystem*>(kit->CreateSystem(properties)) : nullptr;
    if (!system) {
      ErrorString("Error adding Enlighten system " + hex + ": Failed to allocate system.");
      continue;
    }
    // The add is queued before the environment command, which finds the system by its id.
    kit->EnqueueAddSystem(system);
    QueueEnvironmentId<Enlighten::BaseSystem>(*kit, id, m_EnvironmentId);
    m_LiveSystems.Append({hash, id});
    m_Systems[id] = system;
    m_SystemDataKeys[id] = hash;
    // Keeps the pending list sorted and free of duplicates. With ids 2, 5 and 9 waiting, 5 is not
    // inserted again and 7 goes in before 9.
    auto at = std::lower_bound(m_PendingAlbedoRenders.begin(), m_PendingAlbedoRenders.end(), id);
    if (at == m_PendingAlbedoRenders.end() || !(*at == id)) m_PendingAlbedoRenders.insert(at, id);
  }
  if (kit && (!added.empty() || !removed.empty())) kit->RequestUpdate(-1);
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(const dynamic_array<Hash128>& added,
                                                   const dynamic_array<LivePair>& removed, const ProbeSetIndex& index) {
  HLRTManager* kit = m_UpdateManager;
  for (const LivePair& pair : removed) {
    if (kit) kit->EnqueueRemoveProbeSet(ToGeoGuid(pair.second));
    m_SystemDataKeys.erase(pair.second);
    m_ProbeSets.erase(pair.second);
    // Dropping the recorded first probe keeps this map limited to live sets, which is what
    // UpdateSceneGIData compares with the new index.
    m_ProbeSetFirstProbes.erase(pair.second);
    m_LiveProbeSets.Remove(pair.first);
  }
  for (const Hash128& hash : added) {
    ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
    if (!data || !data->radProbeSetCore) {
      WarningString("Error adding Enlighten probeset " + std::string(FormatHash128Hex(hash).c_str()) +
                    ": Data not available.");
      continue;
    }
    // The set becomes live only if AddProbeSet succeeded; otherwise a later sync tries it again.
    if (AddProbeSet(hash, *data, index)) m_LiveProbeSets.Append({hash, CoreId(data->radProbeSetCore->header.id)});
  }
  if (kit && (!added.empty() || !removed.empty())) kit->RequestUpdate(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetIndex& index) {
  auto found = index.find(hash);
  // No offset means no place to write results, so the set is declined without a message.
  if (found == index.end()) return false;
  const int32_t first = found->second;
  const std::string hex = FormatHash128Hex(hash).c_str();
  HLRTManager* kit = m_UpdateManager;
  const Hash128 id = CoreId(data.radProbeSetCore->header.id);
  Enlighten::ProbeSetProperties properties;
  properties.id = ToGeoGuid(id);
  properties.core = data.radProbeSetCore;
  // Positions are optional. The kit gets the address of the first x and a count of positions, not
  // of floats.
  if (data.positions && !data.positions->positions.empty()) {
    properties.positions = &data.positions->positions[0].x;
    properties.positionCount = int32_t(data.positions->positions.size());
  }
  Enlighten::BaseProbeSet* probeSet = kit ? kit->CreateProbeSet(properties) : nullptr;
  if (!probeSet) {
    ErrorString("Error adding Enlighten probe set: Failed to allocate probe set " + hex + ".");
    return false;
  }
  // The kit writes no record outside probeOutput, whatever the core's probe count says.
  const int32_t room = first >= 0 && size_t(first) <= m_ProbeOutput.size() ? int32_t(m_ProbeOutput.size()) - first : 0;
  Enlighten::ProbeSetOutput output;
  // With 100 records, a first probe of 90 and a core count of 16, room is 10 and the count is cut
  // to 10. A first probe of 100 leaves no room, which gives a null pointer and a count of 0.
  output.records = room > 0 ? m_ProbeOutput[size_t(first)].values : nullptr;
  output.count = std::min(room, probeSet->GetProbeCount());
  // The output is set before the probe set is queued, so the kit never receives it without a
  // destination.
  probeSet->SetOutput(output);
  kit->EnqueueAddProbeSet(probeSet);
  QueueEnvironmentId<Enlighten::BaseProbeSet>(*kit, id, m_EnvironmentId);
  m_ProbeSets[id] = probeSet;
  m_SystemDataKeys[id] = hash;
  m_ProbeSetFirstProbes[id] = first;
  return true;
}
