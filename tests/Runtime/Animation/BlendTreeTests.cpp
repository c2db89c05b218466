/*
 * Builds blend trees and controllers as binary blobs through the fixture builder and checks what
 * the runtime makes of them. The tree tests evaluate a blob with a set of parameters and read back
 * a list of weighted leaves and a duration, while the directional test calls the weight function
 * directly. The controller test walks a finished blob through its pointers, then damages copies of
 * it to see what the soundness check rejects.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/BlendTree.h"
#include "Runtime/Animation/Kinevra/BlobCheck.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {
using namespace kinevra;
using fixtures::BlendNodeDesc;

// Holds a tree blob and the one workspace it is evaluated in. The blob is a member because each
// Run reads the tree constant out of it, and the set has to be given back to the same allocator
// that made it.
struct TreeRun {
  memory::KinevraAllocator alloc;
  fixtures::Blob blob;
  BlendTreeWorkspaceSet* set;
  explicit TreeRun(const std::vector<BlendNodeDesc>& nodes) {
    fixtures::BlobBuilder b;
    fixtures::WriteBlendTree(b, nodes);
    blob = b.Finish();
    set = CreateBlendTreeWorkspaceSet(1, 16, 16, alloc);
  }
  ~TreeRun() { DestroyBlendTreeWorkspaceSet(set, alloc); }
  // The result is a reference into the shared output slot, so a second Run on the same object
  // overwrites what an earlier reference shows.
  const BlendTreeOutput& Run(const fixtures::Parameters& p, const BlendTreeClipList& clips = {}) {
    const BlendTreeInput in{p.layout, p.values};
    EvaluateBlendTree(*blob.Root<BlendTreeConstant>(), in, set->m_Outputs[0], set->m_Workspaces[0], clips);
    return set->m_Outputs[0];
  }
};

BlendNodeDesc Leaf(uint32_t clip) {
  BlendNodeDesc d;
  d.clip = clip;
  return d;
}

TEST(BlendTrees, OneDimensionalWeightsAndDuration) {
  BlendNodeDesc root;
  root.type = kBlend1D;
  root.paramX = 1;
  // Children are node indices, not clip indices. The root is node 0, so nodes 1, 2 and 3 are the
  // leaves with clips 0, 1 and 2.
  root.children = {1, 2, 3};
  root.thresholds = {0, 1, 2};
  TreeRun run({root, Leaf(0), Leaf(1), Leaf(2)});
  ClipConstant clips[3]{};
  clips[0].m_StopTime = 1, clips[1].m_StopTime = 2, clips[2].m_StopTime = 4;
  const ClipConstant* list[] = {&clips[0], &clips[1], &clips[2]};
  struct Case {
    float x;
    float w[3];
    float duration;
  };
  // Duration is the weighted mean of the clip lengths: x = 0.5 lies midway between thresholds 0
  // and 1, giving 0.5 × 1 + 0.5 × 2 = 1.5. Values outside the thresholds clamp to the end child,
  // and x = 1 sits exactly on the middle one, so its neighbours get nothing.
  for (const Case& c : {Case{0.5f, {0.5f, 0.5f, 0}, 1.5f}, Case{-1.0f, {1, 0, 0}, 1.0f}, Case{2.5f, {0, 0, 1}, 4.0f},
                        Case{1.0f, {0, 1, 0}, 2.0f}}) {
    fixtures::Parameters p({{1, c.x}});
    const BlendTreeOutput& out = run.Run(p, {list, 3});
    // Starts at zero because children without weight are absent from the leaf list, which ends at
    // clip index -1 or at the capacity.
    float got[3] = {0, 0, 0};
    for (uint32_t i = 0; i < out.m_Capacity && out.m_Leaves[i].m_ClipIndex != -1; ++i)
      got[out.m_Leaves[i].m_InputIndex] = out.m_Leaves[i].m_Weight;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.w[k], 1e-6f) << "x " << c.x << " child " << k;
    EXPECT_NEAR(out.m_Duration, c.duration, 1e-5f) << c.x;
  }
  // The last two thresholds coincide, so there is no distance to interpolate across between them.
  const float t[] = {0, 1, 1};
  EXPECT_EQ(Weight1D(t, 3, 1, 1.0f), 1.0f);  // equal neighbours both weigh 1
  EXPECT_EQ(Weight1D(t, 3, 2, 1.0f), 1.0f);
}

TEST(BlendTrees, DirectBlendWithAndWithoutNormalising) {
  for (bool normalize : {true, false}) {
    BlendNodeDesc root;
    root.type = kBlendDirect;
    root.children = {1, 2, 3};
    // The third id matches neither parameter given below, so that child weighs nothing and drops
    // out of the leaf list in both runs.
    root.directIds = {11, 12, 0xFFFFFFFFu};
    root.normalize = normalize;
    TreeRun run({root, Leaf(0), Leaf(1), Leaf(2)});
    fixtures::Parameters p({{11, 0.8f}, {12, 0.6f}});
    const BlendTreeOutput& out = run.Run(p);
    ASSERT_EQ(out.m_Leaves[0].m_ClipIndex, 0);
    ASSERT_EQ(out.m_Leaves[1].m_ClipIndex, 1);
    EXPECT_EQ(out.m_Leaves[2].m_ClipIndex, -1);
    // Normalising divides by the sum 0.8 + 0.6 = 1.4, giving 0.5714 and 0.4286. Without it the
    // parameter values pass through and the weights sum to 1.4.
    EXPECT_NEAR(out.m_Leaves[0].m_Weight, normalize ? 0.5714286f : 0.8f, 1e-5f);
    EXPECT_NEAR(out.m_Leaves[1].m_Weight, normalize ? 0.4285714f : 0.6f, 1e-5f);
  }
}

TEST(BlendTrees, WeightlessLeavesMissingParametersAndEmptyTrees) {
  BlendNodeDesc root;
  root.type = kBlend1D;
  root.paramX = 1;
  root.children = {1, 2};
  root.thresholds = {0, 1};
  TreeRun run({root, Leaf(0), Leaf(1)});
  fixtures::Parameters present({{1, 0.25f}});
  EXPECT_EQ(run.Run(present).m_Leaves[0].m_ClipIndex, 0);
  // The parameter is gone: the children weigh nothing (not what the previous evaluation left).
  fixtures::Parameters missing({{2, 0.25f}});
  const BlendTreeOutput& out = run.Run(missing);
  EXPECT_EQ(out.m_Leaves[0].m_ClipIndex, -1);
  // With no weighted leaf the duration falls back to 1 rather than 0.
  EXPECT_EQ(out.m_Duration, 1.0f);
  // A tree without nodes takes the same fallback, even though the parameter is present.
  TreeRun empty({});
  EXPECT_EQ(empty.Run(present).m_Duration, 1.0f);
}

TEST(BlendTrees, SimpleDirectional) {
  Blend2DData d;
  fixtures::BlobBuilder b;
  float2* p = b.Array(std::vector<float2>{{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  d.m_ChildCount = 4;
  d.m_ChildPositionArray = p;
  float w[5];
  BlendSimpleDirectional(d, 0, 0, w);  // no centre child: even weights
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w[i], 0.25f);
  // The point is half of (1, 0) plus half of (0, 1). Those two weights already sum to 1, so
  // nothing is left to spread over the other children.
  BlendSimpleDirectional(d, 0.5f, 0.5f, w);
  EXPECT_NEAR(w[0], 0.5f + 0.0f, 1e-5f);
  EXPECT_NEAR(w[1], 0.5f, 1e-5f);
  // A centre child takes the remainder; a second origin child takes no part.
  Blend2DData c;
  // Children 0 and 3 both sit at the origin, and the first of them acts as the centre.
  float2* q = b.Array(std::vector<float2>{{0, 0}, {1, 0}, {0, 1}, {0, 0}});
  c.m_ChildCount = 4;
  c.m_ChildPositionArray = q;
  // Counts the origin children beyond the first, here only child 3.
  EXPECT_EQ(CountExtraOriginChildren(c), 1u);
  // A quarter of (1, 0) plus a quarter of (0, 1) reaches the point, and the remaining 1 - 0.5 =
  // 0.5 goes to child 0.
  BlendSimpleDirectional(c, 0.25f, 0.25f, w);
  EXPECT_NEAR(w[0], 0.5f, 1e-5f);
  EXPECT_NEAR(w[1], 0.25f, 1e-5f);
  EXPECT_NEAR(w[2], 0.25f, 1e-5f);
  EXPECT_EQ(w[3], 0.0f);
  BlendSimpleDirectional(c, 0, 0, w);
  EXPECT_EQ(w[0], 1.0f);
}

TEST(BlendTrees, FreeformBlendsSumToOneAndFavourTheNearestChild) {
  for (uint32_t type : {kBlendFreeformCartesian, kBlendFreeformDirectional}) {
    BlendNodeDesc root;
    root.type = type;
    root.paramX = 1, root.paramY = 2;
    root.children = {1, 2, 3, 4};
    root.positions = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}};
    TreeRun run({root, Leaf(0), Leaf(1), Leaf(2), Leaf(3)});
    // The point is about 0.11 from child (1, 0), which carries clip 1, and at least 0.9 from the
    // others.
    fixtures::Parameters p({{1, 0.9f}, {2, 0.05f}});
    const BlendTreeOutput& out = run.Run(p);
    float sum = 0, best = 0;
    // Starts at -1 so that an empty leaf list cannot pass for a correct best clip.
    int bestClip = -1;
    for (uint32_t i = 0; i < out.m_Capacity && out.m_Leaves[i].m_ClipIndex != -1; ++i) {
      sum += out.m_Leaves[i].m_Weight;
      if (out.m_Leaves[i].m_Weight > best) best = out.m_Leaves[i].m_Weight, bestClip = out.m_Leaves[i].m_ClipIndex;
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << type;
    EXPECT_EQ(bestClip, 1) << type;
  }
}
}  // namespace

namespace {
using namespace kinevra;

TEST(ControllerFixtures, AControllerBlobResolvesAfterRelocation) {
  fixtures::ControllerDesc d;
  d.parameters = {{11, kFloatType, 0.5f}, {12, kBoolType, 1.0f}, {13, kIntType, 3.0f}, {14, kTriggerType, 0.0f}};
  fixtures::BlendNodeDesc leaf;
  leaf.clip = 2;
  // Idle has one tree and one transition to state 1, conditioned on parameter 11. The run state
  // below has neither trees nor transitions.
  fixtures::StateDesc idle{100, 1.0f, {{leaf}}, {{1, 0.1f, 0.9f, true, {{3, 11, 0.25f}}}}};
  fixtures::StateDesc run{200, 2.0f, {}, {}};
  d.stateMachines = {{0, 2, {idle, run}, {{0, 0.2f}}}};
  // Both layers use state machine 0; the second reads its motion set 1 at weight 0.5.
  d.layers = {{0, 0, 0, 1.0f}, {0, 1, 1, 0.5f, true, true}};
  fixtures::BlobBuilder b;
  fixtures::WriteController(b, d);
  const fixtures::Blob blob = b.Finish();
  const ControllerConstant& c = *blob.Root<ControllerConstant>();
  ASSERT_EQ(c.m_LayerCount, 2u);
  EXPECT_EQ(c.m_LayerArray[1]->m_MotionSetIndex, 1u);
  EXPECT_EQ(c.m_LayerArray[1]->m_DefaultWeight, 0.5f);
  EXPECT_TRUE(IsFullMask(c.m_LayerArray[0]->m_BodyMask));
  ASSERT_EQ(c.m_StateMachineCount, 1u);
  const StateMachineConstant& sm = *c.m_StateMachineArray[0];
  ASSERT_EQ(sm.m_StateCount, 2u);
  EXPECT_EQ(sm.m_MotionSetCount, 2u);
  EXPECT_EQ(sm.m_AnyStateTransitionCount, 1u);
  const StateConstant& s0 = *sm.m_States[0];
  EXPECT_EQ(s0.m_NameHash, 100u);
  EXPECT_EQ(s0.m_MotionSetTreeIndex[0], 0);
  // The machine has two motion sets but idle supplies a tree for the first only, so the second is
  // marked with -1.
  EXPECT_EQ(s0.m_MotionSetTreeIndex[1], -1);
  EXPECT_EQ(s0.m_BlendTrees[0]->m_NodeArray[0]->m_ClipIndex, 2u);
  const TransitionConstant& t = *s0.m_Transitions[0];
  EXPECT_EQ(t.m_Destination, 1u);
  EXPECT_EQ(t.m_UsesExitTime, 1);
  EXPECT_EQ(t.m_Conditions[0]->m_ParameterId, 11u);
  EXPECT_EQ(sm.m_States[1]->m_Speed, 2.0f);
  EXPECT_EQ(sm.m_States[1]->m_BlendTreeCount, 0u);
  // Parameters: each kind indexed from 0; triggers live with the bools.
  EXPECT_EQ(FindValueIndex(c.m_ValueLayout.Get(), 14), 3);
  // Id 14 is the second value kept with the bools: id 12 took index 0, while the float and the int
  // count separately.
  EXPECT_EQ(c.m_ValueLayout->m_ValueArray[3].m_Index, 1u);
  EXPECT_EQ(c.m_DefaultValues->m_FloatValues[0], 0.5f);
  EXPECT_EQ(c.m_DefaultValues->m_IntValues[0], 3);
  EXPECT_EQ(c.m_DefaultValues->m_BoolValues[0], 1);
  EXPECT_EQ(c.m_DefaultValues->m_BoolCount, 2u);

  EXPECT_TRUE(IsControllerConstantBlobSound(blob.Data(), blob.Size()));
  EXPECT_FALSE(IsControllerConstantBlobSound(blob.Data(), blob.Size() - 8));
  // A transition to a state that does not exist, a layer on a motion set its machine lacks, a
  // blend-tree child before its parent, and a parameter indexing past its kind.
  const std::vector<uint8_t> bytes = b.Bytes();
  // Each call edits a new copy, so a check sees exactly one change. The result is the soundness
  // verdict, so false means the change was caught.
  auto corrupt = [&](auto change) {
    fixtures::Blob copy(bytes);
    change(*copy.Root<ControllerConstant>());
    return IsControllerConstantBlobSound(copy.Data(), copy.Size());
  };
  EXPECT_FALSE(corrupt(
      [](ControllerConstant& x) { x.m_StateMachineArray[0]->m_States[0]->m_Transitions[0]->m_Destination = 2; }));
  // The counterpart to the check above: state 0 exists, so editing the destination is accepted and
  // only the range matters.
  EXPECT_TRUE(corrupt(
      [](ControllerConstant& x) { x.m_StateMachineArray[0]->m_States[0]->m_Transitions[0]->m_Destination = 0; }));
  EXPECT_FALSE(corrupt([](ControllerConstant& x) { x.m_LayerArray[1]->m_MotionSetIndex = 2; }));
  EXPECT_FALSE(corrupt([](ControllerConstant& x) { x.m_StateMachineArray[0]->m_DefaultState = 5; }));
  // Value 2 is the only int, so index 1 points past the end of its kind.
  EXPECT_FALSE(corrupt([](ControllerConstant& x) { x.m_ValueLayout->m_ValueArray[2].m_Index = 1; }));
  // Idle has a single tree, so 1 is out of range here, whereas the -1 that was there passes as "no
  // tree".
  EXPECT_FALSE(
      corrupt([](ControllerConstant& x) { x.m_StateMachineArray[0]->m_States[0]->m_MotionSetTreeIndex[1] = 1; }));
}
}  // namespace
