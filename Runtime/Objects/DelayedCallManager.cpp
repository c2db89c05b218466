/*
 * Keeps pending calls in a multiset ordered by due time and runs them in passes. Scheduling
 * computes the due time and stamps the call with the current pass number; Update walks the due
 * front of the set and runs what the mask, stamp and frame admit. Callbacks may schedule, cancel
 * or clear while a pass is running, so the pass continues from m_Cursor, which Erase and ClearAll
 * keep valid. Outside a pass the cursor rests at end().
 */
#include "Runtime/Objects/DelayedCallManager.h"

#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Null becomes 0, the id stored for a call without an object, so cancelling or searching with null
// finds those calls.
int32_t InstanceIDOf(const Object* object) { return object ? object->GetInstanceID() : 0; }

}  // namespace

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Cursor(m_Calls.end()) {}

DelayedCallManager::~DelayedCallManager() = default;

// Clearing comes first, while the manager is still in its slot: a clear-time callback that asks
// for the manager gets this one instead of causing a new one to be made.
void DelayedCallManager::OnBeforeDestroy() {
  ClearAll();
  Super::OnBeforeDestroy();
}

void DelayedCallManager::ScheduleCall(DelayedCallback callback, Object* object, void* userData,
                                      DelayedCallCleanup cleanup, int32_t mode, float delay, float repeatRate) {
  ScheduleCallForID(callback, InstanceIDOf(object), userData, cleanup, mode, delay, repeatRate);
}

void DelayedCallManager::ScheduleCallForID(DelayedCallback callback, int32_t instanceID, void* userData,
                                           DelayedCallCleanup cleanup, int32_t mode, float delay, float repeatRate) {
  const FrameTimeSource& clock = GetFrameTimeSource();
  // The largest double stands for "no clock chosen yet", so with both clock bits set the earlier
  // clock wins: fixed time 10.00 and frame time 10.02 give base 10.00, and a delay of 0.5 makes
  // the call due at 10.50.
  double base = std::numeric_limits<double>::max();
  if (mode & kDelayedCallFixedStep) base = clock.GetFixedTime();
  if (mode & kDelayedCallFrame) {
    double frameTime = clock.GetFrameTime();
    if (frameTime < base) base = frameTime;
  }
  if (!(mode & (kDelayedCallFixedStep | kDelayedCallFrame))) base = clock.GetCurrentTime();

  DelayedCall call;
  call.time = base + double(delay);
  // A next-frame call scheduled in frame 7 stores 8 and fails the frame test in Update until then;
  // -1 passes it for any frame count from 0 up.
  call.frame = (mode & kDelayedCallNextFrame) ? clock.GetFrameCount() + 1 : -1;
  call.repeatRate = repeatRate;
  call.repeat = repeatRate != 0.0f;
  call.userData = userData;
  call.callback = callback;
  call.cleanup = cleanup;
  call.object = instanceID;
  call.mode = mode;
  // During pass 5 the counter already reads 5, so a call scheduled by a callback carries 5 and
  // that pass skips it. The next Update raises the counter to 6 before looking at any call.
  call.passStamp = m_PassCounter;
  // multiset::insert places a call after every call with an equal time.
  m_Calls.insert(call);
}

DelayedCallManager::CallSet::iterator DelayedCallManager::Erase(CallSet::iterator it) {
  // Erasing the call that the running pass would visit next would leave the cursor dangling, so it
  // steps on first.
  if (it == m_Cursor) ++m_Cursor;
  return m_Calls.erase(it);
}

void DelayedCallManager::Update(int32_t mask) {
  const FrameTimeSource& clock = GetFrameTimeSource();
  const double now = clock.GetCurrentTime();
  const int32_t frame = clock.GetFrameCount();
  ++m_PassCounter;

  CallSet::iterator it = m_Calls.begin();
  // The set is ordered by time, so the first call that is not yet due ends the pass.
  while (it != m_Calls.end() && it->time <= now) {
    // Fixed before anything runs, because the current call may be erased below and its callback
    // may erase others.
    m_Cursor = std::next(it);
    // A copy, since the node is gone by the time the callback and cleanup use its values.
    const DelayedCall call = *it;
    // A call that fails one of these tests stays in the set for a later pass.
    if ((call.mode & mask) != 0 && call.passStamp != m_PassCounter && call.frame <= frame) {
      Object* object = InstanceIDToObjectIfLive(call.object);
      if (object && call.repeat) {
        DelayedCall next = call;
        // Counts from the due time, not from now, so lateness does not add up: due at 10.0 with
        // rate 0.5 and run at 10.02, it is next due at 10.5.
        next.time += double(call.repeatRate);
        if (call.mode & kDelayedCallNextFrame) next.frame = frame + 1;
        // The successor is in the set before the callback runs, so the callback can cancel its own
        // repetition. It carries the same user data, which is why no cleanup runs in this branch.
        m_Calls.insert(next);
        Erase(it);
        call.callback(object, call.userData);
      } else {
        // Also reached by a repeating call whose object is gone. Removal comes first so that a
        // callback cancelling its own calls cannot find this one and run its cleanup a second
        // time.
        Erase(it);
        if (object) call.callback(object, call.userData);
        if (call.cleanup) call.cleanup(call.userData);
      }
    }
    it = m_Cursor;
  }
  m_Cursor = m_Calls.end();
}

template <class Predicate>
void DelayedCallManager::RemoveCallsOf(int32_t object, Predicate predicate) {
  // Cleanups run after the removal so that they may schedule or cancel calls themselves.
  dynamic_array<DelayedCall> removed(kMemTempAlloc);
  for (CallSet::iterator it = m_Calls.begin(); it != m_Calls.end();) {
    if (it->object == object && predicate(*it)) {
      removed.push_back(*it);
      // Uses Erase, not m_Calls.erase, because a callback may cancel calls in the middle of a
      // pass.
      it = Erase(it);
    } else {
      ++it;
    }
  }
  for (const DelayedCall& call : removed)
    if (call.cleanup) call.cleanup(call.userData);
}

void DelayedCallManager::CancelCalls(Object* object, DelayedCallback callback, DelayedCallMatch match,
                                     void* matchData) {
  RemoveCallsOf(InstanceIDOf(object), [&](const DelayedCall& call) {
    return call.callback == callback && (!match || match(call.userData, matchData));
  });
}

void DelayedCallManager::CancelCallsMatching(Object* object, DelayedCallback callbackA, DelayedCallback callbackB) {
  RemoveCallsOf(InstanceIDOf(object),
                [&](const DelayedCall& call) { return call.callback == callbackA || call.callback == callbackB; });
}

bool DelayedCallManager::HasCall(Object* object, DelayedCallback callback, DelayedCallMatch match,
                                 void* matchData) const {
  const int32_t id = InstanceIDOf(object);
  for (const DelayedCall& call : m_Calls)
    if (call.object == id && call.callback == callback && (!match || match(call.userData, matchData))) return true;
  return false;
}

void DelayedCallManager::ClearAll() {
  // The calls leave the manager before any of them runs: calls scheduled by these callbacks
  // stay for a later pass or clearing, and no callback sees a half-cleared set.
  CallSet calls;
  calls.swap(m_Calls);
  // The swap took the nodes the cursor may point into. Setting it to end also stops a pass that is
  // running when a callback clears the manager.
  m_Cursor = m_Calls.end();
  for (const DelayedCall& call : calls) {
    if (call.mode & kDelayedCallOnClear) {
      if (Object* object = InstanceIDToObjectIfLive(call.object)) call.callback(object, call.userData);
    }
    if (call.cleanup) call.cleanup(call.userData);
  }
}

DelayedCallManager& GetDelayedCallManager() {
  if (GameManager* manager = FindManagerBySlot(kDelayedCallManagerSlot))
    return *static_cast<DelayedCallManager*>(manager);
  Object* created = CreateObjectFromClassID(kDelayedCallManagerClassID, 0, kMemManager, kCreateObjectDefault);
  created->ResetToDefaults();
  DelayedCallManager* manager = static_cast<DelayedCallManager*>(created);
  SetManagerInSlot(kDelayedCallManagerSlot, manager);
  return *manager;
}

void DestroyDelayedCallManager() {
  // Looks in the slot directly; GetDelayedCallManager would create a manager merely to destroy it.
  if (GameManager* manager = FindManagerBySlot(kDelayedCallManagerSlot)) DestroyObject(manager);
}

namespace {
void DestroyDelayedObject(Object* object, void*) { DestroyObjectChecked(object, 0); }
}  // namespace

void ScheduleObjectDestruction(Object* object, float delay) {
  // Both clock bits count the delay from the earlier clock, and the clear bit makes a pending
  // destruction happen on ClearAll instead of being forgotten.
  GetDelayedCallManager().ScheduleCall(&DestroyDelayedObject, object, nullptr, nullptr,
                                       kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallOnClear, delay, 0.0f);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(DelayedCallManager)
VELTO_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, nullptr, nullptr, nullptr)
