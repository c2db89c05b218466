// The physics raycaster over the engine's 3D physics: hits nearest first through the camera on
// its object, their indices after what the list held, and its event mask and depth.
#include "Managed/Engine/Camera.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;

class UIRaycasters : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The physics manager has to be in its slot before Box adds a collider or a raycaster casts.
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
  }
  /// A unit box collider on the camera's axis at depth z.
  VE::GameObject* Box(const char* name, float z) {
    VE::GameObject* box = Make(name);
    auto& native = *static_cast<::GameObject*>(box->NativePointer());
    // The object is moved before the collider is added, so the collider is created at its final
    // place. With a unit size its faces lie at z - 0.5 and z + 0.5.
    native.GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
    AddComponentByClass(native, kBoxColliderClassID, nullptr, nullptr);
    return box;
  }
};

TEST_F(UIRaycasters, PhysicsHitsComeNearestFirstIndexedAfterTheListsEntries) {
  MakeEventSystem();
  // The boxes are made in the order far, near, middle, so the expected order can only come from
  // sorting by distance.
  VE::GameObject* far = Box("Far", 6);
  VE::GameObject* near = Box("Near", 0);
  VE::GameObject* middle = Box("Middle", 3);
  VE::GameObject* eye = Make("Eye");
  static_cast<::GameObject*>(eye->NativePointer())->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
  auto* camera = Add<VE::Camera>(eye);
  auto* raycaster = Add<ES::PhysicsRaycaster>(eye);
  EXPECT_EQ(raycaster->get_eventCamera(), camera);
  EXPECT_EQ(raycaster->get_depth(), int32_t(camera->get_depth()));
  auto* pointer = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
  // The centre of the screen gives a ray along the camera's axis, which passes through all three
  // boxes.
  pointer->position = VE::Vector2{float(camera->get_pixelWidth()) / 2, float(camera->get_pixelHeight()) / 2};
  auto* results = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
  // Two entries already in the list must stay, so the hits take positions and indices 2 to 4.
  results->Add(ES::UIRaycastResult{});
  results->Add(ES::UIRaycastResult{});
  raycaster->Raycast(pointer, results);
  ASSERT_EQ(results->get_Count(), 5);
  VE::GameObject* expected[] = {near, middle, far};
  for (int32_t i = 0; i < 3; ++i) {
    const ES::UIRaycastResult hit = results->get_Item(i + 2);
    EXPECT_EQ(hit.gameObject, expected[i]) << i;
    EXPECT_EQ(hit.index, float(i + 2));
    EXPECT_EQ(hit.module, raycaster);
    EXPECT_EQ(hit.depth, 0);
    EXPECT_EQ(hit.screenPosition.x, pointer->position.x);
  }
  // The camera is at z = -10 and the front face of the near box at -0.5, which makes 9.5. The
  // normal points back at the camera, hence z = -1.
  EXPECT_NEAR(results->get_Item(2).distance, 9.5f, 1e-3f) << "to the near box's front face";
  EXPECT_NEAR(results->get_Item(2).worldNormal.z, -1.0f, 1e-5f);

  // The event mask is limited by the camera's culling mask, which now admits layer 3 alone.
  // Raycast appends and does not clear, so a count still at five means that it added nothing.
  camera->set_cullingMask(1 << 3);
  EXPECT_EQ(raycaster->get_finalEventMask(), 1 << 3);
  raycaster->Raycast(pointer, results);
  EXPECT_EQ(results->get_Count(), 5) << "the boxes' layer 0 is not cast";
}

TEST_F(UIRaycasters, WithoutAnyCameraAPhysicsRaycasterAddsNothing) {
  MakeEventSystem();
  // A box is present, so the empty result below comes from the missing camera and not from an
  // empty scene.
  Box("Box", 0);
  auto* raycaster = Add<ES::PhysicsRaycaster>(Make("Lonely"));
  EXPECT_EQ(raycaster->get_eventCamera(), nullptr);
  // Without a camera the mask stays at -1, with each layer bit set, and the depth falls back to a
  // fixed value.
  EXPECT_EQ(raycaster->get_finalEventMask(), -1);
  EXPECT_EQ(raycaster->get_depth(), 0xFFFFFF);
  EXPECT_EQ(raycaster->get_sortOrderPriority(), INT32_MIN);
  auto* results = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
  raycaster->Raycast(RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem), results);
  EXPECT_EQ(results->get_Count(), 0);
}

}  // namespace
