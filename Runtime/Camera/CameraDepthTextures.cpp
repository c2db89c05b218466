// The depth and depth-normals textures a camera renders before its scene when this render
// needs them, published to every shader under global names and given back after the render.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

constexpr int32_t kRenderTextureFormatARGB32 = 0;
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
const DepthTextureNames& Names() {
  static const DepthTextureNames names;
  return names;
}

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

void Publish(ShaderPropertySheet& globals, int32_t id, int32_t lastId, Object& texture) {
  globals.SetTextureId(id, texture.GetInstanceID(), kTexDim2D);
  globals.SetTextureId(lastId, texture.GetInstanceID(), kTexDim2D);
}

}  // namespace

void Camera::UpdateDepthTextures(CullResults& results, ShaderPropertySheet& globals) {
  CameraServices& services = GetCameraServices();
  const GpuCapabilities& caps = GetGpuCapabilities();
  MaterialServices* materials = GetMaterialServices();
  const int32_t softParticles = materials ? materials->GetOrCreateShaderKeyword("SOFTPARTICLES_ON") : -1;
  ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
  keywords.Disable(softParticles);

  const bool soft = services.GetSoftParticles() && !m_Orthographic;
  uint32_t mode = m_DepthTextureMode;
  const int32_t path = GetRenderingPath();
  const bool deferred = path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading;
  if (soft && deferred) keywords.Enable(softParticles);
  if (deferred && !caps.hasDepthStencilTextures) mode |= kDepthTextureBit;
  if (!deferred && services.UseScreenSpaceShadows() && results.anyLightCastsShadows && CanUseShadows())
    mode |= kDepthTextureBit;
  if (deferred && caps.hasDepthStencilTextures) mode &= ~uint32_t(kDepthTextureBit);
  if (deferred) mode &= ~uint32_t(kDepthNormalsTextureBit);
  if (mode == 0 || !caps.renderTextureFormatSupport[kRenderTextureFormatDepth] || !IsValidToRender() ||
      !caps.hasRenderTextures)
    return;
  if ((mode & kDepthTextureBit) && soft) keywords.Enable(softParticles);
  if (mode & kDepthTextureBit) RenderDepthTexture(results, globals);
  if (mode & kDepthNormalsTextureBit) RenderDepthNormalsTexture(results, globals);

  GfxDevice* device = GetMainGfxDevice();
  const RendererType renderer = device ? device->GetRenderer() : kRendererNone;
  if (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererOpenGLCore)
    services.SetActiveRenderTexture(GetCurrentTargetTexture(), 0, -1);
}

void Camera::RenderDepthTexture(CullResults& results, ShaderPropertySheet& globals) {
  if (Object* old = m_DepthTexture.Dereference()) GetCameraServices().ReleaseTemporaryRenderTexture(*old);
  m_DepthTexture.SetInstanceID(0);
  Object* texture = AcquireDepthTarget(2, kRenderTextureFormatDepth, "Camera DepthTexture");
  GfxDevice* device = GetMainGfxDevice();
  if (!texture || !device) return;
  m_DepthTexture.SetInstanceID(texture->GetInstanceID());
  device->Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
  SetupRender(globals, GetRenderMatrices(), 0);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kEventBeforeDepthTexture, globals, GetInstanceID());
  if (m_RenderLoop) m_RenderLoop->RenderDepthPass(*this, results, results.replacementShader, results.replacementTag);
  device->SetMirroredWinding(false);
  Publish(globals, Names().depth, Names().lastDepth, *texture);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kEventAfterDepthTexture, globals, GetInstanceID());
}

void Camera::RenderDepthNormalsTexture(CullResults& results, ShaderPropertySheet& globals) {
  MaterialServices* materials = GetMaterialServices();
  Object* shader = materials ? materials->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
  if (!shader) return;
  if (Object* old = m_DepthNormalsTexture.Dereference()) GetCameraServices().ReleaseTemporaryRenderTexture(*old);
  m_DepthNormalsTexture.SetInstanceID(0);
  Object* texture = AcquireDepthTarget(1, kRenderTextureFormatARGB32, "Camera DepthNormalsTexture");
  GfxDevice* device = GetMainGfxDevice();
  if (!texture || !device) return;
  m_DepthNormalsTexture.SetInstanceID(texture->GetInstanceID());
  device->Clear(7, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
  SetupRender(globals, GetRenderMatrices(), 0);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kEventBeforeDepthNormalsTexture, globals, GetInstanceID());
  if (m_RenderLoop)
    m_RenderLoop->RenderDepthPass(*this, results, shader->GetInstanceID(),
                                  materials->GetOrCreateShaderKeyword("RenderType"));
  device->SetMirroredWinding(false);
  Publish(globals, Names().depthNormals, Names().lastDepthNormals, *texture);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kEventAfterDepthNormalsTexture, globals, GetInstanceID());
}

void Camera::ReleaseDepthTextures() {
  CameraServices& services = GetCameraServices();
  if (Object* depth = m_DepthTexture.Dereference()) services.ReleaseTemporaryRenderTexture(*depth);
  if (Object* normals = m_DepthNormalsTexture.Dereference()) services.ReleaseTemporaryRenderTexture(*normals);
  m_DepthTexture.SetInstanceID(0);
  m_DepthNormalsTexture.SetInstanceID(0);
}
