#pragma once
// A recorded list of rendering commands that cameras and lights run at fixed points of their
// rendering. Until the render loop records real commands this buffer only counts what it is
// asked to do: each execution (with the pass context it got) and the temporary render
// textures that its commands took from the pool and still hold.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class RenderTexture;
struct PassContext;

class RenderingCommandBuffer : public ThreadSharedObject {
 public:
  /// A temporary texture the buffer's commands took: its name id and the texture.
  struct TempTexture {
    int32_t nameID;
    RenderTexture* texture;
  };

  explicit RenderingCommandBuffer(MemoryLabel label = kMemRenderer);
  ~RenderingCommandBuffer() override;

  /// Runs the recorded commands (here: counts the call and keeps the context).
  void Execute(const PassContext& context);
  /// Gives every held temporary back to the temporary pool in table order and frees the table.
  void ReleaseTempRenderTextures();
  /// What a command asking for a temporary does: takes one from the pool and records it.
  RenderTexture* AcquireTempRenderTexture(int32_t nameID, int32_t width, int32_t height, int32_t depthFormat,
                                          int32_t colorFormat);

  int32_t GetExecuteCount() const { return m_ExecuteCount; }
  const PassContext* GetLastContext() const { return m_LastContext; }
  const dynamic_array<TempTexture>& GetTempTextures() const { return m_TempTextures; }

 private:
  dynamic_array<TempTexture> m_TempTextures;
  int32_t m_ExecuteCount = 0;
  const PassContext* m_LastContext = nullptr;
};
