#pragma once
// VeltoEngine.Object, the managed base of every engine-object wrapper, and the few engine
// classes the scripting host itself calls (exception type, stack-trace utilities and the
// unhandled-exception catcher).

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace VeltoEngine {

/// The wrapper of an engine object: its first fields are the native object's instance id
/// and the cached native pointer (null once the native object is gone).
struct Object : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Object);
  int32_t m_InstanceID;
  void* m_CachedPtr;

  int32_t GetInstanceID() { return m_InstanceID; }
  /// Whether the native object behind a wrapper still exists (managed "obj != null").
  static bool IsNativeObjectAlive(Object* object) { return object && object->m_CachedPtr; }
};
static_assert(sizeof(Object) == 32, "instance id at 16, native pointer at 24");

/// VeltoEngine.VeltoException: the exception type of engine errors.
struct VeltoException : System::SystemException {
  VELTO_MANAGED_CLASS_BODY(VeltoException);
};

/// VeltoEngine.StackTraceUtility: the managed side of exception and log stack traces.
struct StackTraceUtility : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(StackTraceUtility);
  static inline ManagedString* s_ProjectFolder = nullptr;

  /// The managed stack of the current call, innermost first, without this method.
  static ManagedString* ExtractStackTrace();
  /// With strip, lines of the stack-trace machinery are removed; the project folder prefix
  /// is removed from every line.
  static ManagedString* PostprocessStacktrace(ManagedString* stackTrace, bool strip);
  /// "Class: message" (empty when the exception has no message) and the stack traces of the
  /// exception and its inner exceptions.
  static void ExtractStringFromExceptionInternal(ManagedObject* exception, ManagedString*& message,
                                                 ManagedString*& stackTrace);
  static void SetProjectFolder(ManagedString* folder) { s_ProjectFolder = folder; }
};

/// VeltoEngine.UnhandledExceptionHandler: logs exceptions that reach the domain's
/// unhandled-exception event.
struct UnhandledExceptionHandler : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(UnhandledExceptionHandler);
  static void RegisterUECatcher();
  static void HandleUnhandledException(ManagedObject* sender, System::UnhandledExceptionEventArgs* args);
};

}  // namespace VeltoEngine
