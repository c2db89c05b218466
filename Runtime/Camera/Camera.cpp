// Sections: object operations; matrices; parameters; target; viewport and state queries; per-camera
// resources.

#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
// Both indices stay -1 until InitializeClass runs with material services present.
int32_t s_HDRKeyword = -1;
int32_t s_GammaColorSpaceKeyword = -1;

// The skybox holder component (class 45) with its own material.
constexpr int32_t kSkyboxClassID = 45;

// CheckConsistency applies these two limits to the stored planes; SetNear and SetFar do not.
constexpr float kMinimumPerspectiveNear = 0.01f;
constexpr float kMinimumPlaneGap = 0.01f;

bool IsOffCenter(const Matrix4x4f& m) { return m[2] != 0.0f || m[6] != 0.0f; }

// The cast relies on the registration in InitializeClass, which ties this handler to the camera
// class id.
void HandleTransformChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Camera*>(receiver)->TransformChanged();
}
}  // namespace

Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  // The resources made through the services must go back through the services, while the
  // intermediate renderers are allocated and freed with the object's own memory label.
  CameraServices& services = GetCameraServices();
  m_RenderLoop = services.CreateRenderLoop(*this);
  m_ShadowMapCache = services.CreateShadowMapCache();
  m_IntermediateRenderers = NewWithLabel<IntermediateRenderers>(label, kMemDynamicArray);
  m_CommandBuffers = services.CreateCommandBufferLists(kCameraCommandBufferEventCount);
}

Camera::~Camera() {
  DeleteWithLabel(m_IntermediateRenderers, GetMemoryLabel());
  CameraServices& services = GetCameraServices();
  // Usually null by now, because OnBeforeDestroy has already deleted the loop; the check keeps it
  // from being deleted twice.
  if (m_RenderLoop) services.DeleteRenderLoop(m_RenderLoop);
  if (m_ShadowMapCache) services.DeleteShadowMapCache(m_ShadowMapCache);
  if (m_CommandBuffers) services.DestroyCommandBufferLists(m_CommandBuffers);
}

void Camera::InitializeClass() {
  RegisterMessageCallback(kCameraClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  // Data saved under the older spelling "is ortho graphic" is read into the field that Transfer
  // now calls "orthographic".
  RegisterRenamedSerializedField("Camera", "is ortho graphic", "orthographic");
  if (MaterialServices* materials = GetMaterialServices()) {
    // The index is not kept here; the call only makes sure that the keyword exists.
    materials->GetOrCreateShaderKeyword("SOFTPARTICLES_ON");
    s_HDRKeyword = materials->GetOrCreateShaderKeyword("VELTO_HDR_ON");
    s_GammaColorSpaceKeyword = materials->GetOrCreateShaderKeyword("VELTO_COLORSPACE_GAMMA");
  }
}

int32_t Camera::GetHDRKeyword() { return s_HDRKeyword; }
int32_t Camera::GetGammaColorSpaceKeyword() { return s_GammaColorSpaceKeyword; }

// --- object operations ---------------------------------------------------------------------------

void Camera::OnBeforeDestroy() {
  Super::OnBeforeDestroy();
  // The lists are emptied here, but the object holding them lives on until the destructor.
  if (m_CommandBuffers) m_CommandBuffers->RemoveAll();
  CameraServices& services = GetCameraServices();
  if (Object* target = m_TargetTexture.Dereference()) services.ReleaseRenderTexture(*target);
  // The loop cleans up after its last rendering while it still exists; it is deleted at the end of
  // this method.
  if (m_RenderLoop) m_RenderLoop->CleanupAfterRendering();
  if (m_ShadowMapCache) m_ShadowMapCache->ReleaseAll();
  services.ReleaseCameraRenderResources(*this);
  services.RemoveCameraFromLODData(*this);
  // The loop goes here, on the main thread: a batch deletion destroys the camera later on its
  // own thread, where the loop's release of the shared grab textures would race the renderer.
  if (m_RenderLoop) services.DeleteRenderLoop(m_RenderLoop);
  // Null tells the destructor that the loop is gone and turns AddImageFilter and RemoveImageFilter
  // into no-ops.
  m_RenderLoop = nullptr;
}

void Camera::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // A camera already in the list is taken out and put back, so that AddToManager runs again with
  // the loaded values, including its check of the target display. Bit 0 of the mode suppresses
  // this.
  if (!(mode & 1) && IsAddedToManager()) {
    RemoveFromManager();
    AddToManager();
  }
  // Transfer writes straight into the fields and bypasses the setters, so the cached matrices may
  // no longer match the parameters. Explicit matrices survive this, since the getters recompute
  // only implicit ones.
  MarkAllMatricesDirty();
  if (m_ImplicitAspect) ResetAspect();
}

void Camera::CheckConsistency() {
  Super::CheckConsistency();
  // The path is clamped into -1..3: a stored 7 becomes 3 and a stored -5 becomes -1.
  if (m_RenderingPath < kRenderingPathUsePlayerSettings) m_RenderingPath = kRenderingPathUsePlayerSettings;
  if (m_RenderingPath > kRenderingPathDeferredShading) m_RenderingPath = kRenderingPathDeferredShading;
  // An orthographic camera may keep a near plane of zero or below, so only perspective cameras are
  // raised to the minimum.
  if (!m_Orthographic && m_NearClip < kMinimumPerspectiveNear) m_NearClip = kMinimumPerspectiveNear;
  // Runs after the near plane is fixed, because the far plane is measured from it. A perspective
  // camera with both planes at 0 ends with near 0.01 and far 0.02.
  if (m_FarClip < m_NearClip + kMinimumPlaneGap) m_FarClip = m_NearClip + kMinimumPlaneGap;
}

void Camera::ResetToDefaults() {
  Super::ResetToDefaults();
  m_ClearFlags = kCameraClearSkybox;
  m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
  // The member initializer is an empty rectangle, which IsValidToRender rejects, so the full
  // viewport comes from here or from loaded data.
  m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
  m_NearClip = 0.3f;
  m_FarClip = 1000.0f;
  m_FieldOfView = 60.0f;
  m_Orthographic = false;
  m_OrthographicSize = 5.0f;
  m_Depth = 0.0f;
  m_RenderingPath = kRenderingPathUsePlayerSettings;
  m_TargetDisplay = 0;
  m_TargetEye = 3;
  m_HDR = false;
  // A starting value only: while the aspect is implicit, the next ResetAspect replaces it with the
  // ratio of the pixel rectangle.
  m_Aspect = 1.0f;
  m_OpaqueSortMode = 0;
  m_TransparencySortMode = 0;
  MarkAllMatricesDirty();
}

void Camera::AddToManager() {
  if (CameraListManager* list = GetCameraListManager()) list->AddCamera(*this);
  if (m_ImplicitAspect) ResetAspect();
  // Motion starts afresh from the present position with zero velocity, so movement made while the
  // camera was out of the list is not carried over.
  m_LastPosition = GetPosition();
  m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
  // Display indices count from 0: with one display, index 0 passes and index 1 disables the
  // camera. This comes last, when the camera is already in the list.
  if (m_TargetDisplay >= GetCameraServices().GetDisplayCount()) SetEnabled(false);
}

void Camera::RemoveFromManager() {
  // Without a list manager, adding and removing simply skip the list.
  if (CameraListManager* list = GetCameraListManager()) list->RemoveCamera(*this);
}

// The field names, their order and the alignment calls make up the stored layout, so existing data
// depends on them even where a name differs from its member, as in "near clip plane". The aspect,
// explicit matrices, sort modes and depth texture mode are not stored. Reading fills the fields
// without marking anything dirty; OnLoadComplete does that afterwards.
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_ClearFlags, "m_ClearFlags", kMetaManagedField);
  transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kMetaManagedField);
  transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
  transfer.Transfer(m_NearClip, "near clip plane");
  transfer.Transfer(m_FarClip, "far clip plane");
  transfer.Transfer(m_FieldOfView, "field of view", kMetaManagedField);
  transfer.Transfer(m_Orthographic, "orthographic");
  // The lone bool before this takes less room than the float that follows, so the stream is
  // aligned first; the two bools further down are handled the same way.
  transfer.Align();
  transfer.Transfer(m_OrthographicSize, "orthographic size");
  transfer.Transfer(m_Depth, "m_Depth");
  transfer.Transfer(m_CullingMask, "m_CullingMask");
  transfer.Transfer(m_RenderingPath, "m_RenderingPath");
  transfer.Transfer(m_TargetTexture, "m_TargetTexture");
  transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
  transfer.Transfer(m_TargetEye, "m_TargetEye");
  transfer.Transfer(m_HDR, "m_HDR");
  transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
  transfer.Align();
  transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
  transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
  transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

// --- matrices ------------------------------------------------------------------------------------

const Matrix4x4f& Camera::GetWorldToCameraMatrix() {
  // Recomputed only when the matrix is both dirty and implicit, so one set explicitly stands even
  // when the transform moves. The result refers to the cached member: copy it if it has to outlast
  // a later change.
  if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera) {
    Transform* transform = GetTransform();
    // Leaving the scale out keeps a scaled camera object from distorting the view. The loop then
    // negates row 2 (elements 2, 6, 10 and 14), so a point 5 units ahead, at local z 5, gets
    // camera z -5.
    m_WorldToCamera = transform ? transform->GetWorldToLocalNoScale() : Matrix4x4f::identity;
    // Scale(1, 1, -1) x world-to-local: camera space looks down negative z.
    for (int column = 0; column < 4; ++column) m_WorldToCamera[column * 4 + 2] = -m_WorldToCamera[column * 4 + 2];
    m_DirtyWorldToCamera = 0;
  }
  return m_WorldToCamera;
}

Matrix4x4f Camera::ComputeProjectionFromParameters(float zNear) {
  Matrix4x4f projection;
  if (m_Orthographic) {
    // The orthographic size is half the height of the view: size 5 with aspect 2 spans -10..10
    // across and -5..5 upwards.
    const float halfWidth = m_OrthographicSize * m_Aspect;
    projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, zNear, m_FarClip);
  } else {
    projection.SetPerspective(GetFieldOfView(), GetAspect(), zNear, m_FarClip);
  }
  return projection;
}

const Matrix4x4f& Camera::GetProjectionMatrix() {
  // The same rule as for the view matrix: an explicit projection ignores the dirty flag and so
  // also later changes of clip planes, field of view or aspect.
  if (m_DirtyProjection && m_ImplicitProjection) {
    m_Projection = ComputeProjectionFromParameters(m_NearClip);
    m_DirtyProjection = 0;
  }
  return m_Projection;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() {
  // This flag is the only one tested here, so whatever changes the view or the projection must set
  // it as well; marking just the factor dirty would leave the old product in use.
  if (m_DirtyWorldToClip) {
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClip);
    m_DirtyWorldToClip = 0;
  }
  return m_WorldToClip;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() {
  Matrix4x4f inverse;
  // Inverting the view matrix, instead of reading the transform, keeps the result right when the
  // view was set explicitly.
  InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
  return inverse;
}

// Reads the transform and not the view matrix, so with an explicit view matrix it can differ from
// the translation of GetCameraToWorldMatrix.
Vector3f Camera::GetPosition() const {
  const Transform* transform = GetTransform();
  return transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

namespace {
// The distance of the near (sign +1: row 3 + row 2) or far (sign -1: row 3 - row 2) clip plane
// of a projection, after normalising the plane; the fallback when the upper-left 3x3 block has
// off-diagonal terms.
float ClipPlaneDistance(const Matrix4x4f& p, float sign, float fallback) {
  // Terms at (0, 2) and (1, 2) count as off-diagonal too, so a sheared frustum gets the stored
  // plane as its answer.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      if (row != column && p.Get(row, column) != 0.0f) return fallback;
  const Vector3f normal(p.Get(3, 0) + sign * p.Get(2, 0), p.Get(3, 1) + sign * p.Get(2, 1),
                        p.Get(3, 2) + sign * p.Get(2, 2));
  // A perspective matrix with planes 1 and 3 has -2 at (2, 2), -3 at (2, 3), -1 at (3, 2) and 0 at
  // (3, 3). Near: the normal's z is -3 and the distance 3 / 3 = 1. Far: the normal's z is 1 and
  // the distance 3 / 1 = 3.
  return -sign * (p.Get(3, 3) + sign * p.Get(2, 3)) / Magnitude(normal);
}
}  // namespace

float Camera::GetProjectionNear() {
  // An implicit projection is built from the stored plane, so that is the exact answer and no
  // matrix is needed. Only an explicit matrix has to be taken apart.
  if (m_ImplicitProjection) return m_NearClip;
  return ClipPlaneDistance(GetProjectionMatrix(), 1.0f, m_NearClip);
}

float Camera::GetProjectionFar() {
  if (m_ImplicitProjection) return m_FarClip;
  return ClipPlaneDistance(GetProjectionMatrix(), -1.0f, m_FarClip);
}

void Camera::SaveMatrices(CameraMatrices& out) {
  // The members are copied as they are, without going through the getters, so an implicit matrix
  // may be stale in the copy. RestoreMatrices marks everything dirty, which has it rebuilt on the
  // next use.
  out.worldToCamera = m_WorldToCamera;
  out.projection = m_Projection;
  out.referenceProjection = m_ReferenceProjection;
  out.implicitWorldToCamera = m_ImplicitWorldToCamera != 0;
  out.implicitProjection = m_ImplicitProjection != 0;
  out.implicitReferenceProjection = m_ImplicitReferenceProjection != 0;
}

void Camera::RestoreMatrices(const CameraMatrices& saved) {
  m_WorldToCamera = saved.worldToCamera;
  m_Projection = saved.projection;
  m_ReferenceProjection = saved.referenceProjection;
  m_ImplicitWorldToCamera = saved.implicitWorldToCamera;
  m_ImplicitProjection = saved.implicitProjection;
  m_ImplicitReferenceProjection = saved.implicitReferenceProjection;
  // World-to-clip is not part of the saved set and must be rebuilt from the restored factors.
  MarkAllMatricesDirty();
  // MarkAllMatricesDirty leaves the reference projection out, so its flag is set separately.
  m_DirtyReferenceProjection = 1;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix) {
  m_WorldToCamera = matrix;
  // From here the transform no longer drives the view, until ResetWorldToCameraMatrix. The view's
  // own dirty flag can stay as it is, because the getter ignores it for an explicit matrix.
  m_ImplicitWorldToCamera = 0;
  m_DirtyWorldToClip = 1;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix) {
  m_Projection = matrix;
  m_ImplicitProjection = 0;
  m_DirtyWorldToClip = 1;
  if (!IsOffCenter(matrix)) {
    m_ReferenceProjection = matrix;
    m_ImplicitReferenceProjection = 0;
  }
}

void Camera::ResetWorldToCameraMatrix() {
  m_ImplicitWorldToCamera = 1;
  m_DirtyWorldToCamera = 1;
  m_DirtyWorldToClip = 1;
}

void Camera::ResetProjectionMatrix() {
  m_ImplicitProjection = 1;
  // The reference projection returns to the parameters together with the projection, so
  // GetProjectionWithNear stops using an earlier explicit matrix.
  m_ImplicitReferenceProjection = 1;
  m_DirtyReferenceProjection = 1;
  MarkProjectionDirty();
}

Matrix4x4f Camera::CalculateProjectionFromParams(float zNear, float zFar, float fieldOfView, float aspect) const {
  Matrix4x4f projection;
  if (m_Orthographic) {
    const float halfWidth = m_OrthographicSize * m_Aspect;
    projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
  } else {
    projection.SetPerspective(fieldOfView, aspect, zNear, zFar);
  }
  return projection;
}

Matrix4x4f Camera::GetProjectionWithNear(float zNear) {
  if (m_ImplicitReferenceProjection) {
    if (m_DirtyReferenceProjection) {
      m_ReferenceProjection = ComputeProjectionFromParameters(m_NearClip);
      m_DirtyReferenceProjection = 0;
    }
    // With the projection described by the parameters, another near plane just means building it
    // again; the cached projection is left alone.
    return ComputeProjectionFromParameters(zNear);
  }
  const Matrix4x4f& r = m_ReferenceProjection;
  const float n = m_NearClip;
  // The explicit case recovers the frustum edges from the matrix. 2n / r[0] is the width at n, and
  // k moves it to zNear, so n cancels out and the viewing angles stay the same. With n = 1, r[0] =
  // 1 and r02 = 0 the edges are -1 and 1; for zNear = 2 they become -2 and 2.
  const float k = zNear / n;
  const float r02 = r.Get(0, 2), r12 = r.Get(1, 2);
  const float left = k * (2.0f * n / r[0]) * ((r02 + 1.0f) / 2.0f - 1.0f);
  const float right = k * (2.0f * n / r[0]) * (r02 + 1.0f) / 2.0f;
  const float bottom = k * (2.0f * n / r[5]) * ((r12 + 1.0f) / 2.0f - 1.0f);
  const float top = k * (2.0f * n / r[5]) * (r12 + 1.0f) / 2.0f;
  Matrix4x4f projection;
  projection.SetFrustum(left, right, top, bottom, zNear, m_FarClip);
  return projection;
}

void Camera::TransformChanged() {
  // Only flags are set, so many moves between two uses cost one recomputation. The projection does
  // not depend on the transform and stays valid.
  m_DirtyWorldToCamera = 1;
  m_DirtyWorldToClip = 1;
}

// --- parameters ----------------------------------------------------------------------------------

void Camera::SetNear(float value) {
  // Stored as given. An explicit projection is not affected, but GetProjectionWithNear and the
  // fallback of GetProjectionNear still read this value.
  m_NearClip = value;
  MarkProjectionDirty();
}

void Camera::SetFar(float value) {
  m_FarClip = value;
  MarkProjectionDirty();
}

float Camera::GetFieldOfView() {
  // No display module is registered in this program, so the stored value always stands.
  return m_FieldOfView;
}

void Camera::SetFieldOfView(float degrees) {
  m_FieldOfView = degrees;
  m_FieldOfViewFromDisplay = 0;
  MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size) {
  m_OrthographicSize = size;
  MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic) {
  m_Orthographic = orthographic;
  MarkProjectionDirty();
}

float Camera::GetAspect() { return m_Aspect; }

void Camera::SetAspect(float aspect) {
  m_Aspect = aspect;
  // The aspect is now fixed: changes of viewport or target leave it alone until ResetAspect makes
  // it implicit again.
  m_ImplicitAspect = 0;
  MarkProjectionDirty();
}

void Camera::ResetAspect() {
  const Rectf pixels = GetPixelRect();
  // Uses the rectangle after clipping to the target, so 1920 by 1080 gives about 1.78. An empty
  // height gives 1 in place of a division by zero.
  m_Aspect = pixels.height != 0.0f ? pixels.width / pixels.height : 1.0f;
  m_ImplicitAspect = 1;
  MarkProjectionDirty();
}

void Camera::UpdateImplicitAspect() {
  if (m_ImplicitAspect) ResetAspect();
}

void Camera::SetDepth(float depth) {
  m_Depth = depth;
  // An active, enabled camera is listed again so that the list sees the new depth. AddToManager
  // also restarts the velocity and repeats the display check.
  if (IsActive() && GetEnabled()) {
    RemoveFromManager();
    AddToManager();
  }
}

void Camera::SetNormalizedViewportRect(const Rectf& rect) {
  m_NormalizedViewPortRect = rect;
  if (m_ImplicitAspect) ResetAspect();
}

void Camera::SetLayerCullDistances(const float distances[32]) {
  // The array parameter is really a pointer, so the caller must supply 32 values; they are copied
  // and need not live on.
  for (int i = 0; i < 32; ++i) m_LayerCullDistances[i] = distances[i];
}

void Camera::SetReplacementShader(ShaderReference shader, const CoreString& tag) {
  m_ReplacementShader = shader;
  m_ReplacementTag = tag;
}

bool Camera::UpdateHDRInEffect() {
  bool hdr = false;
  if (m_HDR) {
    GfxDevice* device = GetMainGfxDevice();
    CameraServices& services = GetCameraServices();
    // GetRenderingPath gives the path after its fallbacks. With anti-aliasing on and deferred
    // lighting requested but not supported, the path is forward and HDR stays off.
    hdr = device && services.IsRenderTextureFormatSupported(device->GetDefaultHdrTargetFormat()) &&
          (services.GetAntiAliasing() == 0 || GetRenderingPath() == kRenderingPathDeferredLighting);
  }
  // The decision is kept for IsHDRInEffect, so SetHDR alone does not change that answer until this
  // runs again.
  m_HDRInEffect = hdr ? 1 : 0;
  return hdr;
}

// --- target --------------------------------------------------------------------------------------

bool Camera::RendersIntoTexture() const { return !m_TargetTexture.IsNull() || !m_TargetColorTextures[0].IsNull(); }

void Camera::SetTargetTexture(RenderTextureReference texture) {
  if (texture.IsNull()) {
    ResetTargetBuffers();
    return;
  }
  // The texture's own surfaces are the texture subsystem's; the camera keeps the reference and
  // finds the surfaces when it renders.
  RenderSurfaceBase* noSurface = nullptr;
  SetTargetBuffers(texture, 1, &noSurface, nullptr, &texture);
}

void Camera::SetTargetBuffers(RenderTextureReference texture, int32_t colorCount,
                              RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                              const RenderTextureReference* colorTextures) {
  // The count is held within 0..8 to fit the eight-slot arrays; a request for 9 uses the first 8.
  if (colorCount < 0) colorCount = 0;
  if (colorCount > 8) colorCount = 8;
  // For a texture, the same reference is enough to stop here. Without one the surfaces are
  // compared as well, since different surfaces can then be set under the same null reference.
  if (texture == m_TargetTexture) {
    bool unchanged = colorCount == m_TargetColorBufferCount && depthSurface == m_TargetDepthBuffer;
    for (int32_t i = 0; unchanged && i < colorCount; ++i) unchanged = colorSurfaces[i] == m_TargetColorBuffers[i];
    if (unchanged || !texture.IsNull()) return;
  }
  CameraListManager* list = GetCameraListManager();
  // Both answers have to be taken before the target fields are overwritten and the camera leaves
  // the list. An instance id of 0 never counts as current.
  const bool wasCurrent = list && list->GetCurrentCameraID() == GetInstanceID() && GetInstanceID() != 0;
  const bool wasIntoTexture = RendersIntoTexture();

  m_TargetTexture = texture;
  // All eight slots are written, so surfaces and textures left from a longer earlier set do not
  // linger past the new count.
  for (int32_t i = 0; i < 8; ++i) {
    m_TargetColorBuffers[i] = i < colorCount ? colorSurfaces[i] : nullptr;
    m_TargetColorTextures[i] = i < colorCount && colorTextures ? colorTextures[i] : RenderTextureReference();
  }
  m_TargetColorBufferCount = colorCount;
  m_TargetDepthBuffer = depthSurface;
  if (m_ImplicitAspect) ResetAspect();
  if (IsAddedToManager()) {
    RemoveFromManager();
    AddToManager();
  }
  // The camera is made current again only when both the old and the new target are textures; a
  // switch to or from the screen does not do this.
  if (list && wasCurrent && wasIntoTexture && RendersIntoTexture()) list->SetCurrentCamera(this);
}

void Camera::ResetTargetBuffers() {
  GfxDevice* device = GetMainGfxDevice();
  // Without a device both surfaces are null, and the camera still ends with one colour slot and no
  // texture.
  RenderSurfaceBase* color = device ? device->GetScreenColorSurface() : nullptr;
  RenderSurfaceBase* depth = device ? device->GetScreenDepthSurface() : nullptr;
  SetTargetBuffers(RenderTextureReference(), 1, &color, depth, nullptr);
}

void Camera::OnRenderTextureReleased(RenderSurfaceBase* surface, Object& texture) {
  const bool isTarget = m_TargetTexture.GetInstanceID() == texture.GetInstanceID() && texture.GetInstanceID() != 0;
  // A persistent texture stays the target: only the surface pointers are dropped, since they refer
  // to released surfaces, and the reference is kept.
  if (isTarget && texture.IsPersistent()) {
    m_TargetColorBuffers[0] = nullptr;
    m_TargetDepthBuffer = nullptr;
    m_TargetColorBufferCount = 1;
    return;
  }
  // Also catches a camera aimed directly at the surfaces, with no matching texture reference. It
  // goes back to the screen like one whose non-persistent target was released.
  const bool ownSurface = surface && (surface == m_TargetColorBuffers[0] || surface == m_TargetDepthBuffer);
  if (!isTarget && !ownSurface) return;
  ResetTargetBuffers();
  ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", GetInstanceID());
}

// --- viewport and state queries ------------------------------------------------------------------

Rectf Camera::GetPixelRect() const {
  int32_t width = 0, height = 0;
  CameraServices& services = GetCameraServices();
  // The size comes from the first source that applies: the target texture, an off-screen colour
  // surface, the chosen display, then the screen. Display 0 goes straight to the screen size, as
  // does a display that cannot give its size.
  const RenderSurfaceBase* firstColor = m_TargetColorBuffers[0];
  if (Object* texture = m_TargetTexture.Dereference()) {
    services.GetRenderTextureSize(*texture, width, height);
  } else if (firstColor && !firstColor->backBuffer) {
    width = firstColor->width;
    height = firstColor->height;
  } else if (m_TargetDisplay == 0 || !services.GetDisplayRenderingSize(m_TargetDisplay, width, height)) {
    services.GetScreenSize(width, height);
  }
  const float w = float(width), h = float(height);
  const Rectf& v = m_NormalizedViewPortRect;
  Rectf r(v.x * w, v.y * h, v.width * w, v.height * h);
  const float x = std::max(r.x, 0.0f), y = std::max(r.y, 0.0f);
  // The far edges come from the unclipped origin, so cutting the left side also shortens the
  // width. On an 800 by 600 target, x = -0.25 with width 1 starts at -200 and ends at 600, giving
  // x 0 and width 600. A viewport wholly outside gets size 0.
  const float right = std::min(r.x + r.width, w), top = std::min(r.y + r.height, h);
  return Rectf(x, y, std::max(right - x, 0.0f), std::max(top - y, 0.0f));
}

RectInt Camera::GetPixelRectInt() const { return RectfToRectInt(GetPixelRect()); }

bool Camera::IsValidToRender() const {
  const Rectf& v = m_NormalizedViewPortRect;
  if (v.width <= 0.00001f || v.height <= 0.00001f) return false;
  // A viewport that lies entirely beside the target is refused: x = -0.5 with width 0.4 ends at
  // -0.1.
  if (v.x >= 1.0f || v.x + v.width <= 0.0f) return false;
  if (v.y >= 1.0f || v.y + v.height <= 0.0f) return false;
  // Written as a negated comparison so that a NaN plane is refused too.
  if (!(m_FarClip > m_NearClip)) return false;
  if (!m_Orthographic && m_NearClip <= 0.0f) return false;
  // The magnitude is tested, so a negative size such as -5 is accepted and only values close to
  // zero fail.
  return m_Orthographic ? std::fabs(m_OrthographicSize) >= 0.000001f : std::fabs(m_FieldOfView) >= 0.000001f;
}

bool Camera::IsProjectionOffCenter() const {
  // Projections built from the parameters are never off-centre.
  return !m_ImplicitProjection && IsOffCenter(m_Projection);
}

int32_t Camera::GetRenderingPath() const {
  int32_t path = m_RenderingPath;
  if (path == kRenderingPathUsePlayerSettings) path = GetCameraServices().GetPlayerRenderingPath();
  // Vertex-lit and forward need no capability check. A deferred path falls back to forward when
  // the device does not allow it, render textures are missing, the camera is orthographic or
  // IsProjectionOffCenter answers true.
  if (path != kRenderingPathDeferredLighting && path != kRenderingPathDeferredShading) return path;
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (path == kRenderingPathDeferredLighting && !caps.allowsLightPrePass) return kRenderingPathForward;
  if (path == kRenderingPathDeferredShading && !caps.allowsDeferredShading) return kRenderingPathForward;
  return !m_Orthographic && caps.hasRenderTextures && !IsProjectionOffCenter() ? path : kRenderingPathForward;
}

bool Camera::GetStereoEnabled() const {
  // A camera with a target texture counts as mono unless its stereo rendering is already under
  // way.
  if (!m_TargetTexture.IsNull() && !m_IsStereoRendering) return false;
  // No display module in this program: only the screen's stereo output can enable stereo.
  return GetCameraServices().IsScreenStereoOutput();
}

bool Camera::UsesCombinedStereoCulling() const {
  // The display-module conditions are false without a display module.
  return m_StereoMirrorMode;
}

// The mask keeps the index within the two-element arrays: 0 and 2 both select the first eye.
const Matrix4x4f& Camera::GetStereoViewMatrix(int32_t eye) { return m_StereoView[eye & 1]; }
const Matrix4x4f& Camera::GetStereoProjectionMatrix(int32_t eye) { return m_StereoProjection[eye & 1]; }

CameraEyeSetup Camera::SetupStereoEye(int32_t eye) {
  CameraEyeSetup setup;
  setup.worldToCamera = GetStereoViewMatrix(eye);
  setup.projection = GetStereoProjectionMatrix(eye);
  // This leaves both matrices explicit, so a caller that wants the camera's own view back should
  // bracket the call with SaveMatrices and RestoreMatrices.
  SetWorldToCameraMatrix(setup.worldToCamera);
  SetProjectionMatrix(setup.projection);
  Matrix4x4f cameraToWorld;
  InvertMatrix4x4Full(setup.worldToCamera, cameraToWorld);
  // The eye's position comes from its view matrix, because GetPosition would give the transform's
  // position for either eye.
  setup.position = cameraToWorld.GetPosition();
  return setup;
}

float Camera::GetEffectiveShadowDistance() const {
  // Shadows never reach past the far plane: far 1000 with a shadow distance of 150 gives 150,
  // while far 50 gives 50.
  return std::min(m_FarClip, GetCameraServices().GetShadowDistance());
}

bool Camera::CanUseShadows() const {
  if (!GetCameraServices().ShadowsEnabledForLight(1)) return false;
  return !IsProjectionOffCenter();
}

int32_t Camera::GetSkyboxMaterial() const {
  CameraServices& services = GetCameraServices();
  if (m_GameObject) {
    if (Component* skybox = m_GameObject->QueryComponentDerivedFrom(kSkyboxClassID)) {
      Behaviour* behaviour = dynamic_object_cast<Behaviour>(skybox);
      const int32_t material = services.GetSkyboxComponentMaterial(*skybox);
      // A component that is not a Behaviour has no enabled state and counts as enabled. A disabled
      // one, or one without a material, falls through to the render settings.
      if ((!behaviour || behaviour->GetEnabled()) && material != 0) return material;
    }
  }
  return services.GetRenderSettingsSkybox();
}

// --- per-camera resources ------------------------------------------------------------------------

void Camera::ClearIntermediateRenderers(size_t firstIndex) { m_IntermediateRenderers->Clear(firstIndex); }

void Camera::AddImageFilter(const ImageFilter& filter) {
  if (m_RenderLoop) m_RenderLoop->AddImageFilter(filter);
}

void Camera::RemoveImageFilter(Object* context, ImageFilterFunction callback) {
  if (m_RenderLoop) m_RenderLoop->RemoveImageFilter(context, callback);
}

// The body of Transfer is defined in this source file and not in the header, so its instantiations
// have to be made here.
VELTO_INSTANTIATE_TRANSFER(Camera)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Camera)
