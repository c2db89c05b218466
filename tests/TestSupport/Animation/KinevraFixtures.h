#pragma once
// Builds the animation runtime's constant blobs from compact descriptions: skeletons, poses,
// avatar and humanoid constants, clip constants with streamed, sampled and constant curves,
// and blend trees. Records are laid out into one block of stable storage and then moved to a
// block of exactly their size at another 16-aligned address, so every offset pointer used by a
// test has survived a relocation.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Kinevra/BlendTree.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/ControllerRecords.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra::fixtures {

/// One relocated blob; the root record is at offset 0.
class Blob {
 public:
  Blob() = default;
  explicit Blob(const std::vector<uint8_t>& bytes);
  template <class T>
  T* Root() const {
    return reinterpret_cast<T*>(m_Data);
  }
  const uint8_t* Data() const { return m_Data; }
  size_t Size() const { return m_Size; }

 private:
  std::unique_ptr<uint8_t[]> m_Storage;
  uint8_t* m_Data = nullptr;
  size_t m_Size = 0;
};

/// Lays records out front to back in a fixed block; addresses stay valid while building.
class BlobBuilder {
 public:
  explicit BlobBuilder(size_t capacity = 1 << 20);
  template <class T>
  T* New(size_t count = 1, size_t alignment = alignof(T)) {
    T* p = static_cast<T*>(Reserve(sizeof(T) * count, alignment));
    for (size_t i = 0; i < count; ++i) new (p + i) T{};
    return p;
  }
  template <class T>
  T* Array(const std::vector<T>& items, size_t alignment = alignof(T)) {
    if (items.empty()) return nullptr;
    T* p = New<T>(items.size(), alignment);
    for (size_t i = 0; i < items.size(); ++i) p[i] = items[i];
    return p;
  }
  /// The bytes written so far, for relocation.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_Base, m_Base + m_Used); }
  Blob Finish() const { return Blob(Bytes()); }

 private:
  void* Reserve(size_t size, size_t alignment);
  std::unique_ptr<uint8_t[]> m_Storage;
  uint8_t* m_Base;
  size_t m_Capacity;
  size_t m_Used = 0;
};

struct SkeletonDesc {
  std::vector<int32_t> parents;
  std::vector<uint32_t> ids;  // empty: the node index
};

SkeletonConstant* WriteSkeleton(BlobBuilder& b, const SkeletonDesc& d);
/// Identity transforms, or the given ones.
SkeletonPose* WritePose(BlobBuilder& b, uint32_t count, const std::vector<TransformX>& transforms = {});

/// A 3-node rig: root, hips (child of root), spine (child of hips); ids 10, 20, 30.
SkeletonDesc ThreeNodeRig();
/// The human skeleton of a 24-bone humanoid: node 0 the root, node 1 + b human bone b; ids 100 + node.
SkeletonDesc HumanoidSkeleton();
/// An avatar skeleton: a scene root (id 1) holding the humanoid skeleton's nodes.
SkeletonDesc HumanoidAvatarSkeleton();

/// A humanoid constant over the 24-bone skeleton (every bone present).
HumanoidConstant* WriteHumanoid(BlobBuilder& b);

/// A rigged humanoid: a standing reference pose about one unit tall, joint axes with limits,
/// signs and pre- and post-rotations on every bone, and optionally some bones left out (their
/// nodes stay in the skeleton, unmapped) and three-phalanx fingers on both hands.
struct HumanoidDesc {
  bool chest = true;
  bool neck = true;
  bool shoulders = true;
  bool fingers = false;
  int32_t rotationMode = 0;
};
HumanoidConstant* WriteHumanoid(BlobBuilder& b, const HumanoidDesc& d);

struct AvatarDesc {
  SkeletonDesc skeleton;
  bool human = false;
  int32_t rootMotionNode = -1;
  bool riggedHuman = false;  // with human: the rigged humanoid of WriteHumanoid(b, HumanoidDesc)
};
/// An avatar constant with its skeleton, poses and (optionally) a humanoid whose node ids are
/// matched against the avatar skeleton.
AvatarConstant* WriteAvatar(BlobBuilder& b, const AvatarDesc& d);

/// A humanoid rig whose bones are scene transforms below an animator: each present human bone
/// with its parent (another bone listed before it, or the rig's root), its local offset in the
/// reference pose (every reference rotation is the identity), its mass and its node id (the
/// path hash of its transform below the animator). Every joint has plain axes: no pre- or
/// post-rotation, positive signs, mode 0 and limits of -`limit` to `limit` about each axis, so
/// a muscle value u turns its axis by u x `limit`.
struct HumanBoneDesc {
  int32_t bone;        // index in the human bone table
  int32_t parentBone;  // -1: the rig's root
  float offset[3];
  float mass;
  uint32_t id;
};
struct HumanRigDesc {
  uint32_t rootId = 0;
  std::vector<HumanBoneDesc> bones;
  float limit = 1.5707964f;
};
/// A figure of boxes standing on its hips at the animator's origin, y up, its left at -x, with
/// the 15 bones a humanoid needs, each transform named after its bone below its parent's
/// ("Hips/Spine/RightUpperArm"): from the hips the spine 0.2 up and the head 0.6 above it; the
/// upper legs at (-0.25, -0.1) and (0.25, -0.1), the knees and then the ankles 0.6 below; the
/// upper arms at (-0.3, 0.45) and (0.3, 0.45) from the spine, straight out sideways, the elbows
/// and then the wrists 0.4 further out. All of its mass is in the hips, and the upper legs and
/// the spine average to the hips joint, so its centre of mass is the hips joint whatever the
/// limbs do. Limits of a quarter turn: a muscle value of 1 turns its joint by 90 degrees.
HumanRigDesc BoxFigureRig();
/// The transform path below the animator of the rig's bone `index` (in the rig's order).
std::string RigBonePath(const HumanRigDesc& d, size_t index);

/// An avatar constant whose skeleton is the rig's (node 0 its root, then the bones in order),
/// with a humanoid of the same nodes and ids; the avatar's poses are the reference pose.
AvatarConstant* WriteRigAvatar(BlobBuilder& b, const HumanRigDesc& d);

struct StreamedKey {
  int32_t curve;
  float a, b, c, d;
};
struct StreamedFrame {
  float time;
  std::vector<StreamedKey> keys;
};
struct ClipDesc {
  uint32_t streamedCurves = 0;
  std::vector<StreamedFrame> frames;  // a terminating frame at +infinity is appended
  uint32_t sampledCurves = 0;
  float sampleRate = 30.0f;
  float beginTime = 0.0f;
  std::vector<float> sampled;  // rows of sampledCurves values
  std::vector<float> constants;
  std::vector<ValueDelta> deltas;                 // empty: none
  std::vector<float> references;                  // empty: none
  std::vector<std::pair<int, int32_t>> curveIds;  // (fixed id, curve index)
  float startTime = 0.0f, stopTime = 1.0f;
  bool looping = false;
  bool seamlessLoop = false;
  bool noCurveData = false;
};
/// The frame stream of `frames` and its terminating frame.
std::vector<uint8_t> EncodeStream(const std::vector<StreamedFrame>& frames, bool terminate = true);
ClipConstant* WriteClip(BlobBuilder& b, const ClipDesc& d);

struct BlendNodeDesc {
  uint32_t type = kBlend1D;
  uint32_t paramX = 0, paramY = 0;
  std::vector<uint32_t> children;
  std::vector<float> thresholds;    // 1D
  std::vector<float2> positions;    // 2D
  std::vector<uint32_t> directIds;  // direct
  bool normalize = false;           // direct
  uint32_t clip = kNoClip;
  float durationScale = 1.0f;
};
/// Writes the tree; 2D nodes get magnitudes, pair vectors and scales, and all-pairs neighbour lists.
BlendTreeConstant* WriteBlendTree(BlobBuilder& b, const std::vector<BlendNodeDesc>& nodes);

struct ParameterDesc {
  uint32_t id;
  uint32_t type = kFloatType;  // float, int, bool or trigger
  float value = 0.0f;          // the default (ints and bools converted)
};
struct ConditionDesc {
  uint32_t mode, parameter;
  float threshold = 0.0f;
};
struct TransitionDesc {
  uint32_t destination;
  float duration = 0.25f;
  float exitTime = 0.0f;
  bool usesExitTime = false;
  std::vector<ConditionDesc> conditions;
  float offset = 0.0f;
  bool fixedDuration = false;
  bool allowSelf = false;
  uint32_t interruptionSource = 0;
  bool orderedInterruption = false;
};
/// An entry or exit node of a sub-state machine: destination 30000 + its index.
struct EntryExitNodeDesc {
  bool isEntry = true;
  uint32_t stateMachineHash = 0;
  std::vector<std::pair<uint32_t, std::vector<ConditionDesc>>> transitions;  // (destination, conditions)
};
struct StateDesc {
  uint32_t nameHash = 0;
  float speed = 1.0f;
  std::vector<std::vector<BlendNodeDesc>> blendTrees;  // motion set k plays tree k (none: -1)
  std::vector<TransitionDesc> transitions;
};
struct StateMachineDesc {
  uint32_t defaultState = 0;
  uint32_t motionSetCount = 1;
  std::vector<StateDesc> states;
  std::vector<TransitionDesc> anyStateTransitions;
  std::vector<EntryExitNodeDesc> entryExitNodes;
};
struct LayerDesc {
  uint32_t stateMachine = 0;
  uint32_t motionSet = 0;
  uint32_t blendingMode = 0;
  float weight = 1.0f;
  bool ikPass = false;
  bool affectsTiming = false;
};
struct ControllerDesc {
  std::vector<ParameterDesc> parameters;
  std::vector<LayerDesc> layers;
  std::vector<StateMachineDesc> stateMachines;
};
/// Writes the controller with its parameter layout (entry i of each kind at index i of that kind)
/// and default values; every layer has the full body mask.
ControllerConstant* WriteController(BlobBuilder& b, const ControllerDesc& d);

/// A parameter layout of float parameters with the given ids and their values.
struct Parameters {
  explicit Parameters(const std::vector<std::pair<uint32_t, float>>& values);
  ~Parameters();
  Parameters(const Parameters&) = delete;
  Parameters& operator=(const Parameters&) = delete;
  ValueArrayConstant* layout;
  ValueArray* values;
};

}  // namespace kinevra::fixtures
