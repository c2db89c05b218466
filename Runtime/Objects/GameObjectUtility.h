#pragma once
// Making and unmaking scene content under the engine's rules: adding components with their
// requirements, checked destruction of objects, components and whole hierarchies, and the
// creation helpers behind the scripting interface.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

class Object;
class Component;
class GameObject;
/// A managed class of the scripting runtime (opaque here).
struct ScriptingClass;
/// A managed System.Type object (opaque here).
struct ScriptingTypeObject;
struct ScriptingObject;

// --- component requirements -----------------------------------------------------------------

/// What adding a component of a class needs: classes added first when missing, and classes
/// that must not be present.
struct ComponentRequirements {
  dynamic_array<int32_t> required;
  dynamic_array<int32_t> conflicts;
};
/// The requirements of a class (an empty record for classes without any).
const ComponentRequirements& GetComponentRequirements(int32_t classID);
/// Registered by the component classes' initialisers.
void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID);
void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID);
/// Forgets every registration (class cleanup).
void ClearComponentRequirements();

// --- adding components ----------------------------------------------------------------------

/// Creates one component of the class and attaches it under the component rules (one
/// component of each transform class; a new transform class replaces the old transform).
/// Refusals are appended to error (when given) and logged by the callers. scriptClass binds a
/// script behaviour (class 114) to its managed class.
Component* AddComponentByClass(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                               CoreString* error);
/// Refuses a GameObject being destroyed and conflicting components, adds the missing required
/// components first, then the requested one; returns the last added component or null.
Component* AddComponentWithRequirements(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                                        CoreString* error);
/// Makes a component of the class, refusing unknown, non-component and abstract classes.
Component* AttachNewComponent(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                              CoreString* error);

/// Binds a freshly made script behaviour to its managed class before it is attached; installed
/// by the scripting host. Returns false (with a reason in error) to refuse the component.
using ScriptComponentBinder = bool (*)(Component& component, ScriptingClass* scriptClass, CoreString* error);
void SetScriptComponentBinder(ScriptComponentBinder binder);

/// A GameObject made under label BaseObject, named, with the named component classes added in
/// order, then activated. The class names end with a null.
GameObject* MakeGameObjectWithComponents(const char* name, const char* firstComponent, ...);
GameObject* MakeGameObjectWithComponentList(const char* name, const char* const* componentNames,
                                            int32_t count);

// --- destruction ----------------------------------------------------------------------------

/// Destroys the object now under the engine's rules (null does nothing). Refuses, with a log
/// line each: while immediate destruction is forbidden, a repeated destruction of an object
/// already being destroyed, an AssetBundle, and a transform on its own (destroy its GameObject).
/// A GameObject goes with its whole hierarchy.
void DestroyObjectChecked(Object* object, int32_t mode);
/// Destroys a GameObject with its components and descendants, without the checks of
/// DestroyObjectChecked (the caller made them); detaches it from its father with notification.
void DestroyGameObjectHierarchy(GameObject& gameObject);

// --- scripting entry points -----------------------------------------------------------------

/// A GameObject with a Transform, named name or "New Game Object".
GameObject* CreateGameObjectFromScript(const char* name);

/// What AddComponentFromScript asks of the scripting host (installed by it).
struct ScriptingComponentQueries {
  /// The managed class of a type object, or null.
  ScriptingClass* (*getClassOfType)(ScriptingTypeObject* type);
  /// The class derives from VeltoEngine.GameBehaviour.
  bool (*isGameBehaviourClass)(ScriptingClass* klass);
  /// Makes sure the scripting manager knows a script for the class (creating one if needed).
  void (*ensureScriptForClass)(ScriptingClass* klass);
  const char* (*getClassName)(ScriptingClass* klass);
  ScriptingObject* (*getOrCreateWrapper)(Object& object);
};
void SetScriptingComponentQueries(const ScriptingComponentQueries* queries);

/// Adds a component given as a managed type; returns its managed wrapper or null.
ScriptingObject* AddComponentFromScript(GameObject* gameObject, ScriptingTypeObject* type);
