#include "Classes/FrameDriver.h"

#include <chrono>
#include <csignal>
#include <string>

#include "Classes/AppController.h"
#include "Classes/HostOptions.h"
#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Player/PlayerLoop.h"

namespace {
volatile std::sig_atomic_t s_TerminationRequested = 0;

void OnTerminationSignal(int) { s_TerminationRequested = 1; }

bool FrameLimitReached(const HostOptions& options, int64_t frames) {
  return options.frameLimit >= 0 && frames >= options.frameLimit;
}

int RunHeadless(AppController& app, const HostOptions& options) {
  app.DidBecomeActive();
  for (int64_t frames = 0; !FrameLimitReached(options, frames) && !s_TerminationRequested; ++frames) {
    if (!app.RunFrame()) return 0;
  }
  app.WillTerminate();
  return 0;
}

int RunWindowed(AppController& app, const HostOptions& options) {
  SdlWindow window;
  std::string error;
  if (!window.Open("Velto", 1024, 768, error)) {
    PrintLog("   window creation failed: %s\n", error.c_str());
    app.WillTerminate();
    return 1;
  }
  app.DidBecomeActive();
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  int64_t frames = 0;
  while (!FrameLimitReached(options, frames) && !s_TerminationRequested) {
    const double tick = double(FrameIntervalForTargetFrameRate(GetTargetFrameRate())) / 60.0;
    const double wait = std::chrono::duration<double>(next - Clock::now()).count();
    switch (window.WaitEvent(wait)) {
      case WindowEvent::kQuit:
        app.WillTerminate();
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
    if (app.IsInactive()) continue;
    if (!app.RunFrame()) return 0;
    ++frames;
  }
  app.WillTerminate();
  return 0;
}
}  // namespace

int RunFrames(AppController& app, const HostOptions& options) {
  std::signal(SIGINT, &OnTerminationSignal);
  std::signal(SIGTERM, &OnTerminationSignal);
  return options.headless ? RunHeadless(app, options) : RunWindowed(app, options);
}
