#pragma once
// The time left of a web download, from the bytes so far and the time since it started.

#include <cstdint>

/// The answer while nothing has arrived yet: no speed is known.
constexpr double kDownloadTimeLeftUnknown = -1.0;

/// Seconds left at the average speed so far (elapsed time counted as at least 0.1 s), with
/// `now` and `startTime` read from the time since start-up. kDownloadTimeLeftUnknown until a
/// byte has arrived (also when the total is not known yet); 0 once everything has.
double EstimateDownloadTimeLeft(uint64_t downloadedBytes, uint64_t totalBytes, double startTime, double now);
