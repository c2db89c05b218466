// The player program on Linux: reads the command line, brings the engine up in its stages over
// the data folder ("Data" beside the executable, or --data DIR), runs the frames (optionally
// capturing them as PNG files) and shuts down.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "Classes/AppController.h"
#include "Classes/EngineBridge.h"
#include "Classes/FrameDriver.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostOptions.h"
#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"

int main(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "velto: %s\n%s\n", error.c_str(), kHostUsage);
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
    SetHostFrameCapture(options.captureFolder, options.captureEvery);
  }
  const std::string applicationFolder = QueryBundlePath();
  const std::string dataFolder =
      options.dataFolder.empty() ? applicationFolder + "/Data" : options.dataFolder;

  SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
  EngineParseCommandLine(argc, argv);
  PrintLog("-> registered managed modules %p\n", static_cast<void*>(&options));
  std::signal(SIGPIPE, SIG_IGN);

  AppController app(applicationFolder, dataFolder);
  app.DidFinishLaunching();
  return RunFrames(app, options);
}
