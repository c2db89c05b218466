/*
 * Checks a fixed-capacity list of function pointers and the process-wide record that groups such
 * lists. The callbacks append to g_Trace, so one string comparison shows which of them ran and in
 * what order, while Slots shows the stored order without calling anything. The trace is shared by
 * the tests, so each test that checks it clears it just before invoking. One callback is
 * registered during static initialisation, and the last test relies on that having happened before
 * main.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Callbacks/CallbackList.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
std::string g_Trace;
void A() { g_Trace += 'A'; }
void B() { g_Trace += 'B'; }
void C() { g_Trace += 'C'; }
void AddsC();
// AddsC takes no arguments, so it reaches the running list through this pointer, which has to be
// set before Invoke.
CallbackList<void()>* g_Running = nullptr;
void AddsC() {
  g_Trace += '+';
  g_Running->Register(&C);
}

std::string Slots(const CallbackList<void()>& list) {
  std::string s;
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    auto f = list.Get(i);
    // Function pointers are compared by address; a slot holding none of the three shows as '?'.
    s += f == &A ? 'A' : f == &B ? 'B' : f == &C ? 'C' : '?';
  }
  return s;
}

void Pause(bool paused) { g_Trace += paused ? "paused" : "running"; }

// Registered from a static initialiser, as engine modules do: the record must already be usable.
void Loaded() { g_Trace += "loaded"; }
const bool g_RegisteredEarly = GetEngineCallbackLists().levelLoaded.Register(&Loaded);
}  // namespace

TEST(CallbackList, DuplicatesAreKeptAndUnregisterRemovesTheFirstInOrder) {
  CallbackList<void()> list;
  list.Register(&A);
  list.Register(&B);
  list.Register(&A);
  list.Register(&C);
  EXPECT_EQ(Slots(list), "ABAC");
  EXPECT_TRUE(list.Unregister(&A));
  EXPECT_EQ(Slots(list), "BAC") << "first occurrence removed, the rest moved down in order";
  EXPECT_TRUE(list.Unregister(&B));
  EXPECT_EQ(Slots(list), "AC");
  const uint32_t before = list.GetCount();
  EXPECT_FALSE(list.Unregister(&B));
  EXPECT_EQ(list.GetCount(), before) << "unknown functions change nothing";
  EXPECT_EQ(Slots(list), "AC");

  g_Trace.clear();
  list.Invoke();
  EXPECT_EQ(g_Trace, "AC");
}

TEST(CallbackList, SixtyFifthRegistrationIsRefusedWithOneMessage) {
  CallbackList<void()> list;
  // Duplicates take a slot each, so one function registered 64 times fills the list.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(list.Register(&A));
  LogCapture capture;
  EXPECT_FALSE(list.Register(&B));
  EXPECT_EQ(list.GetCount(), 64u);
  EXPECT_FALSE(list.IsRegistered(&B));
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Count("Callback registration failed. Increase kMaxCallback."), 1u);
  EXPECT_EQ(capture.Levels()[0], 0) << "logged as an error (mode 17)";
}

TEST(CallbackList, FunctionsAddedWhileTheListRunsAreCalledInTheSameRun) {
  CallbackList<void()> list;
  g_Running = &list;
  list.Register(&A);
  list.Register(&AddsC);
  g_Trace.clear();
  list.Invoke();
  // C is appended while slot 1 is running and still gets called, so the end of the run is not
  // fixed at the count of 2 it started with.
  EXPECT_EQ(g_Trace, "A+C");
}

TEST(EngineCallbackLists, OneZeroFilledRecordUsableBeforeMain) {
  EngineCallbackLists& lists = GetEngineCallbackLists();
  EXPECT_EQ(&lists, &GetEngineEventCallbacks());
  EXPECT_TRUE(g_RegisteredEarly);
  // The single entry is Loaded, put there by the initialiser of g_RegisteredEarly.
  EXPECT_EQ(lists.levelLoaded.GetCount(), 1u);
  EXPECT_EQ(lists.playerShutdown.GetCount(), 0u);
  for (const auto& perType : lists.renderNodesOfType) EXPECT_EQ(perType.GetCount(), 0u);

  g_Trace.clear();
  lists.levelLoaded.Invoke();
  lists.playerPauseChanged.Register(&Pause);
  lists.playerPauseChanged.Invoke(true);
  EXPECT_EQ(g_Trace, "loadedpaused");
}
