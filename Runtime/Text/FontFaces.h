#pragma once
// Dynamic fonts' FreeType faces: finding the face that draws a character in a style (the font's own
// embedded face, faces other fonts hold, installed system fonts, the fallback names), rasterising
// one glyph into an 8-bit coverage bitmap with its metrics, and a dynamic font's ascent and line
// spacing. System font files are enumerated once and remembered in a process-wide map, misses
// included; a family named with " Bold" or " Italic" derives the style; the fallback names come
// from FallbackFontNames.h and the built-in "Arial.ttf" is the last resort. Glyphs get synthetic
// bold and italic through the face transform (rendering modes 0-3). Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Text/Font.h"

namespace TextRenderingPrivate {

/// A face within a font file; an empty path records that a family and style is not available.
struct FontFileRef {
  std::string path;
  int32_t faceIndex = 0;
};

/// Closes every face of a cache and empties it.
void CloseFaces(FaceCache& cache);

FontFace FindCachedFace(FaceCache& cache, const FontRef& ref, const FontPPtrList& fallbacks);
FontFace LoadSystemFace(FaceCache& cache, const FontRef& ref);
/// Adds a folder's font files to the platform's fonts; families recorded as missing are asked
/// of the platform again. False when the folder cannot be added.
bool AddFontFolder(const char* folder);
/// Registers every scalable named face of a file in the system font map.
void RegisterFontFile(const std::string& path);
FontFace GetFaceForCharacter(FaceCache& cache, const FontRef& ref, const FontPPtrList& fallbacks, uint32_t c);
FontFace FindFaceForCharacter(FaceCache& cache, const FontNameList& names, const FontPPtrList& fallbacks, int32_t style,
                              uint32_t c);

/// The rasterised glyph: the bitmap (null when empty or not renderable) and its metrics.
struct RenderedGlyph {
  const uint8_t* bitmap = nullptr;
  uint32_t width = 0, rows = 0, pitch = 0;
  Rectf vert;
  float advance = 0.0f;
};
/// Size 0 is the font's own size. The bitmap stays valid until the next call.
const uint8_t* RenderGlyph(Font& font, uint32_t c, int32_t size, float scale, int32_t style, RenderedGlyph& out);

/// Opens the font's embedded face and computes its metrics when unknown.
void SetupDynamicFont(Font& font);
bool ComputeFontMetrics(FaceCache& cache, const FontNameList& names, int32_t size, const FontPPtrList& fallbacks,
                        float& ascent, float& lineSpacing);
/// FreeType load flags of a rendering mode (0-3).
int32_t GetLoadFlags(int32_t renderingMode);

/// The system font map's entry of a family and style, or null (tests).
const FontFileRef* FindSystemFontMapEntry(const FontRef& ref);
/// Frees the system font map, the scanned-file set and the converted glyph bitmap.
void CleanupFontFaceResources();

}  // namespace TextRenderingPrivate
