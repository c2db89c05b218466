// The controller playable: the graph it builds, parameter reads and writes with their result
// codes, layer weights, GotoState requests and their warnings, and the memory the recorder
// compacts and restores.

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Director/DirectorManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace controller_playable_tests {

using namespace kinevra;
namespace fx = kinevra::fixtures;

// These are ids, not positions: kDriven is 5 but stands at position 4 in the parameter list.
constexpr uint32_t kSpeed = 1, kCount = 2, kFlag = 3, kJump = 4, kDriven = 5;

// Three layers run on two state machines: layer 0 on the first, layers 1 and 2 on the second. The
// tests spell out layer numbers, state hashes and weights from this setup, so a change here has to
// be carried into their expected values.
class ControllerPlayable : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectorManager();
    controller = new TestController();
    fx::ControllerDesc d;
    d.parameters = {{kSpeed, kFloatType, 0.5f},
                    {kCount, kIntType, 3.0f},
                    {kFlag, kBoolType, 0.0f},
                    {kJump, kTriggerType, 0.0f},
                    {kDriven, kFloatType, 0.0f}};
    // The first machine holds states 10 and 20 at indices 0 and 1; the second holds state 30
    // alone. GotoState takes the hash, while the machine's memory reports the index.
    d.stateMachines = {{0, 1, {{10}, {20}}, {}}, {0, 2, {{30}}, {}}};
    d.layers = {{0, 0, 0, 1.0f}, {1, 0, 0, 0.25f}, {1, 1, 1, 0.5f}};  // the last is synced to the second
    controller->Build(d);
    // The map is indexed by position in the parameter list, so entry 4 is kDriven. This link is
    // what makes SetFloat refuse it with 16.
    controller->parameterMap[4] = 0;  // kDriven follows animated value 0
    playable = AnimationPlayable::Create<AnimatorControllerPlayable>(alloc);
    // Assigning the controller builds the layer graph and the controller memory, so the controller
    // has to be complete by now.
    playable->SetController(controller);
  }
  void TearDown() override {
    // The playable refers to the controller, so it is released and destroyed before the controller
    // is deleted.
    ReleaseResourcesRecursive(playable);
    playable->DestroyTree(alloc);
    delete controller;
    DestroyDirectorManager();
  }
  memory::KinevraAllocator alloc;
  TestController* controller = nullptr;
  AnimatorControllerPlayable* playable = nullptr;
};

TEST_F(ControllerPlayable, BuildsALayerMixerWithATwoInputMixerPerLayer) {
  AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers->GetInputCount(), 3);
  for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(playable->GetLayerPlayable(l)->GetInputCount(), 2);
  EXPECT_EQ(playable->GetLayerCount(), 3);
  // No update has run yet, so the first-evaluation counter is 0 and layer 1 still has the 0.25 of
  // its description.
  EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 0u);
  EXPECT_FLOAT_EQ(playable->GetControllerMemory()->m_LayerWeights[1], 0.25f);
}

// The cases show 1 for success, 2 for a parameter of the wrong type, 4 for an unknown id and 16
// for a write to a curve-driven value. Bools and triggers accept each other's setters. The cases
// share one playable and run in order, so the 2 written to kSpeed by the first is still there for
// the check after the loop.
TEST_F(ControllerPlayable, ParameterCallsReturnTheirResultCodes) {
  struct Case {
    const char* name;
    int32_t (*call)(AnimatorControllerPlayable&);
    int32_t result;
  };
  const Case cases[] = {
      {"SetFloat", [](AnimatorControllerPlayable& p) { return p.SetFloat(kSpeed, 2.0f); }, 1},
      {"SetFloat on an int", [](AnimatorControllerPlayable& p) { return p.SetFloat(kCount, 2.0f); }, 2},
      {"SetFloat on an unknown id", [](AnimatorControllerPlayable& p) { return p.SetFloat(999, 2.0f); }, 4},
      {"SetFloat on a curve-driven parameter", [](AnimatorControllerPlayable& p) { return p.SetFloat(kDriven, 2.0f); },
       16},
      {"SetInteger", [](AnimatorControllerPlayable& p) { return p.SetInteger(kCount, 7); }, 1},
      {"SetBool on a trigger", [](AnimatorControllerPlayable& p) { return p.SetBool(kJump, true); }, 1},
      {"SetTrigger on a bool", [](AnimatorControllerPlayable& p) { return p.SetTrigger(kFlag); }, 1},
      {"SetBool on an unknown id", [](AnimatorControllerPlayable& p) { return p.SetBool(999, true); }, 4},
      {"SetBool on a float", [](AnimatorControllerPlayable& p) { return p.SetBool(kSpeed, true); }, 2},
      {"GetFloat on a curve-driven parameter",
       [](AnimatorControllerPlayable& p) {
         // Reading a curve-driven parameter is allowed; it is the write that is refused.
         float v = 0.0f;
         return p.GetFloat(kDriven, v);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*playable), c.result);
  }
  float f = 0.0f;
  playable->GetFloat(kDriven, f);
  EXPECT_FLOAT_EQ(f, 0.0f) << "a refused write keeps the value";
  playable->GetFloat(kSpeed, f);
  EXPECT_FLOAT_EQ(f, 2.0f);
  int32_t i = 0;
  // A read of the wrong type returns 2 and leaves the output variable alone, so i keeps its 0.
  EXPECT_EQ(playable->GetInteger(kSpeed, i), 2);
  EXPECT_EQ(i, 0);
  // Without memory every call answers "no controller".
  playable->SetController(nullptr);
  EXPECT_EQ(playable->SetBool(kFlag, true), 8);
  EXPECT_EQ(playable->GetInteger(kCount, i), 8);
  EXPECT_EQ(playable->GetLayerCount(), 0);
}

TEST_F(ControllerPlayable, LayerZeroWeighsOneAndSyncedLayersFollowTheirAutoWeight) {
  // The stored 0.1 must not reach the mixer, where layer 0 has to come out at 1.
  playable->GetControllerMemory()->m_LayerWeights[0] = 0.1f;
  // The mixer's input weights are set during this update, so they are read after it.
  playable->UpdateStateMachines(0.1f);
  AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
  EXPECT_FLOAT_EQ(Playable::GetInputWeight(layers, 0), 1.0f);
  // No state has motion, so the auto weights (and the other layers' weights) are 0.
  EXPECT_FLOAT_EQ(Playable::GetInputWeight(layers, 1), 0.0f);
  EXPECT_FLOAT_EQ(Playable::GetInputWeight(layers, 2), 0.0f);
  // The additive flag is kept per layer: layer 2 is synced to layer 1 and still differs from it
  // here.
  EXPECT_TRUE(layers->GetLayerInputInfo(2)->additive);
  EXPECT_FALSE(layers->GetLayerInputInfo(1)->additive);
}

// With layer -1 the state is searched for by hash. When that fails the layer stays -1, so the
// first case logs a second warning about the index. Hash 0 with layer -1 skips the search and
// means layer 0, without a warning.
TEST_F(ControllerPlayable, GotoStateWarnsForUnknownStatesLayersAndSyncedLayers) {
  struct Case {
    const char* name;
    int32_t layer;
    uint32_t hash;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"layer -1 and an unknown hash",
       -1,
       12345,
       {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
      {"a layer past the last", 7, 10, {"Invalid Layer Index '7'"}},
      {"a synced layer", 2, 30, {"Calling Animator.GotoState on Synchronize layer"}},
      {"layer -1 and hash 0 targets layer 0", -1, 0, {}},
      {"layer -1 finds the layer holding the state", -1, 30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per case, so the count below covers that case's warnings alone.
    LogCapture log;
    playable->GotoState(c.layer, c.hash, 0.0f, 0.0f, 0.0f);
    // Counts must match before the lines are indexed, and an unexpected extra warning fails too.
    ASSERT_EQ(log.Lines().size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i) EXPECT_NE(log.Lines()[i].find(c.warnings[i]), std::string::npos);
  }
  EXPECT_TRUE(playable->GetStateMachineMemory(1)->m_ActiveGotoState) << "state 30 was found on layer 1";
}

// GotoState just posts a request; the state machine picks it up at the next update. State 20 has
// index 1, so after one step it is the next state and after the second the current one.
TEST_F(ControllerPlayable, GotoStateCrossFadesOnTheNextUpdate) {
  playable->GotoState(0, 20, 0.25f, 0.0f, 0.0f);
  playable->UpdateStateMachines(0.1f);
  // The reference is kept across the updates and requests below, which therefore have to leave the
  // state machine memory where it is.
  StateMachineMemory& m = *playable->GetStateMachineMemory(0);
  EXPECT_TRUE(m.m_InTransition);
  EXPECT_TRUE(m.m_InDynamicTransition);
  EXPECT_EQ(m.m_NextStateIndex, 1);
  playable->UpdateStateMachines(0.1f);
  EXPECT_EQ(m.m_CurrentStateIndex, 1);
  // Minus infinity keeps a state that already plays.
  playable->GotoState(0, 20, -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  // State 20 is already current, so no request is posted. State 10 is not playing, so the same
  // call for it does post one.
  EXPECT_FALSE(m.m_ActiveGotoState);
  playable->GotoState(0, 10, -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  EXPECT_TRUE(m.m_ActiveGotoState);
  // Minus infinity does not reach the request: the state starts at normalized time 0.
  EXPECT_FLOAT_EQ(playable->GetWorkspace()->m_Requests[0].m_NormalizedTime, 0.0f);
}

TEST_F(ControllerPlayable, CompactedAndRestoredMemoryKeepsItsStateAndFreezesUpdates) {
  playable->SetFloat(kSpeed, 4.0f);
  // Compacting moves the memory into one block whose pointers are offsets. Reading kSpeed back
  // follows them, so a wrong offset would show up as a value other than 4.
  playable->CompactMemory();
  float f = 0.0f;
  playable->GetFloat(kSpeed, f);
  EXPECT_FLOAT_EQ(f, 4.0f) << "the blob copy resolves its offset pointers";
  // A recorded memory with another value replaces it in place and freezes the state machines.
  OffsetBlobWriter::Buffer blob;
  WriteControllerMemoryBlob(*playable->GetControllerMemory(), blob);
  // The bytes are copied into a block aligned to 16 before being used as a ControllerMemory.
  // Offset pointers are relative, so m_Values of the copy leads into the copy and the 9 below
  // leaves the playable's own memory at 4.
  auto* copy = static_cast<ControllerMemory*>(alloc.Allocate(blob.size(), 16));
  std::memcpy(static_cast<void*>(copy), blob.data(), blob.size());
  copy->m_Values->m_FloatValues[0] = 9.0f;
  ControllerMemory* before = playable->GetControllerMemory();
  playable->RestoreMemory(*copy);
  // Freed before the checks: the restored memory must hold its own data and not point into the
  // copy.
  alloc.Deallocate(copy);
  EXPECT_EQ(playable->GetControllerMemory(), before) << "it fits the old block";
  playable->GetFloat(kSpeed, f);
  EXPECT_FLOAT_EQ(f, 9.0f);
  EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
  DirectorFrameState frame;
  frame.time = 0.5;
  // The request is accepted during playback and has to outlast the frozen update, since the forced
  // one below carries it out.
  playable->GotoState(0, 20, 0.0f, 0.0f, 0.0f);
  playable->UpdateController(frame, false);
  EXPECT_FALSE(playable->GetStateMachineMemory(0)->m_InTransition) << "frozen in playback";
  // True as second argument runs the state machines in spite of playback.
  playable->UpdateController(frame, true);
  EXPECT_TRUE(playable->GetStateMachineMemory(0)->m_InTransition);
}

// The counter goes from 0 to 1 on the first update with a step above zero, and EndFirstEvaluation
// takes it from 1 to 2. A default frame state has a step of 0 and leaves it at 0.
TEST_F(ControllerPlayable, FirstEvaluationRunsFromZeroToTwo) {
  DirectorFrameState frame;
  playable->UpdateController(frame, false);
  EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 0u) << "a zero step is not an evaluation";
  frame.time = 0.1;
  playable->UpdateController(frame, false);
  EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 1u);
  playable->EndFirstEvaluation();
  EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 2u);
}

// Message ids are single bits. The value 3 combines two of them, names no method and gives null.
TEST(StateMachineMessages, MessageIdsNameTheirMethods) {
  EXPECT_STREQ(StateMachineMessageName(1), "OnStateEnter");
  EXPECT_STREQ(StateMachineMessageName(16), "OnStateIK");
  EXPECT_STREQ(StateMachineMessageName(64), "OnStateMachineExit");
  EXPECT_EQ(StateMachineMessageName(3), nullptr);
}

}  // namespace controller_playable_tests
