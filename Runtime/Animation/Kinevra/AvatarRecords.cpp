/*
 * Creates, destroys and serializes the records that humanoid and root-motion evaluation works on.
 * The AvatarConstant comes first, because workspace and output are sized from its skeletons and
 * from whether it is humanoid; its index maps link human or root-motion nodes to avatar nodes by
 * id. Each record is released by its matching destroy function with the allocator that made it.
 * The blob writers walk the memory records field by field, nesting a pushed block for each array
 * or sub-record they point to.
 */
#include "Runtime/Animation/Kinevra/AvatarRecords.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Serialization/SafeReadRegistries.h"

namespace kinevra {

TransformX TransformIdentity() { return TransformX{}; }

// Requires a human skeleton with at least one node, so callers may dereference m_Human and its
// skeleton after a true result.
bool IsHumanoid(const AvatarConstant* c) {
  if (!c) return false;
  const HumanoidConstant* h = c->m_Human.Get();
  return h && h->m_HumanSkeleton.Get() && h->m_HumanSkeleton->m_NodeCount > 0;
}

// Matches nodes by id; map needs room for every node of from. Ids {7, 9} against {9, 5, 7} give
// {2, 0}. A node without an id or without a match gets -1, and when an id repeats in to, its first
// node wins.
void BuildNodeMap(const SkeletonConstant* from, const SkeletonConstant* to, int32_t* map) {
  const uint32_t n = from ? from->m_NodeCount : 0;
  for (uint32_t i = 0; i < n; ++i) {
    map[i] = -1;
    if (!to || i >= from->m_NodeIdCount) continue;
    for (uint32_t j = 0; j < to->m_NodeIdCount && j < to->m_NodeCount; ++j)
      if (to->m_NodeIds[j] == from->m_NodeIds[i]) {
        map[i] = int32_t(j);
        break;
      }
  }
}

// Turns a map around: {2, 0} with an inverseCount of 3 gives {1, -1, 0}. Entries that are negative
// or beyond the inverse are skipped, and if two nodes share a target the later one stays.
void BuildInverseNodeMap(const int32_t* map, uint32_t count, int32_t* inverse, uint32_t inverseCount) {
  for (uint32_t j = 0; j < inverseCount; ++j) inverse[j] = -1;
  for (uint32_t i = 0; i < count; ++i)
    if (map[i] >= 0 && uint32_t(map[i]) < inverseCount) inverse[map[i]] = int32_t(i);
}

// Stores the given skeletons, poses and human record by pointer and allocates only the record and
// its index maps. The passed objects must therefore outlive the result.
AvatarConstant* CreateAvatarConstant(SkeletonConstant* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     HumanoidConstant* human, SkeletonConstant* rootMotionSkeleton,
                                     int32_t rootMotionNode, const TransformX& rootMotionNodeX,
                                     memory::Allocator& alloc) {
  AvatarConstant* c = alloc.Construct<AvatarConstant>(16);
  c->m_AvatarSkeleton = skeleton;
  c->m_AvatarSkeletonPose = skeletonPose;
  c->m_DefaultPose = defaultPose;
  c->m_Human = human;
  c->m_RootMotionSkeleton = rootMotionSkeleton;
  c->m_RootMotionBoneIndex = rootMotionNode;
  c->m_RootMotionBoneX = rootMotionNodeX;
  const uint32_t avatarNodes = skeleton ? skeleton->m_NodeCount : 0;
  // A human takes precedence: the root-motion map is built only for an avatar without one, and
  // only when a root-motion node is set (-1 means none).
  if (human) {
    const SkeletonConstant* hs = human->m_HumanSkeleton.Get();
    const uint32_t humanNodes = hs ? hs->m_NodeCount : 0;
    int32_t* map = alloc.ConstructArray<int32_t>(humanNodes, 4);
    int32_t* inverse = alloc.ConstructArray<int32_t>(avatarNodes, 4);
    if (map) BuildNodeMap(hs, skeleton, map);
    if (inverse) BuildInverseNodeMap(map, humanNodes, inverse, avatarNodes);
    c->m_HumanSkeletonIndexCount = humanNodes;
    c->m_HumanSkeletonIndexArray = map;
    c->m_HumanSkeletonReverseIndexCount = avatarNodes;
    c->m_HumanSkeletonReverseIndexArray = inverse;
  } else if (rootMotionNode != -1 && rootMotionSkeleton) {
    const uint32_t n = rootMotionSkeleton->m_NodeCount;
    int32_t* map = alloc.ConstructArray<int32_t>(n, 4);
    if (map) BuildNodeMap(rootMotionSkeleton, skeleton, map);
    c->m_RootMotionSkeletonIndexCount = n;
    c->m_RootMotionSkeletonIndexArray = map;
  }
  return c;
}

// Frees just what CreateAvatarConstant allocated; skeletons, poses and the human record remain
// with the caller.
void DestroyAvatarConstant(AvatarConstant* c, memory::Allocator& alloc) {
  if (!c) return;
  alloc.Deallocate(c->m_HumanSkeletonIndexArray.Get());
  alloc.Deallocate(c->m_HumanSkeletonReverseIndexArray.Get());
  alloc.Deallocate(c->m_RootMotionSkeletonIndexArray.Get());
  alloc.Deallocate(c);
}

AvatarInput* CreateAvatarInput(memory::Allocator& alloc) { return alloc.Construct<AvatarInput>(4); }
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& alloc) {
  if (input) alloc.Deallocate(input);
}
AvatarMemory* CreateAvatarMemory(memory::Allocator& alloc) { return alloc.Construct<AvatarMemory>(16); }
void DestroyAvatarMemory(AvatarMemory* m, memory::Allocator& alloc) {
  if (m) alloc.Deallocate(m);
}

// The three body poses are laid out for the human skeleton, not the avatar's, and exist only for a
// humanoid that also has an avatar skeleton. FinishAvatarPose checks for them before use.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* c, memory::Allocator& alloc) {
  AvatarWorkspace* w = alloc.Construct<AvatarWorkspace>(16);
  if (IsHumanoid(c) && c->m_AvatarSkeleton.Get()) {
    const SkeletonConstant* hs = c->m_Human->m_HumanSkeleton.Get();
    w->m_BodySkeletonPoseWs = CreateSkeletonPose(hs, alloc);
    w->m_BodySkeletonPoseWsA = CreateSkeletonPose(hs, alloc);
    w->m_BodySkeletonPoseWsB = CreateSkeletonPose(hs, alloc);
  }
  return w;
}

void DestroyAvatarWorkspace(AvatarWorkspace* w, memory::Allocator& alloc) {
  if (!w) return;
  DestroySkeletonPose(w->m_BodySkeletonPoseWs.Get(), alloc);
  DestroySkeletonPose(w->m_BodySkeletonPoseWsA.Get(), alloc);
  DestroySkeletonPose(w->m_BodySkeletonPoseWsB.Get(), alloc);
  alloc.Deallocate(w);
}

MatrixPose* CreateMatrixPose(const SkeletonConstant* skeleton, memory::Allocator& alloc) {
  MatrixPose* p = alloc.Construct<MatrixPose>(8);
  const uint32_t n = skeleton ? skeleton->m_NodeCount : 0;
  Matrix44* m = alloc.ConstructArray<Matrix44>(n, 16);
  // Every node starts with unit axes and zero translation, which DecomposeMatrix reads as no
  // rotation and a scale of 1.
  for (uint32_t i = 0; i < n; ++i) {
    std::memset(m[i].m, 0, sizeof m[i].m);
    m[i].m[0] = m[i].m[5] = m[i].m[10] = 1.0f;
  }
  p->m_Count = n;
  p->m_X = m;
  return p;
}

void DestroyMatrixPose(MatrixPose* pose, memory::Allocator& alloc) {
  if (!pose) return;
  alloc.Deallocate(pose->m_X.Get());
  alloc.Deallocate(pose);
}

// keepLocalPose selects transforms over matrices, so at most one of the two pose outputs exists
// and FinishAvatarPose picks its branch by that. Transforms are made for humanoids only: a generic
// avatar with keepLocalPose gets neither.
AvatarOutput* CreateAvatarOutput(const AvatarConstant* c, bool keepLocalPose, bool motionWanted,
                                 memory::Allocator& alloc) {
  AvatarOutput* out = alloc.Construct<AvatarOutput>(8);
  const SkeletonConstant* skeleton = c ? c->m_AvatarSkeleton.Get() : nullptr;
  const bool hasNodes = skeleton && skeleton->m_NodeCount > 0;
  const bool human = IsHumanoid(c);
  if (!keepLocalPose && hasNodes) out->m_MatrixPoseOutput = CreateMatrixPose(skeleton, alloc);
  if (keepLocalPose && human && hasNodes) out->m_SkeletonPoseOutput = CreateSkeletonPose(skeleton, alloc);
  // Motion is also needed without an explicit request when the avatar is humanoid or has a
  // root-motion node.
  if (human || (c && c->m_RootMotionBoneIndex != -1) || motionWanted) {
    MotionResult* m = alloc.Construct<MotionResult>(16);
    out->m_MotionOutput = m;
  }
  if (human) {
    out->m_HumanPoseBaseOutput = alloc.Construct<MusclePose>(16);
    out->m_HumanPoseOutput = alloc.Construct<MusclePose>(16);
  }
  return out;
}

// Also releases the dynamic values and their mask, which CreateAvatarOutput does not fill in;
// whoever attaches them hands over ownership.
void DestroyAvatarOutput(AvatarOutput* out, memory::Allocator& alloc) {
  if (!out) return;
  DestroyValueArray(out->m_DynamicValuesOutput.Get(), alloc);
  DestroyValueArrayMask(out->m_DynamicValuesMask.Get(), alloc);
  DestroySkeletonPose(out->m_SkeletonPoseOutput.Get(), alloc);
  DestroyMatrixPose(out->m_MatrixPoseOutput.Get(), alloc);
  alloc.Deallocate(out->m_MotionOutput.Get());
  alloc.Deallocate(out->m_HumanPoseOutput.Get());
  alloc.Deallocate(out->m_HumanPoseBaseOutput.Get());
  alloc.Deallocate(out);
}

// Null input arrays are allowed and select defaults: no motion sets, state 0 and a layer weight of
// 1. The values array is kept by pointer and passes to this record, since DestroyControllerMemory
// destroys it.
ControllerMemory* CreateControllerMemory(uint32_t stateMachineCount, const uint32_t* motionSetCounts,
                                         const uint32_t* defaultStates, uint32_t layerCount, const float* layerWeights,
                                         ValueArray* values, memory::Allocator& alloc) {
  ControllerMemory* m = alloc.Construct<ControllerMemory>(8);
  m->m_StateMachineCount = stateMachineCount;
  auto* machines = alloc.ConstructArray<OffsetPtr<StateMachineMemory>>(stateMachineCount, 8);
  m->m_StateMachineMemory = machines;
  for (uint32_t i = 0; i < stateMachineCount; ++i) {
    StateMachineMemory* sm = alloc.Construct<StateMachineMemory>(8);
    sm->m_MotionSetCount = motionSetCounts ? motionSetCounts[i] : 0;
    sm->m_CurrentStateIndex = defaultStates ? int32_t(defaultStates[i]) : 0;
    sm->m_MotionSetAutoWeightArray = alloc.ConstructArray<float>(sm->m_MotionSetCount, 4);
    machines[i] = sm;
  }
  m->m_LayerCount = layerCount;
  float* layers = alloc.ConstructArray<float>(layerCount, 4);
  for (uint32_t i = 0; i < layerCount; ++i) layers[i] = layerWeights ? layerWeights[i] : 1.0f;
  m->m_LayerWeights = layers;
  m->m_Values = values;
  return m;
}

void DestroyControllerMemory(ControllerMemory* m, memory::Allocator& alloc) {
  if (!m) return;
  // The machines are reached through the pointer array, so that array has to be freed after this
  // loop.
  for (uint32_t i = 0; i < m->m_StateMachineCount && !m->m_StateMachineMemory.IsNull(); ++i) {
    StateMachineMemory* sm = m->m_StateMachineMemory[i].Get();
    if (!sm) continue;
    alloc.Deallocate(sm->m_MotionSetAutoWeightArray.Get());
    alloc.Deallocate(sm);
  }
  DestroyValueArray(m->m_Values.Get(), alloc);
  alloc.Deallocate(m->m_LayerWeights.Get());
  alloc.Deallocate(m->m_StateMachineMemory.Get());
  alloc.Deallocate(m);
}

namespace {

// Pads to the type's natural alignment first, so consecutive calls follow the member layout of a
// plain struct.
template <class T>
void Field(OffsetBlobWriter& w, const T& v) {
  w.Align(alignof(T));
  w.Write(v);
}

void WriteTransformX(OffsetBlobWriter& w, const TransformX& x) {
  for (const float4* v : {&x.t, &x.q, &x.s}) {
    w.Align(16);
    w.Write(v->x), w.Write(v->y), w.Write(v->z), w.Write(v->w);
  }
}

/// A count and its array, the array block reserved and written right after the pointer.
template <class T>
void Array(OffsetBlobWriter& w, uint32_t count, const T* items, uint64_t alignment) {
  // The count is written even if items is null; in that case no block follows. Three floats, for
  // example, give the count 3, padding to 8, the pointer and a 12-byte block.
  Field(w, count);
  w.Align(8);
  const bool has = count > 0 && items;
  w.WriteOffsetPointer(has, alignment);
  if (!has) return;
  w.Push(uint64_t(sizeof(T)) * count, items, alignment);
  for (uint32_t i = 0; i < count; ++i) {
    // Elements of 16 bytes are taken to be four floats and written one component at a time. A
    // different 16-byte type would be reinterpreted the same way.
    if constexpr (sizeof(T) == 16) {
      const float* f = reinterpret_cast<const float*>(&items[i]);
      for (int k = 0; k < 4; ++k) w.Write(f[k]);
    } else {
      w.Write(items[i]);
    }
  }
  w.Pop();
}

// The order of the lists is the blob layout. Counted from the block's start: count at 0, pointer
// at 8, six integers from 16, twelve floats from 40 and five flag bytes from 88. Inserting or
// moving an entry shifts everything after it.
void StateMachine(OffsetBlobWriter& w, const StateMachineMemory& sm) {
  w.Push(sizeof(StateMachineMemory), &sm, 8);
  Array(w, sm.m_MotionSetCount, sm.m_MotionSetAutoWeightArray.Get(), 4);
  for (int32_t v : {sm.m_CurrentStateIndex, sm.m_NextStateIndex, sm.m_ExitStateIndex, sm.m_TransitionIndex,
                    sm.m_TransitionSourceStateIndex, sm.m_TransitionType})
    Field(w, v);
  for (float v : {sm.m_CurrentStatePreviousTime, sm.m_NextStatePreviousTime, sm.m_CurrentStateDuration,
                  sm.m_NextStateDuration, sm.m_ExitStateDuration, sm.m_CurrentStateSpeedModifier,
                  sm.m_NextStateSpeedModifier, sm.m_ExitStateSpeedModifier, sm.m_TransitionStartTime,
                  sm.m_TransitionTime, sm.m_TransitionDuration, sm.m_TransitionOffset})
    Field(w, v);
  for (uint8_t v : {sm.m_InInterruptedTransition, sm.m_InTransition, sm.m_InDynamicTransition, sm.m_ActiveGotoState,
                    sm.m_FixedTransition})
    Field(w, v);
  w.Pop();
}

}  // namespace

// Writes the block only. The caller must have written the pointer to it immediately before, as
// WriteControllerMemoryBlob does.
void WriteValueArrayBlock(OffsetBlobWriter& w, const ValueArray& v) {
  w.Push(sizeof(ValueArray), &v, 8);
  Array(w, v.m_BoolCount, v.m_BoolValues.Get(), 1);
  Array(w, v.m_IntCount, v.m_IntValues.Get(), 4);
  Array(w, v.m_FloatCount, v.m_FloatValues.Get(), 4);
  Array(w, v.m_PositionCount, v.m_PositionValues.Get(), 16);
  Array(w, v.m_QuaternionCount, v.m_QuaternionValues.Get(), 16);
  Array(w, v.m_ScaleCount, v.m_ScaleValues.Get(), 16);
  w.Pop();
}

// Three transforms of 48 bytes put the pivot at 144 and its weight at 160 within the block, so new
// fields must keep the order of AvatarMemory.
void WriteAvatarMemoryBlob(const AvatarMemory& m, OffsetBlobWriter::Buffer& out) {
  OffsetBlobWriter w(out, 0, -2);
  w.Push(sizeof(AvatarMemory), &m, 16);
  WriteTransformX(w, m.m_AvatarX);
  WriteTransformX(w, m.m_LeftFootX);
  WriteTransformX(w, m.m_RightFootX);
  w.Align(16);
  w.Write(m.m_Pivot.x), w.Write(m.m_Pivot.y), w.Write(m.m_Pivot.z), w.Write(m.m_Pivot.w);
  Field(w, m.m_PivotWeight);
  Field(w, m.m_FirstEval);
  Field(w, m.m_SkeletonPoseOutputReady);
  w.Pop();
}

void WriteControllerMemoryBlob(const ControllerMemory& m, OffsetBlobWriter::Buffer& out) {
  OffsetBlobWriter w(out, 0, -2);
  w.Push(sizeof(ControllerMemory), &m, 8);
  Field(w, m.m_StateMachineCount);
  w.Align(8);
  const bool hasMachines = m.m_StateMachineCount > 0 && !m.m_StateMachineMemory.IsNull();
  w.WriteOffsetPointer(hasMachines, 8);
  if (hasMachines) {
    // This block holds just the 8-byte pointers. Each machine pushes and pops its own block inside
    // the loop, which brings the writer back to the next pointer slot. A null machine still uses
    // its slot, so indices stay aligned with the count.
    w.Push(8ull * m.m_StateMachineCount, nullptr, 8);
    for (uint32_t i = 0; i < m.m_StateMachineCount; ++i) {
      const StateMachineMemory* sm = m.m_StateMachineMemory[i].Get();
      w.WriteOffsetPointer(sm != nullptr, 8);
      if (sm) StateMachine(w, *sm);
    }
    w.Pop();
  }
  Array(w, m.m_LayerCount, m.m_LayerWeights.Get(), 4);
  w.Align(8);
  const ValueArray* values = m.m_Values.Get();
  w.WriteOffsetPointer(values != nullptr, 8);
  if (values) WriteValueArrayBlock(w, *values);
  Field(w, m.m_FirstEval);
  Field(w, m.m_InPlayback);
  w.Pop();
}

// Ties two names of the same serialized field together per record type. For AvatarConstant the
// last name is the member used in the code above; these are plain strings, so renaming a member
// will not raise a compile error here.
void RegisterKinevraRenamedFields() {
  RegisterRenamedSerializedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
  RegisterRenamedSerializedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
  RegisterRenamedSerializedField("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
  RegisterRenamedSerializedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
  RegisterRenamedSerializedField("StateConstant", "m_ID", "m_PathID");
}

}  // namespace kinevra
