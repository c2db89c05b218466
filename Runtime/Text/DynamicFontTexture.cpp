/*
 * Renders glyphs of dynamic fonts on demand into one alpha texture per font and records where each
 * landed. A request walks the text with its format tags, renders and packs each character not yet
 * present, and uploads its pixels. The packing state lives in the Font: square blocks filled one
 * after another, each with a set of free corners and a list of placed rectangles. When no block
 * has room, the request collects the characters still needed, empties the texture, perhaps
 * doubling one side, and starts over. A rebuild makes earlier texture coordinates stale, so text
 * is refreshed afterwards and scripts are told.
 */
#include "Runtime/Text/DynamicFontTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace TextRenderingPrivate {
namespace {

// Depth of text refreshes running inside one another; scripts are notified only when it returns to
// 0.
int32_t s_FontRebuildNesting = 0;
void (*s_TextMeshRefresh)() = nullptr;

constexpr uint32_t kMaxDynamicFontTexture = 4096;

// The bytes must be tightly packed rows of one byte per pixel, since width * height is passed as
// the byte count. Without a texture or device the upload is skipped silently.
void UploadRegion(Font& font, const uint8_t* bytes, int32_t x, int32_t y, int32_t width, int32_t height) {
  Texture2D* texture = font.GetWritableTexture();
  GfxDevice* device = GetMainGfxDevice();
  if (!texture || !device) return;
  const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? texture->GetColorSpace() : 0;
  device->UploadTextureRegion2D(texture->GetTextureId(), bytes, width * height, 0, x, y, width, height,
                                kTexFormatAlpha8, colorSpace);
}

// Longest allowed side: a device maximum of 2048 gives 2048, one of 16384 gives 4096, and a
// maximum of 0 or less counts as unreported and gives 4096.
uint32_t TextureSizeLimit() {
  const int32_t deviceMax = GetGpuCapabilities().maxTextureSize;
  return deviceMax > 0 ? std::min(uint32_t(deviceMax), kMaxDynamicFontTexture) : kMaxDynamicFontTexture;
}

/// One character of a request: its code, and its own size and style when it was collected
/// from the tables (-1: from the format stack).
struct RequestedCharacter {
  uint32_t c;
  // Decides for style too: when negative, both are taken from the format stack.
  int32_t size;
  int32_t style;
};

}  // namespace

// Copies the highest set bit of v - 1 into every lower bit, then adds 1: 100 becomes 99, 127, 128,
// while 64 stays 64 because of the initial subtraction. Zero wraps around and comes back as 0,
// which callers rely on when no size is known.
uint32_t NextPowerOfTwo(uint32_t v) {
  v -= 1;
  v |= v >> 16;
  v |= v >> 8;
  v |= v >> 4;
  v |= v >> 2;
  v |= v >> 1;
  return v + 1;
}

// Begins an empty block whose only free corner is its origin. Corners and rectangles are relative
// to the block, and the block index is left to the caller. The cursor is set last because clearing
// the set invalidates it.
void ResetPacker(Font& font) {
  font.m_FreeCorners.clear();
  font.m_FreeCorners.insert(PackCorner{0, 0});
  font.m_PlacedRects.clear();
  font.m_FreeCornerCursor = font.m_FreeCorners.begin();
}

// Rectangles are half open, so ones that merely touch do not collide. The block bounds are tested
// first in 64 bits, which keeps huge sizes from wrapping and reaching the 32-bit sums in the loop.
bool IsRectFree(const Font& font, const RectInt& r) {
  if (r.x < 0 || r.y < 0) return false;
  const int64_t block = font.m_PackBlockSize;
  if (int64_t(r.x) + r.width > block || int64_t(r.y) + r.height > block) return false;
  for (const RectInt& p : font.m_PlacedRects)
    if (p.x < r.x + r.width && r.x < p.x + p.width && p.y < r.y + r.height && r.y < p.y + p.height) return false;
  return true;
}

// Tries the free corners from the cursor onward, then from the first corner, then moves to the
// next block. The result is relative to the block in m_PackBlockIndex, so the caller must add that
// block's origin. Blocks left behind are not searched again until the texture is reset.
bool PlaceRectangle(Font& font, int32_t w, int32_t h, RectInt& out) {
  // A rectangle larger than a block fits no block, not even an empty one: end where walking
  // every block would (the cursor at the first corner, the last block begun afresh) without
  // the walk, which spacing or padding read from a file can make millions of blocks long.
  const int64_t block = font.m_PackBlockSize;
  if (int64_t(w) > block || int64_t(h) > block) {
    font.m_FreeCornerCursor = font.m_FreeCorners.begin();
    const uint32_t blocks =
        block == 0 ? 0u : (font.m_TexHeight / font.m_PackBlockSize) * (font.m_TexWidth / font.m_PackBlockSize);
    // When the last block is already current, its corners and rectangles are kept.
    if (font.m_PackBlockIndex + 1 < blocks) {
      font.m_PackBlockIndex = blocks - 1;
      ResetPacker(font);
    }
    return false;
  }

  RectInt placed;
  bool found = false;
  while (!found) {
    // Only a pass begun at the first corner proves the block full. A failed pass begun further on,
    // or with the cursor at the end, is repeated from the start before the block is abandoned.
    const bool fromFirst = font.m_FreeCornerCursor == font.m_FreeCorners.begin();
    for (auto it = font.m_FreeCornerCursor; it != font.m_FreeCorners.end(); ++it) {
      const RectInt candidate{it->x, it->y, w, h};
      if (IsRectFree(font, candidate)) {
        placed = candidate;
        font.m_FreeCornerCursor = it;
        found = true;
        break;
      }
    }
    if (found) break;
    if (!fromFirst) {
      font.m_FreeCornerCursor = font.m_FreeCorners.begin();
      continue;
    }
    // Blocks in the whole texture: 512 by 256 pixels with blocks of 256 gives 1 * 2 = 2.
    const uint32_t blocks = (font.m_TexHeight / font.m_PackBlockSize) * (font.m_TexWidth / font.m_PackBlockSize);
    if (font.m_PackBlockIndex + 1 >= blocks) return false;
    ++font.m_PackBlockIndex;
    ResetPacker(font);
  }

  // Slide left, then up, never onto column or row 0. A pixel-by-pixel slide from a free spot
  // stops against the nearest placed rectangle beside it (those past its far side never meet
  // it; two rectangles of extent 1 and 0 never overlap), so each slide is one pass.
  RectInt r = placed;
  // With r.x at 40 and a neighbour in the same rows ending at 25, the rectangle moves to 25; with
  // no neighbour it stops at 1.
  if (r.x >= 1) {
    int32_t stop = 1;
    for (const RectInt& p : font.m_PlacedRects)
      if (p.y < r.y + r.height && r.y < p.y + p.height && p.x + p.width <= r.x && p.width + r.width >= 2)
        stop = std::max(stop, p.x + p.width);
    r.x = stop;
  }
  // Uses the x already slid to, so the neighbours above are those of the new column; the two
  // slides cannot be swapped without changing the layout.
  if (r.y >= 1) {
    int32_t stop = 1;
    for (const RectInt& p : font.m_PlacedRects)
      if (p.x < r.x + r.width && r.x < p.x + p.width && p.y + p.height <= r.y && p.height + r.height >= 2)
        stop = std::max(stop, p.y + p.height);
    r.y = stop;
  }

  // The cursor moves to the successor of the used corner; the new corners join the set.
  font.m_PlacedRects.push_back(r);
  // The successor is taken before the erase, which invalidates the used corner's iterator.
  auto used = font.m_FreeCornerCursor;
  font.m_FreeCornerCursor = std::next(used);
  font.m_FreeCorners.erase(used);
  // Corners come from the final position, not the one searched: a 20 by 30 rectangle at (0, 0)
  // adds (20, 0) and (0, 30).
  font.m_FreeCorners.insert(PackCorner{r.x + w, r.y});
  font.m_FreeCorners.insert(PackCorner{r.x, r.y + h});
  out = r;
  return true;
}

// Returns false only when no place is left; nothing has been uploaded or recorded by then, so the
// caller can reset the texture and ask again. A glyph without pixels is still placed and recorded.
bool AddCharacterToTexture(Font& font, uint32_t c, int32_t size, int32_t style, float scale) {
  RenderedGlyph glyph;
  const uint8_t* bitmap = RenderGlyph(font, c, size, scale, style | int32_t(font.m_DefaultStyle), glyph);
  uint32_t width = glyph.width, rows = glyph.rows, pitch = glyph.pitch;
  // A glyph that has a size but no bitmap loses its advance as well; one that is simply empty,
  // such as a space, keeps it.
  if (!bitmap && width * rows != 0) width = rows = 0, glyph.advance = 0.0f;
  if (!bitmap) width = rows = 0;

  // Tall orientation: a wide glyph is stored transposed. Its pixels are arranged only once it
  // has a place, so a glyph too large for any block costs no copy of its bitmap.
  const uint32_t sourceWidth = width, sourceRows = rows;
  const bool flipped = bitmap && width > rows;
  if (flipped) std::swap(width, rows);

  // Spacing and padding come from the file unchecked: sums are taken in 64 bits, and a size
  // beyond 32 bits is held at the 32-bit limit (so fits no block).
  const int64_t p = font.m_CharacterPadding;
  // Widens the quad by the padding to match the padded texture area. The signs enlarge a quad of
  // negative height: y 10 and height -12 with padding 1 become 11 and -14.
  Rectf vert = glyph.vert;
  vert.x -= float(p);
  vert.y += float(p);
  vert.width += float(2 * p);
  vert.height -= float(2 * p);

  // A bitmap larger than a block would spill out of it whatever a negative spacing or padding
  // makes of its rectangle: it fits nowhere.
  auto to32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // For example, a 300 pixel bitmap with padding -30 would ask for 240 and seem to fit a block of
  // 256. INT32_MAX sends it to the early refusal in PlaceRectangle instead.
  const bool spills = int64_t(width) > int64_t(font.m_PackBlockSize) || int64_t(rows) > int64_t(font.m_PackBlockSize);
  const int32_t w = spills ? INT32_MAX : to32(int64_t(width) + font.m_CharacterSpacing + 2 * p);
  const int32_t h = spills ? INT32_MAX : to32(int64_t(rows) + font.m_CharacterSpacing + 2 * p);
  RectInt r;
  if (!PlaceRectangle(font, w, h, r)) return false;

  dynamic_array<uint8_t> buffer(kMemTempAlloc);
  const uint8_t* pixels = bitmap;
  if (flipped) {
    // Swaps the axes and reverses both: in a source 3 wide and 2 high, pixel (0, 0) goes to row 2,
    // column 1, index 5. Rows are now sourceRows long, which is the swapped width.
    buffer.resize_uninitialized(size_t(sourceWidth) * sourceRows);
    for (uint32_t i = 0; i < sourceWidth; ++i)
      for (uint32_t j = 0; j < sourceRows; ++j)
        buffer[size_t(sourceWidth - 1 - i) * sourceRows + (sourceRows - 1 - j)] = bitmap[size_t(j) * pitch + i];
    pitch = width;
    pixels = buffer.data();
  } else if (bitmap && width < pitch) {
    // Drops the unused bytes at the end of each bitmap row, because the upload takes rows without
    // gaps.
    buffer.resize_uninitialized(size_t(width) * rows);
    for (uint32_t j = 0; j < rows; ++j) std::memcpy(&buffer[size_t(j) * width], bitmap + size_t(j) * pitch, width);
    pitch = width;
    pixels = buffer.data();
  }

  // Blocks are numbered along a row, then row by row: in a texture 512 wide with blocks of 256,
  // index 3 gives t = 768, hence x 256 and y 256.
  const uint32_t t = font.m_PackBlockIndex * font.m_PackBlockSize;
  const int64_t X = int64_t(r.x) + int64_t(t % font.m_TexWidth);
  const int64_t Y = int64_t(r.y) + int64_t(font.m_PackBlockSize) * int64_t(t / font.m_TexWidth);
  // Pixels a negative padding or spacing would push off the texture are not uploaded.
  if (pixels && X + p >= 0 && Y + p >= 0 && X + p + pitch <= int64_t(font.m_TexWidth) &&
      Y + p + rows <= int64_t(font.m_TexHeight))
    UploadRegion(font, pixels, int32_t(X + p), int32_t(Y + p), int32_t(pitch), int32_t(rows));

  const float texWidth = float(font.m_TexWidth), texHeight = float(font.m_TexHeight);
  // Starts at the far edge in y and runs back with a negative height, like the quad. Padding is
  // included but spacing is not, so spacing stays an unused gap between neighbours.
  const Rectf uv(float(X) / texWidth, float(Y + int64_t(rows) + 2 * p) / texHeight,
                 float(int64_t(width) + 2 * p) / texWidth, -(float(int64_t(rows) + 2 * p) / texHeight));
  // The texture area has the stored shape and the quad the upright one; the flipped flag tells
  // readers of the entry that they differ.
  font.AddCharacterInfo(c, uv, vert, glyph.advance, size, style, flipped);
  return true;
}

// Doubles the shorter side, or the height when equal: 256 by 256 becomes 256 by 512, then 512 by
// 512. Only the numbers change here; ResetCachedTexture must follow to check the limit and resize
// the real texture.
void GrowTexture(Font& font, uint32_t largestSize) {
  if (font.m_TexWidth < font.m_TexHeight)
    font.m_TexWidth *= 2;
  else
    font.m_TexHeight *= 2;
  // A largest size of 50 asks for blocks of 256 (200 rounded up). A largest of 0 asks for 0, so
  // the former block size stands, capped by the width.
  font.m_PackBlockSize = std::min(font.m_TexWidth, std::max(font.m_PackBlockSize, NextPowerOfTwo(4u * largestSize)));
}

// Forgets every character, blanks the texture and restarts packing at block 0. The records are
// cleared before the checks, so they are gone even when this returns false. Fonts that are not
// dynamic succeed untouched.
bool ResetCachedTexture(Font& font) {
  if (!font.IsDynamic()) return true;
  font.m_CharacterRects.clear();
  font.RebuildCharacterTables();
  const uint32_t limit = TextureSizeLimit();
  if (font.m_TexWidth > limit || font.m_TexHeight > limit) {
    ErrorString(
        FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a "
                     "single texture (max size %i). Try using less text or a smaller font size.",
                     font.GetName(), int(limit)));
    // Brings the size back to the limit so that a later request passes this check instead of
    // failing forever.
    font.m_TexWidth = font.m_TexHeight = limit;
    return false;
  }
  Texture2D* texture = font.GetWritableTexture();
  if (!texture) return false;
  // As a script's apply that makes the texture no longer readable.
  texture->MarkChangedByScript();
  GfxDevice* device = GetMainGfxDevice();
  const int32_t renderer = device ? int32_t(device->GetRenderer()) : 0;
  // The listed renderers get new storage on each reset; others keep theirs while it is uploaded
  // and the size matches.
  const bool recreate = texture->GetDataWidth() != int32_t(font.m_TexWidth) ||
                        texture->GetDataHeight() != int32_t(font.m_TexHeight) || !texture->IsUploaded() ||
                        renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 ||
                        renderer == kRendererOpenGLCore || renderer == kRendererMetal;
  if (recreate) {
    if (!texture->InitTexture(int32_t(font.m_TexWidth), int32_t(font.m_TexHeight), kTexFormatAlpha8, 0, 1, -1, 0))
      return false;
    texture->ApplyFromScript(false, false);
  }
  {
    // Reused storage still holds the old glyphs, which would show through in the gaps and padding
    // that glyph uploads do not cover.
    dynamic_array<uint8_t> zeros(kMemTempAlloc);
    zeros.resize_uninitialized(size_t(font.m_TexWidth) * font.m_TexHeight);
    std::memset(zeros.data(), 0, zeros.size());
    UploadRegion(font, zeros.data(), 0, 0, int32_t(font.m_TexWidth), int32_t(font.m_TexHeight));
  }
  ResetPacker(font);
  font.m_PackBlockIndex = 0;
  const uint32_t fontSize = font.m_FontSize > 0 ? uint32_t(font.m_FontSize) : 0u;
  // A font size of 20 asks for blocks of 256 (160 rounded up). Blocks enlarged by earlier growth
  // stay enlarged unless the width is smaller.
  font.m_PackBlockSize = std::min(font.m_TexWidth, std::max(font.m_PackBlockSize, NextPowerOfTwo(8u * fontSize)));
  return true;
}

// Returns true once a whole pass finds or adds every character, false when the texture cannot be
// reset. Tags must be sorted by start, as they are consumed in one forward walk.
bool RequestCharactersInTexture(Font& font, const uint16_t* text, int32_t count, int32_t size, int32_t style,
                                const RichTextTag* tags, size_t tagCount, float scale) {
  if (!font.IsDynamic()) return true;
  if (!PPtr<Object>(font.m_Texture.GetInstanceID()).Dereference() && !ResetCachedTexture(font)) return false;

  dynamic_array<RequestedCharacter> replaced(kMemFont);
  bool usingReplaced = false, rebuilt = false;
  uint32_t largest = 0;
  TextFormatStack stack(kMemTempAlloc);
  while (true) {
    // Each pass starts from the base format again, because the previous one may have stopped in
    // the middle of the text.
    InitTextFormatStack(stack, style, kOpaqueWhite32, size);
    const int32_t total = usingReplaced ? int32_t(replaced.size()) : count;
    size_t tagIndex = 0;
    bool failed = false;
    for (int32_t e = 0; e < total; ++e) {
      // Markup characters are not requested; their formats apply from here on.
      if (!usingReplaced) {
        // With a tag at 1 of length 3, index 1 jumps to 4. The loop then checks for a tag starting
        // right there, so adjacent tags all apply before a character is read.
        while (tagIndex < tagCount && tags[tagIndex].start <= e) {
          ApplyTextFormat(stack, tags[tagIndex]);
          e += tags[tagIndex].length;
          ++tagIndex;
        }
        if (e >= total) break;
      }
      uint32_t c;
      int32_t charSize, charStyle;
      if (usingReplaced && replaced[e].size >= 0) {
        c = replaced[e].c;
        charSize = replaced[e].size;
        charStyle = replaced[e].style;
      } else {
        c = usingReplaced ? replaced[e].c : text[e];
        charSize = stack.back().size;
        charStyle = stack.back().style;
      }
      // The font's own size is recorded as 0, so asking for it explicitly and asking for the
      // default share one entry.
      if (charSize == font.m_FontSize) charSize = 0;
      if (charSize > Font::kMaxFontSize) charSize = Font::kMaxFontSize;
      // Measured before present characters are skipped, so growth accounts for them too;
      // default-size characters arrive as 0 and do not count.
      if (charSize > 0 && uint32_t(charSize) > largest) largest = uint32_t(charSize);
      if (c < 32) continue;
      if (font.HasCharacterInTexture(c, charSize, charStyle)) continue;
      if (AddCharacterToTexture(font, c, charSize, charStyle, scale)) continue;
      // Full: rebuild with the characters used this frame.
      if (!rebuilt) {
        // Collects the whole text, not just the rest, because the reset also discards what was
        // already added. This must happen before the reset, which clears the tables read below.
        // Duplicates do no harm: the next pass finds them present.
        replaced.clear();
        TextFormatStack formats(kMemTempAlloc);
        InitTextFormatStack(formats, style, kOpaqueWhite32, size);
        size_t t = 0;
        for (int32_t i = 0; i < count; ++i) {
          while (t < tagCount && tags[t].start <= i) {
            ApplyTextFormat(formats, tags[t]);
            i += tags[t].length;
            ++t;
          }
          if (i >= count) break;
          replaced.push_back(RequestedCharacter{text[i], formats.back().size, formats.back().style});
        }
        // Characters other text used this frame are kept so that it need not render them again;
        // older ones are dropped to make room.
        const int32_t frame = GetFrameTimeSource().GetFrameCount();
        for (const CharacterInfo& info : font.m_CharacterTable)
          if (info.index != 0xFFFFFFFFu && info.lastUsedFrame == frame)
            replaced.push_back(
                RequestedCharacter{info.index + uint32_t(font.m_AsciiStartOffset), info.size, info.style});
        for (const CharacterInfo& info : font.m_ExtendedCharacters)
          if (info.lastUsedFrame == frame)
            replaced.push_back(
                RequestedCharacter{info.index + uint32_t(font.m_AsciiStartOffset), info.size, info.style});
        // Grows at once only if dropping old characters would free little: 85 needed against 100
        // held grows, 60 against 100 repacks at the same size.
        if (double(replaced.size()) > 0.8 * double(font.m_CharacterRects.size())) GrowTexture(font, largest);
      } else {
        // The reduced list did not fit either, so each further failure doubles a side until
        // everything fits or the limit ends the request.
        GrowTexture(font, largest);
      }
      rebuilt = true;
      usingReplaced = true;
      if (!ResetCachedTexture(font)) return false;
      failed = true;
      break;
    }
    if (!failed) break;
  }
  if (rebuilt) {
    replaced.clear();
    // Refreshing text can request characters and rebuild again; such inner rebuilds see a depth
    // above 0 and leave the notification to the outermost.
    ++s_FontRebuildNesting;
    RefreshTextAfterFontRebuild();
    --s_FontRebuildNesting;
    if (s_FontRebuildNesting == 0) NotifyFontTextureRebuilt(font);
  }
  return true;
}

// Cached text goes first, so that meshes laid out next do not take coordinates from before the
// rebuild.
void RefreshTextAfterFontRebuild() {
  TextCache::Clear();
  TextMesh::ApplyToAllTextMeshes();
  if (s_TextMeshRefresh) s_TextMeshRefresh();
}

void SetTextMeshRefreshFunction(void (*refresh)()) { s_TextMeshRefresh = refresh; }

// Does nothing when the font has no script object or the class is not found. A script exception is
// received in a local and not passed on.
void NotifyFontTextureRebuilt(Font& font) {
  ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&font);
  if (!wrapper) return;
  ScriptingClassPtr klass = FindScriptingClass("VeltoEngine.dll", "VeltoEngine", "Font");
  if (!klass) return;
  ScriptingInvocation invocation;
  invocation.InitByClass(klass, "InvokeTextureRebuilt_Internal");
  invocation.arguments.AddObject(wrapper);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

// Resets all fonts before a single refresh, rather than refreshing once per font. Characters
// return as text requests them, and a font whose reset fails does not stop the others.
void RebuildAllDynamicFontTextures() {
  dynamic_array<Object*> fonts(kMemTempAlloc);
  FindObjectsOfClass(Font::kClassID, fonts, false);
  for (Object* object : fonts) ResetCachedTexture(*static_cast<Font*>(object));
  RefreshTextAfterFontRebuild();
}

}  // namespace TextRenderingPrivate
