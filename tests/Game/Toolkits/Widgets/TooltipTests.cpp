// The tooltip window: shown and hidden through the static calls, the fade and scale that
// follow the target, and the placement that keeps the window on the screen.
#include <gc.h>

#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UITooltip.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UITooltip;

// Drives the tooltip by hand: tests call Step with chosen time steps and PlaceOnScreen with chosen
// screen sizes, so each expected number can be worked out on paper. The tooltip finds its window
// through the static instance and its hovered object through UICamera::tooltipObject. Both outlive
// a test, so they are cleared before and after each one.
class TooltipTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    ResetTextSettings();
    UITooltip::instance = nullptr;
    Tarq::UICamera::tooltipObject = nullptr;
  }
  void TearDown() override {
    UITooltip::instance = nullptr;
    Tarq::UICamera::tooltipObject = nullptr;
    ResetTextSettings();
    InteractionTest::TearDown();
  }
  /// A started tooltip with a label child in the test font, without a camera.
  UITooltip* NewTooltip() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Tooltip"));
    // The object stays inactive until the label is assigned, so activation already finds the
    // hierarchy complete.
    object->SetActive(false);
    auto* tooltip = object->AddComponentGeneric<UITooltip>();
    auto* labelObject = RuntimeApi::New<VE::GameObject>(S("Text"));
    labelObject->get_transform()->SetParent(object->get_transform(), false);
    m_Label = labelObject->AddComponentGeneric<Tarq::UILabel>();
    m_Label->set_bitmapFont(NewTestFont());
    tooltip->textLabel = m_Label;
    object->SetActive(true);
    tooltip->uiCamera = nullptr;
    tooltip->Start();
    // Cleared again after Start, so no camera is held whatever Start assigned.
    tooltip->uiCamera = nullptr;
    return tooltip;
  }
  // Label of the tooltip made last by NewTooltip; null until then.
  Tarq::UILabel* m_Label = nullptr;
};

TEST_F(TooltipTest, TheFadeFollowsTheTargetSquared) {
  UITooltip* tooltip = NewTooltip();
  ASSERT_EQ(static_cast<UITooltip*>(UITooltip::instance), tooltip);
  EXPECT_FLOAT_EQ(m_Label->GetColor().a, 0.0f) << "hidden at start";
  auto* hovered = RuntimeApi::New<VE::GameObject>(S("Hovered"));
  // Set before Show, because the tooltip stays up only while this object is unchanged.
  Tarq::UICamera::tooltipObject = hovered;
  UITooltip::Show(S("Hint"));
  EXPECT_TRUE(UITooltip::IsShown());
  const float currents[] = {0.5f, 0.75f};
  const float alphas[] = {0.25f, 0.5625f};
  // Each step of 0.05 closes half of the remaining way to 1, so current goes 0, 0.5, 0.75. The
  // label's alpha is its square: 0.5 x 0.5 = 0.25 and 0.75 x 0.75 = 0.5625.
  for (int i = 0; i < 2; ++i) {
    tooltip->Step(0.05f);
    EXPECT_FLOAT_EQ(tooltip->GetCurrent(), currents[i]) << i;
    EXPECT_FLOAT_EQ(m_Label->GetColor().a, alphas[i]) << i;
  }
  // The scale shrinks towards 1 as the window appears: at current 0.75 it is 1.125.
  EXPECT_FLOAT_EQ(tooltip->get_transform()->get_localScale().x, 1.5f - 0.75f * 0.5f);
  // The pointer leaves: the event camera's tooltip object changes and the window fades out.
  Tarq::UICamera::tooltipObject = nullptr;
  // This step notices the change, sets the target to 0 and already halves current from 0.75 to
  // 0.375.
  tooltip->Step(0.05f);
  EXPECT_FALSE(UITooltip::IsShown());
  EXPECT_FLOAT_EQ(tooltip->GetCurrent(), 0.375f);
  EXPECT_FLOAT_EQ(tooltip->GetTarget(), 0.0f);
}

TEST_F(TooltipTest, AnEmptyTextHidesAndHideForgetsTheObject) {
  UITooltip* tooltip = NewTooltip();
  Tarq::UICamera::tooltipObject = RuntimeApi::New<VE::GameObject>(S("Hovered"));
  UITooltip::Show(S("Hint"));
  ASSERT_TRUE(UITooltip::IsShown());
  UITooltip::Show(S(""));
  EXPECT_FALSE(UITooltip::IsShown());
  // Shown again first, so that Hide has a visible window to act on.
  UITooltip::Show(S("Again"));
  UITooltip::Hide();
  EXPECT_FALSE(UITooltip::IsShown());
  EXPECT_FLOAT_EQ(tooltip->GetTarget(), 0.0f);
  tooltip->get_gameObject()->get_transform()->SetParent(nullptr, false);
  VE::Object::DestroyImmediateKeepAssets(tooltip);
  // Destroying the component clears the static instance, which is what lets the next Show do
  // nothing.
  EXPECT_EQ(static_cast<UITooltip*>(UITooltip::instance), nullptr);
  UITooltip::Show(S("nobody"));  // without an instance nothing happens
}

TEST_F(TooltipTest, AWindowPastTheRightEdgeMovesBackOntoTheScreen) {
  const VE::Vector3 moved =
      UITooltip::PlaceOnScreen(VE::Vector3{900.0f, 300.0f, 0.0f}, VE::Vector3{200.0f, 50.0f, 0.0f}, 1000.0f, 600.0f);
  // 900 + 200 passes the width of 1000, so x becomes 1000 - 200 = 800, then loses half the screen
  // width: 300.
  EXPECT_FLOAT_EQ(moved.x, 300.0f) << "800 before centring";
  EXPECT_FLOAT_EQ(moved.y, 0.0f);
  const VE::Vector3 low =
      UITooltip::PlaceOnScreen(VE::Vector3{100.0f, 20.0f, 0.0f}, VE::Vector3{200.0f, 50.0f, 0.0f}, 1000.0f, 600.0f);
  EXPECT_FLOAT_EQ(low.x, -400.0f);
  // The window hangs down from its position: 20 - 50 is below 0, so y becomes the height, 50,
  // before centring.
  EXPECT_FLOAT_EQ(low.y, 50.0f - 300.0f) << "below the bottom edge it rises by its height";
}

TEST_F(TooltipTest, PlacementSizesTheBackgroundAroundTheText) {
  UITooltip* tooltip = NewTooltip();
  m_Label->SetText(S("abcd"));
  m_Label->get_transform()->set_localPosition(VE::Vector3{6.0f, -4.0f, 0.0f});
  tooltip->Place(VE::Vector3{100.0f, 300.0f, 0.0f}, 1000.0f, 600.0f);
  const VE::Vector2 printed = m_Label->get_textSize();
  // No background is assigned here, and the label's offset of 6 does not widen the size.
  EXPECT_FLOAT_EQ(tooltip->GetSize().x, printed.x);
  EXPECT_FLOAT_EQ(tooltip->get_transform()->get_localPosition().x, 100.0f - 500.0f);
}

TEST_F(TooltipTest, AShownTooltipAllocatesNothingPerFrame) {
  UITooltip* tooltip = NewTooltip();
  NewPanel("Panel");
  Tarq::UICamera::tooltipObject = RuntimeApi::New<VE::GameObject>(S("Hovered"));
  UITooltip::Show(S("Hint"));
  // One step and one frame run before the baseline, so first-time allocations are not counted.
  tooltip->Step(0.001f);
  Frame();
  // The collector's total only grows, so a collection during the loop cannot hide an allocation.
  const size_t bytes = GC_get_total_bytes();
  for (int32_t i = 0; i < 40; ++i) {
    tooltip->Step(0.01f);  // fading in, then resting
    Frame();
  }
  EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes allocated over 40 frames";
  EXPECT_TRUE(UITooltip::IsShown());
}

}  // namespace
}  // namespace widget_toolkit_tests
