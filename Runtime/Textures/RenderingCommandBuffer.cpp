/*
 * Temporaries taken through AcquireTempRenderTexture are recorded in a table and go back to the
 * shared pool together in ReleaseTempRenderTextures, which has to run before destruction for them
 * to be returned.
 */
#include "Runtime/Textures/RenderingCommandBuffer.h"

#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label)
    : ThreadSharedObject(label), m_TempTextures(kMemRenderer) {}

// The table's storage goes; its textures are not given back here.
RenderingCommandBuffer::~RenderingCommandBuffer() = default;

void RenderingCommandBuffer::Execute(const PassContext& context) {
  ++m_ExecuteCount;
  // Only the address is kept, so the context must outlive whoever reads it through GetLastContext.
  m_LastContext = &context;
}

void RenderingCommandBuffer::ReleaseTempRenderTextures() {
  if (m_TempTextures.empty()) return;
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  for (const TempTexture& entry : m_TempTextures)
    if (pool) pool->Release(entry.texture);
  m_TempTextures.clear_dealloc();
}

RenderTexture* RenderingCommandBuffer::AcquireTempRenderTexture(int32_t nameID, int32_t width, int32_t height,
                                                                int32_t depthFormat, int32_t colorFormat) {
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  RenderTexture* texture = pool ? pool->Acquire(width, height, depthFormat, colorFormat, 0, 0, 1) : nullptr;
  // A refused request or a missing pool adds no entry, so the table holds no null textures.
  if (texture) m_TempTextures.push_back(TempTexture{nameID, texture});
  return texture;
}
