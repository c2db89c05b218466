#pragma once
// How the game wires what a click does: AddClick adds a handler and never replaces one, so a
// screen, the guide over it and a test may each listen to the same object. Two lists hear a
// click: an object's event listener (every click that reaches the object while its collider is
// enabled, whatever the object is) and a button's own click list (the button's clicks while it is
// enabled, by a finger or the left mouse button); AddClick of an object adds to the first, of a
// button to the second. A handler lives in its delegate, so what it captures stays alive with it.
// An object or a button that is not present wires nothing.
#include <type_traits>
#include <utility>

#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Tarq {

/// Adds a made handler to the object's event listener (added when the object has none).
inline void AddClick(VeltoEngine::GameObject* object, UIEventListener::VoidCallback* handler) {
  if (!VeltoEngine::Present(object) || !handler) return;
  UIEventListener* listener = UIEventListener::GetOrAdd(object);
  listener->onClick = RuntimeApi::CombineDelegates(listener->onClick, handler);
}

/// Adds `action` to the object's event listener: it takes the clicked object, or nothing.
template <class Action>
void AddClick(VeltoEngine::GameObject* object, Action action) {
  if (!VeltoEngine::Present(object)) return;
  if constexpr (std::is_invocable_v<Action&, VeltoEngine::GameObject*>) {
    AddClick(object, System::MakeCallableDelegate<UIEventListener::VoidCallback>(std::move(action)));
  } else {
    AddClick(object, System::MakeCallableDelegate<UIEventListener::VoidCallback>(
                         [action = std::move(action)](VeltoEngine::GameObject*) mutable { action(); }));
  }
}

/// The button's object, for AddClick of its event listener (none without a button).
inline VeltoEngine::GameObject* ButtonObject(UIButton* button) {
  return VeltoEngine::Present(button) ? button->get_gameObject() : nullptr;
}

/// Adds `action` (taking nothing) to the button's own click list.
template <class Action>
void AddClick(UIButton* button, Action action) {
  if (!VeltoEngine::Present(button)) return;
  EventDelegate::Add(button->onClick, System::MakeCallableDelegate<EventDelegate::Callback>(std::move(action)));
}

}  // namespace Tarq
