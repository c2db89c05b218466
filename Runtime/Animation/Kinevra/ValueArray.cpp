// Sections: value array layouts; value arrays; masks and weights; copies to and from poses;
// accumulation and the layer blend; motion; muscle poses; output buffers.

#include "Runtime/Animation/Kinevra/ValueArray.h"

#include <cstring>
#include <initializer_list>

// --- value array layouts -------------------------------------------------------------------------

namespace kinevra {

using namespace math;

namespace {

// Slots needed per kind of value. Layout entries name a type and an index into that type's own
// array, so a container is sized by these counts and not by the length of the layout.
struct KindCounts {
  uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};

// Triggers are counted with the bools because both live in the bool array. A null layout gives
// zero for every kind, and an entry of an unlisted type takes no slot. Example: a layout of float,
// trigger, bool, float gives 2 floats and 2 bools.
KindCounts CountKinds(const ValueArrayConstant* layout) {
  KindCounts k;
  if (!layout) return k;
  for (uint32_t i = 0; i < layout->m_Count; ++i) switch (layout->m_ValueArray[i].m_Type) {
      case kBoolType:
      case kTriggerType: ++k.bools; break;
      case kIntType: ++k.ints; break;
      case kFloatType: ++k.floats; break;
      case kPositionType: ++k.positions; break;
      case kQuaternionType: ++k.quaternions; break;
      case kScaleType: ++k.scales; break;
      default: break;
    }
  return k;
}

// Sets the count and the array together, so the two agree from the start. Every element is written
// with the fill value, which is how each kind gets its neutral start.
template <class T, class Fill>
void MakeKind(uint32_t& count, OffsetPtr<T>& ptr, uint32_t n, size_t alignment, Fill fill, memory::Allocator& alloc) {
  count = n;
  T* p = alloc.ConstructArray<T>(n, alignment);
  for (uint32_t i = 0; i < n; ++i) p[i] = fill;
  ptr = p;
}

// Counterpart of the MakeKind calls: each kind is its own allocation. The container goes last
// because the array pointers are read out of it. It must be given the allocator that created the
// container.
template <class A>
void FreeKinds(A* a, memory::Allocator& alloc) {
  alloc.Deallocate(a->m_BoolValues.Get());
  alloc.Deallocate(a->m_IntValues.Get());
  alloc.Deallocate(a->m_FloatValues.Get());
  alloc.Deallocate(a->m_PositionValues.Get());
  alloc.Deallocate(a->m_QuaternionValues.Get());
  alloc.Deallocate(a->m_ScaleValues.Get());
  alloc.Deallocate(a);
}

// Copies only the slots both sides have. With 5 source and 3 destination slots, 0 to 2 are copied;
// the other way round, destination slots 3 and 4 keep their old contents.
template <class T>
void CopyKind(uint32_t sc, const OffsetPtr<T>& s, uint32_t dc, const OffsetPtr<T>& d) {
  const uint32_t n = sc < dc ? sc : dc;
  for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
}

template <class T>
void FillKind(uint32_t c, const OffsetPtr<T>& p, T v) {
  for (uint32_t i = 0; i < c; ++i) p[i] = v;
}

/// Masks and weight sums have no bool kind.
template <class A, class T>
A* CreateShaped(const ValueArrayConstant* layout, T zero, memory::Allocator& alloc) {
  // One flag or one weight is made per slot, also for the four-component kinds. Slot i of a kind
  // is therefore the same value in the value array, its mask and its weight sums, and the loops
  // below rely on that shared numbering.
  const KindCounts k = CountKinds(layout);
  A* a = alloc.Construct<A>(8);
  MakeKind(a->m_IntCount, a->m_IntValues, k.ints, 4, zero, alloc);
  MakeKind(a->m_FloatCount, a->m_FloatValues, k.floats, 4, zero, alloc);
  MakeKind(a->m_PositionCount, a->m_PositionValues, k.positions, 4, zero, alloc);
  MakeKind(a->m_QuaternionCount, a->m_QuaternionValues, k.quaternions, 4, zero, alloc);
  MakeKind(a->m_ScaleCount, a->m_ScaleValues, k.scales, 4, zero, alloc);
  return a;
}

}  // namespace

// Builds a layout of a single type whose last field counts up with the entry, 0, 1, 2 for a count
// of 3. The leading fields are zero, so the entries cannot be told apart by them.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& alloc) {
  ValueArrayConstant* c = alloc.Construct<ValueArrayConstant>(8);
  c->m_Count = count;
  ValueConstant* v = alloc.ConstructArray<ValueConstant>(count, 4);
  for (uint32_t i = 0; i < count; ++i) v[i] = ValueConstant{0, 0, type, i};
  c->m_ValueArray = v;
  return c;
}

// Deep copy: the entries get their own allocation, so the copy can outlive the source and is
// released separately with DestroyValueArrayConstant. A null source gives null.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, memory::Allocator& alloc) {
  if (!source) return nullptr;
  ValueArrayConstant* c = alloc.Construct<ValueArrayConstant>(8);
  c->m_Count = source->m_Count;
  ValueConstant* v = alloc.ConstructArray<ValueConstant>(source->m_Count, 4);
  for (uint32_t i = 0; i < source->m_Count; ++i) v[i] = source->m_ValueArray[i];
  c->m_ValueArray = v;
  return c;
}

void DestroyValueArrayConstant(ValueArrayConstant* layout, memory::Allocator& alloc) {
  if (!layout) return;
  alloc.Deallocate(layout->m_ValueArray.Get());
  alloc.Deallocate(layout);
}

// Linear search in which the first match wins. The result is the position in the layout, not a
// slot in a value array; the slot is that entry's m_Index. A null layout and an unknown id both
// give -1, so test for it before indexing.
int32_t FindValueIndex(const ValueArrayConstant* layout, uint32_t id) {
  if (!layout) return -1;
  for (uint32_t i = 0; i < layout->m_Count; ++i)
    if (layout->m_ValueArray[i].m_ID == id) return int32_t(i);
  return -1;
}

// --- value arrays --------------------------------------------------------------------------------

ValueArray* CreateValueArray(const ValueArrayConstant* layout, memory::Allocator& alloc) {
  // The starting values are neutral ones: zero for numbers and positions, identity for rotations
  // and one for scales. A zero rotation or scale would not be a usable pose if the slot were read
  // before anything wrote it. The vector kinds are aligned to 16 bytes.
  const KindCounts k = CountKinds(layout);
  ValueArray* a = alloc.Construct<ValueArray>(8);
  MakeKind(a->m_BoolCount, a->m_BoolValues, k.bools, 1, uint8_t(0), alloc);
  MakeKind(a->m_IntCount, a->m_IntValues, k.ints, 4, int32_t(0), alloc);
  MakeKind(a->m_FloatCount, a->m_FloatValues, k.floats, 4, 0.0f, alloc);
  MakeKind(a->m_PositionCount, a->m_PositionValues, k.positions, 16, F4(0, 0, 0, 0), alloc);
  MakeKind(a->m_QuaternionCount, a->m_QuaternionValues, k.quaternions, 16, QuatIdentity(), alloc);
  MakeKind(a->m_ScaleCount, a->m_ScaleValues, k.scales, 16, F4(1, 1, 1, 1), alloc);
  return a;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& alloc) {
  if (values) FreeKinds(values, alloc);
}

// The source comes first here, while CopyMask takes the destination first. Arrays of different
// shape are allowed, since each kind stops at the shorter count.
void CopyValueArray(const ValueArray* s, ValueArray* d) {
  CopyKind(s->m_BoolCount, s->m_BoolValues, d->m_BoolCount, d->m_BoolValues);
  CopyKind(s->m_IntCount, s->m_IntValues, d->m_IntCount, d->m_IntValues);
  CopyKind(s->m_FloatCount, s->m_FloatValues, d->m_FloatCount, d->m_FloatValues);
  CopyKind(s->m_PositionCount, s->m_PositionValues, d->m_PositionCount, d->m_PositionValues);
  CopyKind(s->m_QuaternionCount, s->m_QuaternionValues, d->m_QuaternionCount, d->m_QuaternionValues);
  CopyKind(s->m_ScaleCount, s->m_ScaleValues, d->m_ScaleCount, d->m_ScaleValues);
}

// --- masks and weights ---------------------------------------------------------------------------

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* layout, memory::Allocator& alloc) {
  return CreateShaped<ValueArrayMask>(layout, uint8_t(0), alloc);
}
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& alloc) {
  if (mask) FreeKinds(mask, alloc);
}

void SetMask(ValueArrayMask* m, bool value) {
  const uint8_t v = value ? 1 : 0;
  FillKind(m->m_BoolCount, m->m_BoolValues, v);
  FillKind(m->m_IntCount, m->m_IntValues, v);
  FillKind(m->m_FloatCount, m->m_FloatValues, v);
  FillKind(m->m_PositionCount, m->m_PositionValues, v);
  FillKind(m->m_QuaternionCount, m->m_QuaternionValues, v);
  FillKind(m->m_ScaleCount, m->m_ScaleValues, v);
}

namespace {
// Rewrites each flag of m from its old value and the flag of o in the same slot. Where o is null
// or has fewer slots, the second operand is 0. The size of m never changes.
template <class Op>
void EachFlag(ValueArrayMask* m, const ValueArrayMask* o, Op op) {
  auto kind = [&](uint32_t c, const OffsetPtr<uint8_t>& p, uint32_t oc, const OffsetPtr<uint8_t>* q) {
    for (uint32_t i = 0; i < c; ++i) p[i] = op(p[i], q && i < oc ? (*q)[i] : uint8_t(0));
  };
  kind(m->m_BoolCount, m->m_BoolValues, o ? o->m_BoolCount : 0, o ? &o->m_BoolValues : nullptr);
  kind(m->m_IntCount, m->m_IntValues, o ? o->m_IntCount : 0, o ? &o->m_IntValues : nullptr);
  kind(m->m_FloatCount, m->m_FloatValues, o ? o->m_FloatCount : 0, o ? &o->m_FloatValues : nullptr);
  kind(m->m_PositionCount, m->m_PositionValues, o ? o->m_PositionCount : 0, o ? &o->m_PositionValues : nullptr);
  kind(m->m_QuaternionCount, m->m_QuaternionValues, o ? o->m_QuaternionCount : 0, o ? &o->m_QuaternionValues : nullptr);
  kind(m->m_ScaleCount, m->m_ScaleValues, o ? o->m_ScaleCount : 0, o ? &o->m_ScaleValues : nullptr);
}
}  // namespace

// Slots that o does not have count as clear, so they end up 0 in m. The result is normalized to 0
// or 1 even when the inputs hold other nonzero values.
void AndMask(ValueArrayMask* m, const ValueArrayMask* o) {
  EachFlag(m, o, [](uint8_t a, uint8_t b) { return uint8_t(a && b); });
}
// There is no second mask, so EachFlag supplies 0 and the operation ignores it. Any nonzero flag
// becomes 0 and 0 becomes 1.
void InvertMask(ValueArrayMask* m) {
  EachFlag(m, nullptr, [](uint8_t a, uint8_t) { return uint8_t(!a); });
}
// Destination first. Unlike CopyValueArray, it also writes slots the source lacks: they are
// cleared, so no stale flag survives from an earlier use.
void CopyMask(ValueArrayMask* d, const ValueArrayMask* s) {
  EachFlag(d, s, [](uint8_t, uint8_t b) { return b; });
}

ValueArrayWeights* CreateValueWeights(const ValueArrayConstant* layout, memory::Allocator& alloc) {
  return CreateShaped<ValueArrayWeights>(layout, 0.0f, alloc);
}
void FillValueWeights(ValueArrayWeights* w, float v) {
  FillKind(w->m_IntCount, w->m_IntValues, v);
  FillKind(w->m_FloatCount, w->m_FloatValues, v);
  FillKind(w->m_PositionCount, w->m_PositionValues, v);
  FillKind(w->m_QuaternionCount, w->m_QuaternionValues, v);
  FillKind(w->m_ScaleCount, w->m_ScaleValues, v);
}
void DestroyValueWeights(ValueArrayWeights* w, memory::Allocator& alloc) {
  if (w) FreeKinds(w, alloc);
}

// --- copies to and from poses --------------------------------------------------------------------

namespace {
// Copies one slot between arrays of the same kind; si and di are slots within that kind, not
// layout positions. An index outside either array skips the copy without any report, and so does
// an unlisted type.
void CopyOneValue(uint32_t type, const ValueArray* s, uint32_t si, ValueArray* d, uint32_t di) {
  auto copy = [&](uint32_t sc, const auto& sp, uint32_t dc, const auto& dp) {
    if (si < sc && di < dc) dp[di] = sp[si];
  };
  switch (type) {
    case kBoolType:
    case kTriggerType: copy(s->m_BoolCount, s->m_BoolValues, d->m_BoolCount, d->m_BoolValues); break;
    case kIntType: copy(s->m_IntCount, s->m_IntValues, d->m_IntCount, d->m_IntValues); break;
    case kFloatType: copy(s->m_FloatCount, s->m_FloatValues, d->m_FloatCount, d->m_FloatValues); break;
    case kPositionType: copy(s->m_PositionCount, s->m_PositionValues, d->m_PositionCount, d->m_PositionValues); break;
    case kQuaternionType:
      copy(s->m_QuaternionCount, s->m_QuaternionValues, d->m_QuaternionCount, d->m_QuaternionValues);
      break;
    case kScaleType: copy(s->m_ScaleCount, s->m_ScaleValues, d->m_ScaleCount, d->m_ScaleValues); break;
    default: break;
  }
}
}  // namespace

void CopyValuesByMap(const ValueArrayConstant* sl, const ValueArray* s, const ValueArrayConstant* dl, ValueArray* d,
                     const int32_t* map) {
  // map is indexed by the source (parameter) layout and names destination entries.
  for (uint32_t i = 0; i < sl->m_Count; ++i) {
    // A negative entry means the source value has no counterpart. If two source entries name the
    // same destination, the later one wins.
    const int32_t j = map[i];
    if (j < 0 || uint32_t(j) >= dl->m_Count) continue;
    const ValueConstant& a = sl->m_ValueArray[i];
    const ValueConstant& b = dl->m_ValueArray[size_t(j)];
    // The types must be equal, not merely stored alike: a bool and a trigger share the bool array
    // but are not copied to each other here.
    if (a.m_Type == b.m_Type) CopyOneValue(a.m_Type, s, a.m_Index, d, b.m_Index);
  }
}

void CopyValuesByMapReverse(const ValueArrayConstant* sl, const ValueArray* s, const ValueArrayConstant* dl,
                            ValueArray* d, const int32_t* map) {
  // map is indexed by the destination (parameter) layout and names source entries.
  for (uint32_t i = 0; i < dl->m_Count; ++i) {
    // The map now runs from destination to source, so one source value may feed several
    // destinations. Destination entries without a valid source keep what they held.
    const int32_t j = map[i];
    if (j < 0 || uint32_t(j) >= sl->m_Count) continue;
    const ValueConstant& a = sl->m_ValueArray[size_t(j)];
    const ValueConstant& b = dl->m_ValueArray[i];
    if (a.m_Type == b.m_Type) CopyOneValue(a.m_Type, s, a.m_Index, d, b.m_Index);
  }
}

// Spreads the local transform of each node over the position, rotation and scale arrays. An index
// of -1 means the layout has no such value for the node. Other indices are used without a range
// check, so the bindings must have been built for the same layout as v. No mask is touched.
void SkeletonPoseToValues(uint32_t n, const SkeletonPose* pose, const NodeValueIndices* b, ValueArray* v) {
  for (uint32_t i = 0; i < n; ++i) {
    const TransformX& x = pose->m_X[i];
    if (b[i].m_PositionIndex != -1) v->m_PositionValues[size_t(b[i].m_PositionIndex)] = x.t;
    if (b[i].m_RotationIndex != -1) v->m_QuaternionValues[size_t(b[i].m_RotationIndex)] = x.q;
    if (b[i].m_ScaleIndex != -1) v->m_ScaleValues[size_t(b[i].m_ScaleIndex)] = x.s;
  }
}

// --- accumulation and the layer blend ------------------------------------------------------------

namespace {
// One weighted step of a sum over several inputs. The sum of weights is kept per slot because
// inputs may drive different slots: with weights 0.6 and 0.4 and a slot only the first one drives,
// that slot ends with a sum of 0.6.
template <class Add>
void AccumulateKind(uint32_t count, const OffsetPtr<float4>& d, const OffsetPtr<float>& sum,
                    const OffsetPtr<uint8_t>& dm, uint32_t scount, const OffsetPtr<float4>& s,
                    const OffsetPtr<uint8_t>& sm, float w, Add add) {
  const uint32_t n = count < scount ? count : scount;
  for (uint32_t i = 0; i < n; ++i) {
    if (!sm[i]) continue;
    // A clear destination flag means nothing has been added yet, so the old contents are dropped
    // on first use. To start a new accumulation it is enough to clear the mask; values and sums
    // need no reset.
    if (!dm[i]) {
      d[i] = F4(0, 0, 0, 0);
      sum[i] = 0.0f;
      dm[i] = 1;
    }
    sum[i] += w;
    d[i] = add(d[i], s[i], w);
  }
}
}  // namespace

// Called once per input, then closed by FinishAccumulation. In between, d holds raw weighted sums
// and its rotations are not unit length, so it must not be read as a pose. Bools are not
// accumulated.
void AccumulateValues(ValueArray* d, ValueArrayWeights* sums, ValueArrayMask* dm, const ValueArray* s,
                      const ValueArrayMask* sm, float w) {
  auto linear = [](float4 a, float4 b, float k) { return a + b * k; };
  // q and -q are the same rotation, so each sample is aligned with the running sum before it is
  // added. Without that, two nearly equal rotations of opposite sign would cancel out.
  auto aligned = [](float4 a, float4 b, float k) { return a + QuatAlign(a, b) * k; };
  AccumulateKind(d->m_PositionCount, d->m_PositionValues, sums->m_PositionValues, dm->m_PositionValues,
                 s->m_PositionCount, s->m_PositionValues, sm->m_PositionValues, w, linear);
  AccumulateKind(d->m_QuaternionCount, d->m_QuaternionValues, sums->m_QuaternionValues, dm->m_QuaternionValues,
                 s->m_QuaternionCount, s->m_QuaternionValues, sm->m_QuaternionValues, w, aligned);
  AccumulateKind(d->m_ScaleCount, d->m_ScaleValues, sums->m_ScaleValues, dm->m_ScaleValues, s->m_ScaleCount,
                 s->m_ScaleValues, sm->m_ScaleValues, w, linear);
  const uint32_t nf = d->m_FloatCount < s->m_FloatCount ? d->m_FloatCount : s->m_FloatCount;
  for (uint32_t i = 0; i < nf; ++i) {
    if (!sm->m_FloatValues[i]) continue;
    if (!dm->m_FloatValues[i]) {
      d->m_FloatValues[i] = 0.0f;
      sums->m_FloatValues[i] = 0.0f;
      dm->m_FloatValues[i] = 1;
    }
    sums->m_FloatValues[i] += w;
    d->m_FloatValues[i] += w * s->m_FloatValues[i];
  }
  const uint32_t ni = d->m_IntCount < s->m_IntCount ? d->m_IntCount : s->m_IntCount;
  for (uint32_t i = 0; i < ni; ++i) {
    if (!sm->m_IntValues[i]) continue;
    if (!dm->m_IntValues[i]) {
      // Integers cannot be averaged, so the input with the largest weight wins, and the sums slot
      // holds that largest weight instead of a total. Starting at -1 lets even an input of weight
      // 0 supply a value. The comparison is strict, so on a tie the earlier input stays.
      sums->m_IntValues[i] = -1.0f;
      d->m_IntValues[i] = 0;
      dm->m_IntValues[i] = 1;
    }
    if (w > sums->m_IntValues[i]) {
      sums->m_IntValues[i] = w;
      d->m_IntValues[i] = s->m_IntValues[i];
    }
  }
}

// Closes an accumulation. Where the weights of a driven slot add up to less than 1, the rest is
// taken from the defaults: value 10 at weight 0.6 with default 2 gives 6 + 0.4 * 2 = 6.8. A null
// def skips this step. Sums of 1 or more are left alone, and integers need no finishing.
void FinishAccumulation(ValueArray* d, const ValueArrayMask* m, const ValueArrayWeights* sums, const ValueArray* def) {
  if (def) {
    auto vec = [&](uint32_t c, const OffsetPtr<float4>& v, const OffsetPtr<float>& sum, const OffsetPtr<uint8_t>& f,
                   uint32_t dc, const OffsetPtr<float4>& dv, bool quat) {
      for (uint32_t i = 0; i < c && i < dc; ++i)
        if (f[i] && sum[i] < 1.0f) v[i] = v[i] + (quat ? QuatAlign(v[i], dv[i]) : dv[i]) * (1.0f - sum[i]);
    };
    vec(d->m_PositionCount, d->m_PositionValues, sums->m_PositionValues, m->m_PositionValues, def->m_PositionCount,
        def->m_PositionValues, false);
    vec(d->m_QuaternionCount, d->m_QuaternionValues, sums->m_QuaternionValues, m->m_QuaternionValues,
        def->m_QuaternionCount, def->m_QuaternionValues, true);
    vec(d->m_ScaleCount, d->m_ScaleValues, sums->m_ScaleValues, m->m_ScaleValues, def->m_ScaleCount, def->m_ScaleValues,
        false);
    for (uint32_t i = 0; i < d->m_FloatCount && i < def->m_FloatCount; ++i)
      if (m->m_FloatValues[i] && sums->m_FloatValues[i] < 1.0f)
        d->m_FloatValues[i] += (1.0f - sums->m_FloatValues[i]) * def->m_FloatValues[i];
  }
  // This has to come after the defaults are mixed in, since they change the length as well. It
  // also runs without defaults, because a weighted sum of rotations is generally not unit length.
  // Slots that nothing drove are skipped.
  for (uint32_t i = 0; i < d->m_QuaternionCount; ++i)
    if (m->m_QuaternionValues[i]) d->m_QuaternionValues[i] = NormalizeByLength(d->m_QuaternionValues[i]);
}

// Puts one layer on top of the result so far. A pending flag means no layer has written the slot
// yet, so the blend starts from the default and not from the old contents of d. Example: default
// 4, layer 8, weight 0.25 gives 5; the flag is then cleared and the next layer blends over 5.
// Loops run to the counts of d, so the other arrays need at least as many slots.
void BlendLayerValues(const ValueArray* def, const ValueArray* layer, const ValueArrayMask* lm, bool additive,
                      ValueArray* d, ValueArrayMask* pending, float w) {
  // At full weight an override layer is taken as it is, without interpolation. Additive layers do
  // not use this shortcut, as they still need the value below them.
  const bool full = w >= 1.0f;
  auto vec = [&](uint32_t c, const OffsetPtr<float4>& lv, const OffsetPtr<uint8_t>& lf, const OffsetPtr<float4>& dv,
                 const OffsetPtr<uint8_t>& pf, const OffsetPtr<float4>& defv, int kind) {
    for (uint32_t i = 0; i < c; ++i) {
      if (!lf[i]) continue;
      const float4 cur = pf[i] ? defv[i] : dv[i];
      const float4 l = lv[i];
      float4 r;
      if (kind == 1) {  // quaternion
        // An additive rotation is weakened by scaling its vector part, keeping w, and normalizing.
        // Weight 0 gives the identity for positive w and weight 1 the full rotation. The layer's
        // rotation is the right-hand factor, so the order of the product matters.
        r = additive ? QuatMul(cur, NormalizeByLength(F4(w * l.x, w * l.y, w * l.z, l.w)))
                     : (full ? l : QuatLerp(cur, l, w));
      } else {
        r = additive ? l * w + cur : (full ? l : cur + (l - cur) * w);
      }
      dv[i] = r;
      pf[i] = 0;
    }
  };
  vec(d->m_PositionCount, layer->m_PositionValues, lm->m_PositionValues, d->m_PositionValues, pending->m_PositionValues,
      def->m_PositionValues, 0);
  vec(d->m_QuaternionCount, layer->m_QuaternionValues, lm->m_QuaternionValues, d->m_QuaternionValues,
      pending->m_QuaternionValues, def->m_QuaternionValues, 1);
  vec(d->m_ScaleCount, layer->m_ScaleValues, lm->m_ScaleValues, d->m_ScaleValues, pending->m_ScaleValues,
      def->m_ScaleValues, 2);
  for (uint32_t i = 0; i < d->m_FloatCount; ++i) {
    if (!lm->m_FloatValues[i]) continue;
    const float cur = pending->m_FloatValues[i] ? def->m_FloatValues[i] : d->m_FloatValues[i];
    const float l = layer->m_FloatValues[i];
    d->m_FloatValues[i] = additive ? l * w + cur : (full ? l : l * w + (1.0f - w) * cur);
    pending->m_FloatValues[i] = 0;
  }
  for (uint32_t i = 0; i < d->m_IntCount; ++i) {
    if (!lm->m_IntValues[i]) continue;
    const int32_t cur = pending->m_IntValues[i] ? def->m_IntValues[i] : d->m_IntValues[i];
    // Integers switch instead of blending, and the additive mode makes no difference to them. At
    // exactly 0.5 the lower value stays. If the slot was pending, that lower value is the default,
    // which is written here so that the flag can be cleared.
    d->m_IntValues[i] = w > 0.5f ? layer->m_IntValues[i] : cur;
    pending->m_IntValues[i] = 0;
  }
}

// The mask uses 66 bits: two full words and the low two bits of the third.
MusclePoseMask FullMusclePoseMask() {
  MusclePoseMask m;
  m.m_Words[0] = 0xFFFFFFFFu;
  m.m_Words[1] = 0xFFFFFFFFu;
  m.m_Words[2] = 3u;
  return m;
}

bool IsFullMask(const MusclePoseMask& m) {
  // Only the two used bits of the third word are compared, so stray higher bits do not stop a mask
  // from counting as full.
  return m.m_Words[0] == 0xFFFFFFFFu && m.m_Words[1] == 0xFFFFFFFFu && (m.m_Words[2] & 3u) == 3u;
}

// --- motion --------------------------------------------------------------------------------------

namespace {
// Start value for summing transforms. The rotation must be all zeros, because beginning at the
// identity would add an extra share of no rotation to the sum. NormalizeMotion or
// NormalizeMusclePose must run before the rotation is used.
TransformX AccumulationZero() {
  TransformX x;
  x.q = F4(0, 0, 0, 0);
  return x;
}
// Lets the motion functions loop over the seven transforms. The order here must match the index
// tests in MotionGates::Transform; moving an entry in only one of them would gate the wrong
// transform.
TransformX* MotionTransforms(MotionResult* m, int i) {
  TransformX* all[] = {&m->m_MotionX,   &m->m_MotionStartX, &m->m_MotionStopX, &m->m_PrevRootX,
                       &m->m_LeftFootX, &m->m_RightFootX,   &m->m_TargetX};
  return all[i];
}
/// Which transforms a motion operation touches: 0 motion, 1 start, 2 stop, 3 previous root,
/// 4 left foot, 5 right foot, 6 target.
struct MotionGates {
  bool velocities, root, humanoid, body, left, right;
  bool Transform(int i) const {
    if (i <= 2) return root;
    if (i == 3 || i == 6) return humanoid && body;
    if (i == 4) return humanoid && left;
    return humanoid && right;
  }
};
MotionGates Gates(bool rootMotion, bool humanoid, const MusclePoseMask& mask) {
  const bool body = mask.Test(kMaskBody);
  // The velocities pass with root motion or with the body bit, while the motion, start and stop
  // transforms need root motion itself. A humanoid without root motion thus still gets velocities
  // if its body is in the mask.
  return MotionGates{rootMotion || body, rootMotion, humanoid, body, HasLeftFootGoal(mask), HasRightFootGoal(mask)};
}
float Max(float a, float b) { return a > b ? a : b; }
}  // namespace

void ClearMotion(MotionResult* m) {
  m->m_DeltaTime = 0.0f;
  m->m_Velocity = F4(0, 0, 0, 0);
  m->m_AngularVelocity = F4(0, 0, 0, 0);
  for (int i = 0; i < 7; ++i) *MotionTransforms(m, i) = TransformX{};
  m->m_GravityWeight = 0.0f;
  m->m_PlanarMotionFactor = 0.0f;
}

// Start of a weighted sum: call this, then AccumulateMotion per input, then NormalizeMotion with
// the total weight. The foot speeds start at 0 because they are combined by maximum. m_DeltaTime
// is left as it was.
void PrepareMotionAccumulation(MotionResult* m) {
  m->m_Velocity = F4(0, 0, 0, 0);
  m->m_AngularVelocity = F4(0, 0, 0, 0);
  for (int i = 0; i < 7; ++i) *MotionTransforms(m, i) = AccumulationZero();
  m->m_GravityWeight = m->m_PlanarMotionFactor = 0.0f;
  m->m_LeftFootSpeedT = m->m_LeftFootSpeedQ = m->m_RightFootSpeedT = m->m_RightFootSpeedQ = 0.0f;
}

// Copies only the parts the gates let through; the rest of d keeps its values. With neither root
// motion nor humanoid it does nothing. m_DeltaTime is not copied.
void CopyMotion(MotionResult* d, const MotionResult* s, bool rootMotion, bool humanoid, const MusclePoseMask& mask) {
  if (!rootMotion && !humanoid) return;
  const MotionGates g = Gates(rootMotion, humanoid, mask);
  if (g.velocities) {
    d->m_Velocity = s->m_Velocity;
    d->m_AngularVelocity = s->m_AngularVelocity;
    d->m_GravityWeight = s->m_GravityWeight;
  }
  // The cast exists only because MotionTransforms returns non-const pointers. The source is just
  // read.
  MotionResult* src = const_cast<MotionResult*>(s);
  for (int i = 0; i < 7; ++i)
    if (g.Transform(i)) *MotionTransforms(d, i) = *MotionTransforms(src, i);
  if (humanoid) {
    d->m_PlanarMotionFactor = s->m_PlanarMotionFactor;
    d->m_LeftFootSpeedT = s->m_LeftFootSpeedT;
    d->m_LeftFootSpeedQ = s->m_LeftFootSpeedQ;
    d->m_RightFootSpeedT = s->m_RightFootSpeedT;
    d->m_RightFootSpeedQ = s->m_RightFootSpeedQ;
  }
}

void AccumulateMotion(MotionResult* d, const MotionResult* s, bool rootMotion, bool humanoid,
                      const MusclePoseMask& mask, float w) {
  if (!rootMotion && !humanoid) return;
  const MotionGates g = Gates(rootMotion, humanoid, mask);
  if (g.velocities) {
    d->m_Velocity += s->m_Velocity * w;
    d->m_AngularVelocity += s->m_AngularVelocity * w;
    d->m_GravityWeight += s->m_GravityWeight * w;
  }
  MotionResult* src = const_cast<MotionResult*>(s);
  for (int i = 0; i < 7; ++i) {
    if (!g.Transform(i)) continue;
    TransformX& a = *MotionTransforms(d, i);
    const TransformX& b = *MotionTransforms(src, i);
    // Only translation and rotation are summed. The scale of d stays as prepared, so the weights
    // do not shrink it.
    a.t += b.t * w;
    a.q += QuatAlign(a.q, b.q) * w;
  }
  if (humanoid) {
    d->m_PlanarMotionFactor += s->m_PlanarMotionFactor * w;
    // Foot speeds take the larger value, not a weighted share, so an input with a small weight can
    // still set them in full.
    d->m_LeftFootSpeedT = Max(d->m_LeftFootSpeedT, s->m_LeftFootSpeedT);
    d->m_LeftFootSpeedQ = Max(d->m_LeftFootSpeedQ, s->m_LeftFootSpeedQ);
    d->m_RightFootSpeedT = Max(d->m_RightFootSpeedT, s->m_RightFootSpeedT);
    d->m_RightFootSpeedQ = Max(d->m_RightFootSpeedQ, s->m_RightFootSpeedQ);
  }
}

// Closes a motion accumulation; sum is the total of the weights passed to AccumulateMotion.
// Gravity weight and planar factor become true averages, for example 0.3 gathered at a total of
// 0.6 becomes 0.5. Velocities and translations are not divided, so a missing weight counts as no
// movement. A sum of 0 skips the divisions.
void NormalizeMotion(MotionResult* m, float sum, bool rootMotion, bool humanoid, const MusclePoseMask& mask) {
  if (!rootMotion && !humanoid) return;
  const MotionGates g = Gates(rootMotion, humanoid, mask);
  if (g.velocities && sum > 0.0f) m->m_GravityWeight /= sum;
  // Missing weight is filled with the identity rotation: a sum of 0.75 adds 0.25 to w. With a sum
  // of 0 the rotation becomes exactly the identity instead of normalizing a zero vector. The clamp
  // keeps sums above 1 from subtracting.
  const float c = Clamp(1.0f - sum, 0.0f, 1.0f);
  for (int i = 0; i < 7; ++i)
    if (g.Transform(i)) {
      TransformX& x = *MotionTransforms(m, i);
      x.q = NormalizeByLength(x.q + F4(0, 0, 0, c));
    }
  if (humanoid && sum > 0.0f) m->m_PlanarMotionFactor /= sum;
}

void BlendMotion(MotionResult* d, const MotionResult* s, bool rootMotion, bool humanoid, const MusclePoseMask& mask,
                 float w) {
  // Full weight is a plain copy, which also replaces the foot speeds. Below 1 they are combined by
  // maximum instead, so d can keep its own larger value.
  if (w >= 1.0f) {
    CopyMotion(d, s, rootMotion, humanoid, mask);
    return;
  }
  if (!rootMotion && !humanoid) return;
  const MotionGates g = Gates(rootMotion, humanoid, mask);
  auto lerp = [w](float4 a, float4 b) { return a + (b - a) * w; };
  if (g.velocities) {
    d->m_Velocity = lerp(d->m_Velocity, s->m_Velocity);
    d->m_AngularVelocity = lerp(d->m_AngularVelocity, s->m_AngularVelocity);
    d->m_GravityWeight += (s->m_GravityWeight - d->m_GravityWeight) * w;
  }
  MotionResult* src = const_cast<MotionResult*>(s);
  for (int i = 0; i < 7; ++i) {
    if (!g.Transform(i)) continue;
    TransformX& a = *MotionTransforms(d, i);
    const TransformX& b = *MotionTransforms(src, i);
    a.t = lerp(a.t, b.t);
    a.s = lerp(a.s, b.s);
    a.q = QuatLerp(a.q, b.q, w);
  }
  if (humanoid) {
    d->m_PlanarMotionFactor += (s->m_PlanarMotionFactor - d->m_PlanarMotionFactor) * w;
    d->m_LeftFootSpeedT = Max(d->m_LeftFootSpeedT, s->m_LeftFootSpeedT);
    d->m_LeftFootSpeedQ = Max(d->m_LeftFootSpeedQ, s->m_LeftFootSpeedQ);
    d->m_RightFootSpeedT = Max(d->m_RightFootSpeedT, s->m_RightFootSpeedT);
    d->m_RightFootSpeedQ = Max(d->m_RightFootSpeedQ, s->m_RightFootSpeedQ);
  }
}

// Muscle pose.

// --- muscle poses --------------------------------------------------------------------------------

void InitMusclePose(MusclePose* p) {
  p->m_BodyX = TransformX{};
  p->m_LookAtTarget = p->m_LookAtWeights = F4(0, 0, 0, 0);
  for (LimbGoal& g : p->m_Goals) {
    g.m_GoalX = TransformX{};
    g.m_PositionWeight = g.m_RotationWeight = g.m_HintWeight = 0.0f;
    g.m_HintPosition = F4(0, 0, 0, 0);
  }
  for (FingerPose* f : {&p->m_LeftFingers, &p->m_RightFingers}) {
    f->m_HandX = TransformX{};
    for (float& v : f->m_FingerValues) v = 0.0f;
  }
  for (float& v : p->m_MuscleValues) v = 0.0f;
  for (float4& v : p->m_TranslationDoF) v = F4(0, 0, 0, 0);
}

// Returns the animated part of the pose to neutral. Look-at data, goal weights, hints and hand
// transforms stay as they are, so this does not replace InitMusclePose on new memory.
void ResetMusclePose(MusclePose* p) {
  p->m_BodyX = TransformX{};
  for (LimbGoal& g : p->m_Goals) g.m_GoalX = TransformX{};
  for (float& v : p->m_MuscleValues) v = 0.0f;
  for (FingerPose* f : {&p->m_LeftFingers, &p->m_RightFingers})
    for (float& v : f->m_FingerValues) v = 0.0f;
  for (float4& v : p->m_TranslationDoF) v = F4(0, 0, 0, 0);
}

// Clears the same parts as ResetMusclePose, but gives the transforms a zero rotation for summing.
// Follow with AccumulateMusclePose per input and then NormalizeMusclePose.
void PreparePoseAccumulation(MusclePose* p) {
  for (float& v : p->m_MuscleValues) v = 0.0f;
  for (FingerPose* f : {&p->m_LeftFingers, &p->m_RightFingers})
    for (float& v : f->m_FingerValues) v = 0.0f;
  for (float4& v : p->m_TranslationDoF) v = F4(0, 0, 0, 0);
  p->m_BodyX = AccumulationZero();
  for (LimbGoal& g : p->m_Goals) g.m_GoalX = AccumulationZero();
}

// With valuesOnly the body and goal transforms of d are kept, and just muscles, fingers and
// translation values are replaced. In neither case are look-at data, goal weights, hints or hand
// transforms copied.
void CopyMusclePose(MusclePose* d, const MusclePose* s, bool valuesOnly) {
  if (!valuesOnly) {
    d->m_BodyX = s->m_BodyX;
    for (int i = 0; i < kGoalCount; ++i) d->m_Goals[i].m_GoalX = s->m_Goals[i].m_GoalX;
  }
  std::memcpy(d->m_MuscleValues, s->m_MuscleValues, sizeof d->m_MuscleValues);
  std::memcpy(d->m_LeftFingers.m_FingerValues, s->m_LeftFingers.m_FingerValues, sizeof(float) * kFingerValueCount);
  std::memcpy(d->m_RightFingers.m_FingerValues, s->m_RightFingers.m_FingerValues, sizeof(float) * kFingerValueCount);
  for (int i = 0; i < kTranslationDoFCount; ++i) d->m_TranslationDoF[i] = s->m_TranslationDoF[i];
}

/// Every part of the pose by its mask bit: `set` for a set bit, `clear` for a clear one.
template <class Set, class Clear>
static void EachPart(MusclePose* d, const MusclePose* s, const MusclePoseMask& mask, Set set, Clear clear) {
  auto transform = [&](TransformX& a, const TransformX& b, bool on) {
    if (on)
      set.Transform(a, b);
    else
      clear.Transform(a);
  };
  auto value = [&](float& a, float b, bool on) {
    if (on)
      set.Value(a, b);
    else
      clear.Value(a);
  };
  transform(d->m_BodyX, s->m_BodyX, mask.Test(kMaskBody));
  for (int i = 0; i < kMuscleCount; ++i) value(d->m_MuscleValues[i], s->m_MuscleValues[i], mask.Test(kMaskMuscles + i));
  for (int i = 0; i < kGoalCount; ++i)
    transform(d->m_Goals[i].m_GoalX, s->m_Goals[i].m_GoalX, mask.Test(kMaskGoals + i));
  for (int i = 0; i < kFingerValueCount; ++i) {
    // One bit stands for a whole hand, so the values of a hand are handled together. Muscles,
    // goals and translation entries have a bit each.
    value(d->m_LeftFingers.m_FingerValues[i], s->m_LeftFingers.m_FingerValues[i], mask.Test(kMaskLeftFingers));
    value(d->m_RightFingers.m_FingerValues[i], s->m_RightFingers.m_FingerValues[i], mask.Test(kMaskRightFingers));
  }
  for (int i = 0; i < kTranslationDoFCount; ++i) {
    // Walks the vector as four consecutive floats starting at x, which depends on float4 storing
    // its components in order without gaps. All four share one mask bit.
    float* a = &d->m_TranslationDoF[i].x;
    const float* b = &s->m_TranslationDoF[i].x;
    for (int k = 0; k < 4; ++k) value(a[k], b[k], mask.Test(kMaskTDoF + i));
  }
}

namespace {
struct CopyPart {
  void Transform(TransformX& a, const TransformX& b) const { a = b; }
  void Value(float& a, float b) const { a = b; }
};
struct ClearPart {
  void Transform(TransformX& a) const { a = TransformX{}; }
  void Value(float& a) const { a = 0.0f; }
};
// Leaves the target as it is. The one-argument forms serve as the action for clear bits, the
// two-argument forms as the action for set bits, as in ClearMusclePoseMasked.
struct KeepPart {
  void Transform(TransformX&) const {}
  void Transform(TransformX&, const TransformX&) const {}
  void Value(float&) const {}
  void Value(float&, float) const {}
};
struct BlendPart {
  float w;
  void Transform(TransformX& a, const TransformX& b) const {
    a.t = a.t + (b.t - a.t) * w;
    a.s = a.s + (b.s - a.s) * w;
    a.q = QuatLerp(a.q, b.q, w);
  }
  void Value(float& a, float b) const { a = (1.0f - w) * a + w * b; }
};
struct AddPart {
  float w;
  void Transform(TransformX& a, const TransformX& b) const {
    // The offset is expressed in the frame of the pose below, so it is scaled and rotated by it.
    // This must come before the next line, which changes a.q; otherwise the offset would turn with
    // the added rotation too. The scale of b is not used.
    a.t = a.t + QuatRotate(a.q, a.s * (b.t * w));
    // Scaling the vector part is not exactly linear in the angle: half of a 90 degree rotation has
    // vector length 0.354 against w 0.707, which is about 53 degrees. The outer normalization
    // stops rounding errors from building up over several layers.
    a.q = NormalizeByLength(QuatMul(a.q, NormalizeByLength(F4(w * b.q.x, w * b.q.y, w * b.q.z, b.q.w))));
  }
  void Value(float& a, float b) const { a += w * b; }
};
}  // namespace

// Parts outside the mask are reset to neutral, not kept; use BlendMusclePose with weight 1 to keep
// them. The full mask takes the direct copy, which covers the same parts without testing bits.
void CopyMusclePoseMasked(MusclePose* d, const MusclePose* s, const MusclePoseMask& mask) {
  if (IsFullMask(mask)) {
    CopyMusclePose(d, s, false);
    return;
  }
  EachPart(d, s, mask, CopyPart{}, ClearPart{});
}

// Takes no mask: every part is summed. The pose must have come from PreparePoseAccumulation, and
// its rotations are not usable until NormalizeMusclePose has run.
void AccumulateMusclePose(MusclePose* d, const MusclePose* s, float w) {
  for (int i = 0; i < kMuscleCount; ++i) d->m_MuscleValues[i] += w * s->m_MuscleValues[i];
  for (int i = 0; i < kFingerValueCount; ++i) {
    d->m_LeftFingers.m_FingerValues[i] += w * s->m_LeftFingers.m_FingerValues[i];
    d->m_RightFingers.m_FingerValues[i] += w * s->m_RightFingers.m_FingerValues[i];
  }
  for (int i = 0; i < kTranslationDoFCount; ++i) d->m_TranslationDoF[i] += s->m_TranslationDoF[i] * w;
  auto acc = [w](TransformX& a, const TransformX& b) {
    a.t += b.t * w;
    a.q += QuatAlign(a.q, b.q) * w;
  };
  acc(d->m_BodyX, s->m_BodyX);
  for (int i = 0; i < kGoalCount; ++i) acc(d->m_Goals[i].m_GoalX, s->m_Goals[i].m_GoalX);
}

// Only rotations need closing. Muscle, finger and translation values stay as weighted sums, so
// missing weight pulls them towards 0, and for rotations the identity takes that share: a sum of
// 0.7 adds 0.3 to w.
void NormalizeMusclePose(MusclePose* p, float sum) {
  const float c = Clamp(1.0f - sum, 0.0f, 1.0f);
  p->m_BodyX.q = NormalizeByLength(p->m_BodyX.q + F4(0, 0, 0, c));
  for (LimbGoal& g : p->m_Goals) g.m_GoalX.q = NormalizeByLength(g.m_GoalX.q + F4(0, 0, 0, c));
}

// Set bits are kept and clear bits are reset. The pose is passed as its own source because
// EachPart needs one, though neither action reads from it.
void ClearMusclePoseMasked(MusclePose* p, const MusclePoseMask& mask) { EachPart(p, p, mask, KeepPart{}, ClearPart{}); }

// Masked override of d by s; parts outside the mask keep their value. Weights at or below 0 change
// nothing, and from 1 up the source is copied without interpolation. In between, 0.2 and 0.8 at
// weight 0.25 give 0.75 * 0.2 + 0.25 * 0.8 = 0.35.
void BlendMusclePose(MusclePose* d, const MusclePose* s, float w, const MusclePoseMask& mask) {
  if (w <= 0.0f) return;
  if (w >= 1.0f)
    EachPart(d, s, mask, CopyPart{}, KeepPart{});
  else
    EachPart(d, s, mask, BlendPart{w}, KeepPart{});
}

// s holds differences from a reference, added on top of d. Weights above 1 are not clamped here,
// unlike in BlendMusclePose, so they exaggerate the effect.
void AddMusclePose(MusclePose* d, const MusclePose* s, float w, const MusclePoseMask& mask) {
  if (w <= 0.0f) return;
  EachPart(d, s, mask, AddPart{w}, KeepPart{});
}

// --- output buffers ------------------------------------------------------------------------------

AnimationOutputBuffers* CreateOutputBuffers(const ValueArrayConstant* layout, bool rootMotion, bool humanoid,
                                            bool noSecondPose, memory::Allocator& alloc) {
  AnimationOutputBuffers* b = alloc.Construct<AnimationOutputBuffers>(8);
  b->m_Values = CreateValueArray(layout, alloc);
  b->m_Mask = CreateValueArrayMask(layout, alloc);
  // Motion is made for either flag, muscle poses only for a humanoid, and the second pose only
  // when it is not declined. Code that receives the buffers must therefore test these pointers, as
  // CopyOutputs does.
  if (rootMotion || humanoid) b->m_Motion = alloc.Construct<MotionResult>(16);
  if (humanoid) {
    b->m_Pose = alloc.Construct<MusclePose>(16);
    InitMusclePose(b->m_Pose);
    if (!noSecondPose) {
      b->m_SecondPose = alloc.Construct<MusclePose>(16);
      InitMusclePose(b->m_SecondPose);
    }
  }
  return b;
}

// Releases the nested arrays through their own destroy functions before the struct that points to
// them. The allocator must be the one used for creation. Null is accepted.
void DestroyOutputBuffers(AnimationOutputBuffers* b, memory::Allocator& alloc) {
  if (!b) return;
  DestroyValueArray(b->m_Values, alloc);
  DestroyValueArrayMask(b->m_Mask, alloc);
  alloc.Deallocate(b->m_Motion);
  alloc.Deallocate(b->m_Pose);
  alloc.Deallocate(b->m_SecondPose);
  alloc.Deallocate(b);
}

// Values and flags are copied regardless of bodyMask, which limits only the motion and the muscle
// poses. Optional parts are copied when both sides have them, so buffers created with different
// flags can be combined. Muscle parts outside the mask are reset in d, while gated motion parts
// keep their old values.
void CopyOutputs(const AnimationOutputBuffers* s, AnimationOutputBuffers* d, bool rootMotion, bool humanoid,
                 const MusclePoseMask& bodyMask) {
  CopyValueArray(s->m_Values, d->m_Values);
  CopyMask(d->m_Mask, s->m_Mask);
  if (s->m_Motion && d->m_Motion) CopyMotion(d->m_Motion, s->m_Motion, rootMotion, humanoid, bodyMask);
  if (humanoid && s->m_Pose && d->m_Pose) {
    CopyMusclePoseMasked(d->m_Pose, s->m_Pose, bodyMask);
    if (d->m_SecondPose && s->m_SecondPose) CopyMusclePoseMasked(d->m_SecondPose, s->m_SecondPose, bodyMask);
  }
}

}  // namespace kinevra
