/*
 * Passes operations from a queue through a loading thread to the main thread. AddOperation fills
 * m_Queue and signals; the thread moves one entry to m_InProgress, performs it and marks it
 * performed. UpdateStep then integrates the head on the main thread, runs its callback and drops
 * the reference AddOperation took. An operation that does not allow overlap keeps the thread
 * parked on the integration semaphore until that step signals it. UpdateStep also starts the
 * thread on demand, so queueing alone sets nothing in motion.
 */
#include "Runtime/Files/PreloadManager.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Files/MonotonicClock.h"

namespace {

PreloadManager* g_PreloadManager = nullptr;

}  // namespace

PreloadManager::PreloadManager()
    : m_Queue(kMemManager), m_InProgress(kMemManager), m_Clock(&MonotonicNanoseconds), m_Sleep(&ThreadSleep) {
  m_Thread.SetName("VeltoPreload");
  m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager() {
  // An exception escaping the drain here would leave the loading thread running on a freed
  // object; nothing sensible can follow.
  try {
    Stop();
  } catch (...) {
    std::terminate();
  }
}

// Null restores the default clock, so Now can call the pointer without a check.
void PreloadManager::SetClock(ClockFunction clock) { m_Clock = clock ? clock : &MonotonicNanoseconds; }
void PreloadManager::SetSleepFunction(SleepFunction sleep) { m_Sleep = sleep ? sleep : &ThreadSleep; }

int32_t PreloadManager::GetBudgetForPriority(int32_t priority) {
  switch (priority) {
    case 0: return 2;
    case 2: return 10;
    case 4: return 50;
    default: return 4;  // 1, 3 and anything else
  }
}

int32_t PreloadManager::GetFrameBudgetMilliseconds() const { return GetBudgetForPriority(m_Thread.GetPriority()); }

void PreloadManager::AddOperation(PreloadManagerOperation* operation) {
  MutexLock lock(m_Lock);
  operation->Retain();
  m_Queue.push_back(operation);
  m_QueueSemaphore.Signal();
}

bool PreloadManager::HasOperations() {
  MutexLock lock(m_Lock);
  return !m_Queue.empty() || !m_InProgress.empty();
}

size_t PreloadManager::GetQueuedCount() {
  MutexLock lock(m_Lock);
  return m_Queue.size();
}

size_t PreloadManager::GetInProgressCount() {
  MutexLock lock(m_Lock);
  return m_InProgress.size();
}

// The domain is stored before Run because the new thread reads it at once to attach itself.
void PreloadManager::StartThreadIfNeeded(bool stopping) {
  if (stopping || m_Thread.IsRunning()) return;
  {
    MutexLock lock(m_Lock);
    if (m_Queue.empty()) return;
  }
  // The loading thread joins the managed runtime before it touches managed objects.
  m_ManagedDomain = GetCurrentManagedDomain();
  m_Thread.Run(&PreloadManager::Run, this, kThreadStackSize, 1);
}

void* PreloadManager::Run(void* self) {
  PreloadManager& manager = *static_cast<PreloadManager*>(self);
  SetThreadTempAllocatorSize(kThreadTempAllocatorSize);
  AttachCurrentThreadToManagedDomain(manager.m_ManagedDomain);
  manager.m_ManagedDomain = nullptr;
  for (;;) {
    manager.m_QueueSemaphore.WaitForSignal();
    GetEngineCallbackLists().loadingThreadWake.Invoke();
    // Quit is tested before taking work, so operations still queued at that point stay in m_Queue
    // for Stop to drop.
    if (manager.m_Thread.IsQuitSignaled()) {
      DetachCurrentThreadFromManagedRuntime();
      break;
    }
    manager.PerformNextOperation();
    GetMemoryManager().ThreadFrameMaintenance();
  }
  return nullptr;
}

PreloadManagerOperation* PreloadManager::TakeNextOperation() {
  MutexLock lock(m_Lock);
  if (m_Queue.empty()) return nullptr;
  // Among equal priorities the earliest queued wins.
  size_t best = 0;
  for (size_t i = 1; i < m_Queue.size(); ++i)
    if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority()) best = i;
  PreloadManagerOperation* operation = m_Queue[best];
  m_Queue.erase(m_Queue.begin() + best);
  // Both list changes happen under one lock, so HasOperations never sees the operation in neither
  // list. The reference taken in AddOperation simply moves along.
  m_InProgress.push_back(operation);
  return operation;
}

void PreloadManager::PerformNextOperation() {
  PreloadManagerOperation* operation = TakeNextOperation();
  if (!operation) return;
  operation->Perform();
  // Asked before the state changes, because after SetState the main thread may release the last
  // reference and the pointer can no longer be used.
  bool overlapAllowed = operation->CanPerformWhileIntegrating();
  operation->SetState(PreloadManagerOperation::kStatePerformed);
  // The main thread may integrate and release the operation from here on.
  if (!overlapAllowed) m_IntegrationSemaphore.WaitForSignal();
}

// A false result means no head was integrated: nothing is in progress, the time-sliced part needs
// more steps, the operation is not performed yet, or its activation is held back.
bool PreloadManager::UpdateStep(int32_t flags, int32_t budgetMilliseconds) {
  StartThreadIfNeeded((flags & kPreloadStepStopping) != 0);
  if (IAsyncTextureUploads* uploads = GetAsyncTextureUploads()) uploads->Update();
  if (ISubstanceSystem* substance = GetSubstanceSystem(); substance && substance->IsBusy())
    substance->Update((flags & kPreloadStepStopping) != 0);

  PreloadManagerOperation* head = nullptr;
  {
    MutexLock lock(m_Lock);
    if (m_InProgress.empty()) return false;
    head = m_InProgress[0];
  }
  // Read before the time-sliced work: an operation that finishes performing meanwhile waits
  // for the next step, so its main-thread half never runs ahead of its loading half.
  PreloadManagerOperation::State state = head->GetState();
  if (!head->IntegrateTimeSliced(budgetMilliseconds)) return false;
  bool activationAllowed = head->GetAllowSceneActivation();
  // Stopping and waiting override a withheld activation; otherwise the head would stay in progress
  // and the loops in Stop and WaitForAllOperations would not end.
  bool forced = (flags & (kPreloadStepStopping | kPreloadStepWaitingForAll)) != 0;
  if (state != PreloadManagerOperation::kStatePerformed || !(forced || activationAllowed)) return false;

  {
    MutexLock lock(m_Lock);
    // The first entry is still head although the lock was released, since the loading thread only
    // appends. Removing it before integration means a nested UpdateStep meets the next operation
    // instead of this one again.
    m_InProgress.erase(m_InProgress.begin());
  }
  head->IntegrateOnMainThread();
  // Frees the loading thread from its wait in PerformNextOperation, so it may already perform the
  // next operation while this callback runs.
  if (!head->CanPerformWhileIntegrating()) m_IntegrationSemaphore.Signal();
  head->SetState(PreloadManagerOperation::kStateDone);
  head->InvokeCompletionCallback();
  head->Release();
  return true;
}

void PreloadManager::UpdateFromMainThread() {
  bool mustComplete = false;
  {
    MutexLock lock(m_Lock);
    for (PreloadManagerOperation* operation : m_Queue)
      mustComplete = mustComplete || operation->MustCompleteNextFrame();
    for (PreloadManagerOperation* operation : m_InProgress)
      mustComplete = mustComplete || operation->MustCompleteNextFrame();
  }
  // One operation that must complete next frame turns the whole step into a full wait, which also
  // finishes everything else in both lists.
  if (mustComplete) {
    WaitForAllOperations();
    return;
  }
  const int32_t budget = GetFrameBudgetMilliseconds();
  const uint64_t start = Now();
  int32_t remaining = budget;
  // At least one step runs whatever the budget. Elapsed time is cut to whole milliseconds: with a
  // budget of 4, 1.9 ms spent leaves 3, and 4.2 ms spent leaves 0 and ends the frame.
  while (UpdateStep(0, remaining)) {
    int64_t elapsed = int64_t((Now() - start) / 1000000u);
    remaining = int32_t(budget - elapsed);
    if (remaining <= 0) break;
  }
}

void PreloadManager::WaitForAllOperations() {
  const int32_t previousPriority = m_Thread.GetPriority();
  m_Thread.SetPriority(kHighPriority);
  // An operation added during the wait, for example by a completion callback, prolongs it, because
  // both lists are checked again each round.
  while (HasOperations()) {
    UpdateStep(kPreloadStepWaitingForAll, kUnlimitedBudget);
    m_Sleep(0.010);
    m_Sleep(0.001);
  }
  m_Thread.SetPriority(previousPriority);
}

void PreloadManager::Stop() {
  m_Thread.SignalQuit();
  // Wakes a thread that is idle on the queue semaphore; without this signal it would not get to
  // see the quit request.
  m_QueueSemaphore.Signal();
  if (!m_SkipDrainAtStop) {
    // Integrates whatever the thread finished, including an operation it waits on at the
    // integration semaphore.
    while (m_Thread.IsRunning() || GetInProgressCount() != 0) {
      UpdateStep(kPreloadStepStopping, kUnlimitedBudget);
      m_Sleep(0.010);
    }
  }
  m_Thread.WaitForExit(true);
  // Signals left from operations that were never taken must not wake a thread started later.
  m_QueueSemaphore.Reset();

  dynamic_array<PreloadManagerOperation*> dropped(kMemTempAlloc);
  {
    MutexLock lock(m_Lock);
    dropped.assign(m_Queue.begin(), m_Queue.end());
    m_Queue.clear_dealloc();
    m_ManagedDomain = nullptr;
  }
  // Released outside the lock, on a copy of the list, so cleanup code may call back into the
  // manager without meeting its own lock.
  for (PreloadManagerOperation* operation : dropped) {
    operation->CancelCompletionCallback();
    operation->Release();
  }
}

PreloadManager& GetPreloadManager() {
  if (!g_PreloadManager) g_PreloadManager = new PreloadManager();
  return *g_PreloadManager;
}

PreloadManager* GetPreloadManagerIfExists() { return g_PreloadManager; }

void DestroyPreloadManager() {
  PreloadManager* manager = g_PreloadManager;
  if (!manager) return;
  delete manager;  // stops first
  // Cleared only after the delete, so code run by the final drain that calls GetPreloadManager
  // gets this instance instead of creating a second one.
  g_PreloadManager = nullptr;
}

void StopPreloadManager() {
  if (g_PreloadManager) g_PreloadManager->Stop();
}
