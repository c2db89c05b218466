#pragma once
// Serializable script events: an event holds listeners set up in scene data (stored calls)
// and listeners added at run time; invoking it calls every listener with its arguments,
// stored calls first, each group in insertion order. The typed forms carry one to four
// arguments; reference-type arguments share one instantiation, value types get their own.

#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"

namespace VeltoEngine {

using ObjectArray = ManagedArrayOf<ManagedObject*>;
using TypeArray = ManagedArrayOf<ManagedTypeObject*>;

namespace events_detail {
constexpr const char* kEventActionNames[] = {"EventAction", "EventAction`1", "EventAction`2", "EventAction`3",
                                             "EventAction`4"};
constexpr const char* kEventCallNames[] = {"EventCall", "EventCall`1", "EventCall`2", "EventCall`3",
                                           "EventCall`4"};
constexpr const char* kScriptEventNames[] = {"ScriptEvent", "ScriptEvent`1", "ScriptEvent`2", "ScriptEvent`3",
                                             "ScriptEvent`4"};
}  // namespace events_detail

// ----- listener delegates ---------------------------------------------------------------
/// VeltoEngine.EventAction: a listener without arguments.
struct EventAction : DelegateOf<void()> {
  VELTO_MANAGED_CLASS_BODY(EventAction);
};

/// VeltoEngine.EventAction`1 .. `4: listeners with typed arguments.
template <class... T>
struct EventActionOf : DelegateOf<void(T...)> {
  VELTO_MANAGED_GENERIC_BODY(EventActionOf, "VeltoEngine.dll", "VeltoEngine",
                             events_detail::kEventActionNames[sizeof...(T)]) {
    VELTO_DELEGATE_METHODS();
  }
};

/// VeltoEngine.PairedAction`2: a two-argument delegate type of its own.
template <class A, class B>
struct PairedAction : DelegateOf<void(A, B)> {
  VELTO_MANAGED_GENERIC_BODY(PairedAction, "VeltoEngine.dll", "VeltoEngine", "PairedAction`2") {
    VELTO_DELEGATE_METHODS();
  }
};

// ----- listener entries -----------------------------------------------------------------
/// VeltoEngine.EventCallBase: one listener entry (target and method, or a wrapped delegate).
struct EventCallBase : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(EventCallBase);
  ManagedObject* m_Target;
  ManagedMethodInfo* m_Method;

  void Ctor() {}
  /// A null target or method raises System.ArgumentNullException naming it.
  void Ctor(ManagedObject* target, ManagedMethodInfo* method);
  /// Virtual (slot 1): calls the listener with the argument array.
  void Invoke(ObjectArray* arguments) { RuntimeApi::VirtualCall<&EventCallBase::Invoke>(this, arguments); }
  /// Virtual (slot 2): whether the entry is for that target and method.
  bool Find(ManagedObject* target, ManagedMethodInfo* method) {
    return RuntimeApi::VirtualCall<&EventCallBase::Find>(this, target, method);
  }

  /// False only for a delegate whose target is an engine object that no longer exists.
  static bool CanInvoke(ManagedDelegate* delegate);
  /// Null passes; an object that is not an instance of `expected` raises System.ArgumentException.
  static void CheckArgument(ManagedObject* argument, const ManagedClass* expected);
  static ManagedDelegate* CreateDelegate(ManagedTypeObject* delegateType, ManagedObject* target,
                                         ManagedMethodInfo* method);
  static ManagedMethodInfo* GetDelegateMethod(ManagedDelegate* delegate);

 protected:
  /// `current` combined with `added`, which must be of the entry's action class (callers
  /// through reflection pass unchecked objects): another raises System.InvalidCastException.
  static ManagedDelegate* CombineAction(ManagedDelegate* current, ManagedDelegate* added,
                                        const ManagedClass* actionClass);
};

/// Whether the delegate's target and method are those given, by identity.
bool DelegateIsFor(ManagedDelegate* delegate, ManagedObject* target, ManagedMethodInfo* method);

/// VeltoEngine.EventCall: a listener without arguments.
struct EventCall : EventCallBase {
  VELTO_MANAGED_CLASS_BODY(EventCall);
  EventAction* Delegate;

  void Ctor(EventAction* action);
  void Ctor(ManagedObject* target, ManagedMethodInfo* method);
  void Invoke(ObjectArray* arguments);
  bool Find(ManagedObject* target, ManagedMethodInfo* method) {
    return DelegateIsFor(Delegate, target, method);
  }
};

/// VeltoEngine.EventCall`1 .. `4: a listener entry over a typed action.
template <class... T>
struct EventCallOf : EventCallBase {
  VELTO_MANAGED_GENERIC_BODY(EventCallOf, "VeltoEngine.dll", "VeltoEngine",
                             events_detail::kEventCallNames[sizeof...(T)]);
  static constexpr int32_t kArity = static_cast<int32_t>(sizeof...(T));
  EventActionOf<T...>* Delegate;

  void Ctor(ManagedObject* target, ManagedMethodInfo* method) {
    EventCallBase::Ctor(target, method);
    ManagedClass* actionClass = ClassOfArgument<EventActionOf<T...>*>(m_Class);
    Combine(CreateDelegate(RuntimeApi::GetTypeObject(actionClass), target, method));
  }
  void Ctor(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
    EventCallBase::Ctor();
    Combine(action);
  }
  void Invoke(ObjectArray* arguments) {
    if (!arguments) RuntimeApi::RaiseNullReferenceException();
    if (arguments->Length() != kArity)
      RuntimeApi::RaiseArgumentException(nullptr, "Passed argument count does not match the listener");
    CheckAll(arguments, std::index_sequence_for<T...>{});
    if (!CanInvoke(Delegate)) return;
    CallWith(arguments, std::index_sequence_for<T...>{});
  }
  bool Find(ManagedObject* target, ManagedMethodInfo* method) {
    return DelegateIsFor(Delegate, target, method);
  }

 protected:
  void Combine(ManagedDelegate* d) {
    Delegate = static_cast<EventActionOf<T...>*>(
        CombineAction(Delegate, d, ClassOfArgument<EventActionOf<T...>*>(m_Class)));
  }
  template <size_t... I>
  void CheckAll(ObjectArray* arguments, std::index_sequence<I...>) {
    (CheckArgument(arguments->Data()[I], ClassOfArgument<T>(m_Class)), ...);
  }
  template <class V>
  static V Convert(ManagedObject* element) {
    if constexpr (kIsManagedReference<V>) {
      return static_cast<V>(element);
    } else {
      if (!element) RuntimeApi::RaiseNullReferenceException();
      return *UnboxedValue<V>(element);
    }
  }
  template <size_t... I>
  void CallWith(ObjectArray* arguments, std::index_sequence<I...>) {
    InvokeDelegate<void, T...>(Delegate, Convert<T>(arguments->Data()[I])...);
  }
};

template <class... T>
void EventCallOf<T...>::DescribeManagedClass(ManagedClassBuilder<EventCallOf>& builder) {
  builder.template Parent<EventCallBase>();
  VELTO_FIELD(Delegate).Private();
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(ManagedObject*, ManagedMethodInfo*));
  if constexpr (sizeof...(T) == 1) VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(EventActionOf<T...>*));
  VELTO_OVERRIDE(Invoke);
  VELTO_OVERRIDE(Find);
}

/// VeltoEngine.CachedEventCall`1: a listener whose one argument was fixed when it was built.
template <class T>
struct CachedEventCallOf : EventCallOf<T> {
  VELTO_MANAGED_GENERIC_BODY(CachedEventCallOf, "VeltoEngine.dll", "VeltoEngine", "CachedEventCall`1");
  ObjectArray* m_Arg1;

  void Ctor(ManagedObject* target, ManagedMethodInfo* method, T value) {
    m_Arg1 = ObjectArray::New(1);
    EventCallOf<T>::Ctor(target, method);
    m_Arg1->Data()[0] = managed_detail::BoxArgument<T>(value);
  }
  /// Ignores the given arguments and calls with the stored one.
  void Invoke(ObjectArray*) { EventCallOf<T>::Invoke(m_Arg1); }
};

template <class T>
void CachedEventCallOf<T>::DescribeManagedClass(ManagedClassBuilder<CachedEventCallOf>& builder) {
  builder.template Parent<EventCallOf<T>>();
  VELTO_FIELD(m_Arg1).Private();
  VELTO_CONSTRUCTOR(Ctor);
  VELTO_OVERRIDE(Invoke);
}

/// VeltoEngine.EventCallList: the stored calls' and the run-time calls' entries, and the
/// execution list rebuilt from them when marked.
struct EventCallList : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(EventCallList);
  using CallList = System::Collections::Generic::List<EventCallBase*>;
  CallList* m_PersistentCalls;
  CallList* m_RuntimeCalls;
  CallList* m_ExecutingCalls;
  bool m_NeedsUpdate;

  void Ctor();
  void AddPersistentInvokableCall(EventCallBase* call);
  void AddListener(EventCallBase* call);
  void RemoveListener(ManagedObject* target, ManagedMethodInfo* method);
  void ClearPersistent();
  /// Rebuilds the execution list when marked, then invokes every entry in order; an
  /// exception from one entry ends the loop.
  void Invoke(ObjectArray* arguments);
};

// ----- stored calls (scene data) --------------------------------------------------------
/// VeltoEngine.EventArgumentCache: the constant argument of a stored call.
struct EventArgumentCache : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(EventArgumentCache);
  Object* m_ObjectArgument;
  ManagedString* m_ObjectArgumentAssemblyTypeName;
  int32_t m_IntArgument;
  float m_FloatArgument;
  ManagedString* m_StringArgument;
  bool m_BoolArgument;
};

struct ScriptEventBase;

/// VeltoEngine.StoredEventCall: one listener set up in scene data.
struct StoredEventCall : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(StoredEventCall);
  /// How the listener gets its argument: from the event, none, or a stored constant.
  enum Mode : int32_t {
    kModeEventDefined = 0,
    kModeVoid = 1,
    kModeObject = 2,
    kModeInt = 3,
    kModeFloat = 4,
    kModeString = 5,
    kModeBool = 6,
  };
  /// 0: off; otherwise the call is built at run time.
  enum CallState : int32_t { kCallStateOff = 0, kCallStateEditorAndRuntime = 1, kCallStateRuntimeOnly = 2 };

  Object* m_Target;
  ManagedString* m_MethodName;
  int32_t m_Mode;
  EventArgumentCache* m_Arguments;
  int32_t m_CallState;

  void Ctor() {
    m_Arguments = RuntimeApi::New<EventArgumentCache>();
    m_CallState = kCallStateRuntimeOnly;
  }
  bool IsValid() { return m_Target && m_MethodName && m_MethodName->m_Length > 0; }
  /// The method the call names, searched on the target with the mode's parameter types.
  ManagedMethodInfo* FindMethod(ScriptEventBase* theEvent);
  /// The run-time entry of the call, or null when the call is off, no event is given or no
  /// method is found.
  EventCallBase* GetRuntimeCall(ScriptEventBase* theEvent);
};

/// VeltoEngine.StoredEventCallGroup: the stored calls of one event.
struct StoredEventCallGroup : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(StoredEventCallGroup);
  System::Collections::Generic::List<StoredEventCall*>* m_Calls;

  void Ctor() { m_Calls = RuntimeApi::New<System::Collections::Generic::List<StoredEventCall*>>(); }
  void AddStoredCall(StoredEventCall* call) { m_Calls->Add(call); }
  /// Adds the run-time entry of every valid stored call to the list's stored calls.
  void Initialize(EventCallList* list, ScriptEventBase* theEvent);
};

// ----- events ---------------------------------------------------------------------------
/// VeltoEngine.ScriptEventBase: the base of every script event.
struct ScriptEventBase : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ScriptEventBase);
  EventCallList* m_Calls;
  StoredEventCallGroup* m_PersistentCalls;
  ManagedString* m_TypeName;
  bool m_CallsDirty;

  void Ctor();
  /// Virtual (slot 1): the listener method of that name taking the event's argument types.
  ManagedMethodInfo* FindMethodImpl(ManagedString* name, ManagedObject* target) {
    return RuntimeApi::VirtualCall<&ScriptEventBase::FindMethodImpl>(this, name, target);
  }
  /// Virtual (slot 2): a listener entry for the target and method.
  EventCallBase* GetDelegate(ManagedObject* target, ManagedMethodInfo* method) {
    return RuntimeApi::VirtualCall<&ScriptEventBase::GetDelegate>(this, target, method);
  }
  void AddCall(EventCallBase* call);
  void RemoveListener(ManagedObject* target, ManagedMethodInfo* method);
  /// Rebuilds the stored calls' entries when stale, then invokes the call list.
  void Invoke(ObjectArray* arguments);
  /// Marks the stored calls stale (after scene data changed them).
  void DirtyPersistentCalls();
  /// The instance method (public or not) of that name on the target's class or its bases
  /// whose parameters are exactly those types; null when none.
  static ManagedMethodInfo* FindMethodByParameterTypes(ManagedObject* target, ManagedString* name,
                                                       TypeArray* types);
};

/// The one-element type array of a type argument, resolved in an event's class.
TypeArray* TypeArrayOf(std::initializer_list<ManagedClass*> classes);

/// VeltoEngine.ScriptEvent: an event without arguments.
struct ScriptEvent : ScriptEventBase {
  VELTO_MANAGED_CLASS_BODY(ScriptEvent);
  ObjectArray* m_InvokeArray;

  void Ctor();
  void AddListener(EventAction* action);
  void RemoveListener(EventAction* action);
  ManagedMethodInfo* FindMethodImpl(ManagedString* name, ManagedObject* target);
  EventCallBase* GetDelegate(ManagedObject* target, ManagedMethodInfo* method);
  void Invoke();
};

/// VeltoEngine.ScriptEvent`1 .. `4: events with typed arguments.
template <class... T>
struct ScriptEventOf : ScriptEventBase {
  VELTO_MANAGED_GENERIC_BODY(ScriptEventOf, "VeltoEngine.dll", "VeltoEngine",
                             events_detail::kScriptEventNames[sizeof...(T)]);
  static constexpr int32_t kArity = static_cast<int32_t>(sizeof...(T));
  ObjectArray* m_InvokeArray;

  void Ctor() {
    m_InvokeArray = ObjectArray::New(kArity);
    ScriptEventBase::Ctor();
  }
  ManagedMethodInfo* FindMethodImpl(ManagedString* name, ManagedObject* target) {
    return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOfArgument<T>(m_Class)...}));
  }
  EventCallBase* GetDelegate(ManagedObject* target, ManagedMethodInfo* method) {
    auto* call =
        static_cast<EventCallOf<T...>*>(RuntimeApi::NewObject(ClassOfArgument<EventCallOf<T...>*>(m_Class)));
    call->Ctor(target, method);
    return call;
  }
  // The one-argument event's own operations.
  void AddListener(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
    AddCall(GetDelegateOfAction(action, m_Class));
  }
  void RemoveListener(EventActionOf<T...>* action) requires(sizeof...(T) == 1) {
    if (!action) return;
    ScriptEventBase::RemoveListener(action->m_Target, EventCallBase::GetDelegateMethod(action));
  }
  static EventCallBase* GetDelegateOfAction(EventActionOf<T...>* action,
                                            const ManagedClass* eventClass) requires(sizeof...(T) == 1) {
    auto* call = static_cast<EventCallOf<T...>*>(
        RuntimeApi::NewObject(ClassOfArgument<EventCallOf<T...>*>(eventClass)));
    call->Ctor(action);
    return call;
  }
  void Invoke(T... values) requires(sizeof...(T) == 1) {
    [[maybe_unused]] int32_t i = 0;
    ((m_InvokeArray->Data()[i++] = managed_detail::BoxArgument<T>(values)), ...);
    ScriptEventBase::Invoke(m_InvokeArray);
  }
};

template <class... T>
void ScriptEventOf<T...>::DescribeManagedClass(ManagedClassBuilder<ScriptEventOf>& builder) {
  builder.template Parent<ScriptEventBase>();
  builder.Serializable();
  VELTO_FIELD(m_InvokeArray).Private();
  VELTO_CONSTRUCTOR(Ctor);
  VELTO_OVERRIDE(FindMethodImpl).Protected();
  VELTO_OVERRIDE(GetDelegate).Protected();
  if constexpr (sizeof...(T) == 1) {
    VELTO_METHOD(AddListener);
    VELTO_METHOD(RemoveListener);
    VELTO_METHOD(Invoke);
  }
}

}  // namespace VeltoEngine
