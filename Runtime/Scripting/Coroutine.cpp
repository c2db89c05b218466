/*
 * Steps managed enumerators and decides from each yielded value when to step them again. Run calls
 * MoveNext, ProcessCurrent fetches the value, and HandleYieldValue parks the coroutine on a
 * delayed call, another coroutine, an asynchronous operation or a web request. Continue is the
 * callback that leads back to Run. Each parked wait holds one reference, given back through
 * Release, and the last Release tears the coroutine down. Between two coroutines a wait is a pair
 * of pointers, m_WaitingFor and m_WaitingCoroutine, which must be set and cleared together.
 */
#include "Runtime/Scripting/Coroutine.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/WebRequestCompletion.h"

namespace {

/// Modes of the waits (bits of the delayed-call mode word).
constexpr int32_t kWaitNextFrame = kDelayedCallNextFrame | kDelayedCallFrame;
constexpr int32_t kWaitFixedStep = kDelayedCallFixedStep;
constexpr int32_t kWaitEndOfFrame = kDelayedCallEndOfFrame;

// A stopped coroutine has no behaviour and yields 0.
int32_t BehaviourID(const Coroutine* coroutine) {
  return coroutine->m_Behaviour ? coroutine->m_Behaviour->GetInstanceID() : 0;
}

/// The first field of a managed yield object or handle (after the object header).
template <class T>
T& FirstField(ScriptingObjectPtr object) {
  // T must match the managed class's first field exactly, since nothing here checks it.
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + sizeof(ManagedObject));
}

// A base class that was not found is null and matches nothing, so the yield value falls through to
// the next test.
bool Derives(ScriptingClassPtr klass, ScriptingClassPtr base) { return base && ScriptingClass::HasParent(klass, base); }

}  // namespace

void Coroutine::Schedule(Coroutine* coroutine, int32_t mode, float delay) {
  // This reference belongs to the scheduled call; Release is passed along as its cleanup to give
  // it back.
  ++coroutine->m_RefCount;
  GetDelayedCallManager().ScheduleCallForID(&Continue, BehaviourID(coroutine), coroutine, &Release, mode, delay, 0.0f);
}

void Coroutine::Run(Coroutine* coroutine) {
  // MoveNext may stop this very coroutine; the extra reference keeps it alive until the call is
  // over.
  ++coroutine->m_RefCount;
  ScriptingInvocation invocation(coroutine->m_MoveNext);
  invocation.targetObject = coroutine->m_Enumerator;
  invocation.instanceIDForException = BehaviourID(coroutine);
  ScriptingExceptionPtr exception = nullptr;
  const bool keepGoing = invocation.InvokeBool(&exception) && !exception;
  // The count is read before Release because the object may be gone afterwards. A count of 1 means
  // only this call's reference was left, so the coroutine has been torn down and must not be
  // touched.
  const int32_t noted = coroutine->m_RefCount;
  Release(coroutine);
  if (noted == 1 || exception) return;
  if (keepGoing) {
    if (coroutine->m_Behaviour) ProcessCurrent(coroutine);
    return;
  }
  if (Coroutine* waiting = coroutine->m_WaitingCoroutine) {
    // Both links are cleared before the waiting coroutine runs, since it may start a new wait at
    // once. The Release below returns the reference taken when the link was made.
    coroutine->m_WaitingCoroutine = nullptr;
    waiting->m_WaitingFor = nullptr;
    if (waiting->m_Behaviour) Run(waiting);
    Release(waiting);
  }
}

void Coroutine::ProcessCurrent(Coroutine* coroutine) {
  ScriptingInvocation invocation(coroutine->m_Current);
  invocation.targetObject = coroutine->m_Enumerator;
  invocation.instanceIDForException = BehaviourID(coroutine);
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr value = invocation.Invoke(&exception);
  if (exception) return;
  // Yielding null means resuming on the next frame.
  if (!value) {
    Schedule(coroutine, kWaitNextFrame, 0.0f);
    return;
  }
  HandleYieldValue(coroutine, value);
}

void Coroutine::HandleYieldValue(Coroutine* coroutine, ScriptingObjectPtr value) {
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  ScriptingClassPtr klass = ScriptingObject::GetClass(value);
  if (Derives(klass, core.waitForSeconds)) {
    // The first field holds the seconds: a value of 2.5 becomes a delay of 2.5 on the delayed
    // call.
    Schedule(coroutine, kWaitNextFrame, FirstField<float>(value));
    return;
  }
  if (Derives(klass, core.waitForFixedUpdate)) {
    Schedule(coroutine, kWaitFixedStep, 0.0f);
    return;
  }
  if (Derives(klass, core.waitForEndOfFrame)) {
    Schedule(coroutine, kWaitEndOfFrame, -1.0f);
    return;
  }
  ScriptingClassPtr enumerator = GetScriptingManager().GetCommonClasses().iEnumerator;
  if (enumerator && ScriptingClass::IsSubclassOf(klass, enumerator)) {
    // A yielded enumerator becomes a coroutine of its own on the same behaviour, and the outer one
    // resumes when it ends. If none could be created, the outer one continues next frame instead
    // of hanging.
    Coroutine* nested = coroutine->m_Behaviour->CreateCoroutine(value, ScriptingMethodPtr{});
    if (!nested) {
      Schedule(coroutine, kWaitNextFrame, 0.0f);
      return;
    }
    ++coroutine->m_RefCount;
    nested->m_WaitingCoroutine = coroutine;
    coroutine->m_WaitingFor = nested;
    return;
  }
  if (Derives(klass, core.coroutine)) {
    Coroutine* awaited = FirstField<Coroutine*>(value);
    if (!awaited || awaited->m_Finished) {
      // There is nothing left to wait for, so the coroutine steps on immediately, within the same
      // call.
      Run(coroutine);
      return;
    }
    // There is a single m_WaitingCoroutine slot. The second waiter gets no link, reference or
    // scheduled call, so nothing here resumes it.
    if (awaited->m_WaitingCoroutine) {
      EmitLogEntry(
          "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another "
          "coroutine!",
          0, "", 0, kLogModeLog, BehaviourID(coroutine), 0, 0);
      return;
    }
    ++coroutine->m_RefCount;
    awaited->m_WaitingCoroutine = coroutine;
    coroutine->m_WaitingFor = awaited;
    return;
  }
  if (Derives(klass, core.asyncOperation)) {
    if (::AsyncOperation* operation = FirstField<::AsyncOperation*>(value)) {
      // No callback is attached to a finished operation; a next-frame call resumes the coroutine
      // instead.
      if (operation->IsDone()) {
        Schedule(coroutine, kWaitNextFrame, 0.0f);
        return;
      }
      if (operation->HasCompletionCallback()) {
        ErrorString(
            "This asynchronous operation is already being yielded from another coroutine. An asynchronous "
            "operation can only be yielded once.");
        Schedule(coroutine, kWaitNextFrame, 0.0f);
        return;
      }
      ++coroutine->m_RefCount;
      operation->SetCompletionCallback(&Continue, coroutine->m_Behaviour, coroutine, &Release);
      // An operation from an earlier yield may still be held; its reference is dropped before the
      // pointer is overwritten.
      if (coroutine->m_AsyncOperation) coroutine->m_AsyncOperation->Release();
      coroutine->m_AsyncOperation = operation;
      operation->Retain();
      return;
    }
  }
  if (Derives(klass, core.www)) {
    // A WWW without its request never resumes the coroutine; with one, the web layer calls
    // Continue once the request is done, holding the request and a coroutine reference until then.
    ::WWW* request = FirstField<::WWW*>(value);
    const WebRequestCompletionScheduler schedule = GetWebRequestCompletionScheduler();
    if (!request || !schedule) return;
    ++coroutine->m_RefCount;
    schedule(request, &Continue, coroutine->m_Behaviour, coroutine, &Release);
    return;
  }
  // Values of any other type, and a null asynchronous operation, behave like yielding null.
  Schedule(coroutine, kWaitNextFrame, 0.0f);
}

void Coroutine::Continue(Object* object, void* userData) {
  Coroutine* coroutine = static_cast<Coroutine*>(userData);
  // Stop clears m_Behaviour, so a callback that arrives after it fails this test and the
  // enumerator isn't stepped again.
  if (object && object == coroutine->m_Behaviour) {
    Run(coroutine);
    return;
  }
  ErrorString("Coroutine continue failure");
}

void Coroutine::Release(void* userData) {
  Coroutine* coroutine = static_cast<Coroutine*>(userData);
  if (--coroutine->m_RefCount > 0) return;
  // Set first, because a managed handle can keep the object in memory and HandleYieldValue reads
  // this flag to see that waiting is pointless.
  coroutine->m_Finished = true;
  if (Coroutine* waiting = coroutine->m_WaitingCoroutine) {
    coroutine->m_WaitingCoroutine = nullptr;
    waiting->m_WaitingFor = nullptr;
    // The waiter only loses its reference here and is not run; resuming a waiter is Run's task
    // after a normal end.
    Release(waiting);
  }
  if (Coroutine* awaited = coroutine->m_WaitingFor) {
    awaited->m_WaitingCoroutine = nullptr;
    coroutine->m_WaitingFor = nullptr;
  }
  coroutine->m_ListNode.RemoveFromList();
  if (::AsyncOperation* operation = coroutine->m_AsyncOperation) {
    // The callback is removed before the operation is released, since the operation may live on
    // and would otherwise call into a dead coroutine.
    operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    coroutine->m_AsyncOperation = nullptr;
    operation->Release();
  }
  if (coroutine->m_EnumeratorHandle) {
    FreeScriptingGCHandle(coroutine->m_EnumeratorHandle);
    coroutine->m_EnumeratorHandle = 0;
  }
  coroutine->m_Enumerator = nullptr;
  // While a managed handle still points here, deletion is left to ReleaseFromManaged.
  if (!coroutine->m_ReferencedByManaged) delete coroutine;
}

void Coroutine::Stop(Coroutine* coroutine) {
  coroutine->m_ListNode.RemoveFromList();
  coroutine->m_Behaviour = nullptr;
  if (Coroutine* awaited = coroutine->m_WaitingFor) {
    awaited->m_WaitingCoroutine = nullptr;
    coroutine->m_WaitingFor = nullptr;
    // The unlinked coroutine will no longer give this reference back, so it is dropped here. The
    // fields are cleared first because this may delete the object.
    Release(coroutine);
  } else if (coroutine->m_AsyncOperation) {
    Release(coroutine);
  }
}

// Whichever side lets go last deletes. With a count of 0 the teardown has already run and the
// object is deleted now; with a count of 2, only the flag is cleared and the final Release deletes
// it.
void Coroutine::ReleaseFromManaged(Coroutine* coroutine) {
  if (!coroutine || !coroutine->m_ReferencedByManaged) return;
  if (coroutine->m_RefCount == 0) {
    if (coroutine->IsInList()) ErrorString("coroutine->IsInList()");
    delete coroutine;
    return;
  }
  coroutine->m_ReferencedByManaged = 0;
}

bool Coroutine::MatchMethodName(void* userData, void* name) {
  const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
  // Coroutines started from an enumerator without a method have no name and never match.
  return coroutine->m_StartingMethod &&
         std::strcmp(ScriptingMethod::GetName(coroutine->m_StartingMethod), static_cast<const char*>(name)) == 0;
}

bool Coroutine::MatchEnumerator(void* userData, void* enumerator) {
  // Compares identity, so only the very enumerator object the coroutine runs on matches.
  return static_cast<const Coroutine*>(userData)->m_Enumerator == enumerator;
}

bool Coroutine::MatchRecord(void* userData, void* record) { return userData == record; }

Coroutine* CoroutineFromManagedHandle(ScriptingObjectPtr handle) {
  return handle ? FirstField<Coroutine*>(handle) : nullptr;
}
