// Sections: helpers and the style renderer; states and content; drawing; measuring; text cursors.

#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"

// --- helpers and the style renderer --------------------------------------------------------------

namespace {

// Not owned: SetGUIStyleRenderer only stores the pointer, so whoever installs a renderer keeps it
// alive until it is replaced or set to null. While it is null no state counts as having a
// background, and text and images measure as nothing.
IGUIStyleRenderer* s_Renderer = nullptr;

// Half-open on both axes: a point exactly on the edge shared by two adjacent rectangles belongs
// only to the right or lower one.
bool Inside(const Rectf& r, const float* p) {
  return r.x <= p[0] && p[0] < r.x + r.width && r.y <= p[1] && p[1] < r.y + r.height;
}

// Halves go up for negative values too (2.5 gives 3, -2.5 gives -2), so snapping behaves the same
// on both sides of zero.
float Round(float v) { return std::floor(v + 0.5f); }

ColorRGBAf Tint(const ColorRGBAf& a, const ColorRGBAf& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ColorRGBAf Disabled(ColorRGBAf c, bool enabled) {
  if (!enabled) c.a *= 0.5f;
  return c;
}

// Rectangles that do not meet give a zero width or height, never a negative one; DrawContent
// relies on that to detect an empty clip.
Rectf Intersect(const Rectf& a, const Rectf& b) {
  const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return Rectf(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

IGUIStyleRenderer::~IGUIStyleRenderer() = default;
IGUIStyleRenderer* GetGUIStyleRenderer() { return s_Renderer; }
void SetGUIStyleRenderer(IGUIStyleRenderer* renderer) { s_Renderer = renderer; }

void FillGUIClipTexels(uint8_t (&texels)[16 * 16]) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels[y * 16 + x] = (x >= 1 && x <= 14 && y >= 1 && y <= 14) ? 255 : 0;
}

// Works in two passes: the first shrinks the image and finds the total size, the second aligns
// that total in the rectangle and places the parts. A part without size keeps its default
// rectangle, and DrawContent skips parts whose width is 0.
GUIContentRects CalcContentRects(const Rectf& p, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                 int32_t alignment, const Vector2f& offset) {
  GUIContentRects out;
  float iw = imageSize.x, ih = imageSize.y;
  const float tw = textSize.x, th = textSize.y;
  // Changes iw and ih in place, by one factor so the proportions hold, then rounds to whole
  // pixels. The factors passed in are at most 1, so images shrink but are never enlarged.
  auto scale = [&](float f) {
    iw = Round(f * iw);
    ih = Round(f * ih);
  };
  switch (imagePosition) {
    case 0:
      // Text keeps its full width and the image gets what is left. A 64 x 64 image beside 40 wide
      // text in an 80 x 32 rectangle: min(32/64, 40/64) = 0.5, so the image is 32 x 32 and the
      // total width 72. Text wider than the rectangle makes the ratio negative; the clamp turns
      // that into 0 and the image disappears.
      if (iw > 0) scale(Clamp01(std::min(p.height / ih, (p.width - tw) / iw)));
      out.totalWidth = iw + tw;
      out.totalHeight = std::max(ih, th);
      break;
    case 1:
      // Same idea stacked vertically: here the text's height is reserved first and the image
      // shrinks into the rest.
      if (iw > 0) scale(Clamp01(std::min(p.width / iw, (p.height - th) / ih)));
      out.totalWidth = std::max(iw, tw);
      out.totalHeight = ih + th;
      break;
    case 2:
      if (iw > 0) scale(std::min({p.height / ih, p.width / iw, 1.0f}));
      out.totalWidth = iw;
      out.totalHeight = ih;
      break;
    case 3:
      out.totalWidth = tw;
      out.totalHeight = th;
      break;
    // An unknown image position yields empty rectangles, so nothing of the content is drawn.
    default: return out;
  }
  float ax = 0.0f, ay = 0.0f;
  // Values 0 to 8 read as a 3 x 3 grid, column by remainder and row by quotient: 5 gives ax = 1
  // and ay = 0.5, the right edge at middle height. Other values fall back to the upper left.
  if (alignment >= 0 && alignment <= 8) {
    ax = float(alignment % 3) * 0.5f;
    ay = float(alignment / 3) * 0.5f;
  }
  // Free space is shared out by the fraction: 40 wide content centred in 100 starts 30 in. When
  // the content is larger the free space is negative, so centred content sticks out equally on
  // both sides.
  const float x0 = Round(offset.x + p.x + ax * (p.width - out.totalWidth));
  const float y0 = Round(offset.y + p.y + ay * (p.height - out.totalHeight));
  const float TW = out.totalWidth, TH = out.totalHeight;
  switch (imagePosition) {
    case 0:
      if (iw > 0) out.image = Rectf(x0, y0 + (TH - ih) * 0.5f, iw, ih);
      // Beside an image the text starts one pixel further right. That pixel is not part of
      // totalWidth, so it affects neither the alignment nor the overflow test in DrawContent.
      if (tw > 0) out.text = Rectf(iw > 0 ? x0 + iw + 1 : x0, y0 + (TH - th) * 0.5f, tw, th);
      break;
    case 1:
      if (iw > 0) out.image = Rectf(Round(x0 + (TW - iw) * 0.5f), y0, iw, ih);
      if (tw > 0) out.text = Rectf(Round(x0 + (TW - tw) * 0.5f), y0 + ih, tw, th);
      break;
    case 2:
      if (iw > 0) out.image = Rectf(Round(x0 + (TW - iw) * 0.5f), y0, iw, ih);
      break;
    default:
      if (tw > 0) out.text = Rectf(x0, y0, tw, th);
      break;
  }
  return out;
}

// --- states and content --------------------------------------------------------------------------

bool GUIStyleRecord::StateCounts(int32_t index) const {
  int32_t w = 0, h = 0;
  // The size is thrown away; what matters is whether the id still resolves. A nonzero id whose
  // texture cannot be found counts as no background.
  return states[index].background != 0 && s_Renderer && s_Renderer->ResolveTexture(states[index].background, w, h);
}

// Later rules override earlier ones: hover, then focus, then pressed. The "on" states sit four
// places after their plain versions, so each rule works on base plus 1, 2 or 3. With on, hover and
// focus set, and backgrounds for states 4 and 5 only, the result is 5.
int32_t GUIStyleRecord::SelectState(bool hover, bool active, bool on, bool focus, bool enabled) const {
  const int32_t base = on ? 4 : 0;
  int32_t result = -1;
  if (hover && StateCounts(base + 1)) result = base + 1;
  // Without a focused background the hover one stands in, even when the mouse is elsewhere.
  if (focus) {
    if (StateCounts(base + 3))
      result = base + 3;
    else if (StateCounts(base + 1))
      result = base + 1;
  }
  // Pressed needs hover as well: dragging off a held control drops it back to its focused or
  // normal look.
  if (hover && active && StateCounts(base + 2)) result = base + 2;
  // The result < 0 test must come before StateCounts, which would otherwise index the states with
  // -1. A disabled control loses hover, focus and pressed but keeps its on or off base.
  if (!enabled || result < 0 || !StateCounts(result)) result = base;
  // A style without any usable "on" background falls back to state 0, text colour included. State
  // 0 may itself have no background, which is why DrawBackground tests again.
  if (on && !StateCounts(result)) result = 0;
  return result;
}

// The size is not clamped: an empty rectangle with 4 of padding on the left and right comes out
// with width -8.
Rectf GUIStyleRecord::Padded(const Rectf& r) const {
  const GUIRectOffset& pad = offsets[kPadding];
  return Rectf(r.x + float(pad.left), r.y + float(pad.top), r.width - float(pad.left + pad.right),
               r.height - float(pad.top + pad.bottom));
}

ColorRGBAf GUIStyleRecord::MeasureColor(const GUIDisplayState& gui) const {
  return Disabled(Tint(Tint(states[0].textColor, gui.color), gui.contentColor), gui.enabled);
}

// On false the size is left untouched, so callers that ignore the result must start it at zero, as
// DrawContent, CalcSize and CalcHeight do.
bool GUIStyleRecord::ImageSize(const GUIContentRecord& content, Vector2f& size) const {
  int32_t w = 0, h = 0;
  if (imagePosition == 3 || !content.image || !s_Renderer || !s_Renderer->ResolveTexture(content.image, w, h))
    return false;
  size = Vector2f(float(w), float(h));
  return true;
}

// True implies that a renderer is installed, so callers may use s_Renderer without testing it
// again. On false the request has not been touched.
bool GUIStyleRecord::MakeTextRequest(const GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content,
                                     const ColorRGBAf& color, GUITextRequest& request) const {
  if (!s_Renderer) return false;
  const Rectf padded = Padded(rect);
  float wrapWidth = 0.0f;
  if (wordWrap) {
    if (imagePosition == 2) return false;
    wrapWidth = padded.width;
    Vector2f image;
    // Text beside an image wraps in what the image leaves. The text size is not known yet, so the
    // image is scaled by the rectangle alone: a 64 x 64 image in a padded 200 x 32 area scales by
    // 0.5 to 32, leaving 168 to wrap in.
    if (imagePosition == 0 && ImageSize(content, image)) {
      const float f = Clamp01(std::min(padded.height / image.y, padded.width / image.x));
      wrapWidth -= Round(image.x * f);
    }
  }
  FillTextRequest(gui, content, color, request);
  request.wrapWidth = wrapWidth;
  request.rect = padded;
  return true;
}

void GUIStyleRecord::FillTextRequest(const GUIDisplayState& gui, const GUIContentRecord& content,
                                     const ColorRGBAf& color, GUITextRequest& request) const {
  // Only the address is kept, so the content must outlive the request.
  request.text = &content.text;
  request.font = font;
  request.fontSize = fontSize;
  request.fontStyle = fontStyle;
  request.alignment = alignment;
  request.richText = richText;
  request.color = color;
  request.pixelsPerPoint = gui.pixelsPerPoint;
}

// --- drawing -------------------------------------------------------------------------------------

void GUIStyleRecord::Draw(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, bool hover,
                          bool active, bool on, bool focus) {
  // A nonzero fixed size replaces the size the layout gave; each axis is decided on its own.
  const float width = fixedWidth != 0.0f ? fixedWidth : rect.width;
  const float height = fixedHeight != 0.0f ? fixedHeight : rect.height;
  const float x = Round(rect.x), y = Round(rect.y);
  // Rounds the edges rather than the width, so neighbours meet without gaps. With x = 10.4 and
  // width 20.3 the right edge 30.7 becomes 31, giving width 21, and a control that starts at 30.7
  // also snaps to 31.
  const Rectf pixel(x, y, Round(rect.x + width) - x, Round(rect.y + height) - y);
  const Rectf& visible = gui.clip.GetVisibleRect();
  // Culls vertically only, and by the control's own rectangle: background overflow does not keep a
  // control alive that lies outside the visible part.
  if (pixel.y + pixel.height < visible.y || pixel.y > visible.y + visible.height) return;
  if (!s_Renderer) return;
  // Taking hover away here also takes away the pressed look, because SelectState accepts active
  // only together with hover.
  const int32_t chosen = SelectState(hover && gui.shared->hoverAllowed, active, on, focus, gui.enabled);
  DrawBackground(gui, pixel, chosen);
  DrawContent(gui, pixel, content, chosen);
}

void GUIStyleRecord::DrawBackground(GUIDisplayState& gui, const Rectf& pixel, int32_t chosen) {
  if (!s_Renderer) return;
  const Rectf& visible = gui.clip.GetVisibleRect();
  const GUIStyleStateRecord& state = states[chosen];

  // Background.
  gui.clip.SetClipRect(visible);
  if (StateCounts(chosen)) {
    // Overflow enlarges the background alone; the content is laid out from the unchanged
    // rectangle. Width 100 with overflow 2 left and 3 right draws 105 wide, starting 2 further
    // left.
    const GUIRectOffset& over = offsets[kOverflow];
    const Rectf background(pixel.x - float(over.left), pixel.y - float(over.top),
                           pixel.width + float(over.left + over.right), pixel.height + float(over.top + over.bottom));
    s_Renderer->DrawImage(background, state.background, Disabled(Tint(gui.color, gui.backgroundColor), gui.enabled),
                          offsets[kBorder]);
  }
}

void GUIStyleRecord::DrawContent(GUIDisplayState& gui, const Rectf& pixel, const GUIContentRecord& content,
                                 int32_t chosen) {
  if (!s_Renderer) return;
  const Rectf& visible = gui.clip.GetVisibleRect();
  const GUIStyleStateRecord& state = states[chosen];
  const ColorRGBAf imageColor = Disabled(Tint(gui.color, gui.contentColor), gui.enabled);
  const ColorRGBAf textColor = Disabled(Tint(Tint(state.textColor, gui.color), gui.contentColor), gui.enabled);
  GUITextRequest text;
  Vector2f textSize(0, 0);
  // The text has to be measured before the layout, since its size decides how far the image
  // shrinks. If measuring fails the text is dropped and the image is still drawn.
  const bool hasText = imagePosition != 2 && !content.text.empty() &&
                       MakeTextRequest(gui, pixel, content, textColor, text) && s_Renderer->GetTextSize(text, textSize);
  Vector2f imageSize(0, 0);
  ImageSize(content, imageSize);
  const Rectf padded = Padded(pixel);
  const GUIContentRects rects = CalcContentRects(padded, imageSize, textSize, imagePosition, alignment, contentOffset);
  bool ownClip = false;
  // A tighter clip is set only when the content is larger than the padded area. It moves with the
  // content offset and the clip offset, and stays within the visible rectangle.
  if (clipping != 0 && (rects.totalWidth > padded.width || rects.totalHeight > padded.height)) {
    const Rectf clip = Intersect(Rectf(padded.x + contentOffset.x + clipOffset.x,
                                       padded.y + contentOffset.y + clipOffset.y, padded.width, padded.height),
                                 visible);
    // Leaves before this method has changed the clip, so there is nothing to restore.
    if (clip.width <= 0.0f || clip.height <= 0.0f) return;
    gui.clip.SetClipRect(clip);
    ownClip = true;
  } else {
    gui.clip.SetClipRect(visible);
  }
  if (hasText && rects.text.width != 0.0f) s_Renderer->DrawText(text, rects.text);
  // Zero borders stretch the content image as a whole, unlike the background, which uses the
  // style's border offsets.
  if (rects.image.width != 0.0f) s_Renderer->DrawImage(rects.image, content.image, imageColor, GUIRectOffset{});
  // Puts the visible rectangle back so that later drawing is not cut to this control's padding.
  if (ownClip) gui.clip.SetClipRect(visible);
}

void GUIStyleRecord::DrawWithControlID(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content,
                                       int32_t id, bool on) {
  const int32_t hotControl = gui.shared->hotControl;
  const bool inRect = Inside(rect, gui.event->mousePosition);
  bool hover = false;
  // mouseUsed is set even while another control is hot, but hover is given only when this control
  // is hot or none is.
  if (inRect && gui.clip.IsMouseInside()) {
    gui.mouseUsed = 1;
    hover = hotControl == id || hotControl == 0;
  }
  const bool active = hotControl == id && inRect && gui.enabled;
  // Holding the keyboard is not enough for the focused look: the GUI must also be enabled and
  // showing focus.
  const bool focus = gui.keyboardControl == id && gui.enabled && gui.focusShown != 0;
  Draw(gui, rect, content, hover, active, on, focus);
  if (content.tooltip.empty()) return;
  // Being hot is enough, so a held control keeps its tooltip after the mouse leaves it. Each
  // assignment replaces the previous string, so the last matching control drawn wins.
  if (hotControl == id || hover) gui.mouseTooltip = std::make_unique<std::u16string>(content.tooltip);
  if (gui.keyboardControl == id) gui.keyTooltip = std::make_unique<std::u16string>(content.tooltip);
}

// --- measuring -----------------------------------------------------------------------------------

float GUIStyleRecord::GetLineHeight() const {
  return s_Renderer ? s_Renderer->GetLineHeight(font, std::min(fontSize, 500), fontStyle) : 0.0f;
}

Vector2f GUIStyleRecord::CalcSize(const GUIDisplayState& gui, const GUIContentRecord& content, Vector2f maximum) const {
  // With both sizes fixed nothing is measured, so this also works without a renderer.
  if (fixedWidth != 0.0f && fixedHeight != 0.0f) return Vector2f(fixedWidth, fixedHeight);
  Vector2f text(0, 0), image(0, 0);
  GUITextRequest request;
  const bool hasText = !content.text.empty() && imagePosition != 2;
  if (hasText && MakeTextRequest(gui, Rectf(0, 0, 0, 0), content, MeasureColor(gui), request))
    s_Renderer->GetTextSize(request, text);
  const bool hasImage = ImageSize(content, image);
  // The limits apply to the content before padding is added, so the returned size can exceed the
  // maximum by the padding. Only the image is shrunk to meet them; the text keeps its measured
  // size.
  const float mw = maximum.x, mh = maximum.y;
  float iw = image.x, ih = image.y;
  Vector2f size(0, 0);
  switch (imagePosition) {
    case 0: {
      if (iw > 0) {
        bool toWidth = false, toHeight = false;
        // Picks the axis that needs the stronger shrink. A 200 x 100 image with 40 wide text and a
        // maximum of 120 x 80: 120/200 = 0.6 is below 80/100 = 0.8, so the width decides and the
        // image becomes 80 x 40.
        if (mh > 0 && ih > mh) {
          toWidth = mw > 0 && text.x + iw > mw && mw / iw <= mh / ih;
          toHeight = !toWidth;
        } else {
          toWidth = mw > 0 && text.x + iw > mw;
        }
        if (toWidth) {
          const float w = mw - text.x;
          // The height is computed first because it needs the old width.
          ih = ih * w / iw;
          iw = w;
        } else if (toHeight) {
          iw = iw * mh / ih;
          ih = mh;
        }
      }
      size = Vector2f(text.x + iw, std::max(ih, text.y));
      break;
    }
    case 1: {
      if (ih > 0) {
        if (mh > 0 && text.y + ih > mh) {
          if (mw > 0 && iw > mw && mw / iw <= mh / ih) {
            ih = ih * mw / iw;
            iw = mw;
          } else {
            // The image gets the height the text leaves: 100 x 100 above 20 high text with a
            // maximum height of 80 and no width limit becomes 60 x 60.
            iw = iw * (mh - text.y) / ih;
            ih = mh - text.y;
          }
        } else if (mw > 0 && text.x > mw) {
          ih = ih * mw / iw;
          iw = mw;
        }
      }
      size = Vector2f(std::max(iw, text.x), text.y + ih);
      break;
    }
    case 2: size = image; break;
    case 3: size = text; break;
    default: break;
  }
  // Empty content still takes one line of height, so a control does not collapse when its text is
  // cleared. Image-only styles are exempt.
  if (imagePosition != 2 && !hasText && !hasImage) size.y = GetLineHeight();
  const GUIRectOffset& pad = offsets[kPadding];
  // A fixed size is final and gets no padding added.
  return Vector2f(fixedWidth != 0.0f ? fixedWidth : size.x + float(pad.left + pad.right),
                  fixedHeight != 0.0f ? fixedHeight : size.y + float(pad.top + pad.bottom));
}

float GUIStyleRecord::CalcHeight(const GUIDisplayState& gui, const GUIContentRecord& content, float width) const {
  if (fixedHeight != 0.0f) return fixedHeight;
  Vector2f image(0, 0), text(0, 0);
  ImageSize(content, image);
  GUITextRequest request;
  // The 1000 high rectangle matters when wrapped text sits beside an image: MakeTextRequest scales
  // the image by the height too, and a small height would shrink it and widen the wrap. For a 64 x
  // 64 image at width 200 without padding, the scale stays 1 and 136 is left.
  if (!content.text.empty() && MakeTextRequest(gui, Rectf(0, 0, width, 1000), content, MeasureColor(gui), request))
    s_Renderer->GetTextSize(request, text);
  float height = 0.0f;
  switch (imagePosition) {
    case 0: height = std::max(image.y, text.y); break;
    case 1: height = image.y + text.y; break;
    case 2: height = image.y; break;
    case 3: height = text.y; break;
    default: break;
  }
  return height + float(offsets[kPadding].top + offsets[kPadding].bottom);
}

bool GUIStyleRecord::CalcMinMaxWidth(const GUIDisplayState& gui, const GUIContentRecord& content, float& minWidth,
                                     float& maxWidth) const {
  if (fixedWidth != 0.0f) {
    minWidth = maxWidth = fixedWidth;
    return true;
  }
  if (!s_Renderer) return false;
  Vector2f text(0, 0);
  GUITextRequest request;
  if (!content.text.empty()) {
    // Fills the request directly instead of through MakeTextRequest, so wrapWidth stays 0 and
    // text.x is the natural, unwrapped width.
    FillTextRequest(gui, content, ColorRGBAf(1, 1, 1, 1), request);
    if (!s_Renderer->GetTextSize(request, text)) return false;
  }
  float maximum = text.x;
  // Wrapping text may be squeezed to 32 but is never asked to be wider than it is: natural width
  // 200 gives minimum 32 and maximum 200, while 20 gives 20 for both.
  float minimum = wordWrap ? std::min(text.x, 32.0f) : text.x;
  Vector2f image;
  if (imagePosition != 3 && ImageSize(content, image)) {
    switch (imagePosition) {
      case 2: minimum = maximum = image.x; break;
      case 1:
        minimum = std::max(minimum, image.x);
        maximum = std::max(maximum, image.x);
        break;
      case 0:
        minimum += image.x;
        maximum += image.x;
        break;
      default: break;
    }
  }
  const float pad = float(offsets[kPadding].left + offsets[kPadding].right);
  minWidth = minimum + pad;
  maxWidth = maximum + pad;
  return true;
}

// --- text cursors --------------------------------------------------------------------------------

namespace {

// Empty text has no cursor layout to ask about. As with MakeTextRequest, true means s_Renderer can
// be used.
bool CursorRequest(const GUIStyleRecord& style, const GUIDisplayState& gui, const Rectf& rect,
                   const GUIContentRecord& content, GUITextRequest& request) {
  return !content.text.empty() && style.MakeTextRequest(gui, rect, content, style.MeasureColor(gui), request);
}

Vector2f CursorOffset(const GUIStyleRecord& style) {
  return {style.contentOffset.x + style.clipOffset.x, style.contentOffset.y + style.clipOffset.y};
}

// The geometry text fields share: the visible rect's clip, C (padded, clipped when the style
// clips), the line height and positions less the clip offset.
struct TextFieldGeometry {
  TextFieldGeometry(const GUIStyleRecord& s, GUIDisplayState& g, const Rectf& r, const GUIContentRecord& c)
      : style(s), gui(g), rect(r), content(c) {
    // Construction narrows the clip and destruction restores it, so the object's scope must
    // enclose exactly the drawing that needs the text area.
    gui.clip.SetClipRect(gui.clip.GetVisibleRect());
    area = style.Padded(rect);
    if (style.clipping != 0) {
      area = Intersect(area, gui.clip.GetVisibleRect());
      const Vector2f o = CursorOffset(style);
      area.x += o.x;
      area.y += o.y;
      gui.clip.SetClipRect(area);
    }
    lineHeight = style.GetLineHeight();
  }
  ~TextFieldGeometry() {
    if (style.clipping != 0) gui.clip.SetClipRect(gui.clip.GetVisibleRect());
  }
  // DrawContent places text by the content offset alone, so the clip offset that
  // GetCursorPixelPosition adds is removed again to line up with the drawn glyphs.
  Vector2f At(int32_t index) const {
    const Vector2f p = GetCursorPixelPosition(style, gui, rect, content, index);
    return {p.x - style.clipOffset.x, p.y - style.clipOffset.y};
  }
  const GUIStyleRecord& style;
  GUIDisplayState& gui;
  Rectf rect;
  const GUIContentRecord& content;
  Rectf area;
  float lineHeight = 0.0f;
};

void DrawUnderline(const TextFieldGeometry& g, const ColorRGBAf& color, int32_t a, int32_t b) {
  // Needs an installed renderer; DrawWithTextSelection returns early without one.
  IGUIStyleRenderer& renderer = *GetGUIStyleRenderer();
  const Vector2f s = g.At(std::min(a, b)), e = g.At(std::max(a, b));
  // The line is 3% of the line height but at least 1, with its bottom at 95%. A line height of 20
  // gives thickness 1 at offset 18; 100 gives 3 at 92.
  const float thickness = std::max(0.03f * g.lineHeight, 1.0f);
  const float offset = 0.95f * g.lineHeight - thickness;
  float top = s.y, x = s.x;
  // Underlines whole lines until the one holding the end; the small tolerance keeps rounding
  // differences from adding a line. After the first line each starts at the area's left edge.
  while (top < e.y - 0.01f) {
    renderer.DrawRect(Rectf(x, top + offset, g.area.x + g.area.width - x + 1, thickness), color);
    top += std::ceil(g.lineHeight);
    x = g.area.x;
  }
  renderer.DrawRect(Rectf(x, top + offset, e.x - x + 1, thickness), color);
}

void DrawCursorOrSelection(const TextFieldGeometry& g, const GUITextSelection& selection, int32_t a, int32_t b) {
  IGUIStyleRenderer& renderer = *GetGUIStyleRenderer();
  const float L = g.lineHeight;
  if (a == b) {
    Vector2f p = g.At(a);
    // At the end of the text the cursor can land on or past the right edge; moving it back one
    // pixel keeps it in view.
    if (size_t(a) == g.content.text.size() && p.x >= g.rect.x + g.rect.width) p.x -= 1;
    renderer.DrawRect(Rectf(p.x, p.y, 1, L), Tint(selection.cursorColor, g.gui.color));
    return;
  }
  const ColorRGBAf color = Tint(selection.selectionColor, g.gui.color);
  const Vector2f s = g.At(std::min(a, b)), e = g.At(std::max(a, b));
  if (s.y == e.y) {
    renderer.DrawRect(Rectf(s.x, s.y, e.x - s.x + 1, L), color);
    return;
  }
  const Rectf& C = g.area;
  // A selection over several lines takes three rectangles: the first line to the right edge, a
  // block of full lines, and the start of the last line. With L = 20, s.y = 0 and e.y = 60 the
  // block starts at 20 and is 40 high; for adjacent lines its height is 0.
  renderer.DrawRect(Rectf(s.x, s.y, C.x + C.width - s.x, L), color);
  renderer.DrawRect(Rectf(C.x, s.y + L, C.width, e.y - s.y - L), color);
  // A selection ending at the very start of a line would otherwise leave a one pixel sliver there.
  if (e.x != C.x) renderer.DrawRect(Rectf(C.x, e.y, e.x - C.x + 1, L), color);
}

}  // namespace

Vector2f GetCursorPixelPosition(const GUIStyleRecord& style, const GUIDisplayState& gui, const Rectf& rect,
                                const GUIContentRecord& content, int32_t index) {
  GUITextRequest request;
  Vector2f p(0, 0);
  if (!CursorRequest(style, gui, rect, content, request) || !s_Renderer->GetCursorPosition(request, index, p))
    return {0, 0};
  const Vector2f o = CursorOffset(style);
  return {p.x + o.x, p.y + o.y};
}

// Inverse of GetCursorPixelPosition: the same offset is subtracted from the point before the
// query. Any failure gives index 0.
int32_t GetCursorStringIndex(const GUIStyleRecord& style, const GUIDisplayState& gui, const Rectf& rect,
                             const GUIContentRecord& content, const Vector2f& point) {
  GUITextRequest request;
  if (!CursorRequest(style, gui, rect, content, request)) return 0;
  const Vector2f o = CursorOffset(style);
  int32_t index = 0;
  return s_Renderer->GetCursorIndex(request, Vector2f(point.x - o.x, point.y - o.y), index) ? index : 0;
}

int32_t GetNumCharactersThatFit(const GUIStyleRecord& style, const GUIDisplayState& gui, const std::u16string& text,
                                float width) {
  if (!s_Renderer) return 0;
  GUIContentRecord content;
  content.text = text;
  GUITextRequest request;
  if (!style.MakeTextRequest(gui, Rectf(0, 0, 0, 0), content, style.MeasureColor(gui), request)) return 0;
  // Counts along a single line, so the wrap width that a wrapping style derived from the empty
  // rectangle is discarded.
  request.wrapWidth = 0.0f;
  return s_Renderer->GetCharacterCountThatFits(request, width - float(style.offsets[GUIStyleRecord::kPadding].left +
                                                                      style.offsets[GUIStyleRecord::kPadding].right));
}

void DrawWithTextSelection(GUIStyleRecord& style, GUIDisplayState& gui, const Rectf& rect,
                           const GUIContentRecord& content, const GUITextSelection& selection) {
  if (!s_Renderer) return;
  const float width = style.fixedWidth != 0.0f ? style.fixedWidth : rect.width;
  const float height = style.fixedHeight != 0.0f ? style.fixedHeight : rect.height;
  // Rounds position and size separately, unlike Draw, so the right edge may differ by a pixel from
  // what Draw gives for the same rectangle.
  const Rectf pixel(Round(rect.x), Round(rect.y), Round(width), Round(height));
  const int32_t chosen =
      style.SelectState(selection.hover, selection.active, selection.on, selection.keyboardFocus, gui.enabled);
  style.DrawBackground(gui, pixel, chosen);
  if (selection.keyboardFocus && gui.enabled) {
    // Lives only inside this block: its destructor restores the clip before the content is drawn.
    // Drawing the text last puts it on top of the selection.
    const TextFieldGeometry geometry(style, gui, pixel, content);
    int32_t cursorStart = selection.firstIndex;
    if (selection.composition) {
      const ColorRGBAf color = Tint(Tint(style.states[chosen].textColor, gui.color), gui.contentColor);
      DrawUnderline(geometry, color, selection.firstIndex, selection.lastIndex);
      // While composing, both ends become the last index, so DrawCursorOrSelection draws a plain
      // cursor there and the composed range is marked only by the underline.
      cursorStart = selection.lastIndex;
    }
    DrawCursorOrSelection(geometry, selection, cursorStart, selection.lastIndex);
  }
  style.DrawContent(gui, pixel, content, chosen);
}

void DrawStyleCursor(const GUIStyleRecord& style, GUIDisplayState& gui, const Rectf& rect,
                     const GUIContentRecord& content, int32_t index, const ColorRGBAf& color) {
  if (!s_Renderer || !gui.enabled) return;
  const Vector2f p = GetCursorPixelPosition(style, gui, rect, content, index);
  // Removes the clip offset for the same reason as TextFieldGeometry::At, since this path does not
  // use that type.
  s_Renderer->DrawRect(Rectf(p.x - style.clipOffset.x, p.y - style.clipOffset.y, 1, style.GetLineHeight()),
                       Tint(color, gui.color));
}
