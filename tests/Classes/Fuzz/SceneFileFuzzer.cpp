// libFuzzer target over whole scene files: each input's field mutations are applied to a data
// folder built at start-up and the player runs a few frames on it (SceneFileFuzzEntry.h). A
// run that crashes, hangs or ends without its line stops the fuzzer. Built with -DVELTO_FUZZ=ON
// and clang (the player it runs may be another build's: -DVELTO_FUZZ_PLAYER=... and
// -DVELTO_FUZZ_MAKE_PLAYER_DATA=..., so that only this program needs clang); run it with a
// scratch folder for what it finds first and the kept corpus beside this file after it:
//   build-fuzz/tests/Classes/velto_scene_file_fuzzer /tmp/found tests/Classes/Fuzz/scene_corpus
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Classes/Fuzz/SceneFileFuzzEntry.h"

namespace {
std::filesystem::path g_Base;
std::filesystem::path g_Work;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  const std::string root = "/tmp/velto-scene-fuzz-" + std::to_string(getpid());
  g_Base = root + "/base";
  g_Work = root + "/work";
  std::filesystem::create_directories(g_Base);
  const std::string make = std::string(VELTO_MAKE_PLAYER_DATA " '") + g_Base.string() + "' >/dev/null";
  if (std::system(make.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SceneFuzzRun run = RunSceneFuzzInput(g_Base, g_Work, VELTO_PLAYER_PROGRAM, data, size);
  if (!run.Sound()) {
    std::fprintf(stderr, "status %d\n%s\n", run.status, run.output.c_str());
    std::abort();
  }
  return 0;
}
