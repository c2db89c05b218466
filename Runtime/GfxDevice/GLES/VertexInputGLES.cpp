/*
 * Provides the vertex and index buffers of the device and connects them to a program's vertex
 * attributes. A DrawBufferGLES owns no fixed GL buffer: it borrows storage from a shared pool,
 * exchanges it when it is too small or still in flight, and hands it back when dropped. Data
 * arrives whole through Update, or through a BeginWrite and CommitWrite pair that uses either a GL
 * mapping or a copy in memory. SetupVertexInputGLES then reads the current GL names, so it must
 * run after the writes, as an exchange can change the name.
 */
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

int MapIndexBufferUsageGLES(int32_t usage) {
  switch (usage) {
    case kGfxBufferUsageStatic: return kDataBufferIndexStatic;
    case kGfxBufferUsageStream: return kDataBufferIndexStream;
    default: return kDataBufferIndexDynamic;  // dynamic, stream-out and unknown usages
  }
}

int MapVertexBufferUsageGLES(int32_t usage) {
  switch (usage) {
    case kGfxBufferUsageStatic: return kDataBufferVertexStatic;
    case kGfxBufferUsageStream: return kDataBufferVertexStream;
    case kGfxBufferUsageStreamOut: return kDataBufferVertexGPUWritten;
    default: return kDataBufferVertexDynamic;
  }
}

// --- Draw buffers --------------------------------------------------------------------------------

DrawBufferGLES::DrawBufferGLES(DataBufferPoolGLES& pool, GfxBufferTarget target)
    : GfxBuffer(target),
      m_Pool(pool),
      m_PoolUsage(target == kGfxBufferTargetIndex ? kDataBufferIndexStatic : kDataBufferVertexStatic) {
  SetListIndex(target == kGfxBufferTargetIndex ? 1 : 0);
}

DrawBufferGLES::~DrawBufferGLES() { DropStorage(); }

// Answers 0 while there is no storage, which SetupVertexInputGLES takes as a reason to skip the
// attribute.
GLuint DrawBufferGLES::GetGLName() const { return m_Data ? m_Data->GetGLName() : 0; }

// Returns the storage to the pool instead of deleting it. Clearing the pointer keeps it from being
// released twice and makes the next EnsureStorage acquire a new one.
void DrawBufferGLES::DropStorage() {
  if (m_Data) m_Pool.ReleaseBuffer(m_Data);
  m_Data = nullptr;
}

void DrawBufferGLES::EnsureStorage(uint32_t size) {
  // Storage that may still be read by the GPU is exchanged, not overwritten. The old contents are
  // not carried over to the new storage.
  if (m_Data && (m_Data->GetSize() < size || m_Pool.IsInFlight(*m_Data))) DropStorage();
  if (!m_Data) {
    m_Data = m_Pool.AcquireBuffer(size, m_PoolUsage, false);
    // Nothing is uploaded into GPU-written buffers, so their storage is made now.
    if (m_PoolUsage == kDataBufferVertexGPUWritten) m_Data->EnsureSize(size);
  }
}

void DrawBufferGLES::Update(int32_t usage, int32_t mode, uint32_t size, const void* data) {
  m_Mode = mode;
  if (usage != m_Usage) {
    m_Usage = usage;
    m_PoolUsage =
        GetTarget() == kGfxBufferTargetIndex ? MapIndexBufferUsageGLES(usage) : MapVertexBufferUsageGLES(usage);
    // The present storage was acquired for the old usage, so it goes back and the next one is
    // acquired under the new usage.
    DropStorage();
  }
  SetBufferSize(size);
  // An empty update records the size but uploads nothing; storage of an unchanged usage is kept.
  if (size == 0) return;
  EnsureStorage(size);
  m_Data->Upload(0, size, data);
}

void* DrawBufferGLES::BeginWrite(uint32_t offset, uint32_t size) {
  const uint32_t total = GetBufferSize();
  if (offset > total) return nullptr;
  // A size of 0 asks for everything from the offset to the end. At an offset equal to the total
  // nothing is left, so the answer is null.
  if (size == 0) size = total - offset;
  // The sum is made in 64 bits, since two large 32-bit values could wrap around and pass the test.
  if (size == 0 || uint64_t(offset) + size > total) return nullptr;
  ApiGLES& api = m_Pool.GetApi();
  if (api.GLES().hasMapBufferRange) {
    GLbitfield access;
    if (m_Usage == kGfxBufferUsageDynamic) {
      EnsureStorage(offset + size);
      // Unsynchronized mapping means GL doesn't wait for the GPU; the in-flight check in
      // EnsureStorage takes over that duty. Invalidating discards the whole buffer, not just the
      // mapped range.
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    } else if (m_Usage == kGfxBufferUsageStream) {
      // A new pass over a stream buffer: a busy one is exchanged for a fresh one.
      if (offset == 0 || !m_Data || m_Data->GetSize() < offset + size) EnsureStorage(total);
      // No invalidation here, because earlier parts of the same pass must survive. Writes at later
      // offsets don't check for a busy buffer, so they must not overlap ranges already used by
      // draws.
      access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    } else {
      return nullptr;
    }
    void* mapping = m_Data->Map(offset, size, access);
    if (!mapping) return nullptr;
    m_WriteOffset = offset;
    // Tells CommitWrite to finish the mapping; otherwise it uploads from the copy.
    m_Mapped = true;
    return mapping;
  }
  // Without range mapping, the caller writes into a copy in memory sized for the whole buffer, so
  // the offset is the same in both.
  if (m_Copy.size() < total) m_Copy.resize_uninitialized(total);
  m_WriteOffset = offset;
  return m_Copy.data() + offset;
}

void DrawBufferGLES::CommitWrite(uint32_t written) {
  if (m_Mapped) {
    // The mapping was made with explicit flushing, so only flushed bytes are sure to reach the
    // buffer. The 0 counts from the start of the mapped range, not of the buffer.
    m_Data->FlushMapped(0, written);
    m_Data->Unmap();
    m_Mapped = false;
    return;
  }
  if (m_Copy.empty()) return;
  // Cuts the write to the copy: offset 64 with 100 bytes written into a 128 byte copy ends at 128,
  // so 64 bytes are uploaded. A write of 0 bytes ends at its own offset and returns below.
  const uint64_t end = std::min<uint64_t>(m_WriteOffset + written, m_Copy.size());
  if (end <= m_WriteOffset) return;
  written = static_cast<uint32_t>(end - m_WriteOffset);
  EnsureStorage(static_cast<uint32_t>(end));
  m_Data->Upload(static_cast<uint32_t>(m_WriteOffset), written, m_Copy.data() + m_WriteOffset);
  // Static data is not expected to change again, so the copy's memory is given back; the next
  // BeginWrite on this path allocates it anew.
  if (m_Usage == kGfxBufferUsageStatic) m_Copy.clear_dealloc();
}

// --- Declarations --------------------------------------------------------------------------------

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDecl(const VertexChannelLayout& layout) {
  return NewWithLabel<VertexDeclarationGLES>(kMemGfxDevice, layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDecl(VertexDeclaration* declaration) {
  // Expects a declaration made by CreateVertexDecl, since both the downcast and the memory label
  // depend on it.
  DeleteWithLabel(static_cast<VertexDeclarationGLES*>(declaration), kMemGfxDevice);
}

// --- Vertex input --------------------------------------------------------------------------------

namespace {

// The GL attribute location of a program input, or -1 (with a warning for the unindexed
// texture coordinate).
int AttributeLocation(int input) {
  // Inputs up to the normal keep their number. Those after the unindexed texture coordinate move
  // down by one to close its gap, and generic inputs count from 0 again, so Generic0 + 3 gets
  // location 3 and shares it with a built-in input.
  if (input <= kVertexInputNormal) return input;
  if (input == kVertexInputTexCoord) {
    PrintLog("Warning: unspecified texcoord bound\n");
    return -1;
  }
  if (input < kVertexInputGeneric0) return input - 1;
  return input - kVertexInputGeneric0;
}

}  // namespace

void SetupVertexInputGLES(ApiGLES& api, const VertexInputAssignment& assignment, const VertexDeclaration& declaration,
                          const VertexStreamSource* streams, int streamCount, uint32_t baseVertex,
                          uint32_t maxVertexCount, GfxDevice* device) {
  const int maxAttributes = std::clamp(api.Caps().maxVertexAttributes, 0, kGLESMaxVertexAttributes);
  // One bit per location that receives a source in this call; the loop at the end uses it to find
  // the locations to switch off.
  uint32_t setMask = 0;
  uint32_t remaining = assignment.inputMask;
  for (int input = 0; input < kVertexInputCount && remaining != 0; ++input) {
    const uint32_t bit = 1u << input;
    if (!(remaining & bit)) continue;
    remaining &= ~bit;
    const int channel = assignment.GetChannel(input);
    if (channel < 0 || channel >= kShaderChannelCount) continue;
    // Taken as a copy, because the default-buffer branch rewrites offset and format and must not
    // alter the declaration.
    ChannelInfo info = declaration.GetLayout().channels[channel];
    if (info.dimension == 0 || info.stream > streamCount) continue;

    GLuint buffer = 0;
    uint32_t stride = 0;
    // A stream index equal to streamCount is one past the real streams and stands for the default
    // records; larger indices were skipped above.
    const bool fromDefaults = info.stream == streamCount;
    if (fromDefaults) {
      // No stream has the channel: the device's constant records feed it, one 8-byte record
      // per vertex (colour at 0; normal at 0 and tangent at 4 of the second kind).
      if (maxVertexCount == 0 || !device) continue;
      const bool normalOrTangent = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
      GfxBuffer* defaults = device->GetDefaultVertexBuffer(normalOrTangent ? 1 : 0, maxVertexCount);
      if (!defaults) continue;
      buffer = static_cast<DrawBufferGLES*>(defaults)->GetGLName();
      stride = 8;
      info.offset = channel == kShaderChannelTangent ? 4 : 0;
      info.format = kChannelFormatColor;
      baseVertex = 0;
    } else {
      const VertexStreamSource& stream = streams[info.stream];
      if (!stream.buffer) continue;
      buffer = static_cast<DrawBufferGLES*>(stream.buffer)->GetGLName();
      stride = stream.stride;
    }
    if (buffer == 0) continue;

    const int location = AttributeLocation(input);
    if (location < 0) continue;
    const int kind = info.format == kChannelFormatUInt32                                           ? 2  // integer
                     : fromDefaults || input == kVertexInputColor || input >= kVertexInputGeneric0 ? 1  // normalised
                                                                                                   : 0;
    // The packed colour format is read as four components, whatever dimension the channel states.
    const int components = info.format == kChannelFormatColor ? 4 : info.dimension;
    // The base vertex is folded into the byte offset: offset 12, stride 32 and base vertex 10 give
    // 12 + 320 = 332.
    const uintptr_t offset = uintptr_t(info.offset) + uintptr_t(baseVertex) * stride;
    if (location < maxAttributes) {
      api.SetVertexAttribute(location, buffer, kind, components, info.format, GLsizei(stride), offset);
      setMask |= 1u << location;
    } else {
      PrintLog("Warning: Exceeds maximum vertex attributes.\n");
    }
  }
  // Switches off arrays left enabled by earlier draws, which GL could otherwise still fetch from.
  // The loop starts at 1, so location 0 is never disabled here.
  for (int location = 1; location < maxAttributes; ++location)
    if (!(setMask & (1u << location))) api.DisableVertexAttribute(location);
}
