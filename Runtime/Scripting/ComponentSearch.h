#pragma once
// Scripts asking for components by managed type: on a game object, in its children or its
// parents, the first or all, active ones only or not, into a new array or an existing list.
// The type is a class standing for a native component class, a script class or an interface.
// Main thread only.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

struct ComponentSearchRequest {
  GameObject* gameObject = nullptr;
  ScriptingTypeObjectPtr type = nullptr;
  /// A managed generic List to fill, or null for an array result.
  ScriptingObjectPtr resultList = nullptr;
  bool recursive = false;
  bool singleResult = false;
  bool includeInactive = false;
  /// 1 parents, 0 children; any other value searches nothing.
  int32_t searchDirection = 0;
  /// The array's element class is the searched class (else Component).
  bool typedResultArray = false;
};

struct ComponentSearchTarget {
  enum Kind : int32_t { kNativeClass = 0, kScriptClass = 2, kInterface = 3 };
  Kind kind = kNativeClass;
  int32_t classID = -1;
  ScriptingClassPtr klass = nullptr;
};

ComponentSearchTarget ClassifyComponentSearchType(ScriptingClassPtr klass);
/// The one component's wrapper (or null), a new array of wrappers, or null after filling the
/// given list. A null type raises ArgumentException "Type cannot be null.".
ScriptingObjectPtr GetComponentOfTypeFromScripting(const ComponentSearchRequest& request);
/// The first component of the type on the object itself, inactive included.
ScriptingObjectPtr GetComponentFastPathFromScripting(GameObject& gameObject, ScriptingTypeObjectPtr type);
