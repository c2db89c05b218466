// Body of the tween base's factory, generic over the tween class.
#pragma once

namespace Tarq {

template <class T>
T UITweenBase::Begin(VeltoEngine::GameObject* go, float seconds) {
  using Tween = std::remove_pointer_t<T>;
  if (!go) RuntimeApi::RaiseNullReferenceException();
  T comp = go->template GetComponentGeneric<Tween>();
  if (VeltoEngine::Present(comp) && comp->group != 0) {
    comp = nullptr;
    ManagedArrayOf<Tween*>* all = go->template GetComponentsGeneric<Tween>();
    for (int32_t i = 0; all && i < all->Length(); ++i) {
      if ((*all)[size_t(i)]->group == 0) {
        comp = (*all)[size_t(i)];
        break;
      }
    }
  }
  if (!VeltoEngine::Present(comp)) {
    comp = go->template AddComponentGeneric<Tween>();
    if (!VeltoEngine::Present(comp)) {
      ReportFailedBegin(go, TarqTools::TypeDisplayName<T>());
      return nullptr;
    }
  }
  comp->ResetForBegin(seconds);
  return comp;
}

}  // namespace Tarq
