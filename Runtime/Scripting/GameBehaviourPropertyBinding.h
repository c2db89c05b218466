#pragma once
// The animation binding of a script behaviour's enabled flag ("m_Enabled"), registered with the
// animation module for class 114 when that module exists; writes go through SetEnabled, so the
// behaviour joins and leaves its managers as it does when a script changes the flag.

#include <cstdint>

#include "Runtime/Objects/AnimationBinding.h"

class GameBehaviourPropertyBinding : public IAnimationBinding {
 public:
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
  static GameBehaviourPropertyBinding* Get();
};
