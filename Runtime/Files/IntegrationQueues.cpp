/*
 * Drains two byte queues on the main thread within a time budget, the plain ids first and then the
 * texture uploads. An entry is popped only once the integration lock is held, so a busy lock or an
 * unfinished upload leaves it in place for the next call.
 */
#include "Runtime/Files/IntegrationQueues.h"

#include <cstring>

#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Files/MonotonicClock.h"

ILoadedObjectIntegration::~ILoadedObjectIntegration() = default;

IntegrationQueues::IntegrationQueues()
    : m_Ids(4096, kMemSerialization), m_Uploads(32768, kMemSerialization), m_Clock(&MonotonicNanoseconds) {}

void IntegrationQueues::SetClock(ClockFunction clock) { m_Clock = clock ? clock : &MonotonicNanoseconds; }

void IntegrationQueues::FreeChunks() {
  m_Ids.FreeChunks();
  m_Uploads.FreeChunks();
}

bool IntegrationQueues::Integrate(int32_t budgetMilliseconds, ILoadedObjectIntegration& integration) {
  if (IsEmpty()) return true;
  const uint64_t start = m_Clock();
  // Whole milliseconds count: with a budget of 2, work goes on at 1999999 ns and stops at 2000000,
  // and a budget of 0 completes nothing.
  auto timeLeft = [&] { return int64_t((m_Clock() - start) / 1000000u) < budgetMilliseconds; };

  while (timeLeft()) {
    const void* entry = m_Ids.Peek(sizeof(int32_t));
    if (!entry) break;
    int32_t instanceID;
    memcpy(&instanceID, entry, sizeof instanceID);
    if (!integration.TryLockIntegration()) return false;
    m_Ids.Pop(sizeof(int32_t));
    integration.CompleteObject(instanceID);
  }

  IAsyncTextureUploads* uploads = GetAsyncTextureUploads();
  while (timeLeft()) {
    const void* raw = m_Uploads.Peek(sizeof(UploadEntry));
    if (!raw) break;
    UploadEntry entry;
    memcpy(&entry, raw, sizeof entry);
    // Without an upload manager the entry counts as finished, so the queue can still drain.
    const bool finished = !uploads || uploads->GetCurrentSequence(entry.record) != uint32_t(entry.sequence);
    if (!finished || !integration.TryLockIntegration()) return false;
    m_Uploads.Pop(sizeof(UploadEntry));
    integration.CompleteObject(entry.instanceID);
  }
  return IsEmpty();
}
