#pragma once
// Managed wrappers of engine objects. Every engine object that scripts can see has at most one
// wrapper, a VeltoEngine.Object (or subclass) whose instance id and native pointer point back
// at it; the object keeps the wrapper alive through a strong handle (Object.h). Wrappers are
// made on first use, of the managed class mapped to the object's class id or the nearest mapped
// base; the wrapper is bound under the object lock and reads as destroyed once the object goes
// (the hooks the runtime start installs in the object model).

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

/// The object's wrapper: the cached one, else a new one bound to it. Null for null, for a
/// script behaviour (its managed object comes with its script instance) and when no managed
/// class is mapped to the object's class or any of its bases.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
/// Under the object lock: the wrapper the object got meanwhile (the new one is dropped), else
/// the new wrapper pointed at the object and cached by it. Any thread.
ScriptingObjectPtr BindScriptingWrapper(ScriptingObjectPtr wrapper, Object& object);
/// The wrapper of the object with this instance id (loaded on demand); null for 0 or when
/// there is no such object.
ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID);
/// The wrapper for a reference that managed-object transfers read. Without the loading-thread
/// option (kTransferLoadingThread) ScriptingWrapperForInstanceID. With it: null for 0; a live
/// object found under the object lock gets its wrapper bound while it is known to live (the
/// wrapper itself is made outside the lock); otherwise the persistent manager finds or loads
/// the object on this thread. Null when there is no object.
ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t options);

/// Lets the object model keep wrappers alive and tell them when their object goes. The
/// scripting runtime installs them when it starts and removes them when it stops.
void InstallScriptingObjectHooks();
void UninstallScriptingObjectHooks();
