#pragma once
// The engine's font asset (class 128, "Font"): per-character metrics and texture rectangles for
// every text drawer. A static font carries its character table and texture as made; a dynamic font
// (m_ConvertCase -2) keeps its font file's bytes or only family names, opens FreeType faces for
// them (FontFaces.h) and rasterises characters on demand into a growing 8-bit alpha texture
// (DynamicFontTexture.h). Main thread only. Characters are looked up in a 256-slot table and a
// sorted extended table; sizes and styles are normalised; the stored form is version 4, with the
// conversions of older data and of grid fonts' advances.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"

struct FT_FaceRec_;
class Material;
class Texture;
class Texture2D;

namespace TextRenderingPrivate {

/// Style bits of a glyph request.
enum : int32_t {
  kStyleNormal = 0,
  kStyleBold = 1,
  kStyleItalic = 2,
};

/// One glyph of a font.
struct CharacterInfo {
  uint32_t index = 0xFFFFFFFFu;  // all bits set: an empty slot of the character table
  Rectf uv;                      // normalised texture rectangle (negative height for rasterised glyphs)
  Rectf vert;                    // quad relative to the pen, in font units (negative height)
  float advance = 0.0f;
  int32_t size = 0;  // 0: the font's own size
  int32_t style = 0;
  int32_t lastUsedFrame = 0;
  bool flipped = false;  // stored transposed in the texture

  static const char* GetTypeString() { return "CharacterInfo"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// Order of the extended table: index (unsigned), then size, then style.
bool operator<(const CharacterInfo& a, const CharacterInfo& b);

/// A family name and style bits; ordered by the name's bytes, then the style.
struct FontRef {
  std::string family;
  int32_t style = 0;
  FontRef() = default;
  FontRef(std::string name, int32_t s) : family(std::move(name)), style(s) {}
  bool operator<(const FontRef& o) const { return family != o.family ? family < o.family : style < o.style; }
  bool operator==(const FontRef& o) const { return family == o.family && style == o.style; }
};

/// An integer rectangle of the packer.
struct RectInt {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
/// A candidate corner of the packer; ordered by x + y, then x.
struct PackCorner {
  int32_t x = 0, y = 0;
  bool operator<(const PackCorner& o) const {
    const int64_t a = int64_t(x) + y, b = int64_t(o.x) + o.y;
    return a != b ? a < b : x < o.x;
  }
};

using FontFace = FT_FaceRec_*;
using FaceCache =
    std::map<FontRef, FontFace, std::less<FontRef>, StlAllocator<std::pair<const FontRef, FontFace>, kMemFont>>;
using KerningKey = std::pair<uint16_t, uint16_t>;
using KerningValues =
    std::map<KerningKey, float, std::less<KerningKey>, StlAllocator<std::pair<const KerningKey, float>, kMemFont>>;
using CharacterList = std::vector<CharacterInfo, StlAllocator<CharacterInfo, kMemFont>>;
using FontNameList = std::vector<std::string, StlAllocator<std::string, kMemFont>>;
class Font;
using FontPPtrList = std::vector<PPtr<Font>, StlAllocator<PPtr<Font>, kMemFont>>;
using CornerSet = std::set<PackCorner, std::less<PackCorner>, StlAllocator<PackCorner, kMemFont>>;

class Font : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Font, NamedObject)

 public:
  Font(MemoryLabel label, ObjectCreationMode mode);
  ~Font() override;

  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// The class initialiser and clean-up: FreeType's set-up and tear-down (TextRenderingModule).
  static void InitializeClass();
  static void CleanupClass();

  bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

  /// Writes vert, uv and flipped; zeros and false when the character is not present.
  bool GetCharacterInfo(uint32_t c, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped) const;
  /// True when present; marks the entry used this frame.
  bool HasCharacterInTexture(uint32_t c, int32_t size, int32_t style);
  /// Dynamic fonts: true for every character above 31.
  bool HasCharacter(uint32_t c, int32_t size, int32_t style);
  /// advance x m_Tracking, 0 when not present.
  float GetCharacterAdvance(uint32_t c, int32_t size, int32_t style) const;
  /// Leading characters whose advances fit the width; -1 when one has no advance.
  int32_t GetCharacterCountThatFits(const uint16_t* text, int32_t count, int32_t size, int32_t style, float width);
  /// Instance id of the texture: m_Texture when it resolves, else the default material's "_MainTex".
  int32_t GetTexture() const;
  /// m_Texture when it is a Texture2D (or derived), else null.
  Texture2D* GetWritableTexture() const;

  /// Records a rasterised glyph (the packer's result).
  void AddCharacterInfo(uint32_t c, const Rectf& uv, const Rectf& vert, float advance, int32_t size, int32_t style,
                        bool flipped);
  /// Rebuilds the 256-slot table and the sorted extended table from m_CharacterRects.
  void RebuildCharacterTables();
  /// Case conversion and the start offset.
  uint32_t ToIndex(uint32_t c) const;

  static constexpr int32_t kDynamicFont = -2;
  static constexpr int32_t kMaxFontSize = 500;

  // --- state (the fields the text units share) ---------------------------------------------------
  float m_LineSpacing = 0.1f;
  int32_t m_FontSize = 0;
  PPtr<Material> m_DefaultMaterial;
  PPtr<Texture> m_Texture;
  KerningValues m_KerningValues;
  float m_Tracking = 1.0f;
  int32_t m_CharacterSpacing = 1;
  int32_t m_CharacterPadding = 0;
  int32_t m_AsciiStartOffset = 0;
  int32_t m_ConvertCase = 0;
  float m_PixelScale = 0.1f;
  CharacterList m_CharacterRects;
  CharacterList m_ExtendedCharacters;
  CharacterList m_CharacterTable;
  dynamic_array<char> m_FontData;
  FontNameList m_FontNames;
  FontPPtrList m_FallbackFonts;
  // The packer (DynamicFontTexture.h).
  std::vector<RectInt, StlAllocator<RectInt, kMemFont>> m_PlacedRects;
  CornerSet m_FreeCorners;
  CornerSet::iterator m_FreeCornerCursor;
  uint32_t m_TexWidth = 256;
  uint32_t m_TexHeight = 256;
  uint32_t m_PackBlockSize = 1;
  uint32_t m_PackBlockIndex = 0;
  uint32_t m_DefaultStyle = 0;
  float m_Ascent = 0.0f;
  int32_t m_FontRenderingMode = 0;
  FaceCache m_FaceCache;

 private:
  /// Size 0 for the font's own size, at most 500; static fonts log and drop overrides.
  void NormalizeSizeAndStyle(int32_t& size, int32_t& style) const;
  CharacterInfo* FindExtended(uint32_t index, int32_t size, int32_t style);
  const CharacterInfo* FindExtended(uint32_t index, int32_t size, int32_t style) const;
  void StoreCharacter(const CharacterInfo& info);
};

/// An empty slot of the character table.
CharacterInfo EmptyCharacterInfo();

}  // namespace TextRenderingPrivate

namespace TextRendering {
/// The interface type other subsystems hold.
using Font = TextRenderingPrivate::Font;
}  // namespace TextRendering

/// Adds the font class's implementation record (before the generated class list runs).
void RegisterFontClasses();
