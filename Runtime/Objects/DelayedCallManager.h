#pragma once
// Functions run later: after a delay on one of the engine's clocks, optionally repeating, and
// only in the passes of the frame that the call's mode admits. Each call belongs to an object
// by instance id; when that object is gone by the time the call is due, the call is dropped
// and only its cleanup runs. Coroutines, delayed invokes, web-request completion and delayed
// destruction are built on it.
//
// The player runs five passes per frame: mask 4 at the start of the frame, mask 1 after each
// fixed step, mask 2 after the Update behaviours and again after the LateUpdate behaviours,
// mask 32 after rendering; mask 16 runs after a single or first-scene load has woken its
// objects. Main thread only.

#include <cmath>
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"

/// Bits of a call's mode: the passes it runs in, its clock and options.
enum DelayedCallMode : int32_t {
  /// Runs in passes with mask 1 (after each fixed step); clock: fixed time.
  kDelayedCallFixedStep = 0x01,
  /// Runs in passes with mask 2 (after Update, after LateUpdate); clock: frame time.
  kDelayedCallFrame = 0x02,
  /// Runs in the pass at the start of the frame (mask 4).
  kDelayedCallFrameStart = 0x04,
  /// Not before the next frame (checked again after every repeat).
  kDelayedCallNextFrame = 0x08,
  /// Runs in the pass before a scene load (mask 16).
  kDelayedCallBeforeSceneLoad = 0x10,
  /// Runs in the end-of-frame pass (mask 32).
  kDelayedCallEndOfFrame = 0x20,
  /// Runs when the manager is cleared.
  kDelayedCallOnClear = 0x40,
};

/// The work of a call: (its object, user data).
using DelayedCallback = void (*)(Object* object, void* userData);
/// Releases the user data when the call ends; may be null.
using DelayedCallCleanup = void (*)(void* userData);
/// Decides whether a call's user data matches (user data, match data).
using DelayedCallMatch = bool (*)(void* userData, void* matchData);

/// A global manager (manager-table slot 8).
class DelayedCallManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

 public:
  DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
  ~DelayedCallManager() override;

  /// Clears the manager (ClearAll), then the manager base's teardown.
  void OnBeforeDestroy() override;

  /// Schedules callback(object, userData) at the chosen clock + delay. A call scheduled during
  /// a pass never runs in that same pass. A non-zero repeat rate makes it repeat.
  void ScheduleCall(DelayedCallback callback, Object* object, void* userData, DelayedCallCleanup cleanup, int32_t mode,
                    float delay = 0.0f, float repeatRate = 0.0f);
  /// The same with the object given by instance id (0 for none).
  void ScheduleCallForID(DelayedCallback callback, int32_t instanceID, void* userData, DelayedCallCleanup cleanup,
                         int32_t mode, float delay, float repeatRate);

  /// One pass: runs every due call whose mode shares a bit with the mask.
  virtual void Update(int32_t mask);

  /// Removes every call of object with the callback for which match(user data, matchData)
  /// holds (all of them without match), running each removed call's cleanup.
  void CancelCalls(Object* object, DelayedCallback callback, DelayedCallMatch match = nullptr,
                   void* matchData = nullptr);
  /// Removes every call of object whose callback is either one, running each cleanup.
  void CancelCallsMatching(Object* object, DelayedCallback callbackA, DelayedCallback callbackB);
  bool HasCall(Object* object, DelayedCallback callback, DelayedCallMatch match = nullptr,
               void* matchData = nullptr) const;

  /// Runs the clear-time calls of live objects and every cleanup, then forgets all calls.
  void ClearAll();

  size_t GetCallCount() const { return m_Calls.size(); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }

 private:
  struct DelayedCall {
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallback callback;
    DelayedCallCleanup cleanup;
    int32_t object;
    int32_t mode;
    int32_t passStamp;
  };
  /// By due time; a time that is not a number (a script's NaN delay or repeat rate) sorts after
  /// every other and is never due, so the ordering stays strict and the set intact.
  struct EarlierCall {
    bool operator()(const DelayedCall& a, const DelayedCall& b) const {
      return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    }
  };
  using CallSet = std::multiset<DelayedCall, EarlierCall, StlAllocator<DelayedCall, kMemManager>>;

  /// Erases a call, moving the cursor of a running pass on when it points at it.
  CallSet::iterator Erase(CallSet::iterator it);
  template <class Predicate>
  void RemoveCallsOf(int32_t object, Predicate predicate);

  CallSet m_Calls;
  CallSet::iterator m_Cursor;
  int32_t m_PassCounter = 0;
};

/// The manager in manager-table slot 8. While the slot is empty (no global managers were
/// loaded, as in tools and tests) a run-time manager is made and put there.
DelayedCallManager& GetDelayedCallManager();
/// Destroys the manager in slot 8 (which clears it); nothing when the slot is empty.
void DestroyDelayedCallManager();

/// Destroys the object (DestroyObjectChecked, mode 0) after the delay, in the first pass with
/// mask 1 or 2 that is due, or when the manager is cleared.
void ScheduleObjectDestruction(Object* object, float delay);
