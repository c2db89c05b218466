// The image button: sprite swaps on hover and press from the target's atlas, the enabled flag
// over the 3D collider, names the atlas lacks, and a disabled button that stays disabled when
// pressed.
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Interaction/UIImageButton.h"
#include "Managed/Engine/Physics2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIImageButton;

// Builds buttons whose sprite names differ per state, so the name shown on the target tells which
// state the button chose.
class ImageButtonTest : public InteractionTest {
 protected:
  /// An atlas over a 64 x 64 texture holding "idle", "lit", "down" and "off" (10 x 10 each).
  Tarq::UIAtlas* NewAtlas() {
    auto* atlas = RuntimeApi::New<VE::GameObject>(S("Atlas"))->AddComponentGeneric<Tarq::UIAtlas>();
    auto* material = RuntimeApi::New<VE::Material>(FindShader(Tarq::Texts::kDefaultWidgetShader));
    material->SetMainTexture(NewTexture2D(64, 64));
    atlas->SetSpriteMaterial(material);
    // The entries lie side by side at x = 0, 10, 20 and 30, so they fill 40 of the texture's 64
    // pixels without overlapping.
    int32_t x = 0;
    for (const char* name : {"idle", "lit", "down", "off"}) {
      auto* entry = RuntimeApi::New<Tarq::UISpriteEntry>();
      entry->name = S(name);
      entry->SetRect(x, 0, 10, 10);
      x += 10;
      atlas->sprites->Add(entry);
    }
    return atlas;
  }
  /// An image button over a child sprite of the atlas, its fields set before it is enabled.
  UIImageButton* NewImageButton(VE::GameObject* object, const char* hover = "lit") {
    Tarq::UISprite* sprite = NewSpriteChild(object, "idle");
    sprite->SetAtlas(NewAtlas());
    // The object is inactive while the component is added, so enabling waits for SetActive(true)
    // below. By then the child sprite and all four names are in place, and enabling can find the
    // target and show the right state.
    object->SetActive(false);
    auto* button = object->AddComponentGeneric<UIImageButton>();
    button->normalSprite = S("idle");
    button->hoverSprite = S(hover);
    button->pressedSprite = S("down");
    button->disabledSprite = S("off");
    // Off, so that swaps leave the sprite's size alone; the sizing test turns it on itself.
    button->pixelSnap = false;
    object->SetActive(true);
    return button;
  }
  // Needs a target, which enabling the button finds.
  static std::string Shown(UIImageButton* button) { return Text(button->target->GetSpriteName()); }
};

TEST_F(ImageButtonTest, HoverAndPressSwapTheSpriteAndAReleaseShowsTheState) {
  VE::GameObject* object = NewColliderObject("Image");
  UIImageButton* button = NewImageButton(object);
  ASSERT_NE(button->target, nullptr) << "enabling finds the sprite below the object";
  EXPECT_EQ(Shown(button), "idle");
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "lit");
  button->OnPress(true);
  EXPECT_EQ(Shown(button), "down");
  // The release goes by UICamera::hovered, not by the earlier OnHover(true). With this object
  // there it shows "lit"; once hovered is null, the next release shows "idle", although
  // OnHover(false) was never sent.
  Tarq::UICamera::hovered = object;
  button->OnPress(false);
  EXPECT_EQ(Shown(button), "lit") << "released while hovered";
  Tarq::UICamera::hovered = nullptr;
  button->OnPress(true);
  button->OnPress(false);
  EXPECT_EQ(Shown(button), "idle");
}

TEST_F(ImageButtonTest, NamesTheAtlasLacksChangeNothing) {
  // "glow" is not among the atlas's four sprites, so the hover has nothing to swap to and "idle"
  // stays.
  UIImageButton* button = NewImageButton(NewColliderObject("Image"), "glow");
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "idle");
  button->pressedSprite = S("");
  button->OnPress(true);
  EXPECT_EQ(Shown(button), "idle");
}

TEST_F(ImageButtonTest, DisablingWhileHoveredShowsTheDisabledSpriteAtOnce) {
  VE::GameObject* object = NewColliderObject("Image");
  UIImageButton* button = NewImageButton(object);
  // Set before disabling, so the disabled sprite has to win over the hover one, and left set so
  // that enabling again has a hover to return to.
  Tarq::UICamera::hovered = object;
  button->OnHover(true);
  button->set_isEnabled(false);
  // The enabled state is written through to the 3D collider.
  EXPECT_FALSE(object->GetComponentGeneric<VE::Collider>()->get_enabled());
  EXPECT_EQ(Shown(button), "off");
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "off");
  // A disabled button stays disabled when pressed, and after the release.
  button->OnPress(true);
  EXPECT_EQ(Shown(button), "off");
  button->OnPress(false);
  EXPECT_EQ(Shown(button), "off");
  button->set_isEnabled(true);
  EXPECT_EQ(Shown(button), "lit") << "the pointer is still over it";
}

TEST_F(ImageButtonTest, OnlyATwoDimensionalColliderReadsAsDisabled) {
  // No other test here adds a 2D collider, so this one installs the 2D physics settings itself,
  // ahead of the component.
  InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
  auto* object = RuntimeApi::New<VE::GameObject>(S("Flat"));
  object->AddComponentGeneric<VE::BoxCollider2D>();
  UIImageButton* button = NewImageButton(object);
  // BoxCollider2D is not the 3D Collider the flag is read from, so the button reads as disabled
  // from the start and shows "off" as soon as it is enabled.
  EXPECT_FALSE(button->get_isEnabled());
  EXPECT_EQ(Shown(button), "off");
  button->OnHover(true);
  EXPECT_EQ(Shown(button), "off");
  button->OnPress(true);
  EXPECT_EQ(Shown(button), "off");
  button->OnPress(false);
  EXPECT_EQ(Shown(button), "off");
  button->set_isEnabled(true);
  EXPECT_FALSE(button->get_isEnabled()) << "without a 3D collider the set does nothing";
}

TEST_F(ImageButtonTest, ValidationFillsEmptyNamesAndSnappingSizesTheSprite) {
  VE::GameObject* object = NewColliderObject("Image");
  UIImageButton* button = NewImageButton(object);
  button->hoverSprite = nullptr;
  button->disabledSprite = S("");
  // Names without a sprite fall back to normalSprite, while pressedSprite, already set to "down",
  // is kept.
  button->OnValidate();
  EXPECT_EQ(Text(button->hoverSprite), "idle");
  EXPECT_EQ(Text(button->disabledSprite), "idle");
  EXPECT_EQ(Text(button->pressedSprite), "down");
  // Turned on only after the validation, so the resize checked below comes from the press.
  button->pixelSnap = true;
  // A size unlike any atlas entry: the press swaps in "down", whose rectangle is 10 x 10, and
  // snapping brings the widget from 100 x 100 to that size.
  button->target->SetDimensions(100, 100);
  button->OnPress(true);
  EXPECT_EQ(button->target->GetWidth(), 10);
  EXPECT_EQ(button->target->GetHeight(), 10);
}

}  // namespace
}  // namespace widget_toolkit_tests
