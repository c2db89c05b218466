// Delegates over C++ callables (Functional.managed), included by its header.

namespace System {

template <class R, class... A>
void NativeCallable<R, A...>::Finalize() {
  NativeDestroyFunction* destroy = m_Destroy;
  void* callable = m_Callable;
  m_Destroy = nullptr;
  m_Callable = nullptr;
  if (destroy) destroy(callable);
}

namespace functional_detail {
template <class D, class R, class... A, class F>
D* MakeCallableDelegateFor(R (*)(A...), F&& callable) {
  using Fn = std::decay_t<F>;
  using Target = NativeCallable<R, A...>;
  Target* target = RuntimeApi::New<Target>();
  if constexpr (std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn> &&
                alignof(Fn) <= kManagedArrayHeaderSize) {
    target->m_Storage = ManagedArrayOf<uint8_t>::New(static_cast<int32_t>(sizeof(Fn)));
    target->m_Callable = new (target->m_Storage->Data()) Fn(std::forward<F>(callable));
  } else {
    target->m_Callable = new Fn(std::forward<F>(callable));
    target->m_Destroy = [](void* c) { delete static_cast<Fn*>(c); };
  }
  target->m_Call = [](void* c, A... arguments) -> R { return (*static_cast<Fn*>(c))(arguments...); };
  return MakeDelegate<D, &Target::Invoke>(target);
}
template <class R, class... A>
R (*SignaturePointer(DelegateOf<R(A...)>*))(A...) {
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
