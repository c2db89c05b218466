// The director: binding and preparing at play, the job and main-thread lists, the phase hooks in
// the player loop's order, time advance per frame and per fixed step, the hand-over queues
// (players started inside a phase, released bindings and playables), scene unloads, and a graph
// that gains a script node after binding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using Calls = std::vector<std::string>;
namespace S = DirectorTestScripts;

// Phases in the order in which their callbacks ran. It outlives a test, so it is cleared before a
// run is recorded.
std::vector<int> g_Phases;
// A callback receives only its entries and not the phase, so the number is built into the function
// as a template argument. Each phase thereby gets a function of its own.
template <int Phase>
void RecordPhase(dynamic_array<DirectorPlayerEntry>&) {
  g_Phases.push_back(Phase);
}

// Owns the players a test creates and gives short access to the manager. Players are torn down
// before the base fixture, because their bindings are released through the manager, which has to
// be alive to apply that.
class Director : public DirectorTest {
 protected:
  DirectorManager& Manager() { return *GetDirectorManager(); }
  // Searches both lists, since a graph is in the job list or the main thread list depending on its
  // nodes. Only addresses are compared; the binding itself is not read.
  size_t EntriesOf(const DirectorBinding* binding, int32_t phase) {
    size_t n = 0;
    for (const auto* list : {&Manager().GetJobPlayers(phase), &Manager().GetMainThreadPlayers(phase)})
      for (const DirectorPlayerEntry& e : *list) n += e.binding == binding;
    return n;
  }
  void TearDown() override {
    // OnBeforeDestroy hands the binding back, but the manager lets go of it only in a later phase,
    // so a phase has to run after this loop.
    for (TestPlayer* p : m_Players) {
      p->OnBeforeDestroy();
      delete p;
    }
    m_Players.clear();
    // Applies the released bindings.
    Manager().ExecutePhase(2);
    DirectorTest::TearDown();
  }
  // The fixture keeps ownership. It stores pointers, so a player stays where it is when the vector
  // grows.
  TestPlayer* Player() {
    m_Players.push_back(new TestPlayer());
    return m_Players.back();
  }
  std::vector<TestPlayer*> m_Players;
};

TEST_F(Director, PlayBindsTheRootToThePlayerAndPreparesItOnce) {
  TestPlayer* player = Player();
  Playable* root = Script<S::Recorder>("root ");
  player->Play(root, nullptr);
  EXPECT_EQ(root->GetOutput(0), kPlayablePlayerMarker);
  // Play itself prepares the graph; no phase has run yet.
  EXPECT_EQ(ScriptCalls(), (Calls{"root PrepareFrame 0"}));
  DirectorBinding* binding = player->GetBinding();
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(binding->registered);
  EXPECT_EQ(binding->timeUpdateMode, 1u);
  EXPECT_EQ(binding->frameState.nativeOnly, 0);
  EXPECT_EQ(Manager().GetMainThreadPlayers(2).size(), 1u) << "a script graph is prepared on the main thread";
  ASSERT_EQ(Manager().GetPhaseCallbacks(2).size(), 1u);
  EXPECT_EQ(Manager().GetPhaseCallbacks(2)[0].function, &DirectorPlayer::ProcessGraphs);
  // A native graph goes to the job list.
  TestPlayer* other = Player();
  other->Play(Engine(), nullptr);
  EXPECT_EQ(Manager().GetJobPlayers(2).size(), 1u);
  EXPECT_EQ(Manager().GetPhaseCallbacks(2)[0].entries.size(), 2u) << "one group per function and phase";
  // Drops the call made by Play, so that what follows comes from the phase alone.
  ScriptCalls().clear();
  Manager().ExecutePhase(2);
  // Preparation comes before processing within the same phase. The native graph adds nothing here,
  // as only script playables record calls.
  EXPECT_EQ(ScriptCalls(), (Calls{"root PrepareFrame 0", "root ProcessFrame 0"}));
}

TEST_F(Director, ASubclassThatOverridesOnlyProcessFrameGetsOnlyThatEachFrame) {
  TestPlayer* player = Player();
  Playable* root = Script<S::ProcessOnly>();
  EXPECT_FALSE(root->CanRunInJob());
  player->Play(root, nullptr);
  Manager().ExecutePhase(2);
  Manager().ExecutePhase(2);
  // These two calls go to methods the script class does not override, so the list must still hold
  // just the two ProcessFrame calls.
  root->SetTime(1.0);
  root->SetPlayState(0);
  EXPECT_EQ(ScriptCalls(), (Calls{"ProcessOnly", "ProcessOnly"}))
      << "the base class's empty PrepareFrame, OnSetTime and OnSetPlayState are never called";
}

TEST_F(Director, NullRootsAndPlayersAreLoggedAndBindNothing) {
  TestPlayer* player = Player();
  LogCapture log;
  player->Play(nullptr, nullptr);
  EXPECT_EQ(log.Count("The playable you are trying to bind is null."), 1u);
  // A null root still leaves the player with a registered binding, but one without entries in
  // either list for phase 2.
  ASSERT_NE(player->GetBinding(), nullptr);
  EXPECT_TRUE(player->GetBinding()->registered);
  EXPECT_EQ(EntriesOf(player->GetBinding(), 2), 0u);
  // This binding is made by hand and passed straight to Bind, because going through a player would
  // never give a null player.
  DirectorBinding binding;
  DirectorBinding::Init(binding);
  DirectorBinding::Bind(binding, Engine(), nullptr, -1, nullptr);
  EXPECT_EQ(log.Count("The player you are trying to bind is null."), 1u);
  EXPECT_TRUE(binding.roots.empty());
  EXPECT_EQ(player->GetTime(), 0.0);
  TestPlayer* idle = Player();
  idle->SetTime(3.0);
  EXPECT_EQ(idle->GetTime(), 0.0) << "a player that never played has no time";
}

TEST_F(Director, ThePhaseHooksRunInTheLoopsOrderAndTimeAdvancesPerFrameOrFixedStep) {
  TestPlayer* framePlayer = Player();
  // Without the default callbacks, the phases run only what the test asks for.
  framePlayer->useDefaultCallbacks = false;
  framePlayer->extraRequests = {{&RecordPhase<0>, 0}, {&RecordPhase<1>, 1}, {&RecordPhase<2>, 2}, {&RecordPhase<3>, 3},
                                {&RecordPhase<4>, 4}, {&RecordPhase<5>, 5}, {&RecordPhase<6>, 6}};
  // The update phase picks the list that advances time: 1 goes to the bindings advanced per frame,
  // 0 to those advanced per fixed step.
  framePlayer->updatePhase = 1;
  framePlayer->Play(Engine(), nullptr);
  TestPlayer* fixedPlayer = Player();
  fixedPlayer->useDefaultCallbacks = false;
  fixedPlayer->updatePhase = 0;
  fixedPlayer->Play(Engine(), nullptr);
  ASSERT_EQ(Manager().GetFrameBindings().size(), 1u);
  ASSERT_EQ(Manager().GetFixedBindings().size(), 1u);
  g_Phases.clear();
  // One frame with two fixed steps, through the loop's hook slots in the loop's order.
  const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.directorFrameStart();
  // Each fixed step runs phases 0 and 1, so two steps record 0, 1, 0, 1 before the phases 2 to 6
  // of the frame.
  for (int step = 0; step < 2; ++step) {
    hooks.directorFixedStepStart();
    hooks.directorAfterFixedUpdate();
    hooks.directorEndFixedStep();
  }
  hooks.directorAfterUpdate();
  hooks.directorBeforeAnimation();
  hooks.directorAfterAnimation();
  hooks.directorAfterLateUpdate();
  hooks.directorFrameEnd();
  EXPECT_EQ(g_Phases, (std::vector<int>{0, 1, 0, 1, 2, 3, 4, 5, 6}));
  // Phase 1 was recorded twice, yet the count is 1: time advance is not tied to how often the
  // phase's callbacks run.
  EXPECT_EQ(framePlayer->GetBinding()->frameState.updateId, 1u) << "phase 1 advances once per frame";
  EXPECT_EQ(fixedPlayer->GetBinding()->frameState.updateId, 2u) << "phase 0 advances once per fixed step";
  hooks.directorFrameStart();
  EXPECT_EQ(fixedPlayer->GetBinding()->frameState.updateId, 2u) << "a frame without fixed steps";
}

TEST_F(Director, APlayerStartedInsideAPhaseJoinsAtTheNextPhaseHook) {
  // The lambda below has to become a plain function pointer and so cannot capture. Statics can be
  // used in it without a capture, and are set again on each run.
  static TestPlayer* s_Late = nullptr;
  static Playable* s_LateRoot = nullptr;
  s_Late = Player();
  s_LateRoot = Engine();
  TestPlayer* starter = Player();
  starter->useDefaultCallbacks = false;
  // Groups outlive their entries (an empty group is still called): only a call with entries acts.
  starter->extraRequests = {{[](dynamic_array<DirectorPlayerEntry>& entries) {
                               // The binding check keeps a repeated call from starting the late
                               // player again.
                               if (!entries.empty() && !s_Late->GetBinding()) s_Late->Play(s_LateRoot, nullptr);
                             },
                             2}};
  starter->Play(Engine(), nullptr);
  Manager().ExecutePhase(2);
  // The binding exists as soon as Play returns; only its entries wait. Adding them at once would
  // change lists that the running phase is using.
  ASSERT_NE(s_Late->GetBinding(), nullptr);
  EXPECT_EQ(EntriesOf(s_Late->GetBinding(), 2), 0u) << "queued while the phase ran";
  // The entry is for phase 2, but the start of another phase is enough to bring it into the lists.
  Manager().ExecutePhase(5);
  EXPECT_EQ(EntriesOf(s_Late->GetBinding(), 2), 1u);
}

TEST_F(Director, PlayingAgainReleasesTheFirstBindingAtTheNextPhase) {
  TestPlayer* player = Player();
  Playable* root = Engine();
  player->Play(root, nullptr);
  // Moves the first binding to update 1, so that it can be told from the new one, which starts at
  // 0.
  Manager().BeginFrame();
  DirectorBinding* first = player->GetBinding();
  EXPECT_EQ(first->frameState.updateId, 1u);
  player->Play(root, nullptr);
  EXPECT_NE(player->GetBinding(), first);
  EXPECT_EQ(player->GetBinding()->frameState.updateId, 0u);
  // The new binding joins at once because no phase is running, while the old one waits for its
  // release. For that time both are in the list.
  EXPECT_EQ(Manager().GetFrameBindings().size(), 2u) << "the first leaves at the next phase";
  Manager().ExecutePhase(3);
  ASSERT_EQ(Manager().GetFrameBindings().size(), 1u);
  EXPECT_EQ(Manager().GetFrameBindings()[0], player->GetBinding());
  // A manual-time binding never enters the lists; its release still frees it.
  TestPlayer* manual = Player();
  // Manual time keeps the binding out of the per-frame list, so the count stays at 1 after Play.
  manual->timeUpdateMode = kDirectorTimeManual;
  manual->Play(Engine(), nullptr);
  EXPECT_EQ(Manager().GetFrameBindings().size(), 1u);
  manual->Stop();
  Manager().ExecutePhase(3);
  EXPECT_EQ(manual->GetBinding(), nullptr);
}

TEST_F(Director, ADestroyedPlayersFixedStepBindingLeavesAtTheNextPhaseHook) {
  TestPlayer* player = Player();
  player->updatePhase = 0;
  player->Play(Engine(), nullptr);
  // Taken before the player gives up its binding, to look for its entries while the release is
  // still waiting.
  DirectorBinding* binding = player->GetBinding();
  // TearDown calls this again for the same player, so a second call has to do no harm.
  player->OnBeforeDestroy();
  EXPECT_EQ(Manager().GetFixedBindings().size(), 1u);
  EXPECT_EQ(EntriesOf(binding, 0), 1u);
  // The release is applied here. After that the checks look at the lists and no longer at the
  // binding pointer.
  Manager().ExecutePhase(0);
  EXPECT_TRUE(Manager().GetFixedBindings().empty());
  EXPECT_TRUE(Manager().GetJobPlayers(0).empty());
}

TEST_F(Director, AScriptPlayableReleasedTwiceIsDestroyedOnce) {
  Playable* released = Script<S::Recorder>("released ");
  Playable* kept = Script<S::Recorder>("kept ");
  // The cast is right only because this playable was created for a Recorder; the managed object
  // has no type check here.
  auto* managed = reinterpret_cast<S::Recorder*>(released->GetManagedObject());
  // Brings both new playables into the live list, so the release below concerns one that the list
  // already holds.
  Manager().ExecutePhase(2);
  ASSERT_EQ(Manager().GetLiveScriptPlayables().size(), 2u);
  Manager().QueueHandleRelease(released);
  // The managed object loses its link as soon as the release is queued, before the playable is
  // destroyed.
  EXPECT_EQ(managed->nativePlayable, nullptr);
  // The released playable is now both in the queue and in the live list. Clear has to destroy it
  // once although it meets it in two places.
  Manager().Clear();
  EXPECT_TRUE(Manager().GetLiveScriptPlayables().empty());
  EXPECT_EQ(Manager().GetScriptMethodRecordCount(), 0u);
  (void)kept;
}

TEST_F(Director, ASceneUnloadEmptiesTheScriptPlayablesAndTheMethodCache) {
  Playable* script = Script<S::Recorder>("script ");
  Playable* engine = Engine();
  // The first argument feeds the second: the engine playable becomes an input of the script
  // playable and has it as its output.
  ASSERT_TRUE(Playable::Connect(engine, script, -1, -1));
  auto* managed = reinterpret_cast<S::Recorder*>(script->GetManagedObject());
  EXPECT_EQ(Manager().GetScriptMethodRecordCount(), 1u);
  // The manager is reached through the engine's callback list, not called directly. No phase has
  // run since the playable was created, so the unload must also deal with one that no phase has
  // seen.
  GetEngineCallbackLists().didUnloadScenes.Invoke();
  EXPECT_TRUE(Manager().GetLiveScriptPlayables().empty());
  EXPECT_EQ(Manager().GetScriptMethodRecordCount(), 0u);
  EXPECT_EQ(managed->nativePlayable, nullptr);
  EXPECT_EQ(engine->GetOutput(0), nullptr) << "the engine playable no longer feeds the destroyed one";
  // Only script playables are destroyed by an unload; the engine playable lives on, cut off from
  // its output and still playing.
  EXPECT_EQ(engine->GetPlayState(), kPlayStatePlaying);
}

TEST_F(Director, AReleasedRootIsNoLongerWalked) {
  TestPlayer* player = Player();
  Playable* root = Script<S::Recorder>("root ");
  player->Play(root, nullptr);
  // The binding still names this root. The next phase has to apply the release before it walks the
  // graph, or it would use a destroyed playable.
  Manager().QueueHandleRelease(root);
  ScriptCalls().clear();
  Manager().ExecutePhase(2);
  EXPECT_TRUE(ScriptCalls().empty());
  // The slot is emptied, not removed, so code that walks the roots has to expect null entries.
  EXPECT_EQ(player->GetBinding()->roots[0], nullptr);
}

TEST_F(Director, AGraphThatGainsAScriptNodeMovesToTheMainThreadBeforeItsNextPreparation) {
  TestPlayer* player = Player();
  Playable* root = Engine();
  player->Play(root, nullptr);
  ASSERT_EQ(Manager().GetJobPlayers(2).size(), 1u);
  // A phase without a change of kind comes first, to show that the player is not told about a
  // change that did not happen.
  Manager().ExecutePhase(2);
  EXPECT_EQ(player->topologyChanges, 0);
  Playable* script = Script<S::Recorder>("late ");
  ASSERT_TRUE(Playable::Connect(script, root, -1, -1));
  // Leaves only the calls of the coming phase in the list.
  ScriptCalls().clear();
  // One phase does it all: it notices the script node, moves the player from the job list to the
  // main thread list, tells it once, then prepares and processes the graph. Preparing first would
  // run script code in a job.
  Manager().ExecutePhase(2);
  EXPECT_TRUE(Manager().GetJobPlayers(2).empty());
  EXPECT_EQ(Manager().GetMainThreadPlayers(2).size(), 1u);
  EXPECT_EQ(player->GetBinding()->frameState.nativeOnly, 0);
  EXPECT_EQ(player->topologyChanges, 1);
  EXPECT_EQ(ScriptCalls(), (Calls{"late PrepareFrame 0", "late ProcessFrame 0"}));
}

TEST_F(Director, ShutdownTellsEveryBoundPlayerAndClears) {
  TestPlayer* a = Player();
  TestPlayer* b = Player();
  // Puts this player among the fixed step bindings, so shutdown has to go through both lists to
  // reach both players.
  b->updatePhase = 0;
  a->Play(Engine(), nullptr);
  b->Play(Engine(), nullptr);
  // Belongs to no player, so clearing the live playables cannot depend on a binding leading to
  // them.
  Script<S::Plain>();
  Manager().ExecutePhase(2);
  GetEngineCallbackLists().playerShutdown.Invoke();
  EXPECT_EQ(a->shutdowns, 1);
  EXPECT_EQ(b->shutdowns, 1);
  EXPECT_TRUE(Manager().GetLiveScriptPlayables().empty());
}

// Uses no fixture, so no playable has taken a serial from this manager. Earlier tests in the same
// process may have drawn some, so the count has to begin again with a new manager.
TEST(DirectorSerial, SerialsStartAtOne) {
  CreateDirectorManager();
  EXPECT_EQ(Playables::NextSerial(), 1u);
  EXPECT_EQ(Playables::NextSerial(), 2u);
  DestroyDirectorManager();
}

}  // namespace
