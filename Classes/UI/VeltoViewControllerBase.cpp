/*
 * Turns view controller events and device rotation into calls on the application controller and
 * into named notifications. Rotation handlers are installed by class name and bracket each turn:
 * the application controller hears of the new orientation before it and finishes after the view
 * has been laid out. Listeners declare what they answer as a bit mask when they register, and each
 * bit becomes one notification observer. Render plug-in delegates join the life-cycle
 * notifications the same way once the main display is ready.
 */
#include "Classes/UI/VeltoViewControllerBase.h"

#include "Classes/EngineRenderSurface.h"
#include "Classes/PlatformQueries.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/UI/RenderPluginDelegate.h"
#include "Classes/VeltoAppController.h"

const char* const kVeltoViewDidLayoutSubviews = "kVeltoViewDidLayoutSubviews";
const char* const kVeltoViewDidDisappear = "kVeltoViewDidDisappear";
const char* const kVeltoViewWillDisappear = "kVeltoViewWillDisappear";
const char* const kVeltoViewDidAppear = "kVeltoViewDidAppear";
const char* const kVeltoViewWillAppear = "kVeltoViewWillAppear";
const char* const kVeltoInterfaceWillChangeOrientation = "kVeltoInterfaceWillChangeOrientation";
const char* const kVeltoInterfaceDidChangeOrientation = "kVeltoInterfaceDidChangeOrientation";

namespace {
// The position is the bit number in AnsweredMethods and the index passed to the listener, so the
// order can't change without changing the listeners too.
const char* const kListenerNames[] = {kVeltoViewDidLayoutSubviews,
                                      kVeltoViewDidDisappear,
                                      kVeltoViewWillDisappear,
                                      kVeltoViewDidAppear,
                                      kVeltoViewWillAppear,
                                      kVeltoInterfaceWillChangeOrientation,
                                      kVeltoInterfaceDidChangeOrientation};
// Ordered in the same way for AnsweredLifeCycleMethods. The mask 0x3E, bits 1 to 5, covers
// everything but the first entry.
const char* const kLifeCycleNames[] = {
    kApplicationDidFinishLaunchingNotification,  kApplicationDidBecomeActiveNotification,
    kApplicationWillResignActiveNotification,    kApplicationDidEnterBackgroundNotification,
    kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification};

/// The status-bar answers, read from the information dictionary once.
struct StatusBar {
  // Without the dictionary key the status bar is hidden.
  bool hidden = true;
  int32_t style = 0;
};
const StatusBar& GetStatusBar() {
  // Built on the first call and kept, so later changes to the dictionary have no effect.
  static const StatusBar bar = [] {
    StatusBar b;
    if (const PlatformValue* hidden = Bundle::Main().info.Find("UIStatusBarHidden")) b.hidden = hidden->GetBool();
    // The two black styles give 1; any other text gives 0.
    if (const PlatformValue* style = Bundle::Main().info.Find("UIStatusBarStyle"))
      b.style = style->GetString() == "UIStatusBarStyleBlackOpaque" ||
                style->GetString() == "UIStatusBarStyleBlackTranslucent";
    return b;
  }();
  return bar;
}

// --- The rotation handlers -----------------------------------------------------------------------

void OnWillRotateToInterfaceOrientation(ViewController& self, int32_t to, double duration) {
  // The turn is animated only when the engine leaves autorotation to the system; the did-rotate
  // handler turns animations on again.
  View::SetAnimationsEnabled(EngineGetUseOSAutorotation());
  if (VeltoAppController* app = GetAppController()) app->InterfaceWillChangeOrientationTo(to);
  SendViewControllerNotification(kVeltoInterfaceWillChangeOrientation);
  self.BaseWillRotateToInterfaceOrientation(to, duration);
}

void OnDidRotateFromInterfaceOrientation(ViewController& self, int32_t from) {
  // Layout comes first because it marks a surface whose size changed;
  // InterfaceDidChangeOrientationFrom then rebuilds what is marked.
  if (self.GetView()) self.GetView()->LayoutSubviews();
  if (VeltoAppController* app = GetAppController()) app->InterfaceDidChangeOrientationFrom(from);
  View::SetAnimationsEnabled(true);
  SendViewControllerNotification(kVeltoInterfaceDidChangeOrientation);
  self.BaseDidRotateFromInterfaceOrientation(from);
}

// Does the work of both older handlers in one call: the first half runs now, the second in a block
// beside the animation. The new orientation is derived by applying the coordinator's transform to
// the present one.
void OnViewWillTransitionToSize(ViewController& self, Size size, TransitionCoordinator* coordinator) {
  int32_t from = self.GetInterfaceOrientation();
  if (from > 4) from = 1;
  int32_t to =
      OrientationAfterTransform(from, coordinator ? coordinator->targetTransform : AffineTransform{0, 0, 0, 0, 0, 0});
  if (to > 4) to = 1;
  // An orientation the controller doesn't support ends the handler before anything is changed.
  // With a mask of 6 (orientations 1 and 2), a turn to 3 tests bit 8 and returns.
  if ((self.SupportedInterfaceOrientations() & (1u << to)) == 0) return;
  View::SetAnimationsEnabled(EngineGetUseOSAutorotation());
  if (VeltoAppController* app = GetAppController()) app->InterfaceWillChangeOrientationTo(to);
  ViewController* controller = &self;
  // Keeps the old orientation by value, since the controller's own is overwritten below. The
  // application controller is looked up again when the block runs.
  auto completion = [controller, from] {
    if (controller->GetView()) controller->GetView()->LayoutSubviews();
    if (VeltoAppController* app = GetAppController()) app->InterfaceDidChangeOrientationFrom(from);
    View::SetAnimationsEnabled(true);
  };
  if (coordinator) coordinator->AnimateAlongside(completion);
  self.SetInterfaceOrientation(to);
  self.BaseViewWillTransitionToSize(size, coordinator);
}
}  // namespace

// The handlers are chosen at run time: the single transition method from iOS 8 on, the will/did
// pair before it.
void InstallRotationHandlers(const char* className) {
  RotationMethods methods;
  if (iosAtLeast8_0) {
    methods.viewWillTransitionToSize = &OnViewWillTransitionToSize;
    SetKnownInstanceMethod(className, RotationSelector::kViewWillTransitionToSize, methods);
  } else {
    methods.willRotateToInterfaceOrientation = &OnWillRotateToInterfaceOrientation;
    methods.didRotateFromInterfaceOrientation = &OnDidRotateFromInterfaceOrientation;
    SetKnownInstanceMethod(className, RotationSelector::kWillRotateToInterfaceOrientation, methods);
    SetKnownInstanceMethod(className, RotationSelector::kDidRotateFromInterfaceOrientation, methods);
  }
}

// Uses the base class's name whichever subclass is being built. SplashScreenController's
// constructor runs afterwards and installs its own handlers under its own name.
VeltoViewControllerBase::VeltoViewControllerBase() { InstallRotationHandlers("VeltoViewControllerBase"); }

bool VeltoViewControllerBase::PrefersStatusBarHidden() const { return GetStatusBar().hidden; }
int32_t VeltoViewControllerBase::PreferredStatusBarStyle() const { return GetStatusBar().style; }
void VeltoViewControllerBase::ViewDidLayoutSubviews() { SendViewControllerNotification(kVeltoViewDidLayoutSubviews); }
void VeltoViewControllerBase::ViewWillAppear(bool) { SendViewControllerNotification(kVeltoViewWillAppear); }
void VeltoViewControllerBase::ViewDidAppear(bool) { SendViewControllerNotification(kVeltoViewDidAppear); }
void VeltoViewControllerBase::ViewWillDisappear(bool) { SendViewControllerNotification(kVeltoViewWillDisappear); }
void VeltoViewControllerBase::ViewDidDisappear(bool) { SendViewControllerNotification(kVeltoViewDidDisappear); }

// Built from the engine's current permissions on each call. Orientations 1 and 3 allowed give 2 +
// 8 = 10; none allowed gives 0. Each bit is added once, so the sum equals a bitwise or.
uint32_t VeltoDefaultViewController::SupportedInterfaceOrientations() const {
  VELTO_PLATFORM_ASSERT(EngineIsAutorotating(), "Classes/UI/VeltoViewControllerBaseiOS",
                        "VeltoDefaultViewController should be used only if velto is set to autorotate");
  uint32_t mask = 0;
  for (int32_t n = 1; n <= 4; ++n)
    if (EngineIsOrientationAllowed(n)) mask += 1u << n;
  return mask;
}

void VeltoFixedOrientationViewController::ViewWillAppear(bool animated) {
  // The application's orientation is set before the appearance is announced, so observers of the
  // notification already find the new value.
  if (VeltoAppController* app = GetAppController()) app->UpdateAppOrientation(m_Orientation);
  VeltoViewControllerBase::ViewWillAppear(animated);
}

// The sender is the application's root view controller, not necessarily the controller whose event
// caused the post.
void SendViewControllerNotification(const char* name) {
  NotificationCenter::Default().Post(name, GetRootViewController());
}

// The mask is read once, so methods a listener starts to answer later are not observed. Mask 5
// registers entries 0 and 2. The observers hold a plain pointer: the listener must outlive them or
// be unregistered first.
void RegisterViewControllerListener(VeltoViewControllerListener* listener) {
  const uint32_t answered = listener->AnsweredMethods();
  for (int32_t i = 0; i < 7; ++i) {
    if (!(answered & (1u << i))) continue;
    NotificationCenter::Default().AddObserver(listener, kListenerNames[i], [listener, i](const Notification& n) {
      listener->OnViewControllerNotification(i, n);
    });
  }
}

// Goes through all seven names without asking for the mask again, so it doesn't depend on the
// listener still giving the same answer. Life-cycle observers are left in place.
void UnregisterViewControllerListener(VeltoViewControllerListener* listener) {
  for (const char* name : kListenerNames) NotificationCenter::Default().RemoveObserver(listener, name);
}

// Works like the view controller registration, over the six life-cycle names; here too the mask is
// read once and the listener is held by a plain pointer.
void RegisterLifeCycleListener(LifeCycleListener* listener) {
  const uint32_t answered = listener->AnsweredLifeCycleMethods();
  for (int32_t i = 0; i < 6; ++i) {
    if (!(answered & (1u << i))) continue;
    NotificationCenter::Default().AddObserver(listener, kLifeCycleNames[i], [listener, i](const Notification& n) {
      listener->OnLifeCycleNotification(i, n);
    });
  }
}

// --- Render plug-in delegates --------------------------------------------------------------------

void RenderPluginDelegate::MainDisplayInited(VeltoDisplaySurfaceBase* surface) {
  // Stored before registering, so the surface is already known when the first life-cycle
  // notification arrives.
  mainDisplaySurface = surface;
  RegisterLifeCycleListener(this);
}

void RenderPluginArrayDelegate::MainDisplayInited(VeltoDisplaySurfaceBase* surface) {
  RenderPluginDelegate::MainDisplayInited(surface);
  for (RenderPluginDelegate* d : delegateArray) d->MainDisplayInited(surface);
}

// The delegates share one parameter block in array order, so a later one sees the changes of those
// before it. Their answers are dropped, and the result is true even for an empty array.
bool RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {
  for (RenderPluginDelegate* d : delegateArray) d->OnBeforeMainDisplaySurfaceRecreate(params);
  return true;
}

bool RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate() {
  for (RenderPluginDelegate* d : delegateArray) d->OnAfterMainDisplaySurfaceRecreate();
  return true;
}

// Like the two surface messages, answers true whatever the delegates return.
bool RenderPluginArrayDelegate::OnFrameResolved() {
  for (RenderPluginDelegate* d : delegateArray) d->OnFrameResolved();
  return true;
}

// The method number is the index into kLifeCycleNames, and each delegate's mask is asked at the
// time of the call. Method 3, entering the background, goes to delegates whose mask contains 8.
void RenderPluginArrayDelegate::OnLifeCycleNotification(int32_t method, const Notification& notification) {
  if (method == 0) return;  // did finish launching is not forwarded
  for (RenderPluginDelegate* d : delegateArray)
    if (d->AnsweredLifeCycleMethods() & (1u << method)) d->OnLifeCycleNotification(method, notification);
}
