/*
 * Divides the bytes still to come by the average speed since the start.
 */
#include "Runtime/Objects/DownloadEstimate.h"

#include <algorithm>

double EstimateDownloadTimeLeft(uint64_t downloadedBytes, uint64_t totalBytes, double startTime, double now) {
  if (downloadedBytes == 0) return kDownloadTimeLeftUnknown;
  // Also keeps the unsigned subtraction below from wrapping.
  if (downloadedBytes >= totalBytes) return 0.0;
  // 300 of 900 bytes after 2 s give 150 bytes/s, so 4 s are left.
  const double speed = double(downloadedBytes) / std::max(now - startTime, 0.1);
  return double(totalBytes - downloadedBytes) / speed;
}
