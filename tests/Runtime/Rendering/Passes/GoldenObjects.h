#pragma once
// Objects the golden frames draw with: point-filtered RGBA32 textures of given pixels, and a
// dynamic font of size 12 over DejaVu Sans (fonts-dejavu-core) whose glyphs go to a new texture;
// other scripts come from the fallback fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

/// A point-filtered RGBA32 texture of the given pixels (bottom row first).
inline Texture2D* MakeGoldenTexture(int32_t width, int32_t height, const std::vector<ColorRGBA32>& pixels) {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
  texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
  texture->SetFilterMode(0);
  texture->ApplyFromScript(false, false);
  return texture;
}

/// The font, or null when the font file cannot be read; `texture` is its glyph texture.
inline TextRenderingPrivate::Font* MakeGoldenDynamicFont(const char* name, Texture2D*& texture) {
  std::vector<char> bytes;
  if (FILE* file = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  texture = nullptr;
  if (bytes.empty()) return nullptr;
  texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  font->SetName(name);
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = 12;
  font->m_Texture = texture;
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_FontNames.emplace_back("Arial");
  font->OnLoadComplete(1);
  return font;
}
