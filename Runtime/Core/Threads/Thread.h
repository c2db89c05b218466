#pragma once
// The engine's thread object over POSIX threads: every engine thread runs through it so
// that it gets its temporary allocator, its name, its priority and an orderly join.
//
// The engine's threads, and what runs on each:
//
//   - main: start-up, the player loop, all game code
//   - "Worker Thread" (usable processors − 1, at most 128; attached to the managed runtime before its
//     first job once the scripting host runs): job-system jobs (among them a camera's culling and
//     visible-node jobs, spot and point light culling, the renderer, shadow-caster and culling-group
//     culling jobs, the shadow-map preparation jobs and the caster key sorts, the forward path's and
//     the depth passes' sorts, sprite batches' vertex writing (only batches of at least
//     kSpriteBatchInlineVertices; smaller ones, which as measured is every batch, are written on the
//     drawing thread), particle updates and the particle geometry jobs (sorting the live storage), a
//     canvas's batch generation (its entries, depth grid, sort and batches, then the device's
//     buffer-write job that writes its vertex and index buffers; a canvas of one block of 1024
//     instructions, of fewer than kCanvasInPlaceInstructions (65536, measured: below it the chain of
//     jobs was slower than the steps in place, which give the same batches and bytes) or without
//     workers does all of it on the calling thread, its ranges mapped and committed there; the canvas
//     waits before it draws, submits, changes its instructions or frees its batches), skinning, flare
//     occlusion jobs and the halo and flare geometry jobs, one update job per playing particle
//     system; the main thread waits for each before it reads their output)
//   - WebSocket I/O thread (one per WebSocketClient, from its connect to its destruction): the
//     socket's resolve, TLS and WebSocket handshakes, reads and writes; its notifications only append
//     plain records (no managed object) to the connection's action queue (Game/Online), which the
//     main thread drains once a frame, taking the queue lock per entry so that a blocking send inside
//     queued work never waits on a notification
//   - WebSocket connect worker (one per connect attempt of a WebSocketConnection): the client's
//     blocking connect; joined when the next socket is made or the connection goes
//   - web request transport thread (one, started by the first request): every WWW's HTTP transfer
//     over one curl multi handle (Platform/Curl): each connection's callbacks in order, and through
//     them the request's download buffer, ETA and stream loader (WWW::FeedStream, WWWCached::Feed);
//     the request's reference count is atomic, its status, headers and error text are written under
//     the transport's mutex, the body is read by the main thread once the request is done, and by the
//     sound kit's threads for a clip fed from it under the request's partial-data lock, which the
//     appends also take
//   - "Worker Thread" of the "CloudJobScheduler" queue (one per initialised cloud service handler,
//     below normal priority): the service's event jobs: adding queued events to blocks and archiving
//     them, the dispatcher's archive scans, batch building and posts, file restores
//   - "VeltoPreload": asynchronous scene and asset loading
//   - "AsyncReadManager": background file reads
//   - "BatchDeleteObjects": deferred object destruction
//   - "BackgroundWorker" (one per usable processor): the background job queue (bundle and cache work)
//   - "ReadCacheIndex": reading the download cache's index at start-up
//   - archive conversion worker (one per threaded conversion): decoding a bundle download into the
//     cache or a memory folder while it arrives
//   - "GC-marker-N": the collector's parallel marking (bdwgc's own threads)
//   - sound kit: SDL2's audio callback thread, or the "no sound" output's clock thread: mixing the
//     channels into the output's blocks under the kit's one lock (end notices and the custom rolloff
//     wait for the main thread's update); script filters run their "OnAudioFilterRead" here, and
//     script-fed clips their managed readers (under the sample-buffer cache's PCM-reader lock),
//     attached to the managed runtime for the block, under the sample-buffer cache's filter lock
//     (taken after the kit's lock, never before it), reading only atomics and handles their filter
//     set on the main thread; the mixer's fader and side-chain effects run here too, sharing with the
//     main thread only relaxed atomics (targets, levels, the hold countdown, a send's level, a duck's
//     readings) and parameters the kit passes under its lock
//   - sound kit loader thread: non-blocking sound opens; the sound is handed over when its load ends
//     or fails
//   - sound kit loader or caller thread, opening a clip's sound: the clip's web file callbacks (under
//     the request's partial-data lock) and script PCM reads (under the sample-buffer cache's
//     PCM-reader lock; the clip is looked up under it); effect units' forwarding callbacks run on the
//     mixing thread under the kit's lock
//   - the scripted GameKit's handler thread (one per backend, tests): GameKit completion handlers in
//     order; the bridge attaches it to the managed runtime around each managed call it makes there,
//     queues the rest under the callback queue's mutex, and keeps its achievement cache and
//     leaderboard records under their own locks
//   - media asset loading (one thread per load): reading a clip's manifest; the handler only posts
//     the preparation to the main queue (RunLoop::DispatchAsyncMainFromAnyThread)
//   - "VeltoAccelerometer": the accelerometer's samples (Classes/MotionSensors): read from the
//     source, made screen-relative by the orientation the main thread last stored (atomic) and queued
//     under the acceleration queue's recursive lock
//   - particle jobs (callers of the 3D segment and 2D circle-cast batches, each system with its own
//     collision cache and event buffers): 2D circle casts over the world while no 2D step runs: reads
//     of the broad phase, bodies and fixtures; the library's distance and time-of-impact calls, which
//     count into plain globals, under one lock
//   - job workers during the physics step: the kit's step task (Bullet's collision detection and
//     solver) while the main thread helps with other jobs; the step's reports are recorded and sent
//     only after the main thread has fetched its results
//   - job workers during the cloth step: the cloth scene's step task (every cloth's solver) while the
//     main thread helps with other jobs; the cloths' set-up before it and write-back after it run on
//     the main thread
//   - network peer service thread (one per started netpeer::Peer): ENet's sends, receives and the
//     connect handshake, every millisecond; shares the ENet host, the connections and the incoming
//     packet queue with the main thread under the peer's one mutex; joined by Shutdown
//   - legacy networking ping thread "VeltoPing" (one per network manager): one ICMP echo per queued
//     PingTime, started by the manager's update when the thread is free; shares only the record (time
//     and done under its lock, the reference count atomic); joined by the manager's quit reset and
//     destruction
//   - "EnlightenWorker" (the GI kit's update thread, one per update manager): the kit's command ring
//     in order and, for each queued update, the solve handed to the thread group; it waits in Execute
//     while the workers run; the main thread queues commands and waits for it to be idle
//     (WaitForWorker) before it frees or resizes anything the kit reads; a solve holds the kit's
//     output lock while it writes texels and probe records, the main thread's atlas upload only tries
//     it (a busy solve leaves the flags for a later frame) and its albedo and emission writes take it
//   - "EnlightenWorker" (HLRTThreadGroup, m_RuntimeCPUUsage percent of the processors, at least 1,
//     below normal priority): one solve task each per update: the systems' output rows into the atlas
//     pixels; each sleeps on its wake semaphore and signals its done semaphore, both drained and
//     never re-created; joined when the update manager is rebuilt or the GI module is destroyed at
//     shutdown
//   - the Metal stand-in's GPU thread (one, started by the first commit): completes committed command
//     buffers in order after the device's delay: marks their drawables presented, runs their
//     completion handlers (the Metal device's publishes the last completed frame, an atomic the ring
//     and buffers read) and wakes waiters
//   - "VeltoGfxDeviceWorker": the threaded device's render thread, replaying the command ring on the
//     real device (only when a caller asks for a threaded device; the player draws directly)
//
// Managed-field command lists are built on whichever thread transfers a class first (main or
// "VeltoPreload") and published with one compare-and-swap; static constructors (a class's bases'
// first) run under one lock, and a thread that meets one running elsewhere waits for it. Every
// engine thread is a Thread: it gets its temporary allocator at start and releases it at exit.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "Runtime/Core/Threads/ThreadIdentity.h"

enum ThreadPriority : int32_t {
  kLowPriority = 0,
  kBelowNormalPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 4,
};

class Thread {
 public:
  /// The routine of a thread: takes the user data, returns a pointer-sized result.
  using Routine = void* (*)(void* userData);

  Thread() = default;
  /// Releases nothing: join with WaitForExit first.
  ~Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /// Clears the quit request and starts the routine on a new thread. A stack size of 0 keeps
  /// the system default. The processor mask is kept without effect on this platform.
  void Run(Routine routine, void* userData, size_t stackSize = 0, int32_t processorMask = -1);
  /// When asked to and running, requests quit first; then joins and clears the running flag.
  void WaitForExit(bool signalQuit = false);
  /// Requests quit (the routine polls IsQuitSignaled), with a full barrier.
  void SignalQuit();

  bool IsRunning() const { return m_Running.load(std::memory_order_seq_cst); }
  bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_seq_cst); }

  /// One of ThreadPriority; applied at once when running.
  void SetPriority(int32_t priority);
  int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }

  /// The name (not copied: it must outlive the thread). Set it before Run; the thread names
  /// itself when it starts (the kernel keeps only the first 15 characters).
  void SetName(const char* name) { m_Name = name; }
  const char* GetName() const { return m_Name; }

  int32_t GetProcessorMask() const { return m_ProcessorMask; }
  /// The scheduling priority the thread had right after creation.
  int32_t GetDefaultSchedulingPriority() const { return m_DefaultPriority.load(std::memory_order_relaxed); }
  /// The POSIX handle, null when not running or joined.
  pthread_t GetThreadHandle() const { return m_Handle.load(std::memory_order_relaxed); }
  bool IsCurrentThread() const;

 private:
  static void* RunThreadWrapper(void* self);
  void ApplyPriority();

  std::atomic<pthread_t> m_Handle{0};
  // Atomic: a running thread may set its own priority while Run is still finishing.
  std::atomic<int32_t> m_DefaultPriority{0};
  int32_t m_ProcessorMask = -1;
  void* m_UserData = nullptr;
  Routine m_Routine = nullptr;
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_QuitSignaled{false};
  std::atomic<int32_t> m_Priority{kNormalPriority};
  const char* m_Name = nullptr;
};

/// The scheduling priority that an engine priority maps to within a policy's bounds:
/// max for 4, the default for 2, halfway between min and the default for 1, min otherwise.
int ComputeSchedulingPriority(int32_t priority, int minPriority, int maxPriority, int defaultPriority);

/// Sleeps the calling thread with microsecond precision.
void ThreadSleep(double seconds);
/// The interval ThreadSleep waits: whole seconds rounded down, the fraction in microseconds
/// (expressed as nanoseconds); negative values give zero.
timespec ThreadSleepInterval(double seconds);

/// The name as the kernel can hold it: the first 15 characters.
void TruncateThreadNameForKernel(const char* name, char (&out)[16]);
