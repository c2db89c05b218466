#pragma once
// Zero-filled blocks straight from the system heap, for kits' allocation hooks; free them with
// the system's free.

#include <cstddef>

/// count * size zero bytes; null (and "Overflow in memory allocator." logged) when the product
/// does not fit in 64 bits.
void* SystemCalloc(size_t count, size_t size);
