// The colour picker's generated field, its selection by colour and by position, and the older
// anchor's placement on the screen and in a clipping panel.
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIAnchor.h"
#include "Game/Toolkits/Widgets/Interaction/UIColorPickerWidget.h"
#include "Managed/Engine/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIAnchor;
using Tarq::UIColorPickerWidget;

// Clears the static current picker before the base class tears down, so that no test starts with a
// picker of the one before it.
class PickerTest : public InteractionTest {
 protected:
  void TearDown() override {
    UIColorPickerWidget::current = nullptr;
    InteractionTest::TearDown();
  }
};

TEST_F(PickerTest, TheFieldRunsFromBlackThroughTheHuesToWhite) {
  struct Case {
    // x runs along the hues and y from black to white, with the pure hue at 0.5. At y = 0.25 red
    // is halfway to black, so 0.5. The right edge is grey, and x = -1 gives the same red as x = 0,
    // so positions outside the field are clamped.
    float x, y, r, g, b;
  } cases[] = {{0.0f, 0.5f, 1, 0, 0},     {1.0f, 0.5f, 0.5f, 0.5f, 0.5f}, {2.0f / 7.0f, 0.5f, 0, 1, 0},
               {0.3f, 0.0f, 0, 0, 0},     {0.9f, 0.0f, 0, 0, 0},          {0.3f, 1.0f, 1, 1, 1},
               {0.0f, 0.25f, 0.5f, 0, 0}, {-1.0f, 0.5f, 1, 0, 0},         {0.9f, 1.0f, 1, 1, 1}};
  for (const Case& c : cases) {
    const VE::Color s = UIColorPickerWidget::Sample(c.x, c.y);
    // Compared with a tolerance because 2/7 has no exact float value, so the channels may miss 0
    // and 1 by a rounding error.
    EXPECT_NEAR(s.r, c.r, 1e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(s.g, c.g, 1e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(s.b, c.b, 1e-6f) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(s.a, 1.0f);
  }
}

TEST_F(PickerTest, SelectingFindsTheNearestTexelAndReports) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Picker"));
  NewPanel("Panel");
  // Switched off while it is put together, so that the texture widget and its size are in place
  // when the picker becomes active.
  object->SetActive(false);
  auto* field = object->AddComponentGeneric<Tarq::UITexture>();
  // A small field keeps the texels few enough to work out the expected column and row by hand.
  field->SetDimensions(15, 9);
  auto* picker = object->AddComponentGeneric<UIColorPickerWidget>();
  object->SetActive(true);
  int32_t reports = 0;
  Tarq::EventDelegate::Add(picker->onChange,
                           System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&reports, picker] {
                             ++reports;
                             // The static current picker has to be set while the callback runs,
                             // since the callback gets no argument to tell who reports.
                             EXPECT_EQ(static_cast<UIColorPickerWidget*>(UIColorPickerWidget::current), picker);
                           }));
  const VE::Color green{0.0f, 1.0f, 0.0f, 1.0f};
  picker->SelectColour(green);
  EXPECT_EQ(reports, 0) << "before start only the colour is stored";
  EXPECT_FLOAT_EQ(picker->value.g, 1.0f);
  picker->Start();
  EXPECT_EQ(reports, 1) << "start selects the stored colour";
  // Column x samples (x - 1) / 15 and row y (y - 1) / 9: pure green sits at hue 2/7 = 0.2857, whose
  // nearest column samples 4/15 = 0.2667; row 4/9 darkens it by 1/9, row 5/9 whitens two channels.
  const VE::Vector2 at = picker->GetPosition();
  EXPECT_NEAR(at.x, 4.0f / 15.0f, 1e-6f);
  EXPECT_NEAR(at.y, 4.0f / 9.0f, 1e-6f);
  EXPECT_FLOAT_EQ(picker->value.r, 0.0f) << "the value is the colour asked for";
  // The step is far larger than the field, so the position is clamped to its lower right corner.
  // Here the value is read from the field, unlike after SelectColour, which keeps the exact
  // colour.
  picker->OnPan(VE::Vector2{5.0f, -5.0f});
  EXPECT_FLOAT_EQ(picker->GetPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(picker->GetPosition().y, 0.0f);
  EXPECT_FLOAT_EQ(picker->value.r, 0.0f) << "the bottom row is black";
  EXPECT_EQ(reports, 2);
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Controller);
  picker->OnPress(true);
  EXPECT_EQ(reports, 2) << "a press under the controller scheme does not pick";
  // The scheme is static, so it is put back for the tests that follow.
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Mouse);
  // The test gave the field no texture, so the one found here was made by the picker.
  EXPECT_TRUE(VE::Present(field->get_mainTexture()));
}

// Fixes the screen at 1024 by 768 so that pixel positions can be written as plain numbers. The
// query is global and outlives the fixture, so TearDown has to remove it.
class AnchorTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 1024;
      height = 768;
      return true;
    });
  }
  void TearDown() override {
    SetCameraScreenSizeQuery(nullptr);
    InteractionTest::TearDown();
  }
  static UIAnchor* NewAnchor(UIAnchor::Side side) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Pinned"));
    // The side is set while the object is off, so the anchor already has it when it is activated.
    object->SetActive(false);
    auto* anchor = object->AddComponentGeneric<UIAnchor>();
    anchor->side = side;
    object->SetActive(true);
    return anchor;
  }
};

TEST_F(AnchorTest, SidesPickTheirPointAndUnknownOnesTheBottomLeft) {
  // The right edge is 10 + 100 = 110 and the top 20 + 50 = 70; the middle lies at x = 60 and y =
  // 45.
  const VE::Rect r{10.0f, 20.0f, 100.0f, 50.0f};
  EXPECT_FLOAT_EQ(UIAnchor::SidePoint(r, UIAnchor::Side::TopRight).x, 110.0f);
  EXPECT_FLOAT_EQ(UIAnchor::SidePoint(r, UIAnchor::Side::TopRight).y, 70.0f);
  EXPECT_FLOAT_EQ(UIAnchor::SidePoint(r, UIAnchor::Side::Center).x, 60.0f);
  EXPECT_FLOAT_EQ(UIAnchor::SidePoint(r, UIAnchor::Side::Left).y, 45.0f);
  const VE::Vector3 odd = UIAnchor::SidePoint(r, UIAnchor::Side(12));
  EXPECT_FLOAT_EQ(odd.x, 10.0f);
  EXPECT_FLOAT_EQ(odd.y, 20.0f);
}

TEST_F(AnchorTest, ATopRightAnchorSitsTenPixelsInsideTheScreenCorner) {
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  eye->get_transform()->set_position(VE::Vector3{0.0f, 0.0f, -10.0f});
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_orthographic(true);
  // Half of the screen height of 768, so one world unit covers one pixel and the pixel offset can
  // be checked without scaling.
  camera->set_orthographicSize(384.0f);
  camera->set_nearClipPlane(0.3f);
  camera->set_farClipPlane(100.0f);
  UIAnchor* anchor = NewAnchor(UIAnchor::Side::TopRight);
  anchor->uiCamera = camera;
  anchor->pixelOffset = VE::Vector2{-10.0f, -10.0f};
  anchor->Update();
  // Converted back to pixels, the anchor must be at 1024 - 10 and 768 - 10.
  const VE::Vector3 screen = camera->WorldToScreenPoint(anchor->get_transform()->get_position());
  EXPECT_NEAR(screen.x, 1014.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 758.0f, 1e-3f);
}

TEST_F(AnchorTest, ALeftAnchorInAClippingPanel) {
  Tarq::UIPanel* panel = NewPanel("Clip");
  panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 400.0f, 300.0f});
  UIAnchor* anchor = NewAnchor(UIAnchor::Side::Left);
  anchor->container = panel->get_gameObject();
  // A share of the region's size, not of the screen: 0.1 * 400 = 40. The left edge lies at -200,
  // so the anchor lands at -160, halfway up at y = 0.
  anchor->relativeOffset = VE::Vector2{0.1f, 0.0f};
  anchor->Update();
  const VE::Vector3 at = anchor->get_transform()->get_position();
  EXPECT_FLOAT_EQ(at.x, -160.0f);
  EXPECT_FLOAT_EQ(at.y, 0.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests
