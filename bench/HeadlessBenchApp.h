#pragma once
// The application controller launched once over a freshly built data folder, headless on
// Mesa's context, for the benchmarks of the platform shell and its media pieces.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Classes/Velto/DisplayManager.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"

struct HeadlessBenchApp {
  VeltoAppController* app = nullptr;
  std::string root;
  bool failed = false;
  Size screen;

  explicit HeadlessBenchApp(Size screenPoints) : screen(screenPoints) {}
  /// Launches and starts the app on the first call; null when it did not start with a GL surface.
  VeltoAppController* Get() {
    if (app || failed) return app;
    char pattern[] = "/tmp/velto-bench-app-XXXXXX";
    if (!mkdtemp(pattern)) return Fail();
    root = pattern;
    const std::string data = root + "/Data";
    std::filesystem::create_directories(data);
    if (std::system((VELTO_MAKE_PLAYER_DATA " " + data + " >/dev/null").c_str()) != 0) return Fail();
    // The runtime as the player starts it: its file system and its start-up callbacks (the
    // message list among them, without which no component hears its messages).
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    InitializeRuntime();
    iosAtLeast7_0 = iosAtLeast8_0 = true;
    Screen::Main().SetBounds(screen);
    app = new VeltoAppController(root, data);
    Application::Shared().Launch(app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    if (!app->GetMainDisplay() || !app->GetMainDisplay()->GetSurfaceGLES()) {
      app = nullptr;
      return Fail();
    }
    return app;
  }
  VeltoAppController* Fail() {
    failed = true;
    return nullptr;
  }
  ~HeadlessBenchApp() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};
