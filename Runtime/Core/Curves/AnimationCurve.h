#pragma once
// Keyframed curves with cubic Hermite segments over float, Vector3f and Quaternionf values.
//
// Evaluation is cheap for a time that moves little between calls: the curve caches the
// polynomial of the segment it evaluated last and reuses it while the time stays inside;
// a step to a neighbouring segment costs at most three key comparisons, larger jumps bisect
// the keys. The caches are the only state evaluation changes, so one curve must not be
// evaluated from two threads at once. Every change of the keys or wrap modes goes through
// InvalidateCache (the editing operations here do it themselves).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/RotationOrder.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferFlags.h"

// What a curve does before its first and after its last key. Values other than these behave
// like repeat on the paths that are not cached.
enum CurveWrapMode : int32_t {
  kInternalPingPong = 0,
  kInternalRepeat = 1,
  kInternalClamp = 2,
};

// One key. A slope of +infinity marks a stepped segment (the left value holds until the next
// key). Keys of a curve are sorted by time.
template <class T>
struct KeyframeTpl {
  float time;
  T value;
  T inSlope;
  T outSlope;

  KeyframeTpl() = default;  // left uninitialised, like the math value types
  // A key with both slopes zero.
  KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope{}, outSlope{} {}
  KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}

  // Serialized as "Keyframe": "time", "value", "inSlope", "outSlope".
  static const char* GetTypeString() { return "Keyframe"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
    transfer.Transfer(inSlope, "inSlope");
    transfer.Transfer(outSlope, "outSlope");
  }
};

// The polynomial d + u (c + u (b + u a)) of one segment, u = t - time, valid for
// time <= t < timeEnd; index is the segment's left key.
template <class T>
struct CurveCacheTpl {
  int32_t index;
  float time;
  float timeEnd;
  T coeff[4];  // a, b, c, d
};

template <class T>
class AnimationCurveTpl {
 public:
  using Keyframe = KeyframeTpl<T>;
  using Cache = CurveCacheTpl<T>;
  using KeyframeContainer = dynamic_array<Keyframe>;

  // No keys, both wrap modes clamp, rotation order ZXY.
  explicit AnimationCurveTpl(MemoryLabel label = kMemAnimation);

  // Resets both caches (index 0, time +infinity) so that the next lookups miss.
  void InvalidateCache();

  // The value at t with the wrap modes, through the evaluation cache. No keys give zero.
  T Evaluate(float t) const;
  // Evaluate's value, bit for bit, written into out: a caller that sums the components reads
  // them back as they were stored (a returned rotation travels split over two registers).
  void EvaluateInto(float t, T& out) const;
  // The value at t held at the first and last keys (wrap modes ignored), through the second
  // cache.
  T EvaluateClamp(float t) const;
  // The value at t with the wrap modes, leaving the caches as they are.
  T EvaluateWithoutCache(float t) const;
  // t mapped into the key range by the wrap modes.
  float WrapTime(float t) const;
  // (first key time, last key time), or (+infinity, -infinity) without keys.
  std::pair<float, float> GetTimeRange() const;

  // Inserts a key at its place by time; -1 (nothing inserted) when a key has exactly that time.
  int AddKey(const Keyframe& key);
  // Erases the keys [first, last), limited to the keys that exist.
  void RemoveKeys(size_t first, size_t last);
  // Removes every key whose time or value is infinite or NaN (slopes may be infinite).
  void StripInvalidKeys();
  // Scales every key's time by s and its slopes by 1 / s.
  void ScaleTime(float s);
  // Replaces the keys (kept in the given order, which must be sorted by time).
  void Assign(const Keyframe* begin, const Keyframe* end);

  // The segment [outLeft, outRight] to sample at t, searched near cache.index first.
  void FindIndexForSampling(const Cache& cache, float t, int& outLeft, int& outRight) const;
  // Fills cache with the polynomial of the segment between keys left and right, shifted in
  // time by timeOffset.
  void CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const;

  size_t GetKeyCount() const { return m_Curve.size(); }
  const Keyframe& GetKey(size_t i) const { return m_Curve[i]; }
  // Direct key access; call InvalidateCache after changing keys through it.
  Keyframe& GetKey(size_t i) { return m_Curve[i]; }
  const KeyframeContainer& GetKeys() const { return m_Curve; }
  KeyframeContainer& GetKeys() { return m_Curve; }

  CurveWrapMode GetPreInfinity() const { return CurveWrapMode(m_PreInfinity); }
  CurveWrapMode GetPostInfinity() const { return CurveWrapMode(m_PostInfinity); }
  void SetPreInfinity(int32_t mode) {
    m_PreInfinity = mode;
    InvalidateCache();
  }
  void SetPostInfinity(int32_t mode) {
    m_PostInfinity = mode;
    InvalidateCache();
  }
  RotationOrder GetRotationOrder() const { return RotationOrder(m_RotationOrder); }
  void SetRotationOrder(RotationOrder order) { m_RotationOrder = order; }

  // Serialized as "AnimationCurve" version 2: "m_Curve" (a vector of keys), "m_PreInfinity",
  // "m_PostInfinity", "m_RotationOrder" ("int"), each with meta flag 1. Every read ends with
  // InvalidateCache.
  static const char* GetTypeString() { return "AnimationCurve"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve");
    if constexpr (TransferFunction::IsTypeTreeBuild()) {
      // Meta flag 1 on the "m_Curve" node alone: flags passed to Transfer would reach its
      // array and keys too, which stored trees do not have.
      transfer.GetTree().NodeAt(transfer.GetCurrentNode().FirstChild().LastSibling()).m_MetaFlag |= kMetaReferenceField;
    }
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kMetaReferenceField);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kMetaReferenceField);
    transfer.Transfer(m_RotationOrder, "m_RotationOrder", kMetaReferenceField);
    if constexpr (TransferFunction::IsReading()) InvalidateCache();
  }

  mutable Cache m_Cache;       // Evaluate
  mutable Cache m_ClampCache;  // EvaluateClamp
  KeyframeContainer m_Curve;
  int32_t m_PreInfinity;
  int32_t m_PostInfinity;
  int32_t m_RotationOrder;  // stored with the curve; evaluation does not read it
};

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

using Keyframe = KeyframeTpl<float>;
using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVector3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuaternion = AnimationCurveTpl<Quaternionf>;
