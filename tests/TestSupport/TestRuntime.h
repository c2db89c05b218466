#pragma once
// Brings the runtime up for a test program and down at its end.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"

struct TestRuntimeScope {
  TestRuntimeScope() { InitializeRuntime(); }
  ~TestRuntimeScope() { CleanupRuntime(); }
};
