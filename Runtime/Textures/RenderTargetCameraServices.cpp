#include "Runtime/Textures/RenderTargetCameraServices.h"

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace {
// The hide flags of the built-in effects' materials: hidden, never saved.
constexpr int32_t kHideAndDontSave = 61;
}  // namespace

RenderTargetCameraServices& GetRenderTargetCameraServices() {
  static RenderTargetCameraServices services;
  return services;
}

void RenderTargetCameraServices::GetRenderTextureSize(Object& texture, int32_t& width, int32_t& height) {
  // Any texture answers (a cubemap render asks its cubemap's face size).
  const Texture* t = dynamic_cast<Texture*>(&texture);
  width = t ? t->GetDataWidth() : 0;
  height = t ? t->GetDataHeight() : 0;
}

void RenderTargetCameraServices::ReleaseRenderTexture(Object& texture) {
  if (RenderTexture* rt = dynamic_cast<RenderTexture*>(&texture)) rt->Release();
}

bool RenderTargetCameraServices::IsRenderTextureFormatSupported(int32_t format) {
  return format >= 0 && format <= kRTFormatLast && GetGpuCapabilities().renderTextureFormatSupport[format] != 0;
}

bool RenderTargetCameraServices::GetShaderTextureSource(Object& texture, ShaderTextureSource& source) {
  return FillShaderTextureSource(texture, source);
}

Object* RenderTargetCameraServices::AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& request) {
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  RenderTexture* texture = pool ? pool->Acquire(request.width, request.height, request.depthBuffer, request.format,
                                                request.flags, request.colorSpace, request.antiAliasing)
                                : nullptr;
  if (texture && request.name && request.name[0]) texture->SetName(request.name);
  return texture;
}

void RenderTargetCameraServices::ReleaseTemporaryRenderTexture(Object& texture) {
  // After the pool is gone (shutdown) there is nothing to give back to.
  if (TempRenderTexturePool* pool = GetTemporaryRenderTexturePool())
    pool->Release(dynamic_cast<RenderTexture*>(&texture));
}

void RenderTargetCameraServices::SetActiveRenderTexture(Object* texture, int32_t mip, int32_t face) {
  RenderTexture::SetActive(dynamic_cast<RenderTexture*>(texture), mip, face);
}

Object* RenderTargetCameraServices::GetActiveRenderTexture() { return RenderTexture::GetActive(0); }

void RenderTargetCameraServices::SetTextureFilterMode(Object& texture, int32_t mode) {
  if (Texture* t = dynamic_cast<Texture*>(&texture)) t->SetFilterMode(mode);
}

void RenderTargetCameraServices::ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil) {
  // A viewport smaller than the target is cleared with the clear shader's quad on devices
  // whose clears ignore it.
  GraphicsHelperClear(bits, color, depth, stencil, nullptr);
}

void RenderTargetCameraServices::BlitToTarget(Object* source, Object* destination, int32_t face) {
  GfxDevice* device = GetMainGfxDevice();
  auto* target = dynamic_cast<RenderTexture*>(destination);
  if (!device) return;
  if (!source) {
    if (target) target->CopyFromCurrentTarget(0, 0, target->GetWidth(), target->GetHeight());
    return;
  }
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return;
  Object* material = m_BlitMaterial ? InstanceIDToObjectIfLive(m_BlitMaterial) : nullptr;
  if (!material) {
    Object* shader = materials->FindShader("Hidden/BlitCopy");
    material = shader ? materials->CreateMaterial(*shader) : nullptr;
    if (!material) return;
    material->SetHideFlags(kHideAndDontSave);
    m_BlitMaterial = material->GetInstanceID();
  }
  static const int32_t mainTex = FastPropertyName::IdForName("_MainTex");
  RenderTexture::SetActive(target, 0, face);
  materials->SetMaterialTexture(*material, mainTex, source);
  {
    DeviceMatrixState saved(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    const int32_t passes = materials->GetMaterialPassCount(*material);
    for (int32_t pass = 0; pass < passes; ++pass)
      if (materials->SetMaterialPass(*material, pass, GetGlobalShaderProperties()))
        DrawTexturedQuad(*device, nullptr, false, 1.0f, 1.0f);
  }
  materials->SetMaterialTexture(*material, mainTex, nullptr);
}

void RenderTargetCameraServices::GetRenderTextureInfo(Object& texture, int32_t& dimension, int32_t& format,
                                                      int32_t& antiAliasing) {
  const RenderTexture* rt = dynamic_cast<RenderTexture*>(&texture);
  dimension = rt ? rt->GetDimension() : kTextureDimension2D;
  format = rt ? rt->GetColorFormat() : 0;
  antiAliasing = rt ? rt->GetAntiAliasing() : 1;
}

void RenderTargetCameraServices::GetCubemapTextureInfo(Object& cubemap, bool& readable, int32_t& format) {
  const Cubemap* cube = dynamic_cast<Cubemap*>(&cubemap);
  readable = cube && cube->IsReadable();
  format = cube ? cube->GetTextureFormat() : -1;
}

void RenderTargetCameraServices::ReadPixelsIntoCubemapFace(Object& cubemap, int32_t face, int32_t size, bool flipped) {
  if (Cubemap* cube = dynamic_cast<Cubemap*>(&cubemap)) cube->ReadPixels(face, 0, 0, size, size, 0, 0, flipped, false);
}

void RenderTargetCameraServices::ApplyCubemap(Object& cubemap, int32_t colorSpace) {
  if (Cubemap* cube = dynamic_cast<Cubemap*>(&cubemap)) {
    cube->SetColorSpace(colorSpace);
    cube->ApplyFromScript(false, false);
  }
}
