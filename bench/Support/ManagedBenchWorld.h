#pragma once
// The world the managed benchmarks run in: the runtime, the engine's and the game's managed
// images, the player's classes, the object model with its graphics classes and the tag and time
// managers; and the benchmark run over the command line's options.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

/// The tag and time managers, fresh from their defaults.
inline void InstallBenchTagAndTimeManagers() {
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
}

/// Starts the benchmark program `name`'s world; `playMode` marks it playing (behaviours wake as
/// they do in the player).
inline void StartManagedBenchWorld(const char* name, bool playMode) {
  InitializeRuntime();
  const char* arguments[] = {name};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  InstallBenchTagAndTimeManagers();
  if (playMode) SetPlayModeActive(true);
  GetScriptingManager();
}

/// Runs the registered benchmarks; 1 on an option the library does not know.
inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
