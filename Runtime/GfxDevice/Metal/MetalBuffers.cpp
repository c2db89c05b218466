// The Metal device's buffers (four copies rotated by frame once dynamic), vertex declarations
// and the constant-buffer ring.

#include <algorithm>
#include <cstdio>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

// --- Vertex declarations -------------------------------------------------------------------------

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDecl(const VertexChannelLayout& layout) {
  // Allocated under kMemGfxDevice, the label DestroyVertexDecl must pass when it deletes the
  // declaration.
  return NewWithLabel<VertexDeclarationMetal>(kMemGfxDevice, layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDecl(VertexDeclaration* declaration) {
  DeleteWithLabel(declaration, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout) {
  return m_Declarations.GetVertexDecl(layout);
}

// --- Buffers -------------------------------------------------------------------------------------

BufferMetal::~BufferMetal() {
  // Slots that were never filled hold null, so a static buffer releases just its first copy here.
  for (MetalBufferSlot& slot : slots) MTLRelease(slot.buffer);
}

GfxBuffer* GfxDeviceMetal::CreateIndexBuffer() {
  // No Metal buffer exists yet: the slots stay null until UpdateBuffer fills them, and
  // BeginBufferWrite answers null until then.
  auto* buffer = NewWithLabel<BufferMetal>(kMemGfxDevice, kGfxBufferTargetIndex);
  RegisterBuffer(buffer);
  return buffer;
}

GfxBuffer* GfxDeviceMetal::CreateVertexBuffer() {
  auto* buffer = NewWithLabel<BufferMetal>(kMemGfxDevice, kGfxBufferTargetVertex);
  RegisterBuffer(buffer);
  return buffer;
}

namespace {
void CountUpload(GfxDeviceStats& stats, const GfxBuffer& buffer, uint32_t bytes) {
  GfxDeviceStatsCounters& counters = stats.GetWritableCounters();
  if (buffer.GetTarget() == kGfxBufferTargetIndex) {
    ++counters.indexBufferUploads;
    counters.indexBufferUploadBytes += int32_t(bytes);
  } else {
    ++counters.vertexBufferUploads;
    counters.vertexBufferUploadBytes += int32_t(bytes);
  }
}
}  // namespace

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* gfxBuffer, int32_t usage, int32_t mode, uint32_t byteSize,
                                  const void* data, uint32_t) {
  auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
  if (!buffer) return;
  // Only a dynamic or stream buffer updated again with the same usage may keep its Metal buffers;
  // a static update replaces its buffer each time.
  const bool recreate = usage != buffer->usage || (usage != kGfxBufferUsageDynamic && usage != kGfxBufferUsageStream);
  buffer->multiBuffered = usage != kGfxBufferUsageStatic;
  const int copies = buffer->multiBuffered ? 4 : 1;
  for (int i = 0; i < copies; ++i) {
    MetalBufferSlot& slot = buffer->slots[i];
    // A copy a frame in flight may read is never written over: it gets a fresh buffer.
    const bool inFlight = slot.frameStamp > GetLastCompletedFrame();
    // A slot is in flight while its stamp is above the last completed frame: stamp 7 with frame 5
    // completed means the GPU may still read it. Without data nothing is written, so a slot of the
    // right size is kept even then, with its old contents.
    if (!slot.buffer || slot.buffer->length() != byteSize || recreate || (data && inFlight)) {
      MTLRelease(slot.buffer);
      slot.buffer = data ? m_System->newBufferWithBytes(data, byteSize, 0) : m_System->newBufferWithLength(byteSize, 0);
    } else if (data) {
      std::memcpy(slot.buffer->contents(), data, byteSize);
    }
    slot.mappedOffset = slot.mappedSize = -1;
  }
  buffer->SetBufferSize(byteSize);
  // A buffer that turns static gives up copies 1 to 3, and the index must return to 0 because
  // Current() reads the slot it names.
  if (!buffer->multiBuffered) {
    for (int i = 1; i < 4; ++i) {
      MTLRelease(buffer->slots[i].buffer);
      buffer->slots[i] = MetalBufferSlot();
    }
    buffer->currentIndex = 0;
  }
  buffer->usage = usage;
  buffer->mode = mode;
  if (data) CountUpload(GetFrameStats(), *buffer, byteSize);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* gfxBuffer, uint32_t byteOffset, uint32_t byteSize) {
  auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
  if (!buffer) return nullptr;
  const int32_t frame = GetFrameNumber();
  // Rotates at most once a frame, so further writes in the same frame land in the same copy and
  // add to each other. The index wraps, from 3 back to 0.
  if (buffer->multiBuffered && buffer->rotationFrame != frame) {
    buffer->rotationFrame = frame;
    buffer->currentIndex = (buffer->currentIndex + 1) % 4;
    MetalBufferSlot& slot = buffer->slots[buffer->currentIndex];
    if (slot.buffer && slot.frameStamp > GetLastCompletedFrame()) {
      // A frame in flight may read it: a copy keeps the rest of the data for a partial write.
      MTLBuffer* copy = m_System->newBufferWithBytes(slot.buffer->contents(), slot.buffer->length(), 0);
      MTLRelease(slot.buffer);
      slot.buffer = copy;
    }
    // The stamp marks this copy as in use until its frame completes; the in-flight checks here and
    // in UpdateBuffer rely on it.
    slot.frameStamp = frame;
  }
  MetalBufferSlot& slot = buffer->slots[buffer->currentIndex];
  // The sum is taken in 64 bits so that a large offset plus size can't wrap around and pass the
  // range check.
  if (!slot.buffer || uint64_t(byteOffset) + byteSize > slot.buffer->length()) return nullptr;
  slot.mappedOffset = byteOffset;
  slot.mappedSize = byteSize;
  // Counts the size of the whole buffer, however small the range being written.
  CountUpload(GetFrameStats(), *buffer, buffer->GetBufferSize());
  return static_cast<uint8_t*>(slot.buffer->contents()) + byteOffset;
}

void GfxDeviceMetal::CommitBufferWrite(GfxBuffer* gfxBuffer, uint32_t) {
  auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
  if (!buffer) return;
  MetalBufferSlot& slot = buffer->slots[buffer->currentIndex];
  // The caller wrote straight into the buffer's contents, so nothing is copied here; only the
  // record of the mapped range is cleared.
  slot.mappedOffset = slot.mappedSize = -1;
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer) {
  if (!buffer) return;
  // Leaves the device's register before the object is freed, so the register never holds a
  // dangling pointer.
  UnregisterBuffer(buffer);
  DeleteWithLabel(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

// --- The constant-buffer ring --------------------------------------------------------------------

void MetalConstantBufferRing::BeginFrame(MTLDevice* device) {
  // Advances before activating, so the first frame after a reset uses buffer 1, not 0.
  ringIndex = (ringIndex + 1) % 4;
  Activate(device);
  std::fill(std::begin(regionOffsets), std::end(regionOffsets), 0u);
  blockSize = 0;
}

void MetalConstantBufferRing::Activate(MTLDevice* device) {
  const int32_t frame = GfxDeviceMetal::GetFrameNumber();
  MTLBuffer*& buffer = buffers[ringIndex];
  // A buffer is reused only once the frame that last used it has completed. A second call within
  // an uncompleted frame therefore always yields a new, empty buffer, which is what Align and
  // CloseBlock count on when the current one is full.
  if (!buffer || frameStamps[ringIndex] > GfxDeviceMetal::GetLastCompletedFrame()) {
    // A command buffer that still reads the old one holds its own reference.
    MTLRelease(buffer);
    buffer = device->newBufferWithLength(kBufferBytes, 0);
    char label[32];
    std::snprintf(label, sizeof label, "ConstBuffer_%i", int(frame));
    buffer->setLabel(label);
  }
  frameStamps[ringIndex] = frame;
  mapped = static_cast<uint8_t*>(buffer->contents());
  blockStart = 0;
}

void MetalConstantBufferRing::BeginBlock() {
  // Steps past the previous block. Block sizes are multiples of 256, so block starts stay aligned
  // as well.
  blockStart += blockSize;
  blockSize = 0;
  std::fill(std::begin(regionOffsets), std::end(regionOffsets), 0u);
}

void MetalConstantBufferRing::Reserve(int32_t stage, uint32_t size) {
  // The stage's region starts at the block's current end, which is then rounded up to 256 bytes.
  // Reserving 100 and then 300 bytes gives offsets 0 and 256 and a block size of 768.
  regionOffsets[stage] = blockSize;
  blockSize = (blockSize + size + 255) & ~255u;
}

void MetalConstantBufferRing::Align(MTLDevice* device) {
  blockSize = (blockSize + 255) & ~255u;
  // Moving to another buffer copies nothing, so this has to run after the Reserve calls and before
  // any constants are written through StageMemory.
  if (blockStart + blockSize > kBufferBytes) Activate(device);
}

void MetalConstantBufferRing::CloseBlock(MTLDevice* device) {
  const uint32_t n = blockSize;
  if (n == 0) return;
  // The next draw starts from a copy of these constants at a fresh offset.
  const uint8_t* from = mapped + blockStart;
  // blockSize and regionOffsets stay as they are, so StageMemory finds each stage at the same
  // place within the copy. With n = 768 and a start of 523520, the new start is 524288, the copy
  // no longer fits, and the path below takes a fresh buffer.
  blockStart += n;
  if (blockStart + n <= kBufferBytes) {
    std::memmove(mapped + blockStart, from, n);
    return;
  }
  // A full buffer: the copy goes to the start of a fresh one, the old kept alive meanwhile.
  MTLBuffer* source = MTLRetain(buffers[ringIndex]);
  Activate(device);
  std::memcpy(mapped + blockStart, from, n);
  MTLRelease(source);
}

void MetalConstantBufferRing::Reset() {
  for (MTLBuffer*& buffer : buffers) {
    MTLRelease(buffer);
    buffer = nullptr;
  }
  std::fill(std::begin(frameStamps), std::end(frameStamps), 0);
  std::fill(std::begin(regionOffsets), std::end(regionOffsets), 0u);
  ringIndex = 0;
  blockStart = blockSize = 0;
  // With mapped null, the device's ConstantMemory answers null until the next Activate.
  mapped = nullptr;
}
