// Clip events reaching scripts: every script of the animated object with the method is called
// once, with the argument its one parameter takes; methods of other shapes are refused with one
// error per event and script; inactive objects receive nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/Animation/Events/EventHandlers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

VELTO_SCRIPTING_TEST_RUNTIME("Assembly-CSharp.dll");

namespace {
std::vector<std::string> g_Calls;
}  // namespace

namespace AnimationTestScripts {
void EventProbe::Step() { g_Calls.push_back("Step"); }
void EventProbe::TakeFloat(float value) { g_Calls.push_back("TakeFloat " + std::to_string(value)); }
void EventProbe::TakeInt(int32_t value) { g_Calls.push_back("TakeInt " + std::to_string(value)); }
void EventProbe::TakeText(ManagedString* text) { g_Calls.push_back("TakeText " + ScriptingStringToUTF8(text)); }
void EventProbe::TakeTwo(int32_t, int32_t) { g_Calls.push_back("TakeTwo"); }
}  // namespace AnimationTestScripts

namespace {

using Calls = std::vector<std::string>;

class AnimationEventDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Calls.clear();
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
  }
  void TearDown() override {
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfClass(kGameObjectClassID, objects, false);
    for (Object* object : objects) DestroyObjectChecked(object, 0);
    objects.clear();
    FindObjectsOfClass(0, objects, false);
    for (Object* object : objects) DestroyObject(object);
    CleanupObjectModel();
  }
  /// An object with `scripts` probes and an Animation component.
  Animation* MakeAnimated(int scripts) {
    GameObject* object = MakeGameObjectWithComponents("Hero", "Transform", nullptr);
    for (int i = 0; i < scripts; ++i)
      AddComponentByClass(*object, kGameBehaviourClassID,
                          reinterpret_cast<ScriptingClass*>(ClassOf<AnimationTestScripts::EventProbe>()), nullptr);
    auto* a = static_cast<Animation*>(AddComponentByClass(*object, Animation::kClassID, nullptr, nullptr));
    return a;
  }
  static AnimationEvent Event(const char* function) {
    AnimationEvent event;
    event.functionName = function;
    event.floatParameter = 2.5f;
    event.intParameter = 7;
    event.stringParameter = "seven";
    return event;
  }
};

TEST_F(AnimationEventDispatch, TheParameterTypeChoosesTheArgument) {
  Animation* animation = MakeAnimated(1);
  ASSERT_EQ(animation->GetGameObject().GetComponentCount(), 3);
  for (const char* function : {"TakeFloat", "TakeInt", "TakeText", "Step", "Missing"}) {
    AnimationEvent event = Event(function);
    EXPECT_TRUE(FireAnimationEvent(event, animation, nullptr, nullptr, nullptr));
    EXPECT_EQ(event.stateSender, nullptr);
  }
  EXPECT_EQ(g_Calls, (Calls{"TakeFloat 2.500000", "TakeInt 7", "TakeText seven", "Step"}));
}

TEST_F(AnimationEventDispatch, EveryScriptIsCalledAndTwoParametersLogOncePerEventAndScript) {
  Animation* animation = MakeAnimated(2);
  AnimationEvent step = Event("Step");
  FireAnimationEvent(step, animation, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_Calls, (Calls{"Step", "Step"}));
  LogCapture log;
  AnimationEvent two = Event("TakeTwo");
  FireAnimationEvent(two, animation, nullptr, nullptr, nullptr);
  EXPECT_EQ(log.Count("Failed to call AnimationEvent TakeTwo of class AnimationTestScripts.EventProbe.\nThe function "
                      "must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
                      "Object and AnimationEvent."),
            2u);
  EXPECT_EQ(g_Calls.size(), 2u);
}

TEST_F(AnimationEventDispatch, InactiveObjectsReceiveNothing) {
  Animation* animation = MakeAnimated(1);
  animation->GetGameObject().SetActive(false);
  AnimationEvent step = Event("Step");
  EXPECT_FALSE(FireAnimationEvent(step, animation, nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_Calls.empty());
}

}  // namespace
