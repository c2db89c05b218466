// The application controller over the engine on the built data folder: pause and resume on
// resign and activation, the background behaviour setting, the main display surface in its
// three shapes (the layer itself, an off-screen target blitted each present, multisampling
// resolved into the layer), the screen's size on either device, and a quit request. Each app
// runs in a process of its own: its termination ends the runtime for the process.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/EngineBridge.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/HostPlayerServices.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
size_t Find(const LogCapture& log, const char* text) { return log.Text().find(text); }
}  // namespace

TEST(AppLifecycle, ResignPausesAfterOneFrameAndActivationResumesSavingEachTime) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    LogCapture log;
    StartApp(app, data);
    ASSERT_TRUE(appReady);
    HostPlayerServices* services = GetHostPlayerServices();
    ASSERT_NE(services, nullptr);
    const int64_t saves = services->GetPreferenceSaveCount();
    for (int i = 0; i < 3; ++i) app->Repaint();

    Application::Shared().ResignActive();
    EXPECT_TRUE(EngineIsPaused());
    EXPECT_TRUE(appInactive);
    EXPECT_EQ(services->GetPreferenceSaveCount(), saves + 1);
    RunLoop::Main().RunDue(1);  // the snapshot block
    EXPECT_NE(app->GetSnapshotView(), nullptr);
    const std::string beforeActive = log.Text();
    app->RepaintDisplayLink();  // inactive: the tick does nothing
    EXPECT_EQ(log.Text(), beforeActive);

    Application::Shared().BecomeActive();
    EXPECT_FALSE(EngineIsPaused());
    EXPECT_EQ(app->GetSnapshotView(), nullptr);
    EXPECT_EQ(services->GetPreferenceSaveCount(), saves + 2) << "saved on pause and on resume";
    app->Repaint();
    const size_t resign = Find(log, "-> applicationWillResignActive()");
    const size_t paused = Find(log, "OnApplicationPause(True)");
    const size_t active = log.Text().rfind("-> applicationDidBecomeActive()");
    const size_t resumed = Find(log, "OnApplicationPause(False)");
    ASSERT_NE(paused, std::string::npos);
    ASSERT_NE(resumed, std::string::npos);
    EXPECT_LT(resign, paused);
    EXPECT_LT(paused, active);
    EXPECT_LT(active, resumed) << "the resume goes out in the first frame after the pause ends";
    EndApp(app, data);
  });
}

TEST(AppLifecycle, ANegativeBackgroundBehaviourOnlyChangesFocus) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    ASSERT_NE(FindPlayerSettings(), nullptr);
    FindPlayerSettings()->iosAppInBackgroundBehavior = -1;
    const int64_t saves = GetHostPlayerServices()->GetPreferenceSaveCount();
    Application::Shared().ResignActive();
    RunLoop::Main().RunDue(1);
    EXPECT_FALSE(EngineIsPaused());
    EXPECT_EQ(app->GetSnapshotView(), nullptr);
    EXPECT_EQ(GetHostPlayerServices()->GetPreferenceSaveCount(), saves);
    Application::Shared().BecomeActive();
    EXPECT_FALSE(EngineIsPaused());
    EndApp(app, data);
  });
}

TEST(AppLifecycle, TheMainSurfaceWrapsTheLayerBlitsASmallerRenderingAndResolvesMultisampling) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    DisplayConnection* main = app->GetMainDisplay();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->GetSurface(), nullptr) << "the OpenGL ES device renders into the main surface";
    VeltoDisplaySurfaceGLES* s = main->GetSurfaceGLES();
    EXPECT_EQ(s->systemWidth, 640u);
    EXPECT_EQ(s->renderWidth, 640u);
    EXPECT_EQ(s->targetFramebuffer, 0u);
    EXPECT_EQ(s->systemColorBuffer, nullptr) << "equal sizes: the engine renders into the layer";
    EXPECT_EQ(GetRenderFramebufferGLES(s), s->systemFramebuffer);
    const int64_t blits = GetGLESPresentCounters().blits, presents = GetGLESPresentCounters().presents;
    for (int i = 0; i < 3; ++i) app->Repaint();
    EXPECT_EQ(GetGLESPresentCounters().blits, blits) << "no blit";
    EXPECT_EQ(GetGLESPresentCounters().presents, presents + 3);

    GetScreenManager().RequestResolution(320, 240, 1, 60);  // a smaller rendering size
    app->Repaint();                                         // rebuilds the surface at the next repaint
    EXPECT_EQ(s->renderWidth, 320u);
    EXPECT_EQ(s->systemWidth, 640u);
    EXPECT_NE(s->targetFramebuffer, 0u);
    EXPECT_NE(s->systemColorBuffer, nullptr);
    const int64_t blitsBefore = GetGLESPresentCounters().blits;
    for (int i = 0; i < 3; ++i) app->Repaint();
    EXPECT_EQ(GetGLESPresentCounters().blits, blitsBefore + 3) << "a blit each present";

    GetScreenManager().RequestResolution(640, 480, 1, 60);
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    params.renderWidth = 640;
    params.renderHeight = 480;
    main->RecreateSurface(params);
    EngineSetMainDisplaySurface(s->renderColorBuffer, s->renderDepthBuffer);
    EXPECT_NE(s->msaaFramebuffer, 0u);
    EXPECT_EQ(s->targetFramebuffer, 0u) << "equal sizes: no off-screen texture";
    EXPECT_EQ(GetRenderFramebufferGLES(s), s->msaaFramebuffer);
    const int64_t resolves = GetGLESPresentCounters().resolves, blitsMsaa = GetGLESPresentCounters().blits;
    for (int i = 0; i < 2; ++i) RunFrame();
    EXPECT_EQ(GetGLESPresentCounters().resolves, resolves + 2) << "resolved into the system framebuffer";
    EXPECT_EQ(GetGLESPresentCounters().blits, blitsMsaa);
    EndApp(app, data);
  });
}

// The screen has the main surface's size whether or not the device renders into one: the null
// device has no surface, yet the cameras' viewports and the touches' hit tests read the screen.
class AppLifecycleScreen : public ::testing::TestWithParam<bool> {};

TEST_P(AppLifecycleScreen, TheScreenHasTheSurfaceSizeAndFollowsAResolutionRequest) {
  const bool nullDevice = GetParam();
  RunInFreshProcess([nullDevice] {
    const char* arguments[] = {"velto", "-null-gfx-device"};
    ParseCommandLine(nullDevice ? 2 : 1, arguments);
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    ASSERT_TRUE(appReady);
    DisplayConnection* main = app->GetMainDisplay();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetSurface() == nullptr, nullDevice);
    EXPECT_EQ(GetScreenManager().GetWidth(), 640);
    EXPECT_EQ(GetScreenManager().GetHeight(), 480);

    GetScreenManager().RequestResolution(320, 240, 1, 60);
    app->Repaint();  // applied at the next repaint
    EXPECT_EQ(GetScreenManager().GetWidth(), 320);
    EXPECT_EQ(GetScreenManager().GetHeight(), 240);
    EXPECT_EQ(GetScreenState().systemWidth, 640) << "the view keeps its size";
    GetScreenManager().RequestResolution(640, 480, 1, 60);
    app->Repaint();
    EXPECT_EQ(GetScreenManager().GetWidth(), 640);
    EXPECT_EQ(GetScreenManager().GetHeight(), 480);
    EndApp(app, data);
  });
}

INSTANTIATE_TEST_SUITE_P(Devices, AppLifecycleScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "NullDevice" : "OpenGLES");
                         });

TEST(AppLifecycle, AQuitRequestExitsZeroWithoutTheTerminateLine) {
  // A fresh start of the program, as the other launches here: a forked copy would carry what
  // earlier cases of the process set up and took down.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VeltoAppController* app = nullptr;
        std::string data;
        StartApp(app, data);
        SetConsoleOutputHook([](int, const char* format, va_list args) {
          char line[1024];
          std::vsnprintf(line, sizeof line, format, args);
          if (std::string(line).find("applicationWillTerminate") != std::string::npos) std::_Exit(3);
          return 0;
        });
        GetPlayerServices()->SetQuitRequested(true);
        app->Repaint();
        std::_Exit(4);  // not reached: the quit ends the process
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
