#pragma once
// The analytics client's replaceable parts: its clock (milliseconds since 1970-01-01 UTC
// through ClockUtil over the current UTC time, unless replaced) and an observer of the event
// texts it queues (tests read what the client sends without a collector).
#include <cstdint>

struct ManagedString;

namespace VeltoEngine::Analytics {
using AnalyticsClockFunction = int64_t (*)();
using AnalyticsEventObserver = void (*)(ManagedString* eventJson, int32_t flags);
int64_t AnalyticsNowMilliseconds();
/// Null restores the system clock.
void SetAnalyticsClock(AnalyticsClockFunction clock);
/// Called with every event text the client queues, before the cloud service gets it; null
/// removes it.
void SetAnalyticsEventObserver(AnalyticsEventObserver observer);
AnalyticsEventObserver GetAnalyticsEventObserver();
}  // namespace VeltoEngine::Analytics
