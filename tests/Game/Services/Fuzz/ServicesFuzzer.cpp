// libFuzzer targets over the services' fuzz entries (ServicesFuzzEntries.h), one program per
// entry (VELTO_SERVICES_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one on
// its corpus folder beside this file (server_update_corpus, account_json_corpus, remote_input_corpus), for example:
//   build-fuzz/tests/Game/Services/velto_serverupdate_fuzzer tests/Game/Services/Fuzz/server_update_corpus
// make_seeds.py writes the corpora's seeds.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Game/Services/Fuzz/ServicesFuzzEntries.h"

static int SilentServicesConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentServicesConsole);
  // A scratch store: nothing the fuzzer stores outlives the run.
  PreferenceStore::SetFilePath("/dev/null/velto-fuzz-preferences");
  const char* arguments[] = {"velto_services_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  // The player's classes, as in the suite's world: a promotion makes textures of its built-in images.
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  services_fuzz::VELTO_SERVICES_FUZZ_ENTRY(data, size);
  return 0;
}
