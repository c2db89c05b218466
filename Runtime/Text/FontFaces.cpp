/*
 * Turns a character, style and size into an 8-bit glyph bitmap by first choosing a FreeType face
 * and then rendering with it. RenderGlyph asks FindFaceForCharacter, which goes through
 * GetFaceForCharacter and FindCachedFace down to LoadSystemFace; that last step opens a font file
 * and stores the face in the caller's cache. SetupDynamicFont seeds the same cache with the
 * embedded face, so it is found before system fonts are asked. Process-wide state is the map of
 * known fonts, the set of scanned files and one conversion buffer, which CleanupFontFaceResources
 * frees. Faces belong to the caches and are closed by CloseFaces.
 */
#include "Runtime/Text/FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Text/FallbackFontNames.h"
#include "Runtime/Text/SystemFonts.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace TextRenderingPrivate {
namespace {

using SystemFontMap =
    std::map<FontRef, FontFileRef, std::less<FontRef>, StlAllocator<std::pair<const FontRef, FontFileRef>, kMemFont>>;
using ScannedFontFiles = std::set<std::string, std::less<std::string>, StlAllocator<std::string, kMemFont>>;

// Null until the first LoadSystemFace. A key that is present with an empty path is a remembered
// miss, while an absent key means the platform has not been asked yet.
SystemFontMap* s_SystemFontMap = nullptr;
ScannedFontFiles* s_ScannedFontFiles = nullptr;
// Reused by every converted glyph, so a bitmap pointer into it is overwritten by the next
// conversion.
FT_Bitmap s_ConvertedGlyphBitmap;
bool s_ConvertedGlyphBitmapInitialized = false;

int32_t FaceStyle(FT_Face face) {
  int32_t style = 0;
  if (face->style_flags & FT_STYLE_FLAG_BOLD) style |= kStyleBold;
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) style |= kStyleItalic;
  return style;
}

/// Marks a family and style as not available (its entry gets an empty path).
void RecordMissing(const FontRef& ref) { (*s_SystemFontMap)[ref] = FontFileRef(); }

FontFace OpenFaceFromFile(const FontFileRef& file) {
  FT_Library library = GetFreeTypeLibrary();
  if (!library) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.faceIndex, &face) != 0) return nullptr;
  return face;
}

// Erases the first occurrence wherever it stands, not just at the end: "Foo Bold Condensed"
// becomes "Foo Condensed".
bool RemoveFirst(std::string& name, const char* suffix, size_t minimumLength) {
  if (name.size() < minimumLength) return false;
  const size_t at = name.find(suffix);
  if (at == std::string::npos) return false;
  name.erase(at, std::strlen(suffix));
  return true;
}

}  // namespace

// Null entries are faces that failed to open. Each remaining entry must hold its own FT_Face,
// since one shared by two keys would be released twice.
void CloseFaces(FaceCache& cache) {
  for (auto& entry : cache)
    if (entry.second) FT_Done_Face(entry.second);
  cache.clear();
}

// A non-null result may still be a recorded miss, so the caller has to look at the path. The
// pointer lasts until that entry is erased or the map is freed.
const FontFileRef* FindSystemFontMapEntry(const FontRef& ref) {
  if (!s_SystemFontMap) return nullptr;
  auto it = s_SystemFontMap->find(ref);
  return it == s_SystemFontMap->end() ? nullptr : &it->second;
}

void RegisterFontFile(const std::string& path) {
  FT_Library library = GetFreeTypeLibrary();
  if (!library || !s_SystemFontMap) return;
  // The real count is known only once a face is open, so the loop starts at one and widens: a
  // collection of four opens face 0, sets the count to 4 and goes on to 1, 2 and 3. If face 0
  // fails, the loop ends there.
  FT_Long faceCount = 1;
  for (FT_Long i = 0; i < faceCount; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), i, &face) != 0) continue;
    faceCount = face->num_faces;
    if (face->family_name && FT_IS_SCALABLE(face)) {
      FontFileRef file{path, int32_t(i)};
      s_SystemFontMap->emplace(FontRef(face->family_name, FaceStyle(face)), file);  // the first face wins
    }
    FT_Done_Face(face);
  }
}

bool AddFontFolder(const char* folder) {
  if (!CoreText::RegisterFontsInFolder(folder)) return false;
  if (s_SystemFontMap) {
    // Drops only the misses. LoadSystemFace answers a recorded miss without asking the platform,
    // and it returns before writing to the face cache, so erasing the entry is enough for the next
    // lookup to ask again.
    for (auto it = s_SystemFontMap->begin(); it != s_SystemFontMap->end();)
      it = it->second.path.empty() ? s_SystemFontMap->erase(it) : std::next(it);
  }
  return true;
}

// Resolves a family and style through the map, or through the platform on first request, and opens
// the file. Whatever the platform answers is written to the map, so a repeated request does not
// query it again.
FontFace LoadSystemFace(FaceCache& cache, const FontRef& ref) {
  if (!s_SystemFontMap) s_SystemFontMap = NewWithLabel<SystemFontMap>(kMemFont);
  if (!s_ScannedFontFiles) s_ScannedFontFiles = NewWithLabel<ScannedFontFiles>(kMemFont);
  FontFileRef file;
  auto known = s_SystemFontMap->find(ref);
  if (known != s_SystemFontMap->end()) {
    file = known->second;
  } else {
    const SystemFontDescription found = GetSystemFontQueries().findSystemFont(ref.family, (ref.style & kStyleBold) != 0,
                                                                              (ref.style & kStyleItalic) != 0);
    if (found.path.empty()) {
      RecordMissing(ref);
      return nullptr;
    }
    // The platform may substitute another family. In that case the requested name becomes an alias
    // of the face that was found.
    const bool sameFamily = found.familyName == ref.family;
    bool alias = !sameFamily;
    // Registering a file enters all its usable faces, so a path in this set has nothing more to
    // add and is not opened again for scanning.
    if (s_ScannedFontFiles->find(found.path) == s_ScannedFontFiles->end()) {
      RegisterFontFile(found.path);
      s_ScannedFontFiles->insert(found.path);
      if (sameFamily) {
        auto entry = s_SystemFontMap->find(ref);
        if (entry != s_SystemFontMap->end())
          file = entry->second;
        else
          RecordMissing(ref);
      }
    } else if (sameFamily) {
      RecordMissing(ref);  // the file has no face of that style
    }
    if (alias) {
      // Example: "Foo" regular is asked for and the platform answers "Bar" bold. The key is then
      // ("Bar", bold), and its file reference is copied to ("Foo", regular), so the next request
      // for "Foo" hits the map directly.
      const FontRef key2(found.familyName, (found.bold ? kStyleBold : 0) | (found.italic ? kStyleItalic : 0));
      auto entry = s_SystemFontMap->find(key2);
      if (entry != s_SystemFontMap->end()) {
        file = entry->second;
        (*s_SystemFontMap)[ref] = file;
      } else {
        RecordMissing(key2);
        RecordMissing(ref);
      }
    }
  }
  // Reached with an empty path for a miss recorded earlier as well as for one found just now.
  if (file.path.empty()) return nullptr;
  FontFace face = OpenFaceFromFile(file);
  // The cache now owns the face. FindCachedFace comes here only when the key is absent, so no open
  // face is overwritten.
  cache[ref] = face;  // a face that fails to open stays cached as none
  return face;
}

// Looks in the font's own cache, then in the caches of its fallback fonts, then in the system
// fonts. A key cached with a null face counts as a hit, so a file that failed to open is not tried
// again.
FontFace FindCachedFace(FaceCache& cache, const FontRef& ref, const FontPPtrList& fallbacks) {
  auto own = cache.find(ref);
  if (own != cache.end()) return own->second;
  for (const PPtr<Font>& fallback : fallbacks) {
    Font* font = fallback.Dereference();
    if (!font) continue;
    // A face found here is borrowed: it is not copied into the caller's cache, because the
    // fallback font closes it.
    auto held = font->m_FaceCache.find(ref);
    if (held != font->m_FaceCache.end()) return held->second;
  }
  return LoadSystemFace(cache, ref);
}

FontFace GetFaceForCharacter(FaceCache& cache, const FontRef& ref, const FontPPtrList& fallbacks, uint32_t c) {
  FontFace face = FindCachedFace(cache, ref, fallbacks);
  if (face && FT_Get_Char_Index(face, c) != 0) return face;
  // Glyph index 0 means the face lacks the character. A styled request then settles for the
  // regular face, and RenderGlyph adds the missing bold or slant.
  if (ref.style != 0) {
    face = FindCachedFace(cache, FontRef(ref.family, 0), fallbacks);
    if (face && FT_Get_Char_Index(face, c) != 0) return face;
  }
  return nullptr;
}

FontFace FindFaceForCharacter(FaceCache& cache, const FontNameList& names, const FontPPtrList& fallbacks, int32_t style,
                              uint32_t c) {
  for (const std::string& name : names) {
    if (FontFace face = GetFaceForCharacter(cache, FontRef(name, style), fallbacks, c)) return face;
    // "Foo Bold" with style 0 is tried first under its full name, then as "Foo" with the bold
    // flag, which matches fonts registered by family and style.
    std::string derived = name;
    int32_t derivedStyle = style;
    if (RemoveFirst(derived, " Bold", 5)) derivedStyle |= kStyleBold;
    if (RemoveFirst(derived, " Italic", 7)) derivedStyle |= kStyleItalic;
    if (FontFace face = GetFaceForCharacter(cache, FontRef(derived, derivedStyle), fallbacks, c)) return face;
  }
  for (const std::string& name : GetFallbackFontNameList())
    if (FontFace face = GetFaceForCharacter(cache, FontRef(name, style), fallbacks, c)) return face;
  return nullptr;
}

int32_t GetLoadFlags(int32_t renderingMode) {
  switch (renderingMode) {
    case 0:
    case 3: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    case 2: return FT_LOAD_TARGET_MONO;
    default: ErrorString("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
  }
}

// Clears the result first, so a failed call leaves a null bitmap. A null return does not always
// mean failure: an empty glyph such as a space still fills in the advance.
const uint8_t* RenderGlyph(Font& font, uint32_t c, int32_t size, float scale, int32_t style, RenderedGlyph& out) {
  out = RenderedGlyph();
  if (size == 0) size = font.m_FontSize;
  FontFace face = FindFaceForCharacter(font.m_FaceCache, font.m_FontNames, font.m_FallbackFonts, style, c);
  if (!face) {
    // The last resort: the built-in font's faces.
    BuiltinResourceTable* builtins = GetBuiltinResourceTable();
    Font* builtin = builtins ? static_cast<Font*>(builtins->GetResource(Font::kClassID, "Arial.ttf")) : nullptr;
    // When the font is itself the built-in one, its faces have just been searched.
    if (!builtin || builtin == &font) return nullptr;
    face = FindFaceForCharacter(builtin->m_FaceCache, builtin->m_FontNames, builtin->m_FallbackFonts, style, c);
    if (!face) return nullptr;
  }
  FT_Matrix matrix;
  // Values are 16.16 fixed point. A face without real bold is widened by a quarter, and one
  // without real italic is slanted by a quarter of the height, so a point at y = 40 moves 10 to
  // the right.
  matrix.xx = (style & kStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? FT_Fixed(1.25 * 65536) : 0x10000;
  matrix.xy = (style & kStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? FT_Fixed(0.25 * 65536) : 0;
  matrix.yx = 0;
  matrix.yy = 0x10000;
  // Set on every call because the face keeps its transform: without it a regular glyph would
  // inherit the slant of the previous one.
  FT_Set_Transform(face, &matrix, nullptr);
  // FreeType takes 26.6 fixed point, and at 72 dpi a point is a pixel: size 16 at scale 2 gives 32
  // * 64 = 2048. The negated test below also rejects NaN.
  const float height = float(size) * scale * 64.0f;
  if (!(height > 0.0f) || height > 2.0e9f) return nullptr;
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(height), 72, 72) != 0) return nullptr;
  const FT_UInt glyph = FT_Get_Char_Index(face, c);
  if (glyph == 0) return nullptr;
  const int32_t flags = GetLoadFlags(font.m_FontRenderingMode);
  if (FT_Load_Glyph(face, glyph, flags) != 0) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  // The load target sits in bits 16 to 19 of the flags and equals the render mode, so mode 2
  // renders one bit per pixel and the others render grey. Glyphs that load as bitmaps need no
  // rendering.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, FT_Render_Mode((uint32_t(flags) >> 16) & 15u)) != 0)
    return nullptr;
  const FT_Bitmap* bitmap = &slot->bitmap;
  if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
    if (!s_ConvertedGlyphBitmapInitialized) {
      FT_Bitmap_Init(&s_ConvertedGlyphBitmap);
      s_ConvertedGlyphBitmapInitialized = true;
    }
    if (FT_Bitmap_Convert(GetFreeTypeLibrary(), bitmap, &s_ConvertedGlyphBitmap, 4) != 0) return nullptr;
    // Conversion leaves raw grey levels, not 0 to 255. A one-bit glyph has two levels, so top is
    // 1, the factor is 255 and a set pixel becomes 255.
    if (s_ConvertedGlyphBitmap.num_grays != 256 && s_ConvertedGlyphBitmap.num_grays > 1) {
      // Only the glyph's own pixels are scaled: the row padding of the reused buffer still holds
      // bytes of an earlier, already scaled glyph.
      const uint32_t top = uint32_t(s_ConvertedGlyphBitmap.num_grays - 1);
      const float factor = 1.0f / float(top) * 255.0f;
      const size_t pitch = size_t(std::abs(s_ConvertedGlyphBitmap.pitch));
      for (size_t y = 0; y < s_ConvertedGlyphBitmap.rows; ++y) {
        uint8_t* row = s_ConvertedGlyphBitmap.buffer + y * pitch;
        for (size_t x = 0; x < s_ConvertedGlyphBitmap.width; ++x)
          row[x] = uint8_t(factor * float(std::min<uint32_t>(row[x], top)));
      }
    }
    bitmap = &s_ConvertedGlyphBitmap;
  }
  // Metrics are divided by the scale to return to unscaled units: at scale 2 a 20 by 24 bitmap
  // measures 10 by 12. The height is negative because the rows run down from bitmap_top.
  const float s = scale;
  out.width = bitmap->width;
  out.rows = bitmap->rows;
  out.pitch = uint32_t(std::abs(bitmap->pitch));
  out.vert =
      Rectf(float(slot->bitmap_left) / s, float(slot->bitmap_top) / s, float(out.width) / s, -(float(out.rows) / s));
  out.advance = std::floor(float(slot->advance.x) / 64.0f / s + 0.5f);
  if (out.rows * out.width == 0) return nullptr;
  out.bitmap = bitmap->buffer;
  return out.bitmap;
}

void SetupDynamicFont(Font& font) {
  FT_Library library = GetFreeTypeLibrary();
  if (!font.m_FontData.empty() && font.m_FaceCache.empty() && library) {
    // FreeType reads from these bytes for as long as the face is open and does not copy them, so
    // m_FontData must not change or move before CloseFaces.
    const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(font.m_FontData.data());
    const FT_Long size = FT_Long(font.m_FontData.size());
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes, size, 0, &face) != 0) {
      ErrorString("Failed to load font from memory");
    } else {
      const std::string family = face->family_name ? face->family_name : "Unreadeable font name.";
      // Putting the embedded family first makes name lookups reach its cached face before any
      // other name. The check avoids adding it twice.
      if (font.m_FontNames.empty() || font.m_FontNames.front() != family)
        font.m_FontNames.insert(font.m_FontNames.begin(), family);
      const int32_t style = FaceStyle(face);
      font.m_FaceCache[FontRef(family, style)] = face;
      // An embedded bold or italic face is also entered as regular, because metrics and the style
      // fallback ask for style 0. It is opened a second time so that each cache entry can be
      // closed on its own.
      if (style != 0) {
        FT_Face regular = nullptr;
        if (FT_New_Memory_Face(library, bytes, size, 0, &regular) == 0) font.m_FaceCache[FontRef(family, 0)] = regular;
      }
    }
  }
  if (font.m_Ascent == 0.0f) {
    if (!ComputeFontMetrics(font.m_FaceCache, font.m_FontNames, font.m_FontSize, font.m_FallbackFonts, font.m_Ascent,
                            font.m_LineSpacing))
      ComputeFontMetrics(font.m_FaceCache, GetFallbackFontNameList(), font.m_FontSize, font.m_FallbackFonts,
                         font.m_Ascent, font.m_LineSpacing);
  }
}

// Uses the first name that yields a regular face and leaves the outputs alone when none does.
// Design units are scaled to pixels: an ascender of 1536 in a 2048-unit em at 16 pixels gives 12.
bool ComputeFontMetrics(FaceCache& cache, const FontNameList& names, int32_t size, const FontPPtrList& fallbacks,
                        float& ascent, float& lineSpacing) {
  for (const std::string& name : names) {
    FontFace face = FindCachedFace(cache, FontRef(name, 0), fallbacks);
    if (!face) continue;
    FT_Set_Pixel_Sizes(face, FT_UInt(size > 0 ? size : 0), 0);
    const float units = face->units_per_EM ? float(face->units_per_EM) : 1.0f;
    ascent = float(face->ascender) * float(face->size->metrics.y_ppem) / units;
    lineSpacing = float(face->height) * float(face->size->metrics.y_ppem) / units;
    return true;
  }
  return false;
}

// Has to run while the FreeType library still exists, since the bitmap is released through it. The
// pointers and the flag are reset, so later calls can build everything again.
void CleanupFontFaceResources() {
  if (s_ConvertedGlyphBitmapInitialized) {
    if (FT_Library library = GetFreeTypeLibrary()) FT_Bitmap_Done(library, &s_ConvertedGlyphBitmap);
    s_ConvertedGlyphBitmapInitialized = false;
  }
  if (s_SystemFontMap) DeleteWithLabel(s_SystemFontMap, kMemFont);
  if (s_ScannedFontFiles) DeleteWithLabel(s_ScannedFontFiles, kMemFont);
  s_SystemFontMap = nullptr;
  s_ScannedFontFiles = nullptr;
}

}  // namespace TextRenderingPrivate
