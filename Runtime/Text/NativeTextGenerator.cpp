/*
 * Turns UTF-8 text and a group of settings into vertices, cursor positions and line records placed
 * around a pivot. Populate scales the sizes, lays the text out once or, for best fit, repeatedly
 * with a bisection over font sizes, then shifts the last layout by the anchor offset and flips y.
 * The results stay in the members until the next run, and the valid flag decides whether the count
 * getters report them.
 */
#include "Runtime/Text/NativeTextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRenderingPrivate {

namespace {

constexpr int32_t kMaxGeneratorFontSize = 500;

// Anchors count row by row, so 5 is column 2, row 1. A value outside 0 to 8 counts as 0, the upper
// left.
int32_t AnchorColumn(int32_t anchor) { return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0; }
int32_t AnchorRow(int32_t anchor) { return anchor >= 0 && anchor <= 8 ? anchor / 3 : 0; }

int32_t ScaledSize(int32_t size, float scaleFactor) {
  return std::min(TruncateToInt(std::floor(float(size) * scaleFactor)), kMaxGeneratorFontSize);
}

}  // namespace

// Rounding the half step up keeps the search moving: with 10 and 11 left, the half of 0.5 becomes
// 1 and 11 is tried, not 10 again. From 10 to 40, a fit at 20 leads to 30, and a miss there to 25.
int32_t NextBestFitSize(int32_t& minSize, int32_t& maxSize, int32_t tried, bool fits) {
  if (fits)
    minSize = tried;
  else
    maxSize = tried - 1;
  // A ceiling of the half step; in double, since 1 + 0.99999994 rounds up to 2 in float.
  const double half = double(maxSize - minSize) / 2.0;
  return minSize + (half >= 0.0 ? int32_t(half + 0.99999994) : 0);
}

// The extents' top left corner relative to the pivot plus the anchor's point, y down. Extents of
// 200 by 100, anchor 4, a centred pivot and 20 of text height give column 100 and row 40, so the
// offset is (0, -10).
Vector2f ComputeTextOffset(float w, float h, int32_t anchor, float pivotX, float pivotY, float textHeight) {
  float columnX = 0.0f, rowY = 0.0f;
  switch (AnchorColumn(anchor)) {
    case 1: columnX = std::floor(w * 0.5f + 0.5f); break;
    case 2: columnX = std::floor(w + 0.5f); break;
    default: break;
  }
  switch (AnchorRow(anchor)) {
    case 1: rowY = std::floor((h - textHeight) * 0.5f + 0.5f); break;
    case 2: rowY = std::floor(h - textHeight + 0.5f); break;
    default: break;
  }
  return Vector2f(columnX - pivotX * w, rowY - (1.0f - pivotY) * h);
}

bool NativeTextGenerator::Populate(const char* utf8, const NativeTextGenerationSettings& s) {
  m_Valid = false;
  if (s.font == nullptr) return false;

  const int32_t alignment = AnchorColumn(s.anchor);
  const float extentsWidth = s.width * s.scaleFactor + 0.0001f;
  const float extentsHeight = s.height * s.scaleFactor + 0.0001f;
  const float limitWidth = s.horizontalOverflow == 1 ? FLT_MAX : extentsWidth;
  const float limitHeight = s.verticalOverflow == 1 ? FLT_MAX : extentsHeight;

  const int32_t size = ScaledSize(s.fontSize, s.scaleFactor);
  int32_t minSize = ScaledSize(s.minSize, s.scaleFactor);
  int32_t maxSize = ScaledSize(std::max(s.minSize, s.maxSize), s.scaleFactor);
  // With both directions unlimited there is no rectangle to fit, so the search is off.
  const bool bestFit = s.bestFit && !(s.verticalOverflow == 1 && s.horizontalOverflow == 1);
  // std::clamp needs ordered bounds; a negative scale factor can reverse them, hence the inner
  // max.
  const int32_t firstSize = bestFit ? std::clamp(size, minSize, std::max(minSize, maxSize)) : size;

  const char* text = utf8 != nullptr ? utf8 : "";
  const size_t utf8Length = std::strlen(text);
  const UTF16String units(text);

  TextGenerationSettings layout;
  // The layout points into `units`, which must outlive every pass of the loop.
  layout.text = reinterpret_cast<const uint16_t*>(units.GetText());
  layout.length = units.GetLength();
  layout.font = s.font;
  layout.color = s.color;
  layout.fontSize = firstSize;
  layout.maxWidth = limitWidth;
  layout.maxHeight = limitHeight;
  layout.richText = s.richText;
  layout.style = s.style;
  layout.scaleFactor = s.scaleFactor;
  layout.lineSpacing = s.lineSpacing;
  layout.pixelSnapScale = 1.0f;
  layout.alignment = alignment;
  layout.tabSize = 4;
  layout.pixelCorrect = true;
  layout.keepLinesBeyondHeight = s.keepLinesBeyondHeight;
  layout.alignByGeometry = s.alignByGeometry;

  int32_t tried = firstSize;
  std::unique_ptr<TextMeshGenerator> generator;
  for (;;) {
    // UTF-8 has at least as many bytes as UTF-16 has units, so four vertices a byte are enough for
    // a quad per unit.
    m_Vertices.resize_initialized(4 * utf8Length + 4, UIVertex());
    layout.sizeScale = firstSize != 0 ? float(tried) / float(firstSize) : 1.0f;
    generator = std::make_unique<TextMeshGenerator>(layout, m_Vertices);
    bool ok = generator->Prepare();
    if (ok) ok = generator->Generate();
    if (bestFit && minSize < maxSize) {
      // Even when this step closes the range, the loop runs once more, so that the kept layout is
      // the one for the chosen size.
      tried = NextBestFitSize(minSize, maxSize, tried, ok);
      generator.reset();
      continue;
    }
    break;
  }
  m_FontSize = tried;

  int32_t anchor = s.anchor;
  const auto& lines = generator->GetLines();
  // Text too high for its limit hangs from the top instead: anchor 7 becomes 1.
  if (!lines.empty() && float(lines.back().height) > limitHeight && anchor >= 3 && anchor <= 8) anchor %= 3;

  const Rectf textRect = generator->GetExtents();
  m_ExtentsWidth = s.horizontalOverflow == 1 && s.updateBounds ? textRect.width : extentsWidth;
  m_ExtentsHeight = s.verticalOverflow == 1 && s.updateBounds ? textRect.height : extentsHeight;
  const Vector2f offset =
      ComputeTextOffset(m_ExtentsWidth, m_ExtentsHeight, anchor, s.pivotX, s.pivotY, textRect.height);

  const size_t vertexCount = generator->GetVertexCount();
  for (size_t i = 0; i < vertexCount; ++i) {
    UIVertex& v = m_Vertices[i];
    v.position.x += offset.x;
    // The offset is in y-down space and must be added before the sign changes.
    v.position.y = -(v.position.y + offset.y);
  }
  const auto& cursors = generator->GetCursorPositions();
  const auto& widths = generator->GetCharacterWidths();
  m_Characters.resize_uninitialized(cursors.size());
  for (size_t i = 0; i < cursors.size(); ++i) {
    m_Characters[i].cursorPos = Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y));
    m_Characters[i].charWidth = i < widths.size() ? widths[i] : 0.0f;
  }
  m_Lines.resize_uninitialized(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    m_Lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offset.y)};

  m_VertexCount = int32_t(vertexCount);
  m_Vertices.resize_uninitialized(vertexCount);
  m_Valid = true;
  return true;
}

}  // namespace TextRenderingPrivate
