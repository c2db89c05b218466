#pragma once
// The animator's side of binding: the union of its clips' animated properties as one sorted
// binding set with per-clip curve index tables and the value-array layout
// (CreateAnimationSetBindings), that set bound to the transforms and components below an
// animator (CreateAnimatorGenericBindings), default values, destroy notifications that keep the
// records safe when targets go, and the per-frame writers of evaluated values. Records come from
// and go back to the allocator the animator passes. Main thread only.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Objects/AnimationBinding.h"

class Object;
class Transform;
namespace kinevra {
struct AvatarConstant;
struct ClipConstant;
namespace memory {
class Allocator;
}
}  // namespace kinevra

/// Transform attributes of a transform binding (class 4).
enum AnimatorTransformAttribute : uint32_t {
  kAnimatorPosition = 1,
  kAnimatorRotation = 2,
  kAnimatorScale = 3,
  kAnimatorEuler = 4,
};

/// A clip as the animator hands it in: its compiled curves (null when it has none), its
/// bindings in curve order and whether it carries root motion.
struct AnimatorClipInput {
  const kinevra::ClipConstant* compiled = nullptr;
  const GenericBinding* bindings = nullptr;
  uint32_t bindingCount = 0;
  bool hasRootMotion = false;
};

/// One clip's index tables: for each binding of the set (per kind, in set order) the index of
/// the binding's first curve in the clip, -1 when the clip does not animate it.
struct AnimationSetClip {
  int16_t* positions = nullptr;
  int16_t* rotations = nullptr;
  int16_t* eulers = nullptr;
  uint8_t* eulerOrders = nullptr;
  int16_t* scales = nullptr;
  int16_t* floats = nullptr;
  int16_t* objectReferences = nullptr;
  /// Curves the clip's evaluation buffer holds.
  uint32_t curveBufferSize = 0;
  bool exists = false;
};

struct AnimationSet {
  uint32_t clipCount = 0;
  AnimationSetClip* clips = nullptr;
  bool hasRootMotion = false;
  uint32_t positionCount = 0;
  uint32_t rotationCount = 0;
  uint32_t scaleCount = 0;
  kinevra::ValueArrayConstant* valueConstant = nullptr;
};

struct AnimatorTransformBinding {
  uint32_t path;
  uint32_t attribute;
};

struct AnimationSetBindings {
  uint32_t floatCount = 0;
  GenericBinding* floats = nullptr;
  uint32_t objectReferenceCount = 0;
  GenericBinding* objectReferences = nullptr;
  /// Transform bindings that vary in some clip; they come first.
  uint32_t animatedTransformCount = 0;
  uint32_t transformCount = 0;
  AnimatorTransformBinding* transforms = nullptr;
  /// For each constant transform binding in order, its curve values.
  uint32_t constantValueCount = 0;
  float* constantValues = nullptr;
  AnimationSet* set = nullptr;
};

AnimationSetBindings* CreateAnimationSetBindings(const AnimatorClipInput* clips, uint32_t clipCount,
                                                 kinevra::memory::Allocator& alloc);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, kinevra::memory::Allocator& alloc);

/// A transform below the animator with its path hash (CRC-32 of "a/b/c"; 0 for the root).
struct BoundTransform {
  uint32_t pathHash;
  Transform* transform;
  int32_t skeletonIndex;
};

/// One written transform value: its attribute (1-4), its target (null: only the index advances).
struct AnimatorTransformEntry {
  uint32_t bindType;
  uint32_t pathHash;
  Transform* target;
  int32_t valueIndex;
  int32_t reserved[3];
};
static_assert(sizeof(AnimatorTransformEntry) == 32);

struct AnimatorGenericBindings {
  uint32_t transformBoundCount = 0;
  AnimatorTransformEntry* transforms = nullptr;
  uint32_t floatCount = 0;
  BoundCurve* floats = nullptr;
  uint32_t objectReferenceCount = 0;
  BoundCurve* objectReferences = nullptr;
  /// 1 and 2 for every bound transform, 8 more with a scale binding.
  uint32_t transformChangeMask = 0;
  /// Setters instead of stores: the animator's or a bound transform is a rect transform.
  bool setterMode = false;
  bool constantsMatchDefaults = true;
  int32_t rootPositionIndex = -1;
  int32_t rootRotationIndex = -1;
  int32_t rootScaleIndex = -1;
  /// The set's value layout without the transform values that are not written.
  kinevra::ValueArrayConstant* valueConstant = nullptr;
  /// The values read from the scene when bound, in that layout.
  kinevra::ValueArray* defaultValues = nullptr;
  /// Per avatar skeleton node: the position, rotation and scale value indices of its bound
  /// transform (-1 when none).
  uint32_t skeletonNodeCount = 0;
  int32_t* skeletonNodeValues = nullptr;
  /// (Optimised variant) per exposed transform: whether its node is scaled by an animated scale.
  uint32_t exposedCount = 0;
  uint8_t* exposedScaleFlags = nullptr;
  /// The distinct targets the destroy notification is registered on.
  uint32_t targetCount = 0;
  Object** targets = nullptr;
  /// Per mask of the mask list the bindings were given: whether it includes the avatar's root.
  uint32_t maskCount = 0;
  uint8_t* masksIncludeRoot = nullptr;
};

/// A skeleton mask: weighted entries by transform path hash. An empty mask includes everything.
struct SkeletonMaskElement {
  uint32_t pathHash;
  float weight;
};
struct SkeletonMask {
  const SkeletonMaskElement* elements = nullptr;
  uint32_t count = 0;
};
/// Whether the mask includes the avatar's root node (its skeleton's node 0; the animator's own
/// transform, path hash 0, without a skeleton): an empty mask does, otherwise the root's entry
/// must weigh more than 0.
bool SkeletonMaskIncludesRoot(const SkeletonMask& mask, const kinevra::AvatarConstant* avatar);
/// Records, per mask of the list, whether it includes the avatar's root (replacing earlier ones).
void SetBindingMasks(AnimatorGenericBindings& bindings, const SkeletonMask* masks, uint32_t count,
                     const kinevra::AvatarConstant* avatar, kinevra::memory::Allocator& alloc);

/// Depth-first below the root; skeleton indices from the avatar's skeleton (-1 without).
void CollectBoundTransforms(Transform& root, const kinevra::AvatarConstant* avatar, BoundTransform* out,
                            uint32_t& count, uint32_t capacity);
/// The number of transforms below and including the root.
uint32_t CountBoundTransforms(Transform& root);

AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& animatorTransform,
                                                       const kinevra::AvatarConstant* avatar, bool skipConstants,
                                                       kinevra::memory::Allocator& alloc);
/// A transform the optimised hierarchy keeps as a scene object, with its avatar skeleton node.
struct ExposedTransform {
  Transform* transform;
  int32_t skeletonIndex;
};
/// For a hierarchy the animator writes itself: no transform entries; floats and object references
/// bind on the exposed transforms by their path's node; constants and defaults from the avatar's
/// default pose.
AnimatorGenericBindings* CreateAnimatorGenericBindingsOptimized(const AnimationSetBindings& set,
                                                                Transform& animatorTransform,
                                                                const kinevra::AvatarConstant* avatar,
                                                                const ExposedTransform* exposed, uint32_t exposedCount,
                                                                bool skipConstants, kinevra::memory::Allocator& alloc);
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, kinevra::memory::Allocator& alloc);

/// The transforms the humanoid evaluation writes, per avatar skeleton node: every human bone's
/// node and the ancestors of the first one's, each with the first transform below the animator
/// on that node (null for other nodes and nodes without a transform), and the pose read from them.
struct AvatarTransformBindings {
  uint32_t nodeCount = 0;
  Transform** transforms = nullptr;
  /// Per node: the stored transform's local position and rotation, identity elsewhere.
  kinevra::TransformX* pose = nullptr;
  /// 1 and 2 once any transform is stored.
  uint32_t transformChangeMask = 0;
  int32_t gameObjectInstanceID = 0;
  uint32_t targetCount = 0;
  Object** targets = nullptr;
};

AvatarTransformBindings* CreateAvatarTransformBindings(Transform& animatorTransform,
                                                       const kinevra::AvatarConstant* avatar,
                                                       kinevra::memory::Allocator& alloc);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, kinevra::memory::Allocator& alloc);

/// For a hierarchy the animator writes itself: each direct child of the animator's transform with
/// its skeleton node and the node its skinned mesh's root bone names (its own node without one).
struct SkinnedRootEntry {
  Transform* transform;
  int32_t skeletonIndex;
  int32_t skinRootIndex;
};
struct SkinnedRootBindings {
  uint32_t count = 0;
  SkinnedRootEntry* entries = nullptr;
};
SkinnedRootBindings* CreateSkinnedRootBindings(Transform& animatorTransform, const kinevra::AvatarConstant* avatar,
                                               kinevra::memory::Allocator& alloc);
void DestroySkinnedRootBindings(SkinnedRootBindings* bindings, kinevra::memory::Allocator& alloc);

// --- writers -------------------------------------------------------------------------------------
void SetTransformPropertyValues(const AnimatorGenericBindings& bindings, const kinevra::ValueArray& values,
                                const Transform* skip);
bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool rootMotionApplied);
void SetRootTransformValues(const AnimatorGenericBindings& bindings, const kinevra::ValueArray& values,
                            Transform& transform, bool rootMotionApplied);
void SetGenericFloatPropertyValues(const AnimatorGenericBindings& bindings, const kinevra::ValueArray& values);
void SetGenericPPtrPropertyValues(const AnimatorGenericBindings& bindings, const kinevra::ValueArray& values);
/// From the first node on, every bound node's transform takes the pose's position and
/// normalised rotation, raising change flags 1 and 2.
void SetSkeletonTransforms(const AvatarTransformBindings& bindings, const kinevra::SkeletonPose& pose,
                           uint32_t firstNode);
void SendTransformChanges(Transform& transform);
