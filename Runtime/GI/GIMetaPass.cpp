/*
 * Renders albedo and emission images through the meta pass and repairs them for the GI.
 * RenderAlbedo and RenderEmission draw into a local image and then either copy it or pass it to
 * PostProcessMetaPassImage, which first dilates into uncovered texels and then halves the size. An
 * alpha of 0 marks a texel as uncovered throughout. The lookups turn instance ids into live
 * objects, and the two small queries decide which emission is drawn and which shader pass is the
 * meta pass.
 */
#include "Runtime/GI/GIMetaPass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

/// The class id of terrains; the terrain module is never registered, so none is live.
constexpr int32_t kTerrainClassID = 218;

// Compares the class id exactly, so objects of derived classes are not found; that match is what
// the static_cast relies on. Id 0 and objects that are not live give null.
template <class T>
T* FindExact(int32_t instanceId, int32_t classId) {
  Object* object = instanceId ? InstanceIDToObjectIfLive(instanceId) : nullptr;
  return object && object->GetClassID() == classId ? static_cast<T*>(object) : nullptr;
}

bool PostProcessInto(int32_t width, int32_t height, const std::vector<uint8_t>& image, uint8_t* destination,
                     int32_t downsampleSteps, int32_t dilationPasses, bool postProcess, const uint32_t* chartMap) {
  if (!postProcess) {
    // The raw copy takes the full width x height x 4 bytes, so the destination must be larger here
    // than for a downsampled result.
    std::memcpy(destination, image.data(), image.size());
    return true;
  }
  PostProcessMetaPassImage(image.data(), width, height, dilationPasses, downsampleSteps, chartMap, destination);
  return true;
}

}  // namespace

MeshRenderer* FindMeshRendererByInstanceID(int32_t instanceId) {
  return FindExact<MeshRenderer>(instanceId, MeshRenderer::kClassID);
}
Object* FindTerrainByInstanceID(int32_t instanceId) { return FindExact<Object>(instanceId, kTerrainClassID); }
Light* FindLightByInstanceID(int32_t instanceId) { return FindExact<Light>(instanceId, Light::kClassID); }
BaseRenderer* FindRendererByInstanceID(int32_t instanceId) {
  Object* object = instanceId ? InstanceIDToObjectIfLive(instanceId) : nullptr;
  // Unlike the exact lookups above, this accepts any class derived from Renderer.
  auto* renderer = dynamic_cast<Renderer*>(object);
  return renderer ? static_cast<BaseRenderer*>(renderer) : nullptr;
}

// Bit 4 of giFlags vetoes both kinds. With giFlags 5, a realtime request finds bit 1 set but is
// still refused; with giFlags 2, only a baked request draws.
bool MetaPassDrawsEmission(uint32_t flags, uint32_t giFlags) {
  const bool realtime = (flags & kMetaPassEmissionRealtime) && (giFlags & 1u) && !(giFlags & 4u);
  const bool baked = (flags & kMetaPassEmissionBaked) && (giFlags & 2u) && !(giFlags & 4u);
  return realtime || baked;
}

int32_t GetMetaPassIndex(const Material* material) {
  Shader* shader = material ? material->GetShader() : nullptr;
  Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  if (!loaded || loaded->subShaders.empty()) return -1;
  const Glintform::SubShader& sub = loaded->GetActiveSubShader();
  // Searches from the end, so the last meta pass wins when there are several. The signed cast
  // makes an empty pass list start at -1 and skip the loop.
  for (int32_t pass = int32_t(sub.passes.size()) - 1; pass >= 0; --pass)
    if (sub.passes[size_t(pass)] && sub.passes[size_t(pass)]->lightMode == kLightModeMeta) return pass;
  return -1;
}

// --- post-processing -----------------------------------------------------------------------------

void DilateMetaPassImage(const uint8_t* source, uint8_t* target, int32_t width, int32_t height,
                         const uint32_t* chartMap) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int64_t at = int64_t(y) * width + x;
      const uint8_t* texel = source + at * 4;
      // Covered texels are copied unchanged. Source and target must be separate images, or texels
      // filled in this pass would feed their neighbours and spread further than one texel.
      if (texel[3] != 0) {
        std::memcpy(target + at * 4, texel, 4);
        continue;
      }
      float sumW = 0.0f, count = 0.0f, sums[3] = {0, 0, 0};
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int64_t n = int64_t(ny) * width + nx;
          // Colour is never taken across a chart border, where adjoining texels can belong to
          // unrelated surfaces.
          if (chartMap && chartMap[n] != chartMap[at]) continue;
          const uint8_t* neighbour = source + n * 4;
          if (neighbour[3] == 0) continue;
          const float w = float(neighbour[3]) / 255.0f;
          sumW += w;
          count += 1.0f;
          for (int c = 0; c < 3; ++c) sums[c] += float(neighbour[c]) / 255.0f * w;
        }
      }
      // With no covered neighbour the target texel is not written at all; on the first pass
      // PostProcessMetaPassImage supplies a zeroed target.
      if (count <= 0.5f) continue;
      uint8_t* out = target + at * 4;
      // Averages colour weighted by alpha. Reds 200 and 100 with alphas 255 and 51 weigh 1 and
      // 0.2, giving 220 / 1.2 = 183 after truncation; the new alpha is the plain mean, 153.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(sums[c] / sumW * 255.0f);
      out[3] = uint8_t(sumW / count * 255.0f);
    }
  }
}

// Works in place: each output texel lies at or before the block it comes from, so input still to
// be read is not overwritten. Odd sides lose their last row or column, so 5 x 3 becomes 2 x 1.
void DownsampleMetaPassImage(uint8_t* texels, int32_t& width, int32_t& height) {
  const int32_t w = width / 2, h = height / 2;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* a = texels + (int64_t(2 * y) * width + 2 * x) * 4;
      const uint8_t* b = a + int64_t(width) * 4;
      uint8_t* out = texels + (int64_t(y) * w + x) * 4;
      // The mean is truncated: 10, 11, 11 and 11 sum to 43 and give 10.
      for (int c = 0; c < 4; ++c) out[c] = uint8_t((uint32_t(a[c]) + a[4 + c] + b[c] + b[4 + c]) >> 2);
    }
  }
  width = w;
  height = h;
}

void PostProcessMetaPassImage(const uint8_t* image, int32_t width, int32_t height, int32_t dilationPasses,
                              int32_t downsampleSteps, const uint32_t* chartMap, uint8_t* destination) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  std::vector<uint8_t> first(image, image + bytes), second(bytes, 0);
  uint8_t* a = first.data();
  uint8_t* b = second.data();
  // After each swap `a` names the newest image, and with no passes it is the untouched copy.
  // Dilation comes before downsampling because the chart map fits the full size, and because empty
  // texels would darken the means: one 255 among three zeros gives 63.
  for (int32_t pass = 0; pass < dilationPasses; ++pass) {
    DilateMetaPassImage(a, b, width, height, chartMap);
    std::swap(a, b);
  }
  for (int32_t step = 0; step < downsampleSteps; ++step) DownsampleMetaPassImage(a, width, height);
  // Width and height have been reduced by the steps above, so this copies only the final size.
  std::memcpy(destination, a, size_t(width) * size_t(height) * 4);
}

// --- renders -------------------------------------------------------------------------------------

bool RenderAlbedo(int32_t width, int32_t height, const MetaPassRendererRecord* records, int32_t count,
                  uint8_t* destination, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                  bool postProcess, const uint32_t* chartMap) {
  GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
  // A null renderer counts as no device, since it could not produce an image.
  if (!device || device->GetRenderer() == kRendererNull) {
    ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
    return false;
  }
  std::vector<uint8_t> image(size_t(width) * size_t(height) * 4);
  // The first argument tells the two renders apart, 0 for albedo and 1 for emission. On failure
  // the destination has not been touched.
  if (!RenderMetaPassImage(0, width, height, records, count, flags, image.data())) return false;
  return PostProcessInto(width, height, image, destination, downsampleSteps, dilationPasses, postProcess, chartMap);
}

bool RenderEmission(int32_t width, int32_t height, const MetaPassRendererRecord* records, int32_t count,
                    uint8_t* destination, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                    bool postProcess, const uint32_t* chartMap) {
  // UpdateSystemAlbedo calls this only after RenderAlbedo has succeeded, so the device test has
  // been passed by then.
  std::vector<uint8_t> image(size_t(width) * size_t(height) * 4);
  if (!RenderMetaPassImage(1, width, height, records, count, flags, image.data())) return false;
  return PostProcessInto(width, height, image, destination, downsampleSteps, dilationPasses, postProcess, chartMap);
}
