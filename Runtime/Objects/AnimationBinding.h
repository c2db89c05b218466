#pragma once
// Custom animation bindings: how the animation module reads and writes a property of an engine
// component that has no plain field to animate (a sprite renderer's sprite, a renderer's material
// values). A component class registers one binding per custom binding type with the animation
// module (IAnimation::RegisterBinding); the module calls the operations below in this order.

#include <cstdint>

class Object;

/// A curve bound to one target: the binding's 32-bit attribute and the target component.
struct BoundCurve {
  uint32_t attribute = 0;
  Object* targetObject = nullptr;
};

/// What a binding answers for a property path before it is bound.
struct GenericBinding {
  uint32_t attribute = 0;
};

class IAnimationBinding {
 public:
  virtual ~IAnimationBinding() = default;
  virtual float GetFloatValue(const BoundCurve& bind) const = 0;
  virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
  virtual void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const = 0;
  virtual int32_t GetPPtrValue(const BoundCurve& bind) const = 0;
  virtual bool GenerateBinding(const char* propertyPath, bool isObjectReference, GenericBinding& out) const = 0;
  /// The bound value's type (for object references the class id of the referenced objects).
  virtual int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const = 0;
  virtual const char* GetTextA() const { return ""; }
  virtual const char* GetTextB() const { return ""; }
};
