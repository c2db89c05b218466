#pragma once
// Fuzz inputs of the text side: stored Font data read into a fresh font, which then opens its
// embedded face, rasterises and packs a few characters and answers queries; and UTF-16 markup
// scanned, checked, resolved and applied. Whatever the bytes, this must end without a crash, a
// leak or a hang. The class registry, FreeType and a main device must be set up first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Textures/Texture2D.h"

namespace text_fuzz {

inline void FuzzFontRead(const uint8_t* data, size_t size) {
  using TextRenderingPrivate::Font;
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(data, data + size);
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(0);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  font->TransferRead(transfer);
  transfer.GetCache().End();
  font->m_Texture = texture;
  font->OnLoadComplete(1);
  const uint16_t text[] = {'A', 'g', ' ', 0x4E2D, '\n', 'A'};
  TextRenderingPrivate::RequestCharactersInTexture(*font, text, 6, 0, 0, nullptr, 0, 1.0f);
  TextRenderingPrivate::RequestCharactersInTexture(*font, text, 2, 24, 3, nullptr, 0, 2.0f);
  Rectf vert, uv;
  bool flipped = false;
  for (uint16_t c : text) {
    font->GetCharacterInfo(c, 0, 0, vert, uv, flipped);
    font->GetCharacterAdvance(c, 0, 0);
  }
  font->GetCharacterCountThatFits(text, 6, 0, 0, 20.0f);
  DestroyObjectChecked(font, 0);
  DestroyObjectChecked(texture, 0);
}

inline void FuzzRichText(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = uint16_t(data[2 * i] | (data[2 * i + 1] << 8));
  using namespace TextRenderingPrivate;
  RichTextTagList tags(kMemTempAlloc);
  ScanRichTextTags(units.data(), int32_t(units.size()), tags);
  ValidateTagNesting(tags.data(), tags.size());
  RichTextTagList parsed(kMemTempAlloc);
  ParseRichText(units.data(), int32_t(units.size()), parsed);
  ResolveRichTextTags(parsed.data(), parsed.size(), 1.5f, 2.0f, 16);
  TextFormatStack stack(kMemTempAlloc);
  InitTextFormatStack(stack, 0, kOpaqueWhite32, 16);
  for (const RichTextTag& tag : tags) ApplyTextFormat(stack, tag);  // unchecked nesting too
}

}  // namespace text_fuzz
