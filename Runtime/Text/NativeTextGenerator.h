#pragma once
// The native side of the managed TextGenerator: one layout with the managed settings, an
// optional search for the largest font size that fits (best fit), placement inside a
// rectangle by anchor and pivot, flipped to y-up; the vertices, character and line infos are
// kept for the managed side to copy out.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Text/UIVertex.h"

namespace TextRenderingPrivate {

class Font;

/// Layout of the managed UICharInfo: cursor position and character width.
struct UICharInfo {
  Vector2f cursorPos;
  float charWidth = 0.0f;
};

/// Layout of the managed UILineInfo: first character, height, top y.
struct UILineInfo {
  int32_t startCharIdx = 0;
  int32_t height = 0;
  float topY = 0.0f;
};

/// The population settings, in the order of the managed call.
struct NativeTextGenerationSettings {
  Font* font = nullptr;
  ColorRGBA32 color = kOpaqueWhite32;
  int32_t fontSize = 0;
  float scaleFactor = 1.0f;
  float lineSpacing = 1.0f;
  int32_t style = 0;
  bool richText = false;
  bool bestFit = false;
  int32_t minSize = 0;
  int32_t maxSize = 0;
  int32_t verticalOverflow = 0;    // 1: no height limit
  int32_t horizontalOverflow = 0;  // 1: no wrapping
  bool updateBounds = false;       // extents grow to the text in the overflowing directions
  int32_t anchor = 0;              // 0..8, upper left to lower right
  float width = 0.0f, height = 0.0f;
  float pivotX = 0.0f, pivotY = 0.0f;
  bool keepLinesBeyondHeight = false;
  bool alignByGeometry = false;
};

/// One step of the best-fit search after a generation at `tried`: a fit raises the minimum to
/// it, a miss lowers the maximum below it; returns the next size to try.
int32_t NextBestFitSize(int32_t& minSize, int32_t& maxSize, int32_t tried, bool fits);

/// The placement offset of a laid-out block of height `textHeight` inside extents (w, h).
Vector2f ComputeTextOffset(float w, float h, int32_t anchor, float pivotX, float pivotY, float textHeight);

class NativeTextGenerator {
 public:
  NativeTextGenerator() = default;

  /// Lays out the UTF-8 text; returns the valid flag. Without a font nothing changes but the
  /// flag, which turns false.
  bool Populate(const char* utf8, const NativeTextGenerationSettings& settings);

  bool IsValid() const { return m_Valid; }
  float GetExtentsWidth() const { return m_ExtentsWidth; }
  float GetExtentsHeight() const { return m_ExtentsHeight; }
  int32_t GetVertexCount() const { return m_Valid ? m_VertexCount : 0; }
  int32_t GetCharacterCount() const { return m_Valid ? int32_t(m_Characters.size()) : 0; }
  int32_t GetLineCount() const { return m_Valid ? int32_t(m_Lines.size()) : 0; }
  int32_t GetChosenFontSize() const { return m_FontSize; }

  dynamic_array<UIVertex>& GetVertices() { return m_Vertices; }
  dynamic_array<UICharInfo>& GetCharacters() { return m_Characters; }
  dynamic_array<UILineInfo>& GetLines() { return m_Lines; }

 private:
  dynamic_array<UIVertex> m_Vertices;
  dynamic_array<UICharInfo> m_Characters;
  dynamic_array<UILineInfo> m_Lines;
  bool m_Valid = false;
  float m_ExtentsWidth = 0.0f, m_ExtentsHeight = 0.0f;
  int32_t m_VertexCount = 0;
  int32_t m_FontSize = 0;
};

}  // namespace TextRenderingPrivate
