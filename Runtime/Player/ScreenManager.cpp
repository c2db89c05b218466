/*
 * Holds the process-wide screen manager and the base class's deferred handling of resolution
 * changes. RequestResolution only stores four values, where -1 means "no request", and Update
 * later fills the gaps from the current state, calls SetResolutionImmediate and clears them.
 * Cursor and orientation changes end in virtual calls, so a platform subclass can act on them. A
 * factory has to be set before CreateScreenManager runs to have an effect, and the reference
 * getters need a manager to exist, since they dereference the pointer unchecked.
 */
#include "Runtime/Player/ScreenManager.h"

#include "Runtime/Player/PlayerSettings.h"

namespace {

ScreenManager* g_ScreenManager = nullptr;
ScreenManagerFactory g_Factory = nullptr;

/// The manager of a host that installs none: a fixed 1024 x 768 screen.
class FixedScreenManager final : public ScreenManager {
 public:
  int32_t GetWidth() const override { return m_Width; }
  int32_t GetHeight() const override { return m_Height; }
  // Takes on the new size, so 1024 x 768 holds only until the first applied request. The refresh
  // rate is dropped.
  bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t) override {
    m_Width = width;
    m_Height = height;
    m_FullScreen = fullScreen;
    return true;
  }

 private:
  int32_t m_Width = 1024;
  int32_t m_Height = 768;
};

}  // namespace

ScreenManager::~ScreenManager() = default;

// Replaces a pending request as a whole: a -1 passed here also erases a value an earlier call had
// stored.
void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullScreen, int32_t refreshRate) {
  m_RequestedWidth = width;
  m_RequestedHeight = height;
  m_RequestedFullScreen = fullScreen;
  m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::Update() {
  if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 && m_RequestedRefreshRate == -1)
    return false;
  // A request of (1280, -1, -1, -1) on a windowed 1024 x 768 screen becomes 1280 x 768, still
  // windowed.
  const int32_t width = m_RequestedWidth == -1 ? GetWidth() : m_RequestedWidth;
  const int32_t height = m_RequestedHeight == -1 ? GetHeight() : m_RequestedHeight;
  // Only 1 means full screen; a value other than -1 and 1 means windowed.
  const bool fullScreen = m_RequestedFullScreen == -1 ? GetIsFullScreen() : m_RequestedFullScreen == 1;
  const int32_t refresh = m_RequestedRefreshRate == -1 ? GetCurrentResolution().refreshRate : m_RequestedRefreshRate;
  SetResolutionImmediate(width, height, fullScreen, refresh);
  // Cleared after the call, so the same request is not applied again next frame.
  m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
  return true;
}

bool ScreenManager::SetResolutionImmediate(int32_t, int32_t, bool, int32_t) { return false; }

void ScreenManager::GetCurrentResolutionSize(int32_t& width, int32_t& height) const {
  const ScreenResolution current = GetCurrentResolution();
  width = current.width;
  height = current.height;
}

void ScreenManager::SetCursorInsideWindow(bool inside) {
  m_CursorInsideWindow = inside;
  SetCursorVisible(GetShowCursor() && GetCursorLockState() != 1);
}

// With nothing pending this still files a request for the current state, which the next Update
// applies.
void ScreenManager::CompletePendingRequest() {
  RequestResolution(m_RequestedWidth == -1 ? GetWidth() : m_RequestedWidth,
                    m_RequestedHeight == -1 ? GetHeight() : m_RequestedHeight,
                    m_RequestedFullScreen == -1 ? int32_t(GetIsFullScreen()) : m_RequestedFullScreen,
                    m_RequestedRefreshRate == -1 ? GetCurrentResolution().refreshRate : m_RequestedRefreshRate);
}

void ScreenManager::SetAllowedAutorotation(int32_t bit, bool allow) {
  if (allow)
    m_AllowedAutorotation |= bit;
  else
    m_AllowedAutorotation &= ~bit;
  AttemptRotationToDeviceOrientation();
}

void ScreenManager::ApplyOrientationSettings() {
  const PlayerSettings* settings = FindPlayerSettings();
  if (!settings) return;
  // Ordered by the settings' index, not by bit value: index 2 is landscape right (8) and index 3
  // landscape left (4).
  static constexpr int32_t kBits[] = {kAutorotatePortrait, kAutorotatePortraitUpsideDown, kAutorotateLandscapeRight,
                                      kAutorotateLandscapeLeft};
  for (uint32_t i = 0; i < 4; ++i) SetAllowedAutorotation(kBits[i], settings->GetAutoRotationAllowed(i));
}

void ScreenManager::RequestOrientationFromSettings(int32_t defaultOrientation) {
  static constexpr int32_t kOrientations[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
  if (defaultOrientation >= 0 && defaultOrientation < 4) RequestOrientation(kOrientations[defaultOrientation]);
}

// Allowing the lock again does not restore an earlier lock state.
void ScreenManager::SetAllowCursorLock(bool allow) {
  m_AllowCursorLock = allow;
  if (!allow) SetCursorLockState(0);
}

void CreateScreenManager() {
  if (g_ScreenManager) return;
  g_ScreenManager = g_Factory ? g_Factory() : new FixedScreenManager();
}

void ReleaseScreenManager() {
  // The factory pointer stays set, so a later CreateScreenManager uses it again.
  delete g_ScreenManager;
  g_ScreenManager = nullptr;
}

ScreenManager* GetScreenManagerPtr() { return g_ScreenManager; }
ScreenManager& GetScreenManager() { return *g_ScreenManager; }
ScreenManager& GetScreenManagerForRender() { return *g_ScreenManager; }
void SetScreenManagerFactory(ScreenManagerFactory factory) { g_Factory = factory; }
