// The managed UI's hot calls against the native code they stand on: TextGenerator.Populate of a
// 200-character label, reused (the same text and settings) and laid out again each time,
// against the native generator called directly with the same settings; and a RectTransform's
// anchoredPosition read and written through the managed wrapper against the native fields.
#include <benchmark/benchmark.h>

#include <string>

#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Text.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/NativeTextGenerator.h"

namespace {

namespace VE = VeltoEngine;

TextRenderingPrivate::Font* g_Font = nullptr;
::RectTransform* g_Rect = nullptr;

/// Words of lower-case letters and spaces, 200 characters.
std::string Label() {
  std::string text;
  for (int i = 0; text.size() < 200; ++i) text += (i % 7 == 6) ? ' ' : char('a' + i % 26);
  return text;
}

/// The label's settings: size 16 at scale 1, wrapped in 300 x 200, upper left.
VE::TextLayoutSettings ManagedSettings() {
  VE::TextLayoutSettings s{};
  s.font = static_cast<VE::Font*>(GetOrCreateScriptingWrapper(g_Font));
  s.color = VE::Color{1, 1, 1, 1};
  s.lineSpacing = 1.0f;
  s.scaleFactor = 1.0f;
  s.extents = VE::Vector2{300, 200};
  s.pivot = VE::Vector2{0, 1};
  return s;
}

void BM_TextGeneratorPopulateCached(benchmark::State& state) {
  auto* generator = RuntimeApi::New<VE::TextGenerator>();
  ManagedString* text = MakeManagedString(Label().c_str());
  const VE::TextLayoutSettings settings = ManagedSettings();
  generator->Populate(text, settings);
  for (auto _ : state) benchmark::DoNotOptimize(generator->Populate(text, settings));
  generator->DisposeNative();
}
BENCHMARK(BM_TextGeneratorPopulateCached);

void BM_TextGeneratorPopulateUncached(benchmark::State& state) {
  auto* generator = RuntimeApi::New<VE::TextGenerator>();
  ManagedString* text = MakeManagedString(Label().c_str());
  const VE::TextLayoutSettings settings = ManagedSettings();
  for (auto _ : state) {
    generator->Invalidate();
    benchmark::DoNotOptimize(generator->Populate(text, settings));
  }
  generator->DisposeNative();
}
BENCHMARK(BM_TextGeneratorPopulateUncached);

void BM_NativeGeneratorPopulate(benchmark::State& state) {
  TextRenderingPrivate::NativeTextGenerator generator;
  TextRenderingPrivate::NativeTextGenerationSettings settings;
  settings.font = g_Font;
  settings.width = 300;
  settings.height = 200;
  settings.pivotY = 1.0f;
  const std::string text = Label();
  for (auto _ : state) benchmark::DoNotOptimize(generator.Populate(text.c_str(), settings));
}
BENCHMARK(BM_NativeGeneratorPopulate);

// Each round reads the position and writes it moved, so the setter's comparison lets it through.
void BM_RectTransformAnchoredPositionWrapper(benchmark::State& state) {
  auto* rect = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(g_Rect));
  float step = 1.0f;
  for (auto _ : state) {
    VE::Vector2 position = rect->get_anchoredPosition();
    position.x += step;
    step = -step;
    rect->set_anchoredPosition(position);
  }
  benchmark::DoNotOptimize(rect->get_anchoredPosition());
}
BENCHMARK(BM_RectTransformAnchoredPositionWrapper);

void BM_RectTransformAnchoredPositionNative(benchmark::State& state) {
  float step = 1.0f;
  for (auto _ : state) {
    Vector2f position = g_Rect->GetAnchoredPosition();
    position.x += step;
    step = -step;
    g_Rect->SetAnchoredPosition(position);
  }
  benchmark::DoNotOptimize(g_Rect->GetAnchoredPosition());
}
BENCHMARK(BM_RectTransformAnchoredPositionNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ManagedUIBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The engine's assembly is the loaded image the class table is looked up in.
  ScriptingImagePtr engine = RuntimeApi::OpenAssembly("VeltoEngine.dll");
  SetScriptingAssemblyImages(&engine, 1);
  RegisterPlayerClasses();
  RegisterFontClasses();
  InitializeObjectModel();
  GetScriptingManager();  // the engine classes' managed classes, for their wrappers
  // A static font with round metrics for the letters and the space.
  g_Font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  g_Font->m_FontSize = 16;
  g_Font->m_LineSpacing = 20.0f;
  g_Font->m_Ascent = 16.0f;
  for (uint32_t c = 'a'; c <= 'z'; ++c)
    g_Font->AddCharacterInfo(c, Rectf(0.25f, 0.5f, 0.125f, 0.25f), Rectf(0, 16, 9, -16), 9.0f, 0, 0, false);
  g_Font->AddCharacterInfo(' ', Rectf(), Rectf(), 5.0f, 0, 0, false);
  GameObject* object = MakeGameObjectWithComponents("Rect", "RectTransform", nullptr);
  g_Rect = static_cast<::RectTransform*>(object->GetTransform());

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyObjectChecked(object, 0);
  DestroyObject(g_Font);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
