#pragma once
// The steady clock behind the loading code's frame budgets (the default of their injectable
// clocks, which tests replace) and behind its timing logs.

#include <cstdint>

/// Nanoseconds of the steady (monotonic) clock.
uint64_t MonotonicNanoseconds();
