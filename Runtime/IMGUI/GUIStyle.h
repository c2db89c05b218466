#pragma once
// The native side of a GUI style: how a control looks in each of its eight states (background
// image with a nine-slice border, text colour), padding, overflow, alignment, wrapping,
// clipping and image placement, and how a content (text, image or both) is laid out and drawn
// in a rectangle. Textures, text layout and the draws go through the narrow IGUIStyleRenderer
// interface, so styles work (and measure text as empty) without a renderer or text module.

#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

struct GUIDisplayState;
struct GUIContentRecord;

struct GUIStyleStateRecord {
  int32_t background = 0;
  ColorRGBAf textColor{0, 0, 0, 1};
};

struct GUIRectOffset {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

/// What text layout needs of a style for one content.
struct GUITextRequest {
  const std::u16string* text = nullptr;
  int32_t font = 0;
  int32_t fontSize = 0;
  int32_t fontStyle = 0;
  int32_t alignment = 0;
  bool richText = true;
  /// 0: no wrapping.
  float wrapWidth = 0.0f;
  /// The padded rectangle the text is laid out in.
  Rectf rect;
  ColorRGBAf color{0, 0, 0, 1};
  float pixelsPerPoint = 1.0f;
};

/// Textures, text layout and drawing for styles. The text side is the text module's (text
/// cache entries); until it is connected, a stand-in answers.
class IGUIStyleRenderer {
 public:
  virtual ~IGUIStyleRenderer();
  /// False when the instance id is not a live texture.
  virtual bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) = 0;
  /// The laid-out size of the text; false without a text module.
  virtual bool GetTextSize(const GUITextRequest& request, Vector2f& size) = 0;
  /// The whole texture into the rectangle with the borders (nine-slice), tinted.
  virtual void DrawImage(const Rectf& rect, int32_t texture, const ColorRGBAf& color, const GUIRectOffset& border) = 0;
  /// The line height of the font at the size (0 without a font).
  virtual float GetLineHeight(int32_t font, int32_t fontSize, int32_t fontStyle) = 0;
  /// Cursor queries of the laid-out text (in the request's rectangle): the position of a
  /// character index and the index under a point; false without a text module.
  virtual bool GetCursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) = 0;
  virtual bool GetCursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) = 0;
  /// How many characters of the text fit the width; 0 without a text module.
  virtual int32_t GetCharacterCountThatFits(const GUITextRequest& request, float width) = 0;
  /// A solid rectangle (the built-in white texture) in the colour.
  virtual void DrawRect(const Rectf& rect, const ColorRGBAf& color) = 0;
  /// The laid-out text placed in the text rectangle.
  virtual void DrawText(const GUITextRequest& request, const Rectf& textRect) = 0;
};
/// The installed renderer, or null (styles then draw nothing and measure text as empty).
IGUIStyleRenderer* GetGUIStyleRenderer();
void SetGUIStyleRenderer(IGUIStyleRenderer* renderer);

/// The image and text rectangles of a content in a padded rectangle, and the total size.
struct GUIContentRects {
  Rectf image;
  Rectf text;
  float totalWidth = 0.0f;
  float totalHeight = 0.0f;
};
GUIContentRects CalcContentRects(const Rectf& padded, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                 int32_t alignment, const Vector2f& contentOffset);

class GUIStyleRecord {
 public:
  enum RectOffsetIndex { kBorder = 0, kMargin = 1, kPadding = 2, kOverflow = 3 };

  std::string name;
  /// Normal, hover, active, focused, on normal, on hover, on active, on focused.
  GUIStyleStateRecord states[8];
  GUIRectOffset offsets[4];
  int32_t font = 0;
  int32_t alignment = 0;
  bool wordWrap = false;
  bool richText = true;
  int32_t clipping = 0;
  int32_t imagePosition = 0;
  Vector2f contentOffset{0, 0};
  Vector2f clipOffset{0, 0};
  float fixedWidth = 0.0f;
  float fixedHeight = 0.0f;
  int32_t fontSize = 0;
  int32_t fontStyle = 0;
  bool stretchWidth = true;
  bool stretchHeight = false;

  void Draw(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, bool hover, bool active, bool on,
            bool focus);
  /// The chosen state's background, and the content, in a whole-pixel rectangle (no culling):
  /// what Draw does after its snapping and culling.
  void DrawBackground(GUIDisplayState& gui, const Rectf& pixel, int32_t state);
  void DrawContent(GUIDisplayState& gui, const Rectf& pixel, const GUIContentRecord& content, int32_t state);
  /// Draws for a control: hover, active and focus from the control's id; sets the tooltips.
  void DrawWithControlID(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, int32_t id, bool on);
  /// The state drawn for the flags: only states whose background resolves count.
  int32_t SelectState(bool hover, bool active, bool on, bool focus, bool enabled) const;

  /// The text request for a content in the rectangle (padded here); false without text.
  bool MakeTextRequest(const GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content,
                       const ColorRGBAf& color, GUITextRequest& request) const;
  /// Measuring for the managed layout: the size of a content (within a maximum size, 0 = no
  /// limit), the height at a width, and the minimum and maximum widths.
  Vector2f CalcSize(const GUIDisplayState& gui, const GUIContentRecord& content, Vector2f maximum = {0, 0}) const;
  float GetLineHeight() const;
  float CalcHeight(const GUIDisplayState& gui, const GUIContentRecord& content, float width) const;
  /// False (outputs untouched) without a text side.
  bool CalcMinMaxWidth(const GUIDisplayState& gui, const GUIContentRecord& content, float& minWidth,
                       float& maxWidth) const;

  /// The rectangle inside the padding.
  Rectf Padded(const Rectf& rect) const;
  /// The colour text is measured with: normal text colour tinted, half alpha when disabled.
  ColorRGBAf MeasureColor(const GUIDisplayState& gui) const;

 private:
  bool StateCounts(int32_t index) const;
  /// The request's text, font and flags from the style; unwrapped, over an empty rectangle.
  void FillTextRequest(const GUIDisplayState& gui, const GUIContentRecord& content, const ColorRGBAf& color,
                       GUITextRequest& request) const;
  bool ImageSize(const GUIContentRecord& content, Vector2f& size) const;
};

/// A text field's look: selection from the first to the last index, the cursor at the last,
/// and, while composing, the composition underline.
struct GUITextSelection {
  bool hover = false, active = false, on = false, keyboardFocus = false, composition = false;
  int32_t firstIndex = 0, lastIndex = 0;
  ColorRGBAf cursorColor{1, 1, 1, 1};
  ColorRGBAf selectionColor{0.5f, 0.5f, 1, 1};
};

/// Text cursors of a style: positions and indices in a drawn control, the count of characters
/// that fit a width, text fields with their cursor, selection and composition underline, and
/// the managed cursor call.
Vector2f GetCursorPixelPosition(const GUIStyleRecord& style, const GUIDisplayState& gui, const Rectf& rect,
                                const GUIContentRecord& content, int32_t index);
int32_t GetCursorStringIndex(const GUIStyleRecord& style, const GUIDisplayState& gui, const Rectf& rect,
                             const GUIContentRecord& content, const Vector2f& point);
int32_t GetNumCharactersThatFit(const GUIStyleRecord& style, const GUIDisplayState& gui, const std::u16string& text,
                                float width);
void DrawWithTextSelection(GUIStyleRecord& style, GUIDisplayState& gui, const Rectf& rect,
                           const GUIContentRecord& content, const GUITextSelection& selection);
void DrawStyleCursor(const GUIStyleRecord& style, GUIDisplayState& gui, const Rectf& rect,
                     const GUIContentRecord& content, int32_t index, const ColorRGBAf& color);

/// The 16 x 16 single-channel clip texture: 255 on the inner 14 x 14 texels, 0 on the border.
void FillGUIClipTexels(uint8_t (&texels)[16 * 16]);
