/*
 * Supplies the depth and normal textures and the frame values that the deferred paths need around
 * their main passes. The functions acquire temporary textures, register them in the loop's
 * built-in target slots and publish them by name in the shared pass context, where later passes
 * read them. The result of CopyDeferredDepth is meant for BindCameraDepthTexture, and the fade
 * vector returned by SetupDeferredFrameValues for SetLightmapFade. Textures returned from here are
 * still acquired, and releasing them is left to the code that receives them or the loop.
 */
#include "Runtime/Rendering/DeferredDepthSteps.h"

#include "Runtime/Camera/Camera.h"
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
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {
constexpr int32_t kFormatARGB32 = 0, kFormatDepth = 1;
constexpr int32_t kBuiltinAmbient = 43, kBuiltinLightmapFade = 44;
// Holds the combine material across calls. When it no longer resolves, CombineDepthNormals creates
// it again.
PPtr<Object> s_CombineMaterial;
}  // namespace

// Each early return hands back the default result with copied false, which makes
// BindCameraDepthTexture fall back to the camera target's own depth. The flag is set only after
// the resolve has been issued.
DeferredDepthCopy CopyDeferredDepth(EngineRenderLoop& loop, RenderTexture* cameraTarget) {
  DeferredDepthCopy out;
  GfxDevice* device = GetMainGfxDevice();
  if (!device || !cameraTarget) return out;
  const RendererType renderer = device->GetRenderer();
  if (renderer != kRendererOpenGLES3 && renderer != kRendererOpenGLCore) return out;
  TemporaryRenderTextureRequest request;
  // The copy uses the camera target's own depth format, so source and destination of the resolve
  // below match.
  request.depthBuffer = cameraTarget->GetDepthFormat();
  request.format = kFormatDepth;
  request.flags = 4;
  request.colorSpace = 1;
  request.name = "Deferred Depth";
  CameraServices& services = GetCameraServices();
  Object* object = services.AcquireTemporaryRenderTexture(request);
  // The cast gives null both for a failed request and for an object of another type. In the second
  // case the object has still been acquired and must be released.
  auto* texture = dynamic_cast<RenderTexture*>(object);
  if (!texture) {
    if (object) services.ReleaseTemporaryRenderTexture(*object);
    return out;
  }
  services.SetTextureFilterMode(*texture, 0);
  // The surfaces must exist before GetDepthSurface is used for the resolve. If creation fails, the
  // texture is released and slot 5 is left as it was.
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
  // The copy takes precedence. Without one, the camera target's own depth texture is used if it
  // has one, and otherwise the id stays invalid and the two names keep their earlier binding.
  if (!copy.copied && cameraTarget && cameraTarget->HasDepthTexture()) id = cameraTarget->GetDepthTextureId();
  if (!id.IsValid()) return;
  // Resolved on first use.
  static const int32_t depthId = FastPropertyName::IdForName("_CameraDepthTexture");
  static const int32_t lastDepthId = FastPropertyName::IdForName("_LastCameraDepthTexture");
  // Both names receive the same texture, so a shader that asks for the last camera depth gets this
  // one too.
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
  // A record is kept when its renderer receives shadows and at least one subshader of its loaded
  // shader has a shadow-caster pass. Records without a node, renderer or loaded shader drop out
  // here.
  if (!allObjects) {
    receivers.reserve(leftover.size() / 4);
    for (const RenderObjectData& record : leftover) {
      if (!record.node || !record.node->renderer || !record.node->renderer->GetReceiveShadows()) continue;
      const Glintform::LoadedShader* loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
      bool caster = false;
      // When nothing is loaded, the conditional yields an empty vector and the loop body never
      // runs. The temporary lives until the loop ends, so the iteration is valid.
      for (const Glintform::SubShader* sub : loaded ? loaded->subShaders : std::vector<Glintform::SubShader*>())
        caster |= sub->shadowCasterPass >= 0;
      if (caster) receivers.push_back(record);
    }
    // Leaves before the render targets are touched, so a call without receivers does not change
    // what is bound.
    if (receivers.empty()) return 0;
  }
  const RenderObjectDataList& list = allObjects ? leftover : receivers;
  RenderSurfaceBase* surface = color->GetColorSurface();
  RenderTexture* textures[1] = {color};
  // Colour comes from one texture and depth from another: the depth pass needs a colour surface
  // bound, but its depth lands in the camera target's buffer.
  RenderTexture::SetActiveSurfaces(1, &surface, cameraTarget->GetDepthSurface(), textures, 0, -1, 0);
  RenderDepthFromList(list, ReplacementDescription(), true, *context);
  return int32_t(list.size());
}

Object* CombineDepthNormals(EngineRenderLoop& loop) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return nullptr;
  // Creation is tried only when the stored pointer does not resolve. A missing shader stores
  // nothing, so the next call looks again.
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
  // The clear also covers failure: if the pass below cannot be set up, the texture keeps this
  // uniform value and is still registered and returned.
  services.ClearTarget(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
  // The pass reads the path's textures from the pass context, where the path bound them.
  PassContext* context = GetSharedPassContext();
  GfxDevice* device = GetMainGfxDevice();
  if (context && device && materials->SetMaterialPass(*material, 0, context->properties)) {
    // The quad needs a unit-square projection, so the device's matrices are held for this scope,
    // keeping the change away from later camera drawing.
    DeviceMatrixState saved(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    DrawUnitQuad();
  }
  loop.SetBuiltinTarget(kBuiltinTargetDepthNormals, texture);
  // Resolved on first use.
  static const int32_t depthNormalsId = FastPropertyName::IdForName("_CameraDepthNormalsTexture");
  static const int32_t lastDepthNormalsId = FastPropertyName::IdForName("_LastCameraDepthNormalsTexture");
  ShaderTextureSource source;
  // Binding needs a texture id and dimension from the services. If they are not available, the two
  // names keep their old binding, yet the texture is still returned.
  if (context && services.GetShaderTextureSource(*texture, source)) {
    context->properties.SetTextureId(depthNormalsId, source.textureId, source.dimension);
    context->properties.SetTextureId(lastDepthNormalsId, source.textureId, source.dimension);
  }
  return texture;
}

// Draws the objects one by one, because each may use another subshader, material and vertex
// layout. A record is skipped when its shader has no subshader in the pre-pass slot, and a pass is
// skipped when its light mode is not the pre-pass base or the material cannot apply it.
Object* RenderBasePassDepth(EngineRenderLoop& loop, const RenderObjectDataList& opaque) {
  PassContext* context = GetSharedPassContext();
  GfxDevice* device = GetMainGfxDevice();
  if (!context || !device) return nullptr;
  TemporaryRenderTextureRequest request;
  request.depthBuffer = 2;
  request.format = kFormatDepth;
  request.colorSpace = 1;
  request.name = "Deferred BasePassDepth";
  CameraServices& services = GetCameraServices();
  Object* object = services.AcquireTemporaryRenderTexture(request);
  auto* texture = dynamic_cast<RenderTexture*>(object);
  if (!texture) {
    if (object) services.ReleaseTemporaryRenderTexture(*object);
    return nullptr;
  }
  services.SetTextureFilterMode(*texture, 0);
  texture->Create();
  // The texture must be active before the clear and the draws, since both go to whatever target is
  // bound.
  services.SetActiveRenderTexture(texture, 0, -1);
  loop.SetBuiltinTarget(kBuiltinTargetBasePassDepth, texture);
  services.ClearTarget(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
  device->SetViewMatrix(loop.worldToCamera);
  constexpr int32_t kPrePassSubShaderSlot = 3;
  constexpr int32_t kTransformMirroredBit = 4;
  for (const RenderObjectData& record : opaque) {
    const Glintform::LoadedShader* loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
    // The slot holds an index into subShaders, with a negative value for none. The check below
    // also rejects an index past the end before it is used.
    const int32_t index = loaded ? loaded->renderPathSubShaders[kPrePassSubShaderSlot] : -1;
    if (index < 0 || index >= int32_t(loaded->subShaders.size()) || !record.node || !record.material) continue;
    const VisibleNode& node = *record.node;
    ApplyLodFade(*device, *context, node.lodFade);
    // Tells the device whether the transform is mirrored, which reverses triangle winding. A
    // transformType of 5 has bit 4 set and counts as mirrored, while 3 does not.
    SetWorldTransformSign(*device, (node.transform.transformType & kTransformMirroredBit) != 0);
    for (Glintform::Pass* pass : loaded->subShaders[size_t(index)]->passes) {
      if (pass->lightMode != kLightModePrePassBase) continue;
      const ChannelBindings* bindings = record.material->ApplyPass(*pass, *context);
      if (!bindings) continue;
      device->SetWorldMatrixWithScaleSign(node.transform.worldMatrix, node.transform.transformType);
      // The vertex inputs come from the bindings that ApplyPass returned, so the pass has to be
      // applied before the renderer draws.
      node.renderer->Render(record.subsetIndex, VertexInputsForBindings(*bindings));
    }
  }
  return texture;
}

Vector4f ComputeDeferredAmbient(const Vector4f& sky, bool linearColorSpace) {
  // In gamma space the colour passes through unchanged. In linear space only r, g and b are
  // converted, because alpha is not a colour intensity.
  if (!linearColorSpace) return sky;
  return Vector4f(GammaToLinear(sky.x), GammaToLinear(sky.y), GammaToLinear(sky.z), sky.w);
}

// The shadow distance and split are filled in first, since the fade vector is computed from them.
// The ambient value is written to the device here, but the fade is only returned and takes effect
// when the caller passes it to SetLightmapFade.
Vector4f SetupDeferredFrameValues(Camera& camera, GfxDevice& device) {
  float shadowDistance = 0.0f, shadowSplit = 0.0f;
  Shadows::GetCameraShadowParams(camera, shadowDistance, shadowSplit);
  const Vector4f fade = Shadows::GetShadowFadeParams(camera.GetFar(), 1.0f, shadowDistance, shadowSplit);
  // Starts at zero, so the ambient is black when the services write no colour.
  float sky[4] = {0, 0, 0, 0};
  GetCameraServices().GetAmbientSkyColorScaled(sky);
  device.GetBuiltinParamValues().SetVectorParam(
      kBuiltinAmbient,
      ComputeDeferredAmbient(Vector4f(sky[0], sky[1], sky[2], sky[3]), GetActiveColorSpace() == kLinearColorSpace));
  return fade;
}

// DeferredLighting::RenderLight writes the same slot, 44, for each of its passes. A value set here
// therefore does not survive the drawing of lights, and passes that need it afterwards must have
// it set again.
void SetLightmapFade(GfxDevice& device, const Vector4f& fade) {
  device.GetBuiltinParamValues().SetVectorParam(kBuiltinLightmapFade, fade);
}
