/*
 * Turns animation curve paths into compact bindings and applies curve values to a renderer.
 * GenerateBinding parses a path into a 32-bit attribute, BindValue converts that attribute for
 * playback, and the get and set methods then work from the bound curve alone, without touching
 * strings. One binding class addresses material slots by index; the other addresses material
 * properties by a packed name, component and kind. Neither class holds state of its own: two
 * file-level pointers own the instances from registration to unregistration.
 */
#include "Runtime/Meshes/Renderers/RendererAnimationBinding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {
constexpr int32_t kMaterialReferenceType = 21;  // class id of the objects the slot curves reference
constexpr int32_t kMaterialPropertyValueType = 100002;
constexpr int32_t kMaterialSlotBindingType = 21;
constexpr int32_t kMaterialPropertyBindingType = 22;
constexpr const char kMaterialsPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPrefix[] = "material.";

// Doubles as the "already registered" flag: RegisterAnimationBindings returns early while this is
// non-null.
RendererAnimationBinding* s_SlotBinding = nullptr;
RendererMaterialAnimationBinding* s_PropertyBinding = nullptr;
FastPropertyName s_EmissionColor("_EmissionColor");

// Null when the curve has no target or the target is not a Renderer, so callers test the result
// first.
Renderer* TargetRenderer(const BoundCurve& bind) { return dynamic_cast<Renderer*>(bind.targetObject); }

// The signed decimal number at `p`: optional sign, then digits; no digits gives 0.
int64_t ParseIndex(const char* p) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // The loop stops once the value reaches 2^40, so a long run of digits cannot overflow 64 bits.
  // Such a result is still far above INT32_MAX, so GenerateBinding rejects it.
  int64_t v = 0;
  while (*p >= '0' && *p <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (*p++ - '0');
  return negative ? -v : v;
}
}  // namespace

// --- material slots ------------------------------------------------------------------------------

bool RendererAnimationBinding::GenerateBinding(const char* path, bool isObjectReference, GenericBinding& out) const {
  if (!path || !std::strchr(path, ']')) return false;
  if (std::strncmp(path, kMaterialsPrefix, sizeof kMaterialsPrefix - 1) != 0) return false;
  // The prefix check above guarantees a '[', and the first one is the prefix's last character.
  // "m_Materials.Array.data[2]" therefore parses from "2]" and gives slot 2.
  const int64_t index = ParseIndex(std::strchr(path, '[') + 1);
  // Only real slots bind: a negative index (not only -1) or one past 32 bits names no slot.
  if (index < 0 || index > INT32_MAX || !isObjectReference) return false;
  out.attribute = uint32_t(index);
  return true;
}

int32_t RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const {
  out.attribute = binding.attribute;
  return kMaterialReferenceType;
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const {
  Renderer* r = TargetRenderer(bind);
  // The slot count is checked at each write because it can differ from the count at binding time;
  // a curve for a slot the renderer lacks is ignored.
  if (r && bind.attribute < uint32_t(r->GetMaterialCount())) r->SetMaterialRefAt(instanceID, int32_t(bind.attribute));
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurve& bind) const {
  Renderer* r = TargetRenderer(bind);
  // 0 stands for "no material" here, both for a wrong target and for a slot out of range.
  if (!r || bind.attribute >= uint32_t(r->GetMaterialCount())) return 0;
  return r->GetMaterial(int32_t(bind.attribute));
}

// --- material properties -------------------------------------------------------------------------

bool RendererMaterialAnimationBinding::GenerateBinding(const char* path, bool isObjectReference,
                                                       GenericBinding& out) const {
  using namespace MaterialPropertyAttribute;
  if (isObjectReference || !path) return false;
  if (std::strncmp(path, kMaterialPrefix, sizeof kMaterialPrefix - 1) != 0) return false;
  const std::string rest(path + sizeof kMaterialPrefix - 1);
  const size_t dot = rest.find('.');
  // Without a dot, find gives npos and substr keeps the whole rest, so "material._Cutoff" yields
  // the name "_Cutoff".
  const std::string name = rest.substr(0, dot);
  // Registered so that binding can find the id by the name's hash.
  FastPropertyName::IdForName(name.c_str());
  const uint32_t hash = FastPropertyName::HashName(name.c_str());
  if (dot == std::string::npos) {
    out.attribute = Make(hash, 0, kKindFloat);
    return true;
  }
  // Exactly one character must follow the first dot. In "_Color.r" the dot is at 6 and the size is
  // 8, which passes; "_Color.rg" and "_Color." fail.
  if (rest.size() != dot + 2) return false;
  uint32_t component, kind;
  // The letter fixes both component and kind: "_Color.g" gives component 1 and the colour kind, so
  // the top four bits of the attribute are 0101 above the low 28 bits of the name hash.
  switch (rest[dot + 1]) {
    case 'r': component = 0, kind = kKindColor; break;
    case 'g': component = 1, kind = kKindColor; break;
    case 'b': component = 2, kind = kKindColor; break;
    case 'a': component = 3, kind = kKindColor; break;
    case 'x': component = 0, kind = kKindVector; break;
    case 'y': component = 1, kind = kKindVector; break;
    case 'z': component = 2, kind = kKindVector; break;
    case 'w': component = 3, kind = kKindVector; break;
    default: return false;
  }
  out.attribute = Make(hash, component, kind);
  return true;
}

// Swaps the name hash in the low 28 bits for the property id and keeps the component and kind
// bits. From here on, NameOf yields an id for the get and set methods, no longer a hash.
int32_t RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const {
  using namespace MaterialPropertyAttribute;
  int32_t id = -1;
  FastPropertyName::FindByNameHash(id, NameOf(binding.attribute));
  out.attribute = (uint32_t(id) & kNameMask) | (binding.attribute & ~kNameMask);
  return kMaterialPropertyValueType;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bind) const {
  using namespace MaterialPropertyAttribute;
  Renderer* r = TargetRenderer(bind);
  if (!r) return 0.0f;
  const int32_t id = int32_t(NameOf(bind.attribute));
  const uint32_t component = ComponentOf(bind.attribute), kind = KindOf(bind.attribute);
  // The renderer's own overrides win over its materials. If the sheet lacks this property, the
  // search falls through to the materials.
  if (SharedShaderPropertySheet* custom = r->GetCustomProperties()) {
    const ShaderPropertySheet& sheet = custom->GetProperties();
    if (kind == kKindVector || kind == kKindColor) {
      if (const Vector4f* v = sheet.FindVectorValue(id)) return (*v)[int(component)];
    } else if (kind == kKindFloat) {
      if (const float* f = sheet.FindFloatValue(id)) return *f;
    }
  }
  for (int32_t i = 0; i < r->GetMaterialCount(); ++i) {
    Material* m = PPtr<Material>(r->GetMaterial(i)).Dereference();
    // The first material that has the property supplies the value; empty slots and materials
    // without it are skipped.
    if (!m || !m->HasProperty(id)) continue;
    if (kind == kKindVector || kind == kKindColor) return m->GetVector(id)[int(component)];
    if (kind == kKindFloat) return m->GetFloat(id);
  }
  return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bind, float value) const {
  using namespace MaterialPropertyAttribute;
  Renderer* r = TargetRenderer(bind);
  if (!r) return;
  const int32_t id = int32_t(NameOf(bind.attribute));
  const uint32_t component = ComponentOf(bind.attribute), kind = KindOf(bind.attribute);
  ShaderPropertySheet& sheet = r->GetWritableCustomProperties();
  if (kind == kKindVector || kind == kKindColor)
    sheet.SetVectorComponent(id, int(component), Vector4f(0, 0, 0, 0), kind == kKindColor, value);
  else if (kind == kKindFloat)
    sheet.SetFloat(id, value);
  // The values have just changed, so the sheet's hash is brought up to date with them.
  sheet.ComputeHash();
  // The blue component is the last one a colour curve writes: the emission refreshes then.
  if (component == 2 && id == s_EmissionColor.index && r->GetRealtimeLightmapIndex() <= 65533) {
    IEnlighten* gi = GetEnlightenInterface();
    const Vector4f* emission = gi ? sheet.FindVectorValue(id) : nullptr;
    if (emission) gi->UpdateRendererEmission(*r, *emission);
  }
}

// --- registration --------------------------------------------------------------------------------

void Renderer::RegisterAnimationBindings() {
  IAnimation* animation = GetAnimationInterface();
  // Without an animation interface nothing is created, so a later call can still register.
  if (!animation || s_SlotBinding) return;
  s_SlotBinding = NewWithLabel<RendererAnimationBinding>(kMemAnimation);
  animation->RegisterBinding(kRendererClassID, kMaterialSlotBindingType, s_SlotBinding);
  s_PropertyBinding = NewWithLabel<RendererMaterialAnimationBinding>(kMemAnimation);
  animation->RegisterBinding(kRendererClassID, kMaterialPropertyBindingType, s_PropertyBinding);
}

// Nulling both pointers makes a second call harmless and lets RegisterAnimationBindings create new
// instances.
void Renderer::UnregisterAnimationBindings() {
  if (s_SlotBinding) DeleteWithLabel(s_SlotBinding, kMemAnimation);
  if (s_PropertyBinding) DeleteWithLabel(s_PropertyBinding, kMemAnimation);
  s_SlotBinding = nullptr;
  s_PropertyBinding = nullptr;
}
