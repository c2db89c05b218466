// The label's value setters for bar and popup-list change lists, and the conversion of a label,
// sprite or texture widget stored in the older layout (size and font size in the local scale)
// when it is loaded.
#include <string>

#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite2D.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Physics.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UILabel;

// Checks the text a label shows for a notifying bar or popup list, and the size, scale and
// collider that widgets get when Start converts the older layout. The label's setters take no
// argument: they read the static `current` of UIProgressBar or UIPopupList, so a test assigns it
// by hand before the call and sets it to null to check that nothing changes. The conversion tests
// prepare the stored state on a new object, call Start and compare. MarkLocalized serves as the
// lookup; its added "!" tells a localised text from the raw key.
ManagedString* MarkLocalized(ManagedString* key) { return S((RuntimeApi::StringToUTF8(key) + "!").c_str()); }

// The fixture guards the static state that the tests write: the two `current` pointers, the
// localize hook and the text settings would otherwise carry over into the next test.
class LabelValueTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    ResetTextSettings();
    // Saved before a test replaces the hook, and put back in TearDown even if an expectation
    // failed.
    savedLookup = UILabel::localize;
    font = NewTestFont();
    panel = NewPanel("Panel");
  }
  void TearDown() override {
    Tarq::UIProgressBar::current = nullptr;
    Tarq::UIPopupList::current = nullptr;
    UILabel::localize = savedLookup;
    ResetTextSettings();
    DrawingTest::TearDown();
  }
  VE::GameObject* NewChild(const char* name) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(panel->get_transform(), false);
    return object;
  }
  UILabel* NewLabel(const char* text) {
    auto* label = NewChild("Label")->AddComponentGeneric<UILabel>();
    label->set_bitmapFont(font);
    // This must differ from the default 100 x 100, the size that marks a stored older widget, so
    // that Start keeps what was set here.
    label->SetDimensions(200, 20);
    label->SetText(S(text));
    label->Start();
    return label;
  }
  UILabel::LocalizeFunction savedLookup = nullptr;
  Tarq::UIFont* font = nullptr;
  Tarq::UIPanel* panel = nullptr;
};

TEST_F(LabelValueTest, ProgressValueAndPercentShowTheNotifyingBar) {
  struct Case {
    float value;
    const char* shownValue;
    const char* shownPercent;
  };
  // The percentage is rounded on its own, not cut: 0.996 gives 99.6, shown as 100%, while 0.333
  // gives 33.3, shown as 33%. 0.125 is exact in binary, so both 0.125 and 12.5 are true ties.
  const Case cases[] = {
      {0.5f, "0.50", "50%"},    {1.0f, "1.00", "100%"},  {0.0f, "0.00", "0%"},
      {0.333f, "0.33", "33%"},  {0.125f, "0.12", "12%"},  // both halves go to the even neighbour
      {0.996f, "1.00", "100%"},
  };
  UILabel* label = NewLabel("before");
  auto* bar = NewChild("Bar")->AddComponentGeneric<Tarq::UIProgressBar>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The field is written directly and the notification is imitated by the next line, so the
    // label's setters are the only code under test.
    bar->rawValue = c.value;
    Tarq::UIProgressBar::current = bar;
    label->ShowProgressValue();
    EXPECT_EQ(Text(label->GetText()), c.shownValue);
    label->ShowProgressPercent();
    EXPECT_EQ(Text(label->GetText()), c.shownPercent);
  }
  Tarq::UIProgressBar::current = nullptr;
  // A text that no setter would produce, so a write made without a notifying bar would show.
  label->SetText(S("kept"));
  label->ShowProgressValue();
  label->ShowProgressPercent();
  EXPECT_EQ(Text(label->GetText()), "kept") << "no bar notifying: nothing changes";
}

TEST_F(LabelValueTest, SelectedItemShowsTheNotifyingListLocalisedWhenItAsks) {
  struct Case {
    bool listLocalises;
    bool lookupJoined;
    const char* shown;
  };
  const Case cases[] = {
      {false, true, "Sword"}, {true, true, "Sword!"}, {true, false, "Sword"},  // no lookup linked in: the item as it is
  };
  UILabel* label = NewLabel("before");
  auto* popup = NewChild("Popup")->AddComponentGeneric<Tarq::UIPopupList>();
  popup->selectedItem = S("Sword");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Reset in each round, so that a setter that does nothing cannot pass on the text left by the
    // round before.
    label->SetText(S("before"));
    popup->isLocalized = c.listLocalises;
    // Both conditions are needed for the "!": the list must ask for localising and a lookup must
    // be set.
    UILabel::localize = c.lookupJoined ? &MarkLocalized : nullptr;
    Tarq::UIPopupList::current = popup;
    label->ShowSelectedItem();
    EXPECT_EQ(Text(label->GetText()), c.shown);
  }
  Tarq::UIPopupList::current = nullptr;
  label->SetText(S("kept"));
  label->ShowSelectedItem();
  EXPECT_EQ(Text(label->GetText()), "kept") << "no list notifying: nothing changes";
}

TEST_F(LabelValueTest, AnOlderLayoutLabelIsConvertedWhenLoaded) {
  struct Case {
    const char* name;
    bool stored100;  // still the default 100 x 100 (else 50 x 20)
    // Used for x and y; in the older layout this is the size of the text.
    float scale;
    bool shrinkToFit;
    int32_t maxLineWidth;
    int32_t maxLineHeight;
    int32_t maxLines;
    int32_t fontSize;
    bool upgraded;
    int32_t width;
    int32_t height;
    UILabel::Overflow overflow;
    // Differs from maxLines only in the shrinking case, where the limit of 1 becomes 0.
    int32_t linesAfter;
  };
  using O = UILabel::Overflow;
  // The test font: 10 per character, 16 per line, default size 16; "abc" measures 30 x 16.
  const Case cases[] = {
      {"no line width: fits its text", true, 24.0f, false, 0, 0, 1, 16, true, 30, 16, O::FitToText, 1},
      {"shrinking flag, no line width", true, 24.0f, true, 0, 0, 1, 16, true, 30, 16, O::FitToText, 0},
      // Not laid out again: the height of the legacy pass, one line at the scale's size 24.
      {"line width, several lines", true, 24.0f, false, 200, 0, 0, 16, true, 200, 24, O::ShrinkContent, 0},
      {"line width, one line", true, 24.0f, false, 200, 0, 1, 16, true, 200, 16, O::FitHeight, 1},
      {"line width and height, font size reset", true, 24.0f, false, 200, 40, 0, 30, true, 200, 40, O::ShrinkContent,
       0},
      {"unit scale is the current layout", true, 1.0f, false, 200, 0, 1, 16, false, 100, 100, O::ShrinkContent, 1},
      {"a set size is the current layout", false, 24.0f, false, 200, 0, 1, 16, false, 50, 20, O::ShrinkContent, 1},
  };
  // A new object is built per case, because a conversion resets the scale and clears the legacy
  // fields. In "line width, one line" the width 200 comes from legacyMaxLineWidth and the height
  // 16 from the single line of text, hence FitHeight.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VE::GameObject* object = NewChild("Old label");
    object->get_transform()->set_localScale(VE::Vector3{c.scale, c.scale, 1.0f});
    auto* box = object->AddComponentGeneric<VE::BoxCollider>();
    auto* label = object->AddComponentGeneric<UILabel>();
    if (!c.stored100) label->SetDimensions(50, 20);
    // From here the fields are assigned directly, unlike in NewLabel, to imitate loaded data:
    // Start has to find them as stored.
    label->bitmapFont = font;
    label->text = S("abc");
    label->fontSize = c.fontSize;
    label->maxLineCount = c.maxLines;
    label->legacyShrinkToFit = c.shrinkToFit;
    label->legacyMaxLineWidth = c.maxLineWidth;
    label->legacyMaxLineHeight = c.maxLineHeight;
    // The conversion happens here, so the scale, the collider and the legacy fields must be in
    // place before this call.
    label->Start();
    EXPECT_EQ(label->width, c.width);
    EXPECT_EQ(label->height, c.height);
    EXPECT_EQ(label->overflowMethod, c.overflow);
    EXPECT_EQ(label->maxLineCount, c.linesAfter);
    const VE::Vector3 scale = object->get_transform()->get_localScale();
    if (c.upgraded) {
      EXPECT_EQ(scale.x, 1.0f);
      EXPECT_EQ(scale.y, 1.0f);
      // This holds for the case stored with 30 too, which shows that the stored font size is
      // dropped.
      EXPECT_EQ(label->GetFontSize(), 16) << "the bitmap font's own size";
      EXPECT_EQ(label->legacyMaxLineWidth, 0);
      EXPECT_EQ(label->legacyMaxLineHeight, 0);
      EXPECT_FALSE(label->legacyShrinkToFit);
      EXPECT_EQ(box->get_size().x, float(c.width)) << "the collider follows the converted size";
      EXPECT_EQ(box->get_size().y, float(c.height));
      EXPECT_EQ(Text(label->get_wrappedText()), "abc");
    } else {
      // Without a conversion the legacy values must survive as well as the scale.
      EXPECT_EQ(scale.x, c.scale) << "left alone";
      EXPECT_EQ(label->legacyMaxLineWidth, c.maxLineWidth);
    }
  }
}

TEST_F(LabelValueTest, OlderLayoutSpritesAndTexturesTakeTheirSizeFromTheScaleWhenLoaded) {
  struct Case {
    const char* name;
    bool stored100;  // still the default 100 x 100 (else 50 x 20)
    // Its length over all three axes decides: 40 x 24 x 1 is about 46.7 long and converts, 1 x 1 x
    // 1 is about 1.7 and does not, and exactly 8 does not either.
    VE::Vector3 scale;
    bool upgraded;
    int32_t width;
    int32_t height;
  };
  // Converted: the default size with a scale longer than 8; the size is the scale rounded,
  // without sign.
  const Case cases[] = {
      {"scale 40 x 24", true, VE::Vector3{40.0f, 24.0f, 1.0f}, true, 40, 24},
      {"mirrored, rounded", true, VE::Vector3{-30.4f, 12.6f, 1.0f}, true, 30, 13},
      {"scale length exactly 8 is current", true, VE::Vector3{8.0f, 0.0f, 0.0f}, false, 100, 100},
      {"unit scale is current", true, VE::Vector3{1.0f, 1.0f, 1.0f}, false, 100, 100},
      {"a set size is current", false, VE::Vector3{40.0f, 24.0f, 1.0f}, false, 50, 20},
  };
  using Make = Tarq::UIWidget* (*)(VE::GameObject*);
  // The lambdas capture nothing, so they convert to the plain function pointer Make. They need the
  // written return type, since each would otherwise return its own widget class and not match.
  const std::pair<const char*, Make> kinds[] = {
      {"atlas sprite", [](VE::GameObject* o) -> Tarq::UIWidget* { return o->AddComponentGeneric<Tarq::UISprite>(); }},
      {"texture", [](VE::GameObject* o) -> Tarq::UIWidget* { return o->AddComponentGeneric<Tarq::UITexture>(); }},
      {"engine sprite",
       [](VE::GameObject* o) -> Tarq::UIWidget* { return o->AddComponentGeneric<Tarq::UISprite2D>(); }},
  };
  for (const auto& [kind, make] : kinds) {
    // The three kinds run through the same five cases, so they must agree on the rule and on the
    // rounding: -30.4 becomes 30 and 12.6 becomes 13.
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + c.name);
      VE::GameObject* object = NewChild("Old widget");
      object->get_transform()->set_localScale(c.scale);
      auto* box = object->AddComponentGeneric<VE::BoxCollider>();
      Tarq::UIWidget* widget = make(object);
      if (!c.stored100) widget->SetDimensions(50, 20);
      widget->Start();
      EXPECT_EQ(widget->width, c.width);
      EXPECT_EQ(widget->height, c.height);
      const VE::Vector3 scale = object->get_transform()->get_localScale();
      if (c.upgraded) {
        EXPECT_EQ(scale.x, 1.0f);
        EXPECT_EQ(scale.y, 1.0f);
        EXPECT_EQ(scale.z, 1.0f);
        EXPECT_EQ(box->get_size().x, float(c.width)) << "the collider follows the converted size";
        EXPECT_EQ(box->get_size().y, float(c.height));
        // Enabled again: the converted widget is the current layout and stays as it is.
        widget->set_enabled(false);
        // This scale is about 28.3 long, well past 8, so only the size, no longer 100 x 100, can
        // keep the widget from being converted a second time.
        object->get_transform()->set_localScale(VE::Vector3{20.0f, 20.0f, 1.0f});
        widget->set_enabled(true);
        EXPECT_EQ(widget->width, c.width);
      } else {
        EXPECT_EQ(scale.x, c.scale.x) << "left alone";
        EXPECT_EQ(scale.y, c.scale.y);
      }
    }
  }
}

}  // namespace
}  // namespace widget_toolkit_tests
