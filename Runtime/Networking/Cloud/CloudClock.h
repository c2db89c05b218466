#pragma once
// What the cloud services and the statistics reporter read of the outside world, kept
// replaceable so that timers, retries and expiry are driven by tests without waiting: the
// wall clock in seconds since the epoch (block ids, archive expiry, the update-report
// timing), and which service URLs may be reached at all.

#include <cstdint>
#include <string>

namespace VeltoEngine::CloudWebService {

using WallClockSeconds = int64_t (*)();

/// Seconds since the epoch from the installed clock (the system's by default).
int64_t GetWallClockSeconds();
/// Replaces the wall clock; null restores the system's.
void SetWallClock(WallClockSeconds clock);

/// Whether a service URL may be used: https always; plain http only in test mode and only
/// to a loopback host (127.0.0.0/8, "localhost", [::1]). Anything else is refused.
bool IsAllowedServiceUrl(const std::string& url);
/// Test mode lets the services reach loopback peers over plain http. Off by default.
void SetServiceTestMode(bool enabled);
bool IsServiceTestMode();

}  // namespace VeltoEngine::CloudWebService
