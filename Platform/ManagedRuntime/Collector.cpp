// The collector (bdwgc): start-up, allocation, GC handles, finalization on the main thread,
// thread registration and the liveness walks.
//
// Sections: finalization; GC handles; threads; liveness walks.
#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gc/javaxfc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/NullReferenceTrap.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

#if defined(__SANITIZE_THREAD__)
#define VELTO_COLLECTOR_UNDER_TSAN 1
#else
#define VELTO_COLLECTOR_UNDER_TSAN 0
#endif

namespace {

constexpr size_t kInitialHeapBytes = 32u << 20;
std::once_flag g_CollectorOnce;
std::atomic<bool> g_CollectorStarted{false};
std::atomic<bool> g_FinalizersDue{false};

void OnFinalizersReady() { g_FinalizersDue.store(true, std::memory_order_release); }

void StartCollector() {
  // Finalizers run only when the main thread asks for them (RunPendingFinalizers).
  GC_set_finalize_on_demand(1);
  GC_set_finalizer_notifier(&OnFinalizersReady);
  // One marker per processor the process may run on (the collector counts the machine's): the
  // markers it cannot run at once would only be woken and switched at every collection.
  GC_set_markers_count(unsigned(QueryUsableProcessorCount()));
  GC_INIT();
  // Start with room for a frame's worth of short-lived objects (boxed results, strings)
  // so that collections do not follow every few thousand calls.
  GC_expand_hp(kInitialHeapBytes);
  GC_allow_register_threads();
  InstallNullReferenceTrap();
  g_CollectorStarted.store(true, std::memory_order_release);
}

}  // namespace

void EnsureCollectorStarted() {
  if (g_CollectorStarted.load(std::memory_order_acquire)) return;
  if (!CurrentThreadIsMainThread()) {
    std::fprintf(stderr, "The managed runtime must be started on the main thread before other threads use it\n");
    std::abort();
  }
  std::call_once(g_CollectorOnce, &StartCollector);
}

void* AllocateManagedMemory(size_t size, bool scanned) {
  EnsureCollectorStarted();
  EnsureThreadRegistered();
  void* p = scanned ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
  if (p && !scanned) std::memset(p, 0, size);
  return p;
}

void* AllocateUncollectableMemory(size_t size) {
  EnsureCollectorStarted();
  EnsureThreadRegistered();
  return GC_MALLOC_UNCOLLECTABLE(size);
}

void FreeUncollectableMemory(void* p) {
  if (p) GC_FREE(p);
}

void* RuntimeApi::AllocateCollectedMemory(size_t size) {
  void* p = AllocateManagedMemory(size, true);
  if (!p) RaiseOutOfMemoryException();
  return p;
}

void RuntimeApi::ClearCollectedMemory(void* memory) {
  if (memory) std::memset(memory, 0, GC_size(memory));
}

void* RuntimeApi::AllocateTraceableMemory(size_t size) {
  void* p = AllocateUncollectableMemory(size);
  if (!p) RaiseOutOfMemoryException();
  return p;
}

void RuntimeApi::FreeTraceableMemory(void* memory) { FreeUncollectableMemory(memory); }

// --- finalization --------------------------------------------------------------------------------
// The collector hands unreachable objects with finalizers over when the main thread invokes
// its finalizers; they then wait in the due queue (scanned memory that is never collected, so
// they stay alive) until the main thread runs them, a bounded number per call.
namespace {

struct DueFinalizers {
  ManagedObject** m_Objects = nullptr;  // collector memory: a root that keeps them
  size_t m_Capacity = 0;
  size_t m_Head = 0;  // next to run
  size_t m_Tail = 0;  // one past the last queued
};
DueFinalizers g_Due;  // main thread only

void QueueDueFinalizer(void* object, void*) {
  DueFinalizers& q = g_Due;
  if (q.m_Tail == q.m_Capacity) {
    const size_t live = q.m_Tail - q.m_Head;
    if (q.m_Head > 0 && live < q.m_Capacity / 2) {
      std::memmove(q.m_Objects, q.m_Objects + q.m_Head, live * sizeof(ManagedObject*));
    } else {
      const size_t capacity = q.m_Capacity ? q.m_Capacity * 2 : 256;
      auto* grown = static_cast<ManagedObject**>(AllocateUncollectableMemory(capacity * sizeof(ManagedObject*)));
      if (!grown) {
        std::fprintf(stderr, "Out of memory for the finalizer queue\n");
        std::abort();
      }
      if (live) std::memcpy(grown, q.m_Objects + q.m_Head, live * sizeof(ManagedObject*));
      FreeUncollectableMemory(q.m_Objects);
      q.m_Objects = grown;
      q.m_Capacity = capacity;
    }
    std::memset(q.m_Objects + live, 0, (q.m_Capacity - live) * sizeof(ManagedObject*));
    q.m_Head = 0;
    q.m_Tail = live;
  }
  q.m_Objects[q.m_Tail++] = static_cast<ManagedObject*>(object);
}

ManagedObject* TakeDueFinalizer() {
  DueFinalizers& q = g_Due;
  if (q.m_Head == q.m_Tail) return nullptr;
  ManagedObject* o = q.m_Objects[q.m_Head];
  q.m_Objects[q.m_Head++] = nullptr;
  if (q.m_Head == q.m_Tail) q.m_Head = q.m_Tail = 0;
  return o;
}

void RunFinalizer(ManagedObject* o) {
  if (!o->m_Class || !o->m_Class->m_Finalizer) return;
  try {
    o->m_Class->m_Finalizer(o);
  } catch (const ManagedException& e) {
    RuntimeApi::ReportUnhandledException(e.GetObject());
  }
}

}  // namespace

void RegisterManagedFinalizer(ManagedObject* object) {
  GC_REGISTER_FINALIZER_NO_ORDER(object, &QueueDueFinalizer, nullptr, nullptr, nullptr);
}

void RuntimeApi::SuppressFinalize(ManagedObject* object) {
  if (!object) RaiseArgumentNullException("obj");
  GC_REGISTER_FINALIZER_NO_ORDER(object, nullptr, nullptr, nullptr, nullptr);
}

void RuntimeApi::ReRegisterForFinalize(ManagedObject* object) {
  if (!object) RaiseArgumentNullException("obj");
  if (object->m_Class->m_Finalizer) RegisterManagedFinalizer(object);
}

void RuntimeApi::GcCollect() {
  EnsureCollectorStarted();
  EnsureThreadRegistered();
  GC_gcollect();
  if (IsMainThread()) RunPendingFinalizers();
}

int RuntimeApi::RunPendingFinalizers(int maxCount) {
  if (!g_CollectorStarted.load(std::memory_order_acquire) || !IsMainThread()) return 0;
  const size_t limit = maxCount < 0 ? SIZE_MAX : static_cast<size_t>(maxCount);
  size_t count = 0;
  // A finalizer may make more objects due; keep going until none are left or the budget is spent.
  while (count < limit) {
    if (g_FinalizersDue.exchange(false, std::memory_order_acq_rel) || GC_should_invoke_finalizers())
      GC_invoke_finalizers();  // hands them to the due queue
    ManagedObject* o = TakeDueFinalizer();
    if (!o) break;
    RunFinalizer(o);
    ++count;
  }
  return static_cast<int>(count);
}

void RuntimeApi::FinalizeEverythingForExit() {
  if (!g_CollectorStarted.load(std::memory_order_acquire) || !IsMainThread()) return;
  // The collector hands every registered object to the due queue; a finalizer that registers
  // another object (or itself again) is handled by the next round.
  GC_finalize_all();
  RunPendingFinalizers();
}

size_t RuntimeApi::GcGetHeapSize() {
  EnsureCollectorStarted();
  return GC_get_heap_size();
}

bool RuntimeApi::IsMainThread() { return CurrentThreadIsMainThread(); }

// --- GC handles ----------------------------------------------------------------------------------
// A handle is ((slot index + 1) << 2) | kind. Strong slots live in uncollectable pages (the
// collector scans them as roots); weak slots in native pages registered as disappearing
// links. Pages never move, so links stay valid.
using RuntimeApi::GCHandleKind;
using RuntimeApi::kGCHandleNormal;
using RuntimeApi::kGCHandlePinned;
using RuntimeApi::kGCHandleWeak;
using RuntimeApi::kGCHandleWeakTrackResurrection;

namespace {

constexpr uint32_t kHandlePageSize = 1024;
constexpr uint32_t kMaxHandlePages = (1u << 20) / kHandlePageSize * 1024;  // 2^30 slots

struct HandleGroup {
  RuntimeVector<void**> m_Pages;
  RuntimeVector<uint32_t> m_Free;
  RuntimeVector<uint8_t> m_Kinds;  // per slot: kind + 1, 0 when free
  bool m_Weak = false;
};

std::mutex& HandleMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
HandleGroup& StrongGroup() {
  static HandleGroup* g = NewWithLabel<HandleGroup>(kMemScriptingNativeRuntime);
  return *g;
}
HandleGroup& WeakGroup() {
  static HandleGroup* g = [] {
    HandleGroup* group = NewWithLabel<HandleGroup>(kMemScriptingNativeRuntime);
    group->m_Weak = true;
    return group;
  }();
  return *g;
}

void** SlotAddress(HandleGroup& g, uint32_t index) {
  return &g.m_Pages[index / kHandlePageSize][index % kHandlePageSize];
}

uint32_t AllocateSlot(HandleGroup& g, GCHandleKind kind) {
  if (g.m_Free.empty()) {
    if (g.m_Pages.size() >= kMaxHandlePages) {
      std::fprintf(stderr, "GC handle table exhausted\n");
      std::abort();
    }
    void** page;
    if (g.m_Weak) {
      page = static_cast<void**>(
          AllocateMemory(kHandlePageSize * sizeof(void*), kMemScriptingNativeRuntime, 16, __FILE__, __LINE__));
      std::memset(page, 0, kHandlePageSize * sizeof(void*));
    } else {
      page = static_cast<void**>(AllocateUncollectableMemory(kHandlePageSize * sizeof(void*)));
    }
    const uint32_t base = static_cast<uint32_t>(g.m_Pages.size()) * kHandlePageSize;
    g.m_Pages.push_back(page);
    g.m_Kinds.resize(g.m_Kinds.size() + kHandlePageSize, 0);
    for (uint32_t i = kHandlePageSize; i-- > 0;) g.m_Free.push_back(base + i);
  }
  const uint32_t index = g.m_Free.back();
  g.m_Free.pop_back();
  g.m_Kinds[index] = static_cast<uint8_t>(kind + 1);
  return index;
}

uint32_t EncodeHandle(uint32_t index, GCHandleKind kind) { return ((index + 1) << 2) | kind; }

HandleGroup& GroupOf(GCHandleKind kind) {
  return (kind == kGCHandleWeak || kind == kGCHandleWeakTrackResurrection) ? WeakGroup() : StrongGroup();
}

/// A live handle taken apart: its group, slot index, kind and slot.
struct HandleRef {
  HandleGroup* group;
  uint32_t index;
  GCHandleKind kind;
  void** slot;
};

/// False for the null handle and for one that is freed or was never made. Call under the
/// handle mutex.
bool ResolveHandle(uint32_t handle, HandleRef& ref) {
  if (handle == 0) return false;
  ref.kind = static_cast<GCHandleKind>(handle & 3);
  ref.index = (handle >> 2) - 1;
  ref.group = &GroupOf(ref.kind);
  if (ref.index >= ref.group->m_Kinds.size() || ref.group->m_Kinds[ref.index] != ref.kind + 1) return false;
  ref.slot = SlotAddress(*ref.group, ref.index);
  return true;
}

void RegisterWeakLink(void** slot, ManagedObject* object, GCHandleKind kind) {
  *slot = object;
  if (!object) return;
  if (kind == kGCHandleWeakTrackResurrection) {
    GC_register_long_link(slot, object);
  } else {
    GC_general_register_disappearing_link(slot, object);
  }
}

void UnregisterWeakLink(void** slot, GCHandleKind kind) {
  if (kind == kGCHandleWeakTrackResurrection) {
    GC_unregister_long_link(slot);
  } else {
    GC_unregister_disappearing_link(slot);
  }
  *slot = nullptr;
}

/// Points an empty slot at the object: a weak slot through a link the collector clears.
void StoreInSlot(const HandleGroup& g, void** slot, ManagedObject* object, GCHandleKind kind) {
  if (g.m_Weak) {
    RegisterWeakLink(slot, object, kind);
  } else {
    *slot = object;
  }
}

uint32_t NewHandle(ManagedObject* object, GCHandleKind kind) {
  EnsureCollectorStarted();
  std::lock_guard<std::mutex> lock(HandleMutex());
  HandleGroup& g = GroupOf(kind);
  const uint32_t index = AllocateSlot(g, kind);
  StoreInSlot(g, SlotAddress(g, index), object, kind);
  return EncodeHandle(index, kind);
}

void* ReadSlotLocked(void* slot) { return *static_cast<void**>(slot); }

}  // namespace

uint32_t RuntimeApi::GCHandleNew(ManagedObject* object, bool pinned) {
  return NewHandle(object, pinned ? kGCHandlePinned : kGCHandleNormal);
}

uint32_t RuntimeApi::GCHandleNewWeak(ManagedObject* object, bool trackResurrection) {
  return NewHandle(object, trackResurrection ? kGCHandleWeakTrackResurrection : kGCHandleWeak);
}

ManagedObject* RuntimeApi::GCHandleGetTarget(uint32_t handle) {
  // The target lands on this thread's stack: the collector must scan it from now on.
  if (handle != 0 && g_CollectorStarted.load(std::memory_order_acquire)) EnsureThreadRegistered();
  HandleRef ref;
  std::lock_guard<std::mutex> lock(HandleMutex());
  if (!ResolveHandle(handle, ref)) return nullptr;
  if (!ref.group->m_Weak) return static_cast<ManagedObject*>(*ref.slot);
  // The collector clears weak links while the world is stopped; read under its lock so the
  // object cannot be reclaimed between the read and our keeping it on the stack.
  return static_cast<ManagedObject*>(GC_call_with_alloc_lock(&ReadSlotLocked, ref.slot));
}

void RuntimeApi::GCHandleSetTarget(uint32_t handle, ManagedObject* object) {
  HandleRef ref;
  std::lock_guard<std::mutex> lock(HandleMutex());
  if (!ResolveHandle(handle, ref)) return;
  if (ref.group->m_Weak) UnregisterWeakLink(ref.slot, ref.kind);
  StoreInSlot(*ref.group, ref.slot, object, ref.kind);
}

void RuntimeApi::GCHandleFree(uint32_t handle) {
  HandleRef ref;
  std::lock_guard<std::mutex> lock(HandleMutex());
  if (!ResolveHandle(handle, ref)) return;
  if (ref.group->m_Weak) {
    UnregisterWeakLink(ref.slot, ref.kind);
  } else {
    *ref.slot = nullptr;
  }
  ref.group->m_Kinds[ref.index] = 0;
  ref.group->m_Free.push_back(ref.index);
}

RuntimeApi::GCHandleKind RuntimeApi::GCHandleGetKind(uint32_t handle) { return static_cast<GCHandleKind>(handle & 3); }

// --- threads -------------------------------------------------------------------------------------
namespace {

std::atomic<int32_t> g_NextThreadId{1};

struct ThreadState {
  ManagedThread* m_Thread = nullptr;
  uint32_t m_Handle = 0;
  bool m_RegisteredByUs = false;  // registered here (not the main thread)
  ~ThreadState();
};

thread_local ThreadState t_ThreadState;

void Unregister(ThreadState& s) {
  if (!s.m_RegisteredByUs) return;
  s.m_RegisteredByUs = false;
  managed_detail::t_ThreadRegisteredWithCollector = false;
  GC_unregister_my_thread();
#if VELTO_COLLECTOR_UNDER_TSAN
  GC_enable();
#endif
}

void DetachCurrent() {
  ThreadState& s = t_ThreadState;
  if (s.m_Thread) {
    RuntimeApi::GCHandleFree(s.m_Handle);
    s.m_Handle = 0;
    s.m_Thread = nullptr;
  }
  Unregister(s);
}

ThreadState::~ThreadState() {
  // A thread that ends while registered is unregistered here, so the collector never
  // signals a thread that no longer exists.
  if (m_RegisteredByUs) DetachCurrent();
}

}  // namespace

constinit thread_local bool managed_detail::t_ThreadRegisteredWithCollector = false;
constinit thread_local ManagedFrame* managed_detail::t_TopManagedFrame = nullptr;

void managed_detail::RegisterThreadWithCollector() {
  if (t_ThreadRegisteredWithCollector) return;
  if (CurrentThreadIsMainThread()) {
    t_ThreadRegisteredWithCollector = true;  // GC_INIT registered it
    return;
  }
  if (!g_CollectorStarted.load(std::memory_order_acquire)) {
    std::fprintf(stderr, "A thread used the managed runtime before it was started\n");
    std::abort();
  }
  GC_stack_base base;
  if (GC_get_stack_base(&base) != GC_SUCCESS) {
    std::fprintf(stderr, "Cannot find the stack of a thread that uses the managed runtime\n");
    std::abort();
  }
#if VELTO_COLLECTOR_UNDER_TSAN
  // Under ThreadSanitizer the collector's stop signals reach a thread only inside
  // intercepted calls, so collections are held off while other threads are registered.
  GC_disable();
#endif
  ThreadState& s = t_ThreadState;  // its destructor unregisters the thread when it ends
  if (GC_register_my_thread(&base) == GC_SUCCESS) {
    s.m_RegisteredByUs = true;
  } else {
#if VELTO_COLLECTOR_UNDER_TSAN
    GC_enable();
#endif
  }
  t_ThreadRegisteredWithCollector = true;
}

void UnregisterThreadUntilNextUse() { Unregister(t_ThreadState); }

ManagedThread* RuntimeApi::CurrentThread() { return t_ThreadState.m_Thread; }

ManagedThread* RuntimeApi::AttachThread(ManagedDomain*) {
  ThreadState& s = t_ThreadState;
  if (s.m_Thread) return s.m_Thread;
  EnsureCollectorStarted();
  EnsureThreadRegistered();
  auto* thread = static_cast<ManagedThread*>(NewObject(ClassOf<ManagedThread>()));
  thread->m_ManagedThreadId = g_NextThreadId.fetch_add(1);
  thread->m_IsMainThread = IsMainThread();
  s.m_Handle = GCHandleNew(thread, false);
  s.m_Thread = thread;
  return thread;
}

void RuntimeApi::DetachThread(ManagedThread* thread) {
  ThreadState& s = t_ThreadState;
  if (!thread || s.m_Thread != thread || thread->m_IsMainThread) return;
  DetachCurrent();
}

// --- liveness walks ------------------------------------------------------------------------------
struct RuntimeApi::LivenessState {
  ManagedClass* m_Filter;
  LivenessRegisterCallback m_Callback;
  void* m_UserData;
  int m_Capacity;
  std::unordered_set<const void*> m_Visited;
  RuntimeVector<ManagedObject*> m_Pending;
  RuntimeVector<ManagedObject*> m_Batch;
};

namespace {

void Flush(RuntimeApi::LivenessState* s) {
  if (s->m_Batch.empty()) return;
  s->m_Callback(s->m_Batch.data(), static_cast<int>(s->m_Batch.size()), s->m_UserData);
  s->m_Batch.clear();
}

void Visit(RuntimeApi::LivenessState* s, ManagedObject* o) {
  if (!o || !s->m_Visited.insert(o).second) return;
  s->m_Pending.push_back(o);
}

void VisitValueFields(RuntimeApi::LivenessState* s, const ManagedClass* k, const char* data);

void VisitFieldsOfClass(RuntimeApi::LivenessState* s, const ManagedClass* k, const char* base, bool boxed) {
  for (const ManagedClass* c = k; c; c = c->m_Parent) {
    for (const ManagedField& f : c->m_Fields) {
      if (f.IsStatic()) continue;
      const ManagedClass* fc = f.m_Type->m_Class;
      const char* at = base + f.m_Offset - (boxed ? 0 : kManagedObjectHeaderSize);
      if (!fc->m_IsValueType) {
        ManagedObject* value;
        std::memcpy(&value, at, sizeof value);
        Visit(s, value);
      } else if (fc->m_HasReferences) {
        VisitValueFields(s, fc, at);
      }
    }
  }
}

void VisitValueFields(RuntimeApi::LivenessState* s, const ManagedClass* k, const char* data) {
  VisitFieldsOfClass(s, k, data, false);
}

void Drain(RuntimeApi::LivenessState* s) {
  while (!s->m_Pending.empty()) {
    ManagedObject* o = s->m_Pending.back();
    s->m_Pending.pop_back();
    const ManagedClass* k = o->m_Class;
    if (s->m_Filter && RuntimeApi::IsSubclassOf(k, s->m_Filter, false)) {
      s->m_Batch.push_back(o);
      if (static_cast<int>(s->m_Batch.size()) >= s->m_Capacity) Flush(s);
    }
    if (k->IsArray()) {
      auto* array = static_cast<ManagedArray*>(o);
      const ManagedClass* e = k->m_ElementClass;
      const char* data = static_cast<const char*>(array->GetData());
      for (size_t i = 0; i < array->GetLength(); ++i) {
        if (!e->m_IsValueType) {
          ManagedObject* value;
          std::memcpy(&value, data + i * sizeof(void*), sizeof value);
          Visit(s, value);
        } else if (e->m_HasReferences) {
          VisitValueFields(s, e, data + i * e->m_ElementSize);
        }
      }
    } else if (k != ClassOf<ManagedString>()) {
      VisitFieldsOfClass(s, k, reinterpret_cast<const char*>(o), true);
    }
  }
}

}  // namespace

RuntimeApi::LivenessState* RuntimeApi::LivenessBegin(ManagedClass* filter, int capacity,
                                                     LivenessRegisterCallback callback, void* userData) {
  EnsureCollectorStarted();
  EnsureThreadRegistered();
  auto* s = NewWithLabel<LivenessState>(kMemScriptingNativeRuntime);
  s->m_Filter = filter;
  s->m_Callback = callback;
  s->m_UserData = userData;
  s->m_Capacity = capacity > 0 ? capacity : 1;
  return s;
}

void RuntimeApi::LivenessFromRoot(ManagedObject* root, LivenessState* state) {
  Visit(state, root);
  Drain(state);
  Flush(state);
}

namespace {
void VisitStaticFields(RuntimeApi::LivenessState* s, const ManagedClass* k) {
  for (const ManagedField& f : k->m_Fields) {
    if (!f.IsStatic() || !f.m_StaticAddress || (f.m_Flags & kFieldAttrLiteral) || !f.m_Type) continue;
    const ManagedClass* fc = f.m_Type->m_Class;
    if (!fc->m_IsValueType) {
      ManagedObject* value;
      std::memcpy(&value, f.m_StaticAddress, sizeof value);
      Visit(s, value);
    } else if (fc->m_HasReferences) {
      VisitValueFields(s, fc, static_cast<const char*>(f.m_StaticAddress));
    }
  }
}
}  // namespace

namespace {
// The generic statics' roots: linked at library load (static initialization), unlinked when a
// library's statics are destroyed.
std::mutex g_GenericStaticRootsMutex;
ManagedGenericStaticRoot* g_GenericStaticRoots = nullptr;
}  // namespace

void managed_detail::AddGenericStaticRoot(ManagedGenericStaticRoot* root) {
  std::lock_guard<std::mutex> lock(g_GenericStaticRootsMutex);
  root->m_Previous = nullptr;
  root->m_Next = g_GenericStaticRoots;
  if (g_GenericStaticRoots) g_GenericStaticRoots->m_Previous = root;
  g_GenericStaticRoots = root;
}

void managed_detail::RemoveGenericStaticRoot(ManagedGenericStaticRoot* root) {
  std::lock_guard<std::mutex> lock(g_GenericStaticRootsMutex);
  if (root->m_Previous) {
    root->m_Previous->m_Next = root->m_Next;
  } else if (g_GenericStaticRoots == root) {
    g_GenericStaticRoots = root->m_Next;
  }
  if (root->m_Next) root->m_Next->m_Previous = root->m_Previous;
  root->m_Previous = root->m_Next = nullptr;
}

namespace {
void VisitGenericStaticRoots(RuntimeApi::LivenessState* s) {
  // Copied out first: resolving a value type's class may build it, which must not wait on a
  // library loading meanwhile.
  std::vector<ManagedGenericStaticRoot> roots;
  {
    std::lock_guard<std::mutex> lock(g_GenericStaticRootsMutex);
    for (const ManagedGenericStaticRoot* r = g_GenericStaticRoots; r; r = r->m_Next) roots.push_back(*r);
  }
  for (const ManagedGenericStaticRoot& r : roots) {
    if (!r.m_ValueClass) {
      ManagedObject* value;
      std::memcpy(&value, r.m_Address, sizeof value);
      Visit(s, value);
    } else if (const ManagedClass* k = r.m_ValueClass(nullptr); k && k->m_HasReferences) {
      VisitValueFields(s, k, static_cast<const char*>(r.m_Address));
    }
  }
}
}  // namespace

void RuntimeApi::LivenessFromStatics(LivenessState* state) {
  VisitGenericStaticRoots(state);
  for (ManagedImage* image : ManagedClassRegistry::GetImages()) {
    for (ManagedClass* k : image->GetClasses()) {
      VisitStaticFields(state, k);
      // Generic instances are not listed in their image; their statics are roots as well.
      if (k->m_IsGenericDefinition)
        for (const ManagedClass* instance : ManagedClassRegistry::GetGenericInstances(k))
          VisitStaticFields(state, instance);
    }
  }
  Drain(state);
  Flush(state);
}

void RuntimeApi::LivenessFinish(LivenessState* state) {
  if (state) Flush(state);
  DeleteWithLabel(state, kMemScriptingNativeRuntime);
}
