/*
 * Copies values between members of two components by reflection. A BoundProperty pairs a component
 * with a member name, finds the field or property in Resolve and caches it; its Get and Set
 * resolve first, and Set passes the value through Convert. PropertyBinding holds a source and a
 * target of this kind, and UpdateTarget moves the value according to direction, using lastValue to
 * tell which side changed.
 */
#include "Game/Flow/PropertyBinding.h"

#include <cmath>

#include "Game/Flow/TextNumbers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
// What a missing value reads as text, and the hash every bound property shares.
constexpr char kNoneText[] = "null";
constexpr char kHashText[] = "BoundProperty";

ManagedClass* ClassOfType(ManagedTypeObject* type) { return type ? RuntimeApi::TypeObjectGetClass(type) : nullptr; }
}  // namespace

// A member once found is reused while the binding stays valid; one not found is looked up again on
// each call. Fields must be public and non-static to be accepted.
void BoundProperty::Resolve() {
  if (!IsValid()) {
    ForgetMembers();
    return;
  }
  if (cachedField || cachedProperty) return;
  ManagedTypeObject* type = RuntimeApi::GetTypeObject(component->GetClass());
  System::Reflection::FieldInfo* field = type->GetField(memberName);
  if (field && field->get_IsPublic() && !field->get_IsStatic()) cachedField = field;
  cachedProperty = type->GetProperty(memberName);
}

// A component that is not a Behaviour has no enabled switch and counts as enabled.
bool BoundProperty::IsEnabled() {
  if (!VE::Object::OperatorNotEqual(component, nullptr)) return false;
  if (auto* behaviour = ManagedCast<VE::Behaviour>(component)) return behaviour->get_enabled();
  return true;
}

ManagedTypeObject* BoundProperty::GetMemberType() {
  Resolve();
  if (cachedProperty) return cachedProperty->get_PropertyType();
  if (cachedField) return cachedField->get_FieldType();
  // The void type stands for no member, so callers get a type object rather than null.
  return RuntimeApi::GetTypeObject(ClassOf<void>());
}

ManagedObject* BoundProperty::Get() {
  Resolve();
  if (cachedProperty) return cachedProperty->get_CanRead() ? cachedProperty->GetValue(component, nullptr) : nullptr;
  if (cachedField) return cachedField->GetValue(component);
  return nullptr;
}

// On success value may have been replaced by a new string or box; on failure it is unchanged.
// Assignable values pass as they are. Beyond that, anything converts to text, text or a float to
// an int, and text to a float.
bool BoundProperty::Convert(ManagedObject*& value, ManagedTypeObject* from, ManagedTypeObject* to) {
  ManagedClass* toClass = ClassOfType(to);
  if (!toClass) return false;
  ManagedClass* fromClass = value ? value->GetClass() : ClassOfType(from);
  if (!value && toClass->m_IsValueType) return false;
  if (fromClass && RuntimeApi::IsAssignableFrom(toClass, fromClass)) return true;
  if (toClass == ClassOf<ManagedString>()) {
    // A null gets here only when its declared type is not assignable to string. Set passes the
    // member's own type for null, so a string member receives a real null.
    value = value ? ManagedStrings::ToText(value) : MakeManagedString(kNoneText);
    return true;
  }
  if (!value) return false;
  if (toClass == ClassOf<int32_t>()) {
    int32_t result = 0;
    if (auto* text = ManagedCast<ManagedString>(value)) {
      if (!ParseNumberC(ManagedStrings::View(text), result)) return false;
    } else if (fromClass == ClassOf<float>()) {
      // With the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
      result = int32_t(std::nearbyint(*static_cast<float*>(RuntimeApi::Unbox(value))));  // halves to even
    } else {
      return false;
    }
    value = RuntimeApi::Box(ClassOf<int32_t>(), &result);
    return true;
  }
  if (toClass == ClassOf<float>()) {
    auto* text = ManagedCast<ManagedString>(value);
    float result = 0;
    if (!text || !ParseFloatC(ManagedStrings::View(text), result)) return false;
    value = RuntimeApi::Box(ClassOf<float>(), &result);
    return true;
  }
  return false;
}

bool BoundProperty::Set(ManagedObject* value) {
  Resolve();
  if (!cachedField && !cachedProperty) return false;
  ManagedTypeObject* memberType = GetMemberType();
  ManagedObject* converted = value;
  // Null for a value-type member skips Convert, which would refuse it, and goes to the reflection
  // setter as null.
  if (value || !ClassOfType(memberType)->m_IsValueType) {
    if (!Convert(converted, value ? RuntimeApi::GetTypeObject(value->GetClass()) : memberType, memberType)) {
      std::string message = "PropertyBinding: cannot convert " +
                            (value ? RuntimeApi::GetClassFullName(value->GetClass()) : std::string(kNoneText)) +
                            " to " + RuntimeApi::GetClassFullName(ClassOfType(memberType)) + " for " +
                            RuntimeApi::StringToUTF8(ToString());
      VE::Debug::LogError(MakeManagedString(message.c_str()));
      return false;
    }
  }
  // A managed exception from the setter is reported as false, so one failing member does not stop
  // the caller.
  try {
    if (cachedField) {
      cachedField->SetValue(component, converted);
      return true;
    }
    if (!cachedProperty->get_CanWrite()) return false;
    cachedProperty->SetValue(component, converted, nullptr);
    return true;
  } catch (const ManagedException&) {
    return false;
  }
}

bool BoundProperty::EqualsBody(ManagedObject* other) {
  // An invalid binding counts as equal to null.
  if (!other) return !IsValid();
  auto* bound = ManagedCast<BoundProperty>(other);
  return bound && bound->component == component && ManagedStrings::Equals(bound->memberName, memberName);
}

// One constant for all instances keeps equal bindings on equal hashes even when their component or
// member name changes; in a hash table they all share one bucket.
int32_t BoundProperty::GetHashCodeBody() {
  static const int32_t hash = ::ObjectGetHashCode(MakeManagedString(kHashText));
  return hash;
}

ManagedString* BoundProperty::ToStringBody() {
  if (!VE::Object::OperatorNotEqual(component, nullptr)) return nullptr;
  std::string name = RuntimeApi::GetClassFullName(component->GetClass());
  size_t dot = name.rfind('.');
  // The namespace is cut off: a component of class Game.Menu with member title reads "Menu.title",
  // and without a member name "Menu.[none]".
  if (dot != std::string::npos && dot > 0) name = name.substr(dot + 1);
  name +=
      memberName && memberName->GetLength() > 0 ? "." + RuntimeApi::StringToUTF8(memberName) : std::string(".[none]");
  return MakeManagedString(name.c_str());
}

void PropertyBinding::Start() {
  UpdateTarget();
  // With condition 0 the copy made at start is the only one this component makes by itself, so it
  // switches itself off.
  if (updateCondition == 0) set_enabled(false);
}

void PropertyBinding::UpdateTarget() {
  if (!source || !target || !source->IsValid() || !target->IsValid()) return;
  if (direction == 0) {
    target->Set(source->Get());
  } else if (direction == 1) {
    source->Set(target->Get());
  } else if (direction == 2) {
    // Both sides must have the same type, since a converted copy would not compare equal to
    // lastValue.
    if (source->GetMemberType() != target->GetMemberType()) return;
    ManagedObject* v = source->Get();
    // The source is checked first and wins when both sides changed. With lastValue 5, source 5 and
    // target 7, the source becomes 7; with source 6 and target 7, the target becomes 6. On the
    // first run lastValue is null, so the source is copied.
    if (lastValue && ::ObjectEquals(lastValue, v)) {
      ManagedObject* w = target->Get();
      if (::ObjectEquals(lastValue, w)) return;
      lastValue = w;
      source->Set(w);
    } else {
      lastValue = v;
      target->Set(v);
    }
  }
}
}  // namespace Game
