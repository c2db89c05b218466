#pragma once
// An application controller launched over a fresh built data folder, for tests that run one in a
// process of their own (its termination ends the runtime for the process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Files/FileSystem.h"
#include "tests/TestSupport/ProcessTempDir.h"

/// A fresh built data folder; `metal` lists Metal first among its graphics APIs. It lies in the
/// process's scratch folder, so a run the application's quit ends leaves nothing behind either.
inline std::string MakeLifecycleData(bool metal = false) {
  std::string pattern = ProcessTempDir() + "life-XXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern + "/Data";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(std::system((VELTO_MAKE_PLAYER_DATA " " + folder + (metal ? " --metal" : "")).c_str()), 0);
  return folder;
}

/// Launches and starts the app over a fresh data folder (startVelto from the run loop).
inline void StartApp(VeltoAppController*& app, std::string& data, bool metal = false) {
  data = MakeLifecycleData(metal);
  SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
  CreateFileSystem();
  iosAtLeast7_0 = iosAtLeast8_0 = true;  // the device profile's 9.3, without touching the console hook
  app = new VeltoAppController(std::filesystem::path(data).parent_path().string(), data);
  Application::Shared().Launch(app);
  Application::Shared().BecomeActive();
  RunLoop::Main().RunDue(0);
}

inline void EndApp(VeltoAppController* app, const std::string& data) {
  Application::Shared().Terminate();
  Application::Shared().Reset();
  delete app;
  std::filesystem::remove_all(std::filesystem::path(data).parent_path());
}
