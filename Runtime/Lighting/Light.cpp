/*
 * Keeps a light's settings, the values derived from them, and its halo and flare in step. A setter
 * gets a private record from MakeLightDataUnique, writes its field there and runs Precalc, which
 * recomputes the cookie flag, colours, spot factors and vertex data, then refreshes halo and
 * flare. Other holders of the earlier record keep the old values. The matrices come from the
 * transform on load, on joining the manager and on transform messages while listed; they must be
 * current before Precalc, which takes position and direction from them. Transfer moves only the
 * stored fields, so OnLoadComplete rebuilds the derived ones.
 */
#include "Runtime/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightPropertyBinding.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/Texture.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The cast relies on InitializeClass registering this callback for the light class id, so the
// receiver is a Light.
void HandleTransformChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Light*>(receiver)->TransformChanged();
}

// Takes the full cone angle in degrees and works on half of it in radians: 30 gives h = 15
// degrees, cotangent 3.732 and inverse cosine 1.035, the same as the field initializers. The angle
// must stay strictly between 0 and 180, or a divisor reaches zero; the clamp to 1..179 in
// SetSpotAngle and CheckConsistency ensures that.
void SpotValues(float angle, float& cotangent, float& inverseCosine) {
  const float h = angle * 0.5f / 360.0f * 2.0f * kPi;
  cotangent = std::cos(h) / std::sin(h);
  inverseCosine = 1.0f / std::cos(h);
}

}  // namespace

// Runs nested inside Light::Transfer. The strings are the keys of the stored data, so renaming one
// loses the match with existing data unless the rename is registered, as InitializeClass does for
// a light field.
template <class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_Type, "m_Type", 2048);
  transfer.Transfer(m_Resolution, "m_Resolution");
  transfer.Transfer(m_Strength, "m_Strength");
  transfer.Transfer(m_Bias, "m_Bias");
  transfer.Transfer(m_NormalBias, "m_NormalBias");
  transfer.Transfer(m_NearPlane, "m_NearPlane");
}

// --- shared data ---------------------------------------------------------------------------------

SharedLightData::SharedLightData(MemoryLabel label, const SharedLightData& o)
    : ThreadSharedObject(label),
      ownerID(o.ownerID),
      m_Color(o.m_Color),
      m_CullingMask(o.m_CullingMask),
      m_Type(o.m_Type),
      m_Intensity(o.m_Intensity),
      m_Range(o.m_Range),
      m_SpotAngle(o.m_SpotAngle),
      m_CookieSize(o.m_CookieSize),
      spotCotangent(o.spotCotangent),
      spotInverseCosine(o.spotInverseCosine),
      m_RenderMode(o.m_RenderMode),
      m_Lightmapping(o.m_Lightmapping),
      hasCookie(o.hasCookie),
      m_DrawHalo(o.m_DrawHalo),
      m_ActuallyLightmapped(o.m_ActuallyLightmapped),
      m_Flare(o.m_Flare),
      m_Cookie(o.m_Cookie),
      m_Shadows(o.m_Shadows),
      vertexLight(o.vertexLight),
      linearColor(o.linearColor),
      finalColor(o.finalColor),
      localToWorld(o.localToWorld),
      worldToLocal(o.worldToLocal),
      commandBuffers(o.commandBuffers ? NewWithLabel<CommandBufferEventLists>(label, *o.commandBuffers) : nullptr) {}

// The buffers' references are given back before the lists that hold them are deleted; the other
// order would lose the pointers.
SharedLightData::~SharedLightData() {
  if (!commandBuffers) return;
  ReleaseCommandBuffersForAllEvents(*commandBuffers);
  DeleteWithLabel(commandBuffers, GetMemoryLabel());
}

// Restores the field defaults and the spot factors that go with a 30 degree cone. Fields not named
// here, such as ownerID and the matrices, keep their values.
void SharedLightData::Reset() {
  m_Color = ColorRGBAf(1, 1, 1, 1);
  m_CullingMask.m_Bits = 0xFFFFFFFFu;
  m_Type = kLightPoint;
  m_Intensity = 1.0f;
  m_Range = 10.0f;
  m_SpotAngle = 30.0f;
  m_CookieSize = 10.0f;
  SpotValues(m_SpotAngle, spotCotangent, spotInverseCosine);
  m_RenderMode = kLightRenderAuto;
  m_Lightmapping = kLightmappingRealtimeOnly;
  hasCookie = false;
  m_DrawHalo = false;
  m_Shadows = ShadowSettings();
  linearColor = ColorRGBAf(1, 1, 1, 1);
}

void SharedLightData::CheckConsistency() {
  if (Object* cookie = m_Cookie.Dereference()) {
    const bool cube = IsObjectOfClass(*cookie, kCubemapClassID);
    // A point light needs a cubemap and every other type refuses one, so a mismatch in either
    // direction clears the cookie.
    if (m_Type == kLightPoint ? !cube : cube) {
      m_Cookie.SetInstanceID(0);
    } else if (m_Type == kLightSpot) {
      auto* texture = dynamic_cast<Texture*>(cookie);
      if (texture && texture->GetDataWidth() != texture->GetDataHeight()) {
        ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", ownerID);
        m_Cookie.SetInstanceID(0);
      }
    }
  }
  m_Type = std::clamp(m_Type, 0, 3);
  // The modes are the separate values 1, 2 and 4, not a range, so a clamp would let 3 through; 0
  // or 3 becomes realtime only.
  if (m_Lightmapping != kLightmappingMixed && m_Lightmapping != kLightmappingBakedOnly &&
      m_Lightmapping != kLightmappingRealtimeOnly)
    m_Lightmapping = kLightmappingRealtimeOnly;
  if (m_Range < 0.0f) m_Range = 0.0f;
  if (m_SpotAngle > 179.0f) m_SpotAngle = 179.0f;
  if (m_SpotAngle < 1.0f) m_SpotAngle = 1.0f;
  if (m_CookieSize < 0.0f) m_CookieSize = 0.0f;
  m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
  m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
  // The near plane's floor is 1% of the range but at most 0.1, so a short light can have a closer
  // plane: range 10 gives 0.1, range 5 gives 0.05, and a stored 0.02 is then raised to 0.05. The
  // range has to be clamped first, or a negative one would give a negative floor.
  const float lower = std::min(m_Range * 0.01f, 0.1f);
  m_Shadows.m_NearPlane = m_Shadows.m_NearPlane < lower ? lower : std::min(m_Shadows.m_NearPlane, 10.0f);
}

void SharedLightData::UpdateTransform(const Transform& transform) {
  localToWorld = transform.GetLocalToWorldNoScale();
  worldToLocal = transform.GetWorldToLocalNoScale();
}

// Needs up-to-date matrices, because the vertex data is built from them.
void SharedLightData::Precalc() {
  hasCookie = m_Cookie.Dereference() != nullptr;
  // Intensity is multiplied in before the conversion, which is not linear: with the sRGB curve,
  // 0.5 at intensity 2 becomes 1.0, while converting first would give about 0.43. Alpha is scaled
  // but not converted. This colour is converted in either colour space, unlike finalColor.
  linearColor = ColorRGBAf(GammaToLinear(m_Color.r * m_Intensity), GammaToLinear(m_Color.g * m_Intensity),
                           GammaToLinear(m_Color.b * m_Intensity), m_Color.a * m_Intensity);
  SpotValues(m_SpotAngle, spotCotangent, spotInverseCosine);
  UpdateVertexLightData();
}

void SharedLightData::UpdateVertexLightData() {
  VertexLightData& v = vertexLight;
  v.type = m_Type;
  const Vector3f position = GetWorldPosition();
  const Vector3f forward = GetForward();
  switch (m_Type) {
    case kLightSpot:
      // The fourth component tells the kinds apart: 1 marks a position, while a directional light
      // stores its direction with 0.
      v.position = Vector4f(position.x, position.y, position.z, 1.0f);
      v.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
      v.spotAngle = m_SpotAngle;
      // Falls with the square of the range, so that the factor times the squared distance is 25 at
      // the range's edge: range 10 gives 0.25, and 0.25 x 100 = 25.
      v.quadAtten = 25.0f / (m_Range * m_Range);
      break;
    case kLightDirectional:
      v.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
      v.spotDirection = Vector4f(1, 0, 0, 0);
      // Minus one marks a light without a cone; real spot angles are at least 1.
      v.spotAngle = -1.0f;
      v.quadAtten = 0.0f;
      break;
    case kLightPoint:
      v.position = Vector4f(position.x, position.y, position.z, 1.0f);
      v.spotDirection = Vector4f(1, 0, 0, 0);
      v.spotAngle = -1.0f;
      v.quadAtten = 25.0f / (m_Range * m_Range);
      break;
    // Area lights leave position, direction, angle and attenuation as they were; type, colour and
    // range are still written.
    case kLightArea: break;
    default: ErrorStringObject("Unsupported light type", ownerID); break;
  }
  ColorRGBAf c(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
  if (GetActiveColorSpace() == kLinearColorSpace) {
    c.r = GammaToLinear(c.r);
    c.g = GammaToLinear(c.g);
    c.b = GammaToLinear(c.b);
  }
  v.color = Vector4f(c.r, c.g, c.b, c.a);
  finalColor = c;
  v.range = m_Range;
}

// The order of the tests matters: an area light answers 2 even when it is not flagged as
// lightmapped.
int32_t SharedLightData::GetBakeType() const {
  if (m_Type == kLightArea) return 2;
  if (!m_ActuallyLightmapped) return 0;
  return m_Lightmapping == kLightmappingMixed ? 1 : 2;
}

// --- component -----------------------------------------------------------------------------------

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  m_Shared = NewWithLabel<SharedLightData>(label, label);
}

Light::~Light() {
  // Releases instead of deleting, since others may still hold the record.
  if (m_Shared) m_Shared->Release();
}

void Light::InitializeClass() {
  RegisterMessageCallback(kLightClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  // Transfer uses the name m_BounceIntensity; this ties data stored under m_IndirectIntensity to
  // it.
  RegisterRenamedSerializedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
  LightPropertyBinding::Register();
}

void Light::CleanupClass() { LightPropertyBinding::Unregister(); }

// Call this before any write to the record. With a single reference it returns the record in
// place, so repeated calls cost no copy. The returned reference is good for writing only until the
// record is shared again; fetch it anew after that.
SharedLightData& Light::MakeLightDataUnique() {
  if (m_Shared->GetRefCount() > 1) {
    // The copy is made before the release, because this light's own reference is what keeps the
    // source alive while it is read.
    SharedLightData* own = NewWithLabel<SharedLightData>(GetMemoryLabel(), GetMemoryLabel(), *m_Shared);
    m_Shared->Release();
    m_Shared = own;
  }
  return *m_Shared;
}

bool Light::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer) {
  if (!buffer || event < 0 || event >= kLightCommandBufferEventCount) return false;
  SharedLightData& data = MakeLightDataUnique();
  // The lists are allocated on first use, so a light without buffers carries none.
  if (!data.commandBuffers)
    data.commandBuffers = NewWithLabel<CommandBufferEventLists>(GetMemoryLabel(), kLightCommandBufferEventCount);
  data.commandBuffers->GetList(event).push_back(buffer);
  return true;
}

void Light::RemoveAllCommandBuffers() {
  // Tested on the shared record first, so a light without buffers does not trigger a copy. After
  // that the record is made unique, and a copy has its own lists to empty.
  if (!m_Shared->commandBuffers) return;
  SharedLightData& data = MakeLightDataUnique();
  if (data.commandBuffers) ReleaseCommandBuffersForAllEvents(*data.commandBuffers);
}

void Light::Precalc() {
  MakeLightDataUnique().Precalc();
  SetupHalo();
  SetupFlare();
}

// Safe to repeat: a handle of -1 means no flare, an existing handle is updated in place, and a
// failed condition deletes the flare. Precalc can therefore call it after every change.
void Light::SetupFlare() {
  const SharedLightData& data = *m_Shared;
  GameObject* gameObject = GetGameObjectPtr();
  const int32_t asset = data.m_Flare.GetInstanceID();
  if (FindFlareAsset(asset) && gameObject && gameObject->IsActive() && GetEnabled()) {
    const bool directional = data.m_Type == kLightDirectional;
    // A directional light has no meaningful position, so its direction is passed along with the
    // flag that says so.
    const Vector3f where = directional ? data.GetForward() : data.GetWorldPosition();
    FlareManager& flares = GetFlareManager();
    if (m_FlareHandle == -1) m_FlareHandle = flares.AddFlare();
    const RenderSettings* settings = GetRenderSettings();
    const float brightness = settings ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings ? settings->GetFlareFadeSpeed() : 3.0f;
    const ColorRGBAf color(data.m_Color.r * data.m_Intensity, data.m_Color.g * data.m_Intensity,
                           data.m_Color.b * data.m_Intensity, data.m_Color.a * data.m_Intensity);
    // The layer number becomes a one-bit mask: layer 5 gives 32.
    flares.UpdateFlare(m_FlareHandle, asset, where, directional, color, 1u << (gameObject->GetLayer() & 31), 6u,
                       brightness, fadeSpeed);
  } else if (m_FlareHandle != -1) {
    GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
  }
}

void Light::SetFlare(int32_t flareInstanceID) {
  MakeLightDataUnique().m_Flare.SetInstanceID(flareInstanceID);
  Precalc();
}

// Works like SetupFlare, but here 0 is the empty handle.
void Light::SetupHalo() {
  HaloManager* halos = GetHaloManager();
  const SharedLightData& data = *m_Shared;
  GameObject* gameObject = GetGameObjectPtr();
  if (halos && data.m_DrawHalo && gameObject && gameObject->IsActive() && GetEnabled()) {
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings ? settings->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0) m_HaloHandle = halos->AddHalo();
    // AddHalo can yield no handle; the light then goes without a halo until the next call tries
    // again.
    if (m_HaloHandle == 0) return;
    const float g = LinearToGamma(strength);
    const ColorRGBAf c(data.m_Color.r * data.m_Intensity * g, data.m_Color.g * data.m_Intensity * g,
                       data.m_Color.b * data.m_Intensity * g, data.m_Color.a * data.m_Intensity * g);
    // The halo's size follows both strength and range: 0.5 x 10 gives 5.
    halos->UpdateHalo(m_HaloHandle, data.GetWorldPosition(), c.ToColorRGBA32(), 1u << (gameObject->GetLayer() & 31),
                      strength * data.m_Range);
  } else if (m_HaloHandle != 0) {
    // With the manager gone there is nothing to delete from, and the handle is just forgotten.
    if (halos) halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
  }
}

void Light::ResetToDefaults() {
  Super::ResetToDefaults();
  MakeLightDataUnique().Reset();
  m_BounceIntensity = 1.0f;
}

void Light::CheckConsistency() {
  Super::CheckConsistency();
  MakeLightDataUnique().CheckConsistency();
}

void Light::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  SharedLightData& data = MakeLightDataUnique();
  // Set before Precalc, which may log an error against this id.
  data.ownerID = GetInstanceID();
  // Bit 0 of the mode skips the transform read, as does a disabled or inactive light; AddToManager
  // reads the transform when such a light joins.
  if (!(mode & 1) && GetEnabled() && IsActive())
    if (Transform* transform = GetTransform()) data.UpdateTransform(*transform);
  Precalc();
}

void Light::OnBeforeDestroy() {
  Super::OnBeforeDestroy();
  GetLightManager().RemoveLight(*this);
}

void Light::AddToManager() {
  SharedLightData& data = MakeLightDataUnique();
  if (Transform* transform = GetTransform()) data.UpdateTransform(*transform);
  // Uses the record's own Precalc, so the light enters the list with current values, and halo and
  // flare are set up once, afterwards.
  data.Precalc();
  GetLightManager().AddLight(*this);
  SetupHalo();
  SetupFlare();
}

void Light::RemoveFromManager() {
  GetLightManager().RemoveLight(*this);
  // These deletions do not depend on the enabled and active tests in SetupHalo and SetupFlare.
  // Resetting the handles to 0 and -1 lets a later AddToManager create new entries.
  if (m_HaloHandle != 0) {
    if (HaloManager* halos = GetHaloManager()) halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
  }
  if (m_FlareHandle != -1) {
    GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
  }
}

void Light::TransformChanged() {
  // Moves of an unlisted light can be ignored, because AddToManager reads the transform again.
  if (!IsAddedToManager()) return;
  SharedLightData& data = MakeLightDataUnique();
  if (Transform* transform = GetTransform()) data.UpdateTransform(*transform);
  Precalc();
}

void Light::SetColor(const ColorRGBAf& color) {
  MakeLightDataUnique().m_Color = color;
  Precalc();
}

void Light::SetIntensity(float intensity) {
  MakeLightDataUnique().m_Intensity = std::clamp(intensity, 0.0f, 8.0f);
  Precalc();
}

void Light::SetType(int32_t type) {
  MakeLightDataUnique().m_Type = std::clamp(type, 0, 3);
  Precalc();
}

void Light::SetRange(float range) {
  MakeLightDataUnique().m_Range = std::max(range, 0.0f);
  Precalc();
}

void Light::SetSpotAngle(float angle) {
  MakeLightDataUnique().m_SpotAngle = std::clamp(angle, 1.0f, 179.0f);
  Precalc();
}

void Light::SetRenderMode(int32_t mode) {
  MakeLightDataUnique().m_RenderMode = std::clamp(mode, 0, 2);
  Precalc();
}

void Light::SetShadowType(int32_t type) {
  MakeLightDataUnique().m_Shadows.m_Type = std::clamp(type, 0, 2);
  Precalc();
}

void Light::SetCullingMask(uint32_t mask) {
  MakeLightDataUnique().m_CullingMask.m_Bits = mask;
  Precalc();
}

void Light::SetDrawHalo(bool draw) {
  MakeLightDataUnique().m_DrawHalo = draw;
  Precalc();
}

void Light::SetCookie(int32_t textureInstanceID) {
  SharedLightData& data = MakeLightDataUnique();
  data.m_Cookie.SetInstanceID(textureInstanceID);
  // Has to run before Precalc: a plain 2D texture given to a point light is cleared here, and
  // hasCookie then comes out false.
  data.CheckConsistency();
  Precalc();
}

// Trades this light's reference for one on the other record. Sharing lasts until either light next
// calls MakeLightDataUnique, which splits them.
void Light::ShareSettingsWith(const Light& other) {
  if (other.m_Shared == m_Shared) return;
  other.m_Shared->AddRef();
  m_Shared->Release();
  m_Shared = other.m_Shared;
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(6);
  // Reading overwrites fields and so needs a private record; writing only looks at them and can
  // use the shared one without a copy.
  SharedLightData& data = TransferFunction::IsReading() ? MakeLightDataUnique() : *m_Shared;
  transfer.Transfer(data.m_Type, "m_Type", 2048);
  transfer.Transfer(data.m_Color, "m_Color", 2048);
  transfer.Transfer(data.m_Intensity, "m_Intensity");
  transfer.Transfer(data.m_Range, "m_Range", 2048);
  transfer.Transfer(data.m_SpotAngle, "m_SpotAngle", 2048);
  transfer.Transfer(data.m_CookieSize, "m_CookieSize");
  transfer.Transfer(data.m_Shadows, "m_Shadows");
  transfer.Transfer(data.m_Cookie, "m_Cookie");
  transfer.Transfer(data.m_DrawHalo, "m_DrawHalo", 2048);
  transfer.Transfer(data.m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
  // The two bools before this leave the stream off a word boundary; the padding restores it for
  // the flare reference.
  transfer.Align();
  transfer.Transfer(data.m_Flare, "m_Flare");
  transfer.Transfer(data.m_RenderMode, "m_RenderMode");
  transfer.Transfer(data.m_CullingMask, "m_CullingMask");
  transfer.Transfer(data.m_Lightmapping, "m_Lightmapping");
  transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
  if constexpr (TransferFunction::IsSafeRead()) {
    // Older data: no cookie size (twice the spot angle) and intensities half as strong.
    if (transfer.VersionAtMost(2)) data.m_CookieSize = data.m_SpotAngle * 2.0f;
    if (transfer.VersionAtMost(5)) {
      data.m_Intensity *= 2.0f;
      // Precalc converts colour times intensity from gamma to linear, so the intensity is stored
      // gamma-encoded. Doubling comes first because the curve is not linear: 0.5 becomes 1.0 and
      // stays 1.0.
      if (GetActiveColorSpace() == kLinearColorSpace) data.m_Intensity = LinearToGamma(data.m_Intensity);
    }
  }
}

// The Transfer templates are defined here and not in the header, so they must be instantiated here
// for other code to link.
VELTO_INSTANTIATE_TRANSFER(Light)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Light)

void RegisterLightClasses() {
  AddClassImplementation(MakeClassImplementation<Light>(&Light::InitializeClass, nullptr, &Light::CleanupClass));
}
