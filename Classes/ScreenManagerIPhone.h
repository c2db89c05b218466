#pragma once
// The engine's screen manager on this platform, the screen state the platform layer feeds it,
// the orientation helpers (codes to view transforms and back) and the start-up clock.
// Orientation codes: 0 none, 1 portrait, 2 portrait upside down, 3 and 4 the two landscape
// orientations, 5 automatic rotation (requests only). Main thread only, except
// GetTimeSinceStartup (Platform/Foundation/TimeSinceStartup.h).

#include <cstdint>

#include "Platform/UIKit/UIKit.h"
#include "Runtime/Player/ScreenManager.h"

struct ScreenState {
  int32_t systemWidth = 0, systemHeight = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t requestedWidth = -1, requestedHeight = -1;
  int32_t currentOrientation = 0;
  int32_t requestedOrientation = 0;
};
const ScreenState& GetScreenState();
/// Back to the initial state (a new application run).
void ResetScreenState();

class ScreenManagerIPhone final : public ScreenManager {
 public:
  ScreenManagerIPhone() = default;
  void RequestResolution(int32_t width, int32_t height, int32_t fullScreen, int32_t refreshRate) override;
  bool SetResolutionImmediate(int32_t, int32_t, bool, int32_t) override { return true; }
  ScreenResolution GetCurrentResolution() const override;
  int32_t GetSleepTimeout() const override;
  void SetSleepTimeout(int32_t timeout) override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  float GetDPI() const override;
  void RequestOrientation(int32_t orientation) override;
  int32_t GetScreenOrientation() const override;
  /// Refused: prints "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation".
  void SetScreenOrientation(int32_t orientation) override;
};

/// Makes ScreenManagerIPhone the engine's screen manager from the next engine initialisation.
void InstallHostScreenManager();
void UninstallHostScreenManager();

/// The root view reports its surface size and content orientation; answers the orientation kept.
int32_t UpdateSystemSurfaceSize(int32_t width, int32_t height, int32_t orientation);
/// The engine's screen size; the cameras' aspects follow.
void SetScreenSize(int32_t width, int32_t height);
/// The requested orientation, or the current one while auto-rotation (5) is requested.
int32_t GetRequestedOrientation();
bool IsAutorotating();
void AdjustResolutionToOrientation(int32_t orientation);
bool IsScreenSleepAllowed();
void SetScreenSleepAllowed(bool allowed);

AffineTransform TransformForOrientation(int32_t orientation);
AffineTransform TransformBetweenOrientations(int32_t from, int32_t to);
int32_t ClampOrientation(int32_t value);
int32_t ViewControllerOrientation(const ViewController& controller);
/// The orientation reached from `orientation` by the rotation of the transform (a multiple of
/// 90 degrees; anything else fails an assertion).
int32_t OrientationAfterTransform(int32_t orientation, const AffineTransform& transform);
void ApplyOrientationToView(const ViewController& controller, View& view, int32_t target);
