#pragma once
// The one pool of temporary render textures: created at engine initialisation, destroyed at
// shutdown. Textures handed back wait in the free list; the map tells each pooled texture's
// entry. Releasing textures unused for a number of frames is the texture code's concern.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"

class Object;

struct TemporaryRenderTextureEntry {
  Object* texture = nullptr;
  int32_t lastUsedFrame = 0;
  bool inUse = false;
};

class TemporaryRenderTexturePool {
 public:
  using EntryMap = std::unordered_map<
      const Object*, TemporaryRenderTextureEntry*, std::hash<const Object*>, std::equal_to<const Object*>,
      StlAllocator<std::pair<const Object* const, TemporaryRenderTextureEntry*>, kMemTexture>>;
  using FreeList =
      std::vector<TemporaryRenderTextureEntry*, StlAllocator<TemporaryRenderTextureEntry*, kMemTexture>>;

  TemporaryRenderTexturePool() = default;
  ~TemporaryRenderTexturePool();
  TemporaryRenderTexturePool(const TemporaryRenderTexturePool&) = delete;
  TemporaryRenderTexturePool& operator=(const TemporaryRenderTexturePool&) = delete;

  FreeList& GetFreeList() { return m_Free; }
  EntryMap& GetEntries() { return m_Entries; }
  /// Adds a texture's entry (owned by the pool); the existing one when already pooled.
  TemporaryRenderTextureEntry& AddEntry(Object* texture);

 private:
  FreeList m_Free;
  EntryMap m_Entries;
};

void CreateTemporaryRenderTexturePool();
void DestroyTemporaryRenderTexturePool();
/// Null before creation and after destruction.
TemporaryRenderTexturePool* GetTemporaryRenderTexturePool();
