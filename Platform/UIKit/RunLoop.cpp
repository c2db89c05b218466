/*
 * Holds delayed calls, blocks from other threads and display links, all driven by the host. RunDue
 * moves the clock, drains the locked incoming list into the pending one, then repeatedly picks the
 * earliest due call below an order limit.
 */
#include "Platform/UIKit/RunLoop.h"

#include <algorithm>

#include "Platform/UIKit/DisplayLink.h"

RunLoop& RunLoop::Main() {
  static RunLoop& loop = *new RunLoop;  // outlives every static destructor
  return loop;
}

void RunLoop::PerformAfterDelay(std::function<void()> call, double delay) {
  // A negative delay counts as 0. Due times start from the clock of the last RunDue: at m_Now 10,
  // a delay of 0.5 is due at 10.5.
  m_Pending.push_back(Pending{m_Now + (delay > 0 ? delay : 0), m_NextOrder++, std::move(call)});
}

void RunLoop::DispatchAsyncMain(std::function<void()> block) { PerformAfterDelay(std::move(block), 0); }

void RunLoop::DispatchAsyncMainFromAnyThread(std::function<void()> block) {
  std::lock_guard<std::mutex> lock(m_IncomingMutex);
  m_Incoming.push_back(std::move(block));
}

size_t RunLoop::RunDue(double now) {
  if (now > m_Now) m_Now = now;
  {
    std::vector<std::function<void()>> incoming;
    {
      std::lock_guard<std::mutex> lock(m_IncomingMutex);
      // Swapping keeps the lock short, so other threads can go on queueing.
      incoming.swap(m_Incoming);
    }
    for (std::function<void()>& block : incoming) DispatchAsyncMain(std::move(block));
  }
  // Only what was queued before this pass; what the calls queue waits for the next one.
  const uint64_t limit = m_NextOrder;
  size_t ran = 0;
  for (;;) {
    auto next = m_Pending.end();
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it) {
      if (it->order >= limit || it->due > m_Now) continue;
      if (next == m_Pending.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
        next = it;
    }
    if (next == m_Pending.end()) break;
    std::function<void()> call = std::move(next->call);
    // Erased before the call runs, because the call may queue more and reallocate m_Pending.
    m_Pending.erase(next);
    call();
    ++ran;
  }
  return ran;
}

void RunLoop::AddDisplayLink(DisplayLink* link) {
  if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end()) m_Links.push_back(link);
}

void RunLoop::RemoveDisplayLink(DisplayLink* link) {
  m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
}

void RunLoop::DisplayTick() {
  const std::vector<DisplayLink*> links = m_Links;  // a target may add or remove links
  for (DisplayLink* link : links)
    if (std::find(m_Links.begin(), m_Links.end(), link) != m_Links.end()) link->Tick();
}

void RunLoop::Reset() {
  {
    std::lock_guard<std::mutex> lock(m_IncomingMutex);
    m_Incoming.clear();
  }
  m_Pending.clear();
  m_Links.clear();
  // m_NextOrder goes on counting, so calls queued after a Reset made inside a running pass still
  // lie above that pass's limit.
  m_Now = 0;
}
