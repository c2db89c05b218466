#pragma once
// The handle types engine code names scripting concepts by. They are the managed runtime's
// own records (Platform/ManagedRuntime); engine code reaches them only through the
// operations of this folder.

#include <cstdint>

class ManagedClass;
class ManagedImage;
struct ManagedObject;
struct ManagedString;
struct ManagedArray;
struct ManagedMethod;
struct ManagedField;
struct ManagedType;
struct ManagedTypeObject;
struct ManagedThread;
struct ManagedDomain;

using ScriptingClassPtr = ManagedClass*;
using ScriptingImagePtr = ManagedImage*;
using ScriptingObjectPtr = ManagedObject*;
using ScriptingStringPtr = ManagedString*;
using ScriptingArrayPtr = ManagedArray*;
using ScriptingExceptionPtr = ManagedObject*;
using ScriptingFieldPtr = const ManagedField*;
using ScriptingTypePtr = const ManagedType*;
struct ScriptingTypeObject;
using ScriptingTypeObjectPtr = ScriptingTypeObject*;
using ScriptingThreadPtr = ManagedThread*;
using ScriptingDomainPtr = ManagedDomain*;

/// A method handle: the runtime method and one companion byte (always 0 here). The absent
/// method is (null, 0).
struct ScriptingMethodPtr {
  const ManagedMethod* m_Method = nullptr;
  uint8_t m_Companion = 0;

  bool IsNull() const { return m_Method == nullptr; }
  explicit operator bool() const { return m_Method != nullptr; }
  bool operator==(const ScriptingMethodPtr& other) const { return m_Method == other.m_Method; }
};

/// The method handle of a runtime method (companion byte 0).
inline ScriptingMethodPtr MakeScriptingMethod(const ManagedMethod* method) { return ScriptingMethodPtr{method, 0}; }

/// The null object (for readability at call sites).
inline ScriptingObjectPtr ScriptingNullObject() { return nullptr; }
