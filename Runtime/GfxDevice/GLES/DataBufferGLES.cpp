/*
 * Wraps GL buffer objects and recycles them by usage and size so that the CPU does not overwrite
 * data the GPU may still read. Buffers carry the frame they were last rendered with, and the pool
 * compares it with the last completed frame to decide between its in-flight list and its free
 * lists. AdvanceFrame moves both frame counters and sorts released buffers back into the free
 * lists. The constant-buffer set sits on top: updates go to CPU copies, and a flush uploads the
 * changed ones, swapping in another pooled buffer where the old one is still in flight.
 */
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"

namespace {

bool IsValidUsage(int usage) { return usage >= 0 && usage < kDataBufferUsageCount; }

// GPU-written vertex buffers lie outside the static-to-stream range and take the generic target.
// Index buffers without their own target prefer the copy-write binding, which leaves the
// element-array binding alone.
GLESBufferTarget TargetForUsage(const GpuCapabilitiesGLES& gles, int usage) {
  const GLESBufferTarget generic = static_cast<GLESBufferTarget>(gles.genericBufferTarget);
  if (usage >= kDataBufferVertexStatic && usage <= kDataBufferVertexStream)
    return gles.bindBuffersToOwnTarget ? kGLBufferArray : generic;
  if (usage >= kDataBufferIndexStatic && usage <= kDataBufferIndexStream) {
    if (gles.bindBuffersToOwnTarget) return kGLBufferElementArray;
    return gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferElementArray;
  }
  return generic;
}

DataBufferPoolGLES* s_Pool = nullptr;

}  // namespace

GLenum GetDataBufferUsageHint(int usage) {
  switch (usage) {
    case kDataBufferVertexStatic:
    case kDataBufferIndexStatic:
    case kDataBufferReserved7: return GL_STATIC_DRAW;
    case kDataBufferVertexDynamic:
    case kDataBufferIndexDynamic:
    case kDataBufferConstant:
    case kDataBufferCompute:
    case kDataBufferComputeCounter: return GL_DYNAMIC_DRAW;
    case kDataBufferVertexStream:
    case kDataBufferIndexStream: return GL_STREAM_DRAW;
    case kDataBufferVertexGPUWritten: return GL_STATIC_COPY;
    default: return GL_DYNAMIC_DRAW;
  }
}

// --- DataBufferGLES ------------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, uint32_t size, int usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage) {
  if (!IsValidUsage(usage)) PrintLog("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
  m_UsageHint = GetDataBufferUsageHint(usage);
  m_Target = IsValidUsage(usage) ? TargetForUsage(Api().GLES(), usage)
                                 : static_cast<GLESBufferTarget>(Api().GLES().genericBufferTarget);
  // Without clear no GL storage exists yet; the first Allocate, Upload, Map, CopyFrom or Clear
  // creates it.
  if (clear) {
    Allocate(size, nullptr);
    Clear();
  }
}

DataBufferGLES::~DataBufferGLES() {
  // The name is 0 when storage was not created or the name was abandoned, and then no GL call is
  // made.
  if (m_Name != 0) Api().DeleteBuffer(m_Name);
}

ApiGLES& DataBufferGLES::Api() const { return m_Pool.GetApi(); }

void DataBufferGLES::Allocate(uint32_t size, const void* data) {
  ApiGLES& api = Api();
  // The name is generated once and survives re-specification, so holders of the GL name stay valid
  // when the buffer grows.
  if (m_Name == 0) api.gl.glGenBuffers(1, &m_Name);
  api.BufferData(m_Target, m_Name, static_cast<GLsizeiptr>(size), data, m_UsageHint);
  m_Size = size;
  m_AllocationFrame = m_Pool.GetCurrentFrame();
  m_Allocated = true;
}

void DataBufferGLES::EnsureSize(uint32_t size) {
  // Growing discards the old contents, since no data is passed. A buffer without storage takes
  // exactly the requested size, even if it was constructed with a larger one.
  if (!m_Allocated || m_Size < size) Allocate(size, nullptr);
}

bool DataBufferGLES::Upload(uint32_t offset, uint32_t size, const void* data) {
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
  // and pass the check.
  if (uint64_t(offset) + size > m_Size) {
    ErrorString(
        FormatString("DataBufferGLES: upload of %u bytes at %u exceeds the buffer's %u bytes", size, offset, m_Size));
    return false;
  }
  if (!m_Allocated) {
    // A first write that covers the whole buffer hands its data straight to the allocation and
    // saves a second upload call. Partial writes need the storage to exist first.
    if (offset == 0 && size == m_Size) {
      Allocate(size, data);
      m_WriteFrame = m_Pool.GetCurrentFrame();
      return true;
    }
    Allocate(m_Size, nullptr);
  }
  if (data && size > 0)
    Api().BufferSubData(m_Target, m_Name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  m_WriteFrame = m_Pool.GetCurrentFrame();
  return true;
}

void* DataBufferGLES::Map(uint32_t offset, uint32_t length, GLbitfield access) {
  if (!m_Allocated) Allocate(m_Size, nullptr);
  // Remembered for Unmap, which leaves the write frame alone after a mapping that could only read.
  m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
  return Api().MapBufferRange(m_Target, m_Name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void DataBufferGLES::FlushMapped(uint32_t offset, uint32_t length) {
  if (!Api().GLES().hasMapBufferRange) return;
  Api().FlushMappedBufferRange(m_Target, m_Name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void DataBufferGLES::Unmap() {
  Api().UnmapBuffer(m_Target, m_Name);
  if (!m_ReadOnlyMapping) m_WriteFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset,
                              uint32_t size) {
  // Only this buffer is allocated on demand. The source needs existing storage, and the caller
  // keeps both ranges in bounds, as nothing is checked here.
  if (!m_Allocated) Allocate(m_Size, nullptr);
  Api().CopyBufferSubData(source.m_Name, m_Name, static_cast<GLintptr>(sourceOffset),
                          static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
  m_WriteFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::Clear() {
  if (!m_Allocated) Allocate(m_Size, nullptr);
  Api().ClearBuffer(m_Target, m_Name, static_cast<GLsizeiptr>(m_Size));
  m_WriteFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::MarkWritten() { m_WriteFrame = m_Pool.GetCurrentFrame(); }
void DataBufferGLES::MarkUsedByRendering() { m_RenderFrame = m_Pool.GetCurrentFrame(); }

// --- DataBufferPoolGLES --------------------------------------------------------------------------

DataBufferPoolGLES::DataBufferPoolGLES(ApiGLES& api) : m_Api(api) {}

DataBufferPoolGLES::~DataBufferPoolGLES() {
  for (DataBufferGLES* buffer : m_InFlight) DeleteBufferObject(buffer);
  m_InFlight.clear();
  for (FreeMap& map : m_Free) {
    for (auto& [size, buffer] : map) DeleteBufferObject(buffer);
    map.clear();
  }
  // The entry point may be null on contexts without sync objects.
  if (m_Api.gl.glDeleteSync)
    for (const Fence& fence : m_Fences) m_Api.gl.glDeleteSync(fence.sync);
  m_Fences.clear();
}

void DataBufferPoolGLES::DeleteBufferObject(DataBufferGLES* buffer) { DeleteWithLabel(buffer, kMemGfxDevice); }

void DataBufferPoolGLES::InsertFree(DataBufferGLES* buffer) {
  int usage = buffer->GetUsage();
  if (!IsValidUsage(usage)) {
    DeleteBufferObject(buffer);  // never handed out again: no free list takes it
    return;
  }
  // The size is the key AcquireBuffer searches by, so a buffer must not be resized while it sits
  // in a free list.
  m_Free[usage].emplace(buffer->GetSize(), buffer);
}

DataBufferGLES* DataBufferPoolGLES::AcquireBuffer(uint32_t size, int usage, bool clear) {
  if (IsValidUsage(usage)) {
    FreeMap& map = m_Free[usage];
    // Takes the smallest free buffer that fits, unless it wastes too much: a request for 1000
    // bytes accepts 1000 to 1499 but not 1500. The result can therefore be larger than asked, and
    // without clear it still holds its previous contents.
    auto it = map.lower_bound(size);
    if (it != map.end() && uint64_t(it->first) < uint64_t(size) * 3 / 2) {
      DataBufferGLES* buffer = it->second;
      map.erase(it);
      if (clear) buffer->Clear();
      return buffer;
    }
  }
  return NewWithLabel<DataBufferGLES>(kMemGfxDevice, *this, size, usage, clear);
}

void DataBufferPoolGLES::ReleaseBuffer(DataBufferGLES* buffer) {
  if (!buffer) return;
  // In flight means the render frame is later than the completed frame. Ownership passes to the
  // pool either way, so the caller must drop its pointer.
  if (IsInFlight(*buffer)) {
    m_InFlight.push_back(buffer);
  } else {
    InsertFree(buffer);
  }
}

void DataBufferPoolGLES::AdvanceFrame() {
  // What the GPU has finished.
  if (m_Api.GLES().hasSyncObjects && m_Api.gl.glFenceSync) {
    size_t done = 0;
    // Fences are stored in frame order, so polling stops at the first unsignalled one. With fences
    // for frames 4, 5 and 6 and the first two signalled, the completed frame becomes 5 and the
    // fence for 6 stays. The zero timeout keeps this from blocking.
    while (done < m_Fences.size() && m_Api.gl.glClientWaitSync(m_Fences[done].sync, 0, 0) == GL_ALREADY_SIGNALED) {
      m_CompletedFrame = m_Fences[done].frame;
      m_Api.gl.glDeleteSync(m_Fences[done].sync);
      ++done;
    }
    if (done > 0) m_Fences.erase(m_Fences.begin(), m_Fences.begin() + done);
    // Tagged with the frame that is ending, so it has to be inserted before the frame counter
    // moves on.
    m_Fences.push_back({m_Api.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
  } else {
    // Both counters advance together from 4 and 0, so a buffer rendered in frame 4 leaves flight
    // on the fourth call, when the completed frame reaches 4.
    ++m_CompletedFrame;  // the GPU is taken to be four frames behind
  }
  // A new frame begins.
  ++m_CurrentFrame;
  // Buffers that left flight.
  for (size_t i = 0; i < m_InFlight.size();) {
    DataBufferGLES* buffer = m_InFlight[i];
    if (IsInFlight(*buffer)) {
      ++i;
      continue;
    }
    // The last element fills the gap and i stays put, so the moved buffer is tested next. The list
    // keeps no order.
    m_InFlight[i] = m_InFlight.back();
    m_InFlight.pop_back();
    InsertFree(buffer);
  }
  // Idle buffers, larger ones sooner.
  if (m_CurrentFrame % 10 != 0) return;
  for (FreeMap& map : m_Free) {
    for (auto it = map.begin(); it != map.end();) {
      DataBufferGLES* buffer = it->second;
      // Size counts as extra idle frames, capped at 50. A 60,000-byte buffer gets 10 and is due 49
      // frames after its last render; from 300,000 bytes on, 9 frames are enough. Age runs from
      // the render frame, not from the release.
      float idle =
          float(m_CurrentFrame - buffer->GetRenderFrame()) + std::min(float(buffer->GetSize()) / 6000.0f, 50.0f);
      if (idle >= 59.0f && !IsInFlight(*buffer)) {
        it = map.erase(it);
        DeleteBufferObject(buffer);
      } else {
        ++it;
      }
    }
  }
}

// Names are zeroed first so that the destructors issue no GL deletes. The fences are dropped
// without glDeleteSync for the same reason.
void DataBufferPoolGLES::ReleaseAllGLObjects() {
  for (DataBufferGLES* buffer : m_InFlight) {
    buffer->AbandonGLName();
    DeleteBufferObject(buffer);
  }
  m_InFlight.clear();
  for (FreeMap& map : m_Free) {
    for (auto& [size, buffer] : map) {
      buffer->AbandonGLName();
      DeleteBufferObject(buffer);
    }
    map.clear();
  }
  m_Fences.clear();
}

DataBufferPoolGLES& GetDataBufferPoolGLES() {
  // The API object current at the first call is kept by reference for the pool's whole life, so
  // one must exist by then.
  if (!s_Pool) s_Pool = NewWithLabel<DataBufferPoolGLES>(kMemGfxDevice, *GetCurrentApiGLES());
  return *s_Pool;
}

bool HasDataBufferPoolGLES() { return s_Pool != nullptr; }

// Buffers and constant-buffer sets hold a reference to the pool, so those still outside it must be
// gone before this runs.
void DestroyDataBufferPoolGLES() {
  DeleteWithLabel(s_Pool, kMemGfxDevice);
  s_Pool = nullptr;
}

void ReleaseDataBufferPoolGLObjects() {
  if (!s_Pool) return;
  s_Pool->ReleaseAllGLObjects();
  // The lists are already empty here, so the pool's destructor makes no GL calls.
  DeleteWithLabel(s_Pool, kMemGfxDevice);
  s_Pool = nullptr;
}

// --- ConstantBufferSetGLES -----------------------------------------------------------------------

int ConstantBufferSetGLES::FindEntry(int32_t nameId, int32_t size) const {
  // The key packs the size into its upper 32 bits, and m_Keys runs parallel to m_Entries: the same
  // index serves both, so they must grow and clear together.
  const uint64_t key = MakeConstantBufferKey(nameId, size);
  for (size_t i = 0; i < m_Keys.size(); ++i)
    if (m_Keys[i] == key) return static_cast<int>(i);
  return -1;
}

void ConstantBufferSetGLES::RegisterConstantBuffer(int32_t nameId, int32_t size) {
  if (size <= 0) {
    ErrorString(FormatString("Constant buffer %d: invalid size %d", nameId, size));
    return;
  }
  if (FindEntry(nameId, size) >= 0) return;
  uint8_t* data = static_cast<uint8_t*>(AllocateMemory(size_t(size), kMemGfxDevice, 16, __FILE__, __LINE__));
  std::memset(data, 0, size_t(size));
  m_Entries.push_back({data, m_Pool.AcquireBuffer(uint32_t(size), kDataBufferConstant, false), -1, false});
  m_Keys.push_back(MakeConstantBufferKey(nameId, size));
}

int ConstantBufferSetGLES::SetConstantBufferBindIndex(int32_t nameId, int bindIndex, int32_t size) {
  int entry = FindEntry(nameId, size);
  // Just records the slot; the GL binding happens in the next FlushConstantBuffers.
  if (entry >= 0) m_Entries[size_t(entry)].bindIndex = static_cast<int16_t>(bindIndex);
  return entry;
}

bool ConstantBufferSetGLES::UpdateConstantBuffer(int entry, uint32_t offset, const void* data, uint32_t length) {
  if (entry < 0 || size_t(entry) >= m_Entries.size() || !data) return false;
  Entry& e = m_Entries[size_t(entry)];
  const uint32_t size = static_cast<uint32_t>(m_Keys[size_t(entry)] >> 32);
  if (uint64_t(offset) + length > size) return false;
  uint8_t* destination = e.data + offset;
  bool same;
  // Single four-byte values get a direct compare, going through memcpy because the caller's
  // pointer may be unaligned.
  if (length == 4) {
    uint32_t a, b;
    std::memcpy(&a, destination, 4);
    std::memcpy(&b, data, 4);
    same = a == b;
  } else {
    same = std::memcmp(destination, data, length) == 0;
  }
  // Rewriting equal bytes costs no upload. A dirty flag set by an earlier update stays set.
  if (same) return true;
  std::memcpy(destination, data, length);
  e.dirty = true;
  return true;
}

void ConstantBufferSetGLES::FlushConstantBuffers() {
  ApiGLES& api = m_Pool.GetApi();
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    Entry& e = m_Entries[i];
    if (e.dirty) {
      const uint32_t size = static_cast<uint32_t>(m_Keys[i] >> 32);
      // The old buffer goes to the in-flight list on release, so the acquire cannot hand the same
      // one back. The replacement holds unrelated contents, which is why the upload covers the
      // whole CPU copy and not just the changed range.
      if (m_Pool.IsInFlight(*e.buffer)) {
        m_Pool.ReleaseBuffer(e.buffer);
        e.buffer = m_Pool.AcquireBuffer(size, kDataBufferConstant, false);
      }
      e.buffer->Upload(0, size, e.data);
    }
    // Binding is repeated even for clean entries, while entries with a negative index are uploaded
    // but not bound.
    if (e.bindIndex >= 0) api.BindUniformBufferBase(e.bindIndex, e.buffer->GetGLName());
    e.dirty = false;
  }
}

// Stamps the bound buffers with the current frame. Without this the next flush would see them as
// idle and overwrite data that earlier draws may still read.
void ConstantBufferSetGLES::MarkConstantBuffersUsed() {
  for (Entry& e : m_Entries)
    if (e.bindIndex >= 0) e.buffer->MarkUsedByRendering();
}

void ConstantBufferSetGLES::ClearConstantBuffers() {
  for (Entry& e : m_Entries) {
    FreeMemory(e.data, kMemGfxDevice);
    // The pool decides whether the buffer is reusable now or has to wait for the GPU; the CPU copy
    // can be freed at once.
    m_Pool.ReleaseBuffer(e.buffer);
  }
  m_Entries.clear();
  m_Keys.clear();
}
