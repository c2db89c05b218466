#pragma once
// The renderer's two custom animation bindings, registered for every renderer kind: object
// reference curves on "m_Materials.Array.data[<index>]" swap one material slot (type 21), and
// float curves on "material.<property>[.<component>]" write per-renderer overrides of material
// properties into the renderer's custom properties (type 22).

#include <cstdint>

#include "Runtime/Objects/AnimationBinding.h"

/// Fields of a material-property curve's 32-bit attribute.
namespace MaterialPropertyAttribute {
constexpr uint32_t kNameMask = 0x0FFFFFFFu;
constexpr uint32_t kKindVector = 0, kKindColor = 1, kKindFloat = 2;
inline uint32_t Make(uint32_t name, uint32_t component, uint32_t kind) {
  return (name & kNameMask) | (component << 28) | (kind << 30);
}
inline uint32_t NameOf(uint32_t a) { return a & kNameMask; }
inline uint32_t ComponentOf(uint32_t a) { return (a >> 28) & 3u; }
inline uint32_t KindOf(uint32_t a) { return a >> 30; }
}  // namespace MaterialPropertyAttribute

class RendererAnimationBinding final : public IAnimationBinding {
 public:
  float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
  void SetFloatValue(const BoundCurve&, float) const override {}
  void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const override;
  int32_t GetPPtrValue(const BoundCurve& bind) const override;
  bool GenerateBinding(const char* path, bool isObjectReference, GenericBinding& out) const override;
  int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};

class RendererMaterialAnimationBinding final : public IAnimationBinding {
 public:
  float GetFloatValue(const BoundCurve& bind) const override;
  void SetFloatValue(const BoundCurve& bind, float value) const override;
  void SetPPtrValue(const BoundCurve&, int32_t) const override {}
  int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
  bool GenerateBinding(const char* path, bool isObjectReference, GenericBinding& out) const override;
  int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};
