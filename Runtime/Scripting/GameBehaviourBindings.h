/*
 * Declares the entry points by which managed code reads and sets behaviour state and drives
 * delayed invokes and coroutines. The managed wrapper comes in as self and is resolved to its
 * native object on each call, so nothing is kept between calls. Names arrive as managed strings
 * and are converted to UTF-8 for the length of the call. Bad coroutine arguments are reported by
 * raising managed exceptions, not by return values.
 */
#pragma once
// The native functions of the internal calls of VeltoEngine.Behaviour, GameBehaviour and
// Coroutine. They are registered beside the managed classes that declare them
// (Managed/Engine/GameBehaviour.cpp), where the declared types check them.

#include "Runtime/Scripting/ScriptingTypes.h"

namespace GameBehaviourBindings {
bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);
bool Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self);
void GameBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self);
bool GameBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self);
void GameBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time);
void GameBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float rate);
void GameBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name);
bool GameBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr GameBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
// The name must not be null; value may be, and is handed on unchecked.
ScriptingObjectPtr GameBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                       ScriptingObjectPtr value);
void GameBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name);
void GameBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
// The handle must be non-null and still yield a native record, else a null reference is raised.
void GameBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr handle);
void GameBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self);
bool GameBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self);
void GameBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value);
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self);
}  // namespace GameBehaviourBindings
