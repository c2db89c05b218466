// Sections: helpers; the worker and its thread; reading the stream; display lists; running a
// command; frame and answered commands; render state and shaders; draws, buffers and geometry jobs;
// surfaces and textures; immediate geometry and compute; plug-ins, displays and labels.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"
#include "Runtime/Textures/ImageView.h"

// --- helpers -------------------------------------------------------------------------------------

namespace {

// Holds the id of the command that ran last, for error messages and for GetLastCommand. It is
// written at the end of RunCommand with relaxed order, so a reader on another thread gets a recent
// id but no ordering with the command's effects.
std::atomic<uint32_t> s_LastCommand{0};

// The main ring of the worker running on this thread. Before the render thread sleeps for
// more commands it gives back every byte it has consumed: commands without a release mark
// (matrices, waits, creations) would otherwise keep their bytes until a later release, and a
// writer that fills the ring with them waits for space that never comes while the worker
// waits for commands.
thread_local CommandRingBuffer* t_ReleasingReader = nullptr;
// The ring calls this back around a wait. Work is done on a non-zero flag alone, and a thread that
// has not set t_ReleasingReader finds null there and leaves the ring untouched.
void ReleaseReadBytesBeforeSleeping(int waiting, double) {
  if (waiting && t_ReleasingReader) t_ReleasingReader->CommitRead();
}
// Upper bound of m_UploadedChunks. When 1024 entries are held, the oldest 512 are dropped before
// the next one is added.
constexpr size_t kMaxUploadedChunks = 1024;

// Records carry addresses as 64-bit numbers whatever the pointer size. The step through uintptr_t
// narrows the number to the platform's pointer width before the cast.
template <class T>
T* AsPointer(uint64_t value) {
  return reinterpret_cast<T*>(uintptr_t(value));
}

// Turns a client state record into the real device's state at the time the command runs. The
// creation command must therefore stand earlier in the stream than any use of the record, because
// that command fills realState. A null proxy gives a null state.
template <class Record, class Real>
const Real* RealStateOf(const void* proxy) {
  return proxy ? static_cast<const Record*>(proxy)->realState : nullptr;
}

}  // namespace

// --- the worker and its thread -------------------------------------------------------------------

uint32_t GfxDeviceWorker::GetLastCommand() { return s_LastCommand.load(std::memory_order_relaxed); }

// The main ring is borrowed: the worker starts out reading from it and the destructor does not
// delete it. What the worker owns is one nested reader per display list level, made here up front
// so that playing a list needs no new reader.
GfxDeviceWorker::GfxDeviceWorker(int32_t nestingCapacity, CommandRingBuffer* mainReader)
    : m_Scratch(kMemDynamicArray),
      m_CurrentReader(mainReader),
      m_MainReader(mainReader),
      m_NestingCapacity(nestingCapacity),
      m_UploadedChunks(kMemGfxThread),
      m_RealJobHandles(kMemGfxThread) {
  // These are raw arrays of pointers, so the destructor deletes the readers one by one and then
  // frees both arrays under the same memory label.
  m_NestedReaders = static_cast<CommandRingBuffer**>(
      VELTO_MALLOC_ALIGNED(kMemGfxThread, sizeof(CommandRingBuffer*) * size_t(nestingCapacity), 16));
  m_DisplayListStack = static_cast<ThreadedDisplayList**>(
      VELTO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedDisplayList*) * size_t(nestingCapacity), 16));
  for (int32_t i = 0; i < nestingCapacity; ++i) {
    m_NestedReaders[i] = NewWithLabel<CommandRingBuffer>(kMemGfxThread);
    // A null slot means that no list is being played at this level. The destructor relies on this
    // to tell which references are still to be given back.
    m_DisplayListStack[i] = nullptr;
  }
}

// Tears down in the order of use: first the thread, which still touches the device and the
// readers, then the device, then the readers. The command loop ends once m_Quit is set, which the
// shutdown command does, so that command has to be in the ring or the join does not return.
GfxDeviceWorker::~GfxDeviceWorker() {
  if (m_Thread) {
    m_Thread->WaitForExit(true);
    DeleteWithLabel(m_Thread, kMemGfxThread);
    m_Thread = nullptr;
  }
  if (m_RealDevice) {
    // The render thread let go of the context before it ended; the device is destroyed here.
    ClaimRenderThreadDeviceOwnership();
    // The shutdown command clears m_ContextHeld when it releases the context on the render thread.
    // In that case the context has to be bound to this thread before the device can destroy its
    // objects.
    if (!m_ContextHeld.load()) m_RealDevice->TakeContextOnThisThread();
    // A device that is still registered as the render thread's device is destroyed through the
    // registration, any other directly. Exactly one of the two paths runs, so the device is not
    // deleted twice.
    if (GetRenderThreadGfxDevice() == m_RealDevice) {
      DestroyRenderThreadGfxDevice();
    } else {
      DeleteWithLabel(m_RealDevice, kMemGfxDevice);
    }
    m_RealDevice = nullptr;
  }
  for (int32_t i = 0; i < m_NestingCapacity; ++i) {
    // A list is still here if the loop stopped before the list's end command ran. PopDisplayList
    // empties the slots it releases, so no reference is given back twice.
    if (m_DisplayListStack[i]) m_DisplayListStack[i]->Release(kMemGfxDevice);
    DeleteWithLabel(m_NestedReaders[i], kMemGfxThread);
  }
  FreeMemory(m_NestedReaders, kMemGfxThread);
  FreeMemory(m_DisplayListStack, kMemGfxThread);
}

// Both ids are printed as signed numbers, so a damaged id such as 0xFFFFFFFF shows up as -1 in the
// log.
void GfxDeviceWorker::ReportUnknownCommand(uint32_t lastCommand, uint32_t command, CommandRingBuffer&) {
  ErrorString(FormatString("Gfx command not handled: %d (Last command: %d)", int(command), int(lastCommand)).c_str());
}

// Creates the device on the calling thread and registers it before any thread starts. When
// creation fails the result is null and neither the registration nor the thread is touched.
// Without startThread the context stays with the caller, who then has to run the commands.
GfxDevice* GfxDeviceWorker::CreateRealDeviceAndThread(RendererType renderer, bool startThread, bool platformFlag) {
  m_RealDevice = renderer == kRendererNull ? CreateGfxDeviceNull() : CreatePlatformDevice(renderer, platformFlag);
  if (!m_RealDevice) return nullptr;
  SetRenderThreadGfxDevice(m_RealDevice);
  if (startThread) {
    m_Thread = NewWithLabel<Thread>(kMemGfxThread);
    m_Thread->SetName(kThreadName);
    // The context must be released before Run, because the new thread binds it as one of its first
    // steps and may get there before Run has returned here.
    m_RealDevice->ReleaseContextFromThisThread();
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this, 0, GetRenderThreadProcessor());
    m_Thread->SetPriority(GetRenderThreadPriority());
  }
  return m_RealDevice;
}

// Start of the render thread. The ring's callback is installed before the first read, and the
// context is bound before the device is told of the new thread or given a command.
void* GfxDeviceWorker::ThreadEntry(void* data) {
  auto* worker = static_cast<GfxDeviceWorker*>(data);
  // Set before the callback is installed, since the callback looks the ring up through this
  // thread-local pointer.
  t_ReleasingReader = worker->m_MainReader;
  worker->m_MainReader->SetReaderWaitCallback(&ReleaseReadBytesBeforeSleeping);
  worker->m_RealDevice->TakeContextOnThisThread();
  ClaimRenderThreadDeviceOwnership();
  // The cast to GfxThreadableDevice is valid only for a device that answers yes here, so the
  // attach call is skipped for others.
  if (worker->m_RealDevice->IsThreadable())
    static_cast<GfxThreadableDevice*>(worker->m_RealDevice)->OnRenderThreadAttach(true);
  worker->RunCommandLoop();
  // From here on a late call of the wait callback finds null and does nothing.
  t_ReleasingReader = nullptr;
  return nullptr;
}

// Looks up m_CurrentReader anew for each command, because a display list call or its end switches
// the reader. m_Quit is tested between commands, so the shutdown command itself still runs to its
// end.
void GfxDeviceWorker::RunCommandLoop() {
  while (!m_Quit) RunCommand(*m_CurrentReader);
}

// Blocks until the count of executed fences has reached the given number. The signed difference
// keeps this right when the counter wraps: for fence 2 and a count of 0xFFFFFFFE the difference is
// 4 and the caller waits, while for fence 3 and a count of 5 it is -2 and the caller goes on. A
// leftover signal just causes one more test.
void GfxDeviceWorker::WaitForCpuFence(uint32_t fence) {
  while (int32_t(fence - m_ExecutedFences.load(std::memory_order_acquire)) > 0) m_FenceSemaphore.WaitForSignal();
}

// Gives the counters as they were at the last kGfxCmdSynchronizeStats, not the live ones. The lock
// keeps the copy from mixing two snapshots.
void GfxDeviceWorker::GetStatsSnapshot(GfxDeviceStats& destination) {
  MutexLock lock(m_StatsLock);
  destination.GetWritableCounters() = m_StatsSnapshot.GetCounters();
}

// --- reading the stream --------------------------------------------------------------------------

const void* GfxDeviceWorker::ReadDataBlock(CommandRingBuffer& reader, uint32_t size, bool byReference) {
  // Gets a payload in one of three ways: as an address, in chunks through m_Scratch, or in place
  // from the stream. In the by-reference case the stream holds just the pointer, size is not used,
  // and the memory must stay alive until the device call is over.
  if (byReference) {
    const void* address = ReadGfxPointer<const void>(reader);
    reader.CommitRead();
    // The address has already been copied out, so the ring's bytes can be given back before it is
    // used.
    return address;
  }
  // A block above half the main ring's capacity is sent in chunks, so writer and worker can pass
  // it through piece by piece. With a capacity of 1024 bytes, 512 are still read in place and 513
  // go through m_Scratch. Inside a display list all bytes are already in memory, so the limit does
  // not apply there.
  if (size > reader.GetHalfCapacity() && m_Depth == 0) return ReadChunked(reader, size);
  // Gives back the command's own record first, so the writer has that room for the payload. Any
  // reference into the record is dead after this, which is why the callers copy their records by
  // value before they ask for the data.
  reader.CommitRead();
  return ReadGfxBytes(reader, size);
}

// Collects a chunked payload into one contiguous block. Alignment and chunk size must be the ones
// the writer used, or the two sides lose step. The result points into m_Scratch and holds until
// the next chunked read or FreeScratch.
const void* GfxDeviceWorker::ReadChunked(CommandRingBuffer& reader, uint32_t size) {
  m_Scratch.resize_uninitialized(size);
  reader.ReadLargeData(m_Scratch.data(), size, kGfxChunkAlignment, kGfxChunkSize);
  return m_Scratch.data();
}

// Reads the function, the count and then the instructions, in the order they were written, and
// appends them to jobs. Each instruction is copied so that its client buffers and handle can be
// replaced with the real device's. A count of zero or less adds nothing.
void GfxDeviceWorker::ReadGeometryJobs(CommandRingBuffer& reader, GeometryJobFunc& function,
                                       dynamic_array<GeometryJobInstruction>& jobs) {
  function = reinterpret_cast<GeometryJobFunc>(ReadGfxPointer<void>(reader));
  const int32_t count = ReadGfxI32(reader);
  for (int32_t i = 0; i < count; ++i) {
    GeometryJobInstruction job = ReadGfxRecord<GeometryJobRecordBytes>(reader, true).instruction;
    job.vertexBuffer = RealBuffer(job.vertexBuffer);
    job.indexBuffer = RealBuffer(job.indexBuffer);
    job.handle = RealJobHandle(job.handle);
    jobs.push_back(job);
  }
}

uint32_t GfxDeviceWorker::RealJobHandle(uint32_t clientHandle) {
  // The caller's handle is the client's; the real device runs the job under its own.
  const uint32_t index = clientHandle & 0x00FFFFFF;
  // The low 24 bits of the client's handle are the slot: 0x02000005 and 0x00000005 both use slot
  // 5. The table grows on demand, here to 6 entries, and new slots start at 0.
  if (m_RealJobHandles.size() <= index) m_RealJobHandles.resize_initialized(index + 1, 0u);
  uint32_t& real = m_RealJobHandles[index];
  // A real handle that the device still knows is kept, so several instructions under one client
  // handle join the same real job. Otherwise a fresh one replaces it in the slot.
  if (!m_RealDevice->IsGeometryJobHandleValid(real)) real = m_RealDevice->AllocateGeometryJobHandle();
  return real;
}

// Ends the real job behind a client handle, and bufferWrite tells which of the two kinds it is. A
// handle without a slot, or with an empty one, is ignored, so ending a job that was not scheduled
// or has already ended has no effect.
void GfxDeviceWorker::EndRealJob(uint32_t clientIndex, bool bufferWrite) {
  const uint32_t index = clientIndex & 0x00FFFFFF;
  if (index >= m_RealJobHandles.size() || !m_RealJobHandles[index]) return;
  if (bufferWrite)
    m_RealDevice->FinishBufferWriteJob(m_RealJobHandles[index]);
  else
    m_RealDevice->EndGeometryJob(m_RealJobHandles[index]);
  // Zero marks the slot as having no job, which makes a second end of the same handle return
  // early.
  m_RealJobHandles[index] = 0;
}

void GfxDeviceWorker::RememberUploadedChunk(const DynamicVBOChunkHandle& recorded, const DynamicVBOChunkHandle& real) {
  // A frame that never advances keeps only the most recent chunks.
  if (m_UploadedChunks.size() >= kMaxUploadedChunks)
    m_UploadedChunks.erase(m_UploadedChunks.begin(), m_UploadedChunks.begin() + kMaxUploadedChunks / 2);
  // Entries are appended in upload order, which both the erase of the oldest half and the search
  // from the back depend on. The pair of chunk number and frame tag is the key under which draws
  // look for the real chunk.
  m_UploadedChunks.push_back({recorded.chunkNumber, recorded.frameTag, real});
}

// Searches from the newest entry to the oldest, so when a chunk number and frame tag were recorded
// twice the later upload wins. The result points into the array and must be used before another
// chunk is remembered or the array is cleared.
const DynamicVBOChunkHandle* GfxDeviceWorker::FindUploadedChunk(const DynamicVBOChunkHandle& recorded) const {
  // The index is tested before it is lowered, so an empty array is left at once and the unsigned
  // counter does not run below zero inside the loop.
  for (size_t i = m_UploadedChunks.size(); i-- > 0;) {
    const UploadedChunk& entry = m_UploadedChunks[i];
    if (entry.chunkNumber == recorded.chunkNumber && entry.frameTag == recorded.frameTag) return &entry.real;
  }
  return nullptr;
}

// Returns the memory itself instead of keeping the capacity. The texture uploads call this after
// the device is done with the data; buffer and compute commands keep the block for the next read.
void GfxDeviceWorker::FreeScratch() { m_Scratch.clear_dealloc(); }

// --- display lists -------------------------------------------------------------------------------

void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list) {
  // The caller must have checked that m_Depth is below m_NestingCapacity, and hands over one
  // reference to the list, which PopDisplayList gives back. List and reader share the same index.
  m_DisplayListStack[m_Depth] = list;
  m_CurrentReader = m_NestedReaders[m_Depth];
  // From the next command on, reading goes on in the list's bytes, while the reader below keeps
  // its position for the return.
  m_CurrentReader->InitWithBuffer(list->GetBytes(), list->GetByteCount());
  ++m_Depth;
}

// Leaves the innermost list and goes on with the reader that called it. From depth 2 the reader of
// level 0 takes over, from depth 1 the main ring does. An end command met outside any list is
// ignored.
void GfxDeviceWorker::PopDisplayList() {
  if (m_Depth == 0) return;
  --m_Depth;
  ThreadedDisplayList* list = m_DisplayListStack[m_Depth];
  // The slot is emptied before the release, so the destructor cannot release the same reference
  // again.
  m_DisplayListStack[m_Depth] = nullptr;
  // This may free the list and its bytes. The reader object belongs to the worker, so the
  // reference that RunCommand still holds to it stays valid.
  if (list) list->Release(kMemGfxDevice);
  m_CurrentReader = m_Depth >= 1 ? m_NestedReaders[m_Depth - 1] : m_MainReader;
}

// Plays a list to its end before it returns, unlike the call command, which just pushes the list
// for the loop to go on with. A null list, or one nested beyond the capacity, is skipped.
void GfxDeviceWorker::PlayDisplayList(ThreadedDisplayList* list) {
  if (!list) return;
  if (m_Depth >= m_NestingCapacity) {
    ErrorString("Display list nested too deeply; the call is skipped");
    return;
  }
  // PopDisplayList releases one reference at the end of the list. Taking one here leaves the
  // caller's own reference as it was.
  list->AddRef();
  // The loop below stops when the depth is back at this value. Starting at 1, the list runs at
  // depth 2, a list it calls at 3, and the list's own end command brings the depth back to 1. Each
  // list must therefore finish with an end command.
  const int32_t start = m_Depth;
  PushDisplayList(list);
  while (m_Depth > start) RunCommand(*m_CurrentReader);
}

// --- running a command ---------------------------------------------------------------------------

void GfxDeviceWorker::RunCommand(CommandRingBuffer& reader) {
  // Reads one command id, runs the command and, if the table marks it so, gives the consumed bytes
  // back. Each handler has to read exactly the payload the writer put in, since the next id is
  // expected right behind it.
  const uint32_t id = reader.ReadValue<uint32_t>();
  const GfxCommandInfo* info = FindGfxCommand(id);
  if (!info) {
    // The report comes before the store, so that the message names the command that ran before the
    // unknown one.
    ReportUnknownCommand(s_LastCommand.load(std::memory_order_relaxed), id, reader);
    s_LastCommand.store(id, std::memory_order_relaxed);
    return;
  }
  GfxDevice& device = *m_RealDevice;
  // The commands handled right here change the worker's own state, namely the reader stack and the
  // table of uploaded chunks. The rest are passed on to the groups.
  switch (id) {
    case kGfxCmdCallDisplayList: {
      ThreadedDisplayList* list = ReadGfxPointer<ThreadedDisplayList>(*m_CurrentReader);
      // Must come before the push, because the patch values stand in the calling stream and the
      // push switches m_CurrentReader. It is also done for a call that is refused below, which
      // keeps the calling stream in step.
      list->ApplyPatchValues(*m_CurrentReader);
      // Inside a list the call's reference belongs to the enclosing list; this replay takes its own.
      if (m_Depth > 0) list->AddRef();
      if (m_Depth >= m_NestingCapacity) {
        // Nested beyond the readers the worker holds: refused, never overrun.
        ErrorString("Display list nested too deeply; the call is skipped");
        // Gives back the one reference this call holds, either the one that came with the command
        // or the one taken just above, since no pop will follow to do it.
        list->Release(kMemGfxDevice);
      } else {
        PushDisplayList(list);
      }
      break;
    }
    case kGfxCmdEndDisplayList: PopDisplayList(); break;
    case kGfxCmdAdvanceDynamicVBOFrame:
      // The remembered chunks belong to the frame that ends here. Once they are cleared, a draw
      // that names one of them finds nothing and is skipped.
      m_UploadedChunks.clear();
      // The frame number is cut to 16 bits, so 65537 arrives at the device as 1.
      device.AdvanceDynamicVBOFrame(uint16_t(ReadGfxI32(*m_CurrentReader)));
      m_CurrentReader->CommitRead();
      break;
    default:
      // Ids of the table that this build's client never writes are reported like unknown ones.
      if (!RunGroupCommand(id, reader)) ReportUnknownCommand(s_LastCommand.load(std::memory_order_relaxed), id, reader);
      break;
  }
  // Uses the reader the command was read from. After a display list call m_CurrentReader is
  // already a different one, and the bytes to give back are those of the caller.
  if (info->marks & kGfxMarkRelease) reader.CommitRead();
  s_LastCommand.store(id, std::memory_order_relaxed);
}

// Each group answers false for the ids of the others; the busiest groups are asked first.
bool GfxDeviceWorker::RunGroupCommand(uint32_t id, CommandRingBuffer& reader) {
  using GroupRunner = bool (GfxDeviceWorker::*)(uint32_t, CommandRingBuffer&);
  // A group must refuse a foreign id before it reads anything from the stream. If it took even one
  // value first, the group that does handle the id would read its payload from the wrong place.
  static constexpr GroupRunner kGroups[] = {
      &GfxDeviceWorker::RunRenderStateCommand,
      &GfxDeviceWorker::RunShaderCommand,
      &GfxDeviceWorker::RunDrawCommand,
      &GfxDeviceWorker::RunBufferCommand,
      &GfxDeviceWorker::RunSurfaceCommand,
      &GfxDeviceWorker::RunTextureCommand,
      &GfxDeviceWorker::RunFrameCommand,
      &GfxDeviceWorker::RunAnsweredCommand,
      &GfxDeviceWorker::RunGeometryJobCommand,
      &GfxDeviceWorker::RunImmediateCommand,
      &GfxDeviceWorker::RunComputeBufferCommand,
      &GfxDeviceWorker::RunComputeDispatchCommand,
      &GfxDeviceWorker::RunPluginAndDisplayCommand,
      &GfxDeviceWorker::RunDebugLabelCommand,
  };
  for (GroupRunner run : kGroups)
    if ((this->*run)(id, reader)) return true;
  return false;
}

// --- frame and answered commands -----------------------------------------------------------------

// Frame, presentation, fences, context hand-over and the statistics.
bool GfxDeviceWorker::RunFrameCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdBeginFrame: device.BeginFrame(); break;
    case kGfxCmdEndFrame: device.EndFrame(); break;
    // The record is 8 bytes: bit 0 of byte 0 asks for a signal, byte 1 says whether a 36-byte
    // parameter block follows, and bytes 4 to 7 hold the frame number. The fields are copied out
    // before the block is read.
    case kGfxCmdPresentFrame: {
      const uint8_t* record = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 8, false));
      const bool signal = record[0] & 1;
      const bool hasParams = record[1] != 0;
      int32_t number;
      std::memcpy(&number, record + 4, 4);
      if (hasParams)
        device.PresentFrame(ReadGfxBytes(reader, 36));
      else
        device.PresentBackBuffer();
      if (signal) m_PresentSemaphore.Signal();
      std::atomic_thread_fence(std::memory_order_seq_cst);
      // Stored with release order once the frame has been handed to the device, so a thread that
      // reads the number with acquire order also sees what was done before it.
      m_LastPresentedFrame.store(uint32_t(number), std::memory_order_release);
      reader.CommitRead();
      break;
    }
    case kGfxCmdWaitForGpuIdle:
      device.WaitForGpuIdle();
      // m_CompletionSemaphore is shared by the commands that another thread waits on. Each of them
      // must signal it exactly once, as a surplus signal would end a later wait too early.
      m_CompletionSemaphore.Signal();
      break;
    case kGfxCmdInsertCpuFence:
      // The bytes go back before the signal, so a writer woken by the fence already finds the
      // space free.
      reader.CommitRead();
      // Counted before the signal: WaitForCpuFence tests the counter again when it wakes, and with
      // the order reversed it could go back to sleep with no signal left.
      m_ExecutedFences.fetch_add(1, std::memory_order_acq_rel);
      m_FenceSemaphore.Signal();
      break;
    case kGfxCmdSetActiveContext:
      device.SetActiveContext(ReadGfxPointer<void>(reader));
      m_CompletionSemaphore.Signal();
      break;
    case kGfxCmdShutdown:
      // Takes effect once this command is finished, since the loop tests the flag between
      // commands.
      m_Quit = true;
      // Let go of the context before the thread ends, so the main thread can destroy the device.
      if (m_Thread && m_ContextHeld.load()) {
        device.ReleaseContextFromThisThread();
        // Cleared before the signal below, because the destructor reads this flag to decide
        // whether it must bind the context itself.
        m_ContextHeld.store(false);
      }
      m_CompletionSemaphore.Signal();
      break;
    case kGfxCmdGiveContextToRenderThread:
      // The context is bound and ownership claimed before the signal, so the waiting thread goes
      // on when the render thread is ready to use the device.
      device.TakeContextOnThisThread();
      ClaimRenderThreadDeviceOwnership();
      m_CompletionSemaphore.Signal();
      m_ContextHeld.store(true);
      break;
    case kGfxCmdTakeContextFromRenderThread:
      // Released before the signal, so that the thread that waits for the context can bind it as
      // soon as it wakes.
      device.ReleaseContextFromThisThread();
      m_CompletionSemaphore.Signal();
      m_ContextHeld.store(false);
      break;
    case kGfxCmdClearFrameStats: device.ClearFrameStats(); break;
    case kGfxCmdBeginFrameStats: device.BeginFrameStats(); break;
    case kGfxCmdEndFrameStats: device.EndFrameStats(); break;
    case kGfxCmdSaveStats: device.SaveStats(); break;
    case kGfxCmdRestoreStats: device.RestoreStats(); break;
    case kGfxCmdSynchronizeStats: {
      // The same lock as in GetStatsSnapshot. It is held for the copy alone, so a reader holds up
      // the render thread for a short time at most.
      MutexLock lock(m_StatsLock);
      m_StatsSnapshot.GetWritableCounters() = device.GetFrameStats().GetCounters();
      break;
    }
    case kGfxCmdAddBatchStats:
    case kGfxCmdAddDrawCallStats: {
      // The values are read into locals one statement at a time. C++ leaves the order in which
      // call arguments are evaluated open, so three reads inside one call could swap the values.
      // Other commands here read all but their last value into locals for the same reason.
      const int32_t primitives = ReadGfxI32(reader);
      const int32_t vertices = ReadGfxI32(reader);
      const int32_t subDraws = ReadGfxI32(reader);
      if (id == kGfxCmdAddBatchStats)
        device.AddBatchStats(primitives, vertices, subDraws);
      else
        device.AddDrawCallStats(primitives, vertices, subDraws);
      break;
    }
    case kGfxCmdIncrementSetPassCalls: device.IncrementSetPassCalls(); break;
    default: return false;
  }
  return true;
}

// Commands the main thread waits on for their answer (beside the compute reads): program
// creation, pixel reads, the sparse texture's creation, an upload's completion.
bool GfxDeviceWorker::RunAnsweredCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    // The record carries addresses in the waiting thread's memory, for the source text as well as
    // for the reply. They can be used without a copy of the reply because that thread does not go
    // on until the signal.
    case kGfxCmdCreateGpuProgram: {
      const auto& record = ReadGfxRecord<CreateProgramRecord>(reader, true);
      auto* reply = AsPointer<GfxProgramReply>(record.reply);
      dynamic_array<char> source(kMemDynamicArray);
      const int32_t size = record.sourceSize > 0 ? record.sourceSize : 0;
      // One extra byte leaves room for a terminator that the sent text need not have. For a source
      // of 5 bytes the buffer has 6, index 5 becomes zero, and the length passed on is still 5. A
      // negative size counts as empty.
      source.resize_uninitialized(size_t(size) + 1);
      if (size) std::memcpy(source.data(), AsPointer<const char>(record.source), size_t(size));
      source[size_t(size)] = '\0';
      reply->program =
          device.CreateGpuProgram(record.type, source.data(), size_t(size), uint32_t(record.options), *reply->output);
      // Makes the written reply visible before the signal. After the signal the waiting thread may
      // leave the scope that holds the reply, so it must not be touched any more.
      std::atomic_thread_fence(std::memory_order_seq_cst);
      m_CompletionSemaphore.Signal();
      reader.CommitRead();
      break;
    }
    case kGfxCmdReadScreenPixels: {
      const auto& record = ReadGfxRecord<ReadPixelsRecord>(reader, true);
      const bool ok = device.ReadScreenPixels(record.x, record.y, record.width, record.height,
                                              AsPointer<uint8_t>(record.destination));
      *AsPointer<uint8_t>(record.reply) = ok ? 1 : 0;
      // The record is a reference into the ring, so this may happen only after its last use. Done
      // before the signal, it lets the woken thread find the space free.
      reader.CommitRead();
      m_CompletionSemaphore.Signal();
      break;
    }
    case kGfxCmdReadTargetIntoImage: {
      // Read in place without a copy. That works because no ring bytes are given back until the
      // device call and the write of the answer are over.
      const auto& record = ReadGfxRecord<ReadImageRecord>(reader, true);
      const bool ok = device.ReadTargetIntoImage(*AsPointer<ImageView>(record.image), record.x, record.y, record.width,
                                                 record.height, record.destX, record.destY);
      *AsPointer<uint8_t>(record.reply) = ok ? 1 : 0;
      m_CompletionSemaphore.Signal();
      break;
    }
    // The whole result structure is assigned into the waiting thread's memory before the signal.
    // The sizes and formats come straight from the record, which is given back after its last use.
    case kGfxCmdCreateSparseTexture: {
      const auto& record = ReadGfxRecord<SparseTextureRecord>(reader, true);
      *AsPointer<SparseTextureInfo>(record.reply) = device.CreateSparseTexture(
          TextureID(record.texture), record.width, record.height, record.format, record.mipCount, record.colorSpace);
      reader.CommitRead();
      m_CompletionSemaphore.Signal();
      break;
    }
    case kGfxCmdWaitForAsyncUpload: {
      const int32_t texture = ReadGfxI32(reader);
      const auto& record = ReadGfxRecord<uint64_t[2]>(reader, true);
      // Points to a counter in shared memory that can change while the device waits, hence the
      // volatile. The second entry of the record is a plain number carried in 64 bits, of which
      // the low 32 are used.
      const auto* request = AsPointer<const volatile int32_t>(record[0]);
      const int32_t pending = int32_t(record[1]);
      const int32_t bufferSize = ReadGfxI32(reader);
      device.WaitForAsyncUpload(TextureID(texture), request, pending, bufferSize);
      m_CompletionSemaphore.Signal();
      break;
    }
    default: return false;
  }
  return true;
}

// --- render state and shaders --------------------------------------------------------------------

// Fixed-function state: clears, winding and culling, the state objects, matrices, viewport
// and scissor, depth bias, wireframe.
bool GfxDeviceWorker::RunRenderStateCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdForgetCachedState: device.ForgetCachedState(); break;
    case kGfxCmdSetDeviceValue: device.SetDeviceValue(ReadGfxI32(reader)); break;
    case kGfxCmdClear: {
      const auto& record = ReadGfxRecord<ClearRecord>(reader, false);
      const ColorRGBAf color(record.color[0], record.color[1], record.color[2], record.color[3]);
      device.Clear(record.flags, color, record.depth, uint32_t(record.stencil));
      break;
    }
    case kGfxCmdSetInvertedWinding: device.SetInvertedWinding(ReadGfxI32(reader) != 0); break;
    case kGfxCmdSetForcedCullMode: device.SetForcedCullMode(ReadGfxI32(reader)); break;
    case kGfxCmdSetProjectionFlipY: device.SetProjectionFlipY(ReadGfxI32(reader) != 0); break;
    case kGfxCmdBlendBarrier: device.BlendBarrier(); break;
    // The client made this record and uses its address as the state's name. The worker fills in
    // realState here, and the set commands later in the stream look the real state up through the
    // same address. Depth, stencil and raster states work alike.
    case kGfxCmdCreateBlendState: {
      auto* record = ReadGfxPointer<ClientBlendState>(reader);
      record->realState = device.CreateBlendState(record->sourceState.sourceState);
      break;
    }
    case kGfxCmdCreateDepthState: {
      auto* record = ReadGfxPointer<ClientDepthState>(reader);
      record->realState = device.CreateDepthState(record->sourceState.sourceState);
      break;
    }
    case kGfxCmdCreateStencilState: {
      auto* record = ReadGfxPointer<ClientStencilState>(reader);
      record->realState = device.CreateStencilState(record->sourceState.sourceState);
      break;
    }
    case kGfxCmdCreateRasterState: {
      auto* record = ReadGfxPointer<ClientRasterState>(reader);
      record->realState = device.CreateRasterState(record->sourceState.sourceState);
      break;
    }
    case kGfxCmdSetBlendState:
      device.SetBlendState(RealStateOf<ClientBlendState, DeviceBlendState>(ReadGfxPointer<const void>(reader)));
      break;
    case kGfxCmdSetDepthState:
      device.SetDepthState(RealStateOf<ClientDepthState, DeviceDepthState>(ReadGfxPointer<const void>(reader)));
      break;
    // The record is 12 bytes, a 64-bit address and a 32-bit reference value. The fields are copied
    // one by one because a structure of the two would usually be padded to 16 bytes.
    case kGfxCmdSetStencilState: {
      const uint8_t* record = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 12, true));
      uint64_t proxy;
      int32_t reference;
      std::memcpy(&proxy, record, 8);
      std::memcpy(&reference, record + 8, 4);
      device.SetStencilState(RealStateOf<ClientStencilState, DeviceStencilState>(AsPointer<const void>(proxy)),
                             reference);
      break;
    }
    case kGfxCmdSetRasterState:
      device.SetRasterState(RealStateOf<ClientRasterState, DeviceRasterState>(ReadGfxPointer<const void>(reader)));
      break;
    case kGfxCmdSetSrgbConversionOnWrite: device.SetSrgbConversionOnWrite(ReadGfxI32(reader) != 0); break;
    case kGfxCmdSetWorldMatrix: device.SetWorldMatrix(ReadGfxRecord<Matrix4x4f>(reader, false)); break;
    case kGfxCmdSetViewMatrix: device.SetViewMatrix(ReadGfxRecord<Matrix4x4f>(reader, false)); break;
    case kGfxCmdSetProjectionMatrix: device.SetProjectionMatrix(ReadGfxRecord<Matrix4x4f>(reader, false)); break;
    case kGfxCmdSetLodFadeValue: device.SetLodFadeValue(ReadGfxRecord<float>(reader, false)); break;
    case kGfxCmdSetMirroredWinding:
      // The flag is the first byte of a four-byte record. The other three bytes are filler and are
      // not looked at.
      device.SetMirroredWinding(static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 4, false))[0] != 0);
      break;
    case kGfxCmdSetViewport: device.SetViewport(ReadGfxRecord<RectInt>(reader, false)); break;
    case kGfxCmdSetScissorRect: device.SetScissorRect(ReadGfxRecord<RectInt>(reader, false)); break;
    case kGfxCmdDisableScissor: device.DisableScissor(); break;
    case kGfxCmdSetGlobalDepthBias: {
      // The first of two floats in a row, taken into a local so that the second is certain to be
      // read after it.
      const float bias = ReadGfxRecord<float>(reader, false);
      device.SetGlobalDepthBias(bias, ReadGfxRecord<float>(reader, false));
      break;
    }
    case kGfxCmdSetWireframe: device.SetWireframe(ReadGfxI32(reader) != 0); break;
    default: return false;
  }
  return true;
}

// Programs and what they read: bound textures, property sheets, constant buffers.
bool GfxDeviceWorker::RunShaderCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    // The bindings follow the count directly and are used in place. With a count of zero or less
    // no bytes are read, and the device is called with 0 and a null pointer.
    case kGfxCmdBindTextures: {
      const int32_t stage = ReadGfxI32(reader);
      const int32_t count = ReadGfxI32(reader);
      const auto* bindings =
          count > 0
              ? static_cast<const GfxTextureBinding*>(ReadGfxBytes(reader, uint32_t(count) * sizeof(GfxTextureBinding)))
              : nullptr;
      device.BindTextures(stage, count > 0 ? count : 0, bindings);
      break;
    }
    case kGfxCmdSetTextureParams: device.SetTextureParams(ReadGfxRecord<GfxTextureParams>(reader, false)); break;
    // Two tables of 48 bytes, one pointer per stage: programs from offset 0, sub-programs from
    // offset 48. For stage 2 they are read at 16 and 64. Each table has room for six stages, so a
    // larger kShaderStageCount would need a larger record on both sides.
    case kGfxCmdSetShadersMainThread: {
      const uint8_t* record = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 96, true));
      GpuProgram* programs[kShaderStageCount];
      const ShaderSubProgram* subPrograms[kShaderStageCount];
      // Starts out as null, so a stage without a program has no parameter block.
      const uint8_t* blocks[kShaderStageCount] = {};
      for (int i = 0; i < kShaderStageCount; ++i) {
        uint64_t program, sub;
        std::memcpy(&program, record + 8 * i, 8);
        std::memcpy(&sub, record + 48 + 8 * i, 8);
        programs[i] = AsPointer<GpuProgram>(program);
        subPrograms[i] = AsPointer<const ShaderSubProgram>(sub);
      }
      // A size and a block follow for each stage that has a program, and nothing for the others.
      // The writer has to skip the same stages, or the sizes are read from the wrong place.
      for (int i = 0; i < kShaderStageCount; ++i) {
        if (!programs[i]) continue;
        const uint32_t size = reader.ReadValue<uint32_t>();
        blocks[i] = static_cast<const uint8_t*>(ReadGfxBytes(reader, size));
      }
      // Tested after the blocks have been read, so the stream stays in step for a device that does
      // not take them.
      if (device.IsThreadable()) static_cast<GfxThreadableDevice&>(device).SetShaders(programs, subPrograms, blocks);
      break;
    }
    case kGfxCmdSetShaderPropertiesCopied: {
      const uint64_t size = ReadGfxU64(reader);
      const void* block = ReadGfxBytes(reader, uint32_t(size));
      // The sheet is rebuilt from the flattened bytes in temporary memory and ends with this case,
      // so the device has to be done with it when the call returns.
      ShaderPropertySheet sheet(kMemTempAlloc);
      if (block && sheet.ReadFlattened(block, size))
        device.SetShaderPropertiesCopied(sheet);
      else if (size)
        ErrorString("Malformed shader property block in the command stream");
      break;
    }
    // The command carries a reference to the sheet along with its address. It is given back after
    // the device call, which keeps the sheet alive while the command waits in the stream. A null
    // sheet is skipped.
    case kGfxCmdSetShaderPropertiesShared:
      if (auto* sheet = ReadGfxPointer<ShaderPropertySheet>(reader)) {
        device.SetShaderPropertiesShared(*sheet);
        sheet->Release(kMemShader);
      }
      break;
    case kGfxCmdDestroySubProgram: device.DestroySubProgram(ReadGfxPointer<ShaderSubProgram>(reader)); break;
    case kGfxCmdRegisterConstantBuffer: {
      const int32_t name = ReadGfxI32(reader);
      device.RegisterConstantBuffer(name, ReadGfxI32(reader));
      break;
    }
    case kGfxCmdDestroyGpuProgram: device.DestroyGpuProgram(ReadGfxPointer<GpuProgram>(reader)); break;
    default: return false;
  }
  return true;
}

// --- draws, buffers and geometry jobs ------------------------------------------------------------

// Draws: merged, from buffers, from dynamic-VBO chunks, without buffers; the shared data the
// main thread let go of after its draws.
bool GfxDeviceWorker::RunDrawCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdBeginMergedDraw: {
      const MergedDrawRecord record = ReadGfxRecord<MergedDrawRecord>(reader, true);
      device.BeginMergedDraw(record.assignment, record.availableChannels, record.stride,
                             RealDeclaration(AsPointer<VertexDeclaration>(record.declaration)),
                             uint32_t(record.vertexCount), uint32_t(record.indexCount), record.topology);
      break;
    }
    case kGfxCmdAddMeshToMergedDraw: {
      // The indices stay in client memory and just their address is sent, so that memory must live
      // until this command has run.
      const auto& record = ReadGfxRecord<MergedMeshRecord>(reader, true);
      VertexDataView vertexData;
      // The view is stored in the record as raw bytes and is copied into a properly typed and
      // aligned object before use.
      std::memcpy(&vertexData, record.vertexData, sizeof(vertexData));
      device.AddMeshToMergedDraw(record.objectMatrix, vertexData, record.firstVertex, record.vertexCount,
                                 AsPointer<const uint16_t>(record.indices), record.indexCount, record.fillFlags);
      break;
    }
    case kGfxCmdEndMergedDraw: device.EndMergedDraw(ReadGfxI32(reader)); break;
    // Fills the real declaration into the client's proxy. Draws further on in the stream find it
    // there through RealDeclaration, so this command has to come first.
    case kGfxCmdGetVertexDeclaration: {
      auto* proxy = ReadGfxPointer<ThreadedVertexDeclaration>(reader);
      proxy->real = device.GetVertexDeclaration(ReadGfxRecord<VertexChannelLayout>(reader, false));
      break;
    }
    // Behind the record follow the streams and then the ranges. The record is copied, and the
    // buffers and the declaration in it are client proxies that are resolved just before the draw.
    case kGfxCmdDrawFromBuffers: {
      const DrawBuffersRecord record = ReadGfxRecord<DrawBuffersRecord>(reader, true);
      VertexStreamSource streams[kMaxVertexStreams];
      const int32_t count = record.streamCount < 0 ? 0 : record.streamCount;
      for (int32_t i = 0; i < count; ++i) {
        const StreamRecord& stream = ReadGfxRecord<StreamRecord>(reader, true);
        // All streams in the command are read, but those beyond kMaxVertexStreams are dropped.
        // Leaving the loop early would make the ranges start in the middle of the stream entries.
        if (i < kMaxVertexStreams) {
          streams[i].buffer = RealBuffer(AsPointer<GfxBuffer>(stream.buffer));
          streams[i].stride = stream.stride;
        }
      }
      const int32_t ranges = record.rangeCount < 0 ? 0 : record.rangeCount;
      const auto* rangeData =
          ranges
              ? static_cast<const DrawBuffersRange*>(ReadGfxBytes(reader, uint32_t(ranges) * sizeof(DrawBuffersRange)))
              : nullptr;
      device.DrawFromBuffers(RealBuffer(AsPointer<GfxBuffer>(record.indexBuffer)), streams,
                             count < kMaxVertexStreams ? count : kMaxVertexStreams, rangeData, ranges,
                             RealDeclaration(AsPointer<VertexDeclaration>(record.declaration)), record.assignment);
      break;
    }
    // The vertices follow the record, then the indices if there are any. Indices take two bytes
    // each: 100 vertices with a stride of 24 and 150 indices are 2400 and 300 bytes.
    case kGfxCmdDynamicVBOUploadChunk: {
      const DynamicVBOUploadRecord record = ReadGfxRecord<DynamicVBOUploadRecord>(reader, true);
      const uint32_t vertexBytes = record.vertexCount * record.stride;
      const uint32_t indexBytes = record.indexCount * 2u;
      if (!device.CanRenderFrame()) {
        // A null destination makes the reader pass over the bytes. They have to be consumed even
        // when nothing can be drawn, since the next command starts behind them. No chunk is
        // remembered, so later draws of it are skipped.
        reader.ReadLargeData(nullptr, vertexBytes, kGfxChunkAlignment, kGfxChunkSize);
        if (record.indexCount) reader.ReadLargeData(nullptr, indexBytes, kGfxChunkAlignment, kGfxChunkSize);
        break;
      }
      DynamicVBO& vbo = device.GetDynamicVBO();
      DynamicVBOChunkHandle chunk = record.chunk;
      const bool got =
          vbo.GetChunk(record.stride, record.vertexCount, record.indexCount, int32_t(record.renderMode), &chunk);
      // The payload goes from the ring straight into the chunk's memory, with no stop in
      // m_Scratch. If no chunk was to be had, the same call discards the bytes.
      reader.ReadLargeData(got ? chunk.vbPtr : nullptr, vertexBytes, kGfxChunkAlignment, kGfxChunkSize);
      if (record.indexCount)
        reader.ReadLargeData(got ? chunk.ibPtr : nullptr, indexBytes, kGfxChunkAlignment, kGfxChunkSize);
      // Ends the writing with the number of vertices and indices filled in, and must come before a
      // draw uses the chunk.
      if (got) vbo.ReleaseChunk(chunk, record.vertexCount, record.indexCount);
      // Later draws name the chunk by the record the main thread made. A frame that never
      // advances keeps only the most recent uploads.
      RememberUploadedChunk(record.chunk, chunk);
      break;
    }
    case kGfxCmdDynamicVBODrawChunk: {
      const DynamicVBODrawRecord record = ReadGfxRecord<DynamicVBODrawRecord>(reader, true);
      const uint32_t count = record.subDrawCount > 0 ? uint32_t(record.subDrawCount) : 0;
      // The sub-draws are read before the two tests below, so a draw that is skipped still leaves
      // the stream at the next command.
      const auto* subDraws =
          count ? static_cast<const DynamicVBOSubDraw*>(ReadGfxBytes(reader, count * sizeof(DynamicVBOSubDraw)))
                : nullptr;
      if (!device.CanRenderFrame()) break;
      // A chunk that was never uploaded (refused, or of an earlier frame) draws nothing.
      const DynamicVBOChunkHandle* chunk = FindUploadedChunk(record.chunk);
      if (!chunk) break;
      device.GetDynamicVBO().DrawChunk(*chunk, record.assignment, record.channelMask,
                                       RealDeclaration(AsPointer<VertexDeclaration>(record.declaration)), subDraws,
                                       count);
      break;
    }
    // Both commands have the same 12 bytes. The second number is a plain count in the direct draw
    // and the id of a compute buffer in the indirect one.
    case kGfxCmdDrawWithoutBuffers:
    case kGfxCmdDrawWithoutBuffersIndirect: {
      int32_t r[3];
      std::memcpy(r, ReadGfxRecordPointer(reader, 12, false), 12);
      if (id == kGfxCmdDrawWithoutBuffers)
        device.DrawWithoutBuffers(r[0], uint32_t(r[1]), uint32_t(r[2]));
      else
        device.DrawWithoutBuffersIndirect(r[0], ComputeBufferID(r[1]), uint32_t(r[2]));
      break;
    }
    // The release travels in the stream behind the draws that point into the data, so the memory
    // outlives them although the main thread has moved on. Each kind of data is released under its
    // own memory label, and null is skipped.
    case kGfxCmdReleaseSharedMeshData:
      if (auto* data = ReadGfxPointer<SharedMeshData>(reader)) data->Release(kMemVertexData);
      break;
    case kGfxCmdReleaseSharedTextureData:
      if (auto* data = ReadGfxPointer<SharedTextureData>(reader)) data->Release(kMemTexture);
      break;
    case kGfxCmdReleaseRenderPassData:
      if (auto* data = ReadGfxPointer<SharedRenderPassData>(reader)) data->Release(kMemTempJobAlloc);
      break;
    default: return false;
  }
  return true;
}

// Index, vertex and bone-pose buffers and GPU skinning.
bool GfxDeviceWorker::RunBufferCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdCreateIndexBuffer:
    case kGfxCmdCreateVertexBuffer: {
      // The client already holds the proxy and may have queued commands that name it. They resolve
      // it through RealBuffer when they run, by which time this creation has filled in the real
      // buffer.
      auto* proxy = ReadGfxPointer<ThreadedBuffer>(reader);
      proxy->real = id == kGfxCmdCreateIndexBuffer ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
      break;
    }
    case kGfxCmdDeleteBuffer: {
      auto* proxy = ReadGfxPointer<ThreadedBuffer>(reader);
      if (proxy->real) device.DeleteBuffer(proxy->real);
      // The proxy is deleted here and not by the client, because commands ahead of this one in the
      // stream may still refer to it. Its real buffer goes first and may be null if creation
      // failed.
      DeleteWithLabel(proxy, kMemGfxThread);
      break;
    }
    case kGfxCmdUpdateBuffer: {
      const UpdateBufferRecord record = ReadGfxRecord<UpdateBufferRecord>(reader, true);
      // Without data the device gets the size and a null pointer, and nothing is read from the
      // stream. With the by-pointer flag the stream holds an address in place of the bytes.
      const void* data = record.hasData ? ReadDataBlock(reader, uint32_t(record.byteSize),
                                                        (record.flags & kGfxBufferUpdateDataByPointer) != 0)
                                        : nullptr;
      device.UpdateBuffer(RealBuffer(AsPointer<GfxBuffer>(record.proxy)), record.usage, record.mode,
                          uint32_t(record.byteSize), data, uint32_t(record.flags));
      break;
    }
    case kGfxCmdCommitBufferWrite: {
      const CommitBufferRecord record = ReadGfxRecord<CommitBufferRecord>(reader, true);
      // Read before the range is checked, so that a refused write does not leave its bytes behind
      // in the stream.
      const void* data = ReadDataBlock(reader, uint32_t(record.size), false);
      GfxBuffer* real = RealBuffer(AsPointer<GfxBuffer>(record.proxy));
      // The end of the write must lie within the buffer: offset 96 and size 64 end at 160, which a
      // buffer of 128 bytes refuses. A sum that wraps comes out below the offset and is refused by
      // the second test.
      const uint64_t end = record.offset + record.size;
      if (!real || end < record.offset || end > real->GetBufferSize()) {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        break;
      }
      // A null target means that the write could not begin. Nothing is copied then, and there is
      // nothing to commit.
      if (void* target = device.BeginBufferWrite(real, uint32_t(record.offset), uint32_t(record.size))) {
        std::memcpy(target, data, record.size);
        device.CommitBufferWrite(real, uint32_t(record.size));
      }
      break;
    }
    case kGfxCmdCreateBonePoseBuffer:
      ReadGfxPointer<ThreadedBonePoseBuffer>(reader)->real = device.CreateBonePoseBuffer();
      break;
    case kGfxCmdDeleteBonePoseBuffer: {
      auto* proxy = ReadGfxPointer<ThreadedBonePoseBuffer>(reader);
      if (proxy->real) device.DeleteBonePoseBuffer(proxy->real);
      DeleteWithLabel(proxy, kMemGfxThread);
      break;
    }
    case kGfxCmdUpdateBonePoseBuffer: {
      auto* proxy = ReadGfxPointer<ThreadedBonePoseBuffer>(reader);
      const int32_t count = ReadGfxI32(reader);
      const uint32_t bytes = count > 0 ? uint32_t(count) * uint32_t(sizeof(Matrix4x4f)) : 0;
      // Called for an empty pose or a missing real buffer too, so the payload is consumed before
      // the decision whether to use it.
      const void* bones = ReadDataBlock(reader, bytes, false);
      if (proxy->real && count > 0)
        device.UpdateBonePoseBuffer(proxy->real, static_cast<const Matrix4x4f*>(bones), count);
      break;
    }
    case kGfxCmdSkinVerticesOnGpu: {
      // A copy, because the client's proxies in it are replaced by real objects. Writing into the
      // stream would change the bytes of a display list, and its next replay would try to
      // translate the real pointers again.
      GpuSkinningArgs args = ReadGfxRecord<GpuSkinningArgs>(reader, true);
      args.source.buffer = RealBuffer(args.source.buffer);
      args.boneInfluences = RealBuffer(args.boneInfluences);
      args.pose = RealPoseBuffer(args.pose);
      args.destination = RealBuffer(args.destination);
      device.SkinVerticesOnGpu(args);
      break;
    }
    default: return false;
  }
  return true;
}

// Geometry jobs and buffer-write jobs, their handles made real.
bool GfxDeviceWorker::RunGeometryJobCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    // The instructions are gathered in temporary memory that ends with this case, with buffers and
    // handles already translated by ReadGeometryJobs.
    case kGfxCmdScheduleGeometryJobs: {
      GeometryJobFunc function;
      dynamic_array<GeometryJobInstruction> jobs(kMemTempAlloc);
      ReadGeometryJobs(reader, function, jobs);
      device.ScheduleGeometryJobs(function, jobs.data(), uint32_t(jobs.size()));
      break;
    }
    case kGfxCmdScheduleDynamicGeometryJobs: {
      GeometryJobFunc function;
      dynamic_array<GeometryJobInstruction> jobs(kMemTempAlloc);
      ReadGeometryJobs(reader, function, jobs);
      const int32_t renderMode = ReadGfxI32(reader);
      // The chunk as the main thread named it. The device fills in its own below, and the pair is
      // remembered so that later draws can find the real one.
      const DynamicVBOChunkHandle recorded = ReadGfxRecord<DynamicVBOChunkHandle>(reader, true);
      DynamicVBOChunkHandle chunk;
      device.ScheduleDynamicGeometryJobs(function, jobs.data(), uint32_t(jobs.size()), renderMode, chunk);
      // A later draw names the chunk by the main thread's record, as after an upload.
      if (chunk.chunkNumber != -1) RememberUploadedChunk(recorded, chunk);
      break;
    }
    case kGfxCmdEndGeometryJob: EndRealJob(uint32_t(ReadGfxI32(reader)), false); break;
    case kGfxCmdExecuteBufferWriteJobs: {
      const BufferWriteJobFunc function = reinterpret_cast<BufferWriteJobFunc>(ReadGfxPointer<void>(reader));
      const int32_t count = ReadGfxI32(reader);
      dynamic_array<BufferWriteJobRequest> requests(kMemTempAlloc);
      for (int32_t i = 0; i < count; ++i) {
        BufferWriteJobRequest request = ReadGfxRecord<BufferWriteJobRequest>(reader, true);
        // Bounds the count before the loop below walks the fixed array of ranges. A count of -1
        // becomes 0, and one above kMaxBufferWriteRanges is cut to that limit.
        request.rangeCount = std::clamp(request.rangeCount, 0, kMaxBufferWriteRanges);
        for (int32_t r = 0; r < request.rangeCount; ++r)
          request.ranges[r].buffer = RealBuffer(request.ranges[r].buffer);
        // Buffer-write jobs and geometry jobs share one table of handles, so a client index must
        // not stand for a job of each kind at the same time.
        request.handle = RealJobHandle(request.handle);
        requests.push_back(request);
      }
      device.ExecuteBufferWriteJobs(function, requests.data(), uint32_t(requests.size()));
      break;
    }
    case kGfxCmdFinishBufferWriteJob: EndRealJob(uint32_t(ReadGfxI32(reader)), true); break;
    // The handle table keeps its entries here. RealJobHandle asks the device whether an entry is
    // still valid before it is used for the next job.
    case kGfxCmdEndAllGeometryJobs: device.EndAllGeometryJobs(); break;
    default: return false;
  }
  return true;
}

// --- surfaces and textures -----------------------------------------------------------------------

// Render targets and surfaces: binding, records, storage, resolves, copies.
bool GfxDeviceWorker::RunSurfaceCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdBindRenderTargets: {
      // Copied for the same reason as the skinning arguments: the surfaces in it are overwritten
      // with real ones, and the stream's bytes must stay as they were recorded.
      RenderTargetSetup setup = ReadGfxRecord<RenderTargetSetup>(reader, true);
      const int32_t count = setup.colorCount < 0                   ? 0
                            : setup.colorCount > kMaxColorSurfaces ? kMaxColorSurfaces
                                                                   : setup.colorCount;
      for (int32_t i = 0; i < count; ++i) {
        // A client surface without a real one stands for the screen. The color entries fall back
        // to the screen's color surface and the depth entry to its depth surface, so the device
        // gets real surfaces in the used slots.
        RenderSurfaceBase* real = RealSurface(setup.color[i]);
        setup.color[i] = real ? real : device.GetScreenColorSurface();
      }
      RenderSurfaceBase* depth = RealSurface(setup.depth);
      setup.depth = depth ? depth : device.GetScreenDepthSurface();
      device.BindRenderTargets(setup);
      break;
    }
    case kGfxCmdAllocateSurfaceRecord: {
      auto* proxy = AsClientSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      const bool color = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 4, false))[0] != 0;
      // Gives the client's proxy its real record. Storage comes later, with the create commands,
      // which skip a proxy that has no real record.
      proxy->real = device.AllocateSurfaceRecord(color);
      break;
    }
    case kGfxCmdFreeSurfaceRecord: {
      auto* proxy = AsClientSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      if (proxy->real) device.FreeSurfaceRecord(proxy->real);
      // As with buffers, the proxy is deleted at this point of the stream, after the earlier
      // commands that may name it have run.
      DeleteWithLabel(proxy, kMemGfxDevice);
      break;
    }
    case kGfxCmdCreateColorSurfaceObject:
    case kGfxCmdCreateDepthSurfaceObject: {
      auto* proxy = AsClientSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      const int32_t format = ReadGfxI32(reader);
      // The format has been read by now, so leaving here keeps the stream in step.
      if (!proxy->real) break;
      *proxy->real = proxy->head;
      // The client's description has just been copied over the real record, so the device creates
      // the storage with the size and flags the client set up.
      const bool created = id == kGfxCmdCreateColorSurfaceObject ? device.CreateColorSurfaceObject(proxy->real, format)
                                                                 : device.CreateDepthSurfaceObject(proxy->real, format);
      if (!created) {
        // On failure the flag goes into both records: the real one for the device and the client's
        // head for later copies and lookups.
        proxy->real->flags |= kSurfaceNoStorage;
        proxy->head.flags |= kSurfaceNoStorage;
      }
      break;
    }
    case kGfxCmdDestroySurfaceObject:
      if (RenderSurfaceBase* real = RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader)))
        device.DestroySurfaceObject(real);
      break;
    case kGfxCmdMarkSurfaceContentsUnneeded: {
      RenderSurfaceHandle handle(RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader)));
      // A proxy without a real surface has no contents to give up, so the device is not called.
      if (handle.object) device.MarkSurfaceContentsUnneeded(handle);
      break;
    }
    case kGfxCmdResolveMultisampledColor: {
      // The source comes first in the stream and is taken into a local. The destination is read
      // inside the call.
      RenderSurfaceBase* source = RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      device.ResolveMultisampledColor(source, RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader)));
      break;
    }
    case kGfxCmdResolveDepthIntoTexture: {
      const auto& record = ReadGfxRecord<uint64_t[2]>(reader, true);
      device.ResolveDepthIntoTexture(RealSurface(AsPointer<RenderSurfaceBase>(record[0])),
                                     RealSurface(AsPointer<RenderSurfaceBase>(record[1])));
      break;
    }
    case kGfxCmdSetSurfaceFlags: {
      const SurfaceFlagsRecord record = ReadGfxRecord<SurfaceFlagsRecord>(reader, true);
      if (RenderSurfaceBase* real = RealSurface(AsPointer<RenderSurfaceBase>(record.proxy)))
        device.SetSurfaceFlags(real, record.bits, record.mask);
      break;
    }
    case kGfxCmdCopySurfaceRecord: {
      // Destination first, then source, as they were written. Both are read before the test, so a
      // missing real surface does not shift the stream.
      RenderSurfaceBase* destination = RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      RenderSurfaceBase* source = RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      if (destination && source) device.CopySurfaceRecord(destination, source);
      break;
    }
    case kGfxCmdSetScreenSurfaces: {
      RenderSurfaceBase* color = RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader));
      device.SetScreenSurfaces(color, RealSurface(ReadGfxPointer<RenderSurfaceBase>(reader)));
      break;
    }
    case kGfxCmdCopyScreenToTexture: {
      const CopyScreenRecord record = ReadGfxRecord<CopyScreenRecord>(reader, true);
      device.CopyScreenToTexture(RealSurface(AsPointer<RenderSurfaceBase>(record.destination)),
                                 RealSurface(AsPointer<RenderSurfaceBase>(record.second)), record.x, record.y,
                                 record.width, record.height);
      break;
    }
    default: return false;
  }
  return true;
}

// Texture uploads, deletion, external textures and the asynchronous uploads' time slice.
bool GfxDeviceWorker::RunTextureCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdAdoptExternalTexture: {
      const AdoptTextureRecord record = ReadGfxRecord<AdoptTextureRecord>(reader, true);
      device.AdoptExternalTexture(TextureID(record.texture), AsPointer<void>(record.native), record.flags);
      break;
    }
    case kGfxCmdForgetExternalTexture: device.ForgetExternalTexture(TextureID(ReadGfxI32(reader))); break;
    // The record is ten 32-bit numbers, with the byte count in r[2] and the flags in r[7]. The
    // other uploads keep these two at other positions: the cube has them in r[1] and r[6], the 3D
    // texture in r[1] and r[7].
    case kGfxCmdUploadTexture2D: {
      int32_t r[10];
      // Copied to the stack because ReadDataBlock gives the record's bytes back to the writer
      // before the numbers are used in the device call.
      std::memcpy(r, ReadGfxRecordPointer(reader, sizeof(r), false), sizeof(r));
      const void* data =
          ReadDataBlock(reader, uint32_t(r[2] > 0 ? r[2] : 0), (uint32_t(r[7]) & kUploadTextureDataByPointer) != 0);
      device.UploadTexture2D(TextureID(r[0]), r[1], static_cast<const uint8_t*>(data), r[2], r[3], r[4], r[5], r[6],
                             uint32_t(r[7]), r[8], r[9]);
      // Comes after the device call, as data may point into m_Scratch. It keeps a single large
      // texture from holding its memory for the rest of the run.
      FreeScratch();
      break;
    }
    case kGfxCmdUploadTextureRegion2D: {
      int32_t r[9];
      std::memcpy(r, ReadGfxRecordPointer(reader, sizeof(r), false), sizeof(r));
      // A region has no by-pointer form, so the bytes are expected in the stream. A negative size
      // is read as zero bytes.
      const void* data = ReadDataBlock(reader, uint32_t(r[1] > 0 ? r[1] : 0), false);
      device.UploadTextureRegion2D(TextureID(r[0]), static_cast<const uint8_t*>(data), r[1], r[2], r[3], r[4], r[5],
                                   r[6], r[7], r[8]);
      FreeScratch();
      break;
    }
    case kGfxCmdUploadTextureCube: {
      int32_t r[8];
      std::memcpy(r, ReadGfxRecordPointer(reader, sizeof(r), false), sizeof(r));
      const void* data =
          ReadDataBlock(reader, uint32_t(r[1] > 0 ? r[1] : 0), (uint32_t(r[6]) & kUploadTextureDataByPointer) != 0);
      device.UploadTextureCube(TextureID(r[0]), static_cast<const uint8_t*>(data), r[1], r[2], r[3], r[4], r[5],
                               uint32_t(r[6]), r[7]);
      FreeScratch();
      break;
    }
    case kGfxCmdUploadTexture3D: {
      int32_t r[8];
      std::memcpy(r, ReadGfxRecordPointer(reader, sizeof(r), false), sizeof(r));
      const void* data =
          ReadDataBlock(reader, uint32_t(r[1] > 0 ? r[1] : 0), (uint32_t(r[7]) & kUploadTextureDataByPointer) != 0);
      device.UploadTexture3D(TextureID(r[0]), static_cast<const uint8_t*>(data), r[1], r[2], r[3], r[4], r[5], r[6],
                             uint32_t(r[7]));
      FreeScratch();
      break;
    }
    case kGfxCmdDeleteTexture: device.DeleteTexture(TextureID(ReadGfxI32(reader))); break;
    case kGfxCmdUploadSparseTextureTile: {
      int32_t r[6];
      std::memcpy(r, ReadGfxRecordPointer(reader, sizeof(r), false), sizeof(r));
      // A tile without data has no payload at all, and the device gets a null pointer together
      // with the size from the record.
      const void* data = r[4] > 0 ? ReadDataBlock(reader, uint32_t(r[4]), false) : nullptr;
      device.UploadSparseTextureTile(TextureID(r[0]), r[1], r[2], r[3], static_cast<const uint8_t*>(data), r[4], r[5]);
      FreeScratch();
      break;
    }
    case kGfxCmdUpdateAsyncUploads: {
      // Two numbers in a row; the first is read here so that the one read inside the call is the
      // second.
      const int32_t slice = ReadGfxI32(reader);
      device.UpdateAsyncUploads(slice, ReadGfxI32(reader));
      break;
    }
    default: return false;
  }
  return true;
}

// --- immediate geometry and compute --------------------------------------------------------------

// Immediate-mode geometry.
bool GfxDeviceWorker::RunImmediateCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    // Three commands with the same payload of three floats, so one read serves them all and the id
    // picks the call.
    case kGfxCmdAddImmediateVertex:
    case kGfxCmdSetImmediateNormal:
    case kGfxCmdSetImmediateTexCoordAllUnits: {
      float v[3];
      std::memcpy(v, ReadGfxRecordPointer(reader, 12, false), 12);
      if (id == kGfxCmdAddImmediateVertex)
        device.AddImmediateVertex(v[0], v[1], v[2]);
      else if (id == kGfxCmdSetImmediateNormal)
        device.SetImmediateNormal(v[0], v[1], v[2]);
      else
        device.SetImmediateTexCoordAllUnits(v[0], v[1], v[2]);
      break;
    }
    case kGfxCmdSetImmediateColor: {
      float v[4];
      std::memcpy(v, ReadGfxRecordPointer(reader, 16, false), 16);
      device.SetImmediateColor(v[0], v[1], v[2], v[3]);
      break;
    }
    // The record is the unit number in the first 4 bytes and three floats in the next 12.
    case kGfxCmdSetImmediateTexCoord: {
      const uint8_t* record = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 16, false));
      int32_t unit;
      float v[3];
      std::memcpy(&unit, record, 4);
      std::memcpy(v, record + 4, 12);
      device.SetImmediateTexCoord(unit, v[0], v[1], v[2]);
      break;
    }
    case kGfxCmdBeginImmediateGeometry: {
      const int32_t type = ReadGfxI32(reader);
      // Just the low byte of the number counts as the flag. The assignment follows in the stream
      // only when it is set, so it must not be read otherwise. Without it the device gets a null
      // pointer.
      const bool hasAssignment = (ReadGfxI32(reader) & 0xFF) != 0;
      const VertexInputAssignment assignment =
          hasAssignment ? ReadGfxRecord<VertexInputAssignment>(reader, false) : VertexInputAssignment();
      device.BeginImmediateGeometry(type, hasAssignment ? &assignment : nullptr);
      break;
    }
    case kGfxCmdEndImmediateGeometry: device.EndImmediateGeometry(); break;
    default: return false;
  }
  return true;
}

// Compute buffers and the compute constant buffers.
bool GfxDeviceWorker::RunComputeBufferCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdSetComputeBufferData: {
      const int32_t bufferId = ReadGfxI32(reader);
      const uint32_t size = uint32_t(ReadGfxU64(reader));
      // Compute data goes in chunks whatever its size, unlike ReadDataBlock, which chooses. The
      // writer has to use the chunked form for small blocks as well. An empty block reaches the
      // device as null.
      const void* data = ReadChunked(reader, size);
      device.SetComputeBufferData(ComputeBufferID(bufferId), size ? data : nullptr, size);
      break;
    }
    case kGfxCmdGetComputeBufferData: {
      const int32_t bufferId = ReadGfxI32(reader);
      const uint32_t size = uint32_t(ReadGfxU64(reader));
      void* destination = ReadGfxPointer<void>(reader);
      device.GetComputeBufferData(ComputeBufferID(bufferId), destination, size);
      // The destination lies in the waiting thread's memory and is filled by now. The bytes are
      // given back first, then the thread is woken.
      reader.CommitRead();
      m_CompletionSemaphore.Signal();
      break;
    }
    case kGfxCmdCreateComputeConstantBuffers: {
      const int32_t count = ReadGfxI32(reader);
      ConstantBufferCell* cells[kMaxComputeConstantBuffers] = {};
      uint32_t sizes[kMaxComputeConstantBuffers] = {};
      ConstantBufferHandle handles[kMaxComputeConstantBuffers] = {};
      uint32_t n = 0;
      for (int32_t i = 0; i < count; ++i) {
        auto* cell = ReadGfxPointer<ConstantBufferCell>(reader);
        // Every cell in the command is read, but those beyond kMaxComputeConstantBuffers are not
        // kept, because the arrays have that fixed length. n counts the cells kept.
        if (n < kMaxComputeConstantBuffers) {
          cells[n] = cell;
          sizes[n++] = cell->size;
        }
      }
      device.CreateComputeConstantBuffers(n, sizes, handles);
      // Hands each new handle back to the cell it was made for. Binds later in the stream read it
      // from there.
      for (uint32_t i = 0; i < n; ++i) cells[i]->real = handles[i];
      break;
    }
    case kGfxCmdDestroyComputeConstantBuffers: {
      const int32_t count = ReadGfxI32(reader);
      ConstantBufferHandle handles[kMaxComputeConstantBuffers] = {};
      uint32_t n = 0;
      for (int32_t i = 0; i < count; ++i) {
        auto* cell = ReadGfxPointer<ConstantBufferCell>(reader);
        // The handle is copied out before the cell is deleted in the next line, so the device can
        // destroy the buffers together after the loop. A null cell gives a null handle.
        if (n < kMaxComputeConstantBuffers) handles[n++] = cell ? cell->real : nullptr;
        DeleteWithLabel(cell, kMemGfxThread);
      }
      device.DestroyComputeConstantBuffers(n, handles);
      break;
    }
    // After the count and the dirty mask, each buffer has its cell and three numbers: size, offset
    // and bind point. The common data block with its own 64-bit size comes after all of them.
    case kGfxCmdBindComputeConstantBuffers: {
      const int32_t count = ReadGfxI32(reader);
      const uint32_t dirtyMask = uint32_t(ReadGfxI32(reader));
      ConstantBufferHandle handles[kMaxComputeConstantBuffers] = {};
      uint32_t sizes[kMaxComputeConstantBuffers] = {}, offsets[kMaxComputeConstantBuffers] = {};
      int32_t bindPoints[kMaxComputeConstantBuffers] = {};
      uint32_t n = 0;
      for (int32_t i = 0; i < count; ++i) {
        auto* cell = ReadGfxPointer<ConstantBufferCell>(reader);
        int32_t entry[3];
        std::memcpy(entry, ReadGfxBytes(reader, sizeof(entry)), sizeof(entry));
        // Surplus entries are read and dropped, which keeps the position right for the data size
        // that follows the loop.
        if (n < kMaxComputeConstantBuffers) {
          handles[n] = cell ? cell->real : nullptr;
          sizes[n] = uint32_t(entry[0]);
          offsets[n] = uint32_t(entry[1]);
          bindPoints[n++] = entry[2];
        }
      }
      const uint32_t dataSize = uint32_t(ReadGfxU64(reader));
      const void* data = ReadChunked(reader, dataSize);
      device.BindComputeConstantBuffers(n, handles, dirtyMask, dataSize, static_cast<const uint8_t*>(data), sizes,
                                        offsets, bindPoints);
      break;
    }
    case kGfxCmdCopyComputeBufferCount: {
      uint32_t r[3];
      std::memcpy(r, ReadGfxRecordPointer(reader, 12, false), 12);
      device.CopyComputeBufferCount(r[0], r[1], r[2]);
      break;
    }
    case kGfxCmdCreateComputeBuffer: {
      const int32_t bufferId = ReadGfxI32(reader);
      // Count and stride travel as 64-bit numbers and are cut to 32 bits for the device. The last
      // value is read inside the call, after both have been taken.
      const uint64_t count = ReadGfxU64(reader);
      const uint64_t stride = reader.ReadValue<uint64_t>();
      device.CreateComputeBuffer(ComputeBufferID(bufferId), uint32_t(count), uint32_t(stride),
                                 uint32_t(ReadGfxI32(reader)));
      break;
    }
    case kGfxCmdDestroyComputeBuffer: device.DestroyComputeBuffer(ComputeBufferID(ReadGfxI32(reader))); break;
    default: return false;
  }
  return true;
}

// Compute programs, their resources, random-write targets and the dispatch.
bool GfxDeviceWorker::RunComputeDispatchCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdCreateComputeProgram: {
      auto* cell = ReadGfxPointer<ComputeProgramCell>(reader);
      const uint32_t size = uint32_t(ReadGfxU64(reader));
      const void* code = ReadChunked(reader, size);
      // The cell is the client's name for the program. It is filled here, and prepare, dispatch
      // and query read it when they run, so they must be queued after this command.
      cell->real = device.CreateComputeProgram(static_cast<const uint8_t*>(code), size);
      break;
    }
    case kGfxCmdDestroyComputeProgram: {
      auto* cell = ReadGfxPointer<ComputeProgramCell>(reader);
      device.DestroyComputeProgram(cell->real);
      // The cell goes last, since the line before still reads the real program from it.
      DeleteWithLabel(cell, kMemGfxThread);
      break;
    }
    case kGfxCmdQueryComputeProgramResources: {
      const QueryComputeRecord record = ReadGfxRecord<QueryComputeRecord>(reader, true);
      device.QueryComputeProgramResources(AsPointer<ComputeProgramCell>(record.program)->real,
                                          AsPointer<ComputeKernelResources>(record.kernels),
                                          AsPointer<ComputeConstantBufferLayouts>(record.constantBuffers),
                                          AsPointer<ComputeUniforms>(record.uniforms), record.update != 0);
      // The three results are written into the waiting thread's objects, which it may read or
      // destroy as soon as this signal arrives.
      m_CompletionSemaphore.Signal();
      break;
    }
    case kGfxCmdSetComputeResources: {
      ComputeResources resources;
      // Reads one table, a count and then its entries. The whole table is consumed, but at most
      // kMaxComputeResourceEntries are copied and reported in count. This way an oversized table
      // neither overruns the array nor shifts the start of the next one.
      auto table = [&reader](uint32_t& count, void* entries, uint32_t entrySize) {
        const int32_t n = ReadGfxI32(reader);
        const uint32_t all = n > 0 ? uint32_t(n) : 0;
        const void* bytes = ReadGfxBytes(reader, all * entrySize);
        count = all < kMaxComputeResourceEntries ? all : kMaxComputeResourceEntries;
        if (count) std::memcpy(entries, bytes, count * entrySize);
      };
      // The tables are read in the order they were written: textures, samplers, inputs, outputs.
      // The entry sizes given here must match the writer's.
      table(resources.textureCount, resources.textures, sizeof(ComputeTextureResource));
      table(resources.samplerCount, resources.samplers, sizeof(int32_t));
      table(resources.inputCount, resources.inputs, sizeof(ComputeInputBuffer));
      table(resources.outputCount, resources.outputs, sizeof(ComputeOutputTarget));
      device.SetComputeResources(resources);
      break;
    }
    case kGfxCmdPrepareComputeDispatch:
      device.PrepareComputeDispatch(ReadGfxPointer<ComputeProgramCell>(reader)->real);
      break;
    case kGfxCmdDispatchComputeProgram: {
      auto* cell = ReadGfxPointer<ComputeProgramCell>(reader);
      uint32_t groups[3];
      // The three group counts are copied as raw bytes, which needs no alignment of the stream
      // position.
      std::memcpy(groups, ReadGfxBytes(reader, sizeof(groups)), sizeof(groups));
      device.DispatchComputeProgram(cell->real, groups[0], groups[1], groups[2]);
      break;
    }
    case kGfxCmdBindUnorderedTexture: {
      const int32_t index = ReadGfxI32(reader);
      device.BindUnorderedTexture(index, TextureID(ReadGfxI32(reader)));
      break;
    }
    case kGfxCmdBindUnorderedBuffer: {
      const int32_t index = ReadGfxI32(reader);
      device.BindUnorderedBuffer(index, ComputeBufferID(ReadGfxI32(reader)));
      break;
    }
    case kGfxCmdUnbindUnorderedTargets: device.UnbindUnorderedTargets(); break;
    default: return false;
  }
  return true;
}

// --- plug-ins, displays and labels ---------------------------------------------------------------

// Plug-in events, stereo eyes and the active display.
bool GfxDeviceWorker::RunPluginAndDisplayCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdBroadcastPluginEvent: device.BroadcastPluginEvent(ReadGfxI32(reader)); break;
    case kGfxCmdRunPluginEvent: {
      // The callback's address comes before the event number. It is called when the stream gets
      // here, so the plug-in's code must still be loaded by then.
      auto callback = reinterpret_cast<PluginRenderEventFunc>(ReadGfxPointer<void>(reader));
      device.RunPluginEvent(callback, ReadGfxI32(reader));
      break;
    }
    case kGfxCmdSelectEyeBuffer: device.SelectEyeBuffer(ReadGfxI32(reader)); break;
    case kGfxCmdStereoDeviceOpA: device.StereoDeviceOpA(ReadGfxI32(reader)); break;
    case kGfxCmdStereoDeviceOpB: device.StereoDeviceOpB(ReadGfxI32(reader)); break;
    case kGfxCmdStereoDeviceOpC: device.StereoDeviceOpC(ReadGfxI32(reader)); break;
    // The result is dropped on purpose: this command has no reply, so there is no one to give it
    // to.
    case kGfxCmdSetActiveDisplay: (void)device.SetActiveDisplay(ReadGfxI32(reader)); break;
    default: return false;
  }
  return true;
}

// Debug labels of textures, surfaces, buffers and programs.
bool GfxDeviceWorker::RunDebugLabelCommand(uint32_t id, CommandRingBuffer& reader) {
  GfxDevice& device = *m_RealDevice;
  switch (id) {
    case kGfxCmdSetTextureDebugLabel: {
      // Read into a local first, since the label's text follows it in the stream and argument
      // order is not fixed.
      const int32_t texture = ReadGfxI32(reader);
      device.SetTextureDebugLabel(TextureID(texture), ReadGfxText(reader));
      break;
    }
    case kGfxCmdSetSurfaceDebugLabel:
    case kGfxCmdSetBufferDebugLabel:
    case kGfxCmdSetProgramDebugLabel: {
      // The record has the object's address in bytes 0 to 7 and the text length in bytes 8 to 11.
      // The last four bytes are not read.
      const uint8_t* record = static_cast<const uint8_t*>(ReadGfxRecordPointer(reader, 16, true));
      uint64_t object;
      int32_t length;
      std::memcpy(&object, record, 8);
      std::memcpy(&length, record + 8, 4);
      const char* text = length > 0 ? static_cast<const char*>(ReadGfxBytes(reader, uint32_t(length))) : "";
      // The length includes the terminator, so "abc" is sent with length 4 and a zero at index 3.
      // Text whose last byte is not zero is replaced by an empty label, since the device would
      // read on past its end.
      if (length > 0 && text[length - 1] != '\0') text = "";
      // Surfaces and buffers are named by client proxies and have to be resolved. A program's
      // address is already the real one, as it was returned to the client by the create command's
      // reply.
      if (id == kGfxCmdSetSurfaceDebugLabel)
        device.SetSurfaceDebugLabel(RealSurface(AsPointer<RenderSurfaceBase>(object)), text);
      else if (id == kGfxCmdSetBufferDebugLabel)
        device.SetBufferDebugLabel(RealBuffer(AsPointer<GfxBuffer>(object)), text);
      else
        device.SetProgramDebugLabel(AsPointer<GpuProgram>(object), text);
      break;
    }
    default: return false;
  }
  return true;
}
