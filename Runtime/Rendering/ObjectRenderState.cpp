#include "Runtime/Rendering/ObjectRenderState.h"

#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"

namespace {

LightmapRenderData* s_InstalledLightmapSettings = nullptr;
LightmapRenderDataProvider s_LightmapRenderDataProvider = nullptr;
ReflectionProbes* s_InstalledReflectionProbes = nullptr;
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
  for (int32_t k = first; k <= last; ++k) keywords.Disable(k);
  keywords.Enable(chosen);
}

}  // namespace

void ShaderTexEnv::SetTexture(TextureID id, int32_t textureDimension, int32_t propertyNameId) {
  texture = id;
  dimension = textureDimension;
  if (!id.IsValid() && textureDimension == kShaderTexDimNone) return;
  if (declaredDimension != kShaderTexDimAny && declaredDimension != textureDimension) {
    ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                       GetShaderTextureDimensionName(textureDimension), GetShaderTextureDimensionName(declaredDimension),
                       FastPropertyName::GetName(propertyNameId)));
  }
}

void LightmapRenderData::SetupObjectLightmaps(uint16_t bakedIndex, uint16_t dynamicIndex, PassContext& context) const {
  ShaderKeywordSet& keywords = context.keywords;
  const bool noBaked = bakedIndex >= kLightmapIndexFirstNone;

  int32_t directional = kKeywordDirLightmapOff;
  if (!(noBaked && dynamicIndex == kLightmapIndexNone) && m_LightmapsModeSecondary != 2) {
    if (m_LightmapsMode == 2) directional = kKeywordDirLightmapSeparate;
    else if (m_LightmapsMode == 1) directional = kKeywordDirLightmapCombined;
  }
  SelectKeyword(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, directional);

  if (noBaked) {
    SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
  } else {
    SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOn);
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
  if (m_LightmapsMode != 0) BindBuiltinTexture(kBuiltinTexDynamicDirectionality, triple.directionality);
  if (m_LightmapsMode == 2) BindBuiltinTexture(kBuiltinTexDynamicNormal, triple.normal);
}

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
  InitLightmapPropertyNames();
  context.properties.SetVector(s_LightmapHdrId, GetLightmapDecodeValues(), false);
  context.properties.SetVector(s_DynamicLightmapHdrId, GetDynamicLightmapDecodeValues(), false);
}

void InitLightmapPropertyNames() {
  if (s_LightmapHdrId == -1) s_LightmapHdrId = FastPropertyName::IdForName("velto_Lightmap_HDR");
  if (s_DynamicLightmapHdrId == -1) s_DynamicLightmapHdrId = FastPropertyName::IdForName("velto_DynamicLightmap_HDR");
}

LightmapRenderData& GetLightmapRenderData() {
  static LightmapRenderData s_Empty;
  if (s_InstalledLightmapSettings) return *s_InstalledLightmapSettings;
  if (s_LightmapRenderDataProvider)
    if (LightmapRenderData* data = s_LightmapRenderDataProvider()) return *data;
  return s_Empty;
}

void SetLightmapRenderDataProvider(LightmapRenderDataProvider provider) { s_LightmapRenderDataProvider = provider; }

void SetLightmapRenderData(LightmapRenderData* settings) { s_InstalledLightmapSettings = settings; }

void ReflectionProbeBlendData::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

ReflectionProbes::ReflectionProbes() {
  const float inf = std::numeric_limits<float>::infinity();
  m_DefaultBlend.Clear();
  for (ReflectionProbeBlendEntry& entry : m_DefaultBlend.probes) {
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

bool RendererUsesLightProbes(const BaseRenderer& renderer, int32_t passFlag, uint32_t lightProbeFlags) {
  const uint8_t usage = renderer.GetLightProbeUsage();
  const bool applies = (usage == 1 && passFlag == 1) || (usage == 2 && (lightProbeFlags & 1) != 0);
  return applies && renderer.GetLightmapIndex() >= kLightmapIndexFirstNone &&
         renderer.GetRealtimeLightmapIndex() >= kLightmapIndexFirstNone;
}

bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& fallbackPosition, float* outCoefficients) {
  const LightmapRenderData& settings = GetLightmapRenderData();
  switch (renderer.GetLightProbeUsage()) {
    case 2:
      return settings.GetLightProbeVolumeCoefficients(renderer.GetLightProbeVolumeEntry(), outCoefficients);
    case 1: {
      Transform* anchor = renderer.GetProbeAnchor();
      const Vector3f position = anchor ? anchor->GetPosition() : fallbackPosition;
      return settings.InterpolateLightProbes(position, renderer.GetLastLightProbeTetIndex(), outCoefficients);
    }
    default:
      return false;
  }
}

void GetObjectLightProbeSH(BaseRenderer& renderer, const AABB& bounds, const float* defaultCoefficients,
                           bool enabled, float* outCoefficients) {
  if (enabled && GetRendererLightProbeSH(renderer, bounds.GetCenter(), outCoefficients)) return;
  std::memcpy(outCoefficients, defaultCoefficients, sizeof(float) * kLightProbeCoefficientCount);
}

void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& bounds,
                                 const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out) {
  if (renderer.GetReflectionProbeUsage() <= 0) {
    out = defaultData;
    return;
  }
  GetReflectionProbes().ComputeBlendForAnchor(bounds, renderer.GetProbeAnchor(), renderer.GetReflectionProbeUsage(),
                                              out);
}
