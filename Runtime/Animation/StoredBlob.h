#pragma once
// A stored animation blob (controller or avatar constant) copied to 16-byte-aligned memory, where
// its offsets and vectors can be read in place, and kept only if its check passes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"

/// The aligned copy of `blob` (kMemAnimation, freed with FreeMemory), or null when the blob is
/// empty or `isSound` refuses it.
inline void* CopySoundAnimationBlob(const dynamic_array<uint8_t>& blob, bool (*isSound)(const void*, size_t)) {
  if (blob.empty()) return nullptr;
  void* aligned = AllocateMemory(blob.size(), kMemAnimation, 16, __FILE__, __LINE__);
  std::memcpy(aligned, blob.data(), blob.size());
  if (isSound(aligned, blob.size())) return aligned;
  FreeMemory(aligned, kMemAnimation);
  return nullptr;
}
