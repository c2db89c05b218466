// Internal calls of VeltoEngine.Resources, over the resource manager's table of paths.
#include "Managed/Engine/Resources.h"

#include <algorithm>
#include <string>

#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

using ManagedEngineObject = VeltoEngine::Object;

/// The object an entry names as a result of the type: the object itself when its wrapper is of
/// the type, else (for a game object) its first component of the type; null otherwise.
ScriptingObjectPtr MatchingResource(Object& object, ManagedTypeObject* type, ScriptingClassPtr klass) {
  // The managed class can be tested on a wrapper alone, so one is created here if the object does
  // not have it yet.
  ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&object);
  // The object itself is tried before its components, so asking for the game object's own type
  // gives the game object back without a component search.
  if (wrapper && ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(wrapper), klass)) return wrapper;
  // Other kinds of object have no components to search. The cast to GameObject below relies on
  // this check.
  if (!IsDerivedFrom(object.GetClassID(), kGameObjectClassID)) return nullptr;
  return GetComponentFastPathFromScripting(static_cast<GameObject&>(object),
                                           reinterpret_cast<ScriptingTypeObjectPtr>(type));
}

ManagedEngineObject* Resources_CUSTOM_Load(ManagedString* path, ManagedTypeObject* type) {
  // The type is required, while a null path is accepted below and looked up as empty text.
  if (!type) RaiseNullReferenceException("(null)");
  ScriptingClassPtr klass = ScriptingTypeObject::GetClass(reinterpret_cast<ScriptingTypeObjectPtr>(type));
  ResourceManager* resources = GetResourceManager();
  if (!resources || !klass) return nullptr;
  std::string text = path ? ScriptingStringToUTF8(path) : std::string();
  // Paths are looked up with forward slashes, so "UI\Icons" and "UI/Icons" find the same entries.
  std::replace(text.begin(), text.end(), '\\', '/');
  // Several entries can share one path. They are tried in table order and the first that fits the
  // type wins, so an entry of another type under the same path is passed over.
  const ResourceManager::Range range = resources->GetPathRange(text.c_str());
  for (auto entry = range.first; entry != range.second; ++entry) {
    const int32_t id = entry->second.GetInstanceID();
    // An ID of 0 names no object, so there is nothing to load for this entry.
    if (id == 0) continue;
    // Must come before the next line, which loads the object: what it depends on is asked for
    // first.
    resources->PreloadDependencies(id);
    Object* object = entry->second;  // loads on demand
    if (!object) continue;
    if (ScriptingObjectPtr found = MatchingResource(*object, type, klass))
      return static_cast<ManagedEngineObject*>(found);
  }
  // Reached when the path has no entries or when none of them loads and fits the type. This is a
  // plain null and not an error.
  return nullptr;
}

ManagedArray* Resources_CUSTOM_FindObjectsOfTypeAll(ManagedTypeObject* type) {
  return FindObjectsOfTypeFromScripting(reinterpret_cast<ScriptingTypeObjectPtr>(type), kFindObjectsAll);
}

void Resources_CUSTOM_UnloadAsset(ManagedEngineObject* asset) { UnloadAssetFromScripting(OptionalNativeObject(asset)); }

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Resources::Load", Resources_CUSTOM_Load);
VELTO_INTERNAL_CALL("VeltoEngine.Resources::FindObjectsOfTypeAll", Resources_CUSTOM_FindObjectsOfTypeAll);
VELTO_INTERNAL_CALL("VeltoEngine.Resources::UnloadAsset", Resources_CUSTOM_UnloadAsset);
