// The UI root: the virtual height in each scale mode, the pixel scale, the transform scale
// and its anchor-update broadcast, broadcasts to every enabled root, and the orthographic-camera
// component the root disables below it.
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Text/UIOrthographicCamera.h"
#include "Managed/Engine/Camera.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIRoot;
using WidgetToolkitTests::MessageCounter;

class UIRootTest : public WidgetToolkitTest {
 protected:
  UIRoot* NewRoot() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Root"));
    return object->AddComponentGeneric<UIRoot>();
  }
};

TEST_F(UIRootTest, VirtualHeightByModeAndScreen) {
  struct Case {
    int32_t width, height;
    UIRoot::ScaleMode mode;
    bool fitWidth, fitHeight;
    int32_t expected;
  };
  const Case cases[] = {
      {2048, 1536, UIRoot::ScaleMode::Flexible, false, true, 1536},
      {1024, 768, UIRoot::ScaleMode::Flexible, false, true, 768},
      {480, 320, UIRoot::ScaleMode::Flexible, false, true, 320},
      {480, 300, UIRoot::ScaleMode::Flexible, false, true, 320},
      {4000, 3000, UIRoot::ScaleMode::Flexible, false, true, 1536},
      {1024, 768, UIRoot::ScaleMode::Constrained, false, true, 720},
      {1024, 768, UIRoot::ScaleMode::Constrained, true, false, 960},
      {1024, 768, UIRoot::ScaleMode::ConstrainedOnMobile, true, false, 960},
      {2400, 1080, UIRoot::ScaleMode::Constrained, true, true, 720},
      {1024, 768, UIRoot::ScaleMode::Constrained, true, true, 960},
      {2400, 1080, UIRoot::ScaleMode::Constrained, false, false, 576},
      {1024, 768, UIRoot::ScaleMode::Constrained, false, false, 720},
  };
  UIRoot* root = NewRoot();
  for (const Case& c : cases) {
    TestScreen::width = c.width;
    TestScreen::height = c.height;
    root->scaleMode = c.mode;
    root->fitToWidth = c.fitWidth;
    root->fitToHeight = c.fitHeight;
    EXPECT_EQ(root->get_virtualHeight(), c.expected)
        << c.width << " x " << c.height << " mode " << int(c.mode) << " fit " << c.fitWidth << c.fitHeight;
  }
  EXPECT_EQ(root->get_effectiveScaleMode(), UIRoot::ScaleMode::Constrained);
}

TEST_F(UIRootTest, FlexibleOptionsAndPixelScale) {
  UIRoot* root = NewRoot();
  TestScreen::width = 480;
  TestScreen::height = 300;
  EXPECT_EQ(root->get_pixelScale(), 320.0f / 300.0f);
  TestScreen::width = 2048;
  TestScreen::height = 3000;
  EXPECT_EQ(root->get_pixelScale(), 1536.0f / 3000.0f);
  TestScreen::width = 1024;
  TestScreen::height = 768;
  EXPECT_EQ(root->get_pixelScale(), 1.0f);
  EXPECT_EQ(root->GetPixelScaleForHeight(1), 320.0f / 2.0f) << "heights below 2 count as 2";
  // Portrait with shrinking: 768 x 1024 gives 1024 / 0.75.
  TestScreen::width = 768;
  TestScreen::height = 1024;
  root->shrinkPortrait = true;
  EXPECT_EQ(root->get_virtualHeight(), 1365);
  root->shrinkPortrait = false;
  TestScreen::dpi = 160;
  root->dpiAdjust = true;
  EXPECT_EQ(root->get_virtualHeight(), 614) << "1024 x 96 / 160 = 614.4 rounds to 614, already even";
  TestScreen::dpi = 100;
  EXPECT_EQ(root->get_virtualHeight(), 984) << "983.04 rounds to 983, made even";
  root->scaleMode = UIRoot::ScaleMode::Constrained;
  EXPECT_EQ(root->get_pixelScale(), 720.0f / 1024.0f);
  EXPECT_EQ(UIRoot::GetPixelScale(root->get_gameObject()), 720.0f / 1024.0f);
  EXPECT_EQ(UIRoot::GetPixelScale(RuntimeApi::New<VE::GameObject>(S("Loose"))), 1.0f);
}

TEST_F(UIRootTest, ApplyScaleBroadcastsOnlyOnChange) {
  TestScreen::width = 2048;
  TestScreen::height = 1536;
  UIRoot* root = NewRoot();
  auto* child = RuntimeApi::New<VE::GameObject>(S("Child"));
  child->get_transform()->set_parent(root->get_transform());
  MessageCounter* counter = child->AddComponentGeneric<MessageCounter>();
  root->ApplyScale(true);
  EXPECT_EQ(root->get_transform()->get_localScale().x, 2.0f / 1536.0f);
  EXPECT_EQ(counter->anchorUpdates, 1);
  root->ApplyScale(true);
  EXPECT_EQ(counter->anchorUpdates, 1) << "the scale is already right: no broadcast";
  TestScreen::height = 1024;
  root->ApplyScale(false);
  EXPECT_EQ(root->get_transform()->get_localScale().y, 2.0f / 1024.0f);
  EXPECT_EQ(counter->anchorUpdates, 1);
}

TEST_F(UIRootTest, BroadcastReachesEveryEnabledRoot) {
  UIRoot* first = NewRoot();
  UIRoot* second = NewRoot();
  MessageCounter* a = first->get_gameObject()->AddComponentGeneric<MessageCounter>();
  MessageCounter* b = second->get_gameObject()->AddComponentGeneric<MessageCounter>();
  UIRoot::Broadcast(S(Tarq::Texts::kAnchorUpdateMessage));
  EXPECT_EQ(a->anchorUpdates, 1);
  EXPECT_EQ(b->anchorUpdates, 1);
  second->set_enabled(false);
  ManagedObject* argument = S("payload");
  UIRoot::BroadcastWithArgument(S("Ping"), argument);
  EXPECT_EQ(a->pings, 1);
  EXPECT_EQ(a->lastArgument, argument);
  EXPECT_EQ(b->pings, 0) << "a disabled root is no longer listed";
  UIRoot::Broadcast(S("NoSuchMessage"));  // no receiver required
  LogCapture log;
  UIRoot::BroadcastWithArgument(S("Ping"), nullptr);
  EXPECT_TRUE(log.Contains(Tarq::Texts::kBroadcastNullArgument));
  EXPECT_EQ(a->pings, 1) << "nothing is sent for a null argument";
}

TEST_F(UIRootTest, AnOrthographicCameraBelowTheRootIsDisabled) {
  UIRoot* root = NewRoot();
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  eye->get_transform()->set_parent(root->get_transform());
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_orthographic(true);
  camera->set_orthographicSize(384.0f);
  auto* orthographic = eye->AddComponentGeneric<Tarq::UIOrthographicCamera>();
  const VE::Vector3 scale = root->get_transform()->get_localScale();
  LogCapture log;
  root->Start();
  EXPECT_TRUE(log.Contains(Tarq::Texts::kRootDisablesOrthoCamera));
  EXPECT_FALSE(orthographic->get_enabled());
  EXPECT_EQ(camera->get_orthographicSize(), 1.0f) << "the camera shows the root's two units";
  EXPECT_EQ(root->get_transform()->get_localScale().x, scale.x) << "the scale waits for the first update";
  // Without such a component the root scales at once.
  UIRoot* plain = NewRoot();
  TestScreen::height = 768;
  plain->Start();
  EXPECT_EQ(plain->get_transform()->get_localScale().y, 2.0f / 768.0f);
}

TEST_F(UIRootTest, TheOrthographicCameraFollowsTheScreenHeight) {
  TestScreen::width = 1024;
  TestScreen::height = 768;
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  auto* orthographic = eye->AddComponentGeneric<Tarq::UIOrthographicCamera>();
  orthographic->Start();
  EXPECT_TRUE(camera->get_orthographic());
  orthographic->Update();
  EXPECT_EQ(camera->get_orthographicSize(), 384.0f);
  eye->get_transform()->set_localScale(VE::Vector3{0.5f, 0.5f, 0.5f});
  orthographic->Update();
  EXPECT_EQ(camera->get_orthographicSize(), 192.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests
