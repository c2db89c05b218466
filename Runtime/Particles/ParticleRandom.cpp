#include "Runtime/Particles/ParticleRandom.h"

#include <atomic>

namespace {
std::atomic<uint32_t> s_AutoSeed{4919};
}  // namespace

uint32_t NextAutoRandomSeed() { return s_AutoSeed.fetch_add(1, std::memory_order_relaxed) + 1; }
void ResetAutoRandomSeed() { s_AutoSeed.store(4919, std::memory_order_relaxed); }
