// Internal calls of VeltoEngine.Behaviour, VeltoEngine.GameBehaviour and VeltoEngine.Coroutine:
// the enabled state, delayed invokes and coroutines of script behaviours (registered with the
// managed classes that declare them, Managed/Engine/GameBehaviour.cpp).
#include <string>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/GameBehaviourBindings.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

Behaviour& BehaviourReceiver(ScriptingObjectPtr self) { return NativeReceiver<Behaviour>(self); }
GameBehaviour& GameBehaviourReceiver(ScriptingObjectPtr self) { return NativeReceiver<GameBehaviour>(self); }

/// The receiver of the coroutine calls: a live script behaviour, else ArgumentException.
GameBehaviour& CoroutineReceiver(ScriptingObjectPtr self, const char* refusal) {
  Object* native = NativeObjectFromScripting(self);
  // The instance ID is tested first, so an object with ID 0 is refused whatever its class. The
  // raise has to leave the function: the cast below is unchecked, and falling through would treat
  // an object of another class as a GameBehaviour.
  if (native->GetInstanceID() == 0 || !native->IsDerivedFromClassID(kGameBehaviourClassID))
    RaiseArgumentException("%s", refusal);
  return *static_cast<GameBehaviour*>(native);
}

// The result owns its characters. Callers pass c_str() of the temporary, which lives until the end
// of the full call expression, so a callee that needs the name afterwards has to copy it.
std::string Text(ScriptingStringPtr text) { return ScriptingStringToUTF8(text); }

}  // namespace

namespace GameBehaviourBindings {

bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self) { return BehaviourReceiver(self).GetEnabled(); }
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value) {
  BehaviourReceiver(self).SetEnabled(value);
}
bool Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self) {
  // Reads whether the behaviour has joined its managers, not the enabled flag, so it can be false
  // while PropEnabled is true.
  return BehaviourReceiver(self).IsAddedToManager();
}

void GameBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self) {
  CancelAllInvokesFromScripting(GameBehaviourReceiver(self));
}
bool GameBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self) {
  return IsInvokingAnyFromScripting(GameBehaviourReceiver(self));
}
void GameBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time) {
  GameBehaviour& behaviour = GameBehaviourReceiver(self);
  // Shares its path with InvokeRepeating and differs only in the last argument: a time of 2 goes
  // on as 2 and 0, while InvokeRepeating with time 2 and rate 0.5 passes 2 and 0.5.
  InvokeDelayedFromScripting(behaviour, Text(name).c_str(), time, 0.0f);
}
void GameBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float rate) {
  GameBehaviour& behaviour = GameBehaviourReceiver(self);
  InvokeDelayedFromScripting(behaviour, Text(name).c_str(), time, rate);
}
void GameBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name) {
  CancelInvokeFromScripting(GameBehaviourReceiver(self), Text(name).c_str());
}
bool GameBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name) {
  return IsInvokingFromScripting(GameBehaviourReceiver(self), Text(name).c_str());
}
ScriptingObjectPtr GameBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine) {
  // Checked before the receiver, so a null routine raises the null reference even when the
  // receiver would be refused too.
  RaiseNullReferenceIfNull(routine);
  return CoroutineReceiver(self, "Coroutines can only be started from a GameBehaviour")
      .StartCoroutineFromEnumerator(routine);
}
ScriptingObjectPtr GameBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                       ScriptingObjectPtr value) {
  // The check takes an object pointer, hence the cast. Only a null name is refused here: an empty
  // one goes on to StartCoroutineByName, and a null value is passed through.
  RaiseNullReferenceIfNull(reinterpret_cast<ScriptingObjectPtr>(name));
  GameBehaviour& behaviour = CoroutineReceiver(self, "Coroutines can only be started from a GameBehaviour");
  return behaviour.StartCoroutineByName(Text(name).c_str(), value);
}
void GameBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name) {
  GameBehaviourReceiver(self).StopCoroutineByName(Text(name).c_str());
}
void GameBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine) {
  RaiseNullReferenceIfNull(routine);
  CoroutineReceiver(self, "Coroutines can only be stopped on a GameBehaviour").StopCoroutineByEnumerator(routine);
}
void GameBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr handle) {
  // Two different nulls are caught: the managed handle itself here, then a handle that yields no
  // native record below. Both come before the receiver check, so StopCoroutineByHandle never gets
  // a null record.
  Coroutine* coroutine = CoroutineFromManagedHandle(RaiseNullReferenceIfNull(handle));
  if (!coroutine) RaiseNullReferenceException("(null)");
  CoroutineReceiver(self, "Coroutines can only be stopped on a GameBehaviour").StopCoroutineByHandle(coroutine);
}
void GameBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self) {
  GameBehaviourReceiver(self).StopAllCoroutines();
}
bool GameBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self) {
  return GameBehaviourReceiver(self).GetUseGUILayout();
}
void GameBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value) {
  GameBehaviourReceiver(self).SetUseGUILayout(value);
}
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self) {
  // Self is the managed Coroutine here, not a behaviour: the native record comes straight from the
  // handle and goes to a static function, so no GameBehaviour has to be resolved.
  Coroutine::ReleaseFromManaged(CoroutineFromManagedHandle(self));
}

}  // namespace GameBehaviourBindings
