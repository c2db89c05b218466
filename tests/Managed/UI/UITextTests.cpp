// Texts on a canvas: the font data's load-time clamps, the font tracking and its engine
// handler, the glyph quads (none for an empty text, scaled back from generator pixels), the
// pixels per unit of static fonts and the preferred sizes, the setters' dirty marking, and the
// reaction to font-texture rebuilds inside and outside the rebuild pass.
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Widgets/Text.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/Managed/UI/UIWidgetTestScripts.h"
#include "tests/Runtime/Text/TextTestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using NativeFont = TextRenderingPrivate::Font;

// Each case gets a null graphics device, a screen manager and an overlay canvas, with its texts
// placed under that canvas. Nothing rebuilds on its own here: setters only mark a text, and the
// case decides with Pass() when the marked texts are rebuilt. That is why so many checks come in
// pairs, one before a pass and one after it.
class UITexts : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // Device, screen manager and canvas come up in this order, and TearDown takes the device and
    // the screen manager down in the reverse order, after the objects are gone.
    SetMainGfxDevice(&device);
    CreateScreenManager();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    auto* native = static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID));
    native->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas = static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(native));
    // Runs whatever setting up the canvas has queued, so that a case starts from a settled canvas.
    Pass();
  }
  void TearDown() override {
    // Rebuilds that the case left queued run here, while its texts, fonts and canvas still exist.
    Pass();
    UITest::TearDown();  // the texts go first (untracking), then every object, fonts included
    ReleaseScreenManager();
    // The device is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    SetMainGfxDevice(nullptr);
  }
  // Stands in for the point of a frame just before canvases are drawn. The managed layout and
  // graphic rebuilds run from here, so dirty marks are worked off inside this call.
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }

  template <class T>
  static T* MakeNative() {
    // The cast is unchecked: the class ID alone decides what is created, so T has to be the class
    // which that ID names.
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  /// A dynamic font of the given size over DejaVu Sans.
  VE::Font* DynamicFont(int32_t size) {
    // The font is filled by hand as a load would fill it, so OnLoadComplete has to come last, when
    // the size, the texture and the bytes of the font file are in place.
    auto* texture = MakeNative<Texture2D>();
    auto* font = MakeNative<NativeFont>();
    font->SetName("Dynamic");
    font->m_ConvertCase = NativeFont::kDynamicFont;
    font->m_FontSize = size;
    font->m_Texture = texture;
    const std::vector<char> bytes = text_test::ReadFileBytes(text_test::kDejaVuSansPath);
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontNames.emplace_back("Arial");
    font->OnLoadComplete(1);
    return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
  }
  /// A static font with the text tests' round metrics, of the given own size.
  VE::Font* StaticFont(int32_t size = 16) {
    auto* font = MakeNative<NativeFont>();
    text_test::GiveRoundMetrics(*font);
    // Set after the round metrics, so that the size passed in is the one the font ends up with.
    font->m_FontSize = size;
    return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
  }
  /// A text whose rect spans (0, 0) to (w, h) of the canvas.
  UIC::Text* MakeText(const char* name, VE::Font* font, const char* text, float w = 200, float h = 50) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    rect->SetParent(canvasObject->GetTransform());
    // With both anchors on the parent's lower left corner the rect does not stretch with the
    // canvas, so the size delta is the whole size: (200, 50) gives a rect of 200 by 50. The pivot
    // at (0, 0) lets it extend right and up from its position.
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(w, h));
    rect->SetLocalPosition(Vector3f(0, 0, 0));
    auto* t = Add<UIC::Text>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object)));
    // The component is added to its object before it has a font, so it is this setter that brings
    // the text into the font tracking. With a null font the text stays untracked.
    t->set_font(font);
    t->set_text(MakeManagedString(text));
    return t;
  }
  // The capture sits on the text's own game object and records the mesh fills: `fills` counts them
  // and `positions` holds the vertices. A capture added to a text that is already clean sees
  // nothing until the text is marked again.
  UITests::MeshCapture* Capture(UIC::Text* text) { return Add<UITests::MeshCapture>(text->get_gameObject()); }

  GfxDeviceNull device;
  ::GameObject* canvasObject = nullptr;
  VE::Canvas* canvas = nullptr;
};

// The order of the clamps matters: the size goes into 0 to 300 first, then the minimum into 0 to
// size and the maximum into size to 300. For {20, 30, 5} the size stays 20, the minimum comes down
// to 20 and the maximum comes up to 20. For {-5, 7, 400} the size becomes 0, which forces the
// minimum to 0 and leaves the maximum at 300.
TEST_F(UITexts, LoadedFontDataIsClampedIntoItsRanges) {
  struct Case {
    int32_t size, min, max;
    int32_t wantSize, wantMin, wantMax;
  };
  const Case cases[] = {
      {500, 600, 10, 300, 300, 300},  // the size first, then the range around it
      {-5, 7, 400, 0, 0, 300},       {-5, 7, -3, 0, 0, 0}, {14, 10, 40, 14, 10, 40}, {20, 30, 5, 20, 20, 20},
  };
  for (const Case& c : cases) {
    // A new record for each case, so no value carries over from the one before.
    UIC::UIFontData* data = UIC::UIFontData::get_defaultFontData();
    data->set_fontSize(c.size);
    data->set_minSize(c.min);
    data->set_maxSize(c.max);
    data->OnAfterDeserialize();
    EXPECT_EQ(data->get_fontSize(), c.wantSize) << c.size << " " << c.min << " " << c.max;
    EXPECT_EQ(data->get_minSize(), c.wantMin) << c.size << " " << c.min << " " << c.max;
    EXPECT_EQ(data->get_maxSize(), c.wantMax) << c.size << " " << c.min << " " << c.max;
  }
}

// Callers change the record they get, as the clamping test does, so a shared one would carry their
// changes into the next text. The values checked here are also what other tests count on, above
// all the size of 14.
TEST_F(UITexts, DefaultFontDataIsANewRecordEachTime) {
  UIC::UIFontData* a = UIC::UIFontData::get_defaultFontData();
  EXPECT_NE(a, UIC::UIFontData::get_defaultFontData());
  EXPECT_EQ(a->get_fontSize(), 14);
  EXPECT_EQ(a->get_minSize(), 10);
  EXPECT_EQ(a->get_maxSize(), 40);
  EXPECT_TRUE(a->get_richText());
  EXPECT_FALSE(a->get_bestFit());
  EXPECT_EQ(a->get_lineSpacing(), 1.0f);
  EXPECT_EQ(a->get_alignment(), VE::TextAnchor::UpperLeft);
  EXPECT_EQ(a->get_font(), nullptr);
}

// The tracker keeps one list of texts per font, and the engine handler is installed only while
// such a list exists. The counts for the font run 1, 1, 2, 1 and then the list is gone, together
// with the handler.
TEST_F(UITexts, TrackingListsATextOnceAndHoldsTheEngineHandlerWhileAnyIsTracked) {
  VE::Font* font = StaticFont();
  // The tracker's state is static and outlives a test, so a text left tracked by an earlier case
  // would spoil the counts below. The assertion stops here in that case.
  ASSERT_EQ(UIC::UIFontUpdateTracker::FontCount(), 0);
  EXPECT_EQ(VE::Font::TextureRebuiltHandlers, nullptr);
  UIC::Text* a = MakeText("a", font, "ab");
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(font), 1) << "enabled with a font";
  UIC::UIFontUpdateTracker::Track(a);
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(font), 1) << "tracked twice, listed once";
  EXPECT_NE(VE::Font::TextureRebuiltHandlers, nullptr);
  UIC::Text* b = MakeText("b", font, "ba");
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(font), 2);
  UIC::UIFontUpdateTracker::Untrack(a);
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(font), 1);
  EXPECT_NE(VE::Font::TextureRebuiltHandlers, nullptr);
  // Goes through the component instead of calling Untrack, which shows that disabling a text takes
  // it out of the tracking.
  b->set_enabled(false);
  EXPECT_EQ(UIC::UIFontUpdateTracker::FontCount(), 0) << "the emptied list goes";
  EXPECT_EQ(VE::Font::TextureRebuiltHandlers, nullptr) << "and with the last one the handler";

  UIC::Text* none = MakeText("none", nullptr, "ab");
  UIC::UIFontUpdateTracker::Track(none);
  EXPECT_EQ(UIC::UIFontUpdateTracker::FontCount(), 0) << "a text without a font is not tracked";
}

// Track and Untrack are given only the text, so its font is what leads to the right list. The
// setter therefore has to untrack before it stores the new font and track afterwards; in another
// order the text would stay listed under the first font.
TEST_F(UITexts, ChangingTheFontMovesTheTracking) {
  VE::Font* first = StaticFont();
  VE::Font* second = StaticFont();
  UIC::Text* text = MakeText("t", first, "ab");
  text->set_font(second);
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(first), 0);
  EXPECT_EQ(UIC::UIFontUpdateTracker::TrackedCount(second), 1);
  EXPECT_EQ(UIC::UIFontUpdateTracker::FontCount(), 1);
}

TEST_F(UITexts, AnEmptyTextAddsNoQuad) {
  UIC::Text* text = MakeText("empty", DynamicFont(16), "");
  UITests::MeshCapture* capture = Capture(text);
  // The capture was added after the text, so the text is marked again to be sure that the next
  // pass fills a mesh the capture can see. Without the check on `fills`, zero positions could also
  // mean that no rebuild took place.
  text->MarkVerticesDirty();
  Pass();
  EXPECT_GE(capture->fills, 1) << "the geometry was rebuilt";
  EXPECT_EQ(capture->positions->get_Count(), 0);
}

// The generator works in pixels and the mesh in canvas units, so at scale 2 the text is generated
// at double size and each vertex is multiplied by 1 / 2. A generated x of 30 must arrive in the
// mesh as 15.
TEST_F(UITexts, OnACanvasOfScaleTwoTheGlyphsAreLaidOutDoubleAndHalved) {
  canvas->set_scaleFactor(2.0f);
  UIC::Text* text = MakeText("scaled", DynamicFont(16), "Hi there");
  UITests::MeshCapture* capture = Capture(text);
  Pass();
  EXPECT_EQ(text->get_pixelsPerUnit(), 2.0f);
  const VE::TextLayoutSettings settings = text->MakeGenerationSettings(VE::Vector2{200, 50});
  EXPECT_EQ(settings.scaleFactor, 2.0f);
  // The font object was made with size 16, so 14 can only come from the text's own font data.
  EXPECT_EQ(settings.fontSize, 14) << "a dynamic font takes the data's size";
  auto* generated = text->get_renderGenerator()->GetVertices();
  // The generator closes its output with one extra quad of four vertices for the end of the text,
  // which the mesh leaves out.
  const int32_t drawn = generated->get_Count() - 4;
  ASSERT_GT(drawn, 0);
  ASSERT_EQ(capture->positions->get_Count(), drawn) << "every generated quad but the end of the text";
  for (int32_t i = 0; i < drawn; ++i) {
    // Halving a float is exact, so the values are compared for equality. This also shows that
    // nothing but the scale is applied to a text whose rect starts at (0, 0).
    EXPECT_EQ(capture->positions->get_Item(i).x, generated->get_Item(i).position.x * 0.5f) << i;
    EXPECT_EQ(capture->positions->get_Item(i).y, generated->get_Item(i).position.y * 0.5f) << i;
  }
}

// A static font has glyphs of one size only, so the scaling moves into the pixels per unit: the
// font's own size over the data size, 28 / 14 = 2. Measured sizes are in font pixels and are
// divided by this to give the preferred sizes.
TEST_F(UITexts, AStaticFontOfTwiceTheDataSizeGivesTwoPixelsPerUnitAndHalvedPreferredSizes) {
  VE::Font* font = StaticFont(28);
  UIC::Text* text = MakeText("static", font, "ab ab");
  text->set_fontSize(14);
  EXPECT_EQ(text->get_pixelsPerUnit(), 2.0f);
  const VE::TextLayoutSettings settings = text->MakeGenerationSettings(VE::Vector2{0, 0});
  EXPECT_EQ(settings.fontSize, 0) << "a static font's settings carry no size";
  EXPECT_EQ(settings.bestFitMinSize, 0);
  EXPECT_EQ(settings.bestFitMaxSize, 0);
  auto* measure = RuntimeApi::New<VE::TextGenerator>();
  // The expected values are measured independently, with the extents the text is to use: none for
  // the width, and the rect's width for the height, since wrapping decides the number of lines.
  // The 200 has to match the default width in MakeText.
  const float width = measure->MeasureWidth(text->get_text(), settings);
  const float height = measure->MeasureHeight(text->get_text(), text->MakeGenerationSettings(VE::Vector2{200, 0}));
  // The measuring generator belongs to the test and not to a text, so its native part is released
  // by hand.
  measure->DisposeNative();
  ASSERT_GT(width, 0.0f);
  EXPECT_EQ(text->get_preferredWidth(), width / 2.0f);
  EXPECT_EQ(text->get_preferredHeight(), height / 2.0f);
  // A data size of 0 would make the quotient 28 / 0, so sizes below 1 fall back to one pixel per
  // unit.
  text->set_fontSize(0);
  EXPECT_EQ(text->get_pixelsPerUnit(), 1.0f) << "a data size below 1";
}

TEST_F(UITexts, WithoutACanvasAPixelIsAUnit) {
  ::GameObject* object = MakeGameObjectWithComponents("loose", "RectTransform", "CanvasRenderer", nullptr);
  auto* text = Add<UIC::Text>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object)));
  // Size 28 over the default data size of 14 would give 2 on a canvas, so the 1 can only come from
  // the missing canvas.
  text->set_font(StaticFont(28));
  EXPECT_EQ(text->get_pixelsPerUnit(), 1.0f);
}

TEST_F(UITexts, SettersMarkOnlyOnAChange) {
  UIC::Text* text = MakeText("t", StaticFont(), "ab");
  Pass();
  ASSERT_FALSE(text->VerticesDirty());
  // These are the values the text already has: 14 and false are the defaults, and the string is
  // made anew with the same characters, so the comparison has to go by content and not by object.
  text->set_fontSize(14);
  text->set_text(MakeManagedString("ab"));
  text->set_alignByGeometry(false);
  EXPECT_FALSE(text->VerticesDirty()) << "the same values";
  text->set_alignByGeometry(true);
  EXPECT_TRUE(text->VerticesDirty());
  // The pass clears the mark, so the next check sees the effect of the next setter alone.
  Pass();
  text->set_text(nullptr);
  EXPECT_TRUE(text->VerticesDirty());
  EXPECT_EQ(RuntimeApi::StringToUTF8(text->get_text()), "") << "null is stored as the empty string";
  Pass();
  text->set_text(MakeManagedString(""));
  EXPECT_FALSE(text->VerticesDirty()) << "already empty";
}

// The nine anchors run row by row from the top: the column, a % 3, gives x as 0, 0.5 or 1, and the
// row, a / 3, gives y as 1, 0.5 or 0. Anchor 5 is row 1, column 2, hence (1, 0.5).
TEST_F(UITexts, AnchorsPivotOnTheirRowAndColumn) {
  const float want[9][2] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
  for (int32_t a = 0; a < 9; ++a) {
    const VE::Vector2 p = UIC::Text::AnchorPivot(VE::TextAnchor(a));
    EXPECT_EQ(p.x, want[a][0]) << a;
    EXPECT_EQ(p.y, want[a][1]) << a;
  }
  // Values outside the nine anchors are accepted and do not raise.
  EXPECT_EQ(UIC::Text::AnchorPivot(VE::TextAnchor(9)).x, 0.0f);
  EXPECT_EQ(UIC::Text::AnchorPivot(VE::TextAnchor(-1)).y, 0.0f);
}

TEST_F(UITexts, AFontRebuildOutsideThePassMarksDirtyAndInsideTheLayoutStagesRebuildsAtOnce) {
  VE::Font* font = StaticFont();
  UIC::Text* text = MakeText("t", font, "ab");
  UITests::MeshCapture* capture = Capture(text);
  text->MarkVerticesDirty();
  Pass();
  // The number of fills so far depends on the setup, so it is taken as a base and the later checks
  // count from it.
  const int32_t fills = capture->fills;
  ASSERT_GE(fills, 1);

  VE::Font::InvokeTextureRebuilt_Internal(StaticFont());
  EXPECT_FALSE(text->VerticesDirty()) << "another font's rebuild";

  VE::Font::InvokeTextureRebuilt_Internal(font);
  EXPECT_TRUE(text->VerticesDirty());
  EXPECT_EQ(capture->fills, fills) << "outside the pass only marked";
  Pass();
  EXPECT_EQ(capture->fills, fills + 1);

  // The trigger joins the pass as a layout element and reports the font's rebuild when its stage
  // comes. At that point the text cannot wait for a later pass, as its glyph coordinates are
  // already out of date for this one.
  auto* trigger = RuntimeApi::New<UITests::FontRebuildTrigger>();
  trigger->font = font;
  trigger->target = text->get_transform();
  trigger->stage = UIC::UIRebuildStage::Layout;
  // The cast changes the type and not the address: the queue gets the managed object itself, seen
  // as the interface.
  UIC::UICanvasUpdateQueue::RegisterForLayoutRebuild(reinterpret_cast<UIC::IUICanvasElement*>(trigger));
  Pass();
  // Exactly one more fill and no mark left, taken together, show that the text was rebuilt on the
  // spot and not once more in the graphic stages.
  EXPECT_EQ(capture->fills, fills + 2) << "rebuilt in the layout stage, not queued again";
  EXPECT_FALSE(text->VerticesDirty());
}

TEST_F(UITexts, ADisabledTextIgnoresARebuildBeyondItsGenerator) {
  VE::Font* font = StaticFont();
  UIC::Text* text = MakeText("t", font, "ab");
  Pass();
  UIC::UIFontUpdateTracker::Track(text);
  // Deactivating the object untracks the text, so it has to be tracked again by hand below for the
  // font's rebuild to reach an inactive text at all.
  text->get_gameObject()->SetActive(false);
  UIC::UIFontUpdateTracker::Track(text);  // tracked while inactive
  VE::Font::InvokeTextureRebuilt_Internal(font);
  EXPECT_FALSE(text->VerticesDirty());
  // Although no rebuild is queued, the old glyph layout must not be reused when the text becomes
  // active again.
  EXPECT_FALSE(text->get_renderGenerator()->hasGenerated) << "the generator was invalidated";
  // The text is already inactive, so no later disabling would untrack it. Left in the static
  // tracker it would break the zero count that the tracking test starts from.
  UIC::UIFontUpdateTracker::Untrack(text);
}

// Comparing with ClassOf shows that the lookup by name and the C++ type lead to the same class
// object, and not to two registrations of it.
TEST_F(UITexts, TheTextClassesResolveByNameFromTheUIAssembly) {
  ManagedImage* image = RuntimeApi::OpenAssembly("VeltoEngine.UI.dll");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "VeltoEngine.UI", "Text"), ClassOf<UIC::Text>());
  EXPECT_NE(RuntimeApi::ClassFromName(image, "VeltoEngine.UI", "UIFontData"), nullptr);
}

}  // namespace
