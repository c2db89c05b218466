// The skinned roots of a hierarchy the animator writes itself: each direct child of the
// animator's transform with its skeleton node and the node its skinned mesh's root bone names.

#include <gtest/gtest.h>

#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {

namespace fx = kinevra::fixtures;

class SkinnedRootsTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    SetRendererRegistry(&registry);
  }
  void TearDown() override {
    HierarchyTest::TearDown();
    SetRendererRegistry(nullptr);
  }
  RendererRegistry registry;
  kinevra::memory::KinevraAllocator alloc;
};

TEST_F(SkinnedRootsTest, ChildrenTakeTheirSkinnedMeshesRootBoneNodeOrTheirOwn) {
  // Nodes: the root, "Body" (skinned, its mesh's root bone "Hips"), "Hips", "Prop" (unskinned).
  fx::AvatarDesc d;
  d.skeleton.parents = {-1, 0, 0, 0};
  d.skeleton.ids = {0, AnimationPathHash("Body"), AnimationPathHash("Hips"), AnimationPathHash("Prop")};
  fx::BlobBuilder builder;
  fx::WriteAvatar(builder, d);
  const fx::Blob blob = builder.Finish();
  const auto* avatar = blob.Root<kinevra::AvatarConstant>();

  Transform* root = Make("Root")->GetTransform();
  GameObject* body = Make("Body");
  Transform* hips = Make("Hips")->GetTransform();
  Transform* prop = Make("Prop")->GetTransform();
  Transform* stray = Make("Stray")->GetTransform();  // no node and no skinned mesh: dropped
  for (Transform* t : {body->GetTransform(), hips, prop, stray}) t->SetParent(root, 0);
  auto* renderer =
      static_cast<SkinnedMeshRenderer*>(AddComponentByClass(*body, kSkinnedMeshRendererClassID, nullptr, nullptr));
  ASSERT_NE(renderer, nullptr);
  Mesh* mesh = NewTestObject<Mesh>();
  ASSERT_NE(mesh, nullptr);
  mesh->SetRootBoneNameHash(AnimationPathHash("Hips"));
  renderer->SetMesh(mesh->GetInstanceID());

  SkinnedRootBindings* b = CreateSkinnedRootBindings(*root, avatar, alloc);
  ASSERT_EQ(b->count, 3u);
  EXPECT_EQ(b->entries[0].transform, body->GetTransform());
  EXPECT_EQ(b->entries[0].skeletonIndex, 1);
  EXPECT_EQ(b->entries[0].skinRootIndex, 2);
  EXPECT_EQ(b->entries[1].transform, hips);
  EXPECT_EQ(b->entries[1].skinRootIndex, 2);
  EXPECT_EQ(b->entries[2].transform, prop);
  EXPECT_EQ(b->entries[2].skeletonIndex, 3);
  EXPECT_EQ(b->entries[2].skinRootIndex, 3);
  DestroySkinnedRootBindings(b, alloc);
}

}  // namespace
