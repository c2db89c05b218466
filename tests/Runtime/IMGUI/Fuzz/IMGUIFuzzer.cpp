// libFuzzer targets over the GUI fuzz entries (IMGUIFuzzEntries.h), one program per entry
// (VELTO_IMGUI_FUZZ_ENTRY names it). Built with -DVELTO_FUZZ=ON and clang; run one on its
// corpus folder beside this file (dispatch_corpus, stylelayout_corpus), for example:
//   build-fuzz/tests/Runtime/IMGUI/velto_guidispatch_fuzzer tests/Runtime/IMGUI/Fuzz/dispatch_corpus
// make_seeds.py writes the corpora's seeds.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Runtime/IMGUI/Fuzz/IMGUIFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  const char* arguments[] = {"velto_gui_fuzzer"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  CreateIMGUIModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imgui_fuzz::VELTO_IMGUI_FUZZ_ENTRY(data, size);
  return 0;
}
