/*
 * Answers queries about the attributes that a script class and its ancestors declare. Each query
 * turns the type object into its class record and climbs through m_Parent, ending at
 * GameBehaviour, which is not itself examined, or where the chain runs out. Nothing is kept
 * between calls, and a null type yields null or false.
 */
#include "Managed/Engine/AttributeHelperEngine.h"

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

namespace {

ManagedClass* ClassOfType(ManagedTypeObject* type) { return type ? RuntimeApi::TypeObjectGetClass(type) : nullptr; }

bool Declares(const ManagedClass* klass, const ManagedClass* attributeClass) {
  return RuntimeApi::HasAttribute(klass->m_Attributes, attributeClass);
}

}  // namespace

ManagedTypeObject* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ManagedTypeObject* type) {
  ManagedClass* stop = ClassOf<GameBehaviour>();
  ManagedClass* rule = ClassOf<ComponentRuleAttribute>();
  // Walking up and keeping the last match gives the one nearest the script base class.
  ManagedClass* found = nullptr;
  for (ManagedClass* klass = ClassOfType(type); klass && klass != stop; klass = klass->m_Parent)
    if (Declares(klass, rule)) found = klass;
  return found ? RuntimeApi::GetTypeObject(found) : nullptr;
}

ManagedArrayOf<ManagedTypeObject*>* AttributeHelperEngine::GetRequiredComponents(ManagedTypeObject* type) {
  ManagedClass* stop = ClassOf<GameBehaviour>();
  ManagedClass* required = ClassOf<RequiredComponentAttribute>();
  // Type objects live as long as their class records, so a native list may hold them.
  std::vector<ManagedTypeObject*> list;
  bool listed = false;
  for (ManagedClass* klass = ClassOfType(type); klass && klass != stop; klass = klass->m_Parent) {
    std::vector<RequiredComponentAttribute*> attributes;
    for (ManagedAttribute& attribute : klass->m_Attributes) {
      // An entry may lack a resolved class, in which case its getter supplies it. Comparing
      // classes first means only matching attributes are instantiated.
      ManagedClass* attributeClass = attribute.m_Class ? attribute.m_Class : attribute.m_ClassGetter(nullptr);
      if (attributeClass != required) continue;
      attributes.push_back(static_cast<RequiredComponentAttribute*>(RuntimeApi::GetAttributeInstance(attribute)));
    }
    ManagedClass* base = klass->m_Parent;
    for (RequiredComponentAttribute* attribute : attributes) {
      // Shortcut for a single attribute on a class directly under GameBehaviour with nothing
      // gathered below it: no later class can add to it. The array keeps its three slots, nulls
      // included, so (A, null, null) gives length 3 here but length 1 through the list.
      if (!listed && attributes.size() == 1 && base == stop) {
        auto* direct = ManagedArrayOf<ManagedTypeObject*>::New(3);
        (*direct)[size_t(0)] = attribute->m_Type0;
        (*direct)[size_t(1)] = attribute->m_Type1;
        (*direct)[size_t(2)] = attribute->m_Type2;
        return direct;
      }
      listed = true;
      for (ManagedTypeObject* t : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
        if (t) list.push_back(t);
    }
  }
  // Null means that no class had the attribute; attributes whose types were all null give an empty
  // array on the list path.
  if (!listed) return nullptr;
  auto* result = ManagedArrayOf<ManagedTypeObject*>::New(int32_t(list.size()));
  for (size_t i = 0; i < list.size(); ++i) (*result)[size_t(int32_t(i))] = list[i];
  return result;
}

bool AttributeHelperEngine::CheckIsEditorScript(ManagedTypeObject* type) {
  ManagedClass* stop = ClassOf<GameBehaviour>();
  ManagedClass* marker = ClassOf<EventsMarkerAttribute>();
  for (ManagedClass* klass = ClassOfType(type); klass && klass != stop; klass = klass->m_Parent)
    if (Declares(klass, marker)) return true;
  return false;
}

}  // namespace VeltoEngine
