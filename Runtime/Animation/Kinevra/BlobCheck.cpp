/*
 * Decides whether an avatar or controller blob can be followed through its offset pointers without
 * leaving its block. The two blob entry points check size and alignment, build a BlobBounds over
 * the bytes and descend record by record; the other checks share that object and return false at
 * the first mismatch. The order matters: a pointer is checked before the data behind it is read,
 * and a count accepted once becomes the limit for later indices.
 */
#include "Runtime/Animation/Kinevra/BlobCheck.h"

#include "Runtime/Animation/Kinevra/ControllerRecords.h"

#include <initializer_list>

namespace kinevra {

bool IsSkeletonSound(const BlobBounds& b, const SkeletonConstant* s) {
  if (!b.Contains(s, sizeof *s)) return false;
  const uint32_t n = s->m_NodeCount;
  if (!b.Holds(s->m_Nodes, n) || !b.Holds(s->m_NodeIds, s->m_NodeIdCount) || !b.Holds(s->m_AxesArray, s->m_AxesCount))
    return false;
  // Ids may be left out, but if there are any, there is one per node.
  if (s->m_NodeIdCount != 0 && s->m_NodeIdCount != n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const SkeletonNode& node = s->m_Nodes[i];
    // Parents precede their children, so index order is a top-down order.
    if (node.m_Parent < -1 || node.m_Parent >= int32_t(i) || (i == 0 && node.m_Parent != -1)) return false;
    if (node.m_AxesIndex < -1 || node.m_AxesIndex >= int32_t(s->m_AxesCount)) return false;
  }
  return true;
}

bool IsSkeletonPoseSound(const BlobBounds& b, const SkeletonPose* p, uint32_t nodeCount) {
  // The record must lie inside the block before m_Count is read from it. That count has to equal
  // the skeleton's, so that a node index also fits the pose.
  return b.Contains(p, sizeof *p) && p->m_Count == nodeCount && b.Holds(p->m_X, p->m_Count, 16);
}

bool IsHumanoidSound(const BlobBounds& b, const HumanoidConstant* h) {
  if (!b.Contains(h, sizeof *h)) return false;
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  // The human skeleton is required, while the reference pose and the finger arrays may be null.
  // Its node count limits the bone indices below.
  if (!s || !b.Holds(h->m_HumanSkeleton, 1) || !IsSkeletonSound(b, s)) return false;
  const int32_t n = int32_t(s->m_NodeCount);
  if (!h->m_ReferencePose.IsNull() &&
      (!b.Holds(h->m_ReferencePose, 1) || !IsSkeletonPoseSound(b, h->m_ReferencePose.Get(), s->m_NodeCount)))
    return false;
  for (const OffsetPtr<int32_t>* fingers : {&h->m_LeftFingerBones, &h->m_RightFingerBones}) {
    if (fingers->IsNull()) continue;
    // The finger arrays have no count of their own: 15 entries are read from each, and each is -1
    // or a node of the human skeleton.
    if (!b.Holds(*fingers, 15)) return false;
    for (int k = 0; k < 15; ++k)
      if ((*fingers)[size_t(k)] < -1 || (*fingers)[size_t(k)] >= n) return false;
  }
  for (int32_t node : h->m_BoneToNode)
    if (node < -1 || node >= n) return false;
  return true;
}

bool IsAvatarConstantBlobSound(const void* bytes, size_t size) {
  // Has to come before the cast, since reading the record needs its full size and its alignment.
  if (!bytes || size < sizeof(AvatarConstant) || reinterpret_cast<uintptr_t>(bytes) % 16) return false;
  const BlobBounds b(bytes, size);
  const AvatarConstant& c = *static_cast<const AvatarConstant*>(bytes);
  const SkeletonConstant* s = c.m_AvatarSkeleton.Get();
  if (s && (!b.Holds(c.m_AvatarSkeleton, 1) || !IsSkeletonSound(b, s))) return false;
  // Without an avatar skeleton the count is 0, so a pose then passes only if it is empty too.
  const uint32_t nodes = s ? s->m_NodeCount : 0;
  for (const OffsetPtr<SkeletonPose>* pose : {&c.m_AvatarSkeletonPose, &c.m_DefaultPose})
    if (!pose->IsNull() && (!b.Holds(*pose, 1) || !IsSkeletonPoseSound(b, pose->Get(), nodes))) return false;
  if (!b.Holds(c.m_SkeletonNameIDArray, c.m_SkeletonNameIDCount)) return false;
  const HumanoidConstant* h = c.m_Human.Get();
  if (h && (!b.Holds(c.m_Human, 1) || !IsHumanoidSound(b, h))) return false;
  // The human skeleton can be followed here because IsHumanoidSound has already rejected a null
  // one.
  const uint32_t humanNodes = h ? h->m_HumanSkeleton->m_NodeCount : 0;
  // A map may be empty; otherwise it needs one entry per source node, each -1 or a target node.
  // With 20 source and 50 target nodes the count must be 20 and the entries -1 to 49.
  auto mapSound = [&](uint32_t count, const OffsetPtr<int32_t>& map, uint32_t expected, uint32_t targets) {
    if (count != 0 && count != expected) return false;
    if (!b.Holds(map, count)) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (map[i] < -1 || map[i] >= int32_t(targets)) return false;
    return true;
  };
  if (!mapSound(c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray, humanNodes, nodes)) return false;
  // This map runs the other way, from avatar to human nodes, so the two counts change places.
  if (!mapSound(c.m_HumanSkeletonReverseIndexCount, c.m_HumanSkeletonReverseIndexArray, nodes, humanNodes))
    return false;
  const SkeletonConstant* rm = c.m_RootMotionSkeleton.Get();
  if (rm && (!b.Holds(c.m_RootMotionSkeleton, 1) || !IsSkeletonSound(b, rm))) return false;
  const uint32_t rmNodes = rm ? rm->m_NodeCount : 0;
  if (!c.m_RootMotionSkeletonPose.IsNull() &&
      (!b.Holds(c.m_RootMotionSkeletonPose, 1) || !IsSkeletonPoseSound(b, c.m_RootMotionSkeletonPose.Get(), rmNodes)))
    return false;
  if (!mapSound(c.m_RootMotionSkeletonIndexCount, c.m_RootMotionSkeletonIndexArray, rmNodes, nodes)) return false;
  // With 50 nodes, -1 to 49 pass. Without a skeleton the limit is 1, so -1 and 0 pass.
  return c.m_RootMotionBoneIndex >= -1 && c.m_RootMotionBoneIndex < int32_t(nodes ? nodes : 1);
}

namespace {

/// Every entry of a pointer array resolves to a record inside the blob that `sound` accepts.
template <class T, class Sound>
bool PointersSound(const BlobBounds& b, uint32_t count, const OffsetPtr<OffsetPtr<T>>& array, Sound sound) {
  if (!b.Holds(array, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const OffsetPtr<T>& p = array[i];
    // The range test precedes `sound`, which reads the record. Unlike the optional pointers
    // elsewhere, one null entry fails the whole array.
    if (p.IsNull() || !b.Holds(p, 1) || !sound(*p.Get())) return false;
  }
  return true;
}

bool ConditionsSound(const BlobBounds& b, uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& array) {
  return PointersSound(b, count, array, [](const ConditionConstant&) { return true; });
}

bool TransitionSound(const BlobBounds& b, const TransitionConstant& t, uint32_t states, uint32_t nodes) {
  // One number names either a state or, from kEntryExitNodeBase up, an entry/exit node. With 3
  // states and 2 nodes, 0 to 2 and the base plus 0 or 1 pass. The >= test keeps the unsigned
  // subtraction from wrapping.
  const bool toState = t.m_Destination < states;
  const bool toNode = t.m_Destination >= kEntryExitNodeBase && t.m_Destination - kEntryExitNodeBase < nodes;
  return (toState || toNode) && ConditionsSound(b, t.m_ConditionCount, t.m_Conditions);
}

bool Blend2DSound(const BlobBounds& b, const Blend2DData& d, uint32_t children) {
  // 64 bits keep the square from wrapping: in 32 bits, 65536 children would give 0 pairs.
  const uint64_t n = d.m_ChildCount, pairs = n * n;
  if (n != children || !b.Holds(d.m_ChildPositionArray, n)) return false;
  // The magnitude, pair and neighbour tables may be null because the freeform blend functions have
  // a fallback for those they use. Positions are read without one and are required.
  if (!d.m_ChildMagnitudeArray.IsNull() && !b.Holds(d.m_ChildMagnitudeArray, n)) return false;
  if (!d.m_ChildPairVectorArray.IsNull() && !b.Holds(d.m_ChildPairVectorArray, pairs)) return false;
  if (!d.m_ChildPairScaleArray.IsNull() && !b.Holds(d.m_ChildPairScaleArray, pairs)) return false;
  if (d.m_ChildNeighborListArray.IsNull()) return true;
  if (!b.Holds(d.m_ChildNeighborListArray, n)) return false;
  for (uint64_t i = 0; i < n; ++i) {
    const MotionNeighborList& list = d.m_ChildNeighborListArray[i];
    if (!b.Holds(list.m_NeighborArray, list.m_NeighborCount)) return false;
    for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
      if (list.m_NeighborArray[k] >= n) return false;
  }
  return true;
}

}  // namespace

bool IsValueLayoutSound(const BlobBounds& b, const ValueArrayConstant* layout, const ValueArray* v) {
  if (!b.Contains(layout, sizeof *layout) || !b.Holds(layout->m_ValueArray, layout->m_Count)) return false;
  if (v &&
      (!b.Contains(v, sizeof *v) || !b.Holds(v->m_BoolValues, v->m_BoolCount) ||
       !b.Holds(v->m_IntValues, v->m_IntCount) || !b.Holds(v->m_FloatValues, v->m_FloatCount) ||
       !b.Holds(v->m_PositionValues, v->m_PositionCount, 16) ||
       !b.Holds(v->m_QuaternionValues, v->m_QuaternionCount, 16) || !b.Holds(v->m_ScaleValues, v->m_ScaleCount, 16)))
    return false;
  // Without values there is nothing to measure the indices against.
  if (!v) return true;
  for (uint32_t i = 0; i < layout->m_Count; ++i) {
    const ValueConstant& e = layout->m_ValueArray[i];
    // Each type indexes its own array, with triggers sharing the bools. Given 4 floats, a float
    // entry may have index 0 to 3.
    uint32_t kind = 0;
    switch (e.m_Type) {
      case kBoolType:
      case kTriggerType: kind = v->m_BoolCount; break;
      case kIntType: kind = v->m_IntCount; break;
      case kFloatType: kind = v->m_FloatCount; break;
      case kPositionType: kind = v->m_PositionCount; break;
      case kQuaternionType: kind = v->m_QuaternionCount; break;
      case kScaleType: kind = v->m_ScaleCount; break;
      default: continue;  // unset entries index nothing
    }
    if (e.m_Index >= kind) return false;
  }
  return true;
}

bool IsBlendTreeSound(const BlobBounds& b, const BlendTreeConstant* tree) {
  if (!b.Contains(tree, sizeof *tree)) return false;
  const uint32_t nodes = tree->m_NodeCount;
  if (!b.Holds(tree->m_NodeArray, nodes)) return false;
  for (uint32_t i = 0; i < nodes; ++i) {
    const OffsetPtr<BlendTreeNodeConstant>& p = tree->m_NodeArray[i];
    if (p.IsNull() || !b.Holds(p, 1)) return false;
    const BlendTreeNodeConstant& n = *p.Get();
    if (!b.Holds(n.m_Children, n.m_ChildCount)) return false;
    // A child must come after its parent, which rules out cycles and suits the single forward pass
    // of EvaluateBlendTree.
    for (uint32_t k = 0; k < n.m_ChildCount; ++k)
      if (n.m_Children[k] <= i || n.m_Children[k] >= nodes) return false;
    // The data records may be null whatever the blend type, as ComputeChildWeights then gives
    // weights of 0. One that is present must have the node's child count, which sizes the weights.
    if (!n.m_Blend1D.IsNull()) {
      if (!b.Holds(n.m_Blend1D, 1)) return false;
      const Blend1DData& d = *n.m_Blend1D.Get();
      if (d.m_ChildCount != n.m_ChildCount || !b.Holds(d.m_ChildThresholdArray, d.m_ChildCount)) return false;
    }
    if (!n.m_Blend2D.IsNull() && (!b.Holds(n.m_Blend2D, 1) || !Blend2DSound(b, *n.m_Blend2D.Get(), n.m_ChildCount)))
      return false;
    if (!n.m_BlendDirect.IsNull()) {
      if (!b.Holds(n.m_BlendDirect, 1)) return false;
      const BlendDirectData& d = *n.m_BlendDirect.Get();
      if (d.m_ChildCount != n.m_ChildCount || !b.Holds(d.m_ChildBlendEventIDArray, d.m_ChildCount)) return false;
    }
  }
  return true;
}

bool IsControllerConstantBlobSound(const void* bytes, size_t size) {
  if (!bytes || size < sizeof(ControllerConstant) || reinterpret_cast<uintptr_t>(bytes) % 16) return false;
  const BlobBounds b(bytes, size);
  const ControllerConstant& c = *static_cast<const ControllerConstant*>(bytes);
  const uint32_t machines = c.m_StateMachineCount;
  // The lambdas nest like the records and capture this machine's limits, so a destination is
  // measured against its own states and nodes.
  auto machineSound = [&](const StateMachineConstant& sm) {
    const uint32_t states = sm.m_StateCount, nodes = sm.m_EntryExitNodeCount;
    // A machine without states must have default state 0; with 4 states, 0 to 3 pass.
    if (states == 0 ? sm.m_DefaultState != 0 : sm.m_DefaultState >= states) return false;
    auto transition = [&](const TransitionConstant& t) { return TransitionSound(b, t, states, nodes); };
    auto state = [&](const StateConstant& s) {
      if (!PointersSound(b, s.m_TransitionCount, s.m_Transitions, transition)) return false;
      // A state has one entry per motion set of its machine, each -1 or an index into the state's
      // own blend trees.
      if (s.m_MotionSetTreeCount != sm.m_MotionSetCount || !b.Holds(s.m_MotionSetTreeIndex, s.m_MotionSetTreeCount))
        return false;
      for (uint32_t k = 0; k < s.m_MotionSetTreeCount; ++k) {
        const int32_t t = s.m_MotionSetTreeIndex[k];
        if (t < -1 || t >= int32_t(s.m_BlendTreeCount)) return false;
      }
      return PointersSound(b, s.m_BlendTreeCount, s.m_BlendTrees,
                           [&](const BlendTreeConstant& tree) { return IsBlendTreeSound(b, &tree); });
    };
    auto node = [&](const EntryExitNodeConstant& n) {
      return PointersSound(b, n.m_TransitionCount, n.m_Transitions, [&](const EntryExitTransitionConstant& t) {
        const bool toState = t.m_Destination < states;
        const bool toNode = t.m_Destination >= kEntryExitNodeBase && t.m_Destination - kEntryExitNodeBase < nodes;
        return (toState || toNode) && ConditionsSound(b, t.m_ConditionCount, t.m_Conditions);
      });
    };
    return PointersSound(b, states, sm.m_States, state) &&
           PointersSound(b, sm.m_AnyStateTransitionCount, sm.m_AnyStateTransitions, transition) &&
           PointersSound(b, nodes, sm.m_EntryExitNodes, node);
  };
  // Must precede the layers, which follow entries of this array to read a motion set count.
  if (!PointersSound(b, machines, c.m_StateMachineArray, machineSound)) return false;
  const bool layersSound = PointersSound(b, c.m_LayerCount, c.m_LayerArray, [&](const LayerConstant& l) {
    // A layer with this index passes without a look at its motion set; any other must name an
    // existing machine and one of its motion sets.
    if (l.m_StateMachineIndex == 0xFFFFFFFFu) return true;
    if (l.m_StateMachineIndex >= machines) return false;
    return l.m_MotionSetIndex < c.m_StateMachineArray[l.m_StateMachineIndex]->m_MotionSetCount;
  });
  if (!layersSound) return false;
  const ValueArrayConstant* layout = c.m_ValueLayout.Get();
  const ValueArray* values = c.m_DefaultValues.Get();
  if (values && !b.Holds(c.m_DefaultValues, 1)) return false;
  // Default values without a layout are rejected. Having neither passes, and so can a layout
  // without values.
  if (!layout) return values == nullptr;
  return b.Holds(c.m_ValueLayout, 1) && IsValueLayoutSound(b, layout, values);
}

}  // namespace kinevra
