/*
 * Creates one heap-allocated pass context at start-up and deletes it at shutdown, so the pointer
 * handed out is null outside that span, and callers borrow it and must not delete it.
 */
#include "Runtime/Materials/PassContext.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

namespace {
PassContext* s_SharedPassContext = nullptr;

void CreateSharedPassContext(void*) {
  if (!s_SharedPassContext) s_SharedPassContext = NewWithLabel<PassContext>(kMemShader);
}
void DestroySharedPassContext(void*) {
  if (!s_SharedPassContext) return;
  s_SharedPassContext->properties.Clear(false);
  DeleteWithLabel(s_SharedPassContext, kMemShader);
  s_SharedPassContext = nullptr;
}
StartupCallbackRegistration s_PassContextRegistration(&CreateSharedPassContext, &DestroySharedPassContext, -1);
}  // namespace

PassContext* GetSharedPassContext() { return s_SharedPassContext; }
