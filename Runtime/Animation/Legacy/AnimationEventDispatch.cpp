#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"

#include "Runtime/Animation/Legacy/AnimationClip.h"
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

bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base) {
  return klass && base && (klass == base || ScriptingClass::IsSubclassOf(klass, base));
}

// Adds the argument the method's one parameter takes; false when no rule fits.
bool AddEventArgument(const AnimationEvent& event, ScriptingClassPtr parameter, ScriptingArguments& arguments) {
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  if (parameter == common.floatClass) return arguments.AddFloat(event.floatParameter);
  if (parameter == common.int32) return arguments.AddInt(event.intParameter);
  if (parameter == common.string) return arguments.AddString(event.stringParameter.c_str());
  if (DerivesFrom(parameter, FindEngineScriptingClass("Object"))) {
    Object* referenced = InstanceIDToObjectIfLive(event.objectReferenceParameter);
    if (!referenced) return arguments.AddObject(nullptr);
    ScriptingObjectPtr wrapper = nullptr;
    ScriptingClassPtr klass = nullptr;
    if (Object* script = ResolveScriptReference(event.objectReferenceParameter)) {
      auto* behaviour = static_cast<GameBehaviour*>(script);
      klass = behaviour->GetScriptClass();
      wrapper = behaviour->GetInstance();
    } else {
      klass = GetScriptingClassForClassID(referenced->GetClassID());
      wrapper = GetOrCreateScriptingWrapper(referenced);
    }
    if (DerivesFrom(klass, parameter)) return arguments.AddObject(wrapper);
  }
  if (parameter && ScriptingClass::IsEnum(parameter)) return arguments.AddEnum(event.intParameter);
  return false;
}

}  // namespace

Object* ResolveScriptReference(int32_t instanceID) {
  Object* object = InstanceIDToObjectIfLive(instanceID);
  return object && object->IsDerivedFromClassID(kGameBehaviourClassID) ? object : nullptr;
}

bool FireAnimationEvent(AnimationEvent& event, Object* component, AnimationState* state, const void* animatorStateInfo,
                        const void* animatorClipInfo) {
  auto* owner = dynamic_cast<Component*>(component);
  GameObject* gameObject = owner ? owner->GetGameObjectPtr() : nullptr;
  if (!gameObject || !gameObject->IsActive()) return false;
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
    event.stateSender = state;
    event.animatorStateInfo = animatorStateInfo;
    event.animatorClipInfo = animatorClipInfo;
    const int parameters = ScriptingMethod::GetParameterCount(method);
    bool callable = parameters == 0;
    if (parameters == 1) {
      ScriptingClassPtr parameter = ScriptingType::GetClass(ScriptingMethod::GetParameterType(method, 0));
      callable = AddEventArgument(event, parameter, invocation.arguments);
    }
    if (callable) {
      const bool forbidden = IsDestroyImmediateForbidden();
      SetDestroyImmediateForbidden(true);
      invocation.InvokeDiscardException();
      SetDestroyImmediateForbidden(forbidden);
    } else {
      ErrorStringObject(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                               "parameters and the parameter can only be: string, float, int, enum, Object and "
                               "AnimationEvent.",
                               event.functionName.c_str(), behaviour.GetScriptClassName().c_str()),
                        behaviour.GetInstanceID());
    }
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    if (!InstanceIDToObjectIfLive(gameObjectID)) break;
  }
  return true;
}

bool FireAnimationEventForState(AnimationEvent& event, Object* component, AnimationState* state) {
  return FireAnimationEvent(event, component, state, nullptr, nullptr);
}

void FireAnimationEvents(AnimationClip& clip, Object* component, const void* animatorStateInfo,
                         const void* animatorClipInfo, bool backward, float from, float to) {
  // Copies: handlers may change the clip's events.
  const dynamic_array<AnimationEvent> events(clip.GetEvents());
  dynamic_array<float> times(kMemTempAlloc);
  times.reserve(events.size());
  for (const AnimationEvent& e : events) times.push_back(e.time);
  CollectAnimationEventRange(times.data(), int32_t(times.size()), backward, from, to, [&](int32_t i) {
    AnimationEvent event = events[size_t(i)];
    FireAnimationEvent(event, component, nullptr, animatorStateInfo, animatorClipInfo);
  });
}
