// Bodies of the generic event dispatch described in EventSystems.managed, included by its
// header: the handler search and the calls, generic over the handler interface of one kind.

namespace VeltoEngine::EventSystems {

template <class T>
T UIEventDispatch::CastEventDataBody(UIEventDataBase* data) {
  using Target = std::remove_pointer_t<T>;
  if (!data) RuntimeApi::RaiseArgumentNullException("data");
  if (auto* typed = ManagedCast<Target>(data)) return typed;
  const std::string message = std::string("Invalid type: ") + data->m_Class->m_Namespace + "." + data->m_Class->m_Name +
                              " passed to event expecting " + ClassOf<Target>()->m_Namespace + "." +
                              ClassOf<Target>()->m_Name;
  RuntimeApi::RaiseArgumentException("data", message.c_str());
}

template <class T>
bool UIEventDispatch::IsEligibleHandlerBody(VeltoEngine::Component* component) {
  using Handler = std::remove_pointer_t<T>;
  if (!ManagedCast<Handler>(component)) return false;
  if (auto* behaviour = ManagedCast<VeltoEngine::Behaviour>(component)) return behaviour->get_isActiveAndEnabled();
  return true;
}

template <class T>
void UIEventDispatch::CollectHandlersBody(VeltoEngine::GameObject* root,
                                          System::Collections::Generic::List<IUIEventHandler*>* results) {
  if (!results) RuntimeApi::RaiseArgumentNullException("results");
  if (!VeltoEngine::Object::ImplicitToBool(root) || !root->get_activeInHierarchy()) return;
  using ComponentPool = VeltoEngine::UI::UIListPool<VeltoEngine::Component*>;
  System::Collections::Generic::List<VeltoEngine::Component*>* components = ComponentPool::Get();
  root->GetComponentsIntoListGeneric<VeltoEngine::Component>(components);
  for (VeltoEngine::Component* component : *components)
    if (IsEligibleHandlerBody<T>(component))
      results->Add(static_cast<IUIEventHandler*>(static_cast<ManagedObject*>(component)));
  ComponentPool::Release(components);
}

template <class T>
bool UIEventDispatch::HasHandlerBody(VeltoEngine::GameObject* root) {
  System::Collections::Generic::List<IUIEventHandler*>* handlers = s_HandlerListPool->Get();
  CollectHandlersBody<T>(root, handlers);
  const bool any = handlers->get_Count() > 0;
  s_HandlerListPool->Release(handlers);
  return any;
}

template <class T>
bool UIEventDispatch::SendBody(VeltoEngine::GameObject* target, UIEventDataBase* eventData,
                               UIEventFunction<T>* functor) {
  using Handler = std::remove_pointer_t<T>;
  System::Collections::Generic::List<IUIEventHandler*>* handlers = s_HandlerListPool->Get();
  CollectHandlersBody<T>(target, handlers);
  // The count is read each turn: a handler may add to the list it is called from.
  for (int32_t i = 0; i < handlers->get_Count(); ++i) {
    ManagedObject* entry = handlers->get_Item(i);
    Handler* handler = ManagedCast<Handler>(entry);
    if (!handler) {
      LogWrongHandler(entry, ClassOf<Handler>());
      continue;
    }
    try {
      functor->Invoke(handler, eventData);
    } catch (const ManagedException& e) {
      LogHandlerException(e, entry);
    }
  }
  const bool any = handlers->get_Count() > 0;
  s_HandlerListPool->Release(handlers);
  return any;
}

template <class T>
VeltoEngine::GameObject* UIEventDispatch::SendUpwardsBody(VeltoEngine::GameObject* root, UIEventDataBase* eventData,
                                                          UIEventFunction<T>* functor) {
  // A chain of its own per call, so a send from inside a handler walks its own chain.
  using TransformPool = VeltoEngine::UI::UIListPool<VeltoEngine::Transform*>;
  System::Collections::Generic::List<VeltoEngine::Transform*>* chain = TransformPool::Get();
  BuildParentChainBody(root, chain);
  VeltoEngine::GameObject* handled = nullptr;
  for (int32_t i = 0; i < chain->get_Count() && !handled; ++i) {
    VeltoEngine::GameObject* candidate = chain->get_Item(i)->get_gameObject();
    if (SendBody<T>(candidate, eventData, functor)) handled = candidate;
  }
  TransformPool::Release(chain);
  return handled;
}

template <class T>
VeltoEngine::GameObject* UIEventDispatch::FindHandlerUpwardsBody(VeltoEngine::GameObject* root) {
  if (!VeltoEngine::Object::ImplicitToBool(root)) return nullptr;
  for (VeltoEngine::Transform* t = root->get_transform(); VeltoEngine::Object::ImplicitToBool(t); t = t->get_parent()) {
    VeltoEngine::GameObject* candidate = t->get_gameObject();
    if (HasHandlerBody<T>(candidate)) return candidate;
  }
  return nullptr;
}

}  // namespace VeltoEngine::EventSystems
