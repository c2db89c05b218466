#pragma once
// The pool of short-lived render textures that rendering borrows every frame (grab copies,
// image-effect buffers, shadow maps, command-buffer temporaries): a returned texture waits in
// the free list until a request with the same settings takes it again or it has gone unused
// for longer than the aging pass allows. One pool per process; main thread, no locks.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class MemoryPool;
class RenderTexture;

/// Acquire flags.
enum TempRenderTextureFlags : uint32_t {
  kTempRenderTextureCube = 1,               // a cube map instead of a 2D texture
  kTempRenderTextureContentsNotNeeded = 2,  // reuse discards contents; a new texture is not created yet
  kTempRenderTextureDepthOption = 4,        // the texture's depth option, part of the match
};

/// The sRGB choice of a request: default (sRGB when rendering in linear space), linear, sRGB.
enum TempRenderTextureReadWrite : int32_t {
  kTempReadWriteDefault = 0,
  kTempReadWriteLinear = 1,
  kTempReadWriteSRGB = 2,
};

class TempRenderTexturePool {
 public:
  TempRenderTexturePool();
  ~TempRenderTexturePool();
  TempRenderTexturePool(const TempRenderTexturePool&) = delete;
  TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

  /// A texture with these settings, reused from the free list or made; none for invalid
  /// requests. Sizes below 1 come from the current camera (-n: its size divided by n).
  RenderTexture* Acquire(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t flags,
                         int32_t readWrite, int32_t antiAliasing);
  /// Gives a texture back; none is ignored, a texture not handed out is refused with an error.
  void Release(RenderTexture* texture);
  /// One aging pass: free textures unused for more than maxAge passes are destroyed.
  void Update(int32_t maxAge);
  /// Destroys every texture the pool knows, free or in use.
  void ReleaseAll();
  void ClearFreeList();
  void ClearInUseSet();

  int32_t GetFreeCount() const { return m_FreeCount; }
  int32_t GetInUseCount() const { return int32_t(m_InUse.size()); }
  int32_t GetCreatedCount() const { return m_CreatedCount; }
  int32_t GetFrameCounter() const { return m_FrameCounter; }

 private:
  struct FreeEntry;
  bool IsInUse(int32_t instanceID) const;
  void RemoveFreeEntry(FreeEntry* entry);

  MemoryPool* m_EntryPool = nullptr;
  FreeEntry* m_Oldest = nullptr;
  FreeEntry* m_Newest = nullptr;
  int32_t m_FreeCount = 0;
  dynamic_array<int32_t> m_InUse;  // sorted instance ids
  int32_t m_CreatedCount = 0;
  int32_t m_FrameCounter = 0;
};

void CreateTemporaryRenderTexturePool();
void DestroyTemporaryRenderTexturePool();
/// Null before creation and after destruction.
TempRenderTexturePool* GetTemporaryRenderTexturePool();
/// The player loop's aging (15 each frame) and the scene loader's (0 before a load).
void UpdateTemporaryRenderTexturePool(int32_t maxAge);
