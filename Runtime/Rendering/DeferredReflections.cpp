/*
 * Draws the reflections of a deferred-shaded frame into a temporary target and then blends that
 * target into the light buffer. Render lays the default reflection over the whole screen first,
 * then draws the probes' boxes on top in sorted order, choosing a full-screen quad, back faces or
 * a stencil-marked volume by where each box lies against the clip planes. Composite later takes
 * the buffer Render returned and draws it with the second pass of a material whose first pass did
 * the probes. Both bind the camera target's depth surface when there is one, so the stencil and
 * depth already in it limit the boxes. Probe values travel through the device's built-in
 * parameters, the rest through the pass context and the material's blend factors.
 */
#include "Runtime/Rendering/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/CameraEvents.h"
#include "Runtime/Rendering/DeferredLighting.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace DeferredReflections {
namespace {

constexpr int32_t kFormatARGB32 = 0, kFormatARGBHalf = 2, kFormatARGB2101010 = 8;
constexpr int32_t kVecSpecCube0HDR = 107, kVecSpecCube0BoxMax = 108, kVecSpecCube0BoxMin = 109;
constexpr int32_t kVecSpecCube0ProbePosition = 110, kVecSpecCube1ProbePosition = 114;
constexpr int32_t kTexSpecCube0 = 19;
constexpr int32_t kTexDimCube = 4;
constexpr int32_t kEventBeforeReflections = 21, kEventAfterReflections = 22;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

int32_t s_LightAsQuadId = -1, s_SrcBlendId = -1, s_DstBlendId = -1, s_ReflectionsTextureId = -1;
// Its constructor runs during static initialisation through the object below; the ids stay at -1
// until they are filled in.
struct ReflectionPropertyIds {
  ReflectionPropertyIds() {
    FastPropertyName::Init(s_LightAsQuadId, "_LightAsQuad");
    FastPropertyName::Init(s_SrcBlendId, "_SrcBlend");
    FastPropertyName::Init(s_DstBlendId, "_DstBlend");
    FastPropertyName::Init(s_ReflectionsTextureId, "_CameraReflectionsTexture");
  }
};
const ReflectionPropertyIds s_ReflectionPropertyIds;
ReflectionStats s_Stats;

// Id 0, an object that no longer resolves and a texture without a shader source all give a default
// TextureID, so a probe lacking a texture is still drawn.
TextureID CubeTextureId(int32_t instanceID) {
  Object* texture = instanceID ? PPtr<Object>(instanceID).Dereference() : nullptr;
  ShaderTextureSource source;
  return texture && GetCameraServices().GetShaderTextureSource(*texture, source) ? TextureID(source.textureId)
                                                                                 : TextureID();
}

// Fills the first probe slot for the next draw. The w of position carries the box-projection
// switch, and the blend distance travels in the w of the second probe's position.
void SetProbeValues(GfxDevice& device, TextureID cube, const Vector4f& decode, const Vector4f& boxMin,
                    const Vector4f& boxMax, const Vector4f& position, const Vector4f& blend) {
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  values.SetTextureParam(kTexSpecCube0, cube, kTexDimCube);
  values.SetVectorParam(kVecSpecCube0HDR, decode);
  values.SetVectorParam(kVecSpecCube0BoxMin, boxMin);
  values.SetVectorParam(kVecSpecCube0BoxMax, boxMax);
  values.SetVectorParam(kVecSpecCube0ProbePosition, position);
  values.SetVectorParam(kVecSpecCube1ProbePosition, blend);
}

// Depth writes stay off because the boxes are tested against the camera's own depth surface, which
// later probes and passes still need. Called after SetMaterialPass, so that these states are the
// ones the draw uses.
void SetStates(GfxDevice& device, int32_t cull, int32_t depthFunc) {
  GfxRasterState raster;
  raster.cullMode = cull;
  device.SetRasterState(device.CreateRasterState(raster));
  GfxDepthState depth;
  depth.depthWrite = 0;
  depth.depthFunc = uint8_t(depthFunc);
  device.SetDepthState(device.CreateDepthState(depth));
}

void DrawBox(GfxDevice& device, Mesh& cube, const Matrix4x4f& matrix) {
  (void)device;
  VertexInputAssignment channels;
  channels.Assign(0, kShaderChannelVertex);
  channels.Assign(2, kShaderChannelNormal);
  DrawMeshNowIdentityType(channels, cube, matrix, -1);
}

// Counts towards quadDraws; Composite calls the quad function directly and counts under composites
// instead.
void DrawFullScreen(Camera& camera, GfxDevice& device, float distance) {
  DeferredLighting::DrawFullScreenQuadAtNear(camera, device, 0.0f, 1.0f, 0.0f, 1.0f, distance);
  ++s_Stats.quadDraws;
}

}  // namespace

// An HDR camera on a device without the half format falls through to the 2101010 test, like an LDR
// one. ARGB32 is the last resort and is returned without a support check.
int32_t ChooseFormat(bool hdr) {
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (hdr && caps.renderTextureFormatSupport[kFormatARGBHalf]) return kFormatARGBHalf;
  if (caps.renderTextureFormatSupport[kFormatARGB2101010]) return kFormatARGB2101010;
  return kFormatARGB32;
}

// Later probes cover earlier ones, so higher importance sorts last and, at equal importance, the
// smaller box does. With importance 1, extents (5,5,5) give 75 and (1,1,1) give 3, so the large
// box is drawn first. A null entry counts as importance 1 and size 0, which keeps the ordering
// consistent for std::sort.
bool CompareProbesForDrawing(const ReflectionProbe* a, const ReflectionProbe* b) {
  const int32_t importanceA = a ? a->importance : 1, importanceB = b ? b->importance : 1;
  if (importanceA != importanceB) return importanceA < importanceB;
  const float sizeA = a ? SqrMagnitude(a->GetBoxExtents()) : 0.0f, sizeB = b ? SqrMagnitude(b->GetBoxExtents()) : 0.0f;
  return sizeA > sizeB;
}

// Answers null when there are no material services or the target can't be had. On success the
// temporary texture is not released here: the caller holds it, and it is still the active colour
// target.
Object* Render(EngineRenderLoop& loop, Camera& camera, GfxDevice& device, PassContext& context,
               RenderTexture* cameraTarget, Object& material) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return nullptr;
  const int32_t format = ChooseFormat(camera.IsHDRInEffect());
  TemporaryRenderTextureRequest request;
  request.format = format;
  request.name = "Deferred Reflections";
  CameraServices& services = GetCameraServices();
  Object* buffer = services.AcquireTemporaryRenderTexture(request);
  auto* texture = dynamic_cast<RenderTexture*>(buffer);
  // A buffer that is not a RenderTexture is handed back before leaving, so the failure path keeps
  // nothing from the pool.
  if (!texture) {
    ErrorString(FormatString("Failed to create RenderTexture with format %d", format));
    if (buffer) services.ReleaseTemporaryRenderTexture(*buffer);
    return nullptr;
  }
  services.SetTextureFilterMode(*texture, 0);
  texture->Create();
  loop.SetBuiltinTarget(kBuiltinTargetReflections, buffer);
  RenderSurfaceBase* color = texture->GetColorSurface();
  RenderTexture* textures[1] = {texture};
  RenderTexture::SetActiveSurfaces(1, &color, cameraTarget ? cameraTarget->GetDepthSurface() : nullptr, textures, 0, -1,
                                   0);
  // Colour only: the depth and stencil belong to the camera target, and clearing them would remove
  // what the box draws test against.
  device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
  device.SetMirroredWinding(false);
  ExecuteCameraEvent(camera, kEventBeforeReflections, context.properties);

  // The view plane through the camera, to place each box against the clip planes.
  const float nearClip = camera.GetNear(), farClip = camera.GetFar();
  const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
  // The third column is the camera's backward axis, so its negation points into the view. For an
  // unrotated camera at (0,0,10) the normal is (0,0,-1) and the plane distance -10; a box centred
  // on the origin then lies at 0 - (-10) = 10 in front. A degenerate matrix falls back to the z
  // axis.
  Vector3f axis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
  axis = Magnitude(axis) > 1e-5f ? Normalize(axis) : Vector3f(0, 0, 1);
  const Vector3f planeNormal = -axis;
  const float planeDistance = Dot(planeNormal, camera.GetPosition());

  const GfxStencilState disabled;
  const DeviceStencilState* disabledState = device.CreateStencilState(disabled);
  device.SetStencilState(disabledState, 0);
  Mesh* cube = DeferredLighting::FindBuiltinMesh("Cube.fbx");

  // The default reflection over the whole screen.
  ReflectionProbeManager* probes = GetReflectionProbeManager();
  // The infinite box places every point inside the default reflection, and the zero in the
  // position's w leaves box projection off. Without a probe manager the cube is empty and fixed
  // decode values stand in.
  SetProbeValues(device, probes ? CubeTextureId(probes->GetDefaultTexture()) : TextureID(),
                 probes ? probes->GetDefaultDecodeValues() : Vector4f(1, 1, 0, 0),
                 Vector4f(-kInfinity, -kInfinity, -kInfinity, 1), Vector4f(kInfinity, kInfinity, kInfinity, 1),
                 Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 1));
  context.properties.SetFloat(s_LightAsQuadId, 1.0f);
  materials->SetMaterialFloat(material, s_SrcBlendId, 1.0f);
  materials->SetMaterialFloat(material, s_DstBlendId, 0.0f);
  if (materials->SetMaterialPass(material, 0, context.properties)) {
    SetStates(device, kCullBack, kFuncAlways);
    // The small factor keeps the quad just beyond the near plane so that it isn't clipped: a near
    // distance of 0.3 gives 0.3003.
    DrawFullScreen(camera, device, nearClip * 1.001f);
  }

  dynamic_array<ReflectionProbe*> sorted(kMemTempAlloc);
  // Sorting a copy leaves the manager's own list in its order.
  if (probes) sorted.assign(probes->GetProbes().begin(), probes->GetProbes().end());
  std::sort(sorted.begin(), sorted.end(), CompareProbesForDrawing);
  materials->SetMaterialFloat(material, s_SrcBlendId, 5.0f);
  materials->SetMaterialFloat(material, s_DstBlendId, 10.0f);
  const float nearLimit = nearClip * 1.001f, farLimit = farClip * 0.999f;
  for (ReflectionProbe* probe : sorted) {
    if (!probe) continue;
    const Vector3f center = probe->GetBoxCentre(), extent = probe->GetBoxExtents();
    const float blend = 0.0f;  // the probes carry no blend distance
    Matrix4x4f matrix;
    matrix.SetTranslate(center);
    Matrix4x4f scale;
    scale.SetScale((extent + Vector3f(blend, blend, blend)) * 2.0f);
    // Scale applies first, then translation, with no rotation, so boxes stay aligned to the world
    // axes. Extents are half sizes: (5,2,5) becomes a scale of (10,4,10).
    matrix = matrix * scale;
    const Vector3f position = probe->GetPosition();
    SetProbeValues(device, CubeTextureId(probe->GetTexture()), probe->GetDecodeValues(),
                   Vector4f(center.x - extent.x, center.y - extent.y, center.z - extent.z, 1),
                   Vector4f(center.x + extent.x, center.y + extent.y, center.z + extent.z, 1),
                   Vector4f(position.x, position.y, position.z, probe->boxProjection ? 1.0f : 0.0f),
                   Vector4f(0, 0, 0, std::max(blend, 0.001f)));
    // The box is judged by its enclosing sphere, which may report a plane as reached slightly
    // early but never too late. With s = 10 and extents (1,2,2), r is 3 and the span 7 to 13; for
    // clip planes 0.3 and 1000 it reaches neither limit, so the box is marked.
    const float s = Dot(planeNormal, center) - planeDistance;
    const float r = Magnitude(extent + Vector3f(blend, blend, blend));
    const bool reachesNear = s - r <= nearLimit, reachesFar = s + r >= farLimit;
    const bool asQuad = reachesNear && reachesFar;
    context.properties.SetFloat(s_LightAsQuadId, asQuad ? 1.0f : 0.0f);
    const bool marked = !reachesNear && !reachesFar && cube;
    // Marking inverts bit 0x10 where a face fails the depth test, with culling off. A surface
    // inside the box fails only the back face and ends up set; one in front fails both faces and
    // flips back; one behind fails neither. A face cut away by a clip plane would break this
    // count, hence the two plane conditions.
    if (marked && DeferredLighting::SetupStencilMarkingPass(device, context, 0, 0x80)) {
      DrawBox(device, *cube, matrix);
      ++s_Stats.markingDraws;
    }
    // Applied after the marking draw, which set up a different material pass.
    if (!materials->SetMaterialPass(material, 0, context.properties)) continue;
    if (asQuad) {
      SetStates(device, kCullBack, kFuncAlways);
      DrawFullScreen(camera, device, nearLimit);
      ++s_Stats.probeDraws;
      continue;
    }
    // When the box reaches the near plane its front faces may be clipped, so the back faces are
    // drawn instead, passing where the scene surface lies in front of them. Otherwise front faces
    // pass where the surface lies behind them.
    SetStates(device, reachesNear ? kCullFront : kCullBack, reachesNear ? kFuncGreater : kFuncLEqual);
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = marked ? 0x90 : 0x80;
    stencil.writeMask = marked ? 0x10 : 0xFF;
    // A marked pixel holding 0x90 passes and drops to 0x80, since the write mask confines the zero
    // to bit 0x10. The fail operations clear it as well, so the next box starts its count from a
    // cleared bit. Unmarked boxes test 0x80 alone and keep the stencil.
    const uint8_t op = marked ? kStencilOpZero : kStencilOpKeep;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
    device.SetStencilState(device.CreateStencilState(stencil), marked ? 0x90 : 0x80);
    if (cube) {
      DrawBox(device, *cube, matrix);
      ++s_Stats.probeDraws;
    }
  }
  // Keeps the last box's stencil test from carrying over into the event's commands and the
  // caller's draws.
  device.SetStencilState(disabledState, 0);
  ExecuteCameraEvent(camera, kEventAfterReflections, context.properties);
  return buffer;
}

bool Composite(Camera& camera, GfxDevice& device, PassContext& context, Object* reflections, Object* lightBuffer,
               RenderTexture* cameraTarget, Object& material, bool hdr) {
  MaterialServices* materials = GetMaterialServices();
  // Pass 1 is needed below, so a material with a single pass is refused before any of its values
  // change.
  if (!materials || !reflections || materials->GetMaterialPassCount(material) < 2) return false;
  materials->SetMaterialFloat(material, s_SrcBlendId, hdr ? 1.0f : 2.0f);
  materials->SetMaterialFloat(material, s_DstBlendId, hdr ? 1.0f : 0.0f);
  ShaderTextureSource source;
  if (GetCameraServices().GetShaderTextureSource(*reflections, source))
    context.properties.SetTextureId(s_ReflectionsTextureId, source.textureId, source.dimension);
  context.properties.SetFloat(s_LightAsQuadId, 1.0f);
  // If the light buffer is not a RenderTexture, the quad goes to whatever target is already
  // active.
  if (auto* light = dynamic_cast<RenderTexture*>(lightBuffer)) {
    RenderSurfaceBase* color = light->GetColorSurface();
    RenderTexture* textures[1] = {light};
    RenderTexture::SetActiveSurfaces(1, &color, cameraTarget ? cameraTarget->GetDepthSurface() : nullptr, textures, 0,
                                     -1, kActiveKeepViewport);
  }
  // Failing here still leaves the blend factors, the context values and the active target changed.
  if (!materials->SetMaterialPass(material, 1, context.properties)) return false;
  DeferredLighting::DrawFullScreenQuadAtNear(camera, device, 0.0f, 1.0f, 0.0f, 1.0f, camera.GetNear() * 1.001f);
  ++s_Stats.composites;
  return true;
}

// The counters add up across calls; the reference lets a caller reset them.
ReflectionStats& GetReflectionStats() { return s_Stats; }

}  // namespace DeferredReflections
