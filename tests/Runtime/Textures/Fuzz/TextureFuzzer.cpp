// libFuzzer targets over the texture fuzz entries (TextureFuzzEntries.h), one program per entry
// (VELTO_TEXTURE_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one on its
// corpus folder beside this file, for example:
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
  texture_fuzz::VELTO_TEXTURE_FUZZ_ENTRY(data, size);
  return 0;
}
