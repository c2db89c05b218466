#pragma once
// Text layout: a UTF-16 text, a font and layout settings become four vertices per character, one
// triangle list per material, a cursor position and a width per character, one record per line, the
// covered rectangle, and whether the text fit the height. Y grows downward from the top of the
// first line; lines are aligned around x = 0. One generator serves one generation. Kerning,
// wrapping, tabs, rich-text formats and inline quads; at most 16382 characters (four vertices each
// within 16-bit indices), the rest cut off with a warning.

#include <cfloat>
#include <climits>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Text/UIVertex.h"

namespace TextRenderingPrivate {

class Font;

/// Truncation toward zero that stays defined: NaN is 0 and values beyond the int32 range take
/// its ends.
inline int32_t TruncateToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

struct TextGenerationSettings {
  const uint16_t* text = nullptr;
  int32_t length = 0;  // UTF-16 code units
  Font* font = nullptr;
  ColorRGBA32 color = kOpaqueWhite32;
  int32_t fontSize = 0;  // 0: the font's own size
  float sizeScale = 1.0f;
  float scaleFactor = 1.0f;
  float maxWidth = 0.0f;  // wrapping only when above 0
  float maxHeight = FLT_MAX;
  bool richText = false;
  int32_t style = 0;
  float lineSpacing = 1.0f;
  float pixelSnapScale = 1.0f;
  int32_t alignment = 0;  // 0 left, 1 centre, 2 right; others leave lines in place
  int32_t tabSize = 4;
  bool pixelCorrect = false;
  bool keepLinesBeyondHeight = false;
  bool alignByGeometry = false;
};

/// One laid-out line: its first character, its height truncated toward zero, its top y.
struct TextLineInfo {
  int32_t startCharIdx = 0;
  int32_t height = 0;
  float topY = 0.0f;
};

class TextMeshGenerator {
 public:
  /// The vertex array bounds the characters laid out: (size - 4) / 4 of them.
  TextMeshGenerator(const TextGenerationSettings& settings, dynamic_array<UIVertex>& vertices);

  /// Markup, glyph requests, budget and output sizing; false when the first line cannot fit.
  bool Prepare();
  /// The layout; false when the text did not fit.
  bool Generate();
  /// (x, y, width, height) of the laid-out text.
  Rectf GetExtents() const;

  int32_t GetMaterialCount() const { return m_MaterialCount; }
  const dynamic_array<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
  dynamic_array<uint16_t>& GetIndices(int32_t material) { return m_Indices[material]; }
  /// Vertices written from the start of the array: four per character laid out plus the end.
  size_t GetVertexCount() const { return m_VertexCount; }
  int32_t GetCharacterBudget() const { return m_Budget; }
  const dynamic_array<Vector2f>& GetCursorPositions() const { return m_Cursors; }
  const dynamic_array<float>& GetCharacterWidths() const { return m_Widths; }
  const dynamic_array<float>& GetCharacterLineHeights() const { return m_CharLineHeights; }
  const dynamic_array<TextLineInfo>& GetLines() const { return m_Lines; }
  float GetMaxLineWidth() const { return m_MaxLineWidth; }
  bool GetFits() const { return m_Fits; }

 private:
  float Snap(float v) const;
  float LineHeight(int32_t size) const;
  const TextFormat& Top() const { return m_Formats.back(); }
  bool ProcessTags();
  bool PlaceGlyph(uint16_t c);
  void PlaceSpace();
  bool PlaceTab();
  bool EndLine();
  bool WrapLine();
  void AlignLine(int32_t first, int32_t last, int32_t rightEdge);
  void OffsetCharacters(int32_t first, int32_t last, float dx, float dy, bool cursorsToo);
  void WritePoints(float x, float y);
  void DropCharactersFrom(int32_t first);
  void AppendQuadIndices(int32_t material, int32_t i);

  TextGenerationSettings m_Settings;
  dynamic_array<UIVertex>& m_Vertices;
  int32_t m_BaseSize = 0;
  TextFormatStack m_Formats;
  RichTextTagList m_Tags;
  size_t m_NextTag = 0;
  int32_t m_Index = 0;
  int32_t m_PreviousChar = -1;
  int32_t m_WordStart = 0;
  int32_t m_LineStart = 0;
  int32_t m_LastAlignChar = 0;
  int32_t m_Budget = 0;
  float m_ExtraLineGap = 0.0f;
  float m_LineHeight = 0.0f;
  float m_LineWidth = 0.0f;
  float m_WordWidth = 0.0f;
  float m_WordStartX = 0.0f;
  int32_t m_PendingWhitespace = 0;
  float m_MaxLineWidth = 0.0f;
  float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
  float m_BaseLineHeight = 0.0f;
  bool m_Fits = true;
  bool m_Prepared = false;
  float m_TabWidth = 0.0f;
  size_t m_VertexCount = 0;
  int32_t m_MaterialCount = 1;
  dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
  dynamic_array<Vector2f> m_Cursors;
  dynamic_array<float> m_Widths;
  dynamic_array<float> m_CharLineHeights;
  dynamic_array<TextLineInfo> m_Lines;
};

}  // namespace TextRenderingPrivate
