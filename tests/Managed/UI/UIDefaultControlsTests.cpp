// The default control builders: every control built from a record without sprites, with its
// root's name and main component, the panel stretched, the toggle on, the input field wired to
// its text and half-transparent placeholder, and the drop-down showing its first option with
// an inactive template.
#include <string>

#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Widgets/UIDefaultControls.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using Controls = UIC::UIDefaultControls;

// The fixture puts a do-nothing graphics device and a screen manager beneath the base UI fixture,
// because the controls are built here without a real window or GPU. Each case therefore starts
// with its own device object.
class UIDefaultControlBuilders : public UITest {
 protected:
  // The device is installed before the screen manager is created, and TearDown undoes the two in
  // the opposite order, so the device is in place for the whole life of the screen manager.
  void SetUp() override {
    UITest::SetUp();
    SetMainGfxDevice(&device);
    CreateScreenManager();
  }
  void TearDown() override {
    // One canvas pass runs while the case's objects still stand, so work the builders left queued
    // for the canvases is handled before the base fixture takes its world down.
    UI::CanvasManager::WillRenderCanvases();
    UITest::TearDown();
    ReleaseScreenManager();
    // The global pointer is cleared here because it refers to a member of this fixture, which is
    // destroyed soon after TearDown returns.
    SetMainGfxDevice(nullptr);
  }
  static std::string NameOf(VE::GameObject* o) { return RuntimeApi::StringToUTF8(o->get_name()); }
  static VE::RectTransform* RectOf(VE::GameObject* o) { return o->GetComponentGeneric<VE::RectTransform>(); }

  // Held by value, so it outlives TearDown and stays valid until the global pointer to it has been
  // cleared.
  GfxDeviceNull device;
};

TEST_F(UIDefaultControlBuilders, EveryControlBuildsWithoutSprites) {
  // Value-initialised, so each sprite in the record is null. A builder that needed a sprite would
  // fail in the loop below.
  const Controls::Resources none{};
  // One row per builder. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer hasMain.
  struct Case {
    VE::GameObject* (*build)(Controls::Resources);
    const char* name;
    bool (*hasMain)(VE::GameObject*);
    float width, height;
  };
  // Width and height are the root's sizeDelta, not its final size. The panel's 0 x 0 means no
  // difference from its stretched anchors, so it fills its parent; the button's 160 x 30 is a real
  // size as long as its anchors coincide.
  const Case cases[] = {
      {&Controls::CreatePanel, "Panel",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Image>() != nullptr; }, 0, 0},
      {&Controls::CreateButton, "Button",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Button>() != nullptr; }, 160, 30},
      {&Controls::CreateText, "Text", [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Text>() != nullptr; },
       160, 30},
      {&Controls::CreateImage, "Image",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Image>() != nullptr; }, 100, 100},
      {&Controls::CreateRawImage, "RawImage",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::RawImage>() != nullptr; }, 100, 100},
      {&Controls::CreateSlider, "Slider",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Slider>() != nullptr; }, 160, 20},
      {&Controls::CreateScrollbar, "Scrollbar",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Scrollbar>() != nullptr; }, 160, 20},
      {&Controls::CreateToggle, "Toggle",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Toggle>() != nullptr; }, 160, 20},
      {&Controls::CreateInputField, "InputField",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::InputField>() != nullptr; }, 160, 30},
      {&Controls::CreateDropdown, "Dropdown",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::Dropdown>() != nullptr; }, 160, 30},
      {&Controls::CreateScrollView, "Scroll View",
       [](VE::GameObject* o) { return o->GetComponentGeneric<UIC::ScrollRect>() != nullptr; }, 200, 200},
  };
  for (const Case& c : cases) {
    VE::GameObject* root = c.build(none);
    // A fatal check, since the lines after it dereference root. It ends the whole test, so later
    // rows are not tried once one builder returns null.
    ASSERT_NE(root, nullptr) << c.name;
    EXPECT_EQ(NameOf(root), c.name);
    EXPECT_TRUE(c.hasMain(root)) << c.name;
    // The builders return a root without a parent; placing it under a canvas is left to the
    // caller.
    EXPECT_EQ(root->get_transform()->get_parent(), nullptr) << c.name;
    const VE::Vector2 size = RectOf(root)->get_sizeDelta();
    EXPECT_EQ(size.x, c.width) << c.name;
    EXPECT_EQ(size.y, c.height) << c.name;
  }
}

TEST_F(UIDefaultControlBuilders, ToggleIsOnAndPanelStretches) {
  VE::GameObject* toggle = Controls::CreateToggle(Controls::Resources{});
  EXPECT_TRUE(toggle->GetComponentGeneric<UIC::Toggle>()->get_isOn());
  // The label sits on a child object, so the text is looked up through the children rather than on
  // the root.
  EXPECT_EQ(RuntimeApi::StringToUTF8(toggle->GetComponentInChildrenGeneric<UIC::Text>()->get_text()), "Toggle");
  VE::RectTransform* panel = RectOf(Controls::CreatePanel(Controls::Resources{}));
  // Two of the four anchor values stand for the stretch: the left edge at 0 and the top edge at 1.
  EXPECT_EQ(panel->get_anchorMin().x, 0);
  EXPECT_EQ(panel->get_anchorMax().y, 1);
}

TEST_F(UIDefaultControlBuilders, InputFieldIsWiredToItsTextAndPlaceholder) {
  VE::GameObject* root = Controls::CreateInputField(Controls::Resources{});
  auto* field = root->GetComponentGeneric<UIC::InputField>();
  ASSERT_NE(field->get_textComponent(), nullptr);
  EXPECT_EQ(NameOf(field->get_textComponent()->get_gameObject()), "Text");
  // Rich text must be off here, or tags typed by a user would be taken as formatting instead of
  // shown as typed.
  EXPECT_FALSE(field->get_textComponent()->get_richText());
  // The placeholder is not exposed as a Text, so it goes through a checked cast. The assertion
  // after it covers both a missing placeholder and one of another type.
  auto* placeholder = ManagedCast<UIC::Text>(reinterpret_cast<ManagedObject*>(field->get_placeholder()));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(RuntimeApi::StringToUTF8(placeholder->get_text()), "Enter text...");
  EXPECT_EQ(placeholder->get_fontStyle(), VE::FontStyle::Italic);
  EXPECT_FLOAT_EQ(placeholder->get_color().a, 0.5f);
  // The colour is a dark grey, 50 of 255 or about 0.196, and the half alpha above is what sets the
  // placeholder apart from typed text.
  EXPECT_FLOAT_EQ(placeholder->get_color().r, 50.0f / 255.0f);
}

TEST_F(UIDefaultControlBuilders, DropdownShowsTheFirstOfThreeOptionsWithAnInactiveTemplate) {
  VE::GameObject* root = Controls::CreateDropdown(Controls::Resources{});
  auto* dropdown = root->GetComponentGeneric<UIC::Dropdown>();
  EXPECT_EQ(dropdown->get_options()->get_Count(), 3);
  EXPECT_EQ(RuntimeApi::StringToUTF8(dropdown->get_captionText()->get_text()), "Option A");
  EXPECT_EQ(RuntimeApi::StringToUTF8(dropdown->get_itemText()->get_text()), "Option A");
  EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf());
  // The template's scroll bar runs bottom to top along its right edge.
  auto* scrollbar =
      dropdown->get_template()->get_gameObject()->GetComponentInChildrenWithInactiveGeneric<UIC::Scrollbar>(true);
  // The search passes true because the template is inactive, and a search of active objects alone
  // would miss its scroll bar.
  ASSERT_NE(scrollbar, nullptr);
  EXPECT_EQ(scrollbar->get_direction(), UIC::UIScrollbarDirection::BottomToTop);
  EXPECT_EQ(NameOf(scrollbar->get_gameObject()), "Scrollbar");
  EXPECT_EQ(RectOf(scrollbar->get_gameObject())->get_sizeDelta().x, 20);
}

}  // namespace
