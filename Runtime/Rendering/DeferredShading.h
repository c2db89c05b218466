#pragma once
// Rendering path 3, deferred shading: the opaque objects with a deferred pass are drawn once
// into a geometry buffer of four colour targets sharing the camera target's depth-stencil
// buffer (the stencil carrying per-pixel classification bits), every visible light is then
// drawn as a screen-space shape that adds its contribution to the light buffer, and a final
// pass copies the light buffer into the camera target where the stencil says geometry was
// drawn; with the graphics settings' reflections shader the reflections are added to the light
// buffer before the lights. Objects without a deferred pass come back in the leftover list for forward rendering.
// Only runs where the capability record allows deferred shading. Main thread.

#include <cstdint>

#include "Runtime/Rendering/DeferredStencil.h"
#include "Runtime/Rendering/RenderObjectData.h"

class EngineRenderLoop;
class Material;
class Object;
class Shader;
struct ActiveLightList;

/// Built-in target slots of the G-buffer (10 + index).
constexpr int32_t kBuiltinTargetGBuffer0 = 10;

/// What decides whether two G-buffer draws can share a batch.
struct DeferredBatchKey {
  const Material* material = nullptr;
  const Shader* shader = nullptr;
  /// Content hash of the renderer's own property sheet (0 without one).
  uint64_t customPropertiesHash = 0;
  uint16_t subShaderWord = 0;
  uint32_t lightmapIndices = 0;
  float lodFade = 0.0f;

  /// Any of the first five differs, or the LOD fades fall in different sign classes, differ by
  /// more than 1e-6 (both negative) or in floor(16 x value) (both positive).
  static bool Differs(const DeferredBatchKey& a, const DeferredBatchKey& b);
};

/// The G-buffer pass order (a before b): the shared opaque order of records
/// (`CompareOpaqueRenderObjects`, OpaqueSortOrder.h) without the shader key.
bool CompareDeferredRenderObjects(bool frontToBack, const RenderObjectData& a, const RenderObjectData& b);

namespace DeferredShading {

struct Result {
  Object* depthTexture = nullptr;
  Object* depthNormalsTexture = nullptr;
  bool depthCopied = false;
  /// Whether the deferred shading material existed (else nothing was drawn).
  bool drawn = false;
  int32_t gBufferObjectCount = 0;
  int32_t lightDraws = 0;
  bool reflectionsComposited = false;
  /// Leftover records whose depth was drawn before the lights.
  int32_t leftoverDepthRecords = 0;
};

/// Draws the opaque list; `leftover` receives the records without a deferred subshader. Without
/// the graphics settings' deferred shader (of at least 2 passes) nothing is drawn and the
/// leftover list stays empty.
Result Render(EngineRenderLoop& loop, RenderObjectDataList& opaque, RenderObjectDataList& leftover,
              const ActiveLightList& lights);

/// The G-buffer colour format of targets 2 and 3: ARGB2101010 where the device renders to it.
int32_t GetGBufferNormalFormat();

}  // namespace DeferredShading
