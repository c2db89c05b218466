#pragma once
// The text tests' fixture: the widget fixture with the text engine's settings put back to their
// start values, and a bitmap font whose every glyph advances 10 units.
#include <string>

#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {

/// The text engine's settings at their start values.
inline void ResetTextSettings() {
  using Tarq::TarqText;
  TarqText::bitmapFont = nullptr;
  TarqText::dynamicFont = nullptr;
  TarqText::fontSize = 16;
  TarqText::fontScale = 1.0f;
  TarqText::densityScale = 1.0f;
  TarqText::fontStyle = 0;
  TarqText::alignment = TarqText::Alignment::Left;
  TarqText::tint = VeltoEngine::Color::White();
  TarqText::alignWidth = 1000000;
  TarqText::alignHeight = 1000000;
  TarqText::wrapWidth = 1000000;
  TarqText::wrapHeight = 1000000;
  TarqText::maxLines = 0;
  TarqText::gradient = false;
  TarqText::encoding = false;
  TarqText::spacingX = 0.0f;
  TarqText::spacingY = 0.0f;
  TarqText::premultiply = false;
  TarqText::symbolStyle = TarqText::SymbolStyle::None;
}

/// A bitmap font of size 16 whose glyphs (printable ASCII, and the CJK ideographs U+4E00 to
/// U+4E0F) are 8 x 12 with an advance of 10, at (0, 0) of a 128 x 128 texture.
inline Tarq::UIFont* NewTestFont() {
  auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S("Font"));
  auto* font = object->AddComponentGeneric<Tarq::UIFont>();
  Tarq::BitmapFontData* data = font->ownFont;
  data->texWidth = 128;
  data->texHeight = 128;
  auto add = [data](int32_t code) {
    Tarq::BitmapGlyph* g = data->GetOrCreateGlyph(code, true);
    g->width = 8;
    g->height = 12;
    g->offsetY = 2;
    g->advance = 10;
  };
  for (int32_t c = 0x20; c < 0x7F; ++c) add(c);
  for (int32_t c = 0x4E00; c < 0x4E10; ++c) add(c);
  return font;
}

/// Puts the font into the engine's settings with the given wrap region and refreshes.
inline void UseFont(Tarq::UIFont* font, int32_t wrapWidth = 1000000, int32_t wrapHeight = 1000000) {
  Tarq::TarqText::bitmapFont = font;
  Tarq::TarqText::wrapWidth = wrapWidth;
  Tarq::TarqText::wrapHeight = wrapHeight;
  Tarq::TarqText::Refresh();
}

class TextTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    ResetTextSettings();
  }
  void TearDown() override {
    ResetTextSettings();
    WidgetToolkitTest::TearDown();
  }
  static std::string Wrap(const char* text, bool keepCharCount = false, bool useEllipsis = false,
                          bool* fits = nullptr) {
    ManagedString* out = nullptr;
    const bool ok = Tarq::TarqText::WrapToWidth(S(text), out, keepCharCount, false, useEllipsis);
    if (fits) *fits = ok;
    return Text(out);
  }
};

}  // namespace widget_toolkit_tests
