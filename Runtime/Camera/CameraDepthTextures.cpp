// The depth and depth-normals textures a camera renders before its scene when this render
// needs them, published to every shader under global names and given back after the render.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

constexpr int32_t kRenderTextureFormatARGB32 = 0;
// Also the index into renderTextureFormatSupport that decides whether depth textures can be
// rendered at all.
constexpr int32_t kRenderTextureFormatDepth = 1;
constexpr int32_t kDepthTextureBit = 1;
constexpr int32_t kDepthNormalsTextureBit = 2;
constexpr int32_t kEventBeforeDepthTexture = 0;
constexpr int32_t kEventAfterDepthTexture = 1;
constexpr int32_t kEventBeforeDepthNormalsTexture = 2;
constexpr int32_t kEventAfterDepthNormalsTexture = 3;

struct DepthTextureNames {
  int32_t depth = FastPropertyName::IdForName("_CameraDepthTexture");
  int32_t depthNormals = FastPropertyName::IdForName("_CameraDepthNormalsTexture");
  int32_t lastDepth = FastPropertyName::IdForName("_LastCameraDepthTexture");
  int32_t lastDepthNormals = FastPropertyName::IdForName("_LastCameraDepthNormalsTexture");
};
// The function-local static looks the ids up at the first call, not during static initialisation,
// and keeps them from then on.
const DepthTextureNames& Names() {
  static const DepthTextureNames names;
  return names;
}

// Besides acquiring the texture, makes it the active render target, which the clear and the draws
// that follow depend on. On failure it returns null and leaves the active target as it was.
Object* AcquireDepthTarget(int32_t depthBuffer, int32_t format, const char* name) {
  TemporaryRenderTextureRequest request;
  request.depthBuffer = depthBuffer;
  request.format = format;
  request.colorSpace = 1;
  request.name = name;
  CameraServices& services = GetCameraServices();
  Object* texture = services.AcquireTemporaryRenderTexture(request);
  if (!texture) return nullptr;
  services.SetTextureFilterMode(*texture, 0);
  services.SetActiveRenderTexture(texture, 0, -1);
  return texture;
}

// Both names get the same source. If the texture side cannot supply one, the globals keep their
// earlier values.
void Publish(ShaderPropertySheet& globals, int32_t id, int32_t lastId, Object& texture) {
  // Shaders sample the texture's device id; the texture side answers it with the sizes.
  ShaderTextureSource source;
  if (!GetCameraServices().GetShaderTextureSource(texture, source)) return;
  globals.SetTexture(id, &source);
  globals.SetTexture(lastId, &source);
}

}  // namespace

// Starts from the camera's requested mode, then adds or removes bits by rendering path, shadows
// and device support. A forward camera with mode 0 gains the depth bit when screen-space shadows
// need it. A deferred one with mode 3 on a device with depth-stencil textures ends at 0 and
// renders neither.
void Camera::UpdateDepthTextures(CullResults& results, ShaderPropertySheet& globals) {
  CameraServices& services = GetCameraServices();
  const GpuCapabilities& caps = GetGpuCapabilities();
  MaterialServices* materials = GetMaterialServices();
  const int32_t softParticles = materials ? materials->GetOrCreateShaderKeyword("SOFTPARTICLES_ON") : -1;
  ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
  // The keyword is global and may still be on from an earlier render, so it is cleared before this
  // camera decides.
  keywords.Disable(softParticles);

  const bool soft = services.GetSoftParticles() && !m_Orthographic;
  uint32_t mode = m_DepthTextureMode;
  const int32_t path = GetRenderingPath();
  const bool deferred = path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading;
  // Deferred paths enable the keyword here because the depth bit may be cleared below, and the
  // function would then return before the second Enable.
  if (soft && deferred) keywords.Enable(softParticles);
  if (deferred && !caps.hasDepthStencilTextures) mode |= kDepthTextureBit;
  // A replacement render draws the shadows' depth only with a shader that casts shadows.
  Object* replacement = results.replacementShader ? InstanceIDToObjectIfLive(results.replacementShader) : nullptr;
  // A replacement shader whose object is no longer live counts as casting no shadows, so shadows
  // add no depth pass for it.
  const bool replacementCastsShadows = results.replacementShader == 0 ||
                                       (replacement && materials && materials->ShaderHasShadowCasterPass(*replacement));
  if (!deferred && services.UseScreenSpaceShadows() && replacementCastsShadows && results.anyLightCastsShadows &&
      CanUseShadows())
    mode |= kDepthTextureBit;
  // Overrides even a depth request made by the camera itself. The normals bit is dropped for
  // deferred paths whatever the device supports.
  if (deferred && caps.hasDepthStencilTextures) mode &= ~uint32_t(kDepthTextureBit);
  if (deferred) mode &= ~uint32_t(kDepthNormalsTextureBit);
  // Support for the depth format is required even when just the normals bit is left.
  if (mode == 0 || !caps.renderTextureFormatSupport[kRenderTextureFormatDepth] || !IsValidToRender() ||
      !caps.hasRenderTextures)
    return;
  if ((mode & kDepthTextureBit) && soft) keywords.Enable(softParticles);
  if (mode & kDepthTextureBit) RenderDepthTexture(results, globals);
  if (mode & kDepthNormalsTextureBit) RenderDepthNormalsTexture(results, globals);

  GfxDevice* device = GetMainGfxDevice();
  const RendererType renderer = device ? device->GetRenderer() : kRendererNone;
  // The passes above made their own texture the active target; on these renderers the camera's
  // target is made active again before the scene.
  if (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererOpenGLCore)
    services.SetActiveRenderTexture(GetCurrentTargetTexture(), 0, -1);
}

/// What differs between the depth and the depth-normals pass.
struct DepthPassKind {
  int32_t depthBuffer;
  int32_t format;
  const char* name;
  ColorRGBAf clearColor;
  int32_t eventBefore;
  int32_t eventAfter;
  bool normals;
};

void Camera::RenderDepthTexture(CullResults& results, ShaderPropertySheet& globals) {
  static const DepthPassKind kDepth{2,
                                    kRenderTextureFormatDepth,
                                    "Camera DepthTexture",
                                    ColorRGBAf(1, 1, 1, 1),
                                    kEventBeforeDepthTexture,
                                    kEventAfterDepthTexture,
                                    false};
  // Passes on the render's own replacement shader and tag, whereas the normals pass brings its
  // own.
  RenderDepthPassInto(m_DepthTexture, kDepth, results, globals, results.replacementShader, results.replacementTag,
                      Names().depth, Names().lastDepth);
}

void Camera::RenderDepthNormalsTexture(CullResults& results, ShaderPropertySheet& globals) {
  MaterialServices* materials = GetMaterialServices();
  Object* shader = materials ? materials->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
  // A shader can be found only through the material services, so past this test materials is not
  // null. Returning here leaves the texture slot untouched.
  if (!shader) return;
  static const DepthPassKind kDepthNormals{1,
                                           kRenderTextureFormatARGB32,
                                           "Camera DepthNormalsTexture",
                                           ColorRGBAf(0.5f, 0.5f, 1, 1),
                                           kEventBeforeDepthNormalsTexture,
                                           kEventAfterDepthNormalsTexture,
                                           true};
  RenderDepthPassInto(m_DepthNormalsTexture, kDepthNormals, results, globals, shader->GetInstanceID(),
                      materials->GetOrCreateShaderKeyword("RenderType"), Names().depthNormals,
                      Names().lastDepthNormals);
}

// Shared body of both passes: give back the old texture, acquire and clear a new one, draw, then
// publish. The slot is emptied first, so if no texture can be acquired it stays empty and the
// globals are not changed.
void Camera::RenderDepthPassInto(RenderTextureReference& slot, const DepthPassKind& kind, CullResults& results,
                                 ShaderPropertySheet& globals, int32_t shader, int32_t tag, int32_t propertyId,
                                 int32_t lastPropertyId) {
  if (Object* old = slot.Dereference()) GetCameraServices().ReleaseTemporaryRenderTexture(*old);
  slot.SetInstanceID(0);
  Object* texture = AcquireDepthTarget(kind.depthBuffer, kind.format, kind.name);
  GfxDevice* device = GetMainGfxDevice();
  if (!texture || !device) return;
  // The slot holds the instance id so that ReleaseDepthTextures, or the next pass into this slot,
  // can give the texture back.
  slot.SetInstanceID(texture->GetInstanceID());
  // Clears whatever target is active, so it has to follow AcquireDepthTarget.
  GetCameraServices().ClearTarget(kGfxClearAll, kind.clearColor, 1.0f, 0);
  SetupRender(globals, GetRenderMatrices(), 0);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kind.eventBefore, globals, GetInstanceID());
  // The rendering side's passes when installed; the render loop's own depth pass otherwise.
  const CameraDepthPasses* passes = GetCameraDepthPasses();
  // Each kind checks its own hook, so a table that installs one of the two still leaves the other
  // to the render loop. With neither available the texture is published as cleared.
  if (passes && kind.normals && passes->depthNormals) {
    passes->depthNormals(*this, results, shader);
  } else if (passes && !kind.normals && passes->depth) {
    passes->depth(*this, results, shader, tag);
  } else if (m_RenderLoop) {
    m_RenderLoop->RenderDepthPass(*this, results, shader, tag);
  }
  // Puts the winding back to unmirrored so that state left by the pass's draws does not carry
  // over.
  device->SetMirroredWinding(false);
  // Published before the closing event, so command buffers run there can already sample the new
  // texture by its global name.
  Publish(globals, propertyId, lastPropertyId, *texture);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kind.eventAfter, globals, GetInstanceID());
}

// The ids are cleared along with the release, so neither a second call nor the next depth pass
// gives the same texture back twice.
void Camera::ReleaseDepthTextures() {
  CameraServices& services = GetCameraServices();
  if (Object* depth = m_DepthTexture.Dereference()) services.ReleaseTemporaryRenderTexture(*depth);
  if (Object* normals = m_DepthNormalsTexture.Dereference()) services.ReleaseTemporaryRenderTexture(*normals);
  m_DepthTexture.SetInstanceID(0);
  m_DepthNormalsTexture.SetInstanceID(0);
}

// Renders the chosen faces one after another into a single temporary target and copies each into
// the cubemap. The camera itself is reconfigured for this and restored at the end. Bit n of
// faceMask selects face n, so a mask of 5 renders faces 0 and 2. A mask with none of the low six
// bits set renders nothing but still returns true.
bool Camera::RenderToCubemap(Object* texture, uint32_t faceMask, UserCullingCallback cullingCallback,
                             void* cullingData) {
  constexpr int32_t kTextureFormatRGB24 = 3;
  constexpr int32_t kTextureFormatARGB32 = 5;
  constexpr int32_t kDimensionCube = 4;
  CameraServices& services = GetCameraServices();
  const bool isCubemap = texture && IsDerivedFrom(texture->GetClassID(), kCubemapClassID);
  const bool isRenderTexture = texture && IsDerivedFrom(texture->GetClassID(), kRenderTextureClassID);
  GfxDevice* device = GetMainGfxDevice();
  int32_t format = 0, antiAliasing = 1;
  if (isCubemap) {
    bool readable = false;
    int32_t stored = -1;
    services.GetCubemapTextureInfo(*texture, readable, stored);
    if (!readable) {
      ErrorStringObject("Unable to render to cubemap, make sure it's marked as'Readable'", 0);
      return false;
    }
    // A stored format of -1, also the value set before the query, passes this check.
    if (stored != -1 && stored != kTextureFormatARGB32 && stored != kTextureFormatRGB24) {
      ErrorStringObject("Unsupported cubemap format - needs to be ARGB32 or RGB24", GetInstanceID());
      return false;
    }
    // A cubemap is filled by reading pixels back, so the temporary uses the device's default
    // format. A render texture passes on its own format and antialiasing instead.
    format = device ? device->GetDefaultTargetFormat() : 0;
  } else if (isRenderTexture) {
    int32_t dimension = 0;
    services.GetRenderTextureInfo(*texture, dimension, format, antiAliasing);
    if (dimension != kDimensionCube) {
      ErrorStringObject("Render texture must be a cubemap", GetInstanceID());
      return false;
    }
  } else {
    ErrorStringObject("A valid Cubemap texture or render texture must be provided", GetInstanceID());
    return false;
  }
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (!caps.hasRenderTextures || !caps.hasRenderToCubemap || !device) return false;

  // Remembers whether the frame was opened here. The exits below close just such a frame and leave
  // a caller's frame open.
  bool beganFrame = false;
  if (!device->IsInsideFrame()) {
    device->BeginFrame();
    beganFrame = true;
    if (!device->CanRenderFrame()) {
      device->EndFrame();
      return false;
    }
  }
  // Pending renderer changes are applied before the faces are culled, so culling works on the
  // current renderers.
  if (RendererRegistry* registry = GetRendererRegistry()) registry->ApplyPendingRendererChanges();

  int32_t size = 0, height = 0;
  services.GetRenderTextureSize(*texture, size, height);
  TemporaryRenderTextureRequest request;
  // Cube faces are square, so the width serves for both sides.
  request.width = request.height = size;
  request.depthBuffer = 2;
  request.format = format;
  request.antiAliasing = isRenderTexture ? antiAliasing : 1;
  request.name = "";
  Object* temporary = services.AcquireTemporaryRenderTexture(request);
  if (!temporary) {
    ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture", GetInstanceID());
    if (beganFrame) device->EndFrame();
    return false;
  }

  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  CameraRenderState state;
  // Paired with RestoreRenderState after the loop. The camera fields that the face setup
  // overwrites are kept separately in the locals below.
  SaveRenderState(state, globals);
  if (CameraListManager* list = GetCameraListManager()) list->SetCurrentCamera(this);

  const RenderTextureReference savedTarget = m_TargetTexture;
  const float savedFieldOfView = m_FieldOfView, savedAspect = m_Aspect;
  const uint8_t savedImplicitAspect = m_ImplicitAspect, savedFovFromDisplay = m_FieldOfViewFromDisplay;
  const uint8_t savedImplicitWorldToCamera = m_ImplicitWorldToCamera;
  const int32_t savedPath = m_RenderingPath;
  m_TargetTexture.SetInstanceID(temporary->GetInstanceID());
  // A square view of 90 degrees covers exactly one cube face, so six of them enclose the centre
  // without gap or overlap. The two flags are cleared so that these fixed values stand.
  m_FieldOfView = 90.0f;
  m_Aspect = 1.0f;
  m_ImplicitAspect = 0;
  m_FieldOfViewFromDisplay = 0;
  MarkProjectionDirty();
  // Tested after the target has been switched, so the path is judged for the temporary target.
  // Anything ranked above forward is lowered to forward for the faces.
  if (GetRenderingPath() > kRenderingPathForward) m_RenderingPath = kRenderingPathForward;
  // Stays inverted for all the faces. The loop has no early exit: a return added there would skip
  // the restoring block and leave the winding, the camera fields and the temporary texture behind.
  device->SetInvertedWinding(true);

  // Read once, before the view matrix is replaced, so that all faces share one centre.
  const Vector3f position = GetPosition();
  for (int32_t face = 0; face < 6; ++face) {
    if (!(faceMask & (1u << face))) continue;
    services.SetActiveRenderTexture(temporary, 0, -1);
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    // The translation applies first, then the face rotation. With the camera at (0, 5, 0), the
    // world point (0, 5, 3) becomes (0, 0, 3) before it is turned. The camera's own rotation plays
    // no part, so the faces follow the world axes.
    SetWorldToCameraMatrix(GetCubemapFaceRotation(face) * translate);
    // Fresh results for each face, because each looks in a different direction and sees different
    // objects.
    CullResults results;
    results.customCullingCallback = cullingCallback;
    results.customCullingData = cullingData;
    CullWithReplacementShader(nullptr, "", results);
    Render(results, globals, nullptr, kRenderStandalone | kRenderSetTargetAndViewport);
    if (isCubemap) {
      // The faces read back here are applied together by ApplyCubemap after the loop.
      services.ReadPixelsIntoCubemapFace(*texture, face, size, device->GetProjectionFlipY());
    } else {
      services.SetActiveRenderTexture(texture, 0, face);
      device->ResetContentTrackingOnBoundTargets();
      services.BlitToTarget(temporary, texture, face);
    }
    // The results live for one iteration, so jobs that may still use them have to finish before
    // they are destroyed.
    results.WaitForPendingJobs();
  }

  m_RenderingPath = savedPath;
  m_ImplicitWorldToCamera = savedImplicitWorldToCamera;
  // Forces the view matrix to be worked out again; otherwise the last face's matrix could remain
  // in use.
  m_DirtyWorldToCamera = 1;
  m_FieldOfView = savedFieldOfView;
  m_Aspect = savedAspect;
  m_FieldOfViewFromDisplay = savedFovFromDisplay;
  m_ImplicitAspect = savedImplicitAspect;
  m_TargetTexture = savedTarget;
  // Comes after the field of view, aspect and target are back, so the next projection is built
  // from the restored values.
  MarkProjectionDirty();
  RestoreRenderState(state, globals);
  device->SetInvertedWinding(false);
  // Released once the camera's target no longer refers to it.
  services.ReleaseTemporaryRenderTexture(*temporary);
  if (isCubemap) services.ApplyCubemap(*texture, 1);
  if (beganFrame) device->EndFrame();
  return true;
}
