#pragma once
// Memory labels: every allocation names one, and the memory manager routes it by label.
// Values 0..121 are the named labels; 122..633 address the 512 custom allocator slots.

#include <cstdint>

using MemoryLabel = int32_t;

enum : MemoryLabel {
#define VELTO_MEMORY_LABEL(value, name) kMem##name = value,
#include "Runtime/Core/Memory/MemoryLabelList.inc"
#undef VELTO_MEMORY_LABEL
  kMemLabelCount = 122,
  kMemFirstCustomLabel = 122,
  kMemCustomSlotCount = 512,
};

/// The label's name ("TempAlloc", "Default", ...); "Custom" for labels above 121.
const char* GetMemoryLabelName(MemoryLabel label);

/// Labels 0 to 3 are temporary: they are freed without an ownership test.
constexpr bool IsTemporaryLabel(MemoryLabel label) { return label >= 0 && label <= kMemTempOverflow; }
