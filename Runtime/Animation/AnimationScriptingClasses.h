#pragma once
// The managed classes the animation module looks up once ("VeltoEngine.dll"): the event record
// handed to event methods that take one (required: a missing class is logged) and the managed
// state (optional). Looked up on first use and forgotten when the managed class tables are torn
// down. Main thread only.
//
// The managed classes are looked up once (AnimationEvent, AnimationState) and forgotten when the
// managed class tables are torn down.

#include "Runtime/Scripting/ScriptingTypes.h"

struct AnimationScriptingClasses {
  ScriptingClassPtr animationEvent = nullptr;
  ScriptingClassPtr animationState = nullptr;
};

const AnimationScriptingClasses& GetAnimationScriptingClasses();
