// The managed text generator's layout cache over the text module's native generator (one
// engine call per text and settings, the validation of static fonts, its own result lists,
// the visible characters, measuring), its native side freed by the finalizer of one never
// disposed; the font's rebuilt notifications; the glyph accessors and the vertex defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Text.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using NativeFont = TextRenderingPrivate::Font;

// Fixture that puts a null graphics device in place for each case, with helpers to build fonts,
// settings and strings and to tell a reused layout from a new one.
class TextGeneratorBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    SetMainGfxDevice(&device);
  }
  void TearDown() override {
    // The handler list is static and outlives a case, while the delegates added by the rebuild
    // test capture that test's locals by reference. Left in place, a later notification would call
    // into a stack frame that is gone.
    VE::Font::TextureRebuiltHandlers = nullptr;
    SetMainGfxDevice(nullptr);
    BindingTest::TearDown();
  }
  /// A static font with the text tests' round metrics.
  VE::Font* RoundFont() {
    auto* font = static_cast<NativeFont*>(
        CreateObjectFromClassID(NativeFont::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The metrics go onto the native font. The managed font handed to the tests is only its
    // wrapper, so both sides describe the same object.
    text_test::GiveRoundMetrics(*font);
    return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
  }
  /// Upper left in 100 x 50 with pivot (0, 1), white, size and style 0, wrapping and truncating.
  static VE::TextLayoutSettings Settings(VE::Font* font) {
    // Value initialisation supplies every field not set below as zero, including the size, style,
    // anchor, overflow modes and flags. A test therefore changes one field and knows the rest.
    VE::TextLayoutSettings s{};
    s.font = font;
    s.color = VE::Color{1, 1, 1, 1};
    s.lineSpacing = 1.0f;
    s.scaleFactor = 1.0f;
    s.extents = VE::Vector2{100, 50};
    s.pivot = VE::Vector2{0, 1};
    return s;
  }
  static ManagedString* Text(const char* text) { return RuntimeApi::NewString(text); }
  static TextRenderingPrivate::NativeTextGenerator& Native(VE::TextGenerator* g) {
    return *static_cast<TextRenderingPrivate::NativeTextGenerator*>(g->nativeGenerator);
  }
  /// Whether the populate called the engine: without a native generator that call raises.
  static bool CallsTheEngine(VE::TextGenerator* g, ManagedString* text, const VE::TextLayoutSettings& s) {
    // Populate has two ways out: a reused layout returns without touching the native generator,
    // while a new one has to go through it and raises on the null pointer. The raise is thus the
    // sign of an engine call, and no layout is produced by the probe.
    void* native = g->nativeGenerator;
    g->nativeGenerator = nullptr;
    const bool called = RaisesManaged<System::NullReferenceException>([&] { g->Populate(text, s); });
    // Restored on both outcomes, since RaisesManaged has already caught the exception. Without
    // this the generator would lose its native side and later calls would raise as well.
    g->nativeGenerator = native;
    return called;
  }

  // A member rather than a local, so it outlives the test body. TearDown unregisters it before the
  // fixture is destroyed.
  GfxDeviceNull device;
};

// Runs the body on a thread that has ended by the time this returns, so references the body left
// on its stack can no longer keep objects alive. The thread has to be attached before it allocates
// managed objects, and detached before it ends. Joining here also makes capturing the body by
// reference valid.
template <class T>
void RunOnFinishedThread(T body) {
  std::thread t([&] {
    RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    body();
    RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
  });
  t.join();
}

}  // namespace

// The lists are sized for one character more than asked, with four vertices each: 50 gives 51
// characters and 51 * 4 = 204 vertices, and 9 gives 10 and 40. The line capacity is a flat 20 for
// the default generator.
TEST_F(TextGeneratorBindings, TheDefaultGeneratorHoldsRoomForFiftyCharacters) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  ASSERT_NE(g->nativeGenerator, nullptr);
  EXPECT_EQ(g->vertices->get_Capacity(), 204);
  EXPECT_EQ(g->characters->get_Capacity(), 51);
  EXPECT_EQ(g->lines->get_Capacity(), 20);
  auto* sized = RuntimeApi::New<VE::TextGenerator>(9);
  EXPECT_EQ(sized->vertices->get_Capacity(), 40);
  EXPECT_EQ(sized->characters->get_Capacity(), 10);
  EXPECT_FALSE(g->hasGenerated);
  EXPECT_EQ(g->GetVertices()->get_Count(), 0) << "empty before a layout";
  g->DisposeNative();
  sized->DisposeNative();
}

TEST_F(TextGeneratorBindings, EqualSettingsReuseTheLastLayout) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  VE::Font* font = RoundFont();
  const VE::TextLayoutSettings s = Settings(font);
  ASSERT_TRUE(g->Populate(Text("ab"), s));
  // Four vertices for each of the two characters and four more for the extra entry at the end: (2
  // + 1) * 4 = 12.
  EXPECT_EQ(g->get_vertexCount(), 12);
  struct Case {
    const char* what;
    void (*change)(VE::TextLayoutSettings&);
    bool regenerates;
  };
  // The three cases that expect reuse come first, straight after the real layout, before any probe
  // has raised. Both tolerance cases do change the stored float: near 100 neighbouring floats are
  // about 7.6e-6 apart, so adding 1e-5 moves x by one step, and 1e-7 moves the colour by two steps
  // of about 6e-8. An exact comparison would fail them.
  const Case cases[] = {
      {"nothing", [](VE::TextLayoutSettings&) {}, false},
      {"the colour by less than the tolerance", [](VE::TextLayoutSettings& t) { t.color.g -= 1e-7f; }, false},
      {"the extents by less than the tolerance", [](VE::TextLayoutSettings& t) { t.extents.x += 1e-5f; }, false},
      {"the colour", [](VE::TextLayoutSettings& t) { t.color.g = 0.5f; }, true},
      {"the size", [](VE::TextLayoutSettings& t) { t.fontSize = 12; }, true},
      {"the anchor", [](VE::TextLayoutSettings& t) { t.anchor = VE::TextAnchor::MiddleCenter; }, true},
      {"the pivot", [](VE::TextLayoutSettings& t) { t.pivot.y = 0.5f; }, true},
      {"the overflow", [](VE::TextLayoutSettings& t) { t.horizontalOverflow = VE::HorizontalWrapMode::Overflow; },
       true},
      {"the font", [](VE::TextLayoutSettings& t) { t.font = nullptr; }, true},
      // Lines beyond the height are kept or not by it: a reused layout would be stale.
      {"the out-of-bounds flag", [](VE::TextLayoutSettings& t) { t.outOfBoundsGlyphs = true; }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a change never carries over and exactly the named field
    // differs from the first layout.
    VE::TextLayoutSettings changed = s;
    c.change(changed);
    EXPECT_EQ(CallsTheEngine(g, Text("ab"), changed), c.regenerates) << c.what;
  }
  EXPECT_TRUE(CallsTheEngine(g, Text("ba"), s)) << "another text";
  EXPECT_TRUE(CallsTheEngine(g, nullptr, s)) << "no text";
  // The same text and settings twice: one engine call.
  EXPECT_TRUE(g->Populate(Text("ab"), s));
  // A real layout has just been stored, so the probe must find it and leave the nulled native
  // pointer alone.
  EXPECT_FALSE(CallsTheEngine(g, Text("ab"), s));
  EXPECT_TRUE(g->Populate(Text("ab"), s)) << "the last result";
  // Drops the stored layout, so even an identical text and identical settings have to go to the
  // engine again.
  g->Invalidate();
  EXPECT_TRUE(CallsTheEngine(g, Text("ab"), s)) << "after Invalidate";
  EXPECT_TRUE(g->PopulateAlways(Text("ab"), s));
  EXPECT_TRUE(g->hasGenerated);
  g->DisposeNative();
}

TEST_F(TextGeneratorBindings, AStaticFontLaysOutAtSizeAndStyleZeroAndWarnsPerLayout) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  VE::TextLayoutSettings s = Settings(RoundFont());
  s.fontSize = 14;
  s.fontStyle = VE::FontStyle::Bold;
  LogCapture log;
  ASSERT_TRUE(g->Populate(Text("ab"), s));
  // The engine receives the validated settings, so the 14 asked for arrives as 0.
  EXPECT_EQ(Native(g).GetChosenFontSize(), 0) << "laid out at size 0";
  EXPECT_EQ(log.Count(VE::TextGenerator::kFontSizeAndStyleWarning), 1u) << log.Text();
  EXPECT_EQ(log.Count(VE::TextGenerator::kBestFitWarning), 0u);
  // The cache compares against what the caller passed. Were the validated size 0 stored instead,
  // the next call with 14 would never match and every populate would lay out and warn again.
  EXPECT_EQ(g->lastSettings.fontSize, 14) << "the unvalidated settings are kept";
  EXPECT_EQ(g->lastSettings.fontStyle, VE::FontStyle::Bold);
  g->Populate(Text("ab"), s);
  EXPECT_EQ(log.Count(VE::TextGenerator::kFontSizeAndStyleWarning), 1u) << "a reused layout does not warn";
  g->PopulateAlways(Text("ab"), s);
  EXPECT_EQ(log.Count(VE::TextGenerator::kFontSizeAndStyleWarning), 2u) << "every layout warns";

  // Size and style are now valid for a static font, which leaves best fit as the one setting to be
  // refused. The counts below show that the two warnings are raised independently.
  s.fontSize = 0;
  s.fontStyle = VE::FontStyle::Normal;
  s.bestFit = true;
  log.Clear();
  // Called directly, without a layout. The corrected settings come back as the return value.
  const VE::TextLayoutSettings validated = VE::TextGenerator::ValidatedSettings(s);
  EXPECT_FALSE(validated.bestFit);
  EXPECT_EQ(log.Count(VE::TextGenerator::kBestFitWarning), 1u);
  EXPECT_EQ(log.Count(VE::TextGenerator::kFontSizeAndStyleWarning), 0u);
  s.font = nullptr;
  s.fontSize = 3;
  EXPECT_EQ(VE::TextGenerator::ValidatedSettings(s).fontSize, 0) << "no font is validated as a static one";
  g->DisposeNative();
}

TEST_F(TextGeneratorBindings, TheListsAreFilledOncePerLayoutAndCopiesLeaveThemAlone) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  const VE::TextLayoutSettings s = Settings(RoundFont());
  ASSERT_TRUE(g->Populate(Text("ab"), s));
  auto* vertices = g->GetVertices();
  EXPECT_EQ(vertices, g->vertices) << "the generator's own list";
  ASSERT_EQ(vertices->get_Count(), 12);
  // The list's version counter moves whenever its contents are modified, so an unchanged value
  // after the second fetch proves that it was not refilled, which an equal count alone would not
  // show.
  const int32_t version = vertices->_version;
  g->GetVertices();
  EXPECT_EQ(vertices->_version, version) << "fetched once per layout";
  EXPECT_EQ(g->GetCharacters()->get_Count(), 3);
  // The entry after the first letter: the line starts at x = 0 because the pivot is at the left
  // edge, and the first letter advances the cursor by 10.
  EXPECT_FLOAT_EQ(g->GetCharacters()->get_Item(1).cursorPosition.x, 10.0f);
  ASSERT_EQ(g->GetLines()->get_Count(), 1);
  EXPECT_EQ(g->GetLines()->get_Item(0).startCharIndex, 0);
  EXPECT_EQ(g->GetLines()->get_Item(0).height, 20);

  // A shorter layout, 8 vertices instead of 12, makes stale and fresh contents distinguishable by
  // count.
  ASSERT_TRUE(g->Populate(Text("a"), s));
  auto* mine = RuntimeApi::New<System::Collections::Generic::List<VE::UIVertex>>();
  g->GetVerticesInto(mine);
  EXPECT_EQ(mine->get_Count(), 8);
  EXPECT_FALSE(g->verticesFetched) << "a copy does not fill the generator's list";
  // Still the 12 vertices of the previous layout: the generator's own list is refilled only when
  // GetVertices is called, which the next check does and gets 8.
  EXPECT_EQ(g->vertices->get_Count(), 12);
  EXPECT_EQ(g->GetVertices()->get_Count(), 8);
  auto* characters = RuntimeApi::New<System::Collections::Generic::List<VE::UICharInfo>>();
  auto* lines = RuntimeApi::New<System::Collections::Generic::List<VE::UILineInfo>>();
  g->GetCharactersInto(characters);
  g->GetLinesInto(lines);
  EXPECT_EQ(characters->get_Count(), 2);
  EXPECT_EQ(lines->get_Count(), 1);
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([&] { g->GetCharactersInto(nullptr); }),
            "The results list cannot be null");

  // A failed layout: no counts, empty lists.
  EXPECT_FALSE(g->Populate(Text("ab"), Settings(nullptr)));
  EXPECT_EQ(g->get_vertexCount(), 0);
  EXPECT_EQ(g->GetVertices()->get_Count(), 0);
  EXPECT_EQ(g->GetLines()->get_Count(), 0);
  g->DisposeNative();
}

// The expected values follow min(text length, (vertices - 4) / 4). With five characters, 12
// vertices give 2, 4 give 0, and 40 give 9, capped at 5. An empty or null text gives 0 whatever
// the vertices.
TEST_F(TextGeneratorBindings, VisibleCharactersCountTheQuadsAfterTheFirstFour) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  const VE::TextLayoutSettings s = Settings(RoundFont());
  struct Case {
    const char* laidOut;
    int32_t vertices;
    const char* text;
    int32_t visible;
  };
  // The count of a five-character text against the vertices of other layouts.
  for (const Case& c : {Case{"ab", 12, "abcde", 2}, Case{"", 4, "abcde", 0}, Case{"ababababa", 40, "abcde", 5},
                        Case{"ab", 12, "", 0}, Case{"ab", 12, nullptr, 0}}) {
    SCOPED_TRACE(c.laidOut);
    g->PopulateAlways(Text(c.laidOut), s);
    EXPECT_EQ(g->get_vertexCount(), c.vertices);
    // Replaces the remembered text after the layout, so that text length and vertex count can be
    // varied separately, which a normal populate does not allow.
    g->lastString = c.text ? Text(c.text) : nullptr;
    EXPECT_EQ(g->VisibleCharacterCount(), c.visible);
  }
  // A layout without a font fails and leaves no vertices. The plain formula would give (0 - 4) / 4
  // = -1 here, so the result has to be held at zero.
  g->PopulateAlways(Text("ab"), Settings(nullptr));
  g->lastString = Text("abcde");
  EXPECT_EQ(g->VisibleCharacterCount(), 0) << "no vertices";
  g->DisposeNative();
}

TEST_F(TextGeneratorBindings, MeasuringIgnoresTheWrappingAndTheHeightLimit) {
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  VE::TextLayoutSettings s = Settings(RoundFont());
  s.extents = VE::Vector2{25, 10};  // wraps "ab ab ab" after each word, one line tall
  EXPECT_FLOAT_EQ(g->MeasureWidth(Text("ab ab ab"), s), 70.0f) << "three words and two spaces on one line";
  EXPECT_EQ(g->get_lineCount(), 1);
  // The width of 25 still wraps the text here; only the height of 10 is ignored. Three lines of 20
  // units each give 60, where the limit would have cut lines off.
  EXPECT_FLOAT_EQ(g->MeasureHeight(Text("ab ab ab"), s), 60.0f) << "three wrapped lines";
  EXPECT_EQ(g->get_lineCount(), 3);
  EXPECT_EQ(s.horizontalOverflow, VE::HorizontalWrapMode::Wrap) << "the caller's settings stay";
  g->DisposeNative();
}

TEST_F(TextGeneratorBindings, AGeneratorNeverDisposedIsFreedByItsFinalizer) {
  // Collects leftovers of earlier cases first. If they were freed after the count was taken, the
  // comparison below would pass without these generators being freed.
  RuntimeApi::GcCollect();
  const int32_t before = VE::TextGenerator::LiveNativeGenerators();
  RunOnFinishedThread([] {
    for (int i = 0; i < 20; ++i) RuntimeApi::New<VE::TextGenerator>();
  });
  EXPECT_EQ(VE::TextGenerator::LiveNativeGenerators(), before + 20);
  for (int i = 0; i < 2000; ++i) ManagedArrayOf<int32_t>::New(64);
  // The check that follows relies on the finalizers having run by the time the collection returns.
  RuntimeApi::GcCollect();
  // Conservative scanning may keep an odd one alive; nearly all must be freed.
  EXPECT_LE(VE::TextGenerator::LiveNativeGenerators(), before + 2);

  // One disposed by hand is disposed again at finalization, which does nothing.
  auto* g = RuntimeApi::New<VE::TextGenerator>();
  g->DisposeNative();
  // Taken after the manual dispose, so the check is about the second dispose alone: a double
  // release would lower the count once more.
  const int32_t afterDispose = VE::TextGenerator::LiveNativeGenerators();
  // Invokes the class's finalizer directly instead of waiting for a collection, which might not
  // find the object dead while it is still held here.
  reinterpret_cast<ManagedObject*>(g)->m_Class->m_Finalizer(g);
  EXPECT_EQ(VE::TextGenerator::LiveNativeGenerators(), afterDispose);
  EXPECT_EQ(g->nativeGenerator, nullptr);
}

TEST_F(TextGeneratorBindings, ARebuiltFontReachesTheStaticHandlersThenItsOwnCallback) {
  using Handler = System::ActionOf<VE::Font*>;
  std::vector<std::string> calls;
  VE::Font* font = RoundFont();
  VE::Font::AddTextureRebuiltHandler(System::MakeCallableDelegate<Handler>(
      [&](VE::Font* f) { calls.push_back(f == font ? "first" : "first: another font"); }));
  auto* second = System::MakeCallableDelegate<Handler>([&](VE::Font*) { calls.push_back("second"); });
  VE::Font::AddTextureRebuiltHandler(second);
  font->textureRebuildCallback =
      System::MakeCallableDelegate<VE::Font::TextureRebuildCallback>([&] { calls.push_back("own"); });
  // The text module's notification calls the managed method by name.
  TextRenderingPrivate::NotifyFontTextureRebuilt(*static_cast<NativeFont*>(font->NativePointer()));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "own"}));

  VE::Font::RemoveTextureRebuiltHandler(second);
  calls.clear();
  // The static handlers get the null font first. The exception comes only afterwards, when the
  // font's own callback is looked up, so one call is still recorded.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { VE::Font::InvokeTextureRebuilt_Internal(nullptr); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"first: another font"})) << "the static handlers ran first";

  // A delegate of another type is refused (its combination with no handlers is itself) and
  // the handlers stay as they were.
  VE::Font::TextureRebuiltHandlers = nullptr;
  // The cast only silences the compiler; the object keeps its real delegate type, which the
  // runtime check in AddTextureRebuiltHandler then finds.
  auto* other = System::MakeCallableDelegate<VE::Canvas::WillRenderCallback>([] {});
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the message begins with this text. The type names after it are not compared.
  EXPECT_EQ(RaisedManagedMessage<System::InvalidCastException>([&] {
              VE::Font::AddTextureRebuiltHandler(reinterpret_cast<Handler*>(other));
            }).rfind("Unable to cast object of type '", 0),
            0u);
  EXPECT_EQ(VE::Font::TextureRebuiltHandlers, nullptr);
}

TEST_F(TextGeneratorBindings, GlyphAccessorsTruncateAndSwapTheFlippedCorners) {
  VE::CharacterInfo info{};
  info.width = 7.9f;
  // The rectangle has a negative height, so y is the top edge: maxY is 10 and minY is 10 - 12 =
  // -2. The right edge is -1.5 + 6.7 = 5.2, cut to 5. The left edge tells truncation from
  // flooring: -1.5 becomes -1, not -2.
  info.vert = VE::Rect{-1.5f, 10, 6.7f, -12};
  info.uv = VE::Rect{0.25f, 0.5f, 0.125f, 0.25f};
  EXPECT_EQ(info.get_advance(), 7);
  EXPECT_EQ(info.get_minX(), -1);
  EXPECT_EQ(info.get_maxX(), 5);
  EXPECT_EQ(info.get_minY(), -2);
  EXPECT_EQ(info.get_maxY(), 10);
  const auto expect = [](VE::Vector2 v, float x, float y) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
  };
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped);
    info.flipped = flipped;
    expect(info.get_uvBottomLeft(), 0.25f, 0.5f);
    expect(info.get_uvTopRight(), 0.375f, 0.75f);
    // A flipped glyph exchanges only the bottom right and top left corners. The other two lie on
    // the diagonal it is mirrored across and stay as they are.
    expect(info.get_uvBottomRight(), flipped ? 0.25f : 0.375f, flipped ? 0.75f : 0.5f);
    expect(info.get_uvTopLeft(), flipped ? 0.375f : 0.25f, flipped ? 0.5f : 0.75f);
  }
}

TEST_F(TextGeneratorBindings, TheVertexDefaultsAreWhiteFacingMinusZ) {
  const VE::Color32 white = VE::UIVertex::DefaultColor;
  EXPECT_EQ(white.r + white.g + white.b + white.a, 4 * 255);
  const VE::Vector4 tangent = VE::UIVertex::DefaultTangent;
  EXPECT_EQ(tangent.x, 1.0f);
  EXPECT_EQ(tangent.w, -1.0f);
  const VE::UIVertex simple = VE::UIVertex::Simple();
  EXPECT_EQ(simple.normal.z, -1.0f);
  EXPECT_EQ(simple.position.x, 0.0f);
  EXPECT_EQ(simple.color.a, 255);
  EXPECT_EQ(simple.tangent.w, -1.0f);
  EXPECT_EQ(simple.uv1.y, 0.0f);
  // The same record as the engine's default vertex.
  const ::UIVertex engine;
  // Comparing raw bytes also covers field order and size, which the checks by name above would
  // miss if the managed record were laid out differently from the engine's.
  EXPECT_EQ(std::memcmp(&engine, &simple, sizeof engine), 0);
}
