// libFuzzer target over FuzzPngDecoder. Built with -DVELTO_FUZZ=ON and clang; run it on its
// corpus folder beside this file:
//   build-fuzz/tests/Runtime/Textures/velto_png_fuzzer tests/Runtime/Textures/Fuzz/png_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Textures/Fuzz/TextureFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  texture_fuzz::SetUpTextureFuzzWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  texture_fuzz::FuzzPngDecoder(data, size);
  return 0;
}
