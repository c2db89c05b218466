#pragma once
// The main run loop as the platform layer uses it: calls performed after a delay, blocks
// queued on the main queue, and the display links it drives. The host's frame driver runs
// what is due (RunDue) between display ticks, so a call scheduled during a handler runs after
// that handler has returned. Main thread only, except DispatchAsyncMainFromAnyThread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class DisplayLink;

class RunLoop {
 public:
  static RunLoop& Main();

  /// Runs once the run loop's clock has advanced by `delay` seconds (0: at the next RunDue).
  void PerformAfterDelay(std::function<void()> call, double delay);
  /// A main-queue block: runs at the next RunDue, in queueing order.
  void DispatchAsyncMain(std::function<void()> block);
  /// The same from any thread (the system's completion handlers): kept under a lock until the
  /// next RunDue takes it.
  void DispatchAsyncMainFromAnyThread(std::function<void()> block);
  /// Runs every call that is due at `now` (seconds on the host's clock), oldest first; calls
  /// queued meanwhile wait for the next RunDue. Answers how many ran.
  size_t RunDue(double now);
  size_t GetPendingCount() const { return m_Pending.size(); }
  /// The host's clock as of the last RunDue.
  double GetNow() const { return m_Now; }

  /// Display links added in the common modes receive every display tick.
  void AddDisplayLink(DisplayLink* link);
  void RemoveDisplayLink(DisplayLink* link);
  /// One tick of the display (60 Hz) to every link added.
  void DisplayTick();

  /// Empties the queue and the display links (a new application run).
  void Reset();

 private:
  struct Pending {
    double due;
    uint64_t order;
    std::function<void()> call;
  };
  std::vector<Pending> m_Pending;
  std::vector<DisplayLink*> m_Links;
  std::mutex m_IncomingMutex;
  std::vector<std::function<void()>> m_Incoming;
  uint64_t m_NextOrder = 0;
  double m_Now = 0;
};
