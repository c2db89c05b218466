#include "Runtime/Rendering/DeferredDepthSteps.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {
constexpr int32_t kFormatARGB32 = 0, kFormatDepth = 1;
PPtr<Object> s_CombineMaterial;
}  // namespace

DeferredDepthCopy CopyDeferredDepth(EngineRenderLoop& loop, RenderTexture* cameraTarget) {
  DeferredDepthCopy out;
  GfxDevice* device = GetMainGfxDevice();
  if (!device || !cameraTarget) return out;
  const RendererType renderer = device->GetRenderer();
  if (renderer != kRendererOpenGLES3 && renderer != kRendererOpenGLCore) return out;
  TemporaryRenderTextureRequest request;
  request.depthBuffer = cameraTarget->GetDepthFormat();
  request.format = kFormatDepth;
  request.flags = 4;
  request.colorSpace = 1;
  request.name = "Deferred Depth";
  CameraServices& services = GetCameraServices();
  Object* object = services.AcquireTemporaryRenderTexture(request);
  auto* texture = dynamic_cast<RenderTexture*>(object);
  if (!texture) {
    if (object) services.ReleaseTemporaryRenderTexture(*object);
    return out;
  }
  services.SetTextureFilterMode(*texture, 0);
  if (!texture->Create()) {
    services.ReleaseTemporaryRenderTexture(*texture);
    return out;
  }
  loop.SetBuiltinTarget(kBuiltinTargetDeferredDepth, texture);
  device->ResolveDepthIntoTexture(cameraTarget->GetDepthSurface(), texture->GetDepthSurface());
  out.texture = texture;
  out.textureId = texture->GetTextureId();
  out.copied = true;
  return out;
}

void BindCameraDepthTexture(const DeferredDepthCopy& copy, RenderTexture* cameraTarget) {
  PassContext* context = GetSharedPassContext();
  if (!context || !GetGpuCapabilities().hasDepthTextures) return;
  TextureID id = copy.textureId;
  if (!copy.copied && cameraTarget && cameraTarget->HasDepthTexture()) id = cameraTarget->GetDepthTextureId();
  if (!id.IsValid()) return;
  // Resolved on first use.
  static const int32_t depthId = FastPropertyName::IdForName("_CameraDepthTexture");
  static const int32_t lastDepthId = FastPropertyName::IdForName("_LastCameraDepthTexture");
  context->properties.SetTextureId(depthId, id.m_ID, kShaderTexDim2D);
  context->properties.SetTextureId(lastDepthId, id.m_ID, kShaderTexDim2D);
}

int32_t RenderLeftoverDepth(RenderTexture* cameraTarget, const RenderObjectDataList& leftover, Object* colorTarget,
                            bool allObjects) {
  PassContext* context = GetSharedPassContext();
  GfxDevice* device = GetMainGfxDevice();
  auto* color = dynamic_cast<RenderTexture*>(colorTarget);
  if (leftover.empty() || !context || !device || !cameraTarget || !color) return 0;
  RenderObjectDataList receivers(kMemDynamicArray);
  if (!allObjects) {
    receivers.reserve(leftover.size() / 4);
    for (const RenderObjectData& record : leftover) {
      if (!record.node || !record.node->renderer || !record.node->renderer->GetReceiveShadows()) continue;
      const Glintform::LoadedShader* loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
      bool caster = false;
      for (const Glintform::SubShader* sub : loaded ? loaded->subShaders : std::vector<Glintform::SubShader*>())
        caster |= sub->shadowCasterPass >= 0;
      if (caster) receivers.push_back(record);
    }
    if (receivers.empty()) return 0;
  }
  const RenderObjectDataList& list = allObjects ? leftover : receivers;
  RenderSurfaceBase* surface = color->GetColorSurface();
  RenderTexture* textures[1] = {color};
  RenderTexture::SetActiveSurfaces(1, &surface, cameraTarget->GetDepthSurface(), textures, 0, -1, 0);
  RenderDepthFromList(list, ReplacementDescription(), true, *context);
  return int32_t(list.size());
}

Object* CombineDepthNormals(EngineRenderLoop& loop) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return nullptr;
  Object* material = s_CombineMaterial.Dereference();
  if (!material) {
    Object* shader = materials->FindShader("Hidden/Internal-CombineDepthNormals");
    if (!shader) return nullptr;
    material = materials->CreateMaterial(*shader);
    if (!material) return nullptr;
    material->SetHideFlags(kEngineSupportObjectHideFlags);
    s_CombineMaterial = material;
  }
  TemporaryRenderTextureRequest request;
  request.format = kFormatARGB32;
  request.colorSpace = 1;
  request.name = "Camera DepthNormals";
  CameraServices& services = GetCameraServices();
  Object* texture = services.AcquireTemporaryRenderTexture(request);
  if (!texture) return nullptr;
  services.SetTextureFilterMode(*texture, 0);
  services.SetActiveRenderTexture(texture, 0, -1);
  services.ClearTarget(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
  // The pass reads the path's textures from the pass context, where the path bound them.
  PassContext* context = GetSharedPassContext();
  GfxDevice* device = GetMainGfxDevice();
  if (context && device && materials->SetMaterialPass(*material, 0, context->properties)) {
    DeviceMatrixState saved(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    DrawUnitQuad();
  }
  loop.SetBuiltinTarget(kBuiltinTargetDepthNormals, texture);
  // Resolved on first use.
  static const int32_t depthNormalsId = FastPropertyName::IdForName("_CameraDepthNormalsTexture");
  static const int32_t lastDepthNormalsId = FastPropertyName::IdForName("_LastCameraDepthNormalsTexture");
  ShaderTextureSource source;
  if (context && services.GetShaderTextureSource(*texture, source)) {
    context->properties.SetTextureId(depthNormalsId, source.textureId, source.dimension);
    context->properties.SetTextureId(lastDepthNormalsId, source.textureId, source.dimension);
  }
  return texture;
}
