// Sections: the requirement table; shared state; requirements; adding components; destruction;
// queries and descriptions; scripting entry points; damaged loads.

#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdarg>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Objects/Transform.h"

namespace {

// Decides which components a GameObject may hold, adds them together with what they require, and
// takes components and whole hierarchies apart again. An add request first collects and checks the
// full set of classes against a table of requirements and conflicts, and attaches them,
// requirements first, only once the whole set is accepted. Destruction refuses objects that are
// already going or inside an activation walk, then deactivates, marks, detaches and deletes, in
// that order. Script classes are reached through a table of callbacks that may be unset, so
// helpers answer null or empty text without it. The table, the callbacks and the list of objects
// in destruction are global state without a lock.
constexpr int32_t kGameBehaviourClass = 114;
constexpr int32_t kCameraClass = 20;
constexpr uint32_t kMainCameraTag = 5;

// --- the requirement table -----------------------------------------------------------------------

struct RequirementEntry {
  int32_t classID;
  ComponentRequirements requirements;
};

// The rows hold each class's requirements and conflicts; the second list holds the classes that
// may appear more than once on a GameObject. The flag lets the engine's rows be made on first use.
struct RequirementTableData {
  dynamic_array<RequirementEntry> rows = dynamic_array<RequirementEntry>(kMemBaseObject);
  dynamic_array<int32_t> multiple = dynamic_array<int32_t>(kMemBaseObject);
  bool built = false;
};

// A static inside the function is made at the first call, so the table can be used whatever the
// order of static initialisation.
RequirementTableData& TableData() {
  static RequirementTableData data;
  return data;
}

// The pointer leads into the row array and holds only until a row is added.
RequirementEntry* FindRow(int32_t classID) {
  for (RequirementEntry& entry : TableData().rows)
    if (entry.classID == classID) return &entry;
  return nullptr;
}

// Adding a row may move the array, so a reference from an earlier call must not be used after a
// later one. The lists get the long-lived label because they stay with the table.
ComponentRequirements& RowFor(int32_t classID) {
  if (RequirementEntry* entry = FindRow(classID)) return entry->requirements;
  RequirementEntry& entry = TableData().rows.emplace_back();
  entry.classID = classID;
  entry.requirements.required.set_memory_label(kMemBaseObject);
  entry.requirements.conflicts.set_memory_label(kMemBaseObject);
  return entry.requirements;
}

// Keeps the list ascending and free of duplicates: 20 goes into [4, 23] as [4, 20, 23], and a
// second 20 changes nothing.
void InsertSorted(dynamic_array<int32_t>& list, int32_t value) {
  size_t at = 0;
  while (at < list.size() && list[at] < value) ++at;
  if (at < list.size() && list[at] == value) return;
  list.insert(list.begin() + at, value);
}

/// Inserts other into the row of every registered class derived from classID, then of classID.
void AddRowExpanded(int32_t classID, int32_t other, bool conflict) {
  // Derived classes are expanded when a rule is entered, so a query reads a single row. A class
  // registered after that does not inherit the rule.
  dynamic_array<int32_t> derived(kMemTempAlloc);
  FindDerivedClasses(classID, derived, false);
  derived.push_back(classID);
  for (int32_t id : derived) {
    ComponentRequirements& row = RowFor(id);
    InsertSorted(conflict ? row.conflicts : row.required, other);
  }
}

void AddRequiredClass(int32_t classID, int32_t requiredClassID) { AddRowExpanded(classID, requiredClassID, false); }
void AddConflictingClass(int32_t classID, int32_t conflictingClassID) {
  // -1 is what ClassNameToID gives for an unknown name; such a pair is left out.
  if (classID == -1 || conflictingClassID == -1) return;
  AddRowExpanded(classID, conflictingClassID, true);
}

// Enters every combination: three classes with one other give three rules.
void Required(std::initializer_list<int32_t> classes, std::initializer_list<int32_t> others) {
  for (int32_t c : classes)
    for (int32_t o : others) AddRequiredClass(c, o);
}
// A conflict is stored in one direction, for the class being added. A pair that excludes each
// other whichever comes first needs a second call with the sides swapped.
void Conflict(std::initializer_list<int32_t> classes, std::initializer_list<int32_t> others) {
  for (int32_t c : classes)
    for (int32_t o : others) AddConflictingClass(c, o);
}

/// The engine's rows, in their fixed order (ids no class of this build carries keep their rows).
void BuildComponentRequirementTable() {
  // Must run after the classes are registered, since the expansion to derived classes reads the
  // registry.
  RequirementTableData& data = TableData();
  if (data.built) return;
  data.built = true;
  const int32_t kTransform = 4;
  Required({25}, {kTransform});
  Required({33}, {kTransform});
  Required({12, 15, 76}, {kTransform});
  Required({198}, {kTransform});
  Required({199}, {kTransform});
  Required({20}, {kTransform});
  Required({108}, {kTransform});
  // This line refuses a 33 beside an existing 102; the next one refuses a 102 beside an existing
  // 33.
  Conflict({33}, {102});
  Conflict({102}, {33});
  Required({212}, {kTransform});
  Conflict({33}, {212});
  Conflict({23}, {212});
  Conflict({212}, {33});
  Conflict({212}, {23});
  Required({54}, {kTransform});
  Conflict({54, 56, 57, 75}, {50, 53, 230});
  Required({50, 53, 230}, {kTransform});
  Required({230, 247}, {50});
  Conflict({50, 53, 230}, {54, 56, 57, 75});
  Conflict({246}, {54, 56, 57});
  // 248 stands on both sides, so an existing 248 is itself a conflict for a second one.
  Conflict({248}, {54, 56, 248});
  Required({133}, {kTransform});
  Required({82}, {kTransform});
  Required({81}, {kTransform});
  Required({167}, {kTransform});
  Required({164, 165, 166, 168, 169, 170}, {180});
  // Two requirements in one rule: a 102 brings in both a transform and a 23 where they are absent.
  Required({102}, {kTransform, 23});
  Required({56}, {kTransform});
  Required({57, 75}, {54});
  Required({124}, {20});
  Required({92}, {20});
  Required({122}, {kTransform});
  Required({223}, {224});
  Required({183}, {kTransform, 137});
  // These ids are matched exactly. Unlike the rows above they are not passed on to derived
  // classes.
  for (int32_t id : {82,  114, 148, 65,  64, 61,  68,  60,  231, 232, 255, 256, 233, 254,
                     257, 234, 235, 247, 59, 138, 144, 153, 145, 191, 45,  135, 136, 58})
    InsertSorted(data.multiple, id);
}

// Never fails: a class without rules gets an empty row. The call may therefore add a row, which
// ends the validity of references returned earlier.
const ComponentRequirements& RowOrEmpty(int32_t classID) {
  BuildComponentRequirementTable();
  if (RequirementEntry* entry = FindRow(classID)) return entry->requirements;
  // An empty row, made on demand.
  return RowFor(classID);
}

// --- shared state --------------------------------------------------------------------------------

ScriptComponentBinder g_ScriptComponentBinder = nullptr;
// The table belongs to whoever set it and is not copied. It is null until then, and most helpers
// here test both the table and the entry they call.
const ScriptingComponentQueries* g_ScriptingQueries = nullptr;
bool g_DebuggerAttachRequested = false;

/// Objects whose destruction has begun and not ended (nested destroys are few).
dynamic_array<int32_t>& ObjectsBeingDestroyed() {
  static dynamic_array<int32_t> ids(kMemBaseObject);
  return ids;
}

// Lists an object as being destroyed for as long as the scope lives. It holds the id and not a
// pointer, because the object is usually gone when the scope ends.
struct DestructionScope {
  explicit DestructionScope(int32_t id) : m_ID(id) { ObjectsBeingDestroyed().push_back(id); }
  ~DestructionScope() {
    dynamic_array<int32_t>& ids = ObjectsBeingDestroyed();
    // Searches from the end, so the entry of the innermost scope is found first. The condition
    // tests the unsigned index before lowering it, which ends the loop cleanly after 0.
    for (size_t i = ids.size(); i-- > 0;) {
      if (ids[i] == m_ID) {
        ids.erase(ids.begin() + i);
        break;
      }
    }
  }
  DestructionScope(const DestructionScope&) = delete;
  DestructionScope& operator=(const DestructionScope&) = delete;
  int32_t m_ID;
};

// Compares instance ids; the list holds the few destructions now on the call stack.
bool IsInDestruction(const Object& object) {
  for (int32_t id : ObjectsBeingDestroyed())
    if (id == object.GetInstanceID()) return true;
  return false;
}

void AppendError(CoreString* error, const CoreString& text) {
  if (!error) return;
  // Puts a line break between messages: "a" followed by "b" gives "a", a new line and "b". A null
  // target discards the text.
  if (!error->empty()) *error += "\n";
  *error += text;
}

// Replaces earlier text, unlike AppendError, so the last refusal is the one reported.
void SetError(CoreString* error, const CoreString& text) {
  if (error) *error = text;
}

// Also accepts classes derived from the transform class, where the test of the same name in
// GameObject.cpp compares two exact ids.
bool IsTransformClass(int32_t classID) { return IsDerivedFrom(classID, kTransformClassID); }

/// The managed class a request stands for: its script class, or the class registered for an
/// engine class id.
ScriptingClass* RequestManagedClass(const ComponentAddRequest& request) {
  // A script request carries its own class. An engine class is translated through the callbacks,
  // and the answer is null when they are not set.
  if (request.scriptClass) return request.scriptClass;
  const ScriptingComponentQueries* q = g_ScriptingQueries;
  return q && q->getClassForClassID ? q->getClassForClassID(request.classID) : nullptr;
}

bool ClassIs(ScriptingClass* klass, ScriptingClass* parent) {
  if (!klass || !parent) return false;
  // Equal classes match without the callbacks; just a real inheritance question needs them.
  if (klass == parent) return true;
  const ScriptingComponentQueries* q = g_ScriptingQueries;
  return q && q->classDerivesFrom && q->classDerivesFrom(klass, parent);
}

ScriptingClass* ComponentScriptClass(const Component& component) {
  const ScriptingComponentQueries* q = g_ScriptingQueries;
  // Script classes are asked only of behaviours of class 114 and those derived from it; other
  // components give null.
  if (!q || !q->getComponentScriptClass || !IsDerivedFrom(component.GetClassID(), kGameBehaviourClass)) return nullptr;
  return q->getComponentScriptClass(component);
}

// The empty string stands in for a missing class or missing callbacks, so the result can go
// straight into a format.
const char* ScriptClassName(ScriptingClass* klass) {
  const ScriptingComponentQueries* q = g_ScriptingQueries;
  return klass && q && q->getClassName ? q->getClassName(klass) : "";
}

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  // Both strings have to end together: "Velto" against "VeltoEngine" stops with the end of one and
  // an E in the other, which is unequal. Letters outside A to Z are compared as they are.
  return *a == *b;
}

/// The add check's script part: the script's own refusals and its required components.
bool CollectScriptComponent(GameObject& gameObject, ScriptingClass* scriptClass,
                            dynamic_array<ComponentAddRequest>& toAdd, dynamic_array<ComponentAddRequest>& pending,
                            CoreString* error) {
  const ScriptingComponentQueries* q = g_ScriptingQueries;
  ScriptClassStatus status;
  // A script is refused here only if its status could be read and is not 0. Without the callbacks
  // the check is passed over.
  if (scriptClass && q && q->getScriptStatus && q->getScriptStatus(scriptClass, &status) && status.status != 0) {
    const char* name = status.scriptName.c_str();
    const char* text;
    // The order of the tests picks the message: an editor script that is also abstract is reported
    // as an editor script, while a file name mismatch comes before both.
    if (status.status == -3)
      text =
          "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the "
          "script!";
    else if (status.editorScript)
      text =
          "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the "
          "'Editor' folder.";
    else if (status.status == -5)
      text = "Can't add script behaviour %s. The script can't be an interface!";
    else if (status.status == -4)
      text = "Can't add script behaviour %s. The script class can't be abstract!";
    else if (status.status == -1)
      text =
          "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and "
          "try again.";
    else if (status.status == -6)
      text = "Can't add script behaviour %s. Generic TypeBehaviours are not supported!";
    else
      text = "Can't add script behaviour %s. The script needs to derive from GameBehaviour!";
    // Each of the texts above holds exactly one %s for the script's name; a new text must do the
    // same.
    SetError(error, FormatString(text, name));
    return false;
  }

  // One script of a class marked single-instance (or of one below it) per GameObject.
  if (scriptClass && q && q->getDisallowingParentClass) {
    // The class returned is the one that sets the limit, which may be a base of the script being
    // added. If it is A, and B and C derive from it, then B is refused while a C is present.
    if (ScriptingClass* disallowing = q->getDisallowingParentClass(scriptClass)) {
      for (const ComponentPair& entry : gameObject.GetComponentList()) {
        if (!entry.component || !IsDerivedFrom(entry.classID, kGameBehaviourClass)) continue;
        ScriptingClass* existing = ComponentScriptClass(*entry.component);
        if (!ClassIs(existing, disallowing)) continue;
        const char* added = ScriptClassName(scriptClass);
        const char* existingName = ScriptClassName(existing);
        // If the existing component is of the limiting class itself, naming it is enough.
        // Otherwise the message also names the class that sets the limit, as the two names alone
        // would not explain the refusal.
        if (disallowing == existing)
          SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                       added, gameObject.GetName(), existingName));
        else
          SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                       "object!\nA GameObject can only contain one '%s' component.",
                                       added, gameObject.GetName(), existingName, ScriptClassName(disallowing)));
        return false;
      }
    }
  }

  if (scriptClass && q && q->getRequiredComponentClasses) {
    dynamic_array<ScriptingClass*> required(kMemTempAlloc);
    q->getRequiredComponentClasses(scriptClass, required);
    for (ScriptingClass* type : required) {
      if (!type) continue;
      bool satisfied = false;
      // Requests still under way count as satisfied. If A requires B and B requires A, the inner
      // look at A finds it here and the recursion ends.
      for (const ComponentAddRequest& request : pending)
        if (ClassIs(RequestManagedClass(request), type)) satisfied = true;
      if (!satisfied && q->componentMatchesClass) {
        for (const ComponentPair& entry : gameObject.GetComponentList())
          if (entry.component && q->componentMatchesClass(*entry.component, type)) satisfied = true;
      }
      if (satisfied) continue;
      int32_t requiredID = -1;
      ScriptingClass* requiredScript = nullptr;
      const char* ns = q->getClassNamespace ? q->getClassNamespace(type) : "";
      const int32_t engineID = ClassNameToID(ScriptClassName(type));
      // The namespace must match as well as the name, so a user's script that shares its name with
      // an engine class is still treated as a script.
      if (EqualsIgnoringAsciiCase(ns ? ns : "", "VeltoEngine") && engineID != -1 &&
          IsDerivedFrom(engineID, kComponentClassID)) {
        requiredID = engineID;
      } else {
        ScriptClassStatus requiredStatus;
        // A required class that is neither an engine component nor a known script is passed over
        // without an error.
        if (!q->getScriptStatus || !q->getScriptStatus(type, &requiredStatus)) continue;
        requiredID = kGameBehaviourClass;
        requiredScript = type;
      }
      if (!CheckRequiredClassIsConcrete(gameObject, requiredID, error)) return false;
      if (!CollectComponentsToAdd(gameObject, requiredID, requiredScript, toAdd, pending, error)) return false;
    }
  }
  // The script follows its requirements. They are therefore attached by the time its Awake runs,
  // and the script is the last one added, which is the one the caller gets back.
  toAdd.push_back({kGameBehaviourClass, scriptClass});
  return true;
}

}  // namespace

// --- requirements --------------------------------------------------------------------------------

const ComponentRequirements& GetComponentRequirements(int32_t classID) { return RowOrEmpty(classID); }
// These references lead into the table and hold only until a row is added, which a query for a
// class without a row can do. Copy the list if other queries run while it is walked, as
// CollectComponentsToAdd does.
const dynamic_array<int32_t>& GetRequiredComponentClasses(int32_t classID) { return RowOrEmpty(classID).required; }
const dynamic_array<int32_t>& GetConflictingComponentClasses(int32_t classID) { return RowOrEmpty(classID).conflicts; }

bool AllowsMultipleComponentsOfClass(int32_t classID) {
  BuildComponentRequirementTable();
  for (int32_t id : TableData().multiple)
    if (id == classID) return true;
  return false;
}

bool CanAddComponentClass(const GameObject& gameObject, int32_t classID) {
  // An existing component of a derived class blocks its base class too, unless the class asked for
  // is on the list of repeatable ones.
  if (gameObject.QueryComponentDerivedFrom(classID) && !AllowsMultipleComponentsOfClass(classID)) return false;
  return gameObject.FindConflictingComponent(classID) == nullptr;
}

void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID) {
  // The engine's rows come first, so the added rule joins them. Rules are read when a component is
  // added or removed; components already in place are not checked again.
  BuildComponentRequirementTable();
  AddRequiredClass(classID, requiredClassID);
}

void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID) {
  BuildComponentRequirementTable();
  AddConflictingClass(classID, conflictingClassID);
}

void AllowMultipleComponentsOfClass(int32_t classID) {
  BuildComponentRequirementTable();
  InsertSorted(TableData().multiple, classID);
}

// Rules registered later go together with the engine's. The next query builds the engine's rows
// again, but the registered ones have to be entered anew. References into the table end here.
void ClearComponentRequirements() {
  RequirementTableData& data = TableData();
  data.rows.clear_dealloc();
  data.multiple.clear_dealloc();
  data.built = false;
}

// --- adding components ---------------------------------------------------------------------------

void SetScriptComponentBinder(ScriptComponentBinder binder) { g_ScriptComponentBinder = binder; }

// An abstract class cannot be made on the user's behalf, so the error names the concrete choices
// in the form 'A' or 'B'. A class without type info passes, and its creation then decides.
bool CheckRequiredClassIsConcrete(GameObject& gameObject, int32_t requiredClassID, CoreString* error) {
  const TypeInfo* info = FindTypeInfo(requiredClassID);
  if (!info || !info->isAbstract) return true;
  dynamic_array<int32_t> concrete(kMemTempAlloc);
  FindDerivedClasses(requiredClassID, concrete, true);
  CoreString names;
  for (size_t i = 0; i < concrete.size(); ++i) {
    if (i > 0) names += " or ";
    names += FormatString("'%s'", ClassIDToName(concrete[i]));
  }
  SetError(error,
           FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                        names.c_str(), gameObject.GetName()));
  return false;
}

// Checks a class and, depth first, all it requires, without creating anything. `pending` holds
// every class taken up so far and `toAdd` the final order, requirements first. For a 102 on an
// object with just a transform, pending becomes [102, 23] and toAdd [23, 102]. After a false
// result both lists are half filled and must be dropped.
bool CollectComponentsToAdd(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                            dynamic_array<ComponentAddRequest>& toAdd, dynamic_array<ComponentAddRequest>& pending,
                            CoreString* error) {
  const char* className = ClassIDToName(classID);
  const char* name = gameObject.GetName();
  if (gameObject.IsBeingDestroyed()) {
    SetError(error, "Can't add component to object that is being destroyed.");
    return false;
  }
  if (!IsDerivedFrom(classID, kComponentClassID)) {
    SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    return false;
  }
  if (Component* existing = gameObject.FindConflictingComponent(classID)) {
    SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                                 "component!",
                                 className, name, ClassIDToName(existing->GetClassID())));
    return false;
  }
  for (int32_t conflict : GetConflictingComponentClasses(classID)) {
    // Classes of the same request are not on the GameObject yet, so conflicts with them have to be
    // looked for separately.
    for (const ComponentAddRequest& request : pending) {
      if (!IsDerivedFrom(request.classID, conflict)) continue;
      SetError(error,
               FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                            className, name, ClassIDToName(conflict)));
      return false;
    }
  }
  // Conflicts were ruled out above, so a refusal here means that the component is already present
  // and may not be repeated.
  if (!CanAddComponentClass(gameObject, classID)) {
    SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the "
                                 "game object!",
                                 className, name));
    return false;
  }
  // Both conditions must hold: an object in a scene that carries this flag is not refused.
  if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8u) != 0) {
    SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and "
                                 "can only be modified through an AssetPostprocessor.",
                                 className, name));
    return false;
  }
  const TypeInfo* info = FindTypeInfo(classID);
  if (info && info->isAbstract) {
    SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type "
                                 "that is derived from '%s' instead.",
                                 className, className));
    return false;
  }

  // Entered before the requirements are followed, which keeps classes that require each other from
  // recursing without end.
  pending.push_back({classID, scriptClass});
  // A copy: the recursion below may add rows to the table.
  dynamic_array<int32_t> required(kMemTempAlloc);
  required = GetRequiredComponentClasses(classID);
  for (int32_t r : required) {
    if (gameObject.QueryComponentDerivedFrom(r)) continue;
    bool decided = false;
    // A class in progress also serves a requirement for one of its bases, so no second component
    // is added for it.
    for (const ComponentAddRequest& request : pending) decided = decided || IsDerivedFrom(request.classID, r);
    if (decided) continue;
    if (!CheckRequiredClassIsConcrete(gameObject, r, error)) return false;
    if (!CollectComponentsToAdd(gameObject, r, nullptr, toAdd, pending, error)) return false;
  }
  // Scripts have further checks of their own and are put on the list by CollectScriptComponent.
  if (classID != kGameBehaviourClass) {
    toAdd.push_back({classID, scriptClass});
    return true;
  }
  return CollectScriptComponent(gameObject, scriptClass, toAdd, pending, error);
}

Component* AttachNewComponent(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass, CoreString* error) {
  // Tests for the exact class, so a plain Transform may still be added to an object with a
  // RectTransform; it then replaces that one below.
  if (classID == kTransformClassID && gameObject.QueryComponentExactClass(kTransformClassID)) {
    AppendError(error, FormatString("Can't add a %s component because one is already added.", "Transform"));
    return nullptr;
  }
  Object* object = nullptr;
  // Tested before creation, so that the cast further down is valid. A class that is not a
  // component ends in the same error as a failed creation.
  if (IsDerivedFrom(classID, kComponentClassID))
    object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
  if (!object) {
    AppendError(error, FormatString("Can't add component because the component '%s' can't be produced.",
                                    ClassIDToName(classID)));
    return nullptr;
  }
  Component* component = static_cast<Component*>(object);
  // The id is kept because callbacks below may destroy the component, after which the pointer can
  // only be compared and not followed.
  const int32_t id = component->GetInstanceID();
  component->ResetToDefaults();
  // A script behaviour gets its managed class before it joins its GameObject, so that its
  // messages find the script when the attach wakes it.
  if (classID == kGameBehaviourClass || scriptClass) {
    // The component is not attached yet and nobody else would free it, so a refused script is
    // destroyed here.
    if (g_ScriptComponentBinder && !g_ScriptComponentBinder(*component, scriptClass, error)) {
      DestroyObject(component);
      return nullptr;
    }
  }
  gameObject.AttachComponent(*component);
  // The script's Awake may have destroyed it.
  if (InstanceIDToObjectIfLive(id) != component) return nullptr;
  component->OnReset();
  // Either way the new kind wins. A new Transform replaces a RectTransform through preferNewer,
  // and a new RectTransform replaces a Transform because EnsureTransform favours it. Prefabs are
  // merged too, as the second argument allows persistent objects.
  if (classID == kTransformClassID || classID == kRectTransformClassID)
    gameObject.EnsureTransform(classID == kTransformClassID, true);
  MessageData data = MessageData::FromObject(component, kComponentClassID);
  gameObject.SendMessageToComponents(kOnDidAddComponent, data);
  // Handlers of the message may have destroyed the component, so it is looked up once more before
  // it is returned.
  return InstanceIDToObjectIfLive(id) == component ? component : nullptr;
}

Component* AddComponentByClass(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                               CoreString* error) {
  // Adds just this one class, without looking at requirements or conflicts. EnsureTransform uses
  // it to restore a lost transform.
  return AttachNewComponent(gameObject, classID, scriptClass, error);
}

Component* AddComponentWithRequirements(GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass,
                                        CoreString* error) {
  dynamic_array<ComponentAddRequest> toAdd(kMemTempAlloc);
  dynamic_array<ComponentAddRequest> pending(kMemTempAlloc);
  // The whole set is accepted before the first attach, so a refusal leaves the GameObject as it
  // was.
  if (!CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, pending, error) || toAdd.empty()) return nullptr;
  Component* last = nullptr;
  for (const ComponentAddRequest& request : toAdd) {
    CoreString message;
    // A failed attach does not stop the remaining ones. The requested class stands last in the
    // list, so its component, or null if it failed, is the result.
    last = AddComponentByClass(gameObject, request.classID, request.scriptClass, &message);
    if (!message.empty()) AppendError(error, message);
  }
  return last;
}

Component* AddComponentByName(GameObject& gameObject, const char* name, CoreString* error) {
  if (!name) name = "";
  // Scripts may give the full name: the first 12 characters of "VeltoEngine.Transform" are skipped
  // and "Transform" is looked up.
  if (std::strncmp(name, "VeltoEngine.", 12) == 0) name += 12;
  const int32_t classID = ClassNameToID(name);
  if (classID != -1 && IsDerivedFrom(classID, kComponentClassID))
    return AddComponentWithRequirements(gameObject, classID, nullptr, error);
  if (classID == -1) {
    SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    return nullptr;
  }
  SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
  return nullptr;
}

namespace {

void AddComponentsByNameList(GameObject& gameObject, const char* const* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    CoreString error;
    // A name that cannot be added is logged, and the rest of the list is still tried.
    if (!AddComponentByName(gameObject, names[i], &error) && !error.empty())
      ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
  }
}

// The arguments must end with a null pointer, the only mark of their end. Names beyond the
// capacity are ignored.
int32_t CollectNames(const char* first, va_list args, const char** names, int32_t capacity) {
  int32_t count = 0;
  for (const char* n = first; n && count < capacity; n = va_arg(args, const char*)) names[count++] = n;
  return count;
}

GameObject* NewGameObject(const char* name, bool setFlags, uint32_t hideFlags) {
  Object* object = CreateObjectFromClassID(kGameObjectClassID, 0, kMemBaseObject, kCreateObjectDefault);
  if (!object) return nullptr;
  GameObject* gameObject = static_cast<GameObject*>(object);
  // Set before any component is added, because AttachComponent hands the flags on to each one.
  if (setFlags) gameObject->SetHideFlags(hideFlags);
  gameObject->ResetToDefaults();
  gameObject->SetName(name);
  // Links the object and computes its message interest after the raw resets above. It is still
  // inactive at this point; the callers add components first and activate last.
  gameObject->OnLoadComplete(kLoadCompleteAfterCopy);
  return gameObject;
}

/// Activation comes after the components, so they wake together through the activation walk
/// (the transform's creation notice runs before the GameObject is active).
GameObject* ActivateUnlessActive(GameObject* gameObject, bool activate) {
  // A null object is passed through, so callers can return the result of a failed creation
  // directly.
  if (gameObject && activate && !gameObject->IsActive()) gameObject->Activate();
  return gameObject;
}

}  // namespace

// The variable arguments are names of component classes and must end with a null pointer. The
// GameObject's active state is left as it is.
void AddComponentsByNames(GameObject& gameObject, const char* firstComponent, ...) {
  const char* names[64];
  va_list args;
  va_start(args, firstComponent);
  const int32_t count = CollectNames(firstComponent, args, names, 64);
  va_end(args);
  AddComponentsByNameList(gameObject, names, count);
}

// Returns null if no GameObject could be made. Components that could not be added are just logged,
// so the result may lack some of them.
GameObject* MakeGameObjectWithComponentList(const char* name, const char* const* componentNames, int32_t count) {
  GameObject* gameObject = NewGameObject(name, false, 0);
  if (gameObject) AddComponentsByNameList(*gameObject, componentNames, count);
  return ActivateUnlessActive(gameObject, true);
}

GameObject* MakeGameObjectWithComponents(const char* name, const char* firstComponent, ...) {
  const char* names[64];
  va_list args;
  va_start(args, firstComponent);
  const int32_t count = CollectNames(firstComponent, args, names, 64);
  va_end(args);
  return MakeGameObjectWithComponentList(name, names, count);
}

// Unlike the two functions above it can leave the object inactive, so that its components wake
// when the caller activates it.
GameObject* MakeGameObjectWithFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent,
                                    ...) {
  const char* names[64];
  va_list args;
  va_start(args, firstComponent);
  const int32_t count = CollectNames(firstComponent, args, names, 64);
  va_end(args);
  GameObject* gameObject = NewGameObject(name, true, hideFlags);
  if (gameObject) AddComponentsByNameList(*gameObject, names, count);
  return ActivateUnlessActive(gameObject, activate);
}

// --- destruction ---------------------------------------------------------------------------------

namespace {

const char kDestroyedTwice[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// Null for a root, and also when the parent transform has no GameObject.
GameObject* ParentGameObject(const GameObject& gameObject) {
  Transform* transform = gameObject.GetTransform();
  Transform* parent = transform ? transform->GetParent() : nullptr;
  return parent ? parent->GetGameObjectPtr() : nullptr;
}

int32_t MarkHierarchyBeingDestroyed(GameObject& gameObject);

/// The subtree below a transform. A transform without a GameObject (a damaged one was left out
/// of its load) still holds its children: they are marked through it, and it counts as one.
/// Below such a transform (`left`) a GameObject is a root to activation, which a deactivation
/// above never reaches: it is deactivated here, before it is marked.
int32_t MarkChildrenBeingDestroyed(Transform& transform, bool left) {
  int32_t total = 0;
  for (int32_t i = 0; i < transform.GetChildCount(); ++i) {
    Transform* child = transform.GetChild(i);
    if (GameObject* childObject = child->GetGameObjectPtr()) {
      // Deactivation has to come before the mark, while the object still counts as alive.
      if (left && childObject->IsActive()) childObject->Deactivate(kDeactivateDestroyingGameObject);
      total += MarkHierarchyBeingDestroyed(*childObject);
    } else {
      // The transform counts as one object. With two children that each hold a GameObject and a
      // transform, the sum is 1 + 2 + 2 = 5.
      total += 1 + MarkChildrenBeingDestroyed(*child, true);
    }
  }
  return total;
}

/// Parent before children; a GameObject in an activation walk is left out with its subtree.
/// Returns the objects marked: each GameObject with its components.
int32_t MarkHierarchyBeingDestroyed(GameObject& gameObject) {
  if (ErrorStringObjectIf(gameObject.IsActivating(), kGameObjectActivating, gameObject.GetInstanceID())) return 0;
  // An object marked earlier is not told a second time, but its subtree is still walked.
  if (!gameObject.IsBeingDestroyed()) gameObject.MarkBeingDestroyed();
  // A GameObject with three components gives 4; a child with just a transform adds 2, for a total
  // of 6. The result 0 is kept for an object that was refused.
  int32_t total = gameObject.GetComponentCount() + 1;
  if (Transform* transform = gameObject.GetTransform()) total += MarkChildrenBeingDestroyed(*transform, false);
  return total;
}

BatchDestroyHook g_BatchDestroyHook = nullptr;

/// The objects of one hierarchy on their way out: with a batch deleter each is made
/// unpersistent (its file never loads it again) and listed, and a full list is handed over;
/// without one each is destroyed at once.
class HierarchyDeletion {
 public:
  // The deleter is read once, so one hierarchy is handled in the same way throughout, even if the
  // hook is changed in between.
  HierarchyDeletion() : m_Hook(g_BatchDestroyHook) {}
  HierarchyDeletion(const HierarchyDeletion&) = delete;
  HierarchyDeletion& operator=(const HierarchyDeletion&) = delete;
  void Add(Object* object) {
    if (!m_Hook) {
      DestroyObject(object);
      return;
    }
    if (object->IsPersistent())
      if (IPersistentManager* manager = GetPersistentManagerInterface())
        manager->MakeObjectUnpersistent(object->GetInstanceID(), kMakeUnpersistentDestroy);
    m_Objects[m_Count++] = object;
    // Handing over at the limit keeps a free place for the next object at every call.
    if (m_Count == kBatchDestroyCapacity) Commit();
  }
  void Commit() {
    // Must be called after the last Add, since no destructor hands over a partly filled list.
    // Without a hook the count stays 0 and the null hook is not called.
    if (m_Count > 0) m_Hook(m_Objects, m_Count);
    m_Count = 0;
  }

 private:
  BatchDestroyHook m_Hook;
  int32_t m_Count = 0;
  Object* m_Objects[kBatchDestroyCapacity];
};

void DeleteHierarchy(GameObject& gameObject, HierarchyDeletion& deletion);

/// Children before their parent. A child GameObject that an activation walk is over stays
/// alive, detached from the hierarchy; a child transform without a GameObject goes after its
/// own subtree, so that nothing below it is left linked to it.
void DeleteChildren(Transform& transform, HierarchyDeletion& deletion) {
  // Runs from the last child down, so that a child leaving the list does not shift those still to
  // come.
  for (int32_t i = transform.GetChildCount(); i-- > 0;) {
    Transform* child = transform.GetChild(i);
    GameObject* childObject = child->GetGameObjectPtr();
    if (childObject && childObject->IsActivating()) {
      ErrorStringObject(kGameObjectActivating, childObject->GetInstanceID());
      child->DetachFromParent(true);
      continue;
    }
    // The child is unlinked before its subtree is deleted, so no link between it and the parent is
    // left when either goes.
    child->DetachFromParent(false);
    child->ClearParentLink();
    if (childObject) {
      DeleteHierarchy(*childObject, deletion);
    } else {
      DeleteChildren(*child, deletion);
      deletion.Add(child);
    }
  }
}

/// Children before their parent, each GameObject's components before the GameObject.
void DeleteHierarchy(GameObject& gameObject, HierarchyDeletion& deletion) {
  if (Transform* transform = gameObject.GetTransform()) DeleteChildren(*transform, deletion);
  // Components from last to first, so the transform (entry 0) goes last.
  while (gameObject.GetComponentCount() > 0) {
    const int32_t last = gameObject.GetComponentCount() - 1;
    Component* component = gameObject.GetComponentList()[size_t(last)].component;
    // The entry and the back reference go before the component is handed over, so neither side can
    // reach the other once it is destroyed. With a batch deleter that may happen later, after more
    // objects have been added.
    gameObject.ResizeComponentList(last);
    if (!component) continue;
    component->SetGameObjectInternal(nullptr);
    deletion.Add(component);
  }
  deletion.Add(&gameObject);
}

// A script is named after its class, as in "Door (Script)"; without a known script class the
// engine's class name is used.
CoreString RemovedComponentName(const Component& component) {
  if (component.GetClassID() == kGameBehaviourClass) {
    if (ScriptingClass* klass = ComponentScriptClass(component))
      return FormatString("%s (Script)", ScriptClassName(klass));
  }
  return CoreString(ClassIDToName(component.GetClassID()));
}

void DestroyComponentChecked(Component& component, bool skipDependencyCheck) {
  const int32_t id = component.GetInstanceID();
  // Stops a destroy request that comes from the component's own OnDisable or OnDestroy while its
  // first destruction is still running.
  if (ErrorStringObjectIf(IsInDestruction(component), kDestroyedTwice, 0)) return;
  GameObject* gameObject = component.GetGameObjectPtr();
  if (!gameObject) {
    DestructionScope scope(id);
    component.OnWillDestroy();
    // A transform whose GameObject was left out of a damaged load still sits in a hierarchy:
    // it leaves its father and takes its subtree along, so that no link to it is left.
    if (auto* transform = dynamic_object_cast<Transform>(&component)) {
      // There is no GameObject above these children, so each GameObject met first is a root to
      // activation and is deactivated as it is marked.
      MarkChildrenBeingDestroyed(*transform, true);
      transform->DetachFromParent(false);
      transform->ClearParentLink();
      HierarchyDeletion deletion;
      DeleteChildren(*transform, deletion);
      // The subtree is handed over before the transform that held it is destroyed.
      deletion.Commit();
    }
    DestroyObject(&component);
    return;
  }
  if (IsDestroyImmediateForbidden()) {
    ErrorStringObject(
        "Destroying components immediately is not permitted during physics trigger/contact, animation "
        "event callbacks or OnValidate. You must use Destroy instead.",
        id);
    return;
  }
  // A GameObject that is going takes its components along, so a separate request for one of them
  // is refused.
  if (ErrorStringObjectIf(gameObject->IsBeingDestroyed() || IsInDestruction(*gameObject), kDestroyedTwice, 0)) return;
  // The walk is going through this component list, so an entry must not disappear under it.
  if (gameObject->IsActivating()) {
    ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.",
                      gameObject->GetInstanceID());
    return;
  }
  if (!skipDependencyCheck) {
    CoreString reason;
    if (!CanRemoveComponent(component, &reason)) {
      if (!reason.empty()) ErrorStringObject(reason.c_str(), id);
      return;
    }
  }
  // Removing a transform would leave the GameObject and its children without one.
  if (component.GetClassID() == kRectTransformClassID) {
    ErrorStringObject(FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game "
                                   "object, please call 'Destroy' on the game object instead. Destroying the "
                                   "RectTransform component is not allowed.",
                                   gameObject->GetName()),
                      id);
    return;
  }
  if (IsTransformClass(component.GetClassID())) {
    CoreString reason;
    // Called for its text alone, since it refuses a Transform with the reason. A plain Transform
    // gets here just when the dependency check was skipped; otherwise it was turned away above.
    CanRemoveComponent(component, &reason);
    ErrorStringObject(reason.c_str(), id);
    return;
  }
  DestructionScope scope(id);
  if (gameObject->IsActive()) {
    component.Deactivate(kDeactivateDestroyingComponent);
    // Callbacks may have ended the component during the deactivation, so the id must still lead to
    // the same object before it is touched again. The same holds after OnWillDestroy.
    if (InstanceIDToObjectIfLive(id) != &component) return;
  }
  component.OnWillDestroy();
  if (InstanceIDToObjectIfLive(id) != &component) return;
  // The owner and the index are read anew because the callbacks may have changed the list.
  GameObject* owner = component.GetGameObjectPtr();
  const int32_t index = owner ? owner->GetComponentIndex(&component) : -1;
  if (index >= 0)
    owner->RemoveComponentAtIndex(index);
  else
    ErrorStringObject("Component Removing internal failure", 0);
  // Removal from the list only unlinks the component, so it is destroyed here, while the scope
  // still lists its id.
  DestroyObject(&component);
}

}  // namespace

bool CanRemoveComponent(const Component& component, CoreString* error) {
  GameObject* gameObject = component.GetGameObjectPtr();
  // A component that no GameObject lists gives false with no reason text, so callers must test the
  // text before they log it.
  if (!gameObject || gameObject->GetComponentIndex(&component) < 0) return false;
  const int32_t classID = component.GetClassID();
  if (classID == kTransformClassID) {
    SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                                 "please call 'Destroy' on the game object instead. Destroying the transform "
                                 "component is not allowed.",
                                 gameObject->GetName()));
    return false;
  }
  ScriptingClass* removedScript = classID == kGameBehaviourClass ? ComponentScriptClass(component) : nullptr;
  CoreString dependents;
  int32_t sameKind = 0;
  for (const ComponentPair& entry : gameObject->GetComponentList()) {
    if (!entry.component) continue;
    for (int32_t required : GetRequiredComponentClasses(entry.classID)) {
      if (required != classID) continue;
      if (!dependents.empty()) dependents += ", ";
      dependents += ClassIDToName(entry.classID);
      // One match is enough to name this entry; going on could name it twice.
      break;
    }
    if (classID == kGameBehaviourClass) {
      // Two scripts are of the same kind only if they share the script class, as their class id is
      // the same for all of them.
      if (removedScript && entry.classID == kGameBehaviourClass &&
          ComponentScriptClass(*entry.component) == removedScript)
        ++sameKind;
    } else if (entry.classID == classID) {
      ++sameKind;
    }
  }
  // The component counts itself, so 2 means that another of its kind stays behind to serve the
  // dependents. Removing the single 54 beside a 57 is refused, since 57 requires 54 and the count
  // is 1.
  if (!dependents.empty() && sameKind < 2) {
    SetError(error, FormatString("Can't remove %s because %s depends on it", RemovedComponentName(component).c_str(),
                                 dependents.c_str()));
    return false;
  }
  SetError(error, "");
  return true;
}

void DestroyGameObjectHierarchy(GameObject& gameObject) {
  DestructionScope scope(gameObject.GetInstanceID());
  // Comes before the mark, so that components are deactivated while their GameObject still counts
  // as alive. The call also clears the object's own switch.
  if (gameObject.IsActive()) gameObject.Deactivate(kDeactivateDestroyingGameObject);
  const int32_t total = MarkHierarchyBeingDestroyed(gameObject);
  if (Transform* transform = gameObject.GetTransform()) {
    transform->DetachFromParent(true);
    transform->ClearParentLink();
  }
  // A total of 0 means the mark pass refused the object because it is in an activation walk;
  // nothing is deleted then.
  if (gameObject.IsActivating() || total == 0) return;
  HierarchyDeletion deletion;
  DeleteHierarchy(gameObject, deletion);
  deletion.Commit();
}

void SetBatchDestroyHook(BatchDestroyHook hook) { g_BatchDestroyHook = hook; }
BatchDestroyHook GetBatchDestroyHook() { return g_BatchDestroyHook; }

// Picks the rules by class: components and GameObjects get their own checks, asset bundles are
// refused, and other objects are destroyed directly. Null is accepted and ignored.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck) {
  if (!object) return;
  const int32_t classID = object->GetClassID();
  if (IsDerivedFrom(classID, kComponentClassID)) {
    DestroyComponentChecked(*static_cast<Component*>(object), skipDependencyCheck);
    return;
  }
  if (IsDerivedFrom(classID, kGameObjectClassID)) {
    GameObject& gameObject = *static_cast<GameObject*>(object);
    if (IsDestroyImmediateForbidden()) {
      ErrorStringObject(
          "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
          "animation event callbacks or OnValidate. You must use Destroy instead.",
          object->GetInstanceID());
      return;
    }
    if (ErrorStringObjectIf(gameObject.IsBeingDestroyed() || IsInDestruction(gameObject), kDestroyedTwice, 0)) return;
    GameObject* parent = ParentGameObject(gameObject);
    // The parent's walk is running over its child list, which detaching this object would change.
    if (gameObject.IsActivating() || (parent && parent->IsActivating())) {
      ErrorStringObject(kGameObjectActivating, object->GetInstanceID());
      return;
    }
    DestroyGameObjectHierarchy(gameObject);
    return;
  }
  if (IsDerivedFrom(classID, kAssetBundleClassID)) {
    ErrorStringObject(
        "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
        "AssetBundle.",
        object->GetInstanceID());
    return;
  }
  // A repeated request for other objects is dropped without a message, unlike those for components
  // and GameObjects.
  if (IsInDestruction(*object)) return;
  DestructionScope scope(object->GetInstanceID());
  DestroyObject(object);
}

// --- queries and descriptions --------------------------------------------------------------------

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data) {
  // Ids are collected before the first delivery, because handlers may create or destroy
  // GameObjects. Each is looked up again, so one destroyed meanwhile is skipped.
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(kGameObjectClassID, ids, false);
  for (int32_t id : ids) {
    GameObject* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id));
    if (gameObject && gameObject->IsActive()) gameObject->SendMessageToComponents(message, data);
  }
}

// Walks just the tagged list, so tag 0 finds nothing and inactive objects are not returned.
// Results are appended to what `out` already holds, in list order.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out) {
  GameObjectLists* lists = GetGameObjectLists();
  if (!lists) return;
  GameObjectList& tagged = lists->lists[0];
  for (auto* node = tagged.First(); node; node = tagged.Next(node)) {
    GameObject* gameObject = node->GetOwner();
    if (gameObject && gameObject->GetTag() == tag) out.push_back(gameObject);
  }
}

Component* FindMainCamera() {
  dynamic_array<GameObject*> tagged(kMemTempAlloc);
  FindGameObjectsWithTag(kMainCameraTag, tagged);
  for (GameObject* gameObject : tagged) {
    Component* camera = gameObject->QueryComponentExactClass(kCameraClass);
    // A tagged object without a camera, or with a disabled one, does not end the search; the next
    // tagged object is tried.
    if (camera && static_cast<Behaviour*>(camera)->GetEnabled()) return camera;
  }
  return nullptr;
}

Component* QueryComponentOrScript(const GameObject& gameObject, int32_t classID, ScriptingClass* scriptClass) {
  if (classID != kGameBehaviourClass) return gameObject.QueryComponentDerivedFrom(classID);
  // All scripts share one class id, so without a script class there is nothing to match, and the
  // answer is null even if scripts are present.
  if (!scriptClass) return nullptr;
  for (const ComponentPair& entry : gameObject.GetComponentList()) {
    if (!entry.component || !IsDerivedFrom(entry.classID, kGameBehaviourClass)) continue;
    if (ClassIs(ComponentScriptClass(*entry.component), scriptClass)) return entry.component;
  }
  return nullptr;
}

// Lists an object's own components before those of its children and appends to `out`. An inactive
// object is left out unless asked for, but its children are still visited. A child transform
// without a GameObject ends its branch.
void CollectComponentsDerivedFrom(const GameObject& gameObject, bool includeInactive, int32_t classID,
                                  dynamic_array<Component*>& out) {
  if (includeInactive || gameObject.IsActive()) {
    for (const ComponentPair& entry : gameObject.GetComponentList())
      if (entry.component && IsDerivedFrom(entry.classID, classID)) out.push_back(entry.component);
  }
  if (Transform* transform = gameObject.GetTransform()) {
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
      if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
        CollectComponentsDerivedFrom(*child, includeInactive, classID, out);
  }
}

// Starts with the object itself and does not look at the active state. A parent transform without
// a GameObject is passed over and the search goes on above it.
Component* GetComponentInParentsExact(const GameObject& gameObject, int32_t classID) {
  for (Transform* transform = gameObject.GetTransform(); transform; transform = transform->GetParent()) {
    GameObject* owner = transform->GetGameObjectPtr();
    if (Component* found = owner ? owner->QueryComponentExactClass(classID) : nullptr) return found;
  }
  return nullptr;
}

CoreString DescribeObjectForScript(const Object* object) {
  if (!object) return CoreString("null");
  CoreString type;
  if (object->GetClassID() == kGameBehaviourClass) {
    ScriptingClass* klass = ComponentScriptClass(*static_cast<const Component*>(object));
    const ScriptingComponentQueries* q = g_ScriptingQueries;
    const char* ns = klass && q && q->getClassNamespace ? q->getClassNamespace(klass) : "";
    // A script in no namespace appears as "Box (Door)" and one in a namespace as "Box
    // (Game.Door)". If the script class is unknown the brackets stay empty. Engine objects get the
    // engine's prefix, as in "Box (VeltoEngine.Transform)".
    type = ns && *ns ? FormatString("%s.%s", ns, ScriptClassName(klass)) : CoreString(ScriptClassName(klass));
  } else {
    type = FormatString("VeltoEngine.%s", ClassIDToName(object->GetClassID()));
  }
  return FormatString("%s (%s)", object->GetName(), type.c_str());
}

CoreString GetHierarchyPath(const Object* object) {
  const GameObject* gameObject = nullptr;
  if (object && IsDerivedFrom(object->GetClassID(), kGameObjectClassID))
    gameObject = static_cast<const GameObject*>(object);
  else if (object && IsDerivedFrom(object->GetClassID(), kComponentClassID))
    gameObject = static_cast<const Component*>(object)->GetGameObjectPtr();
  // The empty result stands for null, for objects that are not in a hierarchy and for a GameObject
  // without a transform.
  if (!gameObject || !gameObject->GetTransform()) return CoreString();
  CoreString path(gameObject->GetName());
  for (Transform* parent = gameObject->GetTransform()->GetParent(); parent; parent = parent->GetParent()) {
    GameObject* owner = parent->GetGameObjectPtr();
    // Ancestors are put in front one by one: "Handle" becomes "Door/Handle" and then
    // "House/Door/Handle". A parent without a GameObject leaves an empty part before its slash.
    path = FormatString("%s/%s", owner ? owner->GetName() : "", path.c_str());
  }
  return path;
}

CoreString DescribeHierarchyPath(const Object* object) {
  CoreString path = GetHierarchyPath(object);
  // Empty stays empty, so a caller can add the description only where there is one.
  if (path.empty()) return path;
  return FormatString("Scene hierarchy path \"%s\"", path.c_str());
}

Object* CastToGameBehaviour(Object* object) {
  return object && IsDerivedFrom(object->GetClassID(), kGameBehaviourClass) ? object : nullptr;
}

// Just the presence of the variable counts, not its value. Once seen, the request stays set, even
// if the variable is removed later.
void CheckDebuggerAttachRequest() {
  if (g_DebuggerAttachRequested) return;
  if (std::getenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER")) g_DebuggerAttachRequested = true;
}

bool IsDebuggerAttachRequested() { return g_DebuggerAttachRequested; }

// --- scripting entry points ----------------------------------------------------------------------

GameObject* CreateGameObjectFromScript(const char* name) {
  // Only a null name gets the default; an empty one is kept. The object comes back active, with
  // its transform.
  return MakeGameObjectWithComponents(name ? name : "New Game Object", "Transform", nullptr);
}

// Only the pointer is kept, so the table must stay alive until another one, or null, is set.
void SetScriptingComponentQueries(const ScriptingComponentQueries* queries) { g_ScriptingQueries = queries; }
const ScriptingComponentQueries* GetScriptingComponentQueries() { return g_ScriptingQueries; }

ScriptingObject* AddComponentFromScript(GameObject* gameObject, ScriptingTypeObject* type) {
  const ScriptingComponentQueries* queries = g_ScriptingQueries;
  // Several callbacks are called from here on without a test of the entry, so a table that is set
  // must provide getClassOfType, isGameBehaviourClass, ensureScriptForClass and getClassName.
  ScriptingClass* klass = queries && type ? queries->getClassOfType(type) : nullptr;
  if (!klass) {
    WarningString("AddComponent asking for invalid type");
    return nullptr;
  }
  int32_t classID;
  ScriptingClass* scriptClass = nullptr;
  // Scripts share one class id and are told apart by their script class; engine types are found by
  // name and need no script class.
  if (queries->isGameBehaviourClass(klass)) {
    queries->ensureScriptForClass(klass);
    classID = kGameBehaviourClass;
    scriptClass = klass;
  } else {
    const char* className = queries->getClassName(klass);
    classID = ClassNameToID(className);
    if (classID == -1) {
      WarningString(FormatString("AddComponent asking for \"%s\" which is not a Velto engine type.", className));
      return nullptr;
    }
  }
  CoreString error;
  // Taken now because the GameObject may be gone by the time an error is logged.
  const int32_t gameObjectID = gameObject ? gameObject->GetInstanceID() : 0;
  Component* component = gameObject ? AddComponentWithRequirements(*gameObject, classID, scriptClass, &error) : nullptr;
  if (component) return queries->getOrCreateWrapper ? queries->getOrCreateWrapper(*component) : nullptr;
  // The GameObject may have gone while its components were added.
  const int32_t logID = gameObjectID != 0 && InstanceIDToObjectIfLive(gameObjectID) ? gameObjectID : 0;
  // The log entry is tied to the GameObject only while that is alive; otherwise it is written with
  // id 0. A null GameObject leads to a null result with no message.
  if (!error.empty()) EmitLogEntry(error.c_str(), 0, "", 0, kLogModeLog, logID, 0, 0);
  return nullptr;
}

// --- damaged loads -------------------------------------------------------------------------------

void UnlinkFromHierarchy(Object* const* objects, size_t count, const dynamic_array<Object*>& gone) {
  auto isGone = [&gone](const Object* object) {
    // The search needs `gone` sorted in ascending pointer order. Null never counts as gone, so
    // empty links are left as they are.
    return object && std::binary_search(gone.begin(), gone.end(), const_cast<Object*>(object));
  };
  for (size_t i = 0; i < count; ++i) {
    Object* object = objects[i];
    if (!object) continue;
    const bool self = isGone(object);
    if (auto* gameObject = dynamic_object_cast<GameObject>(object)) {
      dynamic_array<ComponentPair>& components = gameObject->GetMutableComponentList();
      // A GameObject that goes gives up its whole list. Its components lose their back reference
      // when their own turn comes, so they need to be among `objects` too.
      if (self) components.clear();
      // A gone component's entry goes with it: a load outside a scene has no consistency pass
      // that would drop an empty entry, and a clone or a lookup must never meet one.
      components.erase(std::remove_if(components.begin(), components.end(),
                                      [&](const ComponentPair& entry) { return isGone(entry.component); }),
                       components.end());
      continue;
    }
    auto* component = dynamic_object_cast<Component>(object);
    if (!component) continue;
    // A surviving component of a GameObject that goes is left without an owner, which
    // DestroyComponentChecked handles as a case of its own.
    if (self || isGone(component->GetGameObjectPtr())) component->SetGameObjectInternal(nullptr);
    auto* transform = dynamic_object_cast<Transform>(object);
    if (!transform) continue;
    // A reference to the stored pointer, so the assignment below changes the transform itself.
    Transform*& father = transform->GetMutableFather();
    if (self || isGone(father)) father = nullptr;
    dynamic_array<Transform*>& children = transform->GetMutableChildren();
    if (self) children.clear();
    // A child that goes leaves a null in its place, so the surviving children keep their
    // positions. Component entries, by contrast, are erased above.
    for (Transform*& child : children)
      if (isGone(child)) child = nullptr;
  }
}
