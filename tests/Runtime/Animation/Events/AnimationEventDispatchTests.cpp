// Clip events reaching scripts: every script of the animated object with the method is called
// once, with the argument its one parameter takes; methods of other shapes are refused with one
// error per event and script; inactive objects receive nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/Animation.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/Animation/Events/EventHandlers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

VELTO_SCRIPTING_TEST_RUNTIME("Assembly-CSharp.dll");

namespace {
// The handlers below append to this list and the tests compare it as a whole, so both the order
// and the number of calls are checked. SetUp empties it, as it outlives each test.
std::vector<std::string> g_Calls;
}  // namespace

namespace AnimationTestScripts {
void EventProbe::Step() { g_Calls.push_back("Step"); }
// The argument is recorded with the name, so a wrong choice of event field shows up. Floats print
// with six decimals, which is why the tests expect 2.500000.
void EventProbe::TakeFloat(float value) { g_Calls.push_back("TakeFloat " + std::to_string(value)); }
void EventProbe::TakeInt(int32_t value) { g_Calls.push_back("TakeInt " + std::to_string(value)); }
void EventProbe::TakeText(ManagedString* text) { g_Calls.push_back("TakeText " + ScriptingStringToUTF8(text)); }
// Present only to be refused: an entry from it would mean that a method with two parameters had
// been called.
void EventProbe::TakeTwo(int32_t, int32_t) { g_Calls.push_back("TakeTwo"); }
// Flattens the parts of the record the tests care about into one line, with the source as its
// number.
void EventProbe::TakeEvent(VeltoEngine::AnimationEvent* record) {
  std::string text = "TakeEvent " + ScriptingStringToUTF8(record->m_FunctionName) + " " +
                     ScriptingStringToUTF8(record->m_StringParameter) + " source " +
                     std::to_string(int(record->m_Source)) + " clip " +
                     std::to_string(record->m_AnimatorClipInfo.m_ClipInstanceID);
  // Added only when the event came from a state, so its absence in the expected text is a check
  // too.
  if (record->m_StateSender) text += " state " + ScriptingStringToUTF8(record->m_StateSender->get_name());
  g_Calls.push_back(text);
}
// Tells a call with a null reference apart from no call at all.
void EventProbe::TakeTransform(VeltoEngine::Transform* transform) {
  g_Calls.push_back(transform ? "TakeTransform some" : "TakeTransform none");
}
}  // namespace AnimationTestScripts

namespace {

using Calls = std::vector<std::string>;

class AnimationEventDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Calls.clear();
    // Makes the clip class known to the object model, as one test creates a clip by its class id.
    AddClassImplementation(MakeClassImplementation<AnimationClip>(nullptr, nullptr, nullptr));
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    // Maps the engine classes to their managed classes, so engine objects get wrappers.
    GetScriptingManager();
  }
  // Game objects go first, through the checked destroy. The list is then cleared and filled again,
  // since its pointers are dead by then, and whatever remains of any class is destroyed before the
  // model itself is shut down.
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
    // The probes share one class, so an event meant for each script has to reach every instance
    // and not just the first match.
    for (int i = 0; i < scripts; ++i)
      AddComponentByClass(*object, kGameBehaviourClassID,
                          reinterpret_cast<ScriptingClass*>(ClassOf<AnimationTestScripts::EventProbe>()), nullptr);
    auto* a = static_cast<Animation*>(AddComponentByClass(*object, Animation::kClassID, nullptr, nullptr));
    return a;
  }
  // Every argument field is filled at once with a different value, so what a handler receives
  // shows which field its parameter type picked.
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
  // Transform, one probe and the Animation. A probe that failed to attach would otherwise look
  // like an event that was not delivered.
  ASSERT_EQ(animation->GetGameObject().GetComponentCount(), 3);
  for (const char* function : {"TakeFloat", "TakeInt", "TakeText", "Step", "Missing"}) {
    AnimationEvent event = Event(function);
    // The call reports true even for "Missing", which no script implements; a missing method is
    // not a refusal.
    EXPECT_TRUE(FireAnimationEvent(event, animation, nullptr, nullptr, nullptr));
    EXPECT_EQ(event.stateSender, nullptr);
  }
  // "Missing" leaves no entry, and Step is called without an argument.
  EXPECT_EQ(g_Calls, (Calls{"TakeFloat 2.500000", "TakeInt 7", "TakeText seven", "Step"}));
}

TEST_F(AnimationEventDispatch, EveryScriptIsCalledAndTwoParametersLogOncePerEventAndScript) {
  Animation* animation = MakeAnimated(2);
  AnimationEvent step = Event("Step");
  FireAnimationEvent(step, animation, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_Calls, (Calls{"Step", "Step"}));
  // Capturing starts after the first event, so only messages caused by TakeTwo are counted.
  LogCapture log;
  AnimationEvent two = Event("TakeTwo");
  FireAnimationEvent(two, animation, nullptr, nullptr, nullptr);
  // Two probes and one event give two messages, one for each script.
  EXPECT_EQ(log.Count("Failed to call AnimationEvent TakeTwo of class AnimationTestScripts.EventProbe.\nThe function "
                      "must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
                      "Object and AnimationEvent."),
            2u);
  // Still the two Step entries from before, so TakeTwo was never entered.
  EXPECT_EQ(g_Calls.size(), 2u);
}

TEST_F(AnimationEventDispatch, InactiveObjectsReceiveNothing) {
  Animation* animation = MakeAnimated(1);
  animation->GetGameObject().SetActive(false);
  AnimationEvent step = Event("Step");
  // False here means the object takes no events at all, in contrast to the true returned for an
  // unknown method name.
  EXPECT_FALSE(FireAnimationEvent(step, animation, nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_Calls.empty());
}

TEST_F(AnimationEventDispatch, AnEventParameterGetsTheWholeRecordWithItsSource) {
  Animation* animation = MakeAnimated(1);
  AnimationState state;
  // The state needs only a name for this test, so it is set up without a clip.
  state.Init("Walk", nullptr, kWrapLoop, false, 0.0);
  AnimationEvent event = Event("TakeEvent");
  // Passing a state gives source 1 and a state name. There is no clip information in this call, so
  // the clip id prints as 0.
  FireAnimationEvent(event, animation, &state, nullptr, nullptr);
  // The animator's clip information names a live clip, then one that is gone (id 0).
  const uint8_t stateInfo[kAnimatorStateInfoSize] = {};
  // The component's own id serves as the clip id; it only has to belong to a living object.
  AnimatorClipInfoRecord live{animation->GetInstanceID(), 0.5f};
  FireAnimationEvent(event, animation, nullptr, stateInfo, &live);
  // No object has this id, so the record delivered to the script carries 0 instead of a stale id.
  AnimatorClipInfoRecord gone{-12345, 0.5f};
  FireAnimationEvent(event, animation, nullptr, stateInfo, &gone);
  EXPECT_EQ(g_Calls, (Calls{"TakeEvent TakeEvent seven source 1 clip 0 state Walk",
                            "TakeEvent TakeEvent seven source 2 clip " + std::to_string(animation->GetInstanceID()),
                            "TakeEvent TakeEvent seven source 2 clip 0"}));
}

TEST_F(AnimationEventDispatch, AnObjectParameterGetsTheReferenceOnlyWhenItsClassFits) {
  Animation* animation = MakeAnimated(1);
  AnimationEvent event = Event("TakeTransform");
  // The event stores the reference as an instance id, which is turned into an object when the
  // event fires.
  event.objectReferenceParameter = animation->GetGameObject().GetTransform()->GetInstanceID();
  FireAnimationEvent(event, animation, nullptr, nullptr, nullptr);
  // An id of 0 is a valid argument: the method is called and receives null.
  event.objectReferenceParameter = 0;
  FireAnimationEvent(event, animation, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_Calls, (Calls{"TakeTransform some", "TakeTransform none"}));
  LogCapture log;
  // A living object of the wrong class is refused with an error. It is not quietly passed on as
  // null, so the call count below stays at two.
  event.objectReferenceParameter = animation->GetInstanceID();  // an Animation is no Transform
  FireAnimationEvent(event, animation, nullptr, nullptr, nullptr);
  EXPECT_EQ(log.Count("Failed to call AnimationEvent TakeTransform of class AnimationTestScripts.EventProbe.\nThe "
                      "function must have either 0 or 1 parameters and the parameter can only be: string, float, "
                      "int, enum, Object and AnimationEvent."),
            1u);
  EXPECT_EQ(g_Calls.size(), 2u);
}

TEST_F(AnimationEventDispatch, TheManagedStateFollowsItsStateUntilTheStateEnds) {
  // On the heap, so the test can end the state while its managed object is still held.
  auto* state = new AnimationState;
  state->Init("Run", nullptr, kWrapLoop, false, 0.0);
  auto* managed = reinterpret_cast<VeltoEngine::AnimationState*>(state->GetScriptingObject());
  ASSERT_NE(managed, nullptr);
  // Scripts may compare states by reference, so asking again has to return the same managed
  // object.
  EXPECT_EQ(state->GetScriptingObject(), managed) << "made once";
  EXPECT_EQ(ScriptingStringToUTF8(managed->get_name()), "Run");
  managed->set_time(0.25f);
  managed->set_speed(2.0f);
  // The setter writes through to the native state. 0.25 has an exact binary form, so the widening
  // to double allows an exact comparison.
  EXPECT_EQ(state->GetTime(), 0.25);
  EXPECT_EQ(managed->get_speed(), 2.0f);
  EXPECT_EQ(managed->get_length(), 0.0f) << "no clip";
  // The managed object outlives the native state, but its link is cut. Later access raises a null
  // reference exception instead of reading freed memory.
  delete state;
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { managed->get_time(); }), "GetRef");
}

TEST_F(AnimationEventDispatch, TheComponentsCallsReachItsStates) {
  // No probes are needed, since this test calls the managed component directly and fires no
  // events.
  Animation* animation = MakeAnimated(0);
  auto* managed = reinterpret_cast<VeltoEngine::Animation*>(GetOrCreateScriptingWrapper(animation));
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(managed->GetStateCount(), 0);
  auto* clip = static_cast<AnimationClip*>(
      CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  clip->SetName("Idle");
  // Adding the clip and then making it the default must produce one state between them, as the
  // count below shows.
  animation->AddClip(clip);
  animation->SetClip(clip);
  EXPECT_EQ(managed->GetStateCount(), 1);
  // The two indices just outside the single valid one, 0.
  for (int32_t index : {-1, 1})
    EXPECT_EQ(RaisedManagedMessage<VeltoEngine::VeltoException>([&] { managed->GetStateAtIndex(index); }),
              "Animation State out of bounds!")
        << index;
  VeltoEngine::AnimationState* idle = managed->GetStateAtIndex(0);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(idle->get_name()), "Idle");
  EXPECT_FALSE(managed->get_isPlaying());
  // Plays the state of the default clip set above, which is why the query by the name "Idle" also
  // answers true.
  EXPECT_TRUE(managed->PlayDefault());
  EXPECT_TRUE(managed->IsPlaying(CreateScriptingString("Idle")));
  EXPECT_TRUE(managed->get_isPlaying());
  LogCapture log;
  // The call returns true although nothing by that name can be played; only the log message tells
  // of the failure.
  EXPECT_TRUE(managed->PlayByName(CreateScriptingString("Missing")));
  EXPECT_EQ(log.Count("The animation state Missing could not be played because it couldn't be found!\nPlease attach "
                      "an animation clip with the name 'Missing' or call this function only for existing animations."),
            1u);
  managed->Sample();
  int32_t seen = 0;
  auto* states = managed->GetEnumerator();
  // The call is declared to return a general enumerator, and the cast gives access to the concrete
  // one.
  auto* enumerator = reinterpret_cast<VeltoEngine::Animation::StateEnumerator*>(states);
  while (enumerator->MoveNext()) seen += enumerator->get_Current() == idle;
  // Counts the steps on which the enumerator hands out the same managed object as GetStateAtIndex,
  // so it also shows that both share one wrapper.
  EXPECT_EQ(seen, 1);
  // Destroying the object ends the component and its states together, so both managed objects
  // raise from here on. The clip is an object of its own and is destroyed separately.
  DestroyGameObjectHierarchy(animation->GetGameObject());
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { managed->GetStateCount(); }));
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { idle->get_time(); }), "GetRef");
  DestroyObject(clip);
}

TEST_F(AnimationEventDispatch, ScriptFieldsOfEngineClassesBindAsObjectReferences) {
  CreateGenericAnimationBindingCache();
  GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
  GameScript* script = CreateGameScript(ClassOf<AnimationTestScripts::AnimatedFields>());
  GameObject* object = MakeGameObjectWithComponents("Holder", "Transform", nullptr);
  auto* behaviour = static_cast<GameBehaviour*>(
      AddComponentByClass(*object, kGameBehaviourClassID,
                          reinterpret_cast<ScriptingClass*>(ClassOf<AnimationTestScripts::AnimatedFields>()), nullptr));
  // The bindings below name the script by its instance id, so they can find this component only if
  // it runs that very script.
  ASSERT_EQ(behaviour->GetGameScript(), script);
  // A direct view of the managed instance, used to see what the bound curve writes.
  auto* fields = reinterpret_cast<AnimationTestScripts::AnimatedFields*>(behaviour->GetInstance());
  ::Transform& transform = *object->GetTransform();
  GenericBinding binding;
  BoundCurve bound;
  // The flag before the output argument asks for the field as an object reference; the same name
  // can give a different result without it.
  cache.CreateGenericBinding("", kGameBehaviourClassID, script->GetInstanceID(), "target", true, binding);
  // For a reference the result is the class id of the field's type, here Transform. Floats report
  // a marker of their own.
  EXPECT_EQ(cache.BindGeneric(binding, transform, bound), kTransformClassID);
  // The return value tells whether the field changed, so writing the same id again gives false.
  EXPECT_TRUE(bound.SetPPtrValue(transform.GetInstanceID()));
  EXPECT_FALSE(bound.SetPPtrValue(transform.GetInstanceID())) << "unchanged";
  EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(fields->target), GetOrCreateScriptingWrapper(&transform));
  EXPECT_EQ(bound.GetPPtrValue(), transform.GetInstanceID());
  // An id of 0 clears the reference and counts as a change.
  EXPECT_TRUE(bound.SetPPtrValue(0));
  EXPECT_EQ(fields->target, nullptr);
  // A field typed as a script class, and a float read as a reference, do not bind.
  cache.CreateGenericBinding("", kGameBehaviourClassID, script->GetInstanceID(), "buddy", true, binding);
  EXPECT_EQ(cache.BindGeneric(binding, transform, bound), kNotBound);
  cache.CreateGenericBinding("", kGameBehaviourClassID, script->GetInstanceID(), "speed", true, binding);
  EXPECT_EQ(cache.BindGeneric(binding, transform, bound), kNotBound);
  // The same field binds once it is asked for as a float, so the refusal above came from the kind
  // and not from the name.
  cache.CreateGenericBinding("", kGameBehaviourClassID, script->GetInstanceID(), "speed", false, binding);
  EXPECT_EQ(cache.BindGeneric(binding, transform, bound), kBoundFloat);
  bound.SetFloatValue(3.5f);
  EXPECT_EQ(fields->speed, 3.5f);
  // The cache was created by this test and is reached through a global accessor, so it is removed
  // here and not left to the next test.
  DestroyGenericAnimationBindingCache();
}

}  // namespace
