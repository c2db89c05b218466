// The player program: prepares the process (system-version flags, uncaught-exception logging,
// console routing, the engine's command line), then hands control to the application with the
// application controller as its delegate and runs the frames (optionally capturing them as PNG
// files) over the data folder ("Data" beside the executable, or --data DIR).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/BundleInformation.h"
#include "Classes/DeviceInformation.h"
#include "Classes/EngineBridge.h"
#include "Classes/FrameDriver.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostInput.h"
#include "Classes/HostOptions.h"
#include "Classes/PlatformQueries.h"
#include "Classes/VeltoAppController.h"
#include "Game/Battle/BattleController.h"
#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/BundlePaths.h"
#include "Platform/Foundation/StandardFolders.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Platform/UIKit/SystemViews.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"

int main(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "velto: %s\n%s\n", error.c_str(), kHostUsage);
    return 1;
  }
  if (options.help) {
    std::fputs(kHostHelp, stdout);
    return 0;
  }
  // A window needs a display; without one, say so rather than fail deep in the window system.
  if (!options.headless &&
      !HasWindowDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"))) {
    std::fprintf(stderr,
                 "velto: no display for a window (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless\n");
    return 1;
  }
  if (!options.captureFolder.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(options.captureFolder, failed);
    if (failed) {
      std::fprintf(stderr, "velto: cannot create the capture folder %s: %s\n", options.captureFolder.c_str(),
                   failed.message().c_str());
      return 1;
    }
    SetHostFrameCapture(options.captureFolder, options.captureEvery, options.drawCapturesOnly);
  }
  // Repeatable runs: engine time by frames, not by the wall clock, and a chosen random seed.
  UseFixedFrameTime(options.frameTime);
  if (options.awaitAnswers) EnableAnswerGate();
  if (options.randomSeed >= 0) SeedRandom(GetGlobalRandom(), uint32_t(options.randomSeed));
  Game::BattleController::traceBattles = options.battleTrace;
  std::unique_ptr<InputScript> script;
  if (!options.inputFile.empty()) {
    std::string text;
    std::vector<ScriptedInput> events;
    if (!ReadInputScriptFile(options.inputFile, text, error) || !ParseInputScript(text, events, error)) {
      std::fprintf(stderr, "velto: cannot use the input file %s: %s\n", options.inputFile.c_str(), error.c_str());
      return 1;
    }
    // The texts the script awaits count from the start: one may arrive before its frame.
    for (const ScriptedInput& event : events)
      if (event.hostEvent == HostEvent::kAwait) WatchArrival(event.awaitText);
    script = std::make_unique<InputScript>(std::move(events));
  }
  // The view's size: the main screen's bounds at scale 1.
  const int32_t width = options.width > 0 ? options.width : options.headless ? 640 : 1024;
  const int32_t height = options.height > 0 ? options.height : options.headless ? 480 : 768;
  Screen::Main().SetBounds(Size{double(width), double(height)});

  SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
  Bundle::Main().path = QueryBundlePath();
  const std::string dataFolder = options.dataFolder.empty() ? Bundle::Main().path + "/Data" : options.dataFolder;
  if (!LoadDeviceProfile(options.deviceProfile, dataFolder, error) || !LoadBundleInfo(dataFolder, error)) {
    std::fprintf(stderr, "velto: %s\n", error.c_str());
    return 1;
  }
  // Settings and documents are the game's own, as a device keeps them per application.
  const PlatformValue* identifier = Bundle::Main().info.Find("CFBundleIdentifier");
  if (identifier && identifier->GetKind() == PlatformValue::kString && !SetApplicationIdentity(identifier->GetString()))
    std::fprintf(stderr, "velto: the bundle identifier '%s' is not a plain name; settings use the shared folder\n",
                 identifier->GetString().c_str());
  InstallAdvertisingIdentityFromDevice();
  SetOpenURLLaunchAllowed(options.openURLs);
  uikit_views::SetOutboxFolder(options.outboxFolder);
  ResetPlatformFeatureFlags();
  DetectSystemVersion();
  EngineParseCommandLine(argc, argv);
  PrintLog("-> registered managed modules %p\n", static_cast<void*>(&options));
  std::signal(SIGPIPE, SIG_IGN);

  VeltoAppController app(Bundle::Main().path, options.dataFolder);
  Application::Shared().Launch(&app);
  const int status = RunFrames(app, options, script.get());
  Application::Shared().Reset();
  return status;
}
