/*
 * Runs the headless EGL platform on whatever EGL the machine offers: contexts of both client APIs,
 * the offscreen screen target, PNG capture and the functions that the GLES device calls. Apart
 * from the PNG writer's, the cases skip themselves when no display can be opened. GL functions are
 * looked up by name and need a current context, so a case creates a context and makes it current
 * before it draws or creates a target, and destroys the target before the context. Pictures with
 * two differently coloured halves make the row order visible in pixels read back and in files.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

// Has to come before the GL header: it leaves out the function prototypes but keeps the function
// pointer types, so the tests cannot call GL except through the lookup.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Platform/EGL/EGLScreenTarget.h"
#include "Platform/EGL/PNGWriter.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. The log capture lasts only for this block and keeps a failed attempt to
// open the display out of the test log.
#define REQUIRE_EGL_DISPLAY()                                                               \
  do {                                                                                      \
    LogCapture quietDisplay;                                                                \
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine"; \
  } while (0)

template <class F>
F Get(const char* name) {
  // Gives null for a function that the current context's API does not have. F has to be the exact
  // pointer type of the named function, as the cast checks nothing.
  return reinterpret_cast<F>(EGLGetCoreProcAddress(name));
}

std::filesystem::path TempPath(const char* name) {
  // The process ID in the name keeps test runs that go on at the same time from overwriting each
  // other's files.
  return std::filesystem::temp_directory_path() / (std::string("velto_egl_") + std::to_string(getpid()) + "_" + name);
}

// Reads a PNG back as top-down RGBA8 rows.
bool ReadPNG(const std::filesystem::path& path, int& width, int& height, std::vector<uint8_t>& pixels) {
  png_image image;
  // libpng's simplified interface expects a zeroed structure with the version set before the first
  // call.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format has to be chosen before the size is asked for, since the size depends on it: 8 by 4
  // pixels in RGBA take 128 bytes.
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  width = int(image.width);
  height = int(image.height);
  // A row stride of 0 lets libpng use the tightly packed one, which matches the buffer size worked
  // out above.
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// Clears the screen's lower half to one colour and the upper half to another.
void ClearHalves(EGLScreenTarget& screen) {
  auto bind = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  auto clearColor = Get<PFNGLCLEARCOLORPROC>("glClearColor");
  auto clear = Get<PFNGLCLEARPROC>("glClear");
  auto enable = Get<PFNGLENABLEPROC>("glEnable");
  auto disable = Get<PFNGLDISABLEPROC>("glDisable");
  auto scissor = Get<PFNGLSCISSORPROC>("glScissor");
  bind(GL_FRAMEBUFFER, screen.GetFramebuffer());
  clearColor(1.0f, 0.0f, 0.0f, 1.0f);  // bottom: red
  clear(GL_COLOR_BUFFER_BIT);
  enable(GL_SCISSOR_TEST);
  // The scissor limits the second clear, and GL counts its rows from the bottom. For a target of 8
  // by 4 the box is (0, 2, 8, 2), which leaves rows 0 and 1 red.
  scissor(0, screen.GetHeight() / 2, screen.GetWidth(), screen.GetHeight() / 2);
  clearColor(0.0f, 0.0f, 1.0f, 1.0f);  // top: blue
  clear(GL_COLOR_BUFFER_BIT);
  // The scissor test is context state and would go on cutting later clears if it stayed enabled.
  disable(GL_SCISSOR_TEST);
  bind(GL_FRAMEBUFFER, 0);
}

TEST(EGLContext, ESAndDesktopContextsComeUpHeadless) {
  REQUIRE_EGL_DISPLAY();
  // The requested version is a minimum: EGL may answer a request for 3.2 with a later compatible
  // context, and the desktop case expects a driver that gives 4.x.
  struct Case {
    EGLClientAPI api;
    int major, minor;
    const char* versionPrefix;
  } cases[] = {{EGLClientAPI::kOpenGLES, 3, 0, "OpenGL ES 3."}, {EGLClientAPI::kOpenGLDesktop, 3, 2, "4."}};
  for (const Case& c : cases) {
    EGLGraphicsContext* context = EGLGraphicsContext::Create(c.api, c.major, c.minor);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(EGLGraphicsContext::GetCurrent(), context);
    auto getString = Get<PFNGLGETSTRINGPROC>("glGetString");
    ASSERT_NE(getString, nullptr);
    std::string version = reinterpret_cast<const char*>(getString(GL_VERSION));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(version.rfind(c.versionPrefix, 0), 0u) << version;
    EGLGraphicsContext::Destroy(context);
    EXPECT_EQ(EGLGraphicsContext::GetCurrent(), nullptr);
  }
}

// Only one of the two contexts may count as current, even though they belong to different client
// APIs. The version string, asked for after each switch, shows which one the driver really uses.
TEST(EGLContext, SwitchingBetweenContextsOfTwoAPIsKeepsOneCurrent) {
  REQUIRE_EGL_DISPLAY();
  EGLGraphicsContext* es = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0);
  EGLGraphicsContext* desktop = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLDesktop, 3, 2);
  ASSERT_TRUE(es && desktop);
  ASSERT_TRUE(es->MakeCurrent());
  ASSERT_TRUE(desktop->MakeCurrent());
  EXPECT_FALSE(es->IsCurrent());
  auto getString = Get<PFNGLGETSTRINGPROC>("glGetString");
  EXPECT_NE(std::string(reinterpret_cast<const char*>(getString(GL_VERSION))).find("Core Profile"), std::string::npos);
  ASSERT_TRUE(es->MakeCurrent());
  // Looked up again after the switch, because a pointer obtained under one API need not work under
  // the other.
  getString = Get<PFNGLGETSTRINGPROC>("glGetString");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(getString(GL_VERSION))).rfind("OpenGL ES", 0), 0u);
  EGLGraphicsContext::Destroy(desktop);
  EGLGraphicsContext::Destroy(es);
}

// A name counts as found only if the current context's API has it. The made-up name matters
// because eglGetProcAddress itself may return a non-null pointer for a function that does not
// exist.
TEST(EGLContext, CoreLookupFindsOnlyTheAPIsOwnFunctions) {
  REQUIRE_EGL_DISPLAY();
  EGLGraphicsContext* es = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0);
  ASSERT_TRUE(es && es->MakeCurrent());
  EXPECT_NE(EGLGetCoreProcAddress("glClear"), nullptr);
  EXPECT_EQ(EGLGetCoreProcAddress("glPolygonMode"), nullptr);  // desktop only
  EXPECT_EQ(EGLGetCoreProcAddress("glNoSuchFunctionVelto"), nullptr);
  EGLGraphicsContext::Destroy(es);
  EGLGraphicsContext* desktop = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLDesktop, 3, 2);
  ASSERT_TRUE(desktop && desktop->MakeCurrent());
  EXPECT_NE(EGLGetCoreProcAddress("glPolygonMode"), nullptr);
  EGLGraphicsContext::Destroy(desktop);
}

TEST(EGLScreen, ClearedPixelsReadBackAndCaptureTopDown) {
  REQUIRE_EGL_DISPLAY();
  EGLGraphicsContext* context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0);
  ASSERT_TRUE(context && context->MakeCurrent());
  EGLScreenTarget* screen = EGLScreenTarget::Create(8, 4);
  ASSERT_NE(screen, nullptr);
  ClearHalves(*screen);

  // 8 by 4 pixels of 4 bytes each, without padding between the rows.
  std::vector<uint8_t> pixels(8 * 4 * 4);
  ASSERT_TRUE(screen->ReadPixels(pixels.data()));
  // GL rows start at the bottom: row 0 is red, row 3 blue.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 255, 255}));

  auto path = TempPath("capture.png");
  // The capture has to turn the rows over, because GL delivers the bottom row first and a PNG
  // starts with the top one.
  ASSERT_TRUE(screen->CaptureToPNG(path.c_str()));
  int width = 0, height = 0;
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadPNG(path, width, height, file));
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  // The file is top-down: its first row is the blue top half.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
  std::filesystem::remove(path);

  // The target goes first, while the context that owns its GL objects is still current.
  EGLScreenTarget::Destroy(screen);
  EGLGraphicsContext::Destroy(context);
}

TEST(EGLScreen, PresentWritesACaptureOnlyWhenAskedAndOnce) {
  REQUIRE_EGL_DISPLAY();
  EGLGraphicsContext* context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0);
  ASSERT_TRUE(context && context->MakeCurrent());
  EGLScreenTarget* screen = EGLScreenTarget::Create(4, 4);
  ASSERT_NE(screen, nullptr);
  auto path = TempPath("present.png");
  // Removes a file left by an earlier run, so that the check after the first Present means
  // something.
  std::filesystem::remove(path);

  EXPECT_TRUE(screen->Present());
  EXPECT_FALSE(std::filesystem::exists(path));
  screen->RequestCapture(path.c_str());
  EXPECT_TRUE(screen->Present());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(screen->HasCaptureRequest());
  // With the file gone, a second write by the next Present would show as a new file. The request
  // was used up by the one before.
  std::filesystem::remove(path);
  EXPECT_TRUE(screen->Present());
  EXPECT_FALSE(std::filesystem::exists(path));

  EGLScreenTarget::Destroy(screen);
  EGLGraphicsContext::Destroy(context);
}

TEST(EGLScreen, InvalidSizeOrNoContextIsRefused) {
  REQUIRE_EGL_DISPLAY();
  LogCapture log;
  // Relies on the earlier cases having destroyed their contexts, so that none is current at this
  // point.
  EXPECT_EQ(EGLScreenTarget::Create(4, 4), nullptr);  // nothing current
  EGLGraphicsContext* context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0);
  ASSERT_TRUE(context && context->MakeCurrent());
  EXPECT_EQ(EGLScreenTarget::Create(0, 4), nullptr);
  EXPECT_TRUE(log.Contains("EGL screen: no GL context is current"));
  EXPECT_TRUE(log.Contains("EGL screen: invalid size 0x4"));
  EGLGraphicsContext::Destroy(context);
}

// Covers in turn a missing path, a width of 0, a stride of 4 bytes where two pixels need 8, and a
// directory that does not exist. The first three are turned down as invalid arguments, the last
// when the file is opened. None of this needs a display.
TEST(PNGWriter, RefusesBadArgumentsAndUnwritablePaths) {
  LogCapture log;
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WriteRGBA8PNG(nullptr, 1, 1, pixel, 4, false));
  EXPECT_FALSE(WriteRGBA8PNG("/tmp/x.png", 0, 1, pixel, 4, false));
  EXPECT_FALSE(WriteRGBA8PNG("/tmp/x.png", 2, 1, pixel, 4, false));  // stride shorter than a row
  EXPECT_FALSE(WriteRGBA8PNG("/nonexistent-dir/velto/x.png", 1, 1, pixel, 4, false));
  EXPECT_TRUE(log.Contains("PNG capture: invalid image or path"));
  EXPECT_TRUE(log.Contains("cannot open \"/nonexistent-dir/velto/x.png\" for writing"));
}

// Walks through the life of the main context as the GLES device drives it: set up, detach, attach
// again, release the back buffer, replace the context, shut down. The steps build on each other
// through global state, so their order cannot be changed.
TEST(EGLPlatform, ServesTheGLESDevicePlatformFunctions) {
  REQUIRE_EGL_DISPLAY();
  RegisterEGLPlatformForGLES();
  // Comes before the context is set up, because the main screen is created there in this size.
  EGLSetMainScreenSize(16, 8);
  ASSERT_TRUE(InitGLESContextForDevice(kGLESContextES3));
  ASSERT_NE(EGLGetMainContext(), nullptr);
  ASSERT_NE(EGLGetMainScreen(), nullptr);
  EXPECT_EQ(EGLGetMainScreen()->GetWidth(), 16);
  EXPECT_EQ(EngineGetCurrentGLContext(), EGLGetMainContext()->GetNativeHandle());

  // Starts as true, so that the false below has to be written by the call.
  bool changed = true;
  EXPECT_EQ(EngineGetGLESBackBufferInfo(&changed), 1);
  EXPECT_FALSE(changed);

  // Only detaches the context from the thread. The main context lives on, which is why it can be
  // made current again with the same native handle.
  EngineClearCurrentGLContext();
  EXPECT_EQ(EngineGetCurrentGLContext(), nullptr);
  EngineMakeMainGLContextCurrent();
  EXPECT_EQ(EngineGetCurrentGLContext(), EGLGetMainContext()->GetNativeHandle());

  // Takes away the screen but not the context, and the back buffer query then reports 0 instead of
  // 1.
  EngineReleaseGLESBackBuffer();
  EXPECT_EQ(EGLGetMainScreen(), nullptr);
  EXPECT_EQ(EngineGetGLESBackBufferInfo(&changed), 0);

  // Asking for a desktop context replaces the ES one.
  ASSERT_TRUE(InitGLESContextForDevice(kGLESContextDesktopCore));
  EXPECT_EQ(EGLGetMainContext()->GetAPI(), EGLClientAPI::kOpenGLDesktop);
  LogCapture log;
  EXPECT_FALSE(InitGLESContextForDevice(5));
  EXPECT_TRUE(log.Contains("EGL: unknown context request 5"));
  // The display, the main context and the registered platform interface are global, so they are
  // put back here for the tests that follow in the same process.
  EGLShutdownMainDisplay();
  SetGLESPlatformInterface(nullptr);
}

}  // namespace
