// Progress bars, sliders and scroll bars: stepped values, redraws of the foreground and the
// thumb, values from screen and local points, the older data's conversion, and the sliders'
// pointer handlers.
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "Game/Toolkits/Widgets/Interaction/UISlider.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/ScrollTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIProgressBar;
using Tarq::UIScrollBar;
using Tarq::UISlider;
using Fill = Tarq::UIProgressBar::FillDirection;

// Checks bars, sliders and scroll bars by setting values, points or pointer events and reading
// back the raw value, the foreground's draw area and the thumb's place. NewBar builds the widgets
// and by default starts the bar; tests that set older data, a thumb or colliders start it
// themselves, because Start converts the data, attaches the handlers and makes the first redraw.
// The bar is 200 x 20 and centred, so local x runs from -100 to 100 and y from -10 to 10. A draw
// area holds left, bottom, right and top as fractions of the foreground.
class ProgressBarTest : public ScrollTest {
 protected:
  /// A started bar of class T over a 200 x 20 texture foreground (and background) at the origin.
  template <class T>
  T* NewBar(Fill direction = Fill::LeftToRight, bool start = true) {
    Tarq::UIPanel* panel = NewPanel("Panel");
    auto* object = RuntimeApi::New<VE::GameObject>(S("Bar"));
    object->get_transform()->SetParent(panel->get_transform(), false);
    T* bar = object->AddComponentGeneric<T>();
    bar->background = NewTexture(object->get_transform(), NewTexture2D(2, 2), 0, 200, 20);
    bar->foreground = NewTexture(object->get_transform(), NewTexture2D(2, 2), 1, 200, 20);
    // Set before Start so that the first redraw already uses this direction.
    bar->fillDirection = direction;
    if (start) bar->Start();
    return bar;
  }
  /// Counts the bar's change notifications and the bar that was current during each.
  struct ChangeCounter {
    int32_t count = 0;
    bool currentWasBar = true;
  };
  void CountChanges(UIProgressBar* bar, ChangeCounter& counter) {
    // The counter is held by reference and must outlive the bar's last change.
    Tarq::EventDelegate::Add(bar->onChange,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([bar, &counter] {
                               ++counter.count;
                               // Once false it stays false, so one check at the end covers all the
                               // runs counted so far.
                               counter.currentWasBar = counter.currentWasBar && UIProgressBar::current == bar;
                             }));
  }
};

// Five steps make four gaps, so the value is round(raw x 4) / 4. 0.3 gives 1.2, then 1, then 0.25.
// The exact halves go to the even neighbour: 0.375 gives 1.5, then 2, then 0.5, while 0.125 gives
// 0.5, then 0.
TEST_F(ProgressBarTest, StepsSnapTheValueToEvenlySpacedStopsHalvesToEven) {
  auto* bar = NewBar<UIProgressBar>();
  bar->numberOfSteps = 5;
  struct Case {
    float raw, value;
  };
  for (const Case& c : {Case{0.3f, 0.25f}, Case{0.375f, 0.5f}, Case{0.125f, 0.0f}, Case{0.9f, 1.0f}}) {
    // Written past Set: the stepping is done when the value is read, and rawValue keeps what was
    // put in.
    bar->rawValue = c.raw;
    EXPECT_EQ(bar->GetValue(), c.value) << c.raw;
  }
}

TEST_F(ProgressBarTest, SetClampsStoresAndNotifiesOnlyStartedChangesOfTheSteppedValue) {
  // Not started, to show that Set then only stores; Start catches up with the redraw and the
  // report.
  auto* bar = NewBar<UIProgressBar>(Fill::LeftToRight, false);
  ChangeCounter changes;
  CountChanges(bar, changes);
  bar->Set(0.5f, true);
  EXPECT_EQ(bar->rawValue, 0.5f);
  EXPECT_EQ(changes.count, 0) << "nothing is reported before Start";
  EXPECT_EQ(bar->foreground->GetDrawArea().z, 1.0f) << "nor redrawn";
  bar->Start();
  EXPECT_EQ(changes.count, 1) << "Start runs the list once";
  EXPECT_EQ(bar->foreground->GetDrawArea().z, 0.5f);
  bar->Set(1.5f, true);
  // 1.5 is clamped to 1, which still differs from 0.5 and is therefore reported.
  EXPECT_EQ(bar->rawValue, 1.0f);
  EXPECT_EQ(changes.count, 2);
  EXPECT_TRUE(changes.currentWasBar);
  EXPECT_EQ(UIProgressBar::current, nullptr);
  bar->Set(0.2f, false);
  EXPECT_EQ(changes.count, 2) << "without notification";
  EXPECT_EQ(bar->foreground->GetDrawArea().z, 0.2f);
  // Stepped: a new raw value inside the same stop is stored without a redraw or a report.
  bar->numberOfSteps = 5;
  // 0.26 x 4 = 1.04 rounds to 1, the stop 0.25. The 0.3 set below gives 1.2 and lands on the same
  // stop.
  bar->Set(0.26f, true);
  // A mark that a redraw would overwrite with 0.25; finding 0.7 afterwards proves that none took
  // place.
  bar->foreground->SetDrawArea(VE::Vector4{0.0f, 0.0f, 0.7f, 1.0f});
  const int32_t before = changes.count;
  bar->Set(0.3f, true);
  EXPECT_EQ(bar->rawValue, 0.3f);
  EXPECT_EQ(changes.count, before);
  EXPECT_EQ(bar->foreground->GetDrawArea().z, 0.7f) << "not redrawn";
}

TEST_F(ProgressBarTest, TheForegroundIsCroppedAlongTheFillDirectionAndHiddenWhenEmpty) {
  struct Case {
    Fill direction;
    VE::Vector4 area;
  };
  const Case cases[] = {{Fill::LeftToRight, {0, 0, 0.25f, 1}},
                        {Fill::RightToLeft, {0.75f, 0, 1, 1}},
                        {Fill::BottomToTop, {0, 0, 1, 0.25f}},
                        {Fill::TopToBottom, {0, 0.75f, 1, 1}}};
  for (const Case& c : cases) {
    auto* bar = NewBar<UIProgressBar>(c.direction);
    bar->SetValue(0.25f);
    const VE::Vector4 a = bar->foreground->GetDrawArea();
    EXPECT_EQ(a.x, c.area.x) << int(c.direction);
    EXPECT_EQ(a.y, c.area.y) << int(c.direction);
    EXPECT_EQ(a.z, c.area.z) << int(c.direction);
    EXPECT_EQ(a.w, c.area.w) << int(c.direction);
    EXPECT_EQ(bar->get_isHorizontal(), c.direction == Fill::LeftToRight || c.direction == Fill::RightToLeft);
    // Slightly above zero on purpose: empty means too small to see, not exactly 0.
    bar->SetValue(0.0005f);
    EXPECT_FALSE(bar->foreground->get_enabled()) << "an empty bar draws nothing";
    bar->SetValue(0.5f);
    EXPECT_TRUE(bar->foreground->get_enabled());
  }
}

TEST_F(ProgressBarTest, AFilledSpriteForegroundTakesTheFillAmountAndALinearDirection) {
  auto* bar = NewBar<UIProgressBar>(Fill::TopToBottom);
  auto* sprite = RuntimeApi::New<VE::GameObject>(S("Fill"))->AddComponentGeneric<Tarq::UISprite>();
  sprite->SetType(Tarq::UISpriteBase::Type::Filled);
  sprite->SetFillDirection(Tarq::UISpriteBase::FillDirection::Horizontal);
  // Replaced after Start; the next redraw works on whatever foreground is set then.
  bar->foreground = sprite;
  bar->SetValue(0.0f);
  EXPECT_EQ(sprite->GetFillAmount(), 0.0f);
  // The bar's direction sets the sprite's: top to bottom becomes vertical and inverted. The sprite
  // was horizontal before, so the change is visible.
  EXPECT_EQ(sprite->GetFillDirection(), Tarq::UISpriteBase::FillDirection::Vertical);
  EXPECT_TRUE(sprite->GetInvert());
  EXPECT_TRUE(sprite->get_enabled()) << "a filled sprite stays enabled when empty";
  sprite->SetFillDirection(Tarq::UISpriteBase::FillDirection::Radial90);
  bar->SetValue(0.6f);
  EXPECT_FLOAT_EQ(sprite->GetFillAmount(), 0.6f);
  EXPECT_EQ(sprite->GetFillDirection(), Tarq::UISpriteBase::FillDirection::Radial90) << "radial fills keep their kind";
}

TEST_F(ProgressBarTest, TheThumbMovesToTheEndOfTheFillInWholeUnitsAndOnlyWhenItIsOff) {
  auto* bar = NewBar<UIProgressBar>(Fill::LeftToRight, false);
  auto* thumb = RuntimeApi::New<VE::GameObject>(S("Thumb"))->get_transform();
  thumb->SetParent(bar->get_transform(), false);
  bar->thumb = thumb;
  bar->rawValue = 0.3f;
  bar->Start();
  // The exact comparison holds because the thumb is placed in whole units.
  EXPECT_EQ(thumb->get_localPosition().x, -40.0f) << "-100 + 200 x 0.3";
  bar->fillDirection = Fill::RightToLeft;
  // Writing fillDirection redraws nothing by itself. Mirrored, the thumb sits at 100 - 200 x 0.3 =
  // 40.
  bar->ForceUpdate();
  EXPECT_EQ(thumb->get_localPosition().x, 40.0f);
  thumb->set_localPosition(VE::Vector3{40.0004f, 0.0f, 0.0f});
  bar->ForceUpdate();
  EXPECT_EQ(thumb->get_localPosition().x, 40.0004f) << "within 0.001 of its place";
  bar->fillDirection = Fill::BottomToTop;
  bar->ForceUpdate();
  // On a vertical bar the thumb returns to the middle across the bar, so the 40 from before must
  // not remain.
  EXPECT_EQ(thumb->get_localPosition().x, 0.0f);
  EXPECT_EQ(thumb->get_localPosition().y, -4.0f) << "-10 + 20 x 0.3 = -4";
}

TEST_F(ProgressBarTest, LocalPointsGiveValuesAlongTheBarAndTheScrollBarsShorterTrack) {
  auto* bar = NewBar<UIProgressBar>();
  // (50 + 100) / 200 = 0.75; right to left the same point gives 1 - 0.75 = 0.25.
  EXPECT_FLOAT_EQ(bar->LocalToValue(VE::Vector2{50.0f, 0.0f}), 0.75f);
  EXPECT_FLOAT_EQ(bar->LocalToValue(VE::Vector2{150.0f, 0.0f}), 1.25f) << "not clamped here";
  bar->fillDirection = Fill::RightToLeft;
  EXPECT_FLOAT_EQ(bar->LocalToValue(VE::Vector2{50.0f, 0.0f}), 0.25f);
  auto* scrollBar = NewBar<UIScrollBar>();
  scrollBar->SetBarSize(0.5f);
  // The drawn bar takes half of the 200 units, so its centre can travel only the other 100, and
  // the middle of that track is 0.5.
  EXPECT_FLOAT_EQ(scrollBar->LocalToValue(VE::Vector2{0.0f, 0.0f}), 0.5f) << "track -50 to 50";
  EXPECT_FLOAT_EQ(scrollBar->LocalToValue(VE::Vector2{-50.0f, 0.0f}), 0.0f);
  scrollBar->fillDirection = Fill::TopToBottom;
  // The vertical track is 20 x 0.5 = 10 long. y = 5 is its upper end, 1 before the inversion and 0
  // after it.
  EXPECT_FLOAT_EQ(scrollBar->LocalToValue(VE::Vector2{0.0f, 5.0f}), 0.0f)
      << "inverted: from the top of the y track -5..5";
  scrollBar->SetValue(0.3f);
  // A full-size bar has no room to move; dividing by the track's length would divide by zero.
  scrollBar->SetBarSize(1.0f);
  EXPECT_FLOAT_EQ(scrollBar->LocalToValue(VE::Vector2{-50.0f, 0.0f}), 0.3f) << "a zero-length track keeps the value";
}

TEST_F(ProgressBarTest, AScrollBarDrawsABarOfItsSizeAtItsValue) {
  auto* bar = NewBar<UIScrollBar>();
  ChangeCounter changes;
  CountChanges(bar, changes);
  bar->SetBarSize(0.4f);
  EXPECT_EQ(changes.count, 1) << "a new bar size is reported";
  bar->SetBarSize(1.4f);
  EXPECT_EQ(bar->barSize, 1.0f);
  bar->SetBarSize(0.4f);
  bar->SetValue(0.5f);
  VE::Vector4 a = bar->foreground->GetDrawArea();
  // A size of 0.4 leaves 0.6 free. Half of that lies before the bar, which gives 0.3 to 0.3 + 0.4
  // = 0.7.
  EXPECT_FLOAT_EQ(a.x, 0.3f);
  EXPECT_FLOAT_EQ(a.z, 0.7f);
  bar->fillDirection = Fill::TopToBottom;
  bar->SetValue(0.0f);
  a = bar->foreground->GetDrawArea();
  // Value 0 is the top when inverted, so the free 0.6 lies below the bar, which fills 0.6 to 1.
  EXPECT_FLOAT_EQ(a.y, 0.6f) << "inverted: the bar starts at the top";
  EXPECT_FLOAT_EQ(a.w, 1.0f);
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(a.z, 1.0f);
  // A thumb sits at the drawn bar's centre.
  auto* thumb = RuntimeApi::New<VE::GameObject>(S("Thumb"))->get_transform();
  thumb->SetParent(bar->get_transform(), false);
  bar->thumb = thumb;
  bar->ForceUpdate();
  EXPECT_EQ(thumb->get_localPosition().y, 6.0f) << "rows 0.6..1 of -10..10: centre 6";
}

// The older data has a direction, 0 horizontal or 1 vertical, and an inverted flag. Vertical
// sliders grew upward but vertical scroll bars ran downward, so the same pair converts to opposite
// fill directions for the two classes.
TEST_F(ProgressBarTest, OlderSliderAndScrollBarDataConvertOnceAtStart) {
  struct Case {
    int32_t direction;
    bool inverted;
    Fill slider, scrollBar;
  };
  const Case cases[] = {{0, false, Fill::LeftToRight, Fill::LeftToRight},
                        {0, true, Fill::RightToLeft, Fill::RightToLeft},
                        {1, false, Fill::BottomToTop, Fill::TopToBottom},
                        {1, true, Fill::TopToBottom, Fill::BottomToTop}};
  for (const Case& c : cases) {
    auto* slider = NewBar<UISlider>(Fill::LeftToRight, false);
    auto* fg = slider->foreground;
    // The older data names a transform instead of a widget, so the new field is emptied and Start
    // must find the widget on that transform.
    slider->foreground = nullptr;
    slider->legacyForeground = fg->get_transform();
    slider->legacyValue = 0.4f;
    slider->legacyDirection = c.direction;
    slider->legacyInverted = c.inverted;
    slider->Start();
    EXPECT_EQ(slider->fillDirection, c.slider);
    EXPECT_EQ(slider->rawValue, 0.4f);
    EXPECT_EQ(slider->foreground, fg);
    // 2 is neither older direction and marks the data as converted, so a later Start does not put
    // the old value back.
    EXPECT_EQ(slider->legacyDirection, 2);
    auto* scrollBar = NewBar<UIScrollBar>(Fill::LeftToRight, false);
    scrollBar->legacyScroll = 0.7f;
    scrollBar->legacyScrollDirection = c.direction;
    scrollBar->legacyInverted = c.inverted;
    scrollBar->Start();
    EXPECT_EQ(scrollBar->fillDirection, c.scrollBar);
    EXPECT_EQ(scrollBar->rawValue, 0.7f);
    EXPECT_EQ(scrollBar->legacyScrollDirection, 2);
  }
}

TEST_F(ProgressBarTest, PanInputMovesTheValueAlongTheDirectionAndSlidersNeedTheirCollider) {
  for (Fill direction : {Fill::LeftToRight, Fill::RightToLeft, Fill::BottomToTop, Fill::TopToBottom}) {
    auto* bar = NewBar<UIProgressBar>(direction);
    bar->SetValue(0.5f);
    // The two parts differ so that the result tells which one was used: horizontal bars add or
    // subtract 0.25, vertical ones 0.125.
    bar->OnPan(VE::Vector2{0.25f, 0.125f});
    // Indexed by the enum's number, so it follows the order of FillDirection and not that of the
    // loop.
    const float expected[] = {0.75f, 0.25f, 0.625f, 0.375f};
    EXPECT_EQ(bar->rawValue, expected[int(direction)]) << int(direction);
  }
  auto* slider = NewBar<UISlider>();
  slider->SetValue(0.5f);
  slider->OnPan(VE::Vector2{0.25f, 0.0f});
  EXPECT_EQ(slider->rawValue, 0.5f) << "no collider of its own";
  // The collider is looked for at each pan, so one added after Start counts.
  slider->get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  slider->OnPan(VE::Vector2{0.25f, 0.0f});
  EXPECT_EQ(slider->rawValue, 0.75f);
}

TEST_F(ProgressBarTest, AlphaReachesEveryPartAndSwitchesTheirColliders) {
  auto* bar = NewBar<UIProgressBar>();
  auto* box = bar->foreground->get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  bar->set_alpha(0.0f);
  EXPECT_EQ(bar->get_alpha(), 0.0f);
  EXPECT_EQ(bar->background->get_alpha(), 0.0f);
  // A bar that cannot be seen must not catch the pointer; any visible alpha switches the collider
  // on again.
  EXPECT_FALSE(box->get_enabled());
  bar->set_alpha(0.5f);
  EXPECT_TRUE(box->get_enabled());
}

// Mend: a bar that has no camera yet (no event reached it) keeps its value for any screen
// point instead of casting through a missing camera.
TEST_F(ProgressBarTest, WithoutACameraAScreenPointGivesTheCurrentValue) {
  auto* bar = NewBar<UISlider>();
  bar->SetValue(0.4f);
  EXPECT_EQ(bar->cachedCamera, nullptr);
  // With a camera this point would give (90 + 100) / 200 = 0.95, so 0.4 can only be the kept
  // value.
  EXPECT_FLOAT_EQ(bar->ScreenToValue(VE::Vector2{ScreenX(90.0f), ScreenY(0.0f)}), 0.4f);
}

TEST_F(ProgressBarTest, PressingAndDraggingASliderSetsTheValueUnderThePointer) {
  // Start gives handlers to the parts that have a collider, so the colliders and the thumb must be
  // in place first.
  auto* slider = NewBar<UISlider>(Fill::LeftToRight, false);
  slider->background->get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  auto* thumb = RuntimeApi::New<VE::GameObject>(S("Thumb"));
  thumb->get_transform()->SetParent(slider->get_transform(), false);
  thumb->AddComponentGeneric<VE::BoxCollider>();
  slider->thumb = thumb->get_transform();
  slider->Start();
  // Set before the press, because the slider needs a camera to turn the pointer's screen point
  // into a local one.
  UICamera::currentRenderCamera = NewOrthographicCamera();
  int32_t finished = 0;
  slider->onDragFinished = System::MakeCallableDelegate<UIProgressBar::DragFinished>([&finished] { ++finished; });
  auto* background = slider->background->get_gameObject()->GetComponentGeneric<Tarq::UIEventListener>();
  ASSERT_TRUE(VE::Present(background)) << "the background with a collider takes the handlers";
  ASSERT_TRUE(VE::Present(thumb->GetComponentGeneric<Tarq::UIEventListener>()));
  UICamera::set_lastEventPosition(VE::Vector2{ScreenX(50.0f), ScreenY(0.0f)});
  background->OnPress(true);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
  // x = -50 gives 50 / 200 = 0.25; the 3 units in y do not matter on a horizontal bar.
  UICamera::set_lastEventPosition(VE::Vector2{ScreenX(-50.0f), ScreenY(3.0f)});
  background->OnDrag(VE::Vector2{-100.0f, 0.0f});
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
  background->OnPress(false);
  EXPECT_EQ(finished, 1);
  // The thumb keeps the offset between the value and the pointer from its press.
  auto* thumbListener = thumb->GetComponentGeneric<Tarq::UIEventListener>();
  UICamera::set_lastEventPosition(VE::Vector2{ScreenX(-40.0f), ScreenY(0.0f)});
  thumbListener->OnPress(true);
  // The value is 0.25 and the pointer at -40 stands for 0.3, so the offset is 0.25 - 0.3 = -0.05.
  // Without it the thumb would jump to the pointer when grabbed.
  EXPECT_FLOAT_EQ(slider->dragOffset, -0.05f);
  UICamera::set_lastEventPosition(VE::Vector2{ScreenX(60.0f), ScreenY(0.0f)});
  thumbListener->OnDrag(VE::Vector2{100.0f, 0.0f});
  // 60 stands for 0.8, and the offset brings it to 0.75.
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
  thumbListener->OnPress(false);
  EXPECT_EQ(finished, 2);
  // With the controller scheme a press changes nothing.
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  // This point would set the value to 0, so an unchanged 0.75 shows that the press was ignored;
  // the release reports no finished drag either.
  UICamera::set_lastEventPosition(VE::Vector2{ScreenX(-100.0f), ScreenY(0.0f)});
  background->OnPress(true);
  background->OnPress(false);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
  EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace widget_toolkit_tests
