// The widget toolkit's labels on a 10 KB paragraph in DejaVu Sans 16: wrapped at 300 px and
// printed in a bitmap font baked from the face (its kerning pairs kept), and shrunk from 64 until
// it fits 300 x 2400, against the engine's layout generator on the same text in the same face (a
// dynamic font at 16 with the same kerning pairs) wrapping at 300 px, and laying out the sizes the
// label tries until the text fits the same rectangle.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/PlayerData/BitmapFontBaker.h"

namespace {
namespace VE = VeltoEngine;
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSize = 16;
constexpr int32_t kWrapWidth = 300;
constexpr int32_t kShrinkHeight = 2400;
constexpr int32_t kShrinkFrom = 64;
constexpr size_t kUnits = 10240;

Tarq::UIFont* g_BitmapFont = nullptr;
Tarq::UIPanel* g_Panel = nullptr;
TextRenderingPrivate::Font* g_EngineFont = nullptr;

std::u16string Paragraph() {
  static const char* const kWords[] = {"Velto", "text",    "AVATAR", "wraps", "lines", "of",
                                       "Type",  "kerning", "WAVE",   "to",    "fit",   "the",
                                       "label", "yellow",  "Toward", "a",     "quick", "fox"};
  std::u16string out;
  std::mt19937 random(7);
  while (out.size() < kUnits) {
    for (const char* c = kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))]; *c; ++c) out.push_back(char16_t(*c));
    out.push_back(u' ');
  }
  out.resize(kUnits);
  return out;
}

// The bitmap font from the baker's glyph table, as the widget data folder's font is made: lines
// `line` apart, glyph offsets from the line top where the tallest glyph touches it.
Tarq::UIFont* MakeBitmapFont() {
  BakedBitmapFont baked;
  std::string error;
  if (!BakeBitmapFont(kFace, kSize, 256, baked, error)) return nullptr;
  auto* font = RuntimeApi::New<VE::GameObject>(MakeManagedString("DejaVu"))->AddComponentGeneric<Tarq::UIFont>();
  Tarq::BitmapFontData* data = font->ownFont;
  std::istringstream lines(baked.table);
  std::vector<std::array<int32_t, 8>> glyphs;
  std::vector<std::array<int32_t, 3>> pairs;
  int32_t size = 0, line = 0, maxTop = 0;
  for (std::string text; std::getline(lines, text);) {
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    if (kind == "size")
      in >> size;
    else if (kind == "line")
      in >> line;
    else if (kind == "texture")
      in >> data->texWidth >> data->texHeight;
    else if (kind == "g") {
      std::array<int32_t, 8> g{};
      for (int32_t& v : g) in >> v;
      if (in) glyphs.push_back(g);
      if (in && g[6] > maxTop) maxTop = g[6];
    } else if (kind == "k") {
      std::array<int32_t, 3> p{};
      in >> p[0] >> p[1] >> p[2];
      if (in) pairs.push_back(p);
    }
  }
  data->charSize = line > 0 ? line : size;
  data->baseOffset = maxTop;
  for (const auto& g : glyphs) {
    Tarq::BitmapGlyph* glyph = data->GetOrCreateGlyph(g[0], true);
    glyph->x = g[1];
    glyph->y = g[2];
    glyph->width = g[3];
    glyph->height = g[4];
    glyph->offsetX = g[5];
    glyph->offsetY = maxTop - g[6];
    glyph->advance = g[7];
  }
  for (const auto& p : pairs)
    if (Tarq::BitmapGlyph* glyph = data->GetGlyph(p[1])) glyph->SetKerning(p[0], p[2]);
  return font;
}

// The engine's dynamic font over the same face at the same size, with the face's kerning pairs
// among the printable ASCII characters.
TextRenderingPrivate::Font* MakeEngineFont(const std::vector<char>& bytes) {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = kSize;
  font->m_Texture = texture;
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_FontNames.emplace_back("DejaVu Sans");
  font->OnLoadComplete(1);
  FT_Face face = nullptr;
  FT_New_Memory_Face(TextRenderingPrivate::GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                     FT_Long(bytes.size()), 0, &face);
  FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
  for (uint16_t a = 33; a < 127; ++a)
    for (uint16_t b = 33; b < 127; ++b) {
      FT_Vector k;
      if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &k) == 0 &&
          k.x != 0)
        font->m_KerningValues[{a, b}] = float(k.x) / 64.0f;
    }
  FT_Done_Face(face);
  return font;
}

Tarq::UILabel* NewLabel(int32_t height, int32_t fontSize, Tarq::UILabel::Overflow overflow,
                        const std::u16string& text) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Label"));
  object->get_transform()->SetParent(g_Panel->get_transform(), false);
  auto* label = object->AddComponentGeneric<Tarq::UILabel>();
  label->pivot = Tarq::UIWidget::Pivot::TopLeft;
  label->overflowMethod = overflow;
  label->set_bitmapFont(g_BitmapFont);
  label->SetFontSize(fontSize);
  label->SetDimensions(kWrapWidth, height);
  label->SetText(RuntimeApi::NewStringFromUTF16(text.data(), text.size()));
  label->Start();
  return label;
}

// One relayout and fill a round: the label's fitting loop, then its glyph quads.
void RunLabel(benchmark::State& state, Tarq::UILabel* label) {
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  auto* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  for (auto _ : state) {
    label->MarkAsChanged();
    verts->Clear();
    uvs->Clear();
    cols->Clear();
    label->OnFill(verts, uvs, cols);
    benchmark::DoNotOptimize(verts->buffer);
  }
  state.counters["quads"] = double(verts->size / 4);
  state.counters["size"] = double(label->get_printFontSize());
  state.counters["height"] = double(label->get_textSize().y);
  VE::Object::DestroyImmediateKeepAssets(label->get_gameObject());
}

// A bitmap font's label sizes are in units of the font's own size (its line advance): printed
// at that size, the baked glyphs map one to one.
void BM_LabelWrapPrint_10KB(benchmark::State& state) {
  RunLabel(state,
           NewLabel(1000000, g_BitmapFont->get_defaultSize(), Tarq::UILabel::Overflow::ClampContent, Paragraph()));
}

void BM_LabelShrinkFrom64_10KB(benchmark::State& state) {
  RunLabel(state, NewLabel(kShrinkHeight, kShrinkFrom, Tarq::UILabel::Overflow::ShrinkContent, Paragraph()));
}

// The engine's generator at `size`; its fit against maxHeight.
bool Generate(const std::u16string& text, int32_t size, float maxHeight, dynamic_array<UIVertex>& vertices,
              size_t& quads, float& height) {
  TextRenderingPrivate::TextGenerationSettings settings;
  settings.text = reinterpret_cast<const uint16_t*>(text.data());
  settings.length = int32_t(text.size());
  settings.font = g_EngineFont;
  settings.fontSize = size;
  settings.maxWidth = float(kWrapWidth);
  settings.maxHeight = maxHeight;
  TextRenderingPrivate::TextMeshGenerator generator(settings, vertices);
  const bool prepared = generator.Prepare();
  const bool fits = generator.Generate() && prepared;
  quads = generator.GetVertexCount() / 4;
  height = generator.GetExtents().height;
  return fits;
}

void BM_EngineWrapPrint_10KB(benchmark::State& state) {
  const std::u16string text = Paragraph();
  dynamic_array<UIVertex> vertices(kMemTempAlloc);
  vertices.resize_initialized(4 * text.size() + 4, UIVertex());
  size_t quads = 0;
  float height = 0.0f;
  for (auto _ : state) {
    Generate(text, kSize, FLT_MAX, vertices, quads, height);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["quads"] = double(quads);
  state.counters["height"] = double(height);
}

void BM_EngineShrinkFrom64_10KB(benchmark::State& state) {
  const std::u16string text = Paragraph();
  dynamic_array<UIVertex> vertices(kMemTempAlloc);
  vertices.resize_initialized(4 * text.size() + 4, UIVertex());
  size_t quads = 0;
  float height = 0.0f;
  // The sizes the label tries: it steps its font's own size down by 2 (from 19 for DejaVu 16)
  // and prints at 64 times the step over that size, so the generator lays out the same sizes.
  const int32_t base = g_BitmapFont->get_defaultSize();
  int32_t size = kShrinkFrom, tries = 0;
  for (auto _ : state) {
    tries = 0;
    for (int32_t step = base; step >= 1; step -= 2) {
      size = int32_t(std::lround(double(kShrinkFrom) * step / base));
      ++tries;
      if (Generate(text, size, float(kShrinkHeight), vertices, quads, height) || step < 3) break;
    }
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["quads"] = double(quads);
  state.counters["size"] = double(size);
  state.counters["tries"] = double(tries);
  state.counters["height"] = double(height);
}

BENCHMARK(BM_LabelWrapPrint_10KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineWrapPrint_10KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelShrinkFrom64_10KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineShrinkFrom64_10KB)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"WidgetTextBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterPlayerClasses();
  RegisterFontClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  SetPlayModeActive(true);
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
  GfxDeviceNull device;
  SetMainGfxDevice(&device);
  GetScriptingManager();
  std::ifstream in(kFace, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_EngineFont = MakeEngineFont(bytes);
  g_BitmapFont = MakeBitmapFont();
  if (!g_BitmapFont || bytes.empty()) return 1;
  VE::GameObject* panelObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("Panel"));
  // The globals are held by strong handles: the collector does not scan this file's statics.
  RuntimeApi::GCHandleNew(panelObject, false);
  RuntimeApi::GCHandleNew(g_BitmapFont, false);
  g_Panel = panelObject->AddComponentGeneric<Tarq::UIPanel>();
  g_Panel->Start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetMainGfxDevice(nullptr);
  return 0;
}
