/*
 * Packs a caster's draw order into one integer and sorts by it, so that comparing two casters
 * takes a single integer comparison.
 */
#include "Runtime/Lighting/ShadowCasterSort.h"

#include <algorithm>

#include "Runtime/Rendering/ParallelSort.h"

namespace Shadows {

uint64_t MakeCasterSortKey(float depth, uint16_t sortingValue, uint32_t shaderId, bool twoSided) {
  // Depth 0.5 gives 8191.5, truncated to 8191; without the clamp a depth above 1 would wrap in the
  // mask.
  const uint64_t depthBits = uint64_t(std::clamp(depth, 0.0f, 1.0f) * 16383.0f) & 0x3FFFu;
  return depthBits | (uint64_t(sortingValue) << 16) | (uint64_t(shaderId & 0x7FFFFFFFu) << 32) |
         (uint64_t(twoSided ? 1 : 0) << 63);
}

void SortCasterKeys(ShadowCasterSortEntry* entries, size_t count, JobQueue* queue) {
  JobCompletionToken fence;
  ScheduleParallelSort(
      entries, count, [](const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) { return a.key < b.key; },
      fence, queue);
  if (queue) queue->WaitForJobCompletion(fence);
}

}  // namespace Shadows
