#pragma once
// The bridge operations: named operations on managed objects, classes, methods, fields,
// types, arrays, strings, handles and threads, and the family that raises managed
// exceptions from native code. Engine code calls these, never the runtime directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// --- raising managed exceptions (none returns) ---------------------------------------------------
// Messages are printf formats, cut to 5119 characters.
[[noreturn]] void RaiseScriptingException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// VeltoEngine.VeltoException, found in the first loaded assembly image.
[[noreturn]] void RaiseVeltoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
/// System.NullReferenceException with an empty message; the wrapper is not used.
[[noreturn]] void RaiseNullReferenceForMissingObject(ScriptingObjectPtr wrapper);
/// Raises System.NullReferenceException ("(null)") for null; otherwise returns the argument.
ScriptingObjectPtr RaiseNullReferenceIfNull(ScriptingObjectPtr object);
ScriptingArrayPtr RaiseNullReferenceIfNull(ScriptingArrayPtr array);

// --- strings -------------------------------------------------------------------------------------
ScriptingStringPtr CreateScriptingString(const char* utf8);
ScriptingStringPtr CreateScriptingString(const std::string& utf8);
ScriptingStringPtr CreateScriptingStringFromUTF8(const char* utf8, size_t byteLength);
/// UTF-8 of a managed string; empty for null.
std::string ScriptingStringToUTF8(ScriptingStringPtr string);

/// How an internal call receives a managed string argument.
struct ICallString {
  using InternalCallPassedAs = ScriptingStringPtr;  // for the registration's type check
  ScriptingStringPtr str = nullptr;

  bool IsNull() const { return str == nullptr; }
  /// Length in UTF-16 code units, 0 for null.
  int32_t GetLength() const;
  std::string ToUTF8() const { return ScriptingStringToUTF8(str); }
  std::string ToUTF8Copy() const { return ScriptingStringToUTF8(str); }
};
/// The by-reference form: the caller's string slot.
struct ICallStringRef {
  using InternalCallPassedAs = ScriptingStringPtr&;
  ScriptingStringPtr* slot = nullptr;
  void Assign(ScriptingStringPtr string) {
    if (slot) *slot = string;
  }
};

// --- arrays --------------------------------------------------------------------------------------
namespace ScriptingArray {
/// A new one-dimensional array of the element class (the element size is not used).
ScriptingArrayPtr New(ScriptingClassPtr elementClass, int elementSize, int64_t length);
/// Element count, 0 for null.
int32_t GetLength(ScriptingArrayPtr array);
/// Data start + index * element size; no bounds test.
void* ElementAddress(ScriptingArrayPtr array, int64_t index, int elementSize);
void* PointerElementAddress(ScriptingArrayPtr array, int64_t index);
void* ElementAddressCopy(ScriptingArrayPtr array, int64_t index);
void SetPointerElement(ScriptingArrayPtr array, int64_t index, void* value);
void SetObjectElement(ScriptingArrayPtr array, int64_t index, ScriptingObjectPtr value);
ScriptingStringPtr GetStringElement(ScriptingArrayPtr array, int64_t index);
ScriptingObjectPtr GetObjectElement(ScriptingArrayPtr array, int64_t index);
}  // namespace ScriptingArray
int32_t GetManagedArrayLength(ScriptingArrayPtr array);

// --- objects -------------------------------------------------------------------------------------
/// Operations on managed objects. Also the object model's opaque name for a managed object.
struct ScriptingObject : ManagedObject {
  /// A new object with zeroed fields and no constructor run; null when allocation raised.
  static ScriptingObjectPtr New(ScriptingClassPtr klass);
  /// Runs the parameterless constructor; an exception is logged (instance id 0) and dropped.
  static void RunDefaultConstructor(ScriptingObjectPtr object);
  /// The same, letting the exception propagate as a ManagedException.
  static void RunDefaultConstructorUnchecked(ScriptingObjectPtr object);
  /// The same, returning the exception in the out-parameter.
  static void RunConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
  static ScriptingClassPtr GetClass(ScriptingObjectPtr object);
  static ScriptingObjectPtr Box(ScriptingClassPtr klass, const void* value);
  static void* Unbox(ScriptingObjectPtr object);
  /// The override of a virtual or interface method for the object's class.
  static ScriptingMethodPtr GetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
  static ScriptingObjectPtr Identity(ScriptingObjectPtr object) { return object; }
  /// The engine wrapper's first two fields: instance id and cached native pointer (0 and
  /// null for a null wrapper).
  // In line: every behaviour message checks that its wrapper still points at it.
  static int32_t GetInstanceID(ScriptingObjectPtr wrapper) {
    return wrapper ? static_cast<WrapperLayout*>(wrapper)->instanceId : 0;
  }
  static void SetInstanceID(ScriptingObjectPtr wrapper, int32_t instanceID) {
    if (wrapper) static_cast<WrapperLayout*>(wrapper)->instanceId = instanceID;
  }
  static void* GetCachedNativePtr(ScriptingObjectPtr wrapper) {
    return wrapper ? static_cast<WrapperLayout*>(wrapper)->cachedPtr : nullptr;
  }
  static void SetCachedNativePtr(ScriptingObjectPtr wrapper, void* pointer) {
    if (wrapper) static_cast<WrapperLayout*>(wrapper)->cachedPtr = pointer;
  }

 private:
  /// The engine wrapper's first two instance fields, right after the object header.
  struct WrapperLayout : ManagedObject {
    int32_t instanceId;
    void* cachedPtr;
  };
  static_assert(sizeof(WrapperLayout) == 32, "instance id at 16, native pointer at 24");
};

/// The managed class the scripting manager maps a native class id to (set when it loads the
/// engine assembly); null when none.
void SetScriptingClassForClassID(int32_t classID, ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassForClassID(int32_t classID);
/// A new wrapper of the nearest class (walking base class ids) that has a managed class.
ScriptingObjectPtr CreateScriptingWrapperForClassID(int32_t classID);

/// A native record whose first field is a weak handle to its managed object.
struct HandleTiedRecord {
  uint32_t m_Handle = 0;
};
/// The record's live managed object, or (once that was collected) a new one of the class bound
/// to it.
ScriptingObjectPtr GetOrCreateHandleObject(HandleTiedRecord* record, ScriptingClassPtr klass);

// --- handles and the collector -------------------------------------------------------------------
/// A pinned handle that keeps the object alive.
uint32_t CreateScriptingGCHandle(ScriptingObjectPtr object);
/// A weak handle: the target becomes null once the object has been collected.
uint32_t CreateScriptingWeakGCHandle(ScriptingObjectPtr object);
ScriptingObjectPtr GetScriptingGCHandleTarget(uint32_t handle);
void FreeScriptingGCHandle(uint32_t handle);
void CollectScriptingGarbage();
int ScriptingGCPrepareHook();

namespace ScriptingLiveness {
struct State;
using RegisterCallback = void (*)(ScriptingObjectPtr* objects, int count, void* userData);
using AllocateCallback = void* (*)(size_t size);
using FreeCallback = void (*)(void* memory);
State* Begin(ScriptingClassPtr filter, int capacity, RegisterCallback callback, void* userData,
             AllocateCallback allocate, FreeCallback free);
void FromRoot(ScriptingObjectPtr root, State* state);
void FromStatics(State* state);
void Finish(State* state);
}  // namespace ScriptingLiveness

// --- domain and threads --------------------------------------------------------------------------
ScriptingDomainPtr GetScriptingDomain();
ScriptingImagePtr GetScriptingCorlibImage();
ScriptingThreadPtr GetCurrentScriptingThread();
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain);
void DetachScriptingThread(ScriptingThreadPtr thread);
/// Counted attachment of foreign threads through a table of 4 entries: the calling thread's
/// identity, or null when 4 other threads hold the entries. A thread refused an entry is
/// still registered with the collector (until it ends), so it never runs unregistered.
const void* AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
bool DetachCurrentThreadFromScripting();

// --- classes, methods, fields and types ----------------------------------------------------------
/// A class's own fields or methods, in runtime order.
struct ScriptingFieldList {
  std::vector<ScriptingFieldPtr> fields;
  void Destroy() { std::vector<ScriptingFieldPtr>().swap(fields); }
};
struct ScriptingMethodList {
  std::vector<ScriptingMethodPtr> methods;
};

/// Operations on managed classes (the object model's opaque name for a class record).
struct ScriptingClass {
  static const char* GetName(ScriptingClassPtr klass);
  static const char* GetNamespace(ScriptingClassPtr klass);
  static ScriptingClassPtr GetParent(ScriptingClassPtr klass);
  static ScriptingClassPtr GetDeclaringType(ScriptingClassPtr klass);
  static ScriptingImagePtr GetImage(ScriptingClassPtr klass);
  static const char* GetImageName(ScriptingClassPtr klass);
  static ScriptingTypePtr GetType(ScriptingClassPtr klass);
  static ScriptingTypeObjectPtr GetTypeObject(ScriptingClassPtr klass);
  /// Derives from or implements (interfaces included).
  static bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
  /// Is the base or derives from it (no interfaces).
  static bool HasParent(ScriptingClassPtr klass, ScriptingClassPtr base);
  static bool IsEnum(ScriptingClassPtr klass);
  static bool IsValueType(ScriptingClassPtr klass);
  static bool IsAbstract(ScriptingClassPtr klass);
  /// True for interfaces and for generic parameters.
  static bool IsInterface(ScriptingClassPtr klass);
  static bool IsGenericDefinition(ScriptingClassPtr klass);
  static bool IsInflated(ScriptingClassPtr klass);
  static bool IsGeneric(ScriptingClassPtr klass);
  static uint32_t GetFlags(ScriptingClassPtr klass);
  /// Instance size, header included.
  static int32_t GetInstanceSize(ScriptingClassPtr klass);
  /// Underlying class of an enum, element class of an array, null otherwise.
  static ScriptingClassPtr GetElementType(ScriptingClassPtr klass);
  static ScriptingClassPtr GetArrayElementType(ScriptingClassPtr klass);
  static int32_t GetArrayElementSize(ScriptingClassPtr klass);
  static int32_t GetElementSize(ScriptingClassPtr klass);
  static ScriptingClassPtr GetArrayClass(ScriptingClassPtr elementClass, int dimensions);
  static bool HasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
  static ScriptingFieldPtr FindField(ScriptingClassPtr klass, const char* name);
  /// True for the base library's "List`1".
  static bool IsGenericList(ScriptingClassPtr klass);
  /// The element array of a generic list (its second field in runtime order); null for
  /// other classes.
  static ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
  static ScriptingMethodPtr FindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int flags);
  static void GetFields(ScriptingClassPtr klass, ScriptingFieldList& list);
  static void GetMethods(ScriptingClassPtr klass, ScriptingMethodList& list);
  /// The nearest class of the hierarchy that declares a matching method wins; within a class
  /// the runtime's method order. Parameter count -1 accepts any; open generic methods are
  /// skipped.
  static ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount,
                                                int flags);
  static ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int parameterCount);
  static ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* name, int flags);
  /// Walks to the base classes while the class is a generic definition and not the stop class.
  static ScriptingClassPtr SkipGenericDefinitions(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
};

namespace ScriptingMethod {
const char* GetName(ScriptingMethodPtr method);
ScriptingClassPtr GetClass(ScriptingMethodPtr method);
ScriptingTypePtr GetReturnType(ScriptingMethodPtr method);
int GetParameterCount(ScriptingMethodPtr method);
ScriptingTypePtr GetParameterType(ScriptingMethodPtr method, int index);
bool IsInstance(ScriptingMethodPtr method);
bool HasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
}  // namespace ScriptingMethod

namespace ScriptingField {
const char* GetName(ScriptingFieldPtr field);
int32_t GetAttributeFlags(ScriptingFieldPtr field);
ScriptingClassPtr GetParentClass(ScriptingFieldPtr field);
/// Byte offset inside an object, counting the 16-byte header.
int32_t GetOffset(ScriptingFieldPtr field);
ScriptingTypePtr GetType(ScriptingFieldPtr field);
bool HasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
}  // namespace ScriptingField

namespace ScriptingType {
/// The ECMA-335 element-type code.
int GetKind(ScriptingTypePtr type);
ScriptingClassPtr GetClass(ScriptingTypePtr type);
ScriptingClassPtr GetClassOrElementClass(ScriptingTypePtr type);
/// The full type name, newly allocated (free with FreeScriptingTypeName).
char* GetName(ScriptingTypePtr type);
}  // namespace ScriptingType
void FreeScriptingTypeName(char* name);

/// A managed System.Type object (the object model's opaque name for one).
struct ScriptingTypeObject : ManagedObject {
  static ScriptingClassPtr GetClass(ScriptingTypeObjectPtr type);
};

/// True when the low 4 bits of the field flags equal 6 (public).
inline bool IsPublicFieldAccess(int32_t flags) { return (flags & 0xf) == 6; }

/// "Unsupported enum type '%s' used for field '%s' in class '%s'".
std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field);
