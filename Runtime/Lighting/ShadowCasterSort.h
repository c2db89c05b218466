#pragma once
// The order in which a shadow map's casters are drawn: one entry per caster pass, sorted by a
// 64-bit key (two-sided casters last, then by shader, sorting value and depth), so that casters
// of one shader pass batch together and cull-mode switches stay few.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobQueue.h"

struct ShadowCasterSortEntry {
  uint64_t key;
  int32_t casterPartIndex;
  int64_t passEntryIndex;
};

namespace Shadows {
/// Bits 0-13 the depth (0..1) times 16383, truncated; bits 16-31 the sorting value; bits 32-62
/// the low 31 bits of the shader's id; bit 63 the two-sided flag.
uint64_t MakeCasterSortKey(float depth, uint16_t sortingValue, uint32_t shaderId, bool twoSided);
/// Sorts the entries ascending by key, with up to four assisting jobs on the queue (none
/// without one), and returns once they have all finished.
void SortCasterKeys(ShadowCasterSortEntry* entries, size_t count, JobQueue* queue = GetJobQueue());
}  // namespace Shadows
