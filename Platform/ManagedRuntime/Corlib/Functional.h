#pragma once
// The base library's generic delegates (System.Action, Action`1..`4, Func`1..`5,
// Predicate`1, Comparison`1) and delegates over C++ callables.
//
// C++ template arguments follow the managed ones: Func<int32_t, bool> is Func`2[Int32,Boolean],
// a function from int to bool (the result last).

#include <new>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System {

namespace functional_detail {
constexpr const char* kActionNames[] = {"Action", "Action`1", "Action`2", "Action`3", "Action`4"};
constexpr const char* kFuncNames[] = {"", "Func`1", "Func`2", "Func`3", "Func`4", "Func`5"};
constexpr const char* kCallableNames[] = {"", "NativeCallable`1", "NativeCallable`2", "NativeCallable`3",
                                          "NativeCallable`4", "NativeCallable`5"};

/// R(A...) from the managed argument order (arguments, then the result).
template <class A, class Signature>
struct Prepend;
template <class A, class R, class... B>
struct Prepend<A, R(B...)> {
  using Type = R(A, B...);
};
template <class... T>
struct ResultLast;
template <class R>
struct ResultLast<R> {
  using Type = R();
};
template <class A, class B, class... Rest>
struct ResultLast<A, B, Rest...> {
  using Type = typename Prepend<A, typename ResultLast<B, Rest...>::Type>::Type;
};
}  // namespace functional_detail

/// System.Action: no arguments, no result.
struct Action : DelegateOf<void()> {
  VELTO_MANAGED_CLASS_BODY(Action);
};

/// System.Action`1 .. `4.
template <class... T>
struct ActionOf : DelegateOf<void(T...)> {
  static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 4, "Action`1 .. Action`4");
  VELTO_MANAGED_GENERIC_BODY(ActionOf, "mscorlib.dll", "System", functional_detail::kActionNames[sizeof...(T)]) {
    VELTO_DELEGATE_METHODS();
  }
};

/// System.Func`1 .. `5: the arguments, then the result.
template <class... T>
struct Func : DelegateOf<typename functional_detail::ResultLast<T...>::Type> {
  static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 5, "Func`1 .. Func`5");
  VELTO_MANAGED_GENERIC_BODY(Func, "mscorlib.dll", "System", functional_detail::kFuncNames[sizeof...(T)]) {
    VELTO_DELEGATE_METHODS();
  }
};

/// System.Predicate`1: whether an item matches.
template <class T>
struct Predicate : DelegateOf<bool(T)> {
  VELTO_MANAGED_GENERIC_BODY(Predicate, "mscorlib.dll", "System", "Predicate`1") { VELTO_DELEGATE_METHODS(); }
};

/// System.Comparison`1: negative, zero or positive as the first item sorts before, with or
/// after the second.
template <class T>
struct Comparison : DelegateOf<int32_t(T, T)> {
  VELTO_MANAGED_GENERIC_BODY(Comparison, "mscorlib.dll", "System", "Comparison`1") { VELTO_DELEGATE_METHODS(); }
};

/// The target of a delegate over a C++ callable (a lambda, a function object). A callable
/// that is trivially copyable and destructible lives in a byte array of this object; another
/// lives in native memory, owned by this object and destroyed by its finalizer. The collector
/// scans neither: a callable keeps managed objects only through GC handles.
/// Template arguments: the result, then the arguments.
template <class R, class... A>
struct NativeCallable : ManagedObject {
  VELTO_MANAGED_GENERIC_BODY(NativeCallable, "mscorlib.dll", "System",
                             functional_detail::kCallableNames[sizeof...(A) + 1]) {
    builder.Sealed();
    VELTO_FIELD(m_Storage).Private();
    VELTO_FIELD(m_Callable).Private();
    VELTO_FIELD(m_Call).Private();
    VELTO_FIELD(m_Destroy).Private();
    VELTO_METHOD(Invoke);
    builder.template Finalizer<&NativeCallable::Release>();
  }
  ManagedArrayOf<uint8_t>* m_Storage;  // the callable's bytes when it is kept here
  void* m_Callable;
  R (*m_Call)(void* callable, A... arguments);
  void (*m_Destroy)(void* callable);

  R Invoke(A... arguments) { return m_Call(m_Callable, arguments...); }
  void Release() {
    void (*destroy)(void*) = m_Destroy;
    void* callable = m_Callable;
    m_Destroy = nullptr;
    m_Callable = nullptr;
    if (destroy) destroy(callable);
  }
};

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
