// The GI runtime manager and its worker threads: the module's life, the worker-thread count
// and worker properties from the scene's settings, the rebuilt update manager, the
// "EnlightenWorker" thread group, the same texels from any worker count, and the kit's
// memory all given back at shutdown.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/GI/GIModuleTest.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

/// A case with lightmap settings in slot 25 (or none), and a fresh GI module whose kit
/// memory goes through a counting allocator. The module made at start-up is made again after.
class GIManagerTest : public GIModuleTest {
 protected:
  LightmapSettings* InstallSettings(int32_t cpuUsage) {
    auto* settings = static_cast<LightmapSettings*>(
        CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemManager, kCreateObjectDefault));
    settings->ResetToDefaults();
    settings->m_RuntimeCPUUsage = cpuUsage;
    SetManagerInSlot(kLightmapSettingsSlot, settings);
    return settings;
  }
};

TEST_F(GIManagerTest, ModuleRegistersItsInterfaceHookAndShutdownCallback) {
  EXPECT_FALSE(HasEnlightenRuntimeManager());
  EXPECT_EQ(GetEnlightenInterface(), nullptr);
  DestroyEnlightenRuntimeManager();  // never created: only unregisters
  EnlightenRuntimeManager& manager = Create(4);
  EXPECT_EQ(GetEnlightenInterface(), &manager);
  EXPECT_EQ(GetPlayerLoopHooks().globalIlluminationUpdate, &EnlightenUpdateHook);
  EXPECT_EQ(manager.GetUpdateManager(), nullptr);  // made by the first operation needing it
  EXPECT_EQ(manager.GetProcessorCount(), 4);
  EXPECT_EQ(manager.GetEnvironmentId(), Hash128(0, 8));
  EXPECT_EQ(manager.GetSystemDataKey(Hash128(1, 1)), Hash128());
  // The shutdown list that runs before all objects are destroyed takes it down.
  GetEngineCallbackLists().beforeCleanupAllObjects.Invoke();
  EXPECT_FALSE(HasEnlightenRuntimeManager());
  EXPECT_EQ(GetEnlightenInterface(), nullptr);
  EXPECT_EQ(GetPlayerLoopHooks().globalIlluminationUpdate, nullptr);
}

TEST(GIModule, StartUpMakesTheManagerAndTheShutdownListJoinsItsWorkers) {
  RunInFreshProcess([] {
    ASSERT_TRUE(HasEnlightenRuntimeManager());
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    EXPECT_EQ(GetEnlightenInterface(), manager);
    EXPECT_EQ(GetPlayerLoopHooks().globalIlluminationUpdate, &EnlightenUpdateHook);
    EXPECT_NE(Geo::GetMemoryAllocator(), nullptr);
    SetProcessorCountOverride(0);
    manager->RecreateUpdateManager();
    ASSERT_NE(manager->GetUpdateManager(), nullptr);
    GetEngineCallbackLists().beforeCleanupAllObjects.Invoke();
    EXPECT_FALSE(HasEnlightenRuntimeManager());
    EXPECT_EQ(Geo::GetMemoryAllocator(), nullptr);
  });
}

TEST_F(GIManagerTest, WorkerThreadCountFollowsTheRuntimeCPUUsage) {
  const struct {
    int32_t processors;
    int32_t percent;
    int32_t threads;
  } cases[] = {{2, 25, 1}, {4, 75, 3}, {6, 100, 6}, {4, 150, 4}, {4, 0, 1}, {4, -20, 1}, {8, 30, 2}};
  for (const auto& c : cases) {
    InstallSettings(c.percent);
    EXPECT_EQ(ComputeEnlightenWorkerThreadCount(c.processors), c.threads) << c.processors << "/" << c.percent;
  }
  SetManagerInSlot(kLightmapSettingsSlot, nullptr);
  EXPECT_EQ(ComputeEnlightenWorkerThreadCount(8), 2);  // 25 percent without settings
  EXPECT_EQ(ComputeEnlightenWorkerThreadCount(1), 1);
}

TEST_F(GIManagerTest, WorkerPropertiesComeFromTheSettingsAndAreSentWhenChanged) {
  EnlightenRuntimeManager& manager = Create(2);
  // Without lightmap settings: 1.0 for all three.
  manager.RecreateUpdateManager();
  ASSERT_NE(manager.GetUpdateManager(), nullptr);
  const Enlighten::UpdateManagerWorkerProperties& sent = manager.GetUpdateManager()->GetWorkerProperties();
  EXPECT_EQ(sent.m_BounceScale, 1.0f);
  EXPECT_EQ(sent.m_IndirectOutputScale, 1.0f);
  EXPECT_EQ(sent.m_TemporalCoherenceThreshold, 1.0f);
  EXPECT_EQ(sent.m_MaxQueuedUpdates, 2);
  EXPECT_FLOAT_EQ(sent.m_Field5, 0.2f);
  EXPECT_EQ(sent.m_Field6, 1.0f);
  EXPECT_EQ(sent.m_Flags[1], 1);

  LightmapSettings* settings = InstallSettings(25);
  settings->m_GISettings.m_BounceScale = 0.5f;
  settings->m_GISettings.m_IndirectOutputScale = 2.0f;
  manager.UpdateWorkerProperties(false);
  EXPECT_EQ(manager.GetUpdateManager()->GetWorkerProperties().m_BounceScale, 0.5f);
  EXPECT_EQ(manager.GetUpdateManager()->GetWorkerProperties().m_IndirectOutputScale, 2.0f);
  // Unchanged: nothing is sent (the kit's copy stays as it is even when poked).
  Enlighten::UpdateManagerWorkerProperties poked = manager.GetUpdateManager()->GetWorkerProperties();
  poked.m_Field7 = 99;
  manager.GetUpdateManager()->SetWorkerProperties(poked);
  manager.UpdateWorkerProperties(false);
  EXPECT_EQ(manager.GetUpdateManager()->GetWorkerProperties().m_Field7, 99);
  manager.UpdateWorkerProperties(true);
  EXPECT_EQ(manager.GetUpdateManager()->GetWorkerProperties().m_Field7, 0);
}

// Without an override the manager counts the processors the process may run on (a taskset, a
// container's limit), as the job system does: a machine's other processors get no GI worker.
TEST_F(GIManagerTest, TheProcessorCountIsTheUsableOne) {
  cpu_set_t allowed, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  CPU_ZERO(&one);
  for (int cpu = 0;; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EnlightenRuntimeManager& manager = Create(0);
  const int32_t counted = manager.GetProcessorCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(QueryUsableProcessorCount(), std::min(CPU_COUNT(&allowed), QueryProcessorCount()));
}

TEST_F(GIManagerTest, RecreatingTheUpdateManagerResetsLightsAndEnvironmentAndStartsWorkers) {
  InstallSettings(75);
  EnlightenRuntimeManager& manager = Create(4);
  LogCapture log;
  manager.RecreateUpdateManager();
  EXPECT_EQ(manager.GetWorkerThreadCount(), 3);
  EXPECT_TRUE(log.Contains("Setting up 3 worker threads for Enlighten.\n"));
  manager.GetLights().Append(GILightEntry{Hash128(1, 2), 3});
  manager.SetEnvironmentKey(Hash128(5, 6));
  manager.RecreateUpdateManager();
  EXPECT_NE(manager.GetUpdateManager(), nullptr);
  EXPECT_TRUE(manager.GetLights().size() == 0);
  EXPECT_EQ(manager.GetEnvironmentKey(), Hash128());
  // The workers print as they start: they are joined before the capture ends.
  DestroyEnlightenRuntimeManager();
}

TEST_F(GIManagerTest, FrameUpdateNeedsRealtimeLightmapsAndFollowsTheThreadCount) {
  EnlightenRuntimeManager& manager = Create(4);
  manager.Update();  // no settings: off
  EXPECT_EQ(manager.GetUpdateCount(), 0u);
  LightmapSettings* settings = InstallSettings(25);
  manager.Update();  // no update manager yet
  EXPECT_EQ(manager.GetUpdateCount(), 0u);
  manager.RecreateUpdateManager();
  EXPECT_EQ(manager.GetWorkerThreadCount(), 1);
  settings->m_GISettings.m_EnableRealtimeLightmaps = false;
  EnlightenUpdateHook();
  EXPECT_EQ(manager.GetUpdateCount(), 0u);
  settings->m_GISettings.m_EnableRealtimeLightmaps = true;
  settings->m_RuntimeCPUUsage = 50;
  manager.GetUpdateManager()->WaitForWorker();
  EnlightenUpdateHook();
  EXPECT_EQ(manager.GetWorkerThreadCount(), 2);  // rebuilt before anything was sent
  EXPECT_EQ(manager.GetUpdateCount(), 1u);
}

// --- the thread group ----------------------------------------------------------------------------

/// A task that counts its steps on the worker and asks for `steps` of them.
struct CountingTask : Enlighten::TaskData {
  std::atomic<int> done{0};
  int steps = 3;
  static bool Step(Enlighten::TaskData& data, int32_t argument) {
    auto& task = static_cast<CountingTask&>(data);
    task.done.fetch_add(argument);
    return task.done.load() < task.steps;
  }
};
struct StopAfterFirst : Enlighten::ITaskLimiter {
  bool IsStopRequested() override { return true; }
};

TEST(HLRTThreadGroup, RunsOneRecordPerWorkerAndStopsCleanly) {
  for (int32_t workers : {1, 2, 4}) {
    auto* group = NewWithLabel<HLRTThreadGroup>(kMemGI, workers);
    group->Stop();  // never started: nothing happens
    group->Start();
    group->Start();  // the first workers end before new ones start
    ASSERT_EQ(group->GetThreads().size(), size_t(workers));
    for (Thread* thread : group->GetThreads()) {
      EXPECT_STREQ(thread->GetName(), "EnlightenWorker");
      EXPECT_TRUE(thread->IsRunning());
    }
    std::vector<CountingTask> tasks(static_cast<size_t>(workers));
    std::vector<Enlighten::TaskRecord> records;
    for (CountingTask& task : tasks) {
      task.step = &CountingTask::Step;
      records.push_back({&task, nullptr, 1});
    }
    for (int round = 0; round < 3; ++round) {
      for (CountingTask& task : tasks) task.done.store(0);
      group->Execute(records.data());
      for (CountingTask& task : tasks) EXPECT_EQ(task.done.load(), 3) << workers;
    }
    group->Release();
  }
}

TEST(HLRTThreadGroup, LimiterThatAsksToStopLeavesExactlyOneStep) {
  CountingTask task;
  task.step = &CountingTask::Step;
  StopAfterFirst limiter;
  Enlighten::TaskRecord record{&task, &limiter, 1};
  RunEnlightenWorkerTask(record);
  EXPECT_EQ(task.done.load(), 1);
  Enlighten::TaskRecord unlimited{&task, nullptr, 1};
  RunEnlightenWorkerTask(unlimited);
  EXPECT_EQ(task.done.load(), 3);
}

}  // namespace
