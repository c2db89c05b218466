// libFuzzer target over the Animator, chosen at build time (VELTO_FUZZ_ENTRY: FuzzAnimatorRead or
// FuzzAnimatorCommands). Built with -DVELTO_FUZZ=ON and clang; run each on its corpus folder
// beside this file:
//   build-fuzz/tests/Runtime/Animation/velto_animator_read_fuzzer tests/Runtime/Animation/Fuzz/animator_read_corpus
//   build-fuzz/tests/Runtime/Animation/velto_animator_commands_fuzzer
//   tests/Runtime/Animation/Fuzz/animator_commands_corpus
// with ASAN_OPTIONS=detect_leaks=0 and -detect_leaks=0: the animator's records reach each other
// through offset pointers, which the leak checker cannot follow, and the fuzzed world lives to
// the end of the process.
#include <cstdarg>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Director/DirectorManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/Fuzz/AnimatorFuzzEntries.h"

namespace {
int SilentConsole(int, const char*, va_list) { return 0; }
Animator* g_Animator = nullptr;
std::vector<uint32_t> g_Ids;

bool FuzzAnimatorRead(const uint8_t* data, size_t size) {
  return animator_fuzz::FuzzAnimatorRead(*g_Animator, data, size);
}
bool FuzzAnimatorCommands(const uint8_t* data, size_t size) {
  return animator_fuzz::FuzzAnimatorCommands(*g_Animator, g_Ids, data, size);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartAnimatorProgram();
  SetConsoleOutputHook(&SilentConsole);
  static AnimatorFixtureWorld* world = new AnimatorFixtureWorld();
  g_Animator = world->MakeAnimator(world->MakeController());
  g_Ids = world->Ids();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!VELTO_FUZZ_ENTRY(data, size)) std::abort();
  return 0;
}
