#pragma once
// BoundedQueue's bodies: every closed item type instantiates them.
#include <string>

#include "Game/Flow/RepeatedFaults.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

template <class T>
void BoundedQueue<T>::Ctor(int32_t places, int32_t waits, ManagedString* firstDrop, ManagedString* runEnd) {
  maxShown = places;
  maxWaiting = waits;
  dropLine = firstDrop;
  droppedLine = runEnd;
  shown = RuntimeApi::New<System::Collections::Generic::List<VeltoEngine::Component*>>();
  waiting = RuntimeApi::New<System::Collections::Generic::List<T>>();
}

template <class T>
int32_t BoundedQueue<T>::ShownCount() {
  for (int32_t i = shown->get_Count() - 1; i >= 0; --i) {
    VeltoEngine::Component* showing = shown->get_Item(i);
    if (!VeltoEngine::Present(showing) || !showing->get_gameObject()->get_activeSelf()) shown->RemoveAt(i);
  }
  return shown->get_Count();
}

template <class T>
void BoundedQueue<T>::Hold(VeltoEngine::Component* showing) {
  ShownCount();
  if (VeltoEngine::Present(showing) && !shown->Contains(showing)) shown->Add(showing);
}

template <class T>
bool BoundedQueue<T>::Wait(T item) {
  if (waiting->get_Count() < maxWaiting) {
    waiting->Add(item);
    return true;
  }
  if (RepeatedFaults::Note(dropped) && dropLine) VeltoEngine::Debug::LogWarning(dropLine);
  return false;
}

template <class T>
void BoundedQueue<T>::RemoveWaitingAt(int32_t index) {
  waiting->RemoveAt(index);
  EndDropsWhenEmpty();
}

template <class T>
T BoundedQueue<T>::NextForPlace() {
  if (waiting->get_Count() == 0 || ShownCount() >= maxShown) {
    EndDropsWhenEmpty();
    return T{};
  }
  return Take();
}

template <class T>
T BoundedQueue<T>::Take() {
  if (waiting->get_Count() == 0) {
    EndDropsWhenEmpty();
    return T{};
  }
  T next = waiting->get_Item(0);
  waiting->RemoveAt(0);
  EndDropsWhenEmpty();
  return next;
}

template <class T>
void BoundedQueue<T>::ClearWaiting() {
  waiting->Clear();
  EndDropsWhenEmpty();
}

template <class T>
void BoundedQueue<T>::EndDropsWhenEmpty() {
  if (waiting->get_Count() > 0 || dropped == 0) return;
  const std::string format = droppedLine ? RuntimeApi::StringToUTF8(droppedLine) : std::string();
  RepeatedFaults::End(dropped, format.empty() ? nullptr : format.c_str());
}

}  // namespace Game
