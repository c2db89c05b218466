#pragma once
// Fuzz inputs of the text side: stored Font data read into a fresh font, which then opens its
// embedded face, rasterises and packs a few characters and answers queries; and UTF-16 markup
// scanned, checked, resolved and applied; and text laid out with settings taken from a header
// (LayoutHeader) over a dynamic DejaVu font or a static one; and a stored GUIText read, its
// text laid out and its rectangle asked for. Whatever the bytes, this must end without a crash, a
// leak or a hang, and each entry returns whether its answers are sound (what each says). The
// class registry, FreeType and a main device must be set up first.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"

namespace text_fuzz {

/// Reads the object's fields from the bytes (binary, native order).
inline void ReadStoredObject(Object& object, const uint8_t* data, size_t size) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(data, data + size);
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(0);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  object.TransferRead(transfer);
  transfer.GetCache().End();
}

/// Sound: of the six characters asked for, 0 to 6 fit, or -1 answers that one of them has no
/// advance.
inline bool FuzzFontRead(const uint8_t* data, size_t size) {
  using TextRenderingPrivate::Font;
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ReadStoredObject(*font, data, size);
  font->m_Texture = texture;
  font->OnLoadComplete(1);
  const uint16_t text[] = {'A', 'g', ' ', 0x4E2D, '\n', 'A'};
  TextRenderingPrivate::RequestCharactersInTexture(*font, text, 6, 0, 0, nullptr, 0, 1.0f);
  TextRenderingPrivate::RequestCharactersInTexture(*font, text, 2, 24, 3, nullptr, 0, 2.0f);
  Rectf vert, uv;
  bool flipped = false;
  bool advanceless = false;
  for (uint16_t c : text) {
    font->GetCharacterInfo(c, 0, 0, vert, uv, flipped);
    advanceless = advanceless || font->GetCharacterAdvance(c, 0, 0) == 0.0f;
  }
  const int32_t fits = font->GetCharacterCountThatFits(text, 6, 0, 0, 20.0f);
  DestroyObjectChecked(font, 0);
  DestroyObjectChecked(texture, 0);
  return (fits >= 0 && fits <= 6) || (fits == -1 && advanceless);
}

/// Sound: the scanned tags begin inside the text in text order, each reaching no further than
/// one past its end (where reading stopped); the parse is the scan when the nesting holds and
/// nothing otherwise; the resolved materials are 1 to 8 and each tag's within them.
inline bool FuzzRichText(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = uint16_t(data[2 * i] | (data[2 * i + 1] << 8));
  using namespace TextRenderingPrivate;
  RichTextTagList tags(kMemTempAlloc);
  ScanRichTextTags(units.data(), int32_t(units.size()), tags);
  bool sound = true;
  const int32_t count = int32_t(units.size());
  int32_t last = 0;
  for (const RichTextTag& tag : tags) {
    sound = sound && tag.start >= last && tag.start < count && tag.length >= 0 && tag.start + tag.length <= count + 1;
    last = tag.start;
  }
  const bool nested = ValidateTagNesting(tags.data(), tags.size());
  RichTextTagList parsed(kMemTempAlloc);
  ParseRichText(units.data(), int32_t(units.size()), parsed);
  sound = sound && parsed.size() == (nested ? tags.size() : 0);
  for (size_t i = 0; sound && i < parsed.size(); ++i)
    sound = parsed[i].start == tags[i].start && parsed[i].length == tags[i].length;
  const int32_t materials = ResolveRichTextTags(parsed.data(), parsed.size(), 1.5f, 2.0f, 16);
  sound = sound && materials >= 1 && materials <= kMaxTextMaterials;
  for (const RichTextTag& tag : parsed) sound = sound && tag.material >= 0 && tag.material < kMaxTextMaterials;
  TextFormatStack stack(kMemTempAlloc);
  InitTextFormatStack(stack, 0, kOpaqueWhite32, 16);
  for (const RichTextTag& tag : tags) ApplyTextFormat(stack, tag);  // unchecked nesting too
  return sound;
}

/// The first 12 bytes of a layout input; the rest is UTF-16 text.
struct LayoutHeader {
  uint8_t fontSize;
  uint8_t flags;  // 1 markup, 2 pixel correct, 4 keep lines, 8 align by geometry, 16 static font,
                  // 32 a short vertex array, 64 bold, 128 italic
  int8_t alignment;
  int8_t tabSize;
  uint16_t maxWidth;       // 0: no wrapping
  uint16_t maxHeight;      // 0xFFFF: unbounded
  uint8_t lineSpacing;     // / 32
  uint8_t sizeScale;       // / 64, 0 for 1
  uint8_t pixelSnapScale;  // / 16, 0 for 1
  uint8_t managed;         // the managed generator's run: anchor (% 10), 16 best fit, 32 and 64
                           // horizontal and vertical overflow, 128 extents grown to the text
};
static_assert(sizeof(LayoutHeader) == 12, "packed header");

inline const std::vector<char>& DejaVuSansBytes() {
  static const std::vector<char> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

/// Sound: every index of the generated triangles names a vertex written, and the managed
/// generator's vertex count is the vertices it holds.
inline bool FuzzLayout(const uint8_t* data, size_t size) {
  using namespace TextRenderingPrivate;
  if (size < sizeof(LayoutHeader)) return true;  // too short to lay anything out: nothing to answer
  LayoutHeader header;
  std::memcpy(&header, data, sizeof(header));
  std::vector<uint16_t> units((size - sizeof(header)) / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = uint16_t(data[sizeof(header) + 2 * i] | (data[sizeof(header) + 2 * i + 1] << 8));

  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  font->m_Texture = texture;
  if (header.flags & 16) {
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->m_Ascent = 16.0f;
    for (uint32_t c = 32; c < 128; ++c)
      font->AddCharacterInfo(c, Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(0, 16, float(c % 13), -16), float(c % 11), 0, 0,
                             (c & 1) != 0);
    font->m_KerningValues[{'a', 'b'}] = -2.0f;
    font->m_KerningValues[{'V', 'A'}] = -3.5f;
  } else {
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = 16;
    const std::vector<char>& bytes = DejaVuSansBytes();
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontNames.emplace_back("Arial");
    font->OnLoadComplete(1);
  }

  TextGenerationSettings settings;
  settings.text = units.data();
  settings.length = int32_t(units.size());
  settings.font = font;
  settings.fontSize = header.fontSize;
  settings.richText = (header.flags & 1) != 0;
  settings.pixelCorrect = (header.flags & 2) != 0;
  settings.keepLinesBeyondHeight = (header.flags & 4) != 0;
  settings.alignByGeometry = (header.flags & 8) != 0;
  settings.style = (header.flags >> 6) & 3;
  settings.alignment = header.alignment;
  settings.tabSize = header.tabSize;
  settings.maxWidth = float(header.maxWidth);
  settings.maxHeight = header.maxHeight == 0xFFFF ? FLT_MAX : float(header.maxHeight);
  settings.lineSpacing = float(header.lineSpacing) / 32.0f;
  settings.sizeScale = header.sizeScale ? float(header.sizeScale) / 64.0f : 1.0f;
  settings.pixelSnapScale = header.pixelSnapScale ? float(header.pixelSnapScale) / 16.0f : 1.0f;
  bool sound = true;
  dynamic_array<UIVertex> vertices(kMemTempAlloc);
  vertices.resize_initialized((header.flags & 32) ? units.size() * 2 + 3 : units.size() * 4 + 4, UIVertex());
  {
    TextMeshGenerator generator(settings, vertices);
    generator.Prepare();
    generator.Generate();
    generator.GetExtents();
    // Every index the triangles use must be a vertex written.
    for (int32_t m = 0; m < generator.GetMaterialCount(); ++m)
      for (uint16_t index : generator.GetIndices(m)) sound = sound && index < generator.GetVertexCount();
  }
  {
    // The managed generator over the same bytes read as UTF-8, placed in the width x height box.
    const std::string utf8(reinterpret_cast<const char*>(data) + sizeof(header), size - sizeof(header));
    NativeTextGenerationSettings managed;
    managed.font = font;
    managed.fontSize = header.fontSize;
    managed.scaleFactor = settings.sizeScale;
    managed.lineSpacing = settings.lineSpacing;
    managed.style = settings.style;
    managed.richText = settings.richText;
    managed.anchor = header.managed % 10;
    managed.bestFit = (header.managed & 16) != 0;
    managed.minSize = header.fontSize / 2;
    managed.maxSize = header.fontSize * 2;
    managed.horizontalOverflow = (header.managed & 32) ? 1 : 0;
    managed.verticalOverflow = (header.managed & 64) ? 1 : 0;
    managed.updateBounds = (header.managed & 128) != 0;
    managed.width = float(header.maxWidth);
    managed.height = float(header.maxHeight);
    managed.pivotX = float(header.tabSize & 3) / 2.0f;
    managed.pivotY = float((header.tabSize >> 2) & 3) / 2.0f;
    managed.keepLinesBeyondHeight = settings.keepLinesBeyondHeight;
    managed.alignByGeometry = settings.alignByGeometry;
    NativeTextGenerator populated;
    populated.Populate(utf8.c_str(), managed);
    sound = sound && size_t(populated.GetVertexCount()) == populated.GetVertices().size();
  }
  DestroyObjectChecked(font, 0);
  DestroyObjectChecked(texture, 0);
  return sound;
}

/// Sound: a cursor index asked for of the laid-out text names a place of its text, from before
/// the first character to after the last.
inline bool FuzzGUITextRead(const uint8_t* data, size_t size) {
  using namespace TextRenderingPrivate;
  auto* element =
      static_cast<GUIText*>(CreateObjectFromClassID(GUIText::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ReadStoredObject(*element, data, size);
  // The read references stay unresolved; a static font stands in for the drawing font.
  auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  font->m_FontSize = 16;
  font->m_LineSpacing = 20.0f;
  font->m_Ascent = 16.0f;
  for (uint32_t c = 32; c < 128; ++c)
    font->AddCharacterInfo(c, Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(0, 16, 8, -16), 9.0f, 0, 0, false);
  bool sound = true;
  if (const TextCacheEntry* entry = element->LookUpText(*font)) {
    element->GetOriginOffset(*entry, true);
    element->GetViewMatrix(Rectf(0, 0, 640, 480), *entry, *font);
    const int32_t index = entry->GetCursorIndex(Rectf(0, 0, 640, 480), Vector2f(10, 10));
    sound = index >= 0 && index <= int32_t(entry->text.size());
  }
  element->GetScreenRect(Rectf(0, 0, 640, 480));
  TextCache::Clear();
  DestroyObjectChecked(font, 0);
  DestroyObjectChecked(element, 0);
  return sound;
}

}  // namespace text_fuzz
