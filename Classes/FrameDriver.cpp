#include "Classes/FrameDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Classes/BundleInformation.h"
#include "Classes/EngineBridge.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostInput.h"
#include "Classes/MotionSensors.h"
#include "Classes/SystemKeyboard.h"
#include "Classes/HostOptions.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/UI/VeltoView.h"
#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Classes/VeltoAppController.h"
#include "Platform/SDL/SdlWindow.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/SystemViews.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace {
volatile std::sig_atomic_t s_TerminationRequested = 0;
bool s_Terminated = false;
SdlWindow* s_Window = nullptr;  // the window of a windowed run

void OnTerminationSignal(int) {
  s_TerminationRequested = 1;
  StopAwaitingAnswers();  // a run held for an answer ends too
}

// The fixed frame time and the host clock it drives (read from any thread through the engine's
// clock, written by the frame loop only).
double s_FixedFrameTime = 0;
std::atomic<double> s_FixedClock{0.0};
double FixedClockSeconds() { return s_FixedClock.load(std::memory_order_relaxed); }
/// One display tick's worth of host time; nothing without a fixed frame time.
void AdvanceFixedClock() {
  if (s_FixedFrameTime > 0)
    s_FixedClock.store(s_FixedClock.load(std::memory_order_relaxed) + s_FixedFrameTime, std::memory_order_relaxed);
}
bool TerminationRequested() { return s_TerminationRequested != 0; }

// A display's frame: the window's pace, and a headless run's unless a test aid sets another.
constexpr double kDisplayFrameSeconds = 1.0 / 60.0;

bool FrameLimitReached(const HostOptions& options, int64_t frames) {
  return options.frameLimit >= 0 && frames >= options.frameLimit;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

/// The real-time GI atlas dump a run was asked for, written while the scene is still loaded.
void WriteGIDump(const HostOptions& options) {
  if (options.giDumpFile.empty() || s_Terminated) return;
  if (WriteRealtimeGIAtlasDump(options.giDumpFile.c_str()))
    PrintLog("velto: GI atlases written to %s\n", options.giDumpFile.c_str());
  else
    PrintLog("velto: no GI atlas to write to %s\n", options.giDumpFile.c_str());
}

void Terminate() {
  if (s_Terminated) return;
  s_Terminated = true;
  Application::Shared().Terminate();
}

/// Resizes the window and the root view to the size in points (the view lays itself out, and
/// its surface is rebuilt at the next repaint).
void ResizeView(double width, double height) {
  VeltoAppController* app = GetAppController();
  if (!app) return;
  // A scripted or window size is held to what the device can render into, and to the largest
  // view a device screen needs (its sides and its pixels), so a hostile size cannot ask for
  // gigabytes of surfaces.
  const double askedWidth = width, askedHeight = height;
  if (HeldViewSize(width, height, GetGpuCapabilities().maxRenderTextureSize))
    PrintLog("velto: a view of %.0fx%.0f is larger than the device can make; it is held to %.0fx%.0f\n", askedWidth,
             askedHeight, width, height);
  if (s_Window) {
    // A windowed run's view is the window: it follows (its own resize event comes back here).
    int shownWidth = 0, shownHeight = 0;
    s_Window->GetSize(shownWidth, shownHeight);
    if (shownWidth != int(width) || shownHeight != int(height)) s_Window->Resize(int(width), int(height));
  }
  Screen::Main().SetBounds(Size{width, height});
  if (Window* window = app->GetWindow()) window->SetBounds(Rect{0, 0, width, height});
  if (View* view = app->GetVeltoView()) view->SetBounds(Rect{0, 0, width, height});
  SystemKeyboardViewResized();
}

/// A device rotation: an autorotating root controller gets the size transition (the sides
/// swap when the rotation is a quarter turn), a fixed one stays as it is.
void RotateDevice(int32_t orientation) {
  VeltoAppController* app = GetAppController();
  ViewController* root = app ? app->GetRootViewController() : nullptr;
  if (!root || !root->ShouldAutorotate() || !(root->SupportedInterfaceOrientations() & (1u << orientation))) return;
  const int32_t from = ViewControllerOrientation(*root);
  TransitionCoordinator coordinator;
  coordinator.targetTransform = TransformBetweenOrientations(from, orientation);
  const Rect bounds = Screen::Main().GetBounds();
  const bool quarter = ((from <= 2) != (orientation <= 2));
  const Size size = quarter ? Size{bounds.height, bounds.width} : bounds.GetSize();
  root->ViewWillTransitionToSize(size, &coordinator);
  root->SetInterfaceOrientation(orientation);
  ResizeView(size.width, size.height);
  coordinator.Complete();
}

// Frames run and their wall times, for the line a headless run ends with.
struct FrameTimes {
  Clock::time_point start = Clock::now();
  int64_t frames = 0;
  double total = 0, worst = 0;
  void Add(double seconds) {
    ++frames;
    total += seconds;
    worst = std::max(worst, seconds);
  }
  /// With the device's mean draw calls and batches per presented frame, so batching shows.
  void Print() const {
    const double mean = frames ? total / double(frames) : 0.0;
    const HostFrameReports& reports = GetHostFrameReports();
    const double presents = reports.presents > 0 ? double(reports.presents) : 1.0;
    PrintLog(
        "velto: %lld frames in %.3f s, frame time mean %.3f ms, worst %.3f ms, draw calls mean %.2f, batches mean "
        "%.2f per frame\n",
        static_cast<long long>(frames), Seconds(start), mean * 1000.0, worst * 1000.0,
        double(reports.deviceDrawCalls) / presents, double(reports.batches) / presents);
  }
};

// With --slow-frames: the least wall time a frame takes.
double s_SlowFrameSeconds = 0;

/// One display tick: the run loop's due calls, then the tick; true when the link fired.
bool Tick(VeltoAppController& app, double now, FrameTimes& times) {
  AdvanceFixedClock();
  RunLoop::Main().RunDue(now);
  if (s_Terminated) return false;
  DisplayLink* link = app.GetDisplayLink();
  if (!link) return false;
  const int64_t before = link->GetFiredCount();
  const Clock::time_point begin = Clock::now();
  BeginHostFrameDrawing();
  RunLoop::Main().DisplayTick();
  EndHostFrameDrawing();
  if (s_SlowFrameSeconds > 0)
    std::this_thread::sleep_until(
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s_SlowFrameSeconds)));
  if (link->GetFiredCount() == before) return false;
  times.Add(Seconds(begin));
  return true;
}

/// The script's events due before frame `frames`, host events delivered; false once one ended the run.
bool ApplyDueScript(InputScript* script, int64_t frames, HostInput& input) {
  if (!script) return true;
  // A termination signal ends even a flood of events due in one frame.
  while (!TerminationRequested())
    if (const ScriptedInput* event = script->ApplyDue(frames, input); !event || !DeliverHostEvent(*event)) break;
  return !s_Terminated;
}

/// Counts a tick that ran a frame; false when the run has nothing left to do (start-up runs from
/// the run loop, and a run without a display link after that never gets a frame).
bool CountTick(const VeltoAppController& app, bool fired, int64_t& frames, int64_t& idleTicks) {
  if (fired) {
    ++frames;
    idleTicks = 0;
    return true;
  }
  return app.GetDisplayLink() || RunLoop::Main().GetPendingCount() != 0 || ++idleTicks <= 2;
}

std::vector<WindowInput> s_WindowInput;
HostInput* s_WindowHostInput = nullptr;
/// The window's input of the frame, applied while the engine runs (EngineUpdateInputForFrame).
void ApplyWindowInput() {
  if (!s_WindowHostInput) return;
  for (const WindowInput& event : s_WindowInput) s_WindowHostInput->Apply(event);
  s_WindowInput.clear();
}

// The copy buffer is the system clipboard while a window is open.
std::string WindowClipboardText() { return SdlClipboardText(); }
void SetWindowClipboardText(const std::string& text) { SetSdlClipboardText(text); }

/// Hands the window's input to the host input (and the script's window lines to the window),
/// and the copy buffer to the window system's clipboard; a null window undoes it all.
void AttachWindow(SdlWindow* window, HostInput& input) {
  input.SetWindow(window);
  s_WindowHostInput = window ? &input : nullptr;
  EngineSetInputFeed(window ? &ApplyWindowInput : nullptr);
  CopyBufferHooks hooks;
  if (window) hooks = {&WindowClipboardText, &SetWindowClipboardText};
  SetCopyBufferHooks(hooks);
  s_WindowInput.clear();
}

/// What the window's own changes do to the application: a window hidden or minimised pauses it
/// (its resign, as a phone's screen going dark does), shown again it resumes; the keyboard focus
/// moving to another window changes nothing, so a window in the background keeps running. A
/// close request ends the run, a new size resizes the view. `inactive` is whether it is paused.
void DeliverWindowEvent(WindowEvent event, SdlWindow& window, HostInput& input, bool& inactive) {
  switch (event) {
    case WindowEvent::kQuit: Terminate(); break;
    case WindowEvent::kHidden:
      if (!inactive) Application::Shared().ResignActive();
      inactive = true;
      break;
    case WindowEvent::kShown:
      if (inactive) Application::Shared().BecomeActive();
      inactive = false;
      break;
    case WindowEvent::kResized: {
      int width = 0, height = 0;
      window.GetSize(width, height);
      if (width > 0 && height > 0) ResizeView(width, height);
      input.SetScreenHeight(float(height));
      break;
    }
    case WindowEvent::kFocusGained:
    case WindowEvent::kFocusLost:
    case WindowEvent::kNone: break;
  }
}

/// Reads every event the window has queued, then waits for more up to the wait, and keeps the
/// input for the next frame: however late a frame is, nothing stays queued for later and nothing
/// is lost. False once an event ended the run.
bool DrainWindow(SdlWindow& window, HostInput& input, bool& inactive, double waitSeconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds));
  for (;;) {
    const double left = std::chrono::duration<double>(until - Clock::now()).count();
    const WindowEvent event = window.WaitEvent(left);
    if (event == WindowEvent::kNone) break;
    DeliverWindowEvent(event, window, input, inactive);
    if (s_Terminated) return false;
  }
  for (WindowInput& event : window.TakeInput()) s_WindowInput.push_back(std::move(event));
  return true;
}

int RunHeadless(VeltoAppController& app, const HostOptions& options, InputScript* script) {
  Application::Shared().BecomeActive();
  FrameTimes times;
  HostInput input;
  input.SetScreenHeight(float(Screen::Main().GetBounds().height));
  // A script's window lines need a window to push into: one on SDL's dummy driver, whose events
  // take the windowed run's road (nothing is shown; the frames stay offscreen).
  SdlWindow window;
  if (script && script->HasWindowLines()) {
    std::string error;
    const Rect bounds = Screen::Main().GetBounds();
    if (window.OpenOffscreen(int(bounds.width), int(bounds.height), error)) {
      input.SetLeftButtonIsFinger(!window.HasTouchDevice());
      AttachWindow(&window, input);
      s_Window = &window;  // a scripted resize resizes it with the view
    } else {
      PrintLog("velto: no window for the input's window lines: %s\n", error.c_str());
    }
  }
  bool inactive = false;
  int64_t frames = 0;
  double now = 0;
  int64_t idleTicks = 0;
  // Paced at a display's rate unless a test aid asks for another pace (0: none).
  const double paceSeconds = options.framePace >= 0 ? options.framePace : kDisplayFrameSeconds;
  const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(paceSeconds));
  Clock::time_point next = Clock::now();
  while (!FrameLimitReached(options, frames) && !TerminationRequested() && !s_Terminated) {
    if (!ApplyDueScript(script, frames, input)) break;
    if (paceSeconds > 0) {
      std::this_thread::sleep_until(next);
      next += pace;
      if (next < Clock::now()) next = Clock::now();  // a late tick does not make the next ones hurry
    }
    // With --await-answers: the answers the last frames asked for are in before this one.
    AwaitAnswers();
    if (window.IsOpen() && !DrainWindow(window, input, inactive, 0)) break;
    now += s_FixedFrameTime > 0 ? s_FixedFrameTime : kDisplayFrameSeconds;
    if (!CountTick(app, Tick(app, now, times), frames, idleTicks)) break;
  }
  if (TerminationRequested()) PrintLog("velto: stopped by a termination signal\n");
  if (script) PrintLog("velto: %zu scripted input events applied\n", script->GetAppliedCount());
  WriteGIDump(options);
  Terminate();
  if (window.IsOpen()) AttachWindow(nullptr, input);
  s_Window = nullptr;
  times.Print();
  return 0;
}

int RunWindowed(VeltoAppController& app, const HostOptions& options, InputScript* script) {
  SdlWindow window;
  std::string error;
  const Rect bounds = Screen::Main().GetBounds();
  if (!window.Open("Velto", int(bounds.width), int(bounds.height), error)) {
    PrintLog("   window creation failed: %s\n", error.c_str());
    Terminate();
    return 1;
  }
  SetHostWindow(&window);  // presented frames are shown in it
  s_Window = &window;
  HostInput input;
  input.SetScreenHeight(float(bounds.height));
  input.SetLeftButtonIsFinger(!window.HasTouchDevice());
  AttachWindow(&window, input);
  Application::Shared().BecomeActive();
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  FrameTimes times;
  int64_t frames = 0;
  bool inactive = false;
  int64_t idleTicks = 0;
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kDisplayFrameSeconds));
  while (!FrameLimitReached(options, frames) && !TerminationRequested() && !s_Terminated) {
    if (!ApplyDueScript(script, frames, input)) break;
    // The events until the frame is due; a frame that is already late still takes all queued.
    if (!DrainWindow(window, input, inactive, std::chrono::duration<double>(next - Clock::now()).count())) break;
    next += frame;
    if (next < Clock::now()) next = Clock::now();  // a late tick does not make the next ones hurry
    // With --await-answers: the answers the last frames asked for are in before this one.
    AwaitAnswers();
    if (!CountTick(app, Tick(app, Seconds(start), times), frames, idleTicks)) break;
  }
  if (TerminationRequested()) PrintLog("velto: stopped by a termination signal\n");
  if (script) PrintLog("velto: %zu scripted input events applied\n", script->GetAppliedCount());
  WriteGIDump(options);
  Terminate();
  AttachWindow(nullptr, input);
  SetHostWindow(nullptr);
  s_Window = nullptr;
  return 0;
}
}  // namespace

void UseFixedFrameTime(double seconds) {
  if (!(seconds > 0)) return;
  s_FixedFrameTime = seconds;
  s_FixedClock.store(0.0);
  SetTimeSinceStartupClock(&FixedClockSeconds);
}

bool DeliverHostEvent(const ScriptedInput& event) {
  Application& application = Application::Shared();
  switch (event.hostEvent) {
    case HostEvent::kNone: break;
    case HostEvent::kResign: application.ResignActive(); break;
    case HostEvent::kActive: application.BecomeActive(); break;
    case HostEvent::kBackground: application.EnterBackground(); break;
    case HostEvent::kForeground: application.EnterForeground(); break;
    case HostEvent::kTerminate: Terminate(); return false;
    case HostEvent::kMemory: application.ReceiveMemoryWarning(); break;
    case HostEvent::kOpenURL: application.OpenURL(event.url, nullptr, nullptr); break;
    case HostEvent::kRotate: RotateDevice(event.orientation); break;
    case HostEvent::kAlert:
      if (!uikit_views::TapShownAlertButton(event.alertButton))
        LogString("input: no alert with button " + std::to_string(event.alertButton) + " is shown");
      break;
    case HostEvent::kResize: ResizeView(event.width, event.height); break;
    case HostEvent::kAwait: ExpectArrival(event.awaitText); break;
    case HostEvent::kRemoteNotification: {
      PlatformValue payload;
      std::string error;
      if (ParseJSONPlatformValue(event.payload, payload, error)) application.ReceiveRemoteNotification(payload);
      break;
    }
  }
  return !s_Terminated;
}

int RunFrames(VeltoAppController& app, const HostOptions& options, InputScript* script) {
  std::signal(SIGINT, &OnTerminationSignal);
  std::signal(SIGTERM, &OnTerminationSignal);
  // A signal during a frame also ends its fixed-step catch-up, so the run stops within it.
  GetPlayerLoopServices().stopRequested = &TerminationRequested;
  s_SlowFrameSeconds = options.slowFrames;
  // The machine's accelerometer and game controllers, through SDL.
  SetAccelerometerSource(SdlAccelerometerSource());
  EnableSdlGameControllers(true);
  return options.headless ? RunHeadless(app, options, script) : RunWindowed(app, options, script);
}
