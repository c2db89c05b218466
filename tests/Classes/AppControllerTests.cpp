#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "Classes/AppController.h"
#include "Classes/EngineBridge.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
double s_Now = 0.0;
double ReadClock() { return s_Now; }

// A data folder written by the build's data tool.
std::string MakeDataFolder() {
  char pattern[] = "/tmp/velto-app-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/Data";
  std::filesystem::create_directories(folder);
  const std::string command = VELTO_MAKE_PLAYER_DATA " " + folder;
  EXPECT_EQ(std::system(command.c_str()), 0);
  return folder;
}
}  // namespace

TEST(AppController, ResignAndBecomeActivePauseTheEngineAndTheFirstFrameBackIsNominal) {
  SetTimeSinceStartupClock(&ReadClock);
  GetTimeSinceStartup();
  const std::string data = MakeDataFolder();
  SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
  CreateFileSystem();
  LogCapture log;
  AppController app(std::filesystem::path(data).parent_path().string(), data);
  app.DidFinishLaunching();
  app.DidBecomeActive();  // starts graphics and the first scene
  ASSERT_TRUE(app.IsReady());
  TimeManager* time = GetTimeManager();
  ASSERT_NE(time, nullptr);
  EXPECT_TRUE(time->IsPersistent()) << "loaded from globalgamemanagers";
  dynamic_array<Object*> gameObjects(kMemTempAlloc);
  FindObjectsOfClass(kGameObjectClassID, gameObjects, false);
  std::set<std::string> names;
  for (Object* object : gameObjects) names.insert(object->GetName());
  EXPECT_EQ(names, (std::set<std::string>{"Ground", "Player", "Weapon", "Shadow"}))
      << "level0's game objects";

  for (int i = 0; i < 3; ++i) {
    s_Now += 0.015625;
    ASSERT_TRUE(app.RunFrame());
  }
  EXPECT_EQ(time->GetFrameCount(), 3);

  s_Now += 0.015625;
  app.WillResignActive();  // one more frame, then paused
  EXPECT_TRUE(EngineIsPaused());
  EXPECT_EQ(time->GetFrameCount(), 4);
  s_Now += 30.0;
  EXPECT_TRUE(app.RunFrame());
  EXPECT_EQ(time->GetFrameCount(), 4) << "no frames while paused";

  app.DidBecomeActive();
  EXPECT_FALSE(EngineIsPaused());
  const double before = time->GetFrameTime();
  s_Now += 0.015625;
  ASSERT_TRUE(app.RunFrame());
  EXPECT_EQ(time->GetFrameTime(), before + double(0.02f)) << "not the 30 s of the pause";

  EXPECT_TRUE(log.Contains("-> applicationWillResignActive()"));
  app.WillTerminate();
  EXPECT_TRUE(log.Contains("-> applicationWillTerminate()"));
  std::filesystem::remove_all(std::filesystem::path(data).parent_path());
  SetTimeSinceStartupClock(nullptr);
}
