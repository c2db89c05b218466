#pragma once
// The shape every internal call follows: a receiver that is an engine object becomes its
// native object (a null or destroyed one raises System.NullReferenceException with an empty
// message), optional engine-object arguments become pointers, engine objects go back as their
// wrappers; tag names from managed code become tag numbers. Also installs what the component
// rules ask of the scripting host. Main thread.
//
// The body takes its receiver with NativeReceiver<T> and object arguments with
// NativeObjectFromScripting, returns wrappers with ScriptingWrapperOf, and a call with more than
// one result hands them back through out/ref parameters (the component fast path's
// GetComponentFastPath(System.Type,VeltoEngine.Component&)).

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

/// The load-complete mode of an engine object a script creates (a mesh, a texture, a script).
constexpr int32_t kCreatedFromScript = 4;

/// The native object of a wrapper; raises the missing-object exception for a null wrapper or
/// one whose native object is gone.
Object* NativeObjectFromScripting(ScriptingObjectPtr wrapper);
/// The same, as the receiver's native class (the managed class decides it).
template <class T>
T& NativeReceiver(ScriptingObjectPtr wrapper) {
  return *static_cast<T*>(NativeObjectFromScripting(wrapper));
}
/// The native object of an optional argument, null for a null or destroyed one.
Object* OptionalNativeObject(ScriptingObjectPtr wrapper);
/// The wrapper of a native object; null stays null.
ScriptingObjectPtr ScriptingWrapperOf(Object* object);

/// A tag name from managed code as its number: a null name raises NullReferenceException
/// "Tag: tag name is null.", an undefined one VeltoException "Tag: %s is not defined.".
int32_t ScriptingTagNameToTag(ScriptingStringPtr name);

/// Installs (and removes) the scripting host's answers to the component rules.
void InstallComponentRuleQueries();
void UninstallComponentRuleQueries();
