// libFuzzer target over script-made playable graphs. Built with -DVELTO_FUZZ=ON and clang; run on
// its corpus folder beside this file:
//   build-fuzz/tests/Runtime/Director/velto_playable_graph_fuzzer tests/Runtime/Director/Fuzz/graph_corpus
#include <cstdarg>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Director/Fuzz/PlayableGraphFuzzEntries.h"

namespace {
int SilentConsole(int, const char*, va_list) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  CreateDirectorManager();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!playable_graph_fuzz::FuzzPlayableGraph(data, size)) std::abort();
  return 0;
}
