// libFuzzer targets over the text engine's fuzz entries (TextFuzzEntries.h), one program per
// entry (VELTO_TEXT_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one on its
// corpus folder beside this file (markup_corpus, layout_corpus), for example:
//   build-fuzz/tests/Game/Toolkits/Widgets/velto_textlayout_fuzzer tests/Game/Toolkits/Widgets/Fuzz/layout_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Game/Toolkits/Widgets/Fuzz/TextFuzzEntries.h"

static int SilentTextConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentTextConsole);
  const char* arguments[] = {"velto_text_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  InitializeObjectModel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!text_fuzz::VELTO_TEXT_FUZZ_ENTRY(data, size)) __builtin_trap();  // an unsound answer
  return 0;
}
