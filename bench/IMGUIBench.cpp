// One immediate-mode GUI pass of 100 buttons and 100 labels (a layout event, one mouse-down
// over a button and a repaint, each making every control) against Dear ImGui building the same
// widgets for three frames and producing their draw lists. The GUI's style side is a renderer
// that records the draws it is given, so both sides end with recorded draw calls.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/InputEvent.h"

namespace {

// Rows are 24 units apart, so the last one starts at y = 99 * 24 = 2376.
constexpr int kControls = 100;

// Answers size queries with fixed numbers and only counts draws, so no font, texture or rasteriser
// cost enters the timing.
class CountingRenderer final : public IGUIStyleRenderer {
 public:
  // Every positive number counts as a 16 x 16 texture. Zero and below report failure, though the
  // size is still written.
  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override {
    width = height = 16;
    return texture > 0;
  }
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override {
    // Each character is 7 wide: "Button" measures 42 x 13 and "Label text" 70 x 13.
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

void VeltoGUI(benchmark::State& state) {
  CountingRenderer renderer;
  // Registers the address of a local, so it has to be cleared again before this function returns.
  SetGUIStyleRenderer(&renderer);
  GUISharedControlState shared;
  GUIDisplayState gui(0, shared);
  GUIOwnerState owner;
  GUIStyleRecord button, label;
  // Backgrounds 1 to 4 are all positive, so ResolveTexture accepts them; the label style sets
  // none.
  for (int i = 0; i < 4; ++i) button.states[i].background = i + 1;
  GUIContentRecord buttonContent, labelContent;
  buttonContent.text = u"Button";
  labelContent.text = u"Label text";
  InputEvent event;
  for (auto _ : state) {
    for (int32_t type : {8, int32_t(InputEvent::kMouseDown), int32_t(InputEvent::kRepaint)}) {
      event.type = type;
      // The point (20, 250) lies in button 10, which covers x 10 to 90 and y 240 to 260.
      event.mousePosition[0] = 20;
      event.mousePosition[1] = 250;
      gui.SetEvent(event);
      gui.clip.Begin(*gui.event);
      BeginOnGUI(gui, &owner);
      for (int i = 0; i < kControls; ++i) {
        const float y = float(i) * 24.0f;
        benchmark::DoNotOptimize(DoButton(gui, Rectf(10, y, 80, 20), buttonContent, button));
        DoLabel(gui, Rectf(100, y, 120, 20), labelContent, label);
      }
      EndOnGUI(gui);
      gui.clip.End(*gui.event);
    }
    // No mouse-up follows the mouse-down, so the held control is cleared by hand and the next
    // iteration starts with none.
    shared.hotControl = 0;
  }
  // The renderer's total covers the whole run; kAvgIterations divides it into draws per iteration.
  state.counters["draws"] = benchmark::Counter(double(renderer.draws), benchmark::Counter::kAvgIterations);
  SetGUIStyleRenderer(nullptr);
}
BENCHMARK(VeltoGUI);

void DearImGuiPeer(benchmark::State& state) {
  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1024, 2600);
  // Stops Dear ImGui from loading or saving window settings on disk.
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Called to build the font atlas, which has to exist before NewFrame; the pixels themselves go
  // unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  int64_t commands = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 3; ++frame) {
      io.DeltaTime = 1.0f / 60.0f;
      io.MousePos = ImVec2(20, 250);
      // Held in the middle frame only, so each iteration contains a press and a release.
      io.MouseDown[0] = frame == 1;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("controls", nullptr, ImGuiWindowFlags_NoDecoration);
      for (int i = 0; i < kControls; ++i) {
        // Widget ids derive from the label, and all hundred buttons share one, so the index keeps
        // them distinct.
        ImGui::PushID(i);
        benchmark::DoNotOptimize(ImGui::Button("Button", ImVec2(80, 20)));
        ImGui::SameLine();
        ImGui::TextUnformatted("Label text");
        ImGui::PopID();
      }
      ImGui::End();
      ImGui::Render();
      // One command can batch many widgets, so this counter isn't in the same unit as
      // CountingRenderer's single draws.
      for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l)
        commands += ImGui::GetDrawData()->CmdLists[l]->CmdBuffer.Size;
    }
  }
  state.counters["draws"] = benchmark::Counter(double(commands), benchmark::Counter::kAvgIterations);
  ImGui::DestroyContext(context);
}
BENCHMARK(DearImGuiPeer);

}  // namespace

BENCHMARK_MAIN();
