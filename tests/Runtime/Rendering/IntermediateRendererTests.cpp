/*
 * Creates canvas batch renderers and follows them through their two memberships: the canvas list
 * they are linked into, and the owner that destroys them. The owner is the camera passed at
 * creation, or the registry's shared collection when there is none. Clearing an owner destroys its
 * renderers, which unlinks them from their list and hands their memory back to a pool. The
 * remaining tests cover the values set at creation, the recorded draws and the reference count of
 * the property sheet.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

class IntermediateRendererTest : public HierarchyTest {
 protected:
  // The fixed arguments are the ones the creation test reads back: batch order 3, material 55,
  // shadow casting mode 2 and no shadow receiving. This overload hides the base fixture's Make,
  // which is why MakeCamera has to qualify its call.
  CanvasBatchIntermediateRenderer* Make(uint32_t layer, Camera* camera = nullptr,
                                        const Matrix4x4f& matrix = Matrix4x4f::identity) {
    return CanvasBatchIntermediateRenderer::Create(canvas, nullptr, nullptr, 20, nullptr, matrix, 3,
                                                   AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), 55, layer, 2, false,
                                                   camera);
  }
  Camera* MakeCamera() {
    GameObject* gameObject = HierarchyTest::Make("Camera");
    return static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
  }
  RenderingTestServices services;
  IntermediateRendererList canvas;
};

TEST_F(IntermediateRendererTest, PoolsExistWhileTheRuntimeRuns) {
  ASSERT_NE(GetCanvasBatchIntermediateRendererPool(), nullptr);
  ASSERT_NE(GetMeshIntermediateRendererPool(), nullptr);
  // A block has to hold exactly one renderer, so the size follows the class when fields are added.
  EXPECT_EQ(GetCanvasBatchIntermediateRendererPool()->GetBlockSize(), int(sizeof(CanvasBatchIntermediateRenderer)));
}

TEST_F(IntermediateRendererTest, CreationInitialisesTheRendererPart) {
  Matrix4x4f matrix;
  matrix.SetTranslate(Vector3f(10, 0, 0));
  CanvasBatchIntermediateRenderer* renderer = Make(5, nullptr, matrix);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetRendererType(), kRendererTypeIntermediate);
  EXPECT_EQ(renderer->GetLayer(), 5u);
  EXPECT_EQ(renderer->GetLayerMask(), 1u << 5);
  EXPECT_EQ(renderer->GetMaterialCount(), 1);
  EXPECT_EQ(renderer->GetMaterial(0), 55);
  EXPECT_EQ(renderer->GetBatchOrder(), 3);
  EXPECT_EQ(renderer->GetShadowCastingMode(), 2);
  EXPECT_FALSE(renderer->GetReceiveShadows());
  EXPECT_TRUE(renderer->IsVisibleInScene());
  EXPECT_FALSE(renderer->IsTransformDirty());
  EXPECT_EQ(renderer->GetTransformInfo().transformType, 0);
  // The local centre (1, 0, 0) moves by the matrix's (10, 0, 0) to 11, while a pure translation
  // leaves the extents as they were.
  EXPECT_EQ(renderer->GetWorldAABB(), AABB(Vector3f(11, 0, 0), Vector3f(1, 2, 3)));
  EXPECT_EQ(renderer->GetProperties()->GetRefCount(), 1);
  EXPECT_EQ(canvas.first, renderer);
  ASSERT_EQ(services.registry.GetIntermediateRenderers().GetCount(), 1u) << "no camera: every camera sees it";
  EXPECT_EQ(services.registry.GetIntermediateRenderers().GetNodes()[0].renderer, renderer);
  EXPECT_EQ(services.registry.GetIntermediateRenderers().GetNodes()[0].cullingIndex, -1);
}

TEST_F(IntermediateRendererTest, LayersOfThirtyTwoOrMoreBecomeZero) {
  // The layer serves as a bit number in the layer mask, so 31 is the highest that fits in 32 bits.
  EXPECT_EQ(Make(32)->GetLayer(), 0u);
  EXPECT_EQ(Make(31)->GetLayer(), 31u);
}

struct ScaleCase {
  Vector3f scale;
  int32_t type;
};

TEST_F(IntermediateRendererTest, TransformTypeFollowsTheAxisLengths) {
  // Type 0 is unit scale within a small tolerance, 1 is uniform scale and 2 is the rest. Zero
  // scale counts as 2 even though its axes are equal.
  for (const ScaleCase& c : {ScaleCase{{1, 1, 1}, 0}, ScaleCase{{1.000001f, 1, 1}, 0}, ScaleCase{{2, 2, 2}, 1},
                             ScaleCase{{2, 2, 3}, 2}, ScaleCase{{0, 0, 0}, 2}}) {
    Matrix4x4f matrix;
    matrix.SetScale(c.scale);
    EXPECT_EQ(Make(0, nullptr, matrix)->GetTransformInfo().transformType, c.type) << c.scale.x << " " << c.scale.z;
  }
}

TEST_F(IntermediateRendererTest, CameraRenderersStayWithTheirCamera) {
  Camera* camera = MakeCamera();
  CanvasBatchIntermediateRenderer* renderer = Make(1, camera);
  EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 1u);
  // A renderer made for one camera must not reach the shared collection as well, or other cameras
  // would see it. Its canvas link does not depend on the owner.
  EXPECT_EQ(services.registry.GetIntermediateRenderers().GetCount(), 0u);
  EXPECT_EQ(canvas.first, renderer);
  camera->ClearIntermediateRenderers(0);
  EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0u);
  EXPECT_EQ(canvas.first, nullptr) << "destroying unlinks it from its canvas";
}

TEST_F(IntermediateRendererTest, ClearingKeepsTheFirstRenderersAndReturnsBlocksToThePool) {
  CanvasBatchIntermediateRenderer* first = Make(0);
  CanvasBatchIntermediateRenderer* second = Make(1);
  Make(2);
  IntermediateRenderers& owner = services.registry.GetIntermediateRenderers();
  // The argument is the number of renderers to keep, counted from the oldest, so the one on layer
  // 2 is destroyed.
  owner.Clear(2);
  ASSERT_EQ(owner.GetCount(), 2u);
  EXPECT_EQ(owner.GetNodes()[0].renderer, first);
  EXPECT_EQ(owner.GetNodes()[1].renderer, second);
  // New renderers are linked at the front, so the canvas list runs from newest to oldest, the
  // reverse of the owner's order.
  EXPECT_EQ(canvas.first, second);
  EXPECT_EQ(second->GetNextInList(), first);
  ClearRendererRegistryIntermediateRenderers();
  EXPECT_EQ(owner.GetCount(), 0u);
  EXPECT_EQ(canvas.first, nullptr);
  // The count is taken after the clear. Three renderers were freed, so three new ones must fit
  // without another page.
  const size_t pages = GetCanvasBatchIntermediateRendererPool()->GetPageCount();
  for (int i = 0; i < 3; ++i) Make(0);
  EXPECT_EQ(GetCanvasBatchIntermediateRendererPool()->GetPageCount(), pages) << "blocks came back to the pool";
}

TEST_F(IntermediateRendererTest, RelinkingMovesBetweenLists) {
  CanvasBatchIntermediateRenderer* renderer = Make(0);
  IntermediateRendererList other;
  // Linking into a second list takes the renderer out of the first, so it is never in both.
  renderer->LinkInto(other);
  EXPECT_EQ(canvas.first, nullptr);
  EXPECT_EQ(other.first, renderer);
  // The list is a local that ends before the renderer, which the registry still holds, so the link
  // has to be cut first.
  renderer->Unlink();
  EXPECT_FALSE(renderer->IsLinked());
}

TEST_F(IntermediateRendererTest, RenderDrawsEverySubDrawWithItsProperties) {
  NullDeviceScope device;
  GfxBuffer* vertices = device->CreateVertexBuffer();
  GfxBuffer* indices = device->CreateIndexBuffer();
  CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(
      canvas, vertices, nullptr, 16, indices, Matrix4x4f::identity, 0, AABB::zero, 1, 0, 0, true, nullptr);
  ShaderPropertySheet properties;
  DrawBuffersRange range;
  range.vertexCount = 3;
  // A sub-draw may come with no property sheet. Both kinds must produce a recorded draw of their
  // own, at the 16-byte stride given at creation.
  renderer->AddSubDraw(range, nullptr);
  renderer->AddSubDraw(range, &properties);
  EXPECT_EQ(renderer->GetSubDraws().size(), 2u);
  device->ClearRecordedDraws();
  renderer->Render(0, VertexInputAssignment());
  ASSERT_EQ(device->GetRecordedDraws().size(), 2u);
  EXPECT_EQ(device->GetRecordedDraws()[0].stride, 16u);
  renderer->ReleaseDrawData();
  EXPECT_TRUE(renderer->GetSubDraws().empty());
  // Destroys the renderer before the buffers it was created with are deleted.
  services.registry.GetIntermediateRenderers().Clear(0);
  device->DeleteBuffer(vertices);
  device->DeleteBuffer(indices);
}

TEST_F(IntermediateRendererTest, NodesFlattenWithTheRendererSheet) {
  CanvasBatchIntermediateRenderer* renderer = Make(0);
  renderer->SetCustomProperties(renderer->GetProperties());
  RenderNodeQueue queue;
  renderer->Flatten(queue, 0, 0, 0);
  // One reference belongs to the renderer and one to the queue. The count is back at 1 after the
  // clear, so setting the sheet as custom properties left no lasting reference.
  EXPECT_EQ(renderer->GetProperties()->GetRefCount(), 2);
  queue.Clear();  // releases the material slot's reference too
  EXPECT_EQ(renderer->GetProperties()->GetRefCount(), 1);
}

}  // namespace
