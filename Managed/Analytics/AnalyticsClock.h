#pragma once
// The analytics client's clock: milliseconds since 1970-01-01 UTC through ClockUtil over the
// current UTC time, or a replacement that tests install.
#include <cstdint>

namespace VeltoEngine::Analytics {
using AnalyticsClockFunction = int64_t (*)();
int64_t AnalyticsNowMilliseconds();
/// Null restores the system clock.
void SetAnalyticsClock(AnalyticsClockFunction clock);
}  // namespace VeltoEngine::Analytics
