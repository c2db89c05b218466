#pragma once
// Reference-counted data that drawing code hands to the device and that must outlive its
// owner until the device has used it (with a render thread, until the command has run).
// The count starts at 1; the last release destroys the object and frees it under the label
// the releaser names.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"

struct VertexDataView;

class SharedGfxData {
 public:
  SharedGfxData() = default;
  SharedGfxData(const SharedGfxData&) = delete;
  SharedGfxData& operator=(const SharedGfxData&) = delete;

  void AddRef() { AddRef(1); }
  void Release(MemoryLabel label) { Release(label, 1); }
  /// Several references taken or given back in one atomic operation (a run of users of the
  /// same data); the last one given back frees the data.
  void AddRef(int32_t count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
  void Release(MemoryLabel label, int32_t count) {
    if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count) {
      void* block = dynamic_cast<void*>(this);  // the complete object's address
      this->~SharedGfxData();
      FreeMemory(block, label);
    }
  }
  int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

 protected:
  virtual ~SharedGfxData() = default;

 private:
  std::atomic<int32_t> m_RefCount{1};
};

/// A mesh's vertex and index data as the device reads it (released under VertexData).
class SharedMeshData : public SharedGfxData {
 public:
  virtual const VertexDataView& GetVertexData() const = 0;
  virtual const uint16_t* GetIndexData() const = 0;
  virtual uint32_t GetIndexCount() const = 0;
};

/// A texture's CPU pixels, which uploads share with the device until it has read them
/// (released under Texture): every image one after another, each a full mip chain. The texture
/// side creates and reads it; the device only releases it.
class SharedTextureData : public SharedGfxData {
 public:
  /// With allocate, imageSize x imageCount + spareBytes bytes under pixelLabel, zeroed when asked.
  SharedTextureData(MemoryLabel pixelLabel, int32_t width, int32_t height, int32_t format, int32_t imageSize,
                    int32_t imageCount, int32_t mipCount, bool zeroFill, bool allocate, size_t spareBytes)
      : pixels(pixelLabel),
        width(width),
        height(height),
        format(format),
        imageSize(imageSize),
        imageCount(imageCount),
        mipCount(mipCount) {
    if (!allocate) return;
    const size_t bytes = size_t(uint32_t(imageSize)) * size_t(uint32_t(imageCount)) + spareBytes;
    if (zeroFill)
      pixels.resize_initialized(bytes, 0);
    else
      pixels.resize_uninitialized(bytes);
  }

  dynamic_array<uint8_t> pixels;
  int32_t width = 0, height = 0;
  int32_t format = 0;
  int32_t imageSize = 0;  // bytes of one image with its mip levels
  int32_t imageCount = 1;
  int32_t mipCount = 1;
};

/// A material pass's data kept for the render thread (released under Material).
class SharedRenderPassData : public SharedGfxData {};

/// Allocates a T under `label` with a reference count of 1.
template <class T, class... Args>
T* NewSharedGfxData(MemoryLabel label, Args&&... args) {
  return NewWithLabel<T>(label, static_cast<Args&&>(args)...);
}
