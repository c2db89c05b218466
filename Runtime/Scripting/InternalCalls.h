#pragma once
// Internal calls: native functions the managed engine API calls by name. The native side
// registers each under "Namespace.Class::Method" (no argument list) with one line beside
// its implementation:
//
//   static float Time_Get_Custom_PropDeltaTime() { return GetTimeManager().GetDeltaTime(); }
//   VELTO_INTERNAL_CALL("VeltoEngine.Time::get_deltaTime", Time_Get_Custom_PropDeltaTime);
//
// RegisterAllInternalCalls registers every such entry at runtime start. The managed wrapper
// resolves its function once by its full signature and keeps it:
//
//   static InternalCallSlot<float (*)()> s_GetDeltaTime;
//   return s_GetDeltaTime.Get("VeltoEngine.Time::get_deltaTime()")();

#include <atomic>
#include <cstdint>

/// Registers a native function under an internal-call name; a repeated name replaces it.
void RegisterInternalCall(const char* name, const void* function);

/// One queued registration (a static object per VELTO_INTERNAL_CALL; nothing allocated).
struct InternalCallRegistration {
  const char* m_Name;
  const void* m_Function;
  InternalCallRegistration* m_Next;
  InternalCallRegistration(const char* name, const void* function);
};

/// Registers every queued internal call, class by class in case-insensitive order of the
/// full class name, each class's calls together in the order they were queued.
void RegisterAllInternalCalls();
/// The queued names in registration order (for tools and tests).
int GetQueuedInternalCallCount();

#define VELTO_INTERNAL_CALL_CAT_INNER(a, b) a##b
#define VELTO_INTERNAL_CALL_CAT(a, b) VELTO_INTERNAL_CALL_CAT_INNER(a, b)
#define VELTO_INTERNAL_CALL(name, function)                                             \
  static ::InternalCallRegistration VELTO_INTERNAL_CALL_CAT(s_InternalCall, __LINE__) { \
    name, reinterpret_cast<const void*>(&function)                                      \
  }

/// Resolves an internal call through the runtime (exact text, then the text before "("),
/// or raises System.MissingMethodException naming it; the caller tries again next time.
const void* ResolveInternalCallOrRaise(const char* signature);

/// The class-wide slot of one managed wrapper's internal call.
template <class F>
class InternalCallSlot {
 public:
  F Get(const char* signature) {
    if (const void* f = m_Function.load(std::memory_order_acquire)) return reinterpret_cast<F>(f);
    const void* f = ResolveInternalCallOrRaise(signature);
    m_Function.store(f, std::memory_order_release);
    return reinterpret_cast<F>(f);
  }

 private:
  std::atomic<const void*> m_Function{nullptr};
};
