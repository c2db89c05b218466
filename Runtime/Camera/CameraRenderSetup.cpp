// What every pass into a camera's target shares: the HDR and colour-space keywords, the
// choice of the render target, the viewport, the device matrices, the camera's built-in
// shader values, the clear (through the services' target side, its time added to the device's
// frame statistics), and the state a standalone render saves and puts back.

#include <cmath>

#include "Runtime/Camera/BillboardShaderState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

/// "velto_OrthoParams" follows "_ZBufferParams" in the built-in vector table.
constexpr int kShaderVecOrthoParams = kShaderVecZBufferParams + 1;

// Looks the name up once per cache variable; a negative value means it has not been looked up yet.
int32_t PropertyId(int32_t& cached, const char* name) {
  if (cached < 0) cached = FastPropertyName::IdForName(name);
  return cached;
}
ShaderTimeValuesFunc s_ShaderTimeValues = nullptr;
int32_t s_ReflectionId = -1;
int32_t s_DepthTextureId = -1;
int32_t s_DepthNormalsTextureId = -1;

bool MultisampledBackBuffersInUse() {
  // The second multisampling capability flag is clear on both devices.
  return GetCameraServices().GetAntiAliasing() >= 2 && GetGpuCapabilities().hasMultisample;
}

// Presence is reported apart from the id, so a stored id of 0 can be told from a sheet without the
// property.
int32_t StoredTextureOf(const ShaderPropertySheet& sheet, int32_t id, bool& present) {
  const ShaderTextureRecord* record = sheet.FindTextureValue(id);
  present = record != nullptr;
  return record ? record->textureId : 0;
}

}  // namespace

void SetShaderTimeValuesFunc(ShaderTimeValuesFunc func) { s_ShaderTimeValues = func; }

// Unlisted flag values, skybox and solid colour among them, clear everything. With colorOnly, a
// depth-only camera gets no bits at all, and Clear then returns without touching the device.
uint32_t GetCameraClearBits(uint32_t clearFlags, bool colorOnly) {
  uint32_t bits;
  switch (clearFlags) {
    case kCameraClearDepth: bits = kGfxClearDepth | kGfxClearStencil; break;
    case kCameraClearNothing: bits = 0; break;
    default: bits = kGfxClearAll; break;
  }
  return colorOnly ? (bits & kGfxClearColor) : bits;
}

Matrix4x4f GetCubemapFaceRotation(int32_t face) {
  // Rows x, y and z of each face's world-to-camera rotation.
  static constexpr float kRows[6][3][3] = {
      {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
  };
  Matrix4x4f m(Matrix4x4f::kInitIdentity);
  // A face outside 0 to 5 uses the rotation of face 0.
  const auto& rows = kRows[face < 0 || face > 5 ? 0 : face];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.Get(r, c) = rows[r][c];
  return m;
}

CameraRenderMatrices Camera::GetRenderMatrices() {
  CameraRenderMatrices matrices;
  matrices.worldToCamera = GetWorldToCameraMatrix();
  matrices.projection = GetProjectionMatrix();
  matrices.position = GetPosition();
  return matrices;
}

// The deferred paths need the intermediate target whatever else is set. For the other paths
// multisampled back buffers rule it out, even when there are image effects.
bool Camera::NeedsImageEffectTarget() const {
  const int32_t path = GetRenderingPath();
  if (path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading) return true;
  if (MultisampledBackBuffersInUse()) return false;
  return m_RenderLoop && m_RenderLoop->HasImageEffects();
}

void Camera::SetupRenderDefault(ShaderPropertySheet& globals, uint32_t flags) {
  SetupRender(globals, GetRenderMatrices(), flags);
}

// Prepares the device for a pass: keywords, then the target, the viewport if asked for, and last
// the matrices and shader values. RestoreRenderState calls it with no flags, which leaves the
// viewport and the image filters alone.
void Camera::SetupRender(ShaderPropertySheet& globals, const CameraRenderMatrices& matrices, uint32_t flags) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
  // Evaluated before the image filters are prepared, since IsHDRInEffect is passed to them below.
  if (UpdateHDRInEffect()) {
    keywords.Enable(GetHDRKeyword());
  } else {
    keywords.Disable(GetHDRKeyword());
  }
  if (GetActiveColorSpace() == kLinearColorSpace) {
    keywords.Disable(GetGammaColorSpaceKeyword());
  } else {
    keywords.Enable(GetGammaColorSpaceKeyword());
  }

  const bool imageEffectTarget = NeedsImageEffectTarget();
  // The target texture's own sample count belongs to the render-texture side: one sample here.
  const int32_t antiAliasing = 1;
  if ((flags & kRenderPrepareImageFilters) && m_RenderLoop)
    m_RenderLoop->PrepareImageFilters(imageEffectTarget, IsHDRInEffect(), antiAliasing);

  Object* target = nullptr;
  Object* targetTexture = m_TargetTexture.Dereference();
  const RenderSurfaceBase* firstColor = m_TargetColorBuffers[0];
  // Drawing straight to the back buffer needs a camera with no effects and no texture target. It
  // then applies with multisampling, or when the clear keeps the colour already there: a
  // depth-only overlay camera draws over what earlier cameras left instead of into a separate
  // target.
  const bool needsDirect = !imageEffectTarget && !targetTexture && (!firstColor || firstColor->backBuffer) &&
                           (MultisampledBackBuffersInUse() ||
                            (m_ClearFlags != kCameraClearSkybox && m_ClearFlags != kCameraClearSolidColor));
  if (!needsDirect && m_RenderLoop) {
    if (flags & kRenderToSecondFilterTarget) {
      target = m_RenderLoop->GetImageFilterTarget(1);
    } else {
      target = m_RenderLoop->GetImageFilterTarget(0);
      // The camera does not clear colour, so what its texture already holds is copied into the
      // filter target first; otherwise the earlier picture would be missing under the new drawing.
      if (target && targetTexture && (m_ClearFlags == kCameraClearDepth || m_ClearFlags == kCameraClearNothing) &&
          !(flags & kRenderDontCopyTargetTexture))
        GetCameraServices().BlitToTarget(targetTexture, target);
    }
  }
  if (!target) target = targetTexture;
  // SetRenderTarget and GetTargetRect both read the current target, so it has to be set before
  // them.
  SetCurrentTargetTexture(target);

  if (flags & kRenderSetTargetAndViewport) {
    // SetRenderTarget can make a colour buffer's texture current, which changes what GetTargetRect
    // returns, so the rectangle is worked out after it.
    const bool backBuffer = SetRenderTarget();
    RectInt viewport = RectfToRectInt(backBuffer ? GetPixelRect() : GetTargetRect());
    AdjustRectForDevice(*device, viewport);
    device->SetViewport(viewport);
  }
  // The device matrices go in before SetCameraShaderValues, which has the device's frustum planes
  // recomputed and reads its projection flip.
  device->SetProjectionMatrix(matrices.projection);
  device->SetViewMatrix(matrices.worldToCamera);
  // Billboards face this camera until a shadow-map job sets them for its light.
  SetBillboardShaderState(keywords, *device, GetBillboardFaceCameraPosition(), matrices.worldToCamera,
                          matrices.position);
  SetCameraShaderValues(globals, matrices);
}

// Chooses in order the current target texture, an off-screen colour buffer set on the camera, and
// the back buffer. True is returned for the back buffer alone, and the caller picks the viewport
// rectangle by it.
bool Camera::SetRenderTarget() {
  CameraServices& services = GetCameraServices();
  if (Object* current = GetCurrentTargetTexture()) {
    services.SetActiveRenderTexture(current, 0, -1);
    return false;
  }
  const RenderSurfaceBase* firstColor = m_TargetColorBuffers[0];
  if (firstColor && !firstColor->backBuffer) {
    Object* texture = m_TargetColorTextures[0].Dereference();
    services.SetActiveRenderTexture(texture, 0, -1);
    SetCurrentTargetTexture(texture);
    return false;
  }
  services.SetActiveRenderTexture(nullptr, 0, -1);
  return true;
}

Rectf Camera::GetTargetRect() const {
  Object* current = GetCurrentTargetTexture();
  // The camera's rectangle applies to its own target and to the back buffer. Another target, such
  // as an image filter target, is filled completely: at 512 by 256 the result is (0, 0, 512, 256).
  if (!current || current == m_TargetTexture.Dereference()) return GetPixelRect();
  int32_t width = 0, height = 0;
  GetCameraServices().GetRenderTextureSize(*current, width, height);
  return Rectf(0.0f, 0.0f, float(width), float(height));
}

void Camera::SetCameraShaderValues(ShaderPropertySheet& globals, const CameraRenderMatrices& matrices) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  if (s_ShaderTimeValues) s_ShaderTimeValues(values, -1.0f);
  values.SetVectorParam(kShaderVecWorldSpaceCameraPos,
                        Vector4f(matrices.position.x, matrices.position.y, matrices.position.z, 0.0f));

  Matrix4x4f flipZ;
  // Negates view-space z for the shader matrices: a point 5 units in front of the camera has z =
  // -5 in the view matrix and +5 here. The view matrix given to the device keeps its sign.
  flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
  const Matrix4x4f worldToCamera = flipZ * matrices.worldToCamera;
  Matrix4x4f cameraToWorld;
  InvertAffineMatrix(worldToCamera, cameraToWorld);
  values.SetMatrixParam(kShaderMatWorldToCamera, worldToCamera);
  values.SetMatrixParam(kShaderMatCameraToWorld, cameraToWorld);

  Matrix4x4f reflection = worldToCamera;
  // Without the translation the matrix acts on directions alone; the y flip is applied before the
  // rotation.
  reflection.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
  Matrix4x4f flipY;
  flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
  globals.SetMatrix(PropertyId(s_ReflectionId, "_Reflection"), reflection * flipY);

  UpdateDeviceFrustumPlanes(*device);

  const float n = GetProjectionNear();
  const float f = GetProjectionFar();
  // A far distance of 0 would divide by zero, so the inverse becomes 1.
  const float inverseFar = f == 0.0f ? 1.0f : 1.0f / f;
  values.SetVectorParam(kShaderVecProjectionParams,
                        Vector4f(device->GetProjectionFlipY() ? -1.0f : 1.0f, n, f, inverseFar));

  const Rectf pixels = GetPixelRect();
  values.SetVectorParam(kShaderVecScreenParams,
                        Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height));

  // With near 0.5 and far 100, r is 200 and the vector is (-199, 200, -1.99, 2). A near distance
  // of 0 uses the far distance as the ratio instead of dividing by zero.
  const float r = n == 0.0f ? f : f / n;
  values.SetVectorParam(kShaderVecZBufferParams, Vector4f(1.0f - r, r, (1.0f - r) * inverseFar, r * inverseFar));

  const Matrix4x4f& p = matrices.projection;
  // Judged from the bottom row of the matrix in use, (0, 0, 0, 1) for an orthographic one, so a
  // custom projection is classified correctly whatever the camera's own setting says.
  const bool orthographic = p[3] == 0.0f && p[7] == 0.0f && p[11] == 0.0f && p[15] == 1.0f;
  values.SetVectorParam(kShaderVecOrthoParams,
                        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f));
  values.SetMatrixParam(kShaderMatCameraProjection, p);
  Matrix4x4f inverseProjection;
  // A perspective matrix is not affine, so it needs the full inverse, unlike the view matrix
  // above.
  InvertMatrix4x4Full(p, inverseProjection);
  values.SetMatrixParam(kShaderMatCameraInvProjection, inverseProjection);
}

void Camera::Clear(bool colorOnly) {
  GfxDevice* device = GetMainGfxDevice();
  const uint32_t bits = GetCameraClearBits(m_ClearFlags, colorOnly);
  if (!device || bits == 0) return;
  ColorRGBAf color = m_BackGroundColor;
  // The background colour is stored in gamma space and converted for linear rendering; alpha is
  // left as it is.
  if (GetActiveColorSpace() == kLinearColorSpace) {
    color.r = GammaToLinear(color.r);
    color.g = GammaToLinear(color.g);
    color.b = GammaToLinear(color.b);
  }
  RectInt rect = RectfToRectInt(GetTargetRect());
  AdjustRectForDevice(*device, rect);
  // The scissor keeps the clear inside the camera's rectangle, so other cameras sharing the target
  // keep their pixels. It is switched off again afterwards so that later draws are not clipped.
  device->SetScissorRect(rect);
  const uint64_t start = GetGfxTicks();
  GetCameraServices().ClearTarget(bits, color, 1.0f, 0);
  device->GetFrameStats().AddClearTime(GetGfxTicks() - start);
  device->DisableScissor();
}

// Objects are recorded by instance id, not by pointer, so one destroyed during the render is
// simply not found on restore.
void Camera::SaveRenderState(CameraRenderState& state, ShaderPropertySheet& globals) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  state.viewport = device->GetViewport();
  state.srgbWrite = device->GetSrgbConversionOnWrite();
  state.view = device->GetViewMatrix();
  state.world = device->GetWorldMatrix();
  state.projection = device->GetProjectionMatrix();
  Object* active = GetCameraServices().GetActiveRenderTexture();
  state.activeRenderTexture = active ? active->GetInstanceID() : 0;
  CameraListManager* list = GetCameraListManager();
  state.currentCamera = list ? list->GetCurrentCameraID() : 0;
  // PropertyId also fills the cached ids here, and RestoreRenderState uses those without looking
  // them up, so a restore relies on a save having run first.
  state.depthTexture =
      StoredTextureOf(globals, PropertyId(s_DepthTextureId, "_CameraDepthTexture"), state.hasDepthTexture);
  state.depthNormalsTexture = StoredTextureOf(
      globals, PropertyId(s_DepthNormalsTextureId, "_CameraDepthNormalsTexture"), state.hasDepthNormalsTexture);
}

// Puts back the state taken by SaveRenderState. The previous camera is set up first, because that
// changes the device matrices and shader values; the saved target, viewport and matrices then
// overwrite what it set.
void Camera::RestoreRenderState(const CameraRenderState& state, ShaderPropertySheet& globals) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  CameraListManager* list = GetCameraListManager();
  Camera* previous = nullptr;
  if (list) {
    // A camera that is gone resolves to null, which clears the current camera and skips the set-up
    // below.
    list->SetCurrentCamera(dynamic_object_cast<Camera>(InstanceIDToObjectIfLive(state.currentCamera)));
    previous = list->GetCurrentCamera();
  }
  if (previous) previous->SetupRender(globals, previous->GetRenderMatrices(), 0);
  GetCameraServices().SetActiveRenderTexture(InstanceIDToObjectIfLive(state.activeRenderTexture), 0, -1);
  device->SetSrgbConversionOnWrite(state.srgbWrite);
  device->SetViewport(state.viewport);
  device->SetProjectionMatrix(state.projection);
  device->SetViewMatrix(state.view);
  device->SetWorldMatrix(state.world);
  // The planes depend on the view and projection matrices, so they are recomputed after both are
  // back.
  UpdateDeviceFrustumPlanes(*device);
  // Depth textures that were absent at the save are not written, so no made-up id enters the
  // sheet.
  if (state.hasDepthTexture) globals.SetTextureId(s_DepthTextureId, state.depthTexture, kTexDim2D);
  if (state.hasDepthNormalsTexture) globals.SetTextureId(s_DepthNormalsTextureId, state.depthNormalsTexture, kTexDim2D);
}
