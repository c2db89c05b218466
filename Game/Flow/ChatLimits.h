#pragma once
// What a chat (the battle's, the home and main pages' lobby) takes of a flood of lines: a few
// lines shown a frame and a few more waiting for a frame; a line beyond those is dropped (the
// first logged, their number once the run ends: RepeatedFaults), so a flood of lines costs a
// frame no more than a few do.
#include <cstdint>

namespace Game::ChatLimits {
inline constexpr int32_t kLinesPerFrame = 2;
inline constexpr int32_t kLinesWaiting = 8;
}  // namespace Game::ChatLimits
