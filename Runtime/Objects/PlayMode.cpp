/*
 * Holds the play-mode flag in a relaxed atomic: threads may read it concurrently, but it orders no
 * other memory.
 */
#include "Runtime/Objects/PlayMode.h"

#include <atomic>

namespace {
std::atomic<bool> s_PlayModeActive{true};
}  // namespace

bool IsPlayModeActive() { return s_PlayModeActive.load(std::memory_order_relaxed); }
void SetPlayModeActive(bool active) { s_PlayModeActive.store(active, std::memory_order_relaxed); }
