#pragma once
// Small operations the render paths run for each object or pass: the texture binding record
// with its dimension test, a renderer's lightmap keywords and bindings, the lightmap decode
// values, light-probe lighting and reflection-probe data of a renderer.
//
// The lightmap settings and the reflection-probe manager are owned by the lighting subsystem;
// until it installs its own, the lightmap settings answer "no lightmaps" (empty arrays) and
// "no probes", and the probe manager answers the default reflection for every renderer.
//
// The texture binding record ShaderTexEnv with its dimension check, the LightmapRenderData
// keywords, bindings and decode values, a renderer's light-probe and reflection-probe data, and
// ObjectShaderValueCache: the per-object harmonics, reflection-probe and lightmap scale-offset
// values that the forward, G-buffer and pre-pass draws rewrite only on change. The active lightmap
// settings provide the LightmapRenderData and the lighting side installs ReflectionProbes; until
// then they answer "no lightmaps" and "no probes" (the default reflection).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"  // ShaderTextureDimension

class BaseRenderer;
class BuiltinShaderParamValues;
class Transform;
struct PassContext;

/// A texture binding: the bound texture, its dimension and the dimension the property declares.
struct ShaderTexEnv {
  TextureID texture;
  int32_t dimension = kShaderTexDimNone;
  int32_t declaredDimension = kShaderTexDimAny;

  /// Stores texture and dimension; logs a dimension mismatch against the declared dimension
  /// (unless that is "any", or the binding is empty). The values stay stored either way.
  void SetTexture(TextureID id, int32_t textureDimension, int32_t propertyNameId);
};

/// Lightmap keyword bits of the built-in keyword table.
enum LightmapKeyword : int32_t {
  kKeywordLightmapOff = 13,
  kKeywordLightmapOn = 14,
  kKeywordDirLightmapOff = 15,
  kKeywordDirLightmapCombined = 16,
  kKeywordDirLightmapSeparate = 17,
  kKeywordDynamicLightmapOff = 18,
  kKeywordDynamicLightmapOn = 19,
};

/// Built-in texture slots the lightmaps bind to.
enum LightmapTextureSlot : int32_t {
  kBuiltinTexLightmap = 10,
  kBuiltinTexLightmapInd = 11,
  kBuiltinTexDynamicLightmap = 12,
  kBuiltinTexDynamicDirectionality = 13,
  kBuiltinTexDynamicNormal = 14,
};

/// Lightmap indices at or above this mean "no lightmap" (0xFFFF none, 0xFFFE reserved).
constexpr uint16_t kLightmapIndexFirstNone = 0xFFFE;
constexpr uint16_t kLightmapIndexNone = 0xFFFF;

/// 9 RGB spherical-harmonics coefficients.
constexpr int kLightProbeCoefficientCount = 27;

/// The scene's lightmaps and light probes as the render paths read them: what the active
/// lightmap settings manager hands the render loop. The base answers "no probes"; the manager
/// derives from it for real probe interpolation.
class LightmapRenderData {
 public:
  struct BakedPair {
    TextureID lightmap;
    TextureID indirect;
    /// Encoding (usage) mode and colour space of the lightmap texture, for its decode values.
    int32_t encodingMode = 0;
    int32_t colorSpace = 0;
  };
  struct DynamicTriple {
    TextureID lightmap;
    TextureID directionality;
    TextureID normal;
  };

  virtual ~LightmapRenderData() = default;

  /// Chooses the three lightmap keyword groups and binds the renderer's lightmap textures
  /// into the device's built-in slots (fallback textures for indices past the arrays).
  void SetupObjectLightmaps(uint16_t bakedIndex, uint16_t dynamicIndex, PassContext& context) const;
  /// Sets "velto_Lightmap_HDR" and "velto_DynamicLightmap_HDR" in the context's sheet.
  void SetGlobalShaderValues(PassContext& context) const;
  /// Decode values of the first baked lightmap (of mode 0, colour space 0 without one).
  Vector4f GetLightmapDecodeValues() const;
  /// (5, 1/2.2, 0, 0) in gamma colour space, (5, 1, 0, 0) otherwise.
  Vector4f GetDynamicLightmapDecodeValues() const;

  /// Whether probes can be blended (cells exist) and whether any probe exists: the per-pass
  /// probe flags of the render paths.
  virtual bool HasLightProbeTetrahedra() const { return false; }
  virtual bool HasLightProbes() const { return false; }
  /// Whether real-time global illumination has probe sets and systems loaded.
  virtual bool HasGIProbeSets() const { return false; }
  virtual bool HasGISystems() const { return false; }
  /// Interpolates the light probes at a position, updating the cached tetrahedron index;
  /// false with no probes.
  virtual bool InterpolateLightProbes(const Vector3f& /*position*/, int32_t& /*tetrahedronIndex*/,
                                      float* /*outCoefficients*/) const {
    return false;
  }
  /// The coefficients of a light-probe volume entry; false with no probes.
  virtual bool GetLightProbeVolumeCoefficients(int32_t /*entry*/, float* /*outCoefficients*/) const { return false; }

  int32_t m_LightmapsMode = 0;
  /// The lightmap settings' second mode value; 2 turns the directional keywords off.
  int32_t m_LightmapsModeSecondary = 1;
  dynamic_array<BakedPair> m_Lightmaps = dynamic_array<BakedPair>(kMemRenderer);
  BakedPair m_FallbackLightmap;
  dynamic_array<DynamicTriple> m_DynamicLightmaps = dynamic_array<DynamicTriple>(kMemRenderer);
  DynamicTriple m_FallbackDynamicLightmap;
};

/// The lightmap data the render paths use: the installed data, else the provider's answer (the
/// active scene's lightmap settings), else an instance answering "no lightmaps" and "no probes".
/// Main thread.
LightmapRenderData& GetLightmapRenderData();
/// Installs fixed data over the provider (null: back to the provider or the empty data).
void SetLightmapRenderData(LightmapRenderData* settings);
/// Where the current data comes from when none is installed (null: nowhere).
using LightmapRenderDataProvider = LightmapRenderData* (*)();
void SetLightmapRenderDataProvider(LightmapRenderDataProvider provider);
/// Makes the two decode-value property ids (start-up).
void InitLightmapPropertyNames();

/// Reflection-probe blending of one renderer: two probes and the weight between them.
struct ReflectionProbeBlendEntry {
  Vector3f boxCenter;
  Vector3f boxExtents;
  TextureID texture;
  Vector4f decodeValues;
  Vector3f position;
  float boxProjection;
};
struct ReflectionProbeBlendData {
  ReflectionProbeBlendEntry probes[2];
  float weight;
  /// Every field, texture ids included, to zero.
  void Clear();
};

/// The reflection-probe manager as per-object code asks it. The base answers "no probes":
/// every renderer gets the default blend.
class ReflectionProbes {
 public:
  ReflectionProbes();
  virtual ~ReflectionProbes() = default;
  /// What renderers get without probes: unbounded boxes around the default (black cube)
  /// reflection, weight 0.
  const ReflectionProbeBlendData& GetDefaultBlend() const { return m_DefaultBlend; }
  /// The blend of the renderer with the anchor (may be null) and its probe usage.
  virtual void ComputeBlendForAnchor(const AABB& bounds, Transform* anchor, int32_t usage,
                                     ReflectionProbeBlendData& out) const;

 protected:
  ReflectionProbeBlendData m_DefaultBlend;
};

/// The installed probe manager, else one answering "no probes".
ReflectionProbes& GetReflectionProbes();
void SetReflectionProbes(ReflectionProbes* probes);

/// True when the renderer's light-probe usage applies to this pass (usage 1 with pass flag 1,
/// or usage 2 with bit 0 of the flags) and it has neither a baked nor a dynamic lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, int32_t passFlag, uint32_t lightProbeFlags);
/// The renderer's probe lighting: the volume entry's (usage 2) or an interpolation at the
/// anchor's position or the fallback (usage 1). False when the settings have no answer.
bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& fallbackPosition, float* outCoefficients);
/// The renderer's probe lighting when enabled and available, else the default coefficients.
void GetObjectLightProbeSH(BaseRenderer& renderer, const AABB& bounds, const float* defaultCoefficients, bool enabled,
                           float* outCoefficients);
/// The default blend for usage 0 or less, else the probe manager's blend for the anchor.
void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& bounds,
                                 const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out);

/// The 27 coefficients (nine per colour) as the seven built-in harmonics vectors.
void WriteAmbientSHVectors(BuiltinShaderParamValues& values, const float* sh);

/// The per-object built-in values that forward, deferred and pre-pass drawing share: ambient
/// harmonics, reflection probes and lightmap scale-offsets, each rewritten only when it changes.
/// One per drawing loop.
class ObjectShaderValueCache {
 public:
  ObjectShaderValueCache();
  /// Zero harmonics, cleared probe data and identity scale-offsets, written to the device.
  void Reset(BuiltinShaderParamValues& values);
  /// The renderer's baked and real-time scale-offsets when it has a lightmap and is not
  /// statically batched, else the identity.
  void SetLightmapScaleOffsets(const BaseRenderer& renderer, bool staticBatched, BuiltinShaderParamValues& values);
  /// The 27 coefficients as the seven harmonics vectors.
  void SetAmbientSH(const float* sh, BuiltinShaderParamValues& values);
  void SetReflectionProbes(const ReflectionProbeBlendData& probes, BuiltinShaderParamValues& values);

 private:
  float m_SH[kLightProbeCoefficientCount];
  ReflectionProbeBlendData m_Probes;
  bool m_LightmapSTIdentity = true;
};
