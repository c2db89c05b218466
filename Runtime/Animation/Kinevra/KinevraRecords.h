/*
 * Defines plain data records linked by self-relative offsets, so a block holding a whole tree can
 * move without pointer patching. Where a count stands before an offset pointer, indexing checks
 * nothing, so the two must agree. AvatarConstant leads to the skeletons, their poses and the
 * HumanoidConstant; a skeleton node picks its joint axes by index, and a pose is indexed by the
 * same node number. AvatarOutput gathers the results: values with their mask, poses and a
 * MotionResult. A record with an offset pointer inside cannot be copied by assignment.
 */
#pragma once
// The relocatable records of the animation runtime: skeletons and poses, the humanoid
// description and muscle pose, the avatar records, the controller's mutable memory, value
// arrays and their masks, and the motion result. Fields are in declaration order, and their
// natural layout is the blob layout (16-byte alignment for float4 holders, 8 for offset
// pointers, 4 for counts).

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraMath.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

namespace kinevra {

using math::float4;

// The defaults form the identity transform, which RepeatTransformX returns for no repeats and
// ClipMotionDelta for a step without time.
struct alignas(16) TransformX {
  float4 t{0.0f, 0.0f, 0.0f, 0.0f};
  float4 q{0.0f, 0.0f, 0.0f, 1.0f};
  float4 s{1.0f, 1.0f, 1.0f, 1.0f};
};

struct SkeletonNode {
  int32_t m_Parent = -1;
  // Index into SkeletonConstant::m_AxesArray. With -1, or an index at or past m_AxesCount,
  // NodeAxes returns null and the muscle code falls back to raw half-angle tangents.
  int32_t m_AxesIndex = -1;
};

// Describes one joint's frame and limits. The local rotation is pre ⊗ r ⊗ conj(post), where r is
// built from the muscle values, so both quaternions are expected at unit length.
struct alignas(16) SkeletonAxes {
  float4 m_PreRotation{0.0f, 0.0f, 0.0f, 1.0f};
  float4 m_PostRotation{0.0f, 0.0f, 0.0f, 1.0f};
  // Only the sign of each component counts: a negative one flips that axis's half-angle tangent.
  // Rotation mode 3 ignores it.
  float4 m_AxisSign{1.0f, 1.0f, 1.0f, 1.0f};
  // Limits in radians, per axis. A muscle value of 0.5 with a maximum of 0.8 gives 0.4. The zero
  // defaults freeze the joint in both directions.
  float4 m_AngleMin{0.0f, 0.0f, 0.0f, 0.0f};
  float4 m_AngleMax{0.0f, 0.0f, 0.0f, 0.0f};
  float m_AxisLength = 0.0f;
  // 1 builds swing ⊗ twist, 2 twist ⊗ swing, 3 Euler angles as z ⊗ y ⊗ x; other values put the
  // three tangents into one quaternion.
  int32_t m_RotationMode = 0;
};

struct SkeletonConstant {
  uint32_t m_NodeCount = 0;
  OffsetPtr<SkeletonNode> m_Nodes;
  uint32_t m_NodeIdCount = 0;
  OffsetPtr<uint32_t> m_NodeIds;
  uint32_t m_AxesCount = 0;
  OffsetPtr<SkeletonAxes> m_AxesArray;
};

// Element i belongs to skeleton node i, so a pose used with a skeleton needs a transform for each
// node index passed to the muscle functions.
struct SkeletonPose {
  uint32_t m_Count = 0;
  OffsetPtr<TransformX> m_X;
};

/// 4x4 column-major; element (r, c) at 4c + r.
struct alignas(16) Matrix44 {
  // Without a default initialiser, a plain local holds indeterminate values, while T{} as used by
  // ConstructArray gives all zeros, not the identity.
  float m[16];
};

struct MatrixPose {
  uint32_t m_Count = 0;
  OffsetPtr<Matrix44> m_X;
};

// These counts size arrays embedded in the records below, so changing one shifts the fields behind
// it and breaks blobs already written with the old layout.
constexpr int kHumanBoneCount = 24;
constexpr int kMuscleCount = 52;
constexpr int kFingerValueCount = 20;
constexpr int kTranslationDoFCount = 7;
constexpr int kGoalCount = 4;

struct HumanoidConstant {
  TransformX m_ReferenceBodyX;
  OffsetPtr<SkeletonConstant> m_HumanSkeleton;
  OffsetPtr<SkeletonPose> m_ReferencePose;
  OffsetPtr<int32_t> m_LeftFingerBones;   // 15 node indices
  OffsetPtr<int32_t> m_RightFingerBones;  // 15 node indices
  // T{} fills this with 0, which is a valid node index rather than a marker for an absent node, so
  // the entries need real values before use.
  int32_t m_BoneToNode[kHumanBoneCount];
  float m_BoneMass[kHumanBoneCount];
  float m_HumanScale = 1.0f;
  float m_UpperArmTwistShare = 0.5f;
  float m_LowerArmTwistShare = 0.5f;
  float m_UpperLegTwistShare = 0.5f;
  float m_LowerLegTwistShare = 0.5f;
  float m_ArmStretchLimit = 0.05f;
  float m_LegStretchLimit = 0.05f;
  float m_FootLateralOffset = 0.0f;
  uint8_t m_LeftFingersPresent = 0;
  uint8_t m_RightFingersPresent = 0;
  uint8_t m_TranslationDoFEnabled = 0;
};

struct alignas(16) LimbGoal {
  TransformX m_GoalX;
  float m_PositionWeight = 0.0f;
  float m_RotationWeight = 0.0f;
  float4 m_HintPosition{0.0f, 0.0f, 0.0f, 0.0f};
  float m_HintWeight = 0.0f;
};

struct alignas(16) FingerPose {
  TransformX m_HandX;
  float m_FingerValues[kFingerValueCount];
};

struct alignas(16) MusclePose {
  TransformX m_BodyX;
  float4 m_LookAtTarget;
  float4 m_LookAtWeights;
  LimbGoal m_Goals[kGoalCount];
  FingerPose m_LeftFingers;
  FingerPose m_RightFingers;
  float m_MuscleValues[kMuscleCount];
  float4 m_TranslationDoF[kTranslationDoFCount];
};

struct alignas(16) AvatarConstant {
  OffsetPtr<SkeletonConstant> m_AvatarSkeleton;
  OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
  OffsetPtr<SkeletonPose> m_DefaultPose;
  uint32_t m_SkeletonNameIDCount = 0;
  OffsetPtr<uint32_t> m_SkeletonNameIDArray;
  OffsetPtr<HumanoidConstant> m_Human;
  uint32_t m_HumanSkeletonIndexCount = 0;
  OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
  uint32_t m_HumanSkeletonReverseIndexCount = 0;
  OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
  int32_t m_RootMotionBoneIndex = -1;
  TransformX m_RootMotionBoneX;
  OffsetPtr<SkeletonConstant> m_RootMotionSkeleton;
  OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
  uint32_t m_RootMotionSkeletonIndexCount = 0;
  OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;
};

struct AvatarInput {
  float m_DeltaTime = 0.0f;
  int32_t m_TargetIndex = -1;
  float m_TargetTime = 1.0f;
  float m_PivotScale = 1.0f;
  uint8_t m_StabilizeFeet = 0;
  uint8_t m_SinglePose = 0;
  uint8_t m_LinearVelocityBlending = 0;
  uint8_t m_FootIK = 0;
};

struct alignas(16) AvatarMemory {
  TransformX m_AvatarX;
  TransformX m_LeftFootX;
  TransformX m_RightFootX;
  float4 m_Pivot{0.0f, 0.0f, 0.0f, 0.0f};
  float m_PivotWeight = 0.5f;
  uint8_t m_FirstEval = 1;
  uint8_t m_SkeletonPoseOutputReady = 0;
};

struct alignas(16) AvatarWorkspace {
  OffsetPtr<SkeletonPose> m_BodySkeletonPoseWs;
  OffsetPtr<SkeletonPose> m_BodySkeletonPoseWsA;
  OffsetPtr<SkeletonPose> m_BodySkeletonPoseWsB;
  TransformX m_AvatarX;
  uint8_t m_IKOnFeet = 1;  // first IK pass
  uint8_t m_IKWanted = 0;
  uint8_t m_WriteWanted = 0;
};

struct ValueConstant {
  uint32_t m_ID = 0;
  uint32_t m_TypeID = 0;  // reserved
  // 10 is kLastType, so an entry left at its defaults names none of the value kinds.
  uint32_t m_Type = 10;
  uint32_t m_Index = 0;
};

// The numbers are stored in records as plain integers and have gaps at 2 and 5, so existing
// entries must keep their values. Triggers have a type here but no array of their own in
// ValueArrayOf.
enum ValueType : uint32_t {
  kFloatType = 1,
  kIntType = 3,
  kBoolType = 4,
  kPositionType = 6,
  kQuaternionType = 7,
  kScaleType = 8,
  kTriggerType = 9,
  kLastType = 10,
};

struct ValueArrayConstant {
  uint32_t m_Count = 0;
  OffsetPtr<ValueConstant> m_ValueArray;
};

/// Six kinds of values, each a count and an array: bools, ints, floats, positions, quaternions,
/// scales. The same shape with one-byte flags is the mask and with floats the weight sums.
template <class B, class I, class F, class V>
struct ValueArrayOf {
  // Four bytes of padding follow each count to align the 8-byte offset. A kind therefore takes 16
  // bytes and the record 96, whatever the element types.
  uint32_t m_BoolCount = 0;
  OffsetPtr<B> m_BoolValues;
  uint32_t m_IntCount = 0;
  OffsetPtr<I> m_IntValues;
  uint32_t m_FloatCount = 0;
  OffsetPtr<F> m_FloatValues;
  uint32_t m_PositionCount = 0;
  OffsetPtr<V> m_PositionValues;
  uint32_t m_QuaternionCount = 0;
  OffsetPtr<V> m_QuaternionValues;
  uint32_t m_ScaleCount = 0;
  OffsetPtr<V> m_ScaleValues;
};
using ValueArray = ValueArrayOf<uint8_t, int32_t, float, float4>;
using ValueArrayMask = ValueArrayOf<uint8_t, uint8_t, uint8_t, uint8_t>;
using ValueArrayWeights = ValueArrayOf<float, float, float, float>;

// EvaluateGenericRootMotion fills the velocities, the time step and the m_MotionX, start and stop
// transforms; it leaves the other fields alone.
struct alignas(16) MotionResult {
  float m_DeltaTime = 0.0f;
  float4 m_Velocity{0.0f, 0.0f, 0.0f, 0.0f};
  // A rotation vector per unit of time: its direction is the axis and its length the angle in
  // radians divided by m_DeltaTime.
  float4 m_AngularVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  TransformX m_PrevMotionX;
  TransformX m_MotionX;
  TransformX m_MotionStartX;
  TransformX m_MotionStopX;
  TransformX m_PrevRootX;
  TransformX m_LeftFootX;
  TransformX m_RightFootX;
  TransformX m_TargetX;
  float m_GravityWeight = 0.0f;
  float m_PlanarMotionFactor = 0.0f;
  float m_LeftFootSpeedT = 0.0f;
  float m_LeftFootSpeedQ = 0.0f;
  float m_RightFootSpeedT = 0.0f;
  float m_RightFootSpeedQ = 0.0f;
};

struct alignas(8) AvatarOutput {
  OffsetPtr<ValueArray> m_DynamicValuesOutput;
  OffsetPtr<ValueArrayMask> m_DynamicValuesMask;
  OffsetPtr<SkeletonPose> m_SkeletonPoseOutput;
  OffsetPtr<MatrixPose> m_MatrixPoseOutput;
  OffsetPtr<MotionResult> m_MotionOutput;
  OffsetPtr<MusclePose> m_HumanPoseBaseOutput;
  OffsetPtr<MusclePose> m_HumanPoseOutput;
};

/// 96 bytes; initial values as a new controller's state machines start.
struct StateMachineMemory {
  uint32_t m_MotionSetCount = 0;
  OffsetPtr<float> m_MotionSetAutoWeightArray;
  int32_t m_CurrentStateIndex = 0;
  int32_t m_NextStateIndex = 0;
  int32_t m_ExitStateIndex = 0;
  int32_t m_TransitionIndex = -1;
  int32_t m_TransitionSourceStateIndex = -1;  // -1 = any state
  int32_t m_TransitionType = 1;
  float m_CurrentStatePreviousTime = 0.0f;
  float m_NextStatePreviousTime = 0.0f;
  float m_CurrentStateDuration = 0.0f;
  float m_NextStateDuration = 0.0f;
  float m_ExitStateDuration = 0.0f;
  float m_CurrentStateSpeedModifier = 0.0f;
  float m_NextStateSpeedModifier = 0.0f;
  float m_ExitStateSpeedModifier = 0.0f;
  float m_TransitionStartTime = 0.0f;
  float m_TransitionTime = 0.0f;
  float m_TransitionDuration = 0.0f;
  float m_TransitionOffset = 0.0f;
  uint8_t m_InInterruptedTransition = 0;
  uint8_t m_InTransition = 0;
  uint8_t m_InDynamicTransition = 0;
  uint8_t m_ActiveGotoState = 0;
  // The five flags end at byte 93 and three bytes of tail padding complete the 96, so a sixth flag
  // here would not change the size.
  uint8_t m_FixedTransition = 0;
};

struct ControllerMemory {
  uint32_t m_StateMachineCount = 0;
  // An array of offset pointers, each measured from its own slot. Moving a single slot's bytes
  // would make it point elsewhere; reassign it through Set instead.
  OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
  uint32_t m_LayerCount = 0;
  OffsetPtr<float> m_LayerWeights;
  OffsetPtr<ValueArray> m_Values;
  uint32_t m_FirstEval = 1;
  uint8_t m_InPlayback = 0;
};

}  // namespace kinevra
