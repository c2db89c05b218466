// Bodies of the generic script-event classes (ScriptEvent.managed), included by its header.

namespace VeltoEngine {

namespace events_detail {
/// A listener argument from its array element: references as they are, values unboxed (a
/// null value raises System.NullReferenceException).
template <class V>
V ArgumentOf(ManagedObject* element) {
  if constexpr (kIsManagedReference<V>) {
    return static_cast<V>(element);
  } else {
    if (!element) RuntimeApi::RaiseNullReferenceException();
    return *UnboxedValue<V>(element);
  }
}
}  // namespace events_detail

// --- EventCall`1 .. `4 ---------------------------------------------------------------------------
template <class... T>
void EventCallOf<T...>::Ctor(ManagedObject* target, ManagedMethodInfo* method) {
  EventCallBase::Ctor(target, method);
  ManagedClass* actionClass = ClassOfArgument<EventActionOf<T...>*>(m_Class);
  Combine(CreateDelegate(RuntimeApi::GetTypeObject(actionClass), target, method));
}

template <class... T>
void EventCallOf<T...>::Ctor(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
  EventCallBase::Ctor();
  Combine(action);
}

template <class... T>
void EventCallOf<T...>::InvokeBody(ObjectArray* arguments) {
  if (!arguments) RuntimeApi::RaiseNullReferenceException();
  if (arguments->Length() != kArity)
    RuntimeApi::RaiseArgumentException(nullptr, "Passed argument count does not match the listener");
  CheckAll(arguments, std::index_sequence_for<T...>{});
  if (!CanInvoke(action)) return;
  CallWith(arguments, std::index_sequence_for<T...>{});
}

template <class... T>
void EventCallOf<T...>::Combine(ManagedDelegate* added) {
  this->action = static_cast<EventActionOf<T...>*>(
      CombineAction(this->action, added, ClassOfArgument<EventActionOf<T...>*>(m_Class)));
}

template <class... T>
template <size_t... I>
void EventCallOf<T...>::CheckAll(ObjectArray* arguments, std::index_sequence<I...>) {
  (CheckArgument(arguments->Data()[I], ClassOfArgument<T>(m_Class)), ...);
}

template <class... T>
template <size_t... I>
void EventCallOf<T...>::CallWith(ObjectArray* arguments, std::index_sequence<I...>) {
  InvokeDelegate<void, T...>(action, events_detail::ArgumentOf<T>(arguments->Data()[I])...);
}

// --- CachedEventCall`1 ---------------------------------------------------------------------------
template <class T>
void CachedEventCallOf<T>::Ctor(ManagedObject* target, ManagedMethodInfo* method, T value) {
  m_Arg1 = ObjectArray::New(1);
  EventCallOf<T>::Ctor(target, method);
  m_Arg1->Data()[0] = managed_detail::BoxArgument<T>(value);
}

template <class T>
void CachedEventCallOf<T>::InvokeBody(ObjectArray*) {
  EventCallOf<T>::InvokeBody(m_Arg1);
}

// --- ScriptEvent`1 .. `4 -------------------------------------------------------------------------
template <class... T>
void ScriptEventOf<T...>::Ctor() {
  invokeArgs = ObjectArray::New(kArity);
  ScriptEventBase::Ctor();
}

template <class... T>
ManagedMethodInfo* ScriptEventOf<T...>::FindMethodImplBody(ManagedString* name, ManagedObject* target) {
  return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOfArgument<T>(m_Class)...}));
}

template <class... T>
EventCallBase* ScriptEventOf<T...>::GetDelegateForMethodBody(ManagedObject* target, ManagedMethodInfo* method) {
  auto* call = static_cast<EventCallOf<T...>*>(RuntimeApi::NewObject(ClassOfArgument<EventCallOf<T...>*>(m_Class)));
  call->Ctor(target, method);
  return call;
}

template <class... T>
void ScriptEventOf<T...>::AddListener(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
  auto* call = static_cast<EventCallOf<T...>*>(RuntimeApi::NewObject(ClassOfArgument<EventCallOf<T...>*>(m_Class)));
  call->Ctor(action);
  AddCall(call);
}

template <class... T>
void ScriptEventOf<T...>::RemoveListener(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
  if (action) ScriptEventBase::RemoveListener(action->m_Target, EventCallBase::GetDelegateMethod(action));
}

template <class... T>
void ScriptEventOf<T...>::Invoke(T... values) requires(sizeof...(T) == 1) {
  [[maybe_unused]] int32_t i = 0;
  ((invokeArgs->Data()[i++] = managed_detail::BoxArgument<T>(values)), ...);
  ScriptEventBase::Invoke(invokeArgs);
}

}  // namespace VeltoEngine
