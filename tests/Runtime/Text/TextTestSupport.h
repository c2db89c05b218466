#pragma once
// The world of a text test: the font and texture classes registered once, FreeType set up,
// a recording null device as the main device, and dynamic fonts over the installed DejaVu
// Sans bytes made and destroyed per case.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace text_test {

/// An ASCII literal as UTF-16.
inline std::u16string U16(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(char16_t(uint8_t(*s)));
  return out;
}

constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<char> ReadFileBytes(const char* path) {
  std::vector<char> bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  return bytes;
}

struct RegionUpload {
  int32_t x, y, width, height, format;
  std::vector<uint8_t> bytes;
};

/// A null device that records the texture-region uploads.
class RegionRecordingDevice : public GfxDeviceNull {
 public:
  void UploadTextureRegion2D(TextureID, const uint8_t* data, int32_t dataSize, int32_t, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t format, int32_t) override {
    regions.push_back({x, y, width, height, format, std::vector<uint8_t>(data, data + dataSize)});
  }
  std::vector<RegionUpload> regions;
};

/// Round metrics for a static font: line spacing 20, ascent 16, size 16; 'a' and 'b' advance
/// 10, the space 5.
inline void GiveRoundMetrics(TextRenderingPrivate::Font& font) {
  font.m_FontSize = 16;
  font.m_LineSpacing = 20.0f;
  font.m_Ascent = 16.0f;
  for (uint32_t c : {uint32_t('a'), uint32_t('b')})
    font.AddCharacterInfo(c, Rectf(0.25f, 0.5f, 0.125f, 0.25f), Rectf(0, 16, 10, -16), 10.0f, 0, 0, false);
  font.AddCharacterInfo(' ', Rectf(), Rectf(), 5.0f, 0, 0, false);
}

class TextWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainGfxDevice(&device);
    GetSettableFrameTimeSource().SetFrameCount(1);
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyObjectChecked(*it, 0);
    made.clear();
    SetMainGfxDevice(nullptr);
    GetSettableFrameTimeSource().Reset();
  }
  template <class T>
  T* MakeObject() {
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(object);
    return object;
  }
  /// A dynamic font of the given size over DejaVu Sans, with its alpha texture, loaded.
  TextRenderingPrivate::Font* MakeDynamicFont(int32_t size, bool withBytes = true) {
    Texture2D* texture = MakeObject<Texture2D>();
    TextRenderingPrivate::Font* font = MakeObject<TextRenderingPrivate::Font>();
    font->SetName("Test Font");
    font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_Texture = texture;
    if (withBytes) {
      const std::vector<char> bytes = ReadFileBytes(kDejaVuSansPath);
      font->m_FontData.assign(bytes.begin(), bytes.end());
    }
    font->m_FontNames.emplace_back("Arial");
    font->OnLoadComplete(1);
    return font;
  }

  /// A static font with round metrics (GiveRoundMetrics).
  TextRenderingPrivate::Font* MakeRoundFont() {
    auto* font = MakeObject<TextRenderingPrivate::Font>();
    GiveRoundMetrics(*font);
    return font;
  }

  RegionRecordingDevice device;
  std::vector<Object*> made;
};

}  // namespace text_test
