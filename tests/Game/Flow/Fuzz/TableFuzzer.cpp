// libFuzzer target over the language table reader (TableFuzzEntries.h). Built with
// -DVELTO_FUZZ=ON and clang; run it on the corpus folder beside this file, for example:
//   build-fuzz/tests/Game/Flow/velto_languagetable_fuzzer tests/Game/Flow/Fuzz/language_table_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Game/Flow/Fuzz/TableFuzzEntries.h"

static int SilentTableConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentTableConsole);
  PreferenceStore::SetFilePath("/dev/null/velto-fuzz-preferences");
  const char* arguments[] = {"velto_table_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  InitializeObjectModel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!table_fuzz::FuzzLanguageTable(data, size)) __builtin_trap();  // an unsound answer
  return 0;
}
