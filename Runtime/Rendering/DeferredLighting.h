#pragma once
// Per-light drawing shared by deferred shading and the light pre-pass: every light becomes a
// screen-space shape (a quad at the near plane for directional lights and for volumes that span
// the whole depth range, a pyramid for spot lights, a sphere for point lights) drawn into the
// light buffer with the stencil limiting it to geometry pixels, the layers it does not exclude,
// and (for volumes inside the depth range) the pixels a z-fail marking pass found inside the
// volume. Shadow maps come from the lighting side's shadow seam (no shadows while it answers
// none). Main thread.
//
// The light list takes shadow data from the camera's cache and jobs from the Shadows:: seam; the
// maps are drawn by RenderLightShadowMaps into the cache or held by the light's entry (the light
// pre-pass draws them before the light buffer, forced deferred shading after the G-buffer pass,
// binding the G-buffer's four targets again after). Cookies; volume shapes from the built-in
// "icosahedron.fbx", "icosphere.fbx" and "pyramid.fbx" meshes (a lookup tests replace) with z-fail
// stencil marking; quads at the near plane.

#include <cstdint>

#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Rendering/DeferredStencil.h"

class Camera;
class CameraShadowCache;
class CullResults;
class GfxDevice;
class Mesh;
class Object;
struct ActiveLight;
struct ActiveLightList;
struct CachedShadowData;
struct PassContext;
struct ShadowMapJobHeader;

namespace DeferredLighting {

/// The light-shape meshes of the built-in resources.
enum LightShape : int32_t { kShapeIcosahedron = 0, kShapeIcosphere = 1, kShapePyramid = 2, kShapeCount = 3 };
/// Their resource names: "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx".
const char* GetLightShapeMeshName(int32_t shape);

/// Where built-in meshes come from (class 43 of the built-in resource table by default; tests
/// hand in meshes of their own). Null restores the table.
using BuiltinMeshLookup = Mesh* (*)(const char* name);
void SetBuiltinMeshLookup(BuiltinMeshLookup lookup);
/// A built-in mesh by name through the lookup; null when missing.
Mesh* FindBuiltinMesh(const char* name);

/// Resolves each shape whose remembered mesh no longer exists (0 when missing).
void LoadLightShapeMeshes();
/// The remembered mesh of the shape, null when it did not resolve.
Mesh* GetLightShapeMesh(int32_t shape);
/// Forgets the meshes (start-up and clean-up).
void ForgetLightShapeMeshes();

/// Baked mode of a light as the light passes count it: baked (2) for area and baked-only lights,
/// mixed (1) for lights baked and also lit in real time, else realtime (0).
int32_t GetLightBakeMode(const ActiveLight& light);
/// Directional lights and volumes reaching both planes are drawn as a quad.
bool IsDrawnAsQuad(const ActiveLight& light);
/// Whether the volume is marked in the stencil first: point and spot lights of bake mode 0 whose
/// volume reaches neither plane.
bool NeedsVolumeMarking(const ActiveLight& light, int32_t bakeMode);
/// A point or spot light whose volume reaches the near plane but not the far one: its back
/// faces are drawn with depth test Greater.
bool DrawsBackFaces(const ActiveLight& light);

/// The light's cookie and attenuation matrix: point the world-to-light matrix, directional the
/// cookie-size scale offset by 0.5, spot the cone's perspective scaled and offset by 0.5; false
/// (nothing written) for area lights.
bool ComputeLightMatrix(const ActiveLight& light, Matrix4x4f& out);

/// A quad over the viewport rectangle (x0..x1, y0..y1 in 0..1) at view distance z, each corner
/// carrying its camera-space point as normal; the device's matrices are kept.
void DrawFullScreenQuadAtNear(Camera& camera, GfxDevice& device, float x0, float x1, float y0, float y1, float z);
/// The light's shape with the pass set up now: quad over its screen rectangle, the pyramid for
/// a spot light (light-to-world scaled by range / cot, range / cot, range) or a sphere for a
/// point light (the icosphere when its screen height is above 0.25). A missing mesh draws nothing.
/// Answers whether something was drawn.
bool DrawLightShape(Camera& camera, GfxDevice& device, const ActiveLight& light, bool asQuad);

/// Sets up the marking pass (default material's first pass, colour writes off, culling off,
/// depth LessEqual without writes, stencil write mask 0x10 with depth-fail Invert, compare
/// NotEqual against excluded | referenceBits when excluded is not 0, else Always).
bool SetupStencilMarkingPass(GfxDevice& device, PassContext& context, uint32_t excludedBits, uint32_t referenceBits);

/// The states of one lighting pass after its material pass: stencil (from MakeLightPassStencil),
/// and the raster and depth states (back faces, LessEqual; front faces with Greater for a volume
/// around the near plane). No depth writes.
void SetLightPassStates(GfxDevice& device, const ActiveLight& light, const LightPassStencil& stencil);

/// Sets the per-light values of the pass context and the lighting material: "_LightPos",
/// "_LightDir", "_LightColor", "_LightAsQuad", the light matrix and the light-type keywords.
void SetLightValues(const ActiveLight& light, PassContext& context, bool asQuad);

/// One light of the frame with its shadow-map job (null when none) and its shadow data (null
/// when none): the camera's shadow-map cache's, or the map drawn for it held by the entry
/// (`drawn`, given back to the pool on release) when there is no cache.
struct LightShadowEntry {
  const ActiveLight* light = nullptr;
  ShadowMapJobHeader* job = nullptr;
  CachedShadowData* cached = nullptr;
  CachedShadowData drawn;
  bool ownsDrawn = false;
  /// The map was drawn for this frame's job (not found in the cache).
  bool drawnNow = false;
  /// The map the light's passes read is a screen-space collection.
  bool screenSpace = false;
  /// A stereo camera's screen-space map of this eye (the cache keeps the shadow map).
  Object* eyeScreenSpaceMap = nullptr;
};
/// Every light but the main one, then the main light (drawn last; light null when there is none).
struct LightShadowJobList {
  dynamic_array<LightShadowEntry> entries = dynamic_array<LightShadowEntry>(kMemTempAlloc);
  LightShadowEntry main;
};
/// Looks every light up in the shadow-map cache; a light without cached data that casts shadows
/// gets a job over the receiver bounds from the lighting side when shadows are on.
void PrepareLightShadowJobs(LightShadowJobList& out, const ActiveLightList& lights, CullResults* results,
                            CameraShadowCache* cache, const AABB& receivers, bool shadowsOn);
/// Draws the map of every entry with a job and no cached data through the lighting side, each
/// with its light's shadow keywords: into the camera's cache when there is one, else held by the
/// entry. The active target, viewport and matrices are put back after.
void RenderLightShadowMaps(LightShadowJobList& list, GfxDevice& device, PassContext& context, CameraShadowCache* cache);
/// While the graphics settings ask for screen-space shadows, collects each directional light's
/// map drawn this frame (every frame's for a stereo camera) on screen against the camera depth
/// texture; the collection replaces the map in the light's data outside stereo. Runs after the
/// depth texture is bound and before the light target is; leaves the active target changed when
/// it collected (answers whether it did).
bool CollectScreenSpaceShadows(LightShadowJobList& list, Camera& camera, GfxDevice& device, PassContext& context);
/// Hands the jobs and the maps the entries hold back and empties the list.
void ReleaseLightShadowJobs(LightShadowJobList& list);

/// What one lighting call draws with.
struct LightingSetup {
  Object* material = nullptr;
  /// The material pass of every lighting draw (deferred: 0; pre-pass: 0 LDR, 1 HDR).
  int32_t pass = 0;
  /// Whether the material's "_SrcBlend" / "_DstBlend" are set per light (deferred shading).
  bool setsBlendFactors = false;
  bool hdr = false;
  const LightLayerStencilMap* layers = nullptr;
  /// The quality level's shadows are on.
  bool shadowsOn = false;
  /// The camera's shadow fade vector, for each pass's "velto_LightmapFade" and shadow data.
  Vector4f fade{0, 0, 0, 0};
};
/// "_LightTexture0" on the lighting material: the light's cookie, else the render settings'
/// spot cookie (looked up once, remembered while it resolves); "_LightTextureB0": the built-in
/// attenuation ramp.
void SetupLightCookie(const ActiveLight& light, Object& material);
/// Draws one light (its cookie and attenuation textures, its shadow map when the cache holds
/// one, the marking, then its passes). Answers the number of lighting draws made.
int32_t RenderLight(Camera& camera, GfxDevice& device, PassContext& context, const LightShadowEntry& entry,
                    const LightingSetup& setup);
/// Draws every entry, then the main light.
int32_t RenderLights(Camera& camera, GfxDevice& device, PassContext& context, const LightShadowJobList& list,
                     const LightingSetup& setup);

/// Counters of the lighting draws since the last reset (tests and the benchmark).
struct LightingStats {
  int32_t markingDraws = 0;
  int32_t lightDraws = 0;
  int32_t quadDraws = 0;
};
LightingStats& GetLightingStats();

}  // namespace DeferredLighting
