#pragma once
// Custom animation bindings: how the animation module reads and writes a property of an engine
// component that has no plain field to animate (a sprite renderer's sprite, a renderer's material
// values). A component class registers one binding per custom binding type with the animation
// module (IAnimation::RegisterBinding); the module calls the operations below in this order.

#include <cstdint>

class Object;

class IAnimationBinding;

/// Bind types of a bound curve beyond the custom binding types.
enum BoundCurveType : int32_t {
  kUnbound = 0,
  kBindFloat = 5,
  kBindBool = 6,
  kBindGameObjectActive = 7,
  kBindScriptObjectReference = 9,
};

/// A curve bound to one target: where its value lives (plain properties), how to write it, the
/// binding's 32-bit attribute (custom bindings) and the component or game object written to.
struct BoundCurve {
  uint32_t attribute = 0;
  Object* targetObject = nullptr;
  void* targetPtr = nullptr;
  int32_t bindType = kUnbound;
  IAnimationBinding* customBinding = nullptr;

  float GetFloatValue() const;
  /// Whether the stored value changed (always false for the active flag and custom bindings).
  bool SetFloatValue(float value) const;
  int32_t GetPPtrValue() const;
  bool SetPPtrValue(int32_t instanceID) const;
};

/// One animated property as hashes: the path below the animated root, the attribute, the script
/// asset (script components), the target class and the custom binding type.
struct GenericBinding {
  uint32_t path = 0;
  uint32_t attribute = 0;
  int32_t script = 0;
  uint16_t classID = 0;
  uint8_t customType = 0;
  uint8_t isPPtrCurve = 0;
};
static_assert(sizeof(GenericBinding) == 16, "bindings are kept in compact lists");

/// Results of binding beyond the referenced class ids of object-reference curves.
constexpr int32_t kNotBound = -1;
constexpr int32_t kBoundBool = 100001;
constexpr int32_t kBoundFloat = 100002;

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
