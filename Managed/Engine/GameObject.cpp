// Internal calls of VeltoEngine.Component and VeltoEngine.GameObject.
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace VeltoEngine {

namespace {
/// The component's GameObject wrapper; a component on none raises NullReferenceException.
GameObject& Owner(Component* self) {
  GameObject* gameObject = self->get_gameObject();
  if (!gameObject) RuntimeApi::RaiseNullReferenceException();
  return *gameObject;
}
}  // namespace

Component* Component::GetComponentOfType(ManagedTypeObject* type) { return Owner(this).GetComponent(type); }
Component* Component::GetComponentInChildrenWithInactive(ManagedTypeObject* t, bool includeInactive) {
  return Owner(this).GetComponentInChildren(t, includeInactive);
}
ManagedArrayOf<Component*>* Component::GetComponentsInChildrenWithInactive(ManagedTypeObject* t, bool includeInactive) {
  return Owner(this).GetComponentsInChildrenWithInactive(t, includeInactive);
}
Component* Component::GetComponentInParentOfType(ManagedTypeObject* t) { return Owner(this).GetComponentInParent(t); }
ManagedArrayOf<Component*>* Component::GetComponentsInParentWithInactive(ManagedTypeObject* t, bool includeInactive) {
  return Owner(this).GetComponentsInParentWithInactive(t, includeInactive);
}
ManagedArrayOf<Component*>* Component::GetComponentsOfType(ManagedTypeObject* type) {
  return Owner(this).GetComponentsOfType(type);
}
ManagedString* Component::get_tag() { return Owner(this).get_tag(); }
void Component::set_tag(ManagedString* tag) { Owner(this).set_tag(tag); }

GameObject* GameObject::get_gameObject() { return this; }

void GameObject::Ctor(ManagedString* name, ManagedArrayOf<ManagedTypeObject*>* components) {
  Internal_CreateGameObject(this, name);
  if (!components) return;
  for (ManagedTypeObject* type : *components) Internal_AddComponentWithType(type);
}

}  // namespace VeltoEngine

using VeltoEngine::SendMessageOptions;
using ManagedComponent = VeltoEngine::Component;
using ManagedGameObject = VeltoEngine::GameObject;

namespace {

ScriptingTypeObjectPtr SearchType(ManagedTypeObject* type) { return reinterpret_cast<ScriptingTypeObjectPtr>(type); }
ManagedComponent* AsComponent(ScriptingObjectPtr wrapper) { return static_cast<ManagedComponent*>(wrapper); }
std::string Text(ManagedString* text) { return ScriptingStringToUTF8(text); }

/// The GameObject of a component receiver (null when it is on none).
::GameObject* OwnerOf(ManagedComponent* self) { return NativeReceiver<::Component>(self).GetGameObjectPtr(); }

/// The wrapper of the first component (the Transform), through its cached wrapper when it has one.
ManagedComponent* FirstComponentWrapper(::GameObject& gameObject) {
  if (gameObject.GetComponentCount() == 0) return nullptr;
  return AsComponent(ScriptingWrapperOf(&gameObject.GetComponentAtIndex(0)));
}

ManagedObject* Search(::GameObject* gameObject, ManagedTypeObject* type, bool single, bool recursive,
                      bool includeInactive, int32_t direction, bool typed, ManagedObject* list) {
  ComponentSearchRequest request;
  request.gameObject = gameObject;
  request.type = SearchType(type);
  request.resultList = list;
  request.singleResult = single;
  request.recursive = recursive;
  request.includeInactive = includeInactive;
  request.searchDirection = direction;
  request.typedResultArray = typed;
  return GetComponentOfTypeFromScripting(request);
}

/// The fast path: the result goes through the caller's reference, written before a raise.
void FastPath(ScriptingObjectPtr self, bool isComponent, ManagedTypeObject* type, ManagedComponent*& result) {
  Object* native = OptionalNativeObject(self);
  if (!native) {
    result = nullptr;
    RaiseNullReferenceForMissingObject(self);
  }
  ::GameObject* gameObject =
      isComponent ? static_cast<::Component*>(native)->GetGameObjectPtr() : static_cast<::GameObject*>(native);
  result = gameObject ? AsComponent(GetComponentFastPathFromScripting(*gameObject, SearchType(type))) : nullptr;
}

// --- Component -----------------------------------------------------------------------------------

// The first component is the Transform (its wrapper of the managed Transform class).
VeltoEngine::Transform* TransformWrapper(::GameObject& gameObject) {
  return ManagedCast<VeltoEngine::Transform>(FirstComponentWrapper(gameObject));
}
VeltoEngine::Transform* Component_Get_Custom_PropTransform(ManagedComponent* self) {
  ::GameObject* gameObject = OwnerOf(self);
  if (!gameObject) RaiseVeltoException("The component is not attached to any game object!");
  return TransformWrapper(*gameObject);
}
ManagedGameObject* Component_Get_Custom_PropGameObject(ManagedComponent* self) {
  return static_cast<ManagedGameObject*>(ScriptingWrapperOf(OwnerOf(self)));
}
void Component_CUSTOM_GetComponentFastPath(ManagedComponent* self, ManagedTypeObject* type, ManagedComponent*& result) {
  FastPath(self, true, type, result);
}
ManagedComponent* Component_CUSTOM_GetComponent(ManagedComponent* self, ManagedString* type) {
  ::GameObject* gameObject = OwnerOf(self);
  return gameObject ? AsComponent(GetComponentByNameFromScripting(*gameObject, Text(type).c_str())) : nullptr;
}
void Component_CUSTOM_GetComponentsForListInternal(ManagedComponent* self, ManagedTypeObject* type,
                                                   ManagedObject* list) {
  ::GameObject* gameObject = OwnerOf(self);
  if (gameObject) Search(gameObject, type, false, false, true, 0, false, list);
}
bool Component_CUSTOM_CompareTag(ManagedComponent* self, ManagedString* tag) {
  ::GameObject* gameObject = OwnerOf(self);
  const int32_t number = ScriptingTagNameToTag(tag);
  return gameObject && gameObject->GetTag() == number;
}
void Component_CUSTOM_SendMessageUpwards(ManagedComponent* self, ManagedString* name, ManagedObject* value,
                                         SendMessageOptions options) {
  if (::GameObject* gameObject = OwnerOf(self))
    SendMessageUpwardsFromScripting(*gameObject, Text(name).c_str(), value, int32_t(options));
}
void Component_CUSTOM_SendMessage(ManagedComponent* self, ManagedString* name, ManagedObject* value,
                                  SendMessageOptions options) {
  if (::GameObject* gameObject = OwnerOf(self))
    SendMessageFromScripting(*gameObject, Text(name).c_str(), value, int32_t(options));
}
void Component_CUSTOM_BroadcastMessage(ManagedComponent* self, ManagedString* name, ManagedObject* value,
                                       SendMessageOptions options) {
  if (::GameObject* gameObject = OwnerOf(self))
    BroadcastMessageFromScripting(*gameObject, Text(name).c_str(), value, int32_t(options));
}

// --- GameObject ----------------------------------------------------------------------------------

::GameObject& Receiver(ManagedGameObject* self) { return NativeReceiver<::GameObject>(self); }

ManagedComponent* GameObject_CUSTOM_GetComponent(ManagedGameObject* self, ManagedTypeObject* type) {
  return AsComponent(Search(&Receiver(self), type, true, false, true, 0, false, nullptr));
}
void GameObject_CUSTOM_GetComponentFastPath(ManagedGameObject* self, ManagedTypeObject* type,
                                            ManagedComponent*& result) {
  FastPath(self, false, type, result);
}
ManagedComponent* GameObject_CUSTOM_GetComponentInChildren(ManagedGameObject* self, ManagedTypeObject* type,
                                                           bool includeInactive) {
  return AsComponent(Search(&Receiver(self), type, true, true, includeInactive, 0, false, nullptr));
}
ManagedComponent* GameObject_CUSTOM_GetComponentInParent(ManagedGameObject* self, ManagedTypeObject* type) {
  return AsComponent(Search(&Receiver(self), type, true, true, false, 1, false, nullptr));
}
ManagedObject* GameObject_CUSTOM_GetComponentsInternal(ManagedGameObject* self, ManagedTypeObject* type, bool typed,
                                                       bool recursive, bool includeInactive, bool reverse,
                                                       ManagedObject* list) {
  return Search(&Receiver(self), type, false, recursive, includeInactive, reverse ? 1 : 0, typed, list);
}
VeltoEngine::Transform* GameObject_Get_Custom_PropTransform(ManagedGameObject* self) {
  return TransformWrapper(Receiver(self));
}
int32_t GameObject_Get_Custom_PropLayer(ManagedGameObject* self) { return int32_t(Receiver(self).GetLayer()); }
void GameObject_Set_Custom_PropLayer(ManagedGameObject* self, int32_t layer) {
  Receiver(self).SetLayer(uint32_t(layer));
}
void GameObject_CUSTOM_SetActive(ManagedGameObject* self, bool value) { Receiver(self).SetActive(value); }
bool GameObject_Get_Custom_PropActiveSelf(ManagedGameObject* self) { return Receiver(self).IsSelfActive(); }
bool GameObject_Get_Custom_PropActiveInHierarchy(ManagedGameObject* self) { return Receiver(self).IsActive(); }
ManagedString* GameObject_Get_Custom_PropTag(ManagedGameObject* self) {
  ::GameObject& gameObject = Receiver(self);
  TagManager* tags = GetTagManager();
  const char* name = tags ? tags->TagToName(gameObject.GetTag()) : "";
  if (!name || !*name) RaiseVeltoException("GameObject has undefined tag!");
  return CreateScriptingString(name);
}
void GameObject_Set_Custom_PropTag(ManagedGameObject* self, ManagedString* tag) {
  ::GameObject& gameObject = Receiver(self);
  gameObject.SetTag(uint16_t(ScriptingTagNameToTag(tag)));
}
void GameObject_CUSTOM_SendMessageUpwards(ManagedGameObject* self, ManagedString* name, ManagedObject* value,
                                          SendMessageOptions options) {
  SendMessageUpwardsFromScripting(Receiver(self), Text(name).c_str(), value, int32_t(options));
}
void GameObject_CUSTOM_SendMessage(ManagedGameObject* self, ManagedString* name, ManagedObject* value,
                                   SendMessageOptions options) {
  SendMessageFromScripting(Receiver(self), Text(name).c_str(), value, int32_t(options));
}
void GameObject_CUSTOM_BroadcastMessage(ManagedGameObject* self, ManagedString* name, ManagedObject* value,
                                        SendMessageOptions options) {
  BroadcastMessageFromScripting(Receiver(self), Text(name).c_str(), value, int32_t(options));
}
ManagedComponent* GameObject_CUSTOM_Internal_AddComponentWithType(ManagedGameObject* self, ManagedTypeObject* type) {
  return AsComponent(reinterpret_cast<ScriptingObjectPtr>(
      AddComponentFromScript(&Receiver(self), reinterpret_cast<ScriptingTypeObject*>(type))));
}
void GameObject_CUSTOM_Internal_CreateGameObject(ManagedGameObject* self, ManagedString* name) {
  const std::string text = name ? Text(name) : std::string();
  ::GameObject* gameObject = CreateGameObjectFromScript(name ? text.c_str() : nullptr);
  if (gameObject && self) BindScriptingWrapper(self, *gameObject);
}
ManagedGameObject* GameObject_CUSTOM_Find(ManagedString* name) {
  Transform* found = FindGameObjectByPath(Text(name).c_str());
  return static_cast<ManagedGameObject*>(ScriptingWrapperOf(found ? found->GetGameObjectPtr() : nullptr));
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Component::get_transform", Component_Get_Custom_PropTransform);
VELTO_INTERNAL_CALL("VeltoEngine.Component::get_gameObject", Component_Get_Custom_PropGameObject);
VELTO_INTERNAL_CALL("VeltoEngine.Component::GetComponentFastPath", Component_CUSTOM_GetComponentFastPath);
VELTO_INTERNAL_CALL("VeltoEngine.Component::GetComponent", Component_CUSTOM_GetComponent);
VELTO_INTERNAL_CALL("VeltoEngine.Component::GetComponentsForListInternal",
                    Component_CUSTOM_GetComponentsForListInternal);
VELTO_INTERNAL_CALL("VeltoEngine.Component::CompareTag", Component_CUSTOM_CompareTag);
VELTO_INTERNAL_CALL("VeltoEngine.Component::SendMessageUpwards", Component_CUSTOM_SendMessageUpwards);
VELTO_INTERNAL_CALL("VeltoEngine.Component::SendMessage", Component_CUSTOM_SendMessage);
VELTO_INTERNAL_CALL("VeltoEngine.Component::BroadcastMessage", Component_CUSTOM_BroadcastMessage);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::GetComponent", GameObject_CUSTOM_GetComponent);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::GetComponentFastPath", GameObject_CUSTOM_GetComponentFastPath);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::GetComponentInChildren", GameObject_CUSTOM_GetComponentInChildren);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::GetComponentInParent", GameObject_CUSTOM_GetComponentInParent);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::GetComponentsInternal", GameObject_CUSTOM_GetComponentsInternal);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::get_transform", GameObject_Get_Custom_PropTransform);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::get_layer", GameObject_Get_Custom_PropLayer);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::set_layer", GameObject_Set_Custom_PropLayer);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::SetActive", GameObject_CUSTOM_SetActive);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::get_activeSelf", GameObject_Get_Custom_PropActiveSelf);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::get_activeInHierarchy", GameObject_Get_Custom_PropActiveInHierarchy);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::get_tag", GameObject_Get_Custom_PropTag);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::set_tag", GameObject_Set_Custom_PropTag);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::SendMessageUpwards", GameObject_CUSTOM_SendMessageUpwards);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::SendMessage", GameObject_CUSTOM_SendMessage);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::BroadcastMessage", GameObject_CUSTOM_BroadcastMessage);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::Internal_AddComponentWithType",
                    GameObject_CUSTOM_Internal_AddComponentWithType);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::Internal_CreateGameObject", GameObject_CUSTOM_Internal_CreateGameObject);
VELTO_INTERNAL_CALL("VeltoEngine.GameObject::Find", GameObject_CUSTOM_Find);
