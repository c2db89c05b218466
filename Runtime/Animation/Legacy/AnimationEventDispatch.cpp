/*
 * Delivers clip events to the scripts on a game object, calling the method named by the event on
 * each script component that has one. The method's single parameter, if any, decides which of the
 * event's values is passed. The sender pointers are lent to the event just before the argument is
 * built and cleared after the call, because a managed event object copies its source from them.
 * Playback over a time span works on copies of the clip's events and sends each one through the
 * same path as a legacy state's event.
 */
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"

#include <cstring>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

// A null on either side counts as unrelated, so callers may pass classes that were not found.
bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base) {
  return klass && base && (klass == base || ScriptingClass::IsSubclassOf(klass, base));
}

// The managed object of a referenced engine object and its managed class: a script's instance
// and class, else the wrapper and the class bound to the object's class id; null when the
// reference does not resolve.
ScriptingObjectPtr ReferencedManagedObject(int32_t instanceID, ScriptingClassPtr* klass) {
  // On this early return klass is left untouched, so a caller that reads it must initialise it.
  Object* referenced = InstanceIDToObjectIfLive(instanceID);
  if (!referenced) return nullptr;
  if (Object* script = ResolveScriptReference(instanceID)) {
    auto* behaviour = static_cast<GameBehaviour*>(script);
    if (klass) *klass = behaviour->GetScriptClass();
    return behaviour->GetInstance();
  }
  if (klass) *klass = GetScriptingClassForClassID(referenced->GetClassID());
  return GetOrCreateScriptingWrapper(referenced);
}

// Adds the argument the method's one parameter takes; false when no rule fits.
bool AddEventArgument(const AnimationEvent& event, ScriptingClassPtr parameter, ScriptingArguments& arguments) {
  // Exact matches come first, then engine objects, then enums. The result also tells the caller
  // whether the method can be called at all.
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  if (parameter == common.floatClass) return arguments.AddFloat(event.floatParameter);
  if (parameter == common.int32) return arguments.AddInt(event.intParameter);
  if (parameter == common.string) return arguments.AddString(event.stringParameter.c_str());
  ScriptingClassPtr eventClass = GetAnimationScriptingClasses().animationEvent;
  if (parameter && parameter == eventClass) return arguments.AddObject(CreateManagedAnimationEvent(event));
  if (DerivesFrom(parameter, FindEngineScriptingClass("Object"))) {
    // A reference that does not resolve is passed as null, so the handler still runs.
    if (!InstanceIDToObjectIfLive(event.objectReferenceParameter)) return arguments.AddObject(nullptr);
    ScriptingClassPtr klass = nullptr;
    ScriptingObjectPtr wrapper = ReferencedManagedObject(event.objectReferenceParameter, &klass);
    // A live object of an unrelated class is not passed as null: it falls through, and the caller
    // logs an error instead of calling the method.
    if (DerivesFrom(klass, parameter)) return arguments.AddObject(wrapper);
  }
  if (parameter && ScriptingClass::IsEnum(parameter)) return arguments.AddEnum(event.intParameter);
  return false;
}

}  // namespace

// Everything is zeroed first, so the state and clip records read as empty when the event has no
// such sender.
void BuildManagedAnimationEventData(const AnimationEvent& event, ManagedAnimationEventData& out) {
  std::memset(&out, 0, sizeof(out));
  out.time = event.time;
  out.functionName = CreateScriptingStringFromUTF8(event.functionName.c_str(), event.functionName.size());
  out.stringParameter = CreateScriptingStringFromUTF8(event.stringParameter.c_str(), event.stringParameter.size());
  out.objectReferenceParameter = ReferencedManagedObject(event.objectReferenceParameter, nullptr);
  out.floatParameter = event.floatParameter;
  out.intParameter = event.intParameter;
  out.messageOptions = event.messageOptions;
  // A legacy state takes precedence over animator data. Clip info alone decides the animator case;
  // state info without it still gives no source.
  out.source =
      event.stateSender ? kEventSourceLegacy : (event.animatorClipInfo ? kEventSourceAnimator : kEventSourceNone);
  if (event.stateSender) out.stateSender = event.stateSender->GetScriptingObject();
  // Copies a fixed number of bytes from an untyped pointer, so the caller must pass a record of at
  // least that size.
  if (event.animatorStateInfo) std::memcpy(out.animatorStateInfo, event.animatorStateInfo, kAnimatorStateInfoSize);
  if (event.animatorClipInfo) {
    out.animatorClipInfo = *static_cast<const AnimatorClipInfoRecord*>(event.animatorClipInfo);
    // A clip that no longer exists is reported as id 0.
    if (!InstanceIDToObjectIfLive(out.animatorClipInfo.clipInstanceID)) out.animatorClipInfo.clipInstanceID = 0;
  }
}

ScriptingObjectPtr CreateManagedAnimationEvent(const AnimationEvent& event) {
  ScriptingClassPtr klass = GetAnimationScriptingClasses().animationEvent;
  if (!klass) return nullptr;
  // The record is built first: its texts and objects are made before the event object exists.
  ManagedAnimationEventData data;
  BuildManagedAnimationEventData(event, data);
  // The record is copied as raw bytes right behind the object header, so its layout has to match
  // the managed class field for field.
  ScriptingObjectPtr object = ScriptingObject::New(klass);
  if (object)
    std::memcpy(reinterpret_cast<char*>(object) + kManagedObjectHeaderSize, &data, kManagedAnimationEventDataSize);
  return object;
}

// Callers cast the result straight to GameBehaviour, relying on the class check made here.
Object* ResolveScriptReference(int32_t instanceID) {
  Object* object = InstanceIDToObjectIfLive(instanceID);
  return object && object->IsDerivedFromClassID(kGameBehaviourClassID) ? object : nullptr;
}

// True means that the game object was present and active, not that a handler ran; scripts without
// the method are skipped silently.
bool FireAnimationEvent(AnimationEvent& event, Object* component, AnimationState* state, const void* animatorStateInfo,
                        const void* animatorClipInfo) {
  auto* owner = dynamic_cast<Component*>(component);
  GameObject* gameObject = owner ? owner->GetGameObjectPtr() : nullptr;
  if (!gameObject || !gameObject->IsActive()) return false;
  // Kept because a handler may destroy the game object, after which the pointer can no longer be
  // asked for its id.
  const int32_t gameObjectID = gameObject->GetInstanceID();
  // Handlers may add or remove components: the count is read again at every step.
  for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i) {
    if (gameObject->GetComponentClassIDAtIndex(i) != kGameBehaviourClassID) continue;
    auto& behaviour = static_cast<GameBehaviour&>(gameObject->GetComponentAtIndex(i));
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (!instance) continue;
    ScriptingMethodPtr method = FindCachedInstanceMethod(behaviour.GetScriptClass(), event.functionName.c_str());
    if (!method) continue;
    ScriptingInvocation invocation(method);
    invocation.targetObject = instance;
    invocation.instanceIDForException = behaviour.GetInstanceID();
    // Set before the argument is built: for an AnimationEvent parameter, AddEventArgument copies
    // these into the managed object.
    event.stateSender = state;
    event.animatorStateInfo = animatorStateInfo;
    event.animatorClipInfo = animatorClipInfo;
    const int parameters = ScriptingMethod::GetParameterCount(method);
    // A method without parameters is called with no argument. With two or more, callable stays
    // false and the error below is logged.
    bool callable = parameters == 0;
    if (parameters == 1) {
      ScriptingClassPtr parameter = ScriptingType::GetClass(ScriptingMethod::GetParameterType(method, 0));
      callable = AddEventArgument(event, parameter, invocation.arguments);
    }
    if (callable) {
      // The earlier setting is restored rather than cleared, so an event fired from within another
      // handler does not lift the outer ban.
      const bool forbidden = IsDestroyImmediateForbidden();
      SetDestroyImmediateForbidden(true);
      invocation.InvokeDiscardException();
      SetDestroyImmediateForbidden(forbidden);
    } else {
      ErrorStringObject(
          FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                       "parameters and the parameter can only be: string, float, int, enum, Object and "
                       "AnimationEvent.",
                       event.functionName.c_str(), behaviour.GetScriptClassName().c_str()),
          behaviour.GetInstanceID());
    }
    // The pointers are valid only for this call, so the event must not keep them.
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    // Looks the object up by id, and leaves before the loop condition would read a destroyed game
    // object.
    if (!InstanceIDToObjectIfLive(gameObjectID)) break;
  }
  return true;
}

// With no animator records, a managed event built on this path reports the legacy state as its
// source.
bool FireAnimationEventForState(AnimationEvent& event, Object* component, AnimationState* state) {
  return FireAnimationEvent(event, component, state, nullptr, nullptr);
}

void FireAnimationEvents(AnimationClip& clip, Object* component, const void* animatorStateInfo,
                         const void* animatorClipInfo, bool backward, float from, float to) {
  // Copies: handlers may change the clip's events.
  const dynamic_array<AnimationEvent> events(clip.GetEvents());
  // Parallel to the copied events, so an index reported for a time also selects its event.
  dynamic_array<float> times(kMemTempAlloc);
  times.reserve(events.size());
  for (const AnimationEvent& e : events) times.push_back(e.time);
  CollectAnimationEventRange(times.data(), int32_t(times.size()), backward, from, to, [&](int32_t i) {
    // A second copy for each firing, since FireAnimationEvent writes the sender pointers into the
    // event it is given. The null state makes clip info, when present, mark the source as the
    // animator.
    AnimationEvent event = events[size_t(i)];
    FireAnimationEvent(event, component, nullptr, animatorStateInfo, animatorClipInfo);
  });
}
