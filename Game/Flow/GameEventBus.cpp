/*
 * Delivers events by number to the listeners registered for them, in the order they were added.
 * Init must run before the other bus calls, because they use the dictionary without a test. A
 * dispatch wraps its arguments in one GameEvent shared by the listeners it calls, taken from the
 * pool when one was released there.
 */
#include "Game/Flow/GameEventBus.h"

namespace Game {
namespace {
using ListenerList = System::Collections::Generic::List<EventListener*>;
}  // namespace

GameEvent* GameEvent::Get() {
  if (s_Pool && s_Pool->get_Count() > 0) return s_Pool->Pop();
  return RuntimeApi::New<GameEvent>();
}

GameEvent* GameEvent::Create(int32_t eventId, ManagedArrayOf<ManagedObject*>* arguments) {
  GameEvent* record = Get();
  record->id = eventId;
  if (arguments)
    for (size_t i = 0; i < arguments->GetLength(); ++i) record->args->Add(arguments->Data()[i]);
  return record;
}

// Clearing the arguments lets go of the objects they refer to and gives the next Create an empty
// list. Release a record once only: pushed twice, it would be handed out to two events.
void GameEvent::Release() {
  id = -1;
  args->Clear();
  if (!s_Pool) s_Pool = RuntimeApi::New<System::Collections::Generic::Stack<GameEvent*>>();
  s_Pool->Push(this);
}

void GameEventBus::Init() {
  listeners = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, ListenerList*>>();
}

void GameEventBus::AddListener(int32_t eventId, EventListener* listener) {
  ListenerList* list = nullptr;
  if (!listeners->TryGetValue(eventId, list)) {
    list = RuntimeApi::New<ListenerList>();
    listeners->set_Item(eventId, list);
  }
  // An equal delegate is not added again, so one removal is enough to undo repeated adds.
  for (int32_t i = 0; i < list->get_Count(); ++i)
    if (RuntimeApi::DelegateEquals(list->get_Item(i), listener)) return;
  list->Add(listener);
}

bool GameEventBus::RemoveListener(int32_t eventId, EventListener* listener) {
  ListenerList* list = nullptr;
  if (!listeners->TryGetValue(eventId, list)) return false;
  for (int32_t i = 0; i < list->get_Count(); ++i)
    if (RuntimeApi::DelegateEquals(list->get_Item(i), listener)) {
      list->RemoveAt(i);
      return true;
    }
  return false;
}

void GameEventBus::RemoveAllListeners(int32_t eventId) {
  ListenerList* list = nullptr;
  if (listeners->TryGetValue(eventId, list)) list->Clear();
}

bool GameEventBus::HasListeners(int32_t eventId) {
  ListenerList* list = nullptr;
  return listeners->TryGetValue(eventId, list) && list->get_Count() > 0;
}

// Stays true after the last listener is removed, since the emptied list keeps its entry;
// HasListeners tells whether one is left.
bool GameEventBus::IsRegistered(int32_t eventId) { return listeners->ContainsKey(eventId); }

void GameEventBus::Dispatch(int32_t eventId, ManagedArrayOf<ManagedObject*>* arguments) {
  // One look-up serves the listener test and the walk.
  ListenerList* list = nullptr;
  if (!listeners->TryGetValue(eventId, list) || list->get_Count() == 0) return;
  GameEvent* record = GameEvent::Create(eventId, arguments);
  // The count is read again at each step, so a listener added for this event during the walk is
  // called too.
  for (int32_t i = 0; i < list->get_Count(); ++i) list->get_Item(i)->Invoke(record);
}
}  // namespace Game
