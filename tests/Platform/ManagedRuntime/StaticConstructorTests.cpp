/*
 * Checks that a static constructor runs once, before the first access of whatever kind, after
 * those of its bases, and that a failed one leaves its class unusable. The constructors defined
 * here count their runs or append to an order string, and most set a static to a value the tests
 * read back. Counters and class state last as long as the process, so a class's first access can
 * be observed only once in it; a new test needs its own class or a fresh process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "tests/Platform/ManagedRuntime/StaticInitClasses.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/ManagedExpect.h"

using namespace StaticInit;

namespace {
// How often each static constructor ran (plain statics: the tests read them before any access).
std::atomic<int> g_FieldFirstRuns, g_CallFirstRuns, g_NewFirstRuns, g_InvokedFirstRuns, g_RacedRuns, g_BrokenRuns;
// The class constructors of the chains in the order they ran.
std::string g_ChainOrder;
}  // namespace

// The trailing space separates the names in the order string. The 70 is what instance constructors
// further down the chain read, so it shows that this ran before them.
void ChainRoot::StaticCtor() {
  g_ChainOrder += "root ";
  s_Table = 70;
}
void ChainMiddle::StaticCtor() { g_ChainOrder += "middle "; }
void LoneRoot::StaticCtor() {
  g_ChainOrder += "lone ";
  s_Table = 80;
}

// Each of these four classes sets a different value, so a row cannot pass on another class's
// static.
void FieldFirst::StaticCtor() {
  ++g_FieldFirstRuns;
  s_Value = 11;
}
void CallFirst::StaticCtor() {
  ++g_CallFirstRuns;
  s_Value = 22;
}
void NewFirst::StaticCtor() {
  ++g_NewFirstRuns;
  s_Value = 33;
}
void InvokedFirst::StaticCtor() {
  ++g_InvokedFirstRuns;
  s_Value = 44;
}
void Raced::StaticCtor() {
  ++g_RacedRuns;
  // Touching its own static while it runs comes straight back instead of waiting on itself.
  s_Value = 55;
  // Leaves 56 only at the very end. A thread let through while the constructor still runs would
  // see 55 or the initial value, and the race test would notice.
  s_Value = s_Value + 1;
}
// Counts before raising, so that a failed run is counted too.
void Broken::StaticCtor() {
  ++g_BrokenRuns;
  RuntimeApi::RaiseInvalidOperationException("no table");
}

TEST(StaticConstructor, RunsOnceBeforeTheFirstAccessOfEachKind) {
  struct Row {
    const char* access;
    std::atomic<int>* runs;
    std::function<int()> touch;
    int expected;
  };
  // The accesses sit in lambdas and nothing touches the classes while the table is built;
  // otherwise the check for zero runs in the loop would fail.
  const Row rows[] = {
      {"static field read", &g_FieldFirstRuns, [] { return static_cast<int>(FieldFirst::s_Value); }, 11},
      {"static call", &g_CallFirstRuns, [] { return CallFirst::Get(); }, 22},
      {"new instance", &g_NewFirstRuns, [] { return RuntimeApi::New<NewFirst>()->seen; }, 33},
      {"runtime invocation", &g_InvokedFirstRuns,
       [] {
         ManagedObject* exception = nullptr;
         ManagedObject* boxed = RuntimeInvoke(RuntimeApi::ClassGetMethodFromName(ClassOf<InvokedFirst>(), "Read", 0),
                                              nullptr, nullptr, &exception);
         EXPECT_EQ(exception, nullptr);
         // A missing result becomes -1, which fails the comparison with 44 instead of
         // dereferencing null.
         return boxed ? *UnboxedValue<int32_t>(boxed) : -1;
       },
       44},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.runs->load(), 0) << row.access;
    EXPECT_EQ(row.touch(), row.expected) << row.access;
    EXPECT_EQ(row.touch(), row.expected) << row.access;
    EXPECT_EQ(row.runs->load(), 1) << row.access;
  }
  // That flag would allow the runtime to run the initializer at a looser time than the first
  // access.
  EXPECT_EQ(ClassOf<FieldFirst>()->m_Flags & kTypeAttrBeforeFieldInit, 0u);
}

TEST(StaticConstructor, ThreadsRacingForTheFirstAccessAllSeeOneRun) {
  constexpr int kThreads = 8;
  // Threads attach first and then wait for each other, so the slow set-up does not spread out
  // their first reads. Each writes only its own element of seen, which needs no lock.
  std::latch start(kThreads);
  std::vector<int> seen(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ManagedThread* self = RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      start.arrive_and_wait();
      seen[i] = Raced::s_Value;
      RuntimeApi::DetachThread(self);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_RacedRuns.load(), 1);
  for (int v : seen) EXPECT_EQ(v, 56);
}

TEST(StaticConstructor, ARaisingConstructorLeavesTheClassUnusable) {
  const std::string first = RaisedManagedMessage<System::TypeInitializationException>([] { Broken::Get(); });
  EXPECT_EQ(first, "The type initializer for 'StaticInit.Broken' threw an exception.");
  // The first access was a call and this one is a field read, so the failure must belong to the
  // class and not to one way of reaching it.
  try {
    (void)static_cast<int>(Broken::s_Value);
    ADD_FAILURE() << "the second access ran";
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is<System::TypeInitializationException>());
  }
  EXPECT_EQ(g_BrokenRuns.load(), 1) << "the constructor is not retried";
}

TEST(StaticConstructor, TheFirstFailureCarriesTheRaisedException) {
  // A fresh process: which access comes first is what this checks.
  RunInFreshProcess([] {
    try {
      Broken::Get();
      ADD_FAILURE() << "nothing raised";
    } catch (const ManagedException& e) {
      // The outer exception is the type initializer's; the one raised inside StaticCtor must hang
      // below it.
      auto* inner = static_cast<System::Exception*>(e.GetObject())->get_InnerException();
      EXPECT_NE(RuntimeApi::IsInstance(inner, ClassOf<System::InvalidOperationException>()), nullptr);
    }
  });
}

TEST(StaticConstructor, BasesRunFirstOnceEachBeforeADerivedInstance) {
  // An earlier touch of these classes in the process would already have run their constructors and
  // made the order below meaningless.
  ASSERT_EQ(g_ChainOrder, "");
  // The first instance is of a derived class: its constructor reads the root's static.
  EXPECT_EQ(RuntimeApi::New<ChainMiddle>()->seen, 70);
  EXPECT_EQ(g_ChainOrder, "root middle ");
  ChainLeaf* leaf = RuntimeApi::New<ChainLeaf>();
  EXPECT_EQ(leaf->seen, 70);
  EXPECT_EQ(leaf->leafSeen, 70);
  EXPECT_EQ(g_ChainOrder, "root middle ") << "each ran once";
  // A derived class without a class constructor of its own still runs its base's.
  EXPECT_EQ(RuntimeApi::New<LoneLeaf>()->seen, 80);
  // The base is created after its derived class here, and the order string must still show lone
  // only once.
  EXPECT_EQ(RuntimeApi::New<LoneRoot>()->TableSeen(), 80);
  EXPECT_EQ(g_ChainOrder, "root middle lone ");
}
