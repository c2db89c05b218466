// libFuzzer targets over the game's outside-input entries (GameInputFuzzEntries.h), one program
// per entry (VELTO_GAME_INPUT_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one
// on its corpus folder beside this file (server_message_corpus, stored_table_corpus,
// stored_preferences_corpus, remote_record_corpus), for example:
//   build-fuzz/tests/Game/Battle/velto_server_message_fuzzer tests/Game/Battle/Fuzz/server_message_corpus
// make_seeds.py writes the corpora's seeds.
#include <sanitizer/lsan_interface.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Game/Battle/Fuzz/GameInputFuzzEntries.h"

static int SilentGameInputConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentGameInputConsole);
  const char* arguments[] = {"velto_game_input_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // The managers the game's readers reach: tags, and resources for the shipped tables.
  for (auto [classID, slot] :
       {std::pair{TagManager::kClassID, kTagManagerSlot}, std::pair{ResourceManager::kClassID, kResourceManagerSlot}}) {
    Object* manager = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetToDefaults();
    SetManagerInSlot(slot, static_cast<GameManager*>(manager));
  }
  GetScriptingManager();
  // The run's own folder for the preference file and the credential file beside it.
  char folder[] = "/tmp/velto-game-input-fuzz-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  // The connections' native sides hang off managed fields, which the leak check does not scan.
  __lsan::ScopedDisabler managedOwners;
  game_input_fuzz::GameInputFuzzWorld::Build(folder, VELTO_GAME_TABLES_DIR);
  // The folder goes at exit (registered after the world, so that it runs before the folder's
  // name is destroyed).
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(game_input_fuzz::GameInputFuzzWorld::Folder(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An input the entry finds unsound stops the run with the input kept.
  if (!game_input_fuzz::VELTO_GAME_INPUT_FUZZ_ENTRY(data, size)) std::abort();
  return 0;
}
