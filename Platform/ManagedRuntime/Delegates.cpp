// Delegates: creation, invocation lists, dynamic invocation and asynchronous calls.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace {

// Builds delegates, joins and splits their invocation lists, and calls them with boxed arguments,
// at once or on a worker thread. A delegate is either single or carries a flat list of single
// ones; Entries reads both forms alike, and combining, removing, comparing and dynamic invocation
// all go through it. Changes build a new list instead of editing one, so a delegate already handed
// out keeps its entries. Asynchronous calls pass through one queue, whose mutex guards the
// completion fields and whose condition variable wakes the worker and the waiters. This first
// helper walks from the class to its bases and returns the first instance method called Invoke, or
// null.
const ManagedMethod* FindInvokeMethod(const ManagedClass* delegateClass) {
  for (const ManagedClass* c = delegateClass; c; c = c->m_Parent)
    for (const ManagedMethod* m : c->m_Methods)
      if (!m->IsStatic() && std::strcmp(m->m_Name, "Invoke") == 0) return m;
  return nullptr;
}

// With covariant set, a given type may be more derived than the wanted one, as for return values;
// without it the test is reversed, as for parameters. An Invoke that passes a String therefore
// accepts a method taking Object, while a method returning String serves an Invoke that returns
// Object.
bool TypesFit(const ManagedType* wanted, const ManagedType* given, bool covariant) {
  // A missing type fits only another missing type.
  if (!wanted || !given) return wanted == given;
  if (wanted->m_ByRef != given->m_ByRef) return false;
  const ManagedClass* w = wanted->m_Class;
  const ManagedClass* g = given->m_Class;
  if (w == g) return true;
  // Different classes fit only between reference types: the method is called directly through its
  // pointer, with no step that could box or convert a value.
  if (w->m_IsValueType || g->m_IsValueType) return false;
  return covariant ? RuntimeApi::IsAssignableFrom(w, g) : RuntimeApi::IsAssignableFrom(g, w);
}

// Parameter counts must agree before the loop, which indexes both lists with the same i.
bool SignatureFits(const ManagedMethod* invoke, const ManagedMethod* method) {
  if (invoke->m_Parameters.size() != method->m_Parameters.size()) return false;
  for (size_t i = 0; i < invoke->m_Parameters.size(); ++i)
    if (!TypesFit(invoke->m_Parameters[i].m_Type, method->m_Parameters[i].m_Type, false)) return false;
  return TypesFit(invoke->m_ReturnType, method->m_ReturnType, true);
}

/// A delegate's single delegates in invocation order, read in place (its invocation list, or
/// the delegate itself): they stay in collector memory, reachable through the view's pointer,
/// even when the delegate that listed them becomes garbage meanwhile.
struct Entries {
  ManagedDelegate* const* m_Data = nullptr;
  size_t m_Count = 0;

  // For a single delegate the view points at the caller's own pointer variable, so d must be a
  // variable that outlives the view and is not reassigned meanwhile. A null delegate gives an
  // empty view.
  explicit Entries(ManagedDelegate* const& d) {
    if (!d) return;
    if (d->m_InvocationList) {
      m_Data = d->m_InvocationList->Data();
      m_Count = d->m_InvocationList->GetLength();
    } else {
      m_Data = &d;
      m_Count = 1;
    }
  }
  ManagedDelegate* operator[](size_t i) const { return m_Data[i]; }
};

// Targets are compared by identity, not with a managed Equals, so two equal but distinct objects
// give different delegates.
bool SingleEquals(const ManagedDelegate* a, const ManagedDelegate* b) {
  return a->m_Class == b->m_Class && a->m_Target == b->m_Target && a->m_Method == b->m_Method;
}

using DelegateList = ManagedArrayOf<ManagedDelegate*>;

/// Entries [m_From, m_To) of a view.
struct Run {
  // Held by reference: a Run may not outlive the view it was cut from.
  const Entries& m_Entries;
  size_t m_From;
  size_t m_To;
};

/// A new invocation list of the runs' entries, in order.
DelegateList* NewList(std::initializer_list<Run> runs) {
  // The total is counted first because the array gets its length at creation; empty runs simply
  // add nothing.
  size_t count = 0;
  for (const Run& run : runs) count += run.m_To - run.m_From;
  DelegateList* list = DelegateList::New(static_cast<int32_t>(count));
  size_t at = 0;
  for (const Run& run : runs)
    for (size_t i = run.m_From; i < run.m_To; ++i) list->Data()[at++] = run.m_Entries[i];
  return list;
}

/// The delegate of an invocation list: none for an empty list, the entry itself for one.
ManagedDelegate* FromList(ManagedClass* klass, DelegateList* list) {
  const size_t count = list->GetLength();
  if (count == 0) return nullptr;
  // Reusing the entry keeps a list of one from ever being wrapped, so removing B from [A, B] gives
  // back the very delegate A.
  if (count == 1) return list->Data()[0];
  auto* d = static_cast<ManagedDelegate*>(RuntimeApi::NewObject(klass));
  // The combined delegate shows the method and target of its last entry, while calls go by the
  // list.
  const ManagedDelegate* last = list->Data()[count - 1];
  d->m_MethodPointer = last->m_MethodPointer;
  d->m_Target = last->m_Target;
  d->m_Method = last->m_Method;
  d->m_InvocationList = list;
  return d;
}

}  // namespace

ManagedDelegate* RuntimeApi::CreateDelegate(ManagedClass* delegateClass, ManagedObject* target,
                                            const ManagedMethod* method) {
  if (!delegateClass) RaiseArgumentNullException("type");
  if (!method) RaiseArgumentNullException("method");
  if (!IsSubclassOf(delegateClass, ClassOf<ManagedMulticastDelegate>(), false))
    RaiseArgumentException("type", "Type must derive from Delegate.");
  const ManagedMethod* invoke = FindInvokeMethod(delegateClass);
  // The signature is checked against the method as passed in, before an override is looked up.
  if (!invoke || !SignatureFits(invoke, method)) RaiseArgumentException("method", "method arguments are incompatible");
  const ManagedMethod* bound = method;
  if (!method->IsStatic()) {
    if (!target) RaiseArgumentException("target", "Delegate to an instance method cannot have null 'this'.");
    if (!IsInstance(target, method->m_Class))
      RaiseArgumentException("target", "The target does not declare the method.");
    // The override is chosen here, once, from the target's class; later calls use the stored
    // pointer without another lookup.
    bound = GetVirtualMethod(target, method);
  }
  if (!bound || !bound->m_DirectCall) RaiseArgumentException("method", "The method has no body to call.");
  auto* d = static_cast<ManagedDelegate*>(NewObject(delegateClass));
  d->m_MethodPointer = bound->m_DirectCall;
  // A target passed along with a static method is dropped, so it cannot make two delegates to that
  // method unequal.
  d->m_Target = method->IsStatic() ? nullptr : target;
  d->m_Method = bound;
  return d;
}

// A null side returns the other delegate unchanged, and two nulls return null. Otherwise the
// entries of a come before those of b, duplicates included: [A, B] with [B] gives [A, B, B].
ManagedDelegate* RuntimeApi::DelegateCombine(ManagedDelegate* a, ManagedDelegate* b) {
  if (!a) return b;
  if (!b) return a;
  if (a->m_Class != b->m_Class) RaiseArgumentException(nullptr, "Incompatible Delegate Types.");
  const Entries x(a), y(b);
  return FromList(a->m_Class, NewList({{x, 0, x.m_Count}, {y, 0, y.m_Count}}));
}

// Removes the last contiguous occurrence of the entries of value, or returns source itself when
// there is none. Removing everything gives null.
ManagedDelegate* RuntimeApi::DelegateRemove(ManagedDelegate* source, ManagedDelegate* value) {
  if (!source) return nullptr;
  if (!value) return source;
  if (source->m_Class != value->m_Class) RaiseArgumentException(nullptr, "Incompatible Delegate Types.");
  const Entries s(source), v(value);
  // Also keeps the unsigned subtraction below from wrapping.
  if (v.m_Count > s.m_Count) return source;
  // Runs from the last possible start down to 0. For [A, B, A, B] minus [A, B], start begins at 4
  // - 2 + 1 = 3 and is 2 in the first pass; that matches, leaving [0, 2) and the empty [4, 4), so
  // [A, B].
  for (size_t start = s.m_Count - v.m_Count + 1; start-- > 0;) {
    bool match = true;
    for (size_t j = 0; j < v.m_Count && match; ++j) match = SingleEquals(s[start + j], v[j]);
    if (!match) continue;
    return FromList(source->m_Class, NewList({{s, 0, start}, {s, start + v.m_Count, s.m_Count}}));
  }
  return source;
}

bool RuntimeApi::DelegateEquals(const ManagedDelegate* a, const ManagedDelegate* b) {
  if (a == b) return true;
  if (!a || !b || a->m_Class != b->m_Class) return false;
  // Entries needs a named variable of non-const pointer type to refer to; nothing is modified
  // through it.
  ManagedDelegate* const first = const_cast<ManagedDelegate*>(a);
  ManagedDelegate* const second = const_cast<ManagedDelegate*>(b);
  const Entries x(first), y(second);
  if (x.m_Count != y.m_Count) return false;
  // Order counts: [A, B] does not equal [B, A].
  for (size_t i = 0; i < x.m_Count; ++i)
    if (!SingleEquals(x[i], y[i])) return false;
  return true;
}

// Runs the entries in order and returns the last one's result. Arguments are checked anew for each
// entry, since its method may declare wider parameter types than Invoke. An exception stops the
// remaining entries.
ManagedObject* RuntimeApi::DelegateDynamicInvoke(ManagedDelegate* delegate, ManagedArrayOf<ManagedObject*>* arguments) {
  if (!delegate) RaiseNullReferenceException();
  const Entries entries(delegate);
  ManagedObject* result = nullptr;
  for (size_t e = 0; e < entries.m_Count; ++e) {
    ManagedDelegate* d = entries[e];
    const ManagedMethod* m = d->m_Method;
    const size_t count = m->m_Parameters.size();
    // A null argument array counts as empty, so it is never read in the loop below.
    if ((arguments ? arguments->GetLength() : 0) != count) RaiseArgumentException(nullptr, "Parameter count mismatch.");
    void* pointers[16];
    // Keeps the index within the fixed array above.
    if (count > 16) RaiseNotSupportedException("Too many parameters for a dynamic call.");
    for (size_t i = 0; i < count; ++i) {
      ManagedObject* a = arguments->Data()[i];
      const ManagedClass* pc = m->m_Parameters[i].m_Type->m_Class;
      if (pc->m_IsValueType && !m->m_Parameters[i].m_Type->m_ByRef) {
        // A by-value parameter needs a box of exactly its own class; null has no value to unbox.
        if (!a) RaiseNullReferenceException();
        if (a->m_Class != pc) RaiseArgumentException(nullptr, "Object type cannot be converted to target type.");
        pointers[i] = Unbox(a);
      } else {
        if (a && !IsInstance(a, pc)) RaiseArgumentException(nullptr, "Object type cannot be converted to target type.");
        pointers[i] = a;
      }
    }
    ManagedObject* exception = nullptr;
    result = RuntimeInvoke(m, d->m_Target, pointers, &exception);
    if (exception) RaiseException(exception);
  }
  return result;
}

ManagedArrayOf<ManagedDelegate*>* ManagedDelegate::GetInvocationList() {
  // Gives the view a variable to point at, as this has no address.
  ManagedDelegate* const self = this;
  const Entries entries(self);
  return NewList({{entries, 0, entries.m_Count}});
}

// --- asynchronous calls --------------------------------------------------------------------------
// One worker thread runs the asynchronous calls in order; each waiting call is held by a
// strong GC handle (the queue lives in native memory).
namespace {

struct AsyncQueue {
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  // GC handles of the calls not yet taken, oldest first.
  std::deque<uint32_t> m_Pending;
  bool m_WorkerStarted = false;
  bool m_WorkerParked = false;  // waiting, unregistered from the collector
};

AsyncQueue& Async() {
  // Allocated once and never deleted, so the detached worker cannot meet a destroyed mutex while
  // the process exits.
  static AsyncQueue* q = new AsyncQueue();
  return *q;
}

void RunAsyncCall(System::AsyncResult* call) {
  ManagedObject* result = nullptr;
  ManagedObject* exception = nullptr;
  try {
    result = RuntimeApi::DelegateDynamicInvoke(call->m_Delegate, call->m_Arguments);
  } catch (const ManagedException& e) {
    exception = e.GetObject();
  }
  {
    // Result and exception are stored before m_Completed under one lock, so whoever sees the flag
    // set under the mutex also sees them.
    std::lock_guard<std::mutex> lock(Async().m_Mutex);
    call->m_Result = result;
    call->m_Exception = exception;
    call->m_Completed = true;
  }
  Async().m_Changed.notify_all();
  // The callback runs after completion and outside the lock, so it can call DelegateEndInvoke on
  // this call without waiting for itself.
  if (call->m_Callback) {
    try {
      InvokeDelegate<void, System::IAsyncResult*>(call->m_Callback, reinterpret_cast<System::IAsyncResult*>(call));
    } catch (const ManagedException& e) {
      RuntimeApi::ReportUnhandledException(e.GetObject());
    }
  }
}

void AsyncWorker() {
  RuntimeApi::AttachThread(RuntimeApi::GetDomain());
  AsyncQueue& q = Async();
  for (;;) {
    uint32_t handle;
    {
      std::unique_lock<std::mutex> lock(q.m_Mutex);
      if (q.m_Pending.empty()) {
        // Parked with nothing to run: the collector neither scans this stack (so what the
        // last call left there is not kept) nor waits for this thread; the handle read below
        // registers it again.
        lock.unlock();
        UnregisterThreadUntilNextUse();
        lock.lock();
        q.m_WorkerParked = true;
        // Wakes WaitUntilAsyncCallsRest, which waits for the parked flag.
        q.m_Changed.notify_all();
      }
      // A call queued while the mutex was released above is seen at once by this condition, so its
      // wakeup is not lost.
      q.m_Changed.wait(lock, [&] { return !q.m_Pending.empty(); });
      q.m_WorkerParked = false;
      handle = q.m_Pending.front();
      q.m_Pending.pop_front();
    }
    // The target is read before the handle is freed, because the handle is what keeps a queued
    // call alive.
    auto* call = static_cast<System::AsyncResult*>(RuntimeApi::GCHandleGetTarget(handle));
    RuntimeApi::GCHandleFree(handle);
    if (call) RunAsyncCall(call);
  }
}

}  // namespace

ManagedObject* DelegateBeginInvoke(ManagedDelegate* delegate, ManagedArrayOf<ManagedObject*>* arguments,
                                   ManagedDelegate* callback, ManagedObject* state) {
  if (!delegate) RuntimeApi::RaiseNullReferenceException();
  auto* call = static_cast<System::AsyncResult*>(RuntimeApi::NewObject(ClassOf<System::AsyncResult>()));
  call->m_Delegate = delegate;
  call->m_Arguments = arguments;
  call->m_Callback = callback;
  call->m_AsyncState = state;
  const uint32_t handle = RuntimeApi::GCHandleNew(call, false);
  AsyncQueue& q = Async();
  {
    std::lock_guard<std::mutex> lock(q.m_Mutex);
    q.m_Pending.push_back(handle);
    if (!q.m_WorkerStarted) {
      q.m_WorkerStarted = true;
      std::thread(&AsyncWorker).detach();
    }
  }
  // One condition variable serves the worker and other waiters, so waking just one thread could
  // pick the wrong one.
  q.m_Changed.notify_all();
  return call;
}

ManagedObject* DelegateEndInvoke(ManagedDelegate*, ManagedObject* asyncResult) {
  auto* call = ManagedCast<System::AsyncResult>(asyncResult);
  if (!call) RuntimeApi::RaiseArgumentException("result", "The IAsyncResult object was not returned from BeginInvoke.");
  AsyncQueue& q = Async();
  {
    std::unique_lock<std::mutex> lock(q.m_Mutex);
    if (call->m_EndInvokeCalled)
      RuntimeApi::RaiseInvalidOperationException("EndInvoke can only be called once for each asynchronous operation.");
    // Set before waiting, so a second caller is refused even while the first still waits.
    call->m_EndInvokeCalled = true;
    q.m_Changed.wait(lock, [&] { return call->m_Completed; });
  }
  if (call->m_Exception) RuntimeApi::RaiseException(call->m_Exception);
  return call->m_Result;
}

void WaitUntilAsyncCallsRest() {
  AsyncQueue& q = Async();
  std::unique_lock<std::mutex> lock(q.m_Mutex);
  // The flag alone is not enough: after a push it stays true until the worker wakes. A worker that
  // never started counts as resting.
  q.m_Changed.wait(lock, [&] { return !q.m_WorkerStarted || (q.m_WorkerParked && q.m_Pending.empty()); });
}

bool System::AsyncResult::get_IsCompleted() {
  std::lock_guard<std::mutex> lock(Async().m_Mutex);
  // Can be true while the callback is still running.
  return m_Completed;
}
