#include "Runtime/Animation/Kinevra/BlobCheck.h"

#include <initializer_list>

namespace kinevra {

bool IsSkeletonSound(const BlobBounds& b, const SkeletonConstant* s) {
  if (!b.Contains(s, sizeof *s)) return false;
  const uint32_t n = s->m_NodeCount;
  if (!b.Holds(s->m_Nodes, n) || !b.Holds(s->m_NodeIds, s->m_NodeIdCount) || !b.Holds(s->m_AxesArray, s->m_AxesCount))
    return false;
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
  return b.Contains(p, sizeof *p) && p->m_Count == nodeCount && b.Holds(p->m_X, p->m_Count, 16);
}

bool IsHumanoidSound(const BlobBounds& b, const HumanoidConstant* h) {
  if (!b.Contains(h, sizeof *h)) return false;
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  if (!s || !b.Holds(h->m_HumanSkeleton, 1) || !IsSkeletonSound(b, s)) return false;
  const int32_t n = int32_t(s->m_NodeCount);
  if (!h->m_ReferencePose.IsNull() &&
      (!b.Holds(h->m_ReferencePose, 1) || !IsSkeletonPoseSound(b, h->m_ReferencePose.Get(), s->m_NodeCount)))
    return false;
  for (const OffsetPtr<int32_t>* fingers : {&h->m_LeftFingerBones, &h->m_RightFingerBones}) {
    if (fingers->IsNull()) continue;
    if (!b.Holds(*fingers, 15)) return false;
    for (int k = 0; k < 15; ++k)
      if ((*fingers)[size_t(k)] < -1 || (*fingers)[size_t(k)] >= n) return false;
  }
  for (int32_t node : h->m_BoneToNode)
    if (node < -1 || node >= n) return false;
  return true;
}

bool IsAvatarConstantBlobSound(const void* bytes, size_t size) {
  if (!bytes || size < sizeof(AvatarConstant) || reinterpret_cast<uintptr_t>(bytes) % 16) return false;
  const BlobBounds b(bytes, size);
  const AvatarConstant& c = *static_cast<const AvatarConstant*>(bytes);
  const SkeletonConstant* s = c.m_AvatarSkeleton.Get();
  if (s && (!b.Holds(c.m_AvatarSkeleton, 1) || !IsSkeletonSound(b, s))) return false;
  const uint32_t nodes = s ? s->m_NodeCount : 0;
  for (const OffsetPtr<SkeletonPose>* pose : {&c.m_AvatarSkeletonPose, &c.m_DefaultPose})
    if (!pose->IsNull() && (!b.Holds(*pose, 1) || !IsSkeletonPoseSound(b, pose->Get(), nodes))) return false;
  if (!b.Holds(c.m_SkeletonNameIDArray, c.m_SkeletonNameIDCount)) return false;
  const HumanoidConstant* h = c.m_Human.Get();
  if (h && (!b.Holds(c.m_Human, 1) || !IsHumanoidSound(b, h))) return false;
  const uint32_t humanNodes = h ? h->m_HumanSkeleton->m_NodeCount : 0;
  auto mapSound = [&](uint32_t count, const OffsetPtr<int32_t>& map, uint32_t expected, uint32_t targets) {
    if (count != 0 && count != expected) return false;
    if (!b.Holds(map, count)) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (map[i] < -1 || map[i] >= int32_t(targets)) return false;
    return true;
  };
  if (!mapSound(c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray, humanNodes, nodes)) return false;
  if (!mapSound(c.m_HumanSkeletonReverseIndexCount, c.m_HumanSkeletonReverseIndexArray, nodes, humanNodes))
    return false;
  const SkeletonConstant* rm = c.m_RootMotionSkeleton.Get();
  if (rm && (!b.Holds(c.m_RootMotionSkeleton, 1) || !IsSkeletonSound(b, rm))) return false;
  const uint32_t rmNodes = rm ? rm->m_NodeCount : 0;
  if (!c.m_RootMotionSkeletonPose.IsNull() &&
      (!b.Holds(c.m_RootMotionSkeletonPose, 1) || !IsSkeletonPoseSound(b, c.m_RootMotionSkeletonPose.Get(), rmNodes)))
    return false;
  if (!mapSound(c.m_RootMotionSkeletonIndexCount, c.m_RootMotionSkeletonIndexArray, rmNodes, nodes)) return false;
  return c.m_RootMotionBoneIndex >= -1 && c.m_RootMotionBoneIndex < int32_t(nodes ? nodes : 1);
}

}  // namespace kinevra
