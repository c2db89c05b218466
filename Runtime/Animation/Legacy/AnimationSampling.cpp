// The pose computation of the legacy Animation component: bound curves kept in step with the
// states' clips, per-state curve tables, layer weights, the masked and unmasked blends, the
// additive pass and the transform notifications.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace {

// The Euler curves hold degrees, while EulerToQuaternion is given radians.
constexpr float kDegreesToRadians = 0.017453292f;
// A state takes part only above this weight. SampleUnmasked applies the same limit to the weights
// CalculateWeights returns.
constexpr float kSampleThreshold = 0.0001f;

// A range test, so the transform kinds must stay contiguous in their enum from position to Euler.
bool IsTransformKind(int32_t kind) { return kind >= kLegacyPosition && kind <= kLegacyEuler; }
bool NotifiesTarget(int32_t kind) { return kind == kLegacyFloat || kind == kLegacyBool || kind == kLegacyCustom; }

Quaternionf FromEuler(const Vector3f& degrees) {
  return EulerToQuaternion(degrees * kDegreesToRadians, RotationOrder(4));
}

// The rotation a state's curve gives at time t (quaternion or Euler curve by kind).
Quaternionf RotationAt(int32_t kind, const void* curve, float t) {
  if (kind == kLegacyRotation) return static_cast<const QuaternionCurve*>(curve)->curve.Evaluate(t);
  return FromEuler(static_cast<const Vector3Curve*>(curve)->curve.Evaluate(t));
}
// Key 0 is read without a check. RebuildBoundCurves leaves curves without keys out of the state
// tables, so a curve reached through a table has had at least one key.
Quaternionf FirstKeyRotation(int32_t kind, const void* curve) {
  if (kind == kLegacyRotation) return static_cast<const QuaternionCurve*>(curve)->curve.GetKey(0).value;
  return FromEuler(static_cast<const Vector3Curve*>(curve)->curve.GetKey(0).value);
}

// Blended sums are not of unit length; dividing by a length near zero would give infinities, so
// such a sum becomes the identity.
Quaternionf NormalizedOrIdentity(const Quaternionf& q) {
  const float length = Magnitude(q);
  return length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q / length;
}

// Calls the target's load-complete operation once per run of one target.
struct TargetNotifier {
  Object* pending = nullptr;
  // Runs are found by comparing with the previous target alone: targets A, A, B give one call for
  // A when B arrives, but A, B, A would give A two. The call for a target thus comes after all the
  // values of its run are written.
  void Reached(Object* target) {
    if (pending && pending != target) pending->OnLoadComplete(0);
    pending = target;
  }
  // Must follow the last curve of a pass, since the last run has no successor to trigger its call.
  void Finish() {
    if (pending) pending->OnLoadComplete(0);
    pending = nullptr;
  }
};

// One state's part in a bound curve's blend.
struct Contribution {
  const void* curve;
  float time;
  float weight;
};

// Blends the parts `forEachPart` visits for one bound curve, as visit(curve, time, weight) in
// state order, and writes the value.
template <class ForEachPart>
void WriteBlended(const AnimationBoundCurve& bound, const ForEachPart& forEachPart, TargetNotifier& notifier) {
  // The kind decides both which curve type stands behind the untyped pointers and what type
  // targetPtr points at, so the casts below hold only while the state tables and the bound curve
  // agree on it.
  const int32_t kind = LegacyBindKindOf(bound.bindType);
  if (kind == kLegacyPosition || kind == kLegacyScale) {
    // Component by component, each read back as the curve stored it.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    forEachPart([&](const void* curve, float time, float w) {
      Vector3f v;
      static_cast<const Vector3Curve*>(curve)->curve.EvaluateInto(time, v);
      x += v.x * w;
      y += v.y * w;
      z += v.z * w;
    });
    *static_cast<Vector3f*>(bound.targetPtr) = Vector3f(x, y, z);
    // The scale was written straight into the transform's memory, so the transform has to classify
    // it again itself.
    if (kind == kLegacyScale) static_cast<Transform*>(bound.targetObject)->ClassifyScale();
  } else if (kind == kLegacyRotation || kind == kLegacyEuler) {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    // q and -q are the same rotation but would cancel in a plain sum. With a sum of (0, 0, 0,
    // 0.5), adding (0, 0, 0, -1) at weight 0.5 gives a dot product of -0.5, so the weight turns to
    // -0.5 and w grows to 1 instead of falling to 0. The first part meets a zero sum and keeps its
    // sign.
    const auto add = [&](const Quaternionf& q, float weight) {
      // The opposite of a rotation against the sum so far (negation is exact).
      if (q.x * x + q.y * y + q.z * z + q.w * w < 0.0f) weight = -weight;
      x += q.x * weight;
      y += q.y * weight;
      z += q.z * weight;
      w += q.w * weight;
    };
    // One loop per kind; the curves write their values where the sum reads them.
    if (kind == kLegacyRotation) {
      forEachPart([&](const void* curve, float time, float weight) {
        Quaternionf q;
        static_cast<const QuaternionCurve*>(curve)->curve.EvaluateInto(time, q);
        add(q, weight);
      });
    } else {
      forEachPart([&](const void* curve, float time, float weight) {
        Vector3f degrees;
        static_cast<const Vector3Curve*>(curve)->curve.EvaluateInto(time, degrees);
        add(FromEuler(degrees), weight);
      });
    }
    *static_cast<Quaternionf*>(bound.targetPtr) = NormalizedOrIdentity(Quaternionf(x, y, z, w));
  } else if (kind != kLegacyUnbound) {
    float sum = 0.0f;
    forEachPart([&](const void* curve, float time, float weight) {
      sum += static_cast<const FloatCurve*>(curve)->curve.Evaluate(time) * weight;
    });
    // The value is stored before the notifier hears of the target, so a call made at the end of
    // the run finds it in place.
    AnimationBinder::SetFloatValue(bound, sum);
    if (NotifiesTarget(kind)) notifier.Reached(bound.targetObject);
  }
}

// Blend mode 0 is the weighted blend; states in mode 1 are left to SampleAdditive.
bool IsPlayingBlendState(const AnimationState& s) {
  return s.GetClip() && s.IsEnabled() && s.GetWeight() > kSampleThreshold && s.GetBlendMode() == 0;
}

// Byte order of names, a longer name before its prefix.
bool NameGreater(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const int c = std::memcmp(a, b, std::min(la, lb));
  // With the common bytes equal the longer name counts as greater: "abc" sorts before "ab".
  return c != 0 ? c > 0 : la > lb;
}

}  // namespace

// Higher layers come first, then names in descending order. CalculateWeights depends on the states
// of one layer being adjacent and on the layers descending.
bool CompareAnimationStates(const AnimationState* a, const AnimationState* b) {
  if (a->GetLayer() != b->GetLayer()) return a->GetLayer() > b->GetLayer();
  return NameGreater(a->GetName(), b->GetName());
}

// Higher layers take their share first and lower ones divide what is left. With a state of weight
// 0.25 on layer 1 and two of weight 1 on layer 0, the first group keeps 0.25 and leaves 0.75; the
// second has sum 2 and scale 0.375, so the result is 0.25, 0.375, 0.375.
void Animation::CalculateWeights(AnimationState* const* states, int32_t count, const bool* contributes, float* out) {
  // Each contributing state's raw weight goes to out; groups of consecutive layers are summed.
  // One pass over the groups then scales them top-down (the states are sorted by layer).
  float sum = 0.0f, remaining = 1.0f, total = 0.0f;
  int32_t groupStart = -1, lastLayer = 0;
  auto closeGroup = [&](int32_t end) {
    if (groupStart < 0) return;
    // A layer whose weights add up to less than 1 is not scaled up, so the rest passes to the
    // layers below; one above 1 is scaled down to the whole remaining share.
    const float scale = remaining / std::max(sum, 1.0f);
    for (int32_t j = groupStart; j < end; ++j)
      if (contributes[j]) {
        out[j] *= scale;
        total += out[j];
      }
    remaining = remaining - sum * remaining;
    // A sum above 1 drives the remainder negative. The negated test also turns a NaN into zero.
    if (!(remaining > 0.0f)) remaining = 0.0f;
  };
  for (int32_t i = 0; i < count; ++i) {
    out[i] = 0.0f;
    if (!contributes[i]) continue;
    // lastLayer is the layer of the last contributing state, so states that do not contribute
    // neither open nor split a group; their output stays 0.
    if (groupStart < 0 || states[i]->GetLayer() != lastLayer) {
      closeGroup(i);
      groupStart = i;
      sum = 0.0f;
    }
    lastLayer = states[i]->GetLayer();
    sum += states[i]->GetWeight();
    out[i] = states[i]->GetWeight();
  }
  closeGroup(count);
  // Brings the total to 1: a lone state of weight 0.5 ends up with 1 and gives its full pose.
  // Without a usable total all weights become 0.
  const float factor = total > 0.0001f ? 1.0f / total : 0.0f;
  for (int32_t i = 0; i < count; ++i) out[i] *= factor;
}

// The sort is stable, so states with equal layer and name keep their relative order. The cached
// active states follow the list order and have to be collected again.
void Animation::SortStates() {
  std::stable_sort(m_States.begin(), m_States.end(), &CompareAnimationStates);
  m_DirtyFlags &= ~2u;
  ForgetActiveStates();
}

// A count of 0 makes the next CollectActiveStates rebuild the blends as soon as one state plays.
// The raised version tells a SampleBlended still on the stack that its weights are out of date.
void Animation::ForgetActiveStates() {
  m_ActiveStateCount = 0;
  m_MaskedBlends.clear();
  m_MaskedCurves.clear();
  ++m_MaskedVersion;
}

// Bound curves hold raw pointers into their targets, so SampleInternal runs this before anything
// writes through them.
void Animation::ValidateBoundCurves() {
  // Set by the destroy notification of a bound target.
  if (m_BoundTargetGone) ClearBoundCurves();
}

// Works in two passes over the same curves: the first collects the identifiers to bind, the second
// looks each one up again to fill the states' tables. Those tables are indexed like m_BoundCurves,
// so the two must be rebuilt together.
void Animation::RebuildBoundCurves() {
  m_DirtyFlags &= ~1u;
  // The masked blends point into m_BoundCurves, which is refilled below, so they have to go first.
  ForgetActiveStates();
  CurveIDSet set;
  GameObject* gameObject = GetGameObjectPtr();
  Transform* root = gameObject ? gameObject->GetTransform() : nullptr;
  auto forEachCurve = [](AnimationClip& clip, auto&& visit) {
    for (QuaternionCurve& c : clip.GetRotationCurves())
      visit(c, kTransformClassID, "m_LocalRotation", c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetEulerCurves()) visit(c, kTransformClassID, "m_LocalEuler", c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetPositionCurves())
      visit(c, kTransformClassID, "m_LocalPosition", c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetScaleCurves()) visit(c, kTransformClassID, "m_LocalScale", c.curve.GetKeyCount());
    for (FloatCurve& c : clip.GetFloatCurves()) visit(c, c.classID, c.attribute.c_str(), c.curve.GetKeyCount());
  };
  // Returns the identifier's index in the set. The second pass relies on getting the index of the
  // first pass back for an equal identifier. The hash is stored in the clip's curve, so later
  // lookups pass it in again.
  auto identify = [&](ClipCurveBinding& c, int32_t classID, const char* attribute) {
    CurveID id{c.path.c_str(), classID, attribute, c.script, c.hash};
    const int32_t index = AnimationBinder::InsertCurve(set, id);
    c.hash = id.hash;
    return index;
  };
  if (root)
    for (AnimationState* state : m_States)
      if (AnimationClip* clip = state->GetClip())
        forEachCurve(*clip, [&](ClipCurveBinding& c, int32_t classID, const char* attribute, size_t) {
          // Curves without keys and those a mixing list excludes are registered here too; only the
          // second pass filters them.
          identify(c, classID, attribute);
        });
  dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
  if (root)
    AnimationBinder::BindCurves(GetAnimationTypeTreeCache(), set, *root, bound, m_AnimatedTransforms,
                                m_TransformChangeMask);
  // Identifiers that bound to nothing are dropped; the rest are renumbered densely.
  std::vector<int32_t> renumber(bound.size(), -1);
  m_BoundCurves.clear();
  for (size_t i = 0; i < bound.size(); ++i) {
    if (bound[i].bindType == kLegacyUnbound) continue;
    // For bindings of position, unbound, rotation the table becomes 0, -1, 1, and m_BoundCurves
    // holds two records.
    renumber[i] = int32_t(m_BoundCurves.size());
    AnimationBoundCurve record;
    static_cast<LegacyBoundCurve&>(record) = bound[i];
    m_BoundCurves.push_back(record);
  }
  RegisterBoundTargetEvents();
  for (AnimationState* state : m_States) {
    if (state->IsClone()) continue;  // clones share their source's table
    // Done even for a state without a clip, so its table has a null entry for each bound curve.
    state->AllocateCurves(int32_t(m_BoundCurves.size()));
    AnimationClip* clip = state->GetClip();
    if (!clip || !root) continue;
    forEachCurve(*clip, [&](ClipCurveBinding& c, int32_t classID, const char* attribute, size_t keys) {
      if (keys == 0) return;
      const int32_t index = renumber[size_t(identify(c, classID, attribute))];
      if (index < 0) return;
      const AnimationBoundCurve& b = m_BoundCurves[size_t(index)];
      // The mixing list restricts transform curves only; float and other property curves pass
      // whatever it holds.
      if (IsTransformKind(LegacyBindKindOf(b.bindType)) &&
          !state->ShouldMixTransform(*static_cast<Transform*>(b.targetObject)))
        return;
      // The table keeps the address of the clip's own curve, so it is valid only while the clip's
      // curve arrays stay where they are.
      state->SetCurve(index, &c);
    });
  }
  // Clones take the table of the state they copy.
  for (AnimationState* clone : m_States) {
    if (!clone->IsClone()) continue;
    for (AnimationState* source : m_States)
      if (!source->IsClone() && std::strcmp(source->GetName(), clone->GetParentName()) == 0) {
        // The clone borrows the table, so this must come after the loop that allocated and filled
        // the sources' tables. The first source with the parent's name wins.
        clone->ShareCurves(*source);
        break;
      }
    if (!clone->GetCurves()) clone->AllocateCurves(int32_t(m_BoundCurves.size()));
  }
}

// Gathers the playing states in sorted order and, when they differ from last time, rebuilds the
// blends. It returns false when the array is full and states are left unvisited; SampleInternal
// then uses SampleUnmasked. Each active state takes one bit of a 32-bit mask, which bounds the
// array size.
bool Animation::CollectActiveStates() {
  int32_t used = 0;
  bool changed = false;
  size_t visited = 0;
  for (; visited < m_States.size() && used < kMaxActiveAnimationStates; ++visited) {
    AnimationState* state = m_States[visited];
    if (!IsPlayingBlendState(*state)) continue;
    if (m_ActiveStates[used] != state) changed = true;
    m_ActiveStates[used++] = state;
  }
  if (used == kMaxActiveAnimationStates && visited < m_States.size()) return false;
  // With the same states in the same order the blends of the previous sample still hold and are
  // reused.
  if (!changed && used == m_ActiveStateCount) return true;
  m_ActiveStateCount = used;
  // The state curve tables change only with a rebuild of the bound curves or the states, both
  // of which make this run again.
  m_MaskedBlends.clear();
  m_MaskedCurves.clear();
  ++m_MaskedVersion;
  for (size_t b = 0; b < m_BoundCurves.size(); ++b) {
    // The curves of one bound curve lie together in state order. If states 0 and 2 drive it, the
    // mask is 5 and two pointers are appended.
    const int32_t firstCurve = int32_t(m_MaskedCurves.size());
    uint32_t mask = 0;
    for (int32_t i = 0; i < used; ++i) {
      const void** curves = m_ActiveStates[i]->GetCurves();
      if (curves && curves[b]) {
        mask |= 1u << i;
        m_MaskedCurves.push_back(curves[b]);
      }
    }
    m_BoundCurves[b].stateMask = mask;
    if (mask == 0) continue;
    // Compares with the preceding bound curve, including one no state drives: masks 5, 5, 0, 5
    // give new weights for the first and the last, and no blend for the third.
    const bool newWeights = b == 0 || m_BoundCurves[b - 1].stateMask != mask;
    m_MaskedBlends.push_back(
        MaskedBlend{&m_BoundCurves[b], mask, firstCurve, int32_t(m_MaskedCurves.size()) - firstCurve, newWeights});
  }
  return true;
}

void Animation::SampleBlended() {
  // The weights are those of the layers over the states a mask names, computed afresh where the
  // mask changes from one bound curve to the next. The arrays are read afresh for every bound
  // curve: a script reached through a notification may sample, deactivate or rebind.
  float weights[kMaxActiveAnimationStates];
  bool contributes[kMaxActiveAnimationStates];
  TargetNotifier notifier;
  // A version differing from this one means the active states were forgotten or collected again,
  // so the weights are recomputed even where the blend itself does not ask for it.
  uint32_t weightsVersion = m_MaskedVersion;
  for (size_t k = 0; k < m_MaskedBlends.size(); ++k) {
    const MaskedBlend& blend = m_MaskedBlends[k];
    if (blend.newWeights || weightsVersion != m_MaskedVersion) {
      weightsVersion = m_MaskedVersion;
      for (int32_t i = 0; i < m_ActiveStateCount; ++i) contributes[i] = (blend.stateMask >> i) & 1u;
      CalculateWeights(m_ActiveStates, m_ActiveStateCount, contributes, weights);
    }
    const auto forEachPart = [&](auto&& visit) {
      const void* const* curve = m_MaskedCurves.data() + blend.firstCurve;
      // Clearing the lowest set bit each round visits the states in ascending order, the order in
      // which CollectActiveStates appended the curves, so the curve pointer advances in step: mask
      // 5 gives states 0 and 2.
      for (uint32_t bits = blend.stateMask; bits != 0; bits &= bits - 1) {
        const int32_t i = std::countr_zero(bits);
        visit(*curve++, m_ActiveStates[i]->GetWrappedTime(), weights[i]);
      }
    };
    // Notifying is the last thing WriteBlended does, so the blend is not read again after a script
    // may have cleared the list.
    WriteBlended(*blend.bound, forEachPart, notifier);
  }
  notifier.Finish();
}

// The path without a limit on the number of states. It caches nothing: contributions and weights
// are worked out for each bound curve over the whole state list.
void Animation::SampleUnmasked() {
  const int32_t count = int32_t(m_States.size());
  std::vector<float> weights(static_cast<size_t>(count));
  std::unique_ptr<bool[]> contributes(new bool[static_cast<size_t>(count)]);
  std::vector<Contribution> parts;
  TargetNotifier notifier;
  for (size_t b = 0; b < m_BoundCurves.size(); ++b) {
    for (int32_t i = 0; i < count; ++i) {
      const AnimationState& s = *m_States[size_t(i)];
      contributes[size_t(i)] = IsPlayingBlendState(s) && s.GetCurves() && s.GetCurves()[b];
    }
    CalculateWeights(m_States.data(), count, contributes.get(), weights.data());
    parts.clear();
    for (int32_t i = 0; i < count; ++i)
      if (contributes[size_t(i)] && weights[size_t(i)] > kSampleThreshold)
        parts.push_back(
            {m_States[size_t(i)]->GetCurves()[b], m_States[size_t(i)]->GetWrappedTime(), weights[size_t(i)]});
    // With nothing to blend, the target keeps the value it has.
    if (parts.empty()) continue;
    const auto forEachPart = [&](auto&& visit) {
      for (const Contribution& part : parts) visit(part.curve, part.time, part.weight);
    };
    WriteBlended(m_BoundCurves[b], forEachPart, notifier);
  }
  notifier.Finish();
}

// Adds each additive state's change since its first key onto the value the target holds, so it has
// to run after the blended pass. Only transform curves take part.
void Animation::SampleAdditive() {
  std::vector<AnimationState*> additive;
  for (AnimationState* s : m_States)
    if (s->GetBlendMode() == 1 && s->GetClip() && s->IsEnabled() && s->GetWeight() > kSampleThreshold)
      additive.push_back(s);
  if (additive.empty()) return;
  for (size_t b = 0; b < m_BoundCurves.size(); ++b) {
    const AnimationBoundCurve& bound = m_BoundCurves[b];
    const int32_t kind = LegacyBindKindOf(bound.bindType);
    if (!IsTransformKind(kind)) continue;
    bool any = false;
    if (kind == kLegacyPosition || kind == kLegacyScale) {
      Vector3f value = *static_cast<Vector3f*>(bound.targetPtr);
      for (AnimationState* s : additive) {
        const void* curve = s->GetCurves() ? s->GetCurves()[b] : nullptr;
        if (!curve) continue;
        const auto& c = static_cast<const Vector3Curve*>(curve)->curve;
        // The weight is clamped but neither layered nor normalized: two additive states of weight
        // 1 both apply in full.
        const float w = std::clamp(s->GetWeight(), 0.0f, 1.0f);
        // With a first key of 2, a current value of 5 and weight 0.5, this adds 1.5.
        value = value + (c.Evaluate(s->GetWrappedTime()) - c.GetKey(0).value) * w;
        any = true;
      }
      if (!any) continue;
      *static_cast<Vector3f*>(bound.targetPtr) = value;
      if (kind == kLegacyScale) static_cast<Transform*>(bound.targetObject)->ClassifyScale();
    } else {
      Quaternionf r = *static_cast<Quaternionf*>(bound.targetPtr);
      for (AnimationState* s : additive) {
        const void* curve = s->GetCurves() ? s->GetCurves()[b] : nullptr;
        if (!curve) continue;
        const float w = std::clamp(s->GetWeight(), 0.0f, 1.0f);
        const Quaternionf q = RotationAt(kind, curve, s->GetWrappedTime());
        // The rotation that leads from the first key to the current value.
        Quaternionf d = Conjugate(FirstKeyRotation(kind, curve)) * q;
        // Chooses the representation nearer the identity, so that the blend below takes the short
        // way round.
        if (d.w < 0.0f) d = d * -1.0f;
        // A linear blend from the identity to d, then normalized: weight 0 gives the identity,
        // weight 1 gives d.
        const Quaternionf blended =
            NormalizedOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, w * (d.w - 1.0f) + 1.0f));
        // Rotations do not commute, so the result depends on the order of the states in the list.
        r = r * blended;
        any = true;
      }
      if (any) *static_cast<Quaternionf*>(bound.targetPtr) = NormalizedOrIdentity(r);
    }
  }
}

// The passes write into the transforms' memory directly, so the transforms learn of it here, once
// each after all values are in place.
void Animation::NotifyAnimatedTransforms() {
  const uint32_t mask = m_TransformChangeMask | (m_AnimatePhysics ? 0x10u : 0u);
  for (Transform* t : m_AnimatedTransforms) t->NotifyTransformChanged(mask);
}

// The order matters: stale targets go first, then the curves are bound, then the states sorted,
// since both of the latter discard the active states collected next. Sorting after the rebuild is
// fine because each state carries its own curve table.
void Animation::SampleInternal() {
  ValidateBoundCurves();
  if (m_DirtyFlags & 1u) RebuildBoundCurves();
  if (m_DirtyFlags & 2u) SortStates();
  if (m_BoundCurves.empty()) return;
  m_UsedMaskedPath = CollectActiveStates();
  if (!m_UsedMaskedPath)
    SampleUnmasked();
  else if (m_ActiveStateCount > 0)
    SampleBlended();
  // Runs on either path, also when no blended state is active.
  SampleAdditive();
  NotifyAnimatedTransforms();
}
