#pragma once
// Custom-attribute queries over the reflection records, by attribute class name: what the
// serializer and the script cache ask of fields and classes (SerializeField, NonSerialized,
// FormerlySerializedAs, HideInInspector, SerializePrivateVariables, component rules). They
// read the records only: no attribute instance is created, no lock is taken, and they may be
// called from any thread once the class is built. The attribute classes themselves live in
// the libraries that define them (the engine's in "VeltoEngine.dll"); this layer knows them
// by name only.

#include <cstddef>

#include "Platform/ManagedRuntime/ManagedClass.h"

/// An attribute class by namespace and name ("VeltoEngine", "SerializeField").
struct ManagedAttributeName {
  const char* m_Namespace;
  const char* m_Name;
};

/// The attribute classes the serializer reads.
inline constexpr ManagedAttributeName kSerializeFieldAttribute{"VeltoEngine", "SerializeField"};
inline constexpr ManagedAttributeName kHideInInspectorAttribute{"VeltoEngine", "HideInInspector"};
inline constexpr ManagedAttributeName kSerializePrivateVariablesAttribute{"VeltoEngine", "SerializePrivateVariables"};
inline constexpr ManagedAttributeName kFormerlySerializedAsAttribute{"VeltoEngine.Serialization",
                                                                     "FormerlySerializedAsAttribute"};

/// Whether the class is the named attribute class or derives from it.
bool IsAttributeClassNamed(const ManagedClass* attributeClass, ManagedAttributeName name);
/// The first attribute of the list whose class is the named one or derives from it; null when none.
const ManagedAttribute* FindAttributeNamed(const RuntimeVector<ManagedAttribute>& attributes,
                                           ManagedAttributeName name);
/// Every such attribute, in declaration order (an attribute may be placed more than once).
RuntimeVector<const ManagedAttribute*> FindAttributesNamed(const RuntimeVector<ManagedAttribute>& attributes,
                                                           ManagedAttributeName name);

/// Whether the field carries the named attribute.
bool FieldHasAttribute(const ManagedField& field, ManagedAttributeName name);
/// Whether the class carries the named attribute; `inherited` also searches its bases.
bool ClassHasAttribute(const ManagedClass* klass, ManagedAttributeName name, bool inherited);
/// The nearest such attribute of the class (then of its bases when `inherited`), or null.
const ManagedAttribute* FindClassAttribute(const ManagedClass* klass, ManagedAttributeName name, bool inherited);

/// The constructor argument at `index` of an attribute as its description wrote it, or null.
const ManagedAttributeArgument* GetAttributeArgument(const ManagedAttribute& attribute, size_t index);
/// The "field = value" argument of that field name, or null.
const ManagedAttributeArgument* GetAttributeNamedArgument(const ManagedAttribute& attribute, const char* name);

// --- serialization marks -------------------------------------------------------------------------
/// [NonSerialized]: the field's NotSerialized flag (kFieldAttrNotSerialized).
bool IsFieldNonSerialized(const ManagedField& field);
/// [SerializeField] on the field.
bool IsFieldMarkedSerializeField(const ManagedField& field);
/// [HideInInspector] on the field.
bool IsFieldHiddenInInspector(const ManagedField& field);
/// [Serializable] on the class: the type attribute bit kTypeAttrSerializable.
bool IsClassSerializable(const ManagedClass* klass);
/// [SerializePrivateVariables] on the class itself (its bases are walked classes of their own).
bool ClassSerializesPrivateFields(const ManagedClass* klass);
/// The field's former serialized names ([FormerlySerializedAs("old")]), in declaration order;
/// the texts live as long as the records.
RuntimeVector<const char*> GetFieldFormerNames(const ManagedField& field);
/// Whether serialized data stored under `name` belongs to the field: its own name or a former one.
bool FieldAnswersToSerializedName(const ManagedField& field, const char* name);
