/*
 * Keeps the platform's choices in process-wide atomics, so one thread can set them while another
 * reads, and works out the machine's memory on first request.
 */
#include "Runtime/GfxDevice/GfxPlatformServices.h"

#include <unistd.h>

#include <atomic>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace {
std::atomic<int> s_SelectedRenderingAPI{kRenderingAPIUnselected};
std::atomic<FrameStatsReporter> s_FrameStatsReporter{nullptr};
}  // namespace

int EngineGetRenderingAPI() { return s_SelectedRenderingAPI.load(std::memory_order_relaxed); }
void EngineSetRenderingAPI(int api) { s_SelectedRenderingAPI.store(api, std::memory_order_relaxed); }

int GetPhysicalMemoryMB() {
  static const int cached = [] {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // The product is formed in 64 bits before the shift to MB: 1048576 pages of 4096 bytes give
    // 4096.
    return static_cast<int>((static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)) >> 20);
  }();
  return cached;
}

void SetFrameStatsReporter(FrameStatsReporter reporter) { s_FrameStatsReporter.store(reporter); }

void EngineReportFrameStats() {
  // One load serves both test and call, so removing the reporter in between cannot cause a null
  // call.
  if (FrameStatsReporter reporter = s_FrameStatsReporter.load()) reporter();
}
