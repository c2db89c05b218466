#pragma once
// The component through which the scene is seen. It keeps the serialized viewing parameters
// (clear mode, background colour, normalized viewport, clip planes, field of view or
// orthographic size, depth order, culling mask, rendering path, target texture, display and
// eye, HDR, occlusion culling, stereo values), derives the world-to-camera, projection and
// world-to-clip matrices from them on demand behind dirty and implicit flags, knows its
// viewport in pixels, converts points between world, screen and viewport space, and owns the
// per-camera rendering resources (render loop, shadow-map cache, command-buffer lists and its
// one-frame renderers). Main thread.
//
// Matrices are column-major; camera space is right-handed and looks down negative z; the
// projections follow the OpenGL convention (clip depth -1..1).

#include <cstdint>

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Objects/PPtr.h"

class CullResults;
class IntermediateRenderers;
class ShaderPropertySheet;
struct CullingParameters;
struct DepthPassKind;
struct RenderSurfaceBase;

inline constexpr char kRenderTexturePPtrTypeName[] = "PPtr<RenderTexture>";
inline constexpr char kShaderPPtrTypeName[] = "PPtr<Shader>";
/// A reference to a render texture (class 84).
using RenderTextureReference = PPtrByClassID<kRenderTextureClassID, kRenderTexturePPtrTypeName>;
/// A reference to a shader (class 48).
using ShaderReference = PPtrByClassID<kShaderClassID, kShaderPPtrTypeName>;

/// Clear modes ("m_ClearFlags"); other values clear like the skybox.
enum CameraClearFlags : uint32_t {
  kCameraClearSkybox = 1,
  kCameraClearSolidColor = 2,
  kCameraClearDepth = 3,
  kCameraClearNothing = 4,
};

/// Rendering paths ("m_RenderingPath"); -1 uses the player setting.
enum RenderingPath : int32_t {
  kRenderingPathUsePlayerSettings = -1,
  kRenderingPathVertexLit = 0,
  kRenderingPathForward = 1,
  kRenderingPathDeferredLighting = 2,
  kRenderingPathDeferredShading = 3,
};

/// What SaveMatrices copies out and RestoreMatrices puts back.
struct CameraMatrices {
  Matrix4x4f worldToCamera;
  Matrix4x4f projection;
  Matrix4x4f referenceProjection;
  bool implicitWorldToCamera;
  bool implicitProjection;
  bool implicitReferenceProjection;
};

/// One stereo eye's view set up as the camera's explicit matrices.
struct CameraEyeSetup {
  Matrix4x4f worldToCamera;
  Matrix4x4f projection;
  Vector3f position;
};

class Camera : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(Camera, Behaviour)

 public:
  Camera(MemoryLabel label, ObjectCreationMode mode);
  ~Camera() override;

  // --- object operations -------------------------------------------------------------------------
  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void AddToManager() override;
  void RemoveFromManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

  // --- matrices ----------------------------------------------------------------------------------
  const Matrix4x4f& GetWorldToCameraMatrix();
  const Matrix4x4f& GetProjectionMatrix();
  /// Projection x world-to-camera.
  const Matrix4x4f& GetWorldToClipMatrix();
  /// The general inverse of the world-to-camera matrix, computed on each call.
  Matrix4x4f GetCameraToWorldMatrix();
  Vector3f GetPosition() const;
  float GetProjectionNear();
  float GetProjectionFar();
  void SaveMatrices(CameraMatrices& out);
  void RestoreMatrices(const CameraMatrices& saved);

  void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
  void SetProjectionMatrix(const Matrix4x4f& matrix);
  void ResetWorldToCameraMatrix();
  void ResetProjectionMatrix();
  /// The perspective projection of the values, or for an orthographic camera the orthographic
  /// one of its own size and aspect with the given planes.
  Matrix4x4f CalculateProjectionFromParams(float zNear, float zFar, float fieldOfView, float aspect) const;
  /// The camera's projection with another near plane.
  Matrix4x4f GetProjectionWithNear(float zNear);
  /// Marks the world-to-camera and world-to-clip matrices dirty ("OnTransformChanged").
  void TransformChanged();

  // --- parameters --------------------------------------------------------------------------------
  float GetNear() const { return m_NearClip; }
  float GetFar() const { return m_FarClip; }
  void SetNear(float value);
  void SetFar(float value);
  /// The vertical field of view in degrees.
  float GetFieldOfView();
  void SetFieldOfView(float degrees);
  float GetOrthographicSize() const { return m_OrthographicSize; }
  void SetOrthographicSize(float size);
  bool GetOrthographic() const { return m_Orthographic; }
  void SetOrthographic(bool orthographic);
  float GetAspect();
  void SetAspect(float aspect);
  void ResetAspect();
  void UpdateImplicitAspect();
  bool IsAspectImplicit() const { return m_ImplicitAspect != 0; }
  const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
  void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
  uint32_t GetClearFlags() const { return m_ClearFlags; }
  void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
  uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
  void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
  uint32_t GetEventMask() const { return m_EventMask; }
  void SetEventMask(uint32_t mask) { m_EventMask = mask; }
  float GetDepth() const { return m_Depth; }
  void SetDepth(float depth);
  const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
  void SetNormalizedViewportRect(const Rectf& rect);
  int32_t GetStoredRenderingPath() const { return m_RenderingPath; }
  void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
  int32_t GetTargetDisplay() const { return m_TargetDisplay; }
  void SetTargetDisplay(int32_t display) { m_TargetDisplay = display; }
  int32_t GetTargetEye() const { return m_TargetEye; }
  void SetTargetEye(int32_t eye) { m_TargetEye = eye; }
  bool GetHDR() const { return m_HDR; }
  void SetHDR(bool hdr) { m_HDR = hdr; }
  bool GetOcclusionCulling() const { return m_OcclusionCulling; }
  void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
  float GetStereoSeparation() const { return m_StereoSeparation; }
  void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
  float GetStereoConvergence() const { return m_StereoConvergence; }
  void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
  bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
  void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
  int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
  void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
  int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
  void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
  uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
  void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
  const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
  void SetLayerCullDistances(const float distances[32]);
  bool GetLayerCullSpherical() const { return m_LayerCullSpherical != 0; }
  void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical ? 1 : 0; }
  const Vector3f& GetVelocity() const { return m_Velocity; }
  const Vector3f& GetLastPosition() const { return m_LastPosition; }
  ShaderReference GetReplacementShader() const { return m_ReplacementShader; }
  const CoreString& GetReplacementTag() const { return m_ReplacementTag; }
  void SetReplacementShader(ShaderReference shader, const CoreString& tag);
  bool IsRendering() const { return m_IsRendering != 0; }
  bool IsHDRInEffect() const { return m_HDRInEffect != 0; }
  /// Decides and stores whether the render uses HDR: "m_HDR", the device's default HDR format
  /// supported as a render texture, and no anti-aliasing or the deferred-lighting path.
  bool UpdateHDRInEffect();

  // --- target ------------------------------------------------------------------------------------
  RenderTextureReference GetTargetTexture() const { return m_TargetTexture; }
  /// Renders into the texture (none: the screen) through its colour and depth surfaces.
  void SetTargetTexture(RenderTextureReference texture);
  void SetTargetBuffers(RenderTextureReference texture, int32_t colorCount, RenderSurfaceBase* const* colorSurfaces,
                        RenderSurfaceBase* depthSurface, const RenderTextureReference* colorTextures);
  /// Back to the screen's colour and depth surfaces.
  void ResetTargetBuffers();
  RenderSurfaceBase* GetTargetColorSurface(int32_t index) const { return m_TargetColorBuffers[index]; }
  RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepthBuffer; }
  int32_t GetTargetColorSurfaceCount() const { return m_TargetColorBufferCount; }
  /// A render texture released its surfaces (called for every camera).
  void OnRenderTextureReleased(RenderSurfaceBase* surface, Object& texture);
  Object* GetCurrentTargetTexture() const { return m_CurrentTargetTexture.Dereference(); }
  void SetCurrentTargetTexture(Object* texture) {
    m_CurrentTargetTexture.SetInstanceID(texture ? texture->GetInstanceID() : 0);
  }

  // --- viewport and state queries ----------------------------------------------------------------
  /// The viewport in pixels of the target, clipped to it.
  Rectf GetPixelRect() const;
  RectInt GetPixelRectInt() const;
  bool IsValidToRender() const;
  int32_t GetRenderingPath() const;
  bool GetStereoEnabled() const;
  bool UsesCombinedStereoCulling() const;
  const Matrix4x4f& GetStereoViewMatrix(int32_t eye);
  const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye);
  CameraEyeSetup SetupStereoEye(int32_t eye);
  /// Culls and renders the camera once per eye with that eye's view and projection, then
  /// restores its matrices and empties its shadow-data cache.
  void RenderStereo(ShaderPropertySheet& globals, uint32_t renderFlags);
  float GetEffectiveShadowDistance() const;
  bool CanUseShadows() const;
  /// The material of an enabled skybox component with a material, else the render settings'
  /// skybox (instance ids, 0 for none).
  int32_t GetSkyboxMaterial() const;
  /// Whether the projection is off-centre (elements 2 or 6 not 0).
  bool IsProjectionOffCenter() const;

  // --- coordinate conversions --------------------------------------------------------------------
  /// Screen position with the distance in front of the camera; *canProject gets the projection's answer.
  Vector3f WorldToScreenPoint(const Vector3f& point, bool* canProject = nullptr);
  /// The world point at distance point.z in front of the camera through the screen point.
  Vector3f ScreenToWorldPoint(const Vector3f& point);
  Vector3f WorldToViewportPoint(const Vector3f& point);
  Vector3f ViewportToWorldPoint(const Vector3f& point);
  Vector3f ScreenToViewportPoint(const Vector3f& point) const;
  Ray ScreenPointToRay(float x, float y);
  Vector3f ViewportToCameraPoint(const Vector3f& point);
  float GetFarPlaneWidth();

  // --- per-camera resources ----------------------------------------------------------------------
  RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
  ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }
  CommandBufferLists* GetCommandBufferLists() const { return m_CommandBuffers; }
  IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
  void ClearIntermediateRenderers(size_t firstIndex);
  void AddImageFilter(const ImageFilter& filter);
  void RemoveImageFilter(Object* context, ImageFilterFunction callback);

  // --- culling and rendering (CameraRender.cpp) --------------------------------------------------
  void CullWithDefaults(CullResults& results);
  /// Culls with a replacement shader (none: the camera's own) and tag name (empty: none).
  void CullWithReplacementShader(Object* shader, const char* tag, CullResults& results);
  void Cull(const CullRequest& request, CullResults& results);
  void RenderAfterCull(CullResults& results, ShaderPropertySheet& globals, uint32_t flags);
  void Render(CullResults& results, ShaderPropertySheet& globals, const CameraRenderMatrices* matrices, uint32_t flags);
  void RenderScene(CullResults& results, ShaderPropertySheet& globals, CustomRenderFunction custom, uint32_t flags);
  /// Culls and renders this camera now, outside the frame's camera walk.
  void StandaloneRender(uint32_t flags, Object* replacementShader, const char* tag);
  void CleanupAfterRendering(CullResults* results);
  bool IsCulling() const { return m_IsCulling != 0; }

  // --- render set-up and shader values (CameraRenderSetup.cpp) -----------------------------------
  CameraRenderMatrices GetRenderMatrices();
  void SetupRender(ShaderPropertySheet& globals, const CameraRenderMatrices& matrices, uint32_t flags);
  /// Draws the game object's GUI layer when it has an enabled one (after the scene and the
  /// image effects).
  void RenderGUILayer();
  /// Whether the game object holds an enabled flare layer (class 124).
  bool HasEnabledFlareLayer() const;
  void SetupRenderDefault(ShaderPropertySheet& globals, uint32_t flags);
  void SetCameraShaderValues(ShaderPropertySheet& globals, const CameraRenderMatrices& matrices);
  /// Binds the current target (or the camera's surfaces); whether it is the back buffer.
  bool SetRenderTarget();
  Rectf GetTargetRect() const;
  /// Clears the target rectangle by "m_ClearFlags" (colour only: at most the colour).
  void Clear(bool colorOnly);
  /// With skybox clear flags and a skybox material: command-buffer event 14, the skybox, event 15.
  void RenderSkybox(ShaderPropertySheet& globals);
  void SaveRenderState(CameraRenderState& state, ShaderPropertySheet& globals);
  void RestoreRenderState(const CameraRenderState& state, ShaderPropertySheet& globals);
  bool NeedsImageEffectTarget() const;

  // --- depth textures and cubemaps (CameraDepthTextures.cpp) -------------------------------------
  void UpdateDepthTextures(CullResults& results, ShaderPropertySheet& globals);
  void RenderDepthTexture(CullResults& results, ShaderPropertySheet& globals);
  void RenderDepthNormalsTexture(CullResults& results, ShaderPropertySheet& globals);
  void ReleaseDepthTextures();
  /// Renders the six faces of the face mask into a cubemap texture or cube render texture.
  /// The custom culling callback, when given, filters every culling block of each face's cull.
  bool RenderToCubemap(Object* texture, uint32_t faceMask, UserCullingCallback cullingCallback = nullptr,
                       void* cullingData = nullptr);
  Object* GetDepthTexture() const { return m_DepthTexture.Dereference(); }
  Object* GetDepthNormalsTexture() const { return m_DepthNormalsTexture.Dereference(); }

  /// Keyword indices made at class start-up (-1 without a keyword table).
  static int32_t GetHDRKeyword();
  static int32_t GetGammaColorSpaceKeyword();

 private:
  void MarkProjectionDirty() {
    m_DirtyProjection = 1;
    m_DirtyWorldToClip = 1;
  }
  void MarkAllMatricesDirty() {
    m_DirtyWorldToCamera = 1;
    m_DirtyProjection = 1;
    m_DirtyWorldToClip = 1;
  }
  /// The projection of the parameters (orthographic or perspective, through GetAspect).
  Matrix4x4f ComputeProjectionFromParameters(float zNear);
  bool RendersIntoTexture() const;
  void PrepareCullingParameters(const CullRequest& request, CullResults& results);
  void CalculateCullingParameters(CullingParameters& parameters);
  void CollectCullingInputs(CullResults& results);
  void RenderDepthPassInto(RenderTextureReference& slot, const DepthPassKind& kind, CullResults& results,
                           ShaderPropertySheet& globals, int32_t shader, int32_t tag, int32_t propertyId,
                           int32_t lastPropertyId);

  // Serialized.
  uint32_t m_ClearFlags = kCameraClearSkybox;
  ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f};
  Rectf m_NormalizedViewPortRect{0, 0, 0, 0};
  float m_NearClip = 0.3f;
  float m_FarClip = 1000.0f;
  float m_FieldOfView = 60.0f;
  float m_OrthographicSize = 5.0f;
  float m_Depth = 0.0f;
  BitField m_CullingMask{0xFFFFFFFFu};
  int32_t m_RenderingPath = kRenderingPathUsePlayerSettings;
  RenderTextureReference m_TargetTexture;
  int32_t m_TargetDisplay = 0;
  int32_t m_TargetEye = 3;

  // Run-time state.
  Matrix4x4f m_WorldToCamera{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_Projection{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_WorldToClip{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_ReferenceProjection{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_StereoView[2] = {Matrix4x4f(Matrix4x4f::kInitIdentity), Matrix4x4f(Matrix4x4f::kInitIdentity)};
  Matrix4x4f m_StereoProjection[2] = {Matrix4x4f(Matrix4x4f::kInitIdentity), Matrix4x4f(Matrix4x4f::kInitIdentity)};
  RenderLoop* m_RenderLoop = nullptr;
  ShadowMapCache* m_ShadowMapCache = nullptr;
  RenderSurfaceBase* m_TargetColorBuffers[8] = {};
  RenderTextureReference m_TargetColorTextures[8];
  int32_t m_TargetColorBufferCount = 1;
  RenderSurfaceBase* m_TargetDepthBuffer = nullptr;
  RenderTextureReference m_DepthTexture;
  RenderTextureReference m_DepthNormalsTexture;
  RenderTextureReference m_CurrentTargetTexture;
  ShaderReference m_ReplacementShader;
  CoreString m_ReplacementTag;
  IntermediateRenderers* m_IntermediateRenderers = nullptr;
  uint32_t m_EventMask = 0xFFFFFFFFu;
  Vector3f m_Velocity{0, 0, 0};
  Vector3f m_LastPosition{0, 0, 0};
  float m_LayerCullDistances[32] = {};
  uint8_t m_LayerCullSpherical = 0;
  float m_Aspect = 1.0f;
  int32_t m_OpaqueSortMode = 0;
  int32_t m_TransparencySortMode = 0;
  uint32_t m_DepthTextureMode = 0;
  uint8_t m_DirtyWorldToCamera = 1;
  uint8_t m_DirtyProjection = 1;
  uint8_t m_DirtyWorldToClip = 1;
  uint8_t m_DirtyReferenceProjection = 1;
  uint8_t m_ImplicitWorldToCamera = 1;
  uint8_t m_ImplicitProjection = 1;
  uint8_t m_ImplicitReferenceProjection = 1;
  // No display module supplies eye matrices here, so nothing reads these yet.
  [[maybe_unused]] uint8_t m_StereoViewFromDisplay = 1;
  [[maybe_unused]] uint8_t m_StereoProjectionFromDisplay = 1;
  uint8_t m_ImplicitAspect = 1;
  uint8_t m_FieldOfViewFromDisplay = 1;
  bool m_Orthographic = false;
  bool m_OcclusionCulling = true;
  bool m_HDR = false;
  uint8_t m_HDRInEffect = 0;
  uint8_t m_IsRendering = 0;
  uint8_t m_IsStereoRendering = 0;
  uint8_t m_IsCulling = 0;
  float m_StereoSeparation = 0.022f;
  float m_StereoConvergence = 10.0f;
  int32_t m_DisplayEyeSelector = 1;
  bool m_StereoMirrorMode = false;
  CommandBufferLists* m_CommandBuffers = nullptr;
};

/// Projects a world point by the world-to-clip matrix onto the integer viewport; z is the
/// distance in front of the camera. False (and zero) when the point's w is 0.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out);
/// The world point at depth s.z through the screen point (clip depth 0.95 picks the line of
/// sight). False (and zero) for a degenerate matrix or line of sight.
bool CameraUnproject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);
