#pragma once
// A hand-driven real-time clock and the class registry set up with the player's classes.

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

/// Real time as the tests set it, in seconds since the clock was installed.
class ManualClock {
 public:
  ManualClock() {
    s_Now = 0.0;
    SetTimeSinceStartupClock(&Read);
    GetTimeSinceStartup();  // fixes the origin at 0
  }
  ~ManualClock() { SetTimeSinceStartupClock(nullptr); }
  void Set(double seconds) { s_Now = seconds; }
  void Advance(double seconds) { s_Now += seconds; }

 private:
  static double Read() { return s_Now; }
  static inline double s_Now = 0.0;
};

/// Journals an event; the second form is a delayed call's callback whose user data is the text.
inline void Note(const char* what) { Journal().push_back(what); }
inline void NoteDelayedCall(Object*, void* userData) { Note(static_cast<const char*>(userData)); }

/// Pair with CleanupPlayerClassesForTests: registering again before the cleanup reports every
/// class as registered twice.
inline void InitializePlayerClassesForTests() {
  RegisterPlayerClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
}

inline void CleanupPlayerClassesForTests() { CleanupAllClasses(); }

/// Creates a manager of the class and puts it in its slot.
template <class T>
T* CreateManagerForTests(int32_t slot) {
  T* manager = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(slot, manager);
  return manager;
}
