#include "Runtime/Core/Memory/MemoryLabel.h"

namespace {
const char* const kLabelNames[kMemLabelCount] = {
#define VELTO_MEMORY_LABEL(value, name) #name,
#include "Runtime/Core/Memory/MemoryLabelList.inc"
#undef VELTO_MEMORY_LABEL
};
}  // namespace

const char* GetMemoryLabelName(MemoryLabel label) {
  if (label >= 0 && label < kMemLabelCount) return kLabelNames[label];
  return "Custom";
}
