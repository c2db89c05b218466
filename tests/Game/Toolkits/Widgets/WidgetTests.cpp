// The widget base: defaults and corners, dimensions under the aspect rules, the rectangle
// setter's even sizes and rounded position, anchored resizing, and the final alpha through
// the parent rectangles with the visibility threshold.
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/Camera.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIWidget;

// Builds widgets on fresh game objects and compares the sizes, positions and alpha they report
// with values worked out by hand. The cases start from a 100 x 100 widget with a centred pivot,
// then change it through dimensions, a rectangle or edge anchors, and read the result back from
// the widget and its transform. Anchors resolve against another widget, a plain object or a
// camera, and a later change of the target is picked up by RefreshAnchors. The alpha case depends
// on order, because a computed value is kept per frame number until the widget is marked as
// changed.
class WidgetTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    InstallManager<TimeManager>(kTimeManagerSlot);
  }
  // The object is parented before the component is added, so the widget is created in its final
  // place in the hierarchy. Without a parent the object stays a root.
  UIWidget* NewWidget(const char* name, VE::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) object->get_transform()->set_parent(parent);
    return object->AddComponentGeneric<UIWidget>();
  }
};

TEST_F(WidgetTest, DefaultsAndCorners) {
  UIWidget* w = NewWidget("W");
  EXPECT_EQ(w->GetWidth(), 100);
  EXPECT_EQ(w->GetHeight(), 100);
  EXPECT_EQ(w->GetPivot(), UIWidget::Pivot::Center);
  EXPECT_EQ(w->GetColor().a, 1.0f);
  ManagedArrayOf<VE::Vector3>* c = w->GetLocalCorners();
  // Corners run from the bottom left (0) through top left (1) and top right (2) to bottom right
  // (3), relative to the pivot.
  EXPECT_EQ((*c)[0].x, -50.0f);
  EXPECT_EQ((*c)[0].y, -50.0f);
  EXPECT_EQ((*c)[2].x, 50.0f);
  EXPECT_EQ((*c)[2].y, 50.0f);
  EXPECT_EQ((*c)[1].y, 50.0f);
  EXPECT_EQ((*c)[3].x, 50.0f);
  w->pivot = UIWidget::Pivot::TopLeft;
  c = w->GetLocalCorners();
  // With the pivot at the top left the box spans x 0 to 100 and y -100 to 0.
  EXPECT_EQ((*c)[0].y, -100.0f);
  EXPECT_EQ((*c)[2].x, 100.0f);
  // The draw area holds fractions of the box: left 0.5 of 0..100 gives x = 50, and top 0.5 of
  // -100..0 gives w = -50. The local size ignores it and stays 100.
  w->drawArea = VE::Vector4{0.5f, 0.0f, 1.0f, 0.5f};
  const VE::Vector4 d = w->GetDrawingDimensions();
  EXPECT_EQ(d.x, 50.0f);
  EXPECT_EQ(d.w, -50.0f);
  EXPECT_EQ(w->GetLocalSize().x, 100.0f);
}

TEST_F(WidgetTest, DimensionsFollowTheAspectRule) {
  UIWidget* w = NewWidget("W");
  w->changed = false;
  w->SetDimensions(100, 100);
  EXPECT_FALSE(w->changed) << "equal dimensions change nothing";
  struct Case {
    UIWidget::AspectMode mode;
    float aspect;
    int32_t w, h, width, height;
  };
  // 101 / 2 = 50.5 gives 50 and 3 * 1.5 = 4.5 gives 4, so neither half is rounded up. Free comes
  // last because it keeps both sizes and rewrites the aspect instead, to 300 / 100 = 3.
  for (const Case& c : {Case{UIWidget::AspectMode::BasedOnWidth, 2.0f, 101, 10, 101, 50},
                        Case{UIWidget::AspectMode::BasedOnHeight, 1.5f, 10, 3, 4, 3},
                        Case{UIWidget::AspectMode::Free, 1.0f, 300, 100, 300, 100}}) {
    w->aspectMode = c.mode;
    w->aspect = c.aspect;
    w->SetDimensions(c.w, c.h);
    EXPECT_EQ(w->GetWidth(), c.width) << int(c.mode);
    EXPECT_EQ(w->GetHeight(), c.height) << int(c.mode);
  }
  EXPECT_EQ(w->aspect, 3.0f);
  w->SetWidth(1);
  EXPECT_EQ(w->GetWidth(), 2) << "raised to the minimum";
}

TEST_F(WidgetTest, SetRectMakesCentredSizesEven) {
  UIWidget* w = NewWidget("W");
  // The position comes from the requested size, not the evened one: 101 / 2 = 50.5 goes up to 51
  // and 51 / 2 = 25.5 to 26, while the sizes drop to 100 and 50.
  w->SetRectBody(0, 0, 101, 51);
  EXPECT_EQ(w->GetWidth(), 100);
  EXPECT_EQ(w->GetHeight(), 50);
  const VE::Vector3 p = w->get_transform()->get_localPosition();
  EXPECT_EQ(p.x, 51.0f);
  EXPECT_EQ(p.y, 26.0f);
}

TEST_F(WidgetTest, AnchoredCentredWidthGrowsByEvenSteps) {
  UIWidget* parent = NewWidget("Parent");
  parent->SetDimensions(400, 300);
  UIWidget* w = NewWidget("W", parent->get_transform());
  // The parent spans x -200..200 and y -150..150, so the edges land at -50 and 50 on both axes.
  w->SetAnchors(parent->get_gameObject(), 150, 100, -150, -100);
  EXPECT_EQ(w->GetWidth(), 100);
  EXPECT_EQ(w->GetHeight(), 100);
  // The difference of 3 is halved to a whole 1 per edge, giving 100 + 2 = 102.
  w->SetWidth(103);
  EXPECT_EQ(w->GetWidth(), 102);
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 0.0f) << "both edges moved by 1";
  EXPECT_EQ(w->leftAnchor->absolute, 149);
  EXPECT_EQ(w->rightAnchor->absolute, -149);
  w->SetWidth(103);
  EXPECT_EQ(w->GetWidth(), 102) << "a difference of 1 moves nothing";
  w->SetHeight(90);
  EXPECT_EQ(w->GetHeight(), 90);
}

TEST_F(WidgetTest, AnchorsOnPlainObjectsAndMixedTargets) {
  auto* marker = RuntimeApi::New<VE::GameObject>(S("Marker"));
  marker->get_transform()->set_position(VE::Vector3{40.0f, 10.0f, 0.0f});
  UIWidget* w = NewWidget("W");
  // The marker acts as a box without size: x runs from 40 - 20 to 40 + 20, y from 10 - 5 to 10 +
  // 5.
  w->SetAnchors(marker, -20, -5, 20, 5);
  EXPECT_EQ(w->GetWidth(), 40) << "a plain target counts with its position";
  EXPECT_EQ(w->GetHeight(), 10);
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 40.0f);
  EXPECT_TRUE(w->inFront);
  w->RefreshAnchors();
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 40.0f) << "stable from refresh to refresh";
  // Different targets per edge: each edge alone; a free edge keeps its place.
  UIWidget* box = NewWidget("Box");
  box->SetDimensions(200, 100);
  UIWidget* mixed = NewWidget("Mixed");
  // The left edge is -100 + 10 = -90 and the right one 40, hence width 130 and centre -25.
  mixed->leftAnchor->SetWithTarget(box->get_transform(), 0.0f, 10.0f);
  mixed->rightAnchor->SetWithTarget(marker->get_transform(), 0.0f, 0.0f);
  mixed->CacheAndRefreshAnchors();
  EXPECT_EQ(mixed->GetWidth(), 130) << "from the box's left side + 10 to the marker";
  EXPECT_EQ(mixed->GetHeight(), 100) << "free vertical edges keep the height";
  EXPECT_EQ(mixed->get_transform()->get_localPosition().x, -25.0f);
}

TEST_F(WidgetTest, AnchorsOnACameraFollowItsViewSides) {
  TestScreen::width = 1024;
  TestScreen::height = 768;
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_orthographic(true);
  // The orthographic size is half the view's height, so 384 shows 768 units in height and, at
  // 1024:768, 1024 in width.
  camera->set_orthographicSize(384.0f);
  UIWidget* w = NewWidget("Full screen");
  w->SetAnchors(eye, 10, 20, -10, -20);
  EXPECT_EQ(w->GetWidth(), 1024 - 20) << "from the view's left side to its right side";
  EXPECT_EQ(w->GetHeight(), 768 - 40);
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 0.0f);
  camera->set_orthographicSize(192.0f);
  w->RefreshAnchors();
  EXPECT_EQ(w->GetWidth(), 512 - 20) << "re-read at the next refresh";
}

TEST_F(WidgetTest, FinalAlphaThroughParentsAndVisibility) {
  auto* parentObject = RuntimeApi::New<VE::GameObject>(S("Parent"));
  auto* parent = parentObject->AddComponentGeneric<WidgetToolkitTests::TestRect>();
  parent->ownAlpha = 0.5f;
  UIWidget* w = NewWidget("W", parentObject->get_transform());
  w->color.a = 0.5f;
  EXPECT_EQ(w->ComputeFinalAlpha(1), 0.25f);
  // Writing the field directly leaves the kept value in place; set_alpha below drops it within the
  // same frame.
  w->color.a = 1.0f;
  EXPECT_EQ(w->ComputeFinalAlpha(1), 0.25f) << "memoised for the frame";
  w->set_alpha(0.0005f);
  EXPECT_EQ(w->ComputeFinalAlpha(1), 0.0005f * 0.5f) << "recomputed after a change";
  EXPECT_FALSE(w->IsVisible()) << "at or below 0.001 the widget is hidden";
  // The result tells whether the state changed: the widget already counts as visible, so only the
  // second call answers true.
  EXPECT_FALSE(w->UpdateVisibility(true, true));
  EXPECT_TRUE(w->UpdateVisibility(false, true));
  w->set_alpha(1.0f);
  EXPECT_EQ(w->ComputeFinalAlpha(2), 0.0f) << "not visible by alpha";
  w->UpdateVisibility(true, true);
  // A direct write again, so MarkChanged is needed before frame 2 is computed anew.
  w->inFront = false;
  w->MarkChanged(false);
  EXPECT_EQ(w->ComputeFinalAlpha(2), 0.0f) << "behind the camera";
  w->inFront = true;
  w->MarkChanged(false);
  EXPECT_EQ(w->ComputeFinalAlpha(2), 0.5f);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->GetCumulativeAlpha(2), 0.5f);
}

}  // namespace
}  // namespace widget_toolkit_tests
