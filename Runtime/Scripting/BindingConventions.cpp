/*
 * Backs internal calls and the component rules with conversions between managed wrappers, classes
 * and names and their native counterparts. The first group of functions serves call bodies
 * directly: wrappers become objects, objects become wrappers, and tag names become numbers. The
 * rest answer questions about script classes and are reached through one constant table of
 * function pointers, which is installed and removed as a whole. Those answers draw on the
 * scripting manager, the core class table and, for attributes, managed helper methods.
 */
#include "Runtime/Scripting/BindingConventions.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

// A null wrapper and a wrapper whose native object is gone both end in the same raise.
// NativeReceiver dereferences the result at once, so it depends on the raise leaving the call.
Object* NativeObjectFromScripting(ScriptingObjectPtr wrapper) {
  Object* native = wrapper ? static_cast<Object*>(ScriptingObject::GetCachedNativePtr(wrapper)) : nullptr;
  if (!native) RaiseNullReferenceForMissingObject(wrapper);
  return native;
}

// Unlike NativeObjectFromScripting this raises nothing, so a caller can't tell an omitted argument
// from a destroyed one.
Object* OptionalNativeObject(ScriptingObjectPtr wrapper) {
  return wrapper ? static_cast<Object*>(ScriptingObject::GetCachedNativePtr(wrapper)) : nullptr;
}

ScriptingObjectPtr ScriptingWrapperOf(Object* object) { return object ? GetOrCreateScriptingWrapper(object) : nullptr; }

int32_t ScriptingTagNameToTag(ScriptingStringPtr name) {
  if (!name) RaiseNullReferenceException("Tag: tag name is null.");
  const std::string text = ScriptingStringToUTF8(name);
  TagManager* tags = GetTagManager();
  // Having no tag manager gives -1 as well, so it is reported as an undefined tag.
  const int32_t tag = tags ? tags->TagNameToTag(text.c_str()) : -1;
  if (tag == -1) RaiseVeltoException("Tag: %s is not defined.", text.c_str());
  return tag;
}

namespace {

// Managed and Opaque only recast the same pointer between the form the runtime calls take and the
// form the query table uses.
ScriptingClassPtr Managed(ScriptingClass* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }
ScriptingClass* Opaque(ScriptingClassPtr klass) { return reinterpret_cast<ScriptingClass*>(klass); }

ScriptingClass* ClassOfType(ScriptingTypeObject* type) { return Opaque(ScriptingTypeObject::GetClass(type)); }

bool IsGameBehaviourClass(ScriptingClass* klass) {
  // The base class entry is null when the lookup failed; every class then counts as not being a
  // game behaviour.
  ScriptingClassPtr base = GetCoreScriptingClasses().gameBehaviour;
  return base && klass && ScriptingClass::IsSubclassOf(Managed(klass), base);
}

void EnsureScriptForClass(ScriptingClass* klass) {
  // Looks for an existing script first, so repeated calls for one class don't create a second
  // script once the manager knows the first.
  if (!GetScriptingManager().FindScriptForClass(Managed(klass))) CreateGameScript(Managed(klass));
}

const char* ClassName(ScriptingClass* klass) { return ScriptingClass::GetName(Managed(klass)); }
const char* ClassNamespace(ScriptingClass* klass) { return ScriptingClass::GetNamespace(Managed(klass)); }

ScriptingObject* WrapperOf(Object& object) {
  return reinterpret_cast<ScriptingObject*>(GetOrCreateScriptingWrapper(&object));
}

bool ClassDerivesFrom(ScriptingClass* klass, ScriptingClass* parent) {
  return ScriptingClass::IsSubclassOf(Managed(klass), Managed(parent));
}

// Returns false and leaves status untouched when the class has no script.
bool ScriptStatus(ScriptingClass* klass, ScriptClassStatus* status) {
  GameScript* script = GetScriptingManager().FindScriptForClass(Managed(klass));
  if (!script) return false;
  status->status = script->GetScriptTypeStatus();
  status->editorScript = false;
  status->scriptName = script->GetName();
  return true;
}

/// One of the attribute helper's methods with the class's type object; a raised exception is
/// logged by the invocation and counts as no answer.
ScriptingObjectPtr AskAttributeHelper(ScriptingMethodPtr method, ScriptingClass* klass) {
  // A helper method absent from the engine assembly leaves its slot null, which is also treated as
  // no answer.
  if (!method || !klass) return nullptr;
  ScriptingInvocation invocation(method);
  invocation.arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClass::GetTypeObject(Managed(klass))));
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = invocation.Invoke(&exception);
  return exception ? nullptr : result;
}

// Null means either that no parent forbids a second copy or that the helper gave no answer.
ScriptingClass* DisallowingParentClass(ScriptingClass* klass) {
  ScriptingObjectPtr type = AskAttributeHelper(
      GetCoreScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion, klass);
  return type ? ClassOfType(reinterpret_cast<ScriptingTypeObject*>(type)) : nullptr;
}

// Appends to out without clearing it, so classes already there stay in front. Null elements in the
// managed array are skipped.
void RequiredComponentClasses(ScriptingClass* klass, dynamic_array<ScriptingClass*>& out) {
  auto* types = reinterpret_cast<ScriptingArrayPtr>(
      AskAttributeHelper(GetCoreScriptingClasses().attributeHelperEngineGetRequiredComponents, klass));
  const int32_t count = GetManagedArrayLength(types);
  for (int32_t i = 0; i < count; ++i) {
    auto* type = reinterpret_cast<ScriptingTypeObject*>(ScriptingArray::GetObjectElement(types, i));
    if (type) out.push_back(ClassOfType(type));
  }
}

ScriptingClass* ComponentScriptClass(const Component& component) {
  // The class ID test must come before the cast: only components derived from the game behaviour
  // class have a script class to read.
  if (!IsDerivedFrom(component.GetClassID(), kGameBehaviourClassID)) return nullptr;
  return Opaque(static_cast<const GameBehaviour&>(component).GetScriptClass());
}

ScriptingClass* ClassForClassID(int32_t classID) { return Opaque(GetScriptingManager().GetClassForClassID(classID)); }

// Classifies the type on each call and tests a single component, following the same three cases as
// Matches in the component search.
bool ComponentMatchesClass(Component& component, ScriptingClass* klass) {
  const ComponentSearchTarget target = ClassifyComponentSearchType(Managed(klass));
  const int32_t classID = component.GetClassID();
  switch (target.kind) {
    case ComponentSearchTarget::kNativeClass: return target.classID != -1 && IsDerivedFrom(classID, target.classID);
    case ComponentSearchTarget::kScriptClass: {
      ScriptingClass* script = ComponentScriptClass(component);
      return script && ScriptingClass::HasParent(Managed(script), target.klass);
    }
    case ComponentSearchTarget::kInterface: {
      // A game behaviour is judged by its script class, any other component by the managed class
      // that stands for its class ID.
      ScriptingClass* own =
          classID == kGameBehaviourClassID ? ComponentScriptClass(component) : ClassForClassID(classID);
      return own && ScriptingClass::IsSubclassOf(Managed(own), target.klass);
    }
  }
  return false;
}

// The entries are positional and must keep the order of the members of ScriptingComponentQueries.
// ClassName and ClassNamespace share a signature, so swapping them would still compile.
const ScriptingComponentQueries kComponentRuleQueries = {
    &ClassOfType,
    &IsGameBehaviourClass,
    &EnsureScriptForClass,
    &ClassName,
    &WrapperOf,
    &ClassNamespace,
    &ClassDerivesFrom,
    &ScriptStatus,
    &DisallowingParentClass,
    &RequiredComponentClasses,
    &ComponentScriptClass,
    &ClassForClassID,
    &ComponentMatchesClass,
};

}  // namespace

void InstallComponentRuleQueries() { SetScriptingComponentQueries(&kComponentRuleQueries); }
void UninstallComponentRuleQueries() {
  // Clears the slot only while it holds this table, so another installed table survives.
  if (GetScriptingComponentQueries() == &kComponentRuleQueries) SetScriptingComponentQueries(nullptr);
}
