/*
 * Loads, stores and looks up a font's glyph metrics. m_CharacterRects is the master list; a
 * 256-slot table for low indices at default size and style, and a sorted table for other keys,
 * hold copies that the lookups read. OnLoadComplete works on what Transfer has read: it finishes
 * grid data, rebuilds both tables and, for a dynamic font, sets up its faces and resets its
 * texture. Glyphs rasterised later enter through AddCharacterInfo, which updates list and table
 * together. Storing and looking up must form the same key of index, size and style.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace TextRenderingPrivate {
namespace {

int32_t CurrentFrame() { return GetFrameTimeSource().GetFrameCount(); }

// A stored "pair" of two fields, "first" and "second".
template <class First, class Second>
struct StoredPair {
  First first{};
  Second second{};
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};
// The kerning pairs are stored as a "map" of pair { pair { UInt16, UInt16 }, float }.
using KerningEntry = StoredPair<StoredPair<uint16_t, uint16_t>, float>;
// A type of its own rather than an alias, so that the traits specialisation below can name it
// "map" without affecting other vectors of the same entries.
struct KerningEntries : std::vector<KerningEntry, StlAllocator<KerningEntry, kMemFont>> {};
// A grid font's per-character advance: pair { int, float }.
using CharacterAdvance = StoredPair<int32_t, float>;

int32_t TruncateFontSize(float size) {
  if (!(size == size)) return 0;  // NaN
  if (size >= 2147483520.0f) return INT32_MAX;
  if (size <= -2147483648.0f) return INT32_MIN;
  return int32_t(size);
}

}  // namespace
}  // namespace TextRenderingPrivate

template <>
struct SerializeTraits<TextRenderingPrivate::KerningEntries>
    : ContainerSerializeTraitsBase<TextRenderingPrivate::KerningEntries, TextRenderingPrivate::KerningEntry> {
  static const char* GetTypeString() { return "map"; }
};

namespace TextRenderingPrivate {

// Size, style and lastUsedFrame are not stored, so an entry read into a fresh CharacterInfo has
// the font's own size and normal style.
template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer) {
  transfer.SetVersion(2);
  transfer.Transfer(index, "index");
  transfer.Transfer(uv, "uv");
  transfer.Transfer(vert, "vert");
  transfer.Transfer(advance, "advance");
  transfer.Transfer(flipped, "flipped");
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    if (!transfer.VersionEquals(2)) advance = vert.width;
  }
}

bool operator<(const CharacterInfo& a, const CharacterInfo& b) {
  if (a.index != b.index) return a.index < b.index;
  if (a.size != b.size) return a.size < b.size;
  return a.style < b.style;
}

CharacterInfo EmptyCharacterInfo() { return CharacterInfo(); }

// The table needs its 256 entries from the start, because lookups index it without checking its
// length. The cursor is an iterator into m_FreeCorners, so the first corner is inserted before it
// is set.
Font::Font(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode), m_FontData(label) {
  m_CharacterTable.resize(256);
  m_FreeCorners.insert(PackCorner{0, 0});
  m_FreeCornerCursor = m_FreeCorners.begin();
}

Font::~Font() { CloseFaces(m_FaceCache); }

void Font::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Tracking = 1.0f;
  m_LineSpacing = 0.1f;
  m_AsciiStartOffset = 0;
  m_ConvertCase = 0;
}

void Font::InitializeClass() {
  InitializeFontClassResources();
  // An old "width" of a character entry is its advance.
  RegisterRenamedSerializedField("CharacterInfo", "width", "advance");
}

void Font::CleanupClass() { CleanupFontClassResources(); }

// The order of these calls is the stored layout, so moving one changes the format. The conversions
// at the end need the fields above them to be read already.
template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(4);
  transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
  transfer.Transfer(m_Tracking, "m_Tracking");
  transfer.Transfer(m_LineSpacing, "m_LineSpacing");
  transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
  transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
  transfer.Transfer(m_ConvertCase, "m_ConvertCase");
  transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
  // IsDynamic tests m_ConvertCase, which must therefore be transferred before this point. Type
  // tree builds and remap transfers take the other branch and see the real member.
  if (IsDynamic() && !TransferFunction::IsTypeTreeBuild() && !TransferFunction::IsRemapTransfer()) {
    // A dynamic font's glyphs are made at run time: written empty, read and dropped.
    CharacterList ignored;
    transfer.Transfer(ignored, "m_CharacterRects");
  } else {
    transfer.Transfer(m_CharacterRects, "m_CharacterRects");
  }
  transfer.Transfer(m_Texture, "m_Texture");
  {
    KerningEntries entries;
    if constexpr (TransferFunction::IsWriting() || TransferFunction::IsTypeTreeBuild()) {
      for (const auto& pair : m_KerningValues)
        entries.push_back(KerningEntry{{pair.first.first, pair.first.second}, pair.second});
    }
    transfer.Transfer(entries, "m_KerningValues");
    if constexpr (TransferFunction::IsReading()) {
      m_KerningValues.clear();
      // emplace keeps the first value when the data holds the same character pair twice.
      for (const KerningEntry& entry : entries)
        m_KerningValues.emplace(KerningKey(entry.first.first, entry.first.second), entry.second);
    }
  }
  transfer.Transfer(m_PixelScale, "m_PixelScale");
  transfer.Align();
  transfer.Transfer(m_FontData, "m_FontData");
  transfer.Align();
  // The size is an integer in memory but a float in the stored form, so it passes through a local.
  float fontSize = float(m_FontSize);
  transfer.Transfer(fontSize, "m_FontSize");
  if constexpr (TransferFunction::IsReading()) m_FontSize = TruncateFontSize(fontSize);
  transfer.Transfer(m_Ascent, "m_Ascent");
  transfer.Transfer(m_DefaultStyle, "m_DefaultStyle");
  {
    dynamic_array<AlignedString> names(kMemFont);
    if constexpr (TransferFunction::IsWriting() || TransferFunction::IsTypeTreeBuild()) {
      for (const std::string& name : m_FontNames) names.push_back(AlignedString(name.c_str()));
    }
    transfer.Transfer(names, "m_FontNames");
    if constexpr (TransferFunction::IsReading()) {
      m_FontNames.clear();
      // Going through c_str ends a name at its first zero byte.
      for (const AlignedString& name : names) m_FontNames.emplace_back(name.text.c_str());
    }
  }
  transfer.Transfer(m_FallbackFonts, "m_FallbackFonts");
  transfer.Align();
  transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");

  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionEquals(1)) m_LineSpacing += 1.0f;
    if (transfer.VersionAtMost(3)) {
      bool gridFont = false;
      transfer.Transfer(gridFont, "m_GridFont");
      if (gridFont) {
        int32_t countX = 0, countY = 0;
        dynamic_array<CharacterAdvance> kerning(kMemFont);
        transfer.Transfer(countX, "m_FontCountX");
        transfer.Transfer(countY, "m_FontCountY");
        transfer.Transfer(kerning, "m_PerCharacterKerning");
        // The negative column count is a marker: OnLoadComplete sees a scale below zero and turns
        // it into the real one once the texture can be looked up.
        m_PixelScale = -float(countX);
        // Grid cells are bounded by the 16-bit arithmetic of the cell positions.
        if (countX > 0 && countY > 0 && int64_t(countX) * countY <= 65536) {
          const int32_t cells = countX * countY;
          for (int32_t i = 0; i < cells; ++i) {
            CharacterInfo info;
            info.index = uint32_t(i);
            const uint16_t column = uint16_t(uint16_t(i) % uint16_t(countX));
            const uint16_t row = uint16_t(uint16_t(i) / uint16_t(countX));
            const float x = float(countX), y = float(countY);
            // Row 0 gets the highest y. In a 16 x 16 grid, cell 17 is column 1, row 1: x is
            // 0.0625, y is 1 - 0.0625 - 0.0625 = 0.875, and both sides are 0.0625.
            info.uv = Rectf(float(column) / x, 1.0f - float(row) / y - 1.0f / y, 1.0f / x, 1.0f / y);
            info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
            info.advance = 1.0f;
            // Pairs are keyed by character code, cells by index: with a start offset of 32, the
            // pair for code 65 sets cell 33. The last matching pair wins, and a cell without one
            // keeps an advance of 1.
            for (const CharacterAdvance& pair : kerning)
              if (pair.first - m_AsciiStartOffset == i) info.advance = pair.second;
            m_CharacterRects.push_back(info);
          }
        }
      }
    }
  }
}

uint32_t Font::ToIndex(uint32_t c) const {
  // Only the ASCII letters change case; every other code is kept whole.
  if (m_ConvertCase == 2 && c >= 'A' && c <= 'Z') c += 32;
  if (m_ConvertCase == 1 && c >= 'a' && c <= 'z') c -= 32;
  // The subtraction is unsigned, so a code below the offset wraps to a huge index: 10 with offset
  // 32 gives 4294967274. That misses the 256-slot table and goes to the sorted search instead of
  // reading out of bounds.
  return c - uint32_t(m_AsciiStartOffset);
}

// Mapping the font's own size to 0 lets an explicit request and a default one share one entry: for
// a font of size 16, both 16 and 0 look up size 0.
void Font::NormalizeSizeAndStyle(int32_t& size, int32_t& style) const {
  if (size == m_FontSize) size = 0;
  if (size > kMaxFontSize) size = kMaxFontSize;
  if (!IsDynamic() && (size != 0 || style != 0)) {
    ErrorString("Font size and style overrides are only supported for dynamic fonts.");
    size = 0;
    style = 0;
  }
}

// Binary search, valid only while the table stays sorted by operator<. lower_bound may stop at the
// next larger key, hence the comparison of all three parts. The pointer lasts until the next
// insertion or rebuild of the table.
const CharacterInfo* Font::FindExtended(uint32_t index, int32_t size, int32_t style) const {
  CharacterInfo key;
  key.index = index;
  key.size = size;
  key.style = style;
  auto it = std::lower_bound(m_ExtendedCharacters.begin(), m_ExtendedCharacters.end(), key);
  if (it == m_ExtendedCharacters.end() || it->index != index || it->size != size || it->style != style) return nullptr;
  return &*it;
}

CharacterInfo* Font::FindExtended(uint32_t index, int32_t size, int32_t style) {
  return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindExtended(index, size, style));
}

bool Font::GetCharacterInfo(uint32_t c, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped) const {
  const uint32_t index = ToIndex(c);
  NormalizeSizeAndStyle(size, style);
  const CharacterInfo* info = nullptr;
  if (index < 256 && size == 0 && style == 0) {
    info = &m_CharacterTable[index];
  } else {
    info = FindExtended(index, size, style);
  }
  if (!info) {
    vert = uv = Rectf();
    flipped = false;
    return false;
  }
  vert = info->vert;
  uv = info->uv;
  flipped = info->flipped;
  return true;
}

bool Font::HasCharacterInTexture(uint32_t c, int32_t size, int32_t style) {
  const uint32_t index = ToIndex(c);
  NormalizeSizeAndStyle(size, style);
  if (index < 256 && size == 0 && style == 0) {
    CharacterInfo& info = m_CharacterTable[index];
    // A nonzero advance marks a filled slot. An empty one falls through to the sorted table, where
    // StoreCharacter puts no such key, so the answer is false. The frame stamp goes to the table's
    // copy, not to m_CharacterRects.
    if (info.advance != 0.0f) {
      info.lastUsedFrame = CurrentFrame();
      return true;
    }
  }
  CharacterInfo* info = FindExtended(index, size, style);
  if (!info) return false;
  info->lastUsedFrame = CurrentFrame();
  return true;
}

bool Font::HasCharacter(uint32_t c, int32_t size, int32_t style) {
  // Answers without rasterising anything: 32 is accepted, 31 is not.
  if (IsDynamic()) return c > 31;
  return HasCharacterInTexture(c, size, style);
}

float Font::GetCharacterAdvance(uint32_t c, int32_t size, int32_t style) const {
  NormalizeSizeAndStyle(size, style);
  const uint32_t index = ToIndex(c);
  float advance = 0.0f;
  if (size == 0 && style == 0 && index <= 255) {
    advance = m_CharacterTable[index].advance;
  } else if (const CharacterInfo* info = FindExtended(index, size, style)) {
    advance = info->advance;
  }
  return advance * m_Tracking;
}

// Requesting the text first gives a dynamic font the advances to measure. With advances 5, 5, 5
// and width 12 the sums are 5, 10, 15, so the result is 2; a sum equal to the width still fits. A
// missing character yields -1 only if it is reached before the width is exceeded.
int32_t Font::GetCharacterCountThatFits(const uint16_t* text, int32_t count, int32_t size, int32_t style, float width) {
  RequestCharactersInTexture(*this, text, count, size, style, nullptr, 0, 1.0f);
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float advance = GetCharacterAdvance(text[i], size, style);
    if (advance == 0.0f) return -1;
    sum += advance;
    if (sum > width) return i;
  }
  return count;
}

int32_t Font::GetTexture() const {
  if (PPtr<Object>(m_Texture.GetInstanceID()).Dereference()) return m_Texture.GetInstanceID();
  if (Material* material = m_DefaultMaterial.Dereference()) {
    static const FastPropertyName mainTex("_MainTex");
    return material->GetTexture(mainTex.index);
  }
  return 0;
}

Texture2D* Font::GetWritableTexture() const {
  return dynamic_object_cast<Texture2D>(PPtr<Object>(m_Texture.GetInstanceID()).Dereference());
}

// Duplicates differ by table: a later glyph overwrites its slot among the 256, while the sorted
// table keeps the first. Inserting at the lower bound preserves the order that FindExtended relies
// on.
void Font::StoreCharacter(const CharacterInfo& info) {
  if (info.index < 256 && info.size == 0 && info.style == 0) {
    m_CharacterTable[info.index] = info;
    return;
  }
  auto it = std::lower_bound(m_ExtendedCharacters.begin(), m_ExtendedCharacters.end(), info);
  if (it != m_ExtendedCharacters.end() && it->index == info.index && it->size == info.size && it->style == info.style)
    return;  // an equal key is kept
  m_ExtendedCharacters.insert(it, info);
}

void Font::AddCharacterInfo(uint32_t c, const Rectf& uv, const Rectf& vert, float advance, int32_t size, int32_t style,
                            bool flipped) {
  CharacterInfo info;
  info.index = c - uint32_t(m_AsciiStartOffset);
  info.uv = uv;
  info.vert = vert;
  info.advance = advance;
  // Stored as 0 for the font's own size, matching what NormalizeSizeAndStyle makes of a lookup.
  info.size = size == m_FontSize ? 0 : size;
  info.style = style;
  info.lastUsedFrame = CurrentFrame();
  info.flipped = flipped;
  m_CharacterRects.push_back(info);
  StoreCharacter(info);
}

void Font::RebuildCharacterTables() {
  // Clearing before resizing resets every slot to an empty entry; resizing alone would leave old
  // glyphs in place.
  m_CharacterTable.clear();
  m_CharacterTable.resize(256);
  m_ExtendedCharacters.clear();
  for (size_t i = 0; i < m_CharacterRects.size(); ++i) {
    CharacterInfo& info = m_CharacterRects[i];
    // An entry without an index takes its position in the list, so the third one becomes index 2.
    // The number is written back to the list.
    if (info.index == 0xFFFFFFFFu) info.index = uint32_t(i);
    StoreCharacter(info);
  }
}

void Font::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // A count of 16 stored as -16 with a texture 256 texels wide gives a scale of 0.0625, so quads
  // become 16 by -16 and an advance of 1 becomes 16. The scale ends up positive, so a second call
  // does not convert again.
  if (m_PixelScale < 0.0f) {
    // Grid-font data: the cell size in texels becomes the pixel scale.
    const int32_t textureID = GetTexture();
    Texture* texture = dynamic_object_cast<Texture>(PPtr<Object>(textureID).Dereference());
    if (texture && texture->GetDataWidth() != 0)
      m_PixelScale = -m_PixelScale / float(texture->GetDataWidth());
    else
      m_PixelScale = 1.0f;
    const float s = m_PixelScale;
    for (CharacterInfo& info : m_CharacterRects) {
      info.vert = Rectf(0.0f, 0.0f, 1.0f / s, -1.0f / s);
      info.advance /= s;
    }
    m_LineSpacing /= s;
  }
  // Must follow the grid conversion, since the tables receive copies of the entries.
  RebuildCharacterTables();
  if (IsDynamic()) {
    if (m_FontNames.empty()) {
      ErrorString("Font does not contain font names!");
      m_FontNames.emplace_back("Arial");
    }
    SetupDynamicFont(*this);
    ResetCachedTexture(*this);
    // Mode 0 both notifies scripts and refreshes cached text, mode 1 only notifies, and mode 2
    // only refreshes. For a static font only the refresh applies.
    if (mode == 0 || (mode & 1)) NotifyFontTextureRebuilt(*this);
  }
  if (!(mode & 1)) RefreshTextAfterFontRebuild();
}

VELTO_INSTANTIATE_TRANSFER(Font)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Font)

}  // namespace TextRenderingPrivate

void RegisterFontClasses() {
  using TextRenderingPrivate::Font;
  AddClassImplementation(MakeClassImplementation<Font>(&Font::InitializeClass, nullptr, &Font::CleanupClass));
  RegisterGUITextClass();
}
