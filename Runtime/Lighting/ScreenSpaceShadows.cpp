/*
 * Draws one full-screen quad that turns a directional light's shadow map into a screen-space
 * texture, using a hidden material that is found or made on demand. The keyword set is switched
 * twice: to the collect variant before the pass is set, and to the receivers' variant after the
 * quad is drawn. The light's own command buffers run around the draw, the first group with the
 * cleared texture as target. A missing device, material or pass skips the quad, but the keywords,
 * command buffers and map release still go ahead.
 */
#include "Runtime/Lighting/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Lighting/ShadowSetup.h"

namespace {

// Kept for the process's life once made (hidden, never saved).
PPtr<Material> s_CollectMaterial;

/// The index of the active subshader's pass tagged "ShadowmapFilter" = "PCF_5x5" (-1 none).
int32_t FindFilterPass(const Material& material) {
  // A missing shader, one that is not loaded and one without subshaders all give -1, which
  // ChooseCollectPass turns into pass 0.
  const Shader* shader = material.GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  if (!loaded || loaded->subShaders.empty()) return -1;
  static const int32_t s_FilterTag = GetShaderTagID("ShadowmapFilter");
  static const int32_t s_PCF5x5 = GetShaderTagID("PCF_5x5");
  const Glintform::SubShader& subShader = loaded->GetActiveSubShader();
  // The first pass with the tag wins if several carry it.
  for (size_t i = 0; i < subShader.passes.size(); ++i) {
    const auto it = subShader.passes[i]->tags.find(s_FilterTag);
    if (it != subShader.passes[i]->tags.end() && it->second == s_PCF5x5) return int32_t(i);
  }
  return -1;
}

}  // namespace

namespace Shadows {

// Type 2 at level 30 with filter pass 1 gives 1; level 25, or a filter pass of -1, gives 0.
int32_t ChooseCollectPass(int32_t shadowType, bool useScreenSpaceShadows, int32_t shaderLevel, int32_t filterPass) {
  if (shadowType == 2 && useScreenSpaceShadows && shaderLevel >= 30 && filterPass >= 1) return filterPass;
  return 0;
}

Object* GetCollectShadowsMaterial() {
  Material* material = s_CollectMaterial.Dereference();
  if (material && material->GetShader()) return material;
  // A failed lookup is not remembered, so a later call succeeds once the shader is there.
  Shader* shader = Shader::FindByName("Hidden/Internal-PrePassCollectShadows", nullptr, false);
  if (!shader || !shader->IsSupported()) return nullptr;
  // A material whose shader went (unloaded resources) takes the one found now.
  if (material) {
    material->SetShader(shader);
    return material;
  }
  material = Material::CreateFromShader(shader, kEngineSupportObjectHideFlags);
  s_CollectMaterial = PPtr<Material>(material);
  return material;
}

Object* RenderScreenSpaceShadowMap(Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType,
                                   PassContext& context, const ShadowSetupSettings& settings,
                                   const GpuCapabilities& caps) {
  auto* material = static_cast<Material*>(GetCollectShadowsMaterial());
  // The collect pass reads the map with the plain depth variant.
  SetKeywordFlags(context.keywords, kLightDirectional, shadowType, false, false, settings, caps);

  CameraServices& services = GetCameraServices();
  TemporaryRenderTextureRequest request;
  request.name = "Screenspace ShadowMap";
  Object* result = services.AcquireTemporaryRenderTexture(request);
  // Without a texture the pass still runs, against the target the activation falls back to.
  services.SetActiveRenderTexture(result, 0, -1);
  // Clearing to 1 gives the texture a defined content even when no collect pass can be drawn.
  services.ClearTarget(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);

  CommandBufferEventLists* lightBuffers = light.lightData ? light.lightData->commandBuffers : nullptr;
  if (lightBuffers) ExecuteCommandBuffersForEvent(*lightBuffers, 2, context);

  GfxDevice* device = GetMainGfxDevice();
  if (device && material) {
    DeviceMatrixState saved(*device);
    // Positions from 0 to 1 now span the target, so the corner values below serve as both position
    // and texture coordinate; their depth of 0.1 lies inside the -1 to 100 range.
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    static const int32_t s_ShadowMapTextureId = FastPropertyName::IdForName("_ShadowMapTexture");
    // Set before the pass is applied, so that the pass picks up this light's map; ID 0 stands for
    // no map.
    material->SetTexture(s_ShadowMapTextureId, shadowMap ? shadowMap->GetInstanceID() : 0);
    const int32_t pass = ChooseCollectPass(shadowType, UseScreenSpaceShadows(settings, caps), caps.shaderLevel,
                                           FindFilterPass(*material));
    if (material->SetPassOfActiveSubShader(pass, context)) {
      // The normals carry each corner's camera-space ray to the far plane (z forward).
      const Transform* transform = camera.GetTransform();
      // Leaving the scale out keeps a scaled camera object from stretching the rays.
      const Matrix4x4f worldToCamera = transform ? transform->GetWorldToLocalNoScale() : Matrix4x4f::identity;
      const float far = camera.GetFar();
      // The corners go round the square, as a quad needs; a crosswise order would fold it.
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      device->BeginImmediateGeometry(kPrimitiveQuads);
      for (const auto& corner : corners) {
        // The corner is unprojected at far depth and brought into camera space, and the rasteriser
        // blends the four rays across the quad. With a square 90 degree view and far at 100,
        // corner (1, 1) gets (100, 100, 100) and corner (0, 0) gets (-100, -100, 100).
        const Vector3f ray =
            worldToCamera.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device->SetImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        device->SetImmediateNormal(ray.x, ray.y, ray.z);
        device->AddImmediateVertex(corner[0], corner[1], 0.1f);
      }
      device->EndImmediateGeometry();
    }
  }
  // A stereo camera reads the map again for its other eye.
  if (shadowMap && !camera.GetStereoEnabled()) services.ReleaseTemporaryRenderTexture(*shadowMap);
  // Follows the draw, which needed the plain variant, and precedes the event 3 buffers, which
  // therefore run with the receivers' keywords.
  SetKeywordFlags(context.keywords, kLightDirectional, shadowType, true, true, settings, caps);
  if (lightBuffers) ExecuteCommandBuffersForEvent(*lightBuffers, 3, context);
  return result;
}

}  // namespace Shadows
