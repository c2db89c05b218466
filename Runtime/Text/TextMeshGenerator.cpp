#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"

namespace TextRenderingPrivate {

namespace {

constexpr uint16_t kSpace = 32;
constexpr int32_t kMaxCharacters = 16382;  // 4 x 16383 vertices stay within 16-bit indices

}  // namespace

TextMeshGenerator::TextMeshGenerator(const TextGenerationSettings& settings, dynamic_array<UIVertex>& vertices)
    : m_Settings(settings),
      m_Vertices(vertices),
      m_Formats(kMemTempAlloc),
      m_Tags(kMemTempAlloc),
      m_Cursors(kMemTempAlloc),
      m_Widths(kMemTempAlloc),
      m_CharLineHeights(kMemTempAlloc),
      m_Lines(kMemTempAlloc) {
  if (m_Settings.length < 0 || !m_Settings.text) m_Settings.length = 0;
  int32_t size = m_Settings.fontSize;
  if (size == 0 && m_Settings.font) size = m_Settings.font->m_FontSize;
  const float scaled = std::floor(float(size) * m_Settings.sizeScale + 0.5f);
  m_BaseSize = scaled > 0.0f ? int32_t(std::min(scaled, 2.0e9f)) : 0;
  InitTextFormatStack(m_Formats, m_Settings.style, m_Settings.color, m_BaseSize);
}

float TextMeshGenerator::Snap(float v) const {
  if (!m_Settings.pixelCorrect) return v;
  const float k = m_Settings.pixelSnapScale;
  return std::floor(v * k + 0.5f) / k;
}

float TextMeshGenerator::LineHeight(int32_t size) const {
  const Font& font = *m_Settings.font;
  if (size == 0 || font.m_FontSize == 0) return font.m_LineSpacing;
  return float(std::min(size, Font::kMaxFontSize)) * font.m_LineSpacing / float(font.m_FontSize);
}

bool TextMeshGenerator::Prepare() {
  m_Prepared = false;
  m_Budget = 0;
  m_VertexCount = 0;
  m_Cursors.clear();
  m_Widths.clear();
  m_CharLineHeights.clear();
  for (auto& list : m_Indices) list.clear();
  if (!m_Settings.font || m_Vertices.size() < 4) {
    // Nothing can be laid out: zeroed infos for the one end position, no vertices.
    m_Cursors.resize_initialized(1, Vector2f(0.0f, 0.0f));
    m_Widths.resize_initialized(1, 0.0f);
    m_Fits = false;
    return false;
  }
  Font& font = *m_Settings.font;
  const uint16_t* text = m_Settings.text;
  const int32_t length = m_Settings.length;

  m_Tags.clear();
  if (m_Settings.richText) ParseRichText(text, length, m_Tags);
  m_MaterialCount =
      ResolveRichTextTags(m_Tags.data(), m_Tags.size(), m_Settings.scaleFactor, m_Settings.sizeScale, m_BaseSize);

  // A texture rebuild inside the requests calls back into scripts, which must not destroy now.
  const bool wasForbidden = IsDestroyImmediateForbidden();
  SetDestroyImmediateForbidden(true);
  const uint16_t space = kSpace;
  RequestCharactersInTexture(font, &space, 1, m_BaseSize, m_Settings.style, nullptr, 0, m_Settings.pixelSnapScale);
  RequestCharactersInTexture(font, text, length, m_BaseSize, m_Settings.style, m_Tags.data(), m_Tags.size(),
                             m_Settings.pixelSnapScale);
  SetDestroyImmediateForbidden(wasForbidden);

  float spaceAdvance = font.GetCharacterAdvance(kSpace, m_BaseSize, m_Settings.style);
  if (spaceAdvance == 0.0f) spaceAdvance = 4.0f;
  m_TabWidth = float(TruncateToInt(float(m_Settings.tabSize) * spaceAdvance));
  // A stop distance that truncates to nothing would divide by zero: one pixel instead.
  if (m_TabWidth <= 0.0f) m_TabWidth = 1.0f;

  m_BaseLineHeight = m_LineHeight = LineHeight(m_BaseSize);
  m_ExtraLineGap = m_BaseLineHeight * (m_Settings.lineSpacing - 1.0f);
  m_PenX = m_PenY = m_PenZ = 0.0f;

  m_Budget = int32_t(std::min(size_t(length), (m_Vertices.size() - 4) / 4));
  if (4 * int64_t(m_Budget) + 4 > 65535) {
    ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
    m_Budget = kMaxCharacters;
  }
  m_Cursors.resize_initialized(size_t(m_Budget) + 1, Vector2f(0.0f, 0.0f));
  m_Widths.resize_initialized(size_t(m_Budget) + 1, 0.0f);
  m_CharLineHeights.reserve(size_t(m_Budget) + 1);
  m_Prepared = true;
  m_Fits = Snap(m_BaseLineHeight) <= m_Settings.maxHeight;
  return m_Fits;
}

bool TextMeshGenerator::Generate() {
  if (!m_Prepared) return false;
  for (m_Index = 0; m_Index <= m_Budget; ++m_Index) {
    if (!ProcessTags()) return false;
    const int32_t i = m_Index;
    m_Cursors[i] = Vector2f(m_PenX, m_PenY);
    bool lineEnded = true;
    if (i < m_Budget) {
      const uint16_t c = m_Settings.text[i];
      if (c == '\t') {
        if (!PlaceTab()) return false;
      } else if (c == kSpace) {
        PlaceSpace();
      } else if (c == '\n') {
        lineEnded = EndLine();
      } else if (!PlaceGlyph(c)) {
        return false;
      }
    } else {
      lineEnded = EndLine();
    }
    if (!lineEnded) {
      m_Fits = m_Fits && i == m_Budget;
      return m_Fits;
    }
  }
  return m_Fits;
}

void TextMeshGenerator::WritePoints(float x, float y) {
  for (int k = 0; k < 4; ++k) m_Vertices[m_VertexCount + k].position = Vector3f(x, y, m_PenZ);
  m_VertexCount += 4;
}

void TextMeshGenerator::AppendQuadIndices(int32_t material, int32_t i) {
  dynamic_array<uint16_t>& list = m_Indices[material];
  const uint16_t base = uint16_t(4 * i);
  const uint16_t indices[6] = {uint16_t(base + 1), uint16_t(base + 2), base,
                               uint16_t(base + 2), uint16_t(base + 3), base};
  for (uint16_t index : indices) list.push_back(index);
}

bool TextMeshGenerator::ProcessTags() {
  while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= m_Index) {
    const RichTextTag& tag = m_Tags[m_NextTag++];
    ApplyTextFormat(m_Formats, tag);
    const int32_t taken = m_Index;
    if ((tag.kind & kTagQuad) && !(tag.kind & kTagClosing) && m_Index < m_Budget) {
      const Font& font = *m_Settings.font;
      const int32_t i = m_Index;
      float s = Snap(float(Top().size));
      const float b = Snap(float(font.m_FontSize) - font.m_Ascent);
      if (s == 0.0f) s = font.m_FontSize != 0 ? Snap(float(font.m_FontSize)) : Snap(font.m_Ascent);
      const float w = Snap(s * tag.width / tag.height);
      const float x0 = m_PenX, y0 = m_PenY + b;
      const Vector2f positions[4] = {{x0, y0 - s}, {x0 + w, y0 - s}, {x0 + w, y0}, {x0, y0}};
      const Vector2f uvs[4] = {{tag.x, tag.y + tag.height},
                               {tag.x + tag.width, tag.y + tag.height},
                               {tag.x + tag.width, tag.y},
                               {tag.x, tag.y}};
      for (int k = 0; k < 4; ++k) {
        UIVertex& v = m_Vertices[m_VertexCount + k];
        v.position = Vector3f(positions[k].x, positions[k].y, m_PenZ);
        v.uv0 = uvs[k];
        v.color = Top().color;
      }
      m_VertexCount += 4;
      AppendQuadIndices(Top().material, i);
      const float lineHeight = LineHeight(TruncateToInt(s));
      m_LineHeight = std::max(m_LineHeight, lineHeight);
      m_CharLineHeights.push_back(lineHeight);
      m_Widths[i] = w;
      m_Cursors[i] = Vector2f(m_PenX, m_PenY);
      if (m_PendingWhitespace != 0) {
        m_PendingWhitespace = 0;
        m_WordStart = i;
        m_WordStartX = m_PenX;
      }
      if (m_Settings.maxWidth > 0.0f && m_PenX + w > m_Settings.maxWidth && !WrapLine()) return false;
      m_WordWidth += w;
      m_PenX += w;
      m_LineWidth += w;
      m_PreviousChar = 0;
      ++m_Index;
    }
    // The tag's other characters are hidden: present, without area.
    const int64_t end = int64_t(taken) + tag.length;
    while (m_Index < end && m_Index < m_Budget) {
      WritePoints(m_PenX, m_PenY);
      m_CharLineHeights.push_back(0.0f);
      m_Cursors[m_Index] = Vector2f(m_PenX, m_PenY);
      m_Widths[m_Index] = 0.0f;
      ++m_Index;
    }
  }
  m_CharLineHeights.push_back(LineHeight(Top().size));
  return true;
}

bool TextMeshGenerator::PlaceGlyph(uint16_t c) {
  Font& font = *m_Settings.font;
  const TextFormat& format = Top();
  const int32_t i = m_Index;
  Rectf vert, uv;
  bool flipped = false;
  font.GetCharacterInfo(c, format.size, format.style, vert, uv, flipped);
  const float advance = Snap(font.GetCharacterAdvance(c, format.size, format.style));
  m_Widths[i] = advance;
  if (vert.width == 0.0f) {
    vert.width = advance;
    vert.height = 0.0f;
  }
  const float left = Snap(vert.x);
  const float right = Snap(vert.x + vert.width);
  const float top = Snap(-vert.y);
  const float bottom = Snap(-(vert.y + vert.height));

  if (!font.m_KerningValues.empty() && m_PreviousChar != -1) {
    const auto found = font.m_KerningValues.find(KerningKey(uint16_t(m_PreviousChar), c));
    if (found != font.m_KerningValues.end()) {
      float k = found->second;
      if (m_BaseSize != 0) k *= font.m_FontSize != 0 ? float(format.size / font.m_FontSize) : 0.0f;
      k = Snap(k);
      m_PenX += k;
      m_LineWidth += k;
      m_WordWidth += k;
    }
  }

  const float px = m_PenX, py = m_PenY;
  const Vector2f positions[4] = {
      {px + left, py + top}, {px + right, py + top}, {px + right, py + bottom}, {px + left, py + bottom}};
  Vector2f uvs[4];
  if (!flipped) {
    uvs[0] = {uv.x, uv.y + uv.height};
    uvs[1] = {uv.x + uv.width, uv.y + uv.height};
    uvs[2] = {uv.x + uv.width, uv.y};
    uvs[3] = {uv.x, uv.y};
  } else {
    uvs[0] = {uv.x + uv.width, uv.y};
    uvs[1] = {uv.x + uv.width, uv.y + uv.height};
    uvs[2] = {uv.x, uv.y + uv.height};
    uvs[3] = {uv.x, uv.y};
  }
  for (int k = 0; k < 4; ++k) {
    UIVertex& v = m_Vertices[m_VertexCount + k];
    v.position = Vector3f(positions[k].x, positions[k].y, m_PenZ);
    v.uv0 = uvs[k];
    v.color = format.color;
  }
  m_VertexCount += 4;
  AppendQuadIndices(format.material, i);
  m_LineHeight = std::max(m_LineHeight, m_CharLineHeights[i]);
  if (m_PendingWhitespace != 0) {
    m_PendingWhitespace = 0;
    m_WordStart = i;
    m_WordStartX = m_PenX;
  }
  if (m_Settings.maxWidth > 0.0f && m_PenX + advance > m_Settings.maxWidth && !WrapLine()) return false;
  m_WordWidth += advance;
  m_PenX += advance;
  m_LineWidth += advance;
  m_PreviousChar = c;
  return true;
}

void TextMeshGenerator::PlaceSpace() {
  const int32_t i = m_Index;
  const float advance = Snap(m_Settings.font->GetCharacterAdvance(kSpace, Top().size, Top().style));
  m_Vertices[m_VertexCount + 0].position = Vector3f(m_PenX, m_PenY, m_PenZ);
  m_Vertices[m_VertexCount + 1].position = Vector3f(m_PenX + advance, m_PenY, m_PenZ);
  m_Vertices[m_VertexCount + 2].position = Vector3f(m_PenX + advance, m_PenY, m_PenZ);
  m_Vertices[m_VertexCount + 3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
  m_VertexCount += 4;
  m_Widths[i] = advance;
  if (m_PendingWhitespace++ == 0) m_LastAlignChar = i - 1;
  m_LineWidth += advance;
  m_WordWidth = 0.0f;
  m_PenX += advance;
}

bool TextMeshGenerator::PlaceTab() {
  const int32_t i = m_Index;
  if (m_PendingWhitespace++ == 0) m_LastAlignChar = i;
  const float stop = std::floor(m_PenX / m_TabWidth) + 1.0f;
  const float oldX = m_PenX;
  m_PenX = m_LineWidth = Snap(stop * m_TabWidth);
  // The step's own width, so that an alignment ending at the tab reads where the pen went.
  m_Widths[i] = m_PenX - oldX;
  WritePoints(m_PenX, m_PenY);
  m_WordWidth = 0.0f;
  if (m_Settings.maxWidth > 0.0f && m_Settings.maxWidth < stop * m_TabWidth) return WrapLine();
  return true;
}

void TextMeshGenerator::OffsetCharacters(int32_t first, int32_t last, float dx, float dy, bool cursorsToo) {
  for (int32_t c = first; c <= last; ++c) {
    for (int k = 0; k < 4; ++k) {
      Vector3f& p = m_Vertices[size_t(4 * c + k)].position;
      p.x += dx;
      p.y += dy;
    }
    if (cursorsToo) {
      m_Cursors[c].x += dx;
      m_Cursors[c].y += dy;
    }
  }
}

void TextMeshGenerator::AlignLine(int32_t first, int32_t last, int32_t rightEdge) {
  if (rightEdge < first) return;
  float left, right;
  if (m_Settings.alignByGeometry) {
    right = m_Vertices[size_t(4 * rightEdge + 1)].position.x;
    left = m_Vertices[size_t(4 * first)].position.x;
  } else {
    right = m_Cursors[rightEdge].x + m_Widths[rightEdge];
    left = m_Cursors[first].x;
  }
  float dx;
  switch (m_Settings.alignment) {
    case 0: dx = -Snap(left); break;
    case 1: dx = -Snap((left + right) * 0.5f); break;
    case 2: dx = -Snap(right); break;
    default: return;
  }
  OffsetCharacters(first, last, dx, 0.0f, true);
}

void TextMeshGenerator::DropCharactersFrom(int32_t first) {
  // The characters from `first` on go, their triangles with them; one quad's vertices stay
  // as the end of the text.
  m_VertexCount = 4 * (size_t(first) + 1);
  const uint32_t firstDropped = 4u * uint32_t(first);
  for (auto& list : m_Indices) {
    while (list.size() >= 6 && list[list.size() - 4] >= firstDropped) list.resize_uninitialized(list.size() - 6);
  }
  m_Cursors.resize_uninitialized(size_t(first));
  m_Widths.resize_uninitialized(size_t(first));
  m_CharLineHeights.resize_uninitialized(std::min(m_CharLineHeights.size(), size_t(first)));
}

bool TextMeshGenerator::EndLine() {
  const Font& font = *m_Settings.font;
  const int32_t i = m_Index;
  WritePoints(m_PenX, m_PenY);
  m_Widths[i] = 0.0f;
  AlignLine(m_LineStart, i, i - 1);
  const float shift = Snap(m_LineHeight / font.m_LineSpacing * font.m_Ascent);
  OffsetCharacters(m_LineStart, i, 0.0f, shift, false);
  m_Lines.push_back(TextLineInfo{m_LineStart, TruncateToInt(m_LineHeight), m_PenY});
  m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
  if (m_PenY + Snap(m_LineHeight) <= m_Settings.maxHeight || m_Settings.keepLinesBeyondHeight) {
    m_PenY += Snap(m_LineHeight) + Snap(m_ExtraLineGap);
    m_LineHeight = m_BaseLineHeight;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_PendingWhitespace = 0;
    m_LastAlignChar = m_WordStart = m_LineStart = i + 1;
    return true;
  }
  DropCharactersFrom(m_LineStart);
  return false;
}

bool TextMeshGenerator::WrapLine() {
  const Font& font = *m_Settings.font;
  const int32_t i = m_Index;
  if (m_WordStart == m_LineStart) {
    // The word began the line: it breaks here.
    m_WordStart = i;
    m_WordWidth = 0.0f;
    m_WordStartX = m_PenX;
    m_LastAlignChar = i - 1;
    m_Fits = false;
  }
  float finished = 0.0f;
  if (m_WordStart == m_LineStart) {
    finished = m_CharLineHeights[size_t(m_LineStart)];
  } else {
    for (int32_t c = m_LineStart; c < m_WordStart; ++c) finished = std::max(finished, m_CharLineHeights[size_t(c)]);
  }
  float current = m_BaseLineHeight;
  for (int32_t c = m_WordStart; c <= i; ++c) current = std::max(current, m_CharLineHeights[size_t(c)]);
  m_LineHeight = current;

  const float shift = Snap(finished / font.m_LineSpacing * font.m_Ascent);
  OffsetCharacters(m_LineStart, m_WordStart - 1, 0.0f, shift, false);
  m_Lines.push_back(TextLineInfo{m_LineStart, TruncateToInt(finished), m_PenY});
  AlignLine(m_LineStart, m_WordStart - 1, m_LastAlignChar);
  m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
  const float step = Snap(finished) + Snap(m_ExtraLineGap);
  m_PenY += step;

  bool keep = m_PenY + Snap(m_LineHeight) <= m_Settings.maxHeight;
  if (!keep) {
    m_Fits = false;
    keep = m_Settings.keepLinesBeyondHeight;
  }
  if (keep) {
    OffsetCharacters(m_WordStart, i, -m_WordStartX, step, true);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_WordStartX = 0.0f;
    m_LastAlignChar = m_WordStart;
    return true;
  }
  DropCharactersFrom(m_WordStart);
  return false;
}

Rectf TextMeshGenerator::GetExtents() const {
  const float height = m_PenY - Snap(m_ExtraLineGap);
  const float w = m_MaxLineWidth;
  switch (m_Settings.alignment) {
    case 0: return Rectf(0.0f, 0.0f, Snap(w), height);
    case 1: return Rectf(-Snap(w * 0.5f), 0.0f, Snap(w), height);
    case 2: return Rectf(-Snap(w), 0.0f, Snap(w), height);
    default: return Rectf(0.0f, 0.0f, 0.0f, height);
  }
}

}  // namespace TextRenderingPrivate
