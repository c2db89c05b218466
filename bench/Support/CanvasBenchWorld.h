#pragma once
// The world the managed UI widget benchmarks run in: the benchmark's clock, the runtime, the
// player's, canvas, font and scripting classes with the fonts' resources, a null graphics device,
// the engine's and its UI's managed images, the object model with its graphics classes, the tag
// and time managers, the scripting manager and the screen manager.
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "bench/Support/ManagedBenchWorld.h"

/// Starts the benchmark program `name`'s world on `clock`.
inline void StartCanvasBenchWorld(const char* name, MonotonicSecondsClock clock) {
  SetTimeSinceStartupClock(clock);
  InitializeRuntime();
  RegisterPlayerClasses();
  UI::RegisterCanvasClasses();
  RegisterFontClasses();
  TextRenderingPrivate::InitializeFontClassResources();
  static GfxDeviceNull device;
  SetMainGfxDevice(&device);
  const char* arguments[] = {name};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.UI.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  InstallBenchTagAndTimeManagers();
  GetScriptingManager();
  CreateScreenManager();
}
