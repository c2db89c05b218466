#pragma once
// A fault that a peer can repeat without end (a flood of one bad message, a record of thousands of
// bad entries): the first of a run is logged in full, the rest are only counted, and the run's end
// logs their number in one line. The count is kept by the owner of the state the fault comes with
// (a connection, an update, a battle: a managed int field or a native record), which ends the run
// when that state ends, so a flood costs two lines however long it lasts.
#include <cstdint>

namespace Game::RepeatedFaults {

/// Counts one more of the fault; true for the first of the run, which the caller logs in full.
inline bool Note(int32_t& count) {
  if (count < INT32_MAX) ++count;
  return count == 1;
}

/// Ends the run: when more than its first came, one warning, the format's "{}" filled with the
/// number of them all (at most 2^31 - 1); the count starts over.
void End(int32_t& count, const char* format);

}  // namespace Game::RepeatedFaults
