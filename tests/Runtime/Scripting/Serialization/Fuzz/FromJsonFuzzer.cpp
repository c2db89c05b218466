// libFuzzer target over FromJson (JsonFuzzEntry.h). Built with -DVELTO_FUZZ=ON and clang; run on
// the corpus folder beside this file, for example:
//   build-fuzz/tests/Runtime/Scripting/velto_fromjson_fuzzer tests/Runtime/Scripting/Serialization/Fuzz/fromjson_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Runtime/Scripting/Serialization/Fuzz/JsonFuzzEntry.h"

// Returns 0 without touching the va_list, so no message is formatted during a run.
static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  // Set before scripting starts, so messages logged by the scripting start-up already go to this
  // hook.
  SetConsoleOutputHook(&SilentConsole);
  const char* arguments[] = {"velto_fromjson_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"), RuntimeApi::OpenAssembly("TestGame.dll")};
  // The count must match the length of the images array.
  SetScriptingAssemblyImages(images, 2);
  RegisterScriptingClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  return 0;
}

// Managed exceptions end inside FuzzFromJson, so a refused input also returns 0, which lets
// libFuzzer keep it in the corpus. What stops the run is a crash, a sanitizer finding or an
// exception of another type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json_fuzz::FuzzFromJson(data, size);
  return 0;
}
