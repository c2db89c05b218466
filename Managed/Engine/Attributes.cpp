/*
 * Compares ParameterDefaultAttribute objects by their text field and hashes a non-null text the
 * same way.
 */
#include "Managed/Engine/Attributes.h"

namespace VeltoEngine {

bool ParameterDefaultAttribute::EqualsBody(ManagedObject* obj) {
  auto* other = ManagedCast<ParameterDefaultAttribute>(obj);
  if (!other) return false;
  // A null text matches only another null text.
  if (!text) return other->text == nullptr;
  return ObjectEquals(text, other->text);
}

int32_t ParameterDefaultAttribute::GetHashCodeBody() {
  if (!text) return ManagedObject::GetHashCode();
  return ObjectGetHashCode(text);
}

}  // namespace VeltoEngine
