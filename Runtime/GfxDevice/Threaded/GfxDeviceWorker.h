#pragma once
// The render-thread half of threaded rendering: owns the real device, runs on the thread
// "VeltoGfxDeviceWorker" and executes the command stream that the device client writes,
// answering the main thread where it waits (completion of synchronous commands, the present
// of the previous frame, CPU fences, context hand-over, statistics). Without a thread of its
// own the same object replays display lists on the calling thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class CommandRingBuffer;
class GfxDevice;
class Thread;
class ThreadedDisplayList;

class GfxDeviceWorker {
 public:
  static constexpr const char* kThreadName = "VeltoGfxDeviceWorker";

  GfxDeviceWorker(int32_t nestingCapacity, CommandRingBuffer* mainReader);
  virtual ~GfxDeviceWorker();
  GfxDeviceWorker(const GfxDeviceWorker&) = delete;
  GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

  /// Logs "Gfx command not handled: %d (Last command: %d)".
  virtual void ReportUnknownCommand(uint32_t lastCommand, uint32_t command, CommandRingBuffer& reader);
  virtual int32_t GetRenderThreadProcessor() const { return -1; }
  virtual int32_t GetRenderThreadPriority() const { return 2; }
  /// Runs commands until the shutdown command.
  virtual void RunCommandLoop();

  /// Creates the real device (and, when asked, the render thread that takes its context).
  GfxDevice* CreateRealDeviceAndThread(RendererType renderer, bool startThread, bool platformFlag);
  /// Reads and executes one command.
  void RunCommand(CommandRingBuffer& reader);
  /// The reader's side of a data block: by reference, chunked or inline.
  const void* ReadDataBlock(CommandRingBuffer& reader, uint32_t size, bool byReference);
  /// Replays a display list synchronously on the calling thread.
  void PlayDisplayList(ThreadedDisplayList* list);

  // Main-thread waits.
  void WaitForCompletion() { m_CompletionSemaphore.WaitForSignal(); }
  void WaitForPresent() { m_PresentSemaphore.WaitForSignal(); }
  void WaitForCpuFence(uint32_t fence);
  void GetStatsSnapshot(GfxDeviceStats& destination);

  GfxDevice* GetRealDevice() const { return m_RealDevice; }
  bool HasThread() const { return m_Thread != nullptr; }
  int32_t GetDepth() const { return m_Depth; }
  uint32_t GetExecutedFences() const { return m_ExecutedFences.load(std::memory_order_acquire); }
  uint32_t GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
  bool IsContextHeld() const { return m_ContextHeld.load(std::memory_order_acquire); }

  /// The id of the last command run by any worker (for the unknown-command report).
  static uint32_t GetLastCommand();

 private:
  static void* ThreadEntry(void* worker);
  void PushDisplayList(ThreadedDisplayList* list);
  void PopDisplayList();
  /// Reads a block that the writer always sends chunked, into the scratch array.
  const void* ReadChunked(CommandRingBuffer& reader, uint32_t size);
  void FreeScratch();
  /// Runs a command of the groups below (false: no group knows the id). Each group runs the
  /// commands its name says and answers false for the others.
  bool RunGroupCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunFrameCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunAnsweredCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunRenderStateCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunShaderCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunDrawCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunBufferCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunGeometryJobCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunSurfaceCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunTextureCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunImmediateCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunComputeBufferCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunComputeDispatchCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunPluginAndDisplayCommand(uint32_t id, CommandRingBuffer& reader);
  bool RunDebugLabelCommand(uint32_t id, CommandRingBuffer& reader);

  dynamic_array<uint8_t> m_Scratch;
  Semaphore m_PresentSemaphore;
  Semaphore m_FenceSemaphore;
  Semaphore m_CompletionSemaphore;
  Mutex m_StatsLock;
  GfxDeviceStats m_StatsSnapshot;
  GfxDevice* m_RealDevice = nullptr;
  Thread* m_Thread = nullptr;
  CommandRingBuffer* m_CurrentReader;
  CommandRingBuffer* m_MainReader;
  CommandRingBuffer** m_NestedReaders = nullptr;
  ThreadedDisplayList** m_DisplayListStack = nullptr;
  int32_t m_Depth = 0;
  int32_t m_NestingCapacity;
  std::atomic<uint32_t> m_ExecutedFences{0};
  std::atomic<uint32_t> m_LastPresentedFrame{0};
  std::atomic<bool> m_ContextHeld{true};
  // The real dynamic VBO numbers its chunks itself: each upload of this frame maps the main
  // thread's chunk record to the real chunk, so a draw finds the chunk it names (not only
  // the last one uploaded). Emptied when the dynamic VBO's frame advances.
  struct UploadedChunk {
    int32_t chunkNumber;
    uint32_t frameTag;
    DynamicVBOChunkHandle real;
  };
  dynamic_array<UploadedChunk> m_UploadedChunks;
  // The real device's geometry-job handle for each client handle index (0: none yet).
  dynamic_array<uint32_t> m_RealJobHandles;
  /// Reads a command's geometry-job records, proxies and handles replaced by real ones.
  void ReadGeometryJobs(CommandRingBuffer& reader, GeometryJobFunc& function,
                        dynamic_array<GeometryJobInstruction>& jobs);
  /// The real device's live job handle for a client handle, allocated on first use.
  uint32_t RealJobHandle(uint32_t clientHandle);
  /// Ends the real job of a client handle index, if it has one.
  void EndRealJob(uint32_t clientIndex, bool bufferWrite);
  const DynamicVBOChunkHandle* FindUploadedChunk(const DynamicVBOChunkHandle& recorded) const;
  void RememberUploadedChunk(const DynamicVBOChunkHandle& recorded, const DynamicVBOChunkHandle& real);
  bool m_Quit = false;
};
