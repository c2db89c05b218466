// Finalizers of managed objects run during play: a share of them in every frame of the
// player loop, on the main thread.
#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/VeltoAppController.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Classes/HostTestClasses.h"
#include "tests/TestSupport/FreshProcess.h"

using HostTests::Disposable;

void Disposable::Finalize() {
  ++s_Finalized;
  if (!RuntimeApi::IsMainThread()) ++s_OffMainThread;
}

TEST(ManagedFinalizers, RunDuringAHeadlessPlayInBoundedSharesPerFrame) {
#if defined(__SANITIZE_THREAD__)
  // The collector holds collections off there while other threads are registered with it, and
  // the player's workers stay registered for the whole play: no garbage becomes due.
  GTEST_SKIP() << "collections wait for the player's threads under the thread sanitizer";
#endif
  RunInFreshProcess([] {
    char pattern[] = "/tmp/velto-finalizers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string data = std::string(pattern) + "/Data";
    std::filesystem::create_directories(data);
    ASSERT_EQ(std::system((std::string(VELTO_MAKE_PLAYER_DATA " ") + data).c_str()), 0);
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    VeltoAppController app(std::filesystem::path(data).parent_path().string(), data);
    Application::Shared().Launch(&app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    ASSERT_TRUE(appReady);

    // Garbage made on a thread that then ends, so that no scanned stack keeps it.
    const int made = 3 * kScriptingFinalizersPerFrame;
    std::thread t([made] {
      RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      for (int i = 0; i < made; ++i) RuntimeApi::New<Disposable>()->id = i;
      RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
    });
    t.join();
    GC_gcollect();  // leaves the finalizers due; the frames run them
    EXPECT_EQ(Disposable::s_Finalized, 0);

    app.Repaint();
    // One bounded share per frame; the share counts every due finalizer, and the game view's
    // first frames may have left a few of their own.
    EXPECT_LE(Disposable::s_Finalized, kScriptingFinalizersPerFrame) << "one bounded share per frame";
    EXPECT_GE(Disposable::s_Finalized, kScriptingFinalizersPerFrame - 8);
    for (int frame = 0; frame < 4; ++frame) app.Repaint();
    // Conservative scanning may keep an odd object alive.
    EXPECT_GE(Disposable::s_Finalized, made - 10);
    EXPECT_LE(Disposable::s_Finalized, made);
    EXPECT_EQ(Disposable::s_OffMainThread, 0);
    Application::Shared().Terminate();
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
  });
}
