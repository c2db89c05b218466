#pragma once
// GameHelpers' generic bodies: every caller instantiates them for its own T.
#include <string>
#include <type_traits>

#include "Managed/Engine/Debug.h"

namespace Game {
namespace game_helpers_detail {
// The managed class of T: a reference type's own class, or the value type's.
template <class T>
ManagedClass* TargetClass() {
  if constexpr (std::is_pointer_v<T>) {
    return ClassOf<std::remove_pointer_t<T>>();
  } else {
    return ClassOf<T>();
  }
}
template <class T>
T FromMapped(ManagedObject* mapped) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(mapped);
  } else {
    return mapped ? *static_cast<T*>(RuntimeApi::Unbox(mapped)) : T{};
  }
}
template <class T>
T ComponentOf(VeltoEngine::GameObject* object) {
  if (!VeltoEngine::Present(object)) return nullptr;
  T found = object->template GetComponentGeneric<std::remove_pointer_t<T>>();
  return VeltoEngine::Present(found) ? found : nullptr;
}
}  // namespace game_helpers_detail

template <class T>
T GameHelpers::ConvertJsonValue(ManagedObject* value) {
  if (!value) return T{};
  if (!JsonMapping::IsContainer(value)) {
    std::string name = value->GetClass()->m_Name;
    VeltoEngine::Debug::LogError(MakeManagedString(name.c_str()));
    return T{};
  }
  try {
    return game_helpers_detail::FromMapped<T>(JsonMapping::ToClass(value, game_helpers_detail::TargetClass<T>()));
  } catch (const ManagedException& e) {
    VeltoEngine::Debug::LogError(MakeManagedString(std::string("ConvertJsonValue: ") + e.what()));
    return T{};
  }
}

template <class T>
T GameHelpers::DeserializeJson(ManagedString* text) {
  return game_helpers_detail::FromMapped<T>(
      JsonMapping::ToClass(JsonMapping::Parse(text), game_helpers_detail::TargetClass<T>()));
}

template <class T>
T GameHelpers::GetValueOrDefault(System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>* map,
                                 ManagedString* key, T defaultValue) {
  if (!map) RuntimeApi::RaiseArgumentNullException("map");
  ManagedObject* value = nullptr;
  if (!key || !map->TryGetValue(key, value)) return defaultValue;
  return game_helpers_detail::FromMapped<T>(JsonMapping::ToClass(value, game_helpers_detail::TargetClass<T>()));
}

template <class T>
T GameHelpers::InstantiatePrefabUnder(ManagedString* prefabName, VeltoEngine::Transform* parent,
                                      VeltoEngine::Vector3 localPosition) {
  return game_helpers_detail::ComponentOf<T>(PrefabPool::SpawnByName(prefabName, parent, localPosition));
}

template <class T>
T GameHelpers::InstantiatePrefabUnder(VeltoEngine::GameObject* prefab, VeltoEngine::Transform* parent,
                                      VeltoEngine::Vector3 localPosition) {
  return game_helpers_detail::ComponentOf<T>(PrefabPool::Spawn(prefab, parent, localPosition));
}

template <class T>
T GameHelpers::GetRootScreen(ManagedArrayOf<VeltoEngine::GameObject*>* screens) {
  if (!screens) return nullptr;
  for (size_t i = 0; i < screens->GetLength(); ++i)
    if (T found = game_helpers_detail::ComponentOf<T>(screens->Data()[i])) return found;
  return nullptr;
}

template <class T>
T GameHelpers::GetChildComponent(VeltoEngine::GameObject* parent, int32_t index) {
  if (!VeltoEngine::Present(parent)) RuntimeApi::RaiseArgumentNullException("parent");
  return game_helpers_detail::ComponentOf<T>(parent->get_transform()->GetChild(index)->get_gameObject());
}
}  // namespace Game
