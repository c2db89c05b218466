#pragma once
// The engine's per-camera render loop. After a camera is culled it turns the visible renderers
// into render-object records, splits them at queue 2500 into an opaque and a transparent list,
// draws the opaque list along the camera's rendering path, then the skybox, the opaque-only
// image effects and the transparent list, and adds the late objects to the depth textures;
// command-buffer events are raised at the fixed points of that order. It also keeps the
// camera's built-in render-target slots and its image-effect chain. One per camera, made by
// the camera services through the factory InstallRenderLoopFactory installs. Main thread.
//
// One EngineRenderLoop per camera, made through the camera services' render-loop factory that
// engine start-up installs. A camera drawn through an intermediate target without effects is copied
// to its target; the order is the opaque list along the camera's path, the skybox, opaque-only
// image effects, the transparent list, RenderDepthTextures, with command-buffer events 10-19 and
// the built-in target slots. The lighting material's "_LightTexture0" falls back to the render
// settings' spot cookie through the camera services. The pieces the deferred paths' object passes
// share are inline in DeferredPassSupport.h (batch entries, draw-pass settings, view-axis reach,
// shadow-receiver bounds, the lights' light-layer stencil map).

#include <cstdint>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderObjectData.h"

class CameraShadowCache;
class Shader;

/// Rendering paths as the culling results carry them.
enum RenderLoopPath : int32_t {
  kRenderLoopVertexLit = 0,
  kRenderLoopForward = 1,
  kRenderLoopLightPrePass = 2,
  kRenderLoopDeferredShading = 3,
};

/// Queue ranges of the two lists.
constexpr int32_t kOpaqueQueueEnd = 2501;
constexpr int32_t kTransparentQueueEnd = 5000;
/// Number of built-in render-target slots.
constexpr int32_t kBuiltinTargetCount = 15;

class EngineRenderLoop final : public RenderLoop {
 public:
  explicit EngineRenderLoop(Camera& owner);
  ~EngineRenderLoop() override;
  EngineRenderLoop(const EngineRenderLoop&) = delete;
  EngineRenderLoop& operator=(const EngineRenderLoop&) = delete;

  // --- what the camera calls ---------------------------------------------------------------------
  void AddImageFilter(const ImageFilter& filter) override { imageEffects.AddImageFilter(filter); }
  void RemoveImageFilter(Object* context, ImageFilterFunction callback) override {
    imageEffects.RemoveImageFilter(context, callback);
  }
  /// Returns the built-in slots' textures to the temporary pool.
  void CleanupAfterRendering() override { ReleaseBuiltinTargets(); }
  /// Runs with the culling results' rendering path and the camera's shadow-map cache.
  void Run(Camera& camera, CullResults& results, ShaderPropertySheet& globals) override;
  bool HasImageEffects() const override { return !imageEffects.IsEmpty(); }
  void PrepareImageFilters(bool force, bool hdr, int32_t antiAliasing) override {
    imageEffects.Prepare(force, hdr, antiAliasing);
  }
  Object* GetImageFilterTarget(int32_t index) const override {
    return index == 0 ? imageEffects.GetTemporaryA() : imageEffects.GetTemporaryB();
  }
  /// The final image effects between command-buffer events 18 and 19.
  void RenderImageEffects(Camera& camera, Object* finalTarget) override;
  /// The flare manager's flares for the camera, faded over the frame's delta time.
  void RenderFlares(Camera& camera, ShaderPropertySheet& globals) override;

  // --- the loop ----------------------------------------------------------------------------------
  /// One run: path 0 vertex-lit, 1 forward, 2 light pre-pass (its leftovers drawn forward),
  /// 3 deferred shading (its leftovers drawn forward).
  void Run(int32_t renderingPath, CullResults& results, CameraShadowCache* shadowCache, bool skipHooks);
  /// Image effects with events 12 / 13 (opaque only) or 18 / 19 around them.
  void RenderImageEffectsPass(Object* cameraTarget, bool opaqueOnly);

  void SetBuiltinTarget(int32_t index, Object* texture);
  /// Index 1 is the active render texture; out of range gives null.
  Object* GetBuiltinTarget(int32_t index) const;
  void ReleaseBuiltinTargets();

  /// The scratch the forward calls reuse, so that a steady scene allocates nothing.
  ForwardScratch& GetForwardScratch() { return m_ForwardScratch; }

  // Fields, in the order the loop's description gives them.
  Camera* camera;
  CullResults* cullResults = nullptr;
  void* shadowCullData = nullptr;
  CameraShadowCache* shadowMapCache = nullptr;
  Matrix4x4f worldToCamera{Matrix4x4f::kInitIdentity};
  Rectf renderRect;
  Vector3f cameraPosition{0, 0, 0};
  bool orthographicSort = false;
  bool skipRenderableHooks = false;
  bool hasReplacementShader = false;
  int32_t queueMin = 0;
  int32_t queueMax = kOpaqueQueueEnd;
  RenderObjectDataList opaqueList = RenderObjectDataList(kMemDynamicArray);
  RenderObjectDataList transparentList = RenderObjectDataList(kMemDynamicArray);
  ImageFilters imageEffects;
  Object* builtinTargets[kBuiltinTargetCount] = {};

 private:
  void PrepareCameraData(bool skipHooks, bool replacement);
  void BuildLists(CullResults& results, Shader* replacement, int32_t replacementTag);

  ForwardScratch m_ForwardScratch;
};

/// A new render loop for the camera (lists empty, slots null).
RenderLoop* CreateRenderLoop(Camera& camera);
/// Destroys a loop made by CreateRenderLoop (null allowed).
void DeleteRenderLoop(RenderLoop* loop);
/// Makes the camera services create every camera's loop with CreateRenderLoop (engine start-up).
void InstallRenderLoopFactory();
void UninstallRenderLoopFactory();

/// Draws with forward rendering the opaque objects a deferred or pre-pass path left over, then
/// adds them to the depth textures (fog off around both for path 3).
void RenderAfterDeferred(int32_t renderingPath, EngineRenderLoop& loop, CullResults& results, bool depthCopied,
                         Object* depthTexture, Object* depthNormalsTexture, RenderObjectDataList& leftover);
