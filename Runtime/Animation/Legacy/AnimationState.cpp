/*
 * Advances a single playing clip: it turns elapsed time and speed into a position in the clip,
 * fires the events passed on the way and moves the weight along its fades. UpdateAnimationState
 * drives a step, calling FireEvents for the stretch covered and then UpdateFading, whose result
 * says whether the state stopped. m_Time runs on unwrapped while m_WrappedTime is its place in the
 * clip's range, and the event index with its cursor tells which event comes next. Event handlers
 * may change time or speed in the middle of a step, so the code checks for that after each call.
 */
#include "Runtime/Animation/Legacy/AnimationState.h"

#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// One hook shared by all states; passing null to SetEventFireFunction brings the default back.
AnimationState::EventFireFunction g_FireEvent = &FireAnimationEventForState;

// Zero is a sign of its own, so pausing counts as a change of direction.
int Sign(float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); }

// Floor-based remainder in double, so long playback keeps its precision.
double FloorMod(double u, double range) { return u - range * std::floor(u / range); }

}  // namespace

// Times inside the range come back unchanged, and clamping modes hold at the nearer end. For a
// range of 1 to 3 and t = 3.5, looping gives 1.5 and ping-pong 2.5. The stop itself counts as
// outside, so looping maps 3 to 1.
float WrapAnimationTime(float start, float stop, int32_t mode, float t) {
  if (stop <= t) {
    if (mode == kWrapClamp || mode == kWrapClampForever) return stop;
  } else if (start <= t) {
    return t;
  } else if (mode == kWrapClamp || mode == kWrapClampForever) {
    return start;
  }
  const float range = stop - start;
  if ((mode == kWrapLoop || mode == kWrapPingPong) && !(range > 0.0f)) return start;  // an empty range holds
  if (mode == kWrapLoop) {
    const float u = t - start;
    return start + (u - range * std::floor(u / range));
  }
  if (mode == kWrapPingPong) {
    // Folds the time into a double range, forth and back, then measures the distance from its
    // middle, where the position is at stop.
    float u = t - start;
    u = u - 2.0f * range * std::floor(u / (2.0f * range));
    u = u - range;
    return start + (range - std::fabs(u));
  }
  // The default mode does not wrap, so positions outside the range are passed through.
  return t;
}

void AnimationState::SetEventFireFunction(EventFireFunction function) {
  g_FireEvent = function ? function : &FireAnimationEventForState;
}

// OnClipChanged gets from a list node back to its state through this pointer.
AnimationState::AnimationState() { m_ClipNode.owner = this; }

AnimationState::~AnimationState() {
  m_Clip = nullptr;
  m_MixingTransforms.clear();
  m_Name.clear();
  ReleaseCurves();
  // The clip's list must not keep a node inside a destroyed state, as OnClipChanged walks that
  // list.
  m_ClipNode.RemoveFromList();
  ReleaseScriptingObject();
}

namespace {
// The managed state is a tracked handle: its one field, right after the object header, points
// at the native state.
AnimationState*& TrackedState(ScriptingObjectPtr wrapper) {
  return *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(wrapper) + kManagedObjectHeaderSize);
}
}  // namespace

// Created on the first request; later calls return the target of the same handle. Null when the
// managed class is absent or the allocation fails, and then the next call tries again.
ScriptingObjectPtr AnimationState::GetScriptingObject() {
  if (m_ManagedHandle) return GetScriptingGCHandleTarget(m_ManagedHandle);
  ScriptingClassPtr klass = GetAnimationScriptingClasses().animationState;
  ScriptingObjectPtr wrapper = klass ? ScriptingObject::New(klass) : nullptr;
  if (!wrapper) return nullptr;
  TrackedState(wrapper) = this;
  m_ManagedHandle = CreateScriptingGCHandle(wrapper);
  return wrapper;
}

// Also null for a wrapper whose state has ended, because ReleaseScriptingObject clears the
// pointer.
AnimationState* AnimationState::FromScriptingObject(ScriptingObjectPtr wrapper) {
  return wrapper ? TrackedState(wrapper) : nullptr;
}

void AnimationState::ReleaseScriptingObject() {
  if (!m_ManagedHandle) return;
  // The managed object may outlive the state: its calls then find no state.
  if (ScriptingObjectPtr wrapper = GetScriptingGCHandleTarget(m_ManagedHandle)) TrackedState(wrapper) = nullptr;
  FreeScriptingGCHandle(m_ManagedHandle);
  m_ManagedHandle = 0;
}

int32_t AnimationState::EventCount() const { return m_Clip ? int32_t(m_Clip->GetEvents().size()) : 0; }

// Leaves the state disabled at time 0 with weight 0, layer 0 and speed 1.
void AnimationState::Init(const char* name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime) {
  SetFlag(kIsClone, isClone);
  m_Name = name ? name : "";
  if (clip) {
    m_Clip = clip;
    m_ClipRange = clip->GetRange();
    AnimationStateListNode*& head = clip->GetStateListHead();
    // Leaves any previous clip's list before joining the new one at its head. The node's link
    // holds the address of the pointer that leads to it, either the head or the predecessor's
    // next, and is updated on both sides.
    m_ClipNode.RemoveFromList();
    m_ClipNode.next = head;
    if (head) head->link = &m_ClipNode.next;
    m_ClipNode.link = &head;
    head = &m_ClipNode;
    SetFlag(kHasEvents, !clip->GetEvents().empty());
  }
  m_BlendMode = 0;
  m_Weight = 0.0f;
  m_WrappedTime = 0.0f;
  m_FadeOutLength = 0.0f;
  m_EventIndex = -1;
  m_Time = 0.0;
  m_LastGlobalTime = globalTime;
  m_Layer = 0;
  m_Speed = m_SyncedSpeed = 1.0f;
  // Only playback flags are cleared; the clone and event flags set above survive.
  m_Flags = uint16_t(
      m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kRemoveWhenStopped | kAutoFadeOutStarted | kMarkedForRemoval));
  SetCursor(kCursorRecompute);
  // Needs range, time and speed in place, since it computes the wrapped time and the stop time
  // from them.
  SetWrapMode(wrapMode);
  m_WrappedTime = WrapAnimationTime(m_ClipRange.first, m_ClipRange.second, m_WrapMode, 0.0f);
  m_DirtyMask = 3;
}

// Modes that play once stop at the end they are heading for; the others get an infinity and never
// reach it. It has to run again when mode or speed changes, as the setters do.
void AnimationState::ComputeStopTime() {
  if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp)
    m_StopTime = m_Speed < 0.0f ? m_ClipRange.first : m_ClipRange.second;
  else
    m_StopTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
}

void AnimationState::SetWrapMode(int32_t mode) {
  m_WrapMode = mode;
  // Derived from the unwrapped time, so switching modes loses nothing: in a range of 1 to 3, time
  // 3.5 moves from 1.5 when looping to 2.5 in ping-pong.
  m_WrappedTime = WrapAnimationTime(m_ClipRange.first, m_ClipRange.second, mode, float(m_Time));
  ComputeStopTime();
}

void AnimationState::SetEnabled(bool enabled) {
  // Restarts the clock only on a real change to enabled. Otherwise the time spent disabled would
  // count as one large step, or a running state would lose the time since its last update.
  if (enabled && !IsEnabled())
    if (TimeManager* time = GetTimeManager()) m_LastGlobalTime = time->GetCurTime();
  SetFlag(kEnabled, enabled);
}

void AnimationState::SetTime(float seconds) {
  m_Time = seconds;
  m_WrappedTime = WrapAnimationTime(m_ClipRange.first, m_ClipRange.second, m_WrapMode, seconds);
  // Events between the old and the new time are not fired; the next search starts from the new
  // position. FireEvents also reads this cursor value as a sign that a handler interfered.
  SetCursor(kCursorRecompute);
}

void AnimationState::SetSpeed(float speed) {
  // Paused means a handler stopped the state at an event that has already fired, with the index
  // still on it. Resuming steps off that event so it does not fire again.
  if (GetCursor() == kCursorPaused) {
    if (speed != 0.0f) {
      int32_t direction = speed > 0.0f ? 1 : -1;
      const float range = m_ClipRange.second - m_ClipRange.first;
      if (m_WrapMode == kWrapPingPong && range > 0.0f) {
        // Odd ping-pong cycles run backward through the clip: in a range of 1 to 3, time 3.5 is in
        // cycle 1, so a positive speed moves the index down.
        const double cycle = std::floor((m_Time - m_ClipRange.first) / range);
        if (std::fmod(cycle, 2.0) != 0.0) direction = -direction;
      }
      SetCursor(kCursorValid);
      m_EventIndex += direction;
    }
  } else if (Sign(speed) != Sign(m_Speed)) {
    SetCursor(kCursorRecompute);
  }
  m_Speed = m_SyncedSpeed = speed;
  ComputeStopTime();
}

// Fade speed is weight per second: from 0.2 to 1 in 0.4 seconds is 2. A very short length gives a
// speed that reaches the target almost at once. A faster fade already under way to the same target
// keeps its speed.
void AnimationState::SetupFade(bool stopWhenFaded, float target, float length) {
  const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
  const bool keep =
      IsFading() && std::fabs(m_TargetWeight - target) <= 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed);
  if (!keep) m_FadeSpeed = speed;
  // A state already at its target would get speed 0 and never pass the target, so the fade would
  // not end. The large speed overshoots on the next step and is set back to the target.
  if (std::fabs(m_FadeSpeed) <= 0.0001f) m_FadeSpeed = 100000.0f;
  m_TargetWeight = target;
  m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kAutoFadeOutStarted));
  m_Flags = uint16_t(m_Flags | kFading);
  SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::SetWeightImmediate(bool stopWhenFaded, float weight) {
  m_Weight = weight;
  m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kAutoFadeOutStarted));
  SetFlag(kStopWhenFaded, stopWhenFaded);
}

// Rewinds and disables but leaves weight and speed alone. Only a state that was still enabled is
// marked for removal, so a second call does not mark it.
void AnimationState::Stop() {
  if ((m_Flags & kEnabled) && (m_Flags & kRemoveWhenStopped)) m_Flags = uint16_t(m_Flags | kMarkedForRemoval);
  m_Time = 0.0;
  m_WrappedTime = WrapAnimationTime(m_ClipRange.first, m_ClipRange.second, m_WrapMode, 0.0f);
  m_Flags = uint16_t(m_Flags & ~(kFading | kEnabled | kStopWhenFaded));
  SetCursor(kCursorRecompute);
}

// Returns true when fading has stopped the state in this step. While events fire, m_WrappedTime
// still holds the old position, which is where a cursor search starts.
bool AnimationState::UpdateAnimationState(Object* component, double globalTime) {
  const float dt = float(globalTime - m_LastGlobalTime);
  m_LastGlobalTime = globalTime;
  const float advance = m_SyncedSpeed * dt;
  if (advance != 0.0f) {
    const double previous = m_Time;
    m_Time += advance;
    const double T = m_Time;
    const float W0 = m_WrappedTime;
    float W = W0 + advance;
    const bool forward = m_SyncedSpeed >= 0.0f;
    const bool events = (m_Flags & kHasEvents) && m_Clip;
    const float start = m_ClipRange.first, stop = m_ClipRange.second, range = stop - start;
    switch (m_WrapMode) {
      case kWrapDefault:
        if (events) FireEvents(component, forward, W, start, start, false);
        break;
      case kWrapClamp:
      case kWrapClampForever:
        // Taken from the unwrapped time, which keeps running beyond the ends.
        W = T < start ? start : (T > stop ? stop : float(T));
        if (events) FireEvents(component, forward, float(T), start, start, false);
        break;
      case kWrapLoop:
        if (!(range > 0.0f)) {
          W = start;
        } else if (W >= stop) {
          // Fires the events up to stop, then those from start to the new position. In a range of
          // 1 to 3, time 3.5 gives W = 1.5 and o = 1, the unwrapped time at which the finished
          // cycle began; the new cycle began at o + range = 3. If a handler interferes in the
          // first part, the second is dropped.
          W = float(start + FloorMod(T - start, range));
          if (events) {
            const float o = float(T - (W - start) - range);
            if (FireEvents(component, forward, stop, start, o, false)) {
              m_EventIndex = 0;
              SetCursor(kCursorValid);
              FireEvents(component, forward, W, start, o + range, false);
            }
          }
        } else if (W >= start) {
          if (events) FireEvents(component, forward, W, start, float(T - (W - start)), false);
        } else {
          // The mirrored case: time 0.5 in a range of 1 to 3 gives W = 2.5 and o = 1, and the
          // cycle entered from its end began at o - range = -1.
          W = float(start + FloorMod(T - start, range));
          if (events) {
            const float o = float(T + (stop - W));
            if (FireEvents(component, forward, start, start, o, false)) {
              // This is -1 if a handler has emptied the list, which FireEvents takes as nothing to
              // fire.
              m_EventIndex = EventCount() - 1;
              SetCursor(kCursorValid);
              FireEvents(component, forward, W, start, o - range, false);
            }
          }
        }
        break;
      case kWrapPingPong: {
        W = WrapAnimationTime(start, stop, kWrapPingPong, float(T));
        if (!events || !(range > 0.0f)) break;
        const double c0 = std::floor((previous - start) / range), c1 = std::floor((T - start) / range);
        const bool odd = std::fmod(c1, 2.0) != 0.0;
        // Direction within the clip: odd cycles run against the direction of time.
        const bool direction = forward != odd;
        const auto& list = m_Clip->GetEvents();
        if (c0 == c1) {
          FireEvents(component, direction, W, start, float(T - (W - start)), false);
        } else if (!direction) {
          // Bounced at the stop end.
          const float o = float(forward ? T - (stop - W) : T + (stop - W));
          // o is the unwrapped time of the bounce. In a range of 1 to 3, time 3.5 gives W = 2.5
          // and o = 3, so an event at 2.8 lies at 2.8 on the way up and at 3.2 on the way down,
          // which is what the reverse flag selects.
          if (FireEvents(component, true, stop, stop, o, !forward)) {
            // An event exactly at stop has just fired on the way up, so the way down begins with
            // the one before it.
            const bool lastAtStop = !list.empty() && list.back().time == stop;
            m_EventIndex = EventCount() - (lastAtStop ? 2 : 1);
            SetCursor(kCursorValid);
            FireEvents(component, false, W, start, o, forward);
          }
        } else {
          // Bounced at the start end.
          const float o = float(forward ? T - (W - start) : T + (W - start));
          if (FireEvents(component, false, start, start, o, forward)) {
            // Likewise, an event exactly at start is not fired a second time after the bounce.
            const bool firstAtStart = !list.empty() && list.front().time == start;
            m_EventIndex = firstAtStart ? 1 : 0;
            SetCursor(kCursorValid);
            FireEvents(component, true, W, stop, o, !forward);
          }
        }
        break;
      }
      default: ErrorString("Unknown wrapMode"); break;
    }
    // A handler that moved the state has already set the wrapped time, and its value stands.
    if (m_WrappedTime == W0) m_WrappedTime = W;
  }
  // Fades run on elapsed time, unaffected by playback speed, and go on while the speed is 0.
  return UpdateFading(dt);
}

// Fires events from the index up to and including limit. True means the stretch was completed;
// false means a handler changed time or direction, and the caller must abandon the rest of the
// step. Offset is the unwrapped time at clip position base, and reverse says that clip time runs
// against it.
bool AnimationState::FireEvents(Object* component, bool forward, float limit, float base, float offset, bool reverse) {
  if (!m_Clip) return true;
  // Searches from the current position, which itself counts: the first event at or after it going
  // forward, the last at or before it going backward.
  if (GetCursor() == kCursorRecompute) {
    const auto& events = m_Clip->GetEvents();
    int32_t found = -1;
    if (forward) {
      for (int32_t i = 0; i < int32_t(events.size()) && found < 0; ++i)
        if (events[size_t(i)].time >= m_WrappedTime) found = i;
    } else {
      for (int32_t i = int32_t(events.size()) - 1; i >= 0 && found < 0; --i)
        if (events[size_t(i)].time <= m_WrappedTime) found = i;
    }
    if (found >= 0) {
      m_EventIndex = found;
      SetCursor(kCursorValid);
    } else {
      SetCursor(kCursorNoEventAhead);
    }
  }
  if (m_EventIndex < 0) return true;
  const int32_t step = forward ? 1 : -1;
  while (m_Clip && m_EventIndex < EventCount()) {
    // A copy: a handler may change the clip's events.
    AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventIndex)];
    if (forward ? event.time > limit : event.time < limit) return true;
    const float speedBefore = m_SyncedSpeed;
    const float wrappedBefore = m_WrappedTime;
    g_FireEvent(event, component, this);
    // Any other value means the handler did not jump or change direction, so the next event
    // follows.
    if (GetCursor() != kCursorRecompute) {
      m_EventIndex += step;
      if (m_EventIndex < 0) return true;
      continue;
    }
    // An unchanged position tells a change of speed from a jump. After a jump, the time the
    // handler set is kept.
    if (Sign(m_SyncedSpeed) != Sign(speedBefore) && m_WrappedTime == wrappedBefore) {
      // The handler reversed (or paused) the state at this event.
      const double along = double(event.time) - double(base);
      // Puts the state exactly at the event rather than at the end of the step, so playback turns
      // round where the handler asked for it.
      m_Time = reverse ? offset - along : offset + along;
      m_WrappedTime = event.time;
      if (m_SyncedSpeed != 0.0f) {
        // Going forward at index 2 the next event is now 1, so the one just fired is not repeated.
        m_EventIndex -= step;
        SetCursor(kCursorValid);
      } else {
        SetCursor(kCursorPaused);
      }
    }
    return false;
  }
  return true;
}

bool AnimationState::UpdateFading(float dt) {
  bool stopped = false;
  if (!(m_Flags & kAutoFadeOutStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp)) {
    // How far playback is past the point where the automatic fade-out begins. With a stop time of
    // 3, a fade length of 0.5 and time 2.7, r is 0.2, and the fade starts that far in. With length
    // 0 the state stops as soon as it passes its stop time.
    const double r = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_FadeOutLength)
                                     : (double(m_StopTime) + m_FadeOutLength) - m_Time;
    if (r > 0.0) {
      SetupFade(true, 0.0f, m_FadeOutLength);
      m_Flags = uint16_t(m_Flags | kAutoFadeOutStarted);
      stopped = UpdateFadeWeight(m_FadeOutLength == 0.0f, float(r));
    }
  }
  if (IsFading()) return UpdateFadeWeight(false, dt);
  return stopped;
}

// True only if the state was stopped; a fade that merely reaches its target returns false. Except
// with finishNow, the weight has to pass the target, not just equal it.
bool AnimationState::UpdateFadeWeight(bool finishNow, float step) {
  m_Weight += m_FadeSpeed * step;
  const bool complete = finishNow || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                        (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
  if (!complete) return false;
  m_Weight = m_TargetWeight;
  m_Flags = uint16_t(m_Flags & ~(kFading | kAutoFadeOutStarted));
  if (m_Flags & kStopWhenFaded) {
    // Stop rewinds the wrapped time, so the end position is kept first for SetupFinalSample.
    m_FinalWrappedTime = m_WrappedTime;
    Stop();
    return true;
  }
  return false;
}

// An empty list lets all transforms through. A recursive entry whose transform no longer exists
// matches nothing, so a list holding only such entries excludes everything.
bool AnimationState::ShouldMixTransform(Transform& transform) const {
  if (m_MixingTransforms.empty()) return true;
  for (const auto& [instanceID, recursive] : m_MixingTransforms) {
    if (recursive) {
      auto* mixing = dynamic_cast<Transform*>(InstanceIDToObjectIfLive(instanceID));
      if (mixing && transform.IsChildOf(*mixing)) return true;
    } else if (transform.GetInstanceID() == instanceID) {
      return true;
    }
  }
  return false;
}

// Lets a stopped state be sampled once more at the position where it ended. CleanupFinalSample
// must follow: it swaps the times back, restores the weight and disables the state.
void AnimationState::SetupFinalSample() {
  std::swap(m_WrappedTime, m_FinalWrappedTime);
  m_SavedWeight = m_Weight;
  m_Weight = std::bit_cast<float>(kFinalSampleWeightBits);
  m_Flags = uint16_t(m_Flags | kEnabled);
}

void AnimationState::CleanupFinalSample() {
  m_Weight = m_SavedWeight;
  std::swap(m_WrappedTime, m_FinalWrappedTime);
  m_Flags = uint16_t(m_Flags & ~kEnabled);
}

// Entries start out null. At least one slot is allocated, so the table pointer is not null even
// for a count of 0.
void AnimationState::AllocateCurves(int32_t count) {
  ReleaseCurves();
  m_Flags = uint16_t(m_Flags | kOwnsCurves);
  m_Curves = new const void*[size_t(count > 0 ? count : 1)]();
}

void AnimationState::ReleaseCurves() {
  if (m_Flags & kOwnsCurves) delete[] m_Curves;
  m_Curves = nullptr;
}

// The old table is released while the ownership flag still describes it; clearing the flag first
// would leak an owned table. The borrowed pointer does not follow a later reallocation in the
// other state, so it has to be shared again then.
void AnimationState::ShareCurves(AnimationState& other) {
  ReleaseCurves();
  m_Flags = uint16_t(m_Flags & ~kOwnsCurves);
  m_Curves = other.m_Curves;
}

// A null clip means the states lose theirs: each one drops its pointer and event flag.
void AnimationState::OnClipChanged(AnimationClip* clip, AnimationStateListNode*& states) {
  for (AnimationStateListNode* node = states; node; node = node->next) {
    AnimationState& state = *node->owner;
    if (clip) {
      state.m_ClipRange = clip->GetRange();
      state.SetFlag(kHasEvents, !clip->GetEvents().empty());
    } else {
      state.m_Clip = nullptr;
      state.SetFlag(kHasEvents, false);
    }
    state.m_DirtyMask |= 1;
  }
  // Unlinking waits until the walk is over, because the walk needs each node's next pointer. Every
  // removal moves the head on until the list is empty.
  if (!clip)
    while (states) states->RemoveFromList();
}
