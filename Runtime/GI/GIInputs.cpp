/*
 * Supplies the GI with its surface and sky inputs. UpdateSystemAlbedo renders a system's albedo
 * and emission through the meta pass, copies them into the textures of its RadiosityData and
 * rebuilds the kit's buffers from those textures; SetRendererEmissiveColour changes a material's
 * emission in the workspace and rebuilds only the emissive buffer. CaptureEnvironment fills six
 * cube faces from the skybox, the three ambient colours or the sky colour alone. Ambient colours
 * are multiplied by their intensity while still in gamma, then taken through the curve exactly
 * once, either by the Linear getters or by ConvertImageToEnvironmentFace.
 */
#include "Runtime/GI/GIInputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/ImageView.h"

namespace {

constexpr char kLookupWorkspaceLabel[] = "MaterialGuidsLookupWorkspace";
/// The fixed-point maximum with which the meta pass encodes emission.
constexpr float kEmissionEncodingMax = 97.0f;

Vector4f Scaled(const ColorRGBAf& colour, float intensity) {
  return Vector4f(colour.r * intensity, colour.g * intensity, colour.b * intensity, colour.a * intensity);
}
// The intensity goes in before the curve: 0.5 at intensity 2 enters it as 1.0. Curving first and
// scaling afterwards would give a different brightness. Alpha is scaled but not curved.
Vector4f Linear(const ColorRGBAf& colour, float intensity) {
  const Vector4f scaled = Scaled(colour, intensity);
  return Vector4f(GIGammaToLinear(scaled.x), GIGammaToLinear(scaled.y), GIGammaToLinear(scaled.z), scaled.w);
}
const RenderSettings* Settings() { return GetRenderSettings(); }
template <class Pick>
Vector4f AmbientOr0(Pick pick) {
  const RenderSettings* settings = Settings();
  // Without render settings every ambient getter yields zero in all four channels, alpha included.
  return settings ? pick(*settings) : Vector4f(0, 0, 0, 0);
}

// Rounds to the nearest step after clamping: 0.5 becomes 127.5 and then 128, while 2.0 ends at
// 255.
uint8_t ToByte(float value) {
  const float clamped = std::min(std::max(value, 0.0f), 1.0f);
  return uint8_t(std::lround(clamped * 255.0f));
}

}  // namespace

float GIGammaToLinear(float c) { return GammaToLinear(c); }

// The standard sRGB curve up to 1, then a plain 1/2.2 power for brighter values: 0.5 gives about
// 0.735 and 4.0 about 1.88. Negative input takes the straight segment, so pow never sees a
// negative base.
float GILinearToGamma(float c) {
  if (c <= 0.0031308f) return c * 12.92f;
  if (c < 1.0f) return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  if (c == 1.0f) return 1.0f;
  return std::pow(c, 1.0f / 2.2f);
}

Vector4f GetLinearAmbientSkyColor() {
  return AmbientOr0([](const RenderSettings& s) { return Linear(s.m_AmbientSkyColor, s.m_AmbientIntensity); });
}
Vector4f GetLinearAmbientEquatorColor() {
  return AmbientOr0([](const RenderSettings& s) { return Linear(s.m_AmbientEquatorColor, s.m_AmbientIntensity); });
}
Vector4f GetLinearAmbientGroundColor() {
  return AmbientOr0([](const RenderSettings& s) { return Linear(s.m_AmbientGroundColor, s.m_AmbientIntensity); });
}
Vector4f GetScaledAmbientSkyColor() {
  return AmbientOr0([](const RenderSettings& s) { return Scaled(s.m_AmbientSkyColor, s.m_AmbientIntensity); });
}
Vector4f GetScaledAmbientEquatorColor() {
  return AmbientOr0([](const RenderSettings& s) { return Scaled(s.m_AmbientEquatorColor, s.m_AmbientIntensity); });
}
Vector4f GetScaledAmbientGroundColor() {
  return AmbientOr0([](const RenderSettings& s) { return Scaled(s.m_AmbientGroundColor, s.m_AmbientIntensity); });
}

// --- albedo and emission -------------------------------------------------------------------------

bool UpdateSystemAlbedo(const Hash128& systemId, bool emissionEnabled, bool bothEmissiveKinds) {
  EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
  if (!manager) return false;
  const Hash128 dataHash = manager->GetSystemDataKey(systemId);
  // A default hash means the system has no data key, so the store is not searched for it.
  RadiosityData* record = dataHash == Hash128() ? nullptr : manager->GetDataStore().FindSystemData(dataHash);
  if (!record) return false;
  uint8_t* albedoTexels = record->GetAlbedoTextureData();
  uint8_t* emissiveTexels = record->GetEmissiveTextureData();
  Enlighten::AlbedoBuffer* albedo = record->GetAlbedoBuffer();
  Enlighten::EmissiveBuffer* emissive = record->GetEmissiveBuffer();
  if (!albedoTexels || !emissiveTexels || !albedo || !emissive || !record->GetDynamicMaterialWorkspace() ||
      !record->materialData)
    return false;
  int32_t w = 0, h = 0;
  if (!record->GetOutputSize(w, h) || w <= 0 || h <= 0) return false;
  // Sized for the output, not for the render: the meta pass draws at twice each side and one
  // downsampling step halves it. A 64 x 32 system renders 128 x 64 and stores 8192 bytes.
  const size_t bytes = size_t(w) * size_t(h) * 4;
  auto* buffer = static_cast<uint8_t*>(
      AllocateMemoryWithOptions(bytes, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
  // The allocation may return null instead of ending the program, so running out of memory is just
  // a failed update.
  if (!buffer) return false;

  std::vector<MetaPassRendererRecord> renderers;
  const LightmapSettings* settings = GetLightmapSettings();
  // With no lightmap settings, or a system the mapping does not know, the list stays empty and the
  // renders still run with no renderers.
  if (settings) {
    const EnlightenSceneMapping& mapping = const_cast<LightmapSettings*>(settings)->GetSceneMapping();
    const int32_t systemIndex = mapping.FindSystemIndex(systemId);
    const EnlightenRendererInformation* first = systemIndex >= 0 ? mapping.GetSystemRenderers(systemIndex) : nullptr;
    const int32_t count = first ? mapping.GetSystemRendererCount(systemIndex) : 0;
    for (int32_t i = 0; i < count; ++i) {
      const EnlightenRendererInformation& info = first[i];
      MetaPassRendererRecord entry;
      entry.renderer = info.renderer.GetInstanceID();
      entry.dynamicLightmapST = mapping.GetDynamicLightmapST(FindRendererByInstanceID(entry.renderer), info);
      // Terrain chunks need the terrain module, which this program never registers.
      renderers.push_back(entry);
    }
  }
  const GIChartMap* charts = record->chartMap;
  // The chart map is indexed by texel of the doubled render, so it is used only when both sides
  // match exactly. Otherwise null is passed and dilation may mix colours of neighbouring charts.
  const uint32_t* chartValues = charts && charts->width == 2 * w && charts->height == 2 * h ? charts->values : nullptr;
  bool ok = RenderAlbedo(2 * w, 2 * h, renderers.data(), int32_t(renderers.size()), buffer, 1, 1, 1, true, chartValues);
  if (ok) std::memcpy(albedoTexels, buffer, bytes);
  // Emission that is switched off is written as black, and the emissive buffer is still rebuilt
  // below, so earlier emission does not linger.
  if (ok && !emissionEnabled) std::memset(emissiveTexels, 0, bytes);
  if (ok && emissionEnabled) {
    // The scratch buffer is reused, which is why the albedo had to be copied out first. The flags
    // are 2 for one kind of emission and 6, that is 2 plus 4, for both.
    ok = RenderEmission(2 * w, 2 * h, renderers.data(), int32_t(renderers.size()), buffer, 1, 1,
                        bothEmissiveKinds ? 6u : 2u, true, chartValues);
    if (ok) std::memcpy(emissiveTexels, buffer, bytes);
  }
  // Freed before the result is tested, so success and failure share this one release.
  FreeMemory(buffer, kMemTempAlloc);
  if (!ok) return false;
  if (!Enlighten::InitialiseAlbedoBufferFromTexture(record->radSystemCore, albedoTexels, w, h, albedo)) return false;
  return Enlighten::InitialiseEmissiveBufferFromTexture(record->radSystemCore, emissiveTexels, w, h,
                                                        kEmissionEncodingMax, emissive);
}

// Skips the meta pass entirely: the material is switched to a dynamic emissive colour, and the
// buffer is rebuilt from the emissive texels the record already holds. The colour's alpha is not
// used.
bool SetRendererEmissiveColour(const uint8_t materialKey[32], RadiosityData* record, const Vector4f& colour) {
  if (!record) return false;
  Enlighten::DynamicMaterialWorkspace* workspace = record->GetDynamicMaterialWorkspace();
  uint8_t* emissiveTexels = record->GetEmissiveTextureData();
  Enlighten::EmissiveBuffer* emissive = record->GetEmissiveBuffer();
  if (!workspace || !emissiveTexels || !emissive || !record->materialData) return false;
  const float linear[3] = {GIGammaToLinear(colour.x), GIGammaToLinear(colour.y), GIGammaToLinear(colour.z)};
  const size_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(record->materialData);
  void* lookup = Geo::GeoAlloc(std::max<size_t>(lookupSize, 16), 16, kLookupWorkspaceLabel);
  const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, materialKey);
  const bool set = Enlighten::SetMaterialEmissiveColour(workspace, materialKey, linear);
  Geo::GeoFree(lookup, kLookupWorkspaceLabel);
  int32_t w = 0, h = 0;
  if (!dynamic || !set || !record->GetOutputSize(w, h)) return false;
  return Enlighten::InitialiseEmissiveBufferFromTexture(record->radSystemCore, emissiveTexels, w, h,
                                                        kEmissionEncodingMax, emissive);
}

// --- environment ---------------------------------------------------------------------------------

void ConvertImageToEnvironmentFace(const ImageView& image, float scale, int32_t resolution, int32_t face,
                                   float* buffer) {
  if (!image.IsValid() || !buffer) return;
  const int32_t format = image.GetFormat();
  if (format != kTexFormatARGB32 && format != kTexFormatARGBFloat) return;
  // Faces lie one after another, four floats per texel: at resolution 64, face 2 starts at float 2
  // x 64 x 64 x 4 = 32768.
  float* out = buffer + int64_t(face) * resolution * resolution * 4;
  const bool linearSpace = GetActiveColorSpace() == kLinearColorSpace;
  // Only the area shared by image and face is written; with a smaller image the remaining texels
  // of the face keep their old contents.
  const int32_t rows = std::min(resolution, image.GetHeight()), columns = std::min(resolution, image.GetWidth());
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = image.GetRow(y);
    for (int32_t x = 0; x < columns; ++x) {
      float* texel = out + (int64_t(y) * resolution + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (format == kTexFormatARGB32) {
          // Alpha comes first in both formats, hence the offset of 1. Scale and the division by
          // 255 apply before the curve, so a byte of 128 at scale 1 enters it as about 0.502.
          texel[c] = GIGammaToLinear(scale / 255.0f * float(row[x * 4 + 1 + c]));
        } else {
          float value;
          std::memcpy(&value, row + x * 16 + (1 + c) * 4, 4);
          // The scale is meant for gamma values. In linear colour space the float is therefore
          // taken to gamma, scaled and brought back; in gamma space it can be scaled directly.
          texel[c] = linearSpace ? GIGammaToLinear(scale * GILinearToGamma(value)) : GIGammaToLinear(scale * value);
        }
      }
      texel[3] = 1.0f;
    }
  }
}

bool CaptureEnvironment(int32_t resolution, float* buffer) {
  if (!buffer || resolution <= 0) return false;
  const RenderSettings* settings = Settings();
  if (!settings) return false;
  const bool hasSkybox = settings->m_SkyboxMaterial.GetInstanceID() != 0 && settings->m_SkyboxMaterial.Dereference();
  // Skybox mode without a live material falls through to the flat sky colour at the end.
  if (settings->m_AmbientMode == kAmbientSkybox && hasSkybox) return CaptureSkyboxEnvironment(resolution, buffer);
  const int64_t faceTexels = int64_t(resolution) * resolution;
  if (settings->m_AmbientMode == kAmbientTrilight) {
    // The scaled, still gamma colours are needed here because the conversion below applies the
    // curve; the linear getters would apply it twice.
    const Vector4f sky = GetScaledAmbientSkyColor(), equator = GetScaledAmbientEquatorColor(),
                   ground = GetScaledAmbientGroundColor();
    OwnedImage image(resolution, resolution, kTexFormatARGB32);
    for (int32_t face = 0; face < 6; ++face) {
      // Face 2 is +Y and takes the sky, face 3 is -Y and takes the ground, and the four sides take
      // the equator. Going through bytes limits each channel to 1.
      const Vector4f& c = face == 2 ? sky : face == 3 ? ground : equator;
      const uint8_t argb[4] = {ToByte(c.w), ToByte(c.x), ToByte(c.y), ToByte(c.z)};
      for (int32_t y = 0; y < resolution; ++y)
        for (int32_t x = 0; x < resolution; ++x) std::memcpy(image.GetRow(y) + x * 4, argb, 4);
      ConvertImageToEnvironmentFace(image, 1.0f, resolution, face, buffer);
    }
    return true;
  }
  // Written straight into the buffer, so this path needs the already linear colour. Values above 1
  // survive, and alpha is the scaled one, not the fixed 1 of the converted faces.
  const Vector4f sky = GetLinearAmbientSkyColor();
  for (int64_t t = 0; t < faceTexels * 6; ++t) {
    buffer[t * 4 + 0] = sky.x;
    buffer[t * 4 + 1] = sky.y;
    buffer[t * 4 + 2] = sky.z;
    buffer[t * 4 + 3] = sky.w;
  }
  return true;
}
