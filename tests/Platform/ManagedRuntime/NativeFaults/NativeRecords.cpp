#include "tests/Platform/ManagedRuntime/NativeFaults/NativeRecords.h"

#include <stdexcept>

namespace native_records {
namespace {

int32_t g_Touched = 0;

struct Guard {
  [[gnu::noinline]] ~Guard() { ++g_Touched; }
};

// May throw, so the guard needs cleaning up across the call.
[[gnu::noinline]] void Touch() {
  if (++g_Touched < 0) throw std::overflow_error("the touch count wrapped");
}

}  // namespace

VELTO_FAULTS_FOR_REAL int32_t ReadValue(const Record* record) { return record->m_Value; }

VELTO_FAULTS_FOR_REAL int32_t ReadValueGuarded(const Record* record) {
  Guard guard;
  Touch();
  return record->m_Value;
}

}  // namespace native_records
