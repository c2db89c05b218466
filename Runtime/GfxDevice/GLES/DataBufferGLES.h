#pragma once
// GL buffers of the OpenGL ES device and the pool that recycles them. The pool knows, per
// frame, which buffers the GPU may still read: a buffer released while in flight waits until
// its frame is known to be complete (from fences, or by a fixed frame lag without them), and
// idle buffers are freed after a while, sooner when they are large. No fence is ever waited
// on. Also the constant-buffer set that stages uniform-buffer contents.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"  // MakeConstantBufferKey
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTranslation.h"

class ApiGLES;
class DataBufferPoolGLES;

/// Buffer usages: what the buffer holds and the GL usage hint it is specified with.
enum DataBufferUsageGLES : int32_t {
  kDataBufferVertexStatic = 0,
  kDataBufferVertexDynamic = 1,
  kDataBufferVertexStream = 2,
  kDataBufferVertexGPUWritten = 3,
  kDataBufferIndexStatic = 4,
  kDataBufferIndexDynamic = 5,
  kDataBufferIndexStream = 6,
  kDataBufferReserved7 = 7,
  kDataBufferConstant = 8,
  kDataBufferCompute = 9,
  kDataBufferComputeCounter = 10,
  kDataBufferUsageCount = 11,
};

/// The GL usage hint of a usage (GL_DYNAMIC_DRAW for invalid ones).
GLenum GetDataBufferUsageHint(int usage);

class DataBufferGLES {
 public:
  /// An invalid usage prints "ERROR: Invalid DataBufferGLES usage: %d" and continues with
  /// GL_DYNAMIC_DRAW and the generic target. With clear the storage exists at once, zeroed.
  DataBufferGLES(DataBufferPoolGLES& pool, uint32_t size, int usage, bool clear);
  /// Deletes the GL buffer (clearing every cached binding of it).
  ~DataBufferGLES();
  DataBufferGLES(const DataBufferGLES&) = delete;
  DataBufferGLES& operator=(const DataBufferGLES&) = delete;

  /// Creates or re-specifies the storage.
  void Allocate(uint32_t size, const void* data = nullptr);
  void EnsureSize(uint32_t size);
  /// Writes a range; false (with a logged error) when it lies outside the buffer.
  bool Upload(uint32_t offset, uint32_t size, const void* data);
  void* Map(uint32_t offset, uint32_t length, GLbitfield access);
  void FlushMapped(uint32_t offset, uint32_t length);
  void Unmap();
  void CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset, uint32_t size);
  /// Zeroes the whole storage.
  void Clear();
  void MarkWritten();
  void MarkUsedByRendering();

  GLuint GetGLName() const { return m_Name; }
  uint32_t GetSize() const { return m_Size; }
  int GetUsage() const { return m_Usage; }
  GLenum GetUsageHint() const { return m_UsageHint; }
  GLESBufferTarget GetTarget() const { return m_Target; }
  bool IsAllocated() const { return m_Allocated; }
  uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
  uint32_t GetWriteFrame() const { return m_WriteFrame; }
  uint32_t GetRenderFrame() const { return m_RenderFrame; }
  DataBufferPoolGLES& GetPool() const { return m_Pool; }

  /// Forgets the GL name without deleting it (its context is gone).
  void AbandonGLName() {
    m_Name = 0;
    m_Allocated = false;
  }

 private:
  ApiGLES& Api() const;

  DataBufferPoolGLES& m_Pool;
  GLuint m_Name = 0;
  uint32_t m_Size = 0;
  int m_Usage = 0;
  GLenum m_UsageHint = GL_DYNAMIC_DRAW;
  GLESBufferTarget m_Target = kGLBufferArray;
  bool m_Allocated = false;
  bool m_ReadOnlyMapping = false;
  uint32_t m_AllocationFrame = 0;
  uint32_t m_WriteFrame = 0;
  uint32_t m_RenderFrame = 0;
};

class DataBufferPoolGLES {
 public:
  static constexpr uint32_t kFirstFrame = 4;

  explicit DataBufferPoolGLES(ApiGLES& api);
  /// Deletes every pooled buffer.
  ~DataBufferPoolGLES();
  DataBufferPoolGLES(const DataBufferPoolGLES&) = delete;
  DataBufferPoolGLES& operator=(const DataBufferPoolGLES&) = delete;

  /// A free buffer of the usage at least `size` bytes and below 3/2 of it, else a new one.
  DataBufferGLES* AcquireBuffer(uint32_t size, int usage, bool clear);
  /// Back to the pool: free at once unless the GPU may still read it.
  void ReleaseBuffer(DataBufferGLES* buffer);
  /// The device's end of frame: polls the fences, advances the frame, frees what is idle.
  void AdvanceFrame();
  /// After a context loss: forgets every pooled buffer's GL name without GL calls and frees
  /// the pooled buffer objects.
  void ReleaseAllGLObjects();

  bool IsInFlight(const DataBufferGLES& buffer) const {
    return buffer.GetRenderFrame() <= m_CurrentFrame && buffer.GetRenderFrame() > m_CompletedFrame;
  }
  uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
  uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
  size_t GetFreeBufferCount(int usage) const { return m_Free[usage].size(); }
  size_t GetInFlightBufferCount() const { return m_InFlight.size(); }
  ApiGLES& GetApi() const { return m_Api; }

 private:
  struct Fence {
    GLsync sync;
    uint32_t frame;
  };
  using FreeMap = std::multimap<uint32_t, DataBufferGLES*, std::less<uint32_t>,
                                StlAllocator<std::pair<const uint32_t, DataBufferGLES*>, kMemGfxDevice>>;

  void InsertFree(DataBufferGLES* buffer);
  void DeleteBufferObject(DataBufferGLES* buffer);

  ApiGLES& m_Api;
  uint32_t m_CurrentFrame = kFirstFrame;
  uint32_t m_CompletedFrame = 0;
  dynamic_array<DataBufferGLES*> m_InFlight{kMemGfxDevice};
  FreeMap m_Free[kDataBufferUsageCount];
  dynamic_array<Fence> m_Fences{kMemGfxDevice};
};

/// The process's pool, created on first use over the current ApiGLES.
DataBufferPoolGLES& GetDataBufferPoolGLES();
bool HasDataBufferPoolGLES();
/// Deletes every pooled buffer and the pool (the device's destruction).
void DestroyDataBufferPoolGLES();
/// After a context loss: ReleaseAllGLObjects, then the pool starts over.
void ReleaseDataBufferPoolGLObjects();

/// The uniform-buffer contents the bound program reads: one CPU copy and one pooled buffer
/// of usage 8 per registered (name, size).
class ConstantBufferSetGLES {
 public:
  explicit ConstantBufferSetGLES(DataBufferPoolGLES& pool) : m_Pool(pool) {}
  ~ConstantBufferSetGLES() { ClearConstantBuffers(); }
  ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
  ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

  /// Once per (name id, size); a size of 0 or less is refused with an error.
  void RegisterConstantBuffer(int32_t nameId, int32_t size);
  /// The entry index, or -1 when the buffer was not registered.
  int SetConstantBufferBindIndex(int32_t nameId, int bindIndex, int32_t size);
  int FindEntry(int32_t nameId, int32_t size) const;
  /// Copies bytes that differ and marks the entry dirty; false for a range outside the buffer.
  bool UpdateConstantBuffer(int entry, uint32_t offset, const void* data, uint32_t length);
  /// Uploads dirty entries (into a fresh buffer when the GPU may still read the old one) and
  /// binds every entry with a bind index.
  void FlushConstantBuffers();
  void MarkConstantBuffersUsed();
  void ClearConstantBuffers();

  size_t GetCount() const { return m_Entries.size(); }
  bool IsDirty(int entry) const { return m_Entries[entry].dirty; }
  DataBufferGLES* GetBuffer(int entry) const { return m_Entries[entry].buffer; }
  int GetBindIndex(int entry) const { return m_Entries[entry].bindIndex; }
  const uint8_t* GetData(int entry) const { return m_Entries[entry].data; }

 private:
  struct Entry {
    uint8_t* data;
    DataBufferGLES* buffer;
    int16_t bindIndex;
    bool dirty;
  };
  DataBufferPoolGLES& m_Pool;
  dynamic_array<Entry> m_Entries{kMemGfxDevice};
  // Parenthesised: braces would pick the list constructor and store the label as a key.
  dynamic_array<uint64_t> m_Keys = dynamic_array<uint64_t>(kMemGfxDevice);
};
