/*
 * Keeps a list of quality levels and the index of the current one, and feeds that level to the
 * rest of the engine in two ways. Texture and LOD settings are pushed by ApplyCurrentLevel, while
 * camera, skinning and upload code pull their values through query functions registered in
 * InitializeClass. On load, Transfer fills the list and converts older records, then
 * OnLoadComplete repairs the values, lets the stored preference choose the index and applies the
 * level. GetCurrentLevel indexes without a bounds check, so the list must not be empty and the
 * index must be in range whenever it is called.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>

#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture.h"

namespace {
// These names are also the field names under which records of version 3 and older store their
// levels, so changing one would stop that level from being found in old data.
const char* const kLevelNames[kBuiltinQualityLevelCount] = {"Fastest", "Fast",      "Simple",
                                                            "Good",    "Beautiful", "Fantastic"};
constexpr char kQualityPreferenceKey[] = "VeltoGraphicsQuality";

void ReapplyResolution() {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->ReapplyCurrentResolution();
}
}  // namespace

// An index outside 0 to 5 is clamped, so 9 gives "Fantastic" and -1 gives "Fastest". Fields not
// assigned here, such as shadowProjection, maximumLODLevel and the upload settings, keep the
// defaults of QualitySetting.
QualitySetting GetBuiltinQualityLevel(int32_t index) {
  QualitySetting level;
  index = std::clamp(index, 0, kBuiltinQualityLevelCount - 1);
  level.name = CoreString(kLevelNames[index]);
  static const float kShadowDistance[] = {15, 20, 20, 40, 70, 150};
  static const int32_t kBlendWeights[] = {1, 2, 2, 2, 4, 4};
  static const float kLodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
  static const int32_t kRaycastBudget[] = {4, 16, 64, 256, 1024, 4096};
  // Over indices 0 to 5 this gives 0, 0, 1, 2, 3, 4; the max keeps index 0 from yielding -1.
  level.pixelLightCount = std::max(0, index - 1);
  // For indices 0 to 5 the shadow lines give shadows 0, 0, 1, 2, 2, 2, resolution 0, 0, 0, 1, 2, 2
  // and cascades 1, 1, 1, 2, 2, 4.
  level.shadows = index < 2 ? 0 : index == 2 ? 1 : 2;
  level.shadowResolution = index < 3 ? 0 : index == 3 ? 1 : 2;
  level.shadowCascades = index < 3 ? 1 : index == 5 ? 4 : 2;
  level.shadowDistance = kShadowDistance[index];
  level.blendWeights = kBlendWeights[index];
  level.textureQuality = index == 0 ? 1 : 0;
  level.anisotropicTextures = index < 2 ? 0 : index < 4 ? 1 : 2;
  level.antiAliasing = index >= 4 ? 2 : 0;
  level.vSyncCount = index >= 3 ? 1 : 0;
  level.softParticles = index >= 4;
  level.softVegetation = level.realtimeReflectionProbes = level.billboardsFaceCameraPosition = index >= 3;
  level.lodBias = kLodBias[index];
  level.particleRaycastBudget = kRaycastBudget[index];
  return level;
}

// The order and names of these calls define the stored record, and the same code serves each kind
// of transfer. A field added, moved or renamed changes the format and needs a version step like
// the one for vSyncCount. The Align calls after the name and after the four bools put the numbers
// that follow back on an aligned position.
template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer) {
  transfer.SetVersion(2);
  transfer.Transfer(name, "name", kMetaManagedField);
  transfer.Align();
  transfer.Transfer(pixelLightCount, "pixelLightCount", kMetaManagedField);
  transfer.Transfer(shadows, "shadows", kMetaManagedField);
  transfer.Transfer(shadowResolution, "shadowResolution", kMetaManagedField);
  transfer.Transfer(shadowProjection, "shadowProjection", kMetaManagedField);
  transfer.Transfer(shadowCascades, "shadowCascades", kMetaManagedField);
  transfer.Transfer(shadowDistance, "shadowDistance", kMetaManagedField);
  transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kMetaManagedField);
  transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kMetaManagedField);
  transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kMetaManagedField);
  transfer.Transfer(blendWeights, "blendWeights", kMetaManagedField);
  transfer.Transfer(textureQuality, "textureQuality", kMetaManagedField);
  transfer.Transfer(anisotropicTextures, "anisotropicTextures", kMetaManagedField);
  transfer.Transfer(antiAliasing, "antiAliasing", kMetaManagedField);
  transfer.Transfer(softParticles, "softParticles", kMetaManagedField);
  transfer.Transfer(softVegetation, "softVegetation", kMetaManagedField | kMetaReferenceField);
  transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kMetaManagedField);
  transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kMetaManagedField);
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    // Records of version 1 and older kept a vertical-sync flag.
    if (transfer.VersionAtMost(1)) {
      // A true flag becomes a count of 1 and a false one 0. If the record holds no such flag,
      // DidReadLastField leaves vSyncCount untouched.
      bool syncToVBL = vSyncCount != 0;
      transfer.Transfer(syncToVBL, "syncToVBL");
      if (transfer.DidReadLastField()) vSyncCount = syncToVBL ? 1 : 0;
      transfer.Align();
    }
  }
  transfer.Transfer(vSyncCount, "vSyncCount", kMetaManagedField);
  transfer.Transfer(lodBias, "lodBias", kMetaManagedField);
  transfer.Transfer(maximumLODLevel, "maximumLODLevel", kMetaManagedField);
  transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kMetaManagedField);
  transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kMetaManagedField);
  transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kMetaManagedField);
}

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(kMemDefault) {
  // A new object thus holds the six built-in levels before anything is read into it. Called from a
  // constructor, the virtual call resolves to this class's own version.
  ResetToDefaults();
}

void QualitySettings::ResetToDefaults() {
  m_QualitySettings.clear();
  for (int32_t i = 0; i < kBuiltinQualityLevelCount; ++i) m_QualitySettings.push_back(GetBuiltinQualityLevel(i));
  // The last built-in level, "Fantastic"; it must stay below kBuiltinQualityLevelCount.
  m_CurrentQuality = 5;
  m_StrippedMaximumLODLevel = 0;
}

// Brings each level into its permitted ranges and the index into the list. An empty list gets one
// "Good" level, so GetCurrentLevel has an element to return afterwards. The negated test on
// lodBias also catches NaN, which a plain "<= 0" would let through.
void QualitySettings::CheckConsistency() {
  if (m_QualitySettings.empty()) m_QualitySettings.push_back(GetBuiltinQualityLevel(3));
  for (QualitySetting& q : m_QualitySettings) {
    q.pixelLightCount = std::max(q.pixelLightCount, 0);
    q.shadows = std::clamp(q.shadows, 0, 2);
    q.shadowResolution = std::clamp(q.shadowResolution, 0, 3);
    q.shadowProjection = std::clamp(q.shadowProjection, 0, 1);
    // Leaves 1, 2 or 4 cascades: 0 becomes 1, 7 becomes 4, and 3 drops to 2. The blend weights
    // below follow the same rule.
    q.shadowCascades = std::max(std::min(q.shadowCascades, 4), 1);
    if (q.shadowCascades == 3) q.shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
    q.antiAliasing = q.antiAliasing <= 1 ? 0 : q.antiAliasing <= 3 ? 2 : q.antiAliasing <= 7 ? 4 : 8;
    q.shadowDistance = std::max(q.shadowDistance, 0.0f);
    q.shadowNearPlaneOffset = std::max(q.shadowNearPlaneOffset, 0.0f);
    q.blendWeights = std::max(std::min(q.blendWeights, 4), 1);
    if (q.blendWeights == 3) q.blendWeights = 2;
    q.textureQuality = std::clamp(q.textureQuality, 0, 10);
    q.anisotropicTextures = std::clamp(q.anisotropicTextures, 0, 2);
    q.vSyncCount = std::clamp(q.vSyncCount, 0, 2);
    // A bias of 0 would cull every LOD group (and divides by zero at distance 0).
    if (!(q.lodBias > 0.0f)) q.lodBias = 1e-4f;
    q.maximumLODLevel = std::clamp(q.maximumLODLevel, 0, 7);
  }
  // The list holds at least one level by now, so last is 0 or more and the two tests always leave
  // a valid index.
  const int32_t last = int32_t(m_QualitySettings.size()) - 1;
  if (m_CurrentQuality > last) m_CurrentQuality = last;
  if (m_CurrentQuality < 0) m_CurrentQuality = 0;
}

// CheckConsistency must come first: it guarantees a level, without which the upper bound below
// would be -1.
void QualitySettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  CheckConsistency();
  int32_t index = m_CurrentQuality;
  int32_t stored = 0;
  // A stored preference replaces the index read from the file; without one the file's index
  // stands.
  if (PreferenceStore::GetInt(kQualityPreferenceKey, stored)) index = stored;
  // The preference may come from a longer list: a stored 8 with six levels selects 5.
  index = std::min(std::max(index, 0), int32_t(m_QualitySettings.size()) - 1);
  m_CurrentQuality = index;
  // Nothing was applied before, so there is no level to compare with and the resolution is not
  // re-applied here.
  ApplyCurrentLevel(-1, false);
}

// Changes only the current level. No push is needed, because the camera query reads the distance
// each time it is asked.
void QualitySettings::SetShadowDistance(float distance) { GetCurrentLevel().shadowDistance = std::max(distance, 0.0f); }

void QualitySettings::SetVSyncCount(int32_t count) {
  if (GetCurrentLevel().vSyncCount == count) return;
  // The raw count goes in first and CheckConsistency then clamps it, so 5 ends up as 2. The
  // resolution is re-applied last and works with the clamped value.
  GetCurrentLevel().vSyncCount = count;
  CheckConsistency();
  ReapplyResolution();
}

void QualitySettings::ApplyCurrentLevel(int32_t previousIndex, bool compare) {
  const QualitySetting& level = GetCurrentLevel();
  Texture::SetAnisotropicFilteringMode(level.anisotropicTextures, false);
  Texture::SetGlobalTextureQuality(level.textureQuality, true);
  if (LODGroupManager* lod = GetLODGroupManager()) {
    lod->SetLODBias(level.lodBias);
    // The larger of the two limits wins: a level asking for 0 with a stripped maximum of 2 sets 2.
    lod->SetMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
  }
  // The range test covers both -1, meaning no previous level, and an index that no longer fits the
  // list.
  if (compare && previousIndex >= 0 && previousIndex < int32_t(m_QualitySettings.size())) {
    const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
    if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount) ReapplyResolution();
  }
}

// Records of version 3 and older pass through both conversion blocks, version 4 only through the
// first. Nothing is range-checked here; that is left to OnLoadComplete.
template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(5);
  transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kMetaManagedField);
  transfer.Transfer(m_QualitySettings, "m_QualitySettings", kMetaManagedField);
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(4)) {
      int32_t standalone = 3, webPlayer = 3, mobile = 2, editor = 0;
      transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
      transfer.Transfer(webPlayer, "m_DefaultWebPlayerQuality");
      transfer.Transfer(mobile, "m_DefaultMobileQuality");
      transfer.Transfer(editor, "m_EditorQuality");
      // Old records hold four separate indices; the one stored as m_DefaultMobileQuality replaces
      // the index read above.
      m_CurrentQuality = mobile;
      // The built-in names are assigned only when the list has exactly six entries; a list of
      // another length keeps the names it was read with.
      if (m_QualitySettings.size() == size_t(kBuiltinQualityLevelCount))
        for (int32_t i = 0; i < kBuiltinQualityLevelCount; ++i)
          m_QualitySettings[size_t(i)].name = CoreString(kLevelNames[i]);
    }
    if (transfer.VersionAtMost(3)) {
      dynamic_array<QualitySetting> levels(kMemDefault);
      for (int32_t i = 0; i < kBuiltinQualityLevelCount; ++i) {
        // These records store each level as a field of its own, named after the level. Starting
        // from the built-in values gives fields the old record lacks a sensible content.
        QualitySetting level = GetBuiltinQualityLevel(i);
        transfer.Transfer(level, kLevelNames[i]);
        // Version 2 and older always end up with projection 0, overriding the default of 1.
        if (transfer.VersionAtMost(2)) level.shadowProjection = 0;
        levels.push_back(level);
      }
      m_QualitySettings = levels;
    }
  }
  transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(QualitySettings)

namespace {
/// The camera services ask the current level (the neutral answers without quality settings).
const CameraQualityQuery kCameraQualityQuery = {
    [] {
      // The entries are matched by position, so their order must follow the members of
      // CameraQualityQuery. Each one looks the manager up on every call, so a changed level or a
      // manager that has gone away shows at once.
      const QualitySettings* quality = GetQualitySettings();
      return quality ? quality->GetShadowDistance() : 0.0f;
    },
    [] {
      const QualitySettings* quality = GetQualitySettings();
      return quality ? quality->GetCurrentLevel().antiAliasing : 0;
    },
    [] {
      const QualitySettings* quality = GetQualitySettings();
      return quality && quality->GetCurrentLevel().softParticles;
    },
    [] {
      const QualitySettings* quality = GetQualitySettings();
      return quality ? quality->GetCurrentLevel().pixelLightCount : 0;
    },
    [] {
      const QualitySettings* quality = GetQualitySettings();
      return quality && quality->GetSoftVegetation();
    },
    [] {
      const QualitySettings* quality = GetQualitySettings();
      return quality && quality->GetCurrentLevel().realtimeReflectionProbes;
    },
    [](CameraShadowQuality& out) {
      const QualitySettings* quality = GetQualitySettings();
      // On this early return the caller's structure is left as it was passed in. The test for an
      // empty list protects the unchecked indexing in GetCurrentLevel.
      if (!quality || quality->GetLevels().empty()) return;
      const QualitySetting& level = quality->GetCurrentLevel();
      out.shadows = level.shadows;
      out.resolution = level.shadowResolution;
      out.projection = level.shadowProjection;
      out.cascades = level.shadowCascades;
      out.distance = quality->GetShadowDistance();
      out.nearPlaneOffset = level.shadowNearPlaneOffset;
      out.cascade2Split = level.shadowCascade2Split;
      out.cascade4Split[0] = level.shadowCascade4Split.x;
      out.cascade4Split[1] = level.shadowCascade4Split.y;
      out.cascade4Split[2] = level.shadowCascade4Split.z;
    },
};
}  // namespace

// The camera query is registered by address, which works because the table has static storage. The
// plus sign before each lambda turns it into a plain function pointer, so these lambdas can't
// capture anything.
void QualitySettings::InitializeClass() {
  SetCameraQualityQuery(&kCameraQualityQuery);
  // Skinned renderers of quality 0 take the current level's bones per vertex.
  SetSkinningSettingsQuery(+[] {
    SkinningSettings settings;
    // The two sources are independent: if either manager is absent, its field keeps the default of
    // SkinningSettings.
    if (const QualitySettings* quality = GetQualitySettings())
      settings.blendWeights = quality->GetCurrentLevel().blendWeights;
    if (const PlayerSettings* player = FindPlayerSettings()) settings.gpuSkinning = player->gpuSkinning;
    return settings;
  });
  SetAsyncUploadSettingsQuery(+[](int32_t& timeSliceMs, int32_t& bufferMegabytes) {
    if (const QualitySettings* quality = GetQualitySettings()) {
      timeSliceMs = quality->GetCurrentLevel().asyncUploadTimeSlice;
      bufferMegabytes = quality->GetCurrentLevel().asyncUploadBufferSize;
    } else {
      // The same numbers as the QualitySetting defaults for the two upload fields.
      timeSliceMs = 2;
      bufferMegabytes = 4;
    }
  });
}

void QualitySettings::CleanupClass() {
  SetSkinningSettingsQuery(nullptr);
  SetAsyncUploadSettingsQuery(nullptr);
  SetCameraQualityQuery(nullptr);
}

QualitySettings* GetQualitySettings() {
  return dynamic_cast<QualitySettings*>(FindManagerBySlot(kQualitySettingsSlot));
}
