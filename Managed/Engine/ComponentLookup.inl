// The typed component lookups of VeltoEngine.Component and VeltoEngine.GameObject (T is a
// managed wrapper class or interface). Single lookups go through the fast path (class id for
// engine classes) and write into a local slot; list forms fill the caller's List, reusing its
// storage; the others call the untyped query and cast.
#pragma once

namespace VeltoEngine {

namespace component_lookup {
/// The managed type object of T.
template <class T>
ManagedTypeObject* TypeOf() {
  return Object::TypeObjectOf<T>();
}
/// A single result as T (System.InvalidCastException when it is not one; null stays null).
template <class T>
T* Single(ManagedObject* found) {
  return ManagedCastChecked<T>(found);
}
/// A typed array result of the engine's query (its element class is T's).
template <class T>
ManagedArrayOf<T*>* TypedArray(ManagedObject* found) {
  return reinterpret_cast<ManagedArrayOf<T*>*>(found);
}
}  // namespace component_lookup

// --- Component -----------------------------------------------------------------------------------

template <class T>
T* Component::GetComponentGeneric() {
  Component* slot = nullptr;
  GetComponentFastPath(component_lookup::TypeOf<T>(), slot);
  return static_cast<T*>(static_cast<ManagedObject*>(slot));
}
template <class T>
T* Component::GetComponentInChildrenGeneric() {
  return GetComponentInChildrenWithInactiveGeneric<T>(false);
}
template <class T>
T* Component::GetComponentInChildrenWithInactiveGeneric(bool includeInactive) {
  return component_lookup::Single<T>(
      GetComponentInChildrenWithInactive(component_lookup::TypeOf<T>(), includeInactive));
}
template <class T>
T* Component::GetComponentInParentGeneric() {
  return component_lookup::Single<T>(GetComponentInParentOfType(component_lookup::TypeOf<T>()));
}
template <class T>
ManagedArrayOf<T*>* Component::GetComponentsGeneric() {
  return get_gameObject()->template GetComponentsGeneric<T>();
}
template <class T>
ManagedArrayOf<T*>* Component::GetComponentsInChildrenGeneric() {
  return GetComponentsInChildrenWithInactiveGeneric<T>(false);
}
template <class T>
ManagedArrayOf<T*>* Component::GetComponentsInChildrenWithInactiveGeneric(bool includeInactive) {
  return get_gameObject()->template GetComponentsInChildrenGeneric<T>(includeInactive);
}
template <class T>
ManagedArrayOf<T*>* Component::GetComponentsInParentWithInactiveGeneric(bool includeInactive) {
  return get_gameObject()->template GetComponentsInParentGeneric<T>(includeInactive);
}
template <class T>
void Component::GetComponentsIntoListGeneric(ManagedObject* results) {
  GetComponentsForListInternal(component_lookup::TypeOf<T>(), results);
}
template <class T>
void Component::GetComponentsInChildrenIntoListGeneric(bool includeInactive, ManagedObject* results) {
  get_gameObject()->template GetComponentsInChildrenIntoListGeneric<T>(includeInactive, results);
}
template <class T>
void Component::GetComponentsInParentIntoListGeneric(bool includeInactive, ManagedObject* results) {
  get_gameObject()->template GetComponentsInParentIntoListGeneric<T>(includeInactive, results);
}

// --- GameObject ----------------------------------------------------------------------------------

template <class T>
T* GameObject::GetComponentGeneric() {
  Component* slot = nullptr;
  GetComponentFastPath(component_lookup::TypeOf<T>(), slot);
  return static_cast<T*>(static_cast<ManagedObject*>(slot));
}
template <class T>
T* GameObject::GetComponentInChildrenGeneric() {
  return GetComponentInChildrenWithInactiveGeneric<T>(false);
}
template <class T>
T* GameObject::GetComponentInChildrenWithInactiveGeneric(bool includeInactive) {
  return component_lookup::Single<T>(GetComponentInChildren(component_lookup::TypeOf<T>(), includeInactive));
}
template <class T>
T* GameObject::GetComponentInParentGeneric() {
  return component_lookup::Single<T>(GetComponentInParent(component_lookup::TypeOf<T>()));
}
template <class T>
ManagedArrayOf<T*>* GameObject::GetComponentsGeneric() {
  return component_lookup::TypedArray<T>(
      GetComponentsInternal(component_lookup::TypeOf<T>(), true, false, true, false, nullptr));
}
template <class T>
ManagedArrayOf<T*>* GameObject::GetComponentsInChildrenGeneric(bool includeInactive) {
  return component_lookup::TypedArray<T>(
      GetComponentsInternal(component_lookup::TypeOf<T>(), true, true, includeInactive, false, nullptr));
}
template <class T>
ManagedArrayOf<T*>* GameObject::GetComponentsInParentGeneric(bool includeInactive) {
  return component_lookup::TypedArray<T>(
      GetComponentsInternal(component_lookup::TypeOf<T>(), true, true, includeInactive, true, nullptr));
}
template <class T>
void GameObject::GetComponentsIntoListGeneric(ManagedObject* results) {
  GetComponentsInternal(component_lookup::TypeOf<T>(), false, false, true, false, results);
}
template <class T>
void GameObject::GetComponentsInChildrenIntoListGeneric(bool includeInactive, ManagedObject* results) {
  GetComponentsInternal(component_lookup::TypeOf<T>(), true, true, includeInactive, false, results);
}
template <class T>
void GameObject::GetComponentsInParentIntoListGeneric(bool includeInactive, ManagedObject* results) {
  GetComponentsInternal(component_lookup::TypeOf<T>(), true, true, includeInactive, true, results);
}
template <class T>
T* GameObject::AddComponentGeneric() {
  return ManagedCast<T>(AddComponent(component_lookup::TypeOf<T>()));
}

}  // namespace VeltoEngine
