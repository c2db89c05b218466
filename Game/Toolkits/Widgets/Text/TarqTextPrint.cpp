// Printing: glyph quads with their texture coordinates and colours, per-character positions
// and boxes for hit tests, and the caret and selection quads of input fields.
//
// Sections: Helpers; Aligning lines; Printing glyphs; Character positions and hit tests; The caret
// and the selection.
#include <algorithm>
#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- Helpers -------------------------------------------------------------------------------------

namespace {
using Verts = TarqList<VE::Vector3>;

VE::Color Converted(VE::Color c) { return TarqTools::GammaToLinearColor(c); }
VE::Color Times(VE::Color a, VE::Color b) { return VE::Color::MultiplyColors(a, b); }
bool PrintIsSpace(char16_t c) { return c == 0x20 || c == 0x2009 || c == 0x200A || c == 0x200B; }

// Empty texts lay out as the placeholder, so a caret still has a line.
struct PrintText {
  const char16_t* chars;
  int32_t length;
};
PrintText TextOrPlaceholder(ManagedString* text) {
  static const char16_t kPlaceholder[] = u" ";
  if (!text || text->GetLength() == 0) return PrintText{kPlaceholder, 1};
  return PrintText{text->GetChars(), text->GetLength()};
}

// What the per-character loops below take from the character at i: false for a markup code when
// markup is read (i then stands on the code's last unit); else the symbol that starts at i when
// symbols are shown, and the advance without the spacing (the symbol's, or the glyph's: 0 for one
// the font lacks).
inline bool CharacterAdvance(const PrintText& t, int32_t& i, int32_t prev, bool markup, bool symbols, float scale,
                             BitmapSymbol*& symbol, float& advance) {
  if (markup) {
    const int32_t end = TarqText::SymbolEnd(t.chars, t.length, i);
    if (end > 0) {
      i = end - 1;
      return false;
    }
  }
  symbol = symbols ? TarqText::GetSymbolChars(t.chars, i, t.length) : nullptr;
  advance = symbol ? float(symbol->advance) * scale : TarqText::GetGlyphWidth(t.chars[i], prev);
  return true;
}

// The pen of a character-positions walk: where it stands, the first vertex of its line (`stride`
// vertices to a character) and the character before it, for kerning.
struct PositionPen {
  Verts* verts;
  int32_t stride;
  bool aligned;
  float spacing, lineHeight;
  int32_t lineStart;
  float x = 0.0f, y = 0.0f;
  int32_t prev = 0;

  // The line's vertices aligned in place when the text is, and the next line's first vertex kept.
  void AlignLine() {
    if (!aligned) return;
    TarqText::AlignLine(verts, lineStart, x - spacing, stride);
    lineStart = verts->size;
  }
  // The character ch at i: false for a line break (the pen then stands at the next line's start),
  // a control character, a markup code or a character that takes no room; else the symbol that
  // starts there and the advance with the spacing.
  bool Advance(const PrintText& t, int32_t& i, char16_t ch, bool markup, bool symbols, float scale,
               BitmapSymbol*& symbol, float& w) {
    if (ch == u'\n') {
      AlignLine();
      x = 0.0f;
      y += lineHeight;
      prev = 0;
      return false;
    }
    if (ch < 0x20) {
      prev = 0;
      return false;
    }
    float advance;
    if (!CharacterAdvance(t, i, prev, markup, symbols, scale, symbol, advance)) return false;
    if (!symbol && advance == 0.0f) return false;
    w = advance + spacing;
    return true;
  }
  // Past a placed character: the rest of a symbol skipped, or the character kept for kerning.
  void Passed(int32_t& i, BitmapSymbol* symbol, char16_t ch) {
    if (symbol) {
      i += symbol->get_length() - 1;
      prev = 0;
    } else {
      prev = ch;
    }
  }
};

void ShiftX(Verts* verts, int32_t from, float shift) {
  for (int32_t i = from; i < verts->size; ++i) (*verts->buffer)[i].x += shift;
}
}  // namespace

// --- Aligning lines ------------------------------------------------------------------------------

void TarqText::AlignLineBody(Verts* verts, int32_t indexOffset, float printedWidth, int32_t elements) {
  const Alignment mode = alignment;
  const float width = float(int32_t(alignWidth));
  if (mode == Alignment::Center) {
    float shift = (width - printedWidth) * 0.5f;
    if (shift < 0.0f) return;
    const int32_t diff = VE::Mathf::RoundToInt(width - printedWidth), whole = VE::Mathf::RoundToInt(width);
    if (((diff & 1) != 0) != ((whole & 1) != 0)) shift += float(fontScale) * 0.5f;
    ShiftX(verts, indexOffset, shift);
  } else if (mode == Alignment::Right) {
    const float shift = width - printedWidth;
    if (shift < 0.0f) return;
    ShiftX(verts, indexOffset, shift);
  } else if (mode == Alignment::Justified) {
    if (printedWidth < width * 0.65f || (width - printedWidth) * 0.5f < 1.0f) return;
    const int32_t chars = (verts->size - indexOffset) / elements;
    if (chars < 1) return;
    const float step = 1.0f / float(chars - 1);
    const float scale = width / printedWidth;
    VE::Vector3* v = verts->buffer->Data();
    for (int32_t k = 1, i = indexOffset + elements; k < chars; ++k, i += elements) {
      const float x0 = v[i].x, x1 = v[i + elements / 2].x, w = x1 - x0;
      const float t = float(k) * step;
      const float left = VE::Mathf::Round(VE::Mathf::Lerp(x0 * scale, x1 * scale - w, t));
      const float right = VE::Mathf::Round(VE::Mathf::Lerp(x0 * scale + w, x1 * scale, t));
      if (elements == 1) {
        v[i].x = left;
      } else if (elements == 2) {
        v[i].x = left;
        v[i + 1].x = right;
      } else if (elements == 4) {
        v[i].x = left;
        v[i + 1].x = left;
        v[i + 2].x = right;
        v[i + 3].x = right;
      }
    }
  }
}

// --- Printing glyphs -----------------------------------------------------------------------------

// The pen and style of one EmitGlyphGeometry print: a part for each kind of quad it adds (a
// symbol's, a glyph's uvs, colours and corners, an underline or strike-through).
struct TextGlyphPrinter {
  Verts* verts;
  TarqList<VE::Vector2>* uvs;
  TarqList<VE::Color>* cols;
  // The first vertex of the line being printed.
  int32_t indexOffset;
  TarqList<VE::Color>* stack = TarqText::colorStack;
  const float scale = TarqText::fontScale, sx = TarqText::scaledSpacingX, lineHeight = TarqText::scaledLineHeight;
  const int32_t size = TarqText::fontSize, limit = TarqText::wrapWidth;
  const float sizeF = float(int32_t(TarqText::printSize)) * float(TarqText::densityScale);
  const VE::Color baseTint = TarqText::tint, gradTop = TarqText::gradientTop, gradBottom = TarqText::gradientBottom;
  const bool useGradient = TarqText::gradient, premultiplied = TarqText::premultiply;
  const bool aligned = TarqText::Alignment(TarqText::alignment) != TarqText::Alignment::Left;
  const bool coloredSymbols = TarqText::SymbolStyle(TarqText::symbolStyle) == TarqText::SymbolStyle::Colored;
  // The gradient's ends and the colour (c as markup gives it, uc converted for the vertices).
  VE::Color gb = Converted(Times(baseTint, gradBottom)), gt = Converted(Times(baseTint, gradTop));
  VE::Color c = baseTint, uc = Converted(baseTint);
  UIFont* font = TarqText::bitmapFont;
  const bool hasBitmap = VE::Present(font);
  VE::Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  float invX = 0.0f, invY = 0.0f;
  const float* bold4 = TarqText::boldOffsets->Data();
  float x = 0.0f, y = 0.0f;
  int32_t prev = 0, sub = 0;
  bool bold = false, italic = false, underline = false, strike = false, ignoreColor = false;

  TextGlyphPrinter(Verts* v, TarqList<VE::Vector2>* u, TarqList<VE::Color>* k) : verts(v), uvs(u), cols(k) {
    indexOffset = verts->size;
    if (hasBitmap) {
      uvRect = font->get_uvRect();
      invX = uvRect.width / float(font->get_texWidth());
      invY = uvRect.height / float(font->get_texHeight());
    }
  }

  // A bitmap font's texel corners as texture coordinates of its atlas.
  void ToAtlas(VE::Vector2& a, VE::Vector2& b) const {
    if (!hasBitmap) return;
    a.x = uvRect.x + invX * a.x;
    b.x = uvRect.x + invX * b.x;
    a.y = uvRect.y + uvRect.height - invY * a.y;
    b.y = uvRect.y + uvRect.height - invY * b.y;
  }
  VE::Color GradientAt(float posY) const { return VE::Color::Lerp(gb, gt, (sizeF + posY / scale) / sizeF); }

  // A line break: the line aligned when the text is, the pen at the next line's start.
  void BreakLine() {
    if (aligned) {
      TarqText::AlignLine(verts, indexOffset, x - sx, 4);
      indexOffset = verts->size;
    }
    y += lineHeight;
    x = 0.0f;
    prev = 0;
  }

  // Moves the pen to the next line when the character does not fit; false ends the print.
  bool WrapLine(float advance, float& x0, float& x1, float& y0, float& y1) {
    if (VE::Mathf::RoundToInt(x + advance) <= limit) return true;
    if (x == 0.0f) return false;
    if (aligned && verts->size > indexOffset) {
      TarqText::AlignLine(verts, indexOffset, x - sx, 4);
      indexOffset = verts->size;
    }
    x0 -= x;
    x1 -= x;
    y0 -= lineHeight;
    y1 -= lineHeight;
    y += lineHeight;
    x = 0.0f;
    return true;
  }

  // The colour after a markup code: the top of the colour stack (instead of the tint with
  // ignoreColor), faded by the stack's outer alphas; the gradient tinted with it.
  void TakeMarkupColour() {
    const VE::Color top = (*stack->buffer)[stack->size - 1];
    if (ignoreColor) {
      c = top;
      c.a *= TarqText::codeAlpha * baseTint.a;
    } else {
      c = Times(baseTint, top);
      c.a *= TarqText::codeAlpha;
    }
    uc = Converted(c);
    for (int32_t k = 0; k < stack->size - 2; ++k) c.a *= (*stack->buffer)[k].a;
    if (useGradient) {
      gb = Converted(Times(gradBottom, c));
      gt = Converted(Times(gradTop, c));
    }
  }

  // A symbol's quad at the pen (i moves to its last code unit); false ends the print.
  bool PrintSymbol(BitmapSymbol* symbol, int32_t& i) {
    float x0 = x + float(symbol->offsetX) * scale, x1 = x0 + float(symbol->width) * scale;
    float y1 = -(y + float(symbol->offsetY) * scale), y0 = y1 - float(symbol->height) * scale;
    if (!WrapLine(float(symbol->advance) * scale, x0, x1, y0, y1)) return false;
    verts->Add(VE::Vector3{x0, y0, 0.0f});
    verts->Add(VE::Vector3{x0, y1, 0.0f});
    verts->Add(VE::Vector3{x1, y1, 0.0f});
    verts->Add(VE::Vector3{x1, y0, 0.0f});
    x += sx + float(symbol->advance) * scale;
    i += symbol->get_length() - 1;
    prev = 0;
    if (uvs) {
      const VE::Rect r = symbol->uvRect;
      uvs->Add(VE::Vector2{r.x, r.y});
      uvs->Add(VE::Vector2{r.x, r.y + r.height});
      uvs->Add(VE::Vector2{r.x + r.width, r.y + r.height});
      uvs->Add(VE::Vector2{r.x + r.width, r.y});
    }
    if (cols) {
      const VE::Color sc = coloredSymbols ? uc : VE::Color{1.0f, 1.0f, 1.0f, uc.a};
      for (int32_t k = 0; k < 4; ++k) cols->Add(sc);
    }
    return true;
  }

  // The glyph of ch at the pen, copied four times over the bold offsets, slanted when italic,
  // with its underline or strike-through; false ends the print.
  bool PrintGlyph(char16_t ch) {
    TarqText::GlyphInfo* g = TarqText::GetGlyph(ch, prev);
    if (!g) return true;
    VE::Vector2 pos0 = g->pos0, pos1 = g->pos1;
    const float advance = g->advance;
    if (sub != 0) {
      // Sub- and superscripts: three quarters of the size, lowered or raised.
      pos0 = VE::Vector2{pos0.x * 0.75f, pos0.y * 0.75f};
      pos1 = VE::Vector2{pos1.x * 0.75f, pos1.y * 0.75f};
      const float d = scale * float(size);
      const float move = sub == 1 ? -d * 0.4f : d * 0.05f;
      pos0.y += move;
      pos1.y += move;
    }
    const float w = advance + (sx < 0.0f ? sx : 0.0f);
    float x0 = x + pos0.x, x1 = x + pos1.x, y0 = pos0.y - y, y1 = pos1.y - y;
    if (!WrapLine(w, x0, x1, y0, y1)) return false;
    char16_t drawn = ch;
    if (PrintIsSpace(drawn)) {
      if (underline)
        drawn = u'_';
      else if (strike)
        drawn = u'-';
    }
    float newX = x + sx + advance;
    if (sub != 0) newX = VE::Mathf::Round(x + (sx + advance) * 0.75f);
    if (PrintIsSpace(drawn)) {
      x = newX;
      prev = ch;
      return true;
    }
    const int32_t copies = bold ? 4 : 1;
    if (uvs) AddGlyphUVs(g, copies);
    if (cols) AddGlyphColours(g->channel, pos0.y, pos1.y, copies);
    AddGlyphQuads(x0, x1, y0, y1, copies);
    if (underline || strike) AddLine(ch, newX, copies);
    x = newX;
    prev = ch;
    return true;
  }

  void AddGlyphUVs(const TarqText::GlyphInfo* g, int32_t copies) {
    VE::Vector2 uv0 = g->uv0, uv2 = g->uv2;
    ToAtlas(uv0, uv2);
    // A dynamic font's glyph may be stored turned in its texture: its own four corners hold.
    const VE::Vector2 uv1 = hasBitmap ? VE::Vector2{uv0.x, uv2.y} : g->uv1,
                      uv3 = hasBitmap ? VE::Vector2{uv2.x, uv0.y} : g->uv3;
    for (int32_t k = 0; k < copies; ++k) {
      uvs->Add(uv0);
      uvs->Add(uv1);
      uvs->Add(uv2);
      uvs->Add(uv3);
    }
  }

  // A glyph of one channel of a packed font: the colour halved with the channel's component
  // raised; else the gradient between the glyph's top and bottom, or the plain colour.
  void AddGlyphColours(int32_t channel, float top, float bottom, int32_t copies) {
    if (channel != 0 && channel != 15) {
      VE::Color col = VE::Color::MultiplyScalar(c, 0.49f);
      if (channel == 1)
        col.b += 0.51f;
      else if (channel == 2)
        col.g += 0.51f;
      else if (channel == 4)
        col.r += 0.51f;
      else if (channel == 8)
        col.a += 0.51f;
      const VE::Color packed = Converted(col);
      for (int32_t k = 0; k < copies * 4; ++k) cols->Add(packed);
    } else if (useGradient) {
      TarqText::gradientColor0 = GradientAt(top);
      TarqText::gradientColor1 = GradientAt(bottom);
      for (int32_t k = 0; k < copies; ++k) {
        cols->Add(TarqText::gradientColor0);
        cols->Add(TarqText::gradientColor1);
        cols->Add(TarqText::gradientColor1);
        cols->Add(TarqText::gradientColor0);
      }
    } else {
      for (int32_t k = 0; k < copies * 4; ++k) cols->Add(uc);
    }
  }

  void AddGlyphQuads(float x0, float x1, float y0, float y1, int32_t copies) {
    const float slope = italic ? float(size) * 0.1f * ((y1 - y0) / float(size)) : 0.0f;
    for (int32_t k = 0; k < copies; ++k) {
      const float dx = bold ? bold4[k * 2] : 0.0f, dy = bold ? bold4[k * 2 + 1] : 0.0f;
      verts->Add(VE::Vector3{x0 - slope + dx, y0 + dy, 0.0f});
      verts->Add(VE::Vector3{x0 + slope + dx, y1 + dy, 0.0f});
      verts->Add(VE::Vector3{x1 + slope + dx, y1 + dy, 0.0f});
      verts->Add(VE::Vector3{x1 - slope + dx, y0 + dy, 0.0f});
    }
  }

  // The underline or strike-through under the glyph, from the pen to newX: the middle column of
  // the '_' or '-' glyph stretched.
  void AddLine(char16_t ch, float newX, int32_t copies) {
    TarqText::GlyphInfo* h = TarqText::GetGlyph(strike ? u'-' : u'_', ch);
    if (!h) return;
    VE::Vector2 huv0 = h->uv0, huv2 = h->uv2;
    const float hp0 = h->pos0.y, hp1 = h->pos1.y;
    if (uvs) {
      ToAtlas(huv0, huv2);
      const float cx = (huv0.x + huv2.x) * 0.5f;
      for (int32_t k = 0; k < copies; ++k) {
        uvs->Add(VE::Vector2{cx, huv0.y});
        uvs->Add(VE::Vector2{cx, huv2.y});
        uvs->Add(VE::Vector2{cx, huv2.y});
        uvs->Add(VE::Vector2{cx, huv0.y});
      }
    }
    const float lo = hp0 - y, hi = hp1 - y;
    for (int32_t k = 0; k < copies; ++k) {
      const float dx = bold ? bold4[k * 2] : 0.0f, dy = bold ? bold4[k * 2 + 1] : 0.0f;
      verts->Add(VE::Vector3{x + dx, lo + dy, 0.0f});
      verts->Add(VE::Vector3{x + dx, hi + dy, 0.0f});
      verts->Add(VE::Vector3{newX + dx, hi + dy, 0.0f});
      verts->Add(VE::Vector3{newX + dx, lo + dy, 0.0f});
    }
    if (!cols) return;
    if (useGradient) {
      const VE::Color g0 = GradientAt(hp0), g1 = GradientAt(hp1);
      for (int32_t k = 0; k < copies; ++k) {
        cols->Add(g0);
        cols->Add(g1);
        cols->Add(g1);
        cols->Add(g0);
      }
    } else {
      for (int32_t k = 0; k < copies * 4; ++k) cols->Add(uc);
    }
  }
};

void TarqText::EmitGlyphGeometryBody(ManagedString* text, Verts* verts, TarqList<VE::Vector2>* uvs,
                                     TarqList<VE::Color>* cols) {
  if (!text || text->GetLength() == 0) return;
  if (!verts) RuntimeApi::RaiseNullReferenceException();
  Enter();
  const char16_t* chars = text->GetChars();
  const int32_t length = text->GetLength();
  Prepare(text);
  colorStack->Add(VE::Color::White());
  codeAlpha = 1.0f;
  TextGlyphPrinter p(verts, uvs, cols);
  const bool markup = encoding, symbols = symbolsActive;
  bool stopped = false;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t ch = chars[i];
    if (ch == u'\n') {
      p.BreakLine();
      continue;
    }
    if (ch < 0x20) continue;
    if (markup) {
      int32_t at = i;
      if (ParseSymbolChars(chars, length, at, p.stack, p.premultiplied, p.sub, p.bold, p.italic, p.underline, p.strike,
                           p.ignoreColor)) {
        p.TakeMarkupColour();
        i = at - 1;
        continue;
      }
    }
    BitmapSymbol* symbol = symbols ? GetSymbolChars(chars, i, length) : nullptr;
    if (symbol ? !p.PrintSymbol(symbol, i) : !p.PrintGlyph(ch)) {
      stopped = true;
      break;
    }
  }
  if (!stopped && p.aligned && verts->size > p.indexOffset) AlignLine(verts, p.indexOffset, p.x - p.sx, 4);
  colorStack->Clear();
  Leave();
}

// --- Character positions and hit tests -----------------------------------------------------------

void TarqText::EmitCharacterPositionsBody(ManagedString* text, Verts* verts, TarqList<int32_t>* indices) {
  if (!verts || !indices) RuntimeApi::RaiseNullReferenceException();
  Enter();
  const PrintText t = TextOrPlaceholder(text);
  Prepare(text);
  const float half = float(int32_t(fontSize)) * float(fontScale) * 0.5f;
  const float sx = scaledSpacingX, lineHeight = scaledLineHeight, scale = fontScale;
  const int32_t limit = wrapWidth;
  const bool aligned = Alignment(alignment) != Alignment::Left, markup = encoding, symbols = symbolsActive;
  PositionPen pen{verts, 1, aligned, sx, lineHeight, verts->size};
  for (int32_t i = 0; i < t.length; ++i) {
    verts->Add(VE::Vector3{pen.x, -pen.y - half, 0.0f});
    indices->Add(i);
    const char16_t ch = t.chars[i];
    BitmapSymbol* symbol;
    float w;
    if (!pen.Advance(t, i, ch, markup, symbols, scale, symbol, w)) continue;
    if (VE::Mathf::RoundToInt(pen.x + w) > limit) {
      if (pen.x == 0.0f) break;
      pen.AlignLine();
      pen.x = w;
      pen.y += lineHeight;
    } else {
      pen.x += w;
    }
    verts->Add(VE::Vector3{pen.x, -pen.y - half, 0.0f});
    indices->Add(i + 1);
    pen.Passed(i, symbol, ch);
  }
  if (verts->size > pen.lineStart) pen.AlignLine();
  Leave();
}

void TarqText::EmitExactCharacterPositionsBody(ManagedString* text, Verts* verts, TarqList<int32_t>* indices) {
  if (!verts || !indices) RuntimeApi::RaiseNullReferenceException();
  Enter();
  const PrintText t = TextOrPlaceholder(text);
  Prepare(text);
  const float full = float(int32_t(fontSize)) * float(fontScale);
  const float sx = scaledSpacingX, lineHeight = scaledLineHeight, scale = fontScale;
  const int32_t limit = wrapWidth;
  const bool aligned = Alignment(alignment) != Alignment::Left, markup = encoding, symbols = symbolsActive;
  PositionPen pen{verts, 2, aligned, sx, lineHeight, verts->size};
  for (int32_t i = 0; i < t.length; ++i) {
    const char16_t ch = t.chars[i];
    BitmapSymbol* symbol;
    float w;
    if (!pen.Advance(t, i, ch, markup, symbols, scale, symbol, w)) continue;
    const float nx = pen.x + w;
    if (VE::Mathf::RoundToInt(nx) > limit) {
      if (pen.x == 0.0f) break;
      pen.AlignLine();
      pen.y += lineHeight;
      pen.x = 0.0f;
      pen.prev = 0;
      --i;
      continue;
    }
    indices->Add(i);
    verts->Add(VE::Vector3{pen.x, -pen.y - full, 0.0f});
    verts->Add(VE::Vector3{nx, -pen.y, 0.0f});
    pen.x = nx;
    pen.Passed(i, symbol, ch);
  }
  if (verts->size > pen.lineStart) pen.AlignLine();
  Leave();
}

int32_t TarqText::FindExactCharacterIndexBody(Verts* verts, TarqList<int32_t>* indices, VE::Vector2 pos) {
  if (!verts || !indices) RuntimeApi::RaiseNullReferenceException();
  for (int32_t k = 0; k < indices->size && 2 * k + 1 < verts->size; ++k) {
    const VE::Vector3 lo = (*verts->buffer)[2 * k], hi = (*verts->buffer)[2 * k + 1];
    if (pos.x >= lo.x && pos.x <= hi.x && pos.y >= lo.y && pos.y <= hi.y) return (*indices->buffer)[k];
  }
  return 0;
}

int32_t TarqText::FindNearestCharacterIndexBody(Verts* verts, TarqList<int32_t>* indices, VE::Vector2 pos) {
  if (!verts || !indices) RuntimeApi::RaiseNullReferenceException();
  float bestY = INFINITY, bestX = INFINITY;
  int32_t best = 0;
  for (int32_t i = 0; i < verts->size; ++i) {
    const VE::Vector3 v = (*verts->buffer)[i];
    const float dy = std::fabs(pos.y - v.y), dx = std::fabs(pos.x - v.x);
    if (dy < bestY || (dy == bestY && dx < bestX)) {
      bestY = dy;
      bestX = dx;
      best = i;
    }
  }
  return indices->size > best ? (*indices->buffer)[best] : 0;
}

// --- The caret and the selection -----------------------------------------------------------------

void TarqText::EmitCaretAndSelectionBody(ManagedString* text, int32_t start, int32_t end, Verts* caret,
                                         Verts* highlight) {
  Enter();
  const PrintText t = TextOrPlaceholder(text);
  Prepare(text);
  const int32_t caretIndex = end;
  const int32_t selStart = std::min(start, end), selEnd = std::max(start, end);
  const float full = float(int32_t(fontSize)) * float(fontScale);
  const float sx = scaledSpacingX, lineHeight = scaledLineHeight, scale = fontScale;
  const int32_t limit = wrapWidth;
  const bool aligned = Alignment(alignment) != Alignment::Left, markup = encoding, symbols = symbolsActive;
  int32_t caretOffset = caret ? caret->size : 0, highlightOffset = highlight ? highlight->size : 0;
  float x = 0.0f, y = 0.0f;
  int32_t prev = 0;
  bool caretDone = false, highlighting = false;
  VE::Vector2 last0{0.0f, 0.0f}, last1{0.0f, 0.0f};
  auto addQuad = [](Verts* list, float left, float bottom, float right, float top) {
    list->Add(VE::Vector3{left, bottom, 0.0f});
    list->Add(VE::Vector3{left, top, 0.0f});
    list->Add(VE::Vector3{right, top, 0.0f});
    list->Add(VE::Vector3{right, bottom, 0.0f});
  };
  auto closeRun = [&] {
    highlight->Add(VE::Vector3{last1.x, last1.y, 0.0f});
    highlight->Add(VE::Vector3{last0.x, last0.y, 0.0f});
    highlighting = false;
  };
  auto endLine = [&](int32_t i) {
    if (caretDone && caret) {
      if (aligned) AlignLine(caret, caretOffset, x - sx, 4);
      caret = nullptr;
    }
    if (highlight) {
      if (highlighting)
        closeRun();
      else if (selStart <= i && i < selEnd)
        addQuad(highlight, x, -y - full, x + 2.0f, -y);
      if (aligned && highlight->size > highlightOffset) AlignLine(highlight, highlightOffset, x - sx, 4);
      highlightOffset = highlight->size;
    }
  };
  for (int32_t i = 0; i < t.length; ++i) {
    if (caret && !caretDone && i >= caretIndex) {
      addQuad(caret, x - 1.0f, -y - full, x + 1.0f, -y);
      caretDone = true;
    }
    const char16_t ch = t.chars[i];
    if (ch == u'\n') {
      endLine(i);
      y += lineHeight;
      x = 0.0f;
      prev = 0;
      continue;
    }
    if (ch < 0x20) {
      prev = 0;
      continue;
    }
    BitmapSymbol* symbol;
    float w;
    if (!CharacterAdvance(t, i, prev, markup, symbols, scale, symbol, w)) continue;
    if (w != 0.0f) {
      float left = x, right = x + w, bottom = -y - full, top = -y;
      if (VE::Mathf::RoundToInt(right + sx) > limit) {
        if (x == 0.0f) {
          Leave();
          return;
        }
        endLine(i);
        left -= x;
        right -= x;
        bottom -= lineHeight;
        top -= lineHeight;
        y += lineHeight;
        x = 0.0f;
      }
      x += w + sx;
      if (highlight) {
        if (i < selStart || i >= selEnd) {
          if (highlighting) closeRun();
        } else if (!highlighting) {
          highlight->Add(VE::Vector3{left, bottom, 0.0f});
          highlight->Add(VE::Vector3{left, top, 0.0f});
          highlighting = true;
        }
      }
      last0 = VE::Vector2{right, bottom};
      last1 = VE::Vector2{right, top};
      prev = ch;
      if (symbol) {
        i += symbol->get_length() - 1;
        prev = 0;
      }
    }
  }
  if (caret) {
    if (!caretDone) addQuad(caret, x - 1.0f, -y - full, x + 1.0f, -y);
    if (aligned) AlignLine(caret, caretOffset, x - sx, 4);
  }
  if (highlight) {
    if (highlighting)
      closeRun();
    else if (selStart < t.length && selEnd == t.length)
      addQuad(highlight, x, -y - full, x + 2.0f, -y);
    if (aligned && highlight->size > highlightOffset) AlignLine(highlight, highlightOffset, x - sx, 4);
  }
  Leave();
}

}  // namespace Tarq
