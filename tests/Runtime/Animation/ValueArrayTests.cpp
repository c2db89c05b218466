/*
 * Checks the arithmetic of animation blending, first on typed value arrays and then on muscle
 * poses and motion results. The value tests share a small layout from which arrays and masks are
 * made; sources are accumulated or blended into an output, masks track which values take part, and
 * defaults supply the weight the sources leave open. Poses and motion results are locals that are
 * initialised or cleared before use. Arrays, masks and weights come from the fixture's allocator
 * and are destroyed through it before the layout goes.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace {
using namespace kinevra;
using math::F4;

/// A layout of one int, one float, one position and one quaternion, with its values and mask.
struct Values {
  memory::KinevraAllocator alloc;
  ValueArrayConstant* layout;
  Values() {
    const uint32_t types[] = {kIntType, kFloatType, kPositionType, kQuaternionType};
    layout = CreateValueArrayConstant(kFloatType, 4, alloc);
    // The layout is created with four floats and then gets its real types here. IDs run from 100
    // to 103, so 102 is the position at index 2.
    for (uint32_t i = 0; i < 4; ++i) layout->m_ValueArray[i] = ValueConstant{100 + i, 0, types[i], 0};
  }
  ~Values() { DestroyValueArrayConstant(layout, alloc); }
  // The caller owns the returned array and must destroy it with the same allocator while this
  // object is alive; the same holds for Mask.
  ValueArray* Array() { return CreateValueArray(layout, alloc); }
  ValueArrayMask* Mask(bool set) {
    ValueArrayMask* m = CreateValueArrayMask(layout, alloc);
    SetMask(m, set);
    return m;
  }
};

TEST(ValueArrays, CreatedValuesLayoutLookupAndCopies) {
  Values v;
  ValueArray* a = v.Array();
  EXPECT_EQ(a->m_IntCount, 1u);
  EXPECT_EQ(a->m_FloatCount, 1u);
  EXPECT_EQ(a->m_QuaternionValues[0].w, 1.0f);
  EXPECT_EQ(FindValueIndex(v.layout, 102), 2);
  EXPECT_EQ(FindValueIndex(v.layout, 7), -1);
  EXPECT_EQ(FindValueIndex(nullptr, 102), -1);
  ValueArrayMask* m = v.Mask(false);
  EXPECT_EQ(m->m_BoolCount, 0u);  // masks have no bool kind
  // Copying into a smaller array copies the leading values only.
  ValueArrayConstant* big = CreateValueArrayConstant(kFloatType, 3, v.alloc);
  ValueArray* b = CreateValueArray(big, v.alloc);
  b->m_FloatValues[0] = 1, b->m_FloatValues[1] = 2, b->m_FloatValues[2] = 3;
  // The source comes first and the destination second. Here three floats go into an array with
  // room for one, so only the 1 arrives; the copy back replaces b's first value and leaves its
  // second at 2.
  CopyValueArray(b, a);
  EXPECT_EQ(a->m_FloatValues[0], 1.0f);
  a->m_FloatValues[0] = 9;
  CopyValueArray(a, b);
  EXPECT_EQ(b->m_FloatValues[0], 9.0f);
  EXPECT_EQ(b->m_FloatValues[1], 2.0f);
  DestroyValueArray(b, v.alloc);
  DestroyValueArrayConstant(big, v.alloc);
  DestroyValueArrayMask(m, v.alloc);
  DestroyValueArray(a, v.alloc);
}

TEST(ValueArrays, MixerOfTwoInputsAddsTheMissingWeightOfTheDefault) {
  Values v;
  ValueArray *out = v.Array(), *a = v.Array(), *b = v.Array(), *def = v.Array();
  ValueArrayMask *outMask = v.Mask(false), *all = v.Mask(true);
  ValueArrayWeights* sums = CreateValueWeights(v.layout, v.alloc);
  a->m_FloatValues[0] = 1.0f, b->m_FloatValues[0] = 2.0f, def->m_FloatValues[0] = 10.0f;
  a->m_IntValues[0] = 5, b->m_IntValues[0] = 6;
  a->m_PositionValues[0] = F4(1, 0, 0, 0), b->m_PositionValues[0] = F4(0, 1, 0, 0);
  AccumulateValues(out, sums, outMask, a, all, 0.3f);
  AccumulateValues(out, sums, outMask, b, all, 0.3f);
  // The inputs weigh 0.3 + 0.3 = 0.6, so the default supplies the other 0.4: 0.3 * 1 + 0.3 * 2 +
  // 0.4 * 10 = 4.9. Ints are not mixed; one input's value is taken whole.
  FinishAccumulation(out, outMask, sums, def);
  EXPECT_NEAR(out->m_FloatValues[0], 4.9f, 1e-5f);
  EXPECT_EQ(out->m_IntValues[0], 5);  // a tie keeps the earlier input
  EXPECT_NEAR(out->m_PositionValues[0].x, 0.3f, 1e-6f);
  EXPECT_EQ(out->m_QuaternionValues[0].w, 1.0f);

  // The heavier input's int wins.
  ClearMask(outMask);
  AccumulateValues(out, sums, outMask, a, all, 0.2f);
  // The int is read without FinishAccumulation, so the choice between inputs is already made while
  // accumulating.
  AccumulateValues(out, sums, outMask, b, all, 0.8f);
  EXPECT_EQ(out->m_IntValues[0], 6);
  DestroyValueWeights(sums, v.alloc);
  for (ValueArray* x : {out, a, b, def}) DestroyValueArray(x, v.alloc);
  DestroyValueArrayMask(outMask, v.alloc);
  DestroyValueArrayMask(all, v.alloc);
}

TEST(ValueArrays, LayerBlendOverrideAdditiveAndInts) {
  Values v;
  ValueArray *def = v.Array(), *layer = v.Array(), *out = v.Array();
  ValueArrayMask *lm = v.Mask(true), *pending = v.Mask(true);
  def->m_FloatValues[0] = 2.0f, layer->m_FloatValues[0] = 4.0f;
  def->m_IntValues[0] = 1, layer->m_IntValues[0] = 9;
  struct Case {
    bool additive;
    float w;
    float expectFloat;
    int expectInt;
  };
  // Override moves from the default towards the layer: 2 + (4 - 2) * 0.5 = 3. Additive adds the
  // weighted layer value: 2 + 4 * 0.5 = 4. An int switches to the layer only above half: 0.5 keeps
  // 1, 0.51 takes 9.
  for (const Case& c : {Case{false, 0.5f, 3.0f, 1}, Case{false, 1.0f, 4.0f, 9}, Case{true, 0.5f, 4.0f, 1},
                        Case{false, 0.51f, 3.02f, 9}}) {
    // Blending clears the pending flags, so they are set again to make each case start from def.
    // The additive case shows it: it expects the int 1 although the case before left 9 in out.
    SetMask(pending, true);
    BlendLayerValues(def, layer, lm, c.additive, out, pending, c.w);
    EXPECT_NEAR(out->m_FloatValues[0], c.expectFloat, 1e-5f) << c.w;
    EXPECT_EQ(out->m_IntValues[0], c.expectInt) << c.w;
    EXPECT_EQ(pending->m_FloatValues[0], 0);
  }
  for (ValueArray* x : {def, layer, out}) DestroyValueArray(x, v.alloc);
  DestroyValueArrayMask(lm, v.alloc);
  DestroyValueArrayMask(pending, v.alloc);
}

TEST(ValueArrays, CopyByMapSkipsUnmappedAndMismatchedTypes) {
  Values v;
  ValueArrayConstant* params = CreateValueArrayConstant(kFloatType, 2, v.alloc);
  ValueArray* p = CreateValueArray(params, v.alloc);
  p->m_FloatValues[0] = 7.0f, p->m_FloatValues[1] = 8.0f;
  ValueArray* out = v.Array();
  // The map holds one layout index per parameter. The second parameter is a float sent to an int
  // entry, so it is dropped and the int stays 0.
  const int32_t map[] = {1, 0};  // parameter 0 → the float entry; parameter 1 → the int entry
  CopyValuesByMap(params, p, v.layout, out, map);
  EXPECT_EQ(out->m_FloatValues[0], 7.0f);
  EXPECT_EQ(out->m_IntValues[0], 0);
  DestroyValueArray(out, v.alloc);
  DestroyValueArray(p, v.alloc);
  DestroyValueArrayConstant(params, v.alloc);
}

TEST(MusclePoses, MaskedCopiesBlendsAndMotion) {
  MusclePose a, b, c;
  InitMusclePose(&a);
  InitMusclePose(&b);
  // Each muscle holds its own index, so an expected value shows which muscle it came from.
  for (int i = 0; i < kMuscleCount; ++i) b.m_MuscleValues[i] = float(i);
  b.m_BodyX.t = F4(1, 2, 3, 0);
  CopyMusclePoseMasked(&a, &b, FullMusclePoseMask());
  InitMusclePose(&c);
  CopyMusclePose(&c, &b, false);
  EXPECT_EQ(std::memcmp(a.m_MuscleValues, c.m_MuscleValues, sizeof a.m_MuscleValues), 0);
  EXPECT_EQ(a.m_BodyX.t.y, 2.0f);
  MusclePoseMask m;
  m.Set(kMaskMuscles + 3, true);
  // A clear bit resets the destination instead of keeping it: muscle 4 held 4 from the copy above
  // and is 0 afterwards.
  CopyMusclePoseMasked(&c, &b, m);
  EXPECT_EQ(c.m_MuscleValues[3], 3.0f);
  EXPECT_EQ(c.m_MuscleValues[4], 0.0f);
  EXPECT_EQ(c.m_BodyX.t.y, 0.0f);  // body bit clear: identity
  InitMusclePose(&c);
  BlendMusclePose(&c, &b, 0.25f, FullMusclePoseMask());
  EXPECT_NEAR(c.m_MuscleValues[8], 2.0f, 1e-6f);
  BlendMusclePose(&c, &b, 0.0f, FullMusclePoseMask());
  EXPECT_NEAR(c.m_MuscleValues[8], 2.0f, 1e-6f);
  EXPECT_TRUE(IsFullMask(FullMusclePoseMask()));
  EXPECT_EQ(FullMusclePoseMask().m_Words[2], 3u);

  // Additive: values grow by w × source; the body moves in its own frame and turns by the
  // weighted source rotation.
  InitMusclePose(&c);
  c.m_BodyX.q = math::Normalize(F4(0, 0.70710677f, 0, 0.70710677f));  // a quarter turn about y
  MusclePose add;
  InitMusclePose(&add);
  add.m_MuscleValues[0] = 2.0f;
  add.m_BodyX.t = F4(1, 0, 0, 0);
  MusclePoseMask bodyAndFirst;
  bodyAndFirst.Set(kMaskBody, true);
  bodyAndFirst.Set(kMaskMuscles, true);
  AddMusclePose(&c, &add, 0.5f, bodyAndFirst);
  EXPECT_NEAR(c.m_MuscleValues[0], 1.0f, 1e-6f);
  // The offset of 1 along x is halved and then turned by the body's quarter turn about y, which
  // takes +x to -z: (0.5, 0, 0) becomes (0, 0, -0.5). The source rotation is the identity, so the
  // body's own stays as it was.
  EXPECT_NEAR(c.m_BodyX.t.z, -0.5f, 1e-5f);
  EXPECT_NEAR(c.m_BodyX.q.y, 0.70710677f, 1e-5f);
  AddMusclePose(&c, &add, 0.0f, bodyAndFirst);
  EXPECT_NEAR(c.m_MuscleValues[0], 1.0f, 1e-6f);

  MotionResult r, s;
  ClearMotion(&r);
  ClearMotion(&s);
  s.m_Velocity = F4(2, 0, 0, 0);
  s.m_MotionX.t = F4(4, 0, 0, 0);
  PrepareMotionAccumulation(&r);
  const MusclePoseMask none;
  AccumulateMotion(&r, &s, true, false, none, 0.5f);
  // Normalizing does not divide by the total weight of 0.5: the velocity stays 2 * 0.5 = 1 and the
  // motion 4 * 0.5 = 2. The rotation does come back to unit length.
  NormalizeMotion(&r, 0.5f, true, false, none);
  EXPECT_EQ(r.m_Velocity.x, 1.0f);
  EXPECT_EQ(r.m_MotionX.t.x, 2.0f);
  EXPECT_NEAR(r.m_MotionX.q.w, 1.0f, 1e-6f);
  MotionResult t;
  ClearMotion(&t);
  CopyMotion(&t, &s, false, false, none);
  EXPECT_EQ(t.m_Velocity.x, 0.0f);  // neither root motion nor humanoid: nothing
}
}  // namespace
