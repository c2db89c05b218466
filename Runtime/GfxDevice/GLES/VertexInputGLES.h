#pragma once
// Index and vertex buffers of the OpenGL ES device (storage from the frame-fenced pool), the
// vertex declarations and their cache, and the vertex-input setup that turns a declaration,
// the bound program's inputs and the vertex streams into GL vertex attributes before a draw.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class ApiGLES;
class DataBufferGLES;
class DataBufferPoolGLES;
class GfxDevice;

/// Engine usage 3: written by the GPU (transform-feedback skinning destinations).
constexpr int32_t kGfxBufferUsageStreamOut = 3;

/// The pool usage of an engine buffer usage (DataBufferUsageGLES).
int MapIndexBufferUsageGLES(int32_t usage);
int MapVertexBufferUsageGLES(int32_t usage);

/// An index or vertex buffer: the engine record, its current pooled storage and, where the
/// context cannot map buffers, a CPU copy that writes go through.
class DrawBufferGLES : public GfxBuffer {
 public:
  DrawBufferGLES(DataBufferPoolGLES& pool, GfxBufferTarget target);
  /// Hands the storage back to the pool.
  ~DrawBufferGLES() override;

  /// Stores the mode; a new usage drops the old storage; uploads `size` bytes (or none).
  void Update(int32_t usage, int32_t mode, uint32_t size, const void* data);
  /// A writable pointer for [offset, offset + size) (size 0: to the end), or null for static
  /// and stream-out buffers where the context maps buffers (those take Update).
  void* BeginWrite(uint32_t offset, uint32_t size);
  void CommitWrite(uint32_t written);

  int32_t GetUsage() const { return m_Usage; }
  int32_t GetMode() const { return m_Mode; }
  int GetPoolUsage() const { return m_PoolUsage; }
  DataBufferGLES* GetDataBuffer() const { return m_Data; }
  /// The GL name of the storage (0 before any).
  GLuint GetGLName() const;
  bool HasCPUCopy() const { return !m_Copy.empty(); }

 private:
  void EnsureStorage(uint32_t size);
  void DropStorage();

  DataBufferPoolGLES& m_Pool;
  DataBufferGLES* m_Data = nullptr;
  int32_t m_Usage = kGfxBufferUsageStatic;
  int32_t m_Mode = 0;
  int m_PoolUsage;
  dynamic_array<uint8_t> m_Copy = dynamic_array<uint8_t>(kMemGfxDevice);
  bool m_Mapped = false;
  uint64_t m_WriteOffset = 0;
};

/// A declaration: the layout's eight channel records (the base holds them).
class VertexDeclarationGLES : public VertexDeclaration {
 public:
  explicit VertexDeclarationGLES(const VertexChannelLayout& layout) : VertexDeclaration(layout) {}
  const ChannelInfo& GetChannel(int channel) const { return GetLayout().channels[channel]; }
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache {
 public:
  ~VertexDeclarationCacheGLES() override { Clear(); }

 protected:
  VertexDeclaration* CreateVertexDecl(const VertexChannelLayout& layout) override;
  void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

/// Sets the GL attributes of a draw: each program input from the channel the assignment
/// names, out of its stream (or the device's default buffer for channels no stream has,
/// when `device` is given), offset by the base vertex; attributes not set are disabled
/// (location 0 never is). Streams hold this device's DrawBufferGLES buffers.
void SetupVertexInputGLES(ApiGLES& api, const VertexInputAssignment& assignment, const VertexDeclaration& declaration,
                          const VertexStreamSource* streams, int streamCount, uint32_t baseVertex,
                          uint32_t maxVertexCount, GfxDevice* device);
