#pragma once
// Seconds since the process first asked, on a monotonic clock.

/// Seconds (double) since the first call; the first call answers 0.
double GetTimeSinceStartup();

/// A monotonic clock in seconds from any origin.
using MonotonicSecondsClock = double (*)();

/// Replaces the clock (null restores the system's monotonic clock) and forgets the origin,
/// so the next call answers 0 again. For tests and tools that drive time themselves.
void SetTimeSinceStartupClock(MonotonicSecondsClock clock);
