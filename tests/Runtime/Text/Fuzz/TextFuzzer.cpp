// libFuzzer targets over the text fuzz entries (TextFuzzEntries.h), one program per entry
// (VELTO_TEXT_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one on its
// corpus folder beside this file (font_corpus, richtext_corpus, layout_corpus), for example:
//   build-fuzz/tests/Runtime/Text/velto_fontread_fuzzer tests/Runtime/Text/Fuzz/font_corpus
// make_seeds.py writes the corpora's seeds.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Text/Fuzz/TextFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  RegisterPlayerClasses();
  RegisterFontClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  RunClassInitializers();
  static GfxDeviceNull device;
  SetMainGfxDevice(&device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!text_fuzz::VELTO_TEXT_FUZZ_ENTRY(data, size)) __builtin_trap();  // an unsound answer
  return 0;
}
