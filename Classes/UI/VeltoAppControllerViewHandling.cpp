// The application controller's view handling: the window's content at launch (root view
// controller, launch screen, activity indicator), the game view once the engine has started,
// and the root view controller kept in step with the orientation the engine asks for.
#include "Classes/EngineBridge.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/VeltoViewControllerBase.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

namespace {
constexpr const char* kSource = "Classes/UI/VeltoAppController+ViewHandling";
// Values above 4 become portrait, so 5 gives 1. Zero passes through, and callers take it to mean
// that no orientation was requested.
int32_t Clamp(int32_t orientation) { return orientation > 4 ? 1 : orientation; }
}  // namespace

/// Waits until the device has finished its queued work (before the root controller changes).
void EngineBeforeOrientationChange() {
  // Without a device there is nothing to wait for.
  if (GfxDevice* device = GetMainGfxDevice()) device->WaitForGpuIdle();
}

// CreateFromMainScreen returns a plain new object; ownership is taken here.
std::unique_ptr<VeltoView> VeltoAppController::CreateVeltoView() {
  return std::unique_ptr<VeltoView>(VeltoView::CreateFromMainScreen());
}

ViewController* VeltoAppController::CreateAutorotatingVeltoViewController() { return new VeltoDefaultViewController(); }

// Makes a new controller on each call, which the caller must own;
// CreateRootViewControllerForOrientation keeps it in its cache. Anything outside 1 to 4 asserts
// and yields null.
ViewController* VeltoAppController::CreateVeltoViewControllerForOrientation(int32_t orientation) {
  switch (orientation) {
    case 1: return new VeltoPortraitOnlyViewController();
    case 2: return new VeltoPortraitUpsideDownOnlyViewController();
    case 3: return new VeltoLandscapeRightOnlyViewController();
    case 4: return new VeltoLandscapeLeftOnlyViewController();
    default: PlatformAssertionFailure(kSource, __LINE__, "bad UIInterfaceOrientation provided"); return nullptr;
  }
}

// Each orientation's controller is made once and kept in the slot of its number, so repeated calls
// return the same pointer. The array owns it; callers must not delete it.
ViewController* VeltoAppController::CreateRootViewControllerForOrientation(int32_t orientation) {
  VELTO_PLATFORM_ASSERT(orientation != 0, kSource, "Bad UIInterfaceOrientation provided");
  if (orientation < 1 || orientation > 4) return nullptr;
  if (!m_ViewControllerForOrientation[orientation])
    m_ViewControllerForOrientation[orientation].reset(CreateVeltoViewControllerForOrientation(orientation));
  return m_ViewControllerForOrientation[orientation].get();
}

// Slot 0 of the cache belongs to the autorotating controller, slots 1 to 4 to the fixed ones. With
// autorotation off, a request of 0 falls back to portrait.
ViewController* VeltoAppController::CreateRootViewController() {
  ViewController* controller = nullptr;
  if (EngineIsAutorotating()) {
    if (!m_ViewControllerForOrientation[0])
      m_ViewControllerForOrientation[0].reset(CreateAutorotatingVeltoViewController());
    controller = m_ViewControllerForOrientation[0].get();
  } else {
    const int32_t requested = Clamp(EngineGetRequestedOrientation());
    controller = CreateRootViewControllerForOrientation(requested != 0 ? requested : 1);
  }
  // Only the first controller supplies the application's orientation; once it is nonzero, later
  // changes come through the rotation path.
  if (m_CurOrientation == 0 && controller) UpdateAppOrientation(Clamp(controller->GetInterfaceOrientation()));
  return controller;
}

// Null means either an index outside 0 to 4 or a controller not yet created.
ViewController* VeltoAppController::GetCachedViewController(int32_t index) const {
  return index >= 0 && index <= 4 ? m_ViewControllerForOrientation[index].get() : nullptr;
}

// Follows the chain of presented controllers from the window's root to its end; null without a
// window or a root.
ViewController* VeltoAppController::TopMostController() const {
  ViewController* top = m_Window ? m_Window->GetRootViewController() : nullptr;
  while (top && top->GetPresentedViewController()) top = top->GetPresentedViewController();
  return top;
}

void VeltoAppController::WillStartWithViewController(ViewController* controller) {
  m_VeltoView->SetContentScaleFactor(GetScreenScale(Screen::Main()));
  m_VeltoView->autoresizingMask = 18;
  // A second pointer to the same view; m_VeltoView remains the owner.
  m_RootView = m_VeltoView.get();
  controller->SetView(m_RootView);
  controller->wantsFullScreenLayout = true;
}

// The old controller gives up the view before the new one gets it. If both are the same controller
// it still ends up with the view; in the reverse order it would be left with none.
void VeltoAppController::WillTransitionToViewController(ViewController* to, ViewController* from) {
  if (from) from->SetView(nullptr);
  if (to) to->SetView(m_RootView);
}

void VeltoAppController::TransitionToViewController(ViewController* controller) {
  // Must come before the assignment below, since m_RootController still names the controller that
  // gives up the view.
  WillTransitionToViewController(controller, m_RootController);
  m_RootController = controller;
  m_Window->SetRootViewController(controller);
  // Layout notices a changed size and marks the surface for rebuilding, which the DidRotate at the
  // end of an orientation change then carries out.
  if (m_RootView) m_RootView->LayoutSubviews();
}

// Sets the orientation outright: the 0 passed as the old one makes the view adopt the new value
// instead of turning relative to it. Before the view exists the value is only stored.
void VeltoAppController::UpdateAppOrientation(int32_t orientation) {
  m_CurOrientation = orientation;
  if (!m_VeltoView) return;
  m_VeltoView->WillRotateToOrientation(orientation, 0);
  m_VeltoView->DidRotate();
}

void VeltoAppController::InterfaceWillChangeOrientationTo(int32_t orientation) {
  // Read before it is overwritten, because the view turns its content by the difference between
  // old and new.
  const int32_t old = int32_t(m_CurOrientation);
  m_CurOrientation = orientation;
  // A shown on-screen keyboard is hidden while the interface turns.
  KeyboardDelegate::StartReorientation();
  m_VeltoView->WillRotateToOrientation(orientation, old);
}

void VeltoAppController::InterfaceDidChangeOrientationFrom(int32_t) {
  // The surface is rebuilt for the new size before the keyboard's reorientation is finished.
  m_VeltoView->DidRotate();
  KeyboardDelegate::FinishReorientation();
}

// Null before iOS 8 or while there is no root view.
std::unique_ptr<View> VeltoAppController::CreateSnapshotView() {
  if (!iosAtLeast8_0 || !m_RootView) return nullptr;
  return m_RootView->SnapshotView(true);
}

// Needs the window and the rendering view to exist. The root controller receives its view first,
// then the splash screen is laid over the visible window and becomes its root until ShowGameUI.
void VeltoAppController::CreateUI() {
  VELTO_PLATFORM_ASSERT(m_VeltoView != nullptr, kSource, "_veltoView should be inited at this point");
  VELTO_PLATFORM_ASSERT(m_Window != nullptr, kSource, "_window should be inited at this point");
  m_RootController = CreateRootViewController();
  WillStartWithViewController(m_RootController);
  VELTO_PLATFORM_ASSERT(m_RootView != nullptr, kSource, "_rootView  should be inited at this point");
  VELTO_PLATFORM_ASSERT(m_RootController != nullptr, kSource, "_rootController should be inited at this point");
  m_Window->MakeKeyAndVisible();
  // Stays off through launch; ShowGameUI turns animations on again.
  View::SetAnimationsEnabled(false);
  ShowSplashScreen(m_Window.get());
  const PlatformValue* style = Bundle::Main().info.Find("Velto_LoadingActivityIndicatorStyle");
  // A missing key gives -1, which ShowActivityIndicator takes as no indicator.
  ShowActivityIndicator(SplashScreen::Instance(), style ? int32_t(style->GetInteger()) : -1);
}

void VeltoAppController::ShowGameUI() {
  // The indicator sits inside the splash view, so it goes before its parent does.
  HideActivityIndicator();
  HideSplashScreen();
  m_VeltoView->RecreateGLESSurface();
  m_Window->AddSubview(m_RootView);
  // HideSplashScreen has cleared the window's root if the splash controller held it, so the game's
  // controller is put back here.
  m_Window->SetRootViewController(m_RootController);
  m_Window->BringSubviewToFront(m_RootView);
  appReady = true;
  // The first frame is drawn without being presented; the Repaint that follows comes after
  // presenting is allowed again.
  skipPresent = true;
  if (!EngineIsPaused()) RunFrame();
  skipPresent = false;
  Repaint();
  View::SetAnimationsEnabled(true);
}

void VeltoAppController::OrientInterface(int32_t orientation) {
  // An unchanged orientation is skipped only when a fixed controller is already the root. With
  // orientation 3 current and the autorotating controller as root, a request for 3 continues, so
  // that the fixed controller replaces it.
  if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get()) return;
  if (appReady) EngineBeforeOrientationChange();
  AnimationTransaction::Begin();
  const int32_t old = int32_t(m_CurOrientation);
  // The order matters: the new orientation is recorded, the controllers are swapped and the view
  // laid out, and only then is a surface of changed size rebuilt.
  InterfaceWillChangeOrientationTo(orientation);
  TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
  InterfaceDidChangeOrientationFrom(old);
  Application::Shared().statusBarOrientation = orientation;
  AnimationTransaction::Commit();
}

void VeltoAppController::OrientVelto(int32_t orientation) { OrientInterface(orientation); }

void VeltoAppController::CheckOrientationRequest() {
  if (EngineIsAutorotating()) {
    // The second test is needed because a missing root would equal a slot 0 that hasn't been
    // filled yet.
    if (m_RootController == m_ViewControllerForOrientation[0].get() && m_RootController) return;
    TransitionToViewController(CreateRootViewController());
    ViewController::AttemptRotationToDeviceOrientation();
    return;
  }
  const int32_t requested = Clamp(EngineGetRequestedOrientation());
  // Zero means no request and leaves the interface as it is.
  if (requested >= 1) OrientVelto(requested);
}
