/*
 * Reduces lights, materials and the environment to 128-bit hashes, so that a changed input shows
 * up as a changed value, and converts engine lights into the records the kit takes. The hashes are
 * built by feeding values one after another through HashChain, so the order and size of each step
 * are part of the result. The environment hash continues from the skybox material's hash when a
 * skybox is in use. For lights, the caller gathers them, hashes each one and passes that hash to
 * the record conversion, which stores it unchanged. Nothing is cached here: each call reads the
 * current scene state.
 */
#include "Runtime/GI/GIChangeHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

/// A SpookyHash chain: each item hashed with the previous result as its seeds.
struct HashChain {
  uint64_t a = 0, b = 0;
  HashChain() = default;
  explicit HashChain(const Hash128& seed) : a(seed.u64[0]), b(seed.u64[1]) {}
  // SpookyHash takes a and b as seeds and overwrites them with the result. Adding the same values
  // in another order, or splitting the same bytes over two calls, therefore gives a different
  // hash.
  void Add(const void* bytes, size_t length) { SpookyHash::Hash128(bytes, length, &a, &b); }
  template <class T>
  void AddValue(const T& value) {
    // Hashes the raw bytes, so T must be plain data without padding, whose contents would be
    // undefined.
    Add(&value, sizeof(T));
  }
  Hash128 Result() const { return Hash128(a, b); }
};

constexpr uint32_t kEnvironmentHashConstant = 0x0C02C18Au;

int32_t LinearColorSpaceFlag() { return GetActiveColorSpace() == kLinearColorSpace ? 1 : 0; }

// Points against the light's forward axis, towards the sun. With no sun or no transform, the
// untransformed axis is used.
Vector3f SunDirection(const RenderSettings& settings) {
  const Vector3f down(0.0f, 0.0f, -1.0f);
  Light* sun = settings.GetSun();
  Transform* transform = sun ? sun->GetTransform() : nullptr;
  return transform ? transform->TransformDirection(down) : down;
}

}  // namespace

Hash128 ComputeRoundedFloatsHash(const float* values, int32_t count) {
  int32_t rounded[16];
  const int32_t n = std::min(count, 16);
  // Hides changes smaller than about a thousandth: 0.1234 and 0.1231 both become 123. Values past
  // the sixteenth are ignored, and a value times 1000 must fit in 32 bits.
  for (int32_t i = 0; i < n; ++i) rounded[i] = int32_t(values[i] * 1000.0f + 0.5f);
  HashChain chain;
  chain.Add(rounded, size_t(n) * 4);
  return chain.Result();
}

int32_t CollectGILights(dynamic_array<Light*>& lights, uint32_t lightmappingMask) {
  LightManager& manager = GetLightManager();
  int32_t added = 0;
  for (Light* light = manager.GetFirst(); light; light = manager.GetNext(*light)) {
    if (light->IsPersistent() || !light->GetEnabled()) continue;
    GameObject* object = light->GetGameObjectPtr();
    if (!object || !object->IsActive()) continue;
    const SharedLightData& data = light->GetSharedData();
    const uint32_t bits = data.m_Type == kLightArea ? 2u : uint32_t(data.m_Lightmapping);
    // Rejects a light with any bit outside the mask. With mask 4, bits 4 pass, but bits 6 fail
    // because 2 is left over; an area light needs a mask containing 2.
    if ((bits & ~lightmappingMask) != 0) continue;
    lights.push_back(light);
    ++added;
  }
  return added;
}

Hash128 ComputeGILightHash(const Light& light) {
  const SharedLightData& data = light.GetSharedData();
  HashChain chain;
  chain.AddValue(data.m_Type);
  Matrix4x4f matrix = data.localToWorld;
  if (data.m_Type == kLightDirectional) {
    // A directional light's position has no effect on its lighting, so clearing the translation in
    // this copy keeps a mere move from changing the hash.
    matrix.m_Data[12] = 0.0f;
    matrix.m_Data[13] = 0.0f;
    matrix.m_Data[14] = 0.0f;
    matrix.m_Data[15] = 1.0f;
  }
  chain.AddValue(ComputeRoundedFloatsHash(matrix.m_Data, 16));
  chain.AddValue(data.m_Range);
  chain.AddValue(data.m_SpotAngle);
  chain.AddValue(data.m_Color);
  chain.AddValue(data.m_Intensity);
  const float bounce = light.GetBounceIntensity();
  chain.AddValue(bounce);
  chain.AddValue(data.m_Shadows.m_Type);
  // These constant zeros still stir the chain, so removing them or changing their lengths would
  // change every light's hash.
  const uint64_t zero = 0;
  chain.Add(&zero, 4);
  chain.Add(&zero, 4);
  chain.Add(&zero, 8);
  return chain.Result();
}

Hash128 ComputeMaterialGIHash(const Material* material) {
  if (!material) return Hash128();
  const VeltoPropertySheet& sheet = material->GetSavedProperties();
  // Each property gets its own hash here, and the sort below makes the result independent of the
  // order in which the sheet stores them.
  std::vector<Hash128> entries;
  auto entry = [&entries](int32_t id, const void* value, size_t length) {
    HashChain chain;
    // The name's text is hashed rather than the id, so the result does not depend on how ids were
    // numbered.
    const char* name = FastPropertyName::GetName(id);
    chain.Add(name ? name : "", name ? std::strlen(name) : 0);
    chain.Add(value, length);
    entries.push_back(chain.Result());
  };
  for (const auto& texture : sheet.texEnvs) {
    // The texture reference and the scale; the offset is left out.
    uint8_t bytes[16] = {};
    std::memcpy(bytes, &texture.second.texture, 4);
    // Bytes 0-3 hold the texture reference, 4-7 stay zero and 8-15 hold the two scale floats.
    std::memcpy(bytes + 8, &texture.second.scale, 8);
    entry(texture.first, bytes, 16);
  }
  for (const auto& value : sheet.floats) entry(value.first, &value.second, 4);
  for (const auto& colour : sheet.colors) entry(colour.first, &colour.second, 16);
  std::sort(entries.begin(), entries.end());
  HashChain chain;
  chain.Add(entries.data(), entries.size() * 16);
  const uint32_t flags = material->GetLightmapFlags();
  chain.AddValue(flags);
  const CoreString& keywords = material->GetShaderKeywordString();
  chain.Add(keywords.c_str(), keywords.size());
  return chain.Result();
}

Hash128 ComputeEnvironmentHash() {
  RenderSettings* settings = GetRenderSettings();
  if (!settings || settings->m_AmbientIntensity <= 0.0f) return Hash128();
  const int32_t linear = LinearColorSpaceFlag();
  Material* skybox = dynamic_cast<Material*>(settings->m_SkyboxMaterial.Dereference());
  HashChain chain;
  // Skybox mode without a usable material falls through to the single sky colour below.
  if (settings->m_AmbientMode == kAmbientSkybox && skybox) {
    chain = HashChain(ComputeMaterialGIHash(skybox));
    const Vector3f sun = SunDirection(*settings);
    const float direction[3] = {sun.x, sun.y, sun.z};
    chain.AddValue(ComputeRoundedFloatsHash(direction, 3));
    chain.AddValue(linear);
    chain.AddValue(settings->m_AmbientIntensity);
    chain.AddValue(kEnvironmentHashConstant);
    return chain.Result();
  }
  if (settings->m_AmbientMode == kAmbientTrilight) {
    chain.AddValue(GetLinearAmbientSkyColor());
    chain.AddValue(GetLinearAmbientEquatorColor());
    chain.AddValue(GetLinearAmbientGroundColor());
    chain.AddValue(linear);
  } else {
    const Vector4f sky = GetLinearAmbientSkyColor();
    // A black sky adds neither its colour nor the colour space flag, so such an environment is
    // told apart by its intensity alone.
    if (sky.x != 0.0f || sky.y != 0.0f || sky.z != 0.0f) {
      chain.AddValue(sky);
      chain.AddValue(linear);
    }
  }
  chain.AddValue(settings->m_AmbientIntensity);
  chain.AddValue(kEnvironmentHashConstant);
  return chain.Result();
}

// --- kit lights ----------------------------------------------------------------------------------

int32_t GetKitLightKind(int32_t lightType) {
  switch (lightType) {
    case kLightSpot: return 0;
    case kLightDirectional: return 2;
    case kLightPoint: return 1;
    default: return -1;
  }
}

Vector4f ComputeKitLightColour(const Light& light) {
  const SharedLightData& data = light.GetSharedData();
  // The scale is applied before the conversion to linear, so intensity passes through the curve as
  // well. Colour 0.5 with intensity 2 and bounce 0.5 converts 0.5; scaling afterwards would give
  // other results.
  const float scale = data.m_Intensity * light.GetBounceIntensity();
  return Vector4f(GIGammaToLinear(data.m_Color.r * scale), GIGammaToLinear(data.m_Color.g * scale),
                  GIGammaToLinear(data.m_Color.b * scale), data.m_Color.a * scale);
}

Vector4f ComputeKitLightDirection(const Light& light) {
  if (light.GetType() == kLightPoint) return Vector4f(0, 0, 0, 0);
  Transform* transform = light.GetTransform();
  const Vector3f forward = transform ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
  return Vector4f(forward.x, forward.y, forward.z, 0.0f);
}

bool FillKitLightRecord(const Hash128& hash, const Light& light, const float* falloffTable, GIKitLightRecord& record) {
  // Both rejections come before the record is touched, so on false the caller's record is
  // unchanged.
  if (light.GetBounceIntensity() == 0.0f) return false;
  const int32_t kind = GetKitLightKind(light.GetType());
  if (kind < 0) return false;
  const SharedLightData& data = light.GetSharedData();
  // Resets every field, so a reused record keeps nothing from its previous light.
  record = GIKitLightRecord();
  record.kind = kind;
  record.hash = hash;
  record.colour = ComputeKitLightColour(light);
  record.direction = ComputeKitLightDirection(light);
  const Vector3f position = data.GetWorldPosition();
  record.position = Vector4f(position.x, position.y, position.z, 1.0f);
  // A directional light has no range or falloff, so it returns with range 0 and a null table.
  if (kind == 2) {
    record.marker = -1;
    record.flags[0] = 1;
    return true;
  }
  record.range = data.m_Range;
  // Only the pointer is stored, so the table must outlive the record.
  record.falloffTable = falloffTable;
  if (kind == 0) {
    // Degrees to radians: a spot angle of 60 gives about 1.047.
    record.angle = float(double(data.m_SpotAngle) / 360.0 * 2.0 * M_PI);
    // Scales the tangent of the half angle, which gives a narrower cone: 60 degrees yields about
    // 0.787 radians, or 45 degrees.
    record.secondAngle = float(2.0 * std::atan(0.71875 * std::tan(double(record.angle) / 2.0)));
  }
  return true;
}

void InitializeEnlightenLightFalloffTable(float table[16]) {
  static constexpr float kDistances[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f,
                                           0.2857143f,  0.25f,       0.21821789f, 0.18898223f, 0.1611646f,
                                           0.13363062f, 0.10482848f, 0.07142857f};
  table[0] = 0.0f;
  table[1] = 0.0f;
  // The curve is given the squared distance: i = 6 passes 0.25 squared, 0.0625, and fills entry 8.
  // The last step fills entry 14, so entry 15 keeps whatever the caller put there.
  for (int i = 0; i < 13; ++i) table[2 + i] = LightAttenuationNormalized(kDistances[i] * kDistances[i]);
}
