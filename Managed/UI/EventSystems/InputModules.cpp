// The input modules: the base protocol with hover tracking, the pointer bookkeeping of touches
// and the mouse, the standalone module (pointers, navigation, submit and cancel) and the
// touch-only module.
//
// Sections: helpers; UIInputModuleBase; UIMouseState; UIPointerInputModule; StandaloneInputModule;
// TouchInputModule; EventTrigger.
#include "Managed/UI/EventSystems/EventSystems.h"

#include <string>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::EventSystems {

// --- helpers -------------------------------------------------------------------------------------

namespace {
using VeltoEngine::Object;
bool Alive(VeltoEngine::Object* o) { return Object::ImplicitToBool(o); }
VeltoEngine::Vector2 MousePosition() {
  const VeltoEngine::Vector3 p = VeltoEngine::Input::get_mousePosition();
  return VeltoEngine::Vector2{p.x, p.y};
}
}  // namespace

// --- UIInputModuleBase ---------------------------------------------------------------------------

UIAxisEventData* UIInputModuleBase::GetAxisEventDataBody(float x, float y, float moveDeadZone) {
  // One event object serves all calls, so a result holds only until the next call resets it.
  if (!m_AxisEventData) m_AxisEventData = RuntimeApi::New<UIAxisEventData>(m_EventSystem);
  m_AxisEventData->Reset();
  m_AxisEventData->moveVector = VeltoEngine::Vector2{x, y};
  m_AxisEventData->moveDir = ClassifyMoveDirection(x, y, moveDeadZone);
  return m_AxisEventData;
}

UIEventData* UIInputModuleBase::GetEventDataBody() {
  if (!m_BaseEventData) m_BaseEventData = RuntimeApi::New<UIEventData>(m_EventSystem);
  // Resetting keeps the state of the previous event from carrying over. Callers share this object
  // and should not hold on to it.
  m_BaseEventData->Reset();
  return m_BaseEventData;
}

bool UIInputModuleBase::ShouldActivateBody() { return get_enabled() && get_gameObject()->get_activeInHierarchy(); }

void UIInputModuleBase::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  // The event system is looked up on the module's own object and told to rebuild its list, which
  // is how an enabled module becomes a candidate in Update.
  m_EventSystem = GetComponentGeneric<EventSystem>();
  if (Alive(m_EventSystem)) m_EventSystem->RefreshModules();
}

void UIInputModuleBase::OnDisableBody() {
  // The rebuilt list leaves out modules that are not active.
  if (Alive(m_EventSystem)) m_EventSystem->RefreshModules();
  UIComponentBase::OnDisableBody();
}

// Expects candidates already sorted by RaycastAll, so the first hit whose object is alive is the
// foremost. If there is none, a default result is returned.
UIRaycastResult UIInputModuleBase::FirstValidRaycast(System::Collections::Generic::List<UIRaycastResult>* candidates) {
  for (int32_t i = 0; i < candidates->get_Count(); ++i) {
    UIRaycastResult result = candidates->get_Item(i);
    if (Alive(result.gameObject)) return result;
  }
  return UIRaycastResult{};
}

// Lengths are compared squared. With a dead zone of 0.6, (0.3, 0.4) gives 0.25 < 0.36 and so None.
// The larger axis decides the direction and a tie goes to the vertical one: (0.6, 0.6) is Up.
UIMoveDirection UIInputModuleBase::ClassifyMoveDirection(float x, float y, float deadZone) {
  if (x * x + y * y < deadZone * deadZone) return UIMoveDirection::None;
  if (std::fabs(x) > std::fabs(y)) return x > 0 ? UIMoveDirection::Right : UIMoveDirection::Left;
  return y > 0 ? UIMoveDirection::Up : UIMoveDirection::Down;
}

VeltoEngine::GameObject* UIInputModuleBase::FindCommonAncestor(VeltoEngine::GameObject* g1,
                                                               VeltoEngine::GameObject* g2) {
  if (!Alive(g1) || !Alive(g2)) return nullptr;
  // For each ancestor of g1, starting with g1 itself, the whole chain of g2 is searched, so the
  // first match is the nearest shared object. It can be g1 or g2 itself; objects under different
  // roots give null.
  for (VeltoEngine::Transform* t1 = g1->get_transform(); Alive(t1); t1 = t1->get_parent())
    for (VeltoEngine::Transform* t2 = g2->get_transform(); Alive(t2); t2 = t2->get_parent())
      if (t1 == t2) return t1->get_gameObject();
  return nullptr;
}

// Sends exit events up the old chain and enter events up the new one, both stopping below the
// nearest shared ancestor. Moving from A/B/C to A/D exits C and B and enters D, while A hears
// nothing.
void UIInputModuleBase::UpdateHoverTarget(UIPointerEventData* p, VeltoEngine::GameObject* g) {
  // If the old object is destroyed, its parent chain can no longer be walked, so the recorded
  // hovered list says who must get an exit event. The same list serves when the pointer is over
  // nothing now.
  if (!Alive(g) || !Alive(p->pointerEnter)) {
    for (int32_t i = 0; i < p->hovered->get_Count(); ++i)
      UIEventDispatch::Send<IUIPointerExitHandler*>(p->hovered->get_Item(i), p, UIEventDispatch::get_pointerExit());
    p->hovered->Clear();
    if (!Alive(g)) {
      p->pointerEnter = nullptr;
      return;
    }
  }
  if (p->pointerEnter == g && Alive(g)) return;
  // Null when the old object is gone, in which case the enter loop below runs all the way to the
  // root.
  VeltoEngine::GameObject* common = FindCommonAncestor(p->pointerEnter, g);
  if (Alive(p->pointerEnter)) {
    for (VeltoEngine::Transform* t = p->pointerEnter->get_transform(); Alive(t); t = t->get_parent()) {
      if (Alive(common) && common->get_transform() == t) break;
      VeltoEngine::GameObject* left = t->get_gameObject();
      UIEventDispatch::Send<IUIPointerExitHandler*>(left, p, UIEventDispatch::get_pointerExit());
      // The hovered list is kept in step with the events sent, because the branch above depends on
      // it.
      p->hovered->Remove(left);
    }
  }
  // Set between the two loops: exit handlers still see the old object, enter handlers the new one.
  p->pointerEnter = g;
  if (Alive(g)) {
    for (VeltoEngine::Transform* t = g->get_transform(); Alive(t); t = t->get_parent()) {
      VeltoEngine::GameObject* entered = t->get_gameObject();
      if (Alive(common) && entered == common) break;
      UIEventDispatch::Send<IUIPointerEnterHandler*>(entered, p, UIEventDispatch::get_pointerEnter());
      p->hovered->Add(entered);
    }
  }
}

// --- UIMouseState --------------------------------------------------------------------------------

bool UIMouseState::AnyPressesThisFrame() {
  for (UIMouseButtonEntry* entry : *m_TrackedButtons)
    if (entry->eventData->PressedThisFrame()) return true;
  return false;
}

bool UIMouseState::AnyReleasesThisFrame() {
  for (UIMouseButtonEntry* entry : *m_TrackedButtons)
    if (entry->eventData->ReleasedThisFrame()) return true;
  return false;
}

// Creates the entry on first request, so the result is never null and each button has a single
// entry.
UIMouseButtonEntry* UIMouseState::GetButtonState(UIPointerButton button) {
  for (UIMouseButtonEntry* entry : *m_TrackedButtons)
    if (entry->button == button) return entry;
  auto* entry = RuntimeApi::New<UIMouseButtonEntry>();
  entry->button = button;
  m_TrackedButtons->Add(entry);
  return entry;
}

void UIMouseState::SetButtonState(UIPointerButton button, UIFramePressState stateForMouseButton,
                                  UIPointerEventData* data) {
  UIMouseButtonEntry* entry = GetButtonState(button);
  entry->eventData->buttonState = stateForMouseButton;
  // The entry keeps the pointer object itself, so later changes to that object show up through the
  // entry as well.
  entry->eventData->buttonData = data;
}

// --- UIPointerInputModule ------------------------------------------------------------------------

void UIPointerInputModule::Ctor() {
  UIInputModuleBase::Ctor();
  m_PointerData = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, UIPointerEventData*>>();
  m_MouseState = RuntimeApi::New<UIMouseState>();
}

// Returns true only when a pointer was created. An existing pointer gives false with data set; an
// unknown one without create gives false with data null.
bool UIPointerInputModule::GetOrCreatePointer(int32_t id, UIPointerEventData*& data, bool create) {
  data = nullptr;
  if (m_PointerData->TryGetValue(id, data)) return false;
  if (!create) return false;
  data = RuntimeApi::New<UIPointerEventData>(get_eventSystem());
  data->pointerId = id;
  m_PointerData->Add(id, data);
  return true;
}

void UIPointerInputModule::RemovePointer(UIPointerEventData* data) { m_PointerData->Remove(data->pointerId); }

UIPointerEventData* UIPointerInputModule::FindPointer(int32_t id) {
  UIPointerEventData* data = nullptr;
  // Looks up without creating, so an unknown id gives null and leaves the table as it was.
  GetOrCreatePointer(id, data, false);
  return data;
}

UIPointerEventData* UIPointerInputModule::GetTouchPointer(VeltoEngine::Touch input, bool& pressed, bool& released) {
  UIPointerEventData* data = nullptr;
  const bool created = GetOrCreatePointer(input.GetFingerId(), data, true);
  data->Reset();
  const VeltoEngine::TouchPhase phase = input.GetPhase();
  // A touch seen for the first time counts as pressed whatever its phase, so one whose Began phase
  // was missed still gets a press before its release.
  pressed = created || phase == VeltoEngine::TouchPhase::Began;
  released = phase == VeltoEngine::TouchPhase::Canceled || phase == VeltoEngine::TouchPhase::Ended;
  const VeltoEngine::Vector2 at = input.GetPosition();
  if (created) data->position = at;
  // Taken before the position is overwritten: from (10, 10) to (13, 14) gives (3, 4). A touch that
  // has just been pressed has no movement yet.
  data->delta =
      pressed ? VeltoEngine::Vector2{0, 0} : VeltoEngine::Vector2{at.x - data->position.x, at.y - data->position.y};
  data->position = at;
  data->button = UIPointerButton::Left;
  get_eventSystem()->RaycastAll(data, m_RaycastResultCache);
  data->pointerCurrentRaycast = FirstValidRaycast(m_RaycastResultCache);
  // The cache is shared by the pointers of this module, so it is emptied once the first hit has
  // been copied out.
  m_RaycastResultCache->Clear();
  return data;
}

// Copies where the pointer is and what it is over, but not its press, click or drag state, which
// each button keeps for itself.
void UIPointerInputModule::CopyPointerState(UIPointerEventData* from, UIPointerEventData* to) {
  to->position = from->position;
  to->delta = from->delta;
  to->scrollDelta = from->scrollDelta;
  to->pointerCurrentRaycast = from->pointerCurrentRaycast;
  to->pointerEnter = from->pointerEnter;
}

UIFramePressState UIPointerInputModule::ReadPressState(int32_t buttonId) {
  const bool down = VeltoEngine::Input::GetMouseButtonDown(buttonId);
  const bool up = VeltoEngine::Input::GetMouseButtonUp(buttonId);
  // Both can be true when a button goes down and up within one frame. Testing this first keeps the
  // release from being lost.
  if (down && up) return UIFramePressState::PressedAndReleased;
  if (down) return UIFramePressState::Pressed;
  if (up) return UIFramePressState::Released;
  return UIFramePressState::NotChanged;
}

// The id argument is ignored. Only the left pointer is measured and raycast; right and middle take
// over its position and hit, so one frame costs one raycast.
UIMouseState* UIPointerInputModule::GetMousePointerDataBody(int32_t) {
  UIPointerEventData* left = nullptr;
  const bool created = GetOrCreatePointer(kMouseLeftId, left, true);
  left->Reset();
  const VeltoEngine::Vector2 at = MousePosition();
  // On the first call there is no earlier position, so the delta comes out as zero instead of a
  // jump from the origin.
  if (created) left->position = at;
  left->delta = VeltoEngine::Vector2{at.x - left->position.x, at.y - left->position.y};
  left->position = at;
  left->scrollDelta = VeltoEngine::Input::get_mouseScrollDelta();
  left->button = UIPointerButton::Left;
  get_eventSystem()->RaycastAll(left, m_RaycastResultCache);
  left->pointerCurrentRaycast = FirstValidRaycast(m_RaycastResultCache);
  m_RaycastResultCache->Clear();
  UIPointerEventData* right = nullptr;
  GetOrCreatePointer(kMouseRightId, right, true);
  // The hover object copied here is the one from the previous move, since ProcessMove has not yet
  // run for this frame.
  CopyPointerState(left, right);
  right->button = UIPointerButton::Right;
  UIPointerEventData* middle = nullptr;
  GetOrCreatePointer(kMouseMiddleId, middle, true);
  CopyPointerState(left, middle);
  middle->button = UIPointerButton::Middle;
  m_MouseState->SetButtonState(UIPointerButton::Left, ReadPressState(0), left);
  m_MouseState->SetButtonState(UIPointerButton::Right, ReadPressState(1), right);
  m_MouseState->SetButtonState(UIPointerButton::Middle, ReadPressState(2), middle);
  return m_MouseState;
}

bool UIPointerInputModule::ShouldStartDrag(VeltoEngine::Vector2 pressPos, VeltoEngine::Vector2 currentPos,
                                           float threshold, bool useDragThreshold) {
  if (!useDragThreshold) return true;
  const float dx = pressPos.x - currentPos.x, dy = pressPos.y - currentPos.y;
  // Squared lengths again, with the limit itself included. For a threshold of 10, a move of (6, 8)
  // gives 100 and starts a drag, while (6, 7) gives 85 and does not.
  return dx * dx + dy * dy >= threshold * threshold;
}

void UIPointerInputModule::ProcessMoveBody(UIPointerEventData* pointerEvent) {
  UpdateHoverTarget(pointerEvent, pointerEvent->pointerCurrentRaycast.gameObject);
}

// Starts a drag once the pointer has moved far enough, then sends a drag event on each moving
// frame. The frame that starts the drag sends both beginDrag and the first drag event.
void UIPointerInputModule::ProcessDragBody(UIPointerEventData* p) {
  if (!p->IsPointerMoving()) return;
  if (Alive(p->pointerDrag) && !p->dragging &&
      ShouldStartDrag(p->pressPosition, p->position, float(get_eventSystem()->get_pixelDragThreshold()),
                      p->useDragThreshold)) {
    UIEventDispatch::Send<IUIBeginDragHandler*>(p->pointerDrag, p, UIEventDispatch::get_beginDrag());
    p->dragging = true;
  }
  if (p->dragging && Alive(p->pointerDrag)) {
    // When something other than the pressed object is dragged, the press is given up: it gets its
    // pointer-up now, and the later release cannot click. If both are the same object, the press
    // stays valid and can still end in a click.
    if (Object::OperatorNotEqual(p->get_pointerPress(), p->pointerDrag)) {
      UIEventDispatch::Send<IUIPointerUpHandler*>(p->get_pointerPress(), p, UIEventDispatch::get_pointerUp());
      p->eligibleForClick = false;
      p->set_pointerPress(nullptr);
      p->rawPointerPress = nullptr;
    }
    UIEventDispatch::Send<IUIDragHandler*>(p->pointerDrag, p, UIEventDispatch::get_drag());
  }
}

bool UIPointerInputModule::IsPointerOverGameObjectBody(int32_t pointerId) {
  UIPointerEventData* data = FindPointer(pointerId);
  return data && Alive(data->pointerEnter);
}

void UIPointerInputModule::ClearPointersAndSelection() {
  UIEventData* eventData = GetEventData();
  // Exit events go out before the table is cleared, because afterwards nothing records which
  // objects were hovered.
  m_PointerData->ForEach([this](int32_t, UIPointerEventData* pointer) { UpdateHoverTarget(pointer, nullptr); });
  m_PointerData->Clear();
  get_eventSystem()->SetSelectedGameObject(nullptr, eventData);
}

// Clears the selection unless the nearest select handler at or above the pressed object is the
// selected one. Pressing a child of the selected object therefore keeps the selection. Nothing new
// is selected here; that is left to the handlers.
void UIPointerInputModule::DeselectIfPressedElsewhere(VeltoEngine::GameObject* currentOverGo,
                                                      UIEventData* pointerEvent) {
  VeltoEngine::GameObject* selectable = UIEventDispatch::FindHandlerUpwards<IUISelectHandler*>(currentOverGo);
  if (Object::OperatorNotEqual(selectable, get_eventSystem()->get_currentSelectedGameObject()))
    get_eventSystem()->SetSelectedGameObject(nullptr, pointerEvent);
}

// Touches pass withHover as true because they have no hover before the press. The mouse passes
// false, since ProcessMove keeps its hover up to date.
void UIPointerInputModule::PressPointer(UIPointerEventData* p, VeltoEngine::GameObject* g, bool withHover) {
  p->eligibleForClick = true;
  p->delta = VeltoEngine::Vector2{0, 0};
  p->dragging = false;
  // Turned back on for each press before any handler runs, so a handler that switches it off
  // affects this press alone.
  p->useDragThreshold = true;
  p->pressPosition = p->position;
  p->pointerPressRaycast = p->pointerCurrentRaycast;
  DeselectIfPressedElsewhere(g, p);
  if (withHover && p->pointerEnter != g) {
    UpdateHoverTarget(p, g);
    p->pointerEnter = g;
  }
  VeltoEngine::GameObject* target =
      UIEventDispatch::SendUpwards<IUIPointerDownHandler*>(g, p, UIEventDispatch::get_pointerDown());
  // With no pointer-down handler, the click handler becomes the press target, so ReleasePointer
  // can match it. If a child handles the press and only its parent handles clicks, the two differ
  // and no click is sent.
  if (!Alive(target)) target = UIEventDispatch::FindHandlerUpwards<IUIPointerClickHandler*>(g);
  const float now = VeltoEngine::Time::get_unscaledTime();
  if (Object::OperatorEqual(target, p->lastPress)) {
    // Presses on the same target at 1.0, 1.2 and 1.6 seconds count 1, 2, 1: the second follows
    // within 0.3 seconds, the third after 0.4.
    p->clickCount = (now - p->clickTime < 0.3f) ? p->clickCount + 1 : 1;
    p->clickTime = now;
  } else {
    p->clickCount = 1;
  }
  p->set_pointerPress(target);
  p->rawPointerPress = g;
  p->clickTime = now;
  // Looked up separately from the press target, so pressing a button inside a scrollable area can
  // click the one and drag the other.
  p->pointerDrag = UIEventDispatch::FindHandlerUpwards<IUIDragHandler*>(g);
  if (Alive(p->pointerDrag))
    UIEventDispatch::Send<IUIPotentialDragHandler*>(p->pointerDrag, p, UIEventDispatch::get_potentialDrag());
}

// The order is pointer-up, then click or drop, then endDrag. Press and drag fields are cleared
// only after the events that need them.
void UIPointerInputModule::ReleasePointer(UIPointerEventData* p, VeltoEngine::GameObject* g) {
  UIEventDispatch::Send<IUIPointerUpHandler*>(p->get_pointerPress(), p, UIEventDispatch::get_pointerUp());
  VeltoEngine::GameObject* clickHandler = UIEventDispatch::FindHandlerUpwards<IUIPointerClickHandler*>(g);
  // A click needs the release to be over the same click handler that was pressed. Click and drop
  // exclude each other, even if a drag was under way.
  if (Alive(p->get_pointerPress()) && p->get_pointerPress() == clickHandler && p->eligibleForClick) {
    UIEventDispatch::Send<IUIPointerClickHandler*>(p->get_pointerPress(), p, UIEventDispatch::get_pointerClick());
  } else if (Alive(p->pointerDrag) && p->dragging) {
    // The drop goes to what lies under the pointer, not to the dragged object, which gets its
    // endDrag below.
    UIEventDispatch::SendUpwards<IUIDropHandler*>(g, p, UIEventDispatch::get_drop());
  }
  p->eligibleForClick = false;
  p->set_pointerPress(nullptr);
  p->rawPointerPress = nullptr;
  if (Alive(p->pointerDrag) && p->dragging)
    UIEventDispatch::Send<IUIEndDragHandler*>(p->pointerDrag, p, UIEventDispatch::get_endDrag());
  p->dragging = false;
  p->pointerDrag = nullptr;
}

void UIPointerInputModule::ProcessTouchPressAndRelease(UIPointerEventData* p, bool pressed, bool released) {
  VeltoEngine::GameObject* g = p->pointerCurrentRaycast.gameObject;
  // Both flags can be set in one call, for example for a touch first seen in its Ended phase;
  // press must then run before release.
  if (pressed) PressPointer(p, g, true);
  if (released) {
    ReleasePointer(p, g);
    // A lifted finger leaves everything it hovered.
    UIEventDispatch::SendUpwards<IUIPointerExitHandler*>(p->pointerEnter, p, UIEventDispatch::get_pointerExit());
    // Cleared so that the pointer no longer counts as being over an object.
    p->pointerEnter = nullptr;
  }
}

bool UIPointerInputModule::ProcessTouchEvents() {
  const int32_t count = VeltoEngine::Input::get_touchCount();
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
    if (touch.GetTouchKind() == 1) continue;  // indirect touches
    bool pressed = false, released = false;
    UIPointerEventData* pointer = GetTouchPointer(touch, pressed, released);
    ProcessTouchPressAndRelease(pointer, pressed, released);
    if (!released) {
      // Hover is updated before dragging, so drag handlers see the current pointerEnter.
      ProcessMove(pointer);
      ProcessDrag(pointer);
    } else {
      // Forgetting the pointer means that a reused finger id starts afresh and counts as pressed
      // in GetTouchPointer.
      RemovePointer(pointer);
    }
  }
  // True even when the touches were all skipped as indirect. StandaloneInputModule uses this to
  // leave the mouse alone for the frame.
  return count > 0;
}

ManagedString* UIPointerInputModule::ToStringBody() {
  std::string text = std::string("pointer input module of type ") + m_Class->m_Namespace + "." + m_Class->m_Name + "\n";
  m_PointerData->ForEach([&text](int32_t id, UIPointerEventData* pointer) {
    text += "pointer " + std::to_string(id) + "\n" + RuntimeApi::StringToUTF8(ObjectToString(pointer)) + "\n";
  });
  return MakeManagedString(text);
}

// --- StandaloneInputModule -----------------------------------------------------------------------

void StandaloneInputModule::Ctor() {
  UIPointerInputModule::Ctor();
  m_HorizontalAxis = MakeManagedString(kHorizontalAxisName);
  m_VerticalAxis = MakeManagedString(kVerticalAxisName);
  m_SubmitButton = MakeManagedString(kSubmitButtonName);
  m_CancelButton = MakeManagedString(kCancelButtonName);
  m_InputActionsPerSecond = 10;
  m_RepeatDelay = 0.5f;
}

void StandaloneInputModule::UpdateModuleBody() {
  // The event system calls this before asking ShouldActivate, which compares the two positions to
  // detect mouse movement.
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = MousePosition();
}

bool StandaloneInputModule::IsSupportedBody() {
  return m_ForceModuleActive || VeltoEngine::Input::get_mousePresent() || VeltoEngine::Input::TouchSupported();
}

// Any single sign of input is enough: a button, an axis off zero, the slightest mouse movement, a
// click or a touch. Forcing the module skips those tests but not the base check for being enabled
// and active.
bool StandaloneInputModule::ShouldActivateBody() {
  if (!UIInputModuleBase::ShouldActivateBody()) return false;
  const float dx = m_MousePosition.x - m_LastMousePosition.x, dy = m_MousePosition.y - m_LastMousePosition.y;
  return m_ForceModuleActive || VeltoEngine::Input::GetButtonDown(m_SubmitButton) ||
         VeltoEngine::Input::GetButtonDown(m_CancelButton) ||
         !VeltoEngine::Mathf::NearlyEqual(VeltoEngine::Input::GetAxisRaw(m_HorizontalAxis), 0.0f) ||
         !VeltoEngine::Mathf::NearlyEqual(VeltoEngine::Input::GetAxisRaw(m_VerticalAxis), 0.0f) ||
         dx * dx + dy * dy > 0.0f || VeltoEngine::Input::GetMouseButtonDown(0) ||
         VeltoEngine::Input::get_touchCount() > 0;
}

void StandaloneInputModule::ActivateBody() {
  m_MousePosition = MousePosition();
  // Equal positions mean that no movement is reported until the mouse really moves.
  m_LastMousePosition = m_MousePosition;
  VeltoEngine::GameObject* toSelect = get_eventSystem()->get_currentSelectedGameObject();
  if (!Alive(toSelect)) toSelect = get_eventSystem()->get_firstSelectedGameObject();
  // A live selection is kept, and setting it again sends no events. Otherwise the system's
  // first-selected object is chosen.
  get_eventSystem()->SetSelectedGameObject(toSelect, GetEventData());
}

void StandaloneInputModule::ProcessBody() {
  // The selected object is updated even with navigation switched off. If a handler uses that
  // event, move and submit are skipped for this frame, and a used move skips submit.
  bool used = SendUpdateToSelection();
  if (get_eventSystem()->get_sendNavigationEvents()) {
    if (!used) used = SendMoveToSelection();
    if (!used) SendSubmitOrCancel();
  }
  // The mouse is read only in frames without touches.
  if (!ProcessTouchEvents()) ProcessMouse(0);
}

bool StandaloneInputModule::SendUpdateToSelection() {
  VeltoEngine::GameObject* selected = get_eventSystem()->get_currentSelectedGameObject();
  if (!Alive(selected)) return false;
  UIEventData* data = GetEventData();
  UIEventDispatch::Send<IUIUpdateSelectedHandler*>(selected, data, UIEventDispatch::get_updateSelected());
  return data->get_used();
}

bool StandaloneInputModule::SendSubmitOrCancel() {
  VeltoEngine::GameObject* selected = get_eventSystem()->get_currentSelectedGameObject();
  if (!Alive(selected)) return false;
  // Submit and cancel share one event object, and both are sent if both buttons go down in the
  // same frame.
  UIEventData* data = GetEventData();
  if (VeltoEngine::Input::GetButtonDown(m_SubmitButton))
    UIEventDispatch::Send<IUISubmitHandler*>(selected, data, UIEventDispatch::get_submit());
  if (VeltoEngine::Input::GetButtonDown(m_CancelButton))
    UIEventDispatch::Send<IUICancelHandler*>(selected, data, UIEventDispatch::get_cancel());
  return data->get_used();
}

VeltoEngine::Vector2 StandaloneInputModule::ReadMoveVector() {
  VeltoEngine::Vector2 move{VeltoEngine::Input::GetAxisRaw(m_HorizontalAxis),
                            VeltoEngine::Input::GetAxisRaw(m_VerticalAxis)};
  // On the frame a direction is pressed, a small axis value is raised to full strength. A reading
  // of 0.2 becomes 1 and so passes the 0.6 dead zone used by SendMoveToSelection.
  auto snap = [](float v) { return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f); };
  if (VeltoEngine::Input::GetButtonDown(m_HorizontalAxis)) move.x = snap(move.x);
  if (VeltoEngine::Input::GetButtonDown(m_VerticalAxis)) move.y = snap(move.y);
  return move;
}

// Sends a move at once on a button press and repeats it while the axis is held. The count of
// consecutive moves decides whether the long first delay or the short repeat interval applies.
bool StandaloneInputModule::SendMoveToSelection() {
  const float now = VeltoEngine::Time::get_unscaledTime();
  const VeltoEngine::Vector2 move = ReadMoveVector();
  if (VeltoEngine::Mathf::NearlyEqual(move.x, 0.0f) && VeltoEngine::Mathf::NearlyEqual(move.y, 0.0f)) {
    // Letting go ends the series, so the next push starts with the long delay again.
    m_ConsecutiveMoveCount = 0;
    return false;
  }
  const bool pressed =
      VeltoEngine::Input::GetButtonDown(m_HorizontalAxis) || VeltoEngine::Input::GetButtonDown(m_VerticalAxis);
  // A positive dot product means that less than 90 degrees lie between this move and the last one
  // sent.
  const bool similar = VeltoEngine::Vector2::Dot(move, m_LastMoveVector) > 0;
  if (!pressed) {
    // With the constructor's values of 0.5 and 10, a direction pressed at 0 seconds repeats just
    // after 0.5 and then about every 0.1. A change of direction waits only the short interval.
    const float wait = (similar && m_ConsecutiveMoveCount == 1) ? m_RepeatDelay : 1.0f / m_InputActionsPerSecond;
    if (!(now > m_PrevActionTime + wait)) return false;
  }
  UIAxisEventData* data = GetAxisEventData(move.x, move.y, 0.6f);
  if (data->moveDir == UIMoveDirection::None) {
    m_ConsecutiveMoveCount = 0;
  } else {
    UIEventDispatch::Send<IUIMoveHandler*>(get_eventSystem()->get_currentSelectedGameObject(), data,
                                           UIEventDispatch::get_move());
    m_ConsecutiveMoveCount = similar ? m_ConsecutiveMoveCount + 1 : 1;
    // Time and direction are recorded only when a move was sent, so moves inside the dead zone do
    // not delay the next one.
    m_PrevActionTime = now;
    m_LastMoveVector = move;
  }
  return data->get_used();
}

void StandaloneInputModule::ProcessMouse(int32_t id) {
  UIMouseState* state = GetMousePointerData(id);
  UIMouseButtonData* left = state->GetButtonState(UIPointerButton::Left)->eventData;
  ProcessMouseButton(left);
  // Hover is tracked on the left pointer alone. The other two receive it through CopyPointerState,
  // so hover events are not sent three times.
  ProcessMove(left->buttonData);
  ProcessDrag(left->buttonData);
  UIMouseButtonData* right = state->GetButtonState(UIPointerButton::Right)->eventData;
  ProcessMouseButton(right);
  ProcessDrag(right->buttonData);
  UIMouseButtonData* middle = state->GetButtonState(UIPointerButton::Middle)->eventData;
  ProcessMouseButton(middle);
  ProcessDrag(middle->buttonData);
  // Scrolling is read from the left pointer and offered to the nearest scroll handler at or above
  // the object under it.
  if (!VeltoEngine::Mathf::NearlyEqual(left->buttonData->scrollDelta.SquaredLength(), 0.0f)) {
    VeltoEngine::GameObject* scrollHandler =
        UIEventDispatch::FindHandlerUpwards<IUIScrollHandler*>(left->buttonData->pointerCurrentRaycast.gameObject);
    UIEventDispatch::SendUpwards<IUIScrollHandler*>(scrollHandler, left->buttonData, UIEventDispatch::get_scroll());
  }
}

void StandaloneInputModule::ProcessMouseButton(UIMouseButtonData* data) {
  UIPointerEventData* p = data->buttonData;
  VeltoEngine::GameObject* g = p->pointerCurrentRaycast.gameObject;
  if (data->PressedThisFrame()) PressPointer(p, g, false);
  if (data->ReleasedThisFrame()) {
    ReleasePointer(p, g);
    // After a drag the hover state is rebuilt for the object now under the mouse.
    if (Object::OperatorNotEqual(g, p->pointerEnter)) {
      // Leaving everything first empties the hovered list, so ancestors shared by the old and new
      // objects also get an exit and a fresh enter.
      UpdateHoverTarget(p, nullptr);
      UpdateHoverTarget(p, g);
    }
  }
}

// --- TouchInputModule ----------------------------------------------------------------------------

void TouchInputModule::UpdateModuleBody() {
  // Kept for ShouldActivateBody, which treats a difference between the two positions as movement
  // when the mouse stands in for touches.
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = MousePosition();
}

bool TouchInputModule::IsSupportedBody() { return m_ForceModuleActive || VeltoEngine::Input::TouchSupported(); }

bool TouchInputModule::ShouldActivateBody() {
  if (!UIInputModuleBase::ShouldActivateBody()) return false;
  if (m_ForceModuleActive) return true;
  // With faked input, a mouse press or movement counts as the activity that a touch would
  // otherwise supply.
  if (UseFakeInput()) {
    const float dx = m_MousePosition.x - m_LastMousePosition.x, dy = m_MousePosition.y - m_LastMousePosition.y;
    return VeltoEngine::Input::GetMouseButtonDown(0) || dx * dx + dy * dy > 0.0f;
  }
  return VeltoEngine::Input::get_touchCount() > 0;
}

void TouchInputModule::ProcessBody() {
  if (UseFakeInput())
    FakeTouches();
  else
    ProcessTouchEvents();
}

void TouchInputModule::FakeTouches() {
  UIMouseButtonData* left = GetMousePointerData(0)->GetButtonState(UIPointerButton::Left)->eventData;
  // Matches GetTouchPointer, where a new press has no movement.
  if (left->PressedThisFrame()) left->buttonData->delta = VeltoEngine::Vector2{0, 0};
  ProcessTouchPressAndRelease(left->buttonData, left->PressedThisFrame(), left->ReleasedThisFrame());
  // A finger hovers and drags only while it is down, so the mouse does so only while its button is
  // held. Without this test, the hover cleared on release would come back at once.
  if (VeltoEngine::Input::GetMouseButton(0)) {
    ProcessMove(left->buttonData);
    ProcessDrag(left->buttonData);
  }
}

ManagedString* TouchInputModule::ToStringBody() {
  std::string text = UseFakeInput() ? "input: faked from the mouse" : "input: touches";
  if (UseFakeInput()) {
    // FindPointer returns null until the mouse has been processed once, and the pointer text is
    // then left out.
    if (UIPointerEventData* pointer = FindPointer(kMouseLeftId))
      text += "\n" + RuntimeApi::StringToUTF8(ObjectToString(pointer));
  } else {
    m_PointerData->ForEach([&text](int32_t id, UIPointerEventData* pointer) {
      text += "\npointer " + std::to_string(id) + "\n" + RuntimeApi::StringToUTF8(ObjectToString(pointer));
    });
  }
  return MakeManagedString(text);
}

// --- EventTrigger --------------------------------------------------------------------------------

void EventTrigger::Dispatch(int32_t kind, UIEventData* eventData) {
  System::Collections::Generic::List<UITriggerEntry*>* entries = get_triggers();
  // Fixed before the loop, so entries that a callback appends wait for the next Dispatch. Matching
  // entries run in list order, and those without a callback are passed over.
  const int32_t count = entries->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UITriggerEntry* entry = entries->get_Item(i);
    if (entry->eventKind == kind && entry->callback) entry->callback->Invoke(eventData);
  }
}

}  // namespace VeltoEngine::EventSystems
