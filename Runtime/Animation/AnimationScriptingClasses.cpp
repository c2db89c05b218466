/*
 * Caches two managed class pointers at the first request and registers, once, a callback that
 * empties the cache so that the next request looks them up again.
 */
#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Scripting/ScriptingLookup.h"

namespace {
AnimationScriptingClasses s_Classes;
bool s_LookedUp = false;
bool s_CallbacksRegistered = false;
}  // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses() {
  if (!s_CallbacksRegistered) {
    s_CallbacksRegistered = true;
    RegisterModuleScriptingClassCallbacks(
        +[] {},
        +[] {
          s_Classes = AnimationScriptingClasses{};
          s_LookedUp = false;
        });
  }
  if (!s_LookedUp) {
    // Set before the lookup, so a class that is missing is not searched for again on each call.
    s_LookedUp = true;
    s_Classes.animationEvent = FindScriptingClassOrError("VeltoEngine.dll", "VeltoEngine", "AnimationEvent");
    s_Classes.animationState = FindScriptingClass("VeltoEngine.dll", "VeltoEngine", "AnimationState");
  }
  return s_Classes;
}
