/*
 * Implements transforms, screens, views, windows, rotation dispatch and the application life cycle
 * as in-process state. Views form a tree of non-owning pointers, and their layers are created on
 * first use and then follow bounds and scale. Rotation calls on a view controller look up its
 * class in a method table and fall back to the base method. Application hands host events to its
 * delegate and, for life-cycle changes, then posts the matching notification.
 */
#include "Platform/UIKit/UIKit.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "Platform/UIKit/NotificationCenter.h"

const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

// --- Geometry ------------------------------------------------------------------------------------

AffineTransform AffineTransform::Rotation(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  // Points are treated as row vectors, x' = a*x + c*y + tx. A quarter turn gives about a = 0, b =
  // 1, c = -1, d = 0, which sends (1, 0) to (0, 1).
  return AffineTransform{c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::Concat(const AffineTransform& t) const {
  // Applies this transform first and t second: a move by (10, 0) followed by a scale of 2 gives tx
  // = 20, while the reverse order gives tx = 10.
  return AffineTransform{a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
                         c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::Inverted() const {
  const double det = a * d - b * c;
  // A determinant of 0 means there is no inverse; the transform comes back unchanged instead of
  // being divided by zero.
  if (det == 0) return *this;
  // For a scale of 2 with tx = 10, det is 4, so a becomes 0.5 and tx becomes -5.
  return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// --- Device, screens, bundle ---------------------------------------------------------------------

Device& Device::Current() {
  static Device device;
  return device;
}

int Device::CompareSystemVersion(const std::string& other) const {
  // Component by component; a missing component counts as 0 ("9" equals "9.0").
  const char* a = systemVersion.c_str();
  const char* b = other.c_str();
  // Components are compared as numbers, so "10.0" ranks above "9.3", which a text comparison would
  // reverse. The loop runs until both strings are used up.
  while (*a || *b) {
    char* endA = nullptr;
    char* endB = nullptr;
    const long x = *a ? std::strtol(a, &endA, 10) : 0;
    const long y = *b ? std::strtol(b, &endB, 10) : 0;
    if (x != y) return x < y ? -1 : 1;
    // Steps over the dot to the next component. Where strtol reads no digits and no dot follows,
    // the rest of the string is skipped, as the loop would otherwise stay on the same character
    // for ever.
    a = *a ? (*endA == '.' ? endA + 1 : (endA == a ? a + std::char_traits<char>::length(a) : endA)) : a;
    b = *b ? (*endB == '.' ? endB + 1 : (endB == b ? b + std::char_traits<char>::length(b) : endB)) : b;
  }
  return 0;
}

namespace {
// Holds just the screens besides the main one, which Screens() puts in front.
std::vector<Screen*>& ExtraScreens() {
  static std::vector<Screen*>& screens = *new std::vector<Screen*>;
  return screens;
}
}  // namespace

Screen& Screen::Main() {
  static Screen screen(Size{640, 480}, 1.0);
  return screen;
}

std::vector<Screen*> Screen::Screens() {
  std::vector<Screen*> all{&Main()};
  all.insert(all.end(), ExtraScreens().begin(), ExtraScreens().end());
  return all;
}

void Screen::Connect(Screen* screen) {
  // Screens() already lists the main screen, so adding it here would list it twice.
  if (!screen || screen == &Main()) return;
  // The list changes before the notification goes out, here and in Disconnect, so an observer that
  // calls Screens() sees the new state.
  ExtraScreens().push_back(screen);
  NotificationCenter::Default().Post(kScreenDidConnectNotification, screen);
}

void Screen::Disconnect(Screen* screen) {
  auto& screens = ExtraScreens();
  auto it = std::find(screens.begin(), screens.end(), screen);
  // A screen that is not in the list, the main one included, posts nothing.
  if (it == screens.end()) return;
  screens.erase(it);
  NotificationCenter::Default().Post(kScreenDidDisconnectNotification, screen);
}

Bundle& Bundle::Main() {
  static Bundle& bundle = *new Bundle;  // outlives every static destructor
  return bundle;
}

// --- Views ---------------------------------------------------------------------------------------

namespace {
bool s_AnimationsEnabled = true;
int32_t s_TransactionCommits = 0;
int32_t s_RotationAttempts = 0;
}  // namespace

View::View(Rect frame) : m_Frame(frame), m_Bounds{0, 0, frame.width, frame.height} {}

View::~View() {
  RemoveFromSuperview();
  // The tree does not own its views: children are detached, not deleted, and only lose the pointer
  // that would dangle.
  for (View* child : m_Subviews) child->m_Superview = nullptr;
}

Layer& View::GetLayer() {
  // A new layer takes the current size and scale. Until it exists, SetBounds and
  // SetContentScaleFactor only store their values, which are picked up here.
  if (!m_Layer) {
    m_Layer = std::make_unique<Layer>(LayerKind());
    m_Layer->SetBoundsSize(m_Bounds.GetSize());
    m_Layer->SetContentsScale(m_Scale);
  }
  return *m_Layer;
}

void View::SetBounds(Rect bounds) {
  m_Bounds = bounds;
  // The frame takes the size but keeps its origin, as the bounds origin is in the view's own
  // coordinates.
  m_Frame.width = bounds.width;
  m_Frame.height = bounds.height;
  if (m_Layer) m_Layer->SetBoundsSize(bounds.GetSize());
  LayoutSubviews();
}

void View::SetFrame(Rect frame) {
  m_Frame = frame;
  // Going through SetBounds keeps the bounds origin and resizes the layer; subviews are laid out
  // even when the size is unchanged.
  SetBounds(Rect{m_Bounds.x, m_Bounds.y, frame.width, frame.height});
}

void View::SetContentScaleFactor(double scale) {
  m_Scale = scale;
  if (m_Layer) m_Layer->SetContentsScale(scale);
}

void View::AddSubview(View* view) {
  if (!view || view == this) return;
  // Detaching first keeps a view under one parent at most. Adding it again to the same parent
  // moves it to the end of the list, which is the front.
  view->RemoveFromSuperview();
  view->m_Superview = this;
  m_Subviews.push_back(view);
}

void View::RemoveFromSuperview() {
  if (!m_Superview) return;
  auto& siblings = m_Superview->m_Subviews;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  m_Superview = nullptr;
}

void View::BringSubviewToFront(View* view) {
  auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
  if (it == m_Subviews.end()) return;
  m_Subviews.erase(it);
  m_Subviews.push_back(view);
}

Window* View::GetWindow() const {
  // Climbs to the topmost ancestor and answers null when that is not a Window, as for a detached
  // tree.
  const View* view = this;
  while (view->m_Superview) view = view->m_Superview;
  return const_cast<Window*>(dynamic_cast<const Window*>(view));
}

// The snapshot is a plain view with the same frame; no contents or subviews are copied, and the
// caller owns it.
std::unique_ptr<View> View::SnapshotView(bool) { return std::make_unique<View>(m_Frame); }

void View::SetAnimationsEnabled(bool enabled) { s_AnimationsEnabled = enabled; }
bool View::AreAnimationsEnabled() { return s_AnimationsEnabled; }

namespace {
Window* s_KeyWindow = nullptr;
}  // namespace

Window::~Window() {
  // Without this, GetKeyWindow would go on returning a destroyed window.
  if (s_KeyWindow == this) s_KeyWindow = nullptr;
}

Window* Window::GetKeyWindow() { return s_KeyWindow; }

void Window::SetRootViewController(ViewController* controller) {
  m_Root = controller;
  // A view already in this window is left alone, since AddSubview would move it to the front.
  if (controller && controller->GetView() && controller->GetView()->GetSuperview() != this)
    AddSubview(controller->GetView());
}

void Window::MakeKeyAndVisible() {
  s_KeyWindow = this;
  m_KeyAndVisible = true;
  hidden = false;
}

// --- View controllers and rotation methods -------------------------------------------------------

namespace {
std::map<std::string, RotationMethods>& MethodTable() {
  static auto& table = *new std::map<std::string, RotationMethods>;
  return table;
}
}  // namespace

void TransitionCoordinator::Complete() {
  std::vector<std::function<void()>> due;
  // Swapped out so that each completion runs once, and one added during the loop waits for the
  // next Complete instead of changing the vector being walked.
  due.swap(completions);
  for (auto& completion : due) completion();
}

ViewController::~ViewController() = default;

void ViewController::ViewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) {
  const RotationMethods* methods = FindInstanceMethods(GetRotationClass());
  // A class may have an entry with only some methods set, so both are checked. An implementation
  // that is found runs in place of the base method; the two other rotation calls work the same
  // way.
  if (methods && methods->viewWillTransitionToSize)
    methods->viewWillTransitionToSize(*this, size, coordinator);
  else
    BaseViewWillTransitionToSize(size, coordinator);
}

void ViewController::WillRotateToInterfaceOrientation(int32_t to, double duration) {
  const RotationMethods* methods = FindInstanceMethods(GetRotationClass());
  if (methods && methods->willRotateToInterfaceOrientation)
    methods->willRotateToInterfaceOrientation(*this, to, duration);
  else
    BaseWillRotateToInterfaceOrientation(to, duration);
}

void ViewController::DidRotateFromInterfaceOrientation(int32_t from) {
  const RotationMethods* methods = FindInstanceMethods(GetRotationClass());
  if (methods && methods->didRotateFromInterfaceOrientation)
    methods->didRotateFromInterfaceOrientation(*this, from);
  else
    BaseDidRotateFromInterfaceOrientation(from);
}

// Only counts the request; no rotation starts here.
void ViewController::AttemptRotationToDeviceOrientation() { ++s_RotationAttempts; }
int32_t ViewController::GetAttemptRotationCount() { return s_RotationAttempts; }

void SetKnownInstanceMethod(const char* className, RotationSelector selector, const RotationMethods& implementation) {
  // The class's entry is created on first use. Only the selected method is copied, so those set by
  // earlier calls stay.
  RotationMethods& methods = MethodTable()[className];
  switch (selector) {
    case RotationSelector::kViewWillTransitionToSize:
      methods.viewWillTransitionToSize = implementation.viewWillTransitionToSize;
      break;
    case RotationSelector::kWillRotateToInterfaceOrientation:
      methods.willRotateToInterfaceOrientation = implementation.willRotateToInterfaceOrientation;
      break;
    case RotationSelector::kDidRotateFromInterfaceOrientation:
      methods.didRotateFromInterfaceOrientation = implementation.didRotateFromInterfaceOrientation;
      break;
  }
}

const RotationMethods* FindInstanceMethods(const char* className) {
  auto it = MethodTable().find(className);
  // The pointer refers to the table's own entry. A std::map keeps it valid while other classes are
  // added, but ResetInstanceMethods ends it.
  return it == MethodTable().end() ? nullptr : &it->second;
}

void ResetInstanceMethods() { MethodTable().clear(); }

void AnimationTransaction::Begin() {}
void AnimationTransaction::Commit() { ++s_TransactionCommits; }
int32_t AnimationTransaction::GetCommitCount() { return s_TransactionCommits; }

// --- Application ---------------------------------------------------------------------------------

Application& Application::Shared() {
  static Application application;
  return application;
}

void Application::Launch(ApplicationDelegate* delegate, const PlatformValue& options) {
  m_Delegate = delegate;
  if (!delegate) return;
  delegate->WillFinishLaunching(options);
  delegate->DidFinishLaunching(options);
  // Posted after both delegate calls, so observers the delegate registers while launching receive
  // it too.
  NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, this);
}

void Application::BecomeActive() {
  // Without a delegate the notification is not posted either. The other life-cycle methods below
  // keep this rule and the same order, delegate first.
  if (!m_Delegate) return;
  m_Delegate->DidBecomeActive();
  NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, this);
}

void Application::ResignActive() {
  if (!m_Delegate) return;
  m_Delegate->WillResignActive();
  NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, this);
}

void Application::EnterBackground() {
  if (!m_Delegate) return;
  m_Delegate->DidEnterBackground();
  NotificationCenter::Default().Post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::EnterForeground() {
  if (!m_Delegate) return;
  m_Delegate->WillEnterForeground();
  NotificationCenter::Default().Post(kApplicationWillEnterForegroundNotification, this);
}

void Application::Terminate() {
  if (!m_Delegate) return;
  m_Delegate->WillTerminate();
  NotificationCenter::Default().Post(kApplicationWillTerminateNotification, this);
}

void Application::ReceiveMemoryWarning() {
  if (m_Delegate) m_Delegate->DidReceiveMemoryWarning();
}

bool Application::OpenURL(const std::string& url, const std::string* source, const PlatformValue* annotation) {
  // False without a delegate, otherwise the delegate's own answer; null pointers are passed on as
  // they are.
  return m_Delegate && m_Delegate->OpenURL(url, source, annotation);
}

void Application::ReceiveRemoteNotification(const PlatformValue& payload) {
  if (m_Delegate) m_Delegate->DidReceiveRemoteNotification(payload);
}

void Application::RegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {
  if (m_Delegate) m_Delegate->DidRegisterForRemoteNotifications(deviceToken);
}

void Application::FailToRegisterForRemoteNotifications(const std::string& localizedDescription) {
  if (m_Delegate) m_Delegate->DidFailToRegisterForRemoteNotifications(localizedDescription);
}

// The delegate gets no call and nothing is posted; observers stay registered with the notification
// center.
void Application::Reset() { m_Delegate = nullptr; }
