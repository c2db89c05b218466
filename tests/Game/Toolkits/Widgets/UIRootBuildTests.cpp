// Building UI roots and finding panels with creation, the immediate update of a hierarchy,
// widgets drawn by identifier in their shared panel, widget bounds that stop at clipping
// panels, the panel's kinematic body under a 3D event camera, keeping a target's widgets inside
// the clip area, and the panel's scroll-view steps.
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Math/EngineValues.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqTools;
using Tarq::UICamera;
using Tarq::UIDrawCall;
using Tarq::UIPanel;
using Tarq::UITexture;

class UIRootBuildTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    Reset();
  }
  void TearDown() override {
    Reset();
    SetCameraScreenSizeQuery(nullptr);
    DrawingTest::TearDown();
  }
  static void Reset() {
    UICamera::cameraList->Clear();
    Tarq::UIRoot::activeRoots->Clear();
    Tarq::UIScrollView::activeViews->Clear();
    TarqTools::namedObjectCache->Clear();
    TarqTools::immediatePanel = nullptr;
    TarqTools::immediateRootObject = nullptr;
  }
  /// An active camera of `depth` drawing every layer, clearing with `flags`.
  static VE::Camera* NewCamera(const char* name, float depth, int32_t flags) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_depth(depth);
    camera->set_cullingMask(-1);
    camera->set_clearFlags(VE::CameraClearFlags(flags));
    return camera;
  }
  static int32_t UiLayer() {
    const int32_t layer = VE::LayerMask::NameToLayer(S(Tarq::Texts::kWidgetPrefix));
    return layer == -1 ? 0 : layer;
  }
};

TEST_F(UIRootBuildTest, ANewRootGetsItsCameraAboveTheOthersAndTakesTheLayerFromThem) {
  VE::Camera* main = NewCamera("Main", 3.0f, 1);
  UIPanel* panel = TarqTools::CreateUIRootFresh(false);
  ASSERT_TRUE(VE::Present(panel));
  VE::GameObject* root = panel->get_gameObject();
  EXPECT_EQ(Text(root->get_name()), Tarq::Texts::kRoot2DName);
  EXPECT_EQ(root->get_transform()->get_parent(), nullptr);
  const int32_t layer = UiLayer();
  EXPECT_EQ(root->get_layer(), layer);
  auto* uiRoot = root->GetComponentGeneric<Tarq::UIRoot>();
  ASSERT_TRUE(VE::Present(uiRoot));
  EXPECT_EQ(uiRoot->scaleMode, Tarq::UIRoot::ScaleMode::Flexible);
  auto* eventCamera = root->GetComponentInChildrenGeneric<UICamera>();
  ASSERT_TRUE(VE::Present(eventCamera));
  VE::Camera* camera = eventCamera->GetCachedCamera();
  const int32_t bit = int32_t(1u << uint32_t(layer));
  EXPECT_EQ(camera->get_depth(), 4.0f) << "one step above the deepest camera";
  EXPECT_EQ(camera->get_cullingMask(), bit);
  EXPECT_EQ(main->get_cullingMask() & bit, 0) << "the other cameras stop drawing the UI layer";
  EXPECT_EQ(int32_t(camera->get_clearFlags()), 3) << "depth only above a camera that clears to a colour or sky";
  EXPECT_TRUE(camera->get_orthographic());
  EXPECT_EQ(camera->get_orthographicSize(), 1.0f);
  EXPECT_EQ(camera->get_nearClipPlane(), -10.0f);
  EXPECT_EQ(camera->get_farClipPlane(), 10.0f);
  EXPECT_TRUE(VE::Present(camera->get_gameObject()->GetComponentGeneric<VE::AudioListener>()))
      << "the scene had no listener";
  EXPECT_EQ(camera->get_transform()->get_parent(), root->get_transform());

  // A transform on the root's layer joins the existing panel of that layer.
  if (!UIPanel::get_list()->Contains(panel)) panel->Start();
  auto* content = RuntimeApi::New<VE::GameObject>(S("Content"));
  content->get_transform()->set_localScale(VE::Vector3{3.0f, 3.0f, 3.0f});
  EXPECT_EQ(TarqTools::CreateUIRoot(content->get_transform(), false, layer), panel);
  EXPECT_EQ(content->get_transform()->get_parent(), panel->get_transform());
  EXPECT_EQ(content->get_transform()->get_localScale().x, 1.0f);

  // A 3D root: a perspective camera 700 units back, above the 2D root's camera.
  UIPanel* deep = TarqTools::CreateUIRootFresh(true);
  ASSERT_NE(deep, panel);
  EXPECT_EQ(Text(deep->get_gameObject()->get_name()), Tarq::Texts::kRoot3DName);
  EXPECT_EQ(deep->get_gameObject()->GetComponentGeneric<Tarq::UIRoot>()->scaleMode,
            Tarq::UIRoot::ScaleMode::Constrained);
  VE::Camera* perspective = deep->get_gameObject()->GetComponentInChildrenGeneric<UICamera>()->GetCachedCamera();
  EXPECT_FALSE(perspective->get_orthographic());
  EXPECT_EQ(perspective->get_nearClipPlane(), 0.1f);
  EXPECT_EQ(perspective->get_farClipPlane(), 4.0f);
  EXPECT_EQ(perspective->get_transform()->get_localPosition().z, -700.0f);
  EXPECT_EQ(perspective->get_depth(), 5.0f);
}

TEST_F(UIRootBuildTest, FindingAPanelCreatesARootAtTheTopOnlyWhenAsked) {
  auto* top = RuntimeApi::New<VE::GameObject>(S("Top"));
  auto* loose = RuntimeApi::New<VE::GameObject>(S("Loose"));
  loose->get_transform()->SetParent(top->get_transform(), false);
  EXPECT_EQ(UIPanel::Find(loose->get_transform()), nullptr);
  EXPECT_EQ(UIPanel::FindOrCreate(loose->get_transform(), false), nullptr);
  UIPanel* made = UIPanel::FindForTransformWithLayer(loose->get_transform(), true, 0);
  ASSERT_TRUE(VE::Present(made));
  EXPECT_EQ(top->get_transform()->get_parent(), made->get_transform())
      << "the topmost ancestor goes under the new panel";
  EXPECT_EQ(made->get_gameObject()->get_layer(), 0);
  EXPECT_EQ(UIPanel::Find(loose->get_transform()), made);
}

TEST_F(UIRootBuildTest, ForcedImmediateUpdateBuildsTheDrawCallsAtOnce) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1);
  EXPECT_EQ(panel->drawCallList->size, 0);
  TarqTools::ForceImmediateUpdate(panel->get_gameObject());
  EXPECT_EQ(panel->drawCallList->size, 1);
  EXPECT_TRUE(VE::Present(widget->drawCall));
}

TEST_F(UIRootBuildTest, WidgetsDrawnByIdentifierShareOnePanelAndAreMadeOnce) {
  int32_t inits = 0;
  auto init = System::MakeCallableDelegate<System::ActionOf<UITexture*>>([&inits](UITexture*) { ++inits; });
  UITexture* first = TarqTools::DrawWidgetById<UITexture*>(S("badge"), init);
  ASSERT_TRUE(VE::Present(first));
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(Text(first->get_gameObject()->get_name()), "badge");
  EXPECT_EQ(first->GetWidth(), 100);
  VE::GameObject* shared = TarqTools::immediateRootObject;
  ASSERT_TRUE(VE::Present(shared));
  EXPECT_EQ(Text(shared->get_name()), Tarq::Texts::kImmediatePanelName);
  EXPECT_EQ(shared->GetComponentGeneric<UIPanel>()->GetDepth(), 100000);
  EXPECT_EQ(first->get_transform()->get_parent(), shared->get_transform());
  EXPECT_EQ(TarqTools::DrawWidgetById<UITexture*>(S("badge"), init), first);
  EXPECT_EQ(inits, 1) << "a second call is a lookup";
  UITexture* other = TarqTools::DrawWidgetById<UITexture*>(S("other"), nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->get_transform()->get_parent(), shared->get_transform());
  // A destroyed widget is made again.
  VE::Object::DestroyImmediateKeepAssets(first->get_gameObject());
  UITexture* again = TarqTools::DrawWidgetById<UITexture*>(S("badge"), init);
  EXPECT_TRUE(VE::Present(again));
  EXPECT_EQ(inits, 2);
}

TEST_F(UIRootBuildTest, BoundsStopAtClippingPanelsAndDisabledOnes) {
  UIPanel* outer = NewPanel("Outer");
  NewTexture(outer->get_transform(), NewTexture2D(4, 4), 0, 100, 100);
  UIPanel* inner = NewPanel("Inner", outer->get_transform());
  NewTexture(inner->get_transform(), NewTexture2D(4, 4), 0, 400, 400);
  VE::Transform* t = outer->get_transform();
  struct Case {
    Tarq::UIDrawCall::Clipping mode;
    bool enabled;
    float halfWidth;
  };
  for (const Case& c :
       {Case{UIDrawCall::Clipping::None, true, 200.0f}, Case{UIDrawCall::Clipping::SoftRect, true, 60.0f},
        Case{UIDrawCall::Clipping::RegionOnly, true, 60.0f}, Case{UIDrawCall::Clipping::None, false, 50.0f}}) {
    inner->SetClippingMode(c.mode);
    inner->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 120.0f, 120.0f});
    inner->set_enabled(c.enabled);
    Frame();
    VE::Bounds b = Tarq::TarqMath::CalculateRelativeBoundsFull(t, t, false, true);
    EXPECT_EQ(b.MaxCorner().x, c.halfWidth) << int32_t(c.mode) << " " << c.enabled;
    EXPECT_EQ(b.MinCorner().y, -c.halfWidth) << int32_t(c.mode) << " " << c.enabled;
  }
  // The root's own panel is never examined.
  outer->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  inner->set_enabled(true);
  inner->SetClippingMode(UIDrawCall::Clipping::None);
  VE::Bounds b = Tarq::TarqMath::CalculateRelativeBoundsFull(t, t, false, true);
  EXPECT_EQ(b.MaxCorner().x, 200.0f);
}

TEST_F(UIRootBuildTest, TopPanelsUnderA3DEventCameraGetAKinematicBody) {
  struct Case {
    UICamera::EventKind kind;
    bool body;
  };
  for (const Case& c : {Case{UICamera::EventKind::Ui3D, true}, Case{UICamera::EventKind::World3D, true},
                        Case{UICamera::EventKind::Ui2D, false}}) {
    UICamera::cameraList->Clear();
    auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
    eye->AddComponentGeneric<VE::Camera>()->set_cullingMask(-1);
    auto* eventCamera = eye->AddComponentGeneric<UICamera>();
    eventCamera->eventKind = c.kind;
    if (!UICamera::cameraList->Contains(eventCamera)) eventCamera->OnEnable();
    UIPanel* top = NewPanel("Top");
    UIPanel* nested = NewPanel("Nested", top->get_transform());
    auto* body = top->get_gameObject()->GetComponentGeneric<VE::Rigidbody>();
    EXPECT_EQ(VE::Present(body), c.body) << int32_t(c.kind);
    EXPECT_FALSE(VE::Present(nested->get_gameObject()->GetComponentGeneric<VE::Rigidbody>()))
        << "a nested panel has its parent's";
    VE::Object::DestroyImmediateKeepAssets(eye);
  }
}

TEST_F(UIRootBuildTest, KeepingATargetsWidgetsInsideTheClipArea) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::RegionOnly);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 100.0f, 100.0f});
  auto* target = RuntimeApi::New<VE::GameObject>(S("Target"));
  target->get_transform()->SetParent(panel->get_transform(), false);
  UITexture* widget = NewTexture(target->get_transform(), NewTexture2D(4, 4), 0, 50, 50);
  target->get_transform()->set_localPosition(VE::Vector3{100.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_TRUE(panel->KeepTargetInsideClipArea(target->get_transform(), true));
  EXPECT_EQ(target->get_transform()->get_localPosition().x, 25.0f) << "right edge 125 back to 50";
  EXPECT_FALSE(panel->KeepTargetInsideClipArea(target->get_transform(), true)) << "already inside";
  (void)widget;
}

TEST_F(UIRootBuildTest, ScrollViewsOfThePanelRefreshAndForceVisibilityWhileDragged) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 100.0f, 100.0f});
  auto* view = panel->get_gameObject()->AddComponentGeneric<Tarq::UIScrollView>();
  view->Awake();
  if (!Tarq::UIScrollView::activeViews->Contains(view)) view->OnEnable();
  view->boundsValid = true;
  UITexture* far = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 0);
  far->get_transform()->set_localPosition(VE::Vector3{400.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_FALSE(view->boundsValid) << "a new widget makes the view recompute its content bounds";
  EXPECT_FALSE(far->panelVisible);
  // Dragged with culling off while scrolling: every widget counts as visible.
  panel->cullWhileScrolling = false;
  view->pressed = view->dragStarted = true;
  Frame();
  EXPECT_TRUE(far->panelVisible);
  view->pressed = false;
  Frame();
  EXPECT_FALSE(far->panelVisible) << "the end of the drag culls again";
  // A clip region change re-places the content from the bars: with a bar, the content bounds
  // are computed afresh.
  view->boundsValid = true;
  view->contentBounds = VE::Bounds{};
  view->horizontalScrollBar = RuntimeApi::New<VE::GameObject>(S("Bar"))->AddComponentGeneric<Tarq::UIProgressBar>();
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 120.0f, 100.0f});
  EXPECT_EQ(view->contentBounds.MaxCorner().x, 450.0f) << "the far widget's right edge";
}

}  // namespace
}  // namespace widget_toolkit_tests
