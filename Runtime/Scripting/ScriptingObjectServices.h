#pragma once
// The object services the managed API reaches through internal calls: finding every object of
// a managed type, destroying and unloading objects, making scriptable objects, and a component
// by type name. Refusals are logged; none raises. Main thread only.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;
class Object;

/// The native class id a managed class stands for: an engine class maps to the native class of
/// its name, a script class to 114; -1 for anything else.
int32_t ClassIDForScriptingClass(ScriptingClassPtr klass);

enum FindObjectsMode : int32_t {
  /// Every object but hidden ones (the variant including assets).
  kFindObjectsIncludingAssets = 0,
  /// Scene objects only.
  kFindObjectsInScene = 1,
  /// Every object.
  kFindObjectsAll = 2,
};
/// A managed array of the type holding the wrappers of the matching live objects, or null
/// (logged) for an invalid type.
ScriptingArrayPtr FindObjectsOfTypeFromScripting(ScriptingTypeObjectPtr type, int32_t mode);
/// Unloads an asset (only assets that are not game objects, components or bundles).
void UnloadAssetFromScripting(Object* object);
/// Destroys after the delay; with none, behaviours go quiet at once (a game object's and its
/// direct children's).
void DestroyFromScripting(int32_t instanceID, float delay);
void DestroyImmediateFromScripting(Object* object, bool allowDestroyingAssets);
/// A new scriptable object of the type (awake when asked); null without class.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingTypeObjectPtr type, bool awake);
ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
/// Gives a scriptable object made with managed `new` its native record (with a warning).
void CreateScriptableObjectForWrapper(ScriptingObjectPtr object);
/// A component by native class name or script class name; null for none.
ScriptingObjectPtr GetComponentByNameFromScripting(GameObject& gameObject, const char* typeName);
/// ResetToDefaults, OnReset, then (when awake) the load-complete call of a new object.
void ResetObjectAndAwake(Object& object, bool awake);
