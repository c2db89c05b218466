// Blob layout of the controller memory (against the struct model of kinevra_model.py), creation
// of the avatar records and the node maps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/BlobCheck.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

#include "tests/Runtime/Animation/KinevraGolden.inc"

namespace {

using namespace kinevra;

// Builds controller memories, avatar records and blobs and checks their bytes, offsets, node maps
// and defaults. The fixture supplies two state machines with 2 and 3 motion sets, two layer
// weights and six typed values. Blob tests change the live record, write it to a buffer and read
// it back through a copy at another address, so links must be offsets and not pointers. Created
// records go back through the allocator that made them, and a record sized from an avatar constant
// is destroyed before that constant. The last test covers the allocators themselves.
struct ControllerMemoryFixture {
  memory::KinevraAllocator alloc;
  ValueArrayConstant* layout = nullptr;
  ControllerMemory* memory = nullptr;
  ControllerMemoryFixture() {
    const uint32_t types[] = {kBoolType, kIntType, kFloatType, kFloatType, kPositionType, kQuaternionType};
    layout = CreateValueArrayConstant(kFloatType, 6, alloc);
    // The layout starts as six floats and gets its real types here, before the value array is
    // built from it. The result is one bool, one int, two floats, one position, one quaternion and
    // no scale.
    for (uint32_t i = 0; i < 6; ++i) layout->m_ValueArray[i].m_Type = types[i];
    const uint32_t sets[] = {2, 3}, defaults[] = {1, 0};
    const float weights[] = {1.0f, 0.75f};
    // No pointer to the new value array is kept here, so it can be reached only through the
    // controller memory. The layout stays with the fixture and is destroyed after the memory.
    memory = CreateControllerMemory(2, sets, defaults, 2, weights, CreateValueArray(layout, alloc), alloc);
  }
  ~ControllerMemoryFixture() {
    DestroyControllerMemory(memory, alloc);
    DestroyValueArrayConstant(layout, alloc);
  }
};

TEST(ControllerMemoryBlob, LaysOutDepthFirstAsTheStructModel) {
  ControllerMemoryFixture f;
  OffsetBlobWriter::Buffer out;
  WriteControllerMemoryBlob(*f.memory, out);
  ASSERT_EQ(out.size(), sizeof kControllerMemoryBlob);
  // The comparison covers padding bytes too, so the writer must give them fixed values. The size
  // assertion before it keeps memcmp within both buffers.
  EXPECT_EQ(std::memcmp(out.data(), kControllerMemoryBlob, out.size()), 0);
}

TEST(ControllerMemoryBlob, ResolvesAfterACopyToAnother16AlignedAddress) {
  ControllerMemoryFixture f;
  f.memory->m_StateMachineMemory[1]->m_CurrentStateIndex = 7;
  // Index 2 is the last weight of the second machine, which has three motion sets. A wrong count
  // or a wrong array start would show here.
  f.memory->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[2] = 0.25f;
  f.memory->m_LayerWeights[1] = 0.5f;
  f.memory->m_Values->m_FloatValues[1] = 3.5f;
  OffsetBlobWriter::Buffer out;
  WriteControllerMemoryBlob(*f.memory, out);
  const fixtures::Blob moved(std::vector<uint8_t>(out.begin(), out.end()));
  const ControllerMemory* m = moved.Root<ControllerMemory>();
  const uint8_t* lo = moved.Data();
  const uint8_t* hi = lo + moved.Size();
  // A link that still led to the source record or to the output buffer would resolve outside the
  // copy's range.
  auto inside = [&](const void* p) { return p >= static_cast<const void*>(lo) && p < static_cast<const void*>(hi); };
  ASSERT_EQ(m->m_StateMachineCount, 2u);
  const StateMachineMemory* first = m->m_StateMachineMemory[0].Get();
  const StateMachineMemory* second = m->m_StateMachineMemory[1].Get();
  ASSERT_TRUE(inside(first) && inside(second));
  // The first machine and its weights come before the second machine.
  EXPECT_LT(static_cast<const void*>(first->m_MotionSetAutoWeightArray.Get()), static_cast<const void*>(second));
  EXPECT_EQ(second->m_CurrentStateIndex, 7);
  EXPECT_EQ(second->m_MotionSetAutoWeightArray[2], 0.25f);
  EXPECT_EQ(m->m_LayerWeights[1], 0.5f);
  EXPECT_EQ(m->m_Values->m_FloatValues[1], 3.5f);
  // The test never sets this quaternion, so the 1 in w is the default that the value array was
  // created with.
  EXPECT_EQ(m->m_Values->m_QuaternionValues[0].w, 1.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m->m_Values->m_PositionValues.Get()) % 16, 0u);
  // A count-0 array is written as offset 0.
  EXPECT_EQ(m->m_Values->m_ScaleCount, 0u);
  EXPECT_EQ(m->m_Values->m_ScaleValues.GetOffset(), 0);
  EXPECT_EQ(m->m_FirstEval, 1u);
}

TEST(AvatarMemoryBlob, WritesTheTransformsPivotAndFlags) {
  AvatarMemory m;
  m.m_AvatarX.t = math::F4(1, 2, 3, 0);
  m.m_Pivot = math::F4(4, 5, 6, 0);
  m.m_PivotWeight = 0.25f;
  OffsetBlobWriter::Buffer out;
  WriteAvatarMemoryBlob(m, out);
  // The record has no arrays behind it, so the blob is exactly as long as the struct.
  ASSERT_EQ(out.size(), sizeof(AvatarMemory));
  const fixtures::Blob moved(std::vector<uint8_t>(out.begin(), out.end()));
  const AvatarMemory* r = moved.Root<AvatarMemory>();
  EXPECT_EQ(r->m_AvatarX.t.y, 2.0f);
  EXPECT_EQ(r->m_LeftFootX.q.w, 1.0f);
  EXPECT_EQ(r->m_Pivot.z, 6.0f);
  EXPECT_EQ(r->m_PivotWeight, 0.25f);
  EXPECT_EQ(r->m_FirstEval, 1);
  EXPECT_EQ(r->m_SkeletonPoseOutputReady, 0);
}

TEST(AvatarRecords, DefaultAvatarConstantIsEmpty) {
  memory::KinevraAllocator alloc;
  AvatarConstant* c = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, TransformX{}, alloc);
  EXPECT_EQ(c->m_RootMotionBoneIndex, -1);
  EXPECT_EQ(c->m_RootMotionBoneX.q.w, 1.0f);
  EXPECT_EQ(c->m_RootMotionBoneX.s.x, 1.0f);
  EXPECT_EQ(c->m_HumanSkeletonIndexCount, 0u);
  EXPECT_TRUE(c->m_HumanSkeletonIndexArray.IsNull());
  EXPECT_EQ(c->m_RootMotionSkeletonIndexCount, 0u);
  EXPECT_FALSE(IsHumanoid(c));
  DestroyAvatarConstant(c, alloc);
  // Destroying null must be accepted and do nothing.
  DestroyAvatarConstant(nullptr, alloc);
}

TEST(AvatarRecords, HumanMapsByIdWithMinusOneForMissingNodes) {
  memory::KinevraAllocator alloc;
  fixtures::BlobBuilder b;
  HumanoidConstant* human = fixtures::WriteHumanoid(b);
  // The avatar skeleton has the human root (100), hips (101) and spine (108), plus one of its own.
  SkeletonConstant* avatar = fixtures::WriteSkeleton(b, fixtures::SkeletonDesc{{-1, 0, 1, 2}, {100, 101, 555, 108}});
  AvatarConstant* c = CreateAvatarConstant(avatar, nullptr, nullptr, human, nullptr, -1, TransformX{}, alloc);
  // The first map has one entry for each of the 25 human skeleton nodes and gives an avatar node.
  // The reverse map has one for each of the 4 avatar nodes and gives a human node.
  ASSERT_EQ(c->m_HumanSkeletonIndexCount, 25u);
  ASSERT_EQ(c->m_HumanSkeletonReverseIndexCount, 4u);
  EXPECT_EQ(c->m_HumanSkeletonIndexArray[0], 0);
  EXPECT_EQ(c->m_HumanSkeletonIndexArray[1], 1);
  EXPECT_EQ(c->m_HumanSkeletonIndexArray[8], 3);  // Spine is human bone 7, node 8
  EXPECT_EQ(c->m_HumanSkeletonIndexArray[2], -1);
  // Avatar node 2 has id 555, which the human skeleton lacks, so it has no human node.
  EXPECT_EQ(c->m_HumanSkeletonReverseIndexArray[2], -1);
  EXPECT_EQ(c->m_HumanSkeletonReverseIndexArray[3], 8);
  EXPECT_TRUE(IsHumanoid(c));

  AvatarOutput* out = CreateAvatarOutput(c, false, false, alloc);
  EXPECT_NE(out->m_MatrixPoseOutput.Get(), nullptr);
  EXPECT_EQ(out->m_SkeletonPoseOutput.Get(), nullptr);
  EXPECT_NE(out->m_MotionOutput.Get(), nullptr);
  EXPECT_NE(out->m_HumanPoseOutput.Get(), nullptr);
  // Node 3 is the avatar's last. A fresh matrix has 1 at element 10 but 0 at element 15, so it
  // must not be taken for a full 4x4 identity.
  EXPECT_EQ(out->m_MatrixPoseOutput->m_X[3].m[10], 1.0f);
  EXPECT_EQ(out->m_MatrixPoseOutput->m_X[3].m[15], 0.0f);
  DestroyAvatarOutput(out, alloc);
  AvatarWorkspace* w = CreateAvatarWorkspace(c, alloc);
  // The body pose is sized by the human skeleton's 25 nodes, not by the avatar's 4.
  EXPECT_EQ(w->m_BodySkeletonPoseWs->m_Count, 25u);
  DestroyAvatarWorkspace(w, alloc);
  DestroyAvatarConstant(c, alloc);
}

TEST(AvatarRecords, GenericAvatarWithRootMotionNodeMapsItsRootMotionSkeleton) {
  memory::KinevraAllocator alloc;
  fixtures::BlobBuilder b;
  SkeletonConstant* avatar = fixtures::WriteSkeleton(b, fixtures::ThreeNodeRig());
  SkeletonConstant* rm = fixtures::WriteSkeleton(b, fixtures::SkeletonDesc{{-1, 0}, {10, 30}});
  AvatarConstant* c = CreateAvatarConstant(avatar, nullptr, nullptr, nullptr, rm, 1, TransformX{}, alloc);
  ASSERT_EQ(c->m_RootMotionSkeletonIndexCount, 2u);
  EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[0], 0);
  // Nodes are matched by id and not by position: id 30 is node 1 of the root-motion skeleton but
  // node 2 of the rig.
  EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[1], 2);
  AvatarOutput* out = CreateAvatarOutput(c, true, false, alloc);
  EXPECT_EQ(out->m_SkeletonPoseOutput.Get(), nullptr);  // no human: no local pose
  EXPECT_NE(out->m_MotionOutput.Get(), nullptr);        // root-motion node
  EXPECT_EQ(out->m_HumanPoseOutput.Get(), nullptr);
  DestroyAvatarOutput(out, alloc);
  DestroyAvatarConstant(c, alloc);
  AvatarInput* in = CreateAvatarInput(alloc);
  EXPECT_EQ(in->m_TargetIndex, -1);
  EXPECT_EQ(in->m_TargetTime, 1.0f);
  DestroyAvatarInput(in, alloc);
  AvatarMemory* m = CreateAvatarMemory(alloc);
  EXPECT_EQ(m->m_PivotWeight, 0.5f);
  DestroyAvatarMemory(m, alloc);
}
TEST(AvatarRecords, AvatarBlobCheckPassesWrittenBlobsAndRejectsBadIndices) {
  fixtures::BlobBuilder b;
  fixtures::WriteAvatar(b, fixtures::AvatarDesc{fixtures::ThreeNodeRig(), true});
  std::vector<uint8_t> bytes = b.Bytes();
  const fixtures::Blob good(bytes);
  EXPECT_TRUE(IsAvatarConstantBlobSound(good.Data(), good.Size()));
  // One byte less than the root record must be refused, so the size has to be checked before the
  // fields are read.
  EXPECT_FALSE(IsAvatarConstantBlobSound(good.Data(), sizeof(AvatarConstant) - 1));
  // A parent after its child, a bone on a node that does not exist, a map entry out of range.
  auto corrupt = [&](auto change) {
    // Each call starts from a fresh copy of the bytes, so one corruption cannot cause the next
    // case to fail.
    fixtures::Blob blob(bytes);
    change(blob.Root<AvatarConstant>());
    return IsAvatarConstantBlobSound(blob.Data(), blob.Size());
  };
  EXPECT_FALSE(corrupt([](AvatarConstant* a) { a->m_AvatarSkeleton->m_Nodes[1].m_Parent = 2; }));
  EXPECT_FALSE(corrupt([](AvatarConstant* a) { a->m_Human->m_BoneToNode[4] = 99; }));
  // The rig has three nodes, so valid entries are 0 to 2 and 3 is the first one out of range. The
  // next case shows that -1 stays allowed, as it marks a missing node.
  EXPECT_FALSE(corrupt([](AvatarConstant* a) { a->m_HumanSkeletonIndexArray[3] = 3; }));
  EXPECT_TRUE(corrupt([](AvatarConstant* a) { a->m_HumanSkeletonIndexArray[3] = -1; }));
}
}  // namespace

namespace {
TEST(KinevraAllocators, InPlaceHandsOutAlignedBlocksUntilTheBufferIsUsed) {
  alignas(16) uint8_t buffer[256];
  kinevra::memory::InPlaceAllocator in(buffer, sizeof buffer);
  void* a = in.Allocate(10, 4);
  // The first block ends at byte 10. Alignment 16 moves the second to offset 16, and its 16 bytes
  // bring the used size to 32.
  void* b = in.Allocate(16, 16);
  EXPECT_EQ(a, buffer);
  EXPECT_EQ(static_cast<uint8_t*>(b), buffer + 16);
  EXPECT_EQ(in.Used(), 32u);
  EXPECT_EQ(in.Allocate(512, 4), nullptr);
  EXPECT_EQ(in.Construct<kinevra::MusclePose>(16), nullptr);  // no room: a null record, not a write
  // Neither the failed requests nor this call changes the used size: a single block is not given
  // back to the buffer.
  in.Deallocate(a);
  EXPECT_EQ(in.Used(), 32u);
  kinevra::memory::KinevraAllocator heap;
  void* c = heap.Allocate(100, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
  heap.Deallocate(c);
  heap.Deallocate(nullptr);
}
}  // namespace
