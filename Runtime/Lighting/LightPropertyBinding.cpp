/*
 * Lets animation curves read and write a light's properties by the CRC32 of their path. The
 * constructor hashes the path table, and Find turns a curve's hash back into a table index that
 * the getter, the setter and BindValue switch on. Register creates the one shared instance, which
 * lives until Unregister.
 */
#include "Runtime/Lighting/LightPropertyBinding.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace {

// The position in this table is the property's identity: the case numbers in GetFloatValue and
// SetFloatValue and the 5 in BindValue rely on it, so reordering means changing all of them.
constexpr const char* kPaths[12] = {"m_Color.r",
                                    "m_Color.g",
                                    "m_Color.b",
                                    "m_Color.a",
                                    "m_CookieSize",
                                    "m_DrawHalo",
                                    "m_Intensity",
                                    "m_Range",
                                    "m_Shadows.m_Strength",
                                    "m_Shadows.m_Bias",
                                    "m_Shadows.m_NormalBias",
                                    "m_SpotAngle"};
constexpr int32_t kTypeBool = 100001;
constexpr int32_t kTypeFloat = 100002;
constexpr int32_t kLightBindingType = 25;

uint32_t PathHash(const char* path) { return CRC32End(CRC32Update(CRC32Begin(), path, std::strlen(path))); }

LightPropertyBinding* s_Binding = nullptr;

}  // namespace

LightPropertyBinding::LightPropertyBinding() {
  for (int32_t i = 0; i < 12; ++i) m_Hashes[i] = PathHash(kPaths[i]);
}

int32_t LightPropertyBinding::Find(uint32_t hash) const {
  for (int32_t i = 0; i < 12; ++i)
    if (m_Hashes[i] == hash) return i;
  return -1;
}

// A null target or an unknown hash reads as 0. The halo switch reads as 1 or 0.
float LightPropertyBinding::GetFloatValue(const BoundCurve& bind) const {
  auto* light = static_cast<Light*>(bind.targetObject);
  if (!light) return 0.0f;
  const SharedLightData& d = light->GetSharedData();
  switch (Find(bind.attribute)) {
    case 0: return d.m_Color.r;
    case 1: return d.m_Color.g;
    case 2: return d.m_Color.b;
    case 3: return d.m_Color.a;
    case 4: return d.m_CookieSize;
    case 5: return d.m_DrawHalo ? 1.0f : 0.0f;
    case 6: return d.m_Intensity;
    case 7: return d.m_Range;
    case 8: return d.m_Shadows.m_Strength;
    case 9: return d.m_Shadows.m_Bias;
    case 10: return d.m_Shadows.m_NormalBias;
    case 11: return d.m_SpotAngle;
    default: return 0.0f;
  }
}

// Each property is followed by the update calls written beside it, such as SetupHalo for the halo
// switch; a new case needs its own. A null target or an unknown hash changes nothing.
void LightPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const {
  auto* light = static_cast<Light*>(bind.targetObject);
  if (!light) return;
  const int32_t index = Find(bind.attribute);
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: {
      // The index 0 to 3 steps from r to g, b or a, which relies on the colour holding these
      // floats in that order without gaps. The other channels keep their values.
      ColorRGBAf color = light->GetColor();
      (&color.r)[index] = value;
      light->SetColor(color);
      break;
    }
    case 4:
    case 11:
      (index == 4 ? light->MakeLightDataUnique().m_CookieSize : light->MakeLightDataUnique().m_SpotAngle) = value;
      light->CheckConsistency();
      light->Precalc();
      break;
    case 5:
      // Any nonzero value switches the halo on, so a curve passing through 0.5 reads back as 1.
      light->MakeLightDataUnique().m_DrawHalo = value != 0.0f;
      light->SetupHalo();
      break;
    case 6: light->SetIntensity(value); break;
    case 7:
      light->MakeLightDataUnique().m_Range = value > 0.0f ? value : 0.0f;  // not a number also gives 0
      light->Precalc();
      break;
    case 8: light->MakeLightDataUnique().m_Shadows.m_Strength = value; break;
    case 9: light->MakeLightDataUnique().m_Shadows.m_Bias = value; break;
    case 10: light->MakeLightDataUnique().m_Shadows.m_NormalBias = value; break;
    default: break;
  }
}

bool LightPropertyBinding::GenerateBinding(const char* propertyPath, bool, GenericBinding& out) const {
  // The hash is written even when the answer is false, so callers must test the result and not the
  // attribute.
  out.attribute = propertyPath ? PathHash(propertyPath) : 0;
  return propertyPath && Find(out.attribute) >= 0;
}

// Returns the value type of the property, or -1 for an unknown hash. It fills in the attribute but
// does not set the curve's target.
int32_t LightPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const {
  out.attribute = binding.attribute;
  const int32_t index = Find(binding.attribute);
  if (index < 0) return -1;
  return index == 5 ? kTypeBool : kTypeFloat;
}

void LightPropertyBinding::Register() {
  IAnimation* animation = GetAnimationInterface();
  // Without the module, or when a binding exists already, nothing is created, so a second call
  // does no harm.
  if (!animation || s_Binding) return;
  s_Binding = NewWithLabel<LightPropertyBinding>(kMemAnimation);
  animation->RegisterBinding(kLightClassID, kLightBindingType, s_Binding);
}

void LightPropertyBinding::Unregister() {
  if (s_Binding) DeleteWithLabel(s_Binding, kMemAnimation);
  // Clearing the pointer lets a later Register create a new binding and makes Get answer null.
  s_Binding = nullptr;
}

LightPropertyBinding* LightPropertyBinding::Get() { return s_Binding; }
