/*
 * Keeps one file-level screen state that the platform side writes and the screen manager answers
 * from. A requested size or orientation is stored and turned to fit the effective orientation; the
 * size the engine reads changes only when UpdateSystemSurfaceSize, SetScreenSize or a reset runs.
 * The other helpers turn orientation codes into view rotations and back, with code 3 at +90
 * degrees from code 1 and code 4 at -90.
 */
#include "Classes/ScreenManagerIPhone.h"

#include <cmath>
#include <cstdlib>

#include "Classes/DeviceInformation.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/VeltoAppController.h"
#include "Runtime/Core/Logging/Log.h"

namespace {
ScreenState s_Screen;

ScreenManager* CreateIPhoneScreenManager() { return new ScreenManagerIPhone(); }

int32_t EffectiveOrientation() {
  return s_Screen.requestedOrientation == kAutoRotation ? s_Screen.currentOrientation : s_Screen.requestedOrientation;
}
}  // namespace

const ScreenState& GetScreenState() { return s_Screen; }
void ResetScreenState() { s_Screen = ScreenState{}; }

void InstallHostScreenManager() { SetScreenManagerFactory(&CreateIPhoneScreenManager); }
void UninstallHostScreenManager() { SetScreenManagerFactory(nullptr); }

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullScreen, int32_t refreshRate) {
  ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
  s_Screen.requestedWidth = width;
  s_Screen.requestedHeight = height;
  AdjustResolutionToOrientation(EffectiveOrientation());
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolution() const {
  return ScreenResolution{s_Screen.screenWidth, s_Screen.screenHeight, 60};
}

// Only a yes or no is kept, in the idle timer flag: after SetSleepTimeout(30) this answers 15,
// after SetSleepTimeout(-1) it answers -1.
int32_t ScreenManagerIPhone::GetSleepTimeout() const { return IsScreenSleepAllowed() ? 15 : -1; }
void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout) { SetScreenSleepAllowed(timeout != -1); }
int32_t ScreenManagerIPhone::GetWidth() const { return s_Screen.screenWidth; }
int32_t ScreenManagerIPhone::GetHeight() const { return s_Screen.screenHeight; }
float ScreenManagerIPhone::GetDPI() const { return QueryScreenDPI(); }

void ScreenManagerIPhone::RequestOrientation(int32_t orientation) {
  m_RequestedOrientation = orientation;
  s_Screen.requestedOrientation = orientation;
  AdjustResolutionToOrientation(EffectiveOrientation());
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const { return s_Screen.currentOrientation; }

void ScreenManagerIPhone::SetScreenOrientation(int32_t) {
  PrintLog("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

int32_t UpdateSystemSurfaceSize(int32_t width, int32_t height, int32_t orientation) {
  s_Screen.systemWidth = width;
  s_Screen.systemHeight = height;
  s_Screen.currentOrientation = orientation;
  // Orientation 0 updates the system size and the current orientation only; the screen size and
  // the requests stay as they were.
  if (orientation == 0) return 0;
  // A code that contradicts the surface's shape moves on by +90 degrees, as in kPlus90 below:
  // 1024x768 reported with code 1 is kept as 3. A square surface changes nothing.
  if (height < width && (orientation == 1 || orientation == 2)) s_Screen.currentOrientation = orientation == 1 ? 3 : 4;
  if (width < height && (orientation == 3 || orientation == 4)) s_Screen.currentOrientation = orientation == 3 ? 2 : 1;
  // Turns the requested size before it is read below: a request of 640x960 with orientation 3
  // becomes 960x640, and that is the screen size. A fixed requested orientation then follows the
  // one kept, while automatic rotation stays requested.
  AdjustResolutionToOrientation(s_Screen.currentOrientation);
  if (s_Screen.requestedOrientation != kAutoRotation) s_Screen.requestedOrientation = s_Screen.currentOrientation;
  s_Screen.screenWidth = s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : width;
  s_Screen.screenHeight = s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : height;
  return s_Screen.currentOrientation;
}

void SetScreenSize(int32_t width, int32_t height) {
  s_Screen.screenWidth = width;
  s_Screen.screenHeight = height;
  ResetEngineCameraAspects();
}

int32_t GetRequestedOrientation() { return EffectiveOrientation(); }
bool IsAutorotating() { return s_Screen.requestedOrientation == kAutoRotation; }

void AdjustResolutionToOrientation(int32_t o) {
  int32_t& w = s_Screen.requestedWidth;
  int32_t& h = s_Screen.requestedHeight;
  // A size that is not positive means no request, so the initial -1 values are never swapped.
  if (w <= 0 || h <= 0) return;
  if (((o == 1 || o == 2) && h < w) || ((o == 3 || o == 4) && w < h)) std::swap(w, h);
}

bool IsScreenSleepAllowed() { return !Application::Shared().idleTimerDisabled; }
void SetScreenSleepAllowed(bool allowed) { Application::Shared().idleTimerDisabled = !allowed; }

AffineTransform TransformForOrientation(int32_t orientation) {
  switch (orientation) {
    case 2: return AffineTransform::Rotation(M_PI);
    case 3: return AffineTransform::Rotation(M_PI / 2);
    case 4: return AffineTransform::Rotation(-M_PI / 2);
    default: return AffineTransform::Identity();
  }
}

AffineTransform TransformBetweenOrientations(int32_t from, int32_t to) {
  // Undoes the first rotation, then applies the second: from 3 to 2 is -90 + 180 = 90 degrees.
  return TransformForOrientation(from).Inverted().Concat(TransformForOrientation(to));
}

// Anything outside 0 to 4 becomes portrait, not the nearest code: 5 gives 1.
int32_t ClampOrientation(int32_t value) { return value >= 0 && value <= 4 ? value : 1; }

int32_t ViewControllerOrientation(const ViewController& controller) {
  const int32_t orientation = controller.GetInterfaceOrientation();
  return orientation < 5 ? orientation : 1;
}

int32_t OrientationAfterTransform(int32_t o, const AffineTransform& t) {
  // Rounding absorbs the floating-point error of the sine and cosine. A half turn may come out as
  // 180 or -180 depending on the sign of a tiny sine, so both are accepted and share the last
  // table.
  const long rot = std::lround(std::atan2(t.b, t.a) * 180.0 / M_PI);
  VELTO_PLATFORM_ASSERT(rot == 0 || rot == 90 || rot == -90 || rot == 180 || rot == -180,
                        "Classes/UI/OrientationSupport",
                        "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
  if (rot == 0) return o;
  if (o < 1 || o > 4) {
    PrintLog("rotation unhandled: %d\n", int(rot));
    return o;
  }
  static const int32_t kPlus90[] = {3, 4, 2, 1};
  static const int32_t kMinus90[] = {4, 3, 1, 2};
  static const int32_t k180[] = {2, 1, 4, 3};
  if (rot == 90) return kPlus90[o - 1];
  if (rot == -90) return kMinus90[o - 1];
  return k180[o - 1];
}

void ApplyOrientationToView(const ViewController& controller, View& view, int32_t target) {
  const AffineTransform t = iosAtLeast8_0 ? TransformBetweenOrientations(ViewControllerOrientation(controller), target)
                                          : TransformForOrientation(target);
  const double w = view.GetBounds().width, h = view.GetBounds().height;
  // The rotation from the view's old transform to the new one, so it must be taken before
  // SetTransform. It resizes the bounds: 320x480 turned by 90 degrees (a 0, b 1, c -1, d 0) gives
  // 480x320, fabs removing the minus sign.
  const AffineTransform m = view.GetTransform().Inverted().Concat(t);
  view.SetTransform(t);
  view.SetBounds(Rect{0, 0, std::fabs(w * m.a + h * m.c), std::fabs(w * m.b + h * m.d)});
}
