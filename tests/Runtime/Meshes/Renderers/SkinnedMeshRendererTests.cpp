// Skinned renderer support: blend-shape weights and the active count, the bind-pose check, the
// bone-influence check, preparation of a skinning record from bones and blend shapes, and the
// frame pass that skins on the job workers.

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace skinned_renderer_tests {

// Tests take a renderer from MakeRenderer and a mesh from MakeMesh, join them by passing the
// mesh's instance ID to SetMesh, and then change the part under test: weights, bone name hashes,
// influences or bones.
class SkinnedRendererTest : public RendererTest {
 protected:
  void SetUp() override { RendererTest::SetUp(); }
  SkinnedMeshRenderer* MakeRenderer() {
    return AddTo<SkinnedMeshRenderer>(Make("Skinned"), kSkinnedMeshRendererClassID);
  }
  // A mesh of `count` vertices along x with one triangle submesh, `channels` blend-shape channels
  // (one frame each, full weight 100, moving vertex 0 by +1 in y) and `bones` bind poses.
  Mesh* MakeMesh(uint32_t count, uint32_t channels, uint32_t bones) {
    Mesh* mesh = NewTestObject<Mesh>();
    std::vector<Vector3f> pos;
    for (uint32_t i = 0; i < count; ++i) pos.push_back(Vector3f(float(i), 0, 0));
    mesh->SetVertices(pos.data(), count);
    // The triangle names vertices 0, 1 and 2, so a caller has to ask for at least three vertices.
    const int32_t tri[3] = {0, 1, 2};
    mesh->SetTriangles(tri, 3, 0);
    BlendShapeData& shapes = mesh->GetBlendShapes();
    for (uint32_t c = 0; c < channels; ++c) {
      MeshBlendShapeChannel channel;
      // With one frame per channel the four arrays grow in step: channel 2 points at shape 2,
      // which points at entry 2 of the vertices, and its full weight is entry 2 as well. A channel
      // with more frames would break this shortcut of using c for each index.
      channel.frameIndex = int32_t(c);
      channel.frameCount = 1;
      shapes.channels.push_back(channel);
      MeshBlendShape shape;
      shape.firstVertex = c;
      shape.vertexCount = 1;
      shapes.shapes.push_back(shape);
      BlendShapeVertex v;
      v.vertex = Vector3f(0, 1, 0);
      shapes.vertices.push_back(v);
      shapes.fullWeights.push_back(100.0f);
    }
    std::vector<Matrix4x4f> poses(bones, Matrix4x4f(Matrix4x4f::kInitIdentity));
    // With zero bones the call is skipped, so the mesh keeps the bind-pose state it was created
    // with.
    if (bones) mesh->SetBindPose(poses.data(), bones);
    return mesh;
  }
};

}  // namespace skinned_renderer_tests

using namespace skinned_renderer_tests;

TEST_F(SkinnedRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRejectOtherIndices) {
  SkinnedMeshRenderer* r = MakeRenderer();
  r->SetMesh(MakeMesh(3, 3, 0)->GetInstanceID());
  EXPECT_EQ(r->GetBlendShapeCount(), 3u);
  // Writing the last channel first shows that the array grows to the full channel count at once,
  // with the skipped entries reading 0.
  r->SetBlendShapeWeight(2, 40.0f);
  EXPECT_EQ(r->GetBlendShapeWeights().size(), 3u);
  EXPECT_EQ(r->GetBlendShapeWeights()[0], 0.0f);
  EXPECT_EQ(r->GetBlendShapeWeights()[2], 40.0f);
  LogCapture log;
  // Index 3 is the first one past the three channels. The size check after it shows that a refused
  // write does not grow the array.
  r->SetBlendShapeWeight(3, 1.0f);
  EXPECT_TRUE(log.Contains("Array index (3) is out of bounds (size=3)"));
  EXPECT_EQ(r->GetBlendShapeWeights().size(), 3u);
}

TEST_F(SkinnedRendererTest, OnlyWeightsUpToTheLastMeaningfulOneAreActive) {
  SkinnedMeshRenderer* r = MakeRenderer();
  r->SetMesh(MakeMesh(3, 3, 0)->GetInstanceID());
  struct Case {
    float w[3];
    uint32_t active;
  };
  // The active count is one past the last weight that counts. In the first case 0.00005 is too
  // small, so the count stops after index 0 and gives 1. A weight of exactly 0.0001 does not count
  // either, giving 0. In the last case the zeros at 0 and 1 are included because index 2 follows
  // them, giving 3.
  for (const Case c : {Case{{0.5f, 0, 0.00005f}, 1}, Case{{0.0001f, 0, 0}, 0}, Case{{0, 0, 2}, 3}}) {
    for (uint32_t i = 0; i < 3; ++i) r->SetBlendShapeWeight(i, c.w[i]);
    EXPECT_EQ(r->GetActiveBlendShapeWeightCount(), c.active);
  }
}

TEST_F(SkinnedRendererTest, BindingChecksTheBindPosesAgainstTheBoneNames) {
  SkinnedMeshRenderer* r = MakeRenderer();
  Mesh* mesh = MakeMesh(3, 0, 2);
  // One name hash against two bind poses is the mismatch that binding has to notice.
  mesh->GetBoneNameHashes().push_back(7);
  r->SetMesh(mesh->GetInstanceID());
  LogCapture log;
  r->BindToAnimator();
  EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
  EXPECT_TRUE(r->GetSkeletonIndexMap().empty());
}

TEST_F(SkinnedRendererTest, InfluencesBeyondTheBindPosesAreRefused) {
  SkinnedMeshRenderer* r = MakeRenderer();
  Mesh* mesh = MakeMesh(3, 0, 5);
  std::vector<BoneInfluence> skin(3);
  for (BoneInfluence& i : skin) i.weight[0] = 1.0f;
  // Five bind poses make 0 to 4 the valid bone indices, so 5 is the smallest index that has to be
  // refused. One bad vertex among three is enough.
  skin[1].boneIndex[0] = 5;
  mesh->SetSkin(skin.data(), 3);
  r->SetMesh(mesh->GetInstanceID());
  LogCapture log;
  EXPECT_EQ(r->PrepareSkin(0), nullptr);
  EXPECT_TRUE(log.Contains("Bone influences do not match bones."));
}

TEST_F(SkinnedRendererTest, TheFramePassSkinsBonesAndBlendShapesOnTheWorkers) {
  SkinnedMeshRenderer* r = MakeRenderer();
  Mesh* mesh = MakeMesh(3, 1, 1);
  std::vector<BoneInfluence> skin(3);
  for (BoneInfluence& i : skin) i.weight[0] = 1.0f;
  mesh->SetSkin(skin.data(), 3);
  r->SetMesh(mesh->GetInstanceID());
  // One bone, moved by (0, 0, 5); the renderer's transform (the root) stays at the origin.
  GameObject* boneObject = Make("Bone");
  Transform* bone = Get<Transform>(boneObject);
  bone->SetLocalPosition(Vector3f(0, 0, 5));
  r->GetBones().push_back(PPtr<Transform>(bone->GetInstanceID()));
  // Half of the channel's full weight of 100, so vertex 0 moves by 0.5 of its (0, 1, 0) delta.
  r->SetBlendShapeWeight(0, 50.0f);
  // On real workers: the pass submits the job and waits for it before it returns.
  const bool ownQueue = GetJobQueue() == nullptr;
  // The queue is shared by the process, so the test creates and destroys one just when none
  // exists. The processor override is set before creation and taken back after destruction, so the
  // queue lives under one processor count.
  if (ownQueue) {
    SetProcessorCountOverride(3);
    CreateJobQueue();
  }
  SkinnedMeshRenderer::SkinAll(1, nullptr);
  if (ownQueue) {
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
  const dynamic_array<uint8_t>& out = r->GetSkinnedVertices();
  // The stride is read from the mesh, and the loop relies only on the position being the first 12
  // bytes of each vertex.
  const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
  ASSERT_EQ(out.size(), size_t(3 * stride));
  for (uint32_t v = 0; v < 3; ++v) {
    float p[3];
    // The output is a byte array, so the floats are copied out instead of being read through a
    // cast pointer.
    std::memcpy(p, out.data() + v * stride, 12);
    EXPECT_EQ(p[0], float(v));
    EXPECT_EQ(p[1], v == 0 ? 0.5f : 0.0f) << "half the blend shape";
    EXPECT_EQ(p[2], 5.0f) << "moved by the bone";
  }
  std::vector<SkinnedMeshRenderer*> cloth;
  // The second argument collects renderers with cloth; the earlier call passed null because it
  // needed no such list.
  SkinnedMeshRenderer::SkinAll(0, &cloth);
  EXPECT_TRUE(cloth.empty()) << "no renderer has cloth";
}
