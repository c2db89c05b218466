#pragma once
// Describing managed classes in C++. Managed classes are normally written as descriptions
// (".managed" files) from which tools/generate_managed_classes.py generates the structs and
// these registration blocks; the base library and class templates use the builder directly.
// A managed class is a struct over the layouts of ManagedObject.h with
// VELTO_MANAGED_CLASS_BODY in its body and one registration block:
//
//   // Foo.h
//   struct Foo : ManagedObject {
//     VELTO_MANAGED_CLASS_BODY(Foo);
//     int32_t count;
//     ManagedString* name;
//     int32_t Add(int32_t a, int32_t b);
//   };
//   // Foo.cpp
//   VELTO_REGISTER_CLASS(Foo, "Game.dll", "Game", "Foo") {
//     VELTO_FIELD(count);
//     VELTO_FIELD(name).Flags(kFieldAttrPrivate);
//     VELTO_METHOD(Add);
//   }
//
// The block runs once when the runtime starts and yields the class's reflection record:
// fields with their offsets and types, methods with parameter types and a call thunk,
// virtual-table slots, interfaces and attributes. Class templates (generic classes) use
// VELTO_MANAGED_GENERIC_BODY and define DescribeManagedClass inline.
//
// A block fills a ManagedClassBuilder<T>, which adds only what follows from the C++ type
// (fields, enum values, finalizer, layout) to managed_detail::UntypedClassBuilder, shared by
// every class, so a registration source instantiates no copy of the class-level calls per class
// it describes. Generic classes: reference-type arguments share one instantiation over
// GenericArg<i>* (the generic definition's, registered per arity); value-type instances are
// registered by name (the `instance` lines of a description). A registered form's description
// is compiled once, in the describing library's generated units (extern template elsewhere), and
// so is every plain class's, in its registration source, so a source that only names a class
// (ClassOf, New) compiles none of its description; an instance over reference types is made
// from the shared form at runtime start (VELTO_REGISTER_SHARED_INSTANCE).
//
// Sections: class slots; call thunks; the description builder; registration macros.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/ManagedClass.h"

#define VELTO_MANAGED_CAT_INNER(a, b) a##b
#define VELTO_MANAGED_CAT(a, b) VELTO_MANAGED_CAT_INNER(a, b)

// --- class slots ---------------------------------------------------------------------------------
// One lazily built record per C++ type.

template <class T>
struct ManagedClassDescriber {
  static void Describe(ManagedClass* record);
};

#define VELTO_DECLARE_BUILTIN_DESCRIBER(Type)   \
  template <>                                   \
  struct ManagedClassDescriber<Type> {          \
    static void Describe(ManagedClass* record); \
  };
VELTO_DECLARE_BUILTIN_DESCRIBER(void)
VELTO_DECLARE_BUILTIN_DESCRIBER(bool)
VELTO_DECLARE_BUILTIN_DESCRIBER(char16_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(int8_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(uint8_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(int16_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(uint16_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(int32_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(uint32_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(int64_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(uint64_t)
VELTO_DECLARE_BUILTIN_DESCRIBER(float)
VELTO_DECLARE_BUILTIN_DESCRIBER(double)
VELTO_DECLARE_BUILTIN_DESCRIBER(void*)
#undef VELTO_DECLARE_BUILTIN_DESCRIBER

// The base library's hand-written classes are described once, in the source that registers them
// (Corlib/System.cpp, Corlib/String.cpp; those of the System namespace are listed in
// Corlib/System.h): a source that only names one (ClassOf, MethodOf, a VirtualCall) would
// otherwise compile its describer again.
struct ManagedObject;
struct ManagedString;
struct ManagedArray;
extern template struct ManagedClassDescriber<ManagedObject>;
extern template struct ManagedClassDescriber<ManagedString>;
extern template struct ManagedClassDescriber<ManagedArray>;

/// The naming given by VELTO_REGISTER_CLASS, read when the record is built.
template <class T>
struct ManagedClassNaming {
  static inline const char* s_Image = nullptr;
  static inline const char* s_Namespace = nullptr;
  static inline const char* s_Name = nullptr;
};

template <class T>
struct ManagedClassSlot {
  static inline ManagedClass* s_Record = nullptr;
  static inline std::atomic<ManagedClass*> s_Ready{nullptr};
  static ManagedClass* Get() {
    if (ManagedClass* k = s_Ready.load(std::memory_order_acquire)) return k;
    return ManagedClassRegistry::Build(s_Record, s_Ready, &ManagedClassDescriber<T>::Describe);
  }
};

template <class T>
ManagedClass* TypeClass();
template <class T, class Owner>
struct ManagedStaticField;
template <class T>
struct ManagedGenericStatic;

template <class E>
struct ManagedClassSlot<ManagedArrayOf<E>> {
  static ManagedClass* Get() { return ManagedClassRegistry::ArrayClassOf(TypeClass<E>()); }
};

namespace managed_detail {
template <size_t Size, bool Signed>
struct IntegerOfSize;
template <>
struct IntegerOfSize<1, true> {
  using Type = int8_t;
};
template <>
struct IntegerOfSize<1, false> {
  using Type = uint8_t;
};
template <>
struct IntegerOfSize<2, true> {
  using Type = int16_t;
};
template <>
struct IntegerOfSize<2, false> {
  using Type = uint16_t;
};
template <>
struct IntegerOfSize<4, true> {
  using Type = int32_t;
};
template <>
struct IntegerOfSize<4, false> {
  using Type = uint32_t;
};
template <>
struct IntegerOfSize<8, true> {
  using Type = int64_t;
};
template <>
struct IntegerOfSize<8, false> {
  using Type = uint64_t;
};

template <class T>
struct IsGenericArg : std::false_type {};
template <int I>
struct IsGenericArg<GenericArg<I>> : std::true_type {};

template <class T>
struct IsManagedArray : std::false_type {};
template <class E>
struct IsManagedArray<ManagedArrayOf<E>> : std::true_type {};

template <class... A>
struct TypeList {};

/// Whether a C++ type names a type-argument placeholder anywhere inside it.
template <class T>
struct ContainsGenericArg : std::false_type {};
template <int I>
struct ContainsGenericArg<GenericArg<I>> : std::true_type {};
template <class T>
struct ContainsGenericArg<T*> : ContainsGenericArg<std::remove_cv_t<T>> {};
template <template <class...> class Tpl, class... A>
struct ContainsGenericArg<Tpl<A...>> : std::bool_constant<(ContainsGenericArg<std::remove_cv_t<A>>::value || ...)> {};

/// A generic instance whose arguments are all references (List<Unit*>): reflection makes it
/// from the definition's shared form, so naming it (a member's type, ClassOf, New, a cast)
/// compiles none of the instance's own description; only MethodOf of one of its functions
/// (VirtualCall, a delegate over it) describes it where that is written, to find the function's
/// record. The shared instantiation itself (over GenericArg placeholders) is not one, nor an
/// instance of a class whose members mix its parameters with value types (Dictionary<T, int>:
/// the generator marks it kManagedSharedFormIncomplete), which needs its own instantiation.
template <class X, class = void>
struct IsSharedFormInstance : std::false_type {};
template <template <class...> class Tpl, class... A>
        struct IsSharedFormInstance<Tpl<A...>, std::void_t<typename Tpl<A...>::ManagedGenericSelf>>
    : std::bool_constant < std::is_same_v<typename Tpl<A...>::ManagedGenericSelf, Tpl<A...>> &&
    (sizeof...(A) > 0) && (kIsManagedReference<A> && ...) && !(ContainsGenericArg<std::remove_cv_t<A>>::value || ...) &&
    !requires {
  requires Tpl<A...>::kManagedSharedFormIncomplete;
} > {};

/// The record of a shared-form instance, made from its definition on first use.
template <class X>
ManagedClass* SharedFormClass();

/// The record of a managed object type: a shared-form instance's through its definition,
/// every other class's through its own description.
template <class P>
ManagedClass* ObjectClassOf() {
  if constexpr (IsSharedFormInstance<P>::value) {
    return SharedFormClass<P>();
  } else {
    return ManagedClassSlot<P>::Get();
  }
}
}  // namespace managed_detail

/// The managed class of a field or parameter type: primitives, enums, managed structs, and
/// pointers to managed objects (their class); other native pointers are System.IntPtr.
template <class T>
ManagedClass* TypeClass() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_void_v<U>) {
    return ManagedClassSlot<void>::Get();
  } else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, char16_t> || std::is_floating_point_v<U>) {
    return ManagedClassSlot<U>::Get();
  } else if constexpr (std::is_integral_v<U>) {
    return ManagedClassSlot<typename managed_detail::IntegerOfSize<sizeof(U), std::is_signed_v<U>>::Type>::Get();
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    static_assert(!managed_detail::IsGenericArg<P>::value, "a type argument placeholder has no class of its own");
    if constexpr (std::is_base_of_v<ManagedObject, P>) {
      return managed_detail::ObjectClassOf<P>();
    } else {
      return ManagedClassSlot<void*>::Get();
    }
  } else {
    return ManagedClassSlot<U>::Get();
  }
}

/// The class of a managed object type (ClassOf<Foo>()) or of a value type (ClassOf<int32_t>()).
template <class T>
ManagedClass* ClassOf() {
  if constexpr (std::is_base_of_v<ManagedObject, T>) {
    return managed_detail::ObjectClassOf<std::remove_cv_t<T>>();
  } else {
    return TypeClass<T>();
  }
}

namespace managed_detail {

template <class T>
struct TemplateArguments;

/// The generic definition named by a class template (image, namespace, name), made on first use.
ManagedClass* GenericDefinitionOf(const char* image, const char* nameSpace, const char* name, int32_t count);
/// The instance of a definition for arguments resolved in a context; fatal when impossible.
ManagedClass* InstanceInContext(ManagedClass* definition, const ManagedTypeRef* arguments, size_t count,
                                const ManagedClass* context);
ManagedClass* GenericArgumentInContext(int index, const ManagedClass* context);

/// The instance of a class template for its arguments resolved in a context, made from the
/// generic definition (through its shared form for reference arguments).
template <class X>
ManagedClass* GenericInstanceClass(const ManagedClass* context) {
  using Args = TemplateArguments<X>;
  return InstanceInContext(GenericDefinitionOf(X::kManagedGenericImage, X::kManagedGenericNamespace,
                                               X::kManagedGenericName, static_cast<int32_t>(Args::kCount)),
                           Args::kRefs, Args::kCount, context);
}

template <class X>
struct SharedFormSlot {
  static inline std::atomic<ManagedClass*> s_Class{nullptr};
};

template <class X>
ManagedClass* SharedFormClass() {
  if (ManagedClass* k = SharedFormSlot<X>::s_Class.load(std::memory_order_acquire)) return k;
  ManagedClass* k = GenericInstanceClass<X>(nullptr);
  SharedFormSlot<X>::s_Class.store(k, std::memory_order_release);
  return k;
}

/// The class of a C++ class type that mentions placeholders, resolved in a context.
template <class X>
ManagedClass* PlaceholderClass(const ManagedClass* context) {
  if constexpr (IsGenericArg<X>::value) {
    return GenericArgumentInContext(X::kIndex, context);
  } else if constexpr (IsManagedArray<X>::value) {
    using E = std::remove_cv_t<typename X::ElementType>;
    if constexpr (std::is_pointer_v<E>) {
      return ManagedClassRegistry::ArrayClassOf(PlaceholderClass<std::remove_cv_t<std::remove_pointer_t<E>>>(context));
    } else {
      return ManagedClassRegistry::ArrayClassOf(PlaceholderClass<E>(context));
    }
  } else {
    return GenericInstanceClass<X>(context);
  }
}
}  // namespace managed_detail

/// TypeClass that resolves placeholders of shared generic code in a context.
template <class T>
ManagedClass* ContextTypeClass(const ManagedClass* context) {
  using U = std::remove_cv_t<T>;
  if constexpr (managed_detail::ContainsGenericArg<U>::value) {
    if constexpr (std::is_pointer_v<U>) {
      return managed_detail::PlaceholderClass<std::remove_cv_t<std::remove_pointer_t<U>>>(context);
    } else {
      return managed_detail::PlaceholderClass<U>(context);
    }
  } else if constexpr (std::is_pointer_v<U> &&
                       managed_detail::IsSharedFormInstance<std::remove_cv_t<std::remove_pointer_t<U>>>::value) {
    return managed_detail::GenericInstanceClass<std::remove_cv_t<std::remove_pointer_t<U>>>(context);
  } else {
    (void)context;
    return TypeClass<U>();
  }
}

/// ClassOf that resolves placeholders in a context (for parents, interfaces, attributes).
template <class T>
ManagedClass* ContextClassGetter(const ManagedClass* context) {
  if constexpr (managed_detail::ContainsGenericArg<std::remove_cv_t<T>>::value) {
    return managed_detail::PlaceholderClass<std::remove_cv_t<T>>(context);
  } else if constexpr (managed_detail::IsSharedFormInstance<std::remove_cv_t<T>>::value) {
    return managed_detail::GenericInstanceClass<std::remove_cv_t<T>>(context);
  } else {
    (void)context;
    return ClassOf<T>();
  }
}

/// How a member of type T is described before classes are built.
template <class T>
constexpr ManagedTypeRef TypeRefOf() {
  if constexpr (std::is_lvalue_reference_v<T>) {
    using U = std::remove_reference_t<T>;
    ManagedTypeRef ref = TypeRefOf<std::remove_cv_t<U>>();
    if constexpr (!std::is_const_v<U>) ref.m_ByRef = true;
    return ref;
  } else {
    return ManagedTypeRef{&ContextTypeClass<std::remove_cv_t<T>>, false};
  }
}

/// The class a member type stands for inside a class (type arguments substituted); for
/// shared generic code: ClassOfArgument<T>(this->m_Class).
ManagedClass* ResolveTypeRefClass(const ManagedTypeRef& ref, const ManagedClass* context);
const ManagedType* ResolveTypeRef(const ManagedTypeRef& ref, const ManagedClass* context);

template <class T>
ManagedClass* ClassOfArgument(const ManagedClass* context) {
  return ResolveTypeRefClass(TypeRefOf<T>(), context);
}

// --- call thunks ---------------------------------------------------------------------------------

/// Raises System.NullReferenceException with the given message.
[[noreturn]] void RaiseManagedNullReference(const char* message);
/// Boxes a value of class `klass` (RuntimeApi::Box).
ManagedObject* BoxManagedValue(ManagedClass* klass, const void* value);

namespace managed_detail {

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  static constexpr bool kStatic = true;
  using Class = void;
  using Result = R;
  using Arguments = TypeList<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)> {
  static constexpr bool kStatic = false;
  using Class = C;
  using Result = R;
  using Arguments = TypeList<A...>;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)> {};

/// One tag per C++ signature (result and parameters, without the object).
template <class Signature>
struct SignatureTag {
  static constexpr char kTag = 0;
};

template <class A>
decltype(auto) ArgumentFrom(void* slot) {
  if constexpr (std::is_lvalue_reference_v<A>) {
    return *static_cast<std::remove_reference_t<A>*>(slot);
  } else if constexpr (kIsManagedReference<std::remove_cv_t<A>>) {
    return static_cast<A>(slot);
  } else {
    return *static_cast<std::remove_cv_t<A>*>(slot);
  }
}

template <class R>
ManagedObject* BoxResult(R&& value) {
  using V = std::remove_cv_t<std::remove_reference_t<R>>;
  if constexpr (kIsManagedReference<V>) {
    return value;
  } else {
    V copy = value;
    return BoxManagedValue(TypeClass<V>(), &copy);
  }
}

/// The call thunks shared by every function of one C++ signature and kind: they call the
/// method's direct body (the function itself, or the member function's forwarding `Direct`), so
/// a description compiles one forwarder per member function rather than two thunks per method
/// (a tenth to a quarter of a registration unit's compile).
template <bool kStatic, class R, class... A>
struct SignatureThunk {
  using DirectFunction = std::conditional_t<kStatic, R (*)(A...), R (*)(void*, A...)>;

  template <size_t... I>
  static ManagedObject* InvokeWith(const ManagedMethod* method, void* self, void** arguments,
                                   std::index_sequence<I...>) {
    (void)arguments;
    (void)self;
    const auto direct = reinterpret_cast<DirectFunction>(method->m_DirectCall);
    if constexpr (kStatic) {
      if constexpr (std::is_void_v<R>) {
        direct(ArgumentFrom<A>(arguments[I])...);
        return nullptr;
      } else {
        return BoxResult<R>(direct(ArgumentFrom<A>(arguments[I])...));
      }
    } else {
      if constexpr (std::is_void_v<R>) {
        direct(self, ArgumentFrom<A>(arguments[I])...);
        return nullptr;
      } else {
        return BoxResult<R>(direct(self, ArgumentFrom<A>(arguments[I])...));
      }
    }
  }
  static ManagedObject* Invoke(const ManagedMethod* method, void* self, void** arguments) {
    return InvokeWith(method, self, arguments, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static void InvokeRawWith(const ManagedMethod* method, void* self, void** arguments, void* result,
                            std::index_sequence<I...>) {
    (void)arguments;
    (void)self;
    (void)result;
    const auto direct = reinterpret_cast<DirectFunction>(method->m_DirectCall);
    if constexpr (std::is_void_v<R>) {
      if constexpr (kStatic) {
        direct(ArgumentFrom<A>(arguments[I])...);
      } else {
        direct(self, ArgumentFrom<A>(arguments[I])...);
      }
    } else {
      using V = std::remove_cv_t<std::remove_reference_t<R>>;
      static_assert(std::is_trivially_copyable_v<V>, "managed results are plain values or references");
      if constexpr (kStatic) {
        const V value = direct(ArgumentFrom<A>(arguments[I])...);
        std::memcpy(result, &value, sizeof(V));
      } else {
        const V value = direct(self, ArgumentFrom<A>(arguments[I])...);
        std::memcpy(result, &value, sizeof(V));
      }
    }
  }
  static void InvokeRaw(const ManagedMethod* method, void* self, void** arguments, void* result) {
    InvokeRawWith(method, self, arguments, result, std::index_sequence_for<A...>{});
  }
};

template <auto F, class Traits = FunctionTraits<decltype(F)>, class Args = typename Traits::Arguments>
struct Thunk;

template <auto F, class Traits, class... A>
struct Thunk<F, Traits, TypeList<A...>> {
  using R = typename Traits::Result;
  using C = typename Traits::Class;

  static constexpr ManagedInvoker kInvoke = &SignatureThunk<Traits::kStatic, R, A...>::Invoke;
  static constexpr ManagedRawInvoker kInvokeRaw = &SignatureThunk<Traits::kStatic, R, A...>::InvokeRaw;
  static R Direct(void* self, A... arguments) {
    if constexpr (Traits::kStatic) {
      (void)self;
      return F(std::forward<A>(arguments)...);
    } else {
      return (static_cast<C*>(self)->*F)(std::forward<A>(arguments)...);
    }
  }
  /// The direct body: the static function itself, or the member function's forwarder.
  static constexpr auto kDirect = [] {
    if constexpr (Traits::kStatic) {
      return F;
    } else {
      return &Direct;
    }
  }();
  /// The parameters' types (one spare entry, so that no array is empty).
  static constexpr ManagedTypeRef kParameterRefs[sizeof...(A) + 1] = {TypeRefOf<A>()..., ManagedTypeRef{}};
  static constexpr size_t kParameterCount = sizeof...(A);
  static constexpr const void* kSignatureId = &SignatureTag<R(A...)>::kTag;
};

/// What a method with a C++ body brings to its record: the types, the call thunks and the
/// C++ function's slot (one constant per function, kMethodBody).
struct MethodBody {
  ManagedTypeRef m_ReturnTypeRef;
  const ManagedTypeRef* m_ParameterRefs;
  size_t m_ParameterCount;
  ManagedInvoker m_Invoker;
  ManagedRawInvoker m_RawInvoker;
  void (*m_DirectCall)();
  const void* m_SignatureId;
  std::atomic<const ManagedMethod*>* m_Slot;
  bool m_IsStatic;
};

/// One method of a generated description's table (ManagedClassBuilder::Methods): its body,
/// managed name and attribute bits (kMethodAttrAbstract: the record has no body to call), the
/// parameter names as one text, each name ending with a NUL ("text\0" "pos\0": an empty name
/// ends the list, later parameters stay unnamed), and bit i of the masks for parameter i's Out
/// and In flags.
struct MethodRow {
  const MethodBody* m_Body;
  const char* m_Name;
  uint16_t m_Flags;
  const char* m_ParameterNames = nullptr;
  uint32_t m_OutParameters = 0;
  uint32_t m_InParameters = 0;
};

/// One property of a generated description's table: its accessors' method slots (null for a
/// missing one), which the class's methods registered before.
struct PropertyRow {
  const char* m_Name;
  std::atomic<const ManagedMethod*>* m_Get;
  std::atomic<const ManagedMethod*>* m_Set;
};

// Out of line, so that a description's registration is a run of calls rather than the
// inlined vector growth of every member (most of the registration code's compile).
ManagedMethod* AddMethodRecord(ManagedClass* klass, const char* name, uint16_t flags, const MethodBody& body);
/// Adds a table's methods in order; returns the index of the first in the class's methods.
size_t AddMethodRows(ManagedClass* klass, const MethodRow* rows, size_t count);
void AddPropertyRows(ManagedClass* klass, const PropertyRow* rows, size_t count);
void NameMethodParameters(ManagedMethod* method, std::initializer_list<const char*> names);
void FlagMethodParameters(ManagedMethod* method, std::initializer_list<uint16_t> flags);
/// Adds a custom attribute; `constructs` (with an initializer) says that the initializer runs
/// the constructor its constant arguments pick.
void AddAttributeRecord(RuntimeVector<ManagedAttribute>& to, ManagedClassGetter getter,
                        void (*initialize)(ManagedObject*), bool constructs, const ManagedAttributeArgument* arguments,
                        size_t count);
size_t AddFieldRecord(ManagedClass* klass, const char* name, ManagedTypeRef type, uint16_t flags, int32_t offset,
                      void* staticAddress, int64_t literalValue);

}  // namespace managed_detail

/// The method record registered for a C++ function (set when its class is built).
template <auto F>
struct ManagedMethodSlot {
  static inline std::atomic<const ManagedMethod*> s_Method{nullptr};
};

namespace managed_detail {
/// The body of a C++ function's method record, made once for every description that registers
/// it (constant data: a description's method is then a call, or a row of its table).
template <auto F>
inline const MethodBody kMethodBody{TypeRefOf<typename FunctionTraits<decltype(F)>::Result>(),
                                    Thunk<F>::kParameterRefs,
                                    Thunk<F>::kParameterCount,
                                    Thunk<F>::kInvoke,
                                    Thunk<F>::kInvokeRaw,
                                    reinterpret_cast<void (*)()>(Thunk<F>::kDirect),
                                    Thunk<F>::kSignatureId,
                                    &ManagedMethodSlot<F>::s_Method,
                                    FunctionTraits<decltype(F)>::kStatic};
/// A C++ function's method slot, for the property rows.
template <auto F>
inline constexpr std::atomic<const ManagedMethod*>* kMethodSlot = &ManagedMethodSlot<F>::s_Method;
}  // namespace managed_detail

/// The method record of a registered C++ member or static function, building its class
/// first when needed.
template <auto F>
const ManagedMethod* MethodOf() {
  if (const ManagedMethod* m = ManagedMethodSlot<F>::s_Method.load(std::memory_order_acquire)) return m;
  using C = typename managed_detail::FunctionTraits<decltype(F)>::Class;
  // Shared generic code has no class of its own: its slots are set by the instances made
  // through reflection.
  if constexpr (managed_detail::IsSharedFormInstance<C>::value) {
    // The instance's own description points this function's slot at the record's method (the
    // shared record's, when reflection made it first).
    ManagedClassSlot<C>::Get();
  } else if constexpr (!std::is_void_v<C> && !managed_detail::ContainsGenericArg<C>::value) {
    ClassOf<C>();
  }
  return ManagedMethodSlot<F>::s_Method.load(std::memory_order_acquire);
}

namespace managed_detail {
/// A property the builder adds when it finishes (its accessors' methods are recorded by then).
struct PendingProperty {
  ManagedProperty m_Property;
  std::atomic<const ManagedMethod*>* m_Get;
  std::atomic<const ManagedMethod*>* m_Set;
};
void AddDescribedProperties(ManagedClass* klass, const RuntimeVector<PendingProperty>& properties);

template <class A>
void AddAttribute(RuntimeVector<ManagedAttribute>& to, void (*initialize)(A*), bool constructs = false,
                  std::initializer_list<ManagedAttributeArgument> arguments = {}) {
  AddAttributeRecord(to, &ContextClassGetter<A>, reinterpret_cast<void (*)(ManagedObject*)>(initialize), constructs,
                     arguments.begin(), arguments.size());
}

// The options of a described field, method or method table: one class for every builder, not a
// class (and a copy of its members) for each described class.
class FieldOptions {
 public:
  FieldOptions(ManagedClass* k, size_t index) : m_Class(k), m_Index(index) {}
  FieldOptions& Flags(uint16_t flags) {
    ManagedField& f = m_Class->m_Fields[m_Index];
    f.m_Flags = static_cast<uint16_t>(flags | (f.m_Flags & kFieldAttrStatic));
    return *this;
  }
  FieldOptions& AddFlags(uint16_t flags) {
    m_Class->m_Fields[m_Index].m_Flags |= flags;
    return *this;
  }
  FieldOptions& Private() { return Flags(kFieldAttrPrivate); }
  FieldOptions& NotSerialized() { return AddFlags(kFieldAttrNotSerialized); }
  template <class A>
  FieldOptions& Attribute(void (*initialize)(A*) = nullptr) {
    AddAttribute<A>(m_Class->m_Fields[m_Index].m_Attributes, initialize);
    return *this;
  }
  template <class A>
  FieldOptions& Attribute(void (*initialize)(A*), bool constructs,
                          std::initializer_list<ManagedAttributeArgument> arguments) {
    AddAttribute<A>(m_Class->m_Fields[m_Index].m_Attributes, initialize, constructs, arguments);
    return *this;
  }

 private:
  ManagedClass* m_Class;
  size_t m_Index;
};

class MethodOptions {
 public:
  explicit MethodOptions(ManagedMethod* m) : m_Method(m) {}
  MethodOptions& Flags(uint16_t flags) {
    m_Method->m_Flags = static_cast<uint16_t>(flags | (m_Method->m_Flags & kMethodAttrStatic));
    return *this;
  }
  MethodOptions& AddFlags(uint16_t flags) {
    m_Method->m_Flags |= flags;
    return *this;
  }
  MethodOptions& Private() {
    m_Method->m_Flags = static_cast<uint16_t>((m_Method->m_Flags & ~kMethodAttrAccessMask) | kMethodAttrPrivate);
    return *this;
  }
  MethodOptions& Protected() {
    m_Method->m_Flags = static_cast<uint16_t>((m_Method->m_Flags & ~kMethodAttrAccessMask) | kMethodAttrFamily);
    return *this;
  }
  /// Parameter names, in order (unnamed parameters are "arg0", "arg1", ...).
  MethodOptions& Parameters(std::initializer_list<const char*> names) {
    managed_detail::NameMethodParameters(m_Method, names);
    return *this;
  }
  /// Parameter attribute flags (kParamAttrIn, kParamAttrOut, ...), in order.
  MethodOptions& ParameterFlags(std::initializer_list<uint16_t> flags) {
    managed_detail::FlagMethodParameters(m_Method, flags);
    return *this;
  }
  /// A generic method definition (without type arguments): lookups skip it. `parameters`
  /// is its type-parameter count; its call thunk is the shared form (each type parameter
  /// instantiated over its constraint).
  MethodOptions& GenericDefinition(int32_t parameters = 0) {
    m_Method->m_IsGenericDefinition = true;
    m_Method->m_GenericParameterCount = parameters;
    return *this;
  }
  template <class A>
  MethodOptions& Attribute(void (*initialize)(A*) = nullptr) {
    AddAttribute<A>(m_Method->m_Attributes, initialize);
    return *this;
  }
  template <class A>
  MethodOptions& Attribute(void (*initialize)(A*), bool constructs,
                           std::initializer_list<ManagedAttributeArgument> arguments) {
    AddAttribute<A>(m_Method->m_Attributes, initialize, constructs, arguments);
    return *this;
  }

 private:
  ManagedMethod* m_Method;
};

class MethodTable {
 public:
  MethodTable(ManagedClass* k, size_t first) : m_Class(k), m_First(first) {}
  MethodOptions operator[](size_t row) const { return MethodOptions(m_Class->m_Methods[m_First + row]); }

 private:
  ManagedClass* m_Class;
  size_t m_First;
};
}  // namespace managed_detail

// --- the description builder ---------------------------------------------------------------------

namespace managed_detail {
/// What a description says of its class that does not depend on the class's C++ type (its name,
/// flags, parent, interfaces, attributes, methods and properties): one class for every builder,
/// so that describing a class instantiates only what its own type needs.
class UntypedClassBuilder {
 public:
  explicit UntypedClassBuilder(ManagedClass* record) : m_Class(record) {}
  ManagedClass* GetRecord() const { return m_Class; }

  /// Name, namespace and image of a non-generic class (VELTO_REGISTER_CLASS passes them).
  UntypedClassBuilder& Named(const char* image, const char* nameSpace, const char* name) {
    m_Class->m_Name = name;
    m_Class->m_Namespace = nameSpace;
    m_Class->m_Image = ManagedClassRegistry::GetOrCreateImage(image);
    return *this;
  }

  /// The base class; by default System.Object for classes and System.ValueType for structs.
  template <class P>
  UntypedClassBuilder& Parent() {
    m_Class->m_ParentGetter = &ContextClassGetter<P>;
    return *this;
  }
  /// The class this one is nested in.
  template <class O>
  UntypedClassBuilder& DeclaringType() {
    m_Class->m_DeclaringTypeGetter = &ContextClassGetter<O>;
    if ((m_Class->m_Flags & kTypeAttrVisibilityMask) == kTypeAttrPublic)
      m_Class->m_Flags = (m_Class->m_Flags & ~kTypeAttrVisibilityMask) | kTypeAttrNestedPublic;
    return *this;
  }
  /// A nested class's visibility (kTypeAttrNestedPrivate, ...; after DeclaringType).
  UntypedClassBuilder& NestedVisibility(uint32_t visibility) {
    m_Class->m_Flags = (m_Class->m_Flags & ~kTypeAttrVisibilityMask) | (visibility & kTypeAttrVisibilityMask);
    return *this;
  }
  UntypedClassBuilder& Flags(uint32_t flags) {
    m_Class->m_Flags = flags;
    return *this;
  }
  UntypedClassBuilder& AddFlags(uint32_t flags) {
    m_Class->m_Flags |= flags;
    return *this;
  }
  UntypedClassBuilder& Abstract() { return AddFlags(kTypeAttrAbstract); }
  UntypedClassBuilder& Sealed() { return AddFlags(kTypeAttrSealed); }
  UntypedClassBuilder& Serializable() { return AddFlags(kTypeAttrSerializable); }
  /// An interface: abstract, no instances, methods bound by name in implementers.
  UntypedClassBuilder& Interface() {
    m_Class->m_Flags = (m_Class->m_Flags & kTypeAttrVisibilityMask) | kTypeAttrInterface | kTypeAttrAbstract;
    return *this;
  }
  /// A delegate class (its parent is System.MulticastDelegate).
  UntypedClassBuilder& Delegate() {
    m_Class->m_IsDelegate = true;
    return AddFlags(kTypeAttrSealed);
  }
  /// Storage of the runtime's own that no field describes (exempt from the layout check).
  UntypedClassBuilder& OpaqueLayout() {
    m_Class->m_HasOpaqueLayout = true;
    return *this;
  }
  template <class I>
  UntypedClassBuilder& Implements() {
    m_Class->m_InterfaceGetters.push_back(&ContextClassGetter<I>);
    return *this;
  }
  /// A custom attribute on the class; `initialize` fills the attribute's fields.
  template <class A>
  UntypedClassBuilder& Attribute(void (*initialize)(A*) = nullptr) {
    managed_detail::AddAttribute<A>(m_Class->m_Attributes, initialize);
    return *this;
  }
  /// The same with the constant arguments as written (constructor arguments first); with
  /// `constructs`, `initialize` runs the constructor those arguments pick.
  template <class A>
  UntypedClassBuilder& Attribute(void (*initialize)(A*), bool constructs,
                                 std::initializer_list<ManagedAttributeArgument> arguments) {
    managed_detail::AddAttribute<A>(m_Class->m_Attributes, initialize, constructs, arguments);
    return *this;
  }

  using FieldOptions = managed_detail::FieldOptions;

  /// A static field kept in a C++ static (static data is scanned by the collector).
  template <class M>
  FieldOptions StaticField(const char* name, M* address, uint16_t flags = kFieldAttrPublic) {
    return FieldOptions(m_Class, managed_detail::AddFieldRecord(
                                     m_Class, name, TypeRefOf<M>(), static_cast<uint16_t>(flags | kFieldAttrStatic), 0,
                                     const_cast<void*>(static_cast<const void*>(address)), 0));
  }
  /// A static field guarded by the class's static constructor (its value is the record's).
  template <class M, class O>
  FieldOptions StaticField(const char* name, ManagedStaticField<M, O>* address, uint16_t flags = kFieldAttrPublic) {
    return StaticField(name, &address->m_Value, flags);
  }
  template <class M>
  FieldOptions StaticField(const char* name, ManagedGenericStatic<M>* address, uint16_t flags = kFieldAttrPublic) {
    return StaticField(name, &address->m_Value, flags);
  }
  using MethodOptions = managed_detail::MethodOptions;

  /// A method with a C++ body (member function or static function).
  template <auto F>
  MethodOptions Method(const char* name, uint16_t flags = kMethodAttrPublic | kMethodAttrHideBySig) {
    return MethodOptions(managed_detail::AddMethodRecord(m_Class, name, flags, managed_detail::kMethodBody<F>));
  }
  /// The methods of a table, in order (the generated descriptions' form: constant rows
  /// instead of a run of calls); [i] gives the options of row i.
  using MethodTable = managed_detail::MethodTable;
  template <size_t N>
  MethodTable Methods(const managed_detail::MethodRow (&rows)[N]) {
    return MethodTable(m_Class, managed_detail::AddMethodRows(m_Class, rows, N));
  }
  /// The instance constructor ".ctor" (a member function returning void).
  template <auto F>
  MethodOptions Constructor(uint16_t flags = kMethodAttrPublic | kMethodAttrHideBySig) {
    return Method<F>(".ctor", static_cast<uint16_t>(flags | kMethodAttrSpecialName | kMethodAttrRTSpecialName));
  }
  /// A virtual method with a new slot.
  template <auto F>
  MethodOptions Virtual(const char* name, uint16_t flags = kMethodAttrPublic | kMethodAttrHideBySig) {
    return Method<F>(name, static_cast<uint16_t>(flags | kMethodAttrVirtual | kMethodAttrNewSlot));
  }
  /// A virtual method that takes over the base class's (or an interface's) slot of the same
  /// name and C++ signature.
  template <auto F>
  MethodOptions Override(const char* name, uint16_t flags = kMethodAttrPublic | kMethodAttrHideBySig) {
    return Method<F>(name, static_cast<uint16_t>(flags | kMethodAttrVirtual));
  }
  /// A virtual method without a body in this class; F is the C++ dispatcher whose
  /// signature it has (its body normally forwards to RuntimeApi::VirtualCall<F>).
  template <auto F>
  MethodOptions AbstractMethod(const char* name, uint16_t flags = kMethodAttrPublic | kMethodAttrHideBySig) {
    MethodOptions options = Virtual<F>(name, static_cast<uint16_t>(flags | kMethodAttrAbstract));
    ManagedMethod* m = m_Class->m_PendingSlots.back().second;
    m->m_Invoker = nullptr;
    m->m_RawInvoker = nullptr;
    m->m_DirectCall = nullptr;
    return options;
  }
  /// A property over its accessor methods (already described with Method).
  template <auto Get, auto Set = nullptr>
  UntypedClassBuilder& Property(const char* name) {
    ManagedProperty p;
    p.m_Name = name;
    p.m_Parent = m_Class;
    m_PendingProperties.push_back({p, &ManagedMethodSlot<Get>::s_Method, SetSlot<Set>()});
    return *this;
  }
  /// The properties of a table (after the methods of their accessors).
  template <size_t N>
  UntypedClassBuilder& Properties(const managed_detail::PropertyRow (&rows)[N]) {
    managed_detail::AddPropertyRows(m_Class, rows, N);
    return *this;
  }
  /// The static constructor, run once before first use through RuntimeApi::RunClassConstructor.
  UntypedClassBuilder& ClassConstructor(void (*function)()) {
    m_Class->m_ClassConstructor = function;
    m_Class->m_Flags &= ~kTypeAttrBeforeFieldInit;
    return *this;
  }

 private:
  template <auto Set>
  static std::atomic<const ManagedMethod*>* SetSlot() {
    if constexpr (std::is_same_v<decltype(Set), std::nullptr_t>) {
      return nullptr;
    } else {
      return &ManagedMethodSlot<Set>::s_Method;
    }
  }

 protected:
  ManagedClass* m_Class;
  RuntimeVector<PendingProperty> m_PendingProperties;
};
}  // namespace managed_detail

/// The builder a class's DescribeManagedClass fills: the untyped parts, and the fields, enum values,
/// finalizer and layout that follow from the C++ type T.
template <class T>
class ManagedClassBuilder : public managed_detail::UntypedClassBuilder {
 public:
  static constexpr bool kIsValueType = !std::is_base_of_v<ManagedObject, T>;

  explicit ManagedClassBuilder(ManagedClass* record) : UntypedClassBuilder(record) {}

  /// An instance field; its offset counts the object header (also in structs).
  template <class M, class Owner>
  FieldOptions Field(const char* name, M Owner::*member, uint16_t flags = kFieldAttrPublic) {
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
    const ptrdiff_t offset = std::bit_cast<ptrdiff_t>(static_cast<M T::*>(member));
    return FieldOptions(m_Class,
                        managed_detail::AddFieldRecord(
                            m_Class, name, TypeRefOf<M>(), flags,
                            static_cast<int32_t>(offset + (kIsValueType ? kManagedObjectHeaderSize : 0)), nullptr, 0));
  }
  /// A named constant of an enum (a static literal field of the enum's own type).
  FieldOptions Value(const char* name, int64_t value) {
    return FieldOptions(m_Class, managed_detail::AddFieldRecord(
                                     m_Class, name, ManagedTypeRef{&ContextClassGetter<T>, false},
                                     kFieldAttrPublic | kFieldAttrStatic | kFieldAttrLiteral | kFieldAttrHasDefault, 0,
                                     nullptr, value));
  }

  /// A finalizer, run on the main thread after the object became unreachable.
  template <auto F>
  ManagedClassBuilder& Finalizer() {
    m_Class->m_Finalizer = [](ManagedObject* o) { (reinterpret_cast<T*>(o)->*F)(); };
    return *this;
  }
  /// Fills the class-level defaults (called by the describer).
  void Finish();
};

namespace managed_detail {
/// Shared parts of the builder, out of line.
ManagedMethod* NewMethodRecord(ManagedClass* klass, const char* name, uint16_t flags, bool isStatic);
void FinishDescription(ManagedClass* klass, bool valueType, uint32_t valueSize, bool isEnum,
                       ManagedClassGetter enumUnderlying);
void AddDescribedProperty(ManagedClass* klass, const ManagedProperty& property, std::atomic<const ManagedMethod*>* get,
                          std::atomic<const ManagedMethod*>* set);
/// For a generic instance: the existing record for these arguments, or null after making
/// `record` that instance (definition and arguments set).
ManagedClass* BeginGenericInstance(ManagedClass* record, const char* image, const char* nameSpace, const char* name,
                                   const ManagedTypeRef* arguments, size_t count);

template <class T>
struct TemplateArguments;
template <template <class...> class Tpl, class... A>
struct TemplateArguments<Tpl<A...>> {
  static constexpr ManagedTypeRef kRefs[] = {TypeRefOf<A>()...};
  static constexpr size_t kCount = sizeof...(A);
};

template <class T, class = void>
struct IsGenericManagedClass : std::false_type {};
template <class T>
struct IsGenericManagedClass<T, std::void_t<typename T::ManagedGenericSelf>>
    : std::bool_constant<std::is_same_v<typename T::ManagedGenericSelf, T>> {};
}  // namespace managed_detail

template <class T>
void ManagedClassBuilder<T>::Finish() {
  bool isEnum = false;
  ManagedClassGetter underlying = nullptr;
  uint32_t valueSize = 0;
  if constexpr (std::is_enum_v<T>) {
    isEnum = true;
    underlying = &ContextTypeClass<std::underlying_type_t<T>>;
    valueSize = sizeof(T);
  } else if constexpr (kIsValueType) {
    valueSize = sizeof(T);
  }
  managed_detail::FinishDescription(m_Class, kIsValueType, valueSize, isEnum, underlying);
  if constexpr (!kIsValueType) m_Class->m_InstanceSize = static_cast<uint32_t>(sizeof(T));
  managed_detail::AddDescribedProperties(m_Class, m_PendingProperties);
}

template <class T>
void ManagedClassDescriber<T>::Describe(ManagedClass* record) {
  if constexpr (std::is_enum_v<T>) {
    static_assert(sizeof(T) == 0, "enums are registered with VELTO_MANAGED_ENUM and VELTO_REGISTER_ENUM");
  } else {
    static_assert(std::is_same_v<typename T::ThisManagedClass, T>,
                  "a managed class needs VELTO_MANAGED_CLASS_BODY (or VELTO_MANAGED_GENERIC_BODY) in its body");
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "managed structs are zeroed, never constructed or destroyed by C++");
    ManagedClassBuilder<T> builder(record);
    if constexpr (managed_detail::IsGenericManagedClass<T>::value) {
      using Args = managed_detail::TemplateArguments<T>;
      if (ManagedClass* existing =
              managed_detail::BeginGenericInstance(record, T::kManagedGenericImage, T::kManagedGenericNamespace,
                                                   T::kManagedGenericName, Args::kRefs, Args::kCount)) {
        // Another record already stands for these arguments (made by reflection): describe
        // into this scratch record only so that this C++ type's method slots can be pointed
        // at the existing record's methods.
        T::DescribeManagedClass(builder);
        builder.Finish();
        record->m_ReplacedBy = existing;
        return;
      }
    } else {
      builder.Named(ManagedClassNaming<T>::s_Image, ManagedClassNaming<T>::s_Namespace, ManagedClassNaming<T>::s_Name);
    }
    T::DescribeManagedClass(builder);
    builder.Finish();
  }
}

/// Queues a class for building at runtime start (one static object per registration).
template <class T>
struct ManagedClassRegistrar {
  ManagedClassRegistration m_Registration;
  ManagedClassRegistrar(const char* image, const char* nameSpace, const char* name) {
    ManagedClassNaming<T>::s_Image = image;
    ManagedClassNaming<T>::s_Namespace = nameSpace;
    ManagedClassNaming<T>::s_Name = name;
    m_Registration.m_Get = &ManagedClassSlot<T>::Get;
    ManagedClassRegistry::Register(&m_Registration);
  }
  explicit ManagedClassRegistrar(int /*instance*/) {
    m_Registration.m_Get = &ManagedClassSlot<T>::Get;
    ManagedClassRegistry::Register(&m_Registration);
  }
};

/// Registers the generic definition of a class template with the shared instantiation T
/// (over GenericArg placeholders) that serves reference-type arguments made by reflection.
template <class T>
struct ManagedGenericDefinitionRegistrar {
  ManagedClassRegistration m_Registration;
  explicit ManagedGenericDefinitionRegistrar(ManagedClassGetter parent = nullptr) {
    m_Registration.m_Image = T::kManagedGenericImage;
    m_Registration.m_Namespace = T::kManagedGenericNamespace;
    m_Registration.m_Name = T::kManagedGenericName;
    m_Registration.m_GenericParameterCount = static_cast<int32_t>(managed_detail::TemplateArguments<T>::kCount);
    m_Registration.m_SharedDescribe = &ManagedClassDescriber<T>::Describe;
    m_Registration.m_DefinitionParentGetter = parent;
    ManagedClassRegistry::Register(&m_Registration);
  }
};

// --- registration macros -------------------------------------------------------------------------

/// In the body of a class template: the managed name of its generic definition
/// ("List`1") with its image and namespace.
#define VELTO_MANAGED_GENERIC_BODY(Self, Image, Namespace, Name)     \
  static constexpr const char* kManagedGenericImage = Image;         \
  static constexpr const char* kManagedGenericNamespace = Namespace; \
  static constexpr const char* kManagedGenericName = Name;           \
  using ManagedGenericSelf = Self;                                   \
  VELTO_MANAGED_CLASS_BODY(Self)

/// Starts the description block of a non-generic managed class or struct.
#define VELTO_REGISTER_CLASS(Type, Image, Namespace, Name)                                                       \
  static ::ManagedClassRegistrar<Type> VELTO_MANAGED_CAT(s_ManagedClassRegistrar, __COUNTER__){Image, Namespace, \
                                                                                               Name};            \
  void Type::DescribeManagedClass([[maybe_unused]] ::ManagedClassBuilder<Type>& builder)

/// Builds a generic instance at runtime start so that reflection finds it (value-type
/// arguments have no shared form).
#define VELTO_REGISTER_GENERIC_INSTANCE(...) \
  static ::ManagedClassRegistrar<__VA_ARGS__> VELTO_MANAGED_CAT(s_ManagedGenericInstance, __COUNTER__) { 0 }

/// Makes a generic instance over reference types from its definition's shared form at runtime
/// start, so that reflection finds it; none of its own description is compiled.
template <class T>
struct ManagedSharedInstanceRegistrar {
  static_assert(managed_detail::IsSharedFormInstance<T>::value, "only an instance over references has a shared form");
  ManagedClassRegistration m_Registration;
  ManagedSharedInstanceRegistrar() {
    m_Registration.m_Get = &managed_detail::SharedFormClass<T>;
    ManagedClassRegistry::Register(&m_Registration);
  }
};
#define VELTO_REGISTER_SHARED_INSTANCE(...) \
  static ::ManagedSharedInstanceRegistrar<__VA_ARGS__> VELTO_MANAGED_CAT(s_ManagedSharedInstance, __COUNTER__) {}

/// Registers a class template's generic definition through its shared instantiation.
#define VELTO_REGISTER_GENERIC_DEFINITION(...) \
  static ::ManagedGenericDefinitionRegistrar<__VA_ARGS__> VELTO_MANAGED_CAT(s_ManagedGenericDefinition, __COUNTER__) {}

/// After an enum's declaration, at global scope: makes the enum a managed type.
#define VELTO_MANAGED_ENUM(Enum)                \
  template <>                                   \
  struct ManagedClassDescriber<Enum> {          \
    static void Describe(ManagedClass* record); \
  }

/// The description block of an enum (named by its type, so that several may share a
/// translation unit).
template <class Enum>
struct ManagedEnumDescription {
  static void Describe(::ManagedClassBuilder<Enum>& builder);
};

/// Starts the description block of an enum declared with VELTO_MANAGED_ENUM.
#define VELTO_REGISTER_ENUM(Enum, Image, Namespace, Name)                                         \
  template <>                                                                                     \
  void ManagedEnumDescription<Enum>::Describe(::ManagedClassBuilder<Enum>& builder);              \
  void ManagedClassDescriber<Enum>::Describe(ManagedClass* record) {                              \
    ::ManagedClassBuilder<Enum> builder(record);                                                  \
    builder.Named(Image, Namespace, Name);                                                        \
    ::ManagedEnumDescription<Enum>::Describe(builder);                                            \
    builder.Finish();                                                                             \
  }                                                                                               \
  static ::ManagedClassRegistrar<Enum> VELTO_MANAGED_CAT(s_ManagedEnumRegistrar, __COUNTER__){0}; \
  template <>                                                                                     \
  void ManagedEnumDescription<Enum>::Describe([[maybe_unused]] ::ManagedClassBuilder<Enum>& builder)

/// Inside a description block: a field named like its C++ member.
#define VELTO_FIELD(member) builder.Field(#member, &ThisManagedClass::member)
/// A static field named like its C++ static member.
#define VELTO_STATIC_FIELD(member) builder.StaticField(#member, &ThisManagedClass::member)
/// A method named like its C++ member function (static or not).
#define VELTO_METHOD(member) builder.template Method<&ThisManagedClass::member>(#member)
/// One overload of a member function: VELTO_METHOD_OVERLOAD(Add, int32_t(int32_t, int32_t)).
#define VELTO_METHOD_OVERLOAD(member, ...) \
  builder.template Method<::ManagedOverload<__VA_ARGS__>(&ThisManagedClass::member)>(#member)
#define VELTO_VIRTUAL(member) builder.template Virtual<&ThisManagedClass::member>(#member)
#define VELTO_OVERRIDE(member) builder.template Override<&ThisManagedClass::member>(#member)
#define VELTO_ABSTRACT(member) builder.template AbstractMethod<&ThisManagedClass::member>(#member)
#define VELTO_CONSTRUCTOR(member) builder.template Constructor<&ThisManagedClass::member>()
#define VELTO_CONSTRUCTOR_OVERLOAD(member, ...) \
  builder.template Constructor<::ManagedOverload<__VA_ARGS__>(&ThisManagedClass::member)>()

/// Picks one function of an overload set by its signature.
template <class Signature, class C>
constexpr Signature C::*ManagedOverload(Signature C::*f) {
  return f;
}
template <class Signature>
constexpr Signature* ManagedOverload(Signature* f) {
  return f;
}
