// VeltoEngine.Display: the default list, its rebuilding from the platform's screen handles and
// the update notice.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/Engine/Display.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using VeltoEngine::Display;

// Feeds made-up screen handles to the display list's rebuild and inspects the resulting array, its
// first display and the update event. Some rebuilds go through the method the engine looks up,
// others call RecreateDisplayList directly, and both must behave alike. The handle values are only
// compared as pointers, so they need not name real screens. Displays, Main and DisplaysUpdated are
// static and outlast a test, which is why the default list is checked in a fresh process and the
// event is cleared at both ends of its test.
ManagedArrayOf<void*>* Handles(const std::vector<uintptr_t>& values) {
  auto* handles = ManagedArrayOf<void*>::New(int32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) (*handles)[int32_t(i)] = reinterpret_cast<void*>(values[i]);
  return handles;
}

/// The engine's call by name, as the display manager makes it.
void RecreateByName(ManagedArrayOf<void*>* handles) {
  const ScriptingMethodPtr method = GetCoreScriptingClasses().displayRecreateDisplayList;
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_FALSE(method.IsNull());
  ScriptingInvocation invocation(method);
  invocation.arguments.AddArray(reinterpret_cast<ScriptingArrayPtr>(handles));
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
  EXPECT_EQ(exception, nullptr);
}

}  // namespace

TEST(Display, BeforeAnyReportTheListHoldsTheDefaultDisplay) {
  RunInFreshProcess([] {
    ManagedArrayOf<Display*>* displays = Display::Displays;
    ASSERT_NE(displays, nullptr);
    ASSERT_EQ(displays->Length(), 1);
    EXPECT_EQ((*displays)[0]->nativeDisplay, nullptr);
    // Main must be the very object in slot 0, not an equal one.
    EXPECT_EQ(static_cast<Display*>(Display::Main), (*displays)[0]);
    EXPECT_EQ(static_cast<Display::DisplaysUpdatedCallback*>(Display::DisplaysUpdated), nullptr);
  });
}

TEST(Display, AReportReplacesTheListAndMainIsItsFirstDisplay) {
  RecreateByName(Handles({0x1000, 0x2000}));
  ManagedArrayOf<Display*>* two = Display::Displays;
  ASSERT_EQ(two->Length(), 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>((*two)[0]->nativeDisplay), 0x1000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>((*two)[1]->nativeDisplay), 0x2000u);
  EXPECT_EQ(static_cast<Display*>(Display::Main), (*two)[0]);

  // 0x2000 is reported in both lists, at index 1 and then at index 0, yet it gets a new Display
  // object each time.
  Display::RecreateDisplayList(Handles({0x2000}));
  ManagedArrayOf<Display*>* one = Display::Displays;
  EXPECT_NE(one, two) << "a new array";
  ASSERT_EQ(one->Length(), 1);
  EXPECT_NE((*one)[0], (*two)[1]) << "displays are not reused";
  EXPECT_EQ(reinterpret_cast<uintptr_t>((*one)[0]->nativeDisplay), 0x2000u);
  EXPECT_EQ(static_cast<Display*>(Display::Main), (*one)[0]);
}

TEST(Display, NoScreensLeaveTheDefaultDisplayAndANullListRaisesBeforeAnyChange) {
  Display::RecreateDisplayList(Handles({0x3000}));
  ManagedArrayOf<Display*>* before = Display::Displays;
  // The same array afterwards shows that the null was met before the list was touched.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { Display::RecreateDisplayList(nullptr); }));
  EXPECT_EQ(static_cast<ManagedArrayOf<Display*>*>(Display::Displays), before);

  // An empty report does not leave an empty list: it yields one display with a null native
  // pointer, so Main still has something to refer to.
  RecreateByName(Handles({}));
  ManagedArrayOf<Display*>* displays = Display::Displays;
  ASSERT_EQ(displays->Length(), 1);
  EXPECT_EQ((*displays)[0]->nativeDisplay, nullptr);
  EXPECT_EQ(static_cast<Display*>(Display::Main), (*displays)[0]);
}

TEST(Display, FiringTheUpdateCallsEveryListenerInOrderAndWithoutOneDoesNothing) {
  // Clears whatever an earlier test may have left in the static event, so the first firing has no
  // listener.
  Display::DisplaysUpdated = nullptr;
  const ScriptingMethodPtr fire = GetCoreScriptingClasses().displayFireDisplaysUpdated;
  ASSERT_FALSE(fire.IsNull());
  ScriptingExceptionPtr exception = nullptr;
  ScriptingInvocation(fire).Invoke(&exception);
  EXPECT_EQ(exception, nullptr);

  std::vector<int> heard;
  using Callback = Display::DisplaysUpdatedCallback;
  // Combining keeps the order of the operands, so one firing must record 1 and then 2.
  Display::DisplaysUpdated = static_cast<Callback*>(
      RuntimeApi::DelegateCombine(System::MakeCallableDelegate<Callback>([&heard] { heard.push_back(1); }),
                                  System::MakeCallableDelegate<Callback>([&heard] { heard.push_back(2); })));
  ScriptingInvocation(fire).Invoke(&exception);
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(heard, (std::vector<int>{1, 2}));
  // The delegates hold a reference to the local vector, so they must not stay in the static event
  // after this test returns.
  Display::DisplaysUpdated = nullptr;
}
