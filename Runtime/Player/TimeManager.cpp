/*
 * Runs a dynamic clock that follows real time and a fixed clock that chases it in equal steps.
 * Whichever is current is copied into m_ActiveTime, which GetCurTime and GetDeltaTime read. Each
 * frame, Update moves the dynamic clock first; AdvanceFixedStep is then called until it returns
 * false, which makes the dynamic clock active again. Resets and pauses set flags that the next
 * Update or fixed step consumes.
 */
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
// The comparison bound of the shortest frame: the double nearest the float 1e-5.
constexpr double kMinimumElapsed = double(TimeManager::kMinimumStep);
}  // namespace

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {
  // Set before ResetTime, which divides by the fixed step.
  m_FixedTime.m_DeltaTime = kNominalStep;
  ResetTime(true);  // the player always runs in play mode
}

TimeManager::~TimeManager() {
  // Removes the frame time source only if it is this manager's own, as m_Clocks refers to this
  // object.
  if (&::GetFrameTimeSource() == &m_Clocks) SetFrameTimeSource(nullptr);
}

void TimeManager::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The loader runs no consistency pass over the global managers, and an unchecked step of 0
  // or NaN would keep the fixed-step loop granting steps forever.
  CheckConsistency();
  // Derived only after the check above has made the step non-zero.
  m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
  m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency() {
  Super::CheckConsistency();
  float& step = m_FixedTime.m_DeltaTime;
  // NaN compares false everywhere, so it would pass both clamps: it becomes the default.
  if (std::isnan(step)) step = kNominalStep;
  if (step > 10.0f) step = 10.0f;
  if (step < 0.0001f) step = 0.0001f;
  // Uses the step already clamped: a step of 0.5 raises a maximum of 0.333 to 0.5.
  if (std::isnan(m_MaximumTimestep) || m_MaximumTimestep < step) m_MaximumTimestep = step;
  // The time scale of a file is held to the range SetTimeScale accepts, NaN to the default.
  if (std::isnan(m_TimeScale)) m_TimeScale = 1.0f;
  m_TimeScale = std::clamp(m_TimeScale, 0.0f, 100.0f);
}

void TimeManager::ResetToDefaults() {
  Super::ResetToDefaults();
  m_FixedTime.m_DeltaTime = kNominalStep;
  m_TimeScale = 1.0f;
  m_MaximumTimestep = 1.0f / 3.0f;
}

void TimeManager::Update() {
  ++m_FrameCount;
  ++m_RenderFrameCount;

  const double now = GetTimeSinceStartup();
  const double sinceStartup = now - m_RealtimeStartupTime;
  // Neither clamped nor scaled, and updated before the early return, so real time keeps counting
  // on the first frame.
  m_UnscaledDeltaTime = sinceStartup - m_RealtimeSinceStartup;
  m_RealtimeSinceStartup = sinceStartup;

  // The game clock stands still on this frame. The nominal step follows on the next Update,
  // because m_FirstFrameAfterReset is still set.
  if (m_FirstFrame) {
    m_FirstFrame = false;
    return;
  }

  const double cur = m_DynamicTime.m_CurTime;
  double next;
  if (m_FirstFrameAfterReset) {
    next = cur + double(m_TimeScale * kNominalStep);
  } else {
    // Equals the real time since the last Update. Both limits apply before scaling: with a maximum
    // of 0.25 and a scale of 2, a 1 s frame advances the clock by 0.5 s. At scale 1 the time is
    // taken straight from the sample, which avoids accumulating float rounding.
    const double elapsed = (now - m_ZeroTime) - cur;
    if (elapsed > double(m_MaximumTimestep))
      next = cur + double(m_TimeScale * m_MaximumTimestep);
    else if (elapsed < kMinimumElapsed)
      next = cur + double(m_TimeScale * kMinimumStep);
    else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
      next = now - m_ZeroTime;
    else
      next = cur + double(m_TimeScale * float(elapsed));
  }

  m_DynamicTime.m_LastTime = cur;
  m_DynamicTime.m_CurTime = next;
  const float delta = float(next - cur);
  m_DynamicTime.m_DeltaTime = delta;
  // At time scale 0 the delta is 0; the fallback of 1 avoids dividing by it.
  m_DynamicTime.m_InvDeltaTime = delta > kMinimumStep ? 1.0f / delta : 1.0f;

  // From 0 the weight runs 0.2, 0.36, 0.488 towards 1, so k runs 1, 0.56, 0.41 towards 0.2: the
  // first delta is taken whole, later ones are blended in ever more gently.
  const float weight = m_DynamicTime.m_SmoothingWeight * 0.8f + 0.2f;
  m_DynamicTime.m_SmoothingWeight = weight;
  const float k = 0.2f / weight;
  m_DynamicTime.m_SmoothDeltaTime = (1.0f - k) * m_DynamicTime.m_SmoothDeltaTime + k * delta;

  m_ActiveTime = m_DynamicTime;
  // Rebased every frame, so time cut off by the maximum or changed by the scale is not caught up
  // later.
  m_ZeroTime = now - next;

  if (m_FirstFrameAfterReset) {
    m_FirstFrameAfterReset = false;
    // The next frame's k is 1 again, which drops the nominal step from the average.
    m_DynamicTime.m_SmoothingWeight = 0.0f;
  }
}

bool TimeManager::AdvanceFixedStep() {
  const double next = m_FixedTime.m_CurTime + double(m_FixedTime.m_DeltaTime);
  if (next > m_DynamicTime.m_CurTime) {
    // The first step after a reset is granted even when not due, and leaves the fixed clock where
    // it is. With a 0.02 step it runs at time 0, and the next one runs once the dynamic clock
    // reaches 0.02.
    if (!m_FirstFixedFrameAfterReset) {
      m_ActiveTime = m_DynamicTime;
      m_IsInFixedStep = false;
      return false;
    }
    m_FixedTime.m_LastTime = m_FixedTime.m_CurTime;
  } else {
    m_FixedTime.m_LastTime = m_FixedTime.m_CurTime;
    if (!m_FirstFixedFrameAfterReset) m_FixedTime.m_CurTime = next;
  }
  m_ActiveTime = m_FixedTime;
  m_IsInFixedStep = true;
  m_FirstFixedFrameAfterReset = false;
  return true;
}

void TimeManager::ResetTime(bool playMode) {
  m_DynamicTime.m_CurTime = m_DynamicTime.m_LastTime = 0.0;
  m_DynamicTime.m_DeltaTime = playMode ? kNominalStep : 0.0f;
  m_DynamicTime.m_InvDeltaTime = playMode ? 1.0f / kNominalStep : 0.0f;
  m_DynamicTime.m_SmoothDeltaTime = 0.0f;
  m_DynamicTime.m_SmoothingWeight = 0.0f;

  m_FixedTime.m_CurTime = m_FixedTime.m_LastTime = 0.0;
  m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

  m_ActiveTime = m_DynamicTime;
  m_FirstFrame = m_FirstFrameAfterReset = m_FirstFixedFrameAfterReset = true;
  m_FrameCount = m_RenderFrameCount = 0;

  // One sample for both, so game time and real time start together.
  m_ZeroTime = m_RealtimeStartupTime = GetTimeSinceStartup();
  m_RealtimeSinceStartup = m_UnscaledDeltaTime = m_LevelLoadOffset = 0.0;
}

void TimeManager::RestartTimeAfterLoad() {
  // Makes GetTimeSinceLevelLoad start from 0 while the clock itself runs on: at 12.5 s the offset
  // is -12.5.
  m_LevelLoadOffset = -m_DynamicTime.m_CurTime;
  m_FirstFrame = true;
  m_FirstFrameAfterReset = true;
}

// The next Update advances by the scaled nominal step instead of the length of the pause, which
// the unscaled delta still includes.
void TimeManager::RestartAfterPause() { m_FirstFrameAfterReset = true; }

void TimeManager::SetTimeScale(float scale) {
  if (scale >= 0.0f && scale <= 100.0f) {
    m_TimeScale = scale;
    return;
  }
  ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

double TimeManager::GetRealtimeSinceStartup() const { return GetTimeSinceStartup() - m_RealtimeStartupTime; }

TimeManager* GetTimeManager() { return static_cast<TimeManager*>(FindManagerBySlot(kTimeManagerSlot)); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(TimeManager)
