/*
 * Draws the lights of a deferred frame as screen quads or meshes, using stencil, cull and depth
 * states to limit each light to the pixels it can reach. A frame's shadow data travels in a
 * LightShadowJobList: PrepareLightShadowJobs fills it, RenderLightShadowMaps draws the maps,
 * CollectScreenSpaceShadows turns directional maps into screen-space ones, RenderLights reads them
 * and ReleaseLightShadowJobs gives them back, in that order. LoadLightShapeMeshes must run before
 * lights are drawn as volumes, because a missing mesh means the light is not drawn. Built-in
 * parameters, keywords and stencil state are shared by all lights, so each light sets up its own
 * before drawing.
 */
#include "Runtime/Rendering/DeferredLighting.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace DeferredLighting {
namespace {

constexpr int32_t kLightTypeSpot = 0, kLightTypeDirectional = 1, kLightTypePoint = 2, kLightTypeArea = 3;
// The built-in values the lighting shaders read.
constexpr int32_t kBuiltinLightMatrix0 = 14;
constexpr int32_t kBuiltinShadowOffsets0 = 45;
constexpr int32_t kBuiltinLightmapFade = 44;
constexpr int32_t kBuiltinLightShadowData = 49;
// The position in this array is the shape index, so the order has to match the kShape constants.
constexpr const char* kShapeNames[kShapeCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};

// Meshes are remembered by instance id and not by pointer, so a destroyed mesh resolves to null
// instead of leaving a dangling pointer.
int32_t s_ShapeMeshes[kShapeCount] = {};
BuiltinMeshLookup s_MeshLookup = nullptr;
// The counters only grow here. GetLightingStats hands out a reference, through which a caller can
// reset them.
LightingStats s_Stats;

int32_t s_LightPosId = -1, s_LightDirId = -1, s_LightColorId = -1, s_LightAsQuadId = -1;
int32_t s_SrcBlendId = -1, s_DstBlendId = -1;
int32_t s_LightTexture0Id = -1, s_LightTextureB0Id = -1, s_ShadowMapTextureId = -1;
// Its constructor fills the ids above during static initialisation. Their -1 values are constant
// initialisers, in place before any constructor runs, so they cannot overwrite the ids afterwards.
struct LightPropertyIds {
  LightPropertyIds() {
    FastPropertyName::Init(s_LightPosId, "_LightPos");
    FastPropertyName::Init(s_LightDirId, "_LightDir");
    FastPropertyName::Init(s_LightColorId, "_LightColor");
    FastPropertyName::Init(s_LightAsQuadId, "_LightAsQuad");
    FastPropertyName::Init(s_SrcBlendId, "_SrcBlend");
    FastPropertyName::Init(s_DstBlendId, "_DstBlend");
    FastPropertyName::Init(s_LightTexture0Id, "_LightTexture0");
    FastPropertyName::Init(s_LightTextureB0Id, "_LightTextureB0");
    FastPropertyName::Init(s_ShadowMapTextureId, "_ShadowMapTexture");
  }
};
const LightPropertyIds s_LightPropertyIds;

// Returns null until the resource table has been initialised, and also when the named resource is
// not a mesh.
Mesh* TableMeshLookup(const char* name) {
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  if (!table || !IsBuiltinResourceTableInitialized()) return nullptr;
  return dynamic_cast<Mesh*>(table->GetResource(kMeshClassID, name));
}

void DrawMeshShape(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix) {
  (void)device;
  // Position and normal feed inputs 0 and 2, or the first two generic inputs on a device of
  // fixed input slots.
  const bool generic = GetGpuCapabilities().usesFixedVertexInputSlots;
  // Only position and normal are routed, so the shape meshes need no other channels. The two input
  // numbers depend on whether the device has fixed vertex input slots.
  VertexInputAssignment channels;
  channels.Assign(generic ? kVertexInputGeneric0 : 0, kShaderChannelVertex);
  channels.Assign(generic ? kVertexInputGeneric0 + 1 : 2, kShaderChannelNormal);
  DrawMeshNowIdentityType(channels, mesh, matrix, -1);
}

}  // namespace

const char* GetLightShapeMeshName(int32_t shape) { return shape >= 0 && shape < kShapeCount ? kShapeNames[shape] : ""; }

void SetBuiltinMeshLookup(BuiltinMeshLookup lookup) { s_MeshLookup = lookup; }

// An installed lookup replaces the resource table entirely: when it returns null, the table is not
// tried. Passing null to SetBuiltinMeshLookup brings the table back.
Mesh* FindBuiltinMesh(const char* name) { return s_MeshLookup ? s_MeshLookup(name) : TableMeshLookup(name); }

void LoadLightShapeMeshes() {
  for (int32_t shape = 0; shape < kShapeCount; ++shape) {
    // Meshes that are still live are kept, so repeated calls are cheap. A failed lookup stores 0
    // and is tried again on the next call.
    if (s_ShapeMeshes[shape] && InstanceIDToObjectIfLive(s_ShapeMeshes[shape])) continue;
    Mesh* mesh = FindBuiltinMesh(kShapeNames[shape]);
    s_ShapeMeshes[shape] = mesh ? mesh->GetInstanceID() : 0;
  }
}

Mesh* GetLightShapeMesh(int32_t shape) {
  if (shape < 0 || shape >= kShapeCount || !s_ShapeMeshes[shape]) return nullptr;
  // The id is resolved at every use, so callers get null for a mesh destroyed since it was loaded
  // and must check for it.
  return dynamic_cast<Mesh*>(InstanceIDToObjectIfLive(s_ShapeMeshes[shape]));
}

void ForgetLightShapeMeshes() {
  for (int32_t& id : s_ShapeMeshes) id = 0;
}

int32_t GetLightBakeMode(const ActiveLight& light) {
  // Area lights count as baked whatever their bakeMode says. For the other types 1 means baked, 2
  // mixed, and any other value realtime.
  if (light.type == kLightTypeArea || light.bakeMode == 1) return kLightPassBaked;
  return light.bakeMode == 2 ? kLightPassMixed : kLightPassRealtime;
}

// A volume that crosses both the near and the far plane has neither its front nor its back faces
// reliably on screen, so a quad over the light's screen rectangle takes its place. Directional
// lights have no volume at all.
bool IsDrawnAsQuad(const ActiveLight& light) {
  return light.type == kLightTypeDirectional || (light.reachesNearPlane && light.reachesFarPlane);
}

// Marking needs the whole volume between the two planes, since a clipped face would leave its
// pixels without a mark. Of those volumes, only realtime spot and point lights are marked.
bool NeedsVolumeMarking(const ActiveLight& light, int32_t bakeMode) {
  return !light.reachesNearPlane && !light.reachesFarPlane && bakeMode == kLightPassRealtime &&
         (light.type == kLightTypeSpot || light.type == kLightTypePoint);
}

// When the near plane cuts into the volume, its front faces may be clipped away, so the back faces
// are drawn instead. That works only while the far plane does not clip them.
bool DrawsBackFaces(const ActiveLight& light) {
  return (light.type == kLightTypeSpot || light.type == kLightTypePoint) && light.reachesNearPlane &&
         !light.reachesFarPlane;
}

bool ComputeLightMatrix(const ActiveLight& light, Matrix4x4f& out) {
  switch (light.type) {
    case kLightTypePoint: out = light.worldToLight; return true;
    case kLightTypeDirectional: {
      // Maps one cookie width to the range 0 to 1, centred on the light. With a cookieSize of 10,
      // c is 0.1, so light-space x = -5 gives 0 and x = 5 gives 1. A size of 0 or less gives a
      // scale of 0, which avoids the division and sends every point to the centre, 0.5.
      const float c = light.cookieSize > 0.0f ? 1.0f / light.cookieSize : 0.0f;
      Matrix4x4f t, s;
      t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
      s.SetScale(Vector3f(c, c, 0.0f));
      // Matrices apply from right to left: into light space, then the scale, then the shift. The
      // zero z scale drops the distance along the light.
      out = t * s * light.worldToLight;
      return true;
    }
    case kLightTypeSpot: {
      Matrix4x4f t, p, s;
      t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
      p.SetPerspectiveCotan(light.spotCotangent, 0.0f, light.range);
      s.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
      // The shift is applied after the projection, so it adds 0.5 times w, which becomes a plain
      // 0.5 once the shader divides by w. The scale of -0.5 halves the projected range so that it
      // fits 0 to 1 around that centre.
      out = t * p * s * light.worldToLight;
      return true;
    }
    // Area lights end here. The output is left untouched, and SetLightValues then writes no light
    // matrix.
    default: return false;
  }
}

// Each corner carries its camera-space point as the normal, which gets interpolated across the
// quad so that a shader can rebuild a view ray per pixel. The coordinates are viewport fractions,
// also passed as texture coordinates, and z is the camera distance at which the points are taken.
void DrawFullScreenQuadAtNear(Camera& camera, GfxDevice& device, float x0, float x1, float y0, float y1, float z) {
  const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  Vector3f points[4];
  for (int i = 0; i < 4; ++i) points[i] = camera.ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], z));
  // The quad uses its own projection. The saved state covers the scope so that the light volumes
  // drawn later still see the camera's matrices.
  DeviceMatrixState saved(device);
  SetUnitSquareOrthoProjection(0, device, -1.0f, camera.GetFar());
  device.BeginImmediateGeometry(kPrimitiveQuads);
  for (int i = 0; i < 4; ++i) {
    device.SetImmediateNormal(points[i].x, points[i].y, points[i].z);
    device.SetImmediateTexCoordAllUnits(corners[i][0], corners[i][1], 0.0f);
    device.AddImmediateVertex(corners[i][0], corners[i][1], 0.0f);
  }
  device.EndImmediateGeometry();
  ++s_Stats.quadDraws;
}

bool DrawLightShape(Camera& camera, GfxDevice& device, const ActiveLight& light, bool asQuad) {
  if (light.type == kLightTypePoint && !asQuad) {
    // The rectangle's w is its height as a fraction of the view. Above a quarter the light uses
    // the icosphere: 0.3 selects it, while exactly 0.25 still gets the icosahedron.
    Mesh* mesh = GetLightShapeMesh(light.screenRect.w > 0.25f ? kShapeIcosphere : kShapeIcosahedron);
    if (!mesh) return false;
    Matrix4x4f matrix;
    matrix.SetTranslate(light.position);
    // Writes the range onto the diagonal of the translation matrix, which scales the mesh around
    // the light's position without a second matrix product.
    matrix.Get(0, 0) = matrix.Get(1, 1) = matrix.Get(2, 2) = light.range;
    DrawMeshShape(device, *mesh, matrix);
    return true;
  }
  if (light.type == kLightTypeSpot && !asQuad) {
    Mesh* mesh = GetLightShapeMesh(kShapePyramid);
    if (!mesh) return false;
    Matrix4x4f lightToWorld;
    InvertAffineMatrix(light.worldToLight, lightToWorld);
    // The half-width of a cone at its far end is range divided by the cotangent of the half angle.
    // With range 10, a cotangent of 1 scales the pyramid to (10, 10, 10) and 2 gives (5, 5, 10). A
    // cotangent that is not positive is replaced by 1, so there is no division by zero.
    const float c = light.spotCotangent > 0.0f ? light.spotCotangent : 1.0f;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(light.range / c, light.range / c, light.range));
    DrawMeshShape(device, *mesh, lightToWorld * scale);
    return true;
  }
  // Reached by every light that is not drawn as a mesh. The rectangle is x, y, width, height:
  // (0.25, 0.5, 0.5, 0.25) covers x from 0.25 to 0.75 and y from 0.5 to 0.75.
  const Vector4f& r = light.screenRect;
  // The slight factor puts the points just beyond the near plane instead of exactly on it.
  DrawFullScreenQuadAtNear(camera, device, r.x, r.x + r.z, r.y, r.y + r.w, camera.GetNear() * 1.001f);
  return true;
}

// Prepares a draw that changes nothing but the stencil: colour writes and depth writes are both
// off. Culling is off as well, so front and back faces of the volume both reach the stencil test.
// On false, none of these states have been set and the caller must skip the marking draw.
bool SetupStencilMarkingPass(GfxDevice& device, PassContext& context, uint32_t excludedBits, uint32_t referenceBits) {
  MaterialServices* materials = GetMaterialServices();
  Material* defaultMaterial = Material::GetDefault();
  if (!materials || !defaultMaterial || !materials->SetMaterialPass(*defaultMaterial, 0, context.properties))
    return false;
  GfxBlendState blend;
  blend.renderTargetWriteMask = 0;
  device.SetBlendState(device.CreateBlendState(blend));
  GfxRasterState raster;
  raster.cullMode = kCullOff;
  device.SetRasterState(device.CreateRasterState(raster));
  GfxDepthState depth;
  depth.depthWrite = 0;
  depth.depthFunc = kFuncLEqual;
  device.SetDepthState(device.CreateDepthState(depth));
  const LightPassStencil mark = MakeLightVolumeMarkStencil(excludedBits);
  // The reference joins both bit sets and is cut to the eight stencil bits. Excluded bits 0x05
  // with reference bits 0xC0 give 0xC5.
  device.SetStencilState(device.CreateStencilState(mark.state), int32_t((excludedBits | referenceBits) & 0xFF));
  return true;
}

void SetLightPassStates(GfxDevice& device, const ActiveLight& light, const LightPassStencil& stencil) {
  device.SetStencilState(device.CreateStencilState(stencil.state), int32_t(stencil.reference));
  // Back faces pass where they lie behind the stored depth, which selects surfaces in front of the
  // volume's far side. Front faces use the opposite pair, culling the back and passing where they
  // are in front of the scene. Cull mode and depth function must change together, or the light
  // covers the wrong pixels.
  const bool backFaces = DrawsBackFaces(light);
  GfxRasterState raster;
  raster.cullMode = backFaces ? kCullFront : kCullBack;
  device.SetRasterState(device.CreateRasterState(raster));
  GfxDepthState depth;
  depth.depthWrite = 0;
  depth.depthFunc = backFaces ? kFuncGreater : kFuncLEqual;
  device.SetDepthState(device.CreateDepthState(depth));
}

void SetLightValues(const ActiveLight& light, PassContext& context, bool asQuad) {
  SetLightKeywords(light, context);
  ShaderPropertySheet& properties = context.properties;
  // The w component carries 1 / range squared, so a shader can get normalised attenuation with one
  // multiplication. A range of 10 gives 0.01, and a range of 0 or less gives 0 instead of
  // infinity.
  const float invRangeSquared = light.range > 0.0f ? 1.0f / (light.range * light.range) : 0.0f;
  properties.SetVector(s_LightPosId, Vector4f(light.position.x, light.position.y, light.position.z, invRangeSquared));
  properties.SetVector(s_LightDirId, Vector4f(light.direction.x, light.direction.y, light.direction.z, 0.0f));
  properties.SetVector(s_LightColorId, light.color);
  properties.SetFloat(s_LightAsQuadId, asQuad ? 1.0f : 0.0f);
  Matrix4x4f matrix;
  if (GfxDevice* device = GetMainGfxDevice(); device && ComputeLightMatrix(light, matrix))
    device->GetBuiltinParamValues().SetMatrixParam(kBuiltinLightMatrix0, matrix);
}

void PrepareLightShadowJobs(LightShadowJobList& out, const ActiveLightList& lights, CullResults* results,
                            CameraShadowCache* cache, const AABB& receivers, bool shadowsOn) {
  // Clearing drops the old entries without returning their jobs or maps, so a list that was used
  // before must first go through ReleaseLightShadowJobs.
  out.entries.clear();
  out.main = LightShadowEntry();
  if (!lights.lights) return;
  auto prepare = [&](const ActiveLight& light) {
    LightShadowEntry entry;
    // Keeps a pointer into the caller's light array, which must therefore stay in place until the
    // list has been released.
    entry.light = &light;
    entry.cached = cache ? cache->Find(light.instanceID) : nullptr;
    // A job is prepared only if the cache has no map for this light, shadows are on, the light
    // casts them and cull results exist. Otherwise the entry has no job and RenderLightShadowMaps
    // passes over it.
    if (!entry.cached && shadowsOn && light.shadowType != 0 && results)
      entry.job = Shadows::PrepareShadowMapJob(*results, light, receivers);
    return entry;
  };
  const int32_t count = lights.GetCount();
  // The main light, when there is one, sits at index 0 and is kept apart in out.main, so the
  // entries start at index 1.
  const int32_t first = lights.hasMainLight ? 1 : 0;
  // The comparison keeps a negative difference from turning into a huge size_t, as with a main
  // light flagged but a count of 0.
  out.entries.reserve(size_t(count > first ? count - first : 0));
  for (int32_t i = first; i < count; ++i) out.entries.push_back(prepare(lights.lights[i]));
  if (lights.hasMainLight && count > 0) out.main = prepare(lights.lights[0]);
}

void RenderLightShadowMaps(LightShadowJobList& list, GfxDevice& device, PassContext& context,
                           CameraShadowCache* cache) {
  DeviceMatrixState matrices(device);
  // Shadow drawing changes the target, viewport and matrices, so all three are remembered before
  // the first map is drawn.
  const RectInt viewport = device.GetViewport();
  Object* target = GetCameraServices().GetActiveRenderTexture();
  bool drewAny = false;
  auto draw = [&](LightShadowEntry& entry) {
    if (entry.cached || !entry.job || !entry.light) return;
    const ActiveLight& light = *entry.light;
    Shadows::SetKeywordFlags(context, light.type, light.shadowType, false, true);
    CachedShadowData data;
    const bool drawn = Shadows::RenderShadowMapJob(*entry.job, context, data);
    // Keywords are cleared before the result is checked, so a failed job does not leave shadow
    // variants switched on for the next draw.
    Shadows::ClearKeywordFlags(context);
    if (!drawn) return;
    drewAny = true;
    entry.drawnNow = true;
    // With a cache, the cache takes the data and the entry points at what it stored. Without one,
    // the entry keeps the data itself and ownsDrawn makes the release step return the map.
    if (cache) {
      cache->Insert(light.instanceID, data);
      entry.cached = cache->Find(light.instanceID);
    } else {
      entry.drawn = data;
      entry.ownsDrawn = true;
      // Points into the entry itself, so from here on entries must not be copied or moved. Growing
      // the vector would leave this pointer aimed at the old storage.
      entry.cached = &entry.drawn;
    }
  };
  for (LightShadowEntry& entry : list.entries) draw(entry);
  draw(list.main);
  // When nothing was drawn, the target and viewport have not been changed and need no restoring.
  if (!drewAny) return;
  GetCameraServices().SetActiveRenderTexture(target, 0, 0);
  // The viewport follows the target, so a change of target that resets the viewport cannot undo
  // it.
  device.SetViewport(viewport);
}

bool CollectScreenSpaceShadows(LightShadowJobList& list, Camera& camera, GfxDevice& device, PassContext& context) {
  if (!Shadows::ScreenSpaceShadowsAsked()) return false;
  const bool stereo = camera.GetStereoEnabled();
  bool collected = false;
  auto collect = [&](LightShadowEntry& entry) {
    if (!entry.light || entry.light->type != kLightTypeDirectional || !entry.cached || !entry.cached->shadowMap) return;
    // Set even when the map is not collected again below, because SetupLightShadows uses it to
    // choose the keywords for a screen-space map.
    entry.screenSpace = true;
    // A cached map of a mono camera is its collection already.
    if (!entry.drawnNow && !stereo) return;
    CachedShadowData& data = *entry.cached;
    const ActiveLight& light = *entry.light;
    Shadows::SetKeywordFlags(context, light.type, light.shadowType, false, true);
    // The matrix and cascades are shared state and may still belong to another light, so they are
    // set from this entry just before its map is resolved.
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorld2Shadow, data.worldToShadow[0]);
    Shadows::SetCascadeValues(data, context);
    Object* screenSpace = Shadows::RenderScreenSpaceShadowMap(camera, light, data.shadowMap, light.shadowType, context);
    // A stereo camera keeps the result in the entry and leaves the original map in place, so it
    // can be collected again for the other eye. A mono camera overwrites data.shadowMap, which may
    // live in the cache, so later uses find the collected map directly.
    if (stereo)
      entry.eyeScreenSpaceMap = screenSpace;
    else
      data.shadowMap = screenSpace;
    collected = true;
  };
  for (LightShadowEntry& entry : list.entries) collect(entry);
  collect(list.main);
  Shadows::ClearKeywordFlags(context);
  return collected;
}

void ReleaseLightShadowJobs(LightShadowJobList& list) {
  auto release = [](LightShadowEntry& entry) {
    if (entry.eyeScreenSpaceMap) GetCameraServices().ReleaseTemporaryRenderTexture(*entry.eyeScreenSpaceMap);
    entry.eyeScreenSpaceMap = nullptr;
    if (entry.job) Shadows::ReleaseShadowMapJob(entry.job), entry.job = nullptr;
    // Only a map drawn without a cache belongs to the entry. Maps held by the cache are left
    // alone, since the cache may hand them out again.
    if (entry.ownsDrawn && entry.drawn.shadowMap)
      GetCameraServices().ReleaseTemporaryRenderTexture(*entry.drawn.shadowMap);
    entry.ownsDrawn = false;
    entry.drawn = CachedShadowData();
    // May point at entry.drawn, which has just been reset, or into the cache, so it must not be
    // used after the release.
    entry.cached = nullptr;
  };
  for (LightShadowEntry& entry : list.entries) release(entry);
  release(list.main);
  list.entries.clear();
}

namespace {
// The render settings' spot cookie, looked up once and remembered while it resolves.
Object* SpotCookieFallback() {
  static PPtr<Object> s_SpotCookie;
  Object* cookie = s_SpotCookie.Dereference();
  if (!cookie) {
    // Asks the render settings only when the remembered cookie does not resolve, which includes
    // the first call and a cookie destroyed since. The result can still be null.
    s_SpotCookie = PPtr<Object>(GetCameraServices().GetRenderSettingsSpotCookie());
    cookie = s_SpotCookie.Dereference();
  }
  return cookie;
}
}  // namespace

void SetupLightCookie(const ActiveLight& light, Object& material) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return;
  Object* cookie = nullptr;
  // A light's own cookie comes first. One that no longer resolves falls through to the spot cookie
  // fallback, as does a light without a cookie.
  if (light.hasCookie && light.lightData) cookie = light.lightData->m_Cookie.Dereference();
  if (!cookie) cookie = SpotCookieFallback();
  materials->SetMaterialTexture(material, s_LightTexture0Id, cookie);
  materials->SetMaterialTexture(material, s_LightTextureB0Id, BuiltinTextures::GetAttenuationTexture());
}

namespace {
// The shadow map of the light for its passes (the cache's, or the one drawn for its job);
// without one the shadow variants are off.
void SetupLightShadows(const LightShadowEntry& entry, const LightingSetup& setup, GfxDevice& device,
                       PassContext& context) {
  const ActiveLight& light = *entry.light;
  // Covers shadows switched off, a light with no map and a job that failed to draw. The keywords
  // must be cleared because the previous light may have left them on.
  if (!setup.shadowsOn || !entry.cached || !entry.cached->shadowMap) {
    Shadows::ClearKeywordFlags(context);
    return;
  }
  const CachedShadowData& data = *entry.cached;
  // The stereo screen-space map takes precedence, since data.shadowMap still holds the original
  // map in that case.
  Object* map = entry.eyeScreenSpaceMap ? entry.eyeScreenSpaceMap : data.shadowMap;
  Shadows::SetKeywordFlags(context, light.type, light.shadowType, entry.screenSpace, true);
  // Each light's own cascades: a map from the cache, or drawn before an earlier light's.
  Shadows::SetCascadeValues(data, context);
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  values.SetMatrixParam(kShaderMatWorld2Shadow, data.worldToShadow[0]);
  int32_t width = 1, height = 1;
  GetCameraServices().GetRenderTextureSize(*map, width, height);
  if (MaterialServices* materials = GetMaterialServices())
    materials->SetMaterialTexture(*setup.material, s_ShadowMapTextureId, map);
  // Half a texel in each direction, giving four sample points around the centre. A map 1024 texels
  // wide gives e = 0.5 / 1024, about 0.00049. A size of 0 is treated as 1 to avoid dividing by
  // zero.
  const float e = 0.5f / float(width > 0 ? width : 1), g = 0.5f / float(height > 0 ? height : 1);
  const Vector4f offsets[4] = {{-e, -g, 0, 0}, {e, -g, 0, 0}, {-e, g, 0, 0}, {e, g, 0, 0}};
  for (int i = 0; i < 4; ++i) values.SetVectorParam(kBuiltinShadowOffsets0 + i, offsets[i]);
  values.SetVectorParam(kBuiltinLightShadowData, Vector4f(1.0f - light.shadowStrength, 0, 0, 0));
}
}  // namespace

// Sets everything the light's shader reads, optionally marks its volume in the stencil, then draws
// one to several passes as its bake mode asks. The return value counts the passes really drawn, so
// it is 0 when the material, light or mesh is missing.
int32_t RenderLight(Camera& camera, GfxDevice& device, PassContext& context, const LightShadowEntry& entry,
                    const LightingSetup& setup) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials || !setup.material || !entry.light) return 0;
  const ActiveLight& light = *entry.light;
  const int32_t bakeMode = GetLightBakeMode(light);
  const bool asQuad = IsDrawnAsQuad(light);
  SetLightValues(light, context, asQuad);
  SetupLightCookie(light, *setup.material);
  SetupLightShadows(entry, setup, device, context);
  // Bits for the layers that the light's culling mask leaves out. Without layer information
  // nothing is excluded.
  const uint32_t exclusion = setup.layers ? GetLightStencilExclusionBits(*setup.layers, light.cullingMask) : 0u;
  const bool marked = NeedsVolumeMarking(light, bakeMode) && !asQuad;
  // The marking draw comes first because the light passes test the stencil values it leaves
  // behind. It uses the default material, so the light's own pass is set up again in the loop
  // below.
  if (marked && SetupStencilMarkingPass(device, context, exclusion, 0xC0)) {
    if (DrawLightShape(camera, device, light, false)) ++s_Stats.markingDraws;
  }
  // The factors are material values, so they are written before SetMaterialPass applies the
  // material: 1 and 1 with hdr, 2 and 0 without.
  if (setup.setsBlendFactors) {
    materials->SetMaterialFloat(*setup.material, s_SrcBlendId, setup.hdr ? 1.0f : 2.0f);
    materials->SetMaterialFloat(*setup.material, s_DstBlendId, setup.hdr ? 1.0f : 0.0f);
  }
  int32_t draws = 0;
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  const Vector4f& f = setup.fade;
  const float shadowRemainder = 1.0f - light.shadowStrength;
  for (int32_t pass = 0; pass < LightPassCount(bakeMode); ++pass) {
    // A baked light's second pass fades the lightmapped objects' shadows back in.
    const bool first = bakeMode != kLightPassBaked || pass == 0;
    // The last two fade components go to just one of the two vectors in each pass. With strength
    // 0.8 and fade (a, b, c, d), a first pass writes (a, b, 0, 0) here and (0.2, b, c, d) below,
    // while a baked light's second pass writes (a, b, c, d) and (0.2, b, 0, 0).
    values.SetVectorParam(kBuiltinLightmapFade, first ? Vector4f(f.x, f.y, 0, 0) : f);
    values.SetVectorParam(kBuiltinLightShadowData,
                          first ? Vector4f(shadowRemainder, f.y, f.z, f.w) : Vector4f(shadowRemainder, f.y, 0, 0));
    // Follows the parameter writes, so the pass is set up with this light's values. A failure
    // skips only this pass, which is then not counted.
    if (!materials->SetMaterialPass(*setup.material, setup.pass, context.properties)) continue;
    // Set after the material pass, so the cull, depth and stencil states chosen for this light
    // replace those the pass brings with it.
    SetLightPassStates(device, light, MakeLightPassStencil(bakeMode, pass, exclusion, marked));
    if (DrawLightShape(camera, device, light, asQuad)) ++draws;
  }
  s_Stats.lightDraws += draws;
  return draws;
}

int32_t RenderLights(Camera& camera, GfxDevice& device, PassContext& context, const LightShadowJobList& list,
                     const LightingSetup& setup) {
  int32_t draws = 0;
  // The main light is drawn after all the others. An entry without a light adds 0.
  for (const LightShadowEntry& entry : list.entries) draws += RenderLight(camera, device, context, entry, setup);
  if (list.main.light) draws += RenderLight(camera, device, context, list.main, setup);
  // The last light may have left its shadow keywords on, which would select shadow variants in
  // whatever is drawn next.
  Shadows::ClearKeywordFlags(context);
  return draws;
}

LightingStats& GetLightingStats() { return s_Stats; }

}  // namespace DeferredLighting
