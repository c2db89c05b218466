// After warm-up, animating sprites allocates nothing on the managed heap: frames of equal
// vertex count reuse the sprites' arrays and the animator's step allocates nothing.
#include <gc.h>

#include <vector>

#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Measures the collector's running byte total around 600 steps of 500 animators that share one
// 16-entry collection, and expects no growth.
class SpriteAllocation : public SpriteToolkitTest {};

TEST_F(SpriteAllocation, FiveHundredAnimatedSpritesAllocateNothingPerFrame) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(16);
  const Pliv::ClipPlayback modes[] = {Pliv::ClipPlayback::Repeat, Pliv::ClipPlayback::BackAndForth,
                                      Pliv::ClipPlayback::RepeatFromLoopStart, Pliv::ClipPlayback::RandomStartRepeat};
  std::vector<Pliv::PlivSpriteAnimator*> animators;
  for (int32_t i = 0; i < 500; ++i) {
    Pliv::PlivSprite* sprite = NewSprite(data, i % 16);
    // Four modes and seven rates (12 to 18 frames per second) give 28 combinations over the 500
    // clips.
    Pliv::PlivClip* clip = NewClip(data, 8, modes[i % 4], 12.0f + float(i % 7));
    clip->loopFrom = 3;
    Pliv::PlivSpriteAnimator* animator = NewAnimator(sprite, {clip});
    animator->Play(clip);
    animators.push_back(animator);
  }
  constexpr float kFrame = 1.0f / 60.0f;
  // One second of warm-up: even the slowest clip, at 12 frames per second, gets past its 8 frames,
  // so first-use allocations fall before the baseline.
  for (int32_t frame = 0; frame < 60; ++frame)
    for (Pliv::PlivSpriteAnimator* animator : animators) animator->Advance(kFrame);
  // This total counts allocations and does not drop when memory is collected, so a collection
  // during the loop cannot hide one.
  const size_t before = GC_get_total_bytes();
  for (int32_t frame = 0; frame < 600; ++frame)
    for (Pliv::PlivSpriteAnimator* animator : animators) animator->Advance(kFrame);
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 600 frames";
  EXPECT_TRUE(animators.front()->get_IsPlaying());
}

}  // namespace
}  // namespace sprite_toolkit_tests
