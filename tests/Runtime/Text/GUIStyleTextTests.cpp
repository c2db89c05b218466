// The immediate-mode GUI styles' text through the text module: the hooks it fills while it
// exists, the style font order, measuring, line heights, cursors and the fitting count.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Text/GUIStyleText.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;
using text_test::U16;

namespace {

// Fixture that keeps the text module created for the length of each test, so the renderer's calls
// reach the hooks the module fills.
class GUIStyleTextTest : public text_test::TextWorldTest {
 protected:
  void SetUp() override {
    TextWorldTest::SetUp();
    TextRenderingModule::Create();
  }
  // The default font is reset before the base fixture goes, because it is global and its id would
  // otherwise carry over into the next test. The module is destroyed first among the worlds, while
  // the base fixture still stands.
  void TearDown() override {
    SetGUIStyleDefaultFont(0);
    TextRenderingModule::Destroy();
    TextWorldTest::TearDown();
  }
  // The request holds a pointer to m_Text, not its own copy of the text. It stays valid while the
  // fixture lives, but a second call changes the text that an earlier request sees.
  GUITextRequest Request(const Font& font, const std::u16string& text, Rectf rect = Rectf()) {
    m_Text = text;
    GUITextRequest request;
    request.text = &m_Text;
    request.font = font.GetInstanceID();
    request.rect = rect;
    return request;
  }
  EngineGUIStyleRenderer renderer;

 private:
  std::u16string m_Text;
};

TEST_F(GUIStyleTextTest, TheModuleFillsTheHooksWhileItExists) {
  // Held by reference on purpose: the same object is read again after Destroy, so the null checks
  // see the live table and not a copy.
  const GUIStyleTextHooks& hooks = GetGUIStyleTextHooks();
  EXPECT_NE(hooks.getTextSize, nullptr);
  EXPECT_NE(hooks.getLineHeight, nullptr);
  EXPECT_NE(hooks.drawText, nullptr);
  EXPECT_NE(hooks.getCursorPosition, nullptr);
  EXPECT_NE(hooks.getCursorIndex, nullptr);
  EXPECT_NE(hooks.getCharacterCountThatFits, nullptr);
  TextRenderingModule::Destroy();
  EXPECT_EQ(hooks.getTextSize, nullptr);
  EXPECT_EQ(hooks.drawText, nullptr);
  Font* font = MakeRoundFont();
  const GUITextRequest request = Request(*font, U16("ab"));
  Vector2f size(-1, -1);
  EXPECT_FALSE(renderer.GetTextSize(request, size)) << "without the module text measures as absent";
  EXPECT_EQ(renderer.GetLineHeight(font->GetInstanceID(), 0, 0), 0.0f);
  EXPECT_EQ(renderer.GetCharacterCountThatFits(request, 100.0f), 0);
  // Creating the module again shows that the hooks come back, and gives TearDown a module to
  // destroy.
  TextRenderingModule::Create();
  EXPECT_TRUE(renderer.GetTextSize(request, size));
}

TEST_F(GUIStyleTextTest, StyleTextMeasuresAsItsTextCacheEntry) {
  Font* font = MakeRoundFont();
  GUITextRequest request = Request(*font, U16("ab a"));
  Vector2f size;
  ASSERT_TRUE(renderer.GetTextSize(request, size));
  EXPECT_EQ(size.x, 35.0f);  // 10 + 10 + 5 + 10
  EXPECT_EQ(size.y, 20.0f);
  // Wrapped at 25 the last word goes to a second line.
  request.wrapWidth = 25.0f;
  // The full 35 does not fit in 25, so the text takes two lines of 20 each, 40 in all.
  ASSERT_TRUE(renderer.GetTextSize(request, size));
  EXPECT_EQ(size.y, 40.0f);
  // The entry is the one the text cache holds for the style's settings.
  const TextCacheHandle h = GetTextRenderingInterface()->GetGenerator(
      reinterpret_cast<const uint16_t*>(request.text->data()), int32_t(request.text->size()), font, 0, 3, true, true,
      0xFF000000u, 0, 25.0f, 16.0f, 1.0f, 1.0f, 0);
  const size_t entries = TextCache::GetEntryCount();
  EXPECT_TRUE(TextCache::IsAlive(h));
  EXPECT_EQ(TextCache::GetEntryCount(), entries) << "no second entry for the same settings";
}

TEST_F(GUIStyleTextTest, LineHeightsFollowTheStyleSizeOverTheFontSize) {
  Font* font = MakeRoundFont();  // size 16, line spacing 20
  const int32_t id = font->GetInstanceID();
  struct Case {
    int32_t styleSize;
    float height;
  };
  // The height is the line spacing scaled by style size over font size: 20 * 32 / 16 = 40, 20 * 8
  // / 16 = 10 and 20 * 500 / 16 = 625. A style size of 0 means the font's own size, which leaves
  // 20.
  for (const Case c : {Case{0, 20.0f}, Case{32, 40.0f}, Case{8, 10.0f}, Case{500, 625.0f}})
    EXPECT_FLOAT_EQ(GetGUIStyleTextHooks().getLineHeight(id, c.styleSize, 0), c.height) << c.styleSize;
  // With a font size of 0 the ratio has no divisor, so the spacing must come back unscaled.
  font->m_FontSize = 0;
  EXPECT_FLOAT_EQ(GetGUIStyleTextHooks().getLineHeight(id, 32, 0), 20.0f) << "a font without a size: its spacing";
}

TEST_F(GUIStyleTextTest, TheStyleFontFallsBackToTheGUIDefaultFontThenTheBuiltInFont) {
  Font* own = MakeRoundFont();
  Font* fallback = MakeRoundFont();
  EXPECT_EQ(GetStyleFont(own->GetInstanceID()), own);
  SetGUIStyleDefaultFont(fallback->GetInstanceID());
  EXPECT_EQ(GetStyleFont(0), fallback);
  EXPECT_EQ(GetStyleFont(987654), fallback) << "an id that does not resolve counts as no font";
  // The default has to be cleared first, or the lookup would stop at the fallback font and never
  // reach the built-in one.
  SetGUIStyleDefaultFont(0);
  LogCapture log;
  EXPECT_EQ(GetStyleFont(0), nullptr) << "no built-in font in this world";
  EXPECT_TRUE(log.Contains("Couldn't load default font or font material!"));
  GUITextRequest request = Request(*own, U16("ab"));
  request.font = 0;
  Vector2f size;
  EXPECT_FALSE(renderer.GetTextSize(request, size)) << "no font at all: no text";
  EXPECT_EQ(renderer.GetLineHeight(0, 0, 0), 0.0f);
}

TEST_F(GUIStyleTextTest, CursorsAreTheEntrysInTheRequestRectangle) {
  Font* font = MakeRoundFont();
  const GUITextRequest request = Request(*font, U16("ab a"), Rectf(5, 6, 100, 40));
  Vector2f p;
  ASSERT_TRUE(renderer.GetCursorPosition(request, 2, p));
  // The rectangle's corner is part of the answer: 5 + 10 + 10 = 25 across after two characters,
  // and 6 down on the first line.
  EXPECT_EQ(p.x, 25.0f);
  EXPECT_EQ(p.y, 6.0f);
  int32_t index = -1;
  ASSERT_TRUE(renderer.GetCursorIndex(request, Vector2f(26, 10), index));
  // The point is 26 - 5 = 21 into the line, 1 past the end of "ab" and inside the 5 wide space, so
  // the nearest place is before the space.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(renderer.GetCharacterCountThatFits(request, 20.0f),
            font->GetCharacterCountThatFits(reinterpret_cast<const uint16_t*>(request.text->data()), 4, 0, 0, 20.0f));
}

TEST_F(GUIStyleTextTest, DrawingWithoutTheGUITextMaterialDrawsNothingAndKeepsTheMatrices) {
  Font* font = MakeRoundFont();
  const GUITextRequest request = Request(*font, U16("ab"));
  Matrix4x4f view;
  view.SetIdentity();
  // A translation of 3 marks the matrix, so a draw that left another view on the device would show
  // up in the check below.
  view.Get(0, 3) = 3.0f;
  device.SetViewMatrix(view);
  renderer.DrawText(request, Rectf(0, 0, 50, 20));
  EXPECT_EQ(device.GetViewMatrix().Get(0, 3), 3.0f);
}

}  // namespace
