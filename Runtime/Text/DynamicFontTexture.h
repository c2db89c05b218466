#pragma once
// A dynamic font's texture: requested characters are rasterised (FontFaces.h) and packed into
// square blocks that tile the texture row by row, each glyph uploaded as one sub-rectangle right
// after placement. When nothing fits, the texture is rebuilt with the characters used this frame,
// growing first when they are many (up to 4096); a rebuild refreshes cached text and tells scripts
// once per outermost rebuild ("InvokeTextureRebuilt_Internal"). Main thread only.

#include <cstddef>
#include <cstdint>

#include "Runtime/Text/Font.h"

namespace TextRenderingPrivate {

struct RichTextTag;

/// Smallest power of two not below v (0 for 0).
uint32_t NextPowerOfTwo(uint32_t v);

/// Makes the characters of the text present at their sizes and styles (markup tags skipped,
/// their formats applied). False when rebuilding the texture failed.
bool RequestCharactersInTexture(Font& font, const uint16_t* text, int32_t count, int32_t size, int32_t style,
                                const RichTextTag* tags, size_t tagCount, float scale);
/// Finds room for a w x h rectangle in the current block or the next ones, slides it left and
/// up, and records it (block-local position out); false when no block has room.
bool PlaceRectangle(Font& font, int32_t w, int32_t h, RectInt& out);
/// Rasterises and places one character; false when the texture is full.
bool AddCharacterToTexture(Font& font, uint32_t c, int32_t size, int32_t style, float scale);
/// Forgets every glyph and clears the texture (re-made when its size changed).
bool ResetCachedTexture(Font& font);
/// Doubles one side and widens the pack block for the largest size requested.
void GrowTexture(Font& font, uint32_t largestSize);
void ResetPacker(Font& font);
bool IsRectFree(const Font& font, const RectInt& r);

/// Every live font's texture is reset, then cached text is refreshed (the device was re-created).
void RebuildAllDynamicFontTextures();
/// Clears the text cache and rebuilds every live text mesh.
void RefreshTextAfterFontRebuild();
/// A further step run after the text meshes' rebuild in each refresh (none: nothing).
void SetTextMeshRefreshFunction(void (*refresh)());
/// Calls the managed "VeltoEngine.Font::InvokeTextureRebuilt_Internal" with the font's wrapper.
void NotifyFontTextureRebuilt(Font& font);

}  // namespace TextRenderingPrivate
