#include "Classes/FrameDriver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "Classes/AppController.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostInput.h"
#include "Classes/HostOptions.h"
#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {
volatile std::sig_atomic_t s_TerminationRequested = 0;

void OnTerminationSignal(int) { s_TerminationRequested = 1; }
bool TerminationRequested() { return s_TerminationRequested != 0; }

bool FrameLimitReached(const HostOptions& options, int64_t frames) {
  return options.frameLimit >= 0 && frames >= options.frameLimit;
}

/// Frames run and their wall times, for the line a headless run ends with.
class FrameTimes {
 public:
  using Clock = std::chrono::steady_clock;
  FrameTimes() : m_Start(Clock::now()) {}
  template <class Frame>
  bool Run(Frame frame) {
    const Clock::time_point begin = Clock::now();
    const bool more = frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ++m_Frames;
    m_Total += seconds;
    m_Worst = std::max(m_Worst, seconds);
    return more;
  }
  void Print() const {
    const double wall = std::chrono::duration<double>(Clock::now() - m_Start).count();
    const double mean = m_Frames ? m_Total / double(m_Frames) : 0.0;
    PrintLog("velto: %lld frames in %.3f s, frame time mean %.3f ms, worst %.3f ms\n",
             static_cast<long long>(m_Frames), wall, mean * 1000.0, m_Worst * 1000.0);
  }

 private:
  Clock::time_point m_Start;
  int64_t m_Frames = 0;
  double m_Total = 0.0;
  double m_Worst = 0.0;
};

int RunHeadless(AppController& app, const HostOptions& options, InputScript* script) {
  app.DidBecomeActive();
  FrameTimes times;
  HostInput input;
  bool quit = false;
  for (int64_t frames = 0; !FrameLimitReached(options, frames) && !TerminationRequested(); ++frames) {
    if (script) script->ApplyDue(frames, input);
    if (!times.Run([&app] { return app.RunFrame(); })) {
      quit = true;  // the game asked to quit; the engine is cleaned up already
      break;
    }
  }
  if (TerminationRequested()) PrintLog("velto: stopped by a termination signal\n");
  if (script) PrintLog("velto: %zu scripted input events applied\n", script->GetAppliedCount());
  if (!quit) app.WillTerminate();
  times.Print();
  return 0;
}

int RunWindowed(AppController& app, const HostOptions& options) {
  SdlWindow window;
  std::string error;
  constexpr int kWidth = 1024, kHeight = 768;
  if (!window.Open("Velto", kWidth, kHeight, error)) {
    PrintLog("   window creation failed: %s\n", error.c_str());
    app.WillTerminate();
    return 1;
  }
  SetHostWindow(&window, kWidth, kHeight);  // the device's frames are shown in it
  app.DidBecomeActive();
  HostInput input;
  input.SetScreenHeight(float(kHeight));
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  int64_t frames = 0;
  while (!FrameLimitReached(options, frames) && !s_TerminationRequested) {
    const double tick = double(FrameIntervalForTargetFrameRate(GetTargetFrameRate())) / 60.0;
    const double wait = std::chrono::duration<double>(next - Clock::now()).count();
    switch (window.WaitEvent(wait)) {
      case WindowEvent::kQuit:
        app.WillTerminate();
        SetHostWindow(nullptr, 0, 0);
        return 0;
      case WindowEvent::kFocusLost:
        if (!app.IsInactive()) app.WillResignActive();
        continue;
      case WindowEvent::kFocusGained:
        if (app.IsInactive()) app.DidBecomeActive();
        continue;
      case WindowEvent::kNone:
        break;
    }
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(tick));
    if (next < Clock::now()) next = Clock::now();  // a late frame does not make the next ones hurry
    for (const WindowInput& event : window.TakeInput()) input.Apply(event);
    if (app.IsInactive()) continue;
    if (!app.RunFrame()) return 0;
    ++frames;
  }
  if (TerminationRequested()) PrintLog("velto: stopped by a termination signal\n");
  app.WillTerminate();
  return 0;
}
}  // namespace

int RunFrames(AppController& app, const HostOptions& options, InputScript* script) {
  std::signal(SIGINT, &OnTerminationSignal);
  std::signal(SIGTERM, &OnTerminationSignal);
  // A signal during a frame also ends its fixed-step catch-up, so the run stops within it.
  GetPlayerLoopServices().stopRequested = &TerminationRequested;
  return options.headless ? RunHeadless(app, options, script) : RunWindowed(app, options);
}
