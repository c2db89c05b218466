/*
 * Carries the application through its life cycle on behalf of the engine, and holds process-wide
 * helpers for assertions, uncaught exceptions, system version flags and an emoji test. Launch sets
 * up the engine without graphics, then the window, view and main display; the first activation
 * schedules StartVelto, which brings up graphics, the first scene and the display link. Later
 * activations and resignations pause and resume the engine, steered by the shared flags below.
 * URLs and remote notification events are posted to observers with the controller as sender, and
 * free functions reach that controller through s_Controller.
 */
#include "Classes/VeltoAppController.h"

#include <csignal>
#include <syslog.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "Classes/EngineBridge.h"
#include "Classes/MotionSensors.h"
#include "Classes/SystemKeyboard.h"
#include "Classes/Notifications.h"
#include "Classes/PlatformQueries.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/VeltoViewControllerBase.h"
#include "Classes/Velto/DisplayManager.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Logging/Log.h"

// All false until DetectSystemVersion has run, so code that branches on them must run after it.
bool iosAtLeast7_0 = false, iosAtLeast8_0 = false, iosAtLeast8_1 = false, iosAtLeast8_2 = false, iosAtLeast9_0 = false,
     iosAtLeast9_1 = false;
// State shared across the life cycle: pausedBeforeResign remembers whether the engine was already
// paused on resigning, and startScheduled keeps StartVelto from being queued twice.
bool renderingInited = false, appReady = false, pausedBeforeResign = false, skipPresent = false, appInactive = false,
     startScheduled = false;

const char* const kVeltoDidReceiveLocalNotification = "kVeltoDidReceiveLocalNotification";
const char* const kVeltoDidReceiveRemoteNotification = "kVeltoDidReceiveRemoteNotification";
const char* const kVeltoDidRegisterForRemoteNotificationsWithDeviceToken =
    "kVeltoDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVeltoDidFailToRegisterForRemoteNotificationsWithError =
    "kVeltoDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVeltoOnOpenURL = "kVeltoOnOpenURL";

namespace {
constexpr const char* kSource = "Classes/VeltoAppController";
VeltoAppController* s_Controller = nullptr;
PlatformAssertionHandler s_AssertionHandler = nullptr;
std::terminate_handler s_PreviousTerminate = nullptr;

// Runs as the terminate handler. There may be no current exception, for instance when
// std::terminate is called directly; then nothing is printed. A terminate handler must not return,
// hence the abort in case the previous one does or there is none.
void OnUncaughtException() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is how the type and text are recovered from an exception_ptr.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Uncaught exception: %s: %s\n", typeid(e).name(), e.what());
    } catch (...) {
      std::fprintf(stderr, "Uncaught exception: unknown\n");
    }
  }
  if (s_PreviousTerminate) s_PreviousTerminate();
  std::abort();
}
}  // namespace

// --- Process-wide helpers ------------------------------------------------------------------------

void SetPlatformAssertionHandler(PlatformAssertionHandler handler) { s_AssertionHandler = handler; }

// With a handler installed this returns whenever the handler does, and the code after the failed
// assertion goes on running; without one the process aborts.
void PlatformAssertionFailure(const char* source, int line, const char* description) {
  if (s_AssertionHandler) {
    s_AssertionHandler(source, line, description);
    return;
  }
  std::fprintf(stderr, "*** Assertion failure in %s:%d: %s\n", source, line, description);
  std::abort();
}

void InstallUncaughtExceptionHandler() {
  std::terminate_handler previous = std::set_terminate(&OnUncaughtException);
  // On a second install the previous handler is this one; storing it would make
  // OnUncaughtException call itself without end.
  if (previous != &OnUncaughtException) s_PreviousTerminate = previous;
}

void TrapProgram() { std::abort(); }

int LogLineToNSLog(int, const char* format, va_list arguments) {
  va_list copy;
  // vsyslog uses up the list it is given, so it gets a copy and the caller's arguments remain
  // usable.
  va_copy(copy, arguments);
  vsyslog(LOG_INFO, format, copy);  // the system log, as the system's own log call writes it
  va_end(copy);
  return 1;
}

// The flags are cumulative: on system 8.1 the ones for 7.0, 8.0 and 8.1 become true, and those for
// 8.2, 9.0 and 9.1 stay false.
void DetectSystemVersion() {
  InstallUncaughtExceptionHandler();
  const Device& device = Device::Current();
  iosAtLeast7_0 = device.CompareSystemVersion("7.0") >= 0;
  iosAtLeast8_0 = device.CompareSystemVersion("8.0") >= 0;
  iosAtLeast8_1 = device.CompareSystemVersion("8.1") >= 0;
  iosAtLeast8_2 = device.CompareSystemVersion("8.2") >= 0;
  iosAtLeast9_0 = device.CompareSystemVersion("9.0") >= 0;
  iosAtLeast9_1 = device.CompareSystemVersion("9.1") >= 0;
  std::fputc('\n', stdout);
  // ftell fails when stdout has no file position, as with a pipe; engine log lines then go to the
  // system log through LogLineToNSLog. A stdout redirected to a regular file keeps the engine's
  // own logging.
  if (std::ftell(stdout) < 0) EngineSetLogCallback(&LogLineToNSLog, 0);
}

void RequestApplicationQuit() {
  appInactive = true;
  VeltoAppController* controller = GetAppController();
  // Without a controller or a quit handler the process exits here; otherwise the handler decides
  // what quitting means, and this function may return.
  if (!controller || !controller->quitHandler) std::exit(0);
  controller->quitHandler();
}

void SendAppControllerNotification(const char* name, const PlatformValue& payload) {
  NotificationCenter::Default().Post(name, GetAppController(), payload);
}

VeltoAppController* GetAppController() { return s_Controller; }
ViewController* GetRootViewController() { return s_Controller ? s_Controller->GetRootViewController() : nullptr; }
VeltoView* GetMainView() { return s_Controller ? s_Controller->GetVeltoView() : nullptr; }
int32_t GetContentOrientation() {
  VeltoView* view = GetMainView();
  return view ? view->ContentOrientation() : 0;
}

namespace {
/// The next UTF-16 unit sequence of one composed character (a code point and the combining
/// marks and variation selectors that follow it).
std::u16string DecodeUTF16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The fallback for a malformed or cut-off sequence: U+FFFD is written and a single byte
    // skipped, so the loop always advances and never reads past the end.
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
      code = ((c & 0x1Fu) << 6) | (uint8_t(utf8[i + 1]) & 0x3Fu), length = 2;
    } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
      code = ((c & 0x0Fu) << 12) | ((uint8_t(utf8[i + 1]) & 0x3Fu) << 6) | (uint8_t(utf8[i + 2]) & 0x3Fu), length = 3;
    } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
      code = ((c & 0x07u) << 18) | ((uint8_t(utf8[i + 1]) & 0x3Fu) << 12) | ((uint8_t(utf8[i + 2]) & 0x3Fu) << 6) |
             (uint8_t(utf8[i + 3]) & 0x3Fu);
      length = 4;
    }
    i += length;
    if (code >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 becomes 0xF600, whose upper bits 0x3D give 0xD83D
      // and whose lower ten bits 0x200 give 0xDE00.
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

// Combining diacritics, combining marks for symbols (the keycap U+20E3 among them), variation
// selectors and the zero-width joiner: units that extend the character before them.
bool IsCombining(char16_t u) {
  return (u >= 0x0300 && u <= 0x036F) || (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE00 && u <= 0xFE0F) || u == 0x200D;
}
}  // namespace

// Walks the text one composed sequence at a time and stops at the first that counts as emoji. The
// tests are ranges, so plain symbols such as an arrow at U+2190 count as well; an empty string
// gives false.
bool StringContainsEmoji(const std::string& utf8) {
  const std::u16string units = DecodeUTF16(utf8);
  for (size_t i = 0; i < units.size();) {
    // One composed sequence: a base (a surrogate pair counts as one) and its combining units.
    size_t end = i + ((units[i] >> 10) == 54 && i + 1 < units.size() ? 2 : 1);
    while (end < units.size() && IsCombining(units[end])) ++end;
    const size_t count = end - i;
    const char16_t h = units[i];
    // 0xD800 >> 10 is 54, so this picks out high surrogates. One that ends the string has a count
    // of 1 and is passed over, which keeps units[i + 1] within range.
    if ((h >> 10) == 54) {
      if (count >= 2) {
        // Rejoins the pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, inside the
        // range below.
        const uint32_t code = 0x10000u + ((uint32_t(h) - 0xD800u) << 10) + (uint32_t(units[i + 1]) - 0xDC00u);
        if (code >= 0x1D000 && code <= 0x1F9FF) return true;
      }
    } else if (count >= 2) {
      // For a base with combining units, what counts is a keycap mark directly after it, as in a
      // digit followed by U+20E3, or a base from U+270A to U+270D.
      if (units[i + 1] == 0x20E3 || (h >= 0x270A && h <= 0x270D)) return true;
    } else if ((h >= 0x2100 && h <= 0x27FF) || (h >= 0x2900 && h <= 0x297F) || (h >= 0x2B05 && h <= 0x2BFF)) {
      return true;
    }
    i = end;
  }
  return false;
}

// --- The controller ------------------------------------------------------------------------------

VeltoAppController::VeltoAppController(std::string bundleFolder, std::string dataFolder)
    : m_BundleFolder(std::move(bundleFolder)), m_DataFolder(std::move(dataFolder)) {
  s_Controller = this;
}

VeltoAppController::~VeltoAppController() {
  // The link must stop before the controller goes, or a later tick could reach a destroyed object.
  if (m_DisplayLink) m_DisplayLink->Invalidate();
  // Clears the slot only if it still names this object; a controller constructed later has already
  // taken it over.
  if (s_Controller == this) s_Controller = nullptr;
}

DisplayConnection* VeltoAppController::GetMainDisplay() const {
  // The display is obtained from the manager, so the stored pointer is handed out only while a
  // manager exists.
  return DisplayManager::Find() ? m_MainDisplay : nullptr;
}

bool VeltoAppController::IsPaused() const { return EngineIsPaused(); }
void VeltoAppController::SetPaused(bool paused) { EngineSetPaused(paused); }

// The order matters: the rendering API is selected before the view class is set up for it and the
// view created, and the display manager must exist before the main display can take the window and
// view. Graphics and the first scene wait for StartVelto.
bool VeltoAppController::DidFinishLaunching(const PlatformValue&) {
  PrintLog("-> applicationDidFinishLaunching()\n");
  // Launch notifications are queued by the notifications side, which this build does not have.
  Device& device = Device::Current();
  if (!device.generatingOrientationNotifications) device.generatingOrientationNotifications = true;
  InitializeSystemKeyboard();
  EngineInitWithoutGraphics(m_BundleFolder, m_DataFolder);
  SelectRenderingAPI();
  VeltoRenderingView::InitializeForAPI(RenderingAPI());
  m_Window = std::make_unique<Window>(Screen::Main().GetBounds());
  m_Window->screen = &Screen::Main();
  m_VeltoView = CreateVeltoView();
  DisplayManager::Initialize();
  m_MainDisplay = DisplayManager::Instance().GetMainDisplay();
  m_MainDisplay->CreateWithWindowAndView(m_Window.get(), m_VeltoView.get());
  CreateUI();
  PreStartVelto();
  return true;
}

void VeltoAppController::DidBecomeActive() {
  PrintLog("-> applicationDidBecomeActive()\n");
  if (m_SnapshotView) {
    m_SnapshotView->RemoveFromSuperview();
    m_SnapshotView.reset();
  }
  if (appReady) {
    // Undoes only the pause made on resigning; an engine that was already paused before then stays
    // paused.
    if (EngineIsPaused() && !pausedBeforeResign) {
      EngineSetPaused(false);
      EngineQueueApplicationResume();
    }
    EngineSetApplicationFocus(true);
  } else if (!startScheduled) {
    // After the current activation has returned.
    startScheduled = true;
    RunLoop::Main().PerformAfterDelay([this] { StartVelto(); }, 0);
  }
  appInactive = false;
}

void VeltoAppController::WillResignActive() {
  PrintLog("-> applicationWillResignActive()\n");
  if (appReady) {
    EngineSetApplicationFocus(false);
    // Must be read before the pause below; read afterwards, it would be true and DidBecomeActive
    // would never resume.
    pausedBeforeResign = EngineIsPaused();
    const int32_t behaviour = EngineGetAppInBackgroundBehavior();
    // Only behaviours 0 and 1 pause the engine here; with other values it is left running and no
    // snapshot is made.
    if (!pausedBeforeResign && (behaviour == 0 || behaviour == 1)) {
      EngineQueueApplicationPause();
      Repaint();  // one more frame, so the pause message reaches the game before it stops
      EngineSetPaused(true);
      // The snapshot covers the game view until DidBecomeActive removes it. It is made on a later
      // turn of the main queue, and a null result just means no cover.
      RunLoop::Main().DispatchAsyncMain([this] {
        m_SnapshotView = CreateSnapshotView();
        if (m_SnapshotView && m_RootView) m_RootView->AddSubview(m_SnapshotView.get());
      });
    }
  }
  appInactive = true;
}

void VeltoAppController::DidEnterBackground() { PrintLog("-> applicationDidEnterBackground()\n"); }

void VeltoAppController::WillEnterForeground() {
  PrintLog("-> applicationWillEnterForeground()\n");
  if (appReady && m_VeltoView) m_VeltoView->RecreateGLESSurfaceIfNeeded();
}

void VeltoAppController::WillTerminate() {
  PrintLog("-> applicationWillTerminate()\n");
  // The sensors are stopped while the engine still exists, before its cleanup.
  StopMotionSensors();
  EngineCleanup();
}

void VeltoAppController::DidReceiveMemoryWarning() { PrintLog("WARNING -> applicationDidReceiveMemoryWarning()\n"); }

bool VeltoAppController::OpenURL(const std::string& url, const std::string* source, const PlatformValue* annotation) {
  PlatformValue payload = PlatformValue::Dictionary();
  payload.Set("url", PlatformValue::String(url));
  // The url key is always present; the source and annotation keys appear only when supplied, so
  // observers must allow for their absence.
  if (source) payload.Set("sourceApplication", PlatformValue::String(*source));
  if (annotation && !annotation->IsNull()) payload.Set("annotation", *annotation);
  SendAppControllerNotification(kVeltoOnOpenURL, payload);
  return true;
}

void VeltoAppController::DidReceiveRemoteNotification(const PlatformValue& payload) {
  // The engine gets the payload before the observers, so an observer that turns to the engine
  // finds it already queued.
  EngineQueueRemoteNotification(payload);
  SendAppControllerNotification(kVeltoDidReceiveRemoteNotification, payload);
}

void VeltoAppController::DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {
  EngineSetDeviceToken(deviceToken);
  SendAppControllerNotification(kVeltoDidRegisterForRemoteNotificationsWithDeviceToken,
                                PlatformValue::Data(deviceToken));
}

void VeltoAppController::DidFailToRegisterForRemoteNotifications(const std::string& localizedDescription) {
  EngineSetRemoteRegistrationError(localizedDescription.c_str());
  SendAppControllerNotification(kVeltoDidFailToRegisterForRemoteNotificationsWithError,
                                PlatformValue::String(localizedDescription));
}

// Runs once, from the run loop after the first activation. Graphics come first because the
// displays and the scene build on them; the display link comes after the scene and game UI, so no
// frame tick arrives before there is something to draw.
void VeltoAppController::StartVelto() {
  VELTO_PLATFORM_ASSERT(!appReady, kSource, "[VeltoAppController startVelto:] called after Velto has been initialized");
  MTLAutoreleasePool pool;  // the run loop's pool of this pass
  EngineInitGraphics();
  DisplayManager::Instance().UpdateDisplayListInVelto();
  EngineLoadFirstScene();
  ShowGameUI();
  CreateDisplayLink();
  EngineSetApplicationFocus(true);
}
