// The libFuzzer target over the input field's fuzz entry (InputFuzzEntries.h). Built with
// -DVELTO_FUZZ=ON and clang; run it on the corpus folder beside this file, for example:
//   build-fuzz/tests/Game/Toolkits/Widgets/velto_inputfield_fuzzer tests/Game/Toolkits/Widgets/Fuzz/input_field_corpus
// make_input_seeds.py writes the corpus's seeds.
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
#include "tests/Game/Toolkits/Widgets/Fuzz/InputFuzzEntries.h"

static int SilentInputConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentInputConsole);
  const char* arguments[] = {"velto_inputfield_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  InitializeObjectModel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  widgets_fuzz::FuzzInputField(data, size);
  return 0;
}
