// One idle headless player frame of the home page at 1024 x 768, against one idle frame of the
// title screen in the same run: the engine's whole loop (the screens' behaviours, the widgets,
// rendering, present) on Mesa's headless context over the game's data folder, with nothing
// touched. The time is the process's processor time (every thread's, the rasteriser's too), so
// a frame's drawing counts wherever it runs. The counters give the draw calls a frame
// asks for and the share of frames drawn (an idle frame identical to the last drawn one is not
// drawn again).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/BundleInformation.h"
#include "Classes/DeviceInformation.h"
#include "Classes/HostGraphics.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/GuideId.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"

namespace {
// Frames for the title to come up, and for a page's opening slide to settle before timing.
constexpr int kStartFrames = 30;
constexpr int kSettleFrames = 90;

// The engine's clock: every frame lasts 1/60 s, as a paced frame does, however fast it runs here,
// so the pages' opening slides and fades end within their settling frames.
double s_Clock = 0;
double BenchClock() { return s_Clock; }
void Frame() {
  s_Clock += 1.0 / 60.0;
  RunFrame();
}

enum class Page { None, Title, Home };

struct Player {
  VeltoAppController* app = nullptr;
  bool failed = false;
  std::string root;
  Page page = Page::None;
};

/// The player started once over the game's data folder at 1024 x 768, on the title.
Player& ThePlayer() {
  static Player player = [] {
    Player p;
    char pattern[] = "/tmp/velto-bench-home-XXXXXX";
    if (!mkdtemp(pattern)) {
      p.failed = true;
      return p;
    }
    p.root = pattern;
    // The runtime as the player starts it (its file system and start-up callbacks: the message
    // list among them).
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    InitializeRuntime();
    // The data folder's device profile (its system language) and bundle, as the player reads them.
    std::string error;
    if (!LoadDeviceProfile("", VELTO_GAME_DATA_DIR, error) || !LoadBundleInfo(VELTO_GAME_DATA_DIR, error)) {
      std::fprintf(stderr, "HomeFrameBench: %s\n", error.c_str());
      p.failed = true;
      return p;
    }
    iosAtLeast7_0 = iosAtLeast8_0 = true;
    Screen::Main().SetBounds(Size{1024, 768});
    SetTimeSinceStartupClock(&BenchClock);
    p.app = new VeltoAppController(p.root, VELTO_GAME_DATA_DIR);
    Application::Shared().Launch(p.app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    if (!p.app->GetMainDisplay() || !p.app->GetMainDisplay()->GetSurfaceGLES()) {
      p.app = nullptr;
      p.failed = true;
      return p;
    }
    for (int i = 0; i < kStartFrames; ++i) Frame();
    p.page = Page::Title;
    return p;
  }();
  return player;
}

/// A named player whose last daily claim is no earlier than today (a later one opens no new
/// day), so the home page opens on itself.
void FillPlayer() {
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->hideNameFlag = false;
  player->displayName = MakeManagedString("Bench");
  player->lastDailyDate = MakeManagedString("2999-12-31 08:00:00");
}

/// Brings the player to the page (the title first, then the home page with every guide marked
/// done, so none starts over it) and lets it settle.
bool Reach(Page page) {
  Player& p = ThePlayer();
  if (p.failed) return false;
  if (p.page == page) return true;
  Game::GameRoot* root = Game::GameRoot::GetInstance();
  if (page != Page::Home || !root) return false;  // the road runs from the title to the home page
  FillPlayer();
  for (int32_t id :
       {Game::kFirstBattleGuide, Game::kBattleGuide, Game::kRewardGuide, Game::kLeaderGuide, Game::kSquadGuide})
    Game::GuideManager::MarkGuideStepDone(id);
  root->ShowHomePage();
  for (int i = 0; i < kSettleFrames; ++i) Frame();
  p.page = page;
  return !Game::GuideHooks::IsGuideRunning() && Game::HomeScreen::GetInstance();
}

void IdleFrames(benchmark::State& state, Page page, const char* what) {
  if (!Reach(page)) return state.SkipWithError(what);
  const HostFrameReports before = GetHostFrameReports();
  for (auto _ : state) Frame();
  const HostFrameReports& after = GetHostFrameReports();
  const double frames = double(after.presents - before.presents);
  state.counters["draw_calls"] = frames > 0 ? double(after.deviceDrawCalls - before.deviceDrawCalls) / frames : 0.0;
  state.counters["drawn"] = frames > 0 ? double(after.drawnFrames - before.drawnFrames) / frames : 0.0;
}

void BM_TitleIdleFrame_1024x768(benchmark::State& state) {
  IdleFrames(state, Page::Title, "the title did not come up headless");
}

void BM_HomeIdleFrame_1024x768(benchmark::State& state) {
  IdleFrames(state, Page::Home, "the home page did not open without a guide");
}
}  // namespace

BENCHMARK(BM_TitleIdleFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(3000);
BENCHMARK(BM_HomeIdleFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(3000);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!ThePlayer().root.empty()) std::filesystem::remove_all(ThePlayer().root);
  return 0;
}
