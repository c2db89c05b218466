#pragma once
// Native code a managed body calls, built as the engine's libraries are (without
// -fnon-call-exceptions): a null record handed to it faults inside it.
#include <cstdint>

// The bodies fault for real: the sanitizer build's null check, which reports the same code
// before it faults, is left out of them.
#define VELTO_FAULTS_FOR_REAL __attribute__((no_sanitize("null")))

namespace native_records {

struct Record {
  int32_t m_Id;
  int32_t m_Value;
};

/// The record's value; nothing to clean up on the way.
int32_t ReadValue(const Record* record);
/// The same read while a guard is alive, whose destructor the compiler plans for only at the
/// calls around the read.
int32_t ReadValueGuarded(const Record* record);

}  // namespace native_records
