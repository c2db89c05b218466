/*
 * Adds late-drawn objects to a camera's depth and depth-normals textures by drawing the list again
 * with the camera's own depth surface bound where possible. Each of the two passes changes the
 * active target, so each ends by setting the camera up again. The camera's depth texture mode bits
 * decide which passes run.
 */
#include "Runtime/Rendering/RenderDepthTextures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {

constexpr uint32_t kDepthTextureModeDepth = 1;
constexpr uint32_t kDepthTextureModeDepthNormals = 2;

/// Binds the texture's colour surface over the given depth surface.
void BindOverDepth(RenderTexture& texture, RenderSurfaceBase* depth) {
  // Creates the surfaces on first use; when that fails the previous target stays bound.
  RenderTexture* created = RenderTexture::CreateIfNeeded(&texture);
  if (!created) return;
  RenderSurfaceBase* color = created->GetColorSurface();
  RenderTexture::SetActiveSurfaces(1, &color, depth, &created, 0, -1, 0);
}

// Gives null when the shader is absent or unsupported, and the normals pass is then skipped.
Shader* GetDepthNormalsShader() {
  MaterialServices* materials = GetMaterialServices();
  Object* found = materials ? materials->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
  auto* shader = dynamic_cast<Shader*>(found);
  return shader && shader->IsSupported() ? shader : nullptr;
}

}  // namespace

void RenderDepthTextures(Camera& camera, Object* depthTexture, Object* depthNormalsTexture,
                         const RenderObjectDataList& list, const ReplacementDescription& replacement, bool depthCopied,
                         bool afterDeferred, bool beforeImageEffects, PassContext& passContext) {
  auto* depth = dynamic_cast<RenderTexture*>(depthTexture);
  if (!depth || list.empty()) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  auto* intermediate = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
  // A camera without an intermediate target, or whose target has no depth surface, falls back to
  // the screen's depth.
  RenderSurfaceBase* sceneDepth = intermediate && intermediate->GetDepthSurface() ? intermediate->GetDepthSurface()
                                                                                  : device->GetScreenDepthSurface();
  const uint32_t setupFlags =
      beforeImageEffects ? kRenderSetTargetAndViewport : (kRenderSetTargetAndViewport | kRenderToSecondFilterTarget);
  ShaderPropertySheet& globals = GetGlobalShaderProperties();

  // Leftovers of the deferred paths come with afterDeferred set and skip this pass; they can still
  // reach the normals pass below.
  if (!afterDeferred && GetGpuCapabilities().hasStencilInDepthTexture &&
      (camera.GetDepthTextureMode() & kDepthTextureModeDepth)) {
    if (depthCopied) {
      // A copied depth texture is drawn into through its own surfaces instead of over the scene
      // depth.
      RenderTexture::SetActive(depth, 0, -1);
    } else {
      BindOverDepth(*depth, sceneDepth);
    }
    RenderDepthFromList(list, replacement, false, passContext);
    // Puts back the camera's target and viewport, which later drawing relies on.
    camera.SetupRender(globals, camera.GetRenderMatrices(), setupFlags);
  }

  auto* normals = dynamic_cast<RenderTexture*>(depthNormalsTexture);
  if (!normals || !(camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals)) return;
  Shader* shader = GetDepthNormalsShader();
  if (!shader) return;
  BindOverDepth(*normals, sceneDepth);
  RenderReplacementFromList(list, shader, "RenderType", passContext);
  camera.SetupRender(globals, camera.GetRenderMatrices(), setupFlags);
}
