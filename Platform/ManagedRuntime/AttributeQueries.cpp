/*
 * Answers attribute questions by walking a record's attribute list and comparing class names up
 * each attribute's parent chain. The lookups by class name all come down to IsAttributeClassNamed,
 * while the NonSerialized and Serializable marks are plain flag bits. Returned attributes,
 * arguments and texts point into the records and are not copies, so they last only as long as
 * those do.
 */
#include "Platform/ManagedRuntime/AttributeQueries.h"

#include <cstring>

namespace {
// Falls back to the getter when no class is stored, and does not keep its answer, so the next
// query calls it again. A null result simply matches no name.
const ManagedClass* AttributeClassOf(const ManagedAttribute& attribute) {
  if (attribute.m_Class) return attribute.m_Class;
  return attribute.m_ClassGetter ? attribute.m_ClassGetter(nullptr) : nullptr;
}

// Null counts as empty text, so a class with a null namespace matches a name whose namespace is
// "".
bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
}  // namespace

bool IsAttributeClassNamed(const ManagedClass* attributeClass, ManagedAttributeName name) {
  // Name and namespace must both match on the same class; a namesake in another namespace is
  // passed over and the walk goes on to its parent.
  for (const ManagedClass* k = attributeClass; k; k = k->m_Parent)
    if (SameText(k->m_Name, name.m_Name) && SameText(k->m_Namespace, name.m_Namespace)) return true;
  return false;
}

const ManagedAttribute* FindAttributeNamed(const RuntimeVector<ManagedAttribute>& attributes,
                                           ManagedAttributeName name) {
  for (const ManagedAttribute& a : attributes)
    if (IsAttributeClassNamed(AttributeClassOf(a), name)) return &a;
  return nullptr;
}

RuntimeVector<const ManagedAttribute*> FindAttributesNamed(const RuntimeVector<ManagedAttribute>& attributes,
                                                           ManagedAttributeName name) {
  RuntimeVector<const ManagedAttribute*> found;
  for (const ManagedAttribute& a : attributes)
    if (IsAttributeClassNamed(AttributeClassOf(a), name)) found.push_back(&a);
  return found;
}

bool FieldHasAttribute(const ManagedField& field, ManagedAttributeName name) {
  return FindAttributeNamed(field.m_Attributes, name) != nullptr;
}

const ManagedAttribute* FindClassAttribute(const ManagedClass* klass, ManagedAttributeName name, bool inherited) {
  // Without inherited the loop ends after the class itself. With it the nearest class wins, so an
  // attribute on a derived class hides the same one on a base. A null class gives null.
  for (const ManagedClass* k = klass; k; k = inherited ? k->m_Parent : nullptr)
    if (const ManagedAttribute* a = FindAttributeNamed(k->m_Attributes, name)) return a;
  return nullptr;
}

bool ClassHasAttribute(const ManagedClass* klass, ManagedAttributeName name, bool inherited) {
  return FindClassAttribute(klass, name, inherited) != nullptr;
}

const ManagedAttributeArgument* GetAttributeArgument(const ManagedAttribute& attribute, size_t index) {
  size_t position = 0;
  for (const ManagedAttributeArgument& argument : attribute.m_Arguments) {
    // Named arguments do not use up an index: for the arguments "a", X = 1, "b", index 1 gives
    // "b".
    if (argument.m_Name) continue;
    if (position++ == index) return &argument;
  }
  return nullptr;
}

const ManagedAttributeArgument* GetAttributeNamedArgument(const ManagedAttribute& attribute, const char* name) {
  if (!name) return nullptr;
  // Positional arguments have a null name and must be skipped before strcmp.
  for (const ManagedAttributeArgument& argument : attribute.m_Arguments)
    if (argument.m_Name && std::strcmp(argument.m_Name, name) == 0) return &argument;
  return nullptr;
}

bool IsFieldNonSerialized(const ManagedField& field) { return (field.m_Flags & kFieldAttrNotSerialized) != 0; }

bool IsFieldMarkedSerializeField(const ManagedField& field) {
  return FieldHasAttribute(field, kSerializeFieldAttribute);
}

bool IsFieldHiddenInInspector(const ManagedField& field) { return FieldHasAttribute(field, kHideInInspectorAttribute); }

bool IsClassSerializable(const ManagedClass* klass) { return klass && (klass->m_Flags & kTypeAttrSerializable) != 0; }

bool ClassSerializesPrivateFields(const ManagedClass* klass) {
  return ClassHasAttribute(klass, kSerializePrivateVariablesAttribute, false);
}

RuntimeVector<const char*> GetFieldFormerNames(const ManagedField& field) {
  RuntimeVector<const char*> names;
  for (const ManagedAttribute* a : FindAttributesNamed(field.m_Attributes, kFormerlySerializedAsAttribute)) {
    const ManagedAttributeArgument* argument = GetAttributeArgument(*a, 0);
    // Attributes whose first argument is missing, not a string or null are skipped, so the list
    // holds no null; FieldAnswersToSerializedName relies on this when it calls strcmp.
    if (argument && argument->m_Kind == kAttributeArgumentString && argument->m_Text) names.push_back(argument->m_Text);
  }
  return names;
}

bool FieldAnswersToSerializedName(const ManagedField& field, const char* name) {
  if (!name) return false;
  // The current name is tried first, which spares building the list of former names. A field
  // "speed" formerly "velocity" answers to both, but not to "Speed".
  if (field.m_Name && std::strcmp(field.m_Name, name) == 0) return true;
  for (const char* former : GetFieldFormerNames(field))
    if (std::strcmp(former, name) == 0) return true;
  return false;
}
