/*
 * Turns a time into a curve value by finding the two keys around it and running the cubic between
 * them. Evaluate and EvaluateInto share EvaluateTo, which tries m_Cache first and on a miss wraps
 * the time, locates the segment and refills the cache. EvaluateClamp works the same way on
 * m_ClampCache without wrapping, while EvaluateWithoutCache computes the value directly and reads
 * m_Cache just as a search hint. Edits that change keys end in InvalidateCache, because a leftover
 * cache would keep answering for the old keys.
 */
#include "Runtime/Core/Curves/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Component access shared by the three value types.
template <class T>
constexpr int kComponents = int(sizeof(T) / sizeof(float));
inline float& Component(float& v, int) { return v; }
inline float Component(const float& v, int) { return v; }
inline float& Component(Vector3f& v, int i) { return v[i]; }
inline float Component(const Vector3f& v, int i) { return v[i]; }
inline float& Component(Quaternionf& v, int i) { return v[i]; }
inline float Component(const Quaternionf& v, int i) { return v[i]; }

// A stepped segment holds its left value. Floats and vectors step per component; a rotation
// steps as a whole when any component of either slope is stepped.
template <class T>
constexpr bool kStepsAsWhole = false;
template <>
constexpr bool kStepsAsWhole<Quaternionf> = true;

// Slopes are tested before any arithmetic uses them, since infinity times zero would put NaN into
// the result.
inline bool IsStep(float slope) { return slope == kInfinity; }

template <class T>
bool AnyStep(const T& out, const T& in) {
  for (int i = 0; i < kComponents<T>; ++i)
    if (IsStep(Component(out, i)) || IsStep(Component(in, i))) return true;
  return false;
}

// Per component: is the segment of component i stepped?
template <class T>
bool IsStepped(const T& outSlope, const T& inSlope, bool whole, int i) {
  // A rotation uses the answer worked out once for the segment, so it cannot end up with some
  // components held and others interpolated.
  if constexpr (kStepsAsWhole<T>) {
    return whole;
  } else {
    (void)whole;
    return IsStep(Component(outSlope, i)) || IsStep(Component(inSlope, i));
  }
}

// Computed in a local and stored whole: out may not alias the cache, so the components are
// computed side by side and the caller reads back one store, not one per component.
template <class T>
void EvaluateCache(const CurveCacheTpl<T>& cache, float t, T& out) {
  // u is in the curve's time units, not 0 to 1; the coefficients already contain the division by
  // the segment length.
  const float u = t - cache.time;
  T r;
  for (int i = 0; i < kComponents<T>; ++i) {
    const float a = Component(cache.coeff[0], i), b = Component(cache.coeff[1], i), c = Component(cache.coeff[2], i),
                d = Component(cache.coeff[3], i);
    Component(r, i) = d + u * (c + u * (b + u * a));
  }
  out = r;
}

// With a, b and c zero the polynomial gives value for any finite u. index still matters, as the
// next miss starts its key search there.
template <class T>
void SetConstantCache(CurveCacheTpl<T>& cache, int index, float time, float timeEnd, const T& value) {
  cache.index = index;
  cache.time = time;
  cache.timeEnd = timeEnd;
  cache.coeff[0] = T{};
  cache.coeff[1] = T{};
  cache.coeff[2] = T{};
  cache.coeff[3] = value;
}

// begin + the offset of t into the key range, repeated. A range of zero length maps to begin
// (the division would give NaN).
inline float RepeatTime(float t, float begin, float end) {
  // floor rounds down for negative offsets too, so times before begin land inside: for the range 0
  // to 2, t = -0.5 gives -0.5 + 2 = 1.5.
  const float length = end - begin;
  if (!(length > 0.0f)) return begin;
  return begin + ((t - begin) - length * std::floor((t - begin) / length));
}

inline bool IsFinite(float v) { return std::isfinite(v); }
template <class T>
bool IsFiniteValue(const T& v) {
  for (int i = 0; i < kComponents<T>; ++i)
    if (!IsFinite(Component(v, i))) return false;
  return true;
}
}  // namespace

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemoryLabel label)
    : m_Curve(label), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp), m_RotationOrder(kOrderZXY) {
  InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::InvalidateCache() {
  // timeEnd is infinite as well, so even t = +infinity misses, on the t < timeEnd test.
  SetConstantCache(m_Cache, 0, kInfinity, kInfinity, T{});
  SetConstantCache(m_ClampCache, 0, kInfinity, kInfinity, T{});
}

// Needs at least one key; the callers return early on an empty curve. cache.index is just a hint:
// it is range checked and each candidate is compared with the keys, so a stale index costs time
// but does not change the answer.
template <class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& outLeft, int& outRight) const {
  const int n = int(m_Curve.size());
  const int last = n - 1;
  const int i = cache.index;
  if (i >= 0 && i < n) {
    if (t > m_Curve[i].time) {
      // With keys at 0, 1, 2, 3, 4, index 2 and t = 3.5, k = 0 fails (3.5 < 3) and k = 1 succeeds
      // (3.5 < 4), giving the segment 3 to 4.
      for (int k = 0; k < 3; ++k) {
        if (i + 1 + k < n && t < m_Curve[i + 1 + k].time) {
          outLeft = i + k;
          outRight = std::min(i + k + 1, last);
          return;
        }
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        if (i - k >= 0 && m_Curve[i - k].time <= t) {
          outLeft = i - k;
          outRight = std::min(i - k + 1, last);
          return;
        }
      }
    }
  }
  // The first key later than t; keys at or before t are skipped.
  int lo = 0, count = n;
  // Keys before lo are at or before t, and keys from lo + count on are later. For times 0, 1, 1, 2
  // and t = 1 this ends with lo = 3, so the last of the equal keys becomes the left one.
  while (count > 0) {
    const int half = count / 2;
    if (!(t < m_Curve[lo + half].time)) {
      lo += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // Outside the keys both indices name the same end key: 0 and 0 before the first, last and last
  // from the last key on.
  outLeft = lo > 0 ? lo - 1 : 0;
  outRight = std::min(lo, last);
}

template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const {
  const Keyframe& l = m_Curve[left];
  const Keyframe& r = m_Curve[right];
  cache.index = left;
  cache.time = l.time + timeOffset;
  cache.timeEnd = r.time + timeOffset;

  float dx = r.time - l.time;
  // Keys at the same time, or left == right, would otherwise divide by zero. cache.timeEnd keeps
  // the real key time, so such an empty segment never counts as a hit later, and at u = 0 it
  // yields the left value.
  if (dx <= 0.0001f) dx = 0.0001f;
  const float inv2 = 1.0f / (dx * dx);
  const bool whole = kStepsAsWhole<T> && AnyStep(l.outSlope, r.inSlope);
  for (int i = 0; i < kComponents<T>; ++i) {
    const float lv = Component(l.value, i);
    const float m1 = Component(l.outSlope, i), m2 = Component(r.inSlope, i);
    if (IsStepped(l.outSlope, r.inSlope, whole, i)) {
      Component(cache.coeff[0], i) = 0.0f;
      Component(cache.coeff[1], i) = 0.0f;
      Component(cache.coeff[2], i) = 0.0f;
      Component(cache.coeff[3], i) = lv;
      continue;
    }
    const float dy = Component(r.value, i) - lv;
    // Hermite form expanded into powers of u. For dx = 2, dy = 4 and flat slopes, a = 0.25 * -8 /
    // 2 = -1 and b = 0.25 * 12 = 3, so u = 2 gives lv + 2 * 2 * (3 - 2) = lv + 4, the right value.
    Component(cache.coeff[0], i) = inv2 * (dx * m1 + dx * m2 - dy - dy) / dx;
    Component(cache.coeff[1], i) = inv2 * (3.0f * dy - 2.0f * dx * m1 - dx * m2);
    Component(cache.coeff[2], i) = m1;
    Component(cache.coeff[3], i) = lv;
  }
}

namespace {
// Points cache at the segment around w, shifted in time by timeOffset.
template <class T>
void FillCache(const AnimationCurveTpl<T>& curve, CurveCacheTpl<T>& cache, float w, float timeOffset) {
  int left, right;
  // The search must come first: it reads the old cache.index, which CalculateCacheData then
  // overwrites. w is in key time, while the filled cache is in the caller's time.
  curve.FindIndexForSampling(cache, w, left, right);
  curve.CalculateCacheData(cache, left, right, timeOffset);
}

// The body of Evaluate and EvaluateInto, which both inline it: the value at t with the wrap
// modes into out, through the evaluation cache.
template <class T>
inline void EvaluateTo(const AnimationCurveTpl<T>& curve, float t, T& out) {
  using Cache = CurveCacheTpl<T>;
  const auto& keys = curve.m_Curve;
  Cache& cache = curve.m_Cache;
  const int n = int(keys.size());
  // A single key gives its value at any time, whatever the wrap modes, and leaves the cache alone.
  if (n == 1) {
    out = keys[0].value;
    return;
  }
  if (cache.time <= t && t < cache.timeEnd) {
    EvaluateCache(cache, t, out);
    return;
  }
  if (n == 0) {
    out = T{};
    return;
  }

  const float begin = keys[0].time;
  const float end = keys[n - 1].time;
  if (t >= end) {
    if (curve.m_PostInfinity == kInternalRepeat) {
      float w = RepeatTime(t, begin, end);
      // Rounding in RepeatTime can push w slightly outside the keys. The offset t - w places the
      // segment at the caller's time: for one segment from 0 to 2 and t = 5.5, w = 1.5 and the
      // cache covers 4 to 6.
      w = w < begin ? begin : (w > end ? end : w);
      FillCache(curve, cache, w, t - w);
    } else if (curve.m_PostInfinity == kInternalClamp) {
      // Open to +infinity, so later finite times past the end hit this entry without another
      // search.
      SetConstantCache(cache, n - 1, end, kInfinity, keys[n - 1].value);
    } else {
      // Ping-pong runs half of its passes backwards, and a cached segment can be shifted in time
      // but not reversed.
      out = curve.EvaluateWithoutCache(t);
      return;
    }
  } else if (t < begin) {
    if (curve.m_PreInfinity == kInternalRepeat) {
      const float w = RepeatTime(t, begin, end);
      FillCache(curve, cache, w, t - w);
    } else if (curve.m_PreInfinity == kInternalClamp) {
      // The start is finite because -infinity would make u infinite and the zero coefficients
      // would turn into NaN. Times more than 1000 before this t miss and refill the entry.
      SetConstantCache(cache, 0, t - 1000.0f, begin, keys[0].value);
    } else {
      out = curve.EvaluateWithoutCache(t);
      return;
    }
  } else {
    FillCache(curve, cache, t, 0.0f);
  }
  EvaluateCache(cache, t, out);
}
}  // namespace

template <class T>
T AnimationCurveTpl<T>::Evaluate(float t) const {
  T r;
  EvaluateTo(*this, t, r);
  return r;
}

template <class T>
void AnimationCurveTpl<T>::EvaluateInto(float t, T& out) const {
  EvaluateTo(*this, t, out);
}

template <class T>
float AnimationCurveTpl<T>::WrapTime(float t) const {
  const int n = int(m_Curve.size());
  if (n == 0) return t;
  const float begin = m_Curve[0].time;
  const float end = m_Curve[n - 1].time;
  // Both end keys count as inside, so t == end comes back unchanged.
  if (t >= begin && t <= end) return t;
  const int32_t mode = t < begin ? m_PreInfinity : m_PostInfinity;
  if (mode == kInternalClamp) return t < begin ? begin : end;
  const float length = end - begin;
  if (!(length > 0.0f)) return begin;
  if (mode == kInternalPingPong) {
    // x runs from -length to length over each double period, and its absolute value folds the way
    // back. For keys from 0 to 2 and t = 2.5, x = 0.5 and the result is 1.5.
    const float x = (t - begin) - 2.0f * length * std::floor((t - begin) / (2.0f * length)) - length;
    return begin + (length - std::fabs(x));
  }
  return RepeatTime(t, begin, end);
}

template <class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const {
  const size_t n = m_Curve.size();
  if (n == 0) return T{};
  if (n == 1) return m_Curve[0].value;
  const float w = WrapTime(t);
  int left, right;
  FindIndexForSampling(m_Cache, w, left, right);
  const Keyframe& l = m_Curve[left];
  const Keyframe& r = m_Curve[right];
  const float dx = r.time - l.time;
  float u = 0.0f;
  float scale = 0.0f;  // dx, or 0 for keys at the same time
  // For keys at the same time u and scale stay 0, which leaves a weight of 1 on the left value and
  // 0 on the rest.
  if (dx != 0.0f) {
    u = (w - l.time) / dx;
    scale = dx;
  }
  const float u2 = u * u, u3 = u2 * u;
  const bool whole = kStepsAsWhole<T> && AnyStep(l.outSlope, r.inSlope);
  T result;
  for (int i = 0; i < kComponents<T>; ++i) {
    const float lv = Component(l.value, i);
    if (IsStepped(l.outSlope, r.inSlope, whole, i)) {
      Component(result, i) = lv;
      continue;
    }
    // u runs from 0 to 1 here, so slopes per unit of time must be multiplied by the segment
    // length.
    const float s1 = scale * Component(l.outSlope, i), s2 = scale * Component(r.inSlope, i);
    Component(result, i) = Component(r.value, i) * (3.0f * u2 - 2.0f * u3) + s2 * (u3 - u2) +
                           s1 * (u3 - 2.0f * u2 + u) + lv * (2.0f * u3 - 3.0f * u2 + 1.0f);
  }
  return result;
}

template <class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t) const {
  const int n = int(m_Curve.size());
  if (n == 1) return m_Curve[0].value;
  T r;
  // A separate cache is needed because m_Cache may hold a repeated segment over this same t, which
  // would return the wrapped value instead of the held one.
  if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd) {
    EvaluateCache(m_ClampCache, t, r);
    return r;
  }
  if (n == 0) return T{};
  if (t > m_Curve[n - 1].time) {
    SetConstantCache(m_ClampCache, n - 1, m_Curve[n - 1].time, kInfinity, m_Curve[n - 1].value);
  } else if (t < m_Curve[0].time) {
    SetConstantCache(m_ClampCache, 0, t - 1000.0f, m_Curve[0].time, m_Curve[0].value);
  } else {
    int left, right;
    // t equal to the last key's time also comes here and gets left == right, so u is 0 and the
    // result is that key's value.
    FindIndexForSampling(m_ClampCache, t, left, right);
    CalculateCacheData(m_ClampCache, left, right, 0.0f);
  }
  EvaluateCache(m_ClampCache, t, r);
  return r;
}

template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const {
  if (m_Curve.empty()) return {kInfinity, -kInfinity};
  return {m_Curve.front().time, m_Curve.back().time};
}

template <class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key) {
  // Stops at the first key not earlier than the new one, so a duplicate time can sit only at pos.
  // With times 0, 1, 3, a key at 2 goes to index 2.
  size_t pos = 0;
  while (pos < m_Curve.size() && m_Curve[pos].time < key.time) ++pos;
  if (pos < m_Curve.size() && m_Curve[pos].time == key.time) return -1;
  m_Curve.insert(m_Curve.begin() + pos, key);
  InvalidateCache();
  return int(pos);
}

template <class T>
void AnimationCurveTpl<T>::RemoveKeys(size_t first, size_t last) {
  const size_t n = m_Curve.size();
  if (last > n) last = n;
  // A first beyond the end fails this test once last has been limited, so nothing is erased.
  if (first < last) m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
  InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::StripInvalidKeys() {
  size_t kept = 0;
  for (size_t i = 0; i < m_Curve.size(); ++i) {
    // Compacts in place: kept never passes i, so no unread key is overwritten and the order by
    // time survives.
    if (IsFinite(m_Curve[i].time) && IsFiniteValue(m_Curve[i].value)) m_Curve[kept++] = m_Curve[i];
  }
  m_Curve.resize_uninitialized(kept);
  InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::ScaleTime(float s) {
  // Slopes are value per time, so dividing them keeps the shape: with s = 2 a slope of 3 becomes
  // 1.5 over twice the length. s must be positive, since a negative one would reverse the key
  // order and zero would divide by zero.
  for (Keyframe& key : m_Curve) {
    key.time *= s;
    for (int i = 0; i < kComponents<T>; ++i) {
      Component(key.inSlope, i) /= s;
      Component(key.outSlope, i) /= s;
    }
  }
  InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* begin, const Keyframe* end) {
  m_Curve.assign(begin, end);
  InvalidateCache();
}

// The member templates are defined in this source, so a further value type needs its own
// instantiation here as well as Component overloads.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
