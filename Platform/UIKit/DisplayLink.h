#pragma once
// The display link: calls its target on every `frameInterval`-th tick of the display (60 Hz)
// while it is not paused. Ticks that arrive while it is paused are dropped, so a slow frame
// that pauses the link never queues another behind it. Main thread only.

#include <cstdint>
#include <functional>

class DisplayLink {
 public:
  explicit DisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void SetFrameInterval(int32_t interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
  int32_t GetFrameInterval() const { return m_FrameInterval; }
  void SetPaused(bool paused) { m_Paused = paused; }
  bool IsPaused() const { return m_Paused; }
  /// Adds the link to the main run loop in the common modes.
  void AddToMainRunLoop();
  void Invalidate();

  /// One display tick: counts it, and calls the target on every interval-th one unless paused.
  void Tick();
  int64_t GetFiredCount() const { return m_Fired; }

 private:
  std::function<void()> m_Target;
  int32_t m_FrameInterval = 1;
  int64_t m_Ticks = 0;
  int64_t m_Fired = 0;
  bool m_Paused = false;
  bool m_Added = false;
};
