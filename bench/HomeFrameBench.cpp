// The player's frames at 1024 x 768 on Mesa's headless context over the game's data folder: the
// engine's whole loop (the screens' behaviours, the widgets, rendering, present) with nothing
// touched. The time is the process's processor time (every thread's, the rasteriser's too), so
// a frame's drawing counts wherever it runs.
//  - Idle frames: the home page (every guide done) against the title, and the guided home page
//    (its pointer beating). The counters give the draw calls a frame asks for, the share of
//    frames drawn (an idle frame identical to the last drawn one is not drawn again) and of
//    those drawn in a changed part alone ("in_part": the pointer's box over the kept picture).
//  - Drawn frames: the title, the home page while the first guide points at its play button, the
//    home page after the guides, and a practice battle with no input, each frame drawn whole (the
//    repeat check forgotten before it) and finished by the rasteriser, against a floor that
//    writes the screen's pixels once with a plain textured shader. Their counters give the
//    fragments a frame asks for per screen pixel ("overdraw", counted on one frame by the
//    stencil, bench/Support/FragmentCounter.h), the blended share of them, and the draw calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/BundleInformation.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/DeviceInformation.h"
#include "Classes/HostGraphics.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Game/Battle/BattleMode.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/GuideId.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Guide/GuideSequence.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "bench/Support/FragmentCounter.h"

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

enum class Page { None, Title, GuidedHome, Home, Battle };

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

constexpr int32_t kGuides[] = {Game::kFirstBattleGuide, Game::kBattleGuide, Game::kRewardGuide, Game::kLeaderGuide,
                               Game::kSquadGuide};

/// The first guide's step over the home page, as a new player connected to the game server meets
/// it (offline the guide starts at its battle): the hint, the pointer and the spot at the play
/// button, the dimmed mask, the button lifted above it.
void StartFirstGuideOnHome() {
  Game::GuideManager* guides = Game::GuideManager::GetInstance();
  if (!guides || guides->sequences->get_Count() == 0) return;
  Game::IGuideSequence* first = guides->sequences->get_Item(0);
  Game::GuideSequence* sequence = ManagedCast<Game::GuideSequence>(first);
  if (!sequence) return;
  Game::GuideOverlay::SetVisible(true);
  Game::GuideOverlay::Reset();
  sequence->SetState(0);
  guides->current = first;
}

/// Brings the player to the page along the road title, guided home page (a new player's: the
/// first guide's step over it), home page (the guide stopped), battle (a practice battle started from there), and lets
/// it settle. A page behind the player is not reached again.
bool Reach(Page page) {
  Player& p = ThePlayer();
  if (p.failed) return false;
  if (p.page == page) return true;
  Game::GameRoot* root = Game::GameRoot::GetInstance();
  if (!root || page < p.page) return false;
  if (p.page == Page::Title && page != Page::GuidedHome) Reach(Page::GuidedHome);
  if (page == Page::GuidedHome) {
    // Every guide marked done, so that none starts by itself (offline the first would open its
    // battle); the first guide's step is then shown by hand.
    FillPlayer();
    for (int32_t id : kGuides) Game::GuideManager::MarkGuideStepDone(id);
    root->ShowHomePage();
    for (int i = 0; i < kSettleFrames; ++i) Frame();
    StartFirstGuideOnHome();
  } else if (page == Page::Home) {
    if (Game::GuideManager* guides = Game::GuideManager::GetInstance()) guides->StopCurrentGuide();
    FillPlayer();
    for (int32_t id : kGuides) Game::GuideManager::MarkGuideStepDone(id);
    root->ShowHomePage();
  } else if (page == Page::Battle) {
    if (p.page != Page::Home) Reach(Page::Home);
    Game::BattleStartOverlay* overlay = Game::BattleStartOverlay::FindBattleStartOverlay();
    if (!overlay) return false;
    overlay->Show(Game::BattleMode::PracticeRecruit);
  }
  for (int i = 0; i < kSettleFrames; ++i) Frame();
  p.page = page;
  switch (page) {
    case Page::GuidedHome: return Game::GuideHooks::IsGuideRunning() && Game::HomeScreen::GetInstance();
    case Page::Home: return !Game::GuideHooks::IsGuideRunning() && Game::HomeScreen::GetInstance();
    default: return true;
  }
}

/// The frames the loop ran, by the host's reports since `before`: draw calls a frame, the share
/// of frames drawn, and of frames drawn in a part alone.
void CountFrames(benchmark::State& state, const HostFrameReports& before) {
  const HostFrameReports& after = GetHostFrameReports();
  const double frames = double(after.presents - before.presents);
  auto share = [frames](int64_t count) { return frames > 0 ? double(count) / frames : 0.0; };
  state.counters["draw_calls"] = share(after.deviceDrawCalls - before.deviceDrawCalls);
  state.counters["drawn"] = share(after.drawnFrames - before.drawnFrames);
  state.counters["in_part"] = share(after.partFrames - before.partFrames);
}

void IdleFrames(benchmark::State& state, Page page, const char* what) {
  if (!Reach(page)) return state.SkipWithError(what);
  const HostFrameReports before = GetHostFrameReports();
  for (auto _ : state) Frame();
  CountFrames(state, before);
}

void BM_TitleIdleFrame_1024x768(benchmark::State& state) {
  IdleFrames(state, Page::Title, "the title did not come up headless");
}

void BM_HomeIdleFrame_1024x768(benchmark::State& state) {
  IdleFrames(state, Page::Home, "the home page did not open without a guide");
}

void BM_GuidedHomeIdleFrame_1024x768(benchmark::State& state) {
  IdleFrames(state, Page::GuidedHome, "the first guide did not start over the home page");
}

// --- Drawn frames ------------------------------------------------------------------------------

GfxDeviceGLES* Device() { return dynamic_cast<GfxDeviceGLES*>(GetMainGfxDevice()); }

/// The framebuffer the player's frames are drawn into.
GLuint SurfaceFramebuffer() {
  VeltoDisplaySurfaceGLES* surface = ThePlayer().app->GetMainDisplay()->GetSurfaceGLES();
  return GLuint(GetRenderFramebufferGLES(surface));
}

/// One frame drawn whole (no repeat of the last drawn one spares it) and finished by the
/// rasteriser.
void DrawnFrame() {
  EngineForgetFrameRepeatsGLES();
  Frame();
  Device()->GetApi().gl.glFinish();
}

void DrawnFrames(benchmark::State& state, Page page, const char* name, const char* what) {
  if (!Reach(page)) return state.SkipWithError(what);
  // One frame counted first: its fragments, per draw.
  FragmentCounter counter;
  counter.Install(Device()->GetApi(), SurfaceFramebuffer(), 1024, 768);
  DrawnFrame();
  counter.Uninstall();
  if (counter.Failed()) return state.SkipWithError("the stencil could not be read back");
  if (std::getenv("VELTO_BENCH_DRAWS")) counter.Print(name);
  const HostFrameReports before = GetHostFrameReports();
  for (auto _ : state) DrawnFrame();
  CountFrames(state, before);
  state.counters["overdraw"] = counter.PerScreenPixel(counter.Fragments());
  state.counters["blended"] = counter.PerScreenPixel(counter.BlendedFragments());
}

void BM_TitleDrawnFrame_1024x768(benchmark::State& state) {
  DrawnFrames(state, Page::Title, "title", "the title did not come up headless");
}
void BM_GuidedHomeDrawnFrame_1024x768(benchmark::State& state) {
  DrawnFrames(state, Page::GuidedHome, "guided home", "the first guide did not start over the home page");
}
void BM_HomeDrawnFrame_1024x768(benchmark::State& state) {
  DrawnFrames(state, Page::Home, "home", "the home page did not open without a guide");
}
void BM_BattleDrawnFrame_1024x768(benchmark::State& state) {
  DrawnFrames(state, Page::Battle, "battle", "the practice battle did not start from the home page");
}

/// The floor: the screen's 1024 x 768 pixels written once into the same framebuffer by a plain
/// textured shader (one opaque quad, a texture of the screen's size sampled at 1:1 with the
/// nearest texel), finished by the rasteriser. The GL state it changes is put back, so that the
/// engine's caches stay true.
void BM_FloorFrame_1024x768(benchmark::State& state) {
  if (ThePlayer().failed) return state.SkipWithError("the player did not start headless");
  const GLESEntryPoints& gl = Device()->GetApi().gl;
  const char* vertex = "#version 300 es\nin vec2 p;out vec2 uv;void main(){uv=p*0.5+0.5;gl_Position=vec4(p,0.0,1.0);}";
  const char* fragment =
      "#version 300 es\nprecision mediump float;uniform sampler2D t;in vec2 uv;out vec4 c;"
      "void main(){c=texture(t,uv);}";
  auto compile = [&](GLenum kind, const char* text) {
    const GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    return shader;
  };
  const GLuint program = gl.glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, fs);
  gl.glBindAttribLocation(program, 0, "p");
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // The state put back afterwards.
  GLint was[5];
  const GLenum bindings[5] = {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ACTIVE_TEXTURE,
                              GL_DRAW_FRAMEBUFFER_BINDING};
  for (int i = 0; i < 5; ++i) gl.glGetIntegerv(bindings[i], &was[i]);
  GLint viewport[4], texture = 0;
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE};
  bool enabled[5];
  for (int i = 0; i < 5; ++i) enabled[i] = gl.glIsEnabled(caps[i]);

  std::vector<uint32_t> texels(1024 * 768);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
  GLuint image = 0, buffer = 0, array = 0;
  gl.glGenTextures(1, &image);
  gl.glBindTexture(GL_TEXTURE_2D, image);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 768, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  gl.glGenVertexArrays(1, &array);
  gl.glBindVertexArray(array);
  gl.glGenBuffers(1, &buffer);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl.glUseProgram(program);
  gl.glUniform1i(gl.glGetUniformLocation(program, "t"), 0);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, SurfaceFramebuffer());
  gl.glViewport(0, 0, 1024, 768);
  for (GLenum cap : caps) gl.glDisable(cap);
  if (!linked) state.SkipWithError("the floor's shader did not link");
  for (auto _ : state) {
    if (!linked) break;
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glFinish();
  }
  state.counters["overdraw"] = 1.0;

  for (int i = 0; i < 5; ++i)
    if (enabled[i]) gl.glEnable(caps[i]);
  gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(was[4]));
  gl.glBindTexture(GL_TEXTURE_2D, GLuint(texture));
  gl.glActiveTexture(GLenum(was[3]));
  gl.glUseProgram(GLuint(was[0]));
  gl.glBindVertexArray(GLuint(was[1]));
  gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(was[2]));
  gl.glDeleteBuffers(1, &buffer);
  gl.glDeleteVertexArrays(1, &array);
  gl.glDeleteTextures(1, &image);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  gl.glDeleteProgram(program);
}
}  // namespace

// In the road's order: each page is reached from the one before.
BENCHMARK(BM_TitleIdleFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(3000);
BENCHMARK(BM_TitleDrawnFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_GuidedHomeDrawnFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_GuidedHomeIdleFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(600);
BENCHMARK(BM_HomeIdleFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(3000);
BENCHMARK(BM_HomeDrawnFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_BattleDrawnFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_FloorFrame_1024x768)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!ThePlayer().root.empty()) std::filesystem::remove_all(ThePlayer().root);
  return 0;
}
