/*
 * Holds a scene's fog, ambient, halo, cookie and reflection settings and pushes them into state
 * shared by all rendering: built-in shader vectors, global textures, fog keywords, the lights and
 * the reflection probe manager. ApplySettings is the full push, run after a load and on a change
 * of active scene, while SetUseFog refreshes just the fog. Cameras reach the active settings
 * through a table of query functions, which fall back to neutral answers when there are none.
 * Transfer stores the fields and upgrades data of earlier versions.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

// Built-in vectors and keywords written here.
constexpr int32_t kLightModelAmbient = 33;
constexpr int32_t kFogStart = 79;
constexpr int32_t kFogEnd = 80;
constexpr int32_t kFogDensity = 81;
constexpr int32_t kFogColor = 82;
constexpr int32_t kFogParams = 83;
constexpr int32_t kAmbientSky = 94;
constexpr int32_t kAmbientEquator = 95;
constexpr int32_t kAmbientGround = 96;
constexpr int32_t kKeywordFogLinear = 20;
constexpr int32_t kKeywordFogExp = 21;
constexpr int32_t kKeywordFogExp2 = 22;

// Converts to linear whatever the active colour space is, unlike ActiveSpaceColor, because the
// ambient probe is built from these values. The scale is applied before the conversion, so
// doubling it does not simply double the result.
Vector3f LinearRGB(const ColorRGBAf& c, float scale) {
  return Vector3f(GammaToLinear(c.r * scale), GammaToLinear(c.g * scale), GammaToLinear(c.b * scale));
}

/// r, g, b scaled (and linearised in linear rendering), alpha scaled.
Vector4f ActiveSpaceColor(const ColorRGBAf& c, float scale) {
  Vector4f v(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
  if (GetActiveColorSpace() == kLinearColorSpace) {
    v.x = GammaToLinear(v.x);
    v.y = GammaToLinear(v.y);
    v.z = GammaToLinear(v.z);
  }
  return v;
}

// ResetToDefaults looks this name up for its id, and ApplySettings loads the texture by the same
// name.
constexpr char kSoftCookieName[] = "Soft.psd";

/// Binds the texture (none for null) as a global texture of the shared pass context.
void SetGlobalTexture(const char* name, Object* texture) {
  PassContext* context = GetSharedPassContext();
  if (!context) return;
  const int32_t id = FastPropertyName::IdForName(name);
  // A texture that cannot fill a source is handled like null, so the name does not keep the
  // texture bound before it.
  ShaderTextureSource source;
  if (texture && FillShaderTextureSource(*texture, source)) {
    context->properties.SetTexture(id, &source);
  } else {
    context->properties.SetTexture(id, nullptr);
  }
}

// Null while there is no main device; callers test for it and skip their writes.
BuiltinShaderParamValues* DeviceValues() {
  GfxDevice* device = GetMainGfxDevice();
  return device ? &device->GetBuiltinParamValues() : nullptr;
}

// The shader globals are shared between scenes, so the newly active scene's settings have to
// overwrite those of the former one. The settings come from the manager slot, not from the
// arguments.
void OnActiveSceneChanged(RuntimeScene*, RuntimeScene*) {
  if (RenderSettings* settings = GetRenderSettings()) settings->ApplySettings();
}

// What the cameras and the render loop ask of the active scene's settings.
int32_t QuerySkybox() {
  RenderSettings* settings = GetRenderSettings();
  return settings ? settings->GetSkyboxMaterialID() : 0;
}
float QueryFogFactor(float distance) {
  RenderSettings* settings = GetRenderSettings();
  return settings ? settings->ComputeFogFactorExp2(distance) : 0.0f;
}
bool QueryUseFog() {
  RenderSettings* settings = GetRenderSettings();
  return settings && settings->GetUseFog();
}
void QuerySetUseFog(bool fog) {
  if (RenderSettings* settings = GetRenderSettings()) settings->SetUseFog(fog);
}
// Refreshes the ambient shader vectors before handing out the probe. The caller's buffer must hold
// 27 floats, nine coefficients for each of three colour channels; it is left untouched when the
// answer is false.
bool QueryAmbient(float* sh) {
  RenderSettings* settings = GetRenderSettings();
  if (!settings) return false;
  settings->ComputeAmbientColors();
  std::copy(settings->GetAmbientProbe().sh, settings->GetAmbientProbe().sh + 27, sh);
  return true;
}
void QueryDrawSkybox(int32_t material, Camera& camera, ShaderPropertySheet& globals) {
  RenderSkybox(PPtr<Object>(material).Dereference(), camera, globals);
}
bool QueryAmbientSkyColorScaled(float* rgba) {
  RenderSettings* settings = GetRenderSettings();
  if (!settings) return false;
  const ColorRGBAf c = settings->GetAmbientSkyColorScaled();
  rgba[0] = c.r, rgba[1] = c.g, rgba[2] = c.b, rgba[3] = c.a;
  return true;
}
int32_t QuerySpotCookie() {
  RenderSettings* settings = GetRenderSettings();
  Object* cookie = settings ? settings->GetSpotCookie() : nullptr;
  return cookie ? cookie->GetInstanceID() : 0;
}
// The entries are matched to the table's members by position, so their order must follow
// CameraRenderSettingsQuery. The cameras receive the address, which is why the table has static
// lifetime.
const CameraRenderSettingsQuery kQuery = {&QuerySkybox,
                                          &QueryFogFactor,
                                          &QueryUseFog,
                                          &QuerySetUseFog,
                                          &QueryAmbient,
                                          &QueryDrawSkybox,
                                          &QueryAmbientSkyColorScaled,
                                          &QuerySpotCookie};

}  // namespace

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  // ResetToDefaults does not touch the two probes, so they get their starting value here.
  m_AmbientProbe.SetZero();
  m_WorkingAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() = default;

void RenderSettings::InitializeClass() {
  // The second names are the ones Transfer reads, so data saved under the first names still
  // reaches its fields.
  RegisterRenamedSerializedField("RenderSettings", "m_Ambient", "m_AmbientLight");
  RegisterRenamedSerializedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
  // The light manager comes first because ApplySettings, which the callback can trigger, walks its
  // lights.
  InitializeLightManager();
  GetEngineEventCallbacks().activeSceneChanged.Register(&OnActiveSceneChanged);
  SetCameraRenderSettingsQuery(&kQuery);
}

// Undoes InitializeClass in reverse, so neither the query table nor the scene callback can lead
// into the settings once the light manager is gone.
void RenderSettings::CleanupClass() {
  SetCameraRenderSettingsQuery(nullptr);
  GetEngineEventCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
  CleanupLightManager();
}

// Starts with skybox ambient and with fog off. The skybox material, the sun, the generated
// reflection and the ambient probes are not reset here.
void RenderSettings::ResetToDefaults() {
  Super::ResetToDefaults();
  m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
  m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
  m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
  m_AmbientIntensity = 1.0f;
  m_AmbientMode = kAmbientSkybox;
  m_HaloStrength = 0.5f;
  m_FlareStrength = 1.0f;
  m_FlareFadeSpeed = 3.0f;
  m_Fog = false;
  m_FogMode = kFogExp2;
  m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
  m_LinearFogStart = 0.0f;
  m_LinearFogEnd = 300.0f;
  m_FogDensity = 0.01f;
  // The built-in soft cookie, by instance id without loading it.
  const BuiltinResourceTable* resources = GetBuiltinResourceTable();
  // Without a resource table the id is 0, and ApplySettings tries again when it finds no cookie.
  m_SpotCookie.SetInstanceID(resources ? resources->GetResourceInstanceID(kTexture2DClassID, kSoftCookieName) : 0);
  m_HaloTexture.SetInstanceID(0);
  m_ReflectionIntensity = 1.0f;
  m_DefaultReflectionMode = 0;
  m_DefaultReflectionResolution = 128;
  m_ReflectionBounces = 1;
  m_CustomReflection.SetInstanceID(0);
}

// Brings loaded or edited values into the ranges the rest of the code expects.
void RenderSettings::CheckConsistency() {
  Super::CheckConsistency();
  m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
  m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
  if (m_DefaultReflectionResolution <= 2) m_DefaultReflectionResolution = 2;
  // Keeps the linear fog range from running backwards: start 50 with end 10 becomes end 50.01.
  // Equal values pass and are caught by the division guard in ApplyFogShaderValues.
  if (m_LinearFogEnd < m_LinearFogStart) m_LinearFogEnd = m_LinearFogStart + 0.01f;
  m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Several settings objects can be loaded, but just the one in the manager slot may write the
  // shared state; another would overwrite the active scene's values.
  if (mode == 0 && GetManagerBySlot(kRenderSettingsSlot) == this) ApplySettings();
}

// Null when the slot is empty, so callers must test the result.
RenderSettings* GetRenderSettings() { return static_cast<RenderSettings*>(GetManagerBySlot(kRenderSettingsSlot)); }

void RenderSettings::ApplySettings() {
  SetGlobalTexture("_LightTextureB0", BuiltinTextures::GetAttenuationTexture());
  // A cookie that is unset or no longer resolves is replaced by the built-in one. This changes the
  // stored field itself, so the replacement is also what Transfer writes afterwards.
  if (!m_SpotCookie.Dereference()) {
    BuiltinResourceTable* resources = GetBuiltinResourceTable();
    Object* soft = resources ? resources->GetResource(kTexture2DClassID, kSoftCookieName) : nullptr;
    m_SpotCookie.SetInstanceID(soft ? soft->GetInstanceID() : 0);
  }
  UpdateAmbientProbe();
  ApplyFogShaderValues();
  ApplyHaloTexture();
  // The lights' halos and flares follow the halo and flare values.
  LightManager& lights = GetLightManager();
  // Visits each light in the manager's list, since a light is not otherwise told here that the
  // halo or flare values changed.
  for (Light* light = lights.GetFirst(); light; light = lights.GetNext(*light)) {
    light->SetupHalo();
    light->SetupFlare();
  }
  // The default reflection: the baked skybox reflection or the custom cubemap.
  const int32_t reflection =
      m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.GetInstanceID() : m_CustomReflection.GetInstanceID();
  // Mode 0 selects the generated skybox reflection, any other value the custom cubemap. The id is
  // passed on without checking that it resolves.
  if (ReflectionProbeManager* probes = GetReflectionProbeManager())
    probes->SetDefaultReflection(reflection, m_ReflectionIntensity);
}

void RenderSettings::ApplyHaloTexture() {
  Object* halo = m_HaloTexture.Dereference();
  // The built-in halo texture stands in when none is set or the set one does not resolve.
  SetGlobalTexture("_HaloFalloff", halo ? halo : BuiltinTextures::GetHaloTexture());
}

// Fills the working probe and leaves the stored m_AmbientProbe as it is, so switching the ambient
// mode back loses nothing.
void RenderSettings::UpdateAmbientProbe() {
  const bool hasSkybox = m_SkyboxMaterial.Dereference() != nullptr;
  // Custom mode takes the stored probe as it is; skybox mode does so just when a skybox material
  // resolves, and otherwise falls through to a probe built from the colours.
  if ((m_AmbientMode == kAmbientSkybox && hasSkybox) || m_AmbientMode == kAmbientCustom) {
    m_WorkingAmbientProbe = m_AmbientProbe;
    return;
  }
  const Vector3f sky = LinearRGB(m_AmbientSkyColor, m_AmbientIntensity);
  Vector3f equator = LinearRGB(m_AmbientEquatorColor, m_AmbientIntensity);
  Vector3f ground = LinearRGB(m_AmbientGroundColor, m_AmbientIntensity);
  // Flat mode, and skybox mode without a skybox, use the sky colour all round. The differences
  // below then become zero and the two directional terms add nothing.
  if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox) equator = ground = sky;
  m_WorkingAmbientProbe.SetZero();
  // The equator colour is the uniform base, and light from above and below adds what sky and
  // ground differ by. With sky 0.8, equator 0.5 and ground 0.2 in a channel, the terms are 0.5,
  // +0.3 from above and -0.3 from below.
  m_WorkingAmbientProbe.AddAmbient(equator);
  m_WorkingAmbientProbe.AddDirectionalLight(Vector3f(0, 1, 0), sky - equator);
  m_WorkingAmbientProbe.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
}

void RenderSettings::ApplyFogShaderValues() {
  const int32_t mode = m_Fog ? m_FogMode : kFogDisabled;
  // With fog off these values are still written, so nothing of an earlier scene's fog stays in the
  // shader state.
  float start = 10000.0f, end = 20000.0f, density = 0.0f;
  Vector4f params(0, 0, 0, 0);
  if (mode != kFogDisabled) {
    start = m_LinearFogStart;
    end = m_LinearFogEnd;
    density = m_FogDensity;
    params.x = density * 1.2011224f;
    params.y = density * 1.442695f;
    if (mode == kFogLinear) {
      // z and w make distance * z + w fall from 1 at the start to 0 at the end. Start 100 and end
      // 300 give inv = 0.005, z = -0.005 and w = 1.5, hence 1 at 100 and 0 at 300. A range of
      // 0.0001 or less gives 0 for both instead of a division by almost nothing.
      const float delta = end - start;
      const float inv = std::fabs(delta) > 0.0001f ? 1.0f / delta : 0.0f;
      params.z = -inv;
      params.w = end * inv;
    }
  }
  if (BuiltinShaderParamValues* values = DeviceValues()) {
    values->SetVectorParam(kFogStart, Vector4f(start, start, start, start));
    values->SetVectorParam(kFogEnd, Vector4f(end, end, end, end));
    values->SetVectorParam(kFogDensity, Vector4f(density, density, density, density));
    values->SetVectorParam(kFogParams, params);
    values->SetVectorParam(kFogColor, ActiveSpaceColor(m_FogColor, 1.0f));
  }
  if (PassContext* context = GetSharedPassContext()) {
    // The three keywords exclude each other, so all are cleared before the one for the current
    // mode is set; with fog off none remains.
    context->keywords.Disable(kKeywordFogLinear);
    context->keywords.Disable(kKeywordFogExp);
    context->keywords.Disable(kKeywordFogExp2);
    if (mode == kFogLinear) context->keywords.Enable(kKeywordFogLinear);
    if (mode == kFogExp) context->keywords.Enable(kKeywordFogExp);
    if (mode == kFogExp2) context->keywords.Enable(kKeywordFogExp2);
  }
}

void RenderSettings::SetUseFog(bool fog) {
  m_Fog = fog;
  // The shader values follow at once, without the cost of a full ApplySettings.
  ApplyFogShaderValues();
}

// The share of fog at a distance, from 0 for none towards 1, by the squared exponential formula;
// m_FogMode plays no part. Density 0.01 at distance 100 gives 1 - exp(-1), about 0.63.
float RenderSettings::ComputeFogFactorExp2(float distance) const {
  if (!m_Fog) return 0.0f;
  return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance * distance));
}

// Half of the scaled sky colour. The halving of r, g and b comes after the conversion to linear
// because the curve is not proportional: halving first would give a darker result. Alpha is not
// converted, so it is halved right away.
ColorRGBAf RenderSettings::GetLightModelAmbient() const {
  const float i = m_AmbientIntensity;
  ColorRGBAf c(i * m_AmbientSkyColor.r, i * m_AmbientSkyColor.g, i * m_AmbientSkyColor.b,
               i * m_AmbientSkyColor.a * 0.5f);
  if (GetActiveColorSpace() == kLinearColorSpace) {
    c.r = GammaToLinear(c.r);
    c.g = GammaToLinear(c.g);
    c.b = GammaToLinear(c.b);
  }
  c.r *= 0.5f;
  c.g *= 0.5f;
  c.b *= 0.5f;
  return c;
}

// Not converted to linear, unlike the sky vector that ComputeAmbientColors uploads.
ColorRGBAf RenderSettings::GetAmbientSkyColorScaled() const {
  const float i = m_AmbientIntensity;
  return ColorRGBAf(m_AmbientSkyColor.r * i, m_AmbientSkyColor.g * i, m_AmbientSkyColor.b * i, m_AmbientSkyColor.a * i);
}

// Can be const because it writes to the device's parameters and not to the object; without a
// device it does nothing.
void RenderSettings::ComputeAmbientColors() const {
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  const ColorRGBAf ambient = GetLightModelAmbient();
  values->SetVectorParam(kLightModelAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
  values->SetVectorParam(kAmbientSky, ActiveSpaceColor(m_AmbientSkyColor, m_AmbientIntensity));
  values->SetVectorParam(kAmbientEquator, ActiveSpaceColor(m_AmbientEquatorColor, m_AmbientIntensity));
  values->SetVectorParam(kAmbientGround, ActiveSpaceColor(m_AmbientGroundColor, m_AmbientIntensity));
}

// An assigned sun counts just when it resolves to a light. If it is unset, gone or of another
// class, the brightest directional light takes its place.
Light* RenderSettings::GetSun() const {
  if (Object* sun = m_Sun.Dereference())
    if (IsObjectOfClass(*sun, kLightClassID)) return reinterpret_cast<Light*>(sun);
  return FindBrightestDirectionalLight(false);
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer) {
  // The order of these calls is the order of the stored data, so a field that is moved, added or
  // removed changes the format and calls for a new version and an upgrade step below.
  Super::Transfer(transfer);
  transfer.SetVersion(6);
  transfer.Transfer(m_Fog, "m_Fog", 2048);
  // The bool before this leaves the stream off its boundary; the padding has to match between
  // reading and writing.
  transfer.Align();
  transfer.Transfer(m_FogColor, "m_FogColor", 2048);
  transfer.Transfer(m_FogMode, "m_FogMode", 2048);
  transfer.Transfer(m_FogDensity, "m_FogDensity", 2048);
  transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 2048);
  transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 2048);
  transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
  transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
  transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
  transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
  transfer.Transfer(m_AmbientMode, "m_AmbientMode");
  transfer.Align();
  transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 2048);
  transfer.Transfer(m_HaloStrength, "m_HaloStrength");
  transfer.Transfer(m_FlareStrength, "m_FlareStrength");
  transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
  transfer.Transfer(m_HaloTexture, "m_HaloTexture");
  transfer.Transfer(m_SpotCookie, "m_SpotCookie");
  transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
  transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
  transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
  transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
  transfer.Transfer(m_CustomReflection, "m_CustomReflection", 2048);
  transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
  transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", 2048);
  transfer.Transfer(m_Sun, "m_Sun");
  // Upgrades run after all fields are read and from the oldest step to the newest, as one file may
  // need several. Version 1 data passes through all three.
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1)) {
      // The single old ambient colour fills all three, and flat mode reproduces its even light.
      // Starting from the sky colour gives a fallback if the field is absent.
      ColorRGBAf old = m_AmbientSkyColor;
      transfer.Transfer(old, "m_AmbientLight");
      m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = old;
      m_AmbientMode = kAmbientFlat;
    }
    // Flat mode reads the sky colour in UpdateAmbientProbe, while data up to version 4 keeps its
    // flat colour in the equator field.
    if (transfer.VersionAtMost(4) && m_AmbientMode == kAmbientFlat) m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.VersionAtMost(5)) {
      // The intensity is now multiplied in before GammaToLinear, so the stored factor is turned
      // into its gamma counterpart. For the ambient value this depends on the colour space active
      // while loading; the reflection intensity is converted in either case.
      if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == kLinearColorSpace)
        m_AmbientIntensity = LinearToGamma(m_AmbientIntensity);
      m_ReflectionIntensity = LinearToGamma(m_ReflectionIntensity);
    }
  }
}

// Transfer is a template defined in this source file, so its instantiations have to be made here
// for other code to link against them.
VELTO_INSTANTIATE_TRANSFER(RenderSettings)
VELTO_IMPLEMENT_TRANSFER_SLOTS(RenderSettings)

void RegisterRenderSettingsClasses() {
  // Hands InitializeClass and CleanupClass to the class registry, which makes this the route by
  // which the callbacks and the camera query table get installed and removed.
  AddClassImplementation(MakeClassImplementation<RenderSettings>(&RenderSettings::InitializeClass, nullptr,
                                                                 &RenderSettings::CleanupClass));
}
