/*
 * Carries queued events from the main thread to the scheduler thread, fills one block at a time
 * and closes it when a limit, a flag, the timer, a pause or a stop asks for it. QueueEvent posts
 * AddEventJob, which stores the event and arms the timer; Tick measures the time and posts
 * TimerExpiredJob. These paths meet in CloseBlock, which archives the block and offers it to the
 * listener. Init must precede Start, and events are refused until Start has run.
 */
#include "Runtime/Networking/Cloud/SessionEventHandler.h"

#include <cmath>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Networking/Cloud/CloudJobScheduler.h"
#include "Runtime/Networking/Cloud/DataDispatcher.h"

namespace VeltoEngine::CloudWebService {

namespace {
constexpr uint32_t kSendNowFlag = 1u << 0;
constexpr uint32_t kPersistNowFlag = 1u << 1;
}  // namespace

bool SessionEventHandler::Init(const std::string& archiveFolder, CloudJobScheduler* scheduler) {
  if (m_State.load() != kNotInitialized) return false;
  m_Scheduler = scheduler;
  m_Current.store(kNoBlock);
  for (int32_t i = 0; i < kBlockCount; ++i) {
    EventBlock& block = m_Blocks[i];
    block.Reset();
    // GetStamp carries the slot in its low 16 bits, and ExpireTimer uses it to find the block
    // again.
    block.slot = uint16_t(i);
    block.owner = this;
    block.folder = archiveFolder;
  }
  m_State.store(kReady);
  return true;
}

bool SessionEventHandler::Shutdown() {
  if (m_State.load() == kNotInitialized) return false;
  m_State.store(kNotInitialized);
  return true;
}

bool SessionEventHandler::Start(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t flushInterval) {
  const int32_t state = m_State.load();
  if (state == kNotInitialized) return false;
  // A running handler keeps its present header and limits; a paused or ready one takes the new
  // values.
  if (state == kRunning) return true;
  m_SessionHeader = sessionHeader;
  m_EventsPerBlock = eventsPerBlock;
  m_FlushInterval = flushInterval;
  m_TimerPending.store(0);
  m_ArmedStamp.store(0);
  // Makes the next armed stamp look new to Tick, which then restarts its time measurement.
  m_SeenStamp = 0;
  m_State.store(kRunning);
  return true;
}

bool SessionEventHandler::Pause(bool flush) {
  int32_t expected = kRunning;
  // Only a running handler can pause. A paused one still accepts events, but Tick no longer
  // advances its timer.
  if (!m_State.compare_exchange_strong(expected, kPaused)) return false;
  // Posted as a job because the current block is worked on by the scheduler thread.
  if (flush) m_Scheduler->ScheduleJob(&CloseCurrentBlockJob, this);
  return true;
}

bool SessionEventHandler::Stop() {
  if (!IsActive()) return false;
  // The state changes before the idle check: jobs still pending then find the handler inactive and
  // the last one closes the block, while CloseIfIdle covers the case without pending jobs.
  m_State.store(kReady);
  m_TimerPending.store(0);
  CloseIfIdle();
  return true;
}

bool SessionEventHandler::QueueEvent(CloudEvent* event) {
  if (!IsActive()) return false;
  // Counted before the job is posted, so that Stop cannot take the handler for idle while an event
  // is on its way.
  m_PendingJobs.fetch_add(1);
  event->owner = this;
  // This reference belongs to the job and is released at the end of AddEventJob.
  event->AddRef();
  EventJob* job = NewWithLabel<EventJob>(kMemCloudService, EventJob{this, event});
  m_Scheduler->ScheduleJob(&AddEventJob, job);
  return true;
}

void SessionEventHandler::AddEventJob(void* data) {
  EventJob* job = static_cast<EventJob*>(data);
  SessionEventHandler* handler = job->handler;
  handler->AddEvent(job->event);
  job->event->Release();
  DeleteWithLabel(job, kMemCloudService);
  // Lowered only after AddEvent, which counts on its own job still being included when it compares
  // with 1.
  handler->m_PendingJobs.fetch_sub(1);
}

bool SessionEventHandler::AcquireBlock() {
  for (int32_t i = 0; i < kBlockCount; ++i) {
    EventBlock& block = m_Blocks[i];
    if (block.inUse) continue;
    block.inUse = true;
    // The block gets a copy of the header, so a later Start with another header leaves blocks
    // already in use unchanged.
    block.sessionHeader = m_SessionHeader;
    int32_t current = m_Current.load();
    while (!m_Current.compare_exchange_weak(current, i)) {
    }
    return true;
  }
  m_Current.store(kNoBlock);
  return false;
}

bool SessionEventHandler::AddEvent(CloudEvent* event) {
  if (m_Current.load() == kNoBlock && !AcquireBlock()) return false;
  EventBlock& block = m_Blocks[m_Current.load()];
  block.AddEvent(event);
  bool closeNow = false;
  if (IsActive()) {
    // No write is needed here, since closing writes a dirty block anyway.
    if (event->flags & kSendNowFlag) {
      closeNow = true;
    } else if (event->flags & kPersistNowFlag) {
      block.Write();
      // The listener hears of the block only when the persisted event is its first.
      if (block.events.size() == 1 && m_Listener) m_Listener->OnBlockWriting(&block);
    }
    if (!closeNow && !block.timerArmed) {
      // The stamp is stored before the pending flag is raised, because Tick tests the flag first
      // and then reads the stamp.
      m_ArmedStamp.store(block.GetStamp());
      block.timerArmed = true;
      block.timerExpired = false;
      m_TimerPending.store(1);
    }
  } else {
    // Stopped or shut down while jobs were pending: the last of them closes the block.
    closeNow = m_PendingJobs.load() == 1;
  }
  // With a limit of 3 the third event closes the block. The clamp keeps a negative limit from
  // becoming a huge size_t; zero or less closes after each event.
  if (closeNow || block.events.size() >= size_t(std::max(m_EventsPerBlock, 0))) CloseBlockNow(block);
  return true;
}

void SessionEventHandler::CloseBlockNow(EventBlock& block) {
  m_TimerPending.store(0);
  CloseBlock(block);
}

void SessionEventHandler::CloseBlock(EventBlock& block) {
  int32_t slot = block.slot;
  // Clears the current slot only if it still names this block, so another block being filled is
  // not disturbed.
  m_Current.compare_exchange_strong(slot, kNoBlock);
  block.timerArmed = false;
  block.timerExpired = false;
  if (block.dirty) block.Write();
  if (m_Listener && IsActive()) m_Listener->OnBlockClosed(&block);
  // A block marked taken keeps its contents and its slot; otherwise the reset frees the slot for
  // new events.
  if (!block.taken) block.Reset();
}

bool SessionEventHandler::Tick() {
  if (m_State.load() != kRunning || m_TimerPending.load() == 0) return false;
  const double now = GetTimeSinceStartup();
  const uint64_t armed = m_ArmedStamp.load();
  // A new stamp means another block was armed, so its time counts from this tick.
  if (m_SeenStamp != armed) {
    m_ArmedStart = now;
    m_SeenStamp = armed;
  }
  // Elapsed time is rounded down: with an interval of 5, 4.9 still waits and 5.0 expires.
  if (std::floor(now - m_ArmedStart) >= double(m_FlushInterval)) ExpireTimer();
  return true;
}

void SessionEventHandler::ExpireTimer() {
  m_TimerPending.store(0);
  const uint64_t slot = m_SeenStamp & 0xFFFFu;
  if (slot >= uint64_t(kBlockCount)) return;
  // The block itself is the scheduler thread's: the job marks it expired.
  TimerJob* job = NewWithLabel<TimerJob>(kMemCloudService, TimerJob{this, &m_Blocks[slot]});
  m_Scheduler->ScheduleJob(&TimerExpiredJob, job);
}

void SessionEventHandler::TimerExpiredJob(void* data) {
  TimerJob* job = static_cast<TimerJob*>(data);
  SessionEventHandler* handler = job->handler;
  EventBlock& block = *job->block;
  DeleteWithLabel(job, kMemCloudService);
  // The block may have closed while this job was queued; CloseBlock then cleared timerArmed and
  // the job does nothing.
  if (block.timerArmed) block.timerExpired = true;
  if (block.timerArmed && block.timerExpired && handler->IsActive()) handler->CloseBlock(block);
}

void SessionEventHandler::CloseCurrentBlockJob(void* data) {
  SessionEventHandler* handler = static_cast<SessionEventHandler*>(data);
  const int32_t current = handler->m_Current.load();
  if (current == kNoBlock) return;
  handler->m_TimerPending.store(0);
  handler->CloseBlock(handler->m_Blocks[current]);
}

void SessionEventHandler::CloseIfIdle() {
  const int32_t current = m_Current.load();
  if (m_PendingJobs.load() == 0 && current != kNoBlock) CloseBlock(m_Blocks[current]);
}

}  // namespace VeltoEngine::CloudWebService
