#pragma once
// What the physics kit asks of the engine: memory (label "Physics"), error reports into the
// engine log, a CPU dispatcher that runs kit tasks as jobs of the job system, and the
// completion tasks that tell the main thread a step has finished. Process globals, made on
// first use and kept until the process ends.

#include <atomic>

#include "Platform/PhysX/PhysX.h"

class NovodexAllocator final : public physx::PxAllocatorCallback {
 public:
  void* allocate(size_t size, const char* typeName, const char* file, int line) override;
  void deallocate(void* ptr) override;
};

class ErrorStream final : public physx::PxErrorCallback {
 public:
  /// 2 and 128 are ignored, 1 is a plain log entry without a file, the rest errors with the
  /// kit's file and line.
  void reportError(int32_t code, const char* message, const char* file, int line) override;
};

class PhysxJobDispatcher final : public physx::PxCpuDispatcher {
 public:
  /// One job per task (run, then release); the dispatcher never waits.
  void submitTask(physx::PxBaseTask& task) override;
  uint32_t getWorkerCount() const override;
};

/// Sets its done flag when the kit has finished the step it was handed to.
class CompletionTask final : public physx::PxLightCpuTask {
 public:
  ~CompletionTask() override;
  void run() override {}
  /// Done is signalled only after the base release has finished with the task's fields: the
  /// main thread prepares the same task again for the next step as soon as it sees done.
  void release() override {
    physx::PxLightCpuTask::release();
    m_Done.store(true, std::memory_order_release);
  }
  const char* getName() const override { return "Completion Task"; }
  /// Reference count 1, the scene's task manager, no continuation, done clear.
  void Prepare(physx::PxScene& scene);
  bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
  physx::PxScene* GetScene() const { return m_Scene; }

 private:
  std::atomic<bool> m_Done{false};
  physx::PxScene* m_Scene = nullptr;
};

namespace PhysXCallbacks {
NovodexAllocator& GetAllocator();
ErrorStream& GetErrorStream();
PhysxJobDispatcher& GetDispatcher();
/// The main scene's and the cloth scene's completion tasks.
CompletionTask& GetSceneCompletion();
CompletionTask& GetClothCompletion();
/// Runs queued jobs on the calling thread until the task is done.
void WaitHelping(const CompletionTask& task);
/// Prepares the completion task, starts the scene's step and helps until it is done (false when
/// the kit refused the step). The step's tasks are submitted by the thread that runs them anyway,
/// so they wake no worker.
bool SimulateHelping(physx::PxScene& scene, float dt, CompletionTask& completion);
}  // namespace PhysXCallbacks
