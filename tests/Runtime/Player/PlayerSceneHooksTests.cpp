/*
 * Checks what a scene load asks of the player through IPlayerSceneHooks: the reset after the load
 * and the restart of the time manager's clock. The fixture installs the hooks and a
 * beforeSceneLoad listener and takes both away again in TearDown. The listener, the device and the
 * delayed calls write to one journal, which shows their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Player/PlayerSceneHooks.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

void NoteBeforeSceneLoad() { Note("beforeSceneLoad"); }

class ForgettingDevice final : public GfxDeviceNull {
 public:
  void ForgetCachedState() override {
    Note("device.ForgetCachedState");
    GfxDeviceNull::ForgetCachedState();
  }
};

class PlayerSceneHooksTest : public HierarchyTest {
 protected:
  void SetUp() override {
    RegisterPlayerClasses();
    HierarchyTest::SetUp();
    m_Clock.Set(10.0);
    m_Time = CreateManagerForTests<TimeManager>(kTimeManagerSlot);
    m_Time->ResetTime(true);
    SetMainGfxDevice(NewWithLabel<ForgettingDevice>(kMemGfxDevice));
    InstallPlayerSceneHooks();
    GetEngineCallbackLists().beforeSceneLoad.Register(&NoteBeforeSceneLoad);
  }
  void TearDown() override {
    GetEngineCallbackLists().beforeSceneLoad.Unregister(&NoteBeforeSceneLoad);
    UninstallPlayerSceneHooks();
    DestroyMainGfxDevice();
    HierarchyTest::TearDown();
  }

  ManualClock m_Clock;
  TimeManager* m_Time = nullptr;
};

}  // namespace

TEST_F(PlayerSceneHooksTest, TheResetAfterALoadRunsItsListenersThenTheDeviceLogAndLevelLoadCalls) {
  GameObject* holder = Make("Holder");
  GetDelayedCallManager().ScheduleCall(&NoteDelayedCall, holder, const_cast<char*>("delayed.levelLoad"), nullptr,
                                       kDelayedCallBeforeSceneLoad);
  // Queued in another mode to show that the reset runs only the calls waiting for a scene load;
  // this one is missing from the expected journal.
  GetDelayedCallManager().ScheduleCall(&NoteDelayedCall, holder, const_cast<char*>("delayed.frame"), nullptr,
                                       kDelayedCallFrame);
  LogCapture log;
  EmitLogEntryOnce("said once per level", kLogModeLog, 0);
  // A repeat within the same level logs nothing, so these two calls count as one line. The reset
  // forgets the text, and the call after it brings the count to 2.
  EmitLogEntryOnce("said once per level", kLogModeLog, 0);
  Journal().clear();

  IPlayerSceneHooks* hooks = GetPlayerSceneHooks();
  ASSERT_NE(hooks, nullptr);
  hooks->ResetAfterSceneLoad();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"beforeSceneLoad", "device.ForgetCachedState", "delayed.levelLoad"}));
  EmitLogEntryOnce("said once per level", kLogModeLog, 0);
  EXPECT_EQ(log.Count("said once per level"), 2u) << "a new level may say it once more";

  // TearDown uninstalls once more, so this call has to tolerate a repeat.
  UninstallPlayerSceneHooks();
  EXPECT_EQ(GetPlayerSceneHooks(), nullptr);
}

TEST_F(PlayerSceneHooksTest, TheClockRestartMakesTheNextFrameTheFirstOfTheLevel) {
  for (double real : {10.5, 11.0}) {
    m_Clock.Set(real);
    m_Time->Update();
  }
  ASSERT_GT(m_Time->GetTimeSinceLevelLoad(), 0.0);
  GetPlayerSceneHooks()->RestartTimeAfterLoad();
  // Read after the restart. The clock then moves from 11.0 to 12.0, and the next Update must still
  // leave the frame time at this value.
  const double loaded = m_Time->GetFrameTime();
  EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
  m_Clock.Set(12.0);
  m_Time->Update();
  EXPECT_EQ(m_Time->GetFrameTime(), loaded) << "the first frame after the load does not advance";

  // The slot is empty only for the one call; the manager goes back in so that the clean-up finds
  // it there.
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  GetPlayerSceneHooks()->RestartTimeAfterLoad();  // no time manager yet: nothing to restart
  SetManagerInSlot(kTimeManagerSlot, m_Time);
}
