#pragma once
// The game clock (manager slot 7): frame time and delta, the fixed-step clock that drives
// FixedUpdate and physics, the time scale, the unscaled real-time values and the frame counters.
// The player loop advances it once per frame (Update) and asks it for fixed steps
// (AdvanceFixedStep) until none is due; everything else only reads it. Main thread only.
//
// The game clock follows real time exactly while the time scale is 1; one frame never advances
// by more than the maximum allowed timestep nor by less than 0.00001 s; the first frame after a
// reset or a pause advances by a nominal 0.02 s.

#include <cstdint>

#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameManager.h"

/// One clock.
struct TimeHolder {
  double m_CurTime = 0.0;
  double m_LastTime = 0.0;
  float m_DeltaTime = 0.0f;
  float m_SmoothDeltaTime = 0.0f;
  float m_SmoothingWeight = 0.0f;
  float m_InvDeltaTime = 0.0f;
};

class TimeManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)

 public:
  static constexpr float kNominalStep = 0.02f;
  static constexpr float kMinimumStep = 0.00001f;

  TimeManager(MemoryLabel label, ObjectCreationMode mode);
  ~TimeManager() override;

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;

  /// The frame step.
  void Update();
  /// True while another fixed step is due; the active clock is then the fixed clock.
  bool AdvanceFixedStep();
  void ResetTime(bool playMode);
  void RestartTimeAfterLoad();
  void RestartAfterPause();
  /// Accepts 0 to 100; anything else (NaN included) is refused with an error.
  void SetTimeScale(float scale);
  /// A fresh sample of real time since the last reset.
  double GetRealtimeSinceStartup() const;

  double GetCurTime() const { return m_ActiveTime.m_CurTime; }
  float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
  float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
  float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
  float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
  double GetFixedTime() const { return m_FixedTime.m_CurTime; }
  double GetFrameTime() const { return m_DynamicTime.m_CurTime; }
  int32_t GetFrameCount() const { return m_FrameCount; }
  int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
  /// The unscaled time: real time since the last reset, sampled at the last frame step.
  double GetRealtimeSinceStartupOfFrame() const { return m_RealtimeSinceStartup; }
  double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
  float GetTimeScale() const { return m_TimeScale; }
  float GetMaximumTimestep() const { return m_MaximumTimestep; }
  bool IsInFixedStep() const { return m_IsInFixedStep; }
  double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurTime + m_LevelLoadOffset; }
  const TimeHolder& GetActiveTime() const { return m_ActiveTime; }

  void SetFixedDeltaTime(float step) { m_FixedTime.m_DeltaTime = step; }
  void SetMaximumTimestep(float step) { m_MaximumTimestep = step; }

  /// The clocks as the delayed calls read them; the player loop installs those of the manager in
  /// slot 7 at every frame step, and the destructor takes them out again.
  FrameTimeSource& GetFrameTimeSource() { return m_Clocks; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
  }

 private:
  class Clocks final : public FrameTimeSource {
   public:
    explicit Clocks(const TimeManager& owner) : m_Owner(owner) {}
    double GetFixedTime() const override { return m_Owner.GetFixedTime(); }
    double GetFrameTime() const override { return m_Owner.GetFrameTime(); }
    double GetCurrentTime() const override { return m_Owner.GetCurTime(); }
    int32_t GetFrameCount() const override { return m_Owner.GetFrameCount(); }

   private:
    const TimeManager& m_Owner;
  };

  TimeHolder m_FixedTime;
  TimeHolder m_DynamicTime;
  TimeHolder m_ActiveTime;
  bool m_FirstFrame = true;
  bool m_FirstFrameAfterReset = true;
  bool m_FirstFixedFrameAfterReset = true;
  int32_t m_FrameCount = 0;
  int32_t m_RenderFrameCount = 0;
  double m_ZeroTime = 0.0;
  double m_RealtimeStartupTime = 0.0;
  double m_LevelLoadOffset = 0.0;
  double m_RealtimeSinceStartup = 0.0;
  double m_UnscaledDeltaTime = 0.0;
  bool m_IsInFixedStep = false;
  float m_TimeScale = 1.0f;
  float m_MaximumTimestep = 1.0f / 3.0f;
  Clocks m_Clocks{*this};
};

/// The manager in slot 7, or null before the global managers are loaded.
TimeManager* GetTimeManager();
