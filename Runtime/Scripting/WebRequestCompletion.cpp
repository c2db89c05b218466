#include "Runtime/Scripting/WebRequestCompletion.h"

namespace {
WebRequestCompletionScheduler s_Scheduler = nullptr;
}  // namespace

void SetWebRequestCompletionScheduler(WebRequestCompletionScheduler scheduler) { s_Scheduler = scheduler; }

WebRequestCompletionScheduler GetWebRequestCompletionScheduler() { return s_Scheduler; }
