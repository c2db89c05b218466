// The managed UI's widgets: 500 texts of 50 characters regenerated through the rebuild pass
// (each laid out again by its render generator, its glyph quads put through the shared vertex
// helper into the shared mesh and handed to its canvas renderer), against the text generator's
// layout of the same strings called directly; and one frame of a scroll view's inertia over a
// content of 1,000 children (the bounds, the deceleration, the move and the value-changed
// check), against moving the content transform alone by the same step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Text.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Widgets/ScrollRect.h"
#include "Managed/UI/Widgets/Text.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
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
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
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

constexpr int32_t kTexts = 500;
constexpr int32_t kTextLength = 50;
constexpr int32_t kChildren = 1000;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Simulated time in seconds, handed to the bench world in main. NextFrame is the one place that
// moves it, so it stands still while the text benchmarks run and inside the timed part of the
// scroll ones.
double g_Clock = 0;
double BenchClock() { return g_Clock; }

// Reads in 64 KiB chunks until fread returns 0. A path that cannot be opened gives an empty vector
// and no error, so the caller cannot tell a missing file from an empty one.
std::vector<char> ReadBytes(const char* path) {
  std::vector<char> bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  return bytes;
}

// Both are filled in by main once the world is up and before the first benchmark runs. The boards
// below read them in their constructors, which is why the boards are built on first use and not as
// plain globals.
VE::Font* g_Font = nullptr;
::GameObject* g_Canvas = nullptr;

/// A dynamic font of size 16 over DejaVu Sans.
VE::Font* MakeFont() {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = 16;
  font->m_Texture = texture;
  const std::vector<char> bytes = ReadBytes(kDejaVuSans);
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_FontNames.emplace_back("Arial");
  // Comes last, after the font bytes, size and texture have been set by hand, because it completes
  // the font from those fields.
  font->OnLoadComplete(1);
  return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
}

/// The i-th string: 50 letters and spaces, different for each i.
std::string TextOf(int32_t i) {
  // For i = 0 the text starts "ahovc q": k = 4 gives 28 % 26 = 2, a 'c', and k = 5 gives the first
  // space. Spaces fall at k = 5, 11, up to 47, so 50 characters hold 42 letters and 8 spaces. The
  // index shifts the letters modulo 26, so i = 26 gives the same string as i = 0.
  std::string text;
  for (int32_t k = 0; int32_t(text.size()) < kTextLength; ++k)
    text += (k % 6 == 5) ? ' ' : char('a' + (i + k * 7) % 26);
  return text;
}

::RectTransform* RectUnder(const char* name, ::GameObject* parent, float w, float h, const char* extra = nullptr) {
  ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", extra, nullptr);
  auto* rect = static_cast<::RectTransform*>(object->GetTransform());
  rect->SetParent(parent->GetTransform(), 0);
  // Anchors and pivot all sit at the parent's top left corner. The two anchors coincide, so the
  // size delta is the size itself, and an anchored position is an offset from that corner with
  // negative y going down.
  rect->SetAnchorMin(Vector2f(0, 1));
  rect->SetAnchorMax(Vector2f(0, 1));
  rect->SetPivot(Vector2f(0, 1));
  rect->SetSizeDelta(Vector2f(w, h));
  return rect;
}

// The texts under test, each a managed Text component on its own object with a CanvasRenderer
// under the shared canvas. They have the same font and the same 400 x 40 rectangle, which lets the
// peer benchmark take one settings value for the whole set.
struct TextBoard {
  std::vector<UIC::Text*> texts;
  TextBoard() {
    for (int32_t i = 0; i < kTexts; ++i) {
      ::RectTransform* rect = RectUnder("Text", g_Canvas, 400, 40, "CanvasRenderer");
      auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(&rect->GetGameObject()));
      auto* text = static_cast<UIC::Text*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::Text>())));
      text->set_font(g_Font);
      text->set_text(MakeManagedString(TextOf(i).c_str()));
      texts.push_back(text);
    }
    // Takes the new texts through a canvas pass while the board is being built, so that first-time
    // work does not fall into a timed loop.
    UI::CanvasManager::WillRenderCanvases();
  }
};

// Built on the first call and shared by both text benchmarks, so they lay out the very same
// strings. It is not deleted, so no destructor touches engine objects at exit.
TextBoard* Texts() {
  static TextBoard* board = new TextBoard;
  return board;
}

void BM_RegenerateTextsOf50Characters(benchmark::State& state) {
  TextBoard* board = Texts();
  UIC::UICanvasUpdateQueue* queue = UIC::UICanvasUpdateQueue::get_instance();
  for (auto _ : state) {
    for (UIC::Text* text : board->texts) {
      // The strings do not change between iterations, so the generator's earlier layout is thrown
      // away by hand. Without this the rebuild could reuse that layout, and the loop would time
      // only the vertex work.
      text->get_renderGenerator()->Invalidate();
      // Only marks the text. The work itself is done for the 500 texts together by the single pass
      // after the loop.
      text->MarkVerticesDirty();
    }
    queue->RunRebuildPass();
  }
  // Guards against timing an empty pass: a text that is still dirty after the last iteration means
  // the queue did not reach it, and the figures would say nothing.
  if (board->texts.front()->VerticesDirty()) state.SkipWithError("the pass did not rebuild");
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_RegenerateTextsOf50Characters)->Unit(benchmark::kMicrosecond);

/// The peer: the same strings laid out again by one generator with the texts' settings.
void BM_TextGeneratorPopulateOfTheSameStrings(benchmark::State& state) {
  TextBoard* board = Texts();
  auto* generator = RuntimeApi::New<VE::TextGenerator>(kTextLength);
  std::vector<ManagedString*> strings;
  // Holds the strings from the managed side for as long as the benchmark runs. The timed loop
  // walks the plain vector beside it, so no managed list access is counted.
  auto* keep = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  for (UIC::Text* text : board->texts) {
    keep->Add(text->get_text());
    strings.push_back(text->get_text());
  }
  // The first text's settings serve for all of them, and 400 x 40 repeats the rectangle that
  // TextBoard gives its texts, so wrapping works within the same extents.
  const VE::TextLayoutSettings settings = board->texts.front()->MakeGenerationSettings(VE::Vector2{400, 40});
  for (auto _ : state) {
    for (ManagedString* s : strings) {
      generator->Invalidate();
      benchmark::DoNotOptimize(generator->Populate(s, settings));
    }
  }
  // Gives up the generator's native part here instead of leaving it to the garbage collector,
  // since the benchmark function can be called several times in a run.
  generator->DisposeNative();
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_TextGeneratorPopulateOfTheSameStrings)->Unit(benchmark::kMicrosecond);

// A 400 x 400 view over a content 20,000 high. Row i hangs at y = -20 * i, so row 999 starts at
// -19,980 and ends exactly at the content's lower edge.
struct ScrollBoard {
  UIC::ScrollRect* scroll = nullptr;
  VE::RectTransform* content = nullptr;
  ScrollBoard() {
    ::RectTransform* view = RectUnder("Scroll", g_Canvas, 400, 400);
    ::RectTransform* contentRect = RectUnder("Content", &view->GetGameObject(), 400, float(kChildren) * 20.0f);
    for (int32_t i = 0; i < kChildren; ++i) {
      ::RectTransform* child = RectUnder("Row", &contentRect->GetGameObject(), 400, 20);
      child->SetAnchoredPosition(Vector2f(0, -20.0f * float(i)));
    }
    content = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(contentRect));
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(&view->GetGameObject()));
    scroll =
        static_cast<UIC::ScrollRect*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::ScrollRect>())));
    scroll->set_content(content);
    // With no limit to clamp the content or pull it back, it may drift any distance over many
    // iterations and the frames still take the same inertia path.
    scroll->set_movementType(UIC::UIMovementType::Unrestricted);
    UI::CanvasManager::WillRenderCanvases();
  }
};

ScrollBoard* Scroll() {
  static ScrollBoard* board = new ScrollBoard;
  return board;
}

/// One 60th of a second passed.
void NextFrame() {
  // The clock must move before the time manager's update, which reads it. In the other order the
  // frame would see the time of the frame before.
  g_Clock += 1.0 / 60.0;
  GetTimeManager()->Update();
}

void BM_ScrollRectInertiaFrameWith1000Children(benchmark::State& state) {
  ScrollBoard* board = Scroll();
  for (auto _ : state) {
    state.PauseTiming();
    NextFrame();
    // Inertia slows the velocity in each LateUpdate, so it is set again before each frame.
    // Otherwise the content would come to rest and later iterations would time a still scroll
    // view.
    board->scroll->set_velocity(VE::Vector2{0, 600});
    state.ResumeTiming();
    // Called directly, without a player loop, so the time holds this one component's frame and no
    // other behaviour's.
    board->scroll->LateUpdate();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrollRectInertiaFrameWith1000Children);

/// The peer: the content's anchored position moved by one frame's step of the same velocity.
void BM_MoveTheContentTransformAlone(benchmark::State& state) {
  ScrollBoard* board = Scroll();
  const float step = 600.0f * 0.135f / 60.0f;
  for (auto _ : state) {
    // The same pause and resume as in the scroll benchmark, so that whatever the timer switching
    // costs weighs on both results alike.
    state.PauseTiming();
    NextFrame();
    state.ResumeTiming();
    VE::Vector2 p = board->content->get_anchoredPosition();
    p.y += step;
    board->content->set_anchoredPosition(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveTheContentTransformAlone);

}  // namespace

int main(int argc, char** argv) {
  // The order matters: the world must exist before any object is created, and the font and canvas
  // must exist before a benchmark first asks for a board.
  StartCanvasBenchWorld("UIWidgetsBench", &BenchClock);
  g_Font = MakeFont();
  g_Canvas = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  static_cast<UI::Canvas*>(g_Canvas->QueryComponentDerivedFrom(kCanvasClassID))
      ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
