#include "Managed/Engine/Events/ScriptEvent.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine {

using System::Collections::Generic::List;

// ----- listener entries -----------------------------------------------------------------
void EventCallBase::Ctor(ManagedObject* target, ManagedMethodInfo* method) {
  if (!target) RuntimeApi::RaiseArgumentNullException("target");
  if (!method) RuntimeApi::RaiseArgumentNullException("method");
  m_Target = target;
  m_Method = method;
}

bool EventCallBase::CanInvoke(ManagedDelegate* delegate) {
  if (!delegate || !delegate->m_Target) return true;
  Object* engineObject = ManagedCast<Object>(delegate->m_Target);
  return !engineObject || Object::ImplicitToBool(engineObject);
}

void EventCallBase::CheckArgument(ManagedObject* argument, const ManagedClass* expected) {
  if (!argument || RuntimeApi::IsInstance(argument, expected)) return;
  const std::string text =
      "Passed argument is of the wrong type. Type:" + RuntimeApi::GetClassFullName(argument->m_Class) +
      " Expected:" + RuntimeApi::GetClassFullName(expected);
  RuntimeApi::RaiseArgumentException(nullptr, text.c_str());
}

ManagedDelegate* EventCallBase::CreateDelegate(ManagedTypeObject* delegateType, ManagedObject* target,
                                               ManagedMethodInfo* method) {
  if (!delegateType) RuntimeApi::RaiseArgumentNullException("type");
  if (!method) RuntimeApi::RaiseArgumentNullException("method");
  return RuntimeApi::CreateDelegate(delegateType->m_Klass, method->m_Method->IsStatic() ? nullptr : target,
                                    method->m_Method);
}

ManagedMethodInfo* EventCallBase::GetDelegateMethod(ManagedDelegate* delegate) {
  return delegate ? GetMethodInfo(delegate->m_Method) : nullptr;
}

ManagedDelegate* EventCallBase::CombineAction(ManagedDelegate* current, ManagedDelegate* added,
                                             const ManagedClass* actionClass) {
  if (added && !RuntimeApi::IsInstance(added, actionClass))
    RuntimeApi::RaiseInvalidCastException(
        ("Cannot cast " + RuntimeApi::GetClassFullName(added->m_Class) + " to " +
         RuntimeApi::GetClassFullName(actionClass) + ".")
            .c_str());
  return RuntimeApi::DelegateCombine(current, added);
}

bool DelegateIsFor(ManagedDelegate* delegate, ManagedObject* target, ManagedMethodInfo* method) {
  if (!delegate) return false;
  if (delegate->m_InvocationList && delegate->m_InvocationList->Length() == 1)
    delegate = delegate->m_InvocationList->Data()[0];
  return delegate->m_Target == target && EventCallBase::GetDelegateMethod(delegate) == method;
}

void EventCall::Ctor(EventAction* action) {
  EventCallBase::Ctor();
  Delegate = static_cast<EventAction*>(CombineAction(Delegate, action, ClassOf<EventAction>()));
}

void EventCall::Ctor(ManagedObject* target, ManagedMethodInfo* method) {
  EventCallBase::Ctor(target, method);
  Delegate = static_cast<EventAction*>(CombineAction(
      Delegate, CreateDelegate(RuntimeApi::GetTypeObject(ClassOf<EventAction>()), target, method),
      ClassOf<EventAction>()));
}

void EventCall::InvokeBody(ObjectArray*) {
  if (CanInvoke(Delegate)) InvokeDelegate<void>(Delegate);
}


// ----- the call list --------------------------------------------------------------------
void EventCallList::Ctor() {
  m_PersistentCalls = RuntimeApi::New<CallList>();
  m_RuntimeCalls = RuntimeApi::New<CallList>();
  m_ExecutingCalls = RuntimeApi::New<CallList>();
}

void EventCallList::AddPersistentInvokableCall(EventCallBase* call) {
  m_PersistentCalls->Add(call);
  m_NeedsUpdate = true;
}

void EventCallList::AddListener(EventCallBase* call) {
  m_RuntimeCalls->Add(call);
  m_NeedsUpdate = true;
}

void EventCallList::RemoveListener(ManagedObject* target, ManagedMethodInfo* method) {
  m_RuntimeCalls->RemoveAllWhere([&](EventCallBase* call) { return call->Find(target, method); });
  m_NeedsUpdate = true;
}

void EventCallList::ClearPersistent() {
  m_PersistentCalls->Clear();
  m_NeedsUpdate = true;
}

void EventCallList::Invoke(ObjectArray* arguments) {
  if (m_NeedsUpdate) {
    m_ExecutingCalls->Clear();
    for (EventCallBase* call : *m_PersistentCalls) m_ExecutingCalls->Add(call);
    for (EventCallBase* call : *m_RuntimeCalls) m_ExecutingCalls->Add(call);
    m_NeedsUpdate = false;
  }
  // By index: a listener may add or remove listeners, which only marks the list.
  for (int32_t i = 0; i < m_ExecutingCalls->get_Count(); ++i)
    m_ExecutingCalls->get_Item(i)->Invoke(arguments);
}

// ----- stored calls ---------------------------------------------------------------------
namespace {
template <class T>
EventCallBase* NewCachedCall(ManagedObject* target, ManagedMethodInfo* method, T value) {
  auto* call = RuntimeApi::New<CachedEventCallOf<T>>();
  call->Ctor(target, method, value);
  return call;
}
}  // namespace

ManagedMethodInfo* StoredEventCall::FindMethod(ScriptEventBase* theEvent) {
  ManagedClass* argument = nullptr;
  switch (m_Mode) {
    case kModeEventDefined:
      return theEvent->FindMethodImpl(m_MethodName, m_Target);
    case kModeVoid:
      return ScriptEventBase::FindMethodByParameterTypes(m_Target, m_MethodName, TypeArrayOf({}));
    case kModeObject:
      argument = m_Arguments && m_Arguments->m_ObjectArgument ? m_Arguments->m_ObjectArgument->m_Class
                                                              : ClassOf<Object>();
      break;
    case kModeInt:
      argument = ClassOf<int32_t>();
      break;
    case kModeFloat:
      argument = ClassOf<float>();
      break;
    case kModeString:
      argument = ClassOf<ManagedString>();
      break;
    case kModeBool:
      argument = ClassOf<bool>();
      break;
    default:
      return nullptr;
  }
  return ScriptEventBase::FindMethodByParameterTypes(m_Target, m_MethodName, TypeArrayOf({argument}));
}

EventCallBase* StoredEventCall::GetRuntimeCall(ScriptEventBase* theEvent) {
  if (m_CallState == kCallStateOff || !theEvent) return nullptr;
  ManagedMethodInfo* method = FindMethod(theEvent);
  if (!method) return nullptr;
  switch (m_Mode) {
    case kModeEventDefined:
      return theEvent->GetDelegate(m_Target, method);
    case kModeVoid: {
      auto* call = RuntimeApi::New<EventCall>();
      call->Ctor(m_Target, method);
      return call;
    }
    case kModeObject:
      // Reference-type arguments share one form; it checks the stored object's class.
      return NewCachedCall<Object*>(m_Target, method, m_Arguments->m_ObjectArgument);
    case kModeInt:
      return NewCachedCall<int32_t>(m_Target, method, m_Arguments->m_IntArgument);
    case kModeFloat:
      return NewCachedCall<float>(m_Target, method, m_Arguments->m_FloatArgument);
    case kModeString:
      return NewCachedCall<ManagedString*>(m_Target, method, m_Arguments->m_StringArgument);
    case kModeBool:
      return NewCachedCall<bool>(m_Target, method, m_Arguments->m_BoolArgument);
    default:
      return nullptr;
  }
}

void StoredEventCallGroup::Initialize(EventCallList* list, ScriptEventBase* theEvent) {
  for (StoredEventCall* call : *m_Calls) {
    if (!call || !call->IsValid()) continue;
    if (EventCallBase* entry = call->GetRuntimeCall(theEvent)) list->AddPersistentInvokableCall(entry);
  }
}

// ----- events ---------------------------------------------------------------------------
void ScriptEventBase::Ctor() {
  m_CallsDirty = true;
  m_Calls = RuntimeApi::New<EventCallList>();
  m_PersistentCalls = RuntimeApi::New<StoredEventCallGroup>();
  m_TypeName =
      MakeManagedString(RuntimeApi::GetClassFullName(m_Class) + ", " + m_Class->m_Image->GetAssemblyName());
}

void ScriptEventBase::AddCall(EventCallBase* call) { m_Calls->AddListener(call); }

void ScriptEventBase::RemoveListener(ManagedObject* target, ManagedMethodInfo* method) {
  m_Calls->RemoveListener(target, method);
}

void ScriptEventBase::DirtyPersistentCalls() {
  m_Calls->ClearPersistent();
  m_CallsDirty = true;
}

void ScriptEventBase::Invoke(ObjectArray* arguments) {
  if (m_CallsDirty) {
    m_PersistentCalls->Initialize(m_Calls, this);
    m_CallsDirty = false;
  }
  m_Calls->Invoke(arguments);
}

ManagedMethodInfo* ScriptEventBase::FindMethodByParameterTypes(ManagedObject* target, ManagedString* name,
                                                               TypeArray* types) {
  if (!target || !name) return nullptr;
  const std::string wanted = RuntimeApi::StringToUTF8(name);
  const int32_t count = types ? types->Length() : 0;
  for (const ManagedClass* k = target->m_Class; k; k = k->m_Parent) {
    size_t iterator = 0;
    while (const ManagedMethod* m = RuntimeApi::ClassNextMethod(k, &iterator)) {
      if (m->IsStatic() || wanted != m->m_Name || m->GetParameterCount() != count) continue;
      bool same = true;
      for (int32_t i = 0; i < count && same; ++i) {
        const ManagedType* t = m->m_Parameters[i].m_Type;
        same = t && !t->m_ByRef && types->Data()[i] && t->m_Class == types->Data()[i]->m_Klass;
      }
      if (same) return GetMethodInfo(m);
    }
  }
  return nullptr;
}

TypeArray* TypeArrayOf(std::initializer_list<ManagedClass*> classes) {
  TypeArray* types = TypeArray::New(static_cast<int32_t>(classes.size()));
  int32_t i = 0;
  for (ManagedClass* k : classes) types->Data()[i++] = RuntimeApi::GetTypeObject(k);
  return types;
}

void ScriptEvent::Ctor() {
  m_InvokeArray = ObjectArray::New(0);
  ScriptEventBase::Ctor();
}

void ScriptEvent::AddListener(EventAction* action) {
  auto* call = RuntimeApi::New<EventCall>();
  call->Ctor(action);
  AddCall(call);
}

void ScriptEvent::RemoveListener(EventAction* action) {
  if (action) ScriptEventBase::RemoveListener(action->m_Target, EventCallBase::GetDelegateMethod(action));
}

ManagedMethodInfo* ScriptEvent::FindMethodImplBody(ManagedString* name, ManagedObject* target) {
  return FindMethodByParameterTypes(target, name, TypeArrayOf({}));
}

EventCallBase* ScriptEvent::GetDelegateBody(ManagedObject* target, ManagedMethodInfo* method) {
  auto* call = RuntimeApi::New<EventCall>();
  call->Ctor(target, method);
  return call;
}

void ScriptEvent::Invoke() { ScriptEventBase::Invoke(m_InvokeArray); }


}  // namespace VeltoEngine
