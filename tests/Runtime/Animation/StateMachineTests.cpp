// The controller state machine: conditions over the parameter types, exit-time detection with
// wrapping and overshoot, transitions taken through a controller playable (triggers consumed
// only by the transition that fires, a zero duration ending next frame, self transitions,
// entry and exit nodes and their loop guard) and the state queries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Kinevra/StateMachine.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Director/DirectorManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace state_machine_tests {

using namespace kinevra;
namespace fx = kinevra::fixtures;

// Conditions and setters name parameters by these IDs; the 999 in one condition below matches none
// of them.
constexpr uint32_t kSpeed = 1, kCount = 2, kFlag = 3, kJump = 4;

// The defaults matter to the tests: the flag starts true, so a {1, kFlag} condition passes without
// setup, while the trigger starts unset and needs SetTrigger first.
fx::ControllerDesc Parameters() {
  fx::ControllerDesc d;
  d.parameters = {
      {kSpeed, kFloatType, 0.5f}, {kCount, kIntType, 3.0f}, {kFlag, kBoolType, 1.0f}, {kJump, kTriggerType, 0.0f}};
  return d;
}

// Modes 1 and 2 ask whether a bool or trigger is set or unset, 3 and 4 whether a number is greater
// or less, 6 and 7 whether an int is equal or unequal. A mode that does not suit the parameter's
// type, modes 0 and 5, and an unknown ID make the condition fail.
TEST(StateMachineConditions, CompareEachParameterTypeByMode) {
  fx::BlobBuilder b;
  ControllerConstant* c = fx::WriteController(b, Parameters());
  const ValueArrayConstant* layout = c->m_ValueLayout.Get();
  const ValueArray* values = c->m_DefaultValues.Get();
  struct Case {
    uint32_t mode, parameter;
    float threshold;
    bool pass;
  };
  // With kCount at 3 and a threshold of 2.5, mode 3 passes and mode 4 fails. Mode 6 on kSpeed
  // fails although its value is exactly 0.5, as floats have no equality test.
  const Case cases[] = {
      {1, kFlag, 0, true},      {2, kFlag, 0, false},     {3, kFlag, 0, false},      {1, kJump, 0, false},
      {2, kJump, 0, true},      {6, kCount, 3, true},     {7, kCount, 3, false},     {3, kCount, 2.5f, true},
      {4, kCount, 2.5f, false}, {3, kSpeed, 0.25f, true}, {4, kSpeed, 0.25f, false}, {6, kSpeed, 0.5f, false},
      {7, kSpeed, 0.5f, false}, {0, kFlag, 0, false},     {5, kCount, 3, false},     {1, 999, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " parameter " << k.parameter);
    EXPECT_EQ(EvaluateCondition(ConditionConstant{k.mode, k.parameter, k.threshold}, layout, values), k.pass);
  }
}

// An exit time below 1 recurs in each cycle: 1.7 to 2.1 crosses 1.75, so the overshoot is 2.1 -
// 1.75 = 0.35. One of 2.5 is met once on the running time: 2.4 to 2.6 passes it by 0.1, and later
// frames do not fire it.
TEST(StateMachineExitTimes, RepeatingAndSingleExitTimesWithOvershoot) {
  struct Case {
    const char* name;
    float exitTime;
    bool usesExitTime;
    bool withCondition;
    float previous, current;
    bool pass;
    float overshoot;
  };
  const Case cases[] = {
      {"0.75 reached through the wrap from 1.7 to 2.1", 0.75f, true, false, 1.7f, 2.1f, true, 0.35f},
      {"0.75 reached inside one cycle", 0.75f, true, false, 0.6f, 0.8f, true, 0.05f},
      {"0.75 not yet reached", 0.75f, true, false, 0.5f, 0.7f, false, 0.0f},
      {"2.5 in the straddling frame", 2.5f, true, false, 2.4f, 2.6f, true, 0.1f},
      {"2.5 the frame after", 2.5f, true, false, 2.6f, 2.8f, false, 0.0f},
      {"2.5 from a start beyond it", 2.5f, true, false, 3.0f, 3.2f, false, 0.0f},
      {"no exit time and no conditions never fire", 0.0f, false, false, 0.0f, 5.0f, false, 0.0f},
      {"no exit time with a passing condition", 0.0f, false, true, 0.0f, 0.1f, true, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fx::ControllerDesc d = Parameters();
    fx::TransitionDesc t{1};
    t.exitTime = k.exitTime;
    t.usesExitTime = k.usesExitTime;
    // kFlag is true by default, so this condition passes; without it or an exit time the
    // transition has nothing to fire on.
    if (k.withCondition) t.conditions = {{1, kFlag}};
    d.stateMachines = {{0, 1, {{10, 1.0f, {}, {t}}, {20}}, {}}};
    d.layers = {{}};
    fx::BlobBuilder b;
    ControllerConstant* c = fx::WriteController(b, d);
    const TransitionConstant& tr = *c->m_StateMachineArray[0]->m_States[0]->m_Transitions[0];
    // The current time is passed before the previous one, the reverse of their order in Case; both
    // are floats, so the compiler would not catch a swap.
    const TransitionTest r =
        TestTransition(tr, c->m_ValueLayout.Get(), c->m_DefaultValues.Get(), k.current, k.previous);
    EXPECT_EQ(r.pass, k.pass);
    EXPECT_NEAR(r.overshoot, k.overshoot, 1e-5f);
  }
}

class ControllerStateMachine : public ::testing::Test {
 protected:
  void SetUp() override { CreateDirectorManager(); }
  void TearDown() override {
    // The playable goes before the controller it was given, and the director manager goes last.
    // The pointers keep their old values, so Make must assign them again before TearDown can run a
    // second time.
    if (playable) {
      ReleaseResourcesRecursive(playable);
      playable->DestroyTree(alloc);
    }
    delete controller;
    DestroyDirectorManager();
  }
  AnimatorControllerPlayable& Make(const fx::ControllerDesc& d) {
    controller = new TestController();
    controller->Build(d);
    playable = AnimationPlayable::Create<AnimatorControllerPlayable>(alloc);
    playable->SetController(controller);
    return *playable;
  }
  StateMachineMemory& Memory() { return *playable->GetStateMachineMemory(0); }
  // A trigger is read through GetBool; v starts false, so a read that fails counts as not set.
  bool Trigger() {
    bool v = false;
    playable->GetBool(kJump, v);
    return v;
  }

  memory::KinevraAllocator alloc;
  TestController* controller = nullptr;
  AnimatorControllerPlayable* playable = nullptr;
};

/// Idle (10) goes to run (20) on the trigger, run back on the bool with exit time 0.5.
fx::ControllerDesc IdleRun(float duration) {
  fx::ControllerDesc d = Parameters();
  fx::TransitionDesc toRun{1, duration};
  toRun.conditions = {{1, kJump}};
  // Listed ahead of toRun, this one also needs kFlag to be false. Tests that clear kFlag let both
  // pass, with the same outcome, since they share destination and duration.
  fx::TransitionDesc failing{1, duration};
  failing.conditions = {{1, kJump}, {2, kFlag}};  // kFlag is true: fails
  d.stateMachines = {{0, 1, {{10, 1.0f, {}, {failing, toRun}}, {20}}, {}}};
  d.layers = {{}};
  return d;
}

TEST_F(ControllerStateMachine, TheFiringTransitionResetsItsTriggerAFailingOneKeepsIt) {
  fx::ControllerDesc d = Parameters();
  fx::TransitionDesc failing{1};
  failing.conditions = {{1, kJump}, {2, kFlag}};
  d.stateMachines = {{0, 1, {{10, 1.0f, {}, {failing}}, {20}}, {}}};
  d.layers = {{}};
  AnimatorControllerPlayable& p = Make(d);
  ASSERT_EQ(p.SetTrigger(kJump), kParameterOK);
  p.UpdateStateMachines(0.1f);
  EXPECT_TRUE(Trigger()) << "a transition that does not fire keeps the trigger";
  EXPECT_FALSE(Memory().m_InTransition);
  // The trigger is not set again, so the second update fires on the one that the first update left
  // in place.
  ASSERT_EQ(p.SetBool(kFlag, false), kParameterOK);
  p.UpdateStateMachines(0.1f);
  EXPECT_TRUE(Memory().m_InTransition);
  EXPECT_FALSE(Trigger()) << "the firing transition consumed it";
}

TEST_F(ControllerStateMachine, ZeroDurationEndsTheFrameAfterItStarted) {
  AnimatorControllerPlayable& p = Make(IdleRun(0.0f));
  p.SetBool(kFlag, false);
  p.SetTrigger(kJump);
  // This update only starts the transition: state 0 stays current and state 1 becomes next. Even
  // at zero duration the switch waits for the following update.
  p.UpdateStateMachines(0.1f);
  EXPECT_TRUE(Memory().m_InTransition);
  EXPECT_EQ(Memory().m_NextStateIndex, 1);
  EXPECT_EQ(Memory().m_CurrentStateIndex, 0);
  p.UpdateStateMachines(0.1f);
  EXPECT_FALSE(Memory().m_InTransition);
  EXPECT_EQ(Memory().m_CurrentStateIndex, 1);
  AnimatorStateInfo info;
  ASSERT_TRUE(p.GetAnimatorStateInfo(0, 0, info));
  EXPECT_EQ(info.m_NameHash, 20u);
  EXPECT_FALSE(p.GetAnimatorStateInfo(0, 1, info)) << "no next state outside a transition";
}

TEST_F(ControllerStateMachine, ATransitionRunsItsDurationAndBlendsTheLayerInputs) {
  AnimatorControllerPlayable& p = Make(IdleRun(0.5f));
  p.SetBool(kFlag, false);
  p.SetTrigger(kJump);
  p.UpdateStateMachines(0.1f);
  AnimationMixerPlayable* layer = p.GetLayerPlayable(0);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->GetInputCount(), 2);
  // The update that starts the transition adds no time to it, so four more steps of 0.1 give 0.4 /
  // 0.5 = 0.8. Input 1 carries that weight and input 0 the remaining 0.2.
  for (int i = 0; i < 4; ++i) p.UpdateStateMachines(0.1f);
  EXPECT_TRUE(Memory().m_InTransition);
  EXPECT_NEAR(Memory().m_TransitionTime, 0.8f, 1e-4f);
  EXPECT_NEAR(Playable::GetInputWeight(layer, 1), 0.8f, 1e-4f);
  EXPECT_NEAR(Playable::GetInputWeight(layer, 0), 0.2f, 1e-4f);
  p.UpdateStateMachines(0.1f);
  p.UpdateStateMachines(0.1f);
  EXPECT_EQ(Memory().m_CurrentStateIndex, 1);
  p.UpdateStateMachines(0.1f);  // the next state's mixer moves to input 0
  EXPECT_NE(layer->GetInput(0), nullptr);
}

TEST_F(ControllerStateMachine, SelfTransitionsNeedPermission) {
  for (bool allowSelf : {false, true}) {
    SCOPED_TRACE(allowSelf ? "allowed" : "refused");
    fx::ControllerDesc d = Parameters();
    fx::TransitionDesc self{0};
    // The machine starts in state 0 and kFlag is true, so the first update would lead from state 0
    // to itself; allowSelf alone decides whether it does.
    self.conditions = {{1, kFlag}};
    self.allowSelf = allowSelf;
    d.stateMachines = {{0, 1, {{10}, {20}}, {self}}};
    d.layers = {{}};
    // Each pass needs its own manager, controller and playable. Rebuilding at this point, not at
    // the end of the pass, leaves the last set for the test framework's own TearDown.
    TearDown();
    SetUp();
    AnimatorControllerPlayable& p = Make(d);
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(bool(Memory().m_InTransition), allowSelf);
    playable = &p;
  }
}

TEST_F(ControllerStateMachine, EntryAndExitNodesResolveAndALoopGoesToStateZero) {
  fx::ControllerDesc d = Parameters();
  fx::TransitionDesc viaEntry{kEntryExitNodeBase};
  viaEntry.conditions = {{1, kFlag}};
  fx::EntryExitNodeDesc entry{true, 77, {{kEntryExitNodeBase + 1, {}}}};
  fx::EntryExitNodeDesc exit{false, 77, {{2, {{1, kFlag}}}}};
  // The machine starts in state 1. Its transition leads to node 0, the entry, which passes on
  // unconditionally to node 1, the exit, and that leads to state 2 because kFlag is true. One
  // update resolves the whole chain.
  d.stateMachines = {{1, 1, {{10}, {20, 1.0f, {}, {viaEntry}}, {30}}, {}, {entry, exit}}};
  d.layers = {{}};
  AnimatorControllerPlayable& p = Make(d);
  p.UpdateStateMachines(0.1f);
  EXPECT_EQ(Memory().m_NextStateIndex, 2);
  // Comparing with 6 demands both bits; a mere non-zero test would pass with one of them set.
  EXPECT_EQ(Memory().m_TransitionType & 6, 6) << "passed an entry and an exit node";
}

TEST_F(ControllerStateMachine, EntryNodesThatLeadToEachOtherStopAtStateZero) {
  fx::ControllerDesc d = Parameters();
  fx::TransitionDesc viaEntry{kEntryExitNodeBase};
  viaEntry.conditions = {{1, kFlag}};
  fx::EntryExitNodeDesc a{true, 1, {{kEntryExitNodeBase + 1, {}}}};
  fx::EntryExitNodeDesc b{true, 2, {{kEntryExitNodeBase, {}}}};
  // Starting in state 1 makes the fallback to state 0 a visible change, as neither node leads to a
  // state.
  d.stateMachines = {{1, 1, {{10}, {20, 1.0f, {}, {viaEntry}}}, {}, {a, b}}};
  d.layers = {{}};
  AnimatorControllerPlayable& p = Make(d);
  LogCapture log;
  p.UpdateStateMachines(0.1f);
  EXPECT_EQ(Memory().m_NextStateIndex, 0);
  EXPECT_EQ(log.Count("entry and exit transitions form a loop"), 1u);
}

}  // namespace state_machine_tests
