#pragma once
// The animation binding of the light's twelve animatable float properties (colour channels,
// cookie size, halo switch, intensity, range, three shadow values and spot angle), registered
// with the animation module for class 108 when that module exists.

#include <cstdint>

#include "Runtime/Objects/AnimationBinding.h"

class LightPropertyBinding : public IAnimationBinding {
 public:
  LightPropertyBinding();
  float GetFloatValue(const BoundCurve& bind) const override;
  void SetFloatValue(const BoundCurve& bind, float value) const override;
  void SetPPtrValue(const BoundCurve&, int32_t) const override {}
  int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
  bool GenerateBinding(const char* propertyPath, bool isObjectReference, GenericBinding& out) const override;
  int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;

  /// Creates and registers the binding (class initialisation); nothing without the module.
  static void Register();
  /// Frees it (class cleanup).
  static void Unregister();
  static LightPropertyBinding* Get();

 private:
  /// The table index of the hash, or -1.
  int32_t Find(uint32_t hash) const;
  uint32_t m_Hashes[12];
};
