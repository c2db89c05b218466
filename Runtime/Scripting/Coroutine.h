#pragma once
// The native record of one running coroutine: a managed enumerator that its behaviour steps
// once per wait. Counted (the creator and each pending wait hold a reference), owned by its
// behaviour's list, and referred to by the managed VeltoEngine.Coroutine handle. Waits are
// delayed calls keyed by the behaviour's instance id, another coroutine, an operation's
// completion callback or a web request's (WebRequestCompletion.h). Main thread only.

#include <cstdint>

#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class GameBehaviour;
class Object;

struct Coroutine {
  Coroutine() : m_ListNode(this) {}
  Coroutine(const Coroutine&) = delete;
  Coroutine& operator=(const Coroutine&) = delete;

  ObjectListNode<Coroutine> m_ListNode;
  ScriptingObjectPtr m_Enumerator = nullptr;
  uint32_t m_EnumeratorHandle = 0;
  /// The script method whose result is the enumerator; null when started from one.
  ScriptingMethodPtr m_StartingMethod;
  ScriptingMethodPtr m_MoveNext;
  ScriptingMethodPtr m_Current;
  /// The owner; null once stopped.
  GameBehaviour* m_Behaviour = nullptr;
  int32_t m_RefCount = 0;
  int32_t m_ReferencedByManaged = 0;
  bool m_Finished = false;
  Coroutine* m_WaitingCoroutine = nullptr;
  Coroutine* m_WaitingFor = nullptr;
  AsyncOperation* m_AsyncOperation = nullptr;

  bool IsInList() const { return m_ListNode.IsInList(); }

  /// One step: MoveNext, then the yielded value decides the next wait.
  static void Run(Coroutine* coroutine);
  /// The body of a delayed call or of a web request's completion: Run when the object is still
  /// the owner.
  static void Continue(Object* object, void* userData);
  /// Drops a reference; at zero the coroutine ends (the record stays while a handle holds it).
  static void Release(void* userData);
  /// Leaves the owner and drops the wait it holds on a coroutine or an operation.
  static void Stop(Coroutine* coroutine);
  /// The managed handle lets go.
  static void ReleaseFromManaged(Coroutine* coroutine);

  static bool MatchMethodName(void* userData, void* name);
  static bool MatchEnumerator(void* userData, void* enumerator);
  static bool MatchRecord(void* userData, void* record);

 private:
  static void ProcessCurrent(Coroutine* coroutine);
  static void HandleYieldValue(Coroutine* coroutine, ScriptingObjectPtr value);
  static void Schedule(Coroutine* coroutine, int32_t mode, float delay);
};

/// The record behind a managed VeltoEngine.Coroutine handle (its first field), or null.
Coroutine* CoroutineFromManagedHandle(ScriptingObjectPtr handle);
