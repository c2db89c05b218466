/*
 * Writes the human skeleton's pose into the avatar's own nodes. FinishAvatarPose copies the pose
 * to a second workspace pose, spreads limb twist there, then scatters it through the
 * human-to-avatar index map into transforms or matrices. A third workspace pose is scratch for
 * global rotations. Poses are converted between local and global in place, so the order of the
 * steps matters.
 */
#include "Runtime/Animation/Kinevra/AvatarOutputPose.h"

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/HumanRetarget.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/MuscleRotation.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"

namespace kinevra {

using namespace math;
using namespace human;

// Scales the x muscle of the parent bone and lets the child absorb the difference: with factor
// 0.25, an x of 0.8 becomes 0.2. A bone without a node (negative index) leaves the pose untouched.
void DistributeTwist(const HumanoidConstant* h, SkeletonPose* local, SkeletonPose* scratch, int32_t parentBone,
                     int32_t childBone, float factor) {
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  const int32_t v = h->m_BoneToNode[parentBone], c = h->m_BoneToNode[childBone];
  if (v < 0 || c < 0) return;
  const int32_t parent = s->m_Nodes[size_t(v)].m_Parent;
  // Identity above v makes the path's results relative to v's parent, so no higher node has to be
  // evaluated.
  if (parent >= 0) scratch->m_X[size_t(parent)].q = QuatIdentity();
  SkeletonPoseComputeGlobalRotationPath(s, local, scratch, c, v);
  const float4 old = local->m_X[size_t(v)].q;
  const float4 wanted = scratch->m_X[size_t(c)].q;
  float4 m = RotationToMuscles(s, local, v);
  m.x *= factor;
  MusclesToRotation(s, local, m, v);
  KeepTwistAxis(s, old, local->m_X[size_t(v)].q, v);
  // The child keeps its rotation relative to the parent's parent.
  SkeletonPoseComputeGlobalRotationPath(s, local, scratch, c, v);
  // The saved rotation replaces the recomputed one before the conversion to local; without this
  // the child would turn along with the parent.
  scratch->m_X[size_t(c)].q = wanted;
  SkeletonPoseComputeLocalRotationPath(s, scratch, local, c, c);
}

void DistributeLimbTwists(const HumanoidConstant* h, SkeletonPose* local, SkeletonPose* scratch) {
  struct Pair {
    Bone parent, child;
    float HumanoidConstant::*share;
  };
  // Outer joints come first. The lower arm passes twist to the hand before it receives any from
  // the upper arm, so upper-arm twist does not travel on to the hand in the same call.
  static constexpr Pair kPairs[] = {
      {kLeftLowerArm, kLeftHand, &HumanoidConstant::m_LowerArmTwistShare},
      {kLeftUpperArm, kLeftLowerArm, &HumanoidConstant::m_UpperArmTwistShare},
      {kRightLowerArm, kRightHand, &HumanoidConstant::m_LowerArmTwistShare},
      {kRightUpperArm, kRightLowerArm, &HumanoidConstant::m_UpperArmTwistShare},
      {kLeftLowerLeg, kLeftFoot, &HumanoidConstant::m_LowerLegTwistShare},
      {kLeftUpperLeg, kLeftLowerLeg, &HumanoidConstant::m_UpperLegTwistShare},
      {kRightLowerLeg, kRightFoot, &HumanoidConstant::m_LowerLegTwistShare},
      {kRightUpperLeg, kRightLowerLeg, &HumanoidConstant::m_UpperLegTwistShare},
  };
  for (const Pair& pair : kPairs) DistributeTwist(h, local, scratch, pair.parent, pair.child, h->*pair.share);
}

TransformX DecomposeMatrix(const Matrix44& m) {
  const float4 c0{m.m[0], m.m[1], m.m[2], 0.0f}, c1{m.m[4], m.m[5], m.m[6], 0.0f}, c2{m.m[8], m.m[9], m.m[10], 0.0f};
  TransformX x;
  x.t = F4(m.m[12], m.m[13], m.m[14], 0.0f);
  const float lx = Length3(c0);
  const float4 orth = c1 - c0 * Dot3(c0, c1);
  const float ly = Length3(orth);
  float4 X{1, 0, 0, 0}, Y{0, 1, 0, 0};
  // When either length is too small, the axes stay identity and the scale below is simply the
  // matrix diagonal.
  if (lx > 1e-6f && ly > 1e-6f) {
    X = c0 * (1.0f / lx);
    Y = orth * (1.0f / ly);
  }
  const float4 Z = Cross3(X, Y);
  x.q = FrameToQuaternion(X, Y, Z);
  // Z comes from the cross product, so a mirrored matrix keeps a proper rotation and shows up as a
  // negative z scale.
  x.s = F4(Dot3(X, c0), Dot3(Y, c1), Dot3(Z, c2), 1.0f);
  return x;
}

void FinishAvatarPose(const AvatarConstant* constant, const AvatarInput*, AvatarOutput* output,
                      const AvatarMemory* memory, AvatarWorkspace* workspace) {
  if (!IsHumanoid(constant)) return;
  const HumanoidConstant* h = constant->m_Human.Get();
  const SkeletonConstant* humanSkeleton = h->m_HumanSkeleton.Get();
  const SkeletonConstant* avatarSkeleton = constant->m_AvatarSkeleton.Get();
  SkeletonPose* ik = workspace->m_BodySkeletonPoseWs.Get();
  SkeletonPose* H = workspace->m_BodySkeletonPoseWsA.Get();
  SkeletonPose* scratch = workspace->m_BodySkeletonPoseWsB.Get();
  const int32_t* map = constant->m_HumanSkeletonIndexArray.Get();
  const uint32_t count = constant->m_HumanSkeletonIndexCount;
  // Node 1 is addressed directly below, hence the minimum of two human nodes.
  if (!ik || !H || !scratch || !avatarSkeleton || !map || count == 0 || humanSkeleton->m_NodeCount < 2) return;
  CopySkeletonPose(ik, H);
  DistributeLimbTwists(h, H, scratch);
  const int32_t r = map[0];
  if (r < 0 || uint32_t(r) >= avatarSkeleton->m_NodeCount) return;
  if (SkeletonPose* A = output->m_SkeletonPoseOutput.Get()) {
    // Starting from the avatar's stored pose gives nodes that no human node maps to a defined
    // value.
    CopySkeletonPose(constant->m_AvatarSkeletonPose.Get(), A);
    A->m_X[0] = memory->m_AvatarX;
    SkeletonPoseComputeGlobalPath(humanSkeleton, H, H, 1, 1);
    SkeletonPoseComputeGlobalPath(avatarSkeleton, A, A, r, 0);
    // The root temporarily holds the global transform of its avatar node, so that node 1 can be
    // made local to it and keep its global placement.
    H->m_X[0] = A->m_X[size_t(r)];
    SkeletonPoseComputeLocalPath(avatarSkeleton, A, A, r, 0);
    SkeletonPoseComputeLocalPath(humanSkeleton, H, H, 1, 1);
    // The scatter writes local transforms, so the root must hold the node's local value again by
    // then.
    H->m_X[0] = A->m_X[size_t(r)];
    ScatterSkeletonPose(H, A, count, map);
  } else if (MatrixPose* M = output->m_MatrixPoseOutput.Get()) {
    SkeletonPoseToMatrices(constant->m_AvatarSkeletonPose.Get(), M);
    M->m_X[0] = TransformToMatrix(memory->m_AvatarX);
    SkeletonPoseComputeGlobalPath(humanSkeleton, H, H, 1, 1);
    MatrixPoseComputeGlobalPath(avatarSkeleton, M, M, r, 0);
    H->m_X[0] = DecomposeMatrix(M->m_X[size_t(r)]);
    MatrixPoseComputeLocalPath(avatarSkeleton, M, M, r, 0);
    SkeletonPoseComputeLocalPath(humanSkeleton, H, H, 1, 1);
    // Same exchange as in the transform branch: global while node 1 is converted, local for the
    // scatter.
    H->m_X[0] = DecomposeMatrix(M->m_X[size_t(r)]);
    ScatterSkeletonPoseMatrices(H, M, count, map);
  }
}

}  // namespace kinevra
