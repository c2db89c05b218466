// The collider navigation button: a press over an object with a 3D and a 2D collider navigates
// once per collider, a press elsewhere and an unknown navigation code do nothing; under the game
// root, whose camera lies elsewhere, it picks with the camera that draws its layer.
#include "Game/Screens/ColliderNavigationButton.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {

class ColliderNavigation : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 640;
      height = 480;
      return true;
    });
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    NewScreen(game_content::screens::kOptions);
    // The camera and the button share a parent; the camera looks down +z at the origin.
    VE::GameObject* stage = RuntimeApi::New<VE::GameObject>(S("Stage"));
    VE::GameObject* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
    eye->get_transform()->SetParent(stage->get_transform(), false);
    eye->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, -10.0f});
    m_Camera = eye->AddComponentGeneric<VE::Camera>();
    m_Camera->set_orthographic(true);
    m_Camera->set_orthographicSize(5.0f);
    m_Prop = RuntimeApi::New<VE::GameObject>(S("Prop"));
    m_Prop->get_transform()->SetParent(stage->get_transform(), false);
    m_Button = m_Prop->AddComponentGeneric<Game::ColliderNavigationButton>();
    m_Button->path = S(game_content::screens::kOptions);
    m_Button->mode = Game::NavigationMode::Open;
  }
  void TearDown() override {
    SetCameraScreenSizeQuery(nullptr);
    GameScreensTest::TearDown();
  }
  void NewScreen(const char* name) {
    VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S(name));
    screen->get_transform()->SetParent(m_Root->get_transform(), false);
    screen->SetActive(false);
  }
  int32_t Opened() { return m_Stack->opened->get_Count(); }
  Game::ScreenStack* m_Stack = nullptr;
  VE::Camera* m_Camera = nullptr;
  VE::GameObject* m_Prop = nullptr;
  Game::ColliderNavigationButton* m_Button = nullptr;
};

// The engine refuses a 2D collider beside a 3D one on one object, so each hit test is shown on
// its own object; one press runs both tests.
TEST_F(ColliderNavigation, The3DAndThe2DHitTestsEachNavigate) {
  m_Prop->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{2.0f, 2.0f, 2.0f});
  m_Button->Start();
  EXPECT_EQ(m_Button->pickCamera, m_Camera) << "found under the nearest ancestor";
  m_Button->PressAt(VE::Vector3{320.0f, 240.0f, 0.0f});
  EXPECT_EQ(Opened(), 1);
  VE::GameObject* flat = RuntimeApi::New<VE::GameObject>(S("Flat"));
  flat->get_transform()->SetParent(m_Camera->get_transform()->get_parent(), false);
  ASSERT_TRUE(VE::Present(flat->AddComponentGeneric<VE::BoxCollider2D>()));
  auto* flatButton = flat->AddComponentGeneric<Game::ColliderNavigationButton>();
  flatButton->path = S(game_content::screens::kOptions);
  flatButton->mode = Game::NavigationMode::Open;
  flatButton->Start();
  flatButton->PressAt(VE::Vector3{320.0f, 240.0f, 0.0f});
  EXPECT_EQ(Opened(), 2);
  flatButton->PressAt(VE::Vector3{320.0f + 3.0f * 48.0f, 240.0f, 0.0f});
  EXPECT_EQ(Opened(), 2) << "beside the collider";
}

TEST_F(ColliderNavigation, APressElsewhereOrAnUnknownCodeDoesNothing) {
  m_Prop->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{2.0f, 2.0f, 2.0f});
  m_Button->Start();
  VE::GameObject* other = RuntimeApi::New<VE::GameObject>(S("Other"));
  other->get_transform()->set_localPosition(VE::Vector3{3.0f, 0.0f, 0.0f});
  other->AddComponentGeneric<VE::BoxCollider>();
  m_Button->PressAt(VE::Vector3{320.0f + 3.0f * 48.0f, 240.0f, 0.0f});  // 48 pixels per unit
  EXPECT_EQ(Opened(), 0);
  m_Button->PressAt(VE::Vector3{320.0f, 240.0f, 0.0f});
  EXPECT_EQ(Opened(), 1);
  for (int32_t mode : {4, -1}) {
    m_Button->mode = Game::NavigationMode(mode);
    m_Button->PressAt(VE::Vector3{320.0f, 240.0f, 0.0f});
  }
  EXPECT_EQ(Opened(), 1);
}

// As in the game's scene: the interface camera under a rig of its own, a second camera for the
// battlefield that draws other layers, and the button on a screen under the game root.
TEST_F(ColliderNavigation, UnderTheGameRootTheCameraThatDrawsItsLayerPicks) {
  constexpr int32_t kScreenLayer = 5;
  VE::GameObject* field = RuntimeApi::New<VE::GameObject>(S("Field"));
  field->get_transform()->set_localPosition(VE::Vector3{40.0f, 0.0f, -10.0f});
  VE::Camera* fieldCamera = field->AddComponentGeneric<VE::Camera>();
  fieldCamera->set_orthographic(true);
  fieldCamera->set_cullingMask(~(1 << kScreenLayer));
  m_Camera->get_gameObject()->AddComponentGeneric<Tarq::UICamera>();
  m_Camera->set_cullingMask(1 << kScreenLayer);
  VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S("Screen"));
  screen->get_transform()->SetParent(m_Root->get_transform(), false);
  m_Prop->get_transform()->SetParent(screen->get_transform(), false);
  m_Prop->set_layer(kScreenLayer);
  m_Prop->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{2.0f, 2.0f, 2.0f});
  m_Button->Start();
  EXPECT_EQ(m_Button->pickCamera, m_Camera) << "the interface camera, though no ancestor holds it";
  m_Button->PressAt(VE::Vector3{320.0f, 240.0f, 0.0f});
  EXPECT_EQ(Opened(), 1);
}

}  // namespace
}  // namespace game_screens_tests
