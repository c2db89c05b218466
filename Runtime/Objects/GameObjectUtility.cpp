#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdarg>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {

constexpr int32_t kGameBehaviourClass = 114;

struct RequirementEntry {
  int32_t classID;
  ComponentRequirements requirements;
};

dynamic_array<RequirementEntry>& RequirementTable() {
  static dynamic_array<RequirementEntry> table(kMemBaseObject);
  return table;
}

ComponentRequirements& RequirementsFor(int32_t classID) {
  for (RequirementEntry& entry : RequirementTable())
    if (entry.classID == classID) return entry.requirements;
  RequirementEntry& entry = RequirementTable().emplace_back();
  entry.classID = classID;
  entry.requirements.required.set_memory_label(kMemBaseObject);
  entry.requirements.conflicts.set_memory_label(kMemBaseObject);
  return entry.requirements;
}

ScriptComponentBinder g_ScriptComponentBinder = nullptr;
const ScriptingComponentQueries* g_ScriptingQueries = nullptr;

/// Objects whose destruction has begun and not ended (nested destroys are few).
dynamic_array<int32_t>& ObjectsBeingDestroyed() {
  static dynamic_array<int32_t> ids(kMemBaseObject);
  return ids;
}

struct DestructionScope {
  explicit DestructionScope(int32_t id) : m_ID(id) { ObjectsBeingDestroyed().push_back(id); }
  ~DestructionScope() {
    dynamic_array<int32_t>& ids = ObjectsBeingDestroyed();
    for (size_t i = ids.size(); i-- > 0;) {
      if (ids[i] == m_ID) {
        ids.erase(ids.begin() + i);
        break;
      }
    }
  }
  int32_t m_ID;
};

bool IsBeingDestroyed(const Object& object) {
  for (int32_t id : ObjectsBeingDestroyed())
    if (id == object.GetInstanceID()) return true;
  if (object.IsDerivedFromClassID(kGameObjectClassID))
    return static_cast<const GameObject&>(object).IsBeingDestroyed();
  return false;
}

void AppendError(CoreString* error, const CoreString& text) {
  if (!error) return;
  if (!error->empty()) *error += "\n";
  *error += text;
}

bool IsTransformClass(int32_t classID) { return IsDerivedFrom(classID, kTransformClassID); }

}  // namespace

// --- requirements ------------------------------------------------------------------------------

const ComponentRequirements& GetComponentRequirements(int32_t classID) {
  for (const RequirementEntry& entry : RequirementTable())
    if (entry.classID == classID) return entry.requirements;
  static const ComponentRequirements kNone;
  return kNone;
}

void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID) {
  RequirementsFor(classID).required.push_back(requiredClassID);
}

void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID) {
  RequirementsFor(classID).conflicts.push_back(conflictingClassID);
}

void ClearComponentRequirements() { RequirementTable().clear_dealloc(); }

// --- adding components -------------------------------------------------------------------------

void SetScriptComponentBinder(ScriptComponentBinder binder) { g_ScriptComponentBinder = binder; }

Component* AttachNewComponent(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                              CoreString* error) {
  const TypeInfo* info = FindTypeInfo(classID);
  if (!info || !IsDerivedFrom(classID, kComponentClassID)) {
    AppendError(error,
                FormatString("Can't add component because class %d is not a component class.", classID));
    return nullptr;
  }
  if (info->isAbstract) {
    AppendError(
        error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type "
                            "that is derived from '%s' instead.",
                            info->className, info->className));
    return nullptr;
  }
  Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
  if (!object) {
    AppendError(error,
                FormatString("Can't add component because class '%s' cannot be created.", info->className));
    return nullptr;
  }
  Component* component = static_cast<Component*>(object);
  component->ResetToDefaults();
  if (classID == kGameBehaviourClass || scriptClass) {
    if (g_ScriptComponentBinder && !g_ScriptComponentBinder(*component, scriptClass, error)) {
      DestroyObject(component);
      return nullptr;
    }
  }
  gameObject.AttachComponent(*component);
  return component;
}

Component* AddComponentByClass(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                               CoreString* error) {
  const bool isTransform = IsTransformClass(classID);
  if (isTransform && gameObject.QueryComponentExactClass(classID)) {
    AppendError(error, FormatString("Can't add a %s component because one is already added.",
                                    ClassIDToName(classID)));
    return nullptr;
  }
  Component* component = AttachNewComponent(gameObject, classID, scriptClass, error);
  if (component && isTransform) {
    // A new transform class replaces the old transform, taking over its place and children.
    gameObject.EnsureTransform(true, true);
  }
  return component;
}

Component* AddComponentWithRequirements(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                                        CoreString* error) {
  if (gameObject.IsBeingDestroyed()) {
    AppendError(error, "Can't add component to object that is being destroyed.");
    return nullptr;
  }
  if (Component* conflict = gameObject.FindConflictingComponent(classID)) {
    AppendError(error,
                FormatString("Can't add component '%s' to %s because its component '%s' conflicts with it.",
                             ClassIDToName(classID), gameObject.GetName(), conflict->GetClassName()));
    return nullptr;
  }
  for (int32_t required : GetComponentRequirements(classID).required) {
    if (gameObject.QueryComponentDerivedFrom(required)) continue;
    if (!AddComponentByClass(gameObject, required, nullptr, error)) return nullptr;
  }
  return AddComponentByClass(gameObject, classID, scriptClass, error);
}

GameObject* MakeGameObjectWithComponentList(const char* name, const char* const* componentNames,
                                            int32_t count) {
  Object* object = CreateObjectFromClassID(kGameObjectClassID, 0, kMemBaseObject, kCreateObjectDefault);
  if (!object) return nullptr;
  GameObject* gameObject = static_cast<GameObject*>(object);
  gameObject->ResetToDefaults();
  gameObject->SetName(name);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t classID = ClassNameToID(componentNames[i]);
    CoreString error;
    if (classID < 0 || !AddComponentByClass(*gameObject, classID, nullptr, &error)) {
      if (error.empty()) error = FormatString("Unknown component class '%s'.", componentNames[i]).c_str();
      ErrorStringObject(error.c_str(), gameObject->GetInstanceID());
    }
  }
  gameObject->Activate();
  return gameObject;
}

GameObject* MakeGameObjectWithComponents(const char* name, const char* firstComponent, ...) {
  const char* names[64];
  int32_t count = 0;
  va_list args;
  va_start(args, firstComponent);
  for (const char* n = firstComponent; n && count < 64; n = va_arg(args, const char*)) names[count++] = n;
  va_end(args);
  return MakeGameObjectWithComponentList(name, names, count);
}

// --- destruction -------------------------------------------------------------------------------

namespace {

bool IsHierarchyActivating(const GameObject& gameObject) {
  if (gameObject.IsActivating()) return true;
  if (Transform* transform = gameObject.GetTransform()) {
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
      if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
          child && IsHierarchyActivating(*child))
        return true;
  }
  return false;
}

void MarkHierarchyBeingDestroyed(GameObject& gameObject) {
  if (!gameObject.IsBeingDestroyed()) gameObject.MarkBeingDestroyed();
  if (Transform* transform = gameObject.GetTransform()) {
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
      if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr()) MarkHierarchyBeingDestroyed(*child);
  }
}

void DeleteHierarchy(GameObject& gameObject) {
  if (Transform* transform = gameObject.GetTransform()) {
    // Children go first; each loses its father before the father is freed.
    while (transform->GetChildCount() > 0) {
      Transform* child = transform->GetChild(transform->GetChildCount() - 1);
      child->DetachFromParent(false);
      child->ClearParentLink();
      if (GameObject* childObject = child->GetGameObjectPtr())
        DeleteHierarchy(*childObject);
      else
        DestroyObject(child);
    }
  }
  // Components from last to first, so the transform (entry 0) goes last.
  while (gameObject.GetComponentCount() > 0) {
    const int32_t last = gameObject.GetComponentCount() - 1;
    Component* component = gameObject.GetComponentList()[size_t(last)].component;
    gameObject.ResizeComponentList(last);
    if (!component) continue;
    component->SetGameObjectInternal(nullptr);
    DestroyObject(component);
  }
  DestroyObject(&gameObject);
}

}  // namespace

void DestroyGameObjectHierarchy(GameObject& gameObject) {
  DestructionScope scope(gameObject.GetInstanceID());
  if (gameObject.IsActive()) gameObject.Deactivate(kDeactivateDestroyingGameObject);
  MarkHierarchyBeingDestroyed(gameObject);
  if (Transform* transform = gameObject.GetTransform()) {
    transform->DetachFromParent(true);
    transform->ClearParentLink();
  }
  DeleteHierarchy(gameObject);
}

void DestroyObjectChecked(Object* object, int32_t) {
  if (!object) return;
  if (IsDestroyImmediateForbidden()) {
    ErrorStringObject(
        "Immediate destruction is forbidden while contact, trigger or animation-event callbacks run; destroy "
        "the object with a delay instead.",
        object->GetInstanceID());
    return;
  }
  if (IsBeingDestroyed(*object)) {
    ErrorStringObject("The object is already being destroyed and cannot be destroyed again.",
                      object->GetInstanceID());
    return;
  }
  const int32_t classID = object->GetClassID();
  if (IsDerivedFrom(classID, kAssetBundleClassID)) {
    ErrorStringObject("An asset bundle cannot be destroyed directly; unload its contents instead.",
                      object->GetInstanceID());
    return;
  }
  if (IsDerivedFrom(classID, kGameObjectClassID)) {
    GameObject& gameObject = *static_cast<GameObject*>(object);
    // An activation walk still runs over this hierarchy: freeing it would pull the objects out
    // from under the walk.
    if (IsHierarchyActivating(gameObject)) {
      ErrorStringObject(
          "Cannot destroy a game object while it or an object below it is being activated or deactivated.",
          object->GetInstanceID());
      return;
    }
    DestroyGameObjectHierarchy(gameObject);
    return;
  }
  if (IsDerivedFrom(classID, kComponentClassID)) {
    Component* component = static_cast<Component*>(object);
    GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject && IsTransformClass(classID)) {
      ErrorStringObject("A transform cannot be destroyed on its own; destroy its game object instead.",
                        object->GetInstanceID());
      return;
    }
    DestructionScope scope(component->GetInstanceID());
    if (gameObject && gameObject->IsActive()) component->Deactivate(kDeactivateDestroyingComponent);
    component->OnWillDestroy();
    if (gameObject) {
      const int32_t index = gameObject->GetComponentIndex(component);
      if (index >= 0) gameObject->RemoveComponentAtIndex(index);
    }
    DestroyObject(component);
    return;
  }
  DestructionScope scope(object->GetInstanceID());
  DestroyObject(object);
}

// --- scripting entry points --------------------------------------------------------------------

GameObject* CreateGameObjectFromScript(const char* name) {
  return MakeGameObjectWithComponents(name ? name : "New Game Object", "Transform", nullptr);
}

void SetScriptingComponentQueries(const ScriptingComponentQueries* queries) { g_ScriptingQueries = queries; }

ScriptingObject* AddComponentFromScript(GameObject* gameObject, ScriptingTypeObject* type) {
  const ScriptingComponentQueries* queries = g_ScriptingQueries;
  ScriptingClass* klass = queries && type ? queries->getClassOfType(type) : nullptr;
  if (!klass) {
    WarningString("AddComponent asking for invalid type");
    return nullptr;
  }
  int32_t classID;
  ScriptingClass* scriptClass = nullptr;
  if (queries->isGameBehaviourClass(klass)) {
    queries->ensureScriptForClass(klass);
    classID = kGameBehaviourClass;
    scriptClass = klass;
  } else {
    const char* className = queries->getClassName(klass);
    classID = ClassNameToID(className);
    if (classID == -1) {
      WarningString(
          FormatString("AddComponent asking for \"%s\" which is not a Velto engine type.", className));
      return nullptr;
    }
  }
  CoreString error;
  const int32_t gameObjectID = gameObject ? gameObject->GetInstanceID() : 0;
  Component* component =
      gameObject ? AddComponentWithRequirements(*gameObject, classID, scriptClass, &error) : nullptr;
  if (component) return queries->getOrCreateWrapper ? queries->getOrCreateWrapper(*component) : nullptr;
  // The GameObject may have gone while its components were added.
  const int32_t logID = gameObjectID != 0 && InstanceIDToObjectIfLive(gameObjectID) ? gameObjectID : 0;
  EmitLogEntry(error.c_str(), 0, "", 0, kLogModeLog, logID, 0, 0);
  return nullptr;
}
