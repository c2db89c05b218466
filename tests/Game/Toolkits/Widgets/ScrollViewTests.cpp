// Scroll views: content bounds, the two-way coupling with the scroll bars, placing by drag
// amount, the restriction to the window, presses, drags with momentum and elastic edges, the
// wheel, the per-frame momentum and the bars' fading, and a drag every frame that allocates
// nothing.
#include <gc/gc.h>

#include <cmath>

#include "Game/Toolkits/Widgets/Drawing/SpringPanel.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "tests/Game/Toolkits/Widgets/ScrollTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIScrollBar;
using Tarq::UIScrollView;
using Fill = Tarq::UIProgressBar::FillDirection;

// Each case builds a view with NewView, drives it by hand through Awake, Start, Press, Drag and
// AdvanceBy, and reads back where the content landed. Input reaches the view only through the
// static event camera state that PointAt sets, so a drag is always PointAt, Press(true), PointAt,
// Drag. Bars are assigned to the view before its Start. The base fixture resets those statics and
// the list of active views around each case, so nothing carries over between cases.
class ScrollViewTest : public ScrollTest {
 protected:
  /// A view over a 400 x 200 window (constrain-only panel at the origin) with a `w` x `h`
  /// content widget centred at (x, y).
  UIScrollView* NewView(UIScrollView::Movement movement, int32_t w, int32_t h, float x = 0.0f, float y = 0.0f) {
    m_Panel = NewPanel("View");
    m_Panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 400.0f, 200.0f});
    auto* view = m_Panel->get_gameObject()->AddComponentGeneric<UIScrollView>();
    view->Awake();
    // OnEnable runs only if the view is not yet listed, so it is registered once whether or not
    // adding the component has already enabled it.
    if (!UIScrollView::activeViews->Contains(view)) view->OnEnable();
    view->movement = movement;
    m_Content = NewTexture(m_Panel->get_transform(), NewTexture2D(2, 2), 0, w, h);
    // The window is centred on the origin and spans -200..200 by -100..100, so a content of width
    // w starts with its edges at x - w/2 and x + w/2.
    m_Content->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
    return view;
  }
  // The bar is a root object outside the view's panel, so moving the view does not carry it along.
  // Its direction is set before Start runs.
  static UIScrollBar* NewScrollBar(Fill direction) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Scroll Bar"));
    auto* bar = object->AddComponentGeneric<UIScrollBar>();
    bar->fillDirection = direction;
    bar->Start();
    return bar;
  }
  /// The content's left, bottom, right and top edges in world space.
  VE::Vector4 ContentEdges() {
    // Corner 0 is the bottom left and corner 2 the top right. The array is read afresh on each
    // call, so edges taken before a move must be fetched again after it.
    ManagedArrayOf<VE::Vector3>* c = m_Content->GetWorldCorners();
    return VE::Vector4{(*c)[0].x, (*c)[0].y, (*c)[2].x, (*c)[2].y};
  }
  /// Screen points of one world unit per pixel reach the views through the event camera's
  /// statics: the current touch at (x, y) from the screen centre.
  void PointAt(float x, float y) {
    // The touch and the camera are made once per case and then reused, so a second call moves the
    // same touch, and the view sees the difference as the drag. Only the position changes here: a
    // case that needs totalDelta sets it itself.
    if (!UICamera::currentPointer) UICamera::currentPointer = RuntimeApi::New<UICamera::MouseOrTouch>();
    if (!UICamera::currentRenderCamera) UICamera::currentRenderCamera = NewOrthographicCamera();
    UICamera::currentPointer->position = VE::Vector2{ScreenX(x), ScreenY(y)};
    UICamera::currentPointerId = 1;
  }
  // Both fields belong to the view made last. In a case that calls NewView several times,
  // ContentEdges and m_Panel no longer refer to the earlier views.
  Tarq::UIPanel* m_Panel = nullptr;
  Tarq::UITexture* m_Content = nullptr;
};

TEST_F(ScrollViewTest, TheBarsShowTheHiddenShareOfTheContentAndItsVisibleShare) {
  // 1000 wide in a 400 window with 200 hidden on the left: the content spans -400..600.
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100, 100.0f);
  UIScrollBar* bar = NewScrollBar(Fill::LeftToRight);
  view->horizontalScrollBar = bar;
  view->UpdateScrollBars(true);
  EXPECT_NEAR(bar->GetValue(), 200.0f / 600.0f, 1e-6f) << "contentMin 200, contentMax 400";
  // 400 of the 1000 units are visible; equally, 1 - (200 + 400) / 1000 = 0.4.
  EXPECT_NEAR(bar->barSize, 0.4f, 1e-6f);
  // Content narrower than the window: the negated margins place the value; the bar size keeps
  // the margins divided by the content size twice (100 / 200 / 200 on each side).
  UIScrollView* narrow = NewView(UIScrollView::Movement::Horizontal, 200, 100, 50.0f);
  UIScrollBar* other = NewScrollBar(Fill::LeftToRight);
  narrow->horizontalScrollBar = other;
  narrow->UpdateScrollBars(true);
  // The content spans -50..150 in the window -200..200, which leaves 150 free on the left and 50
  // on the right: 150 / (150 + 50) = 0.75.
  EXPECT_NEAR(other->GetValue(), 0.75f, 1e-6f) << "margins 150 left and 50 right";
  EXPECT_NEAR(other->barSize, 1.0f - (0.75f + 0.25f) / 200.0f, 1e-6f);
  // A vertical bar counts from the top.
  UIScrollView* tall = NewView(UIScrollView::Movement::Vertical, 100, 600, 0.0f, -200.0f);
  UIScrollBar* vertical = NewScrollBar(Fill::TopToBottom);
  tall->verticalScrollBar = vertical;
  tall->UpdateScrollBars(true);
  // The content spans -500..100, so nothing is hidden above and 400 is hidden below: 0 / 400 = 0,
  // and 200 of 600 stays visible.
  EXPECT_NEAR(vertical->GetValue(), 0.0f, 1e-6f) << "the content's top at the window's top";
  EXPECT_NEAR(vertical->barSize, 200.0f / 600.0f, 1e-6f);
}

TEST_F(ScrollViewTest, DragAmountsPutTheContentsEdgesAtTheWindowsEdgesBothWays) {
  UIScrollView* view = NewView(UIScrollView::Movement::Unrestricted, 1000, 600);
  // The content starts at -500..500 by -300..300. Amount (0, 0) means left and top, so it moves by
  // +300 in x and -200 in y.
  view->SetDragAmount(0.0f, 0.0f, false);
  VE::Vector4 e = ContentEdges();
  EXPECT_FLOAT_EQ(e.x, -200.0f) << "left on the window's left";
  EXPECT_FLOAT_EQ(e.w, 100.0f) << "top on the window's top";
  const VE::Vector4 clip = m_Panel->get_finalClipRegion();
  // The panel's transform and its clip region move by opposite amounts. Their sum must stay 0, or
  // the window would travel along with its content.
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().x + clip.x, 0.0f) << "the window keeps its place";
  view->SetDragAmount(1.0f, 1.0f, false);
  e = ContentEdges();
  EXPECT_FLOAT_EQ(e.z, 200.0f);
  EXPECT_FLOAT_EQ(e.y, -100.0f);
  // A bar's change places the content; while the view writes its bars it does not.
  UIScrollBar* bar = NewScrollBar(Fill::LeftToRight);
  view->horizontalScrollBar = bar;
  // The bar has to be assigned before Start: from here on a change of its value places the
  // content.
  view->Start();
  bar->SetValue(0.0f);
  EXPECT_FLOAT_EQ(ContentEdges().x, -200.0f);
  view->ignoreCallbacks = true;
  bar->SetValue(1.0f);
  EXPECT_FLOAT_EQ(ContentEdges().x, -200.0f) << "no feedback while the view writes its bars";
  view->ignoreCallbacks = false;
  // Moving the content writes the bar without moving the content back.
  view->MoveRelative(VE::Vector3{-300.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(ContentEdges().x, -500.0f);
  EXPECT_NEAR(bar->GetValue(), 0.5f, 1e-6f);
}

TEST_F(ScrollViewTest, RestrictionMovesAtOnceOrSpringsAndIgnoresTinyCorrections) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100);
  view->SetDragAmount(0.0f, 0.5f, false);
  // The left edge sits exactly on the window's edge, so this opens a gap of 0.3. Its square, 0.09,
  // is below the limit of 0.1 and no correction is made.
  view->MoveRelative(VE::Vector3{0.3f, 0.0f, 0.0f});
  EXPECT_FALSE(view->RestrictWithinBounds(true)) << "shorter than sqrt(0.1)";
  // Together with the 0.3 left in place the gap is now 50, well over the limit.
  view->MoveRelative(VE::Vector3{49.7f, 0.0f, 0.0f});
  // Both components are non-zero, so the check can tell a reset of the corrected axis from a reset
  // of the whole vector.
  view->currentMomentum = VE::Vector3{5.0f, 0.005f, 0.0f};
  view->wheelScroll = 1.0f;
  EXPECT_TRUE(view->RestrictWithinBounds(true));
  EXPECT_NEAR(ContentEdges().x, -200.0f, 1e-4f);
  EXPECT_EQ(view->currentMomentum.x, 0.0f);
  EXPECT_EQ(view->currentMomentum.y, 0.005f) << "a component without a correction keeps its momentum";
  EXPECT_EQ(view->wheelScroll, 0.0f);
  // Not instant with momentum and spring: a spring of strength 8 to the rounded target.
  const float before = view->get_transform()->get_localPosition().x;
  view->MoveRelative(VE::Vector3{30.4f, 0.0f, 0.0f});
  EXPECT_TRUE(view->RestrictWithinBounds(false));
  auto* spring = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::SpringPanel>();
  ASSERT_TRUE(VE::Present(spring));
  EXPECT_TRUE(spring->get_enabled());
  EXPECT_EQ(spring->strength, 8.0f);
  EXPECT_EQ(spring->targetPosition.x, std::nearbyint(before));
  // Each spring step writes the view's bars.
  UIScrollBar* bar = NewScrollBar(Fill::LeftToRight);
  view->horizontalScrollBar = bar;
  // The bar is written once with the gap still open, so that the size before the spring step is a
  // real starting value to compare with.
  view->UpdateScrollBars(true);
  const float sizeBefore = bar->barSize;
  spring->AdvanceBy(0.05f);
  EXPECT_GT(bar->barSize, sizeBefore) << "the gap on the left closes: more of the track is the bar";
  view->DisableSpring();
  EXPECT_FALSE(spring->get_enabled());
}

TEST_F(ScrollViewTest, OnlyOverflowingContentMovesWhenAskedAndPressesElseDoNothing) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 300, 100);
  EXPECT_TRUE(view->ShouldMove()) << "any content moves by default";
  // 300 units of content fit into the 400 wide window, so there is nothing to scroll to, although
  // ShouldMove allows a drag until dragOnlyIfOverflowing is set.
  EXPECT_FALSE(view->ShouldMoveHorizontally());
  view->dragOnlyIfOverflowing = true;
  EXPECT_FALSE(view->ShouldMove());
  int32_t started = 0;
  view->onDragStarted = System::MakeCallableDelegate<UIScrollView::DragNotification>([&started] { ++started; });
  // Without the smooth start the drag counts as started on the press itself, so the counter shows
  // directly whether a press was accepted.
  view->smoothDragStart = false;
  PointAt(0.0f, 0.0f);
  view->Press(true);
  EXPECT_FALSE(view->pressed);
  EXPECT_EQ(started, 0);
  m_Content->SetDimensions(500, 100);
  // The new width of 500 exceeds the window's 400. The view is told that its bounds are out of
  // date before it is asked again.
  view->InvalidateBounds();
  EXPECT_TRUE(view->ShouldMove());
  EXPECT_TRUE(view->ShouldMoveHorizontally());
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  view->Press(true);
  EXPECT_FALSE(view->pressed) << "the controller scheme presses nothing";
  UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
  view->Press(true);
  EXPECT_TRUE(view->pressed);
  EXPECT_EQ(started, 1);
}

TEST_F(ScrollViewTest, DragsFollowThePointerAlongTheAllowedAxisWithHalfSpeedPastTheEdge) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100);
  view->smoothDragStart = false;
  view->dragEffect = UIScrollView::DragEffect::None;
  int32_t finished = 0;
  view->onDragFinished = System::MakeCallableDelegate<UIScrollView::DragNotification>([&finished] { ++finished; });
  PointAt(0.0f, 0.0f);
  view->Press(true);
  PointAt(-30.0f, 20.0f);
  view->Drag();
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().x, -30.0f);
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().y, 0.0f) << "only along x";
  EXPECT_EQ(view->currentMomentum.x, 0.0f) << "no momentum without a drag effect";
  EXPECT_EQ(UICamera::currentPointer->clickMode, UICamera::ClickMode::ClickIfStill);
  EXPECT_EQ(view->dragTouchId, 1);
  // Elastic edges work with momentum and spring: past the edge the content moves half as far.
  view->dragEffect = UIScrollView::DragEffect::MomentumAndSpring;
  // The content is moved during the press, so its left edge lies on the window's edge while the
  // last touch position stays at x -30. The next drag to x 0 is therefore a step of 30.
  view->SetDragAmount(0.0f, 0.5f, false);
  const float atEdge = view->get_transform()->get_localPosition().x;
  PointAt(0.0f, 20.0f);
  view->Drag();
  // Whether a step is halved depends on where the content is before it. This step starts on the
  // edge and counts in full, although it ends 30 past it.
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().x, atEdge + 30.0f) << "inside: the whole way";
  const float momentum = view->currentMomentum.x;
  // The step adds 30 * 0.35 = 10.5 to the momentum, of which 0.67 is taken at once: 0 + 10.5 *
  // 0.67 = 7.035.
  EXPECT_FLOAT_EQ(momentum, 30.0f * 0.35f * 0.67f);
  PointAt(30.0f, 20.0f);
  view->Drag();
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().x, atEdge + 45.0f) << "past the edge: half";
  // The blend gives 7.035 + 10.5 * 0.67 = 14.07, and the half speed past the edge halves that too,
  // so the momentum is 7.035 again.
  EXPECT_FLOAT_EQ(view->currentMomentum.x, (momentum + (momentum + 30.0f * 0.35f - momentum) * 0.67f) * 0.5f);
  // Release without a drag effect restricts at once.
  view->dragEffect = UIScrollView::DragEffect::None;
  // The content is 45 past the edge here. With no drag effect the release puts it back
  // immediately, without a spring.
  view->Press(false);
  EXPECT_FLOAT_EQ(ContentEdges().x, -200.0f);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(view->dragTouchId, -10);
  // Released with momentum and spring, a spring of strength 8 pulls the content back.
  view->dragEffect = UIScrollView::DragEffect::MomentumAndSpring;
  PointAt(0.0f, 0.0f);
  view->Press(true);
  PointAt(40.0f, 0.0f);
  view->Drag();
  view->Press(false);
  auto* spring = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::SpringPanel>();
  ASSERT_TRUE(VE::Present(spring));
  EXPECT_TRUE(spring->get_enabled());
  EXPECT_EQ(spring->strength, 8.0f);
}

TEST_F(ScrollViewTest, AReleasedDragFlingsOnWithItsMomentumUntilItDiesOut) {
  // 800 units are hidden on each side, which leaves the fling room to run to the left.
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 2000, 100);
  view->smoothDragStart = false;
  int32_t moves = 0, stops = 0;
  view->onMomentumMove = System::MakeCallableDelegate<UIScrollView::DragNotification>([&moves] { ++moves; });
  view->onStoppedMoving = System::MakeCallableDelegate<UIScrollView::DragNotification>([&stops] { ++stops; });
  PointAt(0.0f, 0.0f);
  view->Press(true);
  PointAt(-40.0f, 0.0f);
  view->Drag();
  // While pressed the momentum only decays (strength 9 over 0.1 s: 100 steps of 0.991).
  const float momentum = view->currentMomentum.x;
  view->AdvanceBy(0.1f);
  // The drag of -40 gives a momentum of -40 * 0.35 * 0.67 = -9.38. Each millisecond keeps 1 - 9 *
  // 0.001 of it, so after 0.1 s about 40 percent is left, roughly -3.8.
  EXPECT_NEAR(view->currentMomentum.x, momentum * std::pow(0.991f, 100.0f), 1e-4f);
  EXPECT_FLOAT_EQ(view->get_transform()->get_localPosition().x, -40.0f) << "held: no movement";
  view->Press(false);
  float last = view->get_transform()->get_localPosition().x;
  view->AdvanceBy(0.02f);
  EXPECT_LT(view->get_transform()->get_localPosition().x, last) << "flung on to the left";
  EXPECT_EQ(moves, 1);
  // The count limits the loop to 10 s of simulated time, so a momentum that never dies out fails
  // the check below instead of hanging. The content may stand still in a step but must not turn
  // back.
  for (int32_t i = 0; i < 500 && stops == 0; ++i) {
    last = view->get_transform()->get_localPosition().x;
    view->AdvanceBy(0.02f);
    EXPECT_LE(view->get_transform()->get_localPosition().x, last);
  }
  EXPECT_EQ(stops, 1);
  // The momentum must end at exactly zero, not merely at a small value.
  EXPECT_EQ(VE::Vector3::SquaredLengthOf(view->currentMomentum), 0.0f);
}

TEST_F(ScrollViewTest, ASmoothStartAbsorbsTheFirstMovementAndAReleaseWithoutDragDoesNothing) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100);
  view->dragEffect = UIScrollView::DragEffect::None;
  int32_t started = 0, finished = 0;
  view->onDragStarted = System::MakeCallableDelegate<UIScrollView::DragNotification>([&started] { ++started; });
  view->onDragFinished = System::MakeCallableDelegate<UIScrollView::DragNotification>([&finished] { ++finished; });
  view->SetDragAmount(0.0f, 0.5f, false);
  // The left edge is now at -150, a gap of 50 that a restriction would close to -200. The gap
  // therefore shows whether a release restricted the content.
  view->MoveRelative(VE::Vector3{50.0f, 0.0f, 0.0f});
  PointAt(0.0f, 0.0f);
  view->Press(true);
  EXPECT_EQ(started, 0);
  view->Press(false);
  EXPECT_EQ(finished, 0);
  EXPECT_FLOAT_EQ(ContentEdges().x, -150.0f) << "no restriction without a drag";
  view->Press(true);
  PointAt(-12.0f, 0.0f);
  // PointAt sets only the position, so the movement since the press is supplied by hand.
  UICamera::currentPointer->totalDelta = VE::Vector2{-12.0f, 0.0f};
  view->Drag();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(view->get_isDragging());
  EXPECT_FLOAT_EQ(ContentEdges().x, -150.0f) << "the movement up to the drag's start is absorbed";
  // Only the 10 units since the drag began count: -150 - 10 = -160.
  PointAt(-22.0f, 0.0f);
  view->Drag();
  EXPECT_FLOAT_EQ(ContentEdges().x, -160.0f);
}

TEST_F(ScrollViewTest, TheWheelAddsUpRestartsOnADirectionChangeAndCarriesTheContent) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100);
  view->Scroll(1.0f);
  view->Scroll(2.0f);
  // Each wheel unit adds 0.25, so 1 and then 2 give 0.25 + 0.5.
  EXPECT_FLOAT_EQ(view->wheelScroll, 0.75f);
  view->Scroll(-1.0f);
  // Simply adding would have left 0.75 - 0.25 = 0.5.
  EXPECT_FLOAT_EQ(view->wheelScroll, -0.25f) << "the opposite direction starts from 0";
  EXPECT_TRUE(view->shouldMove);
  int32_t moves = 0, stops = 0;
  view->onMomentumMove = System::MakeCallableDelegate<UIScrollView::DragNotification>([&moves] { ++moves; });
  view->onStoppedMoving = System::MakeCallableDelegate<UIScrollView::DragNotification>([&stops] { ++stops; });
  view->AdvanceBy(0.1f);
  EXPECT_EQ(moves, 1);
  EXPECT_GT(view->get_transform()->get_localPosition().x, 0.0f) << "a backward wheel moves the content forward";
  for (int32_t i = 0; i < 200 && stops == 0; ++i) view->AdvanceBy(0.1f);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(view->shouldMove);
  // Pan input without bars scrolls along the movement.
  view->OnPan(VE::Vector2{1.0f, 4.0f});
  // The view moves only horizontally, so the x of 1 counts, as 1 * 0.25. The larger y of 4 is
  // ignored.
  EXPECT_FLOAT_EQ(view->wheelScroll, 0.25f);
}

TEST_F(ScrollViewTest, BarsShownWhenNeededFadeInAtSixAndOutAtThreePerSecond) {
  UIScrollView* view = NewView(UIScrollView::Movement::Unrestricted, 1000, 100);
  UIScrollBar* across = NewScrollBar(Fill::LeftToRight);
  UIScrollBar* down = NewScrollBar(Fill::TopToBottom);
  across->foreground = NewTexture(across->get_transform(), NewTexture2D(2, 2), 0, 100, 10);
  down->foreground = NewTexture(down->get_transform(), NewTexture2D(2, 2), 0, 10, 100);
  view->horizontalScrollBar = across;
  view->verticalScrollBar = down;
  view->Start();
  EXPECT_EQ(across->get_alpha(), 1.0f) << "the wide content needs the horizontal bar";
  EXPECT_EQ(down->get_alpha(), 0.0f);
  // Both alphas are set to the opposite of what Start chose, so the same step shows one bar fading
  // in and the other fading out.
  across->set_alpha(0.0f);
  down->set_alpha(1.0f);
  view->AdvanceBy(0.1f);
  EXPECT_FLOAT_EQ(across->get_alpha(), 0.6f);
  EXPECT_FLOAT_EQ(down->get_alpha(), 0.7f);
  view->AdvanceBy(0.1f);
  // A second step of 0.6 would reach 1.2; the alpha stops at 1.
  EXPECT_FLOAT_EQ(across->get_alpha(), 1.0f);
  // Shown only while dragging: hidden at rest.
  view->scrollBarVisibility = UIScrollView::ScrollBarVisibility::WhenDragging;
  view->AdvanceBy(0.1f);
  // No drag is under way, so even the bar that the wide content needs fades out: 1 - 3 * 0.1 =
  // 0.7.
  EXPECT_FLOAT_EQ(across->get_alpha(), 0.7f);
}

TEST_F(ScrollViewTest, OlderDataConvertsTheScaleAndTheResetPosition) {
  struct Case {
    VE::Vector3 scale;
    UIScrollView::Movement movement;
  };
  // Equal x and y of 1 convert to free movement and a single axis of 1 to that axis. Any mix such
  // as (0.5, 1) has to stay a custom movement.
  const Case cases[] = {{{1, 0, 0}, UIScrollView::Movement::Horizontal},
                        {{0, 1, 0}, UIScrollView::Movement::Vertical},
                        {{1, 1, 0}, UIScrollView::Movement::Unrestricted},
                        {{0.5f, 1, 0}, UIScrollView::Movement::Custom}};
  for (const Case& c : cases) {
    UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 100, 100);
    view->legacyScale = c.scale;
    view->legacyResetPosition = VE::Vector2{0.0f, 1.0f};
    // NewView has already run Awake without old values, so this second run does the conversion. It
    // clears the old scale afterwards, so a later Awake does not override the movement again.
    view->Awake();
    EXPECT_EQ(view->movement, c.movement);
    EXPECT_EQ(VE::Vector3::SquaredLengthOf(view->legacyScale), 0.0f);
    EXPECT_EQ(view->contentPivot, Tarq::UIWidget::Pivot::BottomLeft) << "reset (0, 1): the bottom left";
  }
  EXPECT_EQ(m_Panel->GetClippingMode(), Tarq::UIDrawCall::Clipping::RegionOnly)
      << "a panel without clipping constrains";
}

TEST_F(ScrollViewTest, ContentScrolledIntoTheWindowJoinsTheDrawCall) {
  UIScrollView* view = NewView(UIScrollView::Movement::Vertical, 100, 40, 0.0f, 80.0f);
  m_Panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  Tarq::UITexture* below = NewTexture(m_Panel->get_transform(), NewTexture2D(2, 2), 0, 100, 40);
  // This widget spans -320..-280 while the window ends at -100, so it starts out hidden. The first
  // widget, at 60..100, starts out visible just under the top edge.
  below->get_transform()->set_localPosition(VE::Vector3{0.0f, -300.0f, 0.0f});
  for (int32_t i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(below->panelVisible) << "below the window";
  view->smoothDragStart = false;
  PointAt(0.0f, 0.0f);
  view->Press(true);
  // The touch travels 300 upwards in steps with a frame after each, so the panel updates during
  // the drag. That brings the lower widget into the window and carries the first one out over the
  // top.
  for (int32_t step = 1; step <= 3; ++step) {
    PointAt(0.0f, 100.0f * float(step));
    view->Drag();
    Frame();
  }
  Frame();
  EXPECT_TRUE(below->panelVisible);
  EXPECT_TRUE(below->drawCall) << "the widget scrolled into the window is drawn";
  EXPECT_FALSE(m_Content->drawCall) << "the first widget left the window";
}

// Mends: a view on an object without a panel places nothing, and a drag event without a
// current touch moves nothing.
TEST_F(ScrollViewTest, WithoutAPanelOrATouchNothingMoves) {
  auto* lone = RuntimeApi::New<VE::GameObject>(S("Lone"))->AddComponentGeneric<UIScrollView>();
  lone->Awake();
  // With no panel there is no window to place the content in, so the call has to return without
  // moving the object.
  lone->SetDragAmount(0.5f, 0.5f, true);
  EXPECT_EQ(lone->get_transform()->get_localPosition().x, 0.0f);
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 1000, 100);
  view->smoothDragStart = false;
  PointAt(0.0f, 0.0f);
  view->Press(true);
  // The touch goes away while the view is still pressed, so Drag itself has to cope with a null
  // pointer.
  UICamera::currentPointer = nullptr;
  view->Drag();
  EXPECT_EQ(view->get_transform()->get_localPosition().x, 0.0f);
}

TEST_F(ScrollViewTest, ADragEveryFrameAllocatesNothing) {
  UIScrollView* view = NewView(UIScrollView::Movement::Horizontal, 100, 100);
  for (int32_t i = 0; i < 100; ++i) {
    Tarq::UITexture* item = NewTexture(m_Panel->get_transform(), NewTexture2D(2, 2), 0, 40, 40);
    // The items run from -200 to 4790, so the first one touches the window's left edge and a drag
    // to the left stays inside the content throughout.
    item->get_transform()->set_localPosition(VE::Vector3{float(i) * 50.0f - 180.0f, 0.0f, 0.0f});
  }
  UIScrollBar* bar = NewScrollBar(Fill::LeftToRight);
  bar->foreground = NewTexture(bar->get_transform(), NewTexture2D(2, 2), 0, 100, 10);
  view->horizontalScrollBar = bar;
  view->Start();
  PointAt(0.0f, 0.0f);
  view->Press(true);
  auto frame = [&](int32_t i) {
    PointAt(-float(i) * 3.0f, 0.0f);
    view->Drag();
    view->AdvanceBy(0.02f);
    Frame();
  };
  // Five frames run unmeasured, so that whatever is allocated once at the start of the drag does
  // not count.
  for (int32_t i = 1; i < 6; ++i) frame(i);
  // The collector's total only grows as memory is handed out and does not drop on a collection, so
  // an equal total means that nothing was allocated in between.
  const size_t before = GC_get_total_bytes();
  for (int32_t i = 6; i < 36; ++i) frame(i);
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes of 30 dragged frames";
  // The touch ends at -105. This check proves that the measured frames really moved the content,
  // and the margin leaves room for the movement the smooth start absorbs.
  EXPECT_LT(view->get_transform()->get_localPosition().x, -90.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests
