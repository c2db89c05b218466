// The playable graph: new nodes, growth into larger pooled nodes, the connection rules and their
// messages, weights, the prepare and process walks with their weight rule and topology hash,
// refused cycles and bounded walks, cleared inputs, and the per-class script method cache.

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

VELTO_SCRIPTING_TEST_RUNTIME("Assembly-CSharp.dll");

// One list shared by all cases of the binary. The fixture empties it in SetUp, and a case empties
// it again after building its graph, so that calls made while wiring don't mix with those under
// test.
std::vector<std::string>& ScriptCalls() {
  static std::vector<std::string> calls;
  return calls;
}

namespace {
// The tag carries its own trailing space: "root " and "PrepareFrame 7" join to "root PrepareFrame
// 7". An empty tag leaves the text as it is.
std::string Tagged(DirectorTestScripts::Recorder* self, const std::string& text) {
  return ScriptingStringToUTF8(self->tag) + text;
}
}  // namespace

namespace DirectorTestScripts {
using VeltoEngine::Experimental::Director::FrameData;
using VeltoEngine::Experimental::Director::PlayState;
void Recorder::PrepareFrameBody(FrameData info) {
  ScriptCalls().push_back(Tagged(this, "PrepareFrame " + std::to_string(info.updateId)));
}
// A non-null playerData shows as a trailing " data", so an exact comparison of the record also
// checks that none was passed.
void Recorder::ProcessFrameBody(FrameData info, ManagedObject* playerData) {
  ScriptCalls().push_back(Tagged(this, "ProcessFrame " + std::to_string(info.updateId) + (playerData ? " data" : "")));
}
// %g drops trailing zeros, so a time of 1.5 is recorded as "OnSetTime 1.5".
void Recorder::OnSetTimeBody(float localTime) {
  ScriptCalls().push_back(Tagged(this, FormatString("OnSetTime %g", double(localTime))));
}
void Recorder::OnSetPlayStateBody(PlayState newState) {
  ScriptCalls().push_back(Tagged(this, "OnSetPlayState " + std::to_string(int(newState))));
}
void ProcessOnly::ProcessFrameBody(FrameData, ManagedObject*) { ScriptCalls().push_back("ProcessOnly"); }
}  // namespace DirectorTestScripts

VELTO_IMPLEMENT_TRANSFER_SLOTS(TestPlayer)

namespace {

using Calls = std::vector<std::string>;
namespace S = DirectorTestScripts;

constexpr const char* kTaken =
    "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";

class PlayableGraph : public DirectorTest {};

// A missing input answers with weight -1 and no error, which is how a caller tells it from an
// input of weight 0.
TEST_F(PlayableGraph, ANewPlayableHasOneEmptyOutputAndNoInput) {
  Playable* p = Engine();
  EXPECT_EQ(p->GetInputCount(), 0);
  EXPECT_EQ(p->GetOutputCount(), 1);
  EXPECT_EQ(p->GetOutput(0), nullptr);
  EXPECT_EQ(Playable::GetInputWeight(p, 0), -1.0f);
  EXPECT_EQ(p->GetPlayState(), kPlayStatePlaying);
  EXPECT_TRUE(p->CanRunInJob());
  EXPECT_EQ(p->GetNode().sizeClass, 0);
}

// Three inputs fit a node of size class 0 and the fourth forces a move to class 1. The move has to
// carry over the inputs in order, their weights and the output, here the player marker, while the
// Playable pointer held by the sources stays the same.
TEST_F(PlayableGraph, AFourthInputMovesTheNodeToTheNextClassKeepingItsConnections) {
  Playable* mixer = Engine();
  Playable* sources[4] = {Engine(), Engine(), Engine(), Engine()};
  // A target port of -1 appends an input, so the sources land at indices 0, 1 and 2 in the order
  // they are connected.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Playable::Connect(sources[i], mixer, -1, -1));
  Playable::SetInputWeight(mixer, 1, 0.25f);
  Playable::Connect(mixer, kPlayablePlayerMarker, -1, -1);
  EXPECT_EQ(mixer->GetNode().sizeClass, 0);
  ASSERT_TRUE(Playable::Connect(sources[3], mixer, -1, -1));
  EXPECT_EQ(mixer->GetNode().sizeClass, 1);
  ASSERT_EQ(mixer->GetInputCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mixer->GetInput(i), sources[i]);
  // An input that was never given a weight has 1, so the move must keep this default beside the
  // 0.25 set on input 1.
  EXPECT_EQ(Playable::GetInputWeight(mixer, 0), 1.0f);
  EXPECT_EQ(Playable::GetInputWeight(mixer, 1), 0.25f);
  EXPECT_EQ(mixer->GetOutput(0), kPlayablePlayerMarker);
  EXPECT_EQ(PlayableNodePool::GetInUse(1), 1);
}

TEST_F(PlayableGraph, ConnectionsAreRefusedWithTheirMessages) {
  Playable* a = Engine();
  Playable* b = Engine();
  Playable* c = Engine();
  ASSERT_TRUE(Playable::Connect(a, b, -1, -1));
  {
    LogCapture log;
    // The source's one output already leads to b. Connect writes the input half before it finds
    // that out, so a false result does not mean that the target is unchanged: c now names a, while
    // a still names b.
    EXPECT_FALSE(Playable::Connect(a, c, -1, -1));
    EXPECT_EQ(log.Count(kTaken), 1u);
    EXPECT_EQ(c->GetInput(0), a) << "the input half is already set";
  }
  {
    LogCapture log;
    // A playable starts with output 0 alone, so an explicit source port of 3 is refused even when
    // there is no target.
    EXPECT_FALSE(Playable::Connect(a, nullptr, 3, -1));
    EXPECT_EQ(log.Count("attempting to explicitely set an output connection to a non-existing port"), 1u);
    // b has one input, so 0 is the sole valid index. Indices on both sides of the range are
    // reported in the log.
    Playable::DisconnectInput(b, -1);
    Playable::DisconnectInput(b, 1);
    EXPECT_EQ(log.Count("Attempt to disconnect invalid input (-1)"), 1u);
    EXPECT_EQ(log.Count("Attempt to disconnect invalid input (1)"), 1u);
  }
  // An explicit index replaces the input without touching the old source's output.
  EXPECT_TRUE(Playable::Connect(nullptr, b, -1, 0));
  EXPECT_EQ(b->GetInput(0), nullptr);
  EXPECT_EQ(a->GetOutput(0), b);
  // An explicit input index must already exist: 5 is past b's single slot and is refused, not
  // grown to. Growth comes from -1.
  EXPECT_FALSE(Playable::Connect(a, b, -1, 5));
  // Puts a back in slot 0 while a's output still names b, so the disconnect that follows has both
  // halves of the connection to clear.
  Playable::Connect(a, b, -1, 0);
  Playable::DisconnectInput(b, 0);
  EXPECT_EQ(b->GetInputCount(), 1) << "the slot stays";
  EXPECT_EQ(b->GetInput(0), nullptr);
  EXPECT_EQ(a->GetOutput(0), nullptr);
}

// With a feeding b and b feeding c, linking c to a would close the loop, and linking a to itself
// is the loop of one node. Both are refused before either half is written, unlike a taken output,
// so a gains no input and c's output stays empty.
TEST_F(PlayableGraph, AConnectionThatWouldCloseACycleIsRefused) {
  Playable* a = Engine();
  Playable* b = Engine();
  Playable* c = Engine();
  ASSERT_TRUE(Playable::Connect(a, b, -1, -1));
  ASSERT_TRUE(Playable::Connect(b, c, -1, -1));
  LogCapture log;
  EXPECT_FALSE(Playable::Connect(c, a, -1, -1));
  EXPECT_FALSE(Playable::Connect(a, a, -1, -1));
  EXPECT_EQ(log.Count("Cannot connect the playables: the connection would make a cycle in the graph"), 2u);
  EXPECT_EQ(a->GetInputCount(), 0);
  EXPECT_EQ(c->GetOutput(0), nullptr);
}

// The marker occupies the output slot of a root bound to a player but is no playable, so the
// handle lookup turns it into null. A real consumer in that slot would make Connect fail with the
// "already connected" message; the marker is replaced with nothing logged.
TEST_F(PlayableGraph, TheMarkerOfABoundRootGivesWayToALaterConnection) {
  Playable* root = Engine();
  Playable* mixer = Engine();
  ASSERT_TRUE(Playable::Connect(root, kPlayablePlayerMarker, -1, -1));
  EXPECT_EQ(root->GetOutput(0), kPlayablePlayerMarker);
  EXPECT_EQ(PlayableHandle::GetPlayable(root->GetOutput(0)), nullptr);
  LogCapture log;
  EXPECT_TRUE(Playable::Connect(root, mixer, -1, -1));
  EXPECT_EQ(root->GetOutput(0), mixer);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PlayableGraph, WeightsOutsideTheRulesAreIgnored) {
  Playable* a = Engine();
  Playable* b = Engine();
  Playable::Connect(a, b, -1, -1);
  struct Case {
    int32_t index;
    float weight;
    float expected;
  };
  // The cases run in order on the same input, so each expected value builds on the one before. 0.5
  // is stored, -1 is ignored and leaves 0.5, 3 is stored because weights are not capped at 1, and
  // the indices 1 and -1 are outside the single input and leave 3.
  for (const Case& c :
       {Case{0, 0.5f, 0.5f}, Case{0, -1.0f, 0.5f}, Case{0, 3.0f, 3.0f}, Case{1, 0.2f, 3.0f}, Case{-1, 0.2f, 3.0f}}) {
    Playable::SetInputWeight(b, c.index, c.weight);
    EXPECT_EQ(Playable::GetInputWeight(b, 0), c.expected) << c.index << " " << c.weight;
  }
  EXPECT_EQ(Playable::GetInputWeight(b, 1), -1.0f);
}

// The root has three inputs: pausedHalf at weight 0.5, pausedZero at 0 and playingZero at 0 with
// another recorder below it. Weight decides who is called in both walks: pausedHalf gets its calls
// although it is paused, and playingZero gets none although it plays.
TEST_F(PlayableGraph, PrepareVisitsPlayingInputsAndPositiveWeightsProcessOnlyPositiveWeights) {
  Playable* root = Script<S::Recorder>("root ");
  Playable* pausedHalf = Script<S::Recorder>("pausedHalf ");
  Playable* pausedZero = Script<S::Recorder>("pausedZero ");
  Playable* playingZero = Script<S::Recorder>("playingZero ");
  Playable* below = Script<S::Recorder>("below ");
  for (Playable* p : {pausedHalf, pausedZero, playingZero}) ASSERT_TRUE(Playable::Connect(p, root, -1, -1));
  ASSERT_TRUE(Playable::Connect(below, playingZero, -1, -1));
  Playable::SetInputWeight(root, 0, 0.5f);
  Playable::SetInputWeight(root, 1, 0.0f);
  Playable::SetInputWeight(root, 2, 0.0f);
  pausedHalf->SetPlayState(0);
  pausedZero->SetPlayState(0);
  // Pausing the two inputs has itself recorded OnSetPlayState calls, which must go before the
  // walk's calls are compared.
  ScriptCalls().clear();
  DirectorFrameState state;
  state.updateId = 7;
  PlayableGraphVisitor prepare;
  VisitPlayableGraph(prepare, state, root, nullptr, 0);
  EXPECT_EQ(ScriptCalls(), (Calls{"root PrepareFrame 7", "pausedHalf PrepareFrame 7"}))
      << "the playing input of weight 0 and what is below it get no call";
  EXPECT_FALSE(prepare.nativeOnly);
  ScriptCalls().clear();
  PlayableGraphVisitor process;
  // A visitor prepares unless told otherwise, so the process walk sets its mode and uses a visitor
  // of its own, leaving the hash of the prepare walk untouched for the check below.
  process.mode = PlayableGraphVisitor::kProcess;
  VisitPlayableGraph(process, state, root, nullptr, 0);
  EXPECT_EQ(ScriptCalls(), (Calls{"root ProcessFrame 7", "pausedHalf ProcessFrame 7"}));
  // The hash follows the connections.
  const uint64_t before = prepare.topologyHash;
  // The input taken away made no call in either walk, so the call record could not show this
  // change. The topology hash has to.
  Playable::DisconnectInput(root, 1);
  VisitPlayableGraph(prepare, state, root, nullptr, 0);
  EXPECT_NE(prepare.topologyHash, before);
  // Playables made through Script are not in the fixture's list, so TearDown does not delete them.
  // They are queued here and destroyed when the phase runs.
  for (Playable* p : {root, pausedHalf, pausedZero, playingZero, below}) GetDirectorManager()->QueueHandleRelease(p);
  GetDirectorManager()->ExecutePhase(2);
}

TEST_F(PlayableGraph, DeepChainsAndStackedDiamondsAreWalkedWithinBounds) {
  // A chain deeper than the walk's limit, then 40 stacked diamonds (2^40 paths).
  Playable* top = Engine();
  Playable* p = top;
  // Each new playable becomes the input of the one before it, so the chain grows downward from
  // top. With one input per node, it is the depth that ends this walk.
  for (int i = 0; i < kPlayableWalkDepthLimit + 10; ++i) {
    Playable* next = Engine();
    ASSERT_TRUE(Playable::Connect(next, p, -1, -1));
    p = next;
  }
  DirectorFrameState state;
  {
    LogCapture log;
    PlayableGraphVisitor visitor;
    VisitPlayableGraph(visitor, state, top, nullptr, 0);
    EXPECT_TRUE(visitor.truncated);
    EXPECT_EQ(log.Count("The playable graph is too deep or too wide to walk; the rest of it is skipped"), 1u);
  }
  Playable* bottom = Engine();
  // Each layer adds two levels but doubles the paths down to the first node: 40 layers are 81
  // playables deep with 2^40 paths. A walk that follows each path again needs the visit limit to
  // end, and the count must stop exactly there.
  for (int layer = 0; layer < 40; ++layer) {
    Playable* left = Engine();
    Playable* right = Engine();
    Playable* joined = Engine();
    // A playable has one output, so the diamond's two paths go through two inputs of the join
    // that share the layer below by explicit index.
    ASSERT_TRUE(Playable::Connect(bottom, left, -1, -1));
    // Sets the input half alone. Connect would be refused, because bottom's single output already
    // leads to left.
    ASSERT_TRUE(right->SetInputConnection(bottom, -1));
    ASSERT_TRUE(Playable::Connect(left, joined, -1, -1));
    ASSERT_TRUE(Playable::Connect(right, joined, -1, -1));
    bottom = joined;
  }
  LogCapture log;
  PlayableGraphVisitor visitor;
  VisitPlayableGraph(visitor, state, bottom, nullptr, 0);
  EXPECT_TRUE(visitor.truncated);
  EXPECT_EQ(visitor.visits, kPlayableWalkVisitLimit);
}

// The source can reach consumer through its output, but nothing in its own ports names other.
// Destroying it must still clear the input of both, or other would keep a dangling pointer that
// the next walk follows.
TEST_F(PlayableGraph, AnInputSetOnItsOwnNoLongerPointsAtADestroyedSource) {
  Playable* source = Engine();
  Playable* consumer = Engine();
  Playable* other = Engine();
  ASSERT_TRUE(Playable::Connect(source, consumer, -1, -1));
  // The source's output stays with the consumer; the other playable only names it as an input.
  ASSERT_TRUE(other->SetInputConnection(source, -1));
  // The fixture deletes what is left in this list at TearDown, so the source must leave it before
  // it is deleted by hand.
  m_EnginePlayables.erase(std::find(m_EnginePlayables.begin(), m_EnginePlayables.end(), source));
  delete source;
  EXPECT_EQ(consumer->GetInput(0), nullptr);
  EXPECT_EQ(other->GetInput(0), nullptr);
}

// b sits between a and consumer. Clearing it drops its outputs along with its inputs, and each
// neighbour's half of the connection is reset as well. Since no output port is left, connecting b
// afterwards fails as a non-existing port until it gets one again.
TEST_F(PlayableGraph, ClearedInputsLeaveNoConsumerPointingAtThePlayable) {
  Playable* a = Engine();
  Playable* b = Engine();
  Playable* consumer = Engine();
  Playable::Connect(a, b, -1, -1);
  Playable::Connect(b, consumer, -1, -1);
  Playable::ClearInputs(b);
  EXPECT_EQ(b->GetInputCount(), 0);
  EXPECT_EQ(b->GetOutputCount(), 0);
  EXPECT_EQ(a->GetOutput(0), nullptr);
  EXPECT_EQ(consumer->GetInput(0), nullptr);
  LogCapture log;
  EXPECT_FALSE(Playable::Connect(b, consumer, -1, -1));
  EXPECT_EQ(log.Count("attempting to explicitely set an output connection to a non-existing port"), 1u);
}

// A class with script methods gets a stable index of at least 1, and asking again returns the same
// one. A class without them gets -1 and takes no record, so the four lookups leave two records.
TEST_F(PlayableGraph, ScriptClassesAreIndexedOnceByTheirMethods) {
  DirectorManager& director = *GetDirectorManager();
  const int16_t recorder = director.CacheScriptMethods(ClassOf<S::Recorder>());
  const int16_t processOnly = director.CacheScriptMethods(ClassOf<S::ProcessOnly>());
  EXPECT_GE(recorder, 1);
  EXPECT_GE(processOnly, 1);
  EXPECT_NE(recorder, processOnly);
  EXPECT_EQ(director.CacheScriptMethods(ClassOf<S::Plain>()), -1);
  EXPECT_EQ(director.CacheScriptMethods(ClassOf<S::Recorder>()), recorder);
  EXPECT_EQ(director.GetScriptMethodRecordCount(), 2u);

  Playable* plain = Script<S::Plain>();
  EXPECT_TRUE(plain->CanRunInJob());
  Playable* only = Script<S::ProcessOnly>();
  Playable* below = Script<S::Recorder>("below ");
  Playable* top = Script<S::Recorder>("top ");
  ASSERT_TRUE(Playable::Connect(below, only, -1, -1));
  ASSERT_TRUE(Playable::Connect(only, top, -1, -1));
  ScriptCalls().clear();
  // The chain is top, then only, then below. The time and the play state go from top to its input,
  // but ProcessOnly has neither method and stops them, so below records nothing and keeps playing,
  // while only itself does become paused.
  top->SetTime(1.5);
  top->SetPlayState(0);
  EXPECT_EQ(ScriptCalls(), (Calls{"top OnSetTime 1.5", "top OnSetPlayState 0"}))
      << "a class without OnSetTime and OnSetPlayState does not pass them on";
  EXPECT_EQ(only->GetPlayState(), 0);
  EXPECT_EQ(below->GetPlayState(), kPlayStatePlaying);
  for (Playable* p : {plain, only, below, top}) director.QueueHandleRelease(p);
  director.ExecutePhase(2);
}

// Taking nodes from an empty stack makes them one by one and flags that a refill is due. The
// refill adds as many nodes as exist already, so a total of 3 becomes 6 while the 3 in use stay in
// use, and the next playable comes from the stack without raising the flag again.
TEST_F(PlayableGraph, ADryPoolRefillsByWhatItMade) {
  std::vector<Playable*> made;
  for (int i = 0; i < 3; ++i) made.push_back(Engine());
  EXPECT_TRUE(PlayableNodePool::GetRefillNeeded());
  const int32_t total = PlayableNodePool::GetTotal(0);
  PlayableNodePool::Refill();
  EXPECT_FALSE(PlayableNodePool::GetRefillNeeded());
  EXPECT_EQ(PlayableNodePool::GetTotal(0), 2 * total);
  EXPECT_EQ(PlayableNodePool::GetInUse(0), 3);
  Engine();
  EXPECT_FALSE(PlayableNodePool::GetRefillNeeded()) << "taken from the refilled stack";
}

}  // namespace
