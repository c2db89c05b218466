#pragma once
// The engine's owner of the screen state the graphics device does not hold: the pending
// resolution request, the cursor flags, the screen orientation and the orientations that
// auto-rotation may use. The platform subclass supplies the real width, height, DPI, refresh
// rate, sleep timeout and orientation handling. Created at engine initialisation, updated once a
// frame by the player loop, deleted at engine cleanup. Main thread only.

#include <cstdint>
#include <vector>

struct ScreenResolution {
  int32_t width = 0;
  int32_t height = 0;
  int32_t refreshRate = 0;
};

enum ScreenOrientation : int32_t {
  kPortrait = 1,
  kPortraitUpsideDown = 2,
  kLandscapeLeft = 3,
  kLandscapeRight = 4,
  kAutoRotation = 5,
};

enum AutorotationBit : int32_t {
  kAutorotatePortrait = 1,
  kAutorotatePortraitUpsideDown = 2,
  kAutorotateLandscapeLeft = 4,
  kAutorotateLandscapeRight = 8,
};

class ScreenManager {
 public:
  ScreenManager() = default;
  virtual ~ScreenManager();
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  virtual void RequestResolution(int32_t width, int32_t height, int32_t fullScreen, int32_t refreshRate);
  /// Applies a pending request; true when one was applied.
  virtual bool Update();
  virtual bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
  virtual std::vector<ScreenResolution> GetResolutions() const { return {}; }
  virtual void GetCurrentResolutionSize(int32_t& width, int32_t& height) const;
  virtual ScreenResolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
  virtual bool GetShowCursor() const { return true; }
  virtual void SetCursorVisible(bool /*visible*/) {}
  virtual int32_t GetCursorLockState() const { return 0; }
  virtual void SetCursorLockState(int32_t /*state*/) {}
  virtual int32_t GetSleepTimeout() const { return -1; }
  virtual void SetSleepTimeout(int32_t /*timeout*/) {}
  bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
  /// Stores the flag, then shows the cursor unless it is hidden or locked (lock state 1).
  virtual void SetCursorInsideWindow(bool inside);
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  /// Requests the pending values, the current ones where nothing is requested.
  virtual void CompletePendingRequest();
  /// Requests the current resolution again (after a change of vertical sync or anti-aliasing).
  void ReapplyCurrentResolution() { RequestResolution(GetWidth(), GetHeight(), GetIsFullScreen() ? 1 : 0, 0); }
  virtual float GetDPI() const { return 0.0f; }
  virtual bool GetIsFullScreen() const { return m_FullScreen; }
  virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
  virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
  virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
  /// Sets or clears one autorotation bit, then lets the platform rotate to the device.
  virtual void SetAllowedAutorotation(int32_t bit, bool allow);

  /// At start-up: the four autorotation bits from the player settings.
  void ApplyOrientationSettings();
  /// Default orientations 0-3 request 1, 2, 4, 3; other values do nothing.
  void RequestOrientationFromSettings(int32_t defaultOrientation);
  /// False also unlocks the cursor (lock state 0).
  void SetAllowCursorLock(bool allow);
  bool GetAllowCursorLock() const { return m_AllowCursorLock; }
  int32_t GetAllowedAutorotation() const { return m_AllowedAutorotation; }
  int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }

  /// Capture hooks the platform calls before each present; nothing files a request, so both idle.
  bool IsScreenshotRequested() const { return false; }
  void CaptureScreenshotIfRequested() {}

 protected:
  /// The platform's hook after an autorotation change (AttemptRotationToDeviceOrientation).
  virtual void AttemptRotationToDeviceOrientation() {}

  int32_t m_RequestedWidth = -1;
  int32_t m_RequestedHeight = -1;
  int32_t m_RequestedFullScreen = -1;
  int32_t m_RequestedRefreshRate = -1;
  bool m_ShowCursor = true;
  bool m_AllowCursorLock = true;
  bool m_CursorInsideWindow = false;
  bool m_FullScreen = false;
  int32_t m_AllowedAutorotation = 0;
  int32_t m_ScreenOrientation = kPortrait;
  int32_t m_RequestedOrientation = 0;
};

/// Makes the platform's manager (the factory installed by the host, else a fixed-size one) and
/// publishes it; ReleaseScreenManager deletes it.
void CreateScreenManager();
void ReleaseScreenManager();
/// Null outside engine initialisation and cleanup.
ScreenManager* GetScreenManagerPtr();
ScreenManager& GetScreenManager();
ScreenManager& GetScreenManagerForRender();
using ScreenManagerFactory = ScreenManager* (*)();
void SetScreenManagerFactory(ScreenManagerFactory factory);
