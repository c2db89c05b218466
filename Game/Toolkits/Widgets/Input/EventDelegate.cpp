/*
 * Holds one callback, either as a script component with a method name or as a raw delegate, and
 * runs it alone or from a list. A name is resolved on first use by Cache: a method without
 * parameters becomes a bound delegate, while one with parameters is invoked by its method record
 * with values read from Parameter objects. Changing the target or the name drops what was
 * resolved, so the next use looks it up again. The list functions find entries by equality, not
 * identity, and the list run copes with callbacks that change the list.
 */
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/DelegateInvoke.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace Refl = System::Reflection;

namespace {

using Entry = EventDelegate;
using EntryList = TarqList<EventDelegate*>;

std::string DelegateText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
bool DelegateEmpty(ManagedString* text) { return !text || ManagedStrings::View(text).empty(); }

// The receiver of a callback's last member taken as a script component, or null.
VE::GameBehaviour* CallbackBehaviour(EventDelegate::Callback* callback) {
  // A static method has no receiver, so its callback yields null here and SetCallback keeps it as
  // a raw delegate.
  if (!callback || !callback->m_Target) return nullptr;
  if (!RuntimeApi::IsAssignableFrom(ClassOf<VE::GameBehaviour>(), callback->m_Target->m_Class)) return nullptr;
  return static_cast<VE::GameBehaviour*>(callback->m_Target);
}

std::string ClassTextOf(ManagedObject* object) {
  return object ? RuntimeApi::GetClassFullName(object->m_Class) : std::string("null");
}

// Whether a value may be handed where a parameter of this type is taken (by reference: the
// slot's type).
bool ArgumentFits(const ManagedType* type, ManagedObject* value) {
  ManagedClass* klass = type->m_Class;
  // A boxed value is passed as a pointer to its bytes, so its class has to match exactly. By
  // reference null is accepted as well, since InvokeWithArguments then supplies a zeroed box.
  if (klass->m_IsValueType)
    return type->m_ByRef ? (!value || value->m_Class == klass) : (value && value->m_Class == klass);
  // References may be null or of a derived class.
  return !value || RuntimeApi::IsAssignableFrom(klass, value->m_Class);
}

}  // namespace

int32_t EventDelegate::GetHashCodeBody() {
  // The hash is made once from a fixed text and kept, so it does not follow the target or the
  // name. Changing either leaves an entry findable in a hash table.
  if (!sharedHashCodeMade) {
    sharedHashCode = ObjectGetHashCode(MakeManagedString(Texts::kDelegateHashSeed));
    sharedHashCodeMade = true;
  }
  return sharedHashCode;
}

// Sets the callback together with the three direct fields that ExecuteList calls through.
// Assigning cachedCallback elsewhere would leave those fields pointing at an earlier receiver.
void EventDelegate::SetCachedCallback(Callback* callback) {
  cachedCallback = callback;
  const ManagedMethod* m = callback ? callback->m_Method : nullptr;
  // Direct calls skip the delegate's own checks, so they are limited to a single, non-static
  // method on a reference receiver with both target and code pointer present. Other callbacks
  // leave the direct fields null and go through the delegate.
  const bool plain = m && !callback->m_InvocationList && !m->IsStatic() && !m->m_ThisIsValue && callback->m_Target &&
                     callback->m_MethodPointer;
  directMethod = plain ? const_cast<ManagedMethod*>(m) : nullptr;
  directTarget = plain ? callback->m_Target : nullptr;
  directCall = plain ? reinterpret_cast<void*>(callback->m_MethodPointer) : nullptr;
}

// --- parameters ----------------------------------------------------------------------------------

ManagedObject* EventDelegate::Parameter::get_value() {
  // A stored value wins over the object and its member. InvokeWithArguments writes results of in
  // and out parameters here, so they are also what the next call passes.
  if (storedValue) return storedValue;
  if (!cached) {
    // Marked before the search, so a member that is not found is not searched for on every read.
    cached = true;
    propertyRef = nullptr;
    fieldRef = nullptr;
    if (VE::Present(obj) && !DelegateEmpty(memberName)) {
      const std::string name = DelegateText(memberName);
      const ManagedProperty* property = RuntimeApi::ClassGetPropertyFromName(obj->m_Class, name.c_str());
      // A property needs a public getter. If that fails, a public field of the same name is tried.
      if (property && property->m_Get && (property->m_Get->m_Flags & kMethodAttrAccessMask) == kMethodAttrPublic)
        propertyRef = Refl::GetPropertyInfo(property);
      if (!propertyRef) {
        const ManagedField* field = RuntimeApi::ClassGetFieldFromName(obj->m_Class, name.c_str());
        if (field && (field->m_Flags & kFieldAttrAccessMask) == kFieldAttrPublic) fieldRef = Refl::GetFieldInfo(field);
      }
    }
  }
  // The member is read anew on each call, so the argument follows its current value. Without a
  // usable member the object itself is the argument.
  if (propertyRef) return propertyRef->GetValue(obj, nullptr);
  if (fieldRef) return fieldRef->GetValue(obj);
  if (VE::Present(obj)) return obj;
  return nullptr;
}

ManagedTypeObject* EventDelegate::Parameter::get_type() {
  if (storedValue) return RuntimeApi::GetTypeObject(storedValue->m_Class);
  // With neither a stored value nor an object the type is given as void.
  if (!obj) return RuntimeApi::GetTypeObject(ClassOf<void>());
  return RuntimeApi::GetTypeObject(obj->m_Class);
}

// --- state ---------------------------------------------------------------------------------------

void EventDelegate::set_target(VE::GameBehaviour* value) {
  targetValue = value;
  // The delegate, the parameters and the method record all belong to the old target. Leaving one
  // behind would let Execute run against the wrong receiver.
  SetCachedCallback(nullptr);
  rawDelegate = false;
  cached = false;
  parametersValue = nullptr;
  method = nullptr;
  parameterInfos = nullptr;
}

void EventDelegate::set_methodName(ManagedString* value) {
  methodNameValue = value;
  parametersValue = nullptr;
  SetCachedCallback(nullptr);
  rawDelegate = false;
  cached = false;
  method = nullptr;
  parameterInfos = nullptr;
}

ManagedArrayOf<EventDelegate::Parameter*>* EventDelegate::get_parameters() {
  // Cache builds the parameter array, so it has to run first. The result is null for a method
  // without parameters and for one that was not resolved.
  if (!cached) Cache();
  return parametersValue;
}

bool EventDelegate::get_isValid() {
  if (!cached) Cache();
  // A named entry is judged by its target and its name, not by whether Cache found the method.
  return (rawDelegate && cachedCallback) || (VE::Present(targetValue) && !DelegateEmpty(methodNameValue));
}

bool EventDelegate::get_isEnabled() {
  if (!cached) Cache();
  // A raw delegate has no component that could be switched off, so it counts as enabled.
  if (rawDelegate && cachedCallback) return true;
  if (!VE::Present(targetValue)) return false;
  return targetValue->get_enabled();
}

void EventDelegate::Set(VE::GameBehaviour* target, ManagedString* name) {
  // Clearing first also resets oneShot and the argument array. The method lookup itself waits
  // until Cache runs.
  Clear();
  targetValue = target;
  methodNameValue = name;
}

void EventDelegate::SetCallback(Callback* callback) {
  Clear();
  if (!IsValidCallback(callback)) return;
  // A component receiver is stored as target and name and the delegate is not kept: Cache makes
  // its own later. Any other callback, such as a static method, has no component to look a name up
  // on and is kept whole.
  if (VE::GameBehaviour* behaviour = CallbackBehaviour(callback)) {
    targetValue = behaviour;
    methodNameValue = GetMethodName(callback);
    rawDelegate = false;
  } else {
    rawDelegate = true;
    SetCachedCallback(callback);
    methodNameValue = nullptr;
  }
}

void EventDelegate::Clear() {
  targetValue = nullptr;
  methodNameValue = nullptr;
  parametersValue = nullptr;
  rawDelegate = false;
  SetCachedCallback(nullptr);
  cached = false;
  method = nullptr;
  parameterInfos = nullptr;
  arguments = nullptr;
  oneShot = false;
}

// --- resolution and execution --------------------------------------------------------------------

void EventDelegate::Cache() {
  // Set before anything can fail, so an unresolved name logs its error once instead of on each
  // run. Changing target or name clears it.
  cached = true;
  if (rawDelegate) return;
  // A delegate that still matches target and name is kept, and nothing is looked up.
  if (cachedCallback && CallbackBehaviour(cachedCallback) == targetValue &&
      ManagedStrings::Equals(GetMethodName(cachedCallback), methodNameValue))
    return;
  if (!VE::Present(targetValue) || DelegateEmpty(methodNameValue)) return;
  const std::string name = DelegateText(methodNameValue);
  const ManagedMethod* found = nullptr;
  // Instance methods of that name, public or not, on the class and then each base.
  for (const ManagedClass* klass = targetValue->m_Class; klass && !found; klass = klass->m_Parent) {
    // The object's own class is searched before its bases, so a redefinition in a derived class is
    // found first. Among overloads the first one listed wins: parameters are not compared.
    size_t iterator = 0;
    while (const ManagedMethod* candidate = RuntimeApi::ClassNextMethod(klass, &iterator)) {
      if (!candidate->IsStatic() && name == candidate->m_Name) {
        found = candidate;
        break;
      }
    }
  }
  // Both method and cachedCallback are null at this point, so Execute will return false.
  if (!found) {
    VE::Debug::LogErrorWithContext(MakeManagedString(std::string(Texts::kDelegateNoMethod) + name +
                                                     Texts::kDelegateNoMethodOn + ClassTextOf(targetValue)),
                                   targetValue);
    return;
  }
  method = ::GetMethodInfo(found);
  // Methods that return something are refused, and the record is dropped again so that Execute
  // does not run them.
  if (found->m_ReturnType && found->m_ReturnType->m_Kind != kManagedTypeVoid) {
    VE::Debug::LogErrorWithContext(MakeManagedString(ClassTextOf(targetValue) + "." + name + Texts::kDelegateHasResult),
                                   targetValue);
    method = nullptr;
    return;
  }
  parameterInfos = method->GetParameters();
  const int32_t count = int32_t(found->m_Parameters.size());
  // Without parameters a bound delegate is enough, and it gives ExecuteList its direct call.
  if (count == 0) {
    SetCachedCallback(static_cast<Callback*>(RuntimeApi::CreateDelegate(ClassOf<Callback>(), targetValue, found)));
    arguments = nullptr;
    parametersValue = nullptr;
    return;
  }
  // Execute tries the delegate first, so it must be empty for a method that needs arguments to
  // reach InvokeWithArguments.
  SetCachedCallback(nullptr);
  // An array of the right length is kept, because it may already hold values set by a caller or
  // brought over by AddCopyWithOneShot.
  if (!parametersValue || int32_t(parametersValue->GetLength()) != count) {
    parametersValue = ManagedArrayOf<Parameter*>::New(count);
    for (int32_t i = 0; i < count; ++i) parametersValue->Data()[i] = RuntimeApi::New<Parameter>();
  }
  for (int32_t i = 0; i < count; ++i) {
    Parameter* parameter = parametersValue->Data()[i];
    if (parameter) parameter->expectedType = RuntimeApi::GetTypeObject(found->m_Parameters[size_t(i)].m_Type->m_Class);
  }
}

// Needs method and parametersValue set, which Execute checks. It gathers the values, checks them
// against the signature, invokes, and then stores in and out results back in the parameters.
bool EventDelegate::InvokeWithArguments() {
  const ManagedMethod* record = method->m_Method;
  const int32_t count = int32_t(parametersValue->GetLength());
  // The array is reused from call to call and replaced only when the count changes.
  if (!arguments || int32_t(arguments->GetLength()) != count) arguments = ManagedArrayOf<ManagedObject*>::New(count);
  ManagedObject** slots = arguments->Data();
  for (int32_t i = 0; i < count; ++i) {
    Parameter* parameter = parametersValue->Data()[i];
    slots[i] = parameter ? parameter->get_value() : nullptr;
  }
  const int32_t expected = int32_t(record->m_Parameters.size());
  bool fits = expected == count;
  void* pointers[16];
  // The pointer array on the stack has 16 places. A longer list is reported as not fitting instead
  // of being written past its end.
  if (count > 16) fits = false;
  for (int32_t i = 0; fits && i < count; ++i) {
    const ManagedType* type = record->m_Parameters[size_t(i)].m_Type;
    if (!ArgumentFits(type, slots[i])) {
      fits = false;
    } else if (type->m_Class->m_IsValueType) {
      // A by-reference value gets a box of its own to write into.
      if (!slots[i]) {
        std::vector<unsigned char> zero(type->m_Class->m_InstanceSize, 0);
        slots[i] = RuntimeApi::Box(type->m_Class, zero.data());
      }
      // The pointer leads into the box held by the slot, so what a by-reference parameter writes
      // can be read from that slot afterwards.
      pointers[i] = RuntimeApi::Unbox(slots[i]);
    } else {
      // By reference the callee gets the address of the slot and can put another object there. By
      // value it gets the object.
      pointers[i] = type->m_ByRef ? static_cast<void*>(&slots[i]) : static_cast<void*>(slots[i]);
    }
  }
  if (fits) {
    ManagedObject* exception = nullptr;
    RuntimeInvoke(record, targetValue, pointers, &exception);
    if (exception) {
      // The slots are emptied before the exception leaves, since the cleanup at the end is not
      // reached.
      for (int32_t i = 0; i < count; ++i) slots[i] = nullptr;
      RuntimeApi::RaiseException(exception);
    }
  } else {
    std::string text = Texts::kDelegateBadArguments;
    if (targetValue) text += ClassTextOf(targetValue) + ".";
    text += DelegateText(methodNameValue);
    text += Texts::kDelegateExpected;
    if (expected == 0) text += Texts::kDelegateNone;
    for (int32_t i = 0; i < expected; ++i) {
      if (i == 0) {
        text += RuntimeApi::GetTypeFullName(record->m_Parameters[0].m_Type) + " " + record->m_Parameters[0].m_Name;
      } else {
        text += Texts::kDelegateListSeparator + RuntimeApi::GetTypeFullName(record->m_Parameters[size_t(i)].m_Type);
      }
    }
    text += Texts::kDelegateReceived;
    if (count == 0) text += Texts::kDelegateNone;
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) text += Texts::kDelegateListSeparator;
      Parameter* parameter = parametersValue->Data()[i];
      ManagedTypeObject* type = parameter ? parameter->get_type() : nullptr;
      text += type ? RuntimeApi::GetClassFullName(RuntimeApi::TypeObjectGetClass(type)) : std::string("null");
    }
    text += "\n";
    VE::Debug::LogError(MakeManagedString(text));
  }
  // Bounded by both counts, because a call refused for a wrong count passes through here too.
  for (int32_t i = 0; i < count && i < expected; ++i) {
    const uint16_t flags = record->m_Parameters[size_t(i)].m_Flags;
    Parameter* parameter = parametersValue->Data()[i];
    if ((flags & (kParamAttrIn | kParamAttrOut)) != 0 && parameter) parameter->storedValue = slots[i];
  }
  // The array outlives the call, and filled slots would keep the argument objects alive.
  for (int32_t i = 0; i < count; ++i) slots[i] = nullptr;
  return true;
}

bool EventDelegate::Execute() {
  if (!cached) Cache();
  // Covers raw delegates and methods without parameters.
  if (cachedCallback) {
    InvokeDelegateInLine<void>(cachedCallback);
    return true;
  }
  if (!method) return false;
  if (parametersValue && parametersValue->GetLength() > 0) return InvokeWithArguments();
  ManagedObject* exception = nullptr;
  RuntimeInvoke(method->m_Method, targetValue, nullptr, &exception);
  if (exception) RuntimeApi::RaiseException(exception);
  return true;
}

bool EventDelegate::EqualsBody(ManagedObject* other) {
  // Null equals an entry that has nothing to call.
  if (!other) return !get_isValid();
  if (RuntimeApi::IsAssignableFrom(ClassOf<Callback>(), other->m_Class)) {
    auto* callback = static_cast<Callback*>(other);
    // Comparing delegates is what matches raw entries. A named entry that is not resolved yet has
    // no delegate, so target and name are compared next.
    if (cachedCallback && RuntimeApi::DelegateEquals(callback, cachedCallback)) return true;
    VE::GameBehaviour* behaviour = CallbackBehaviour(callback);
    return behaviour && behaviour == targetValue && ManagedStrings::Equals(GetMethodName(callback), methodNameValue);
  }
  if (RuntimeApi::IsAssignableFrom(ClassOf<EventDelegate>(), other->m_Class)) {
    auto* entry = static_cast<EventDelegate*>(other);
    // The parameters and oneShot take no part in equality.
    return targetValue == entry->targetValue && ManagedStrings::Equals(methodNameValue, entry->methodNameValue);
  }
  return false;
}

ManagedString* EventDelegate::ToStringBody() {
  if (targetValue) {
    std::string type = RuntimeApi::GetClassFullName(targetValue->m_Class);
    const size_t dot = type.rfind('.');
    // Keeps what follows the last dot: "Game.Menu.Shop" becomes "Shop".
    if (dot != std::string::npos && dot > 0) type = type.substr(dot + 1);
    if (!DelegateEmpty(methodNameValue))
      return MakeManagedString(type + Texts::kDelegateSeparator + DelegateText(methodNameValue));
    return MakeManagedString(type + Texts::kDelegateCallbackSuffix);
  }
  return rawDelegate ? MakeManagedString(Texts::kDelegateRawMarker) : nullptr;
}

// --- lists ---------------------------------------------------------------------------------------

ManagedString* EventDelegate::GetMethodName(Callback* callback) {
  return callback && callback->m_Method ? MakeManagedString(callback->m_Method->m_Name) : nullptr;
}

bool EventDelegate::IsValidCallback(Callback* callback) { return callback && callback->m_Method; }

void EventDelegate::ExecuteList(EntryList* list) {
  if (!list) return;
  // One index for the walk and the reads (an int and its widened copy would hold two registers,
  // and the frame's saved slot would go to the stack around every call).
  int64_t i = 0;
  while (i < list->size) {
    Entry* entry = (*list->buffer)[size_t(i)];
    if (entry) [[likely]] {
      try {
        // A cached direct callback runs in line (what Execute does for it, without the calls
        // and, for a plain one, without the delegate's checks, made when it was cached).
        if (entry->cached && entry->directCall) [[likely]]
          InvokeMethodPointerInLine<void>(static_cast<const ManagedMethod*>(entry->directMethod),
                                          reinterpret_cast<void (*)()>(entry->directCall), entry->directTarget);
        else if (entry->cached && entry->cachedCallback)
          InvokeDelegateInLine<void>(entry->cachedCallback);
        else
          entry->Execute();
      } catch (const ManagedException& failure) {
        // A failing callback is logged and the walk goes on, so it does not stop the entries
        // behind it. A wrapped exception is shown by its inner one, which carries the actual
        // cause.
        auto* exception = static_cast<System::Exception*>(failure.GetObject());
        System::Exception* shown = exception && exception->_innerException ? exception->_innerException : exception;
        VE::Debug::LogError(shown ? shown->get_Message() : MakeManagedString("exception"));
      }
      // The call may have changed the list: an entry that removed itself leaves its successor
      // at this index, and a one-shot entry goes after its run.
      if (i >= list->size) [[unlikely]]
        break;
      // With the list [A, B], A removing itself puts B at index 0. Going on without raising the
      // index runs B next instead of skipping it.
      if ((*list->buffer)[size_t(i)] != entry) [[unlikely]]
        continue;
      if (entry->oneShot) [[unlikely]] {
        // Removal shifts the following entry into this index, so the index stays. A one-shot entry
        // whose callback threw is removed as well.
        list->RemoveAt(int32_t(i));
        continue;
      }
    }
    ++i;
  }
}

// Asking an entry may resolve it, so the first call can log lookup errors.
bool EventDelegate::AnyValid(EntryList* list) {
  if (!list) return false;
  for (Entry* entry : *list)
    if (entry && entry->get_isValid()) return true;
  return false;
}

EventDelegate* EventDelegate::SetSingle(EntryList* list, Callback* callback) {
  if (!list) return nullptr;
  Entry* entry = RuntimeApi::New<Entry>(callback);
  list->Clear();
  list->Add(entry);
  return entry;
}

// Stores the given entry itself, not a copy, so later changes to it show in the list.
void EventDelegate::Replace(EntryList* list, EventDelegate* entry) {
  if (!list) return;
  list->Clear();
  list->Add(entry);
}

EventDelegate* EventDelegate::Add(EntryList* list, Callback* callback) { return AddWithOneShot(list, callback, false); }

EventDelegate* EventDelegate::AddWithOneShot(EntryList* list, Callback* callback, bool shot) {
  if (!list) {
    VE::Debug::LogWarning(MakeManagedString(Texts::kDelegateNullList));
    return nullptr;
  }
  // For a callback already present the existing entry is returned as it stands, and the shot
  // argument has no effect on it.
  for (Entry* entry : *list)
    if (entry && entry->Equals(callback)) return entry;
  Entry* entry = RuntimeApi::New<Entry>(callback);
  entry->oneShot = shot;
  list->Add(entry);
  return entry;
}

void EventDelegate::AddCopy(EntryList* list, EventDelegate* entry) {
  AddCopyWithOneShot(list, entry, entry ? entry->oneShot : false);
}

void EventDelegate::AddCopyWithOneShot(EntryList* list, EventDelegate* entry, bool shot) {
  if (!entry) return;
  // Without a target and a name the delegate is all there is to carry over.
  if (entry->rawDelegate || !entry->targetValue || DelegateEmpty(entry->methodNameValue)) {
    AddWithOneShot(list, entry->cachedCallback, shot);
    return;
  }
  if (!list) {
    VE::Debug::LogWarning(MakeManagedString(Texts::kDelegateNullList));
    return;
  }
  for (Entry* existing : *list)
    if (existing && existing->Equals(entry)) return;
  Entry* copy = RuntimeApi::New<Entry>(entry->targetValue, entry->methodNameValue);
  copy->oneShot = shot;
  // The copy gets an array of its own but shares the Parameter objects, so a value set through one
  // entry is seen by the other. Cache keeps this array if its length fits the method.
  if (entry->parametersValue && entry->parametersValue->GetLength() > 0) {
    const int32_t count = int32_t(entry->parametersValue->GetLength());
    copy->parametersValue = ManagedArrayOf<Parameter*>::New(count);
    for (int32_t i = 0; i < count; ++i) copy->parametersValue->Data()[i] = entry->parametersValue->Data()[i];
  }
  list->Add(copy);
}

bool EventDelegate::Remove(EntryList* list, Callback* callback) {
  if (!list) return false;
  for (int32_t i = 0; i < list->size; ++i) {
    Entry* entry = (*list->buffer)[size_t(i)];
    if (entry && entry->Equals(callback)) {
      // Removes the first match and returns at once, so the shifted indices do not matter.
      list->RemoveAt(i);
      return true;
    }
  }
  return false;
}

bool EventDelegate::RemoveEntry(EntryList* list, EventDelegate* entry) {
  if (!list) return false;
  for (int32_t i = 0; i < list->size; ++i) {
    Entry* existing = (*list->buffer)[size_t(i)];
    // Equality is enough: another entry object with the same target and name is removed too.
    if (existing && existing->Equals(entry)) {
      list->RemoveAt(i);
      return true;
    }
  }
  return false;
}

}  // namespace Tarq
