/*
 * Works out the lightmap, light probe and reflection probe state of an object and writes it as
 * shader keywords, built-in textures and built-in vectors. Lightmap settings and reflection probes
 * come from installed global pointers, with static defaults when none is installed. The renderer
 * queries choose between probe data and the caller's defaults, and ObjectShaderValueCache then
 * writes the results, skipping values equal to the last ones it wrote. The cache is only right
 * after Reset has brought the built-in values in line with it, and while nothing else writes the
 * same slots.
 */
#include "Runtime/Rendering/ObjectRenderState.h"

#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"

namespace {

// The installed pointers are stored as given and never deleted here, so the installer must keep
// the objects alive until it replaces them or passes null.
LightmapRenderData* s_InstalledLightmapSettings = nullptr;
LightmapRenderDataProvider s_LightmapRenderDataProvider = nullptr;
ReflectionProbes* s_InstalledReflectionProbes = nullptr;
// -1 marks a property name not looked up yet; InitLightmapPropertyNames fills in the id on first
// use.
int32_t s_LightmapHdrId = -1;
int32_t s_DynamicLightmapHdrId = -1;

constexpr int32_t kLinearColorSpace = 1;

bool IsLinearColorSpace() { return GetCachedActiveColorSpace() == kLinearColorSpace; }

void BindBuiltinTexture(int32_t slot, TextureID texture) {
  if (GfxDevice* device = GetMainGfxDevice())
    device->GetBuiltinParamValues().SetTextureParam(slot, texture, kShaderTexDim2D);
}

/// Picks one keyword of a group and clears the others.
void SelectKeyword(ShaderKeywordSet& keywords, int32_t first, int32_t last, int32_t chosen) {
  // Clears the whole group before enabling the choice, since the chosen keyword lies inside the
  // range. The group's ids must be contiguous from first to last.
  for (int32_t k = first; k <= last; ++k) keywords.Disable(k);
  keywords.Enable(chosen);
}

}  // namespace

void ShaderTexEnv::SetTexture(TextureID id, int32_t textureDimension, int32_t propertyNameId) {
  texture = id;
  dimension = textureDimension;
  // An invalid id with no dimension clears the slot, which is not a mismatch whatever dimension
  // the property declares.
  if (!id.IsValid() && textureDimension == kShaderTexDimNone) return;
  if (declaredDimension != kShaderTexDimAny && declaredDimension != textureDimension) {
    ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                             GetShaderTextureDimensionName(textureDimension),
                             GetShaderTextureDimensionName(declaredDimension),
                             FastPropertyName::GetName(propertyNameId)));
  }
}

// Sets exactly one keyword in each of three groups (directional, baked, dynamic) on every call, so
// nothing carries over from the previous object. Textures are bound only for the kinds of lightmap
// the object has.
void LightmapRenderData::SetupObjectLightmaps(uint16_t bakedIndex, uint16_t dynamicIndex, PassContext& context) const {
  ShaderKeywordSet& keywords = context.keywords;
  const bool noBaked = bakedIndex >= kLightmapIndexFirstNone;

  int32_t directional = kKeywordDirLightmapOff;
  // The directional keyword stays off when the object has neither kind of lightmap or when the
  // secondary mode is 2. Otherwise mode 2 selects separate, mode 1 combined, and other modes leave
  // it off.
  if (!(noBaked && dynamicIndex == kLightmapIndexNone) && m_LightmapsModeSecondary != 2) {
    if (m_LightmapsMode == 2)
      directional = kKeywordDirLightmapSeparate;
    else if (m_LightmapsMode == 1)
      directional = kKeywordDirLightmapCombined;
  }
  SelectKeyword(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, directional);

  if (noBaked) {
    SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
  } else {
    SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOn);
    // An index that means "has a lightmap" but lies past the end of the list gets the fallback
    // pair: with 3 lightmaps loaded, index 5 still draws with valid entries to bind.
    const BakedPair& pair = bakedIndex < m_Lightmaps.size() ? m_Lightmaps[bakedIndex] : m_FallbackLightmap;
    BindBuiltinTexture(kBuiltinTexLightmap, pair.lightmap);
    BindBuiltinTexture(kBuiltinTexLightmapInd, pair.indirect);
  }

  if (dynamicIndex == kLightmapIndexNone) {
    SelectKeyword(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOff);
    return;
  }
  SelectKeyword(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOn);
  const DynamicTriple& triple =
      dynamicIndex < m_DynamicLightmaps.size() ? m_DynamicLightmaps[dynamicIndex] : m_FallbackDynamicLightmap;
  BindBuiltinTexture(kBuiltinTexDynamicLightmap, triple.lightmap);
  // The extra dynamic textures follow the lightmap mode: directionality is bound for any non-zero
  // mode, the normal texture only for mode 2.
  if (m_LightmapsMode != 0) BindBuiltinTexture(kBuiltinTexDynamicDirectionality, triple.directionality);
  if (m_LightmapsMode == 2) BindBuiltinTexture(kBuiltinTexDynamicNormal, triple.normal);
}

// One decode vector serves all baked lightmaps, so the first entry's encoding and colour space
// stand for the whole list. An empty list decodes as mode 0, non-linear. Linear constants need
// both the active colour space and the lightmap's own flag.
Vector4f LightmapRenderData::GetLightmapDecodeValues() const {
  int32_t mode = 0;
  int32_t colorSpace = 0;
  if (!m_Lightmaps.empty()) {
    mode = m_Lightmaps[0].encodingMode;
    colorSpace = m_Lightmaps[0].colorSpace;
  }
  const bool linear = IsLinearColorSpace() && colorSpace != 0;
  const HdrDecodeConstants c = GetHdrDecodeConstants(mode, linear);
  return Vector4f(c.x, c.y, c.z, c.w);
}

Vector4f LightmapRenderData::GetDynamicLightmapDecodeValues() const {
  return IsLinearColorSpace() ? Vector4f(5.0f, 1.0f, 0, 0) : Vector4f(5.0f, 1.0f / 2.2f, 0, 0);
}

void LightmapRenderData::SetGlobalShaderValues(PassContext& context) const {
  // Must come first: the ids used below are still -1 until the names have been looked up.
  InitLightmapPropertyNames();
  context.properties.SetVector(s_LightmapHdrId, GetLightmapDecodeValues(), false);
  context.properties.SetVector(s_DynamicLightmapHdrId, GetDynamicLightmapDecodeValues(), false);
}

void InitLightmapPropertyNames() {
  if (s_LightmapHdrId == -1) s_LightmapHdrId = FastPropertyName::IdForName("velto_Lightmap_HDR");
  if (s_DynamicLightmapHdrId == -1) s_DynamicLightmapHdrId = FastPropertyName::IdForName("velto_DynamicLightmap_HDR");
}

// Looks for settings in order: the installed object, then the provider, then an empty static one.
// A provider may return null, which falls through to the empty settings, so callers always get a
// usable reference.
LightmapRenderData& GetLightmapRenderData() {
  static LightmapRenderData s_Empty;
  if (s_InstalledLightmapSettings) return *s_InstalledLightmapSettings;
  if (s_LightmapRenderDataProvider)
    if (LightmapRenderData* data = s_LightmapRenderDataProvider()) return *data;
  return s_Empty;
}

void SetLightmapRenderDataProvider(LightmapRenderDataProvider provider) { s_LightmapRenderDataProvider = provider; }

void SetLightmapRenderData(LightmapRenderData* settings) { s_InstalledLightmapSettings = settings; }

// Zeroes the padding bytes as well as the fields, which matters because SetReflectionProbes
// compares the whole struct with memcmp.
void ReflectionProbeBlendData::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

ReflectionProbes::ReflectionProbes() {
  const float inf = std::numeric_limits<float>::infinity();
  m_DefaultBlend.Clear();
  for (ReflectionProbeBlendEntry& entry : m_DefaultBlend.probes) {
    // Infinite extents make the box reach from minus to plus infinity on each axis, so the default
    // probe has no bounds. The blend weight stays 0 from Clear.
    entry.boxExtents = Vector3f(inf, inf, inf);
    entry.texture = BuiltinTextures::GetBlackCubeTextureID();
    const HdrDecodeConstants c = GetHdrDecodeConstants(0, IsLinearColorSpace());
    entry.decodeValues = Vector4f(c.x, c.y, c.z, c.w);
  }
}

void ReflectionProbes::ComputeBlendForAnchor(const AABB& /*bounds*/, Transform* /*anchor*/, int32_t /*usage*/,
                                             ReflectionProbeBlendData& out) const {
  out = m_DefaultBlend;
}

ReflectionProbes& GetReflectionProbes() {
  static ReflectionProbes s_NoProbes;
  return s_InstalledReflectionProbes ? *s_InstalledReflectionProbes : s_NoProbes;
}

void SetReflectionProbes(ReflectionProbes* probes) { s_InstalledReflectionProbes = probes; }

// Usage 1 counts only in a pass whose flag is 1, while usage 2 ignores the pass flag and looks at
// bit 0 of the probe flags: flags 3 apply, flags 2 do not. Either way the renderer must have no
// baked and no realtime lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, int32_t passFlag, uint32_t lightProbeFlags) {
  const uint8_t usage = renderer.GetLightProbeUsage();
  const bool applies = (usage == 1 && passFlag == 1) || (usage == 2 && (lightProbeFlags & 1) != 0);
  return applies && renderer.GetLightmapIndex() >= kLightmapIndexFirstNone &&
         renderer.GetRealtimeLightmapIndex() >= kLightmapIndexFirstNone;
}

// For usage 1 the anchor's position, when there is an anchor, replaces the fallback position. Any
// usage other than 1 or 2 returns false without touching the output, so the caller must supply
// coefficients itself.
bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& fallbackPosition, float* outCoefficients) {
  const LightmapRenderData& settings = GetLightmapRenderData();
  switch (renderer.GetLightProbeUsage()) {
    case 2: return settings.GetLightProbeVolumeCoefficients(renderer.GetLightProbeVolumeEntry(), outCoefficients);
    case 1: {
      Transform* anchor = renderer.GetProbeAnchor();
      const Vector3f position = anchor ? anchor->GetPosition() : fallbackPosition;
      return settings.InterpolateLightProbes(position, renderer.GetLastLightProbeTetIndex(), outCoefficients);
    }
    default: return false;
  }
}

void GetObjectLightProbeSH(BaseRenderer& renderer, const AABB& bounds, const float* defaultCoefficients, bool enabled,
                           float* outCoefficients) {
  if (enabled && GetRendererLightProbeSH(renderer, bounds.GetCenter(), outCoefficients)) return;
  // Reached when probes are disabled or the lookup fails. The copy covers the full coefficient
  // array, so anything a failed lookup may have written is replaced.
  std::memcpy(outCoefficients, defaultCoefficients, sizeof(float) * kLightProbeCoefficientCount);
}

void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& bounds,
                                 const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out) {
  // Renderers that do not use reflection probes get the caller's default data, not the default
  // blend held by ReflectionProbes.
  if (renderer.GetReflectionProbeUsage() <= 0) {
    out = defaultData;
    return;
  }
  GetReflectionProbes().ComputeBlendForAnchor(bounds, renderer.GetProbeAnchor(), renderer.GetReflectionProbeUsage(),
                                              out);
}

namespace {
// Built-in vectors and textures of the per-object values.
constexpr int32_t kVecLightmapST = 61;
constexpr int32_t kVecDynamicLightmapST = 62;
constexpr int32_t kVecSHAr = 63;           // then SHAg, SHAb, SHBr, SHBg, SHBb, SHC
constexpr int32_t kVecSpecCube0HDR = 107;  // then BoxMax, BoxMin, ProbePosition; cube 1 from 111
constexpr int32_t kTexSpecCube0 = 19;
constexpr int32_t kTexSpecCube1 = 20;

void WriteReflectionProbes(BuiltinShaderParamValues& values, const ReflectionProbeBlendData& data) {
  for (int32_t i = 0; i < 2; ++i) {
    const ReflectionProbeBlendEntry& probe = data.probes[i];
    // Each probe takes four consecutive vectors: probe 0 uses 107 to 110 and probe 1 uses 111 to
    // 114.
    const int32_t base = kVecSpecCube0HDR + 4 * i;
    // The box is stored as centre and half size but written as corners: centre (0, 2, 0) with
    // extents (5, 2, 5) gives max (5, 4, 5) and min (-5, 0, -5).
    const Vector3f max = probe.boxCenter + probe.boxExtents;
    const Vector3f min = probe.boxCenter - probe.boxExtents;
    values.SetTextureParam(i == 0 ? kTexSpecCube0 : kTexSpecCube1, probe.texture, kTexDimCube);
    values.SetVectorParam(base + 0, probe.decodeValues);
    values.SetVectorParam(base + 1, Vector4f(max.x, max.y, max.z, 1.0f));
    // The blend weight between the two probes travels in the w of the first probe's minimum
    // corner; the second probe has a constant 1 there.
    values.SetVectorParam(base + 2, Vector4f(min.x, min.y, min.z, i == 0 ? data.weight : 1.0f));
    values.SetVectorParam(base + 3, Vector4f(probe.position.x, probe.position.y, probe.position.z, 1.0f));
  }
}
}  // namespace

// Reads 27 floats, nine per colour: red from 0, green from 9, blue from 18. They are regrouped
// into seven vectors, 63 to 69, so a shader can evaluate them with dot products.
void WriteAmbientSHVectors(BuiltinShaderParamValues& values, const float* sh) {
  const float* r = sh;
  const float* g = sh + 9;
  const float* b = sh + 18;
  // The band with index 6 has the form 3z² - 1, so its -1 part is folded into the constant here
  // and its 3z² part goes into the quadratic vector below. With r[0] = 1 and r[6] = 0.2, w is 0.8
  // and the z² factor 0.6, which add up to 1.4 at z = 1.
  values.SetVectorParam(kVecSHAr + 0, Vector4f(r[3], r[1], r[2], r[0] - r[6]));
  values.SetVectorParam(kVecSHAr + 1, Vector4f(g[3], g[1], g[2], g[0] - g[6]));
  values.SetVectorParam(kVecSHAr + 2, Vector4f(b[3], b[1], b[2], b[0] - b[6]));
  values.SetVectorParam(kVecSHAr + 3, Vector4f(r[4], r[5], 3.0f * r[6], r[7]));
  values.SetVectorParam(kVecSHAr + 4, Vector4f(g[4], g[5], 3.0f * g[6], g[7]));
  values.SetVectorParam(kVecSHAr + 5, Vector4f(b[4], b[5], 3.0f * b[6], b[7]));
  // The last quadratic coefficient of each colour does not fit in the vectors above, so the three
  // share this one.
  values.SetVectorParam(kVecSHAr + 6, Vector4f(r[8], g[8], b[8], 1.0f));
}

// Clears only the cached copies and writes no shader value, so Reset has to run before the setters
// can rely on comparing against the cache.
ObjectShaderValueCache::ObjectShaderValueCache() {
  std::memset(m_SH, 0, sizeof(m_SH));
  m_Probes.Clear();
}

// Writes everything without comparing, because the built-in values may hold anything at this
// point. Afterwards the cache and the values agree, which the skips in the setters depend on.
void ObjectShaderValueCache::Reset(BuiltinShaderParamValues& values) {
  std::memset(m_SH, 0, sizeof(m_SH));
  WriteAmbientSHVectors(values, m_SH);
  m_Probes.Clear();
  WriteReflectionProbes(values, m_Probes);
  const Vector4f identity(1, 1, 0, 0);
  values.SetVectorParam(kVecLightmapST, identity);
  values.SetVectorParam(kVecDynamicLightmapST, identity);
  m_LightmapSTIdentity = true;
}

void ObjectShaderValueCache::SetLightmapScaleOffsets(const BaseRenderer& renderer, bool staticBatched,
                                                     BuiltinShaderParamValues& values) {
  const bool lightmapped = renderer.GetLightmapIndex() < kLightmapIndexFirstNone ||
                           renderer.GetRealtimeLightmapIndex() < kLightmapIndexFirstNone;
  // Having either kind of lightmap is enough to write both scale-offsets. A static-batched
  // renderer takes the identity branch even when it is lightmapped.
  if (!staticBatched && lightmapped) {
    values.SetVectorParam(kVecLightmapST, renderer.GetLightmapScaleOffset());
    values.SetVectorParam(kVecDynamicLightmapST, renderer.GetRealtimeLightmapScaleOffset());
    m_LightmapSTIdentity = false;
  } else if (!m_LightmapSTIdentity) {
    const Vector4f identity(1, 1, 0, 0);
    values.SetVectorParam(kVecLightmapST, identity);
    values.SetVectorParam(kVecDynamicLightmapST, identity);
    m_LightmapSTIdentity = true;
  }
}

void ObjectShaderValueCache::SetAmbientSH(const float* sh, BuiltinShaderParamValues& values) {
  // A byte comparison: 0.0 and -0.0 count as different, which costs only a repeated write. A run
  // of objects with the same coefficients writes the seven vectors once.
  if (std::memcmp(sh, m_SH, sizeof(m_SH)) == 0) return;
  std::memcpy(m_SH, sh, sizeof(m_SH));
  WriteAmbientSHVectors(values, m_SH);
}

void ObjectShaderValueCache::SetReflectionProbes(const ReflectionProbeBlendData& probes,
                                                 BuiltinShaderParamValues& values) {
  // Compares every byte of the struct, including texture ids and weight, so a change in either
  // probe rewrites both.
  if (std::memcmp(&probes, &m_Probes, sizeof(m_Probes)) == 0) return;
  m_Probes = probes;
  WriteReflectionProbes(values, m_Probes);
}
