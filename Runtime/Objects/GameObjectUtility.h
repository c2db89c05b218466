#pragma once
// Making and unmaking scene content under the engine's rules: the component requirement,
// conflict and single-instance tables and the checks of every add; checked destruction of
// objects, components and whole hierarchies; the small GameObject queries and descriptions the
// scripting interface and engine code use. Main thread only.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

class Object;
class Component;
class GameObject;
struct MessageIdentifier;
struct MessageData;
/// A managed class of the scripting runtime (opaque here).
struct ScriptingClass;
/// A managed System.Type object (opaque here).
struct ScriptingTypeObject;
struct ScriptingObject;

// --- component requirements ----------------------------------------------------------------------

/// One class's row: classes it requires and classes it may not share a GameObject with, each
/// sorted and free of duplicates.
struct ComponentRequirements {
  dynamic_array<int32_t> required;
  dynamic_array<int32_t> conflicts;
};
/// The row of a class (an empty one for classes without any). The engine's table is built on
/// the first query, after the class registry is complete.
const ComponentRequirements& GetComponentRequirements(int32_t classID);
const dynamic_array<int32_t>& GetRequiredComponentClasses(int32_t classID);
const dynamic_array<int32_t>& GetConflictingComponentClasses(int32_t classID);
/// Whether a GameObject may hold more than one component of exactly this class.
bool AllowsMultipleComponentsOfClass(int32_t classID);
/// True when (the object has no component derived from the class, or the class allows
/// several) and no component of the object conflicts with the class.
bool CanAddComponentClass(const GameObject& gameObject, int32_t classID);
/// Row builders: insert the other class into the row of every registered class derived from
/// the class, and of the class itself (-1 on either side does nothing for conflicts).
void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID);
void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID);
void AllowMultipleComponentsOfClass(int32_t classID);
/// Frees the table (the class cleanup); the next query builds it again.
void ClearComponentRequirements();

// --- damaged loads -------------------------------------------------------------------------------

/// Before objects left out of a load are deleted: the hierarchy links (components, game
/// objects, fathers, children) from any of `objects` to one of `gone` (sorted by address) are
/// cleared, and so are the links of the gone objects themselves, so that no pointer to them
/// remains. A game object's entries of gone components are removed; the load's consistency
/// checks drop the empty child entries.
void UnlinkFromHierarchy(Object* const* objects, size_t count, const dynamic_array<Object*>& gone);

// --- adding components ---------------------------------------------------------------------------

/// One component an add has decided on: an engine class, or class 114 with its script class.
struct ComponentAddRequest {
  int32_t classID;
  ScriptingClass* scriptClass;
};
/// The add check: every refusal of adding a component of the class (and the script class for a
/// script behaviour) with its required components. On success toAdd lists what to attach,
/// required components before those that need them; on failure error (when given) holds the
/// reason. pending holds what the add has already decided on.
bool CollectComponentsToAdd(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                            dynamic_array<ComponentAddRequest>& toAdd, dynamic_array<ComponentAddRequest>& pending,
                            CoreString* error);
/// Refuses an abstract required class, naming its concrete registered subclasses.
bool CheckRequiredClassIsConcrete(GameObject& gameObject, int32_t requiredClassID, CoreString* error);
/// Attaches one component without requirement or conflict checks; its messages are appended to
/// error (when given). scriptClass binds a script behaviour (class 114) to its managed class.
Component* AddComponentByClass(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass, CoreString* error);
/// Runs the add check, then attaches every decided component in order; returns the one asked
/// for, or null (reasons in error).
Component* AddComponentWithRequirements(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                                        CoreString* error);
/// Creates one component of the class and attaches it (the steps after the add check).
Component* AttachNewComponent(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass, CoreString* error);
/// By engine class name (a leading "VeltoEngine." is dropped) or script class name.
Component* AddComponentByName(GameObject& gameObject, const char* name, CoreString* error);
/// Adds each name of a list ending with a null, logging each failure as an error.
void AddComponentsByNames(GameObject& gameObject, const char* firstComponent, ...);

/// Binds a freshly made script behaviour to its managed class before it is attached; installed
/// by the scripting host. Returns false (with a reason in error) to refuse the component.
using ScriptComponentBinder = bool (*)(Component& component, ScriptingClass* scriptClass, CoreString* error);
void SetScriptComponentBinder(ScriptComponentBinder binder);

/// A GameObject made under label BaseObject with a new instance id, reset, named, loaded and
/// activated, then the named components added in order. The names end with a null.
GameObject* MakeGameObjectWithComponents(const char* name, const char* firstComponent, ...);
/// The same with hide flags set right after the id, activated only when activate is set.
GameObject* MakeGameObjectWithFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent,
                                    ...);
GameObject* MakeGameObjectWithComponentList(const char* name, const char* const* componentNames, int32_t count);

// --- destruction ---------------------------------------------------------------------------------

/// Destroys the object now under the engine's rules (null does nothing); every refusal is a
/// logged error and leaves the object alive. A GameObject goes with its whole hierarchy; a
/// component only when nothing on its GameObject depends on it (unless skipDependencyCheck).
void DestroyObjectChecked(Object* object, bool skipDependencyCheck);
/// Whether the component may go: not a Transform and not required by another component of
/// its GameObject (unless one more of its kind stays). The reason goes to error.
bool CanRemoveComponent(const Component& component, CoreString* error);
/// Destroys a GameObject with its components and descendants, without the checks of
/// DestroyObjectChecked (the caller made them); detaches it from its father with notification.
void DestroyGameObjectHierarchy(GameObject& gameObject);

/// Deletes together up to kBatchDestroyCapacity objects that a hierarchy destruction has taken
/// out of the hierarchy and made unpersistent (the files library's deferred deleter installs it
/// at start-up). Without a hook, hierarchies are destroyed object by object.
using BatchDestroyHook = void (*)(Object* const* objects, int32_t count);
constexpr int32_t kBatchDestroyCapacity = 256;
void SetBatchDestroyHook(BatchDestroyHook hook);
BatchDestroyHook GetBatchDestroyHook();

// --- queries and descriptions --------------------------------------------------------------------

/// Sends the message to the components of every live GameObject active in the hierarchy.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);
/// The active GameObjects with the tag, in the tagged list's order.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out);
/// The enabled Camera (class 20) of the first active GameObject tagged "MainCamera", or null.
Component* FindMainCamera();
/// For a class other than GameBehaviour, the first component derived from it; for
/// GameBehaviour the first script behaviour whose instance's class is the script class or
/// derives from it (null without a script class).
Component* QueryComponentOrScript(const GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass);
/// Appends the components derived from the class of the object and of its descendants (in
/// child order), of inactive objects only when asked.
void CollectComponentsDerivedFrom(const GameObject& gameObject, bool includeInactive, int32_t classID,
                                  dynamic_array<Component*>& out);
/// The first component of exactly the class on the object or one of its ancestors.
Component* GetComponentInParentsExact(const GameObject& gameObject, int32_t classID);
/// "name (VeltoEngine.Class)" or "name (Namespace.ScriptClass)"; "null" for null.
CoreString DescribeObjectForScript(const Object* object);
/// Root-to-object names joined by "/" for a GameObject or a component; "" otherwise.
CoreString GetHierarchyPath(const Object* object);
/// "Scene hierarchy path \"<path>\"" when the path is not empty, else "".
CoreString DescribeHierarchyPath(const Object* object);
/// The object when its class derives from GameBehaviour, else null.
Object* CastToGameBehaviour(Object* object);
/// Latches whether "VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is set (read once).
void CheckDebuggerAttachRequest();
bool IsDebuggerAttachRequested();

// --- scripting entry points ----------------------------------------------------------------------

/// A GameObject with a Transform, named name or "New Game Object".
GameObject* CreateGameObjectFromScript(const char* name);

/// What a script's GameScript says of it (the first of the add check's script tests).
struct ScriptClassStatus {
  int32_t status = 0;
  bool editorScript = false;
  CoreString scriptName;
};

/// What the component rules ask of the scripting host (installed by it). Every member may be
/// null: the rules then skip what it answers.
struct ScriptingComponentQueries {
  /// The managed class of a type object, or null.
  ScriptingClass* (*getClassOfType)(ScriptingTypeObject* type);
  /// The class derives from VeltoEngine.GameBehaviour.
  bool (*isGameBehaviourClass)(ScriptingClass* klass);
  /// Makes sure the scripting manager knows a script for the class (creating one if needed).
  void (*ensureScriptForClass)(ScriptingClass* klass);
  /// The class name without namespace.
  const char* (*getClassName)(ScriptingClass* klass);
  ScriptingObject* (*getOrCreateWrapper)(Object& object);
  const char* (*getClassNamespace)(ScriptingClass* klass);
  /// The class is the parent or derives from it.
  bool (*classDerivesFrom)(ScriptingClass* klass, ScriptingClass* parent);
  /// False when no GameScript stands for the class; else its status.
  bool (*getScriptStatus)(ScriptingClass* klass, ScriptClassStatus* status);
  /// The class of the type GetParentTypeDisallowingMultipleInclusion gives, or null.
  ScriptingClass* (*getDisallowingParentClass)(ScriptingClass* klass);
  /// The classes of the non-null types GetRequiredComponents gives, in order.
  void (*getRequiredComponentClasses)(ScriptingClass* klass, dynamic_array<ScriptingClass*>& out);
  /// The managed class of a script behaviour's instance (null without one).
  ScriptingClass* (*getComponentScriptClass)(const Component& component);
  /// The managed class registered for an engine class id, or null.
  ScriptingClass* (*getClassForClassID)(int32_t classID);
  /// The component is of the managed class (engine class, script class or interface).
  bool (*componentMatchesClass)(Component& component, ScriptingClass* klass);
};
void SetScriptingComponentQueries(const ScriptingComponentQueries* queries);
const ScriptingComponentQueries* GetScriptingComponentQueries();

/// Adds a component given as a managed type; returns its managed wrapper or null.
ScriptingObject* AddComponentFromScript(GameObject* gameObject, ScriptingTypeObject* type);
