#pragma once
// GameSingleton's body: every closed service type instantiates it.
namespace Game {
template <class T>
T GameSingleton<T>::GetInstance() {
  using Service = std::remove_pointer_t<T>;
  if (!s_Instance) {
    if constexpr (managed_detail::IsGenericArg<Service>::value) {
      // The shared form has no service class of its own to create.
      RuntimeApi::RaiseNotSupportedException("GetInstance needs a closed service type");
    } else {
      T created = RuntimeApi::New<Service>();
      s_Instance = created;
      ManagedCastChecked<IGameSingletonInit>(created)->Init();
    }
  }
  return s_Instance;
}
}  // namespace Game
