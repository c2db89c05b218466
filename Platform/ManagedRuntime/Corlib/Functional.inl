// Delegates over C++ callables (Functional.managed), included by its header. The callable lives
// in scanned collector memory that its NativeCallable target references, so what it captures
// lives as long as the delegate; the target's finalizer destroys it. The delegate's method is the
// target's Invoke, but its direct-call pointer goes straight to the callable, so a typed call
// makes one indirect call, not two.

namespace System {

template <class R, class... A>
void NativeCallable<R, A...>::Finalize() {
  NativeDestroyFunction* destroy = m_Destroy;
  void* callable = m_Callable;
  m_Destroy = nullptr;
  m_Callable = nullptr;
  if (destroy) destroy(callable);
  RuntimeApi::ClearCollectedMemory(m_Storage);
  m_Storage = nullptr;
}

namespace functional_detail {
template <class D, class R, class... A, class F>
D* MakeCallableDelegateFor(R (*)(A...), F&& callable) {
  using Fn = std::decay_t<F>;
  using Target = NativeCallable<R, A...>;
  Target* target = RuntimeApi::New<Target>();
  // Scanned collector memory reachable from the target: what the callable captures stays
  // alive with the delegate, and goes with it.
  constexpr size_t kSlack = alignof(Fn) > alignof(std::max_align_t) ? alignof(Fn) : 0;
  void* storage = RuntimeApi::AllocateCollectedMemory(sizeof(Fn) + kSlack);
  target->m_Storage = storage;
  void* place = storage;
  if constexpr (kSlack != 0) {
    size_t room = sizeof(Fn) + kSlack;
    place = std::align(alignof(Fn), sizeof(Fn), place, room);
  }
  target->m_Callable = new (place) Fn(std::forward<F>(callable));
  if constexpr (!std::is_trivially_destructible_v<Fn>) target->m_Destroy = [](void* c) { static_cast<Fn*>(c)->~Fn(); };
  target->m_Call = [](void* c, A... arguments) -> R { return (*static_cast<Fn*>(c))(arguments...); };
  D* d = MakeDelegate<D, &Target::Invoke>(target);
  // Typed calls go straight to the callable: what Target::Invoke does through m_Call, without the
  // second indirect call. The method stays Invoke, so equality, reflection and dynamic calls are
  // those of any delegate over it.
  R(*direct)
  (void*, A...) = [](void* self, A... arguments) -> R {
    return (*static_cast<Fn*>(static_cast<Target*>(self)->m_Callable))(arguments...);
  };
  d->m_MethodPointer = reinterpret_cast<void (*)()>(direct);
  return d;
}
template <class R, class... A>
R (*SignaturePointer(DelegateOf<R(A...)>*))
(A...) {
  return nullptr;
}
}  // namespace functional_detail

/// A delegate of type D (Action, ActionOf<...>, Func<...>, Predicate<T>, ...) that calls a C++
/// callable with D's arguments: MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x > 2; }).
/// It combines, compares and invokes like any delegate (dynamic invocation included).
template <class D, class F>
D* MakeCallableDelegate(F&& callable) {
  return functional_detail::MakeCallableDelegateFor<D>(functional_detail::SignaturePointer(static_cast<D*>(nullptr)),
                                                       std::forward<F>(callable));
}

}  // namespace System
