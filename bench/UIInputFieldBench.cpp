// The managed UI's input field: 1,000 characters typed into an alphanumeric field one key event
// at a time (the key handling, the font check, validation, the insertion and its value-changed
// event, the label's regeneration over the whole text with its visible range, and the caret's
// rebuild in the pass), against appending the same characters to a std::string with the same
// validation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Managed/Engine/Event.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Widgets/InputField.h"
#include "Managed/UI/Widgets/UIDefaultControls.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/Support/CanvasBenchWorld.h"

namespace {

namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;

constexpr int32_t kCharacters = 1000;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Nothing advances this, so the time handed to the bench world through InputBenchClock stays at 0
// for the whole run.
double g_Clock = 0;
double InputBenchClock() { return g_Clock; }

VE::Font* MakeInputBenchFont() {
  std::vector<char> bytes;
  // If the file cannot be opened, bytes stays empty and the font is still built, with no data in
  // it.
  if (FILE* file = std::fopen(kDejaVuSans, "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The font's fields are filled in directly, and OnLoadComplete is called only once they are all
  // in place.
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = 16;
  font->m_Texture = texture;
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_FontNames.emplace_back("Arial");
  font->OnLoadComplete(1);
  return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
}

/// The i-th typed character: letters and digits in turn, a dash (refused) every 10th.
char16_t TypedCharacter(int32_t i) {
  if (i % 10 == 9) return u'-';
  const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  // The index counts the dashes too, so the letter at a dash's place is left out: 8 gives i, 9 the
  // dash, 10 gives k. After the digits it wraps, and 36 gives a again.
  return char16_t(alphabet[i % 36]);
}

struct InputBoard {
  UIC::InputField* field = nullptr;
  VE::Event* key = nullptr;
  InputBoard() {
    ::GameObject* canvas = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvas->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    VE::GameObject* root = UIC::UIDefaultControls::CreateInputField(UIC::UIDefaultControls::Resources{});
    root->get_transform()->SetParent(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(canvas))->get_transform(),
                                     false);
    field = root->GetComponentGeneric<UIC::InputField>();
    // The font goes in before any typing, since each entered character is checked against it.
    field->get_textComponent()->set_font(MakeInputBenchFont());
    field->set_contentType(UIC::UIInputContentType::Alphanumeric);
    // A rate of 0 turns the caret's blinking off, so it adds no rebuilds of its own.
    field->set_caretBlinkRate(0);
    field->set_shouldHideMobileInput(true);
    UIC::InputField::OverrideInPlaceEditing(1);
    field->m_AllowInput = true;  // focused without an event system
    // One event serves every keystroke: its type is fixed here and the benchmark replaces only the
    // character.
    key = RuntimeApi::New<VE::Event>();
    key->nativeEvent->type = InputEvent::kKeyDown;
    UI::CanvasManager::WillRenderCanvases();
  }
};

InputBoard* Board() {
  // Built on first use, by which time main has started the bench world that these objects need.
  static InputBoard* board = new InputBoard;
  return board;
}

void BM_TypeIntoAnInputField_1000Characters(benchmark::State& state) {
  InputBoard* board = Board();
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  for (auto _ : state) {
    state.PauseTiming();
    // The field is emptied outside the timing. Otherwise the text would grow from one iteration to
    // the next, each keystroke would relabel a longer one, and the length check after the loop
    // would not see a single round.
    board->field->set_text(MakeManagedString(""));
    state.ResumeTiming();
    for (int32_t i = 0; i < kCharacters; ++i) {
      board->key->nativeEvent->character = uint16_t(TypedCharacter(i));
      // The key changes the text, UpdateLabel carries it to the label, and the pass then rebuilds
      // what both left dirty. All three run for every character, so the label's cost over the
      // growing text is counted at each length.
      board->field->KeyPressed(board->key);
      board->field->UpdateLabel();
      queue->RunRebuildPass();
    }
  }
  // Every tenth character is a dash, so 1000 - 100 = 900 must remain; another length means a dash
  // got in or a letter or digit was lost.
  if (board->field->get_text()->GetLength() != kCharacters - kCharacters / 10)
    state.SkipWithError("the field took the wrong characters");
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TypeIntoAnInputField_1000Characters)->Unit(benchmark::kMillisecond);

/// The peer: the same characters through the same alphanumeric check into a std::u16string.
void BM_AppendToAStdString_1000Characters(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty in each iteration, as the field does, so the string's growth is timed as well.
    std::u16string text;
    for (int32_t i = 0; i < kCharacters; ++i) {
      const char16_t c = TypedCharacter(i);
      // The dash lies outside all three ranges, so this string also ends at 900 characters.
      const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
      if (ok) text.push_back(c);
      // Sits inside the loop to keep the string's buffer observable after every character, not
      // just at the end.
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_AppendToAStdString_1000Characters)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the benchmarks run, as the input board is created in the world it starts.
  StartCanvasBenchWorld("UIInputFieldBench", &InputBenchClock);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
