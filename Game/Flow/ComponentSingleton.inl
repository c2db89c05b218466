#pragma once
// ComponentSingleton's bodies: every closed behaviour type instantiates them.
#include <string>

#include "Game/Content/GameContent.h"
#include "Managed/Engine/GameObject.h"

namespace Game {
template <class T>
T ComponentSingleton<T>::GetInstance() {
  using Behaviour = std::remove_pointer_t<T>;
  if constexpr (managed_detail::IsGenericArg<Behaviour>::value) {
    RuntimeApi::RaiseNotSupportedException("GetInstance needs a closed behaviour type");
  } else {
    if (VeltoEngine::Object::OperatorEqual(s_Instance, nullptr)) {  // a destroyed instance counts as none
      s_Instance = VeltoEngine::Object::FindObjectOfTypeGeneric<Behaviour>();
      if (VeltoEngine::Object::OperatorEqual(s_Instance, nullptr)) {  // a destroyed instance counts as none
        constexpr const char* kObjectPrefix = game_content::texts::kSingletonPrefix;
        std::string name = kObjectPrefix + RuntimeApi::GetClassFullName(ClassOf<Behaviour>());
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name = std::string(kObjectPrefix) + name.substr(dot + 1);
        auto* object = RuntimeApi::New<VeltoEngine::GameObject>(MakeManagedString(name.c_str()));
        T created = object->template AddComponentGeneric<Behaviour>();
        s_Instance = created;
        if (auto* init = ManagedCast<IGameSingletonInit>(created)) init->Init();
      }
    }
  }
  return s_Instance;
}

template <class T>
void ComponentSingleton<T>::Awake() {
  auto* current = reinterpret_cast<VeltoEngine::Object*>(static_cast<ManagedObject*>(s_Instance));
  if (VeltoEngine::Object::OperatorEqual(current, nullptr))
    s_Instance = reinterpret_cast<T>(static_cast<ManagedObject*>(this));
}
}  // namespace Game
