#include "Managed/Engine/Events/ScriptEvent.h"

#include <algorithm>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace VeltoEngine {

using System::Collections::Generic::List;

// --- listener entries ----------------------------------------------------------------------------
void EventCallBase::Ctor(ManagedObject* target, ManagedMethodInfo* method) {
  if (!target) RuntimeApi::RaiseArgumentNullException("target");
  if (!method) RuntimeApi::RaiseArgumentNullException("method");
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
    RuntimeApi::RaiseInvalidCastException(("Cannot cast " + RuntimeApi::GetClassFullName(added->m_Class) + " to " +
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

void EventCall::Ctor(EventAction* added) {
  EventCallBase::Ctor();
  action = static_cast<EventAction*>(CombineAction(action, added, ClassOf<EventAction>()));
}

void EventCall::Ctor(ManagedObject* target, ManagedMethodInfo* method) {
  EventCallBase::Ctor(target, method);
  action = static_cast<EventAction*>(
      CombineAction(action, CreateDelegate(RuntimeApi::GetTypeObject(ClassOf<EventAction>()), target, method),
                    ClassOf<EventAction>()));
}

void EventCall::InvokeBody(ObjectArray*) {
  if (CanInvoke(action)) InvokeDelegate<void>(action);
}

// --- the call list -------------------------------------------------------------------------------
void EventCallList::Ctor() {
  storedCalls = RuntimeApi::New<CallList>();
  listeners = RuntimeApi::New<CallList>();
  executing = RuntimeApi::New<CallList>();
  needsUpdate = true;
}

void EventCallList::AddStored(EventCallBase* call) {
  storedCalls->Add(call);
  needsUpdate = true;
}

void EventCallList::AddListener(EventCallBase* call) {
  listeners->Add(call);
  needsUpdate = true;
}

void EventCallList::RemoveListener(ManagedObject* target, ManagedMethodInfo* method) {
  listeners->RemoveAllWhere([&](EventCallBase* call) { return call->Find(target, method); });
  needsUpdate = true;
}

void EventCallList::ClearListeners() {
  listeners->Clear();
  needsUpdate = true;
}

void EventCallList::ClearStored() {
  storedCalls->Clear();
  needsUpdate = true;
}

void EventCallList::Invoke(ObjectArray* arguments) {
  if (needsUpdate) {
    executing->Clear();
    for (EventCallBase* call : *storedCalls) executing->Add(call);
    for (EventCallBase* call : *listeners) executing->Add(call);
    needsUpdate = false;
  }
  // By index: a listener may add or remove listeners, which only marks the list.
  for (int32_t i = 0; i < executing->get_Count(); ++i) executing->get_Item(i)->Invoke(arguments);
}

// --- stored calls --------------------------------------------------------------------------------
namespace {
/// The parts of an assembly-qualified type name that TrimAssemblyTypeName cuts off.
constexpr const char* kAssemblyNameMarkers[] = {", Version=", ", Culture=", ", PublicKeyToken="};

template <class T>
EventCallBase* NewCachedCall(ManagedObject* target, ManagedMethodInfo* method, T value) {
  return RuntimeApi::New<CachedEventCallOf<T>>(target, method, value);
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsPrimitive(const ManagedClass* klass) {
  return klass && ScriptingClass::IsValueType(const_cast<ManagedClass*>(klass)) &&
         ScriptingType::GetKind(ScriptingClass::GetType(const_cast<ManagedClass*>(klass))) != kManagedTypeValueType;
}
}  // namespace

void EventArgumentCache::TrimAssemblyTypeName() {
  if (!objectArgTypeName || objectArgTypeName->m_Length == 0) return;
  const std::string name = RuntimeApi::StringToUTF8(objectArgTypeName);
  size_t cut = std::string::npos;
  for (const char* marker : kAssemblyNameMarkers) cut = std::min(cut, name.find(marker));
  if (cut != std::string::npos) objectArgTypeName = MakeManagedString(name.substr(0, cut));
}

EventCallBase* StoredEventCall::BuildRuntimeCall(ScriptEventBase* theEvent) {
  if (callState == kCallStateOff || !theEvent) return nullptr;
  ManagedMethodInfo* method = theEvent->FindMethod(this);
  if (!method) return nullptr;
  switch (callMode) {
    case StoredCallMode::UseEventArguments: return theEvent->GetDelegateForMethod(target, method);
    case StoredCallMode::NoArgument: {
      auto* call = RuntimeApi::New<EventCall>(target, method);
      return call;
    }
    case StoredCallMode::ObjectArgument: return BuildObjectArgumentCall(target, method, argumentCache);
    case StoredCallMode::IntArgument:
      if (!argumentCache) RuntimeApi::RaiseNullReferenceException();
      return NewCachedCall<int32_t>(target, method, argumentCache->intArg);
    case StoredCallMode::FloatArgument:
      if (!argumentCache) RuntimeApi::RaiseNullReferenceException();
      return NewCachedCall<float>(target, method, argumentCache->floatArg);
    case StoredCallMode::StringArgument:
      if (!argumentCache) RuntimeApi::RaiseNullReferenceException();
      return NewCachedCall<ManagedString*>(target, method, argumentCache->stringArg);
    case StoredCallMode::BoolArgument:
      if (!argumentCache) RuntimeApi::RaiseNullReferenceException();
      return NewCachedCall<bool>(target, method, argumentCache->boolArg);
    default: return nullptr;
  }
}

EventCallBase* StoredEventCall::BuildObjectArgumentCall(Object* target, ManagedMethodInfo* method,
                                                        EventArgumentCache* arguments) {
  ManagedClass* argumentClass = ScriptEventBase::ArgumentClassNamed(arguments ? arguments->objectArgTypeName : nullptr);
  Object* value = arguments ? arguments->objectArg : nullptr;
  // A live object the declared type cannot hold is dropped; the call gets null.
  if (Object::ImplicitToBool(value) && !RuntimeApi::IsInstance(value, argumentClass)) value = nullptr;
  // Reference-type arguments share one form of the cached call.
  return NewCachedCall<Object*>(target, method, value);
}

void StoredEventCallGroup::Initialize(EventCallList* list, ScriptEventBase* theEvent) {
  for (StoredEventCall* call : *calls) {
    if (!call || !call->IsValid()) continue;
    if (EventCallBase* entry = call->BuildRuntimeCall(theEvent)) list->AddStored(entry);
  }
}

// --- events --------------------------------------------------------------------------------------
void ScriptEventBase::Ctor() {
  callsDirty = true;
  callList = RuntimeApi::New<EventCallList>();
  storedGroup = RuntimeApi::New<StoredEventCallGroup>();
  typeName = MakeManagedString(RuntimeApi::GetClassFullName(m_Class) + ", " + m_Class->m_Image->GetAssemblyName());
}

void ScriptEventBase::AddCall(EventCallBase* call) { callList->AddListener(call); }

void ScriptEventBase::RemoveListener(ManagedObject* target, ManagedMethodInfo* method) {
  callList->RemoveListener(target, method);
}

void ScriptEventBase::RemoveAllListeners() { callList->ClearListeners(); }

void ScriptEventBase::RebuildStoredCalls() {
  if (!callsDirty) return;
  storedGroup->Initialize(callList, this);
  callsDirty = false;
}

void ScriptEventBase::DirtyStoredCalls() {
  callList->ClearStored();
  callsDirty = true;
}

void ScriptEventBase::OnAfterDeserialize() {
  DirtyStoredCalls();
  typeName = MakeManagedString(RuntimeApi::GetClassFullName(m_Class) + ", " + m_Class->m_Image->GetAssemblyName());
}

void ScriptEventBase::Invoke(ObjectArray* arguments) {
  RebuildStoredCalls();
  callList->Invoke(arguments);
}

ManagedClass* ScriptEventBase::ArgumentClassNamed(ManagedString* name) {
  if (!name || name->m_Length == 0) return ClassOf<Object>();
  const std::string text = RuntimeApi::StringToUTF8(name);
  // "Namespace.Class, Assembly": the class part.
  const size_t comma = text.find(',');
  const std::string full = text.substr(0, comma);
  const size_t dot = full.rfind('.');
  const std::string nameSpace = dot == std::string::npos ? std::string() : full.substr(0, dot);
  const std::string className = dot == std::string::npos ? full : full.substr(dot + 1);
  // The named assembly (else the engine's own, as the calling assembly), then every loaded image.
  std::string assembly = comma == std::string::npos ? std::string("VeltoEngine") : Trim(text.substr(comma + 1));
  assembly = assembly.substr(0, assembly.find(','));
  ManagedClass* found = nullptr;
  if (const ManagedImage* image = RuntimeApi::OpenAssembly((assembly + ".dll").c_str()))
    found = RuntimeApi::ClassFromName(image, nameSpace.c_str(), className.c_str());
  if (!found) found = FindScriptingClass("", nameSpace.c_str(), className.c_str());
  return found ? found : ClassOf<Object>();
}

ManagedMethodInfo* ScriptEventBase::FindMethod(StoredEventCall* call) {
  ManagedClass* argumentClass =
      ArgumentClassNamed(call->argumentCache ? call->argumentCache->objectArgTypeName : nullptr);
  return FindMethodForMode(call->calledMethod, call->target, call->callMode, RuntimeApi::GetTypeObject(argumentClass));
}

ManagedMethodInfo* ScriptEventBase::FindMethodForMode(ManagedString* name, ManagedObject* target, StoredCallMode mode,
                                                      ManagedTypeObject* argumentType) {
  switch (mode) {
    case StoredCallMode::UseEventArguments: return FindMethodImpl(name, target);
    case StoredCallMode::NoArgument: return FindMethodByParameterTypes(target, name, TypeArrayOf({}));
    case StoredCallMode::ObjectArgument:
      return FindMethodByParameterTypes(target, name,
                                        TypeArrayOf({argumentType ? argumentType->m_Klass : ClassOf<Object>()}));
    case StoredCallMode::IntArgument:
      return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOf<int32_t>()}));
    case StoredCallMode::FloatArgument:
      return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOf<float>()}));
    case StoredCallMode::StringArgument:
      return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOf<ManagedString>()}));
    case StoredCallMode::BoolArgument: return FindMethodByParameterTypes(target, name, TypeArrayOf({ClassOf<bool>()}));
    default: return nullptr;
  }
}

ManagedMethodInfo* ScriptEventBase::FindMethodByParameterTypes(ManagedObject* target, ManagedString* name,
                                                               TypeArray* types) {
  if (!target) RuntimeApi::RaiseNullReferenceException();
  if (!name) return nullptr;
  const std::string wanted = RuntimeApi::StringToUTF8(name);
  const int32_t count = types ? types->Length() : 0;
  for (const ManagedClass* k = target->m_Class; k && k != ClassOf<ManagedObject>(); k = k->m_Parent) {
    size_t iterator = 0;
    while (const ManagedMethod* m = RuntimeApi::ClassNextMethod(k, &iterator)) {
      if (m->IsStatic() || wanted != m->m_Name || m->GetParameterCount() != count) continue;
      bool same = true;
      for (int32_t i = 0; i < count && same; ++i) {
        const ManagedType* t = m->m_Parameters[i].m_Type;
        const ManagedClass* requested = types->Data()[i] ? types->Data()[i]->m_Klass : nullptr;
        same = t && !t->m_ByRef && requested && t->m_Class == requested &&
               IsPrimitive(requested) == IsPrimitive(t->m_Class);
      }
      if (same) return GetMethodInfo(m);
    }
  }
  return nullptr;
}

ManagedString* ScriptEventBase::ToStringBody() {
  return MakeManagedString(RuntimeApi::GetClassFullName(m_Class) + " " + RuntimeApi::GetClassFullName(m_Class));
}

TypeArray* TypeArrayOf(std::initializer_list<ManagedClass*> classes) {
  TypeArray* types = TypeArray::New(static_cast<int32_t>(classes.size()));
  int32_t i = 0;
  for (ManagedClass* k : classes) types->Data()[i++] = RuntimeApi::GetTypeObject(k);
  return types;
}

void ScriptEvent::Ctor() {
  invokeArgs = ObjectArray::New(0);
  ScriptEventBase::Ctor();
}

EventCall* ScriptEvent::GetDelegate(EventAction* action) {
  auto* call = RuntimeApi::New<EventCall>(action);
  return call;
}

void ScriptEvent::AddListener(EventAction* action) { AddCall(GetDelegate(action)); }

void ScriptEvent::RemoveListener(EventAction* action) {
  if (action) ScriptEventBase::RemoveListener(action->m_Target, EventCallBase::GetDelegateMethod(action));
}

ManagedMethodInfo* ScriptEvent::FindMethodImplBody(ManagedString* name, ManagedObject* target) {
  return FindMethodByParameterTypes(target, name, TypeArrayOf({}));
}

EventCallBase* ScriptEvent::GetDelegateForMethodBody(ManagedObject* target, ManagedMethodInfo* method) {
  auto* call = RuntimeApi::New<EventCall>(target, method);
  return call;
}

void ScriptEvent::Invoke() { ScriptEventBase::Invoke(invokeArgs); }

}  // namespace VeltoEngine
