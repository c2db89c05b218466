// The legacy Animation component: states from its clips, play, cross-fade and queue by name,
// the manager membership with culling, the network records, and sampling with layer weights,
// the unmasked path and additive states.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Each clip from MakePositionClip drives the same child, so BodyX shows the blend of whatever
// states are active. MakeAnimation sets root and body and has to run before BodyX is called. A
// test that destroys body sets the pointer back to null.
class AnimationComponentTest : public LegacyAnimationTest {
 protected:
  /// An Animation on "Root" with a child "Body" and clips moving Body's position x from 0 to the
  /// given value over one second.
  Animation* MakeAnimation(std::initializer_list<std::pair<const char*, float>> clips, int32_t wrap = kWrapLoop) {
    root = Make("Root");
    body = Make("Body");
    // The clips address their target by the path "Body" relative to the Animation's object, so the
    // child must hang below root for the curves to bind.
    body->GetTransform()->SetParent(root->GetTransform(), 0);
    auto* animation = static_cast<Animation*>(AddComponentByClass(*root, Animation::kClassID, nullptr, nullptr));
    for (const auto& [name, value] : clips) {
      AnimationClip* clip = MakePositionClip(name, value);
      // The wrap mode is set before AddClip so that the clip is complete when the component takes
      // it.
      clip->SetWrapMode(wrap);
      animation->AddClip(clip);
    }
    return animation;
  }
  // The curve has flat tangents at both ends, so it eases in and out but passes exactly half the
  // value at 0.5 s. A clip with value 2 therefore puts Body at x = 1 there, which many
  // expectations below build on.
  AnimationClip* MakePositionClip(const char* name, float value) {
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->GetPositionCurves().emplace_back();
    Vector3Curve& c = clip->GetPositionCurves().back();
    c.path = "Body";
    c.curve.AddKey(AnimationCurveVector3::Keyframe(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    c.curve.AddKey(AnimationCurveVector3::Keyframe(1.0f, Vector3f(value, value, value)));
    // The keys were added in place through the reference to the curve list, so the clip has to be
    // told that its content changed.
    clip->NotifyChanged();
    return clip;
  }
  float BodyX() const { return body->GetTransform()->GetLocalPosition().x; }
  GameObject* root = nullptr;
  GameObject* body = nullptr;
};

TEST_F(AnimationComponentTest, StatesAreBuiltFromLegacyClipsOnly) {
  Animation* animation = MakeAnimation({{"walk", 1.0f}, {"run", 2.0f}});
  AnimationClip* modern = MakePositionClip("modern", 1.0f);
  modern->SetLegacy(false);
  LogCapture log;
  animation->AddClip(modern);
  // The refused clip adds no state, so only walk and run count.
  EXPECT_EQ(animation->GetStateCount(), 2);
  EXPECT_EQ(log.Count("The AnimationClip 'modern' used by the Animation component 'Root' must be marked as Legacy."),
            1u);
  EXPECT_NE(animation->GetState("walk"), nullptr);
  EXPECT_EQ(animation->GetState("swim"), nullptr);
  EXPECT_TRUE(animation->IsInManager());
}

// The return value cannot tell a caller whether a state was found: a missing name also gives true.
// The log message is the sign of the failure.
TEST_F(AnimationComponentTest, PlayOfAMissingNameLogsTheNameTwiceAndReturnsTrue) {
  Animation* animation = MakeAnimation({{"walk", 1.0f}});
  LogCapture log;
  EXPECT_TRUE(animation->Play("swim", kPlayStopSameLayer));
  EXPECT_EQ(log.Count("The animation state swim could not be played because it couldn't be found!\nPlease attach an "
                      "animation clip with the name 'swim' or call this function only for existing animations."),
            1u);
}

TEST_F(AnimationComponentTest, PlayModesStopTheLayerOrEverythingAndDropQueuedClones) {
  Animation* animation = MakeAnimation({{"a", 1.0f}, {"b", 1.0f}, {"c", 1.0f}});
  // With c on layer 1, and a and b left together on their default layer, playing b must stop a but
  // leave c alone.
  animation->GetState("c")->SetLayer(1);
  animation->Play("a", kPlayStopSameLayer);
  animation->Play("c", kPlayStopSameLayer);
  EXPECT_TRUE(animation->IsPlaying("a"));  // another layer
  animation->Play("b", kPlayStopSameLayer);
  EXPECT_FALSE(animation->IsPlaying("a"));
  EXPECT_TRUE(animation->IsPlaying("c"));
  // A queued clone waits behind the looping state and never starts while it plays.
  animation->Play("a", kPlayQueue);
  EXPECT_EQ(animation->GetQueueCount(), 1);
  // Queueing adds a clone of a as a fourth state. The original a stays in the list and stays
  // stopped.
  EXPECT_EQ(animation->GetStateCount(), 4);
  // UpdateAnimation takes an absolute time, here 0.5, 1.0 and 1.5, so the later call continues at
  // 2.0. A looping state never reaches an end, however many cycles pass.
  for (int i = 1; i <= 3; ++i) animation->UpdateAnimation(i * 0.5);
  EXPECT_EQ(animation->GetQueueCount(), 1);
  EXPECT_FALSE(animation->IsPlaying("a"));
  // Mode 4 stops every other state and drops the queue; the clone goes at the next update.
  animation->Play("b", kPlayStopAll);
  EXPECT_FALSE(animation->IsPlaying("c"));
  EXPECT_EQ(animation->GetQueueCount(), 0);
  // Play has emptied the queue but leaves the clone among the states. This update removes it,
  // bringing the count from 4 back to 3.
  animation->UpdateAnimation(2.0);
  EXPECT_EQ(animation->GetStateCount(), 3);
}

TEST_F(AnimationComponentTest, AQueuedClipStartsWhenTheClampedOneEnds) {
  Animation* animation = MakeAnimation({{"a", 1.0f}, {"b", 2.0f}}, kWrapClamp);
  animation->Play("a", kPlayStopSameLayer);
  animation->Play("b", kPlayQueue);
  animation->UpdateAnimation(0.5);
  EXPECT_FALSE(animation->IsPlaying("b"));
  // A clamped state still plays exactly at its end, so the time has to go past 1.0 before the
  // queued clip can start.
  animation->UpdateAnimation(1.01);
  EXPECT_TRUE(animation->IsPlaying("b"));  // through its clone's parent name
}

TEST_F(AnimationComponentTest, CullingWithEveryRendererInvisibleStopsUpdates) {
  Animation* animation = MakeAnimation({{"walk", 1.0f}});
  animation->Play("walk", kPlayStopSameLayer);
  EXPECT_TRUE(animation->IsInManager());
  animation->SetCullingType(1);
  // Neither object has a renderer, so with this culling type nothing counts as visible and the
  // component leaves the manager's list.
  EXPECT_FALSE(animation->IsVisible());
  EXPECT_FALSE(animation->IsInManager());
  const double before = animation->GetState("walk")->GetTime();
  // The manager's pass reaches only linked components. An unchanged state time shows that this one
  // was skipped.
  GetAnimationManager()->Update(5.0, false);
  EXPECT_EQ(animation->GetState("walk")->GetTime(), before);
  // Becoming visible links it again and samples at once.
  animation->SetVisible(true);
  EXPECT_TRUE(animation->IsInManager());
  animation->SetCullingType(0);
  EXPECT_TRUE(animation->IsInManager());
}

TEST_F(AnimationComponentTest, ManagerPassesAdvanceAndSampleTheStates) {
  Animation* animation = MakeAnimation({{"walk", 2.0f}});
  animation->Play("walk", kPlayStopSameLayer);
  // The first pass sets the time base, so the next one advances the state by 0.5 s.
  GetAnimationManager()->Update(0.0, false);
  GetAnimationManager()->Update(0.5, false);  // half way along the flat-tangent curve
  EXPECT_NEAR(BodyX(), 1.0f, 1e-5f);
  // The list is circular around its head. In an empty list the head's next would be the head
  // itself.
  EXPECT_TRUE(GetAnimationManager()->GetAnimations().next != &GetAnimationManager()->GetAnimations());
  GetAnimationManager()->Update(0.75, true);  // fixed steps run only components that animate physics
  // Had the state advanced to 0.75, the eased curve would give 2 * 0.84375 = 1.6875. The unchanged
  // 1.0 shows that the fixed pass did not touch it.
  EXPECT_NEAR(BodyX(), 1.0f, 1e-5f);
}

TEST_F(AnimationComponentTest, NetworkRecordsAreTwelveBytesPerStateAndReadsAreBounded) {
  Animation* animation = MakeAnimation({{"a", 1.0f}, {"b", 1.0f}});
  animation->Play("b", kPlayStopSameLayer);
  animation->GetState("b")->SetTime(0.5f);
  IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->GetNetworkStateCount(*animation), 2);
  // Two records of 12 bytes each. RetrieveNetworkState is given a record count but no buffer size,
  // so the caller must provide 12 bytes per state.
  uint8_t records[24];
  std::memset(records, 0xAB, sizeof records);
  provider->RetrieveNetworkState(*animation, records, 2);
  EXPECT_EQ(records[0], 0);
  EXPECT_EQ(records[1], 0xAB);  // bytes 1 to 3 are not written
  EXPECT_EQ(records[12], 1);
  float weight, time;
  // Within a record, byte 0 is the enabled flag, the weight starts at byte 4 and the time at byte
  // 8. The second record starts at 12, so b's weight is at 16 and its time at 20. The copy avoids
  // reading floats through a byte pointer.
  std::memcpy(&weight, records + 16, 4);
  std::memcpy(&time, records + 20, 4);
  EXPECT_EQ(weight, 1.0f);
  EXPECT_EQ(time, 0.5f);

  // Apply: enable a, weight 0.25, time 0.75; a count beyond the bytes reads one record only.
  uint8_t in[12] = {1};
  const float w = 0.25f, t = 0.75f;
  std::memcpy(in + 4, &w, 4);
  std::memcpy(in + 8, &t, 4);
  // The byte size limits the count: 12 bytes hold one record, so of the 100 announced only the
  // first is applied. That is why b keeps its weight of 1 below.
  provider->ApplyNetworkState(*animation, in, sizeof in, 100);
  EXPECT_TRUE(animation->GetState("a")->IsEnabled());
  EXPECT_EQ(animation->GetState("a")->GetWeight(), 0.25f);
  EXPECT_EQ(animation->GetState("a")->GetTime(), 0.75);
  EXPECT_EQ(animation->GetState("b")->GetWeight(), 1.0f);
}

// Each layer takes its share from what the layers above it left. For weights 0.5, 0.5 and 1 on
// layers 2, 1 and 0, the top takes 0.5, the next half of the remaining 0.5, and the last the
// remaining 0.25. Two states of weight 0.3 on a single layer are scaled up to half each.
TEST(AnimationLayerWeights, LayersShareTheWeightTopDown) {
  const struct {
    std::vector<std::pair<int32_t, float>> states;  // (layer, weight), sorted highest layer first
    std::vector<float> expected;
  } cases[] = {
      {{{0, 0.3f}, {0, 0.3f}}, {0.5f, 0.5f}},
      {{{1, 0.25f}, {0, 1.0f}}, {0.25f, 0.75f}},
      {{{1, 1.0f}, {0, 1.0f}}, {1.0f, 0.0f}},
      {{{2, 0.5f}, {1, 0.5f}, {0, 1.0f}}, {0.5f, 0.25f, 0.25f}},
      {{{0, 0.00005f}}, {0.0f}},  // degenerate totals give zero weights
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<AnimationState>> owned;
    std::vector<AnimationState*> states;
    // A plain bool array is needed because std::vector<bool> packs its bits and cannot hand out a
    // bool pointer.
    std::unique_ptr<bool[]> contributes(new bool[c.states.size()]);
    for (size_t i = 0; i < c.states.size(); ++i) {
      owned.push_back(std::make_unique<AnimationState>());
      owned.back()->SetLayer(c.states[i].first);
      owned.back()->SetWeight(c.states[i].second);
      states.push_back(owned.back().get());
      contributes[i] = true;
    }
    std::vector<float> out(c.states.size());
    // The states, the contribution flags and the output are parallel arrays, so out[i] belongs to
    // states[i]. The states are passed sorted, highest layer first.
    Animation::CalculateWeights(states.data(), int32_t(states.size()), contributes.get(), out.data());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
  }
}

TEST_F(AnimationComponentTest, TwoStatesOfOneLayerBlendHalfEach) {
  Animation* animation = MakeAnimation({{"a", 2.0f}, {"b", 4.0f}});
  for (const char* name : {"a", "b"}) {
    AnimationState* s = animation->GetState(name);
    s->SetEnabled(true);
    s->SetWeightImmediate(false, 0.3f);
    s->SetTime(0.5f);
  }
  // Sample poses the objects at the times the states already have. It does not advance them, so
  // both are read at 0.5.
  animation->Sample();
  EXPECT_TRUE(animation->UsedMaskedPath());
  // At half time a gives 1 and b gives 2. The equal weights of 0.3 are scaled to half each, which
  // makes 1.5.
  EXPECT_NEAR(BodyX(), 0.5f * 1.0f + 0.5f * 2.0f, 1e-5f);
}

// q and -q describe the same rotation, but adding them at equal weights would cancel to a zero
// quaternion. The blend has to align the signs first, and the expected result is q with its own
// sign, not -q.
TEST_F(AnimationComponentTest, OppositeQuaternionsAtEqualWeightsGiveTheFirst) {
  Animation* animation = MakeAnimation({});
  const float s = std::sqrt(0.5f);
  const Quaternionf q(0.0f, s, 0.0f, s);
  for (const char* name : {"p", "n"}) {
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->GetRotationCurves().emplace_back();
    QuaternionCurve& c = clip->GetRotationCurves().back();
    c.path = "Body";
    const Quaternionf value = name[0] == 'p' ? q : q * -1.0f;
    c.curve.AddKey(AnimationCurveQuaternion::Keyframe(0.0f, value));
    // Both keys hold the same value, so the sampled time has no influence.
    c.curve.AddKey(AnimationCurveQuaternion::Keyframe(1.0f, value));
    clip->NotifyChanged();
    animation->AddClip(clip);
  }
  for (const char* name : {"p", "n"}) {
    AnimationState* st = animation->GetState(name);
    st->SetEnabled(true);
    st->SetWeightImmediate(false, 0.5f);
  }
  animation->Sample();
  const Quaternionf r = body->GetTransform()->GetLocalRotation();
  // The sorted order puts "p" first, so the blend follows q.
  EXPECT_NEAR(r.x, q.x, 1e-5f);
  EXPECT_NEAR(r.y, q.y, 1e-5f);
  EXPECT_NEAR(r.w, q.w, 1e-5f);
}

TEST_F(AnimationComponentTest, ThirtyThreeStatesTakeTheUnmaskedPath) {
  Animation* animation = MakeAnimation({});
  std::vector<std::string> names;
  // Starting at 100 gives every name three digits, s100 to s132, so that sorting by text matches
  // sorting by number.
  for (int i = 0; i < 33; ++i) names.push_back("s" + std::to_string(100 + i));
  for (const std::string& n : names) animation->AddClip(MakePositionClip(n.c_str(), 3.0f));
  animation->GetStateCount();
  for (const std::string& n : names) {
    AnimationState* st = animation->GetState(n.c_str());
    st->SetEnabled(true);
    st->SetWeightImmediate(false, 1.0f);
    st->SetTime(0.5f);
  }
  animation->Sample();
  EXPECT_FALSE(animation->UsedMaskedPath());
  // All clips give 1.5 at half time, so the blend is 1.5 however the weight is divided among the
  // 33 states.
  EXPECT_NEAR(BodyX(), 1.5f, 1e-4f);
  // 32 enabled states followed by a stopped one in the sorted order (names descending) still
  // take the unmasked path; with the stopped one first the masked path comes back.
  animation->GetState(names[0].c_str())->Stop();
  animation->Sample();
  EXPECT_FALSE(animation->UsedMaskedPath());
  AnimationState* first = animation->GetState(names[0].c_str());
  // Stop leaves the weight as it was, so enabling is enough to make the state count again.
  // Stopping s132 next leaves 32 enabled states as before, but now the stopped one is first in the
  // order.
  first->SetEnabled(true);
  animation->GetState(names[32].c_str())->Stop();
  animation->Sample();
  EXPECT_TRUE(animation->UsedMaskedPath());
}

// At half time base gives 1 and the additive clip 2. With its weight limited to 1 the sum is 3; an
// unlimited weight of 2 would give 5.
TEST_F(AnimationComponentTest, AdditiveWeightAboveOneActsAsOne) {
  Animation* animation = MakeAnimation({{"base", 2.0f}, {"add", 4.0f}});
  AnimationState* base = animation->GetState("base");
  base->SetEnabled(true);
  base->SetWeightImmediate(false, 1.0f);
  base->SetTime(0.5f);
  AnimationState* add = animation->GetState("add");
  add->SetBlendMode(1);
  add->SetEnabled(true);
  add->SetWeightImmediate(false, 2.0f);
  add->SetTime(0.5f);
  animation->Sample();
  EXPECT_NEAR(BodyX(), 1.0f + 2.0f, 1e-5f);
  add->SetWeightImmediate(false, 0.00005f);  // below the threshold: ignored
  animation->Sample();
  EXPECT_NEAR(BodyX(), 1.0f, 1e-5f);
}

TEST_F(AnimationComponentTest, AClampedStateStopsAndIsSampledAtItsEnd) {
  Animation* animation = MakeAnimation({{"once", 2.0f}}, kWrapClamp);
  animation->Play("once", kPlayStopSameLayer);
  animation->UpdateAnimation(0.0);
  animation->UpdateAnimation(1.5);
  EXPECT_FALSE(animation->IsPlaying("once"));
  // The last update before the end left Body at 0. Without the extra sample the state would stop
  // at 1.5 and the pose would never reach the clip's end.
  EXPECT_NEAR(BodyX(), 2.0f, 1e-5f);  // the final sample at the end time
}

TEST_F(AnimationComponentTest, ADestroyedTargetDropsTheBoundCurvesAtTheNextSample) {
  Animation* animation = MakeAnimation({{"a", 2.0f}});
  animation->Play("a", kPlayStopSameLayer);
  animation->Sample();
  ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
  ASSERT_EQ(animation->GetAnimatedTransforms().size(), 1u);
  DestroyObjectChecked(body, false);
  body = nullptr;
  // The bound curves refer to objects that are now gone, so sampling must discard them before
  // anything is written. The list ends up empty instead of holding an unbound entry.
  animation->Sample();  // rebinds: nothing is left to write
  EXPECT_TRUE(animation->GetBoundCurves().empty());
}

TEST_F(AnimationComponentTest, AGoneAnimationLeavesNoNotificationOnItsTargets) {
  Animation* animation = MakeAnimation({{"a", 2.0f}});
  animation->Play("a", kPlayStopSameLayer);
  animation->Sample();
  ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
  // The pointer is copied out because the bound curve list belongs to the animation, which is
  // destroyed below. The target itself lives until body is destroyed.
  Object* target = animation->GetBoundCurves()[0].targetObject;
  ASSERT_NE(target, nullptr);
  // Without this check the later expectation could pass simply because nothing had ever been
  // registered.
  ASSERT_TRUE(target->HasEventList()) << "the animation listens for its target's end";
  DestroyObjectChecked(animation, false);
  EXPECT_FALSE(target->HasEventList()) << "the gone animation's registration went with it";
  DestroyObjectChecked(body, false);  // would call into the freed component
  body = nullptr;
}

}  // namespace
