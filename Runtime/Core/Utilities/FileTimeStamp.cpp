/*
 * Packs seconds by shifting and truncating: 2^32 + 5 gives high 1 and low 5, and Seconds() joins
 * them back.
 */
#include "Runtime/Core/Utilities/FileTimeStamp.h"

#include <ctime>

void FileTimeStamp::Clear(FileTimeStamp& stamp) { stamp = FileTimeStamp(); }

FileTimeStamp FileTimeStamp::Now() {
  FileTimeStamp stamp;
  FromSeconds(static_cast<uint64_t>(std::time(nullptr)), stamp);
  return stamp;
}

void FileTimeStamp::FromSeconds(uint64_t seconds, FileTimeStamp& stamp) {
  stamp.high = static_cast<uint16_t>(seconds >> 32);
  stamp.reserved = 0;
  stamp.low = static_cast<uint32_t>(seconds);
}
