#pragma once
// The per-scene manager of baked and real-time lightmaps (class 157, manager slot 25): the
// lightmap textures renderers address by index, the lightmaps mode, the global-illumination
// settings, the scene's light probes and the global-illumination scene mapping. Additive scene
// loads append their lightmaps and mapping to the active manager and rebase the loaded
// renderers' indices; unloading such a scene takes its share out again and moves the remaining
// renderers' indices down. The render loop reads its texture ids, mode and decode values
// through the lightmap render data it hands out. Main thread.
//
// Serialized version 6, with the upgrades of older data; the light probes are a native object (a
// loaded reference resolves to none); at most 65533 lightmaps. Engine start-up registers its
// scene-loaded and scene-unloaded callbacks; it answers the render loop through the
// LightmapRenderData provider of ObjectRenderState and the textures' GI-record accessor.

#include <cstdint>
#include <memory>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Textures/GISettings.h"

inline constexpr char kLightmapTexture2DPPtr[] = "PPtr<Texture2D>";
inline constexpr char kLightProbesPPtr[] = "PPtr<LightProbes>";

/// The most lightmaps a scene set holds: a renderer's 16-bit index reserves 65534 and 65535.
constexpr int32_t kMaxLightmapCount = 65533;

struct LightmapData {
  PPtrByClassID<-1, kLightmapTexture2DPPtr> m_Lightmap;
  PPtrByClassID<-1, kLightmapTexture2DPPtr> m_IndirectLightmap;

  static const char* GetTypeString() { return "LightmapData"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
  }
};

class LightmapSettings : public LevelGameManager {
  VELTO_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

 public:
  LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
  ~LightmapSettings() override;

  void ResetToDefaults() override;
  void CheckConsistency() override {}
  void OnLoadComplete(int32_t mode) override;

  // --- light probes ------------------------------------------------------------------------------
  /// The scene's light probes (a native object; a loaded reference alone resolves to none).
  LightProbes* GetLightProbes() const { return m_LightProbesObject.get(); }
  void SetLightProbes(std::shared_ptr<LightProbes> probes) { m_LightProbesObject = std::move(probes); }
  const std::shared_ptr<LightProbes>& GetLightProbesShared() const { return m_LightProbesObject; }
  bool HasLightProbeTetrahedra() const;
  bool HasLightProbes() const;
  /// Real-time global illumination data of the scene: baked probe sets, systems.
  bool HasGIProbeSets() const { return !m_EnlightenSceneMapping.m_Probesets.empty(); }
  bool HasGISystems() const { return m_EnlightenSceneMapping.HasSystems(); }
  /// Blends the probes at the position from the hint; zero coefficients (false) without probes.
  bool InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronIndex, SphericalHarmonicsL2& out) const;
  /// The probe's coefficients; zero (false) without probes.
  bool GetLightProbeCoefficients(int32_t probeIndex, SphericalHarmonicsL2& out) const;

  // --- lightmaps ---------------------------------------------------------------------------------
  void RebuildLightmapTextureIDs();
  Vector4f GetLightmapDecodeValues() const { return m_RenderData.GetLightmapDecodeValues(); }
  Vector4f GetDynamicLightmapDecodeValues() const { return m_RenderData.GetDynamicLightmapDecodeValues(); }
  void SetDynamicLightmapTextureIDs(const LightmapRenderData::DynamicTriple* triples, int32_t count);
  /// What the render loop reads.
  LightmapRenderData& GetRenderData() { return m_RenderData; }

  // --- additive scenes ---------------------------------------------------------------------------
  void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
  IndexShift RemoveSceneLightmaps(int32_t sceneHandle);
  /// Takes in the share of an additively loaded scene (its objects as the load queued them).
  void MergeLoadedScene(int32_t sceneHandle, const AwakeFromLoadQueue& loaded);
  static void OnSceneLoaded(int32_t sceneHandle, const AwakeFromLoadQueue& loaded, int32_t loadMode);
  static void OnSceneUnloaded(int32_t sceneHandle);

  const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
  const dynamic_array<SceneIndexRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
  int32_t GetLightmapsMode() const { return m_LightmapsMode; }
  void SetLightmapsMode(int32_t mode);
  GISettings& GetGISettings() { return m_GISettings; }
  EnlightenSceneMapping& GetSceneMapping() { return m_EnlightenSceneMapping; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  PPtrByClassID<-1, kLightProbesPPtr> m_LightProbes;
  dynamic_array<LightmapData> m_Lightmaps;
  int32_t m_LightmapsMode = 1;
  GISettings m_GISettings;
  EnlightenSceneMapping m_EnlightenSceneMapping;
  int32_t m_RuntimeCPUUsage = 25;

 private:
  /// The render loop's view, answering probe requests through this manager.
  class RenderData : public LightmapRenderData {
   public:
    explicit RenderData(const LightmapSettings& owner) : m_Owner(owner) {}
    bool HasLightProbeTetrahedra() const override { return m_Owner.HasLightProbeTetrahedra(); }
    bool HasLightProbes() const override { return m_Owner.HasLightProbes(); }
    bool HasGIProbeSets() const override { return m_Owner.HasGIProbeSets(); }
    bool HasGISystems() const override { return m_Owner.HasGISystems(); }
    bool InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronIndex,
                                float* outCoefficients) const override;
    bool GetLightProbeVolumeCoefficients(int32_t entry, float* outCoefficients) const override;

   private:
    const LightmapSettings& m_Owner;
  };

  RenderData m_RenderData;
  std::shared_ptr<LightProbes> m_LightProbesObject;
  dynamic_array<SceneIndexRange> m_LightmapSceneRanges;
};

/// The active scene's lightmap settings (slot 25), or null.
LightmapSettings* GetLightmapSettings();
bool HasLightmapSettings();
/// The light probes of the active lightmap settings, or null (no manager or no probes).
LightProbes* GetLightProbes();
void RegisterLightmapSettingsClasses();
