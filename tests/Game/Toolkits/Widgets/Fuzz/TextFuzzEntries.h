#pragma once
// Fuzz inputs of the text engine, which prints texts that come from servers and players: the
// markup parser at every position with stripping and automatic link markup, and layout (the
// first bytes choose the region, line limit and switches, the rest is UTF-8 text measured,
// wrapped with each option, printed with texture coordinates and colours, and queried for
// character positions and caret and selection geometry). Whatever the bytes, this must end
// without a crash, a leak or a hang, and the engine's colour stack must be empty again; each
// entry returns whether its answers are sound (what each says). The object model and the
// scripting runtime must be set up first.
#include <cstddef>
#include <cstdint>

#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace text_fuzz {
namespace VE = VeltoEngine;
using Tarq::TarqText;

inline ManagedString* FuzzText(const uint8_t* data, size_t size) {
  return RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), size);
}

/// A font of ASCII glyphs of varied advances, kerning pairs and one symbol per style.
inline Tarq::UIFont* FuzzFont() {
  auto* font = RuntimeApi::New<VE::GameObject>(MakeManagedString("Font"))->AddComponentGeneric<Tarq::UIFont>();
  Tarq::BitmapFontData* data = font->ownFont;
  data->texWidth = 64;
  data->texHeight = 64;
  for (int32_t c = 0x20; c < 0x7F; ++c) {
    Tarq::BitmapGlyph* g = data->GetOrCreateGlyph(c, true);
    g->width = 1 + c % 7;
    g->height = 9;
    g->advance = 2 + c % 9;
    g->channel = c % 5 == 0 ? 4 : 0;
    if (c % 3 == 0) g->SetKerning(c - 1, -1);
  }
  data->GetOrCreateGlyph(0x4E00, true)->advance = 12;
  font->AddSymbol(MakeManagedString(":)"), MakeManagedString("smile"));
  return font;
}

/// Sound: stripping the markup leaves no more characters than the text had, and linking the text
/// takes none away.
inline bool FuzzMarkup(const uint8_t* data, size_t size) {
  ManagedString* text = FuzzText(data, size);
  auto* colors = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  colors->Add(VE::Color::White());
  int32_t sub = 0;
  bool b = false, i = false, u = false, s = false, c = false;
  for (int32_t at = 0; at < text->GetLength(); ++at) {
    int32_t index = at;
    TarqText::ParseSymbol(text, index, colors, (at & 1) != 0, sub, b, i, u, s, c);
  }
  ManagedString* stripped = TarqText::StripSymbols(text);
  bool sound = stripped && stripped->GetLength() <= text->GetLength();
  ManagedString* linked = text;
  TarqText::InsertHyperlinks(linked);
  sound = sound && linked && linked->GetLength() >= text->GetLength();
  int32_t index = 0;
  TarqText::ReplaceLink(linked, index, MakeManagedString("a"), MakeManagedString("t"));
  return sound;
}

/// Sound: every printed vertex has its texture coordinate and colour, glyphs come as whole quads,
/// and every character position names a place of the text with its one vertex.
inline bool FuzzLayout(const uint8_t* data, size_t size) {
  if (size < 4) return true;  // no region to lay out in: nothing to answer
  TarqText::bitmapFont = FuzzFont();
  TarqText::dynamicFont = nullptr;
  TarqText::wrapWidth = int32_t(data[0]) - 8;
  TarqText::wrapHeight = int32_t(data[1]) - 8;
  TarqText::alignWidth = int32_t(data[0]);
  TarqText::maxLines = data[2] % 4;
  TarqText::encoding = (data[3] & 1) != 0;
  TarqText::symbolStyle = TarqText::SymbolStyle((data[3] >> 1) % 3);
  TarqText::alignment = TarqText::Alignment((data[3] >> 3) % 5);
  TarqText::spacingX = float(int32_t(data[3] >> 6) - 1);
  TarqText::fontSize = 8 + data[2] % 16;
  TarqText::fontScale = (data[2] & 0x80) ? 0.5f : 1.0f;
  TarqText::Refresh();
  ManagedString* text = FuzzText(data + 4, size - 4);
  TarqText::MeasurePrintedSize(text);
  TarqText::OffsetToFitWidth(text);
  ManagedString* wrapped = nullptr;
  for (int32_t options = 0; options < 8; ++options)
    TarqText::WrapToWidth(text, wrapped, (options & 1) != 0, (options & 2) != 0, (options & 4) != 0);
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  auto* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  TarqText::EmitGlyphGeometry(wrapped, verts, uvs, cols);
  bool sound = uvs->size == verts->size && cols->size == verts->size && verts->size % 4 == 0;
  TarqText::EmitGlyphGeometry(text, verts, nullptr, cols);
  auto* indices = RuntimeApi::New<Tarq::TarqList<int32_t>>();
  verts->Clear();
  TarqText::EmitCharacterPositions(text, verts, indices);
  sound = sound && indices->size == verts->size;
  for (int32_t i = 0; sound && i < indices->size; ++i)
    sound = (*indices->buffer)[i] >= 0 && (*indices->buffer)[i] <= text->GetLength();
  TarqText::FindNearestCharacterIndex(verts, indices, VE::Vector2{float(data[0]), -float(data[1])});
  verts->Clear();
  indices->Clear();
  TarqText::EmitExactCharacterPositions(text, verts, indices);
  TarqText::FindExactCharacterIndex(verts, indices, VE::Vector2{float(data[0]), -float(data[1])});
  auto* caret = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  verts->Clear();
  const int32_t length = text->GetLength();
  TarqText::EmitCaretAndSelection(text, length ? data[1] % (length + 1) : 0, length ? data[2] % (length + 1) : 0, caret,
                                  verts);
  TarqText::bitmapFont = nullptr;
  return sound;
}

}  // namespace text_fuzz
