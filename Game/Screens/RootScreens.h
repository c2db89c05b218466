#pragma once
// Screens that live under the game root: found among the root's children, else made from their
// prefab ("Prefabs/<name>", inactive) under the root.
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Screens/GameRoot.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

/// The screen component T under the game root, or made from the prefab of `name` there; none
/// without a game root, a prefab or the component on it.
template <class T>
T* FindOrMakeRootScreen(const char* name) {
  namespace VE = VeltoEngine;
  GameRoot* root = GameRoot::GetInstance();
  if (!root) return nullptr;
  VE::Transform* parent = root->get_transform();
  for (int32_t i = 0; i < parent->get_childCount(); ++i) {
    T* found = parent->GetChild(i)->get_gameObject()->template GetComponentGeneric<T>();
    if (VE::Present(found)) return found;
  }
  ManagedString* resource =
      ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs), MakeManagedString(name));
  auto* prefab = VE::Resources::template LoadGeneric<VE::GameObject>(resource);
  if (!VE::Present(prefab)) return nullptr;
  prefab->SetActive(false);
  VE::GameObject* made = VE::Object::InstantiateGeneric(prefab);
  made->set_name(MakeManagedString(name));
  made->get_transform()->SetParent(parent, false);
  T* screen = made->template GetComponentGeneric<T>();
  return VE::Present(screen) ? screen : nullptr;
}

}  // namespace Game
