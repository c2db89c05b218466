/*
 * Turns input events on one object into calls to the handlers registered for it. UIEventListener
 * passes an event to a single delegate together with its own object, while UIEventTrigger runs a
 * list of event delegates that receive no event data. Drag start, drag and drag end go through at
 * any time; the other events first need an enabled collider on the object. Trigger events all pass
 * through RunList, where the shared current names the running trigger and keeps a second list from
 * starting inside the first.
 */
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"

#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"

namespace Tarq {
namespace VE = VeltoEngine;

bool UIEventListener::IsColliderEnabled(VE::GameObject* target) {
  if (!VE::Present(target)) return false;
  // A 3D collider decides alone: if it is present but disabled the answer is false, even when an
  // enabled 2D collider sits beside it.
  if (auto* collider = target->GetComponentGeneric<VE::Collider>(); VE::Present(collider))
    return collider->get_enabled();
  if (auto* flat = target->GetComponentGeneric<VE::Collider2D>(); VE::Present(flat)) return flat->get_enabled();
  return false;
}

UIEventListener* UIEventListener::GetOrAdd(VE::GameObject* target) {
  // The target is used unchecked, so it must exist. Repeated calls give back the same listener,
  // which keeps the delegates already set on it.
  auto* listener = target->GetComponentGeneric<UIEventListener>();
  if (!VE::Present(listener)) listener = target->AddComponentGeneric<UIEventListener>();
  return listener;
}

// --- the listener: gate first, then the delegate with the listener's object ----------------------

void UIEventListener::OnSubmit() {
  if (IsColliderEnabled(get_gameObject()) && onSubmit) onSubmit->Invoke(get_gameObject());
}
void UIEventListener::OnClick() {
  if (IsColliderEnabled(get_gameObject()) && onClick) onClick->Invoke(get_gameObject());
}
void UIEventListener::OnDoubleClick() {
  if (IsColliderEnabled(get_gameObject()) && onDoubleClick) onDoubleClick->Invoke(get_gameObject());
}
void UIEventListener::OnHover(bool isOver) {
  if (IsColliderEnabled(get_gameObject()) && onHover) onHover->Invoke(get_gameObject(), isOver);
}
void UIEventListener::OnPress(bool isPressed) {
  if (IsColliderEnabled(get_gameObject()) && onPress) onPress->Invoke(get_gameObject(), isPressed);
}
void UIEventListener::OnSelect(bool isSelected) {
  if (IsColliderEnabled(get_gameObject()) && onSelect) onSelect->Invoke(get_gameObject(), isSelected);
}
void UIEventListener::OnScroll(float delta) {
  if (IsColliderEnabled(get_gameObject()) && onScroll) onScroll->Invoke(get_gameObject(), delta);
}
void UIEventListener::OnDragStart() {
  // No collider gate here, so a collider switched off in mid-drag does not hold back the drag and
  // end calls.
  if (onDragStart) onDragStart->Invoke(get_gameObject());
}
void UIEventListener::OnDrag(VE::Vector2 delta) {
  if (onDrag) onDrag->Invoke(get_gameObject(), delta);
}
void UIEventListener::OnDragOver(VE::GameObject* dragged) {
  (void)dragged;
  // The delegate learns only which object was entered, not what is being dragged; OnDrop is the
  // one that passes both.
  if (IsColliderEnabled(get_gameObject()) && onDragOver) onDragOver->Invoke(get_gameObject());
}
void UIEventListener::OnDragOut(VE::GameObject* dragged) {
  (void)dragged;
  if (IsColliderEnabled(get_gameObject()) && onDragOut) onDragOut->Invoke(get_gameObject());
}
void UIEventListener::OnDragEnd() {
  if (onDragEnd) onDragEnd->Invoke(get_gameObject());
}
void UIEventListener::OnDrop(VE::GameObject* dragged) {
  if (IsColliderEnabled(get_gameObject()) && onDrop) onDrop->Invoke(get_gameObject(), dragged);
}
void UIEventListener::OnKey(int32_t key) {
  if (IsColliderEnabled(get_gameObject()) && onKey) onKey->Invoke(get_gameObject(), key);
}
void UIEventListener::OnTooltip(bool show) {
  if (IsColliderEnabled(get_gameObject()) && onTooltip) onTooltip->Invoke(get_gameObject(), show);
}

// --- the trigger: one list at a time across all triggers -----------------------------------------

void UIEventTrigger::InitLists() {
  // Walks the addresses of the list fields so that each gets a list object of its own. Calling
  // this again replaces the lists and whatever they held.
  for (TarqList<EventDelegate*>** list :
       {&onHoverOver, &onHoverOut, &onPress, &onRelease, &onSelect, &onDeselect, &onClick, &onDoubleClick, &onDragStart,
        &onDragEnd, &onDragOver, &onDragOut, &onDrag})
    *list = RuntimeApi::New<TarqList<EventDelegate*>>();
}

void UIEventTrigger::RunList(TarqList<EventDelegate*>* list, bool gated) {
  if (current) return;
  // Tested before current is set, so a refused event leaves no trace.
  if (gated && !UIEventListener::IsColliderEnabled(get_gameObject())) return;
  // Handlers can read current to find the trigger that called them; it is cleared again once the
  // list has run.
  current = this;
  EventDelegate::ExecuteList(list);
  current = nullptr;
}

void UIEventTrigger::OnHover(bool isOver) { RunList(isOver ? onHoverOver : onHoverOut, true); }
void UIEventTrigger::OnPress(bool isPressed) { RunList(isPressed ? onPress : onRelease, true); }
void UIEventTrigger::OnSelect(bool isSelected) { RunList(isSelected ? onSelect : onDeselect, true); }
void UIEventTrigger::OnClick() { RunList(onClick, true); }
void UIEventTrigger::OnDoubleClick() { RunList(onDoubleClick, true); }
void UIEventTrigger::OnDragStart() { RunList(onDragStart, false); }
void UIEventTrigger::OnDragEnd() { RunList(onDragEnd, false); }
void UIEventTrigger::OnDragOver(VE::GameObject* dragged) {
  (void)dragged;
  RunList(onDragOver, true);
}
void UIEventTrigger::OnDragOut(VE::GameObject* dragged) {
  (void)dragged;
  RunList(onDragOut, true);
}
void UIEventTrigger::OnDrag(VE::Vector2 delta) {
  (void)delta;
  RunList(onDrag, false);
}

}  // namespace Tarq
