// The dynamic font texture: the printable ASCII characters requested of a fresh DejaVu Sans
// font at sizes 8 to 64, then 3000 CJK characters from a fresh 256 x 256 texture that grows to
// hold them (up to 4096), each against FreeType loading and rendering the same glyphs (the
// floor: every request rasterises each glyph once; uploads are copied into a staging buffer);
// and the packing alone, our packer's
// placements of the CJK glyphs' rectangles against stb_rect_pack on the same rectangles.

#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/TextBenchWorld.h"

using TextRenderingPrivate::Font;

namespace {

constexpr const char* kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int kCJKCount = 3000;
constexpr int kCJKSize = 16;

std::vector<char> g_DejaVuBytes;

std::vector<uint16_t> AsciiText() {
  std::vector<uint16_t> text;
  for (uint16_t c = 32; c < 127; ++c) text.push_back(c);
  return text;
}
std::vector<uint16_t> CJKText() {
  std::vector<uint16_t> text;
  for (int i = 0; i < kCJKCount; ++i) text.push_back(uint16_t(0x4E00 + i));
  return text;
}

struct FreshFont {
  Texture2D* texture;
  Font* font;
  /// A texture side of 0 keeps the font's 256 x 256 start.
  explicit FreshFont(int32_t size, uint32_t texWidth = 0, uint32_t texHeight = 0) {
    texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = size;
    if (texWidth != 0) font->m_TexWidth = texWidth, font->m_TexHeight = texHeight;
    font->m_Texture = texture;
    font->m_FontData.assign(g_DejaVuBytes.begin(), g_DejaVuBytes.end());
    font->m_FontNames.emplace_back("Arial");
    font->OnLoadComplete(1);
  }
  ~FreshFont() {
    DestroyObjectChecked(font, 0);
    DestroyObjectChecked(texture, 0);
  }
};

void RequestAll(Font& font, const std::vector<uint16_t>& text) {
  TextRenderingPrivate::RequestCharactersInTexture(font, text.data(), int32_t(text.size()), 0, 0, nullptr, 0, 1.0f);
}

void BM_FontTextureAscii(benchmark::State& state) {
  const std::vector<uint16_t> text = AsciiText();
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<FreshFont>(int32_t(state.range(0)));
    state.ResumeTiming();
    RequestAll(*fresh->font, text);
    benchmark::DoNotOptimize(fresh->font->m_CharacterRects.size());
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FontTextureAscii)->ArgName("size")->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

/// The same request into a font whose texture already has the size the request grows it to:
/// what the growth rebuilds cost (each clears the texture and rasterises the characters so far
/// again) is the difference from the row above.
void BM_FontTextureAsciiPresized(benchmark::State& state) {
  const std::vector<uint16_t> text = AsciiText();
  uint32_t width = 0, height = 0;
  {
    FreshFont grown(int32_t(state.range(0)));
    RequestAll(*grown.font, text);
    width = grown.font->m_TexWidth, height = grown.font->m_TexHeight;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<FreshFont>(int32_t(state.range(0)), width, height);
    state.ResumeTiming();
    RequestAll(*fresh->font, text);
    benchmark::DoNotOptimize(fresh->font->m_CharacterRects.size());
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  state.counters["texture_width"] = width;
  state.counters["texture_height"] = height;
}
BENCHMARK(BM_FontTextureAsciiPresized)
    ->ArgName("size")
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);

/// FreeType's load and render of the characters at a size (72 dpi, no hinting, as mode 0).
void RenderWithFreeType(FT_Face face, const std::vector<uint16_t>& text, int size) {
  FT_Set_Char_Size(face, 0, size * 64, 72, 72);
  for (uint16_t c : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0) continue;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
}

void BM_FreeTypeRenderAscii(benchmark::State& state) {
  FT_Library library = TextRenderingPrivate::GetFreeTypeLibrary();
  FT_Face face = nullptr;
  FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(g_DejaVuBytes.data()), FT_Long(g_DejaVuBytes.size()), 0,
                     &face);
  const std::vector<uint16_t> text = AsciiText();
  for (auto _ : state) RenderWithFreeType(face, text, int(state.range(0)));
  FT_Done_Face(face);
}
BENCHMARK(BM_FreeTypeRenderAscii)->ArgName("size")->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_FontTextureCJK(benchmark::State& state) {
  const std::vector<uint16_t> text = CJKText();
  uint32_t height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<FreshFont>(kCJKSize);
    state.ResumeTiming();
    RequestAll(*fresh->font, text);
    height = fresh->font->m_TexHeight;
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  state.counters["texture_height"] = height;
}
BENCHMARK(BM_FontTextureCJK)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FreeTypeRenderCJK(benchmark::State& state) {
  FT_Face face = nullptr;
  FT_New_Face(TextRenderingPrivate::GetFreeTypeLibrary(), kNotoCJK, 0, &face);
  const std::vector<uint16_t> text = CJKText();
  for (auto _ : state) {
    if (face) RenderWithFreeType(face, text, kCJKSize);
  }
  if (face) FT_Done_Face(face);
}
BENCHMARK(BM_FreeTypeRenderCJK)->Unit(benchmark::kMillisecond)->Iterations(5);

/// The CJK glyphs' packed rectangles (bitmap plus one pixel of spacing), as our packer sees them.
std::vector<stbrp_rect> CJKRectangles() {
  std::vector<stbrp_rect> rects;
  FT_Face face = nullptr;
  if (FT_New_Face(TextRenderingPrivate::GetFreeTypeLibrary(), kNotoCJK, 0, &face) != 0) return rects;
  FT_Set_Char_Size(face, 0, kCJKSize * 64, 72, 72);
  for (uint16_t c : CJKText()) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    stbrp_rect r{};
    r.id = int(rects.size());
    r.w = int(face->glyph->bitmap.width) + 1;
    r.h = int(face->glyph->bitmap.rows) + 1;
    rects.push_back(r);
  }
  FT_Done_Face(face);
  return rects;
}

void BM_StbRectPackCJK(benchmark::State& state) {
  std::vector<stbrp_rect> rects = CJKRectangles();
  std::vector<stbrp_node> nodes(1024);
  for (auto _ : state) {
    stbrp_context context;
    stbrp_init_target(&context, 1024, 1024, nodes.data(), int(nodes.size()));
    for (stbrp_rect& r : rects) r.was_packed = 0;
    // One rectangle at a time, in arrival order, as glyphs are requested.
    for (stbrp_rect& r : rects) stbrp_pack_rects(&context, &r, 1);
    benchmark::DoNotOptimize(rects.data());
  }
}
BENCHMARK(BM_StbRectPackCJK)->Unit(benchmark::kMicrosecond);

/// Our packer on the same rectangles in the same area, in the 128-pixel blocks a size-16 font
/// fills (the corner walk, the slide and the bookkeeping, without rasterising or uploading).
void BM_FontPackerCJK(benchmark::State& state) {
  std::vector<stbrp_rect> rects = CJKRectangles();
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<FreshFont>(kCJKSize);
    Font& font = *fresh->font;
    font.m_TexWidth = font.m_TexHeight = 1024;  // blocks of 128, as a size-16 font packs
    state.ResumeTiming();
    for (const stbrp_rect& r : rects) {
      TextRenderingPrivate::RectInt placed;
      benchmark::DoNotOptimize(TextRenderingPrivate::PlaceRectangle(font, r.w, r.h, placed));
    }
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FontPackerCJK)->Unit(benchmark::kMicrosecond);

/// The null device with region uploads copied into a staging buffer (the null device's own
/// bookkeeping searches its texture list on every call, which no real device does).
class StagingDevice : public GfxDeviceNull {
 public:
  void UploadTextureRegion2D(TextureID, const uint8_t* data, int32_t dataSize, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t) override {
    if (staging.size() < size_t(dataSize)) staging.resize(size_t(dataSize));
    std::memcpy(staging.data(), data, size_t(dataSize));
  }
  std::vector<uint8_t> staging;
};

}  // namespace

int main(int argc, char** argv) {
  StagingDevice device;
  return text_bench::RunInTextWorld(argc, argv, device, g_DejaVuBytes);
}
