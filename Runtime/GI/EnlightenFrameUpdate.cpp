// The GI runtime manager's frame: albedo and emission of changed systems, the environment,
// the lights and the worker properties go to the kit, then one kit update is queued and the
// atlas textures that finished solves rewrote are uploaded; the atlas records that the kit's
// output textures point into, and the realtime lightmap table the renderers bind. Main thread.
//
// AcquireAtlasOutput runs on the main thread only, from the kit's FlushAndCommit; a rectangle
// outside its atlas gets no output. Use counts and updated flags are atomic, and only finished
// solves are uploaded (the kit's output lock taken with a try-lock). The realtime lightmap table
// goes to LightmapSettings::SetDynamicLightmapTextureIDs, black where an atlas has no output, and
// is rebuilt at the end of a frame whose commit created atlas textures; unused atlases are
// released at the end of the frame. WriteRealtimeGIAtlasDump serves the player's --gi-dump.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIChangeHashes.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

constexpr char kFrameCommandLabel[] = "Command";
constexpr char kLightingCopyLabel[] = "CopyInputLighting";

// Keeps the list sorted and free of duplicates, so a system requested several times between two
// frames is still processed once.
void InsertSorted(std::vector<Hash128>& list, const Hash128& id) {
  auto at = std::lower_bound(list.begin(), list.end(), id);
  if (at == list.end() || !(*at == id)) list.insert(at, id);
}

// Returns null for ID 0, for an object no longer live and for any class other than exactly
// Texture2D, so the cast is made only on a matching class ID.
Texture2D* LiveTexture(int32_t id) {
  Object* object = id ? InstanceIDToObjectIfLive(id) : nullptr;
  return object && object->GetClassID() == Texture2D::kClassID ? static_cast<Texture2D*>(object) : nullptr;
}

// Null settings count as disabled, which lets callers pass the result of GetLightmapSettings
// unchecked.
bool RealtimeLightmapsEnabled(const LightmapSettings* settings) {
  return settings && settings->m_GISettings.m_EnableRealtimeLightmaps;
}

std::string Hex(const Hash128& hash) { return FormatHash128Hex(hash).c_str(); }

}  // namespace

// --- requests ------------------------------------------------------------------------------------

bool EnlightenRuntimeManager::RequestRendererAlbedoUpdate(int32_t rendererInstanceId) {
  // The renderer is translated to its input system, since albedo is redrawn per system. A renderer
  // without one yields the default hash, and false tells the caller that nothing was queued.
  LightmapSettings* settings = GetLightmapSettings();
  const Hash128 id =
      settings ? settings->GetSceneMapping().GetInputSystemHashForRenderer(rendererInstanceId) : Hash128();
  if (id == Hash128()) return false;
  InsertSorted(m_PendingAlbedoRenders, id);
  return true;
}

void EnlightenRuntimeManager::RequestAllAlbedoUpdates() {
  for (const auto& entry : m_Systems) InsertSorted(m_PendingAlbedoRenders, entry.first);
}

// Writes the colour straight into the system's emissive data and then queues only the upload. No
// albedo render is requested, because the surface albedo has not changed.
bool EnlightenRuntimeManager::UpdateRendererEmission(Object& renderer, const Vector4f& color) {
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings) return false;
  const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  const EnlightenRendererInformation* info = mapping.FindRendererInformation(renderer.GetInstanceID());
  // The system ID is used as an index into m_Systems, so a negative or too large one is refused
  // before the access below.
  if (!info || info->systemId < 0 || size_t(info->systemId) >= mapping.m_Systems.size()) return false;
  const EnlightenSystemInformation& system = mapping.m_Systems[size_t(info->systemId)];
  // The key joins two 16-byte hashes: bytes 0 to 15 hold the renderer's instance hash, bytes 16 to
  // 31 the input system hash. The order matters to the lookup.
  uint8_t key[32];
  std::memcpy(key, info->instanceHash.Bytes(), 16);
  std::memcpy(key + 16, system.inputSystemHash.Bytes(), 16);
  // The kit may be reading the emissive buffer in a running solve.
  if (m_UpdateManager) m_UpdateManager->LockOutputs();
  const bool ok = SetRendererEmissiveColour(key, m_DataStore.FindSystemData(system.radiositySystemHash), color);
  if (m_UpdateManager) m_UpdateManager->UnlockOutputs();
  // The failure is handled only after the unlock, so no path leaves the outputs locked.
  if (!ok) return false;
  InsertSorted(m_PendingAlbedoUploads, system.inputSystemHash);
  return true;
}

// --- the frame -----------------------------------------------------------------------------------

void EnlightenRuntimeManager::Update() {
  LightmapSettings* settings = GetLightmapSettings();
  if (!RealtimeLightmapsEnabled(settings) || !m_UpdateManager) return;
  if (ComputeEnlightenWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount) RecreateUpdateManager();
  // The pointer is tested again because RecreateUpdateManager has just had the chance to replace
  // it. A busy manager skips the whole frame instead of blocking the main thread.
  if (!m_UpdateManager || m_UpdateManager->IsBusy()) return;

  // Decided once, before the lists are changed, so that the lock and the unlock further down stay
  // paired even though both lists are empty by then.
  const bool albedoWork = !m_PendingAlbedoRenders.empty() || !m_PendingAlbedoUploads.empty();
  // The albedo and emissive buffers are read by a solve that may be running now.
  if (albedoWork) m_UpdateManager->LockOutputs();
  // Only systems whose albedo was really redrawn move on to the upload list. The render list is
  // cleared either way, so a system that did not update waits for a new request.
  for (const Hash128& id : m_PendingAlbedoRenders)
    if (UpdateSystemAlbedo(id, settings->m_GISettings.m_EnableRealtimeLightmaps, false))
      InsertSorted(m_PendingAlbedoUploads, id);
  m_PendingAlbedoRenders.clear();

  UpdateEnvironment();
  UpdateLights();
  UpdateWorkerProperties(false);

  if (!m_PendingAlbedoUploads.empty()) {
    for (const Hash128& id : m_PendingAlbedoUploads)
      if (!IssueAlbedoUpdate(id)) ErrorString("Failed to issue albedo update.");
    ++m_AlbedoVersion;
    m_PendingAlbedoUploads.clear();
  }
  if (albedoWork) m_UpdateManager->UnlockOutputs();

  m_UpdateManager->FlushAndCommit();
  ++m_UpdateCount;
  UploadUpdatedAtlasTextures();
  PublishProbeOutput();
  ReleaseUnusedAtlases();
  // Outputs the kit created in this commit (or atlases released) change what the table binds.
  if (m_LightmapTableStale) UpdateRealtimeLightmapTable();
}

// Refreshes the albedo and emissive buffers in place and queues a command that points the kit at
// them. The caller must hold the output lock, as Update does. False means that the system's data
// is incomplete, and then nothing is touched or queued.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemId) {
  RadiosityData* record = m_DataStore.FindSystemData(GetSystemDataKey(systemId));
  if (!record) return false;
  Enlighten::AlbedoBuffer* albedo = record->GetAlbedoBuffer();
  Enlighten::EmissiveBuffer* emissive = record->GetEmissiveBuffer();
  Enlighten::DynamicMaterialWorkspace* workspace = record->GetDynamicMaterialWorkspace();
  if (!albedo || !emissive || !workspace || !record->materialData || !m_UpdateManager) return false;
  // Both buffers are brought up to date from the material workspace before the command is queued,
  // so the kit never receives them with old contents.
  Enlighten::UpdateAlbedoBuffer(workspace, record->inputWorkspace, albedo);
  Enlighten::UpdateEmissiveBuffer(workspace, record->inputWorkspace, emissive);
  Enlighten::SystemAlbedoData data;
  data.albedo = albedo;
  data.emissive = emissive;
  data.materials = workspace;
  m_UpdateManager->EnqueueCommand(
      Geo::GeoNew<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>>(
          kFrameCommandLabel, ToGeoGuid(systemId), data));
  return true;
}

// Sends the environment only when its hash differs from the last one handled. A default key stands
// for no environment, so switching it off takes the same path and removes it from the kit once.
void EnlightenRuntimeManager::UpdateEnvironment() {
  const LightmapSettings* settings = GetLightmapSettings();
  const GISettings* gi = settings ? &settings->m_GISettings : nullptr;
  // With realtime lightmaps on, mode 0 always wants the environment; another mode wants it only
  // while baked lightmaps are off.
  const bool wanted =
      gi && gi->m_EnableRealtimeLightmaps && (gi->m_EnvironmentLightingMode == 0 || !gi->m_EnableBakedLightmaps);
  const Hash128 key = wanted ? ComputeEnvironmentHash() : Hash128();
  if (key == m_EnvironmentKey) return;
  const Geo::GeoGuid id = ToGeoGuid(m_EnvironmentId);
  bool store = true;
  if (!(key == Hash128())) {
    // Size in bytes: a resolution of 8 gives 8 * 8 * 96 = 6144. The buffer is replaced only when
    // this changes, and its old contents are not kept since the capture below fills it again.
    const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
    if (m_EnvironmentBufferSize != size) {
      FreeMemory(m_EnvironmentBuffer, kMemGI);
      m_EnvironmentBuffer = static_cast<float*>(AllocateMemory(size_t(size), kMemGI, 16, __FILE__, __LINE__));
      m_EnvironmentBufferSize = size;
    }
    if (CaptureEnvironment(m_EnvironmentResolution, m_EnvironmentBuffer)) {
      m_UpdateManager->EnqueueSetEnvironment(id, m_EnvironmentResolution, m_EnvironmentBuffer);
      // Every system and probe set refreshes its environment input.
      m_UpdateManager->EnqueueEnvironmentChanged(id, m_EnvironmentResolution, m_EnvironmentBuffer);
    } else {
      // A failed capture also withdraws the environment sent earlier, so the kit does not go on
      // lighting with an outdated one.
      m_UpdateManager->EnqueueRemoveEnvironment(id);
      // Left unset, so that the capture is tried again next frame.
      store = false;
    }
  } else {
    m_UpdateManager->EnqueueRemoveEnvironment(id);
  }
  if (store) m_EnvironmentKey = key;
}

// --- lights --------------------------------------------------------------------------------------

const float* EnlightenRuntimeManager::GetEnlightenLightFalloffTable() {
  if (!m_LightFalloffTable) {
    m_LightFalloffTable = new float[16];
    Enlighten::InitialiseLightFalloffTable(m_LightFalloffTable);
    InitializeEnlightenLightFalloffTable(m_LightFalloffTable);
  }
  return m_LightFalloffTable;
}

// A light is identified by the hash of its properties, so an edited light shows up as two changes:
// if its hash goes from A to B, A is in gone and B in added. Nothing is queued when both sets
// match.
void EnlightenRuntimeManager::UpdateLights() {
  const LightmapSettings* settings = GetLightmapSettings();
  dynamic_array<Light*> lights(kMemTempAlloc);
  CollectGILights(lights, RealtimeLightmapsEnabled(settings) ? 4u : 0u);
  BasicHash128Set<GILightEntry> current(kMemTempAlloc);
  for (Light* light : lights) current.Append(GILightEntry{ComputeGILightHash(*light), light->GetInstanceID()});
  dynamic_array<GILightEntry> added(kMemTempAlloc);
  dynamic_array<GILightEntry> gone(kMemTempAlloc);
  if (Hash128SetDifference(m_Lights, current, added, gone) == 0) return;
  dynamic_array<Hash128> removed(kMemTempAlloc);
  for (const GILightEntry& entry : gone) removed.push_back(entry.hash);
  ApplyLightChanges(added, removed);
}

void EnlightenRuntimeManager::ApplyLightChanges(const dynamic_array<GILightEntry>& added,
                                                const dynamic_array<Hash128>& removed) {
  // Removals are queued before additions, so an edited light loses its old kit entry before the
  // new one arrives.
  for (const Hash128& hash : removed) {
    if (m_UpdateManager) m_UpdateManager->EnqueueRemoveLight(ToGeoGuid(hash));
    m_Lights.Remove(hash);
  }
  for (const GILightEntry& entry : added) {
    // Recorded before the checks below, so a light that gives no kit record is not offered again
    // each frame; it returns once its hash changes.
    m_Lights.Append(entry);
    Light* light = FindLightByInstanceID(entry.instanceId);
    GIKitLightRecord record;
    if (!light || !m_UpdateManager || !FillKitLightRecord(entry.hash, *light, GetEnlightenLightFalloffTable(), record))
      continue;
    // The kit's own light: its kinds, the way the light travels and its falloff steps.
    Enlighten::InputLight input;
    input.id = ToGeoGuid(entry.hash);
    // Kind 2 is directional and kind 0 a spot; any other value becomes a point light.
    input.type = record.kind == 2   ? Enlighten::kDirectionalLight
                 : record.kind == 0 ? Enlighten::kSpotLight
                                    : Enlighten::kPointLight;
    for (int c = 0; c < 3; ++c) {
      input.colour[c] = (&record.colour.x)[c];
      input.position[c] = (&record.position.x)[c];
    }
    // Kind 1 has no direction to send, so the input keeps its default there.
    if (record.kind != 1) {
      for (int c = 0; c < 3; ++c) input.direction[c] = (&record.direction.x)[c];
    }
    // A zero or negative range is replaced by 1, so the kit always receives a positive one.
    input.range = record.range > 0.0f ? record.range : 1.0f;
    // The angle is the full cone in radians: a 90 degree spot gives cos(45 degrees), about 0.707.
    // Other lights get -1, the cosine of 180 degrees, which excludes no direction.
    input.cosHalfAngle = record.kind == 0 ? std::cos(record.angle * 0.5f) : -1.0f;
    // Copies as many bytes as the kit's own array holds, so the table must be at least that long.
    if (record.falloffTable) std::memcpy(input.falloff, record.falloffTable, sizeof(input.falloff));
    m_UpdateManager->EnqueueCommand(Geo::GeoNew<Enlighten::UpdateLightCommandGeneric>(kFrameCommandLabel, input));
  }
}

// --- atlases -------------------------------------------------------------------------------------

void* EnlightenRuntimeManager::AcquireAtlasOutput(const Hash128& systemId, AtlasRecord*& out, int32_t outputIndex) {
  out = nullptr;
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings) return nullptr;
  const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  const EnlightenSystemInformation* system = mapping.FindSystemInformation(systemId);
  const EnlightenSystemAtlasInformation* atlas = system ? mapping.GetAtlasInformation(system) : nullptr;
  if (!atlas || atlas->atlasSize <= 0) return nullptr;
  // The table binds what this acquire creates: it is rebuilt at the end of the frame.
  m_LightmapTableStale = true;
  // The map lookup inserts a null slot for a new atlas, which is filled just below. A new record
  // is not incremented, so it must start with a use count of 1.
  AtlasRecord*& slot = m_Atlases[atlas->atlasHash];
  if (!slot) {
    slot = NewWithLabel<AtlasRecord>(kMemGI);
  } else {
    slot->useCount.fetch_add(1);
  }
  AtlasRecord& record = *slot;
  const int32_t size = atlas->atlasSize;
  // Output 1 has its own texture; every other output index goes to texture 0.
  const int32_t index = outputIndex == 1 ? 1 : 0;
  if (!LiveTexture(record.textureIds[index])) {
    Texture2D* texture = CreateGITexture(size, size, 3, "Velto GI SystemTex RGBM");
    record.textureIds[index] = texture ? texture->GetInstanceID() : 0;
    // Flagged at creation, so the texture gets its first upload even before a solve has written to
    // it.
    record.updated[index].store(1);
  }
  // Along with output 1, the system's precomputed RGBX texels are copied into texture 2 at the
  // system's offset. They come from stored data and not from a solve, so they are written here on
  // the main thread.
  if (outputIndex == 1) {
    Texture2D* directionality = LiveTexture(record.textureIds[2]);
    if (!directionality) directionality = CreateGITexture(size, size, 4, "Velto GI SystemTex Directionality");
    RadiosityData* data = m_DataStore.FindSystemData(system->radiositySystemHash);
    SharedTextureData* pixels = directionality ? directionality->GetSharedData() : nullptr;
    if (data && data->rgbxTexture && pixels) {
      // Unsharing can give the texture a different data block, so the pointer read earlier is
      // fetched again before it is written through.
      directionality->UnshareTextureData();
      pixels = directionality->GetSharedData();
      const Geo::GeoRGBXTexture& rgbx = *data->rgbxTexture;
      ImageView source(rgbx.GetWidth(), rgbx.GetHeight(), rgbx.GetWidth() * 4, kTexFormatRGBA32,
                       const_cast<uint32_t*>(rgbx.GetTexels()));
      ImageView destination(size, size, RowByteCount(size, kTexFormatRGBA32), kTexFormatRGBA32, pixels->pixels.data());
      ImageView::Paste(destination, system->atlasOffsetX, system->atlasOffsetY, source);
    }
    record.textureIds[2] = directionality ? directionality->GetInstanceID() : 0;
    record.updated[2].store(1);
  }
  Texture2D* texture = LiveTexture(record.textureIds[index]);
  // Done before the address is taken: the kit writes into these pixels later, and they must belong
  // to this texture alone.
  if (texture) texture->UnshareTextureData();
  SharedTextureData* data = texture ? texture->GetSharedData() : nullptr;
  // The kit writes its whole output from the returned address: the rectangle must lie inside.
  int32_t w = 0, h = 0;
  if (RadiosityData* radiosity = m_DataStore.FindSystemData(system->radiositySystemHash))
    Enlighten::GetTextureSize(radiosity->radSystemCore, 0, w, h);
  // In 64 bits: a stored offset near the int32 limit must not wrap past the size test.
  const int64_t offsetX = system->atlasOffsetX, offsetY = system->atlasOffsetY;
  // The end of the rectangle may touch the edge: in an atlas of 512, offset 448 with width 64 ends
  // at 512 and fits, while offset 449 ends at 513 and is refused.
  if (!data || offsetX < 0 || offsetY < 0 || w < 0 || h < 0 || offsetX + w > size || offsetY + h > size) {
    // No output: this acquire counts no user.
    record.useCount.fetch_sub(1);
    return nullptr;
  }
  out = &record;
  const int64_t rowBytes = RowByteCount(size, TextureFormat(data->format));
  // Four bytes per texel: with rows of 2048 bytes, offset (16, 2) lies at 2 * 2048 + 16 * 4 = 4160
  // bytes from the start.
  return data->pixels.data() + offsetY * rowBytes + offsetX * 4;
}

// The row step for writing through an address from AcquireAtlasOutput. It assumes RGBA32, so it
// has to agree with the format of the atlas texture, or each row would land shifted. Returns 0
// when the system has no atlas.
int32_t EnlightenRuntimeManager::GetAtlasRowBytes(const Hash128& systemId) {
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings) return 0;
  const EnlightenSystemAtlasInformation* atlas = settings->GetSceneMapping().FindAtlasInformation(systemId);
  return atlas ? RowByteCount(atlas->atlasSize, kTexFormatRGBA32) : 0;
}

// Goes from the data hash to the live system and from there to its atlas record. The first live
// system with that hash decides, and null also covers a system that has no record yet.
Texture2D* EnlightenRuntimeManager::GetSystemAtlasTexture(const Hash128& dataHash, int32_t index) {
  if (index < 0 || index > 2) return nullptr;
  for (const auto& pair : m_LiveSystems.Elements()) {
    if (!(pair.first == dataHash)) continue;
    auto system = m_Systems.find(pair.second);
    AtlasRecord* record = system != m_Systems.end() && system->second ? system->second->GetAtlasRecord() : nullptr;
    return record ? LiveTexture(record->textureIds[index]) : nullptr;
  }
  return nullptr;
}

// True only for a live system that exists but has no atlas record yet; an unknown hash gives
// false, so the caller can tell late output from missing output.
bool EnlightenRuntimeManager::IsAwaitingAtlasOutput(const Hash128& dataHash) {
  for (const auto& pair : m_LiveSystems.Elements()) {
    if (!(pair.first == dataHash)) continue;
    auto system = m_Systems.find(pair.second);
    return system != m_Systems.end() && system->second && !system->second->GetAtlasRecord();
  }
  return false;
}

// Returns false only when the outputs are locked by a running solve; having nothing to upload
// counts as success. The first pass merely reads the flags, so a quiet frame never tries the lock.
bool EnlightenRuntimeManager::UploadUpdatedAtlasTextures() {
  bool any = false;
  for (const auto& entry : m_Atlases)
    for (const auto& flag : entry.second->updated) any = any || flag.load() != 0;
  if (!any) return true;
  // Only what finished solves wrote: a solve writing now keeps the flags for a later frame.
  if (m_UpdateManager && !m_UpdateManager->TryLockOutputs()) return false;
  for (const auto& entry : m_Atlases) {
    AtlasRecord& record = *entry.second;
    for (int32_t i = 0; i < 3; ++i) {
      // The flag is read and cleared in one step before the upload, so a flag raised after this
      // point is kept for the next call.
      if (!record.updated[i].exchange(0)) continue;
      if (Texture2D* texture = LiveTexture(record.textureIds[i])) texture->ApplyFromScript(false, false);
    }
  }
  if (m_UpdateManager) m_UpdateManager->UnlockOutputs();
  ++m_OutputVersion;
  return true;
}

void EnlightenRuntimeManager::PublishProbeOutput() {
  if (!m_UpdateManager || m_ProbeOutput.size() == 0) return;
  // The count is read before the lock is tried. If a solve finishes in between, the copy is newer
  // than the stored count and is simply repeated next frame. A failed lock leaves the count alone,
  // so the copy is retried.
  const uint64_t solves = m_UpdateManager->GetCompletedUpdateCount();
  if (solves == m_PublishedSolveCount || !m_UpdateManager->TryLockOutputs()) return;
  // The size comes from the source, so the published array must hold at least as many records as
  // m_ProbeOutput.
  std::memcpy(m_PublishedProbeOutput.data(), m_ProbeOutput.data(), m_ProbeOutput.size() * sizeof(GIProbeOutputRecord));
  m_UpdateManager->UnlockOutputs();
  m_PublishedSolveCount = solves;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlases() {
  for (auto it = m_Atlases.begin(); it != m_Atlases.end();) {
    AtlasRecord* record = it->second;
    if (record->useCount.load() != 0) {
      ++it;
      continue;
    }
    for (int32_t id : record->textureIds)
      if (Object* texture = id ? InstanceIDToObjectIfLive(id) : nullptr) DestroyObject(texture);
    DeleteWithLabel(record, kMemGI);
    // Erasing returns the next element, so the iterator is advanced here or in the branch above,
    // never in both.
    it = m_Atlases.erase(it);
    m_LightmapTableStale = true;
  }
}

// Empties the map whatever the use counts are. Textures of an atlas still in use are left alive
// after the error message. Every record is deleted, so no AtlasRecord pointer may be used after
// this call.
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

// Builds one entry per atlas in the order of m_SystemAtlases, so an entry's place equals the atlas
// index. An atlas without output still gets its entry, or all later ones would shift.
void EnlightenRuntimeManager::UpdateRealtimeLightmapTable() {
  m_LightmapTableStale = false;
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings) return;
  const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  dynamic_array<LightmapRenderData::DynamicTriple> table(kMemTempAlloc);
  const TextureID black = BuiltinTextures::GetBlackTextureID();
  for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases) {
    Texture2D* textures[3] = {nullptr, nullptr, nullptr};
    // The first system stands for the whole atlas, since all systems in it share one record. An ID
    // out of range gives no system, and the entry is then black without a warning.
    const EnlightenSystemInformation* system =
        atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size()
            ? &mapping.m_Systems[size_t(atlas.firstSystemId)]
            : nullptr;
    if (system)
      for (int32_t i = 0; i < 3; ++i) textures[i] = GetSystemAtlasTexture(system->radiositySystemHash, i);
    // A live system whose outputs the kit creates at its next commit is not missing: the
    // table is rebuilt in that frame.
    if (system && !textures[0] && !IsAwaitingAtlasOutput(system->radiositySystemHash))
      WarningString("GI output for inputsystem: " + Hex(system->inputSystemHash) + " (" +
                    Hex(system->radiositySystemHash) + ") is missing.");
    LightmapRenderData::DynamicTriple triple;
    triple.lightmap = textures[0] ? textures[0]->GetTextureId() : black;
    triple.directionality = textures[1] ? textures[1]->GetTextureId() : black;
    triple.normal = textures[2] ? textures[2]->GetTextureId() : black;
    table.push_back(triple);
  }
  settings->SetDynamicLightmapTextureIDs(table.data(), int32_t(table.size()));
}

// Writes a text line with hash and width for each atlas, followed by the raw pixels of its
// textures. Textures that are gone are skipped without a marker. False means there was nothing to
// dump or a write failed.
bool WriteRealtimeGIAtlasDump(const char* path) {
  EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
  if (!manager || !path || manager->GetAtlases().empty()) return false;
  // Waiting for the worker first lets the upload below take the output lock, so the dump holds the
  // results of finished solves.
  if (HLRTManager* kit = manager->GetUpdateManager()) kit->WaitForWorker();
  manager->UploadUpdatedAtlasTextures();
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = true;
  for (const auto& [hash, record] : manager->GetAtlases()) {
    auto* first = static_cast<Texture2D*>(InstanceIDToObjectIfLive(record->textureIds[0]));
    ok = ok &&
         std::fprintf(file, "atlas %s %d\n", FormatHash128Hex(hash).c_str(), first ? first->GetDataWidth() : 0) > 0;
    for (int32_t id : record->textureIds) {
      auto* texture = static_cast<Texture2D*>(InstanceIDToObjectIfLive(id));
      if (!texture || !texture->GetSharedData()) continue;
      const auto& pixels = texture->GetSharedData()->pixels;
      ok = ok && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    }
  }
  // The close comes first in the condition, so the file is closed even after a failed write, and
  // an error while flushing also gives false.
  return std::fclose(file) == 0 && ok;
}
