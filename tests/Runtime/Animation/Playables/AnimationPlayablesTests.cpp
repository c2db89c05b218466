// The animation playables over one float value: a clip of a constant curve, the mixer's weighted
// blend with the defaults, the single full-weight pass-through, empty mixers, clips without
// curves, the layer mixer's single-input path, pose capture, and clip time stepping.

#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Playables/AnimationPlayables.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorTypes.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {

using namespace kinevra;
namespace fx = kinevra::fixtures;

// The clip yields 1 and the default is 2, so a result tells how much of either went into it. The
// context holds the addresses of the entry, layout and defaults, and the entry those of the
// binding and the clip, so all of them are members that last as long as the playables.
class AnimationPlayablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectorManager();
    layout = CreateValueArrayConstant(kFloatType, 1, alloc);
    layout->m_ValueArray[0] = ValueConstant{77, 0, kFloatType, 0};
    defaults = CreateValueArray(layout, alloc);
    defaults->m_FloatValues[0] = 2.0f;
    fx::ClipDesc d;
    d.constants = {1.0f};
    fx::BlobBuilder b;
    fx::WriteClip(b, d);
    clipBlob = b.Finish();
    // One float value, bound to curve 0 of the clip, which is its single constant.
    binding.m_FloatCount = 1;
    binding.m_FloatCurves = curveIndex;
    entry.constant = clipBlob.Root<ClipConstant>();
    entry.binding = &binding;
    entry.curveCount = 1;
    context.valueLayout = layout;
    context.defaultValues = defaults;
    context.clips = &entry;
    context.clipCount = 1;
    outputs = CreateContextOutputBuffers(context, alloc);
  }
  void TearDown() override {
    // Playables go first, while the allocator, layout and director manager still exist. Only roots
    // are listed: clips made by Clip() are inputs of a root and go with its tree.
    for (AnimationPlayable* p : roots) {
      ReleaseResourcesRecursive(p);
      p->DestroyTree(alloc);
    }
    DestroyOutputBuffers(outputs, alloc);
    DestroyValueArray(defaults, alloc);
    DestroyValueArrayConstant(layout, alloc);
    DestroyDirectorManager();
  }
  template <class T>
  T* Root() {
    T* p = AnimationPlayable::Create<T>(alloc);
    roots.push_back(p);
    return p;
  }
  AnimationClipPlayable* Clip(AnimationPlayable* into, float weight) {
    auto* clip = AnimationPlayable::Create<AnimationClipPlayable>(alloc);
    ConnectPlayables(clip, into, 0, -1);
    // Connecting with -1 appends an input, so the weight belongs to the last one, whatever the
    // mixer held before.
    Playable::SetInputWeight(into, into->GetInputCount() - 1, weight);
    return clip;
  }
  /// The root evaluated as the animator does; the float value and whether it was written.
  std::pair<float, bool> Run(AnimationPlayable* root) {
    // Node memory has to exist before preparing and evaluating. Preparing with null outputs also
    // means that a pose playable has nothing to capture here.
    AllocateMemoryRecursive(root, context);
    root->PrepareEvaluation(context, nullptr);
    ClearOutputs(context, *outputs);
    PlayableEvaluationState state;
    root->Evaluate(context, state, *outputs);
    // The mask is read before FinishOutputs, so it shows what the graph itself wrote. An unwritten
    // value still reads back as the default 2.
    const bool written = outputs->m_Mask->m_FloatValues[0] != 0;
    FinishOutputs(context, input, *outputs);
    return {outputs->m_Values->m_FloatValues[0], written};
  }

  memory::KinevraAllocator alloc;
  ValueArrayConstant* layout = nullptr;
  ValueArray* defaults = nullptr;
  fx::Blob clipBlob;
  int16_t curveIndex[1] = {0};
  ClipValueBinding binding;
  AnimationClipBindingEntry entry;
  AnimatorEvaluationContext context;
  AvatarInput input;
  AnimationOutputBuffers* outputs = nullptr;
  std::vector<AnimationPlayable*> roots;
};

// At weight 0.5 the result is 0.5 * 1 + 0.5 * 2 = 1.5. Weights 0.25 and 0.75 leave no share for
// the defaults, hence 1. With a total of 0 the mask stays clear and the default 2 comes back.
TEST_F(AnimationPlayablesTest, MixerBlendsItsWeightedInputsWithTheDefaults) {
  struct Case {
    const char* name;
    std::vector<float> weights;
    float value;
    bool written;
  };
  const Case cases[] = {
      {"one input at 0.5 blends half way to the defaults", {0.5f}, 1.5f, true},
      {"one input at full weight passes through", {1.0f}, 1.0f, true},
      {"two inputs summing to one", {0.25f, 0.75f}, 1.0f, true},
      {"no weighted input writes nothing", {0.0f}, 2.0f, false},
      {"no input at all writes nothing", {}, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case keeps the inputs of earlier cases out; TearDown destroys them
    // together.
    auto* mixer = Root<AnimationMixerPlayable>();
    for (float w : c.weights) Clip(mixer, w);
    const auto [value, written] = Run(mixer);
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(written, c.written);
  }
}

TEST_F(AnimationPlayablesTest, ClipWithoutCurvesWritesNothingOrItsFallback) {
  context.clipCount = 0;  // no entry: the clip plays without curves
  auto* mixer = Root<AnimationMixerPlayable>();
  AnimationClipPlayable* clip = Clip(mixer, 1.0f);
  auto [value, written] = Run(mixer);
  EXPECT_FALSE(written);
  EXPECT_FLOAT_EQ(value, 2.0f);
  // A clip that does not write defaults marks every value with its fallback.
  clip->m_WritesDefaults = false;
  // The same graph is run again, so the flag is the sole difference between the two results.
  std::tie(value, written) = Run(mixer);
  EXPECT_TRUE(written);
}

TEST_F(AnimationPlayablesTest, LayerMixerSingleInputIgnoresTheLayerWeight) {
  auto* layers = Root<AnimationLayerMixerPlayable>();
  // If the weight counted, the result would be 0.1 * 1 + 0.9 * 2 = 1.9 instead of 1.
  Clip(layers, 0.1f);
  EXPECT_FLOAT_EQ(Run(layers).first, 1.0f);
  ASSERT_NE(layers->GetLayerInputInfo(0), nullptr);
  EXPECT_EQ(layers->GetLayerInputInfo(1), nullptr);
}

// The empty base mixer leaves layer 0 at the default 2, and the clip's 1 at half weight gives 2 +
// 0.5 * (1 - 2) = 1.5. Having two inputs also keeps the layer mixer off its single-input path,
// which would ignore the 0.5.
TEST_F(AnimationPlayablesTest, LayerMixerBlendsLaterLayersOverEarlierOnes) {
  auto* layers = Root<AnimationLayerMixerPlayable>();
  auto* base = AnimationPlayable::Create<AnimationMixerPlayable>(alloc);
  ConnectPlayables(base, layers, 0, -1);  // layer 0 writes nothing: defaults below
  Clip(layers, 0.5f);                     // layer 1 at half weight
  EXPECT_FLOAT_EQ(Run(layers).first, 1.5f);
}

TEST_F(AnimationPlayablesTest, PosePlayableReplaysTheCapturedLayerOutput) {
  auto* pose = Root<AnimationPosePlayable>();
  // Memory is needed before the capture, which comes ahead of Run(). The allocation call inside
  // Run() must then leave the captured value in place.
  AllocateMemoryRecursive(pose, context);
  outputs->m_Values->m_FloatValues[0] = 5.0f;
  SetMask(outputs->m_Mask, true);
  pose->SetCapture(true);
  // Preparing with outputs takes the capture and drops the request, so Run() replays the pose and
  // does not capture again.
  pose->PrepareEvaluation(context, outputs);
  EXPECT_FALSE(pose->GetCapture());
  // Clearing the buffer proves that the 5 comes from the pose's own copy.
  outputs->m_Values->m_FloatValues[0] = 0.0f;
  EXPECT_FLOAT_EQ(Run(pose).first, 5.0f);
}

TEST_F(AnimationPlayablesTest, ClipTimeAdvancesOncePerFrameWhilePlaying) {
  auto* clip = Root<AnimationClipPlayable>();
  DirectorFrameState frame;
  // The update id marks the frame and the time is the step: a second call with id 1 must leave the
  // clip at 0.5, not 1.
  frame.updateId = 1;
  frame.time = 0.5;
  clip->PrepareFrame(frame);
  clip->PrepareFrame(frame);  // the same frame again
  EXPECT_DOUBLE_EQ(clip->GetTime(), 0.5);
  clip->SetPlayState(0);
  // A new id, so that the clip is held back by its play state and not by the repeated-frame check.
  frame.updateId = 2;
  clip->PrepareFrame(frame);
  EXPECT_DOUBLE_EQ(clip->GetTime(), 0.5);
  // Setting the time keeps the old one as the previous time, here 0.5.
  clip->SetTime(2.0);
  EXPECT_FLOAT_EQ(clip->GetPreviousTime(), 0.5f);
}

TEST_F(AnimationPlayablesTest, ConnectingHelpersClearTopologyFlagsAndDestroySubtrees) {
  auto* mixer = Root<AnimationMixerPlayable>();
  Clip(mixer, 1.0f);
  EXPECT_FALSE(mixer->HasGraphChanged());
  // This clip is not in roots; once connected as input 1 it belongs to the mixer's tree.
  auto* raw = AnimationPlayable::Create<AnimationClipPlayable>(alloc);
  Playable::Connect(raw, mixer, 0, -1);  // the director's connect marks the change
  EXPECT_TRUE(mixer->HasGraphChanged());
  DestroyPlayableInput(mixer, 1, alloc);
  DestroyPlayableInput(mixer, 0, alloc);
  EXPECT_EQ(mixer->GetInput(0), nullptr);
  EXPECT_EQ(mixer->GetInput(1), nullptr);
}

}  // namespace
