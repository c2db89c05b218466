#pragma once
// Creation and destruction of the avatar and controller records, and the blob writers of the
// two mutable records that the recorder copies (avatar memory and controller memory).

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Serialization/OffsetBlobWriter.h"

namespace kinevra {

TransformX TransformIdentity();

/// Node map by id: node i of `from` maps to the first node of `to` with the same id, else -1.
void BuildNodeMap(const SkeletonConstant* from, const SkeletonConstant* to, int32_t* map);
/// The inverse of `map` (count entries) over `inverseCount` target nodes; a later node wins.
void BuildInverseNodeMap(const int32_t* map, uint32_t count, int32_t* inverse, uint32_t inverseCount);

AvatarConstant* CreateAvatarConstant(SkeletonConstant* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     HumanoidConstant* human, SkeletonConstant* rootMotionSkeleton,
                                     int32_t rootMotionNode, const TransformX& rootMotionNodeX,
                                     memory::Allocator& alloc);
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& alloc);

AvatarInput* CreateAvatarInput(memory::Allocator& alloc);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& alloc);
AvatarMemory* CreateAvatarMemory(memory::Allocator& alloc);
void DestroyAvatarMemory(AvatarMemory* m, memory::Allocator& alloc);
/// Three human skeleton poses when the avatar has a human with nodes and an avatar skeleton.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* constant, memory::Allocator& alloc);
void DestroyAvatarWorkspace(AvatarWorkspace* w, memory::Allocator& alloc);
AvatarOutput* CreateAvatarOutput(const AvatarConstant* constant, bool keepLocalPose, bool motionWanted,
                                 memory::Allocator& alloc);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& alloc);

/// One matrix per node, identity rotation columns and an all-zero fourth column.
MatrixPose* CreateMatrixPose(const SkeletonConstant* skeleton, memory::Allocator& alloc);
void DestroyMatrixPose(MatrixPose* pose, memory::Allocator& alloc);

bool IsHumanoid(const AvatarConstant* constant);

/// Controller memory of `stateMachineCount` machines with the given motion-set counts and
/// default states (null: 0), `layerCount` layer weights (null: all 1) and the value array
/// `values` (taken over; may be null).
ControllerMemory* CreateControllerMemory(uint32_t stateMachineCount, const uint32_t* motionSetCounts,
                                         const uint32_t* defaultStates, uint32_t layerCount, const float* layerWeights,
                                         ValueArray* values, memory::Allocator& alloc);
void DestroyControllerMemory(ControllerMemory* m, memory::Allocator& alloc);

/// Depth-first blobs in the running platform's pointer width; the caller copies the bytes to a
/// 16-aligned block of its own.
void WriteAvatarMemoryBlob(const AvatarMemory& m, OffsetBlobWriter::Buffer& out);
void WriteControllerMemoryBlob(const ControllerMemory& m, OffsetBlobWriter::Buffer& out);
/// Writes a value array as a block of `w`'s (used for the controller's and nested records).
void WriteValueArrayBlock(OffsetBlobWriter& w, const ValueArray& v);

/// Registers the former field names accepted when reading older data (the animator's class
/// start-up calls it once).
void RegisterKinevraRenamedFields();

}  // namespace kinevra
