#include "Runtime/Physics/PhysXCallbacks.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int) {
  return AllocateMemoryWithOptions(size, 16, kMemPhysics, 0, __FILE__, __LINE__);
}

void NovodexAllocator::deallocate(void* ptr) {
  if (ptr) FreeMemory(ptr, kMemPhysics);
}

void ErrorStream::reportError(int32_t code, const char* message, const char* file, int line) {
  if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING) return;
  if (code == physx::PxErrorCode::eDEBUG_INFO) {
    EmitLogEntry(message, 0, "", 0, kLogModeLog, 0, 0, 0);
    return;
  }
  EmitLogEntry(message, 0, file ? file : "", line, kLogModeError, 0, 0, 0);
}

namespace {
void RunKitTask(void* data) {
  auto* task = static_cast<physx::PxBaseTask*>(data);
  task->run();
  task->release();
}
}  // namespace

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task) {
  JobCompletionToken token;
  SubmitJob(token, &RunKitTask, &task, kJobImmediate);
  token.Reset();
}

uint32_t PhysxJobDispatcher::getWorkerCount() const { return uint32_t(GetJobWorkerCount()); }

CompletionTask::~CompletionTask() { mCont = nullptr; }

void CompletionTask::Prepare(physx::PxScene& scene) {
  mRefCount.store(1, std::memory_order_release);
  mTm = scene.getTaskManager();
  mCont = nullptr;
  m_Done.store(false, std::memory_order_release);
  m_Scene = &scene;
}

namespace PhysXCallbacks {

// Made on first use (before any physics code runs) and kept for the process.
NovodexAllocator& GetAllocator() {
  static NovodexAllocator* s_Allocator = new NovodexAllocator;
  return *s_Allocator;
}
ErrorStream& GetErrorStream() {
  static ErrorStream* s_Errors = new ErrorStream;
  return *s_Errors;
}
PhysxJobDispatcher& GetDispatcher() {
  static PhysxJobDispatcher* s_Dispatcher = new PhysxJobDispatcher;
  return *s_Dispatcher;
}
CompletionTask& GetSceneCompletion() {
  static CompletionTask s_Task;
  return s_Task;
}
CompletionTask& GetClothCompletion() {
  static CompletionTask s_Task;
  return s_Task;
}

void WaitHelping(const CompletionTask& task) {
  while (!task.IsDone()) ExecuteOneJobIfAvailable();
}

bool SimulateHelping(physx::PxScene& scene, float dt, CompletionTask& completion) {
  JobHelpingScope helping;
  completion.Prepare(scene);
  if (!scene.simulate(dt, &completion, nullptr, 0, true)) return false;
  completion.removeReference();
  WaitHelping(completion);
  return true;
}

}  // namespace PhysXCallbacks
