#pragma once
// The engine's pieces of the kit's update manager: HLRTManager makes an AtlasedSystem for every
// system the kit allocates; HLRTThreadGroup owns the "EnlightenWorker" threads and runs the
// kit's solve tasks on them, one task record per worker. Each worker sleeps on its wake
// semaphore between tasks and signals its done semaphore after each; semaphores are drained
// (never re-created), so a signal that races a round cannot hit a freed semaphore.

#include <cstdint>

#include "Platform/Enlighten/EnlightenUpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"

class Thread;
class IAtlasOutputSource;

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager {
 public:
  HLRTManager(const Enlighten::UpdateManagerProperties& properties, IAtlasOutputSource* atlasSource);
  void Release() override;
  ~HLRTManager() override = default;
  void FlushAndCommit() override { Enlighten::CpuUpdateManager::FlushAndCommit(); }
  Enlighten::CpuSystem* CreateSystemObject(const Enlighten::SystemProperties& properties) override;

  /// Allocates through the kit ("HLRTManager (properties)"); null when the kit has no memory.
  static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties, IAtlasOutputSource* atlasSource);

 private:
  IAtlasOutputSource* m_AtlasSource;
};

struct EnlightenWorkerContext {
  Thread* thread = nullptr;
  Enlighten::TaskRecord* task = nullptr;
  Semaphore wake;
  Semaphore done;
};

/// Runs the kit's task step while it reports more work and the limiter (if any) lets it.
void RunEnlightenWorkerTask(Enlighten::TaskRecord& task);

class HLRTThreadGroup : public Enlighten::IThreadGroup {
 public:
  explicit HLRTThreadGroup(int32_t threadCount) : m_ThreadCount(threadCount) {}
  void Release() override;
  ~HLRTThreadGroup() override;
  void Start() override;
  void Stop() override;
  int32_t GetThreadCount() override { return m_ThreadCount; }
  void Execute(Enlighten::TaskRecord* records) override;

  const dynamic_array<Thread*>& GetThreads() const { return m_Threads; }

 private:
  int32_t m_ThreadCount;
  dynamic_array<Thread*> m_Threads = dynamic_array<Thread*>(kMemDynamicArray);
  dynamic_array<EnlightenWorkerContext*> m_Contexts = dynamic_array<EnlightenWorkerContext*>(kMemDynamicArray);
};
