/*
 * Runs lighting tasks on a group of worker threads and creates the update manager that supplies
 * atlas-aware systems. Start makes a thread and a context per worker, Execute gives each worker
 * one record and blocks until all have finished, and Stop joins the threads before freeing
 * anything. The thread and context arrays run in parallel: index i in both is the same worker.
 */
#include "Runtime/GI/HLRTManager.h"

#include <new>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/GI/GIOutputTextures.h"

namespace {

constexpr const char kManagerLabel[] = "HLRTManager (properties)";
constexpr const char kManagerThisLabel[] = "HLRTManager this";

void* EnlightenWorkerThreadMain(void* userData) {
  auto& context = *static_cast<EnlightenWorkerContext*>(userData);
  Thread& thread = *context.thread;
  thread.SetPriority(kBelowNormalPriority);
  PrintLog("  Thread -> id: %lx -> priority: %d \n", static_cast<unsigned long>(CurrentThreadId()),
           thread.GetPriority());
  while (!thread.IsQuitSignaled()) {
    context.wake.WaitForSignal();
    // Stop wakes a sleeping worker through the same semaphore, so the quit flag is tested again
    // before any task is run.
    if (thread.IsQuitSignaled()) break;
    if (context.task) RunEnlightenWorkerTask(*context.task);
    // The task and the wake semaphore must be reset before done is signalled. From then on Execute
    // may return and start another round, and a later reset would wipe out its task or its
    // wake-up.
    context.task = nullptr;
    context.wake.Drain();
    context.done.Signal();
  }
  return nullptr;
}

}  // namespace

// --- the update manager --------------------------------------------------------------------------

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties, IAtlasOutputSource* atlasSource)
    : Enlighten::MultithreadCpuUpdateManager(properties), m_AtlasSource(atlasSource) {}

// The object sits in kit memory through placement new, so it must be ended with Release, which
// runs the destructor by hand and frees the block; plain delete would not match.
HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties,
                                 IAtlasOutputSource* atlasSource) {
  void* memory = Geo::GeoAlloc(sizeof(HLRTManager), 16, kManagerLabel);
  return memory ? new (memory) HLRTManager(properties, atlasSource) : nullptr;
}

void HLRTManager::Release() {
  // The worker is stopped first so that it does not run on a manager being destroyed.
  StopWorker();
  this->~HLRTManager();
  Geo::GeoFree(this, kManagerThisLabel);
}

Enlighten::CpuSystem* HLRTManager::CreateSystemObject(const Enlighten::SystemProperties& properties) {
  return Geo::GeoNew<AtlasedSystem>(kAtlasedSystemLabel, properties, m_AtlasSource);
}

// --- the thread group ----------------------------------------------------------------------------

void RunEnlightenWorkerTask(Enlighten::TaskRecord& task) {
  // The limiter is asked only after a step, so at least one step runs and a step under way is
  // never cut short.
  while (Enlighten::RunTaskStep(task.taskData, task.argument) && !(task.limiter && task.limiter->IsStopRequested())) {
  }
}

HLRTThreadGroup::~HLRTThreadGroup() {
  Stop();
  m_Threads.clear_dealloc();
  m_Contexts.clear_dealloc();
}

void HLRTThreadGroup::Release() { DeleteWithLabel(this, kMemGI); }

void HLRTThreadGroup::Start() {
  Stop();
  const int32_t count = GetThreadCount();
  m_Threads.resize_initialized(size_t(count), nullptr);
  m_Contexts.resize_initialized(size_t(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    m_Threads[size_t(i)] = NewWithLabel<Thread>(kMemGI);
    m_Contexts[size_t(i)] = NewWithLabel<EnlightenWorkerContext>(kMemGI);
  }
  PrintLog("Setting up %d worker threads for Enlighten.\n", count);
  for (int32_t i = 0; i < count; ++i) {
    EnlightenWorkerContext& context = *m_Contexts[size_t(i)];
    context.task = nullptr;
    context.thread = m_Threads[size_t(i)];
    // The context must be complete before Run, because the thread reads it at once.
    context.wake.Drain();
    context.thread->SetName("EnlightenWorker");
    context.thread->Run(&EnlightenWorkerThreadMain, &context, 0, -1);
  }
}

void HLRTThreadGroup::Execute(Enlighten::TaskRecord* records) {
  const size_t count = m_Contexts.size();
  for (size_t i = 0; i < count; ++i) {
    EnlightenWorkerContext& context = *m_Contexts[i];
    context.task = &records[i];
    // Draining done after the wake could swallow a fast worker's signal and leave the wait below
    // hanging.
    context.done.Drain();
    context.wake.Signal();
  }
  for (size_t i = 0; i < count; ++i) m_Contexts[i]->done.WaitForSignal();
}

void HLRTThreadGroup::Stop() {
  for (size_t i = 0; i < m_Threads.size(); ++i) {
    Thread* thread = m_Threads[i];
    if (!thread) continue;
    // The quit flag goes up before the wake; the other way round a worker could wake, see no quit
    // and sleep again, and the join would never end.
    thread->SignalQuit();
    if (EnlightenWorkerContext* context = m_Contexts[i]) context->wake.Signal();
    thread->WaitForExit();
  }
  for (size_t i = 0; i < m_Threads.size(); ++i) {
    DeleteWithLabel(m_Threads[i], kMemGI);
    DeleteWithLabel(m_Contexts[i], kMemGI);
  }
  m_Threads.clear();
  m_Contexts.clear();
}
