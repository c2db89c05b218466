/*
 * One file-level slot and its flag carry a request from start to answer: SetPendingPlatformRequest
 * takes a reference, and whichever of completing or resetting comes first gives it back.
 */
#include "Classes/PlatformRequest.h"

#include "Runtime/Files/AsyncOperation.h"

namespace {
AsyncOperation* s_Operation = nullptr;
bool s_Answered = false;
}  // namespace

bool SetPendingPlatformRequest(AsyncOperation* operation) {
  if (!operation || s_Operation) return false;
  operation->Retain();
  s_Operation = operation;
  s_Answered = false;
  return true;
}

bool HasPendingPlatformRequest() { return s_Operation != nullptr; }
bool IsPlatformRequestAnswered() { return s_Answered; }

void CompletePendingPlatformRequest() {
  // The flag is set even when no operation waits.
  s_Answered = true;
  AsyncOperation* operation = s_Operation;
  if (!operation) return;
  // The slot is emptied first: the completion may start the next request.
  s_Operation = nullptr;
  operation->InvokeCompletionCallback();
  // Released last: the slot's reference keeps the operation alive while its callback runs.
  operation->Release();
}

void ResetPendingPlatformRequest() {
  AsyncOperation* operation = s_Operation;
  s_Operation = nullptr;
  s_Answered = false;
  if (!operation) return;
  operation->CancelCompletionCallback();
  operation->Release();
}
