// libFuzzer target over the canvas inputs from data, with the player's and the canvas classes
// brought up once, a screen manager and the null device (the generation's writer runs on it).
#include <cstddef>
#include <cstdint>

#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Runtime/Canvas/Fuzz/CanvasFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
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
  FuzzCanvasInput(data, size);
  return 0;
}
