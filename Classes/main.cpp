// The player program: prepares the process (system-version flags, uncaught-exception logging,
// console routing, the engine's command line), then hands control to the application with the
// application controller as its delegate and runs the frames (optionally capturing them as PNG
// files) over the data folder ("Data" beside the executable, or --data DIR).
//
// Start-up on this machine, step by step:
//
// Classes/main.cpp parses the command line, sets the main screen's size (--size WxH; 640 x 480
// headless, 1024 x 768 in a window), brings the runtime up with the file system, and hands over to
// VeltoAppController through Application::Shared().Launch: launch ("->
// applicationDidFinishLaunching()") starts the managed runtime over "Managed" inside the data
// folder (every internal call registered; the managed classes are compiled in, so nothing is read
// from that folder), runs EngineInitWithoutGraphics (PlayerInitEngineNoGraphics over the data
// folder, the host's screen manager, the orientation settings), builds the window, root view
// controller and launch screen; the first activation schedules StartVelto once on the run loop: the
// rendering API is chosen (SelectRenderingAPI), the graphics device starts (the OpenGL ES device on
// an ES 3 context over EGL; the null device with "-null-gfx-device" or "-batchmode"),
// NotifyGfxInited builds the main display surface (the screen takes its size; on the null device,
// which has none, the size one would have), then PlayerInitEngineGraphics, the first scene,
// ShowGameUI (two first frames) and the display link. The frame driver then ticks the run loop and
// the display link headless (as fast as allowed, --frames N firings, one summary line at the end)
// or in an SDL2 window at 60 Hz, each presented frame read back once for the window and the
// captures, and turns focus loss and gain, and the host events of --input, into the application's
// resign, activation, background, foreground, termination, memory warning, URL, rotation and
// resize. A resign pauses the engine after one more frame ("OnApplicationPause" reaches the
// scripts) and saves the preferences; an activation resumes it. --capture DIR writes presented
// frames as PNG files through EngineCaptureScreenshot. A quit request from the game cleans the
// engine up and exits 0 without the terminate line. A termination signal ends the fixed-step
// catch-up of the running frame and the run after it. A failed stage prints its line and " <what>
// intialization failed" and exits with status 1. HostPlayerServices loads through the persistent
// manager, the runtime scene manager and the preload manager: the global managers through the two
// start-up phases of Runtime/Files/GlobalManagers (a manager the file lists but cannot give fails
// the start-up), then "level0" with "sharedassets0.assets". An object whose read does not consume
// its stored size (or runs past it) is damaged: SerializedFile::ReadObject says so, the persistent
// manager never completes it, clears the hierarchy links the rest of its queue holds to it
// (UnlinkFromHierarchy, Runtime/Objects/GameObjectUtility) and deletes it at the next integration,
// and never produces its id again, so references to it read as null and a damaged global manager
// leaves its slot empty (a script behaviour whose layout changed is kept). A file that fails to
// open is named once, with the reader's reason (TakeLoadErrorReport); a missing default resource
// file, and each built-in resource it cannot give, is named once by the built-in resource table.
// Stored hierarchy links are checked before anything walks them: a scene load runs every loaded
// object's CheckConsistency, and any other load (assets, prefabs, resources) that of its Transforms
// (AwakeFromLoadQueue::CheckHierarchyConsistency, from PersistentManager::AwakeQueuedObjects), so a
// Transform whose stored father makes it its own ancestor is made a root; Transform::SetParent
// refuses a parent below the Transform. The kept damage cases of tests/Classes/DamagedObjects and
// the scene fuzz entry (tests/Classes/Fuzz: per-object field mutations of the built scene files and
// a player run of three frames; its libFuzzer program velto_scene_file_fuzzer under
// -DVELTO_FUZZ=ON, its kept corpora scene_corpus over the built data folder and sprite_scene_corpus
// over Classes/SpriteData) are replayed by velto_host_tests. The build settings have no scene list
// yet, so the scene list is the run of "level0", "level1", ... files.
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
#include "Game/Toolkits/Widgets/Input/UICamera.h"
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
    std::fprintf(stderr, "velto: %s\n%s\n", error.c_str(), HostUsage().c_str());
    return 1;
  }
  if (options.help) {
    std::fputs(HostHelp().c_str(), stdout);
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
  Tarq::SetRaycastDebugForAll(options.raycastDebug);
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
  // Without an outbox, what the player shares and the pictures they save are kept as files under
  // the game's documents, where the game's words say they are.
  if (options.outboxFolder.empty()) {
    const std::string documents = EngineGetDocumentsDirectory();
    if (!documents.empty()) uikit_views::SetKeepingFolders(documents + "/Shared", documents + "/Photos");
  }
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
