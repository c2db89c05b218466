#pragma once
// The application controller: the application delegate that owns the life cycle. At launch it
// starts the engine without graphics, chooses the rendering interface and builds the window,
// the root rendering view, the display manager and the view-controller hierarchy; at the first
// activation it schedules startVelto (graphics, first scene, game view, display link);
// afterwards it turns activation, deactivation, background, termination, quit requests and URL
// openings into engine calls and notifications. Its rendering operations (the frame driver)
// are in VeltoAppControllerRendering.cpp, its view handling in
// UI/VeltoAppControllerViewHandling.cpp. Main thread only.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/UIKit/UIKit.h"

class DisplayConnection;
class DisplayLink;
class RenderPluginDelegate;
class VeltoView;
class VeltoViewControllerBase;
struct VeltoFrameStats;

// Process-wide flags (all false at start).
extern bool iosAtLeast7_0, iosAtLeast8_0, iosAtLeast8_1, iosAtLeast8_2, iosAtLeast9_0, iosAtLeast9_1;
extern bool renderingInited, appReady, pausedBeforeResign, skipPresent, appInactive, startScheduled;

/// Notification names the controller posts (with the application delegate as object).
extern const char* const kVeltoDidReceiveLocalNotification;
extern const char* const kVeltoDidReceiveRemoteNotification;
extern const char* const kVeltoDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kVeltoDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kVeltoOnOpenURL;

class VeltoAppController : public ApplicationDelegate {
 public:
  /// The bundle folder and the data folder (empty: "Data" inside the bundle folder).
  VeltoAppController(std::string bundleFolder, std::string dataFolder = std::string());
  ~VeltoAppController() override;

  bool WillFinishLaunching(const PlatformValue&) override { return true; }
  bool DidFinishLaunching(const PlatformValue& options) override;
  void DidBecomeActive() override;
  void WillResignActive() override;
  void DidEnterBackground() override;
  void WillEnterForeground() override;
  void WillTerminate() override;
  void DidReceiveMemoryWarning() override;
  bool OpenURL(const std::string& url, const std::string* source, const PlatformValue* annotation) override;
  /// Each is kept in the received-notification store, then posted for plug-ins.
  void DidReceiveRemoteNotification(const PlatformValue& payload) override;
  void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) override;
  void DidFailToRegisterForRemoteNotifications(const std::string& localizedDescription) override;
  uint32_t SupportedInterfaceOrientationsForWindow() override { return 30; }

  /// The graphics side: device, display list, first scene, game view, display link, focus.
  void StartVelto();
  /// Hooks for subclasses.
  virtual void PreStartVelto() {}
  virtual void ShouldAttachRenderDelegate() {}

  Window* GetWindow() const { return m_Window.get(); }
  VeltoView* GetVeltoView() const { return m_VeltoView.get(); }
  View* GetRootView() const { return m_RootView; }
  ViewController* GetRootViewController() const { return m_RootController; }
  /// Null once the display manager is gone (after the engine cleanup).
  DisplayConnection* GetMainDisplay() const;
  int64_t GetInterfaceOrientation() const { return m_CurOrientation; }
  View* GetSnapshotView() const { return m_SnapshotView.get(); }
  RenderPluginDelegate* renderDelegate = nullptr;
  std::function<void()> quitHandler;
  /// The VeltoInterface category: EngineIsPaused / EngineSetPaused.
  bool IsPaused() const;
  void SetPaused(bool paused);

  // --- Rendering (the frame driver) --------------------------------------------------------------
  void SelectRenderingAPI();
  int32_t RenderingAPI() const;
  void CreateDisplayLink();
  DisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
  void RepaintDisplayLink();
  void Repaint();
  void CallbackGfxInited();
  void CallbackPresent(const VeltoFrameStats* stats);
  void CallbackFramerateChange(int32_t targetFrameRate);

  // --- View handling -----------------------------------------------------------------------------
  virtual std::unique_ptr<VeltoView> CreateVeltoView();
  ViewController* CreateAutorotatingVeltoViewController();
  ViewController* CreateVeltoViewControllerForOrientation(int32_t orientation);
  ViewController* CreateRootViewControllerForOrientation(int32_t orientation);
  ViewController* CreateRootViewController();
  ViewController* TopMostController() const;
  virtual void WillStartWithViewController(ViewController* controller);
  void WillTransitionToViewController(ViewController* to, ViewController* from);
  void TransitionToViewController(ViewController* controller);
  void UpdateAppOrientation(int32_t orientation);
  void InterfaceWillChangeOrientationTo(int32_t orientation);
  void InterfaceDidChangeOrientationFrom(int32_t orientation);
  std::unique_ptr<View> CreateSnapshotView();
  void CreateUI();
  void ShowGameUI();
  void OrientInterface(int32_t orientation);
  void OrientVelto(int32_t orientation);
  void CheckOrientationRequest();
  /// The cached root controller of index 0 (autorotating) or 1-4 (by orientation), or null.
  ViewController* GetCachedViewController(int32_t index) const;

 private:
  std::string m_BundleFolder;
  std::string m_DataFolder;
  std::unique_ptr<VeltoView> m_VeltoView;
  std::unique_ptr<DisplayLink> m_DisplayLink;
  std::unique_ptr<Window> m_Window;
  View* m_RootView = nullptr;
  ViewController* m_RootController = nullptr;
  std::unique_ptr<View> m_SnapshotView;
  DisplayConnection* m_MainDisplay = nullptr;
  std::unique_ptr<ViewController> m_ViewControllerForOrientation[5];
  int64_t m_CurOrientation = 0;
};

/// The application delegate, or null before launch.
VeltoAppController* GetAppController();

/// Sets appInactive; without a quit handler ends the process with exit(0), else runs the block.
void RequestApplicationQuit();
void SendAppControllerNotification(const char* name, const PlatformValue& payload);
ViewController* GetRootViewController();
VeltoView* GetMainView();
int32_t GetContentOrientation();

/// The system-version flags from the device's version; routes the console through
/// LogLineToNSLog when standard output has no position (no console attached).
void DetectSystemVersion();
/// Logs an uncaught C++ exception's type and message before the previous terminate handler.
void InstallUncaughtExceptionHandler();
/// Ends the process at once (the managed unhandled-exception handler calls it).
[[noreturn]] void TrapProgram();
/// Console-output hook: writes the line to the system log; answers 1 so it also goes to
/// standard output.
int LogLineToNSLog(int level, const char* format, va_list arguments);
/// Whether the UTF-8 text holds an emoji (composed sequences by the platform's ranges).
bool StringContainsEmoji(const std::string& utf8);

/// The system assertion handler: reports the source file, line and description and ends the
/// process. Tests may replace it (null restores the default).
using PlatformAssertionHandler = void (*)(const char* source, int line, const char* description);
void SetPlatformAssertionHandler(PlatformAssertionHandler handler);
void PlatformAssertionFailure(const char* source, int line, const char* description);
#define VELTO_PLATFORM_ASSERT(condition, source, text)                  \
  do {                                                                  \
    if (!(condition)) PlatformAssertionFailure(source, __LINE__, text); \
  } while (0)
