// The managed GUI as scripts run it: one layout pass and one repaint of 100 buttons placed by
// the automatic layout against the same passes of 100 GUI.Button calls on fixed rectangles
// (the layout's own cost). The GUI's styles draw into a renderer that counts.
#include <benchmark/benchmark.h>


#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

constexpr int kButtons = 100;

class CountingRenderer final : public IGUIStyleRenderer {
 public:
  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override {
    width = height = 16;
    return texture > 0;
  }
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override {
    size = Vector2f(float(request.text->size()) * 7.0f, 13.0f);
    return true;
  }
  float GetLineHeight(int32_t, int32_t, int32_t) override { return 13.0f; }
  void DrawImage(const Rectf&, int32_t, const ColorRGBAf&, const GUIRectOffset&) override { ++draws; }
  void DrawText(const GUITextRequest&, const Rectf&) override { ++draws; }
  bool GetCursorPosition(const GUITextRequest&, int32_t, Vector2f&) override { return false; }
  bool GetCursorIndex(const GUITextRequest&, const Vector2f&, int32_t&) override { return false; }
  int32_t GetCharacterCountThatFits(const GUITextRequest&, float) override { return 0; }
  void DrawRect(const Rectf&, const ColorRGBAf&) override { ++draws; }
  int64_t draws = 0;
};

/// One pass of a script's OnGUI on display 0, as the module runs it.
template <class Body>
void Pass(int32_t type, bool layout, GUIOwnerState& owner, Body&& body) {
  GUIDisplayState& state = *GetGUIDisplayState(0);
  InputEvent event;
  event.type = type;
  event.mousePosition[0] = 400;
  event.mousePosition[1] = 400;
  // The managed current event over the display's record, as the module's dispatch makes it.
  VeltoEngine::Event::Internal_MakeMasterEventCurrent(0);
  state.SetEvent(event);
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  VeltoEngine::GUIUtility::BeginGUI(0, 1, layout ? 1 : 0);
  body();
  VeltoEngine::GUIUtility::EndGUI(layout ? 1 : 0);
  EndOnGUI(state);
  state.clip.End(*state.event);
}

struct GUIWorld {
  CountingRenderer renderer;
  GUIOwnerState owner;
  VeltoEngine::GUIStyle* style = nullptr;
  VeltoEngine::GUIContent* content = nullptr;
  GUIWorld() {
    CreateIMGUIModule();
    SetGUIStyleRenderer(&renderer);
    style = RuntimeApi::New<VeltoEngine::GUIStyle>();
    style->set_stretchWidth(false);
    content = RuntimeApi::New<VeltoEngine::GUIContent>(MakeManagedString("Button"));
  }
  ~GUIWorld() {
    SetGUIStyleRenderer(nullptr);
    DestroyIMGUIModule();
  }
};

void BM_AutoLayoutButtons(benchmark::State& state) {
  GUIWorld world;
  auto body = [&] {
    for (int i = 0; i < kButtons; ++i)
      benchmark::DoNotOptimize(VeltoEngine::GUIAutoLayout::DoButton(world.content, world.style, nullptr));
  };
  for (auto _ : state) {
    Pass(8, true, world.owner, body);
    Pass(InputEvent::kRepaint, true, world.owner, body);
  }
  state.counters["draws"] = benchmark::Counter(double(world.renderer.draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AutoLayoutButtons);

void BM_FixedRectButtons(benchmark::State& state) {
  GUIWorld world;
  auto body = [&] {
    for (int i = 0; i < kButtons; ++i)
      benchmark::DoNotOptimize(
          VeltoEngine::GUI::Button(VeltoEngine::Rect{0, float(i) * 20, 56, 20}, world.content, world.style));
  };
  for (auto _ : state) {
    Pass(8, false, world.owner, body);
    Pass(InputEvent::kRepaint, false, world.owner, body);
  }
  state.counters["draws"] = benchmark::Counter(double(world.renderer.draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FixedRectButtons);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ManagedGUIBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetManagerInSlot(kTagManagerSlot, nullptr);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
