// One headless player frame of a practice battle with 200 units and the battle screen over it,
// on Mesa's headless context over the game's data folder: the whole frame (the engine's loop
// with the battle's behaviours, the widgets of the battle screen, rendering and present), against
// the 16.7 ms of one frame at 60 per second. The counters give the worst frame and the draw calls
// of a frame. Run it on one core (taskset) to read it as the target means it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/HostGraphics.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"

namespace {
constexpr int kUnitsPerSide = 100;
// Frames for the title to come up, and for the battle's start to settle before timing.
constexpr int kStartFrames = 30;
constexpr int kSettleFrames = 10;

struct Battle {
  VeltoAppController* app = nullptr;
  bool failed = false;
  std::string root;
};

/// The player started once over the game's data folder at its design size, a practice battle
/// of type 1 started through the offline driver and 100 ordinary units spawned a side.
Battle& TheBattle() {
  static Battle battle = [] {
    Battle b;
    char pattern[] = "/tmp/velto-bench-battle-XXXXXX";
    if (!mkdtemp(pattern)) {
      b.failed = true;
      return b;
    }
    b.root = pattern;
    // The runtime as the player starts it: its file system and its start-up callbacks (the
    // message list among them, without which no component hears its messages).
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    InitializeRuntime();
    iosAtLeast7_0 = iosAtLeast8_0 = true;
    Screen::Main().SetBounds(Size{640, 480});
    b.app = new VeltoAppController(b.root, VELTO_GAME_DATA_DIR);
    Application::Shared().Launch(b.app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    if (!b.app->GetMainDisplay() || !b.app->GetMainDisplay()->GetSurfaceGLES()) {
      b.app = nullptr;
      b.failed = true;
      return b;
    }
    for (int i = 0; i < kStartFrames; ++i) RunFrame();
    Game::BattleStartOverlay* overlay = Game::BattleStartOverlay::FindBattleStartOverlay();
    Game::BattleController* controller = Game::BattleController::FindBattleController();
    if (!overlay || !controller) {
      b.failed = true;
      return b;
    }
    overlay->Show(Game::BattleMode::PracticeRecruit);
    // The driver's own deployments stay out: the field holds the bench's 200 units alone.
    controller->participant1->markerVisible = false;
    controller->participant2->markerVisible = false;
    for (int i = 0; i < kUnitsPerSide; ++i) {
      controller->SpawnUnit(controller->participant1, 100 + 2 * i, i % 8, 1);
      controller->SpawnUnit(controller->participant2, 101 + 2 * i, 8 + i % 8, 1);
    }
    for (int i = 0; i < kSettleFrames; ++i) RunFrame();
    return b;
  }();
  return battle;
}

void BM_BattleFrame200UnitsWithHud(benchmark::State& state) {
  Battle& b = TheBattle();
  if (b.failed) return state.SkipWithError("the practice battle did not start headless");
  Game::BattleController* controller = Game::BattleController::FindBattleController();
  double worst = 0;
  // The device's draw calls of the presented frames, as the host counts them at each present.
  const HostFrameReports before = GetHostFrameReports();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RunFrame();
    worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const HostFrameReports& after = GetHostFrameReports();
  const int64_t frames = after.presents - before.presents;
  const int64_t draws = after.deviceDrawCalls - before.deviceDrawCalls;
  const int32_t units = controller ? controller->leftUnits->get_Count() + controller->rightUnits->get_Count() : 0;
  state.counters["worst_frame_ms"] = worst * 1e3;
  state.counters["draw_calls"] = frames ? double(draws) / double(frames) : 0.0;
  state.counters["units_at_end"] = double(units);
}

// The peer: one frame's budget at 60 frames a second, spent.
void BM_OneFrameBudget_16_7ms(benchmark::State& state) {
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
    while (std::chrono::steady_clock::now() < end) benchmark::ClobberMemory();
  }
}
}  // namespace

BENCHMARK(BM_BattleFrame200UnitsWithHud)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_OneFrameBudget_16_7ms)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!TheBattle().root.empty()) std::filesystem::remove_all(TheBattle().root);
  return 0;
}
