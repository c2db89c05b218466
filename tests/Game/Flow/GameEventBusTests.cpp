// The event bus: registration order, duplicates, removal during a dispatch (the live walk
// that skips the listener after a removed one), no record for unregistered ids, and records.
#include "Game/Flow/GameEventBus.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"

namespace game_flow_tests {
namespace {

// Runs listeners through the process-wide event bus and reads the order they ran in from a trace
// string. A case takes a fresh id from NextId, registers listeners made by Named, dispatches, and
// compares the letters appended. The bus outlives each case, and Named's listeners hold the
// fixture's pointer, so an id must not be dispatched again by a later case. The last case turns to
// the singleton base and uses service types from the test classes instead of the bus.
class GameEventBusTest : public GameFlowTest {
 protected:
  Game::GameEventBus* Bus() { return Game::GameEventBus::GetInstance(); }
  // A listener that appends its name to the trace (and runs `then` after).
  Game::EventListener* Named(char name, std::function<void()> then = {}) {
    // The follow-up action is copied into the delegate, but whatever it captured by reference
    // still lives in the test body, so dispatch only while that body runs.
    return System::MakeCallableDelegate<Game::EventListener>([this, name, then](Game::GameEvent*) {
      trace += name;
      if (then) then();
    });
  }
  std::string trace;
  // Ids of this suite only, so the process-wide bus carries nothing between cases.
  int32_t NextId() {
    // Static because the fixture object is new for each case: the count has to go on from one case
    // to the next. The first id handed out is 5000001.
    static int32_t id = 5000000;
    return ++id;
  }
};

TEST_F(GameEventBusTest, TheBusIsOneServiceCreatedOnFirstUse) {
  EXPECT_EQ(Game::GameEventBus::GetInstance(), Game::GameEventBus::GetInstance());
  EXPECT_EQ(Game::GameSingleton<Game::GameEventBus*>::GetInstance(), Game::GameEventBus::GetInstance());
}

TEST_F(GameEventBusTest, AListenerThatRemovesItselfMakesTheNextOneMissThatDispatch) {
  const int32_t id = NextId();
  Game::EventListener* a = nullptr;
  // The listener has to name itself, so the variable is declared first and captured by reference;
  // it is read at dispatch time, when it already holds the delegate.
  a = Named('A', [&] { Bus()->RemoveListener(id, a); });
  Bus()->AddListener(id, a);
  Bus()->AddListener(id, Named('B'));
  Bus()->AddListener(id, Named('C'));
  Bus()->Dispatch(id, nullptr);
  // A sits at index 0 and removes itself, B slides down to index 0, and the walk goes on to index
  // 1, which is now C.
  EXPECT_EQ(trace, "AC");
  trace.clear();
  Bus()->Dispatch(id, nullptr);
  EXPECT_EQ(trace, "BC");
}

TEST_F(GameEventBusTest, DuplicatesRunOnceAndListenersAddedMeanwhileRun) {
  const int32_t id = NextId();
  Game::EventListener* a = Named('A');
  Bus()->AddListener(id, a);
  Bus()->AddListener(id, a);
  // D joins the end of the list while B runs, and the walk still reaches it. Dispatching twice
  // here would add a second D, since Named makes a new delegate on each call.
  Bus()->AddListener(id, Named('B', [&] { Bus()->AddListener(id, Named('D')); }));
  Bus()->Dispatch(id, ManagedArrayOf<ManagedObject*>::New(0));
  EXPECT_EQ(trace, "ABD");
  EXPECT_FALSE(Bus()->RemoveListener(id, Named('Z'))) << "never added";
  EXPECT_FALSE(Bus()->RemoveListener(NextId(), a)) << "an id never registered";
  EXPECT_TRUE(Bus()->RemoveListener(id, a));
}

TEST_F(GameEventBusTest, UnregisteredAndEmptiedIdsRunNothingAndMakeNoRecord) {
  const int32_t id = NextId();
  Bus()->Dispatch(id, nullptr);
  EXPECT_FALSE(Bus()->IsRegistered(id));
  Bus()->AddListener(id, Named('A'));
  Bus()->RemoveAllListeners(id);
  EXPECT_TRUE(Bus()->IsRegistered(id)) << "an id stays once registered";
  EXPECT_FALSE(Bus()->HasListeners(id));
  Bus()->Dispatch(id, nullptr);
  EXPECT_EQ(trace, "");
}

TEST_F(GameEventBusTest, AThrowingListenerEndsTheDispatch) {
  const int32_t id = NextId();
  Bus()->AddListener(id, Named('A', [] { RuntimeApi::RaiseInvalidOperationException("listener failure"); }));
  Bus()->AddListener(id, Named('B'));
  // The exception leaves through Dispatch itself, so B, registered after A, is not reached.
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] { Bus()->Dispatch(id, nullptr); }));
  EXPECT_EQ(trace, "A");
}

TEST_F(GameEventBusTest, RecordsCopyTheArgumentsAndAnswerNoneOutsideThem) {
  const int32_t id = NextId();
  Game::GameEvent* seen = nullptr;
  Bus()->AddListener(id, System::MakeCallableDelegate<Game::EventListener>([&seen](Game::GameEvent* e) { seen = e; }));
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  arguments->Data()[0] = S("x");
  arguments->Data()[1] = S("y");
  Bus()->Dispatch(id, arguments);
  // Changing the caller's array after the dispatch shows that the record holds its own copy of the
  // slots: argument 0 still reads "x" below.
  arguments->Data()[0] = nullptr;
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->GetId(), id);
  EXPECT_EQ(seen->GetArgCount(), 2);
  EXPECT_EQ(Text(ManagedCast<ManagedString>(seen->GetArg(0))), "x");
  EXPECT_EQ(seen->GetArg(-1), nullptr);
  EXPECT_EQ(seen->GetArg(2), nullptr);
  // Release comes after the argument checks because it resets the record, as the id of -1 shows,
  // and gives it back for the next Get.
  seen->Release();
  EXPECT_EQ(seen->GetId(), -1);
  EXPECT_EQ(Game::GameEvent::Get(), seen) << "a released record is reused";
}

}  // namespace
}  // namespace game_flow_tests

#include "tests/Game/Flow/GameFlowTestClasses.h"

namespace game_flow_tests {
namespace {
TEST_F(GameFlowTest, SingletonsInitOnceSeeThemselvesInInitAndStayApart) {
  using Counting = GameFlowTests::CountingService;
  Counting* first = Game::GameSingleton<Counting*>::GetInstance();
  EXPECT_EQ(Game::GameSingleton<Counting*>::GetInstance(), first);
  EXPECT_EQ(first->initRuns, 1);
  // If the instance were stored only after Init, a GetInstance call made inside Init would find
  // none and start a second creation.
  EXPECT_EQ(first->selfInInit, first) << "the instance is stored before Init runs";
  EXPECT_NE(static_cast<ManagedObject*>(Game::GameSingleton<GameFlowTests::OtherService*>::GetInstance()),
            static_cast<ManagedObject*>(first));
}
}  // namespace
}  // namespace game_flow_tests
