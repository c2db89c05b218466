// Sections: helpers; pointers; the camera list; control scheme; notifications and the hovered,
// selected and tooltip objects; lifecycle and the event pass; presses, drags and releases; keys and
// the controller; raycasts; counts, the pointer over the interface and the last event position; the
// mouse as a touch.

#include "Game/Toolkits/Widgets/Input/UICamera.h"

#include <climits>
#include <iterator>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIAnchoredRect.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/TarqDebug.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics2D.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- helpers -------------------------------------------------------------------------------------

namespace {

// Mouse buttons use the ids -1 to -3 and touches use ids from zero up, so -100 meets neither.
constexpr int32_t kNoPointer = -100;
// A raycast hit whose computed depth has this value is left out of the sorted hits.
constexpr int32_t kNoEnabledWidget = INT_MAX;
// Seconds. It limits the gap between two clicks of a double click and also decides which presses
// belong to one run in PressPrecedesItsScreen.
constexpr float kDoubleClickInterval = 0.35f;
constexpr float kMinimumAlpha = 0.001f;
// The submit and cancel keys a new event camera has: Return and Escape, joystick buttons 0
// and 1.
constexpr int32_t kDefaultSubmitKeyA = 13;
constexpr int32_t kDefaultSubmitKeyB = 330;
constexpr int32_t kDefaultCancelKeyA = 27;
constexpr int32_t kDefaultCancelKeyB = 331;

float Now() { return RealTimeClock::GetTime(); }
bool Alive(VE::Object* object) { return VE::Present(object); }
// References that are not present all count as one value, so a destroyed object and null are the
// same. Without this, a destroyed hovered object would look like a change against null.
bool Same(VE::Object* a, VE::Object* b) { return (Alive(a) ? a : nullptr) == (Alive(b) ? b : nullptr); }
float SquaredLength(VE::Vector2 v) { return v.x * v.x + v.y * v.y; }

// The two boxes are made once and shared by all notifications, so a press or hover message
// allocates nothing.
ManagedObject* BoxBool(bool value) { return value ? UICamera::boxedTrue : UICamera::boxedFalse; }
ManagedObject* BoxVector(VE::Vector2 value) { return RuntimeApi::Box(ClassOf<VE::Vector2>(), &value); }
/// The drag delta in the shared box: a receiver's Vector2 parameter copies it out.
ManagedObject* BoxDragDelta(VE::Vector2 value) {
  *static_cast<VE::Vector2*>(RuntimeApi::Unbox(UICamera::boxedDragDelta)) = value;
  return UICamera::boxedDragDelta;
}

template <class Field, class... A>
void CallHandler(Field& field, A... arguments) {
  // The handler is read into a local before the test, and an empty field is skipped.
  if (auto* handler = field.Get()) handler->Invoke(arguments...);
}

bool HasNavigation(VE::GameObject* target) { return Alive(target->GetComponentGeneric<UIKeyNavigation>()); }
bool CarriesInput(VE::GameObject* target) {
  return target->get_activeInHierarchy() && Alive(target->GetComponentGeneric<UIInput>());
}
// Alive, not the default receiver, and under a UI root.
bool IsInterfaceObject(VE::GameObject* target);

// While the event camera's raycastDebug shows the debug overlay, one console line (the managed
// logger's message level) on where a press went and why: the object it landed on, nothing, or
// nothing by the double-click rule.
void LogPressTarget(VE::GameObject* target, bool dropped) {
  if (!TarqDebug::GetShowRaycastInfo()) return;
  std::string line = Texts::kDebugPressOnNothing;
  if (Alive(target)) {
    line = Texts::kDebugPressPrefix + RuntimeApi::StringToUTF8(TarqTools::GetHierarchyPath(target)) +
           (dropped ? Texts::kDebugPressBeforeScreen : Texts::kDebugPressTopmost);
  }
  VE::Debug::Log(MakeManagedString(line));
}

}  // namespace

namespace {
// RunEventPass joins this with the camera's own raycastDebug, so either one shows the overlay.
bool g_RaycastDebugForAll = false;
}  // namespace

void SetRaycastDebugForAll(bool on) { g_RaycastDebugForAll = on; }
bool RaycastDebugForAll() { return g_RaycastDebugForAll; }

// --- pointers ------------------------------------------------------------------------------------

float UICamera::MouseOrTouch::TimeSincePress() { return Now() - pressTime; }

namespace {
bool IsInterfaceObject(VE::GameObject* target) {
  // The default receiver becomes the pointer's object when a raycast hits nothing, and Start may
  // pick the UI root itself for it. Counting it would put the pointer over the interface
  // everywhere.
  if (!Alive(target) || Same(target, UICamera::defaultReceiver)) return false;
  return Alive(TarqTools::FindComponentInParents<UIRoot*>(target));
}
}  // namespace

bool UICamera::MouseOrTouch::IsOverUI() { return IsInterfaceObject(currentObject); }

void UICamera::StaticCtor() {
  cameraList = RuntimeApi::New<TarqList<UICamera*>>();
  mousePointers = ManagedArrayOf<MouseOrTouch*>::New(3);
  for (size_t i = 0; i < 3; ++i) (*mousePointers)[i] = RuntimeApi::New<MouseOrTouch>();
  controllerPointer = RuntimeApi::New<MouseOrTouch>();
  activeTouches = RuntimeApi::New<TarqList<MouseOrTouch*>>();
  activeTouchIds = RuntimeApi::New<TarqList<int32_t>>();
  hitList = RuntimeApi::New<TarqList<RaycastEntry*>>();
  spareEntries = RuntimeApi::New<TarqList<RaycastEntry*>>();
  // The buffer starts at 32 hits, and RaycastUi3D doubles it when a cast fills it.
  raycastHits = ManagedArrayOf<VE::RaycastHit>::New(32);
  notificationNames = RuntimeApi::New<TarqList<ManagedString*>>();
  const bool yes = true, no = false;
  boxedTrue = RuntimeApi::Box(ClassOf<bool>(), &yes);
  boxedFalse = RuntimeApi::Box(ClassOf<bool>(), &no);
  const VE::Vector2 zero{0.0f, 0.0f};
  boxedDragDelta = RuntimeApi::Box(ClassOf<VE::Vector2>(), &zero);
  // The pass reads keys, axes and pointers through these delegates, so a replacement takes effect
  // without a change to the pass. UpdateMouse asks the engine directly for button states.
  keyDownQuery = MakeDelegate<KeyQuery, &UICamera::DefaultKeyDown>(nullptr);
  keyUpQuery = MakeDelegate<KeyQuery, &UICamera::DefaultKeyUp>(nullptr);
  keyHeldQuery = MakeDelegate<KeyQuery, &UICamera::DefaultKeyHeld>(nullptr);
  axisQuery = MakeDelegate<AxisQuery, &UICamera::DefaultAxis>(nullptr);
  mousePointerQuery = MakeDelegate<MousePointerQuery, &UICamera::DefaultMousePointer>(nullptr);
  touchPointerQuery = MakeDelegate<TouchPointerQuery, &UICamera::GetOrCreateTouchPointer>(nullptr);
  touchRemover = MakeDelegate<TouchRemover, &UICamera::RemoveTouchPointer>(nullptr);
  tooltipsEnabled = true;
  lastScheme = ControlScheme::Mouse;
  currentPointerId = kNoPointer;
  // 48 is neither 0 nor 330 and above, so GetControlScheme reads it as the mouse, which agrees
  // with lastScheme.
  lastInputKey = 48;
  skipMouseAfterTouches = true;
  // So far back that the first press always starts a new run.
  lastPressTime = pressRunStart = -1.0e9f;  // no press yet
  VE::Plane plane{};
  plane.normal = VE::Vector3{0.0f, 0.0f, -1.0f};
  plane.distance = 0.0f;
  plane2D = plane;
}

void UICamera::InitSettings() {
  eventKind = EventKind::Ui3D;
  // All bits set, so the camera's culling mask alone limits what the raycasts can hit.
  receiverLayers = -1;
  processingPhase = ProcessingPhase::InUpdate;
  mouseInput = touchInput = multiTouch = keyboardInput = controllerInput = true;
  keepTooltipWhileMoving = true;
  tooltipDelaySeconds = 1.0f;
  // The four distances are in screen units and are compared as squares in HandlePointer. Touches
  // get wider ones than the mouse.
  mouseDragDistance = 4.0f;
  mouseClickDistance = 10.0f;
  touchDragDistance = 40.0f;
  touchClickDistance = 40.0f;
  // A range that is not positive means the distance between the camera's near and far planes, as
  // worked out in RaycastScreenPoint.
  raycastRange = -1.0f;
  navigateAxisX = MakeManagedString(Texts::kHorizontalAxis);
  navigateAxisY = MakeManagedString(Texts::kVerticalAxis);
  scrollAxis = MakeManagedString(Texts::kScrollAxis);
  reservedFlag = true;
  submitKeyA = kDefaultSubmitKeyA;
  submitKeyB = kDefaultSubmitKeyB;
  cancelKeyA = kDefaultCancelKeyA;
  cancelKeyB = kDefaultCancelKeyB;
  hideCursorForController = true;
}

bool UICamera::DefaultKeyDownBody(int32_t key) {
  // Codes from 330 up are joystick buttons, and they read as not pressed while the controller is
  // disabled. Keyboard and mouse codes pass through.
  return (key >= 330 && controllerDisabled) ? false : VE::Input::GetKeyDownInt(key);
}
bool UICamera::DefaultKeyUpBody(int32_t key) {
  return (key >= 330 && controllerDisabled) ? false : VE::Input::GetKeyUpInt(key);
}
bool UICamera::DefaultKeyHeldBody(int32_t key) {
  return (key >= 330 && controllerDisabled) ? false : VE::Input::GetKeyInt(key);
}
float UICamera::DefaultAxisBody(ManagedString* axis) { return controllerDisabled ? 0.0f : VE::Input::GetAxis(axis); }

UICamera::MouseOrTouch* UICamera::DefaultMousePointerBody(int32_t button) {
  if (button < 0 || button > 2) RuntimeApi::RaiseIndexOutOfRangeException();
  return (*mousePointers)[size_t(button)];
}

UICamera::MouseOrTouch* UICamera::GetOrCreateTouchPointerBody(int32_t id, bool create) {
  // Negative ids name mouse buttons: -1 is button 0 and -3 is button 2. This is the reverse of the
  // -1 - b used in UpdateMouse.
  if (id < 0) return mousePointerQuery->Invoke(-id - 1);
  const int32_t index = activeTouchIds->IndexOf(id);
  // The id list and the pointer list run in parallel, so an index found in one is valid in the
  // other.
  if (index >= 0) return (*activeTouches->buffer)[size_t(index)];
  if (!create) return nullptr;
  auto* pointer = RuntimeApi::New<MouseOrTouch>();
  pointer->pressTime = Now();
  activeTouches->Add(pointer);
  activeTouchIds->Add(id);
  return pointer;
}

void UICamera::RemoveTouchPointerBody(int32_t id) {
  // An unknown id is ignored. A known one is taken out of both lists at the same index, otherwise
  // later ids would lead to other touches' pointers.
  const int32_t index = activeTouchIds->IndexOf(id);
  if (index < 0) return;
  activeTouchIds->RemoveAt(index);
  activeTouches->RemoveAt(index);
}

// --- the camera list -----------------------------------------------------------------------------

VE::Camera* UICamera::GetCachedCamera() {
  if (!VE::Present(cachedCamera)) cachedCamera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  return cachedCamera;
}

UICamera* UICamera::FindEventCameraForLayerBody(int32_t layer) {
  // Layer 5 gives the bit 32. The list is walked from the highest camera depth down, so of several
  // cameras that render the layer the foremost one is returned.
  const int32_t bit = int32_t(1u << (uint32_t(layer) & 31u));
  TarqList<UICamera*>* cameras = cameraList;
  for (int32_t i = 0; i < cameras->size; ++i) {
    UICamera* eventCamera = (*cameras->buffer)[size_t(i)];
    if (!VE::Present(eventCamera)) continue;
    VE::Camera* camera = eventCamera->GetCachedCamera();
    if (VE::Present(camera) && (camera->get_cullingMask() & bit) != 0) return eventCamera;
  }
  return nullptr;
}

int32_t UICamera::CompareByCameraDepthBody(UICamera* a, UICamera* b) {
  const float da = a->GetCachedCamera()->get_depth();
  const float db = b->GetCachedCamera()->get_depth();
  // The signs are turned so that sorting puts the highest camera depth first.
  return da < db ? 1 : (da > db ? -1 : 0);
}

UICamera* UICamera::GetFirstCameraBody() { return cameraList->size > 0 ? (*cameraList->buffer)[0] : nullptr; }

UICamera* UICamera::GetEventHandlerBody() {
  // The first enabled camera on an active object is the handler. It runs the pass for all cameras,
  // while the others only take part in the raycasts.
  for (UICamera* camera : *cameraList)
    if (Alive(camera) && camera->get_enabled() && TarqTools::GetActive(camera->get_gameObject())) return camera;
  return nullptr;
}

bool UICamera::IsEventHandler() { return GetEventHandler() == this; }

VE::Camera* UICamera::GetHandlerCameraBody() {
  UICamera* handler = GetEventHandler();
  return handler ? handler->GetCachedCamera() : nullptr;
}

// Adds this camera at the end of the shared list and sorts it into place. The choice of the
// handler and RaycastScreenPoint both walk the list from the front, so the order decides which
// camera gets an event first.
void UICamera::OnEnable() {
  // The camera list is sorted by camera depth: an event camera without its camera stays out.
  if (!TarqTools::RequireReference(this, GetCachedCamera(), Texts::kEventCameraNeeds)) return;
  cameraList->Add(this);
  // Neighbour exchanges on a positive comparison only: equal depths keep their enabling order.
  for (int32_t end = cameraList->size - 1; end > 0; --end) {
    bool swapped = false;
    for (int32_t i = 0; i < end; ++i) {
      UICamera*& a = (*cameraList->buffer)[size_t(i)];
      UICamera*& b = (*cameraList->buffer)[size_t(i + 1)];
      if (CompareByCameraDepth(a, b) > 0) {
        std::swap(a, b);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void UICamera::OnDisable() { cameraList->Remove(this); }

// --- control scheme ------------------------------------------------------------------------------

UICamera::ControlScheme UICamera::GetControlSchemeBody() {
  // The scheme follows from the last key alone, with one exception: a submit key keeps the
  // controller scheme if it was in force. With submitKeyA = 13, key 13 after a joystick button
  // stays Controller, while after a mouse click it gives Mouse.
  if (lastInputKey == 0) return ControlScheme::Touch;
  if (lastInputKey >= 330) return ControlScheme::Controller;
  if (Alive(currentEventCamera) && lastScheme == ControlScheme::Controller &&
      (lastInputKey == currentEventCamera->submitKeyA || lastInputKey == currentEventCamera->submitKeyB))
    return ControlScheme::Controller;
  return ControlScheme::Mouse;
}

void UICamera::SetControlSchemeBody(ControlScheme scheme) {
  // Each scheme is set through a key that GetControlScheme maps back to it: 323 for the mouse, 0
  // for touch, 330 for the controller.
  int32_t key = 48;
  switch (scheme) {
    case ControlScheme::Mouse: key = 323; break;
    case ControlScheme::Touch: key = 0; break;
    case ControlScheme::Controller: key = 330; break;
  }
  SetLastInputKey(key);
  lastScheme = scheme;
}

int32_t UICamera::GetLastInputKeyBody() { return lastInputKey; }

void UICamera::SetLastInputKeyBody(int32_t key) {
  // Repeating the same key costs nothing, so the pointer code may call this on each pass. Tooltip,
  // cursor and handlers are touched only when the key changes the scheme.
  if (key == lastInputKey) return;
  const ControlScheme old = lastScheme;
  lastInputKey = key;
  lastScheme = GetControlScheme();
  if (lastScheme == old) return;
  HideTooltip();
  if (lastScheme != ControlScheme::Mouse) {
    if (Alive(currentEventCamera) && currentEventCamera->hideCursorForController) {
      VE::Cursor::set_visible(false);
      // The cursor changes could show up as a jump of the mouse. UpdateMouse therefore reports no
      // movement for the next two passes, since a large enough delta would switch the scheme
      // straight back to the mouse.
      VE::Cursor::set_lockState(1);
      (*mousePointers)[0]->deltaSkipFrames = 2;
    }
  } else {
    VE::Cursor::set_lockState(0);
    VE::Cursor::set_visible(true);
  }
  CallHandler(schemeChanged);
}

// --- notifications and the hovered, selected and tooltip objects ---------------------------------

void UICamera::NotifyBody(VE::GameObject* target, ManagedString* name, ManagedObject* argument) {
  // A receiver may itself send notifications. The counter ends a loop between objects after 11
  // nested calls.
  if (notifyDepth > 10) return;
  // Under the controller, messages for the object an open popup list was opened from go to the
  // list instead, so navigation moves through its items.
  if (GetControlScheme() == ControlScheme::Controller && UIPopupList::IsOpen()) {
    UIPopupList* list = UIPopupList::current;
    if (Alive(list) && Alive(target) && Same(target, list->selection)) target = list->get_gameObject();
  }
  if (!Alive(target) || !target->get_activeInHierarchy()) return;
  ++notifyDepth;
  target->SendMessage(name, argument, VE::SendMessageOptions::ReceiverOptional);
  // The observer gets a copy of each message after the target, unless it is the target and has
  // already had it.
  if (Alive(observerObject) && observerObject != target)
    observerObject->SendMessage(name, argument, VE::SendMessageOptions::ReceiverOptional);
  --notifyDepth;
}

namespace {
// The texts whose managed names are made on first use, by the address of their literal.
const char* g_NotificationKeys[32];

ManagedString* NotificationName(const char* name) {
  TarqList<ManagedString*>* names = UICamera::notificationNames;
  // Names are compared by address, not by characters, so callers have to pass constants that live
  // for the whole run. The index is shared with the managed list.
  for (int32_t i = 0; i < names->size; ++i)
    if (g_NotificationKeys[i] == name) return (*names->buffer)[size_t(i)];
  ManagedString* text = MakeManagedString(name);
  // Once the 32 places are taken, further names still work but are made anew on every call.
  if (names->size < int32_t(std::size(g_NotificationKeys))) {
    g_NotificationKeys[names->size] = name;
    names->Add(text);
  }
  return text;
}

void NotifyText(VE::GameObject* target, const char* name, ManagedObject* argument) {
  UICamera::Notify(target, NotificationName(name), argument);
}
}  // namespace

VE::GameObject* UICamera::GetHoveredObjectBody() {
  // During a drag the object under the pointer is reported, because hovered does not follow the
  // pointer while something is pressed.
  if (currentPointer && currentPointer->dragActive) return currentPointer->currentObject;
  if (Alive(hovered) && hovered->get_activeInHierarchy()) return hovered;
  // An inactive object is dropped here without an OnHover message.
  hovered = nullptr;
  return nullptr;
}

// Moves the hover from one object to the next. The old object is told before the hovered field
// changes and the new one after it, so handlers that ask for the hovered object get the one they
// are being told about.
void UICamera::SetHoveredObjectBody(VE::GameObject* target) {
  if (Same(target, hovered)) return;
  UICamera* remembered = currentEventCamera;
  // Without a current pointer the call comes from outside pointer handling. The controller's
  // pointer then stands in for the length of the call, because handlers and the line that sets
  // clickMode need one.
  const bool temporary = currentPointer == nullptr;
  if (temporary) {
    currentPointerId = kNoPointer;
    currentPointer = controllerPointer;
  }
  HideTooltip();
  // Under the controller a new hover ends the selection, so there are not two highlighted objects
  // at once.
  if (Alive(selected) && GetControlScheme() == ControlScheme::Controller) {
    VE::GameObject* old = selected;
    NotifyText(old, Texts::kOnSelect, BoxBool(false));
    CallHandler(onSelect, old, false);
    selected = nullptr;
  }
  if (Alive(hovered)) {
    VE::GameObject* old = hovered;
    NotifyText(old, Texts::kOnHover, BoxBool(false));
    CallHandler(onHover, old, false);
  }
  hovered = target;
  // A change of hover cancels the click still waiting on this pointer.
  currentPointer->clickMode = ClickMode::NoClick;
  if (Alive(hovered)) {
    // The controller goes on from an object the mouse hovered, provided navigation can leave it
    // again.
    if (!Same(hovered, controllerPointer->currentObject) && HasNavigation(hovered))
      controllerPointer->currentObject = hovered;
    if (temporary) {
      // Handlers see the camera that draws the new object. The previous camera is put back at the
      // end.
      if (UICamera* found = FindEventCameraForLayer(hovered->get_layer())) {
        currentEventCamera = found;
        currentRenderCamera = found->GetCachedCamera();
      }
    }
    // A handler may change hovered while it runs, so the message goes to the remembered object.
    VE::GameObject* now = hovered;
    CallHandler(onHover, now, true);
    NotifyText(now, Texts::kOnHover, BoxBool(true));
  }
  if (temporary) {
    currentEventCamera = remembered;
    currentRenderCamera = Alive(remembered) ? remembered->GetCachedCamera() : nullptr;
    currentPointer = nullptr;
    currentPointerId = kNoPointer;
  }
}

bool UICamera::IsHoveredBody(VE::GameObject* target) { return Same(GetHoveredObject(), target); }

VE::GameObject* UICamera::GetSelectedObjectBody() {
  if (Alive(selected) && selected->get_activeInHierarchy()) return selected;
  selected = nullptr;
  return nullptr;
}

void UICamera::SetSelectedObjectBody(VE::GameObject* target) {
  // Selecting the same object again sends no select messages but still moves the hover and the
  // controller to it.
  if (Same(target, selected)) {
    SetHoveredObject(target);
    controllerPointer->currentObject = target;
    return;
  }
  HideTooltip();
  UICamera* remembered = currentEventCamera;
  const bool temporary = currentPointer == nullptr;
  if (temporary) {
    currentPointerId = kNoPointer;
    currentPointer = controllerPointer;
  }
  // Cleared before any message goes out, so a handler does not find the old selection's input
  // state. It is set again before the new object is told.
  selectionHasInputFlag = false;
  if (Alive(selected)) {
    VE::GameObject* old = selected;
    NotifyText(old, Texts::kOnSelect, BoxBool(false));
    CallHandler(onSelect, old, false);
  }
  selected = target;
  currentPointer->clickMode = ClickMode::NoClick;
  if (Alive(target) && HasNavigation(target)) controllerPointer->currentObject = target;
  if (temporary && Alive(selected)) {
    if (UICamera* found = FindEventCameraForLayer(selected->get_layer())) {
      currentEventCamera = found;
      currentRenderCamera = found->GetCachedCamera();
    }
  }
  if (Alive(selected)) {
    VE::GameObject* now = selected;
    selectionHasInputFlag = CarriesInput(now);
    CallHandler(onSelect, now, true);
    NotifyText(now, Texts::kOnSelect, BoxBool(true));
  }
  if (temporary) {
    currentEventCamera = remembered;
    currentRenderCamera = Alive(remembered) ? remembered->GetCachedCamera() : nullptr;
    currentPointer = nullptr;
    currentPointerId = kNoPointer;
  }
}

VE::GameObject* UICamera::GetTooltipObjectBody() { return tooltipObject; }

bool UICamera::SetTooltipObjectBody(VE::GameObject* target) {
  // Returns false when nothing changed, with no messages sent and the timer left alone.
  if (Same(target, tooltipObject)) return false;
  if (Alive(tooltipObject)) {
    VE::GameObject* old = tooltipObject;
    CallHandler(onTooltip, old, false);
    NotifyText(old, Texts::kOnTooltip, BoxBool(false));
  }
  tooltipObject = target;
  // Zero means that no tooltip is waiting, so the event pass does not show this one again.
  tooltipDueTime = 0.0f;
  if (Alive(target)) {
    CallHandler(onTooltip, target, true);
    NotifyText(target, Texts::kOnTooltip, BoxBool(true));
  }
  return true;
}

void UICamera::HideTooltipBody() { SetTooltipObject(nullptr); }
void UICamera::CancelPendingTooltipBody() { tooltipDueTime = 0.0f; }

// Looks through the mouse buttons, the touches and the controller. The target has to be present: a
// null one equals the empty pressedObject of an idle pointer.
bool UICamera::IsPressedByAnyPointerBody(VE::GameObject* target) {
  for (size_t i = 0; i < 3; ++i)
    if (Same((*mousePointers)[i]->pressedObject, target)) return true;
  for (MouseOrTouch* touch : *activeTouches)
    if (Same(touch->pressedObject, target)) return true;
  return Same(controllerPointer->pressedObject, target);
}

// --- lifecycle and the event pass ----------------------------------------------------------------

void UICamera::Awake() {
  // Damaged stored settings are held to the defaults once here, not raised by each frame's keys.
  const int32_t lastKey = VE::Input::kLastKeyCode;
  TarqTools::HoldStoredValue(this, submitKeyA, 0, lastKey, kDefaultSubmitKeyA, Texts::kSubmitKeyA);
  TarqTools::HoldStoredValue(this, submitKeyB, 0, lastKey, kDefaultSubmitKeyB, Texts::kSubmitKeyB);
  TarqTools::HoldStoredValue(this, cancelKeyA, 0, lastKey, kDefaultCancelKeyA, Texts::kCancelKeyA);
  TarqTools::HoldStoredValue(this, cancelKeyB, 0, lastKey, kDefaultCancelKeyB, Texts::kCancelKeyB);
  TarqTools::HoldStoredEnum(this, eventKind, EventKind::Ui2D, EventKind::Ui3D, Texts::kEventKind);
  TarqTools::HoldStoredEnum(this, processingPhase, ProcessingPhase::InLateUpdate, ProcessingPhase::InUpdate,
                            Texts::kProcessingPhase);
  // Remembered here so that the first LateUpdate does not report a resize.
  lastScreenWidth = VE::Screen::get_width();
  lastScreenHeight = VE::Screen::get_height();
  // In the touch scheme UpdateMouse returns early, so moving the mouse has no effect until one of
  // its buttons is pressed.
  SetControlScheme(ControlScheme::Touch);
  const VE::Vector3 mouse = VE::Input::get_mousePosition();
  // The pointers start at the real mouse position, so the first delta is not a jump from the
  // corner of the screen.
  const VE::Vector2 position{mouse.x, mouse.y};
  (*mousePointers)[0]->position = position;
  for (size_t i = 1; i < 3; ++i) (*mousePointers)[i]->position = (*mousePointers)[i]->previousPosition = position;
  storedEventPosition = position;
}

void UICamera::Start() {
  VE::Camera* camera = GetCachedCamera();
  if (eventKind != EventKind::World3D && Alive(camera) &&
      camera->get_transparencySortMode() != VE::TransparencySortMode(2))
    camera->set_transparencySortMode(VE::TransparencySortMode(2));
  if (!VE::Application::get_isPlaying()) return;
  // The receiver is shared by all cameras, and the first one to start chooses it: the object of
  // the UI root above it, or its own object without a root.
  if (!Alive(defaultReceiver)) {
    UIRoot* root = TarqTools::FindComponentInParents<UIRoot*>(get_gameObject());
    defaultReceiver = Alive(root) ? root->get_gameObject() : get_gameObject();
  }
  if (Alive(camera)) camera->set_eventMask(0);
}

void UICamera::Update() {
  // Many cameras may be enabled, but the pass runs only for the handler and in the phase it is set
  // to. LateUpdate has the other half of this choice.
  if (IsEventHandler() && processingPhase == ProcessingPhase::InUpdate) RunEventPass();
}

// Runs one round of input: touches or mouse, custom input, keys and controller, wheel, and last
// the tooltip. The order matters, since the keys act on the scheme and the hover that the pointers
// have just set. currentEventCamera is valid during the round and cleared at its end.
void UICamera::RunEventPass() {
  currentEventCamera = this;
  TarqDebug::SetShowRaycastInfo(raycastDebug || RaycastDebugForAll());
  // With touch on, UpdateTouches decides by itself whether the mouse gets a turn.
  if (touchInput) {
    UpdateTouches();
  } else if (mouseInput) {
    UpdateMouse();
  }
  CallHandler(customInput);
  if ((keyboardInput || controllerInput) && !get_controllerPaused() && !controllerDisabled) UpdateKeysAndController();
  if (mouseInput) DeliverWheel();
  if (mouseInput && Alive(hovered)) {
    MouseOrTouch* mouse = (*mousePointers)[0];
    // A waiting tooltip appears when its delay is over, or at once while key 304 or 303 is held.
    // An open popup list or a drag holds it back.
    if (tooltipsEnabled && tooltipDueTime != 0.0f && !UIPopupList::IsOpen() && !Alive(mouse->draggedObject) &&
        (tooltipDueTime < Now() || keyHeldQuery->Invoke(304) || keyHeldQuery->Invoke(303))) {
      currentPointer = mouse;
      currentPointerId = -1;
      SetTooltipObject(hovered);
    }
  }
  // A tooltip whose object was switched off is closed here, since no pointer event would do it.
  if (Alive(tooltipObject) && !TarqTools::GetActive(tooltipObject)) HideTooltip();
  currentEventCamera = nullptr;
  currentPointerId = kNoPointer;
}

void UICamera::UpdateTouches() {
  // The two hooks replace the engine's touches, and the rest of the loop treats both sources
  // alike.
  const int32_t count = touchCountHook ? touchCountHook->Invoke() : VE::Input::get_touchCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!multiTouch && i > 0) break;
    Touch touch{};
    if (touchHook) {
      touch = touchHook->Invoke(i);
    } else {
      VE::Touch engine = VE::Input::GetTouch(i);
      touch.fingerId = engine.GetFingerId();
      touch.phase = int32_t(engine.GetPhase());
      touch.position = engine.GetPosition();
      touch.tapCount = engine.GetTapCount();
    }
    // Without multitouch the id is 1 whichever finger it is, so a different finger goes on with
    // the same pointer.
    const int32_t id = multiTouch ? touch.fingerId : 1;
    currentPointerId = id;
    currentPointer = touchPointerQuery->Invoke(id, true);
    MouseOrTouch* pointer = currentPointer;
    // A new pointer counts as pressed even when its first reported phase is a later one, so a
    // touch whose start was missed still presses something.
    const bool pressed = touch.phase == 0 || pointer->isNew;
    const bool released = touch.phase == 3 || touch.phase == 4;
    // The movement is taken from the pointer's own last position. For a new pointer that is not a
    // real movement, but the press branch does not use the delta.
    pointer->delta = VE::Vector2{touch.position.x - pointer->position.x, touch.position.y - pointer->position.y};
    pointer->position = touch.position;
    // Set before HandlePointer, which takes the touch distances by the current scheme.
    SetLastInputKey(0);
    RaycastPointer(pointer);
    // The camera that took the press stays in charge of it. The raycast above may have ended at
    // another camera once the finger moved away.
    if (pressed) {
      pointer->pressCamera = currentRenderCamera;
    } else if (Alive(pointer->pressedObject)) {
      currentRenderCamera = pointer->pressCamera;
    }
    // With the last click moved to now, the release in HandleRelease falls inside the double-click
    // interval.
    if (touch.tapCount > 1) pointer->lastClickTime = Now();
    HandlePointer(pressed, released);
    // The pointer leaves the lists after its release was handled, so counts asked by the release
    // handlers still include it.
    if (released) touchRemover->Invoke(id);
    pointer->isNew = false;
    pointer->lastObject = nullptr;
    currentPointer = nullptr;
  }
  if (count > 0) {
    skipMouseAfterTouches = true;
    return;
  }
  // The first pass without touches leaves the mouse out, and the next one reads it again.
  if (skipMouseAfterTouches) {
    skipMouseAfterTouches = false;
  } else if (mouseInput) {
    UpdateMouse();
  }
}

void UICamera::LateUpdate() {
  if (!IsEventHandler()) return;
  // The size check below runs for the handler in either phase.
  if (processingPhase == ProcessingPhase::InLateUpdate) RunEventPass();
  const int32_t width = VE::Screen::get_width(), height = VE::Screen::get_height();
  if (width != lastScreenWidth || height != lastScreenHeight) {
    lastScreenWidth = width;
    lastScreenHeight = height;
    // The anchors are told first, so handlers of screenResized run after that message.
    UIRoot::Broadcast(MakeManagedString(Texts::kAnchorUpdateMessage));
    CallHandler(screenResized);
  }
}

// Treats the three buttons as three pointers on one position. It settles the scheme, moves and
// raycasts the first pointer, copies the result to the others, and then lets each button press,
// drag or release on its own.
void UICamera::UpdateMouse() {
  bool anyDown = false, anyActive = false;
  // The buttons are read before the scheme is tested, because a press is what brings the mouse
  // back from touch or controller.
  for (int32_t b = 0; b < 3; ++b) {
    if (VE::Input::GetMouseButtonDown(b)) {
      SetLastInputKey(323 + b);
      anyDown = anyActive = true;
    } else if (VE::Input::GetMouseButton(b)) {
      SetLastInputKey(323 + b);
      anyActive = true;
    }
  }
  if (GetControlScheme() == ControlScheme::Touch) return;
  MouseOrTouch* first = (*mousePointers)[0];
  currentPointer = first;
  const VE::Vector3 mouse = VE::Input::get_mousePosition();
  const VE::Vector2 p{mouse.x, mouse.y};
  if (first->deltaSkipFrames == 0) {
    first->delta = VE::Vector2{p.x - first->position.x, p.y - first->position.y};
  } else {
    --first->deltaSkipFrames;
    first->delta = VE::Vector2{0, 0};
  }
  first->position = p;
  storedEventPosition = p;
  bool moved = false;
  const float movement = SquaredLength(first->delta);
  if (GetControlScheme() == ControlScheme::Controller) {
    // Under the controller a mouse at rest leaves it in charge. A squared movement of 0.001 or
    // more hands over to the mouse.
    if (movement < 0.001f) {
      currentPointer = nullptr;
      return;
    }
    SetLastInputKey(323);
    moved = true;
  } else {
    moved = movement > 0.001f;
  }
  for (size_t i = 1; i < 3; ++i) {
    (*mousePointers)[i]->position = first->position;
    (*mousePointers)[i]->delta = first->delta;
  }
  const float now = Now();
  // A button or a movement raycasts at once. A mouse at rest is checked again after 0.02 seconds,
  // so an object that moves in under it is still noticed.
  if (anyActive || moved || nextMouseRaycastTime < now) {
    nextMouseRaycastTime = now + 0.02f;
    RaycastPointer(first);
    for (size_t i = 1; i < 3; ++i) (*mousePointers)[i]->currentObject = first->currentObject;
  }
  // A raycast moves the old object into lastObject. On a pass without one the two are equal, since
  // the end of this method set them so.
  const bool changed = !Same(first->lastObject, first->currentObject);
  // While something is pressed the hover stays where it was, and HandleRelease brings it up to
  // date.
  if (!Alive(first->pressedObject)) SetHoveredObject(first->currentObject);
  currentPointerId = -1;
  if (changed) SetLastInputKey(323);
  if (!anyActive && moved && (changed || !keepTooltipWhileMoving)) {
    // Movement onto another object restarts a waiting delay, while a tooltip already showing is
    // closed.
    if (tooltipDueTime != 0.0f) {
      tooltipDueTime = now + tooltipDelaySeconds;
    } else {
      HideTooltip();
    }
  }
  if (moved) CallHandler(onMouseMove, first->delta);
  if (changed && (anyDown || (!anyActive && Alive(first->pressedObject)))) SetHoveredObject(nullptr);
  for (int32_t b = 0; b < 3; ++b) {
    const bool down = VE::Input::GetMouseButtonDown(b), up = VE::Input::GetMouseButtonUp(b);
    if (down || up) SetLastInputKey(323 + b);
    MouseOrTouch* pointer = (*mousePointers)[size_t(b)];
    // The current pointer and its id are set per button, so handlers can tell which one they are
    // called for: -1, -2 or -3.
    currentPointer = pointer;
    currentPointerId = -1 - b;
    SetLastInputKey(323 + b);
    if (down) {
      pointer->pressCamera = currentRenderCamera;
      pointer->pressTime = now;
    } else if (Alive(pointer->pressedObject)) {
      currentRenderCamera = pointer->pressCamera;
    }
    // Called on each pass, not just on a change of the button, because a drag goes on between
    // press and release.
    HandlePointer(down, up);
  }
  // With no button held, the new object gets its hover after any release was handled, and its
  // tooltip delay starts here.
  if (!anyActive && changed) {
    currentPointer = first;
    tooltipDueTime = now + tooltipDelaySeconds;
    currentPointerId = -1;
    SetLastInputKey(323);
    SetHoveredObject(first->currentObject);
  }
  currentPointer = nullptr;
  // Keeps the object for the comparison in the next pass.
  first->lastObject = first->currentObject;
  for (size_t i = 1; i < 3; ++i) (*mousePointers)[i]->lastObject = first->lastObject;
}

// --- presses, drags and releases -----------------------------------------------------------------

void UICamera::HandlePointer(bool pressed, bool released) {
  if (released) tooltipDueTime = 0.0f;
  const bool mouse = GetControlScheme() == ControlScheme::Mouse;
  const float drag = mouse ? mouseDragDistance : touchDragDistance;
  const float click = mouse ? mouseClickDistance : touchClickDistance;
  // Squares spare a root per test: a mouse drag distance of 4 becomes 16 and a click distance of
  // 10 becomes 100.
  const float dragSquared = drag * drag, clickSquared = click * click;
  MouseOrTouch* pointer = currentPointer;
  if (Alive(pointer->pressedObject)) {
    // With something already pressed, the release comes first. If a new press arrives in the same
    // pass, the old one is finished before it.
    if (released) HandleRelease(mouse, dragSquared);
    HandlePressAndDrag(pressed, clickSquared, dragSquared);
    if (Now() - pointer->pressTime > tooltipDelaySeconds && Alive(pointer->pressedObject) &&
        Same(pointer->pressedObject, pointer->currentObject) && tooltipDueTime != 0.0f && !pointer->dragActive) {
      // A long press needs a waiting tooltip time, and clearing that here makes it fire once per
      // press. It also takes away the click at release.
      tooltipDueTime = 0.0f;
      pointer->clickMode = ClickMode::NoClick;
      if (tooltipOnLongPress) SetTooltipObject(pointer->pressedObject);
      NotifyText(pointer->pressedObject, Texts::kOnLongPress, nullptr);
    }
  } else if (mouse || pressed || released) {
    // With nothing pressed yet the press comes first, so a button that goes down and up within one
    // pass still gives a whole click.
    HandlePressAndDrag(pressed, clickSquared, dragSquared);
    if (released) HandleRelease(mouse, dragSquared);
  }
}

// On a press it sets the pressed object and the selection and returns. On later passes it adds up
// the movement and starts or continues a drag.
void UICamera::HandlePressAndDrag(bool pressed, float clickSquared, float dragSquared) {
  MouseOrTouch* pointer = currentPointer;
  if (pressed) {
    if (Alive(tooltipObject)) HideTooltip();
    // Also arms the long press, which HandlePointer tests by this same time.
    tooltipDueTime = Now() + tooltipDelaySeconds;
    pointer->pressActive = true;
    // A second press without a release in between ends the first one, so the old object is not
    // left looking pressed.
    if (Alive(pointer->pressedObject)) {
      VE::GameObject* old = pointer->pressedObject;
      CallHandler(onPress, old, false);
      NotifyText(old, Texts::kOnPress, BoxBool(false));
    }
    if (GetControlScheme() == ControlScheme::Mouse && !Alive(GetHoveredObject()) && Alive(pointer->currentObject))
      SetHoveredObject(pointer->currentObject);
    const bool early = PressPrecedesItsScreen(pointer->currentObject, Now());
    LogPressTarget(pointer->currentObject, early);
    // A press that came too early lands on nothing: no press, drag or click follows from it.
    pointer->pressedObject = pointer->draggedObject = early ? nullptr : pointer->currentObject;
    // The click is open until a long drag, a long press or a hover change takes it away.
    pointer->clickMode = ClickMode::ClickIfStill;
    pointer->totalDelta = VE::Vector2{0, 0};
    pointer->dragActive = false;
    if (Alive(pointer->pressedObject)) {
      VE::GameObject* now = pointer->pressedObject;
      CallHandler(onPress, now, true);
      NotifyText(now, Texts::kOnPress, BoxBool(true));
    }
    // The selection follows the press, so pressing on nothing clears it. The messages go out as in
    // SetSelectedObject, but the hover is left alone.
    if (!Same(selected, pointer->pressedObject)) {
      selectionHasInputFlag = false;
      if (Alive(selected)) {
        VE::GameObject* old = selected;
        NotifyText(old, Texts::kOnSelect, BoxBool(false));
        CallHandler(onSelect, old, false);
      }
      selected = pointer->pressedObject;
      if (Alive(pointer->pressedObject) && HasNavigation(pointer->pressedObject))
        controllerPointer->currentObject = pointer->pressedObject;
      if (Alive(selected)) {
        VE::GameObject* now = selected;
        selectionHasInputFlag = CarriesInput(now);
        CallHandler(onSelect, now, true);
        NotifyText(now, Texts::kOnSelect, BoxBool(true));
      }
    }
    return;
  }
  if (!Alive(pointer->pressedObject)) return;
  // Standing still on the same object gives no drag event.
  if (pointer->delta.x == 0.0f && pointer->delta.y == 0.0f && Same(pointer->lastObject, pointer->currentObject)) return;
  pointer->totalDelta = VE::Vector2{pointer->totalDelta.x + pointer->delta.x, pointer->totalDelta.y + pointer->delta.y};
  const float moved = SquaredLength(pointer->totalDelta);
  bool justStarted = false;
  if (!pointer->dragActive) {
    // Leaving the object starts a drag whatever the distance. The old object is told that the drag
    // is over it, and the code further down then reports leaving it and entering the new one.
    if (!Same(pointer->lastObject, pointer->currentObject)) {
      pointer->dragActive = true;
      pointer->delta = pointer->totalDelta;
      dragInProgress = true;
      VE::GameObject* dragged = pointer->draggedObject;
      CallHandler(onDragStart, dragged);
      NotifyText(dragged, Texts::kOnDragStart, nullptr);
      // Read again because the drag start handler may have put another object in its place, such
      // as a copy to drag.
      dragged = pointer->draggedObject;
      CallHandler(onDragOver, pointer->lastObject, dragged);
      NotifyText(pointer->lastObject, Texts::kOnDragOver, dragged);
      dragInProgress = false;
    } else if (moved > dragSquared) {
      pointer->dragActive = true;
      // The first drag event carries all movement since the press. With a distance of 4 and steps
      // of 2, the totals 2 and 4 are not enough; 6 starts the drag, and its delta is 6 instead of
      // 2.
      pointer->delta = pointer->totalDelta;
      justStarted = true;
    }
  }
  if (!pointer->dragActive) return;
  if (Alive(tooltipObject)) HideTooltip();
  dragInProgress = true;
  // Kept from before the handlers run. If the click was already cancelled, a handler cannot bring
  // it back; otherwise a mode set by a handler stands.
  const ClickMode remembered = pointer->clickMode;
  if (justStarted) {
    VE::GameObject* dragged = pointer->draggedObject;
    CallHandler(onDragStart, dragged);
    NotifyText(dragged, Texts::kOnDragStart, nullptr);
    dragged = pointer->draggedObject;
    CallHandler(onDragOver, pointer->currentObject, dragged);
    NotifyText(pointer->currentObject, Texts::kOnDragOver, dragged);
  } else if (!Same(pointer->lastObject, pointer->currentObject)) {
    VE::GameObject* dragged = pointer->draggedObject;
    CallHandler(onDragOut, pointer->lastObject, dragged);
    NotifyText(pointer->lastObject, Texts::kOnDragOut, dragged);
    dragged = pointer->draggedObject;
    CallHandler(onDragOver, pointer->currentObject, dragged);
    NotifyText(pointer->currentObject, Texts::kOnDragOver, dragged);
  }
  CallHandler(onDrag, pointer->draggedObject, pointer->delta);
  NotifyText(pointer->draggedObject, Texts::kOnDrag, BoxDragDelta(pointer->delta));
  // Each crossing between objects is reported once. Without this, a pass without a new raycast
  // would report it again.
  pointer->lastObject = pointer->currentObject;
  dragInProgress = false;
  if (remembered != ClickMode::NoClick) {
    // Only the still-click mode is ended by distance, measured from the press and not from the
    // last pass.
    if (moved > clickSquared && pointer->clickMode == ClickMode::ClickIfStill) pointer->clickMode = ClickMode::NoClick;
  } else {
    pointer->clickMode = ClickMode::NoClick;
  }
}

// Ends a press in a fixed order: the drag leaves and ends, the press is lifted, the hover catches
// up, and then comes a click or a drop. The pressed and dragged objects stay set until the end,
// because handlers may ask for them.
void UICamera::HandleRelease(bool mouse, float dragSquared) {
  MouseOrTouch* pointer = currentPointer;
  if (!pointer) return;
  pointer->pressActive = false;
  if (Alive(pointer->pressedObject)) {
    if (pointer->dragActive) {
      CallHandler(onDragOut, pointer->lastObject, pointer->draggedObject);
      NotifyText(pointer->lastObject, Texts::kOnDragOut, pointer->draggedObject);
      CallHandler(onDragEnd, pointer->draggedObject);
      NotifyText(pointer->draggedObject, Texts::kOnDragEnd, nullptr);
    }
    CallHandler(onPress, pointer->pressedObject, false);
    NotifyText(pointer->pressedObject, Texts::kOnPress, BoxBool(false));
    // The hover was held during the press. If it is still right, the object is told again so it
    // can go back from its pressed look, and otherwise it moves to the object now under the mouse.
    if (mouse && HasActiveCollider(pointer->pressedObject)) {
      if (Same(hovered, pointer->currentObject)) {
        CallHandler(onHover, pointer->currentObject, true);
        NotifyText(pointer->currentObject, Texts::kOnHover, BoxBool(true));
      } else {
        SetHoveredObject(pointer->currentObject);
      }
    }
    bool clickTest = Same(pointer->draggedObject, pointer->currentObject);
    if (!clickTest) {
      // A drag that ends within the drag distance, measured in total, counts as a click try and
      // not as a drop. This helps when the dragged object is no longer the one under the pointer.
      const bool stillClick = GetControlScheme() != ControlScheme::Controller &&
                              pointer->clickMode != ClickMode::NoClick &&
                              SquaredLength(pointer->totalDelta) < dragSquared;
      if (stillClick) {
        clickTest = true;
      } else if (pointer->dragActive) {
        CallHandler(onDrop, pointer->currentObject, pointer->draggedObject);
        NotifyText(pointer->currentObject, Texts::kOnDrop, pointer->draggedObject);
      }
    }
    // A click needs the pressed object to be under the pointer at release, with the click not
    // cancelled meanwhile.
    if (clickTest && pointer->clickMode != ClickMode::NoClick && Same(pointer->pressedObject, pointer->currentObject)) {
      HideTooltip();
      const float t = Now();
      CallHandler(onClick, pointer->pressedObject);
      NotifyText(pointer->pressedObject, Texts::kOnClick, nullptr);
      // Clicks at 10.0 and 10.3 make a double click, as 10.3 is below 10.35. The double click
      // comes in addition to the single one, and the time belongs to the pointer, not to the
      // object.
      if (t < pointer->lastClickTime + kDoubleClickInterval) {
        CallHandler(onDoubleClick, pointer->pressedObject);
        NotifyText(pointer->pressedObject, Texts::kOnDoubleClick, nullptr);
      }
      pointer->lastClickTime = t;
    }
  }
  pointer->dragActive = false;
  pointer->pressedObject = nullptr;
  pointer->draggedObject = nullptr;
}

bool UICamera::HasActiveColliderBody(VE::GameObject* target) { return UIEventListener::IsColliderEnabled(target); }

bool UICamera::PressPrecedesItsScreen(VE::GameObject* target, float now) {
  // A run of presses goes on while the gaps stay under 0.35 seconds. Both times are updated even
  // for a press on nothing, since that press can still be the start of a double click.
  if (!(now - lastPressTime < kDoubleClickInterval)) pressRunStart = now;
  lastPressTime = now;
  if (!Alive(target)) return false;
  // The nearest rectangle is enabled again whenever its screen or dialog is shown.
  UIAnchoredRect* rect = TarqTools::FindComponentInParents<UIAnchoredRect*>(target);
  // A press is dropped if its target was shown after the run began. Presses at 1.0 and 1.2 with a
  // dialog shown at 1.1 drop the second one. A press at 1.6 starts a new run and is accepted.
  return Alive(rect) && rect->shownTime > pressRunStart;
}

// --- keys and the controller ---------------------------------------------------------------------

VE::GameObject* UICamera::GetControllerObjectBody() {
  // An active object is kept. The choice below is for a controller without one, and it has a side
  // effect: it moves the hover.
  VE::GameObject* current = controllerPointer->currentObject;
  if (Alive(current) && current->get_activeInHierarchy()) return current;
  TarqList<UIKeyNavigation*>* stops = UIKeyNavigation::activeNavigations;
  if (GetControlScheme() == ControlScheme::Controller && Alive(currentEventCamera) &&
      currentEventCamera->controllerInput && !controllerDisabled && stops->size > 0) {
    auto pick = [stops](bool needSelectOnStart) -> VE::GameObject* {
      for (int32_t i = 0; i < stops->size; ++i) {
        UIKeyNavigation* stop = (*stops->buffer)[size_t(i)];
        if (!Alive(stop) || stop->constraint == UIKeyNavigation::Constraint::ExplicitOnly) continue;
        if (needSelectOnStart && !stop->selectOnStart) continue;
        SetHoveredObject(stop->get_gameObject());
        // Read back instead of assumed, because a hover handler may have moved the hover
        // elsewhere.
        controllerPointer->currentObject = GetHoveredObject();
        return controllerPointer->currentObject;
      }
      return nullptr;
    };
    // Stops marked to be selected at the start come first. Any other stop is taken only when
    // nothing is hovered, so a present hover is not pulled away.
    if (VE::GameObject* chosen = pick(true)) return chosen;
    if (!Alive(hovered)) {
      if (VE::GameObject* chosen = pick(false)) return chosen;
    }
  }
  // Without a navigation stop to choose, the controller points at the selection.
  controllerPointer->currentObject = GetSelectedObject();
  return controllerPointer->currentObject;
}

void UICamera::SetControllerObjectBody(VE::GameObject* target) {
  VE::GameObject* current = controllerPointer->currentObject;
  // The old object is told here, before the hover moves, and the field is cleared.
  // SetHoveredObject then gives the controller its new object if that one can be navigated.
  if (!Same(current, target) && Alive(current)) {
    NotifyText(current, Texts::kOnHover, BoxBool(false));
    CallHandler(onHover, current, false);
    controllerPointer->currentObject = nullptr;
  }
  SetHoveredObject(target);
}

int32_t UICamera::GetKeyDirectionBody(int32_t up, int32_t down) {
  // Up is asked first, so it wins when both go down in one frame.
  if (keyDownQuery->Invoke(up)) {
    SetLastInputKey(up);
    return 1;
  }
  if (keyDownQuery->Invoke(down)) {
    SetLastInputKey(down);
    return -1;
  }
  return 0;
}

int32_t UICamera::GetKeyDirectionOfFourBody(int32_t upA, int32_t upB, int32_t downA, int32_t downB) {
  const int32_t keys[4] = {upA, upB, downA, downB};
  for (int32_t i = 0; i < 4; ++i) {
    if (keyDownQuery->Invoke(keys[i])) {
      SetLastInputKey(keys[i]);
      // The first two places are the up keys, so the index gives the direction.
      return i < 2 ? 1 : -1;
    }
  }
  return 0;
}

int32_t UICamera::GetAxisDirectionBody(ManagedString* axis) {
  const float now = Now();
  // The time is shared by all axes. After one of them has given a step, none gives another for
  // 0.25 seconds, so a stick held over repeats about four times a second and a diagonal gives one
  // step at a time.
  if (!(now > nextAxisTime)) return 0;
  if (!axis || ManagedStrings::View(axis).empty()) return 0;
  const float value = axisQuery->Invoke(axis);
  // The stick has to pass three quarters of its way, so a slight tilt does nothing: 0.8 gives 1
  // and 0.5 gives 0.
  const int32_t direction = value > 0.75f ? 1 : (value < -0.75f ? -1 : 0);
  if (direction == 0) return 0;
  SetLastInputKey(330);
  nextAxisTime = now + 0.25f;
  return direction;
}

// Works the controller's pointer from submit keys, navigation axes, pan axes and then the
// remaining polled keys. currentPointer is set for handlers at the start and cleared at the end.
void UICamera::UpdateKeysAndController() {
  currentPointerId = kNoPointer;
  currentPointer = controllerPointer;
  auto submitKey = [this](KeyQuery* query, int32_t& key) {
    // A submit key set to zero counts as unset.
    if (submitKeyA != 0 && query->Invoke(submitKeyA)) {
      key = submitKeyA;
    } else if (submitKeyB != 0 && query->Invoke(submitKeyB)) {
      key = submitKeyB;
    } else if ((submitKeyA == 13 || submitKeyB == 13) && query->Invoke(271)) {
      // Key 271 also submits when 13 is one of the submit keys, and it is reported as submitKeyA.
      key = submitKeyA;
    } else {
      return false;
    }
    return true;
  };
  int32_t key = 0;
  const bool submitDown = submitKey(keyDownQuery, key);
  if (submitDown) SetLastInputKey(key);
  const bool submitUp = submitKey(keyUpQuery, key);
  if (submitUp) SetLastInputKey(key);
  if (submitDown) controllerPointer->pressTime = Now();
  // In the other schemes a submit key does not press an object. It still reaches the selection as
  // an ordinary key further down.
  if ((submitDown || submitUp) && GetControlScheme() == ControlScheme::Controller) {
    controllerPointer->currentObject = GetControllerObject();
    HandlePointer(submitDown, submitUp);
    // Moving the controller to another object is not a drag, so the two are made equal before the
    // next pass.
    controllerPointer->lastObject = controllerPointer->currentObject;
  }
  int32_t navigationKey = -1;
  if (controllerInput && !controllerDisabled) {
    // The object may have gone or been switched off since the last pass, so a new one is chosen
    // before navigation needs it.
    if (!get_controllerPaused() && GetControlScheme() == ControlScheme::Controller &&
        (!Alive(controllerPointer->currentObject) || !controllerPointer->currentObject->get_activeInHierarchy()))
      controllerPointer->currentObject = GetControllerObject();
    auto navigate = [&navigationKey](ManagedString* axis, int32_t positive, int32_t negative) {
      if (!axis || ManagedStrings::View(axis).empty()) return;
      const int32_t direction = GetAxisDirection(axis);
      if (direction == 0) return;
      HideTooltip();
      SetControlScheme(ControlScheme::Controller);
      controllerPointer->currentObject = GetControllerObject();
      VE::GameObject* target = controllerPointer->currentObject;
      if (!Alive(target)) return;
      const int32_t k = direction > 0 ? positive : negative;
      CallHandler(onNavigate, target, k);
      NotifyText(target, Texts::kOnNavigate, RuntimeApi::Box(ClassOf<int32_t>(), &k));
      // Remembered so that the key loop below does not send the same direction a second time as a
      // key message.
      navigationKey = k;
    };
    // The vertical axis is asked first. If it gives a step, the wait it starts keeps the
    // horizontal one quiet in this pass.
    navigate(navigateAxisY, 273, 274);
    navigate(navigateAxisX, 275, 276);
    const float x = panAxisX && !ManagedStrings::View(panAxisX).empty() ? axisQuery->Invoke(panAxisX) : 0.0f;
    const float y = panAxisY && !ManagedStrings::View(panAxisY).empty() ? axisQuery->Invoke(panAxisY) : 0.0f;
    if (x != 0.0f || y != 0.0f) {
      HideTooltip();
      SetControlScheme(ControlScheme::Controller);
      controllerPointer->currentObject = GetControllerObject();
      VE::GameObject* target = controllerPointer->currentObject;
      if (Alive(target)) {
        // Scaled by real time, so panning has the same speed at any frame rate and goes on when
        // game time is stopped.
        const float step = VE::Time::get_unscaledDeltaTime();
        const VE::Vector2 pan{x * step, y * step};
        CallHandler(onPan, target, pan);
        NotifyText(target, Texts::kOnPan, BoxVector(pan));
      }
    }
  }
  const bool anyDown = anyKeyDownQuery ? anyKeyDownQuery->Invoke() : VE::Input::get_anyKeyDown();
  // The list of keys is polled only when some key went down.
  if (anyDown && TarqTools::polledKeys) {
    ManagedArrayOf<int32_t>* keys = TarqTools::polledKeys;
    for (size_t i = 0; i < keys->GetLength(); ++i) {
      const int32_t k = (*keys)[i];
      if (k == navigationKey) continue;
      if (!keyDownQuery->Invoke(k)) continue;
      // Each kind of key has its own switch: codes up to 322 need keyboard input, and codes from
      // 330 need a controller that is on and not disabled.
      if (k <= 322 && !keyboardInput) continue;
      if (k >= 330 && (!controllerInput || controllerDisabled)) continue;
      if (!mouseInput) continue;
      SetLastInputKey(k);
      VE::GameObject* target = controllerPointer->currentObject;
      CallHandler(onKey, target, k);
      NotifyText(target, Texts::kOnKey, RuntimeApi::Box(ClassOf<int32_t>(), &k));
    }
  }
  currentPointer = nullptr;
}

// --- raycasts ------------------------------------------------------------------------------------

UICamera::RaycastEntry* UICamera::TakeEntry() {
  // Entries come from a pool, and a taken one goes straight into hitList, so ReleaseEntries finds
  // it again whatever happens to it.
  RaycastEntry* entry = spareEntries->size > 0 ? spareEntries->Pop() : RuntimeApi::New<RaycastEntry>();
  hitList->Add(entry);
  return entry;
}

void UICamera::ReleaseEntries() {
  for (RaycastEntry* entry : *hitList) {
    // The spare entries live on, so their references are dropped to let hit objects be freed.
    entry->target = nullptr;
    entry->hit = VE::RaycastHit{};
    spareEntries->Add(entry);
  }
  hitList->Clear();
}

int32_t UICamera::CompareEntryDepthBody(RaycastEntry* a, RaycastEntry* b) {
  // Puts the greatest depth first, so the walk over the hits meets the topmost object first.
  return b->depth < a->depth ? -1 : (b->depth > a->depth ? 1 : 0);
}

bool UICamera::PassesWidgetFilter(VE::GameObject* target, VE::Vector3 point) {
  // Set by ObjectAtBeneath: the given transform and everything below it are invisible to this
  // cast.
  if (Alive(raycastPassedOver) && target->get_transform()->IsChildOf(raycastPassedOver)) return false;
  // With a widget on the object, its visibility and its own hit test decide. Without one, the
  // alpha of the nearest rectangle above is used, and an object under no rectangle passes.
  if (auto* widget = target->GetComponentGeneric<UIWidget>(); Alive(widget)) {
    if (!widget->IsVisible()) return false;
    UIWidget::HitTest* test = widget->extraHitTest;
    return !test || test->Invoke(point);
  }
  UIAnchoredRect* rect = TarqTools::FindComponentInParents<UIAnchoredRect*>(target);
  return !Alive(rect) || rect->ComputeFinalAlpha(VE::Time::get_frameCount()) >= kMinimumAlpha;
}

bool UICamera::IsVisibleThroughPanelsBody(VE::Vector3 worldPoint, VE::GameObject* target) {
  // The point has to be visible in each panel up the chain, so a scroll view inside another is cut
  // by both. An object under no panel counts as visible.
  for (UIPanel* panel = TarqTools::FindComponentInParents<UIPanel*>(target); Alive(panel);
       panel = panel->GetParentPanel())
    if (!panel->IsPointVisible(worldPoint)) return false;
  return true;
}

VE::Rigidbody* UICamera::FindBodyAboveBody(VE::Transform* start) {
  for (VE::Transform* node = start; Alive(node); node = node->get_parent()) {
    // A panel ends the search, so an interface object is not swapped for a body further up in the
    // scene. The start object itself is looked at first.
    if (Alive(node->get_gameObject()->GetComponentGeneric<UIPanel>())) return nullptr;
    if (auto* body = node->get_gameObject()->GetComponentGeneric<VE::Rigidbody>(); Alive(body)) return body;
  }
  return nullptr;
}

VE::Rigidbody2D* UICamera::FindBody2DAboveBody(VE::Transform* start) {
  for (VE::Transform* node = start; Alive(node); node = node->get_parent()) {
    if (Alive(node->get_gameObject()->GetComponentGeneric<UIPanel>())) return nullptr;
    if (auto* body = node->get_gameObject()->GetComponentGeneric<VE::Rigidbody2D>(); Alive(body)) return body;
  }
  return nullptr;
}

void UICamera::RaycastPointerBody(MouseOrTouch* pointer) {
  const bool found = RaycastScreenPoint(VE::Vector3{pointer->position.x, pointer->position.y, 0.0f});
  // A miss goes to the default receiver, and to the observer if there is none. The pointer can
  // therefore have an object even over empty space.
  if (!found) lastHitObject = defaultReceiver;
  if (!Alive(lastHitObject)) lastHitObject = observerObject;
  // Each cast shifts the current object into lastObject. Casting twice in one pass would lose the
  // change that hover and drag are worked out from.
  pointer->lastObject = pointer->currentObject;
  pointer->currentObject = lastHitObject;
  storedEventPosition = pointer->position;
}

// Neighbour exchanges on a positive comparison only: equal depths keep the engine's order.
void UICamera::SortEntries() {
  for (int32_t end = hitList->size - 1; end > 0; --end) {
    bool swapped = false;
    for (int32_t i = 0; i < end; ++i) {
      RaycastEntry*& a = (*hitList->buffer)[size_t(i)];
      RaycastEntry*& b = (*hitList->buffer)[size_t(i + 1)];
      if (CompareEntryDepth(a, b) > 0) {
        std::swap(a, b);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

bool UICamera::RaycastUi3D(UICamera* eventCamera, VE::Ray ray, float distance, int32_t mask) {
  (void)eventCamera;
  // A full buffer may have cut hits off: it is doubled and the cast repeated, so the hits are all
  // RaycastAll's in its order, and a warm pass allocates nothing.
  size_t count = size_t(VE::Physics::RaycastNonAllocRay(ray, raycastHits, distance, mask));
  while (count == raycastHits->GetLength()) {
    raycastHits = ManagedArrayOf<VE::RaycastHit>::New(int32_t(count * 2));
    count = size_t(VE::Physics::RaycastNonAllocRay(ray, raycastHits, distance, mask));
  }
  if (count == 0) return false;
  ManagedArrayOf<VE::RaycastHit>* hits = raycastHits;
  // A single hit needs no depth and no sorting, so it is tested in place.
  if (count == 1) {
    VE::RaycastHit& hit = (*hits)[0];
    VE::GameObject* target = hit.get_collider()->get_gameObject();
    if (!PassesWidgetFilter(target, hit.get_point()) || !IsVisibleThroughPanels(hit.get_point(), target)) return false;
    lastRaycastHit = hit;
    lastHitPoint = hit.get_point();
    lastHitObject = target;
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    VE::RaycastHit& hit = (*hits)[i];
    VE::GameObject* target = hit.get_collider()->get_gameObject();
    if (!PassesWidgetFilter(target, hit.get_point())) continue;
    const int32_t depth = TarqTools::CalculateRaycastDepth(target);
    // Hits on objects without an enabled widget are left out when there are several to choose
    // from.
    if (depth == kNoEnabledWidget) continue;
    RaycastEntry* entry = TakeEntry();
    entry->depth = depth;
    entry->hit = hit;
    entry->point = hit.get_point();
    entry->target = target;
  }
  SortEntries();
  for (RaycastEntry* entry : *hitList) {
    // The panels are asked in sorted order and only until one hit is visible, so a clipped object
    // in front lets the one behind it through.
    if (!IsEntryVisible(entry)) continue;
    lastRaycastHit = entry->hit;
    lastHitObject = entry->target;
    lastHitPoint = entry->point;
    // The values are copied out above, because releasing clears the entries.
    ReleaseEntries();
    return true;
  }
  ReleaseEntries();
  return false;
}

bool UICamera::Raycast2D(UICamera* eventCamera, VE::Ray ray, int32_t mask) {
  VE::Plane plane = plane2D;
  float enter = 0.0f;
  // A ray that does not meet the plane hits nothing on this camera.
  if (!plane.IntersectRay(ray, enter)) return false;
  const VE::Vector3 point{ray.origin.x + ray.direction.x * enter, ray.origin.y + ray.direction.y * enter,
                          ray.origin.z + ray.direction.z * enter};
  const VE::Vector2 flat{point.x, point.y};
  // A 2D world takes the one collider the engine returns, with no depths or panels. The interface
  // kind below collects all colliders at the point and sorts them.
  if (eventCamera->eventKind == EventKind::World2D) {
    VE::Collider2D* collider = VE::Physics2D::OverlapPoint(flat, mask);
    if (!Alive(collider)) return false;
    lastHitPoint = point;
    lastHitObject = collider->get_gameObject();
    // The hit goes to the nearest body above the collider unless the camera asks for the
    // collider's own object.
    if (!eventCamera->useColliderObject) {
      if (VE::Rigidbody2D* body = FindBody2DAbove(lastHitObject->get_transform()))
        lastHitObject = body->get_gameObject();
    }
    return true;
  }
  lastHitPoint = point;
  ManagedArrayOf<VE::Collider2D*>* colliders = VE::Physics2D::OverlapPointAll(flat, mask);
  const size_t count = colliders ? colliders->GetLength() : 0;
  if (count == 0) return false;
  if (count == 1) {
    VE::GameObject* target = (*colliders)[0]->get_gameObject();
    if (!PassesWidgetFilter(target, point) || !IsVisibleThroughPanels(point, target)) return false;
    lastHitObject = target;
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    VE::GameObject* target = (*colliders)[i]->get_gameObject();
    if (!PassesWidgetFilter(target, point)) continue;
    // All hits share the same point, so the computed depth alone orders them.
    const int32_t depth = TarqTools::CalculateRaycastDepth(target);
    if (depth == kNoEnabledWidget) continue;
    RaycastEntry* entry = TakeEntry();
    entry->depth = depth;
    entry->point = point;
    entry->target = target;
  }
  SortEntries();
  for (RaycastEntry* entry : *hitList) {
    if (!IsEntryVisible(entry)) continue;
    lastHitObject = entry->target;
    ReleaseEntries();
    return true;
  }
  ReleaseEntries();
  return false;
}

// The wheel goes to the hovered object; where touches stand in for the mouse (a desktop window's
// mouse is a touch, so nothing is hovered), to the object under the mouse's place, so a list
// scrolls under the wheel as it does under a drag. The event pass's hit record is kept.
void UICamera::DeliverWheel() {
  if (ManagedStrings::View(scrollAxis).empty()) return;
  const float value = axisQuery->Invoke(scrollAxis);
  if (value == 0.0f) return;
  VE::GameObject* target = nullptr;
  if (Alive(hovered) && GetControlScheme() == ControlScheme::Mouse) target = hovered;
  if (!target) target = ObjectAt(VE::Input::get_mousePosition());
  if (!Alive(target)) return;
  CallHandler(onScroll, target, value);
  NotifyText(target, Texts::kOnScroll, RuntimeApi::Box(ClassOf<float>(), &value));
}

// Looks up the object at a point from outside the pointer code. The cast writes the shared hit
// record and the render camera, so these are saved and put back, and the current pass does not
// notice.
VE::GameObject* UICamera::ObjectAtBody(VE::Vector3 point) {
  VE::GameObject* hitBefore = lastHitObject;
  const VE::Vector3 pointBefore = lastHitPoint;
  const VE::RaycastHit raycastBefore = lastRaycastHit;
  VE::Camera* renderBefore = currentRenderCamera;
  VE::GameObject* found = nullptr;
  if (RaycastScreenPoint(point)) found = lastHitObject;
  lastHitObject = hitBefore;
  lastHitPoint = pointBefore;
  lastRaycastHit = raycastBefore;
  currentRenderCamera = renderBefore;
  return found;
}

VE::GameObject* UICamera::ObjectAtBeneathBody(VE::Vector3 point, VE::Transform* passedOver) {
  VE::Transform* before = raycastPassedOver;
  raycastPassedOver = passedOver;
  VE::GameObject* found = ObjectAt(point);
  // The earlier value is put back instead of null, so a call made inside another one leaves the
  // outer one intact.
  raycastPassedOver = before;
  return found;
}

bool UICamera::RaycastScreenPointBody(VE::Vector3 point) {
  // Cameras are tried from the highest depth down and the first hit ends the search, so an
  // interface camera in front covers the world behind it. A miss goes on to the next camera.
  for (int32_t c = 0; c < cameraList->size; ++c) {
    UICamera* eventCamera = (*cameraList->buffer)[size_t(c)];
    if (!Alive(eventCamera) || !eventCamera->get_enabled() || !TarqTools::GetActive(eventCamera->get_gameObject()))
      continue;
    VE::Camera* camera = eventCamera->GetCachedCamera();
    // On a hit this stays at the camera that was hit, and UpdateTouches and UpdateMouse then store
    // it as the press camera.
    currentRenderCamera = camera;
    const VE::Vector3 viewport = camera->ScreenToViewportPoint(point);
    // A NaN fails both comparisons and is skipped too.
    if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f)) continue;
    const VE::Ray ray = camera->ScreenPointToRay(point);
    // A layer has to be both drawn by the camera and allowed by receiverLayers.
    const int32_t mask = camera->get_cullingMask() & eventCamera->receiverLayers;
    const float distance = eventCamera->raycastRange > 0.0f ? eventCamera->raycastRange
                                                            : camera->get_farClipPlane() - camera->get_nearClipPlane();
    switch (eventCamera->eventKind) {
      case EventKind::World3D: {
        VE::RaycastHit hit{};
        // The break leaves the switch, not the loop, so the next camera gets its turn.
        if (!VE::Physics::RaycastRayHit(ray, hit, distance, mask)) break;
        lastRaycastHit = hit;
        lastHitPoint = hit.get_point();
        lastHitObject = hit.get_collider()->get_gameObject();
        if (!eventCamera->useColliderObject) {
          if (VE::Rigidbody* body = FindBodyAbove(lastHitObject->get_transform()))
            lastHitObject = body->get_gameObject();
        }
        return true;
      }
      case EventKind::Ui3D:
        if (RaycastUi3D(eventCamera, ray, distance, mask)) return true;
        break;
      case EventKind::World2D:
      case EventKind::Ui2D:
        if (Raycast2D(eventCamera, ray, mask)) return true;
        break;
    }
  }
  return false;
}

// --- counts, the pointer over the interface and the last event position --------------------------

int32_t UICamera::CountInputSourcesBody() {
  int32_t count = 0;
  for (MouseOrTouch* touch : *activeTouches)
    if (Alive(touch->pressedObject)) ++count;
  for (size_t i = 0; i < 3; ++i)
    if (Alive((*mousePointers)[i]->pressedObject)) ++count;
  if (Alive(controllerPointer->pressedObject)) ++count;
  return count;
}

int32_t UICamera::CountDraggedObjectsBody() {
  int32_t count = 0;
  for (MouseOrTouch* touch : *activeTouches)
    if (Alive(touch->draggedObject)) ++count;
  for (size_t i = 0; i < 3; ++i)
    if (Alive((*mousePointers)[i]->draggedObject)) ++count;
  if (Alive(controllerPointer->draggedObject)) ++count;
  return count;
}

bool UICamera::IsPointerOverUIBody() {
  // Inside the event pass the pointer being handled decides alone. Outside it, touches and the
  // controller count by what they pressed and the mouse by what it is over.
  if (MouseOrTouch* pointer = currentPointer) return pointer->IsOverUI();
  for (MouseOrTouch* touch : *activeTouches)
    if (IsInterfaceObject(touch->pressedObject)) return true;
  if (IsInterfaceObject((*mousePointers)[0]->currentObject)) return true;
  return IsInterfaceObject(controllerPointer->pressedObject);
}

VE::Vector2 UICamera::get_lastEventPositionBody() {
  // The controller has no position on the screen, so the centre of the hovered object's bounds is
  // projected and used instead.
  if (GetControlScheme() == ControlScheme::Controller) {
    VE::GameObject* target = GetHoveredObject();
    if (Alive(target)) {
      const VE::Bounds box = TarqMath::CalculateAbsoluteBounds(target->get_transform());
      // Without a camera for the layer the stored position stands.
      if (VE::Camera* camera = TarqTools::FindCameraRenderingLayer(target->get_layer())) {
        VE::Bounds copy = box;
        const VE::Vector3 screen = camera->WorldToScreenPoint(copy.Center());
        return VE::Vector2{screen.x, screen.y};
      }
    }
  }
  return storedEventPosition;
}

// An open popup list lifts the pause, so the controller can still choose from it and close it.
bool UICamera::get_controllerPausedBody() { return controllerPausedFlag && !UIPopupList::IsOpen(); }

bool UICamera::get_selectionHasInputBody() {
  VE::GameObject* target = selected;
  // The flag was taken when the object was selected, so the object is checked again for being
  // present and active.
  return selectionHasInputFlag && Alive(target) && target->get_activeInHierarchy();
}

VE::Ray UICamera::GetCurrentRayBody() {
  VE::Camera* camera = currentRenderCamera;
  MouseOrTouch* pointer = currentPointer;
  // Without a camera and a pointer, as between passes, the ray is all zero.
  if (!Alive(camera) || !pointer) return VE::Ray{};
  return camera->ScreenPointToRay(VE::Vector3{pointer->position.x, pointer->position.y, 0.0f});
}

// --- the mouse as a touch ------------------------------------------------------------------------

void UICamera::UpdateMouseAsTouch() {
  const bool down = VE::Input::GetMouseButtonDown(0), up = VE::Input::GetMouseButtonUp(0);
  // A mouse with no button down or just released is no touch, so nothing happens.
  if (!down && !up && !VE::Input::GetMouseButton(0)) return;
  // The single id 1 is the one UpdateTouches uses without multitouch.
  currentPointerId = 1;
  MouseOrTouch* pointer = (*mousePointers)[0];
  currentPointer = pointer;
  pointer->isNew = down;
  // The id goes in beside the pointer: the two lists stay parallel.
  if (down && !activeTouches->Contains(pointer)) {
    pointer->pressTime = Now();
    activeTouches->Add(pointer);
    activeTouchIds->Add(1);
  } else if (down) {
    pointer->pressTime = Now();
  }
  const VE::Vector3 mouse = VE::Input::get_mousePosition();
  const VE::Vector2 p{mouse.x, mouse.y};
  pointer->delta = VE::Vector2{p.x - pointer->position.x, p.y - pointer->position.y};
  pointer->position = p;
  RaycastPointer(pointer);
  // The camera of the press is kept for the drag and the release, as with real touches.
  if (down) {
    pointer->pressCamera = currentRenderCamera;
  } else if (Alive(pointer->pressedObject)) {
    currentRenderCamera = pointer->pressCamera;
  }
  // Has to come before HandlePointer, so that the wider touch distances apply to this press.
  SetLastInputKey(0);
  HandlePointer(down, up);
  // Removed after the release was handled. The index is looked up by pointer and used for both
  // lists, which keeps them parallel.
  if (up) {
    const int32_t index = activeTouches->IndexOf(pointer);
    if (index >= 0) {
      activeTouches->RemoveAt(index);
      activeTouchIds->RemoveAt(index);
    }
  }
  pointer->lastObject = nullptr;
  currentPointer = nullptr;
}

}  // namespace Tarq
