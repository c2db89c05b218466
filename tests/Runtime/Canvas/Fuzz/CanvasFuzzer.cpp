// libFuzzer target over the canvas inputs from data, with the player's and the canvas classes
// brought up once, a screen manager and the null device (the generation's writer runs on it).
// An input the entry finds unsound (a value out of its range, a lost mesh reference, a draw past
// the vertex limit) stops the run like a crash. Built with -DVELTO_FUZZ=ON and clang; run on the
// kept corpus beside this file, for example:
//   build-fuzz/tests/Runtime/Canvas/velto_canvas_fuzzer tests/Runtime/Canvas/Fuzz/canvas_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Runtime/Canvas/Fuzz/CanvasFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    SetConsoleOutputHook(&SilentConsole);
    RegisterPlayerClasses();
    UI::RegisterCanvasClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(320, 240, false, 0);
    SetMainGfxDevice(CreateGfxDeviceNull());
    return true;
  }();
  (void)ready;
  if (!FuzzCanvasInput(data, size)) __builtin_trap();
  return 0;
}
