#pragma once
// The event producer of a cloud service: takes the events the managed client queues during a
// session, gathers them into blocks that share the session's header, archives each block on
// disk and hands closed blocks to its listener, the service's dispatcher. Adding events runs
// as jobs on the service's scheduler so that the main thread never waits for the disk. A block
// closes when it is full, when an event asks to be sent at once, when its flush timer runs out,
// or when the handler pauses with a flush or stops.
//
// Start, pause, stop, QueueEvent and Tick run on the main thread; AddEvent, the closes and the
// timer expiry on the scheduler thread. Pending jobs, the current slot and the timer flag are
// atomic; the other fields are set on the main thread before the jobs that read them post.

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Networking/Cloud/EventBlock.h"

namespace VeltoEngine::CloudWebService {

class CloudJobScheduler;
class IDataProducerListener;

class SessionEventHandler {
 public:
  enum State : int32_t { kNotInitialized = 0, kRunning = 1, kPaused = 2, kReady = 3 };
  static constexpr int32_t kBlockCount = 4;
  static constexpr int32_t kNoBlock = 4;

  SessionEventHandler() = default;
  SessionEventHandler(const SessionEventHandler&) = delete;
  SessionEventHandler& operator=(const SessionEventHandler&) = delete;
  ~SessionEventHandler() = default;

  bool Init(const std::string& archiveFolder, CloudJobScheduler* scheduler);
  bool Shutdown();
  bool Start(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t flushInterval);
  bool Pause(bool flush);
  bool Stop();
  bool QueueEvent(CloudEvent* event);
  /// Once per frame: advances the flush timer of the armed block.
  bool Tick();

  void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
  int32_t GetState() const { return m_State.load(); }
  int32_t GetPendingJobs() const { return m_PendingJobs.load(); }
  int32_t GetCurrentSlot() const { return m_Current.load(); }
  EventBlock& GetBlock(int32_t slot) { return m_Blocks[slot]; }

 private:
  struct EventJob {
    SessionEventHandler* handler;
    CloudEvent* event;
  };
  struct TimerJob {
    SessionEventHandler* handler;
    EventBlock* block;
  };
  static void AddEventJob(void* data);
  static void CloseCurrentBlockJob(void* data);
  static void TimerExpiredJob(void* data);

  bool AcquireBlock();
  bool AddEvent(CloudEvent* event);
  void CloseBlockNow(EventBlock& block);
  void CloseBlock(EventBlock& block);
  void ExpireTimer();
  void CloseIfIdle();
  bool IsActive() const {
    const int32_t state = m_State.load();
    return state == kRunning || state == kPaused;
  }

  std::atomic<int32_t> m_State{kNotInitialized};
  int32_t m_EventsPerBlock = 0;
  int32_t m_FlushInterval = 0;
  std::string m_SessionHeader;
  CloudJobScheduler* m_Scheduler = nullptr;
  IDataProducerListener* m_Listener = nullptr;
  EventBlock m_Blocks[kBlockCount];
  std::atomic<int32_t> m_Current{kNoBlock};
  std::atomic<int32_t> m_PendingJobs{0};
  std::atomic<int32_t> m_TimerPending{0};
  std::atomic<uint64_t> m_ArmedStamp{0};
  uint64_t m_SeenStamp = 0;
  double m_ArmedStart = 0;
};

}  // namespace VeltoEngine::CloudWebService
