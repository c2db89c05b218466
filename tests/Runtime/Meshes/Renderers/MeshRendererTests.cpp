// MeshFilter and MeshRenderer: the filter's mesh reaching the renderer, the renderer's bounds
// from the mesh and its submeshes, its reaction to mesh edits and destruction, and its draws.

#include <optional>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

namespace {

// Gives a mesh to a filter and checks what the renderer beside it then caches, bounds and draws.
// Quad builds the mesh, the filter passes it on, and the renderer marks its bounds dirty when the
// mesh reports a change. Reading the bounds clears that mark, so a case may read them just to
// start clean. The null device records the draws; it is made after the base set-up and stays alive
// until the base tear-down has run.
class MeshRendererTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    device.emplace();
  }
  void TearDown() override {
    RendererTest::TearDown();
    device.reset();
  }
  /// A toolkit-style quad: four corners around (cx, cy) with half size h, texture coordinates,
  /// 32-bit colours and two triangles.
  Mesh* Quad(float cx, float cy, float h) {
    Mesh* mesh = NewTestObject<Mesh>();
    // The corners start at the lower left and run clockwise: a quad at (1, 2) with h = 0.5 spans
    // (0.5, 1.5) to (1.5, 2.5).
    const Vector3f positions[4] = {{cx - h, cy - h, 0}, {cx - h, cy + h, 0}, {cx + h, cy + h, 0}, {cx + h, cy - h, 0}};
    const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                   ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs2D(0, uvs, 4);
    mesh->SetColors32(colors, 4);
    mesh->SetTriangles(triangles, 6, 0);
    return mesh;
  }
  std::optional<NullDeviceScope> device;
};

TEST_F(MeshRendererTest, AFiltersMeshReachesARendererAddedLater) {
  Mesh* mesh = Quad(1, 2, 0.5f);
  GameObject* gameObject = Make("Q", {kMeshFilterClassID});
  auto* filter = Get<MeshFilter>(gameObject);
  filter->SetSharedMesh(mesh);
  // No renderer existed when the filter got its mesh, so the new one has to pick it up while being
  // added.
  auto* renderer = AddTo<MeshRenderer>(gameObject, kMeshRendererClassID);  // "OnDidAddComponent"
  EXPECT_EQ(renderer->GetCachedMesh(), mesh);
  EXPECT_EQ(renderer->GetLocalAABB().GetCenter(), Vector3f(1, 2, 0));
  EXPECT_EQ(renderer->GetLocalAABB().GetExtent(), Vector3f(0.5f, 0.5f, 0));

  // The same mesh again: nothing changes.
  filter->SetSharedMesh(mesh);
  // Reading the bounds above left them clean, so a mark here could come only from assigning the
  // same mesh again.
  EXPECT_FALSE(renderer->IsBoundsDirty());
  // A new mesh reaches the renderer at once.
  Mesh* other = Quad(0, 0, 2);
  filter->SetSharedMesh(other);
  EXPECT_EQ(renderer->GetCachedMesh(), other);
  EXPECT_EQ(renderer->GetWorldAABB().GetExtent(), Vector3f(2, 2, 0));
}

TEST_F(MeshRendererTest, MeshEditsAndDestructionReachTheRenderer) {
  Mesh* mesh = Quad(0, 0, 1);
  GameObject* gameObject = Make("Q", {kMeshFilterClassID, kMeshRendererClassID});
  Get<MeshFilter>(gameObject)->SetSharedMesh(mesh);
  auto* renderer = Get<MeshRenderer>(gameObject);
  // Called to clear the dirty mark; otherwise the check below could pass without the notification.
  renderer->GetWorldAABB();
  mesh->RecalculateBoundsAndNotify();
  EXPECT_TRUE(renderer->IsBoundsDirty()) << "OnDidModifyMeshBounds";
  renderer->GetWorldAABB();
  DestroyObject(mesh);
  EXPECT_EQ(renderer->GetCachedMesh(), nullptr) << "OnDidModifyMeshDelete";
  EXPECT_FALSE(renderer->IsBoundsDirty()) << "the bounds keep their last value";
  RenderNodeQueue queue;
  EXPECT_EQ(renderer->Flatten(queue, 0, 0, 0), -1) << "no node without a mesh";
}

TEST_F(MeshRendererTest, StaticallyBatchedBoundsComeFromTheSubsetsSubmeshes) {
  Mesh* mesh = NewTestObject<Mesh>();
  std::vector<Vector3f> positions;
  for (int i = 0; i < 12; ++i) positions.emplace_back(float(i), float(i % 3), 0.0f);
  mesh->SetVertices(positions.data(), uint32_t(positions.size()));
  mesh->SetSubMeshCount(6, false);
  for (int s = 0; s < 6; ++s) {
    // Submesh s uses only vertices 2s and 2s + 1, and vertex i has x = i, so its bounds run from x
    // = 2s to 2s + 1.
    const int32_t triangle[3] = {2 * s, 2 * s + 1, 2 * s};
    mesh->SetTriangles(triangle, 3, uint32_t(s));
  }
  GameObject* gameObject = Make("Q", {kMeshFilterClassID, kMeshRendererClassID});
  Get<MeshFilter>(gameObject)->SetSharedMesh(mesh);
  auto* renderer = Get<MeshRenderer>(gameObject);
  renderer->SetMaterialCount(2);
  renderer->SetSubsetIndex(0, 2);
  renderer->SetSubsetIndex(1, 5);
  const AABB& a = mesh->GetSubMeshFull(2).localAABB;
  const AABB& b = mesh->GetSubMeshFull(5).localAABB;
  const float lo = std::min(a.GetCenter().x - a.GetExtent().x, b.GetCenter().x - b.GetExtent().x);
  const float hi = std::max(a.GetCenter().x + a.GetExtent().x, b.GetCenter().x + b.GetExtent().x);
  // Submesh 2 covers x from 4 to 5 and submesh 5 from 10 to 11, so the centre is (4 + 11) / 2 =
  // 7.5 and the extent 3.5. The whole mesh would give 5.5 for both.
  EXPECT_EQ(renderer->GetLocalAABB().GetCenter().x, (lo + hi) * 0.5f);
  EXPECT_EQ(renderer->GetLocalAABB().GetExtent().x, (hi - lo) * 0.5f);

  // With one slot left, just submesh 3 counts, centred at x = 6.5; the index of the dropped slot
  // must no longer widen the bounds.
  renderer->SetMaterialCount(1);
  renderer->SetSubsetIndex(0, 3);
  EXPECT_EQ(renderer->GetLocalAABB().GetCenter(), mesh->GetSubMeshFull(3).localAABB.GetCenter());

  // A replaced mesh drops the subset indices; the renderer draws through its own transform.
  Get<MeshFilter>(gameObject)->SetSharedMesh(Quad(0, 0, 1));
  EXPECT_TRUE(renderer->GetSubsetIndices().empty());
  EXPECT_EQ(renderer->GetStaticBatchId(), 0u);
}

TEST_F(MeshRendererTest, RenderDrawsTheSubmeshOfTheCachedMesh) {
  GameObject* gameObject = Make("Q", {kMeshFilterClassID, kMeshRendererClassID});
  Get<MeshFilter>(gameObject)->SetSharedMesh(Quad(0, 0, 1));
  auto* renderer = Get<MeshRenderer>(gameObject);
  VertexInputAssignment channels;
  channels.Assign(kVertexInputPosition, kShaderChannelVertex);
  renderer->Render(0, channels);
  const auto& draws = device->device->GetRecordedDraws();
  // The device is new for each case, so this counts the one Render call. The assert also guards
  // the access to draws[0] below.
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].indices.size(), 6u);
  const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(draws[0].indices[i], expected[i]);
}

TEST_F(MeshRendererTest, AFilterInstantiatesItsOwnMeshOnce) {
  Mesh* shared = Quad(0, 0, 1);
  GameObject* gameObject = Make("Q", {kMeshFilterClassID, kMeshRendererClassID});
  auto* filter = Get<MeshFilter>(gameObject);
  filter->SetSharedMesh(shared);
  Mesh* instance = filter->GetInstantiatedMesh();
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(instance, shared);
  // The copy replaces the shared mesh in the filter and reaches the renderer, and a second call
  // returns that same copy instead of making another.
  EXPECT_EQ(filter->GetInstantiatedMesh(), instance);
  EXPECT_EQ(filter->GetSharedMesh(), instance);
  EXPECT_EQ(Get<MeshRenderer>(gameObject)->GetCachedMesh(), instance);
}

}  // namespace
