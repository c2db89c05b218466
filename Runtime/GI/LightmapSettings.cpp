/*
 * Holds the active scene set's lightmaps, light probes and GI settings, and keeps renderers'
 * lightmap indices right as scenes come and go. An additive load merges the loaded scene's manager
 * into the active one: renderer indices are rebased, then lightmaps and systems are appended with
 * a range per scene. An unload removes that range and shifts the indices behind it. The render
 * loop does not read the serialized list but m_RenderData, a derived copy that has to be refreshed
 * after each change to the lightmaps or their mode.
 */
#include "Runtime/GI/LightmapSettings.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

// The global-illumination record: serialized version 2; version 1 said with "m_DynamicEnv"
// whether the environment lighting was computed at run time.
template <>
struct SerializeTraits<GISettings> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 22;
  static const char* GetTypeString() { return "GISettings"; }
  template <class TransferFunction>
  static void Transfer(GISettings& s, TransferFunction& transfer) {
    transfer.SetVersion(2);
    transfer.Transfer(s.m_BounceScale, "m_BounceScale");
    transfer.Transfer(s.m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(s.m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(s.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // The mode is stored unsigned but held signed, so it passes through a local that is written
    // back after the transfer.
    uint32_t environmentMode = uint32_t(s.m_EnvironmentLightingMode);
    transfer.Transfer(environmentMode, "m_EnvironmentLightingMode");
    s.m_EnvironmentLightingMode = int32_t(environmentMode);
    transfer.Transfer(s.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(s.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    if constexpr (TransferFunction::IsSafeRead()) {
      if (transfer.VersionAtMost(1)) {
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        // Version 1 data maps to mode 1 only when the old field was present and false; a missing
        // or true field gives 0.
        s.m_EnvironmentLightingMode = transfer.DidReadLastField() && !dynamicEnvironment ? 1 : 0;
      }
    }
    transfer.Align();
  }
};

namespace {

// Real lightmap indices stay below this value; it is both the limit for appending and the test for
// an index that must not be rebased.
constexpr uint16_t kFirstReservedLightmapIndex = 65534;

// The cast is unchecked, so the manager passed in must be a LightmapSettings.
GISettings* RecordOf(GameManager& manager) { return &static_cast<LightmapSettings&>(manager).GetGISettings(); }

// Points into the manager itself, so it is good only as long as that manager lives; null when
// there is none.
LightmapRenderData* ActiveRenderData() {
  LightmapSettings* settings = GetLightmapSettings();
  return settings ? &settings->GetRenderData() : nullptr;
}

// A missing object or one that is not a texture gives black, so a lightmap slot always has an ID
// to bind.
TextureID TextureIDOrBlack(Object* object) {
  if (auto* texture = dynamic_cast<Texture*>(object)) return texture->GetTextureId();
  return BuiltinTextures::GetBlackTextureID();
}

void SceneLoaded(int32_t handle, AwakeFromLoadQueue& queue, int32_t mode) {
  LightmapSettings::OnSceneLoaded(handle, queue, mode);
}

// Engine start-up: the scene callbacks, and where the render loop and the texture code find
// the active manager's data.
void RegisterSceneCallbacks(void*) {
  SetLightmapSettingsRecordAccessor(&RecordOf);
  SetLightmapRenderDataProvider(&ActiveRenderData);
  EngineCallbackLists& lists = GetEngineEventCallbacks();
  lists.sceneLoadedAfterAwake.Register(&SceneLoaded);
  lists.sceneUnloaded.Register(&LightmapSettings::OnSceneUnloaded);
}

void UnregisterSceneCallbacks(void*) {
  EngineCallbackLists& lists = GetEngineEventCallbacks();
  lists.sceneLoadedAfterAwake.Unregister(&SceneLoaded);
  lists.sceneUnloaded.Unregister(&LightmapSettings::OnSceneUnloaded);
  // The providers are reset too, so that nothing calls into this code after shutdown.
  SetLightmapRenderDataProvider(nullptr);
  SetLightmapSettingsRecordAccessor(nullptr);
}

StartupCallbackRegistration g_LightmapSceneCallbacks(&RegisterSceneCallbacks, &UnregisterSceneCallbacks);

/// Every object a load queued, bucket by bucket.
template <class F>
void ForEachLoaded(const AwakeFromLoadQueue& queue, F&& f) {
  for (int b = 0; b < AwakeFromLoadQueue::kBucketCount; ++b)
    for (const AwakeFromLoadQueueItem& item : queue.GetBucket(b)) f(item);
}

}  // namespace

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Lightmaps(label), m_GISettings(this), m_RenderData(*this), m_LightmapSceneRanges(label) {
  m_RenderData.m_LightmapsMode = m_LightmapsMode;
}

LightmapSettings::~LightmapSettings() = default;

void LightmapSettings::ResetToDefaults() {
  Super::ResetToDefaults();
  // Goes through the setter so that the render copy of the mode changes with it.
  SetLightmapsMode(1);
  m_RuntimeCPUUsage = 25;
  m_GISettings = GISettings();
}

void LightmapSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Transfer fills in only the references to the textures; the IDs the render loop uses are looked
  // up here, once loading is complete.
  RebuildLightmapTextureIDs();
}

// The mode exists twice, in the serialized member and in the render data; both must be written
// together.
void LightmapSettings::SetLightmapsMode(int32_t mode) {
  m_LightmapsMode = mode;
  m_RenderData.m_LightmapsMode = mode;
}

LightmapSettings* GetLightmapSettings() {
  return static_cast<LightmapSettings*>(GetManagerBySlot(kLightmapSettingsSlot));
}

bool HasLightmapSettings() { return GetManagerBySlot(kLightmapSettingsSlot) != nullptr; }

LightProbes* GetLightProbes() {
  LightmapSettings* settings = GetLightmapSettings();
  return settings ? settings->GetLightProbes() : nullptr;
}

// --- light probes --------------------------------------------------------------------------------

bool LightmapSettings::HasLightProbeTetrahedra() const {
  // This asks for tetrahedra and HasLightProbes for probes; a set with probes but no tetrahedra
  // passes only the other test.
  return m_LightProbesObject && m_LightProbesObject->GetTetrahedraCount() > 0;
}

bool LightmapSettings::HasLightProbes() const {
  return m_LightProbesObject && m_LightProbesObject->GetProbeCount() > 0;
}

bool LightmapSettings::InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronIndex,
                                              SphericalHarmonicsL2& out) const {
  if (!m_LightProbesObject) {
    // Without a probe object the result is zeroed, so a caller that ignores the return value still
    // reads defined coefficients; tetrahedronIndex is left as it was.
    out.SetZero();
    return false;
  }
  float weights[4];
  float t = 0.0f;
  m_LightProbesObject->GetInterpolatedLightProbe(position, tetrahedronIndex, weights, t, out,
                                                 m_GISettings.m_IndirectOutputScale);
  return true;
}

bool LightmapSettings::GetLightProbeCoefficients(int32_t probeIndex, SphericalHarmonicsL2& out) const {
  if (!m_LightProbesObject) {
    out.SetZero();
    return false;
  }
  return m_LightProbesObject->GetProbeCoefficients(probeIndex, out, m_GISettings.m_IndirectOutputScale);
}

bool LightmapSettings::RenderData::InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronIndex,
                                                          float* outCoefficients) const {
  SphericalHarmonicsL2 sh;
  // A probe object with no probes counts as not found here. The output is written only on success,
  // so the caller's values survive a failure, and it must have room for the whole coefficient
  // array.
  const bool found = m_Owner.HasLightProbes() && m_Owner.InterpolateLightProbes(position, tetrahedronIndex, sh);
  if (found) std::memcpy(outCoefficients, sh.sh, sizeof(sh.sh));
  return found;
}

bool LightmapSettings::RenderData::GetLightProbeVolumeCoefficients(int32_t entry, float* outCoefficients) const {
  SphericalHarmonicsL2 sh;
  const bool found = m_Owner.HasLightProbes() && m_Owner.GetLightProbeCoefficients(entry, sh);
  if (found) std::memcpy(outCoefficients, sh.sh, sizeof(sh.sh));
  return found;
}

// --- lightmaps -----------------------------------------------------------------------------------

void LightmapSettings::RebuildLightmapTextureIDs() {
  // The list is rebuilt from scratch in the order of m_Lightmaps, so a renderer's lightmap index
  // selects the same entry in both.
  dynamic_array<LightmapRenderData::BakedPair>& pairs = m_RenderData.m_Lightmaps;
  pairs.clear_dealloc();
  pairs.reserve(m_Lightmaps.size());
  for (const LightmapData& data : m_Lightmaps) {
    LightmapRenderData::BakedPair pair;
    Object* lightmap = data.m_Lightmap.Dereference();
    pair.lightmap = TextureIDOrBlack(lightmap);
    pair.indirect = TextureIDOrBlack(data.m_IndirectLightmap.Dereference());
    // Format and colour space come from the main lightmap alone; without a texture there the pair
    // keeps its defaults.
    if (auto* texture = dynamic_cast<Texture*>(lightmap)) {
      pair.encodingMode = texture->GetLightmapFormat();
      pair.colorSpace = texture->GetColorSpace();
    }
    pairs.push_back(pair);
  }
  m_RenderData.m_LightmapsMode = m_LightmapsMode;
}

// Replaces the whole list; null triples or a count of 0 simply empty it.
void LightmapSettings::SetDynamicLightmapTextureIDs(const LightmapRenderData::DynamicTriple* triples, int32_t count) {
  dynamic_array<LightmapRenderData::DynamicTriple>& ids = m_RenderData.m_DynamicLightmaps;
  ids.clear_dealloc();
  for (int32_t i = 0; triples && i < count; ++i) ids.push_back(triples[i]);
}

void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps) {
  const size_t n = lightmaps.size();
  // A scene without lightmaps gets no range, and RemoveSceneLightmaps later finds nothing to do
  // for it.
  if (n == 0) return;
  const size_t current = m_Lightmaps.size();
  // All or nothing: with 65530 lightmaps present, 3 more are accepted (65533) and 4 are refused
  // (65534).
  if (current + n >= size_t(kFirstReservedLightmapIndex)) {
    ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(n),
                             int(kMaxLightmapCount)));
    return;
  }
  for (const LightmapData& data : lightmaps) m_Lightmaps.push_back(data);
  // With 3 lightmaps present and 2 added, the range is first 3, count 2, which covers indices 3
  // and 4.
  m_LightmapSceneRanges.push_back(SceneIndexRange{sceneHandle, int32_t(current), int32_t(n)});
  RebuildLightmapTextureIDs();
}

// Removes a scene's block and returns how the indices behind it move. With ranges A (0, 3), B (3,
// 2) and C (5, 4), removing B erases entries 3 and 4, sets C's first to 3 and returns {5, -2}: an
// index from 5 up drops by 2.
IndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle) {
  size_t k = 0;
  while (k < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[k].sceneHandle != sceneHandle) ++k;
  if (k == m_LightmapSceneRanges.size()) return IndexShift();
  const SceneIndexRange range = m_LightmapSceneRanges[k];
  const bool wasLast = k + 1 == m_LightmapSceneRanges.size();
  // The stored range is clamped to the list, so negative or overlong values cannot make the erase
  // run outside it.
  const size_t first = std::min(size_t(std::max(range.first, 0)), m_Lightmaps.size());
  const size_t end = std::min(first + size_t(std::max(range.count, 0)), m_Lightmaps.size());
  m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
  m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + k);
  // Ranges lie in list order, so those after the erased one are exactly the blocks that moved.
  for (size_t i = k; i < m_LightmapSceneRanges.size(); ++i) m_LightmapSceneRanges[i].first -= range.count;
  RebuildLightmapTextureIDs();
  // Nothing lay behind the last block, so no renderer needs a new index.
  if (wasLast) return IndexShift();
  return IndexShift{range.first + range.count, -range.count};
}

void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, const AwakeFromLoadQueue& loaded) {
  LightmapSettings* source = nullptr;
  // The first lightmap settings object in the queue is taken and later ones are ignored.
  ForEachLoaded(loaded, [&](const AwakeFromLoadQueueItem& item) {
    if (source || !IsDerivedFrom(item.classID, kLightmapSettingsClassID)) return;
    source = dynamic_cast<LightmapSettings*>(PPtr<Object>(item.instanceID).Dereference());
  });
  if (!source || source == this) return;

  const bool hasSystems = source->m_EnlightenSceneMapping.HasSystems();
  if (!source->m_Lightmaps.empty() || hasSystems) {
    if (source->m_LightmapsMode != m_LightmapsMode) {
      WarningString(
          FormatString("The loaded level has a different lightmaps mode than the current one. Current: %d. Loaded: %d. "
                       "Will use: %d.",
                       m_LightmapsMode, source->m_LightmapsMode, m_LightmapsMode));
    }
    // The limit is checked before any renderer is rebased: lightmaps that cannot be appended
    // leave their renderers without a lightmap rather than pointing at another scene's.
    const bool lightmapsFit = m_Lightmaps.size() + source->m_Lightmaps.size() < size_t(kFirstReservedLightmapIndex);
    // Both bases must be read before anything is appended, as they are the positions where the new
    // scene's entries will start.
    const uint32_t lightmapBase = uint32_t(m_Lightmaps.size());
    const uint32_t atlasBase = uint32_t(m_EnlightenSceneMapping.m_SystemAtlases.size());
    // With both bases 0 and enough room the loaded indices are already right, so the renderers are
    // left alone.
    if (lightmapBase != 0 || atlasBase != 0 || !lightmapsFit) {
      // A rebased index never lands on the reserved 65534 and 65535 (nor wraps): it becomes none.
      auto rebase = [](uint16_t index, uint32_t base) -> uint16_t {
        if (index >= kFirstReservedLightmapIndex) return index;
        // Computed in 32 bits so that the sum cannot wrap: 5 with base 3 gives 8, while 65530 with
        // base 10 gives 65540 and becomes none.
        const uint32_t moved = uint32_t(index) + base;
        return moved < kFirstReservedLightmapIndex ? uint16_t(moved) : kLightmapIndexNone;
      };
      ForEachLoaded(loaded, [&](const AwakeFromLoadQueueItem& item) {
        if (!IsDerivedFrom(item.classID, kRendererClassID)) return;
        auto* renderer = dynamic_cast<BaseRenderer*>(InstanceIDToObjectIfLive(item.instanceID));
        if (!renderer) return;
        uint16_t baked = renderer->GetLightmapIndex();
        // Only the baked index is dropped when the lightmaps do not fit; the realtime index counts
        // atlases and is rebased regardless.
        if (!lightmapsFit && baked < kFirstReservedLightmapIndex) baked = kLightmapIndexNone;
        renderer->SetLightmapIndices(rebase(baked, lightmapBase),
                                     rebase(renderer->GetRealtimeLightmapIndex(), atlasBase));
      });
    }
    // Applies the same limit as lightmapsFit, so when the renderers lost their index above, this
    // logs the error and adds nothing.
    AppendLightmaps(sceneHandle, source->m_Lightmaps);
    if (hasSystems) m_EnlightenSceneMapping.AppendScene(sceneHandle, source->m_EnlightenSceneMapping);
  }
  // Probes are replaced, not merged: the last loaded scene that has any wins, and a scene without
  // probes keeps the current set. The object and its serialized reference change together.
  if (source->m_LightProbesObject && source->m_LightProbesObject->GetProbeCount() != 0) {
    m_LightProbesObject = source->m_LightProbesObject;
    m_LightProbes = source->m_LightProbes;
  }
}

void LightmapSettings::OnSceneLoaded(int32_t sceneHandle, const AwakeFromLoadQueue& loaded, int32_t loadMode) {
  LightmapSettings* current = GetLightmapSettings();
  if (loadMode == kSceneLoadAdditive || loadMode == kSceneLoadAdditiveNoManagers) {
    if (current) current->MergeLoadedScene(sceneHandle, loaded);
  } else if (current) {
    // In a single load the active manager already holds the scene's own data, so there is nothing
    // to merge. One range over all its lightmaps is recorded, so that unloading this scene later
    // finds them.
    current->m_EnlightenSceneMapping.SetSingleScene(sceneHandle);
    if (!current->m_Lightmaps.empty()) {
      current->m_LightmapSceneRanges.clear();
      current->m_LightmapSceneRanges.push_back(SceneIndexRange{sceneHandle, 0, int32_t(current->m_Lightmaps.size())});
    }
  }
  // Comes last so that the interface sees the merged mapping; it is told even when there is no
  // active manager.
  if (IEnlighten* enlighten = GetEnlightenInterface()) enlighten->OnSceneLoaded(sceneHandle);
}

void LightmapSettings::OnSceneUnloaded(int32_t sceneHandle) {
  LightmapSettings* current = GetLightmapSettings();
  if (!current) return;
  // Realtime indices follow the system atlases and baked ones the lightmap list, so the two shifts
  // are worked out separately and either may be empty.
  IndexShift atlasShift;
  const int32_t k = current->m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
  if (k >= 0) {
    atlasShift = current->m_EnlightenSceneMapping.RemoveScene(k);
    if (IEnlighten* enlighten = GetEnlightenInterface()) enlighten->UpdateSceneGIData("");
  }
  const IndexShift lightmapShift = current->RemoveSceneLightmaps(sceneHandle);
  // The registry is walked only if some index has moved, which is not the case when the last
  // appended scene goes.
  if (atlasShift.shift == 0 && lightmapShift.shift == 0) return;
  RendererRegistry* registry = GetRendererRegistry();
  if (!registry) return;
  const SceneNode* nodes = registry->GetSceneNodes();
  for (size_t i = 0; i < registry->GetSceneNodeCount(); ++i) {
    BaseRenderer* renderer = nodes[i].renderer;
    if (!renderer) continue;
    // Both indices are set in one call, each passed through its own shift, for every renderer in
    // the registry.
    renderer->SetLightmapIndices(lightmapShift.Apply(renderer->GetLightmapIndex()),
                                 atlasShift.Apply(renderer->GetRealtimeLightmapIndex()));
  }
}

// --- serialized form -----------------------------------------------------------------------------

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(6);
  transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
  transfer.Transfer(m_LightProbes, "m_LightProbes");
  transfer.Transfer(m_Lightmaps, "m_Lightmaps");
  transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
  transfer.Align();
  transfer.Transfer(m_GISettings, "m_GISettings");
  transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
  if constexpr (TransferFunction::IsSafeRead()) {
    // Data of version 3 or older ends up in mode 1 whatever was read, so this has to follow the
    // transfer of the field.
    if (transfer.VersionAtMost(3)) m_LightmapsMode = 1;
  }
  // Comes after the version override so that the render copy gets the final mode.
  if constexpr (TransferFunction::IsReading()) m_RenderData.m_LightmapsMode = m_LightmapsMode;
}

VELTO_INSTANTIATE_TRANSFER(LightmapSettings)
VELTO_IMPLEMENT_TRANSFER_SLOTS(LightmapSettings)

void RegisterLightmapSettingsClasses() {
  AddClassImplementation(MakeClassImplementation<LightmapSettings>(nullptr, nullptr, nullptr));
}
