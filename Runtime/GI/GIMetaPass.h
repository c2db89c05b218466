#pragma once
// The meta pass of the real-time GI: every renderer of a system drawn with its materials'
// meta pass into a temporary render texture laid out in the system's output space, read back,
// holes next to charts filled by dilation and box-filtered down to the output size. Also the
// exact-class object lookups of the GI glue. Main thread (the device).

#include <cstdint>

#include "Runtime/Core/Math/Vector4f.h"

class BaseRenderer;
class Light;
class Material;
class MeshRenderer;
class Object;

struct MetaPassRendererRecord {
  int32_t renderer = 0;
  Vector4f dynamicLightmapST{1, 1, 0, 0};
  Vector4f terrainChunkST{1, 1, 0, 0};
};

/// Pass-selection flags of the meta renders.
enum MetaPassFlags : uint32_t {
  kMetaPassAlbedo = 1,
  kMetaPassEmissionRealtime = 2,
  kMetaPassEmissionBaked = 4,
  kMetaPassFirstVertexMode = 8,
};

/// RGBA8 texels at the final size (halved once per downsample step when post-processing).
bool RenderAlbedo(int32_t width, int32_t height, const MetaPassRendererRecord* records, int32_t count,
                  uint8_t* destination, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                  bool postProcess, const uint32_t* chartMap);
bool RenderEmission(int32_t width, int32_t height, const MetaPassRendererRecord* records, int32_t count,
                    uint8_t* destination, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                    bool postProcess, const uint32_t* chartMap);
/// Mode 0 albedo, 1 emission: the render read back into width x height RGBA8 texels.
bool RenderMetaPassImage(int32_t mode, int32_t width, int32_t height, const MetaPassRendererRecord* records,
                         int32_t count, uint32_t flags, uint8_t* rgba);
/// Whether an emission render with these flags draws a material with these GI flags.
bool MetaPassDrawsEmission(uint32_t flags, uint32_t materialGIFlags);
/// The last meta pass of the material's active subshader, or -1.
int32_t GetMetaPassIndex(const Material* material);

/// One dilation pass over width x height RGBA8 texels (source and target apart).
void DilateMetaPassImage(const uint8_t* source, uint8_t* target, int32_t width, int32_t height,
                         const uint32_t* chartMap);
/// Halves width and height in place (the 2 x 2 truncated mean per channel).
void DownsampleMetaPassImage(uint8_t* texels, int32_t& width, int32_t& height);
/// Dilation passes then downsample steps from image into destination.
void PostProcessMetaPassImage(const uint8_t* image, int32_t width, int32_t height, int32_t dilationPasses,
                              int32_t downsampleSteps, const uint32_t* chartMap, uint8_t* destination);

/// Live objects of exactly that class (not derived), else null.
MeshRenderer* FindMeshRendererByInstanceID(int32_t instanceId);
Object* FindTerrainByInstanceID(int32_t instanceId);
Light* FindLightByInstanceID(int32_t instanceId);
/// Any live renderer of the id (for its own lightmap tiling), else null.
BaseRenderer* FindRendererByInstanceID(int32_t instanceId);
/// The skybox side of the environment capture; false without a device that can render.
bool CaptureSkyboxEnvironment(int32_t resolution, float* buffer);
