#include "Runtime/Objects/TemporaryRenderTexturePool.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace {
TemporaryRenderTexturePool* s_Pool = nullptr;
}  // namespace

TemporaryRenderTexturePool::~TemporaryRenderTexturePool() {
  for (auto& [texture, entry] : m_Entries) DeleteWithLabel(entry, kMemTexture);
  m_Entries.clear();
  m_Free.clear();
}

TemporaryRenderTextureEntry& TemporaryRenderTexturePool::AddEntry(Object* texture) {
  auto [it, added] = m_Entries.try_emplace(texture, nullptr);
  if (added) {
    it->second = NewWithLabel<TemporaryRenderTextureEntry>(kMemTexture);
    it->second->texture = texture;
  }
  return *it->second;
}

void CreateTemporaryRenderTexturePool() {
  if (!s_Pool) s_Pool = NewWithLabel<TemporaryRenderTexturePool>(kMemTexture);
}

void DestroyTemporaryRenderTexturePool() {
  DeleteWithLabel(s_Pool, kMemTexture);
  s_Pool = nullptr;
}

TemporaryRenderTexturePool* GetTemporaryRenderTexturePool() { return s_Pool; }
