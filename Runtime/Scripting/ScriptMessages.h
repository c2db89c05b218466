#pragma once
// Scripts addressing scripts by method name: SendMessage to the behaviours of one game object,
// SendMessageUpwards to it and its ancestors, BroadcastMessage to it and its descendants, and
// Invoke / InvokeRepeating of a behaviour's own method later (delayed calls keyed by the
// behaviour). A (class, name) pair is resolved once and its method reused. Main thread only.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameBehaviour;
class GameObject;
class Object;

/// Calls the named method, with the argument, on each script behaviour of an active game
/// object; stops when a receiver destroyed the object. Whether any receiver ran.
bool SendMessageToBehaviours(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
/// The message options are accepted and have no effect in this build.
bool SendMessageFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int32_t options);
bool SendMessageUpwardsFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument,
                                     int32_t options);
bool BroadcastMessageFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument,
                                   int32_t options);
/// The game object of an instance id (loaded when needed), or null.
GameObject* GameObjectForInstanceID(int32_t instanceID);

/// The instance method of that name of the class or its bases, resolved once per pair.
ScriptingMethodPtr FindCachedInstanceMethod(ScriptingClassPtr klass, const char* name);

/// Schedules the named parameterless method; a repeat rate that is negative or positive but
/// at most 0.00001 raises VeltoEngine.VeltoException (0 is a one-shot call).
void InvokeDelayedFromScripting(GameBehaviour& behaviour, const char* name, float delay, float repeatRate);
void CancelInvokeFromScripting(GameBehaviour& behaviour, const char* name);
void CancelAllInvokesFromScripting(GameBehaviour& behaviour);
bool IsInvokingFromScripting(GameBehaviour& behaviour, const char* name);
bool IsInvokingAnyFromScripting(GameBehaviour& behaviour);
/// The delayed invoke's body: the named method when the behaviour still has its instance.
void InvokeNamedMethodCallback(Object* behaviour, void* name);
