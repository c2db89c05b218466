#include "Runtime/Platform/iOS/WWWCached.h"

#include <new>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/Mutex.h"

// The list of loaders, in creation order. It exists between the runtime's start-up and
// shutdown callbacks; its mutex lives until the process ends, so that a loader released
// after the runtime went down still finds it.
struct CachedRequestList {
  static Mutex& GetMutex() {
    static Mutex mutex;
    return mutex;
  }

  // Under the mutex.
  void Append(WWWCached* loader) {
    Unlink(loader);
    loader->m_Previous = tail;
    loader->m_Next = nullptr;
    (tail ? tail->m_Next : head) = loader;
    tail = loader;
  }
  void Unlink(WWWCached* loader) {
    if (!IsLinked(loader)) return;
    (loader->m_Previous ? loader->m_Previous->m_Next : head) = loader->m_Next;
    (loader->m_Next ? loader->m_Next->m_Previous : tail) = loader->m_Previous;
    loader->m_Previous = loader->m_Next = nullptr;
  }
  bool IsLinked(const WWWCached* loader) const { return loader->m_Previous || loader->m_Next || head == loader; }
  // Each successor is taken first: the call may unlink (or destroy) the loader.
  template <class Function>
  void ForEach(Function function) {
    for (WWWCached* loader = head; loader;) {
      WWWCached* next = loader->m_Next;
      function(loader);
      loader = next;
    }
  }

  bool live = false;
  WWWCached* head = nullptr;
  WWWCached* tail = nullptr;
};

namespace {
CachedRequestList g_Requests;

void CreateCachedRequestList(void*) {
  MutexLock lock(CachedRequestList::GetMutex());
  g_Requests.live = true;
}

// Every loader still listed is released once; whatever its owners still hold outlives the
// list, unlinked.
void DestroyCachedRequestList(void*) {
  MutexLock lock(CachedRequestList::GetMutex());
  g_Requests.ForEach([](WWWCached* loader) {
    g_Requests.Unlink(loader);
    loader->Release();
  });
  g_Requests = CachedRequestList{};
}

// Sorted after every other entry, so that its clean-up runs first: the operations of the
// loaders it releases hand their folders back to the caching manager and the file system.
constexpr int kCachedRequestListOrder = 100;
StartupCallbackRegistration g_RegisterCachedRequestList(&CreateCachedRequestList, &DestroyCachedRequestList,
                                                        kCachedRequestListOrder);
}  // namespace

WWWCached* WWWCached::Create(const char* url, const Hash128& hash, uint32_t crc, bool cached) {
  const char* name = url ? url : "";
  CoreString entry;
  if (cached) entry = Cache::MakeEntryNameForURL(CoreString(name), hash);
  auto* operation = new AssetBundleLoadFromStreamAsyncOperation(name, entry.c_str(), true);
  operation->SetExpectedCRC(crc);
  void* memory = AllocateMemory(sizeof(WWWCached), kMemFile, alignof(WWWCached), "", 0);
  WWWCached* loader = new (memory) WWWCached(operation);
  MutexLock lock(CachedRequestList::GetMutex());
  if (g_Requests.live) g_Requests.Append(loader);
  return loader;
}

WWWCached::WWWCached(AssetBundleLoadFromStreamAsyncOperation* operation) : m_Operation(operation) {}

WWWCached::~WWWCached() {
  if (m_Operation) {
    m_Operation->Release();
    m_Operation->Release();
  }
}

void WWWCached::AddRef() {
  MutexLock lock(CachedRequestList::GetMutex());
  ++m_RefCount;
}

void WWWCached::Release() {
  {
    MutexLock lock(CachedRequestList::GetMutex());
    if (--m_RefCount > 0) return;
    g_Requests.Unlink(this);
  }
  this->~WWWCached();
  FreeMemory(this, kMemFile);
}

void WWWCached::Feed(const void* data, size_t length, bool finished) {
  if (!m_Operation || m_DataFinished.load()) return;
  m_BytesFed.fetch_add(length);
  // A failed operation refuses everything after; its first error text stands.
  if (!m_Failed.load()) {
    if (!m_Operation->FeedData(data, length)) {
      Fail();
    } else if (finished) {
      if (m_Operation->FinishData())
        m_CachePath.store(!m_Operation->GetCacheEntryName().empty());
      else
        Fail();
    }
  }
  if (finished) MarkDataFinished();
}

void WWWCached::Fail() {
  m_Error = m_Operation->GetErrorMessage();
  m_Failed.store(true);
}

// Signalled under the lock: a waiter that wakes may drop the loader at once, so the feeding
// thread must be done with it by the time the lock is free.
void WWWCached::MarkDataFinished() {
  std::lock_guard<std::mutex> lock(m_WaitMutex);
  m_DataFinished.store(true);
  m_DataFinishedSignal.notify_all();
}

void WWWCached::Update() {
  MutexLock lock(CachedRequestList::GetMutex());
  if (m_Failed.load() || !m_Operation || !m_DataFinished.load()) return;
  m_Complete.store(true);
  g_Requests.Unlink(this);
}

void WWWCached::WaitUntilDone() {
  {
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    m_DataFinishedSignal.wait(lock, [this] { return m_DataFinished.load(); });
  }
  Update();
}

// Complete is raised only once all the data has arrived.
bool WWWCached::IsDone() const { return m_Failed.load() || m_Complete.load(); }

uint64_t WWWCached::GetExpectedSize() const { return m_Operation ? m_Operation->GetTotalSize() : 0; }

void WWWCached::SetPriority(int32_t priority) {
  if (m_Operation) m_Operation->SetPriority(priority);
}

std::string WWWCached::GetError() const { return m_Failed.load() ? m_Error : std::string(); }

void UpdateCachedWWWRequests() {
  MutexLock lock(CachedRequestList::GetMutex());
  g_Requests.ForEach([](WWWCached* loader) { loader->Update(); });
}

size_t GetCachedWWWRequestCount() {
  MutexLock lock(CachedRequestList::GetMutex());
  size_t count = 0;
  g_Requests.ForEach([&count](WWWCached*) { ++count; });
  return count;
}
