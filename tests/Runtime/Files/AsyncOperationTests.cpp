/*
 * Pins the base behaviour of preload operations: reference counting, the state behind IsDone, the
 * default answers and the completion callback. The first two tests need no scene objects; the
 * callback test uses the hierarchy fixture because an owner has to be created and destroyed.
 */
#include <gtest/gtest.h>

#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Objects/GameObject.h"
#include "tests/Runtime/Files/PreloadTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

using AsyncOperationTest = HierarchyTest;

// A new operation already carries its creator's reference, so after one Retain it takes two
// releases to delete it. The flag lives outside the operation and can still be read afterwards.
TEST(AsyncOperation, TheLastReleaseDeletesTheOperation) {
  OperationLog log;
  bool destroyed = false;
  auto* operation = new TestOperation(log, "a");
  operation->m_Destroyed = &destroyed;
  operation->Retain();
  operation->Release();
  EXPECT_FALSE(destroyed);
  operation->Release();
  EXPECT_TRUE(destroyed);
}

TEST(AsyncOperation, IsDoneOnlyInTheDoneStateAndActivationIsFixedInTheBase) {
  OperationLog log;
  // Overrides nothing but Perform, so the checks below meet the base class answers. In the base,
  // SetAllowSceneActivation(false) has no effect.
  struct Plain : PreloadManagerOperation {
    void Perform() override {}
  };
  auto* operation = new Plain();
  EXPECT_FALSE(operation->IsDone());
  operation->SetState(PreloadManagerOperation::kStatePerformed);
  EXPECT_FALSE(operation->IsDone());
  operation->SetState(PreloadManagerOperation::kStateDone);
  EXPECT_TRUE(operation->IsDone());
  operation->SetAllowSceneActivation(false);
  EXPECT_TRUE(operation->GetAllowSceneActivation());
  EXPECT_TRUE(operation->CanPerformWhileIntegrating());
  EXPECT_FALSE(operation->MustCompleteNextFrame());
  operation->Release();
}

// The callbacks are plain functions without captures, so they report through globals, which the
// test resets before use.
int g_Calls = 0;
int g_Cleanups = 0;
Object* g_LastOwner = nullptr;
void Callback(Object* owner, void*) {
  ++g_Calls;
  g_LastOwner = owner;
}
void Cleanup(void*) { ++g_Cleanups; }

TEST_F(AsyncOperationTest, TheCallbackRunsForALiveOwnerAndTheCleanupAlways) {
  OperationLog log;
  auto* operation = new TestOperation(log, "a");
  g_Calls = g_Cleanups = 0;
  GameObject* owner = Make("owner");
  operation->SetCompletionCallback(&Callback, owner, nullptr, &Cleanup);
  operation->InvokeCompletionCallback();
  EXPECT_EQ(g_Calls, 1);
  EXPECT_EQ(g_LastOwner, owner);
  EXPECT_EQ(g_Cleanups, 1);
  operation->InvokeCompletionCallback();
  EXPECT_EQ(g_Calls, 1) << "the callback is forgotten once it ran";

  GameObject* gone = Make("gone");
  operation->SetCompletionCallback(&Callback, gone, nullptr, &Cleanup);
  // With the owner destroyed, the callback is skipped but its cleanup still runs, so only the
  // cleanup count goes up.
  DestroyObjectChecked(gone, 0);
  operation->InvokeCompletionCallback();
  EXPECT_EQ(g_Calls, 1);
  EXPECT_EQ(g_Cleanups, 2);

  operation->SetCompletionCallback(&Callback, owner, nullptr, &Cleanup);
  // Replacing a pending callback drops it along with its cleanup: neither runs, and the counts
  // stay at 1 and 2. Invoking or cancelling with nothing set does nothing.
  operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
  operation->InvokeCompletionCallback();
  operation->CancelCompletionCallback();
  EXPECT_EQ(g_Calls, 1);
  EXPECT_EQ(g_Cleanups, 2);

  operation->SetCompletionCallback(&Callback, owner, nullptr, &Cleanup);
  operation->CancelCompletionCallback();
  EXPECT_EQ(g_Calls, 1) << "cancelling never calls the callback";
  EXPECT_EQ(g_Cleanups, 3);
  operation->Release();
}

}  // namespace
