#pragma once
// The player over a copy of the game's built data folder, for the cases that open its screens.
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/TestSupport/ProcessTempDir.h"

/// The player started over a copy of the game's data folder in a scratch folder of its own, inside
/// the process's (removed when the process exits, however the case ends).
struct GameDataApp {
  std::string root = ProcessTempDir() + "game-data";
  std::string data = root + "/Data";
  std::unique_ptr<VeltoAppController> app;

  void Start() {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::filesystem::copy(VELTO_GAME_DATA_DIR, data, std::filesystem::copy_options::recursive);
    PreferenceStore::SetFilePath(root + "/preferences");
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    DetectSystemVersion();
    app = std::make_unique<VeltoAppController>(root, data);
    Application::Shared().Launch(app.get());
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
  }
  void Stop() {
    Application::Shared().Terminate();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(root);
  }
};
