#pragma once
// The clocks that the delayed calls read: the time of the current fixed step, the time of the
// current frame, the current time (the fixed time inside a fixed step, else the frame time)
// and the frame count. The time manager of the player supplies them once it runs; until then,
// and in tests, the settable source below stands in.

#include <cstdint>

class FrameTimeSource {
 public:
  virtual ~FrameTimeSource();
  virtual double GetFixedTime() const = 0;
  virtual double GetFrameTime() const = 0;
  virtual double GetCurrentTime() const = 0;
  virtual int32_t GetFrameCount() const = 0;
};

/// A source whose values are set by hand (all zero at first).
class SettableFrameTimeSource final : public FrameTimeSource {
 public:
  double GetFixedTime() const override { return m_FixedTime; }
  double GetFrameTime() const override { return m_FrameTime; }
  double GetCurrentTime() const override { return m_InFixedStep ? m_FixedTime : m_FrameTime; }
  int32_t GetFrameCount() const override { return m_FrameCount; }

  void SetFixedTime(double time) { m_FixedTime = time; }
  void SetFrameTime(double time) { m_FrameTime = time; }
  void SetInFixedStep(bool inFixedStep) { m_InFixedStep = inFixedStep; }
  void SetFrameCount(int32_t count) { m_FrameCount = count; }
  /// Starts the next frame: the frame count grows by one and both clocks read `time`.
  void BeginFrame(double time) {
    ++m_FrameCount;
    m_FrameTime = m_FixedTime = time;
    m_InFixedStep = false;
  }
  void Reset() { *this = SettableFrameTimeSource(); }

 private:
  double m_FixedTime = 0.0;
  double m_FrameTime = 0.0;
  bool m_InFixedStep = false;
  int32_t m_FrameCount = 0;
};

/// The source in use: the installed one, else the process-wide settable source.
FrameTimeSource& GetFrameTimeSource();
/// Installs a source (null puts the settable one back). Main thread.
void SetFrameTimeSource(FrameTimeSource* source);
/// The process-wide settable source used while none is installed.
SettableFrameTimeSource& GetSettableFrameTimeSource();
