/*
 * Finds components by managed type and returns them as a single wrapper, a new array or the
 * contents of an existing list. The type is first classified as native, script or interface, and
 * that target then drives a walk over one object, its descendants or its ancestors. The walks
 * share a temporary array of matches and use a false return to stop early once a single result is
 * found. The fast path asks the game object directly for native classes and falls back to the
 * general search for the rest.
 */
#include "Runtime/Scripting/ComponentSearch.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

constexpr int32_t kSearchParents = 1;
constexpr int32_t kSearchChildren = 0;
constexpr size_t kFirstListReserve = 10;

bool Matches(const ComponentSearchTarget& target, const ComponentPair& pair) {
  switch (target.kind) {
    case ComponentSearchTarget::kNativeClass:
      // An equal ID matches at once. The derivation test is asked only for target IDs below
      // kClassIDCount, so a larger ID can match by equality alone.
      return pair.classID == target.classID ||
             (target.classID < kClassIDCount && IsDerivedFrom(pair.classID, target.classID));
    case ComponentSearchTarget::kScriptClass: {
      // Other components are no GameBehaviour, so this test also guards the cast below.
      if (pair.classID != kGameBehaviourClassID) return false;
      ScriptingClassPtr klass = static_cast<GameBehaviour*>(pair.component)->GetScriptClass();
      return klass && ScriptingClass::HasParent(klass, target.klass);
    }
    case ComponentSearchTarget::kInterface: {
      // Native components can match too, through the managed class registered for their class ID.
      ScriptingClassPtr klass = pair.classID == kGameBehaviourClassID
                                    ? static_cast<GameBehaviour*>(pair.component)->GetScriptClass()
                                    : GetScriptingManager().GetClassForClassID(pair.classID);
      return klass && ScriptingClass::IsSubclassOf(klass, target.klass);
    }
  }
  return false;
}

/// Collects matches of one object; false when a single result was found (stop).
bool SearchObject(GameObject& object, const ComponentSearchTarget& target, bool single,
                  dynamic_array<Component*>& found) {
  for (const ComponentPair& pair : object.GetComponentList()) {
    if (!pair.component || !Matches(target, pair)) continue;
    // Space is reserved at the first match, so a search that finds nothing reserves none.
    if (found.empty()) found.reserve(kFirstListReserve);
    found.push_back(pair.component);
    if (single) return false;
  }
  return true;
}

// Walks depth first, each object before its children, so matches come in hierarchy order. The
// starting object is searched even when inactive. Without includeInactive, a child that is
// switched off is skipped with its whole subtree: for A > B (off) > C, neither B nor C is
// searched.
bool SearchChildren(GameObject& object, const ComponentSearchTarget& target, bool single, bool includeInactive,
                    dynamic_array<Component*>& found) {
  if (!SearchObject(object, target, single, found)) return false;
  Transform* transform = object.GetTransform();
  if (!transform) return true;
  for (int32_t i = 0; i < transform->GetChildCount(); ++i) {
    GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
    if (!child || (!includeInactive && !child->IsSelfActive())) continue;
    if (!SearchChildren(*child, target, single, includeInactive, found)) return false;
  }
  return true;
}

// Starts with the object itself and climbs to the root. An inactive object is passed over but the
// climb goes on, and here the starting object is tested as well, unlike in SearchChildren.
void SearchParents(GameObject& object, const ComponentSearchTarget& target, bool single, bool includeInactive,
                   dynamic_array<Component*>& found) {
  for (GameObject* current = &object; current;) {
    if ((includeInactive || current->IsActive()) && !SearchObject(*current, target, single, found)) return;
    Transform* parent = current->GetTransform() ? current->GetTransform()->GetParent() : nullptr;
    current = parent ? parent->GetGameObjectPtr() : nullptr;
  }
}

}  // namespace

ComponentSearchTarget ClassifyComponentSearchType(ScriptingClassPtr klass) {
  ComponentSearchTarget target;
  target.klass = klass;
  // A class with a native class ID is settled here; only classes without one are told apart as
  // interface or script class.
  const int32_t classID = GetScriptingManager().ClassIDForClass(klass);
  if (classID != -1) {
    target.kind = ComponentSearchTarget::kNativeClass;
    target.classID = classID;
  } else {
    target.kind =
        ScriptingClass::IsInterface(klass) ? ComponentSearchTarget::kInterface : ComponentSearchTarget::kScriptClass;
  }
  return target;
}

ScriptingObjectPtr GetComponentOfTypeFromScripting(const ComponentSearchRequest& request) {
  if (!request.type) RaiseArgumentException("Type cannot be null.");
  ScriptingClassPtr klass = ScriptingTypeObject::GetClass(request.type);
  const ComponentSearchTarget target = ClassifyComponentSearchType(klass);
  dynamic_array<Component*> found(kMemTempAlloc);
  // Any other direction leaves found empty, even for a non-recursive search, so the caller gets
  // null, an empty array or an emptied list.
  if (request.gameObject && (request.searchDirection == kSearchParents || request.searchDirection == kSearchChildren)) {
    GameObject& object = *request.gameObject;
    if (!request.recursive)
      SearchObject(object, target, request.singleResult, found);
    else if (request.searchDirection == kSearchParents)
      SearchParents(object, target, request.singleResult, request.includeInactive, found);
    else
      SearchChildren(object, target, request.singleResult, request.includeInactive, found);
  }
  if (request.singleResult) return found.empty() ? nullptr : GetOrCreateScriptingWrapper(found[0]);

  ScriptingClassPtr elementClass = request.typedResultArray ? klass : GetCoreScriptingClasses().component;
  const int64_t count = int64_t(found.size());
  if (!request.resultList) {
    ScriptingArrayPtr array = ScriptingArray::New(elementClass, sizeof(void*), count);
    for (int64_t i = 0; i < count; ++i)
      ScriptingArray::SetObjectElement(array, i, GetOrCreateScriptingWrapper(found[size_t(i)]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
  }
  // The base library's list: its item array, then its size and version.
  ScriptingFieldPtr itemsField = ScriptingClass::GetListItemsField(ScriptingObject::GetClass(request.resultList));
  if (!itemsField) return nullptr;
  char* list = reinterpret_cast<char*>(request.resultList);
  const int32_t itemsOffset = ScriptingField::GetOffset(itemsField);
  auto& items = *reinterpret_cast<ScriptingArrayPtr*>(list + itemsOffset);
  // Size and version are reached by position after the item array pointer. With 8-byte pointers
  // and items at offset 16, size is at 24 and version at 28, so this depends on the list's field
  // order.
  auto& size = *reinterpret_cast<int32_t*>(list + itemsOffset + sizeof(void*));
  auto& version = *reinterpret_cast<int32_t*>(list + itemsOffset + sizeof(void*) + sizeof(int32_t));
  // The existing item array is reused when it is long enough. With length 8 and 3 matches, slots 0
  // to 2 are filled and 3 to 7 are set to null.
  if (ScriptingArray::GetLength(items) < count) items = ScriptingArray::New(elementClass, sizeof(void*), count);
  for (int64_t i = 0; i < count; ++i)
    ScriptingArray::SetObjectElement(items, i, GetOrCreateScriptingWrapper(found[size_t(i)]));
  // Cleared slots keep the list from holding on to wrappers of an earlier, longer result.
  for (int64_t i = count; i < ScriptingArray::GetLength(items); ++i)
    ScriptingArray::SetObjectElement(items, i, nullptr);
  size = int32_t(count);
  // Enumerators of the managed list compare this number, so a loop running over the list notices
  // the change.
  ++version;
  return nullptr;
}

ScriptingObjectPtr GetComponentFastPathFromScripting(GameObject& gameObject, ScriptingTypeObjectPtr type) {
  ScriptingClassPtr klass = type ? ScriptingTypeObject::GetClass(type) : nullptr;
  const int32_t classID = klass ? GetScriptingManager().ClassIDForClass(klass) : -1;
  // Script classes and interfaces have no class ID and take the general search, as do IDs from
  // kClassIDCount upwards. A null type goes there too and raises its ArgumentException.
  if (classID != -1 && classID < kClassIDCount) {
    Component* component = gameObject.QueryComponentDerivedFrom(classID);
    if (!component) return nullptr;
    // An existing wrapper is returned directly, which spares the create-or-get call.
    if (ScriptingObjectPtr cached = component->GetCachedScriptingObject()) return cached;
    return GetOrCreateScriptingWrapper(component);
  }
  ComponentSearchRequest request;
  request.gameObject = &gameObject;
  request.type = type;
  request.singleResult = true;
  request.includeInactive = true;
  request.typedResultArray = true;
  return GetComponentOfTypeFromScripting(request);
}
