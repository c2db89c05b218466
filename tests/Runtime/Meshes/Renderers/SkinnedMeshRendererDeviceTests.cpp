// Skinned renderers beyond their own bones: binding to an animator's skeleton (root index, path
// hash, the animator's destruction), the animator road of the frame pass, the device roads (GPU
// skinning through the device's skinning entry, CPU skinning into the device vertex buffer),
// bones per vertex from the quality level, and the cloth hand-off.

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace skinned_device_tests {

// Stands in for the animator class: skinning looks it up by class id only.
class FakeAnimator : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(FakeAnimator, Component, kAnimatorClassID)

 public:
  FakeAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

// The animator is a listed class without a body in this build: the fake is its body, known
// before the first case registers the class list.
class FakeAnimatorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { AddClassImplementation(MakeClassImplementation<FakeAnimator>(nullptr, nullptr, nullptr)); }
};
[[maybe_unused]] ::testing::Environment* const g_FakeAnimator =
    ::testing::AddGlobalTestEnvironment(new FakeAnimatorEnvironment);

// The animation module's skeleton side: a name-hash table and one job fence per animator.
class FakeAnimation : public IAnimation {
 public:
  bool BindSkeleton(Object&, const uint32_t* hashes, uint32_t count, uint16_t* indices) override {
    calls.push_back(std::vector<uint32_t>(hashes, hashes + count));
    for (uint32_t i = 0; i < count; ++i) {
      auto it = nodes.find(hashes[i]);
      if (it == nodes.end()) return false;
      indices[i] = it->second;
    }
    return true;
  }
  JobCompletionToken* GetAnimatorJobFence(Object&) override { return &fence; }

  std::map<uint32_t, uint16_t> nodes;
  std::vector<std::vector<uint32_t>> calls;
  JobCompletionToken fence;
};

// Each bone node n of the skeleton sits at (0, 0, n): the pose writes a translation per bone.
void TranslateByNode(AnimatorPoseJob& job) {
  for (int32_t i = 0; i < job.boneCount; ++i) {
    Matrix4x4f m(Matrix4x4f::kInitIdentity);
    m.m_Data[14] = float(job.skeletonIndexMap[i]);
    job.output[i] = m;
  }
}

// The physics module's cloth side: what it was handed and the bounds it reports.
class FakePhysics : public IPhysics {
 public:
  void* CookCollisionMesh(Mesh&, CookKind, const Matrix4x4f&, int32_t) override { return nullptr; }
  void ReleaseTriangleMesh(void*) override {}
  void ReleaseConvexMesh(void*) override {}
  void SetupCloth(void* cloth, const void* vertices, const void* normals, const void*, int32_t stride,
                  int32_t) override {
    ++setups;
    lastCloth = cloth;
    hadNormals = normals != nullptr;
    float p[3];
    std::memcpy(p, vertices, 12);
    firstVertex = Vector3f(p[0], p[1], p[2]);
    lastStride = stride;
  }
  AABB GetClothWorldBounds(void*) override { return AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)); }

  int setups = 0;
  void* lastCloth = nullptr;
  bool hadNormals = false;
  Vector3f firstVertex;
  int32_t lastStride = 0;
};

// A null device with a GPU skinning entry that records its passes.
class SkinningDevice : public GfxDeviceNull {
 public:
  class Pose : public BonePoseBuffer {
   public:
    uint32_t GetBoneCount() const override { return count; }
    uint32_t count = 0;
    std::vector<Matrix4x4f> bones;
  };
  BonePoseBuffer* CreateBonePoseBuffer() override {
    ++posesMade;
    return new Pose();
  }
  void DeleteBonePoseBuffer(BonePoseBuffer* buffer) override { delete static_cast<Pose*>(buffer); }
  void UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* bones, int32_t count) override {
    Pose* pose = static_cast<Pose*>(buffer);
    pose->count = uint32_t(count);
    pose->bones.assign(bones, bones + count);
  }
  void SkinVerticesOnGpu(const GpuSkinningArgs& args) override { passes.push_back(args); }
  void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override {
    return refuseMapping ? nullptr : GfxDeviceNull::BeginBufferWrite(buffer, offset, size);
  }
  uint32_t InsertCpuFence() override { return ++fences; }
  void WaitOnCpuFence(uint32_t fence) override { waited.push_back(fence); }
  void DrawFromBuffers(GfxBuffer*, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange*,
                       int32_t, VertexDeclaration*, const VertexInputAssignment&) override {
    drawnFirstStreams.push_back(streamCount > 0 ? streams[0].buffer : nullptr);
  }

  int posesMade = 0;
  bool refuseMapping = false;
  std::vector<GpuSkinningArgs> passes;
  uint32_t fences = 0;
  std::vector<uint32_t> waited;
  std::vector<GfxBuffer*> drawnFirstStreams;
};

SkinningSettings g_Settings;

class SkinnedDeviceTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    g_Settings = SkinningSettings();
    SetSkinningSettingsQuery(+[] { return g_Settings; });
  }
  void TearDown() override {
    RendererTest::TearDown();
    SetSkinningSettingsQuery(nullptr);
    SetAnimationInterface(nullptr);
    SetPhysicsInterface(nullptr);
    SetEvaluateAnimatedPoseCallback(nullptr);
  }
  SkinnedMeshRenderer* MakeRenderer(GameObject* gameObject) {
    return AddTo<SkinnedMeshRenderer>(gameObject, kSkinnedMeshRendererClassID);
  }
  // `count` vertices along x (positions and normals), one triangle, `bones` identity bind poses
  // and bone names 100, 101, ..., every vertex on bone 0 with weight 1.
  Mesh* MakeSkinnedMesh(uint32_t count, uint32_t bones) {
    Mesh* mesh = NewTestObject<Mesh>();
    std::vector<Vector3f> pos, normals(count, Vector3f(0, 1, 0));
    for (uint32_t i = 0; i < count; ++i) pos.push_back(Vector3f(float(i), 0, 0));
    mesh->SetVertices(pos.data(), count);
    mesh->SetNormals(normals.data(), count);
    const int32_t tri[3] = {0, 1, 2};
    mesh->SetTriangles(tri, 3, 0);
    std::vector<Matrix4x4f> poses(bones, Matrix4x4f(Matrix4x4f::kInitIdentity));
    mesh->SetBindPose(poses.data(), bones);
    for (uint32_t b = 0; b < bones; ++b) mesh->GetBoneNameHashes().push_back(100 + b);
    std::vector<BoneInfluence> skin(count);
    for (BoneInfluence& i : skin) i.weight[0] = 1.0f;
    mesh->SetSkin(skin.data(), count);
    return mesh;
  }
  // Adds one blend-shape channel moving vertex 0 by +1 in y at full weight 100.
  static void AddBlendShape(Mesh& mesh) {
    BlendShapeData& shapes = mesh.GetBlendShapes();
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    MeshBlendShape shape;
    shape.vertexCount = 1;
    shapes.shapes.push_back(shape);
    BlendShapeVertex v;
    v.vertex = Vector3f(0, 1, 0);
    shapes.vertices.push_back(v);
    shapes.fullWeights.push_back(100.0f);
  }
  // A renderer on its own object with one bone transform at (0, 0, 5).
  SkinnedMeshRenderer* MakeBonedRenderer(Mesh* mesh) {
    SkinnedMeshRenderer* r = MakeRenderer(Make("Skinned"));
    r->SetMesh(mesh->GetInstanceID());
    Transform* bone = Make("Bone")->GetTransform();
    bone->SetLocalPosition(Vector3f(0, 0, 5));
    for (size_t i = 0; i < mesh->GetBindPose().size(); ++i)
      r->GetBones().push_back(PPtr<Transform>(bone->GetInstanceID()));
    return r;
  }
  static Vector3f ReadPosition(const uint8_t* vertices, uint32_t stride, uint32_t index) {
    float p[3];
    std::memcpy(p, vertices + size_t(index) * stride, 12);
    return Vector3f(p[0], p[1], p[2]);
  }
  static uint32_t Stride(Mesh* mesh) { return mesh->GetVertexData().GetStream(0).stride; }
};

}  // namespace skinned_device_tests

using namespace skinned_device_tests;

TEST_F(SkinnedDeviceTest, BindingFindsTheAnimatorAndMapsTheBoneNames) {
  FakeAnimation animation;
  for (uint16_t b = 0; b < 3; ++b) animation.nodes[100 + b] = uint16_t(7 + b);
  SetAnimationInterface(&animation);

  // The animator on the renderer's own game object: root index 0, no path is hashed.
  GameObject* own = Make("Own", {kAnimatorClassID});
  SkinnedMeshRenderer* r = MakeRenderer(own);
  r->SetMesh(MakeSkinnedMesh(3, 3)->GetInstanceID());
  r->BindToAnimator();
  ASSERT_EQ(animation.calls.size(), 1u) << "only the bone names";
  EXPECT_EQ(r->GetRootSkeletonIndex(), 0u);
  ASSERT_EQ(r->GetSkeletonIndexMap().size(), 3u);
  EXPECT_EQ(r->GetSkeletonIndexMap()[2], 9);
  EXPECT_EQ(r->GetBoundAnimator(), own->QueryComponentDerivedFrom(kAnimatorClassID));

  // The animator two levels up: the root is the hash of the relative path "Mid/Body".
  GameObject* top = Make("Top", {kAnimatorClassID});
  GameObject* mid = Make("Mid");
  GameObject* body = Make("Body");
  mid->GetTransform()->SetParent(top->GetTransform(), 0);
  body->GetTransform()->SetParent(mid->GetTransform(), 0);
  const char path[] = "Mid/Body";
  const uint32_t pathHash = CRC32End(CRC32Update(CRC32Begin(), path, sizeof(path) - 1));
  animation.nodes[pathHash] = 4;
  SkinnedMeshRenderer* nested = MakeRenderer(body);
  Mesh* mesh = MakeSkinnedMesh(3, 3);
  nested->SetMesh(mesh->GetInstanceID());
  animation.calls.clear();
  nested->BindToAnimator();
  ASSERT_EQ(animation.calls.size(), 2u);
  EXPECT_EQ(animation.calls[0], std::vector<uint32_t>{pathHash});
  EXPECT_EQ(nested->GetRootSkeletonIndex(), 4u);

  // A stored root-bone name hash wins over the path; one the skeleton lacks leaves it unbound.
  mesh->SetRootBoneNameHash(555);
  nested->BindToAnimator();
  EXPECT_TRUE(nested->GetSkeletonIndexMap().empty());
  EXPECT_EQ(nested->GetBoundAnimator(), nullptr);
  // So does a bone name the skeleton lacks.
  mesh->SetRootBoneNameHash(0);
  mesh->GetBoneNameHashes()[1] = 999;
  nested->BindToAnimator();
  EXPECT_TRUE(nested->GetSkeletonIndexMap().empty());
}

TEST_F(SkinnedDeviceTest, DestroyingTheAnimatorClearsTheBinding) {
  FakeAnimation animation;
  animation.nodes[100] = 1;
  SetAnimationInterface(&animation);
  GameObject* own = Make("Own", {kAnimatorClassID});
  SkinnedMeshRenderer* r = MakeRenderer(own);
  r->SetMesh(MakeSkinnedMesh(3, 1)->GetInstanceID());
  r->BindToAnimator();
  ASSERT_EQ(r->GetSkeletonIndexMap().size(), 1u);
  DestroyObjectChecked(own->QueryComponentDerivedFrom(kAnimatorClassID), false);
  EXPECT_TRUE(r->GetSkeletonIndexMap().empty());
  EXPECT_EQ(r->GetBoundAnimator(), nullptr);
  // Without an animator module or an animator nothing binds and nothing is logged.
  SetAnimationInterface(nullptr);
  LogCapture log;
  r->BindToAnimator();
  EXPECT_TRUE(r->GetSkeletonIndexMap().empty());
  EXPECT_TRUE(log.Text().empty());
}

TEST_F(SkinnedDeviceTest, TheAnimatorRoadSkinsWithThePoseAfterTheAnimatorsJob) {
  FakeAnimation animation;
  animation.nodes[100] = 6;
  SetAnimationInterface(&animation);
  SkinnedMeshRenderer* r = MakeRenderer(Make("Own", {kAnimatorClassID}));
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  r->SetMesh(mesh->GetInstanceID());

  // No pose evaluation installed: nothing to skin.
  EXPECT_EQ(r->PrepareSkin(SkinnedMeshRenderer::kPrepareCpuOutput), nullptr);

  SetEvaluateAnimatedPoseCallback(&TranslateByNode);
  const bool ownQueue = GetJobQueue() == nullptr;
  if (ownQueue) CreateJobQueue();
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  if (ownQueue) DestroyJobQueue();
  const dynamic_array<uint8_t>& out = r->GetSkinnedVertices();
  ASSERT_EQ(out.size(), size_t(3 * Stride(mesh)));
  for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(ReadPosition(out.data(), Stride(mesh), v), Vector3f(float(v), 0, 6));
  EXPECT_EQ(r->GetSkeletonIndexMap().size(), 1u) << "bound lazily by the preparation";
}

TEST_F(SkinnedDeviceTest, BonesPerVertexComeFromTheQualityLevelWhenTheRendererLeavesItOpen) {
  SkinnedMeshRenderer* r = MakeBonedRenderer(MakeSkinnedMesh(3, 1));
  struct Case {
    int32_t quality;
    int32_t level;
    int32_t expected;
  };
  for (const Case c : {Case{0, 2, 2}, Case{0, 1, 1}, Case{0, 4, 4}, Case{1, 4, 1}, Case{4, 1, 4}}) {
    r->SetQuality(c.quality);
    g_Settings.blendWeights = c.level;
    SkinMeshInfo* info = r->PrepareSkin(SkinnedMeshRenderer::kPrepareCpuOutput);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bonesPerVertex, c.expected) << c.quality << " " << c.level;
    EXPECT_NE(info->boneInfluences, nullptr);
    FreeSkinMeshInfo(info);
  }
}

TEST_F(SkinnedDeviceTest, GpuSkinningGoesThroughTheDevicesSkinningEntry) {
  LogCapture quiet;
  GetGpuCapabilities().hasGPUSkinning = true;
  SkinningDevice* device = NewWithLabel<SkinningDevice>(kMemGfxDevice);
  SetMainGfxDevice(device);
  CreateTextureIdMap();
  g_Settings.gpuSkinning = true;
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  SkinnedMeshRenderer* r = MakeBonedRenderer(mesh);

  SkinnedMeshRenderer::SkinAll(1, nullptr);
  ASSERT_EQ(device->passes.size(), 1u);
  const GpuSkinningArgs& pass = device->passes[0];
  EXPECT_EQ(pass.vertexCount, 3);
  EXPECT_EQ(pass.bonesPerVertex, 4);
  EXPECT_EQ(pass.channels, kGpuSkinPosition | kGpuSkinNormal);
  EXPECT_TRUE(pass.runNow) << "the last GPU pass of the frame";
  EXPECT_EQ(pass.destination, r->GetSkinnedVertexBuffer());
  EXPECT_EQ(pass.pose, r->GetBonePoseBuffer());
  EXPECT_NE(pass.boneInfluences, nullptr);
  EXPECT_NE(pass.source.buffer, nullptr);
  EXPECT_EQ(r->GetSkinnedVertexBufferUsage(), 3);
  EXPECT_EQ(r->GetSkinnedVertexBuffer()->GetBufferSize(), 3 * Stride(mesh));
  const auto* pose = static_cast<SkinningDevice::Pose*>(r->GetBonePoseBuffer());
  ASSERT_EQ(pose->bones.size(), 1u);
  EXPECT_EQ(pose->bones[0].GetPosition(), Vector3f(0, 0, 5));
  EXPECT_EQ(device->GetFrameStats().GetCounters().gpuSkinnedMeshes, 1);
  EXPECT_EQ(device->GetFrameStats().GetCounters().gpuSkinnedVertices, 3);

  // Active blend shapes keep the mesh on the CPU: the skinned vertices land in the device
  // buffer (usage 1), and the next pass first waits for that skinning's device fence.
  AddBlendShape(*mesh);
  r->SetMesh(mesh->GetInstanceID());
  r->SetBlendShapeWeight(0, 100.0f);
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  EXPECT_EQ(device->passes.size(), 1u);
  EXPECT_EQ(r->GetSkinnedVertexBufferUsage(), 1);
  const auto* buffer = static_cast<const NullGfxBuffer*>(r->GetSkinnedVertexBuffer());
  ASSERT_EQ(buffer->storage.size(), size_t(3 * Stride(mesh)));
  EXPECT_EQ(ReadPosition(buffer->storage.data(), Stride(mesh), 0), Vector3f(0, 1, 5));
  EXPECT_EQ(ReadPosition(buffer->storage.data(), Stride(mesh), 2), Vector3f(2, 0, 5));
  EXPECT_TRUE(r->GetSkinnedVertices().empty()) << "no CPU copy on the device road";
  const uint32_t fence = r->GetDeviceSkinFence();
  EXPECT_NE(fence, 0u);
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  ASSERT_FALSE(device->waited.empty());
  EXPECT_EQ(device->waited.back(), fence);

  // With the player's switch off the GPU road is never taken.
  r->SetBlendShapeWeight(0, 0.0f);
  g_Settings.gpuSkinning = false;
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  EXPECT_EQ(device->passes.size(), 1u);
  DestroyObjectChecked(r, false);
  DestroyMainGfxDevice();
  DestroyTextureIdMap();
  GetGpuCapabilities().hasGPUSkinning = false;
}

TEST_F(SkinnedDeviceTest, ABufferTheDeviceCannotMapTakesTheCpuCopy) {
  LogCapture quiet;
  SkinningDevice* device = NewWithLabel<SkinningDevice>(kMemGfxDevice);
  device->refuseMapping = true;
  SetMainGfxDevice(device);
  CreateTextureIdMap();
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  SkinnedMeshRenderer* r = MakeBonedRenderer(mesh);
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  const auto* buffer = static_cast<const NullGfxBuffer*>(r->GetSkinnedVertexBuffer());
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->storage.size(), size_t(3 * Stride(mesh)));
  EXPECT_EQ(ReadPosition(buffer->storage.data(), Stride(mesh), 2), Vector3f(2, 0, 5));
  ASSERT_EQ(r->GetSkinnedVertices().size(), buffer->storage.size());
  EXPECT_EQ(std::memcmp(buffer->storage.data(), r->GetSkinnedVertices().data(), buffer->storage.size()), 0);
  DestroyObjectChecked(r, false);
  DestroyMainGfxDevice();
  DestroyTextureIdMap();
}

TEST_F(SkinnedDeviceTest, TheDrawReadsTheSkinnedVerticesInTheRootsFrameWithoutItsScale) {
  SkinningDevice* device = NewWithLabel<SkinningDevice>(kMemGfxDevice);
  SetMainGfxDevice(device);
  CreateTextureIdMap();
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  SkinnedMeshRenderer* r = MakeBonedRenderer(mesh);
  Transform* root = r->GetGameObject().GetTransform();
  root->SetLocalPosition(Vector3f(1, 2, 3));
  root->SetLocalScale(Vector3f(2, 2, 2));
  VertexInputAssignment channels;
  channels.channelMask = kShaderChannelMaskVertex;

  // Before any pass the mesh draws as it stores its vertices.
  r->Render(0, channels);
  ASSERT_EQ(device->drawnFirstStreams.size(), 1u);
  EXPECT_NE(device->drawnFirstStreams[0], nullptr);
  EXPECT_FALSE(r->HasSkinnedVertexBuffer());

  SkinnedMeshRenderer::SkinAll(1, nullptr);
  ASSERT_TRUE(r->HasSkinnedVertexBuffer());
  r->Render(0, channels);
  ASSERT_EQ(device->drawnFirstStreams.size(), 2u);
  EXPECT_EQ(device->drawnFirstStreams[1], r->GetSkinnedVertexBuffer());
  // The bone at (0, 0, 5) seen from the root at (1, 2, 3): the vertices are at (x - 1, -2, 2)
  // in the root's frame, and the draw puts that frame back where the root is, unscaled.
  const auto* buffer = static_cast<const NullGfxBuffer*>(r->GetSkinnedVertexBuffer());
  EXPECT_EQ(ReadPosition(buffer->storage.data(), Stride(mesh), 2), Vector3f(1, -2, 2));
  const TransformInfo& info = r->GetTransformInfo();
  EXPECT_EQ(info.worldMatrix.GetPosition(), Vector3f(1, 2, 3));
  EXPECT_EQ(info.worldMatrix.m_Data[0], 1.0f);
  EXPECT_EQ(info.transformType, 0);
  EXPECT_EQ(info.localAABB.GetCenter(), mesh->GetBounds().GetCenter());

  // A new mesh draws as stored until the next pass skins it.
  r->SetMesh(MakeSkinnedMesh(4, 1)->GetInstanceID());
  EXPECT_FALSE(r->HasSkinnedVertexBuffer());
  DestroyObjectChecked(r, false);
  DestroyMainGfxDevice();
  DestroyTextureIdMap();
}

TEST_F(SkinnedDeviceTest, DeviceJobEntriesLeaveTheStackAboveTwentyFour) {
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  std::vector<SkinnedMeshRenderer*> renderers;
  for (int i = 0; i < 24; ++i) renderers.push_back(MakeBonedRenderer(mesh));
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  EXPECT_FALSE(SkinnedMeshRenderer::LastPassUsedHeapEntries());
  renderers.push_back(MakeBonedRenderer(mesh));
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  EXPECT_TRUE(SkinnedMeshRenderer::LastPassUsedHeapEntries());
  for (SkinnedMeshRenderer* r : renderers)
    EXPECT_EQ(ReadPosition(r->GetSkinnedVertices().data(), Stride(mesh), 1), Vector3f(1, 0, 5));
}

TEST_F(SkinnedDeviceTest, ClothRenderersSkinInTheirOwnPassAndTakeTheClothsBounds) {
  FakePhysics physics;
  SetPhysicsInterface(&physics);
  NullDeviceScope device;
  Mesh* mesh = MakeSkinnedMesh(3, 1);
  SkinnedMeshRenderer* r = MakeBonedRenderer(mesh);
  int clothToken = 0;
  r->SetCloth(&clothToken);

  // The frame pass leaves renderers with cloth alone.
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  EXPECT_EQ(physics.setups, 0);

  std::vector<SkinnedMeshRenderer*> list;
  SkinnedMeshRenderer::SkinAll(0, &list);
  ASSERT_EQ(list, std::vector<SkinnedMeshRenderer*>{r});
  EXPECT_EQ(physics.setups, 1);
  EXPECT_EQ(physics.lastCloth, &clothToken);
  EXPECT_TRUE(physics.hadNormals);
  EXPECT_EQ(physics.lastStride, int32_t(Stride(mesh)));
  EXPECT_EQ(physics.firstVertex, Vector3f(0, 0, 5));
  ASSERT_EQ(r->GetSkinnedVertices().size(), size_t(3 * Stride(mesh)));

  // The simulated vertices go into the device buffer; the cloth's world bounds, taken into the
  // root's space (the renderer's own transform at the origin), become the local bounds.
  float moved[3] = {9, 9, 9};
  std::memcpy(r->GetWritableSkinnedVertices().data(), moved, 12);
  SkinnedMeshRenderer::FinishClothSkins(list);
  const auto* buffer = static_cast<const NullGfxBuffer*>(r->GetSkinnedVertexBuffer());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(ReadPosition(buffer->storage.data(), Stride(mesh), 0), Vector3f(9, 9, 9));
  EXPECT_EQ(r->PeekTransformInfo().localAABB.GetCenter(), Vector3f(1, 2, 3));
  EXPECT_EQ(r->PeekTransformInfo().localAABB.GetExtent(), Vector3f(1, 1, 1));
  EXPECT_FALSE(r->IsBoundsDirty());
  DestroyObjectChecked(r, false);
}
