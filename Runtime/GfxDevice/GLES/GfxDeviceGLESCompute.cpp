// Compute programs, compute buffers, random-write targets, the resources and reflection of
// compute kernels, their uniforms, and the memory barriers of the OpenGL ES device.
//
// Sections: Barriers; Programs; Buffers; Compute constant buffers; Random-write targets; Resources
// of a dispatch; What a kernel declares; Compute uniforms.

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

// --- Barriers ------------------------------------------------------------------------------------

void BarrierStateGLES::Ensure(ApiGLES& api, int kind, uint64_t resourceSequence) {
  // Equality counts as covered: with a write stamped 5, a last barrier of this kind at 5 returns
  // here, while one at 4 goes on to issue. Unlike Note, this issues at once, for callers about to
  // copy, upload or map.
  if (lastBarrier[kind] >= resourceSequence) return;
  const GLbitfield bit = GLESTables::kMemoryBarrier[kind];
  if (api.gl.glMemoryBarrier) api.gl.glMemoryBarrier(bit);
  // The barrier covers every write stamped so far (stamps are the counter plus 1), so it takes
  // the advanced counter as its own sequence.
  lastBarrier[kind] = ++sequence;
  // The bit has just been issued, so a pending request for it would make IssuePending repeat the
  // same barrier.
  pending &= ~bit;
}

// Records that a barrier is owed without issuing it, so that several resources bound for one draw
// or dispatch share one glMemoryBarrier call in IssuePending. The comparison is the exact opposite
// of the early return in Ensure.
void BarrierStateGLES::Note(int kind, uint64_t resourceSequence) {
  if (lastBarrier[kind] < resourceSequence) pending |= GLESTables::kMemoryBarrier[kind];
}

void BarrierStateGLES::IssuePending(ApiGLES& api) {
  if (pending == 0) return;
  // Bits outside the wanted mask are held back. They stay in pending and go out with a later call
  // whose mask includes them.
  const GLbitfield issue = pending & wanted;
  ++sequence;
  if (issue != 0) {
    if (api.gl.glMemoryBarrier) api.gl.glMemoryBarrier(issue);
    // One call carried all the bits, so each kind whose bit was in it takes the same sequence
    // number. Kinds left out keep their older number, and later notes for them still raise their
    // bit.
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
      if (issue & GLESTables::kMemoryBarrier[kind]) lastBarrier[kind] = sequence;
    pending &= ~issue;
  }
  wanted = kBarrierMaskDraw;
}

// --- Programs ------------------------------------------------------------------------------------

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, uint32_t byteSize) {
  if (!m_Api.Caps().hasComputeShaders || !code || byteSize == 0) return nullptr;
  // The code arrives with a length. The copy bounds it to byteSize and gives c_str() the
  // terminator that CompileShader's plain pointer needs.
  const std::string source(reinterpret_cast<const char*>(code), byteSize);
  GLuint shader = m_Api.CompileShader(kGLStageCompute, source.c_str());
  if (!m_Api.CheckShaderCompiled(shader)) return nullptr;
  GLuint program = m_Api.CreateComputeProgram(shader);
  // A linked program keeps its own executable, so the shader object is no longer needed, whether
  // or not the link worked.
  m_Api.DeleteShader(shader);
  // Starting at 0 sends a program that could not be created down the same failure path as one that
  // did not link.
  GLint linked = 0;
  if (program != 0) m_Api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != 1) {
    ErrorString("ERROR: Unable to link compute shader!");
    m_Api.DeleteProgram(program);
    return nullptr;
  }
  // The record is the handle given to callers. It has to be freed with the same memory label, as
  // DestroyComputeProgram does.
  auto* record = NewWithLabel<ComputeProgramObject>(kMemGfxDevice);
  record->program = program;
  return record;
}

// Takes the handle by reference and clears it, so a second call with the same variable returns at
// the first test.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program) {
  if (!program) return;
  m_Api.DeleteProgram(program->program);
  DeleteWithLabel(program, kMemGfxDevice);
  program = nullptr;
}

// Expects SetComputeResources to have run first: the barriers noted there, and those noted by
// BindRandomWriteTargets below, are issued here just ahead of the dispatch.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) {
  if (!program || !m_Api.gl.glDispatchCompute) return;
  UseDeviceProgram(m_State, program->program, false, 0);
  BindRandomWriteTargets();
  // Has to be set before IssuePending, which masks the pending bits with it. That call puts the
  // draw mask back after handling pending bits, so the dispatch mask is set again for each
  // dispatch.
  m_Barriers.wanted = kBarrierMaskDispatch;
  m_Barriers.IssuePending(m_Api);
  m_Api.gl.glDispatchCompute(x, y, z);
}

// --- Buffers -------------------------------------------------------------------------------------

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, uint32_t count, uint32_t stride, uint32_t flags) {
  if (!m_Api.Caps().hasComputeShaders || id == 0) return;
  // An id may be created again. Without this, assigning the new record below would overwrite the
  // old one and its pool buffers would not be returned.
  DestroyComputeBuffer(id);
  ComputeBufferGLES record;
  record.count = count;
  record.stride = stride;
  record.flags = flags;
  record.data = GetDataBufferPoolGLES().AcquireBuffer(count * stride, kDataBufferCompute, true);
  // The counter is a single 32-bit value in its own 4-byte buffer. It rests there while the buffer
  // holds no slot in the shared counter buffer.
  if (flags & kComputeBufferCounterFlags)
    record.counter = GetDataBufferPoolGLES().AcquireBuffer(4, kDataBufferCompute, true);
  m_ComputeBuffers[id] = record;
}

// Takes the id by value, which matters to ReleaseComputeBuffers: it passes the key of the very
// entry erased here.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id) {
  auto found = m_ComputeBuffers.find(id);
  if (found == m_ComputeBuffers.end()) return;
  if (found->second.data) GetDataBufferPoolGLES().ReleaseBuffer(found->second.data);
  if (found->second.counter) GetDataBufferPoolGLES().ReleaseBuffer(found->second.counter);
  // Gives the shared slot back. An id left behind in it would make BindComputeBuffer try to evict
  // an owner that no longer exists.
  if (found->second.counterSlot >= 0) m_CounterSlots[found->second.counterSlot] = 0;
  // Random-write slots hold ids, not records, so they are cleared too. The highest index stays as
  // it is, since BindRandomWriteTargets skips empty slots.
  for (ComputeBufferID& bound : m_RandomWrite.buffers)
    if (bound == id) bound = 0;
  m_ComputeBuffers.erase(found);
}

// --- Compute constant buffers --------------------------------------------------------------------

namespace {
// A constant buffer handle is the id itself stored in pointer form. It points at nothing and must
// not be dereferenced; id 12 becomes the pointer value 12, and id 0 would read as the null handle.
ConstantBufferHandle ConstantBufferHandleOf(ComputeBufferID id) {
  return reinterpret_cast<ConstantBufferHandle>(uintptr_t(id));
}
ComputeBufferID ConstantBufferIdOf(ConstantBufferHandle handle) {
  return ComputeBufferID(reinterpret_cast<uintptr_t>(handle));
}
}  // namespace

void GfxDeviceGLES::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes,
                                                 ConstantBufferHandle* outHandles) {
  if (!outHandles) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Each output is written even when no buffer is made, so a zero size or a context without
    // compute shaders yields a null handle that the bind and destroy methods skip.
    outHandles[i] = nullptr;
    if (!m_Api.Caps().hasComputeShaders || !sizes || sizes[i] == 0) continue;
    // Constant buffers draw their ids from the compute buffer allocator but are kept in a map of
    // their own, so BindComputeBuffer does not find them.
    const ComputeBufferID id = AllocateComputeBufferId();
    m_ComputeConstantBuffers[id] = GetDataBufferPoolGLES().AcquireBuffer(sizes[i], kDataBufferConstant, true);
    outHandles[i] = ConstantBufferHandleOf(id);
  }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) {
  if (!handles) return;
  for (uint32_t i = 0; i < count; ++i) {
    auto found = m_ComputeConstantBuffers.find(ConstantBufferIdOf(handles[i]));
    if (handles[i] && found != m_ComputeConstantBuffers.end()) {
      GetDataBufferPoolGLES().ReleaseBuffer(found->second);
      m_ComputeConstantBuffers.erase(found);
    }
    // Done for unknown handles as well, so the caller's whole array is null afterwards and can be
    // passed in again.
    handles[i] = nullptr;
  }
}

// Uploads the dirty ranges of the caller's data block, then binds each buffer at its point.
// Entries with a null or unknown handle or a negative bind point are skipped. An entry that is not
// dirty, or whose range does not fit, is still bound with the contents it has.
void GfxDeviceGLES::BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                               uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                               const uint32_t* offsets, const int32_t* bindPoints) {
  if (!handles || !bindPoints) return;
  DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
  for (uint32_t i = 0; i < count; ++i) {
    auto found = m_ComputeConstantBuffers.find(ConstantBufferIdOf(handles[i]));
    if (!handles[i] || bindPoints[i] < 0 || found == m_ComputeConstantBuffers.end()) continue;
    // A reference to the map's pointer, so that swapping in a fresh buffer below also updates the
    // map.
    DataBufferGLES*& buffer = found->second;
    // Only bytes that lie inside the caller's data and the buffer are uploaded.
    const bool dirty = i < 32 && (dirtyMask & (1u << i)) != 0;
    // Comparing the size with dataSize minus the offset cannot wrap, because the offset was
    // checked first. With 64 bytes of data and offset 16, a size of 48 passes and 49 does not. The
    // dirty mask has 32 bits, so entries from index 32 on are bound without an upload.
    if (dirty && data && sizes && offsets && offsets[i] <= dataSize && sizes[i] <= dataSize - offsets[i]) {
      const uint32_t size = std::min(sizes[i], buffer->GetSize());
      if (pool.IsInFlight(*buffer)) {  // the GPU may still read it: take a fresh one
        // Read before the release, because the old pointer must not be used once the pool has the
        // buffer back.
        const uint32_t bufferSize = buffer->GetSize();
        pool.ReleaseBuffer(buffer);
        buffer = pool.AcquireBuffer(bufferSize, kDataBufferConstant, false);
      }
      buffer->Upload(0, size, data + offsets[i]);
    }
    m_Api.BindUniformBufferBase(bindPoints[i], buffer->GetGLName());
    buffer->MarkUsedByRendering();
  }
}

// Returns all compute storage to the pool. The loop restarts from begin() each time because
// DestroyComputeBuffer erases the entry, which invalidates an iterator to it.
void GfxDeviceGLES::ReleaseComputeBuffers() {
  while (!m_ComputeBuffers.empty()) DestroyComputeBuffer(m_ComputeBuffers.begin()->first);
  for (auto& [id, buffer] : m_ComputeConstantBuffers) GetDataBufferPoolGLES().ReleaseBuffer(buffer);
  m_ComputeConstantBuffers.clear();
  if (m_SharedCounters) GetDataBufferPoolGLES().ReleaseBuffer(m_SharedCounters);
  m_SharedCounters = nullptr;
  std::memset(m_CounterSlots, 0, sizeof(m_CounterSlots));
}

// Evicts a buffer from its shared slot so that BindComputeBuffer can give the slot to another. An
// owner that is unknown or holds no slot is left alone.
void GfxDeviceGLES::FreeCounterSlot(ComputeBufferID owner) {
  auto found = m_ComputeBuffers.find(owner);
  if (found == m_ComputeBuffers.end() || found->second.counterSlot < 0) return;
  ComputeBufferGLES& record = found->second;
  // The counter goes back into the buffer's own storage before the slot is given away.
  m_Barriers.Ensure(m_Api, kBarrierAtomicCounter, record.counterSequence);
  // Slots are 4 bytes each, so slot 3 is copied from byte 12 of the shared buffer to byte 0 of the
  // buffer's own counter. The count thus survives until the buffer is bound with a counter again.
  if (record.counter) record.counter->CopyFrom(*m_SharedCounters, uint32_t(record.counterSlot) * 4, 0, 4);
  m_CounterSlots[record.counterSlot] = 0;
  // A negative slot means that the current count is in the buffer's own storage.
  // CopyComputeBufferCount and the next bind choose their copy source by this.
  record.counterSlot = -1;
}

// Binds the storage, then moves the counter into the slot that the shader's declared offset
// selects. Once the counter part completes, m_CounterSlots[slot] holds the id and the record holds
// the slot; both sides must change together. An unknown id binds nothing.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int storageBinding, int counterBinding, int counterOffset,
                                      bool resetCounter, bool read, bool written) {
  auto found = m_ComputeBuffers.find(id);
  if (found == m_ComputeBuffers.end()) return;
  ComputeBufferGLES& record = found->second;
  if (storageBinding >= 0) m_Api.BindShaderStorageBufferBase(storageBinding, record.data->GetGLName());
  if (read) record.data->MarkUsedByRendering();
  // Has to come before the new stamp below: the barrier is owed for the earlier write, and
  // stamping first would make the buffer wait for the write it is only now being bound for.
  m_Barriers.Note(kBarrierShaderStorage, record.writeSequence);
  if (record.flags & 0x100) m_Barriers.Note(kBarrierCommand, record.writeSequence);
  if (written) {
    record.writeSequence = m_Barriers.NextWrite();
    record.data->MarkWritten();
  }
  // Storage alone is enough for a buffer without a counter or a shader that declares none. The
  // shared counter buffer is created when the first counter gets past this test.
  if (counterBinding < 0 || counterOffset < 0 || !record.counter) return;
  if (!m_SharedCounters)
    m_SharedCounters = GetDataBufferPoolGLES().AcquireBuffer(kSharedCounterSlots * 4, kDataBufferComputeCounter, true);
  // The declared byte offset fixes the slot: offset 12 gives slot 3. Two buffers whose shaders use
  // the same offset therefore compete for one slot, and the earlier owner is evicted below.
  const int slot = counterOffset / 4;
  if (slot >= kSharedCounterSlots) return;
  if (m_CounterSlots[slot] != 0 && m_CounterSlots[slot] != id) FreeCounterSlot(m_CounterSlots[slot]);
  if (record.counterSlot != slot) {
    // The value is about to be copied, so the barrier is issued right away. When the counter
    // already sits in the right slot, a note is enough, because nothing is read until the draw or
    // dispatch.
    m_Barriers.Ensure(m_Api, kBarrierAtomicCounter, record.counterSequence);
    if (record.counterSlot >= 0) {
      // The buffer already holds another slot, and its latest count is there, not in its own
      // counter. The two slots differ, so the 4-byte source and destination ranges do not overlap.
      m_SharedCounters->CopyFrom(*m_SharedCounters, uint32_t(record.counterSlot) * 4, uint32_t(slot) * 4, 4);
      m_CounterSlots[record.counterSlot] = 0;
    } else {
      m_SharedCounters->CopyFrom(*record.counter, 0, uint32_t(slot) * 4, 4);
    }
  } else {
    m_Barriers.Note(kBarrierAtomicCounter, record.counterSequence);
  }
  // Comes after the copies above, which would otherwise put the old count back over the zero. Both
  // places are cleared so that they agree.
  if (resetCounter) {
    const uint32_t zero = 0;
    record.counter->Upload(0, 4, &zero);
    m_SharedCounters->Upload(uint32_t(slot) * 4, 4, &zero);
  }
  // Stamped for input buffers too, since a shader may change the counter even when the storage is
  // bound just for reading.
  record.counterSequence = m_Barriers.NextWrite();
  m_CounterSlots[slot] = id;
  record.counterSlot = slot;
  record.counterBinding = counterBinding;
  record.counterOffset = counterOffset;
  // The whole shared buffer is bound: each counter finds its slot at its declared offset.
  if (counterBinding < kGLESMaxAtomicCounterBindings)
    m_Api.BindAtomicCounterBufferBase(counterBinding, m_SharedCounters->GetGLName());
}

// Copies the source's 4-byte count into the destination at a byte offset. Nothing happens while
// the source's counterBinding is negative or the shared buffer does not exist; BindComputeBuffer
// sets both when it binds a counter.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                           uint32_t destinationOffset) {
  auto from = m_ComputeBuffers.find(source);
  auto to = m_ComputeBuffers.find(destination);
  if (from == m_ComputeBuffers.end() || to == m_ComputeBuffers.end() || from->second.counterBinding < 0 ||
      !m_SharedCounters)
    return;
  ComputeBufferGLES& counted = from->second;
  m_Barriers.Ensure(m_Api, kBarrierBufferUpdate, counted.writeSequence);
  m_Barriers.Ensure(m_Api, kBarrierAtomicCounter, counted.counterSequence);
  m_Barriers.Ensure(m_Api, kBarrierBufferUpdate, to->second.writeSequence);
  // The live count is in the shared slot while the buffer owns one, and in its own counter after
  // FreeCounterSlot has moved it back.
  if (counted.counterSlot >= 0) {
    to->second.data->CopyFrom(*m_SharedCounters, uint32_t(counted.counterSlot) * 4, destinationOffset, 4);
  } else {
    to->second.data->CopyFrom(*counted.counter, 0, destinationOffset, 4);
  }
  // Takes the current counter rather than NextWrite, which the shader writes use. A kind whose
  // last barrier already carries this number needs no new one, while kinds that lag behind it are
  // still noted at the next bind.
  to->second.writeSequence = m_Barriers.sequence;
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t byteSize) {
  auto found = m_ComputeBuffers.find(id);
  if (found == m_ComputeBuffers.end() || !data) return;
  ComputeBufferGLES& record = found->second;
  DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
  // Storage that the GPU may still use, or that is too small, is replaced instead of overwritten.
  // The GL name can change here, so a binding made earlier does not follow the new data;
  // BindComputeBuffer must run again.
  if (pool.IsInFlight(*record.data) || record.data->GetSize() < byteSize) {
    pool.ReleaseBuffer(record.data);
    record.data = pool.AcquireBuffer(byteSize, kDataBufferCompute, false);
  } else {
    // Needed just when the storage is reused: earlier shader writes must land before the upload,
    // or they could overwrite it.
    m_Barriers.Ensure(m_Api, kBarrierBufferUpdate, record.writeSequence);
  }
  record.data->Upload(0, byteSize, data);
  record.writeSequence = m_Barriers.sequence;
  m_Barriers.Note(kBarrierBufferUpdate, record.writeSequence);
}

// Reads the buffer back on the CPU. If the id is unknown or the mapping fails, the destination is
// left untouched and the caller is not told.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t byteSize) {
  auto found = m_ComputeBuffers.find(id);
  if (found == m_ComputeBuffers.end() || !destination) return;
  ComputeBufferGLES& record = found->second;
  m_Barriers.Ensure(m_Api, kBarrierBufferUpdate, record.writeSequence);
  // A request larger than the buffer is cut down: 100 bytes asked of a 64-byte buffer copy 64, and
  // the last 36 bytes of the destination keep their contents.
  byteSize = std::min<uint32_t>(byteSize, record.data->GetSize());
  const void* mapped = record.data->Map(0, byteSize, GL_MAP_READ_BIT);
  if (!mapped) return;
  std::memcpy(destination, mapped, byteSize);
  record.data->Unmap();
}

// --- Random-write targets ------------------------------------------------------------------------

void GfxDeviceGLES::BindUnorderedTexture(int32_t index, TextureID texture) {
  if (index < 0 || index >= kMaxRandomWriteTargets) {
    WarningString("Random write target index out of bounds");
    return;
  }
  m_RandomWrite.textures[index] = texture;
  m_RandomWrite.buffers[index] = 0;
  m_RandomWrite.highest = std::max(m_RandomWrite.highest, int(index));
}

void GfxDeviceGLES::BindUnorderedBuffer(int32_t index, ComputeBufferID buffer) {
  if (index < 0 || index >= kMaxRandomWriteTargets) {
    WarningString("Random write target index out of bounds");
    return;
  }
  m_RandomWrite.buffers[index] = buffer;
  // Must be cleared, because BindRandomWriteTargets looks at the texture first and a leftover one
  // would hide the buffer.
  m_RandomWrite.textures[index] = TextureID();
  m_RandomWrite.highest = std::max(m_RandomWrite.highest, int(index));
}

void GfxDeviceGLES::UnbindUnorderedTargets() {
  for (int i = 0; i <= m_RandomWrite.highest; ++i) {
    m_RandomWrite.textures[i] = TextureID();
    m_RandomWrite.buffers[i] = 0;
  }
  // The value -1 means no targets. HasUnorderedTargets tests for it, and the loops that run up to
  // the highest index then do nothing.
  m_RandomWrite.highest = -1;
}

void GfxDeviceGLES::BindRandomWriteTexture(TextureID texture, int unit) {
  TextureGLES* record = FindTextureGLES(texture);
  const int format = record ? record->renderFormat : -1;
  const int entry = format >= 0 ? GetRenderTextureFormatEntry(m_Api.Translation(), format, false) : -1;
  // The order of the tests matters: a missing texture or negative format gives entry -1 and stops
  // here, and the upper bound is checked before the format indexes the capability table.
  if (!record || entry <= 0 || format >= kRenderTextureFormatCount || !m_Api.Caps().renderTextureRandomWrite[format]) {
    WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
    return;
  }
  // Notes the earlier write before stamping the new one. SetComputeResources later compares this
  // stamp when the texture is sampled.
  m_Barriers.Note(kBarrierShaderImageAccess, record->barrierSequence);
  record->barrierSequence = m_Barriers.NextWrite();
  // Binds mip level 0 with all its layers, for writing only, so a shader cannot load from the
  // image through this binding.
  m_Api.gl.glBindImageTexture(GLuint(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                              m_Api.GetFormat(entry).internalFormat);
}

void GfxDeviceGLES::BindRandomWriteTargets() {
  if (!m_Api.Caps().hasComputeShaders) return;
  // The target index doubles as the image unit for textures and the storage binding for buffers.
  // Slots emptied by DestroyComputeBuffer fall through both tests.
  for (int index = 0; index <= m_RandomWrite.highest; ++index) {
    if (m_RandomWrite.textures[index].m_ID != 0) {
      BindRandomWriteTexture(m_RandomWrite.textures[index], index);
    } else if (m_RandomWrite.buffers[index] != 0) {
      // The bound program's parameters give the buffer's counter binding and offset.
      int counterBinding = -1, counterOffset = -1;
      if (m_BoundProgram && m_BoundProgram->GetParameters()) {
        const dynamic_array<GpuBufferParameter>& buffers = m_BoundProgram->GetParameters()->GetBufferParams();
        // The target index is also the position in the program's buffer parameters. A target
        // beyond that list is not bound at all; without a bound program or parameters, the storage
        // is bound but no counter.
        if (size_t(index) >= buffers.size()) continue;
        counterBinding = buffers[size_t(index)].value0;
        counterOffset = buffers[size_t(index)].value1;
      }
      // The reset flag is set, so a counter bound this way starts from zero on every call.
      // SetComputeResources passes false, and counts there carry on from one dispatch to the next.
      BindComputeBuffer(m_RandomWrite.buffers[index], index, counterBinding, counterOffset, true, false, true);
    }
  }
}

void GfxDeviceGLES::DrawWithoutBuffersIndirect(int32_t topology, ComputeBufferID buffer, uint32_t byteOffset) {
  auto found = m_ComputeBuffers.find(buffer);
  if (found == m_ComputeBuffers.end() || !m_Api.gl.glDrawArraysIndirect) return;
  ComputeBufferGLES& record = found->second;
  // The arguments may have been written by a dispatch: commands wait for it.
  m_Barriers.Note(kBarrierCommand, record.writeSequence);
  // The mask and the note above must precede ApplyPendingState, since they describe what this draw
  // has to wait for.
  m_Barriers.wanted = kBarrierMaskIndirectDraw;
  ApplyPendingState();
  m_Api.BindDrawIndirectBuffer(record.data->GetGLName());
  m_Api.DrawArraysIndirect(topology, byteOffset);
  record.data->MarkUsedByRendering();
}

// --- Resources of a dispatch ---------------------------------------------------------------------

void GfxDeviceGLES::SetComputeResources(const ComputeResources& resources) {
  const uint32_t textureCount = std::min<uint32_t>(resources.textureCount, kMaxComputeResourceEntries);
  for (uint32_t i = 0; i < textureCount; ++i) {
    const ComputeTextureResource& t = resources.textures[i];
    if (t.texture.m_ID == 0 || t.unit < 0 || t.unit >= kGLESMaxTextureUnits) continue;
    const TextureGLES* record = FindTextureGLES(t.texture);
    // The texture may have been written as an image earlier, so sampling it has to wait for those
    // writes.
    if (record) m_Barriers.Note(kBarrierTextureFetch, record->barrierSequence);
    const int sampler = t.sampler >= 0 && t.sampler < kSamplerKindCount ? t.sampler : kSamplerKindNone;
    // An id without a texture binds name 0 as a 2D texture, so the unit does not keep what a
    // previous kernel had there.
    BindTextureUnit(m_State, record ? record->name : 0, record ? record->dimension : kTexDim2D, t.unit, sampler);
  }
  const uint32_t inputCount = std::min<uint32_t>(resources.inputCount, kMaxComputeResourceEntries);
  for (uint32_t i = 0; i < inputCount; ++i) {
    const ComputeInputBuffer& b = resources.inputs[i];
    BindComputeBuffer(b.buffer, b.binding, b.counter.binding, b.counter.offset, false, true, false);
  }
  const uint32_t outputCount = std::min<uint32_t>(resources.outputCount, kMaxComputeResourceEntries);
  for (uint32_t i = 0; i < outputCount; ++i) {
    const ComputeOutputTarget& o = resources.outputs[i];
    // One binding number covers both kinds of output. Those marked as images carry a texture id
    // and an image unit, the others a compute buffer id and a storage binding.
    if (IsComputeImageBinding(o.binding)) {
      if (o.id != 0) BindRandomWriteTexture(TextureID(o.id), ComputeImageUnit(o.binding));
    } else {
      BindComputeBuffer(ComputeBufferID(o.id), o.binding, o.counter.binding, o.counter.offset, false, false, true);
    }
  }
}

// --- What a kernel declares ----------------------------------------------------------------------

namespace {

// Returns the first match or null. The pointer goes into the array, so it must not be kept once
// entries are added or removed.
template <class Entry>
Entry* FindByName(dynamic_array<Entry>& entries, int32_t nameId) {
  for (Entry& e : entries)
    if (e.nameId == nameId) return &e;
  return nullptr;
}

ComputeConstantBufferLayout& LayoutOf(ComputeConstantBufferLayouts& layouts, const GpuConstantBuffer& buffer) {
  // A block already known by name is returned as it stands, so kernels that share a block share
  // one layout. The reference holds until the next layout is added.
  if (ComputeConstantBufferLayout* found = FindByName(layouts.layouts, buffer.nameId)) return *found;
  ComputeConstantBufferLayout& added = layouts.layouts.emplace_back();
  added.nameId = buffer.nameId;
  added.byteSize = buffer.byteSize;
  return added;
}

// Textures keep their entries (and the parallel sampler entries) where the rebuilt program
// still samples them, at the unit it samples them at now; the others are removed.
void RetargetKernelTextures(ComputeKernelResources& kernel, const dynamic_array<GpuTextureParameter>& textures) {
  // Walks backwards because it erases while looping: if entry 3 of 5 goes, entry 4 moves into its
  // place, and that one has already been handled.
  for (size_t i = kernel.textures.size(); i-- > 0;) {
    ComputeKernelTexture& entry = kernel.textures[i];
    const GpuTextureParameter* match = nullptr;
    for (const GpuTextureParameter& t : textures)
      if (t.nameId == entry.nameId) match = &t;
    if (match) {
      entry.unit = match->index;
      // The low 16 bits hold the unit and the high 16 bits are kept: 0x00030002 retargeted to unit
      // 5 becomes 0x00030005.
      entry.bindPoint = (entry.bindPoint & 0xFFFF0000u) | (uint32_t(match->index) & 0xFFFFu);
      continue;
    }
    kernel.textures.erase(kernel.textures.begin() + std::ptrdiff_t(i));
    // The sampler at the same index goes as well, or every later sampler would belong to the wrong
    // texture. The size test allows for a shorter sampler list.
    if (i < kernel.samplers.size()) kernel.samplers.erase(kernel.samplers.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace

// Without update it fills the kernel's lists from the program's reflection. With update it keeps
// the caller's entries and matches them by name, refreshing bindings; storage buffers and images
// without an entry are not added. Any of the three outputs may be null.
void GfxDeviceGLES::QueryComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                                 ComputeConstantBufferLayouts* layouts, ComputeUniforms* uniforms,
                                                 bool update) {
  if (!program) return;
  if (kernel) {
    if (!update) {
      kernel->textures.clear();
      kernel->samplers.clear();
      kernel->buffers.clear();
      kernel->randomWrites.clear();
    }
    // Cleared in both modes, because the loop over the blocks below fills this list again in full.
    kernel->constantBuffers.clear();
  }
  UseDeviceProgram(m_State, program->program, false, 0);
  GpuProgramParameters reflected;
  GlslKernelReflection declared;
  ReflectGlslProgram(m_Api, program->program, reflected, &declared);

  if (uniforms)
    for (const GlslKernelReflection::Uniform& u : declared.uniforms)
      if (u.block < 0) uniforms->uniforms.push_back(u.uniform);

  const dynamic_array<GpuConstantBuffer>& blocks = reflected.GetConstantBuffers();
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (layouts) {
      ComputeConstantBufferLayout& layout = LayoutOf(*layouts, blocks[b]);
      // Filled once per layout. A second kernel that declares the same block finds the members
      // present, and adding them again would duplicate each one.
      if (layout.members.empty())
        for (const GlslKernelReflection::Uniform& u : declared.uniforms)
          if (u.block == int32_t(b)) layout.members.push_back(u.uniform);
    }
    // The reflection binds every block at its own index.
    if (kernel) kernel->constantBuffers.push_back({blocks[b].nameId, int32_t(b)});
  }
  if (!kernel) return;

  for (const ComputeKernelBuffer& s : declared.storage) {
    if (!update) {
      kernel->buffers.push_back(s);
      continue;
    }
    // A first query puts storage buffers in the buffers list, but on update the caller's entry may
    // be in either list, so both are searched.
    ComputeKernelBuffer* entry = FindByName(kernel->buffers, s.nameId);
    if (!entry) entry = FindByName(kernel->randomWrites, s.nameId);
    if (!entry) continue;
    entry->binding = s.binding;
    entry->counter = s.counter;
  }

  if (update) {
    RetargetKernelTextures(*kernel, reflected.GetTextureParams());
  } else {
    for (const GpuTextureParameter& t : reflected.GetTextureParams()) {
      kernel->textures.push_back({t.nameId, t.index, uint32_t(t.index) & 0xFFFFu});
      // One sampler entry for each texture keeps the two arrays parallel, which
      // RetargetKernelTextures relies on when it erases by index.
      kernel->samplers.push_back(kComputeNoSampler);
    }
  }

  for (const ComputeKernelBuffer& image : declared.images) {
    // The marker bit is combined with the image unit so that SetComputeResources can tell an image
    // from a storage buffer by the binding alone.
    const int32_t binding = kComputeImageBinding | image.binding;
    if (!update) {
      kernel->randomWrites.push_back({image.nameId, binding, {}});
    } else if (ComputeKernelBuffer* entry = FindByName(kernel->randomWrites, image.nameId)) {
      entry->binding = binding;
    }
  }
}

// --- Compute uniforms ----------------------------------------------------------------------------

namespace {

enum class UniformSetterKind { kFloat, kInt, kUnsigned, kNone };

// Booleans go through the integer setters. A kind not listed maps to kNone, for which
// SetProgramUniform returns false.
UniformSetterKind SetterKindOf(int32_t kind) {
  switch (kind) {
    case kShaderParamFloat:
    case kShaderParamHalf: return UniformSetterKind::kFloat;
    case kShaderParamInt:
    case kShaderParamBool: return UniformSetterKind::kInt;
    case kShaderParamUInt: return UniformSetterKind::kUnsigned;
    default: return UniformSetterKind::kNone;
  }
}

// Calls the vector setter of `columns` components (1 to 4).
template <class Component, class Setter>
bool SetUniformVector(const Setter (&setters)[4], int columns, GLuint program, GLint at, GLsizei count,
                      const void* data) {
  // The table starts at one component, so 3 columns pick entry 2. The caller has already limited
  // columns to 1 to 4. The entry is null when the context lacks the function.
  const Setter setter = setters[columns - 1];
  if (!setter) return false;
  // The count is in vectors, not components: an array of 3 two-component vectors reads 6 values,
  // packed without padding.
  setter(program, at, count, static_cast<const Component*>(data));
  return true;
}

// Calls the program-uniform entry point for the shape; false when none fits it.
bool SetProgramUniform(const ApiGLES& api, GLuint program, const ComputeUniform& u, const void* data) {
  const GLESEntryPoints& gl = api.gl;
  const int rows = u.rows, columns = u.columns;
  if (columns < 1 || columns > 4 || rows < 1 || rows > 4) return false;
  switch (SetterKindOf(u.kind)) {
    case UniformSetterKind::kFloat: {
      if (rows == 1) {
        const decltype(gl.glProgramUniform1fv) vectors[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv,
                                                             gl.glProgramUniform3fv, gl.glProgramUniform4fv};
        return SetUniformVector<GLfloat>(vectors, columns, program, u.location, u.arraySize, data);
      }
      // GL has no matrix uniforms with a single column, and the table below starts at two.
      if (columns < 2) return false;
      // [columns][rows]: GL names matrices by columns, then rows.
      using MatrixSetter = decltype(gl.glProgramUniformMatrix2fv);
      const MatrixSetter matrices[3][3] = {
          {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
          {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
          {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
      // Both indices are shifted by 2: 4 columns and 3 rows read matrices[2][1], the 4x3 setter.
      const MatrixSetter setter = matrices[columns - 2][rows - 2];
      if (!setter) return false;
      // No transpose is asked for, so the data must hold each matrix column by column.
      setter(program, u.location, u.arraySize, GL_FALSE, static_cast<const GLfloat*>(data));
      return true;
    }
    case UniformSetterKind::kInt: {
      const decltype(gl.glProgramUniform1iv) vectors[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv,
                                                           gl.glProgramUniform3iv, gl.glProgramUniform4iv};
      return SetUniformVector<GLint>(vectors, columns, program, u.location, u.arraySize, data);
    }
    case UniformSetterKind::kUnsigned: {
      const decltype(gl.glProgramUniform1uiv) vectors[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv,
                                                            gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
      return SetUniformVector<GLuint>(vectors, columns, program, u.location, u.arraySize, data);
    }
    case UniformSetterKind::kNone: break;
  }
  return false;
}

}  // namespace

void GfxDeviceGLES::UpdateComputeConstantBuffers(ComputeProgramHandle program, const ComputeUniform& uniform,
                                                 uint32_t byteSize, const void* data) {
  if (!program || !data || uniform.arraySize < 1) return;
  // Whole 4-byte components are counted, so 18 bytes count as 4 elements and the odd 2 bytes are
  // dropped.
  const int64_t elements = byteSize / 4;
  // Widened to 64 bits before multiplying, so a large array size cannot overflow. A 4 by 4 matrix
  // array of 2 expects 32 elements, or 128 bytes.
  const int64_t expected = int64_t(uniform.columns) * uniform.arraySize * uniform.rows;
  if (elements > expected) {
    WarningString(
        FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                     "The excess data is being discarded.",
                     int(elements), int(expected)));
  } else if (elements < expected) {
    ErrorString(
        FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. "
                     "Could not set uniform.",
                     int(elements), int(expected)));
    // Going on would make GL read past the end of the caller's data, since the setters take their
    // length from arraySize. Excess data needs no such stop, as the surplus is simply not read.
    return;
  }
  // The program-uniform calls name their program, so it need not be the one in use and the current
  // program is left alone.
  SetProgramUniform(m_Api, program->program, uniform, data);
}
