#pragma once
// The records of a camera's cull and render: the cull request and its flags, the render flags,
// the render matrices, the state a standalone or cubemap render saves and restores, and the
// script host's share of the sequence (the managed "Fire..." callbacks). The script host is an
// installable interface: until the managed side binds it, scripting is unavailable and the
// camera skips its managed callbacks. Main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

class AABB;
class BuiltinShaderParamValues;
class Camera;
class CullResults;
class Object;
class RenderLoop;
class ShaderPropertySheet;

/// Flags of a cull request.
enum CullRequestFlags : uint32_t {
  kCullEvenWhenDisabled = 1,
  kCullUseOcclusion = 2,
  kCullShadowCasters = 4,
};

struct SceneNode;

/// A last filter of a culling block: keeps the indices it wants at the front of `indices` and
/// answers their count. Runs on workers.
using UserCullingCallback = size_t (*)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, size_t count,
                                       void* userData);

struct CullRequest {
  Camera* camera = nullptr;
  /// Replacement shader (none: the camera's own, if any).
  Object* replacementShader = nullptr;
  int32_t replacementTag = -1;
  uint32_t flags = 0;
};

/// Flags given to Camera::Render and passed down.
enum CameraRenderFlags : uint32_t {
  kRenderStandalone = 1,
  kRenderSetTargetAndViewport = 2,
  kRenderPrepareImageFilters = 4,
  kRenderDontSaveState = 8,
  kRenderToSecondFilterTarget = 16,
  kRenderNoScriptCallbacks = 32,
  kRenderKeepIntermediateRenderers = 64,
  kRenderDontCopyTargetTexture = 128,
};

struct CameraRenderMatrices {
  Matrix4x4f worldToCamera;
  Matrix4x4f projection;
  Vector3f position;
};

/// What a standalone or cubemap render saves and puts back.
struct CameraRenderState {
  RectInt viewport{0, 0, 0, 0};
  int32_t activeRenderTexture = 0;
  int32_t currentCamera = 0;
  bool srgbWrite = false;
  Matrix4x4f view{Matrix4x4f::kInitIdentity};
  Matrix4x4f world{Matrix4x4f::kInitIdentity};
  Matrix4x4f projection{Matrix4x4f::kInitIdentity};
  bool hasDepthTexture = false;
  int32_t depthTexture = 0;
  bool hasDepthNormalsTexture = false;
  int32_t depthNormalsTexture = 0;
};

/// A render function run instead of the render loop (camera, loop, results, flags).
using CustomRenderFunction = void (*)(Camera& camera, RenderLoop* loop, CullResults& results, uint32_t flags);

/// The managed camera callbacks.
enum CameraScriptEvent : int32_t { kCameraFireOnPreCull = 0, kCameraFireOnPreRender = 1, kCameraFireOnPostRender = 2 };

/// What the camera asks of the script host.
class CameraScriptHost {
 public:
  virtual ~CameraScriptHost();
  /// Whether the managed runtime is up.
  virtual bool IsScriptingAvailable() const = 0;
  /// Invokes the managed camera's callback with the camera's wrapper.
  virtual void Invoke(CameraScriptEvent event, Camera& camera) = 0;
};
/// The installed host, or the stub that answers "scripting unavailable".
CameraScriptHost& GetCameraScriptHost();
/// Installs a host (null puts the stub back); the caller keeps ownership.
void SetCameraScriptHost(CameraScriptHost* host);

/// The shader keywords every draw uses and the global shader properties: the material
/// services' (the shared pass context) once installed, else the cameras' own.
ShaderKeywordSet& GetGlobalShaderKeywords();
ShaderPropertySheet& GetGlobalShaderProperties();
/// Frees the global sheet (shut-down).
void ReleaseGlobalShaderProperties();

/// Refreshes the time values of a device's built-in block (a negative time: the time manager's
/// current time) before a camera writes its own values; the shader side installs it at engine
/// initialisation, and without one the block keeps what it has.
using ShaderTimeValuesFunc = void (*)(BuiltinShaderParamValues& block, float time);
void SetShaderTimeValuesFunc(ShaderTimeValuesFunc func);

/// Clear bits (1 colour, 2 depth, 4 stencil) for a clear mode.
uint32_t GetCameraClearBits(uint32_t clearFlags, bool colorOnly);

/// The rotation rows of the world-to-camera matrix of cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z).
Matrix4x4f GetCubemapFaceRotation(int32_t face);
