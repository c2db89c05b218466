/*
 * Pins how keyframe curves are searched, interpolated, wrapped and edited, for scalar, vector and
 * quaternion values. Evaluate and EvaluateClamp keep the last segment in separate caches, while
 * EvaluateWithoutCache computes the value directly, so the tests compare these paths with one
 * another. Evaluate updates its cache even on a const curve, so results are also compared with
 * curves that have no history. Edits must invalidate the caches, or a later call would answer from
 * keys that have changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Curves/AnimationCurve.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
// The paths do their arithmetic differently, so comparisons between them allow this much rounding
// error.
constexpr float kCurveTolerance = 1e-4f;

// The keys go through AddKey, which sorts them by time and refuses a second key at the same time.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kInternalClamp, int post = kInternalClamp) {
  AnimationCurve curve;
  for (const Keyframe& k : keys) curve.AddKey(k);
  curve.SetPreInfinity(pre);
  curve.SetPostInfinity(post);
  return curve;
}

// Four keys with mixed slopes and uneven spacing.
AnimationCurve Wavy(int pre = kInternalClamp, int post = kInternalClamp) {
  // The arguments of a key are time, value, in slope and out slope.
  return MakeCurve({Keyframe(0, 0, 0, 1), Keyframe(1, 2, 0.5f, 0.5f), Keyframe(1.5f, -1, -2, 3), Keyframe(4, 1, 0, -1)},
                   pre, post);
}
}  // namespace

TEST(AnimationCurve, SmoothstepBetweenTwoFlatKeysAndClampOutside) {
  // Keys given without slopes are flat, which reduces the cubic between them to the smoothstep
  // polynomial.
  const AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)});
  EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
  // At u = 0.25 this is 3 * 0.0625 - 2 * 0.015625 = 0.15625.
  EXPECT_NEAR(curve.Evaluate(0.25f), 0.15625f, 1e-6f);  // 3u^2 - 2u^3
  EXPECT_EQ(curve.Evaluate(-3), 0.0f);
  EXPECT_EQ(curve.Evaluate(7), 1.0f);
  EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(0.5f), 0.5f);
  EXPECT_EQ(curve.EvaluateWithoutCache(7), 1.0f);
  EXPECT_FLOAT_EQ(curve.EvaluateClamp(0.5f), 0.5f);
  EXPECT_EQ(curve.EvaluateClamp(-3), 0.0f);
  EXPECT_EQ(curve.EvaluateClamp(7), 1.0f);
}

TEST(AnimationCurve, CachedUncachedAndClampedPathsAgreeInsideTheKeys) {
  const AnimationCurve curve = Wavy();
  // A second, equal curve serves the uncached path, so nothing the first has cached can influence
  // it.
  const AnimationCurve fresh = Wavy();
  // Steps of 0.05 from 0 to 4 cover the key range, both ends included.
  for (int i = 0; i <= 80; ++i) {
    const float t = 0.05f * float(i);
    const float cached = curve.Evaluate(t);
    EXPECT_NEAR(cached, fresh.EvaluateWithoutCache(t), kCurveTolerance) << t;
    EXPECT_NEAR(curve.EvaluateClamp(t), cached, kCurveTolerance) << t;
  }
  // The keys themselves are hit exactly, with the given slope leaving each key.
  EXPECT_NEAR(curve.Evaluate(1.0f), 2.0f, 1e-5f);
  EXPECT_NEAR(curve.Evaluate(1.5f), -1.0f, 1e-5f);
  // The difference quotient just after the key at 1.5 approximates its out slope of 3, not its in
  // slope of -2.
  EXPECT_NEAR((curve.Evaluate(1.501f) - curve.Evaluate(1.5f)) / 0.001f, 3.0f, 0.05f);
}

TEST(AnimationCurve, SearchGivesTheSameResultsForSmallStepsNeighboursAndJumps) {
  AnimationCurve curve;
  // Twenty keys at 0, 0.5 and so on up to 9.5.
  for (int i = 0; i < 20; ++i) curve.AddKey(Keyframe(float(i) * 0.5f, std::sin(float(i)), 0.3f, -0.2f));
  // Every start index and many times: the segment found always brackets t.
  for (int start = -1; start < 20; ++start) {
    // Each search starts from a chosen index, and -1 covers a start before the first key. The
    // cache is local, so the curve's own cache is not involved.
    AnimationCurve::Cache cache{};
    cache.index = start;
    for (int j = 0; j < 38; ++j) {
      // The offset of 0.01 keeps t off the keys, and the largest value, 9.26, lies before the last
      // key at 9.5, so a right neighbour always exists.
      const float t = 0.25f * float(j) + 0.01f;
      // -5 is not a valid index, so an output left unwritten cannot pass for a result.
      int left = -5, right = -5;
      curve.FindIndexForSampling(cache, t, left, right);
      ASSERT_LE(curve.GetKey(size_t(left)).time, t) << start << " " << t;
      ASSERT_GT(curve.GetKey(size_t(right)).time, t) << start << " " << t;
      ASSERT_EQ(right, left + 1);
    }
  }
  // Past the last key the segment is the last key itself.
  AnimationCurve::Cache cache{};
  cache.index = 3;
  int left, right;
  curve.FindIndexForSampling(cache, 100.0f, left, right);
  // With no key to the right, both indices name the last key, so callers must not assume that
  // right is left + 1.
  EXPECT_EQ(left, 19);
  EXPECT_EQ(right, 19);

  // Walking, stepping to neighbours and jumping give what a curve without history gives.
  const float times[] = {0.1f, 0.2f, 0.3f, 0.6f, 1.2f, 1.6f, 8.9f, 0.05f, 4.4f, 4.3f, 3.7f, 9.49f, 0.0f, 5.0f};
  for (float t : times) {
    AnimationCurve fresh = curve;
    // The copy has the same keys but no remembered segment, so it has to search from scratch.
    fresh.InvalidateCache();
    EXPECT_EQ(curve.Evaluate(t), fresh.Evaluate(t)) << t;
    // After an evaluation the cached segment contains t in a half-open interval: its start counts,
    // its end belongs to the next segment.
    EXPECT_LE(curve.m_Cache.time, t);
    EXPECT_LT(t, curve.m_Cache.timeEnd);
  }
}

TEST(AnimationCurve, RepeatAndPingPongWrapTheKeyRange) {
  const AnimationCurve repeat = Wavy(kInternalRepeat, kInternalRepeat);
  const float begin = 0, end = 4, length = end - begin;
  // In repeat mode the end of the range wraps to its beginning, so time 4 gives the value at 0 and
  // not that of the last key.
  EXPECT_NEAR(repeat.Evaluate(end), repeat.Evaluate(begin), 1e-6f);
  EXPECT_NEAR(repeat.Evaluate(end + 0.25f * length), repeat.EvaluateWithoutCache(begin + 0.25f * length),
              kCurveTolerance);
  // The range is 4 long, so -1.5 becomes -1.5 + 4 = 2.5.
  EXPECT_NEAR(repeat.Evaluate(-1.5f), Wavy().Evaluate(2.5f), kCurveTolerance);  // before the first key
  // Two whole ranges are dropped: 9.2 - 8 = 1.2.
  EXPECT_NEAR(repeat.Evaluate(9.2f), Wavy().Evaluate(1.2f), kCurveTolerance);
  EXPECT_NEAR(repeat.EvaluateWithoutCache(9.2f), Wavy().Evaluate(1.2f), kCurveTolerance);
  EXPECT_FLOAT_EQ(repeat.WrapTime(9.0f), 1.0f);

  const AnimationCurve pingPong =
      MakeCurve({Keyframe(0, 0, 0, 2), Keyframe(1, 1, 0, 0)}, kInternalPingPong, kInternalPingPong);
  // Ping-pong over a range of 1 has a period of 2. Time 1.25 runs backwards to 2 - 1.25 = 0.75,
  // 2.25 is already 0.25 into the next period, and -0.25 mirrors to 0.25.
  EXPECT_FLOAT_EQ(pingPong.WrapTime(1.25f), 0.75f);
  EXPECT_FLOAT_EQ(pingPong.WrapTime(-0.25f), 0.25f);
  EXPECT_FLOAT_EQ(pingPong.WrapTime(2.25f), 0.25f);
  EXPECT_FLOAT_EQ(pingPong.Evaluate(1.25f), pingPong.Evaluate(0.75f));
  EXPECT_FLOAT_EQ(pingPong.Evaluate(-0.25f), pingPong.Evaluate(0.25f));

  // A stored mode outside the known values repeats on the uncached path.
  const AnimationCurve odd = Wavy(7, 7);
  EXPECT_NEAR(odd.Evaluate(9.2f), Wavy().Evaluate(1.2f), kCurveTolerance);
}

TEST(AnimationCurve, SteppedAndCoincidentKeys) {
  // An infinite slope on either side of a segment holds the left key's value: the out slope at 0
  // holds 3 until time 2, and the in slope at 3 holds 9 from there.
  const AnimationCurve stepped = MakeCurve({Keyframe(0, 3, 0, kInf), Keyframe(2, 9, 0, 0), Keyframe(3, 0, kInf, 0)});
  EXPECT_EQ(stepped.Evaluate(0.0f), 3.0f);
  EXPECT_EQ(stepped.Evaluate(1.999f), 3.0f);
  EXPECT_EQ(stepped.EvaluateWithoutCache(1.5f), 3.0f);
  EXPECT_EQ(stepped.Evaluate(2.5f), 9.0f);  // stepped by the right key's in slope
  EXPECT_EQ(stepped.EvaluateClamp(2.9f), 9.0f);
  // The hold ends exactly at the key, which gives its own value.
  EXPECT_EQ(stepped.Evaluate(3.0f), 0.0f);

  // Two keys at one time: the cached polynomial spreads the jump over 0.0001, the uncached
  // path returns the left key.
  AnimationCurve jump = MakeCurve({Keyframe(0, 0), Keyframe(1, 5)});
  // AddKey would refuse the second key at time 1, so the keys are appended directly. That bypasses
  // the cache handling, hence the explicit invalidation afterwards.
  jump.GetKeys().push_back(Keyframe(1, 7));
  jump.GetKeys().push_back(Keyframe(2, 7));
  jump.InvalidateCache();
  AnimationCurve::Cache cache{};
  // Keys 1 and 2 are the coincident pair, so the segment has zero length.
  jump.CalculateCacheData(cache, 1, 2, 0.0f);
  EXPECT_EQ(cache.time, 1.0f);
  EXPECT_EQ(cache.timeEnd, 1.0f);
  // Dividing by the zero length would give infinite or NaN coefficients.
  for (float c : cache.coeff) EXPECT_TRUE(std::isfinite(c));
  // The last coefficient is the constant term, the left key's value.
  EXPECT_EQ(cache.coeff[3], 5.0f);
  // Puts the cached index on the first of the two keys at time 1, the one with value 5.
  jump.m_Cache.index = 1;
  EXPECT_EQ(jump.EvaluateWithoutCache(1.0f), 5.0f);
}

TEST(AnimationCurve, EditingKeysKeepsThemSortedAndInvalidatesTheCaches) {
  AnimationCurve curve;
  EXPECT_EQ(curve.Evaluate(1.0f), 0.0f);
  // Without keys the range is inverted, from +infinity to -infinity, so a caller can recognise it
  // by its start lying after its end.
  EXPECT_EQ(curve.GetTimeRange().first, kInf);
  EXPECT_EQ(curve.GetTimeRange().second, -kInf);
  EXPECT_EQ(curve.AddKey(Keyframe(1, 10)), 0);
  EXPECT_EQ(curve.Evaluate(-5.0f), 10.0f);  // one key: its value everywhere
  EXPECT_EQ(curve.AddKey(Keyframe(3, 30)), 1);
  // AddKey returns the index at which the key was inserted: time 2 goes between 1 and 3.
  EXPECT_EQ(curve.AddKey(Keyframe(2, 20)), 1);
  EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
  // A time already taken gives -1 and the existing key stays, as its value of 20 below shows.
  EXPECT_EQ(curve.AddKey(Keyframe(2, 99)), -1);
  ASSERT_EQ(curve.GetKeyCount(), 4u);
  EXPECT_EQ(curve.GetKey(2).value, 20.0f);
  EXPECT_EQ(curve.GetTimeRange(), std::make_pair(0.0f, 3.0f));

  // Halfway between the values 20 and 30. The call also caches the segment from 2 to 3, which the
  // removal below must discard or the next result would still be 25.
  EXPECT_EQ(curve.Evaluate(2.5f), 25.0f);
  curve.RemoveKeys(2, 3);                                           // the key at 2
  EXPECT_FLOAT_EQ(curve.Evaluate(2.5f), 10.0f + 20.0f * 0.84375f);  // smoothstep at u = 0.75
  // The remaining keys are at 0, 1 and 3, so the segment used starts at index 1.
  EXPECT_EQ(curve.m_Cache.index, 1);
  curve.RemoveKeys(3, 10);  // beyond the end: nothing
  EXPECT_EQ(curve.GetKeyCount(), 3u);

  curve.ScaleTime(2.0f);
  EXPECT_EQ(curve.GetTimeRange(), std::make_pair(0.0f, 6.0f));
  // Key times are now 0, 2 and 6, so time 5 corresponds to 2.5 on the unscaled curve.
  EXPECT_FLOAT_EQ(curve.Evaluate(5.0f), MakeCurve({Keyframe(0, 0), Keyframe(1, 10), Keyframe(3, 30)}).Evaluate(2.5f));

  curve.InvalidateCache();
  EXPECT_EQ(curve.m_Cache.index, 0);
  // A start of infinity marks the cache as empty, since no finite time can lie inside such a
  // segment.
  EXPECT_EQ(curve.m_Cache.time, kInf);
  EXPECT_EQ(curve.m_ClampCache.time, kInf);
}

TEST(AnimationCurve, StripInvalidKeysKeepsInfiniteSlopes) {
  AnimationCurve curve;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only the first and fourth keys have both a finite time and a finite value. The first also has
  // infinite slopes, which mean stepping and must not get it removed.
  const Keyframe keys[] = {Keyframe(0, 1, kInf, kInf), Keyframe(1, nan), Keyframe(kInf, 2), Keyframe(2, 3),
                           Keyframe(3, -kInf),         Keyframe(nan, 0)};
  // Assign takes the keys as they are, so the invalid ones reach StripInvalidKeys.
  curve.Assign(keys, keys + 6);
  curve.StripInvalidKeys();
  ASSERT_EQ(curve.GetKeyCount(), 2u);
  EXPECT_EQ(curve.GetKey(0).time, 0.0f);
  EXPECT_EQ(curve.GetKey(0).outSlope, kInf);
  EXPECT_EQ(curve.GetKey(1).time, 2.0f);
}

TEST(AnimationCurve, DefaultsAreClampAndZXY) {
  const AnimationCurve curve;
  EXPECT_EQ(curve.GetPreInfinity(), kInternalClamp);
  EXPECT_EQ(curve.GetPostInfinity(), kInternalClamp);
  EXPECT_EQ(curve.GetRotationOrder(), kOrderZXY);
  const Keyframe key(2, 5);
  EXPECT_EQ(key.inSlope, 0.0f);
  EXPECT_EQ(key.outSlope, 0.0f);
}

TEST(AnimationCurve, VectorCurvesStepPerComponentAndRotationsAsAWhole) {
  AnimationCurveVector3 vectors;
  // Only the y component of the out slope is infinite, so x and z must still interpolate.
  vectors.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, kInf, 0)));
  vectors.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1)));
  const Vector3f v = vectors.EvaluateClamp(0.5f);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_EQ(v.y, 0.0f);  // only y is stepped
  EXPECT_FLOAT_EQ(v.z, 0.5f);
  EXPECT_EQ(vectors.EvaluateClamp(2.0f), Vector3f(1, 1, 1));
  EXPECT_EQ(vectors.EvaluateClamp(-1.0f), Vector3f(0, 0, 0));
  EXPECT_FLOAT_EQ(vectors.EvaluateWithoutCache(0.5f).x, 0.5f);
  EXPECT_EQ(vectors.EvaluateWithoutCache(0.5f).y, 0.0f);

  AnimationCurveQuaternion rotations;
  const Quaternionf zero(0, 0, 0, 0);
  // A single infinite component, z, holds the entire rotation; stepping it alone would mix parts
  // of two orientations.
  rotations.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1), zero, Quaternionf(0, 0, kInf, 0)));
  rotations.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 1, 0), zero, zero));
  rotations.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(1, 0, 0, 0), zero, zero));
  EXPECT_EQ(rotations.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));  // all four held
  // Halfway between (0, 0, 1, 0) and (1, 0, 0, 0) this is (0.5, 0, 0.5, 0), whose length is about
  // 0.71, so callers needing a unit quaternion must normalise it.
  const Quaternionf q = rotations.EvaluateClamp(1.5f);
  EXPECT_FLOAT_EQ(q.x, 0.5f);
  EXPECT_FLOAT_EQ(q.z, 0.5f);  // component-wise, not normalised
  EXPECT_EQ(rotations.GetTimeRange(), std::make_pair(0.0f, 2.0f));
}

namespace {
// Curves of one value type over every wrap mode, with stepped, coincident, single and no keys.
template <class T>
std::vector<AnimationCurveTpl<T>> CurvesForIntoForm(const T& a, const T& b, const T& stepped) {
  using Key = KeyframeTpl<T>;
  std::vector<AnimationCurveTpl<T>> curves;
  const int modes[] = {kInternalClamp, kInternalRepeat, kInternalPingPong};
  for (int pre : modes)
    for (int post : modes) {
      // The reference is used only within this iteration, because a later emplace_back may move
      // the curves.
      AnimationCurveTpl<T>& curve = curves.emplace_back();
      curve.AddKey(Key(-0.5f, a, b, a));
      // The third argument is the in slope, so an infinite component steps the segment from -0.5
      // to 0.25.
      curve.AddKey(Key(0.25f, b, stepped, a));
      curve.AddKey(Key(1.0f, a));
      curve.AddKey(Key(2.5f, b, a, b));
      curve.SetPreInfinity(pre);
      curve.SetPostInfinity(post);
    }
  curves.emplace_back();  // no keys
  curves.emplace_back().AddKey(Key(1.0f, b));
  // Assign is used because AddKey would refuse the second key at time 0.
  const Key coincident[] = {Key(0.0f, a), Key(0.0f, b), Key(1.0f, a)};
  curves.emplace_back().Assign(coincident, coincident + 3);
  return curves;
}

// Times in small steps, backwards, far jumps and on the keys themselves.
const float kIntoTimes[] = {0.0f,  0.01f, 0.02f, 0.25f,  0.26f, -0.5f, -7.3f, 1.0f, 0.99f, 2.5f,
                            2.49f, 3.7f,  11.2f, -0.51f, 0.6f,  0.61f, 0.6f,  1e6f, -1e6f, 0.3f};

template <class T>
void ExpectIntoFormMatches(const T& a, const T& b, const T& stepped) {
  // Two identical sets let each form build its own cache history over the same sequence of times,
  // so neither profits from a segment the other cached.
  std::vector<AnimationCurveTpl<T>> byValue = CurvesForIntoForm(a, b, stepped);
  std::vector<AnimationCurveTpl<T>> into = CurvesForIntoForm(a, b, stepped);
  for (size_t c = 0; c < byValue.size(); ++c)
    for (float t : kIntoTimes) {
      const T expected = byValue[c].Evaluate(t);
      T actual;
      // The fill pattern shows up in the comparison if EvaluateInto leaves part of the result
      // unwritten.
      std::memset(&actual, 0x7f, sizeof actual);
      into[c].EvaluateInto(t, actual);
      // Comparing bytes is stricter than comparing floats: it tells 0 from -0 and accepts a NaN
      // only with the same bits.
      EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(T)), 0) << "curve " << c << " at " << t;
    }
}
}  // namespace

TEST(AnimationCurve, EvaluateIntoGivesEvaluatesBitsForEveryValueType) {
  ExpectIntoFormMatches<float>(0.3f, -1.7f, kInf);
  // One infinite component beside finite ones exercises stepped and smooth components in the same
  // segment.
  ExpectIntoFormMatches(Vector3f(0.3f, -2.0f, 5.5f), Vector3f(-1.7f, 0.4f, 0.0f), Vector3f(0.0f, kInf, 0.1f));
  ExpectIntoFormMatches(Quaternionf(0.1f, 0.7f, -0.2f, 0.68f), Quaternionf(-0.5f, 0.5f, 0.5f, 0.5f),
                        Quaternionf(0.0f, 0.0f, kInf, 0.0f));
}
