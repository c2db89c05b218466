#pragma once
// Internal calls: native functions the managed engine API calls by name. The native side
// registers each under "Namespace.Class::Method" (no argument list) with one line beside
// its implementation:
//
//   static float Time_Get_Custom_PropDeltaTime() { return GetTimeManager().GetDeltaTime(); }
//   VELTO_INTERNAL_CALL("VeltoEngine.Time::get_deltaTime", Time_Get_Custom_PropDeltaTime);
//
// RegisterAllInternalCalls registers every such entry at runtime start. Each generated
// wrapper keeps its function in a slot, and the generated source lists every declared
// signature with its slot, so start-up resolves each call once (ResolveDeclaredInternalCalls):
//
//   static InternalCallSlot<float (*)()> s_InternalCall0;
//   return s_InternalCall0.Get("VeltoEngine.Time::get_deltaTime()")();
//
// Start-up logs an error for each declared call not registered. The generated header declares
// each call's native function type (DeclaredInternalCallType, InternalCallTypes.h), and
// VELTO_INTERNAL_CALL does not build in a source that does not include it or when the function
// does not fit (VELTO_UNDECLARED_INTERNAL_CALL registers a test's probe that no description
// declares). A body that lives in a library below the managed engine (the GUI module's calls,
// Runtime/IMGUI/IMGUIBindings.h; the behaviour and coroutine calls, GameBehaviourBindings.h;
// JSON's FromJson) is declared in a header there and registered in Managed/Engine
// (GUIInternalCalls.cpp, GameBehaviour.cpp, JsonUtility.cpp) beside the classes that declare
// it, so that every registration is checked. Every internal call is declared `extern` in a class
// description under Managed/Engine and follows BindingConventions.h; tests call the managed
// wrapper, not only the native function.

#include <atomic>
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCallTypes.h"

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
// The function must fit the type the call's description declares (InternalCallTypes.h), and
// the source must include the class's generated header: it fails to build otherwise.
#define VELTO_INTERNAL_CALL(name, function)                                                \
  static ::InternalCallRegistration VELTO_INTERNAL_CALL_CAT(s_InternalCall, __COUNTER__) { \
    name, ::CheckedInternalCallFunction<name>(&function)                                   \
  }
// A registration under a name no description declares (a test's probe of the registry itself).
#define VELTO_UNDECLARED_INTERNAL_CALL(name, function)                                     \
  static ::InternalCallRegistration VELTO_INTERNAL_CALL_CAT(s_InternalCall, __COUNTER__) { \
    name, ::CheckedInternalCallFunction<name, true>(&function)                             \
  }

/// Resolves an internal call through the runtime (exact text, then the text before "("),
/// or raises System.MissingMethodException naming it; the caller tries again next time.
const void* ResolveInternalCallOrRaise(const char* signature);

/// The resolved function of one managed wrapper's internal call (null until resolved).
class InternalCallSlotBase {
 public:
  constexpr InternalCallSlotBase() = default;
  void Set(const void* function) { m_Function.store(function, std::memory_order_release); }
  const void* Peek() const { return m_Function.load(std::memory_order_acquire); }

 protected:
  std::atomic<const void*> m_Function{nullptr};
};

/// The class-wide slot of one managed wrapper's internal call. Start-up fills it
/// (ResolveDeclaredInternalCalls); a call still unresolved then resolves on use.
template <class F>
class InternalCallSlot : public InternalCallSlotBase {
 public:
  // The slot keeps a data pointer; a function pointer comes back from one without const
  // (clang refuses the cast that would also drop the qualifier).
  F Get(const char* signature) {
    if (const void* f = m_Function.load(std::memory_order_acquire)) return reinterpret_cast<F>(const_cast<void*>(f));
    const void* f = ResolveInternalCallOrRaise(signature);
    m_Function.store(f, std::memory_order_release);
    return reinterpret_cast<F>(const_cast<void*>(f));
  }
};

/// One internal call a class description declares: its full signature and its wrapper's slot.
struct DeclaredInternalCall {
  const char* m_Signature;
  InternalCallSlotBase* m_Slot;
};

/// The internal calls of one description, listed by the generated registration source (a
/// static object per description; nothing allocated).
struct DeclaredInternalCallList {
  const char* m_Description;
  const DeclaredInternalCall* m_Calls;
  int m_Count;
  DeclaredInternalCallList* m_Next;
  template <int N>
  DeclaredInternalCallList(const char* description, const DeclaredInternalCall (&calls)[N])
      : DeclaredInternalCallList(description, calls, N) {}
  DeclaredInternalCallList(const char* description, const DeclaredInternalCall* calls, int count);
  /// Takes the list out again (a list made for a test lives shorter than the program).
  ~DeclaredInternalCallList();
  DeclaredInternalCallList(const DeclaredInternalCallList&) = delete;
  DeclaredInternalCallList& operator=(const DeclaredInternalCallList&) = delete;
};

/// The first listed description (the rest follow through m_Next), for tools and tests.
const DeclaredInternalCallList* GetDeclaredInternalCallLists();

/// Resolves every declared internal call once against the registry and fills its slot; each
/// one not registered is logged as an error (its wrapper raises MissingMethodException when
/// called). Returns the number not registered.
int ResolveDeclaredInternalCalls();
