// Coroutine bodies: their frames in scanned collector memory, and the iterator's steps.
#include "Platform/ManagedRuntime/CoroutineBody.h"

#include "Platform/ManagedRuntime/Collector.h"

void* AllocateCoroutineFrame(size_t size) {
  void* frame = AllocateManagedMemory(size, true);
  if (!frame) RuntimeApi::RaiseOutOfMemoryException();
  return frame;
}

bool StepCoroutineBody(void*& frame, ManagedObject*& current) {
  if (!frame) return false;
  auto handle = CoroutineBody::Handle::from_address(frame);
  CoroutineBody::promise_type& promise = handle.promise();
  if (promise.m_Running) RuntimeApi::RaiseInvalidOperationException("The coroutine is already running.");
  if (handle.done()) return false;
  promise.m_Running = true;
  try {
    handle.resume();
  } catch (...) {
    // The body raised: it counts as ended (suspended at its end), the exception goes on.
    promise.m_Running = false;
    throw;
  }
  promise.m_Running = false;
  if (promise.m_EndRequested) {
    // Disposed from inside its own step: ended now that it has suspended.
    handle.destroy();
    frame = nullptr;
    return false;
  }
  if (handle.done()) return false;
  current = promise.m_Current;
  return true;
}

void EndCoroutineBody(void*& frame) {
  if (!frame) return;
  auto handle = CoroutineBody::Handle::from_address(frame);
  if (handle.promise().m_Running) {
    handle.promise().m_EndRequested = true;
    return;
  }
  frame = nullptr;
  handle.destroy();
}
