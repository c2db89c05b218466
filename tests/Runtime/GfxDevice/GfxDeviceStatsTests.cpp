/*
 * Checks the frame statistics, mostly through the calls by which a device feeds them: draw, batch
 * and pass counts, save and restore, the frame clear, and frame time. The screen estimate and
 * counter tests compare against numbers worked out by hand. Tests that need a device build their
 * own NullDeviceScope, so no counter carries over from one to the next. The timing test also
 * replaces the process-wide clock and has to put it back, since the clock outlives the device.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

TEST(GfxDeviceStats, ScreenMemoryEstimateFollowsItsParameters) {
  GfxDeviceStats stats;
  EXPECT_EQ(stats.GetScreenBytes(), 49152);  // 64 x 64 x (4 + 1 x (4 + 4))
  stats.SetScreenParams(1024, 768, 4, 4, 0, 2);
  // 1024 x 768 = 786432 pixels, times 4 + 2 x (4 + 0) = 12 bytes. The second size counts once per
  // pixel, while the first and third are multiplied by the samples.
  EXPECT_EQ(stats.GetScreenBytes(), 9437184);
  stats.SetScreenParams(1024, 768, -1, -1, -1, -1);  // negative sizes keep 4, 4, 0 and 2 samples
  EXPECT_EQ(stats.GetScreenBytes(), 9437184);
  stats.SetScreenParams(10, 10, 2, 3, 1, 0);  // 0 samples count as 1
  EXPECT_EQ(stats.GetScreenBytes(), 100 * (3 + 1 * (2 + 1)));
}

TEST(GfxDeviceStats, DeviceOperationsCountDrawsBatchesAndPasses) {
  NullDeviceScope device;
  device->AddDrawCallStats(10, 30, 2);
  device->AddDrawCallStats(5, 15, 1);
  device->AddBatchStats(7, 21, 3);
  device->IncrementSetPassCalls();
  const GfxDeviceStatsCounters& c = device->GetFrameStats().GetCounters();
  EXPECT_EQ(c.drawCalls, 2);
  EXPECT_EQ(c.drawMeshes, 3);
  // 10 + 5 from the two draws. The batch's 7 primitives go only to the batch counters, so a batch
  // must not be expected in the draw totals.
  EXPECT_EQ(c.drawPrimitives, 15);
  EXPECT_EQ(c.drawVertices, 45);
  EXPECT_EQ(c.batches, 1);
  EXPECT_EQ(c.batchedSubDraws, 3);
  EXPECT_EQ(c.batchedPrimitives, 7);
  EXPECT_EQ(c.batchedVertices, 21);
  EXPECT_EQ(c.setPassCalls, 1);
}

TEST(GfxDeviceStats, RestoreBringsBackWhatSaveKept) {
  NullDeviceScope device;
  device->AddDrawCallStats(1, 3, 1);
  device->GetFrameStats().AddClearTime(40);
  device->SaveStats();
  device->GetFrameStats().AddClearTime(2);
  device->AddDrawCallStats(2, 6, 1);
  device->AddDrawCallStats(2, 6, 1);
  device->IncrementSetPassCalls();
  device->RestoreStats();
  const GfxDeviceStatsCounters& c = device->GetFrameStats().GetCounters();
  EXPECT_EQ(c.drawCalls, 1);
  EXPECT_EQ(c.drawVertices, 3);
  EXPECT_EQ(c.setPassCalls, 0);
  // The clear time had reached 42. Restoring replaces the whole record, times as well as counters,
  // and does not merely subtract draws.
  EXPECT_EQ(device->GetFrameStats().GetFrameValues().clearTicks, 40u);
}

TEST(GfxDeviceStats, ClearFrameKeepsTheMemoryEstimates) {
  NullDeviceScope device;
  GfxDeviceStats& stats = device->GetFrameStats();
  stats.AddRenderTextureBytes(4096);
  int64_t screen = stats.GetScreenBytes();
  device->AddDrawCallStats(1, 3, 1);
  stats.GetWritableMemoryPair(2).bytes = 99;
  stats.AddClearTime(7);
  device->ClearFrameStats();
  EXPECT_EQ(stats.GetCounters().drawCalls, 0);
  EXPECT_EQ(stats.GetFrameValues().clearTicks, 0u);
  EXPECT_EQ(stats.GetMemoryPair(2).bytes, 0);
  EXPECT_EQ(stats.GetRenderTextureBytes(), 4096);
  EXPECT_EQ(stats.GetScreenBytes(), screen);
  EXPECT_EQ(stats.GetScreenWidth(), kNullDeviceScreenWidth);
}

namespace {
double g_Now = 0.0;
double FakeClock() { return g_Now; }
}  // namespace

TEST(GfxDeviceStats, FrameTimeAddsTheTimeSinceTheLastBegin) {
  SetTimeSinceStartupClock(&FakeClock);
  NullDeviceScope device;
  GfxDeviceStats& stats = device->GetFrameStats();
  g_Now = 1.0;
  GetTimeSinceStartup();  // the origin
  g_Now = 2.0;
  device->BeginFrameStats();
  EXPECT_TRUE(stats.IsTimingActive());
  g_Now = 2.5;
  device->EndFrameStats();
  EXPECT_FALSE(stats.IsTimingActive());
  EXPECT_FLOAT_EQ(stats.GetFrameTime(), 0.5f);
  g_Now = 3.25;
  device->EndFrameStats();  // no new begin: measured from the last one
  // 3.25 - 2.0 = 1.25 is added to the earlier 0.5, because ending a frame leaves the begin time
  // where it was.
  EXPECT_FLOAT_EQ(stats.GetFrameTime(), 0.5f + 1.25f);
  device->ClearFrameStats();
  EXPECT_FLOAT_EQ(stats.GetFrameTime(), 0.0f);
  SetTimeSinceStartupClock(nullptr);
}
