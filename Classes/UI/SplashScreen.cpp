/*
 * Covers the window with a launch picture until the game view takes over. ShowSplashScreen makes
 * the controller, whose Create reads the allowed orientations from the bundle, builds the view and
 * picks a picture for the current orientation. Later turns arrive through the rotation handlers
 * that the controller's constructor installs. View, controller and handlers share one LaunchState,
 * so its flags must be filled by Create before a picture name is worked out, and the view may
 * already be gone when a handler runs.
 */
#include "Classes/UI/SplashScreen.h"

#include <cmath>

#include "Classes/EngineRenderSurface.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/VeltoAppController.h"

namespace {
// Owns the splash objects and the indicator; the window and parent views are handed plain pointers
// to them. The flags are rewritten by each Create and read by the name choice and the rotation
// handlers.
struct LaunchState {
  std::unique_ptr<SplashScreen> view;
  std::unique_ptr<SplashScreenController> controller;
  std::unique_ptr<View> indicator;
  bool portrait = false, upsideDown = false, landscapeRight = false, landscapeLeft = false;
  bool followsRotation = false;
  bool usesLaunchScreenFile = false;
  bool landscapeOnly = false;
};
LaunchState& State() {
  static LaunchState& state = *new LaunchState;  // outlives every static destructor
  return state;
}

// Tests both sides so that the answer is the same however the bounds are turned: 320x568 and
// 568x320 both have the side 568.
bool HasSide(Size bounds, double side) { return bounds.width == side || bounds.height == side; }

// The cap is applied first, so scale 3 gives "@3x" under a cap of 3 but "@2x" under a cap of 2.
// Scales of 1 or less give no suffix.
std::string ScaleSuffix(double scale, double cap) {
  const double s = std::min(scale, cap);
  if (s <= 1) return "";
  return s <= 2 ? "@2x" : "@3x";
}

// Uses the side of the given orientation when the application allows it, otherwise the side it
// does allow, portrait first. Orientation 3 with only portrait allowed gives "-Portrait";
// orientation 0 with only landscape allowed gives "-Landscape".
std::string OrientationSuffix(int32_t o) {
  const LaunchState& st = State();
  if (!st.followsRotation) return "";
  const bool portraitAllowed = st.portrait || st.upsideDown;
  const bool landscapeAllowed = st.landscapeLeft || st.landscapeRight;
  if ((o == 1 || o == 2) && portraitAllowed) return "-Portrait";
  if ((o == 3 || o == 4) && landscapeAllowed) return "-Landscape";
  return portraitAllowed ? "-Portrait" : "-Landscape";
}

// Declared here because the controller's constructor calls it ahead of its definition at the end.
void LaunchScreenRotationHandlers();
}  // namespace

std::string LaunchImageAssetName(bool tablet, Size bounds) {
  if (tablet) return "LaunchImage~iPad";
  if (HasSide(bounds, 568)) return "LaunchImage~568h";
  if (HasSide(bounds, 667)) return "LaunchImage~667h";
  if (HasSide(bounds, 736)) return "LaunchImage~736h";
  return "LaunchImage";
}

// A 375x667 phone at scale 2 without an orientation suffix gives "LaunchImage-800-667h@2x". A
// tablet at scale 2 on iOS 7 or later with "-Portrait" gives "LaunchImage-700-Portrait@2x~ipad";
// it returns before the size tests, so its point size plays no part.
std::string LaunchImageFileName(const LaunchImageQuery& q) {
  std::string system = q.iosAtLeast7 ? "-700" : "";
  if (q.tablet) return "LaunchImage" + system + q.orientationSuffix + ScaleSuffix(q.scale, 2) + "~ipad";
  std::string size, scale = ScaleSuffix(q.scale, 3);
  if (HasSide(q.mainScreenBounds, 568)) {
    size = "-568h";
  } else if (HasSide(q.mainScreenBounds, 667)) {
    size = "-667h";
    system = "-800";
    // A 667-point screen at scale 3 asks for the "@2x" file; only this size lowers the suffix.
    if (q.scale > 2) scale = "@2x";
  } else if (HasSide(q.mainScreenBounds, 736)) {
    size = "-736h";
    system = "-800";
  }
  return "LaunchImage" + system + q.orientationSuffix + size + scale;
}

// Null before Create has built the view and again after HideSplashScreen.
SplashScreen* SplashScreen::Instance() { return State().view.get(); }

// Chooses the content in order of preference: launch screen file, asset-catalog image, then single
// image file. The content views are made once and kept, so a later call for another orientation
// can change only the image name.
void SplashScreen::UpdateOrientation(int32_t o) {
  const LaunchState& st = State();
  const Bundle& bundle = Bundle::Main();
  const bool tablet = Device::Current().tablet;
  const char* nib = tablet ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
  if (st.usesLaunchScreenFile && bundle.HasResource(nib, "nib")) {
    if (!m_XibView) {
      m_XibView = std::make_unique<View>(GetBounds());
      AddSubview(m_XibView.get());
    }
    // Leaves before any image is looked up, so the image name stays empty while the launch screen
    // file is shown.
    return;
  }
  std::string name;
  const Size bounds = Screen::Main().GetBounds().GetSize();
  // The asset name has no orientation part, so when the asset exists every turn ends with the same
  // name; only the file name below depends on the orientation.
  if (iosAtLeast7_0 && bundle.HasResource(LaunchImageAssetName(tablet, bounds), "asset"))
    name = LaunchImageAssetName(tablet, bounds);
  if (name.empty()) {
    LaunchImageQuery query{tablet, iosAtLeast7_0, bounds, Screen::Main().GetScale(), OrientationSuffix(o)};
    name = LaunchImageFileName(query);
    if (!bundle.HasResource(name, "png")) name.clear();  // the view stays without an image
  }
  m_ImageName = name;
  if (!m_ImageView) {
    m_ImageView = std::make_unique<View>(GetBounds());
    AddSubview(m_ImageView.get());
  }
}

// The launch screen view comes first if present. Before the first UpdateOrientation neither view
// exists and nothing is laid out.
void SplashScreen::LayoutSubviews() {
  View* content = m_XibView ? m_XibView.get() : m_ImageView.get();
  if (content) content->SetFrame(GetBounds());
}

SplashScreenController::SplashScreenController() { LaunchScreenRotationHandlers(); }

SplashScreenController* SplashScreenController::Instance() { return State().controller.get(); }

// Bit n stands for orientation n, the form UIKit's masks use: portrait and landscape right
// together give 2 | 8 = 10.
uint32_t SplashScreenController::SupportedInterfaceOrientations() const {
  const LaunchState& st = State();
  return (st.portrait ? 2u : 0u) | (st.upsideDown ? 4u : 0u) | (st.landscapeRight ? 8u : 0u) |
         (st.landscapeLeft ? 16u : 0u);
}

void SplashScreenController::Create(Window* window) {
  LaunchState& st = State();
  // Cleared first because the state outlives the controller and the loop below only ever sets
  // flags.
  st.portrait = st.upsideDown = st.landscapeRight = st.landscapeLeft = false;
  if (const PlatformValue* list = Bundle::Main().info.Find("UISupportedInterfaceOrientations")) {
    for (const PlatformValue& item : list->GetItems()) {
      const std::string& o = item.GetString();
      st.portrait |= o == "UIInterfaceOrientationPortrait";
      st.upsideDown |= o == "UIInterfaceOrientationPortraitUpsideDown";
      st.landscapeRight |= o == "UIInterfaceOrientationLandscapeRight";
      st.landscapeLeft |= o == "UIInterfaceOrientationLandscapeLeft";
    }
  }
  const bool tablet = Device::Current().tablet;
  // Tablets and phones with a 736-point side turn their picture with the device; other phones keep
  // one fixed orientation.
  st.followsRotation = tablet || HasSide(Screen::Main().GetBounds().GetSize(), 736);
  const std::string storyboard = EngineGetLaunchStoryboardName();
  st.usesLaunchScreenFile = iosAtLeast8_0 && storyboard == (tablet ? "LaunchScreen-iPad" : "LaunchScreen-iPhone");
  st.landscapeOnly = st.usesLaunchScreenFile && !st.portrait && !st.upsideDown;
  st.view = std::make_unique<SplashScreen>(Screen::Main().GetBounds());
  st.view->SetContentScaleFactor(Screen::Main().GetScale());
  if (st.followsRotation) {
    st.view->autoresizingMask = 18;
    st.view->autoresizesSubviews = true;
  } else {
    // A picture that can't turn needs one direction: portrait wins over landscape, and with a
    // launch screen file landscape right wins over left. A phone listing portrait and both
    // landscapes ends with the mask 2. This must follow the followsRotation choice above.
    if (st.portrait || st.upsideDown) st.landscapeRight = st.landscapeLeft = false;
    if (st.landscapeRight && st.usesLaunchScreenFile) st.landscapeLeft = false;
  }
  SetView(st.view.get());
  wantsFullScreenLayout = true;
  // Without a window the view and controller are still built and given an orientation, but nothing
  // is attached.
  if (window) {
    window->AddSubview(st.view.get());
    window->SetRootViewController(this);
    window->BringSubviewToFront(st.view.get());
  }
  const int32_t orientation = ViewControllerOrientation(*this);
  st.view->UpdateOrientation(orientation);
  // A fixed picture is laid out as orientation 3 when only landscape is possible and as 1
  // otherwise, whatever the device's present orientation.
  ApplyOrientationToView(*this, *st.view, st.followsRotation ? orientation : st.landscapeOnly ? 3 : 1);
}

void ShowSplashScreen(Window* window) {
  // Stored before Create runs, so Instance() already answers while the window takes the controller
  // as its root.
  State().controller = std::make_unique<SplashScreenController>();
  State().controller->Create(window);
}

// The view and the root controller are detached before they are freed, so the window isn't left
// pointing at destroyed objects. The root is cleared only if it is still the splash controller;
// another one set meanwhile stays.
void HideSplashScreen() {
  LaunchState& st = State();
  if (st.view) st.view->RemoveFromSuperview();
  if (Window* window = GetAppController() ? GetAppController()->GetWindow() : nullptr)
    if (window->GetRootViewController() == st.controller.get()) window->SetRootViewController(nullptr);
  st.view.reset();
  st.controller.reset();
}

void ShowActivityIndicator(View* parent, int32_t style) {
  LaunchState& st = State();
  // A second call keeps the first indicator, and a negative style means that none is wanted.
  if (st.indicator || style < 0 || !parent) return;
  st.indicator = std::make_unique<View>(parent->GetBounds());
  st.indicator->SetContentScaleFactor(Screen::Main().GetScale());
  parent->AddSubview(st.indicator.get());
}

void HideActivityIndicator() { State().indicator.reset(); }
bool IsActivityIndicatorShown() { return State().indicator != nullptr; }

namespace {
// Installs the handlers under the splash controller's class name: one transition handler from iOS
// 8 on, a will/did pair before it. In both, a turning picture is chosen anew before the turn and a
// fixed one is put back into its own orientation.
void LaunchScreenRotationHandlers() {
  RotationMethods methods;
  if (iosAtLeast8_0) {
    methods.viewWillTransitionToSize = [](ViewController& self, Size size, TransitionCoordinator* coordinator) {
      LaunchState& st = State();
      const int32_t to = OrientationAfterTransform(ViewControllerOrientation(self),
                                                   coordinator ? coordinator->targetTransform : AffineTransform());
      // Chosen for the target orientation ahead of the animation.
      if (st.followsRotation && st.view) st.view->UpdateOrientation(to);
      if (coordinator) {
        ViewController* controller = &self;
        // The state is read again inside the block because HideSplashScreen may have dropped the
        // view before the block runs.
        coordinator->AnimateAlongside([controller] {
          LaunchState& s = State();
          if (!s.followsRotation && s.view) ApplyOrientationToView(*controller, *s.view, s.landscapeOnly ? 3 : 1);
        });
      }
      self.BaseViewWillTransitionToSize(size, coordinator);
    };
    SetKnownInstanceMethod("SplashScreenController", RotationSelector::kViewWillTransitionToSize, methods);
  } else {
    methods.willRotateToInterfaceOrientation = [](ViewController& self, int32_t to, double duration) {
      if (State().followsRotation && State().view) State().view->UpdateOrientation(ClampOrientation(to));
      self.BaseWillRotateToInterfaceOrientation(to, duration);
    };
    methods.didRotateFromInterfaceOrientation = [](ViewController& self, int32_t from) {
      LaunchState& s = State();
      // The counterpart of the animation block above: a fixed picture is set back once the turn is
      // over.
      if (!s.followsRotation && s.view) ApplyOrientationToView(self, *s.view, s.landscapeOnly ? 3 : 1);
      self.BaseDidRotateFromInterfaceOrientation(from);
    };
    SetKnownInstanceMethod("SplashScreenController", RotationSelector::kWillRotateToInterfaceOrientation, methods);
    SetKnownInstanceMethod("SplashScreenController", RotationSelector::kDidRotateFromInterfaceOrientation, methods);
  }
}
}  // namespace
