#include "Runtime/Files/AsyncOperation.h"

#include "Runtime/Objects/Object.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Release() {
  if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1) delete this;
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData,
                                           CompletionCleanup cleanup) {
  m_Callback = callback;
  m_OwnerInstanceID = owner ? owner->GetInstanceID() : 0;
  m_UserData = userData;
  m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback() {
  if (!m_Callback) return;
  // The owner may have been destroyed (or unloaded) since it registered.
  Object* owner = LookupObjectByInstanceID(m_OwnerInstanceID);
  if (owner) m_Callback(owner, m_UserData);
  if (m_Cleanup) m_Cleanup(m_UserData);
  m_Callback = nullptr;
}

void AsyncOperation::CancelCompletionCallback() {
  if (!m_Callback) return;
  if (m_Cleanup) m_Cleanup(m_UserData);
  m_Callback = nullptr;
}

bool PreloadManagerOperation::IntegrateTimeSliced(int32_t) { return true; }
void PreloadManagerOperation::IntegrateOnMainThread() {}
bool PreloadManagerOperation::MustCompleteNextFrame() const { return false; }
bool PreloadManagerOperation::CanPerformWhileIntegrating() const { return true; }
