#pragma once
// The UIKit objects the platform layer builds: geometry, the device and its screens, the main
// bundle's information, layers, views, windows, view controllers with per-class rotation
// methods, view transitions, and the application with its delegate. Plain C++ objects; the
// platform layer owns what it makes. Main thread only.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/UIKit/PlatformValue.h"

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }
  friend bool operator!=(const Size& a, const Size& b) { return !(a == b); }
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  Size GetSize() const { return {width, height}; }
  bool Contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

/// A colour with components in 0..1 (clear is all zero).
struct UIColor {
  float r = 0, g = 0, b = 0, a = 0;
};

/// A 2D affine transform (x' = a x + c y + tx, y' = b x + d y + ty).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static AffineTransform Identity() { return {}; }
  static AffineTransform Rotation(double radians);
  /// This one followed by `then`.
  AffineTransform Concat(const AffineTransform& then) const;
  AffineTransform Inverted() const;
  bool IsAllZero() const { return a == 0 && b == 0 && c == 0 && d == 0 && tx == 0 && ty == 0; }
};

/// The device profile: system version (default "9.3"), tablet or phone, processors.
struct Device {
  std::string systemVersion = "9.3";
  bool tablet = false;
  int32_t processorCount = 2;
  bool generatingOrientationNotifications = false;
  static Device& Current();
  /// Numeric comparison of dotted versions: -1, 0 or 1 for the system version against `other`.
  int CompareSystemVersion(const std::string& other) const;
};

class Screen {
 public:
  Screen(Size boundsInPoints, double scale)
      : m_Bounds{0, 0, boundsInPoints.width, boundsInPoints.height}, m_Scale(scale) {}
  const Rect& GetBounds() const { return m_Bounds; }
  void SetBounds(Size points) { m_Bounds = Rect{0, 0, points.width, points.height}; }
  double GetScale() const { return m_Scale; }
  /// NaN until set: the scale stands in.
  double GetNativeScale() const { return m_NativeScale; }
  void SetScale(double scale) { m_Scale = scale; }
  /// The preferred (and current) mode's size in pixels.
  Size GetModeSize() const { return {m_Bounds.width * m_Scale, m_Bounds.height * m_Scale}; }
  int32_t GetOverscanCompensation() const { return m_Overscan; }
  void SetOverscanCompensation(int32_t value) { m_Overscan = value; }

  /// The main screen (640 x 480 points at scale 1 until the host sets it).
  static Screen& Main();
  /// Every connected screen, the main one first.
  static std::vector<Screen*> Screens();
  static void Connect(Screen* screen);
  static void Disconnect(Screen* screen);

 private:
  Rect m_Bounds;
  double m_Scale = 1;
  double m_NativeScale = std::nan("");
  int32_t m_Overscan = 0;
};

/// The main bundle: its folder, information dictionary and resources by name and type.
struct Bundle {
  std::string path;
  PlatformValue info = PlatformValue::Dictionary();
  std::set<std::string> resources;  // "name.type"
  static Bundle& Main();
  bool HasResource(const std::string& name, const std::string& type) const {
    return resources.count(name + "." + type) != 0;
  }
};

/// A view's backing layer. Its pixel size is the view's bounds times its scale; the platform
/// layer gives a GL layer storage of that size.
class Layer {
 public:
  enum Kind : int32_t { kPlain, kEAGL, kMetal };
  explicit Layer(Kind kind) : m_Kind(kind) {}
  Kind GetKind() const { return m_Kind; }
  Size GetBoundsSize() const { return m_Bounds; }
  void SetBoundsSize(Size size) { m_Bounds = size; }
  double GetContentsScale() const { return m_Scale; }
  void SetContentsScale(double scale) { m_Scale = scale; }
  bool opaque = false;
  PlatformValue drawableProperties = PlatformValue::Dictionary();

 private:
  Kind m_Kind;
  Size m_Bounds;
  double m_Scale = 1;
};

class ViewController;
class Window;

class View {
 public:
  explicit View(Rect frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  /// The layer kind views of this class get (the class operation layerClass).
  virtual Layer::Kind LayerKind() const { return Layer::kPlain; }
  Layer& GetLayer();

  const Rect& GetBounds() const { return m_Bounds; }
  /// Resizes the bounds (and the layer), then lays the view out.
  void SetBounds(Rect bounds);
  const Rect& GetFrame() const { return m_Frame; }
  void SetFrame(Rect frame);
  double GetContentScaleFactor() const { return m_Scale; }
  void SetContentScaleFactor(double scale);
  const AffineTransform& GetTransform() const { return m_Transform; }
  void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
  uint32_t autoresizingMask = 0;
  bool autoresizesSubviews = true;
  bool multipleTouchEnabled = false;
  bool exclusiveTouch = false;
  bool isAccessibilityElement = false;
  uint64_t accessibilityTraits = 0;
  bool hidden = false;
  UIColor backgroundColor;

  /// A view that takes the touches starting over it: the host hit-tests the root view's
  /// subviews, front first, before the game view gets a touch. Phases as the touch code numbers
  /// them (0 began, 1 moved, 3 ended, 4 cancelled).
  virtual bool TakesTouches() const { return false; }
  virtual void OnTouch(int32_t /*phase*/) {}

  void AddSubview(View* view);
  void RemoveFromSuperview();
  void BringSubviewToFront(View* view);
  View* GetSuperview() const { return m_Superview; }
  const std::vector<View*>& GetSubviews() const { return m_Subviews; }
  Window* GetWindow() const;

  virtual void LayoutSubviews() {}
  /// Answers whether the view has the onVeltoUpdateViewLayout operation; runs it when it has.
  virtual bool OnVeltoUpdateViewLayout() { return false; }
  /// A copy of the view's current contents (a plain view of the same frame).
  std::unique_ptr<View> SnapshotView(bool afterScreenUpdates);

  static void SetAnimationsEnabled(bool enabled);
  static bool AreAnimationsEnabled();

 private:
  Rect m_Frame;
  Rect m_Bounds;
  double m_Scale = 1;
  AffineTransform m_Transform;
  View* m_Superview = nullptr;
  std::vector<View*> m_Subviews;
  std::unique_ptr<Layer> m_Layer;
};

class Window : public View {
 public:
  explicit Window(Rect frame) : View(frame) {}
  ~Window() override;
  void SetRootViewController(ViewController* controller);
  ViewController* GetRootViewController() const { return m_Root; }
  void MakeKeyAndVisible();
  bool IsKeyAndVisible() const { return m_KeyAndVisible; }
  /// The window made key last (null once it is gone): where system views are presented.
  static Window* GetKeyWindow();
  Screen* screen = nullptr;

 private:
  ViewController* m_Root = nullptr;
  bool m_KeyAndVisible = false;
};

/// What a size transition hands to the handlers: the target transform and the completions to
/// run once the transition is done.
struct TransitionCoordinator {
  AffineTransform targetTransform;
  std::vector<std::function<void()>> completions;
  void AnimateAlongside(std::function<void()> completion) { completions.push_back(std::move(completion)); }
  /// Ends the transition: runs the completions in order.
  void Complete();
};

class ViewController;
/// Implementations of the rotation methods, installed per view-controller class.
struct RotationMethods {
  std::function<void(ViewController&, Size, TransitionCoordinator*)> viewWillTransitionToSize;
  std::function<void(ViewController&, int32_t to, double duration)> willRotateToInterfaceOrientation;
  std::function<void(ViewController&, int32_t from)> didRotateFromInterfaceOrientation;
};
enum class RotationSelector {
  kViewWillTransitionToSize,
  kWillRotateToInterfaceOrientation,
  kDidRotateFromInterfaceOrientation
};

class ViewController {
 public:
  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  /// The class whose installed rotation methods apply to this controller.
  virtual const char* GetRotationClass() const { return "UIViewController"; }

  View* GetView() const { return m_View; }
  /// Not owned; null detaches the view.
  void SetView(View* view) { m_View = view; }
  virtual bool ShouldAutorotate() const { return true; }
  /// Mask of 1 << orientation.
  virtual uint32_t SupportedInterfaceOrientations() const { return 30; }
  int32_t GetInterfaceOrientation() const { return m_InterfaceOrientation; }
  void SetInterfaceOrientation(int32_t orientation) { m_InterfaceOrientation = orientation; }
  virtual bool PrefersStatusBarHidden() const { return false; }
  virtual int32_t PreferredStatusBarStyle() const { return 0; }
  ViewController* GetPresentedViewController() const { return m_Presented; }
  void SetPresentedViewController(ViewController* controller) { m_Presented = controller; }
  bool wantsFullScreenLayout = false;

  virtual void ViewDidLayoutSubviews() {}
  virtual void ViewWillAppear(bool) {}
  virtual void ViewDidAppear(bool) {}
  virtual void ViewWillDisappear(bool) {}
  virtual void ViewDidDisappear(bool) {}

  /// The rotation entry points UIKit calls: the installed method of the class, else the base.
  void ViewWillTransitionToSize(Size size, TransitionCoordinator* coordinator);
  void WillRotateToInterfaceOrientation(int32_t to, double duration);
  void DidRotateFromInterfaceOrientation(int32_t from);
  /// UIViewController's own behaviour of the three (counted, otherwise empty).
  void BaseViewWillTransitionToSize(Size, TransitionCoordinator*) { ++baseRotationCalls; }
  void BaseWillRotateToInterfaceOrientation(int32_t, double) { ++baseRotationCalls; }
  void BaseDidRotateFromInterfaceOrientation(int32_t) { ++baseRotationCalls; }
  int32_t baseRotationCalls = 0;

  /// Lets UIKit rotate the root controller to the device's orientation.
  static void AttemptRotationToDeviceOrientation();
  static int32_t GetAttemptRotationCount();

 private:
  View* m_View = nullptr;
  ViewController* m_Presented = nullptr;
  int32_t m_InterfaceOrientation = 1;
};

/// Replaces (or adds) the class's implementation of a rotation method. The class must be a
/// view-controller class, which always has the three methods.
void SetKnownInstanceMethod(const char* className, RotationSelector selector, const RotationMethods& implementation);
const RotationMethods* FindInstanceMethods(const char* className);
/// Forgets every installed method (a new application run).
void ResetInstanceMethods();

/// Core Animation transactions, counted.
struct AnimationTransaction {
  static void Begin();
  static void Commit();
  static int32_t GetCommitCount();
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool WillFinishLaunching(const PlatformValue& /*options*/) { return true; }
  virtual bool DidFinishLaunching(const PlatformValue& options) = 0;
  virtual void DidBecomeActive() {}
  virtual void WillResignActive() {}
  virtual void DidEnterBackground() {}
  virtual void WillEnterForeground() {}
  virtual void WillTerminate() {}
  virtual void DidReceiveMemoryWarning() {}
  virtual bool OpenURL(const std::string& /*url*/, const std::string* /*source*/, const PlatformValue* /*annotation*/) {
    return false;
  }
  virtual uint32_t SupportedInterfaceOrientationsForWindow() { return 30; }
  virtual void DidReceiveRemoteNotification(const PlatformValue& /*payload*/) {}
  virtual void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& /*deviceToken*/) {}
  virtual void DidFailToRegisterForRemoteNotifications(const std::string& /*localizedDescription*/) {}
};

/// The application: its delegate, status-bar orientation and idle timer, and the system's
/// life-cycle events, each told to the delegate and then posted as the system notification
/// ("UIApplicationDidBecomeActiveNotification" and the like).
class Application {
 public:
  static Application& Shared();
  ApplicationDelegate* GetDelegate() const { return m_Delegate; }
  /// Launches with the delegate: willFinish, didFinish and their notification.
  void Launch(ApplicationDelegate* delegate, const PlatformValue& options = PlatformValue());
  void BecomeActive();
  void ResignActive();
  void EnterBackground();
  void EnterForeground();
  void Terminate();
  void ReceiveMemoryWarning();
  bool OpenURL(const std::string& url, const std::string* source, const PlatformValue* annotation);
  /// Remote notifications: a payload, a registration's device token or its failure.
  void ReceiveRemoteNotification(const PlatformValue& payload);
  void RegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken);
  void FailToRegisterForRemoteNotifications(const std::string& localizedDescription);
  /// Forgets the delegate (after termination).
  void Reset();

  int32_t statusBarOrientation = 1;
  /// The status bar's frame in points: zero, as this machine draws no status bar.
  Rect statusBarFrame;
  bool idleTimerDisabled = false;

 private:
  ApplicationDelegate* m_Delegate = nullptr;
};

/// The system notification names of the life cycle.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;
