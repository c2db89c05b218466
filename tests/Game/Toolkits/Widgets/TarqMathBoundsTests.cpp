// The toolkit math over widgets and transforms: bounds of widget hierarchies, moving and
// resizing widgets by their edges or a dragged handle, and screen and world conversions.
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/Camera.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqMath;
using Tarq::UIWidget;

// Checks the toolkit math that reads or changes live objects: widgets, transforms, anchors and
// cameras. Widgets are built with known sizes and pivots so that edges can be worked out by hand,
// and the results are read back from the widget and its transform. Several cases resize or move
// the same widget repeatedly, so each step starts from the size the previous one left. The camera
// cases compare a conversion with the same projection done step by step through the cameras.
class TarqMathWidgetTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    InstallManager<TimeManager>(kTimeManagerSlot);
  }
  // Makes a widget of known size. The local position is zeroed after parenting, so the child
  // starts on its parent's origin even when the parent has been moved, as the root at x = 100 is
  // in the bounds case.
  UIWidget* NewWidget(const char* name, VE::Transform* parent, int32_t w, int32_t h,
                      UIWidget::Pivot pivot = UIWidget::Pivot::Center) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) {
      object->get_transform()->set_parent(parent);
      object->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
    }
    UIWidget* widget = object->AddComponentGeneric<UIWidget>();
    widget->pivot = pivot;
    widget->SetDimensions(w, h);
    return widget;
  }
};

TEST_F(TarqMathWidgetTest, RelativeBoundsOfWidgetHierarchies) {
  auto* root = RuntimeApi::New<VE::GameObject>(S("Root"));
  VE::Bounds empty = TarqMath::CalculateRelativeBounds(root->get_transform());
  EXPECT_EQ(empty.Size().x, 0.0f) << "no widgets: the zero box at the origin";
  EXPECT_EQ(empty.Center().x, 0.0f);
  root->get_transform()->set_position(VE::Vector3{100.0f, 0.0f, 0.0f});
  UIWidget* a = NewWidget("A", root->get_transform(), 20, 10);
  a->get_transform()->set_localPosition(VE::Vector3{30.0f, 0.0f, 0.0f});
  // In the root's space A covers x 20 to 40 and y -5 to 5. B has its bottom left corner on A's
  // centre, so it covers x 30 to 40 and y 0 to 40. Together they give x 20 to 40 and y -5 to 40.
  UIWidget* b = NewWidget("B", a->get_transform(), 10, 40, UIWidget::Pivot::BottomLeft);
  VE::Bounds bounds = TarqMath::CalculateRelativeBounds(root->get_transform());
  EXPECT_FLOAT_EQ(bounds.MinCorner().x, 20.0f);
  EXPECT_FLOAT_EQ(bounds.MaxCorner().x, 40.0f);
  EXPECT_FLOAT_EQ(bounds.MinCorner().y, -5.0f);
  EXPECT_FLOAT_EQ(bounds.MaxCorner().y, 40.0f) << "the child reaches 40 up from its parent's centre";
  VE::Bounds own = TarqMath::CalculateRelativeBoundsFull(root->get_transform(), a->get_transform(), false, false);
  EXPECT_FLOAT_EQ(own.MaxCorner().y, 5.0f) << "without children: the content's own widget alone";
  b->set_enabled(false);
  EXPECT_FLOAT_EQ(TarqMath::CalculateRelativeBounds(root->get_transform()).MaxCorner().y, 5.0f)
      << "disabled widgets add nothing";
  // B is enabled again before its object is switched off, so what excludes it now is the inactive
  // object and not the disabled component.
  b->set_enabled(true);
  b->get_gameObject()->SetActive(false);
  EXPECT_FLOAT_EQ(TarqMath::CalculateRelativeBoundsInactive(root->get_transform(), false).MaxCorner().y, 5.0f);
  EXPECT_FLOAT_EQ(TarqMath::CalculateRelativeBoundsInactive(root->get_transform(), true).MaxCorner().y, 40.0f)
      << "unless asked";
  // Relative bounds leave out the root's own position; these add it: 100 + 20 = 120 and 100 + 40 =
  // 140.
  VE::Bounds world = TarqMath::CalculateAbsoluteBounds(root->get_transform());
  EXPECT_FLOAT_EQ(world.MinCorner().x, 120.0f) << "world space: the root's offset included";
  EXPECT_FLOAT_EQ(world.MaxCorner().x, 140.0f);
  // Null content is accepted and gives a box of zero size.
  EXPECT_EQ(TarqMath::CalculateRelativeBoundsOf(nullptr, root->get_transform()).Size().x, 0.0f);
  auto* bare = RuntimeApi::New<VE::GameObject>(S("Bare"));
  bare->get_transform()->set_position(VE::Vector3{7.0f, 8.0f, 9.0f});
  EXPECT_EQ(TarqMath::CalculateAbsoluteBounds(bare->get_transform()).Center().y, 8.0f)
      << "no widgets: a point at the transform";
}

TEST_F(TarqMathWidgetTest, ResizingByEdgesKeepsCentredSizesEvenAndLimits) {
  UIWidget* centred = NewWidget("Centred", nullptr, 100, 100);
  // The four offsets are left, bottom, right and top. A centred widget of odd size would have its
  // centre on a half pixel, so the change is made even: 100 + 4 = 104, and the centre moves by
  // half of -4, to -2.
  TarqMath::ResizeWidgetEdges(centred, -3, 0, 0, 0);
  EXPECT_EQ(centred->GetWidth(), 104) << "left -3 became -4 before use";
  EXPECT_EQ(centred->get_transform()->get_localPosition().x, -2.0f);
  UIWidget* left = NewWidget("Left", nullptr, 100, 50, UIWidget::Pivot::Left);
  // 100 - 500 would be negative, so the width stops at 2. The pivot lies on the left edge, which
  // was not dragged, so the position must not change even though the size was limited.
  TarqMath::ResizeWidgetEdges(left, 0, 0, -500, 0);
  EXPECT_EQ(left->GetWidth(), 2) << "held at the minimum";
  EXPECT_EQ(left->get_transform()->get_localPosition().x, 0.0f) << "the left edge stays where it was";
  // The limits come before the offsets: minimum width and height, then maximum width and height.
  // Starting from 2, the right edge asks for 502 and gets 60.
  TarqMath::ResizeWidgetFull(left, 2, 2, 60, 100000, 0, 0, 500, 0);
  EXPECT_EQ(left->GetWidth(), 60) << "held at the maximum";
  // Here the minimum width and height follow the offsets, so 60 - 500 is held at 30.
  TarqMath::ResizeWidgetWithMinimum(left, 0, 0, -500, 0, 30, 2);
  EXPECT_EQ(left->GetWidth(), 30);
  UIWidget* bottomLeft = NewWidget("BottomLeft", nullptr, 40, 40, UIWidget::Pivot::BottomLeft);
  // Edges moved outwards by 10 and 5 give 40 + 10 = 50 and 40 + 5 = 45. The odd height is kept
  // because this pivot is not centred.
  TarqMath::ResizeWidgetEdges(bottomLeft, -10, -5, 0, 0);
  EXPECT_EQ(bottomLeft->GetWidth(), 50);
  EXPECT_EQ(bottomLeft->GetHeight(), 45);
  EXPECT_EQ(bottomLeft->get_transform()->get_localPosition().x, -10.0f) << "the pivot corner moved with its edges";
  EXPECT_EQ(bottomLeft->get_transform()->get_localPosition().y, -5.0f);
}

// Handles use the same numbers as pivots, row by row from the top left: 1 is top, 2 top right, 4
// centre and 5 right. The centre handle takes its vector as the wanted size, the others as an
// offset of the edges they hold.
TEST_F(TarqMathWidgetTest, ResizingByAHandle) {
  UIWidget* w = NewWidget("W", nullptr, 100, 60);
  TarqMath::ResizeWidgetByHandleDefault(w, 4, VE::Vector2{101.0f, 61.0f});
  EXPECT_EQ(w->GetWidth(), 100) << "the centre handle one pixel off changes nothing";
  EXPECT_EQ(w->GetHeight(), 60);
  TarqMath::ResizeWidgetByHandleDefault(w, 4, VE::Vector2{120.0f, 60.0f});
  EXPECT_EQ(w->GetWidth(), 120) << "the centre handle reads the wanted size";
  // The right handle has no vertical edge to move, so 120 + 10 = 130 and the 99 in y is ignored.
  TarqMath::ResizeWidgetByHandleDefault(w, 5, VE::Vector2{10.0f, 99.0f});
  EXPECT_EQ(w->GetWidth(), 130) << "the right handle moves the right edge only (even for a centred pivot)";
  EXPECT_EQ(w->GetHeight(), 60);
  // The top handle uses y alone: 60 + 20 = 80, with the 99 in x ignored.
  TarqMath::ResizeWidgetByHandleDefault(w, 1, VE::Vector2{99.0f, 20.0f});
  EXPECT_EQ(w->GetHeight(), 80);
  EXPECT_EQ(w->GetWidth(), 130);
  TarqMath::ResizeWidgetByHandleDefault(w, 9, VE::Vector2{50.0f, 50.0f});
  EXPECT_EQ(w->GetWidth(), 130) << "no such handle";
  // The top right handle asks for 130 + 100 = 230, above the maximum of 150. The zero in y leaves
  // the height alone.
  TarqMath::ResizeWidgetByHandle(w, 2, VE::Vector2{100.0f, 0.0f}, 2, 2, 150, 150);
  EXPECT_EQ(w->GetWidth(), 150) << "the given maximum holds";
}

TEST_F(TarqMathWidgetTest, MovingShiftsTheAnchors) {
  UIWidget* target = NewWidget("Target", nullptr, 200, 200);
  UIWidget* w = NewWidget("W", nullptr, 50, 50);
  // Whole pixels only: floor(2.5 + 0.5) = 3 and floor(-3.4 + 0.5) = floor(-2.9) = -3.
  TarqMath::MoveWidget(w, 2.5f, -3.4f);
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 3.0f) << "floor(x + 0.5)";
  EXPECT_EQ(w->get_transform()->get_localPosition().y, -3.0f);
  // The target spans -100 to 100, so offsets of 10 and -10 put the widget's edges at -90 and 90, a
  // width of 180 centred on 0.
  w->SetAnchors(target->get_gameObject(), 10, 10, -10, -10);
  const int32_t left = w->leftAnchor->absolute, bottom = w->bottomAnchor->absolute;
  // An anchored widget is placed by its offsets, so the move has to go into all four of them. The
  // edges become -86 and 94, which puts the centre at 4 and keeps the width of 180.
  TarqMath::MoveRect(w, 4.0f, 6.0f);
  EXPECT_EQ(w->leftAnchor->absolute, left + 4);
  EXPECT_EQ(w->rightAnchor->absolute, -10 + 4);
  EXPECT_EQ(w->bottomAnchor->absolute, bottom + 6);
  EXPECT_EQ(w->topAnchor->absolute, -10 + 6);
  EXPECT_EQ(w->get_transform()->get_localPosition().x, 4.0f) << "re-anchored at once onto the shifted offsets";
  EXPECT_EQ(w->GetWidth(), 180);
}

TEST_F(TarqMathWidgetTest, ScreenConversionsWithoutACameraWarn) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Lost"));
  // No camera in this case covers the layer, and the layer number must appear at the end of the
  // warning. The point comes back unconverted.
  object->set_layer(12);
  LogCapture log;
  const VE::Vector2 local = TarqMath::ScreenToLocal(VE::Vector2{5.0f, 6.0f}, object->get_transform());
  EXPECT_EQ(local.x, 5.0f);
  EXPECT_EQ(local.y, 6.0f);
  EXPECT_TRUE(log.Contains(std::string(Tarq::Texts::kNoCameraForLayer) + "12")) << log.Text();
  // Emptied so that the second conversion has to log its own warning and cannot pass on the first
  // one's.
  log.Clear();
  TarqMath::ScreenToParentLocal(VE::Vector2{5.0f, 6.0f}, object->get_transform());
  EXPECT_TRUE(log.Contains(std::string(Tarq::Texts::kNoCameraForLayer) + "12"));
  const VE::Vector3 before = object->get_transform()->get_localPosition();
  TarqMath::OverlayPositionOfTarget(object->get_transform(), object->get_transform());
  EXPECT_EQ(object->get_transform()->get_localPosition().x, before.x) << "nothing without cameras";
}

TEST_F(TarqMathWidgetTest, WorldPointsThroughTwoCameras) {
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  VE::Camera* world = eye->AddComponentGeneric<VE::Camera>();
  auto* ui = RuntimeApi::New<VE::GameObject>(S("UI"));
  VE::Camera* uiCamera = ui->AddComponentGeneric<VE::Camera>();
  uiCamera->set_orthographic(true);
  const VE::Vector3 worldPos{1.0f, 2.0f, 10.0f};
  // The expected point is the chain itself: from world to viewport through the first camera, then
  // from viewport to world through the second.
  const VE::Vector3 expected = uiCamera->ViewportToWorldPoint(world->WorldToViewportPoint(worldPos));
  // Without a transform there is no parent to convert into, so the result stays in world space.
  const VE::Vector3 free = TarqMath::WorldToLocalPoint(worldPos, world, uiCamera, nullptr);
  EXPECT_EQ(free.x, expected.x);
  EXPECT_EQ(free.y, expected.y);
  auto* parent = RuntimeApi::New<VE::GameObject>(S("Parent"));
  parent->get_transform()->set_position(VE::Vector3{3.0f, 0.0f, 0.0f});
  auto* child = RuntimeApi::New<VE::GameObject>(S("Child"));
  child->get_transform()->set_parent(parent->get_transform());
  const VE::Vector3 local = TarqMath::WorldToLocalPoint(worldPos, world, uiCamera, child->get_transform());
  EXPECT_FLOAT_EQ(local.x, expected.x - 3.0f) << "in the parent's space";
  // Does the same conversion but writes the result to the transform, so the local position must
  // match the value just computed.
  TarqMath::OverlayPosition(child->get_transform(), worldPos, world, uiCamera);
  EXPECT_FLOAT_EQ(child->get_transform()->get_localPosition().x, expected.x - 3.0f);
}

TEST_F(TarqMathWidgetTest, DistanceToAProjectedQuad) {
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  auto* corners = ManagedArrayOf<VE::Vector3>::New(4);
  auto* screen = ManagedArrayOf<VE::Vector2>::New(4);
  // The corners run round the outline, each next to its neighbours, because the distance is taken
  // along the edges between successive corners.
  const VE::Vector3 world[4] = {{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {1, -1, 5}};
  for (size_t i = 0; i < 4; ++i) {
    (*corners)[i] = world[i];
    // Projecting the corners by hand repeats what the world version does with the camera, which is
    // why the two distances can be compared exactly.
    const VE::Vector3 p = camera->WorldToScreenPoint(world[i]);
    (*screen)[i] = VE::Vector2{p.x, p.y};
  }
  const VE::Vector2 probe{3.0f, 4.0f};
  EXPECT_EQ(TarqMath::DistanceToQuadWorld(corners, probe, camera), TarqMath::DistanceToQuad(screen, probe));
}

}  // namespace
}  // namespace widget_toolkit_tests
