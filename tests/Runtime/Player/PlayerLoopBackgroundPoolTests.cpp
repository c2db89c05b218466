/*
 * Runs one PlayerLoop call and checks that it creates and initialises the background job queue,
 * which must not exist before it. The queue is process-wide and an earlier test could have made it
 * already, so the body goes through RunInFreshProcess. The fixture supplies what the frame runs
 * against, and its TearDown is handed over as the second callable.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {

// A frame's least: the player's classes, a time manager and a null device.
class PlayerLoopBackgroundPool : public HierarchyTest {
 protected:
  void SetUp() override {
    RegisterPlayerClasses();
    HierarchyTest::SetUp();
    m_Clock.Set(10.0);
    CreateManagerForTests<TimeManager>(kTimeManagerSlot);
    SetMainGfxDevice(NewWithLabel<GfxDeviceNull>(kMemGfxDevice));
  }
  void TearDown() override {
    DestroyMainGfxDevice();
    HierarchyTest::TearDown();
  }
  ManualClock m_Clock;
};

}  // namespace

TEST_F(PlayerLoopBackgroundPool, TheFirstFrameMakesTheBackgroundWorkers) {
  RunInFreshProcess(
      [] {
        // Asks through the IfCreated accessor, since a use of GetBackgroundJobQueue would make the
        // pool itself.
        ASSERT_EQ(GetBackgroundJobQueueIfCreated(), nullptr) << "nothing asked for the pool before the first frame";
        PlayerLoop();
        BackgroundJobQueue* background = GetBackgroundJobQueueIfCreated();
        ASSERT_NE(background, nullptr);
        EXPECT_TRUE(background->IsInitialized());
        EXPECT_NE(background->GetJobQueue(), nullptr);
        background->Shutdown();
      },
      [this] { TearDown(); });
}
