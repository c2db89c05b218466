#pragma once
// The per-scene render settings (class 104, manager slot 24): fog, ambient lighting, the
// skybox material, halo and flare strengths, the default reflection, the spot-light cookie and
// the sun. Applying them writes the fog and ambient built-in vectors, the fog keywords and the
// working ambient probe the forward path copies into every object's light block.
//
// It answers the camera services' CameraRenderSettingsQuery (skybox, fog factor, fog switch,
// ambient, skybox drawing, ambient sky colour, spot cookie) and sets the global textures
// "_LightTextureB0" and "_HaloFalloff", the built-in "Soft.psd" spot cookie and the default
// reflection. The light's m_Flare reaches only a Flare (Runtime/Rendering/Flare.h): lens flares of
// lights live in the flare manager, made on first use and freed by engine clean-up after the
// objects.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Light;

inline constexpr char kRenderSettingsMaterialPPtr[] = "PPtr<Material>";
inline constexpr char kRenderSettingsTexture2DPPtr[] = "PPtr<Texture2D>";
inline constexpr char kRenderSettingsCubemapPPtr[] = "PPtr<Cubemap>";
inline constexpr char kRenderSettingsLightPPtr[] = "PPtr<Light>";

enum FogMode : int32_t { kFogDisabled = 0, kFogLinear = 1, kFogExp = 2, kFogExp2 = 3 };
enum AmbientMode : int32_t { kAmbientSkybox = 0, kAmbientTrilight = 1, kAmbientFlat = 3, kAmbientCustom = 4 };

class RenderSettings : public LevelGameManager {
  VELTO_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)

 public:
  RenderSettings(MemoryLabel label, ObjectCreationMode mode);
  ~RenderSettings() override;

  void ResetToDefaults() override;
  void CheckConsistency() override;
  void OnLoadComplete(int32_t mode) override;

  /// Pushes every setting into the global rendering state.
  void ApplySettings();
  void UpdateAmbientProbe();
  void ApplyFogShaderValues();
  /// "_HaloFalloff": the halo texture, else the built-in one.
  void ApplyHaloTexture();
  /// Switches fog and rewrites the fog values (the deferred path turns it off around its
  /// forward leftovers).
  void SetUseFog(bool fog);
  bool GetUseFog() const { return m_Fog; }
  /// 0 without fog, else 1 - exp(-(density x distance)^2), whatever the mode.
  float ComputeFogFactorExp2(float distance) const;
  /// The built-in ambient vectors.
  void ComputeAmbientColors() const;
  ColorRGBAf GetLightModelAmbient() const;
  ColorRGBAf GetAmbientSkyColorScaled() const;
  /// The sun, or the brightest directional light when none is set.
  Light* GetSun() const;
  Object* GetSpotCookie() const { return m_SpotCookie.Dereference(); }
  int32_t GetSkyboxMaterialID() const { return m_SkyboxMaterial.GetInstanceID(); }
  const SphericalHarmonicsL2& GetAmbientProbe() const { return m_WorkingAmbientProbe; }
  float GetHaloStrength() const { return m_HaloStrength; }
  float GetFlareStrength() const { return m_FlareStrength; }
  float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
  int32_t GetReflectionBounces() const { return m_ReflectionBounces; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

  ColorRGBAf m_AmbientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
  ColorRGBAf m_AmbientEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
  ColorRGBAf m_AmbientGroundColor{0.047f, 0.043f, 0.035f, 1.0f};
  SphericalHarmonicsL2 m_AmbientProbe;
  float m_AmbientIntensity = 1.0f;
  int32_t m_AmbientMode = kAmbientSkybox;
  SphericalHarmonicsL2 m_WorkingAmbientProbe;
  float m_HaloStrength = 0.5f;
  float m_FlareStrength = 1.0f;
  float m_FlareFadeSpeed = 3.0f;
  bool m_Fog = false;
  int32_t m_FogMode = kFogExp2;
  ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float m_LinearFogStart = 0.0f;
  float m_LinearFogEnd = 300.0f;
  float m_FogDensity = 0.01f;
  PPtrByClassID<-1, kRenderSettingsTexture2DPPtr> m_SpotCookie;
  PPtrByClassID<-1, kRenderSettingsTexture2DPPtr> m_HaloTexture;
  PPtrByClassID<-1, kRenderSettingsMaterialPPtr> m_SkyboxMaterial;
  float m_ReflectionIntensity = 1.0f;
  int32_t m_DefaultReflectionMode = 0;
  int32_t m_DefaultReflectionResolution = 128;
  int32_t m_ReflectionBounces = 1;
  PPtrByClassID<-1, kRenderSettingsCubemapPPtr> m_CustomReflection;
  PPtrByClassID<-1, kRenderSettingsCubemapPPtr> m_GeneratedSkyboxReflection;
  PPtrByClassID<-1, kRenderSettingsLightPPtr> m_Sun;
};

/// The active scene's render settings (slot 24), or null.
RenderSettings* GetRenderSettings();
void RegisterRenderSettingsClasses();
