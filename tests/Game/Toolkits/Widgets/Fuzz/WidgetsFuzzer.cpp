// The libFuzzer targets over the widget toolkit's fuzz entries (WidgetFuzzEntries.h), one program
// per entry (VELTO_WIDGETS_FUZZ_ENTRY). Built with -DVELTO_FUZZ=ON and clang; run each on its
// corpus folder beside this file, for example:
//   build-fuzz/tests/Game/Toolkits/Widgets/velto_keybinding_fuzzer tests/Game/Toolkits/Widgets/Fuzz/key_binding_corpus
//   build-fuzz/tests/Game/Toolkits/Widgets/velto_delegaterecord_fuzzer
//   tests/Game/Toolkits/Widgets/Fuzz/delegate_record_corpus
// make_seeds.py writes the corpus's seeds.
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
#include "tests/Game/Toolkits/Widgets/Fuzz/WidgetFuzzEntries.h"

static int SilentWidgetsConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentWidgetsConsole);
  const char* arguments[] = {"velto_widgets_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  InitializeObjectModel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!widgets_fuzz::VELTO_WIDGETS_FUZZ_ENTRY(data, size)) __builtin_trap();  // an unsound answer
  return 0;
}
