// The lighting showcases: a white wall behind a box and a ball, all of the built-in lit shader,
// under a directional sun that casts hard shadows and a point lamp, with a black flat ambient,
// so every lit pixel is the albedo times the lights' diffuse terms. The orthographic camera sees
// 40 pixels per unit at 320 x 240. "lighting" draws it forward; "deferred" through two perspective
// cameras of the deferred rendering paths.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

/// The lit scene; without cameras of the caller's the orthographic one draws it forward.
bool BuildLitScene(Scene& scene, bool withOrthographicCamera) {
  auto* settings = scene.AddAsset<RenderSettings>(kRenderSettingsClassID);
  settings->m_AmbientMode = kAmbientFlat;
  settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
  settings->m_AmbientEquatorColor = ColorRGBAf(0, 0, 0, 1);
  settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
  Material* white = scene.ColorMaterial("Lit.shader", ColorRGBAf(1, 1, 1, 1));
  if (!white) return false;
  // The albedo texture is a white texel of the scene's own, so the albedo is exactly white.
  auto* texel = scene.AddAsset<Texture2D>(kTexture2DClassID);
  texel->SetName("White");
  if (!texel->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  const ColorRGBA32 opaqueWhite(255, 255, 255, 255);
  texel->SetPixels32(0, &opaqueWhite, 1);
  white->GetSavedProperties().texEnvs[GetShaderPropertyId("_MainTex")].texture = texel->GetInstanceID();
  if (withOrthographicCamera) scene.AddOrthographicCamera(0, 2, 3, kShowcaseSky);

  // The wall's face towards the camera is at z = 1; the box and the ball stand 2 units before it.
  scene.AddDrawn("Wall", scene.Cube(), white, Vector3f(0, 2, 1.5f), Vector3f(8, 6, 1));
  scene.AddDrawn("Box", scene.Cube(), white, Vector3f(-2, 3, -1));
  scene.AddDrawn("Ball", scene.Sphere(), white, Vector3f(1, 3, -1));

  // The sun shines along (0, -0.6, 0.8): faces towards the camera get 0.8 of its colour.
  GameObject* sun = scene.AddObject("Sun", {"Light"}, Vector3f(0, 5, -5));
  Quaternionf facing;
  if (!LookRotationToQuaternion(Vector3f(0, -0.6f, 0.8f), Vector3f(0, 0.8f, 0.6f), facing)) return false;
  sun->GetTransform()->SetLocalRotation(facing);
  auto* sunLight = ComponentOf<Light>(*sun, kLightClassID);
  sunLight->SetType(kLightDirectional);
  sunLight->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
  sunLight->SetIntensity(1);
  sunLight->SetShadowType(1);
  // A blue lamp of range 4 before the wall's lower right, drawn per pixel.
  GameObject* lamp = scene.AddObject("Lamp", {"Light"}, Vector3f(2.5f, 0.5f, -0.5f));
  auto* lampLight = ComponentOf<Light>(*lamp, kLightClassID);
  lampLight->SetType(kLightPoint);
  lampLight->SetColor(ColorRGBAf(0, 0, 1, 1));
  lampLight->SetIntensity(1);
  lampLight->SetRange(4);
  lampLight->SetRenderMode(kLightRenderImportant);
  return true;
}

}  // namespace

bool BuildLighting(Scene& scene) { return BuildLitScene(scene, true); }

// The deferred paths take perspective cameras only: the left half of the view is drawn by a
// camera of path 2 (the light pre-pass), the right half by one of path 3 (deferred shading,
// which the player's device capabilities turn into forward rendering).
bool BuildDeferred(Scene& scene) {
  if (!BuildLitScene(scene, false)) return false;
  const float left[4] = {0, 0, 0.5f, 1}, right[4] = {0.5f, 0, 0.5f, 1};
  scene.AddPerspectiveCamera(0, 2, 40, kShowcaseSky, kRenderingPathDeferredLighting, left);
  scene.AddPerspectiveCamera(0, 2, 40, kShowcaseSky, kRenderingPathDeferredShading, right);
  return true;
}

}  // namespace showcase
