#pragma once
#include <cstddef>
#include <cstdint>

/// Reads a stored tree from the input and, when accepted, safe-reads the rest through it.
void RunTypeTreeBlobFuzzInput(const uint8_t* data, size_t size);
