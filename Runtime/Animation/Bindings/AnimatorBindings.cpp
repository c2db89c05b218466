// Sections: the animation set's bindings; the hierarchy; writers.

#include "Runtime/Animation/Bindings/AnimatorBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

// --- the animation set's bindings ----------------------------------------------------------------

namespace {

using kinevra::float4;
using kinevra::ValueArray;
namespace memory = kinevra::memory;

constexpr uint32_t kAttributeKind = 10;  // evaluated inside the animator, no value slot

// A range test, which relies on position having the lowest value of the transform attributes and
// Euler the highest.
bool IsTransformAttribute(uint32_t a) { return a >= kAnimatorPosition && a <= kAnimatorEuler; }
// Other transform curves (one named field) are plain floats.
bool IsTransformBinding(const GenericBinding& b) {
  return b.classID == kTransformClassID && !b.isPPtrCurve && IsTransformAttribute(b.attribute);
}

// How many consecutive curves a binding takes in a clip: 3 for position, scale and Euler, 4 for a
// rotation quaternion, 1 for anything else. Both passes over a clip's bindings add these up to
// find where each one begins, so bindings of 3, 4 and 1 curves start at 0, 3 and 7.
uint32_t CurveCount(const GenericBinding& b) {
  if (!IsTransformBinding(b)) return 1;
  switch (b.attribute) {
    case kAnimatorPosition:
    case kAnimatorScale:
    case kAnimatorEuler: return 3;
    case kAnimatorRotation: return 4;
    default: return 1;
  }
}

// Position, then rotation and Euler together, then scale.
int TransformGroup(uint32_t attribute) {
  if (attribute == kAnimatorPosition) return 0;
  if (attribute == kAnimatorRotation || attribute == kAnimatorEuler) return 1;
  if (attribute == kAnimatorScale) return 2;
  return 3;
}

// Identifies a binding across clips by its raw bytes, so two clips share one entry just when the
// whole record agrees.
struct BindingKey {
  GenericBinding b;
  bool operator==(const BindingKey& o) const { return std::memcmp(&b, &o.b, sizeof b) == 0; }
};
struct BindingKeyHash {
  // Bindings that differ in class or script alone get the same hash and are told apart by
  // operator==.
  size_t operator()(const BindingKey& k) const { return k.b.path ^ k.b.attribute; }
};

// One binding of the union over the clips. The values hold the constant first seen for a transform
// binding and matter while animated is false. The index stays -1 for a kind that has no value
// slot.
struct SetEntry {
  GenericBinding binding;
  bool animated = false;
  bool hasValues = false;
  float values[4] = {};
  uint32_t kind = 0;
  int32_t index = -1;  // within its kind
};

// Gives the order animated transforms, other bindings, constant transforms, because a
// non-transform binding is marked animated in any case. The transform list thereby starts with the
// animated ones, and constants that need no writing can be cut from its end. Within a part the
// binding's fields decide, not the order of the clips.
bool SortsBefore(const SetEntry& x, const SetEntry& y) {
  if (x.animated != y.animated) return x.animated;
  const bool tx = IsTransformBinding(x.binding), ty = IsTransformBinding(y.binding);
  if (tx != ty) return tx;
  const GenericBinding& a = x.binding;
  const GenericBinding& b = y.binding;
  if (tx) {
    const int ga = TransformGroup(a.attribute), gb = TransformGroup(b.attribute);
    if (ga != gb) return ga < gb;
    if (a.path != b.path) return a.path < b.path;
    return a.attribute < b.attribute;
  }
  if (a.classID != b.classID) return a.classID < b.classID;
  if (a.isPPtrCurve != b.isPPtrCurve) return a.isPPtrCurve < b.isPPtrCurve;
  if (a.customType != b.customType) return a.customType < b.customType;
  if (a.path != b.path) return a.path < b.path;
  if (uint32_t(a.script) != uint32_t(b.script)) return uint32_t(a.script) < uint32_t(b.script);
  return a.attribute < b.attribute;
}

template <class T>
T* Array(memory::Allocator& alloc, size_t count) {
  return alloc.ConstructArray<T>(count);
}
template <class T>
void Free(memory::Allocator& alloc, T* p) {
  if (p) alloc.Deallocate(p);
}

// In such a table -1 means that the clip has no curve for the value; curve numbers are written
// over it later.
int16_t* IndexTable(memory::Allocator& alloc, uint32_t count) {
  int16_t* table = Array<int16_t>(alloc, count);
  if (table) std::fill(table, table + count, int16_t(-1));
  return table;
}

}  // namespace

// Merges the clips' bindings, sorts them, numbers the values per kind, and then records per clip
// where each value's curves begin. The sorted order fixes the value indices, the binding lists and
// the value layout alike, so a change to the sorting moves them together. The result goes back
// through DestroyAnimationSetBindings with the same allocator.
AnimationSetBindings* CreateAnimationSetBindings(const AnimatorClipInput* clips, uint32_t clipCount,
                                                 memory::Allocator& alloc) {
  auto* result = alloc.Construct<AnimationSetBindings>();
  AnimationSet* set = alloc.Construct<AnimationSet>();
  result->set = set;
  set->clipCount = clipCount;
  set->clips = Array<AnimationSetClip>(alloc, clipCount);

  // The union of the bindings, with whether each transform binding stays one constant.
  std::vector<SetEntry> entries;
  std::unordered_map<BindingKey, size_t, BindingKeyHash> found;
  for (uint32_t c = 0; c < clipCount; ++c) {
    const AnimatorClipInput& clip = clips[c];
    // A clip without compiled curve data adds nothing, and as its exists flag is not set here, the
    // later per-clip pass skips it too.
    if (!clip.compiled || !clip.compiled->m_CurveData.Get()) continue;
    set->clips[c].exists = true;
    set->hasRootMotion = set->hasRootMotion || clip.hasRootMotion;
    const kinevra::ClipCurveData& data = *clip.compiled->m_CurveData;
    // Curves are numbered streamed first, then sampled, then constant. With 6 streamed and 4
    // sampled curves, curve 10 is the first constant and reads m_ConstantValues[0].
    const uint32_t firstConstant = data.m_StreamedCurveCount + data.m_SampledCurveCount;
    uint32_t curve = 0;
    for (uint32_t i = 0; i < clip.bindingCount; ++i) {
      const GenericBinding& b = clip.bindings[i];
      const uint32_t count = CurveCount(b);
      auto [it, inserted] = found.emplace(BindingKey{b}, entries.size());
      if (inserted) entries.push_back(SetEntry{b});
      SetEntry& e = entries[it->second];
      // The whole binding has to lie in the constant range: if that starts at 10, a position at
      // curves 9 to 11 counts as animated.
      const bool constant = curve >= firstConstant && curve + count <= kinevra::ClipCurveData::CurveCount(data);
      // One clip that does not hold the binding constant makes it animated for the whole set, and
      // nothing turns it back. Non-transform bindings are marked animated at once.
      if (!IsTransformBinding(b) || !constant) {
        e.animated = true;
      } else if (!e.animated) {
        // Unused components stay 0 in both arrays, so comparing four floats also works for a
        // binding of three.
        float values[4] = {};
        for (uint32_t k = 0; k < count; ++k) values[k] = data.m_ConstantValues[curve - firstConstant + k];
        if (!e.hasValues) {
          std::memcpy(e.values, values, sizeof values);
          e.hasValues = true;
        } else if (std::memcmp(e.values, values, sizeof values) != 0) {
          // Clips that hold an x scale of 1 and of 2 disagree, so the value has to be treated as
          // animated; 0.0 and -0.0 disagree here as well.
          e.animated = true;  // bit for bit
        }
      }
      curve += count;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), &SortsBefore);
  // Sorting moved the entries, so the map's indices are renewed; the per-clip pass below finds its
  // entries through them.
  for (size_t i = 0; i < entries.size(); ++i) found[BindingKey{entries[i].binding}] = i;

  // Kinds and value indices in sorted order; the three lists.
  uint32_t floats = 0, pptrs = 0, transforms = 0, constants = 0;
  // Indices are handed out in sorted order within each kind, so a kind's animated values come
  // before its constant ones. That is why dropping transforms from the end leaves the remaining
  // indices valid.
  for (SetEntry& e : entries) {
    const GenericBinding& b = e.binding;
    if (IsTransformBinding(b)) {
      ++transforms;
      if (b.attribute == kAnimatorPosition) {
        e.kind = kinevra::kPositionType;
        e.index = int32_t(set->positionCount++);
      } else if (b.attribute == kAnimatorRotation || b.attribute == kAnimatorEuler) {
        // Rotation and Euler bindings draw from one quaternion counter, but the two forms for the
        // same path are separate entries with separate indices.
        e.kind = kinevra::kQuaternionType;
        e.index = int32_t(set->rotationCount++);
      } else if (b.attribute == kAnimatorScale) {
        e.kind = kinevra::kScaleType;
        e.index = int32_t(set->scaleCount++);
      }
      if (!e.animated) constants += CurveCount(b);
    } else if (b.isPPtrCurve) {
      e.kind = kinevra::kIntType;
      e.index = int32_t(pptrs++);
    } else if (b.classID == kAnimatorClassID && b.customType == kAnimatorAttributeBindingType) {
      // The index stays -1, so neither a clip table nor a binding list receives this one, though
      // it still takes a place in the layout.
      e.kind = kAttributeKind;
    } else {
      e.kind = kinevra::kFloatType;
      e.index = int32_t(floats++);
    }
  }
  result->floats = Array<GenericBinding>(alloc, floats);
  result->objectReferences = Array<GenericBinding>(alloc, pptrs);
  result->transforms = Array<AnimatorTransformBinding>(alloc, transforms);
  result->constantValues = Array<float>(alloc, constants);
  for (const SetEntry& e : entries) {
    const GenericBinding& b = e.binding;
    if (IsTransformBinding(b)) {
      // Animated transforms come first, so the last of them sets the final count: 3 animated and 2
      // constant ones end at 3.
      if (e.animated) result->animatedTransformCount = result->transformCount + 1;
      result->transforms[result->transformCount++] = {b.path, b.attribute};
      if (!e.animated)
        for (uint32_t k = 0; k < CurveCount(b); ++k) result->constantValues[result->constantValueCount++] = e.values[k];
    } else if (b.isPPtrCurve) {
      result->objectReferences[result->objectReferenceCount++] = b;
    } else if (e.kind == kinevra::kFloatType) {
      result->floats[result->floatCount++] = b;
    }
  }

  // Per clip: where each set binding's first curve lies.
  for (uint32_t c = 0; c < clipCount; ++c) {
    AnimationSetClip& out = set->clips[c];
    if (!out.exists) continue;
    out.positions = IndexTable(alloc, set->positionCount);
    out.rotations = IndexTable(alloc, set->rotationCount);
    out.eulers = IndexTable(alloc, set->rotationCount);
    out.eulerOrders = Array<uint8_t>(alloc, set->rotationCount);
    out.scales = IndexTable(alloc, set->scaleCount);
    out.floats = IndexTable(alloc, floats);
    out.objectReferences = IndexTable(alloc, pptrs);
    const AnimatorClipInput& clip = clips[c];
    uint32_t curve = 0;
    for (uint32_t i = 0; i < clip.bindingCount; ++i) {
      const GenericBinding& b = clip.bindings[i];
      const uint32_t count = CurveCount(b);
      const SetEntry& e = entries[found.at(BindingKey{b})];
      const auto first = int16_t(curve);
      if (e.index >= 0) {
        if (e.kind == kinevra::kPositionType) out.positions[e.index] = first;
        if (e.kind == kinevra::kQuaternionType && b.attribute == kAnimatorRotation) out.rotations[e.index] = first;
        if (e.kind == kinevra::kQuaternionType && b.attribute == kAnimatorEuler) {
          out.eulers[e.index] = first;
          // A custom type of 10 or more carries the order as its offset from 10, so 14 gives 4; a
          // smaller one gives 0.
          out.eulerOrders[e.index] = uint8_t(b.customType >= 10 ? b.customType - 10 : 0);
        }
        if (e.kind == kinevra::kScaleType) out.scales[e.index] = first;
        if (e.kind == kinevra::kFloatType) out.floats[e.index] = first;
        if (e.kind == kinevra::kIntType) out.objectReferences[e.index] = first;
      }
      // Curves past the last animated binding add no buffer space: an animated position at curves
      // 0 to 2 followed by a constant rotation at 3 to 6 gives 3, before the reserved curves below
      // are counted.
      if (e.animated) out.curveBufferSize = curve + count;
      curve += count;
    }
    // The curves the compiled clip reserves for humanoid and root-motion values.
    for (int32_t id : clip.compiled->m_CurveIds)
      if (id >= 0) out.curveBufferSize = std::max(out.curveBufferSize, uint32_t(id) + 1);
  }

  // The value layout: floats, object references, then transforms.
  set->valueConstant = kinevra::CreateValueArrayConstant(kAttributeKind, uint32_t(entries.size()), alloc);
  uint32_t slot = 0;
  // Each pass keeps the sorted order, so the transforms at the end of the layout stand in the same
  // order as in result->transforms. MakeLayout depends on this when it cuts unwritten ones off the
  // end.
  for (int pass = 0; pass < 3; ++pass)
    for (const SetEntry& e : entries) {
      const bool transform = IsTransformBinding(e.binding);
      const bool take = pass == 0   ? (!transform && !e.binding.isPPtrCurve)
                        : pass == 1 ? (!transform && e.binding.isPPtrCurve)
                                    : transform;
      if (!take) continue;
      kinevra::ValueConstant& v = set->valueConstant->m_ValueArray[slot++];
      v.m_ID = transform ? e.binding.path : e.binding.attribute;
      v.m_Type = e.kind;
      v.m_Index = e.index >= 0 ? uint32_t(e.index) : 0;
    }
  return result;
}

// Needs the allocator that built the record. The per-clip tables go before the clip array, and the
// set before the record, since each is reached through the one freed after it.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& alloc) {
  if (!bindings) return;
  if (AnimationSet* set = bindings->set) {
    for (uint32_t c = 0; c < set->clipCount; ++c) {
      AnimationSetClip& clip = set->clips[c];
      Free(alloc, clip.positions);
      Free(alloc, clip.rotations);
      Free(alloc, clip.eulers);
      Free(alloc, clip.eulerOrders);
      Free(alloc, clip.scales);
      Free(alloc, clip.floats);
      Free(alloc, clip.objectReferences);
    }
    Free(alloc, set->clips);
    kinevra::DestroyValueArrayConstant(set->valueConstant, alloc);
    Free(alloc, set);
  }
  Free(alloc, bindings->floats);
  Free(alloc, bindings->objectReferences);
  Free(alloc, bindings->transforms);
  Free(alloc, bindings->constantValues);
  Free(alloc, bindings);
}

// --- the hierarchy -------------------------------------------------------------------------------

namespace {

// Gives the first node whose id equals the path hash, or -1, also when there is no avatar or
// skeleton. The search covers m_NodeIdCount entries, so callers that index by m_NodeCount check
// the result against that themselves.
int32_t SkeletonIndexOf(const kinevra::AvatarConstant* avatar, uint32_t pathHash) {
  const kinevra::SkeletonConstant* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
  if (!skeleton) return -1;
  for (uint32_t i = 0; i < skeleton->m_NodeIdCount; ++i)
    if (skeleton->m_NodeIds[i] == pathHash) return int32_t(i);
  return -1;
}

// Walks depth first, parents before children, and carries the unfinished CRC down, so a child
// extends its parent's path instead of hashing it anew. A child Hips with a child Spine gives the
// hashes of Hips and Hips/Spine; the root's own name takes no part and its hash is 0.
void Collect(Transform& t, uint32_t crc, bool isRoot, const kinevra::AvatarConstant* avatar, BoundTransform* out,
             uint32_t& count, uint32_t capacity) {
  if (count >= capacity) return;
  const uint32_t hash = isRoot ? 0 : CRC32End(crc);
  out[count++] = {hash, &t, SkeletonIndexOf(avatar, hash)};
  for (Transform* child : t.GetChildren()) {
    const char* name = child->GetName();
    uint32_t childCrc = isRoot ? CRC32Begin() : CRC32Update(crc, "/", 1);
    childCrc = CRC32Update(childCrc, name, std::strlen(name));
    Collect(*child, childCrc, false, avatar, out, count, capacity);
  }
}

// Counts the transform itself too, so a leaf gives 1 and the sum for the root is the capacity
// Collect needs.
uint32_t CountBelow(Transform& t) {
  uint32_t n = 1;
  for (Transform* child : t.GetChildren()) n += CountBelow(*child);
  return n;
}

// Goes from the avatar node to its node in the human skeleton and asks whether a human bone sits
// there. A human skeleton node without a bone gives false, as does an avatar that is not humanoid.
bool IsHumanBoneNode(const kinevra::AvatarConstant* avatar, int32_t node) {
  if (!avatar || node < 0 || !kinevra::IsHumanoid(avatar)) return false;
  const int32_t* reverse = avatar->m_HumanSkeletonReverseIndexArray.Get();
  if (!reverse || uint32_t(node) >= avatar->m_HumanSkeletonReverseIndexCount) return false;
  const int32_t humanNode = reverse[node];
  if (humanNode < 0) return false;
  const kinevra::HumanoidConstant& human = *avatar->m_Human;
  for (int32_t b = 0; b < kinevra::kHumanBoneCount; ++b)
    if (human.m_BoneToNode[b] == humanNode) return true;
  return false;
}

float4 Float4(const Vector3f& v, float w) { return float4{v.x, v.y, v.z, w}; }
float4 Float4(const Quaternionf& q) { return float4{q.x, q.y, q.z, q.w}; }
Vector3f Vector3(const float4& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf Quaternion(const float4& v) { return Quaternionf(v.x, v.y, v.z, v.w); }

// Euler angles in degrees from a rotation.
Vector3f EulerDegrees(const Quaternionf& q) { return QuaternionToEuler(NormalizeSafe(q), kOrderZXY) * 57.295776f; }

// The current value of a constant transform binding, in the curve's terms.
void CurrentValues(const Transform& t, uint32_t attribute, float* out) {
  switch (attribute) {
    case kAnimatorPosition: {
      const Vector3f& p = t.GetLocalPosition();
      out[0] = p.x, out[1] = p.y, out[2] = p.z;
      break;
    }
    case kAnimatorRotation: {
      const Quaternionf& q = t.GetLocalRotation();
      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
      break;
    }
    case kAnimatorScale: {
      const Vector3f& s = t.GetLocalScale();
      out[0] = s.x, out[1] = s.y, out[2] = s.z;
      break;
    }
    case kAnimatorEuler: {
      const Vector3f e = EulerDegrees(t.GetLocalRotation());
      out[0] = e.x, out[1] = e.y, out[2] = e.z;
      break;
    }
    default: break;
  }
}

// Clears every entry of the record that targets the destroyed object.
void OnTargetEvent(void* userData, Object* object, int32_t code) {
  if (code != kObjectEventWillDestroy) return;
  auto& b = *static_cast<AnimatorGenericBindings*>(userData);
  for (uint32_t i = 0; i < b.transformBoundCount; ++i)
    if (b.transforms[i].target == object) {
      b.transforms[i].target = nullptr;
      b.transforms[i].bindType = 0;
    }
  // A cleared curve keeps its slot, because curve i is paired with value i; closing the gap would
  // hand later curves the wrong values.
  for (BoundCurve* list : {b.floats, b.objectReferences}) {
    const uint32_t n = list == b.floats ? b.floatCount : b.objectReferenceCount;
    for (uint32_t i = 0; i < n; ++i)
      if (list[i].targetObject == object) list[i] = BoundCurve{};
  }
  // Nulled so that destroying the record later does not call RemoveEvent on an object that is
  // gone.
  for (uint32_t i = 0; i < b.targetCount; ++i)
    if (b.targets[i] == object) b.targets[i] = nullptr;
}

}  // namespace

uint32_t CountBoundTransforms(Transform& root) { return CountBelow(root); }

void CollectBoundTransforms(Transform& root, const kinevra::AvatarConstant* avatar, BoundTransform* out,
                            uint32_t& count, uint32_t capacity) {
  count = 0;
  Collect(root, CRC32Begin(), true, avatar, out, count, capacity);
}

namespace {

// Constant transform bindings past the last one whose value differs from the current one by more
// than 0.00001 in a component need no writing. `current(path, attribute, out)` reads the value
// the binding would meet, false when its target is missing.
template <class Current>
uint32_t CountWritten(const AnimationSetBindings& set, bool skipConstants, Current&& current) {
  if (!skipConstants) return set.transformCount;
  uint32_t written = set.animatedTransformCount;
  uint32_t value = 0;
  // The result is the length of a prefix. With 5 animated of 9 bindings, a difference at index 7
  // alone gives 8: the matching constants at 5 and 6 stay, and the one at 8 is dropped. A binding
  // without a target does not extend the prefix.
  for (uint32_t i = set.animatedTransformCount; i < set.transformCount; ++i) {
    const AnimatorTransformBinding& t = set.transforms[i];
    const uint32_t count = t.attribute == kAnimatorRotation ? 4 : 3;
    float now[4] = {};
    if (current(t.path, t.attribute, now))
      for (uint32_t k = 0; k < count; ++k)
        if (std::fabs(now[k] - set.constantValues[value + k]) > 0.00001f) written = i + 1;
    // Advanced even when the target is missing, because the constants lie packed one binding after
    // another and the next binding would otherwise read the wrong ones.
    value += count;
  }
  return written;
}

// The layout without the unwritten transform values (the layout's tail, in set order), the
// defaults' array and the per-node value indices.
void MakeLayout(AnimatorGenericBindings& b, const AnimationSetBindings& set, uint32_t written,
                const kinevra::AvatarConstant* avatar, memory::Allocator& alloc) {
  const kinevra::ValueArrayConstant* layout = set.set->valueConstant;
  // Takes the unwritten transforms off the end: 12 layout entries with 9 transforms, of which 7
  // are written, leave 10.
  const uint32_t kept = layout ? layout->m_Count - (set.transformCount - written) : 0;
  b.valueConstant = kinevra::CreateValueArrayConstant(kAttributeKind, kept, alloc);
  for (uint32_t i = 0; i < kept; ++i) b.valueConstant->m_ValueArray[i] = layout->m_ValueArray[i];
  b.defaultValues = kinevra::CreateValueArray(b.valueConstant, alloc);
  const kinevra::SkeletonConstant* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
  b.skeletonNodeCount = skeleton ? skeleton->m_NodeCount : 0;
  // Three indices per node, for position, rotation and scale in that order; -1 means that the node
  // has no such value.
  b.skeletonNodeValues = Array<int32_t>(alloc, size_t(b.skeletonNodeCount) * 3);
  if (b.skeletonNodeValues) std::fill(b.skeletonNodeValues, b.skeletonNodeValues + b.skeletonNodeCount * 3, -1);
}

// Picks the running index for a transform attribute, with rotation and Euler on one counter to
// match the set's own numbering. Another attribute gives null.
int32_t* KindCounter(uint32_t attribute, int32_t counters[3]) {
  if (attribute == kAnimatorPosition) return &counters[0];
  if (attribute == kAnimatorRotation || attribute == kAnimatorEuler) return &counters[1];
  if (attribute == kAnimatorScale) return &counters[2];
  return nullptr;
}

void MapNode(AnimatorGenericBindings& b, int32_t node, uint32_t attribute, int32_t valueIndex) {
  if (node < 0 || uint32_t(node) >= b.skeletonNodeCount) return;
  const int slot = attribute == kAnimatorPosition ? 0 : attribute == kAnimatorScale ? 2 : 1;
  // The rotation of node 4 lands at 4 * 3 + 1 = 13. A later binding for the same node and slot
  // replaces the earlier index.
  b.skeletonNodeValues[size_t(node) * 3 + size_t(slot)] = valueIndex;
}

// One transform value into the defaults (scale with a fourth component 1).
void SetDefault(ValueArray& d, uint32_t attribute, int32_t index, const float4& position, const float4& rotation,
                const float4& scale) {
  if (index < 0) return;
  if (attribute == kAnimatorPosition && uint32_t(index) < d.m_PositionCount)
    d.m_PositionValues[size_t(index)] = position;
  if ((attribute == kAnimatorRotation || attribute == kAnimatorEuler) && uint32_t(index) < d.m_QuaternionCount)
    d.m_QuaternionValues[size_t(index)] = rotation;
  if (attribute == kAnimatorScale && uint32_t(index) < d.m_ScaleCount)
    d.m_ScaleValues[size_t(index)] = float4{scale.x, scale.y, scale.z, 1.0f};
}

// Floats through the binding cache, object references by the custom or script path; `resolve`
// finds the transform of a path (null: unbound). Their current values go into the defaults.
template <class Resolve>
void BindCurves(AnimatorGenericBindings& b, const AnimationSetBindings& set, Resolve&& resolve,
                std::vector<Object*>& targets, memory::Allocator& alloc) {
  // Several curves may share one object; it is listed once so that it gets one event registration
  // and one removal.
  const auto addTarget = [&](Object* o) {
    if (o && std::find(targets.begin(), targets.end(), o) == targets.end()) targets.push_back(o);
  };
  GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
  b.floatCount = set.floatCount;
  // One slot per binding of the set, bound or not: curve i takes float value i, so an unbound
  // curve must keep its place. Without a cache no slot is bound.
  b.floats = Array<BoundCurve>(alloc, set.floatCount);
  for (uint32_t i = 0; i < set.floatCount && cache; ++i)
    if (Transform* target = resolve(set.floats[i].path)) {
      cache->BindGeneric(set.floats[i], *target, b.floats[i]);
      addTarget(b.floats[i].targetObject);
    }
  b.objectReferenceCount = set.objectReferenceCount;
  b.objectReferences = Array<BoundCurve>(alloc, set.objectReferenceCount);
  for (uint32_t i = 0; i < set.objectReferenceCount && cache; ++i) {
    const GenericBinding& g = set.objectReferences[i];
    if (g.customType == 0 && g.classID != kGameBehaviourClassID) continue;  // other classes stay unbound
    if (Transform* target = resolve(g.path)) {
      cache->BindGeneric(g, *target, b.objectReferences[i]);
      addTarget(b.objectReferences[i].targetObject);
    }
  }
  if (ValueArray* d = b.defaultValues) {
    for (uint32_t i = 0; i < b.floatCount && i < d->m_FloatCount; ++i)
      if (b.floats[i].bindType != kUnbound) d->m_FloatValues[i] = b.floats[i].GetFloatValue();
    for (uint32_t i = 0; i < b.objectReferenceCount && i < d->m_IntCount; ++i)
      if (b.objectReferences[i].bindType != kUnbound) d->m_IntValues[i] = b.objectReferences[i].GetPPtrValue();
  }
}

// A destroyed target is cleared from the record, so later writes skip it.
void RegisterTargets(AnimatorGenericBindings& b, const std::vector<Object*>& targets, memory::Allocator& alloc) {
  b.targetCount = uint32_t(targets.size());
  b.targets = Array<Object*>(alloc, targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    b.targets[i] = targets[i];
    // The callback receives the record's address, so the record must stay in place until
    // DestroyAnimatorGenericBindings removes the events.
    targets[i]->AddEvent(&OnTargetEvent, &b);
  }
}

// A pose entry's value in the curve's terms (Euler in degrees).
void PoseValues(const kinevra::TransformX& x, uint32_t attribute, float* out) {
  const float4& v = attribute == kAnimatorPosition ? x.t : attribute == kAnimatorScale ? x.s : x.q;
  if (attribute == kAnimatorEuler) {
    const Vector3f e = EulerDegrees(Quaternion(x.q));
    out[0] = e.x, out[1] = e.y, out[2] = e.z;
    return;
  }
  // Writes four components for position and scale too, so the buffer needs room for four;
  // CountWritten compares just the first three of these.
  out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
}

}  // namespace

// Binds the set to the live hierarchy below the animator. Transforms are collected once, constants
// are compared with the scene's current values, the layout is cut to fit, and the remaining
// bindings get targets and defaults. The scene is sampled at this moment, so a later change to it
// does not alter the defaults.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& animatorTransform,
                                                       const kinevra::AvatarConstant* avatar, bool skipConstants,
                                                       memory::Allocator& alloc) {
  auto* b = alloc.Construct<AnimatorGenericBindings>();
  std::vector<BoundTransform> collected(CountBoundTransforms(animatorTransform));
  uint32_t collectedCount = 0;
  CollectBoundTransforms(animatorTransform, avatar, collected.data(), collectedCount, uint32_t(collected.size()));
  // Returns the first match in depth-first order, so of two siblings with the same name the first
  // is the one bound.
  const auto find = [&](uint32_t path) -> const BoundTransform* {
    for (uint32_t i = 0; i < collectedCount; ++i)
      if (collected[i].pathHash == path) return &collected[i];
    return nullptr;
  };

  const uint32_t written = CountWritten(set, skipConstants, [&](uint32_t path, uint32_t attribute, float* out) {
    const BoundTransform* target = find(path);
    if (target) CurrentValues(*target->transform, attribute, out);
    return target != nullptr;
  });
  // True when no constant had to be kept, and also when skipping was not asked for.
  b->constantsMatchDefaults = !skipConstants || written == set.animatedTransformCount;
  MakeLayout(*b, set, written, avatar, alloc);

  b->transformBoundCount = written;
  b->transforms = Array<AnimatorTransformEntry>(alloc, written);
  std::vector<Object*> targets;
  // Starts from the animator's own transform and is raised below by a rect transform among the
  // targets; one is enough to send the transform writes of the whole record through the setters.
  b->setterMode = animatorTransform.GetClassID() == kRectTransformClassID;
  int32_t counters[3] = {0, 0, 0};
  for (uint32_t i = 0; i < written; ++i) {
    const AnimatorTransformBinding& t = set.transforms[i];
    AnimatorTransformEntry& e = b->transforms[i];
    e.pathHash = t.path;
    int32_t* counter = KindCounter(t.attribute, counters);
    // Counted before the target is tested: an entry that ends up unbound uses its index too, or
    // the indices after it would no longer match the set's.
    e.valueIndex = counter ? (*counter)++ : -1;
    const BoundTransform* target = find(t.path);
    // Human bones get no target here, so the generic transform writes pass them by even if a clip
    // has curves for them.
    if (!counter || !target || IsHumanBoneNode(avatar, target->skeletonIndex)) continue;
    e.bindType = t.attribute;
    e.target = target->transform;
    if (std::find(targets.begin(), targets.end(), e.target) == targets.end()) targets.push_back(e.target);
    // The indices of the animator's own values are kept as well, since SetRootTransformValues
    // writes these apart from the rest, depending on root motion.
    if (e.target == &animatorTransform) {
      if (t.attribute == kAnimatorPosition) b->rootPositionIndex = e.valueIndex;
      if (t.attribute == kAnimatorRotation || t.attribute == kAnimatorEuler) b->rootRotationIndex = e.valueIndex;
      if (t.attribute == kAnimatorScale) b->rootScaleIndex = e.valueIndex;
    }
    b->transformChangeMask |= 1u | 2u;
    if (t.attribute == kAnimatorScale) b->transformChangeMask |= 8u;
    MapNode(*b, target->skeletonIndex, t.attribute, e.valueIndex);
    if (e.target->GetClassID() == kRectTransformClassID) b->setterMode = true;
    // Defaults from the scene.
    if (ValueArray* d = b->defaultValues)
      SetDefault(*d, t.attribute, e.valueIndex, Float4(e.target->GetLocalPosition(), 0.0f),
                 Float4(e.target->GetLocalRotation()), Float4(e.target->GetLocalScale(), 1.0f));
  }

  BindCurves(
      *b, set,
      [&](uint32_t path) {
        const BoundTransform* target = find(path);
        return target ? target->transform : nullptr;
      },
      targets, alloc);
  RegisterTargets(*b, targets, alloc);
  return b;
}

// Serves an animator whose skeleton is not looked up in the scene: values map to skeleton nodes
// through skeletonNodeValues, and the transform defaults come from the avatar's default pose. No
// transform entries are filled in; scene objects are bound just for float and object reference
// curves on exposed transforms.
AnimatorGenericBindings* CreateAnimatorGenericBindingsOptimized(const AnimationSetBindings& set,
                                                                Transform& animatorTransform,
                                                                const kinevra::AvatarConstant* avatar,
                                                                const ExposedTransform* exposed, uint32_t exposedCount,
                                                                bool skipConstants, memory::Allocator& alloc) {
  auto* b = alloc.Construct<AnimatorGenericBindings>();
  const kinevra::SkeletonConstant* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
  const kinevra::SkeletonPose* defaultPose = avatar ? avatar->m_DefaultPose.Get() : nullptr;
  const uint32_t nodes = skeleton ? skeleton->m_NodeCount : 0;
  const auto poseOf = [&](uint32_t path) -> const kinevra::TransformX* {
    const int32_t node = SkeletonIndexOf(avatar, path);
    if (node < 0 || !defaultPose || uint32_t(node) >= defaultPose->m_Count) return nullptr;
    return &defaultPose->m_X[node];
  };

  // Constants and defaults against the avatar's default pose.
  const uint32_t written = CountWritten(set, skipConstants, [&](uint32_t path, uint32_t attribute, float* out) {
    const kinevra::TransformX* x = poseOf(path);
    if (x) PoseValues(*x, attribute, out);
    return x != nullptr;
  });
  b->constantsMatchDefaults = !skipConstants || written == set.animatedTransformCount;
  MakeLayout(*b, set, written, avatar, alloc);
  b->setterMode = animatorTransform.GetClassID() == kRectTransformClassID;
  int32_t counters[3] = {0, 0, 0};
  std::vector<uint8_t> scaled(nodes, 0);
  for (uint32_t i = 0; i < written; ++i) {
    const AnimatorTransformBinding& t = set.transforms[i];
    int32_t* counter = KindCounter(t.attribute, counters);
    if (!counter) continue;
    const int32_t index = (*counter)++;
    const int32_t node = SkeletonIndexOf(avatar, t.path);
    MapNode(*b, node, t.attribute, index);
    if (t.attribute == kAnimatorScale && node >= 0 && uint32_t(node) < nodes) scaled[size_t(node)] = 1;
    if (const kinevra::TransformX* x = poseOf(t.path))
      if (ValueArray* d = b->defaultValues) SetDefault(*d, t.attribute, index, x->t, x->q, x->s);
  }

  // Scale flags: nodes below a scaled node are scaled too, except the human bones.
  for (uint32_t n = 0; n < nodes; ++n) {
    // A human bone is cleared even if its own scale is bound, and since its children look at its
    // flag, it passes nothing on to them.
    if (IsHumanBoneNode(avatar, int32_t(n))) {
      scaled[n] = 0;
      continue;
    }
    // A parent with a lower index has its final flag by now, so one pass carries it down: with
    // node 2 scaled, its child 5 and then that node's child 7 are marked.
    const int32_t parent = skeleton->m_Nodes[n].m_Parent;
    if (parent >= 0 && uint32_t(parent) < n && scaled[size_t(parent)]) scaled[n] = 1;
  }
  b->exposedCount = exposedCount;
  b->exposedScaleFlags = Array<uint8_t>(alloc, exposedCount);
  for (uint32_t i = 0; i < exposedCount; ++i) {
    const int32_t node = exposed[i].skeletonIndex;
    // An exposed transform without a valid skeleton node counts as not scaled.
    b->exposedScaleFlags[i] = node >= 0 && uint32_t(node) < nodes ? scaled[size_t(node)] : 0;
  }

  // Floats and object references on the exposed transforms, matched by their path's node.
  std::vector<Object*> targets;
  BindCurves(
      *b, set,
      [&](uint32_t path) -> Transform* {
        const int32_t node = SkeletonIndexOf(avatar, path);
        // The node test keeps an unknown path, which gives -1, from matching an exposed transform
        // whose own index is -1.
        for (uint32_t i = 0; node >= 0 && i < exposedCount; ++i)
          if (exposed[i].skeletonIndex == node) return exposed[i].transform;
        return nullptr;
      },
      targets, alloc);
  RegisterTargets(*b, targets, alloc);
  return b;
}

// An empty mask includes the root. Otherwise the root has to be listed with a weight above 0; a
// mask that does not list it leaves it out.
bool SkeletonMaskIncludesRoot(const SkeletonMask& mask, const kinevra::AvatarConstant* avatar) {
  if (mask.count == 0) return true;
  const kinevra::SkeletonConstant* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
  const uint32_t root = skeleton && skeleton->m_NodeIdCount > 0 ? skeleton->m_NodeIds[0] : 0u;
  for (uint32_t i = 0; i < mask.count; ++i)
    if (mask.elements[i].pathHash == root) return mask.elements[i].weight > 0.0f;
  return false;
}

void SetBindingMasks(AnimatorGenericBindings& b, const SkeletonMask* masks, uint32_t count,
                     const kinevra::AvatarConstant* avatar, memory::Allocator& alloc) {
  Free(alloc, b.masksIncludeRoot);
  b.masksIncludeRoot = Array<uint8_t>(alloc, count);
  b.maskCount = count;
  for (uint32_t i = 0; i < count; ++i) b.masksIncludeRoot[i] = SkeletonMaskIncludesRoot(masks[i], avatar) ? 1 : 0;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindings* b, memory::Allocator& alloc) {
  if (!b) return;
  Free(alloc, b->masksIncludeRoot);
  // Events are removed while the target list still exists and before the record is freed, because
  // a live target would otherwise call back with a dangling pointer. Targets already destroyed
  // were nulled by OnTargetEvent.
  for (uint32_t i = 0; i < b->targetCount; ++i)
    if (b->targets[i]) b->targets[i]->RemoveEvent(&OnTargetEvent, b);
  kinevra::DestroyValueArray(b->defaultValues, alloc);
  kinevra::DestroyValueArrayConstant(b->valueConstant, alloc);
  Free(alloc, b->skeletonNodeValues);
  Free(alloc, b->exposedScaleFlags);
  Free(alloc, b->targets);
  Free(alloc, b->transforms);
  Free(alloc, b->floats);
  Free(alloc, b->objectReferences);
  Free(alloc, b);
}

namespace {

void OnAvatarTargetEvent(void* userData, Object* object, int32_t code) {
  if (code != kObjectEventWillDestroy) return;
  auto& b = *static_cast<AvatarTransformBindings*>(userData);
  for (uint32_t i = 0; i < b.nodeCount; ++i)
    if (b.transforms[i] == object) b.transforms[i] = nullptr;
  for (uint32_t i = 0; i < b.targetCount; ++i)
    if (b.targets[i] == object) b.targets[i] = nullptr;
}

}  // namespace

// Binds the human bones, and the chain above the first of them, to scene transforms and records
// their current local position and rotation. Nodes outside that selection are skipped, and without
// a skeleton the record carries no nodes at all.
AvatarTransformBindings* CreateAvatarTransformBindings(Transform& animatorTransform,
                                                       const kinevra::AvatarConstant* avatar,
                                                       memory::Allocator& alloc) {
  auto* b = alloc.Construct<AvatarTransformBindings>();
  if (GameObject* go = animatorTransform.GetGameObjectPtr()) b->gameObjectInstanceID = go->GetInstanceID();
  const kinevra::SkeletonConstant* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
  if (!skeleton || skeleton->m_NodeCount == 0) return b;
  const uint32_t nodes = skeleton->m_NodeCount;
  b->nodeCount = nodes;
  b->transforms = Array<Transform*>(alloc, nodes);
  b->pose = Array<kinevra::TransformX>(alloc, nodes);

  // Every human bone's node, and the ancestors of the first one's.
  std::vector<uint8_t> marked(nodes, 0);
  if (kinevra::IsHumanoid(avatar)) {
    const kinevra::HumanoidConstant& human = *avatar->m_Human;
    const int32_t* toAvatar = avatar->m_HumanSkeletonIndexArray.Get();
    bool first = true;
    for (int32_t bone = 0; bone < kinevra::kHumanBoneCount && toAvatar; ++bone) {
      // Goes from bone to human skeleton node to avatar node, and checks each index before it is
      // used on the next table.
      const int32_t humanNode = human.m_BoneToNode[bone];
      if (humanNode < 0 || uint32_t(humanNode) >= avatar->m_HumanSkeletonIndexCount) continue;
      const int32_t node = toAvatar[humanNode];
      if (node < 0 || uint32_t(node) >= nodes) continue;
      marked[size_t(node)] = 1;
      // The first bone that maps to a node also marks the nodes above it: for node 3 with parent
      // 1, whose parent is 0, nodes 1 and 0 are marked.
      if (first) {
        first = false;
        uint32_t guard = 0;  // parents come first, a bad chain still ends
        for (int32_t p = skeleton->m_Nodes[node].m_Parent; p >= 0 && uint32_t(p) < nodes && guard++ < nodes;
             p = skeleton->m_Nodes[p].m_Parent)
          marked[size_t(p)] = 1;
      }
    }
  }

  std::vector<BoundTransform> collected(CountBoundTransforms(animatorTransform));
  uint32_t count = 0;
  CollectBoundTransforms(animatorTransform, avatar, collected.data(), count, uint32_t(collected.size()));
  std::vector<Object*> targets;
  for (uint32_t node = 0; node < nodes; ++node) {
    if (!marked[node]) continue;
    for (uint32_t i = 0; i < count; ++i)
      if (collected[i].skeletonIndex == int32_t(node)) {
        Transform* t = collected[i].transform;
        b->transforms[node] = t;
        b->pose[node].t = Float4(t->GetLocalPosition(), 0.0f);
        b->pose[node].q = Float4(t->GetLocalRotation());
        b->transformChangeMask = 1u | 2u;
        if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
        break;
      }
  }
  b->targetCount = uint32_t(targets.size());
  b->targets = Array<Object*>(alloc, targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    b->targets[i] = targets[i];
    targets[i]->AddEvent(&OnAvatarTargetEvent, b);
  }
  return b;
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* b, memory::Allocator& alloc) {
  if (!b) return;
  for (uint32_t i = 0; i < b->targetCount; ++i)
    if (b->targets[i]) b->targets[i]->RemoveEvent(&OnAvatarTargetEvent, b);
  Free(alloc, b->targets);
  Free(alloc, b->transforms);
  Free(alloc, b->pose);
  Free(alloc, b);
}

// Looks at direct children and pairs each with skeleton nodes: its own, found by the hash of its
// bare name, which is its whole path here, and the root bone of a skinned mesh it carries.
SkinnedRootBindings* CreateSkinnedRootBindings(Transform& animatorTransform, const kinevra::AvatarConstant* avatar,
                                               memory::Allocator& alloc) {
  auto* b = alloc.Construct<SkinnedRootBindings>();
  std::vector<SkinnedRootEntry> entries;
  for (Transform* child : animatorTransform.GetChildren()) {
    const char* name = child->GetName();
    const int32_t own = SkeletonIndexOf(avatar, CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name))));
    int32_t skin = -1;
    if (GameObject* go = child->GetGameObjectPtr())
      if (auto* renderer =
              static_cast<SkinnedMeshRenderer*>(go->QueryComponentDerivedFrom(kSkinnedMeshRendererClassID)))
        if (Mesh* mesh = renderer->GetMesh()) skin = SkeletonIndexOf(avatar, mesh->GetRootBoneNameHash());
    if (own < 0 && skin < 0) continue;
    // Without a known mesh root bone the child's own node serves for both: own 3 and skin -1 are
    // stored as 3 and 3. With a skin node alone, own is stored as -1.
    entries.push_back({child, own, skin >= 0 ? skin : own});
  }
  b->count = uint32_t(entries.size());
  b->entries = Array<SkinnedRootEntry>(alloc, entries.size());
  std::copy(entries.begin(), entries.end(), b->entries);
  return b;
}

void DestroySkinnedRootBindings(SkinnedRootBindings* b, memory::Allocator& alloc) {
  if (!b) return;
  Free(alloc, b->entries);
  Free(alloc, b);
}

// --- writers -------------------------------------------------------------------------------------

namespace {

// Setters, or stores that raise the change flags (the scale classified again).
void WriteTransform(Transform& t, uint32_t attribute, const float4& v, bool setters) {
  // The pending stores count on a later SendPendingChanges, which SetRootTransformValues and
  // SendTransformChanges call. The setters are used when the record involves rect transforms.
  if (attribute == kAnimatorPosition) {
    if (setters)
      t.SetLocalPosition(Vector3(v));
    else
      t.StorePositionPending(Vector3(v));
  } else if (attribute == kAnimatorRotation || attribute == kAnimatorEuler) {
    if (setters)
      t.SetLocalRotation(NormalizeSafe(Quaternion(v)));
    else
      t.StoreRotationPending(Quaternion(v));
  } else if (attribute == kAnimatorScale) {
    if (setters)
      t.SetLocalScale(Vector3(v));
    else
      t.StoreScalePending(Vector3(v));
  }
}

// Null when the index is -1 or past the array, or when the attribute is not a transform one, so
// callers need to test just the pointer.
const float4* ValueFor(const ValueArray& values, uint32_t attribute, int32_t index) {
  if (index < 0) return nullptr;
  if (attribute == kAnimatorPosition)
    return uint32_t(index) < values.m_PositionCount ? &values.m_PositionValues[size_t(index)] : nullptr;
  if (attribute == kAnimatorRotation || attribute == kAnimatorEuler)
    return uint32_t(index) < values.m_QuaternionCount ? &values.m_QuaternionValues[size_t(index)] : nullptr;
  if (attribute == kAnimatorScale)
    return uint32_t(index) < values.m_ScaleCount ? &values.m_ScaleValues[size_t(index)] : nullptr;
  return nullptr;
}

// Notifies each run of consecutive changed bindings with one target once.
struct ChangeNotifier {
  // The target whose notification is still due. Finish has to be called after the last binding, or
  // that run goes unreported. Changes to targets A, A, B, A give three notifications: A, B, A.
  Object* pending = nullptr;
  void Changed(Object* target) {
    if (pending && pending != target) pending->OnLoadComplete(kLoadCompleteAfterAnimation);
    pending = target;
  }
  void Finish() {
    if (pending) pending->OnLoadComplete(kLoadCompleteAfterAnimation);
    pending = nullptr;
  }
};

// A rect transform whose layout field changed recomputes its rect.
void MarkLayoutDirty(Object* target) {
  if (target && target->GetClassID() == kRectTransformClassID)
    static_cast<RectTransform*>(target)->RecalculateIfDirty();
}

}  // namespace

// Without setters the changes are just stored, and the caller has to send them, for example
// through SendTransformChanges. A target equal to skip is passed over, which lets the animator's
// own transform be left to SetRootTransformValues.
void SetTransformPropertyValues(const AnimatorGenericBindings& b, const ValueArray& values, const Transform* skip) {
  for (uint32_t i = 0; i < b.transformBoundCount; ++i) {
    const AnimatorTransformEntry& e = b.transforms[i];
    if (!e.target || e.target == skip) continue;
    if (const float4* v = ValueFor(values, e.bindType, e.valueIndex))
      WriteTransform(*e.target, e.bindType, *v, b.setterMode);
  }
}

// Scale counts in either case, because applied root motion takes the place of position and
// rotation alone.
bool HasRootTransformValues(const AnimatorGenericBindings& b, bool rootMotionApplied) {
  if (b.rootScaleIndex != -1) return true;
  return !rootMotionApplied && (b.rootPositionIndex != -1 || b.rootRotationIndex != -1);
}

void SetRootTransformValues(const AnimatorGenericBindings& b, const ValueArray& values, Transform& transform,
                            bool rootMotionApplied) {
  // When root motion is applied, writing the curve's position and rotation as well would overwrite
  // its result.
  if (!rootMotionApplied) {
    if (const float4* v = ValueFor(values, kAnimatorPosition, b.rootPositionIndex))
      WriteTransform(transform, kAnimatorPosition, *v, b.setterMode);
    // The index may come from an Euler binding; the rotation attribute serves for both, since they
    // share the quaternion array.
    if (const float4* v = ValueFor(values, kAnimatorRotation, b.rootRotationIndex))
      WriteTransform(transform, kAnimatorRotation, *v, b.setterMode);
  }
  if (const float4* v = ValueFor(values, kAnimatorScale, b.rootScaleIndex))
    WriteTransform(transform, kAnimatorScale, *v, b.setterMode);
  transform.SendPendingChanges();
}

void SetGenericFloatPropertyValues(const AnimatorGenericBindings& b, const ValueArray& values) {
  ChangeNotifier notifier;
  // Both counts bound the loop, so a value array with fewer floats than there are curves is not
  // read past its end.
  for (uint32_t i = 0; i < b.floatCount && i < values.m_FloatCount; ++i) {
    const BoundCurve& bound = b.floats[i];
    if (bound.bindType == kUnbound) continue;
    if (bound.SetFloatValue(values.m_FloatValues[i])) {
      MarkLayoutDirty(bound.targetObject);
      notifier.Changed(bound.targetObject);
    }
  }
  notifier.Finish();
}

void SetGenericPPtrPropertyValues(const AnimatorGenericBindings& b, const ValueArray& values) {
  ChangeNotifier notifier;
  for (uint32_t i = 0; i < b.objectReferenceCount && i < values.m_IntCount; ++i) {
    const BoundCurve& bound = b.objectReferences[i];
    if (bound.bindType == kUnbound) continue;
    if (bound.SetPPtrValue(values.m_IntValues[i])) notifier.Changed(bound.targetObject);
  }
  notifier.Finish();
}

// Writes the nodes from firstNode up to the smaller of the two node counts, so a firstNode of 1
// leaves node 0 alone. Position and rotation are stored as pending, for the caller to send
// afterwards, and scale is not touched.
void SetSkeletonTransforms(const AvatarTransformBindings& b, const kinevra::SkeletonPose& pose, uint32_t firstNode) {
  const kinevra::TransformX* x = pose.m_X.Get();
  const uint32_t nodes = std::min(b.nodeCount, pose.m_Count);
  for (uint32_t node = firstNode; x && node < nodes; ++node) {
    Transform* t = b.transforms[node];
    if (!t) continue;
    t->StorePositionPending(Vector3(x[node].t));
    t->StoreRotationPending(NormalizeSafe(Quaternion(x[node].q)));
  }
}

void SendTransformChanges(Transform& transform) { transform.SendPendingChanges(); }
