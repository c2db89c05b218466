// Stretching to a container (the ratio-keeping styles, a single axis, the border allowance on
// an atlas sprite), and the small binding behaviours: visibility by control scheme, the slider
// bound to the sound volume, the viewport spanned by two markers and the snapshot point's tag.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/SchemeAndViewport.h"
#include "Game/Toolkits/Widgets/Interaction/UISlider.h"
#include "Game/Toolkits/Widgets/Interaction/UIStretch.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIStretch;

// Checks how a stretch sizes its object to a container, then several small bindings between
// toolkit components and global state. The first fixture builds a fixed container and switches the
// stretched object on only once it is configured; its cases then run Update by hand and read back
// a scale or a widget size. The second fixture guards process-wide state, namely the control
// scheme, the cached sound volume and the preference file, by setting it up before each case and
// putting it back afterwards. Components are driven by direct calls to Start, Update or their
// handlers, so the order of calls in a case matters.
class StretchTest : public InteractionTest {
 protected:
  /// A 1000 x 500 texture widget as the container, and a stretch of `style` on `object`.
  UIStretch* AddStretch(VE::GameObject* object, UIStretch::Style style) {
    // The container is the texture widget under the box, hence GetChild(0), and not the box
    // itself, which has no size of its own.
    VE::GameObject* box = RuntimeApi::New<VE::GameObject>(S("Box"));
    NewTexture(box->get_transform(), NewTexture2D(4, 4), 0, 1000, 500);
    // Kept inactive while the component is added and filled in, so code that runs on activation
    // already finds the style and the container.
    object->SetActive(false);
    auto* stretch = object->AddComponentGeneric<UIStretch>();
    stretch->style = style;
    stretch->container = box->get_transform()->GetChild(0)->get_gameObject();
    object->SetActive(true);
    return stretch;
  }
};

// Content of 4 x 3 in a 1000 x 500 container has candidate factors 1000 / 4 = 250 and 500 / 3 =
// 166.67. Filling takes the larger, giving 1000 x 750 with the height overflowing; fitting takes
// the smaller, giving 666.67 x 500.
TEST_F(StretchTest, RatioKeepingStylesFillOrFitTheContainer) {
  struct Case {
    UIStretch::Style style;
    float w, h;
  } cases[] = {{UIStretch::Style::FillKeepingRatio, 1000.0f, 750.0f},
               {UIStretch::Style::FitInternalKeepingRatio, 2000.0f / 3.0f, 500.0f}};
  for (const Case& c : cases) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Content"));
    UIStretch* stretch = AddStretch(object, c.style);
    stretch->initialSize = VE::Vector2{4.0f, 3.0f};
    // The container size is passed in directly with a unit scale, which tests the arithmetic apart
    // from the measuring of the container that Update depends on.
    const VE::Vector2 size = stretch->ComputeSize(1000.0f, 500.0f, VE::Vector3{1.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(size.x, c.w) << int(c.style);
    EXPECT_FLOAT_EQ(size.y, c.h) << int(c.style);
    stretch->Update();  // a plain transform takes the size as its scale
    EXPECT_NEAR(object->get_transform()->get_localScale().x, c.w, 1e-3f) << int(c.style);
    EXPECT_NEAR(object->get_transform()->get_localScale().y, c.h, 1e-3f) << int(c.style);
  }
}

TEST_F(StretchTest, HorizontalKeepsTheWidgetsHeight) {
  Tarq::UITexture* content =
      NewTexture(RuntimeApi::New<VE::GameObject>(S("Holder"))->get_transform(), NewTexture2D(4, 4), 0, 30, 40);
  UIStretch* stretch = AddStretch(content->get_gameObject(), UIStretch::Style::Horizontal);
  // With this style only x counts: 0.5 x 1000 gives a width of 500. The y factor of 2 would turn
  // 500 into 1000 if it were applied, so the height staying 40 shows it is ignored.
  stretch->relativeSize = VE::Vector2{0.5f, 2.0f};
  stretch->Update();
  EXPECT_EQ(content->GetWidth(), 500);
  EXPECT_EQ(content->GetHeight(), 40);
}

// The allowance is multiplied by the atlas's pixel size before it is taken off: 10 x 2 = 20,
// leaving 1000 - 20 = 980 by 500 - 20 = 480.
TEST_F(StretchTest, ASpritesBorderAllowanceCountsInAtlasPixels) {
  auto* atlas = RuntimeApi::New<VE::GameObject>(S("Atlas"))->AddComponentGeneric<Tarq::UIAtlas>();
  atlas->pixelSize = 2.0f;
  auto* object = RuntimeApi::New<VE::GameObject>(S("Sprite"));
  auto* sprite = object->AddComponentGeneric<Tarq::UISprite>();
  sprite->atlas = atlas;
  UIStretch* stretch = AddStretch(object, UIStretch::Style::Both);
  stretch->borderAllowance = VE::Vector2{10.0f, 10.0f};
  // A stretch turns itself off after running, so it is enabled explicitly once the allowance is
  // set. The last check can then be met only by this Update having disabled it again.
  stretch->set_enabled(true);
  stretch->Update();
  EXPECT_EQ(sprite->GetWidth(), 980);
  EXPECT_EQ(sprite->GetHeight(), 480);
  EXPECT_FALSE(stretch->get_enabled()) << "runs once";
}

// Isolates cases that touch static toolkit state and stored preferences. Each case gets its own
// temporary directory, so no value written by one is read by another.
class HelperBehaviourTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // mkdtemp writes the generated name over the trailing X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/velto-soundvolume-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    PreferenceStore::SetFilePath(m_Root + "/preferences");
    m_Scheme = Tarq::UICamera::GetControlScheme();
    // Marks the cached volume as not yet read, so the next query goes to the preference file
    // chosen above and not to a value left by an earlier case.
    Tarq::TarqTools::volumeLoaded = false;
    Tarq::TarqTools::soundVolume = 1.0f;
  }
  // Also runs when the assertion in SetUp fails. The preference path is changed before the
  // directory is deleted, so the store does not keep naming a file inside it.
  void TearDown() override {
    Tarq::UICamera::SetControlScheme(m_Scheme);
    Tarq::TarqTools::volumeLoaded = false;
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(m_Root);
    InteractionTest::TearDown();
  }
  std::string m_Root;
  // SetUp replaces this with the scheme in force. The initial value is used only if the temporary
  // directory could not be made, because SetUp then returns before saving the scheme.
  Tarq::UICamera::ControlScheme m_Scheme = Tarq::UICamera::ControlScheme::Mouse;
};

TEST_F(HelperBehaviourTest, TheTargetFollowsTheControlScheme) {
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Touch);
  auto* target = RuntimeApi::New<VE::GameObject>(S("Hint"));
  // The component sits on a separate object, so hiding the target does not deactivate the
  // component that has to show it again.
  auto* holder = RuntimeApi::New<VE::GameObject>(S("Holder"));
  holder->SetActive(false);
  auto* visibility = holder->AddComponentGeneric<Tarq::UIControlSchemeVisibility>();
  visibility->target = target;
  holder->SetActive(true);
  EXPECT_FALSE(target->get_activeSelf()) << "touch with showForTouch off hides the target at once";
  Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Controller);
  // The handler is called directly, so the check does not depend on the scheme setter raising the
  // change itself.
  visibility->OnSchemeChange();
  EXPECT_TRUE(target->get_activeSelf());
  holder->SetActive(false);
  // The handler list is static and outlives the holder; a handler left in it would still refer to
  // the disabled component. The cast takes the plain pointer out of the static field for the
  // comparison.
  EXPECT_EQ(static_cast<Tarq::UICamera::SchemeChangeHandler*>(Tarq::UICamera::schemeChanged), nullptr)
      << "disabling removes the handler";
}

// Slider and volume binding share one object and are both added before it is activated, so each
// can find the other. The new value must reach both the cached volume and the stored preference;
// the fallback of 1 passed to GetFloat would expose a missing key.
TEST_F(HelperBehaviourTest, TheSliderStoresTheSoundVolume) {
  auto* object = NewColliderObject("Volume");
  object->SetActive(false);
  auto* slider = object->AddComponentGeneric<Tarq::UISlider>();
  object->AddComponentGeneric<Tarq::UISoundVolume>();
  object->SetActive(true);
  slider->Start();
  slider->set_value(0.3f);
  EXPECT_FLOAT_EQ(Tarq::TarqTools::GetSoundVolume(), 0.3f);
  EXPECT_FLOAT_EQ(VE::PlayerPrefs::GetFloat(S(Tarq::Texts::kSoundVolumeKey), 1.0f), 0.3f);
  // Deleting the key first makes a second write visible: had setting 0.3 again stored anything,
  // the key would be back.
  VE::PlayerPrefs::DeleteKey(S(Tarq::Texts::kSoundVolumeKey));
  slider->set_value(0.3f);
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(S(Tarq::Texts::kSoundVolumeKey))) << "the same value writes nothing";
}

TEST_F(HelperBehaviourTest, TwoMarkersSpanTheViewport) {
  // The first marker is the top left corner and the second the bottom right. On a 1000 x 1000
  // screen x = 100 / 1000, y = 200 / 1000, width = (300 - 100) / 1000 and height = (500 - 200) /
  // 1000.
  const VE::Rect viewport = Tarq::UIViewportCamera::ViewportOf(VE::Vector3{100.0f, 500.0f, 0.0f},
                                                               VE::Vector3{300.0f, 200.0f, 0.0f}, 1000.0f, 1000.0f);
  EXPECT_FLOAT_EQ(viewport.x, 0.1f);
  EXPECT_FLOAT_EQ(viewport.y, 0.2f);
  EXPECT_FLOAT_EQ(viewport.width, 0.2f);
  EXPECT_FLOAT_EQ(viewport.height, 0.3f);
  auto* point = RuntimeApi::New<VE::GameObject>(S("Snapshot"))->AddComponentGeneric<Tarq::UISnapshotPoint>();
  point->Start();
  EXPECT_EQ(Text(point->get_gameObject()->get_tag()), "EditorOnly");
  EXPECT_EQ(point->fieldOfView, 35);
}

}  // namespace
}  // namespace widget_toolkit_tests
