#pragma once
// The native function types of internal calls, checked where a native function is registered.
// A class's generated header declares, for each internal call its description declares, the
// function type its wrapper calls (DeclaredInternalCallType); the registration line
// (VELTO_INTERNAL_CALL) of a translation unit that includes that header refuses to build when
// the native function does not fit it.
//
// A native function fits when it takes as many parameters, and each parameter and the result
// has the declared type or one the call passes the same way: a managed reference as a pointer
// to the same class, a base or a derived class (ScriptingObjectPtr for the receiver); IntPtr as
// any pointer or a pointer-sized integer; an enum as an integer of its size; a reference to a
// struct as a reference to a native type of the same size and alignment (the engine's own
// Vector3f for Vector3); a string as a native view that names what it is passed as
// (InternalCallPassedAs: ICallString).

#include <cstddef>
#include <type_traits>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObject.h"

/// An internal call's name ("Namespace.Class::Method", with or without its argument list) as a
/// template argument.
template <size_t N>
struct InternalCallName {
  char m_Text[N];
  constexpr InternalCallName(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) m_Text[i] = text[i];
  }
};

/// The function types the descriptions declare for an internal call name: generated headers
/// specialize it with Types = managed_detail::TypeList<function pointer types...> (several for
/// overloads sharing the name without argument list).
template <InternalCallName Name>
struct DeclaredInternalCallType {
  static constexpr bool kDeclared = false;
};

namespace managed_detail {

template <class T>
inline constexpr bool kIsManagedClass = std::is_class_v<T>&& std::is_base_of_v<ManagedObject, T>;

// One parameter or result passed by value.
template <class D, class N>
constexpr bool ValueFits() {
  if constexpr (std::is_same_v<D, N>) {
    return true;
  } else if constexpr (std::is_pointer_v<D> && std::is_pointer_v<N>) {
    using DP = std::remove_cv_t<std::remove_pointer_t<D>>;
    using NP = std::remove_cv_t<std::remove_pointer_t<N>>;
    if constexpr (std::is_same_v<DP, NP> || std::is_void_v<DP>) {
      return true;
    } else if constexpr (std::is_pointer_v<DP> && std::is_pointer_v<NP>) {
      return ValueFits<DP, NP>();  // a pointer to a pointer slot (a ref string as ScriptingStringPtr*)
    } else if constexpr (kIsManagedClass<DP> && kIsManagedClass<NP>) {
      return std::is_base_of_v<DP, NP> || std::is_base_of_v<NP, DP>;
    } else {
      return false;
    }
  } else if constexpr (std::is_same_v<D, void*> && std::is_integral_v<N>) {
    return sizeof(N) == sizeof(void*);  // IntPtr as intptr_t
  } else if constexpr (std::is_enum_v<D> || std::is_enum_v<N>) {
    return (std::is_enum_v<D> || std::is_integral_v<D>)&&(std::is_enum_v<N> || std::is_integral_v<N>)&&sizeof(D) ==
               sizeof(N) &&
           !std::is_same_v<D, bool> && !std::is_same_v<N, bool>;
  } else if constexpr (std::is_integral_v<D> && std::is_integral_v<N>) {
    return sizeof(D) == sizeof(N) && std::is_same_v<D, bool> == std::is_same_v<N, bool>;
  } else if constexpr (std::is_class_v<D> && std::is_class_v<N>) {
    return !kIsManagedClass<D> && !kIsManagedClass<N> && std::is_trivially_copyable_v<D> &&
           std::is_trivially_copyable_v<N> && sizeof(D) == sizeof(N) && alignof(D) == alignof(N);
  } else {
    return false;
  }
}

template <class N>
concept PassesAs = requires {
  typename N::InternalCallPassedAs;
}
&&sizeof(N) == sizeof(void*);

template <class D, class N>
constexpr bool ParameterFits() {
  using NV = std::remove_cvref_t<N>;
  if constexpr (PassesAs<NV> && !std::is_reference_v<N>) {
    // A native view of an argument, passed as the type it names (ICallString for a string).
    return ParameterFits<D, typename NV::InternalCallPassedAs>();
  } else if constexpr (std::is_reference_v<D> != std::is_reference_v<N>) {
    return false;
  } else if constexpr (std::is_reference_v<D>) {
    // A by-reference parameter (ref, out, in): the native side may read it through const.
    // A struct or a value may be read through a native type of the same size and alignment.
    using DV = std::remove_cvref_t<D>;
    if constexpr (!std::is_same_v<DV, NV> && std::is_trivially_copyable_v<DV> && std::is_trivially_copyable_v<NV> &&
                  !std::is_pointer_v<DV> && !std::is_pointer_v<NV> && (std::is_class_v<DV> || std::is_class_v<NV>))
      return sizeof(DV) == sizeof(NV) && alignof(DV) == alignof(NV);
    else
      return ValueFits<DV, NV>();
  } else {
    return ValueFits<std::remove_cv_t<D>, std::remove_cv_t<N>>();
  }
}

template <class Declared, class Native>
struct InternalCallFitsOne : std::false_type {};
template <class DR, class... DA, class NR, class... NA>
requires(sizeof...(DA) == sizeof...(NA)) struct InternalCallFitsOne<DR (*)(DA...), NR (*)(NA...)>
    : std::bool_constant<(std::is_void_v<DR> ? std::is_void_v<NR> : ParameterFits<DR, NR>()) &&
                         (ParameterFits<DA, NA>() && ...)> {
};
template <class DR, class... DA, class NR, class... NA>
struct InternalCallFitsOne<DR (*)(DA...), NR (*)(NA...) noexcept> : InternalCallFitsOne<DR (*)(DA...), NR (*)(NA...)> {
};

template <class Declared, class Native>
struct InternalCallFits;
template <class... Declared, class Native>
struct InternalCallFits<TypeList<Declared...>, Native>
    : std::bool_constant<(InternalCallFitsOne<Declared, Native>::value && ...)> {};

}  // namespace managed_detail

/// The registered function, after checking it against the declared type. The declaring
/// class's generated header must be visible here, unless the registration says that no
/// description declares the call (kMayBeUndeclared: a test's own probe).
namespace managed_detail {
/// Named with both types in the error of a registration that does not fit (never defined).
template <class DeclaredTypes, class NativeType>
struct NativeFunctionDoesNotFitTheDeclaredInternalCall;
}  // namespace managed_detail

template <InternalCallName Name, bool kMayBeUndeclared = false, class F>
const void* CheckedInternalCallFunction(F* function) {
  static_assert(kMayBeUndeclared || DeclaredInternalCallType<Name>::kDeclared,
                "no description this source sees declares the internal call: include the declaring "
                "class's generated header here, where the registration is checked against it");
  if constexpr (DeclaredInternalCallType<Name>::kDeclared) {
    using Declared = typename DeclaredInternalCallType<Name>::Types;
    constexpr bool kFits = managed_detail::InternalCallFits<Declared, F*>::value;
    static_assert(kFits, "the native function does not fit the internal call its description declares");
    if constexpr (!kFits)
      return (void)sizeof(managed_detail::NativeFunctionDoesNotFitTheDeclaredInternalCall<Declared, F*>), nullptr;
  }
  return reinterpret_cast<const void*>(function);
}
