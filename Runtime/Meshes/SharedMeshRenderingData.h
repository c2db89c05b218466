#pragma once
// The device buffers through which a mesh is drawn: one index buffer, up to four vertex-stream
// buffers with their strides, and the interned vertex format of the mesh's layout. Shared by
// reference count so that draws queued for the render thread keep the buffers alive after the
// mesh has replaced them; the last release deletes the buffers through the main device.

#include <cstdint>

#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class MeshVertexFormat;

class SharedMeshRenderingData : public ThreadSharedObject {
 public:
  SharedMeshRenderingData() : ThreadSharedObject(kMemVertexData) {}
  ~SharedMeshRenderingData() override;

  /// A new index buffer from the main device (the caller makes one only when none exists).
  void CreateIndexBuffer();
  void ReleaseIndexBuffer();
  /// Deletes the stream's buffer and zeroes its stride; a stream without one keeps its stride.
  void ReleaseVertexBuffer(int stream);

  GfxBuffer* m_IndexBuffer = nullptr;
  GfxBuffer* m_StreamBuffers[kMaxVertexStreams] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t m_StreamStrides[kMaxVertexStreams] = {0, 0, 0, 0};
  MeshVertexFormat* m_VertexFormat = nullptr;  // owned by the format manager
};
