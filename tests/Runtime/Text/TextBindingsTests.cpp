// The text classes' internal calls through their managed wrappers: the managed TextGenerator
// (population, counts, extents, the copies into lists, its null rules), the font's queries
// and GUIText's setters.

#include <gtest/gtest.h>

#include "Managed/Engine/GUIStyle.h"
#include "Managed/Engine/Text.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace VE = VeltoEngine;
using TextRenderingPrivate::Font;

namespace {

// The tests read this list's _items, _size and _version directly to see how the native copy fills
// it.
template <class E>
using ManagedList = System::Collections::Generic::List<E>;

class TextBindingsTest : public text_test::TextWorldTest {
 protected:
  // The classes are registered after the base set-up and before a test makes a wrapper, since the
  // wrappers are looked up by class ID and then cast to these managed types.
  void SetUp() override {
    TextWorldTest::SetUp();
    SetScriptingClassForClassID(Font::kClassID, ClassOf<VE::Font>());
    SetScriptingClassForClassID(TextRenderingPrivate::GUIText::kClassID, ClassOf<VE::GUIText>());
  }
  // Undoes the registrations before the base tears the world down, so that the next test does not
  // start with these classes still set.
  void TearDown() override {
    SetScriptingClassForClassID(TextRenderingPrivate::GUIText::kClassID, nullptr);
    SetScriptingClassForClassID(Font::kClassID, nullptr);
    TextWorldTest::TearDown();
  }
  /// A managed generator made through its constructor.
  static VE::TextGenerator* NewGenerator() { return RuntimeApi::New<VE::TextGenerator>(); }
  // The cast is unchecked and relies on the class registered for the font in SetUp.
  VE::Font* Wrapper(Font* font) { return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font)); }
  /// Upper left, pivot (0, 1), 100 x 50, size 16, white.
  static bool Populate(VE::TextGenerator* g, const char* text, VE::Font* font,
                       VE::TextAnchor anchor = VE::TextAnchor(0), bool bestFit = false) {
    // The arguments are positional and several neighbours share a type, so a swap would still
    // compile. The 10 and 20 after bestFit are the smallest and largest size of the search.
    return g->PopulateInternal(RuntimeApi::NewString(text), font, VE::Color{1, 1, 1, 1}, 16, 1.0f, 1.0f,
                               VE::FontStyle(0), false, bestFit, 10, 20, VE::VerticalWrapMode(0),
                               VE::HorizontalWrapMode(0), false, anchor, VE::Vector2{100.0f, 50.0f},
                               VE::Vector2{0.0f, 1.0f}, false, false);
  }
  LogCapture log;  // the static font's size-override warnings
};

}  // namespace

// "ab" gives three characters, because an end entry follows the last letter. At four vertices for
// each of the three, that makes 12.
TEST_F(TextBindingsTest, GeneratorPopulatesAndCopiesIntoLists) {
  VE::TextGenerator* g = NewGenerator();
  ASSERT_NE(g->nativeGenerator, nullptr);
  EXPECT_EQ(g->get_vertexCount(), 0) << "not valid before a population";
  ASSERT_TRUE(Populate(g, "ab", Wrapper(MakeRoundFont())));
  EXPECT_EQ(g->get_vertexCount(), 12);
  EXPECT_EQ(g->get_characterCount(), 3);
  EXPECT_EQ(g->get_lineCount(), 1);
  const VE::Rect extents = g->get_rectExtents();
  EXPECT_FLOAT_EQ(extents.width, 100.0001f);
  EXPECT_FLOAT_EQ(extents.height, 50.0001f);

  // Made without a capacity, so its array is too short for 12 vertices and the copy has to replace
  // it.
  auto* vertices = RuntimeApi::New<ManagedList<VE::UIVertex>>();
  // The version is how a managed list tells running enumerators that it changed. The whole copy
  // counts as one change, not one per element.
  const int32_t version = vertices->_version;
  g->GetVerticesInto(vertices);
  ASSERT_EQ(vertices->_size, 12);
  EXPECT_EQ(vertices->_items->Length(), 12) << "a new array of exactly n elements";
  EXPECT_EQ(vertices->_version, version + 1);
  // Vertex 2 is the lower right corner of the first glyph: 10 across and 16 below the origin,
  // negative because y points up here.
  EXPECT_FLOAT_EQ(vertices->_items->Data()[2].position.x, 10.0f);
  EXPECT_FLOAT_EQ(vertices->_items->Data()[2].position.y, -16.0f) << "flipped to y-up";

  // The capacity of 8 exceeds the three characters, so the copy must write into the existing array
  // and set only the size to 3.
  auto* characters = RuntimeApi::New<ManagedList<VE::UICharInfo>>(8);
  ManagedArrayOf<VE::UICharInfo>* kept = characters->_items;
  g->GetCharactersInto(characters);
  EXPECT_EQ(characters->_items, kept) << "a long enough array is reused";
  ASSERT_EQ(characters->_size, 3);
  EXPECT_FLOAT_EQ(characters->_items->Data()[1].cursorPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(characters->_items->Data()[1].charWidth, 10.0f);

  auto* lines = RuntimeApi::New<ManagedList<VE::UILineInfo>>();
  g->GetLinesInto(lines);
  ASSERT_EQ(lines->_size, 1);
  EXPECT_EQ(lines->_items->Data()[0].height, 20);
  EXPECT_FLOAT_EQ(lines->_items->Data()[0].top, 0.0f);

  // A failed population also discards the earlier result: the count falls from 12 to 0 instead of
  // still describing the old text.
  EXPECT_FALSE(Populate(g, "ab", nullptr)) << "no font";
  EXPECT_EQ(g->get_vertexCount(), 0);
  g->DisposeNative();
  EXPECT_EQ(g->nativeGenerator, nullptr);
  g->DisposeNative();  // nothing once disposed
}

// A disposed generator has a null native pointer, and every call here that gets as far as using it
// raises a NullReferenceException with the message "GetRef".
TEST_F(TextBindingsTest, GeneratorNullRules) {
  VE::TextGenerator* g = NewGenerator();
  g->DisposeNative();
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { g->get_vertexCount(); }), "GetRef");
  // The generator is checked before the font: with a live generator a null font merely returns
  // false, but here the call raises.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { Populate(g, "a", nullptr); }), "GetRef");
  // The list is checked before the generator.
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([&] { g->GetLinesInto(nullptr); }),
            "The results list cannot be null");
  // With a valid list the first check passes, and the call now stops at the missing generator
  // instead.
  auto* lines = RuntimeApi::New<ManagedList<VE::UILineInfo>>();
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { g->GetLinesInto(lines); }), "GetRef");
}

// Covers a static font with fixed metrics first, then a dynamic one whose glyphs are requested at
// run time.
TEST_F(TextBindingsTest, FontQueries) {
  Font* font = MakeRoundFont();
  // The names are put straight into the native font, and the managed getter has to return them in
  // the same order.
  font->m_FontNames.emplace_back("Arial");
  font->m_FontNames.emplace_back("Helvetica");
  VE::Font* wrapper = Wrapper(font);
  EXPECT_FALSE(wrapper->get_dynamic());
  EXPECT_EQ(wrapper->get_fontSize(), 16);
  EXPECT_TRUE(wrapper->HasCharacter(u'a'));
  EXPECT_FALSE(wrapper->HasCharacter(u'z'));
  EXPECT_EQ(wrapper->get_material(), nullptr);
  ManagedArrayOf<ManagedString*>* names = wrapper->get_fontNames();
  ASSERT_EQ(names->Length(), 2);
  EXPECT_EQ(RuntimeApi::StringToUTF8(names->Data()[1]), "Helvetica");

  VE::CharacterInfo info{};
  // The missing character is asked for first, while info is still zeroed. Size 0 and style 0 ask
  // the static font for its own glyphs with no override.
  EXPECT_FALSE(wrapper->GetCharacterInfo(u'z', info, 0, VE::FontStyle(0)));
  ASSERT_TRUE(wrapper->GetCharacterInfo(u'a', info, 0, VE::FontStyle(0)));
  EXPECT_EQ(info.charCode, int32_t('a'));
  EXPECT_FLOAT_EQ(info.width, 10.0f);
  EXPECT_FLOAT_EQ(info.uv.x, 0.25f);
  EXPECT_FLOAT_EQ(info.vert.width, 10.0f);

  Font* dynamicFont = MakeDynamicFont(16);
  VE::Font* dynamicWrapper = Wrapper(dynamicFont);
  EXPECT_TRUE(dynamicWrapper->get_dynamic());
  EXPECT_TRUE(dynamicWrapper->HasCharacter(u'\x4e2d')) << "every character from 32 up";
  // The glyphs are requested with the same size and style as the query below, because a dynamic
  // font keeps a separate glyph for each combination of character, size and style.
  dynamicWrapper->RequestCharactersInTexture(RuntimeApi::NewString("xy"), 16, VE::FontStyle(0));
  EXPECT_TRUE(dynamicWrapper->GetCharacterInfo(u'x', info, 16, VE::FontStyle(0)));
  EXPECT_EQ(info.requestedSize, 16);
  EXPECT_GT(info.width, 0.0f);
}

// Each setter is called on the managed wrapper and checked on the native component's field, which
// shows that the wrapper writes through to it.
TEST_F(TextBindingsTest, GUITextSetters) {
  auto* text = MakeObject<TextRenderingPrivate::GUIText>();
  Font* font = MakeRoundFont();
  auto* wrapper = static_cast<VE::GUIText*>(GetOrCreateScriptingWrapper(text));
  // The text goes from UTF-8 to a managed UTF-16 string and back. The two-byte letter would come
  // out changed if either step treated bytes as characters.
  wrapper->set_text(RuntimeApi::NewString("h\xc3\xa9llo"));
  EXPECT_STREQ(text->m_Text.c_str(), "h\xc3\xa9llo");
  wrapper->set_pixelOffset(VE::Vector2{3.0f, -4.0f});
  EXPECT_FLOAT_EQ(text->m_PixelOffset.x, 3.0f);
  EXPECT_FLOAT_EQ(text->m_PixelOffset.y, -4.0f);
  wrapper->set_font(Wrapper(font));
  // The component refers to its font by instance ID, and a null wrapper is stored as ID 0.
  EXPECT_EQ(text->m_Font.GetInstanceID(), font->GetInstanceID());
  wrapper->set_font(nullptr);
  EXPECT_EQ(text->m_Font.GetInstanceID(), 0);
  wrapper->set_alignment(VE::TextAlignment(2));
  wrapper->set_anchor(VE::TextAnchor(8));
  wrapper->set_lineSpacing(1.5f);
  wrapper->set_fontSize(24);
  EXPECT_EQ(text->m_Alignment, 2);
  EXPECT_EQ(text->m_Anchor, 8);
  EXPECT_FLOAT_EQ(text->m_LineSpacing, 1.5f);
  EXPECT_EQ(text->m_FontSize, 24);
}

// A style keeps its font twice: as an instance ID in the native record and as a wrapper in
// fontCache. The setter has to change both together, or drawing and the managed getter would
// disagree.
TEST_F(TextBindingsTest, StyleFontsAndTheDefaultFontGoThroughTheirInternalCalls) {
  Font* font = MakeRoundFont();
  VE::Font* wrapper = Wrapper(font);
  auto* style = RuntimeApi::New<VE::GUIStyle>();
  EXPECT_EQ(style->get_font(), nullptr);
  style->set_font(wrapper);
  EXPECT_EQ(style->nativeStyle->font, font->GetInstanceID());
  EXPECT_EQ(style->get_font(), wrapper);
  EXPECT_EQ(style->fontCache, wrapper);
  style->set_font(nullptr);
  EXPECT_EQ(style->nativeStyle->font, 0) << "cleared: drawing falls back to the default fonts";
  EXPECT_EQ(style->fontCache, nullptr);

  // After deserialisation the font is read among the objects already loaded.
  style->nativeStyle->font = font->GetInstanceID();
  // The ID was just written past the setter, so fontCache is still null from the clearing above.
  // This call fills it again from the ID.
  style->InternalOnAfterDeserialize();
  EXPECT_EQ(style->fontCache, wrapper);

  VE::GUIStyle::SetDefaultFont(wrapper);
  EXPECT_EQ(GetGUIStyleDefaultFont(), font->GetInstanceID());
  // The default font is shared by all styles, so setting it back to null also keeps it from
  // reaching later tests.
  VE::GUIStyle::SetDefaultFont(nullptr);
  EXPECT_EQ(GetGUIStyleDefaultFont(), 0);

  // The alignment and font style are the text classes' enumerations over the record's values.
  style->set_alignment(VE::TextAnchor(5));
  // Font style 3 is bold (1) and italic (2) together.
  style->set_fontStyle(VE::FontStyle(3));
  EXPECT_EQ(style->nativeStyle->alignment, 5);
  EXPECT_EQ(style->nativeStyle->fontStyle, 3);
  EXPECT_EQ(style->get_alignment(), VE::TextAnchor(5));
  // Finalized by hand and last, after the final read of nativeStyle.
  style->Finalize();
}
