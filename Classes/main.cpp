// The player program on Linux: reads the command line, brings the engine up in its stages over
// the data folder ("Data" beside the executable, or --data DIR), runs the frames (optionally
// capturing them as PNG files) and shuts down.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/AppController.h"
#include "Classes/EngineBridge.h"
#include "Classes/FrameDriver.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostInput.h"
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
  std::unique_ptr<InputScript> script;
  if (!options.inputFile.empty()) {
    std::ifstream file(options.inputFile, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<ScriptedInput> events;
    if (!file || !ParseInputScript(text.str(), events, error)) {
      std::fprintf(stderr, "velto: cannot use the input file %s: %s\n", options.inputFile.c_str(),
                   file ? error.c_str() : "it cannot be read");
      return 1;
    }
    script = std::make_unique<InputScript>(std::move(events));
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
  return RunFrames(app, options, script.get());
}
