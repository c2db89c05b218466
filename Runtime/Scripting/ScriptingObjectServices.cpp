/*
 * Turns managed requests to find, make, unload and destroy objects into work on native objects,
 * and hands results back as managed wrappers. Two mappings carry most of it:
 * ClassIDForScriptingClass takes a managed class to a native class id, and
 * GetOrCreateScriptingWrapper takes a native object to its managed one. Script classes share the
 * GameBehaviour id, so searches need a later check on the managed class to tell them apart.
 * Scriptable objects start as a bare GameBehaviour record, which is given a class or script before
 * it is reset and awakened.
 */
#include "Runtime/Scripting/ScriptingObjectServices.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

constexpr uint32_t kHideFlagDontSave = 4;
constexpr int32_t kAwakeLoadMode = 4;

void LogServiceError(const std::string& message, int32_t line, int32_t instanceID) {
  EmitLogEntry(message.c_str(), 0, "", line, kLogModeError, instanceID, 0, 0);
}

// A pair's component may be null, so it is tested before the cast; components that are not
// behaviours keep their state.
void DisableBehaviours(GameObject& gameObject) {
  for (const ComponentPair& pair : gameObject.GetComponentList())
    if (pair.component && IsDerivedFrom(pair.classID, kBehaviourClassID))
      static_cast<Behaviour*>(pair.component)->SetEnabled(false);
}

// Mode 2 keeps everything, mode 0 drops only objects with the don't-save bit, and mode 1 also
// drops persistent objects, inactive game objects and components without an active owner. The flag
// test is a mask: hide flags 6 contain bit 4 and are dropped in modes 0 and 1, while flags 3 pass.
bool KeepFoundObject(Object& object, int32_t mode) {
  if (mode != kFindObjectsAll && (object.GetHideFlags() & kHideFlagDontSave)) return false;
  if (mode != kFindObjectsInScene) return true;
  if (object.IsPersistent()) return false;
  const int32_t classID = object.GetClassID();
  if (IsDerivedFrom(classID, kGameObjectClassID)) return static_cast<GameObject&>(object).IsActive();
  if (!IsDerivedFrom(classID, kComponentClassID)) return true;
  GameObject* owner = static_cast<Component&>(object).GetGameObjectPtr();
  if (owner && owner->IsActive()) return true;
  // A scriptable object is natively a component class but needs no active game object; without
  // this exception a scene search would lose it.
  return IsDerivedFrom(classID, kGameBehaviourClassID) &&
         static_cast<GameBehaviour&>(object).IsScriptableObjectScript();
}

// The record comes back without a script class; callers must set a class or script before they
// read GetInstance from it.
GameBehaviour* NewScriptableRecord() {
  Object* object = CreateObjectFromClassID(kGameBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault);
  return static_cast<GameBehaviour*>(object);
}

}  // namespace

// Walks from the class up through its parents and returns the first name that is also a native
// class of the right kind. A script class Enemy with no native namesake moves on to its parent
// GameBehaviour and gets that id. A null class, or one outside the core.object hierarchy, gives
// -1.
int32_t ClassIDForScriptingClass(ScriptingClassPtr klass) {
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  for (ScriptingClassPtr k = klass; k && core.object && ScriptingClass::HasParent(k, core.object);
       k = ScriptingClass::GetParent(k)) {
    const char* name = ScriptingClass::GetName(k);
    // The native record of a scriptable object is a GameBehaviour, so the engine's
    // ScriptableObject is looked up under that name. The namespace test keeps other classes called
    // ScriptableObject out of this.
    if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClass::GetNamespace(k), "VeltoEngine") == 0)
      name = "GameBehaviour";
    const int32_t id = ClassNameToID(name);
    const bool isScript = (core.gameBehaviour && ScriptingClass::HasParent(k, core.gameBehaviour)) ||
                          (core.scriptableObject && ScriptingClass::HasParent(k, core.scriptableObject));
    // Guards against name clashes: a script class called Transform finds the native Transform id,
    // but that is no GameBehaviour id while isScript is true, so the walk goes on to the parent.
    if (id >= 0 && IsDerivedFrom(id, kGameBehaviourClassID) == isScript) return id;
  }
  return -1;
}

ScriptingArrayPtr FindObjectsOfTypeFromScripting(ScriptingTypeObjectPtr type, int32_t mode) {
  ScriptingClassPtr klass = type ? ScriptingTypeObject::GetClass(type) : nullptr;
  if (!klass) {
    LogServiceError("FindAllObjectsOfType: Invalid Type", 799, 0);
    return nullptr;
  }
  const int32_t classID = ClassIDForScriptingClass(klass);
  if (classID < 0) {
    LogServiceError(std::string("FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is ") +
                        ScriptingClass::GetName(klass) + ".",
                    807, 0);
    return nullptr;
  }
  dynamic_array<Object*> objects(kMemTempAlloc);
  // The id can be wider than the request: asking for one script class gathers GameBehaviour
  // objects of other scripts too.
  FindObjectsOfClass(classID, objects, true);
  dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
  for (Object* object : objects) {
    if (!KeepFoundObject(*object, mode)) continue;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    // Narrows the candidates to the requested managed class. A GameBehaviour without a cached
    // wrapper yields null above and is left out.
    if (wrapper && ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(wrapper), klass)) wrappers.push_back(wrapper);
  }
  // Sized after filtering, so no slot stays unfilled; a valid type with no match gives an empty
  // array, while null is kept for the refusals above.
  ScriptingArrayPtr array = ScriptingArray::New(klass, sizeof(void*), int64_t(wrappers.size()));
  for (size_t i = 0; i < wrappers.size(); ++i) ScriptingArray::SetObjectElement(array, int64_t(i), wrappers[i]);
  return array;
}

void UnloadAssetFromScripting(Object* object) {
  if (!object) return;
  const int32_t id = object->GetInstanceID();
  if (!object->IsPersistent()) {
    LogServiceError("UnloadAsset can only be used on assets;", 340, id);
    return;
  }
  const char* refusal =
      "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or "
      "AssetBundles";
  const int32_t classID = object->GetClassID();
  if (IsDerivedFrom(classID, kGameObjectClassID) || IsDerivedFrom(classID, kAssetBundleClassID)) {
    LogServiceError(refusal, 347, id);
    return;
  }
  // Scriptable objects count as components by class id, so they are recognised first and exempted
  // from the refusal that other GameBehaviours still meet.
  const bool scriptable =
      IsDerivedFrom(classID, kGameBehaviourClassID) && static_cast<GameBehaviour*>(object)->IsScriptableObjectScript();
  if (!scriptable && IsDerivedFrom(classID, kComponentClassID)) {
    LogServiceError(refusal, 347, id);
    return;
  }
  // Taken before the destruction and held through it, until the function returns.
  ObjectRegistryLock lock;
  DestroyObjectLocked(object);
}

// An id that resolves to no object is ignored without a log entry. Zero and negative delays
// disable behaviours now; with a delay of 2.5 they stay enabled and only the scheduling at the end
// happens.
void DestroyFromScripting(int32_t instanceID, float delay) {
  Object* object = PPtrDereference(instanceID);
  if (!object) return;
  if (delay <= 0.0f) {
    const int32_t classID = object->GetClassID();
    if (IsDerivedFrom(classID, kBehaviourClassID)) static_cast<Behaviour*>(object)->SetEnabled(false);
    if (IsDerivedFrom(classID, kGameObjectClassID)) {
      GameObject& gameObject = *static_cast<GameObject*>(object);
      DisableBehaviours(gameObject);
      // Goes one level down: a grandchild's behaviours are not touched here.
      if (Transform* transform = gameObject.GetTransform())
        for (int32_t i = 0; i < transform->GetChildCount(); ++i)
          if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr()) DisableBehaviours(*child);
    }
  }
  ScheduleObjectDestruction(object, delay);
}

void DestroyImmediateFromScripting(Object* object, bool) { DestroyObjectChecked(object, 0); }

void ResetObjectAndAwake(Object& object, bool awake) {
  object.ResetToDefaults();
  object.OnReset();
  if (awake) object.OnLoadComplete(kAwakeLoadMode);
}

// With awake false the record gets its class and nothing more: neither the reset nor the
// load-complete call runs.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingTypeObjectPtr type, bool awake) {
  ScriptingClassPtr klass = type ? ScriptingTypeObject::GetClass(type) : nullptr;
  if (!klass) return nullptr;
  GameBehaviour* record = NewScriptableRecord();
  record->SetScriptClass(klass);
  if (awake) ResetObjectAndAwake(*record, true);
  return record->GetInstance();
}

// The later checks read the script found by the first, so their order matters. The record is bound
// through the script's instance id, not through a managed class as in
// CreateScriptableObjectFromType.
ScriptingObjectPtr CreateScriptableObjectByName(const char* className) {
  GameScript* script = GetScriptingManager().FindScriptByClassName(className);
  if (!script) {
    LogServiceError(
        FormatString("Instance of %s couldn't be created because there is no script with that name.", className), 504,
        0);
    return nullptr;
  }
  if (script->GetScriptTypeStatus() != kScriptTypeScriptableObject) {
    LogServiceError(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                 "ScriptableObject.",
                                 className),
                    515, 0);
    return nullptr;
  }
  if (!script->GetManagedClass()) {
    LogServiceError(
        FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", className),
        521, 0);
    return nullptr;
  }
  GameBehaviour* record = NewScriptableRecord();
  record->SetScript(script->GetInstanceID());
  ResetObjectAndAwake(*record, true);
  return record->GetInstance();
}

void CreateScriptableObjectForWrapper(ScriptingObjectPtr object) {
  // A nonzero instance id marks a wrapper already tied to a native object, which must not get a
  // second record.
  if (!object || ScriptingObject::GetInstanceID(object) != 0) return;
  ScriptingClassPtr klass = ScriptingObject::GetClass(object);
  const char* nameSpace = ScriptingClass::GetNamespace(klass);
  const char* name = ScriptingClass::GetName(klass);
  // The dot appears only with a namespace: Config in Game reads "Game.Config", and without one
  // just "Config".
  const std::string warning =
      FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                   nameSpace, *nameSpace ? "." : "", name, name);
  EmitLogEntry(warning.c_str(), 0, "", 549, kLogModeWarning, 0, 0, 0);
  GameBehaviour* record = NewScriptableRecord();
  // The existing object is passed along so that the record is tied to it and not to a fresh
  // instance.
  record->SetScriptClass(klass, object);
  ResetObjectAndAwake(*record, true);
}

ScriptingObjectPtr GetComponentByNameFromScripting(GameObject& gameObject, const char* typeName) {
  const int32_t classID = ClassNameToIDFromString(CoreString(typeName ? typeName : ""));
  // Native names win: once the name is a component class the result is final, even null when the
  // game object has none, and no script of that name is tried.
  if (classID >= 0 && IsDerivedFrom(classID, kComponentClassID))
    return GetOrCreateScriptingWrapper(gameObject.QueryComponentDerivedFrom(classID));
  ScriptingClassPtr scriptClass = nullptr;
  if (GameScript* script = GetScriptingManager().FindScriptByClassName(typeName)) {
    scriptClass = script->GetManagedClass();
  } else {
    if (!typeName || !*typeName) return nullptr;
    // With no script found under the name, the attached GameBehaviours are asked for theirs. The
    // loop has no early exit, so among several matches the last one's class is used.
    for (const ComponentPair& pair : gameObject.GetComponentList()) {
      if (pair.classID != kGameBehaviourClassID) continue;
      GameBehaviour& behaviour = *static_cast<GameBehaviour*>(pair.component);
      if (std::strcmp(behaviour.GetScriptClassName().c_str(), typeName) == 0) scriptClass = behaviour.GetScriptClass();
    }
  }
  // Also reached when a script was found but has no managed class; the attached behaviours are not
  // searched by name then.
  if (!scriptClass) return nullptr;
  for (const ComponentPair& pair : gameObject.GetComponentList()) {
    if (!IsDerivedFrom(pair.classID, kGameBehaviourClassID)) continue;
    ScriptingObjectPtr instance = static_cast<GameBehaviour*>(pair.component)->GetInstance();
    // The first match in component order is returned, and derived classes count: asking for Enemy
    // can return a Boss that derives from it.
    if (instance && ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(instance), scriptClass)) return instance;
  }
  return nullptr;
}
