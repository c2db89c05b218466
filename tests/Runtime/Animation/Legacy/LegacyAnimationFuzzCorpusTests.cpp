// Every input kept from fuzzing the legacy network records and the Animation component's read,
// replayed as a regression test.

#include <gtest/gtest.h>

#include "tests/Runtime/Animation/Fuzz/LegacyAnimationFuzzEntries.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class LegacyAnimationFuzzCorpus : public LegacyAnimationTest {
 protected:
  // Clip i is named "c" plus i and runs from 0 to 1, so MakeAnimation(3) gives c0, c1 and c2. With
  // 0 the component is left without clips.
  Animation* MakeAnimation(int states) {
    GameObject* go = Make("Root");
    auto* animation = static_cast<Animation*>(AddComponentByClass(*go, Animation::kClassID, nullptr, nullptr));
    for (int i = 0; i < states; ++i) {
      AnimationClip* clip = MakeClip(0.0f, 1.0f);
      clip->SetName(("c" + std::to_string(i)).c_str());
      animation->AddClip(clip);
    }
    return animation;
  }
};

TEST_F(LegacyAnimationFuzzCorpus, EveryKeptNetworkInputIsReadWithinItsBytes) {
  Animation* animation = MakeAnimation(3);
  // The unary plus turns the lambda into a plain function pointer, which rules out captures, so
  // the component is reached through a static. It is assigned in its own statement because a
  // static initializer would run once and keep a stale pointer if the test were repeated.
  static Animation* s_Animation;
  s_Animation = animation;
  ReplayFuzzCorpus(
      VELTO_NETWORK_STATE_FUZZ_CORPUS, +[](const uint8_t* data, size_t size) {
        return legacy_animation_fuzz::FuzzNetworkState(*s_Animation, data, size);
      });
  // A claim of 200 records with the bytes of one reads one.
  animation->StopAll();
  // One count byte of 200, then twelve bytes of which the first is 1 and the rest are zero. State
  // 0 comes out enabled from them, and state 1 must stay stopped although the count claims it.
  uint8_t one[1 + 12] = {200, 1};
  EXPECT_TRUE(legacy_animation_fuzz::FuzzNetworkState(*animation, one, sizeof one));
  EXPECT_TRUE(animation->GetStateAt(0)->IsEnabled());
  EXPECT_FALSE(animation->GetStateAt(1)->IsEnabled());
}

TEST_F(LegacyAnimationFuzzCorpus, EveryKeptStoredComponentReadsWithoutHarm) {
  Animation* animation = MakeAnimation(0);
  static Animation* s_Animation;
  s_Animation = animation;
  LogCapture quiet;
  ReplayFuzzCorpus(
      VELTO_ANIMATION_READ_FUZZ_CORPUS, +[](const uint8_t* data, size_t size) {
        return legacy_animation_fuzz::FuzzAnimationRead(*s_Animation, data, size);
      });
}

TEST_F(LegacyAnimationFuzzCorpus, StoredCullingTypesTwoAndThreeReadAsOne) {
  Animation* animation = MakeAnimation(0);
  // Starting from 0 means that the 1 expected at the end has to come from the read.
  animation->SetCullingType(0);
  std::vector<uint8_t> bytes = legacy_animation_fuzz::SeedAnimationBytes(*animation);
  // With fewer than four bytes the unsigned subtraction below would wrap, so the test stops here.
  ASSERT_GE(bytes.size(), 4u);
  const int32_t three = 3;
  std::memcpy(bytes.data() + bytes.size() - 4, &three, 4);  // the culling type is the last field
  EXPECT_TRUE(legacy_animation_fuzz::FuzzAnimationRead(*animation, bytes.data(), bytes.size()));
  EXPECT_EQ(animation->GetCullingType(), 1);
}

}  // namespace
