/*
 * Moves a tween's progress value, factor, from frame to frame and turns it into a displayed value.
 * Update picks a clock and calls Advance, which adds the signed speed, folds factor according to
 * style and hands it to ApplyFactor for easing, the curve and ApplyValue. The sign of speed is the
 * direction of play. A Once tween disables itself at its end and then runs its callbacks through
 * RunFinished.
 */
#include <cmath>

#include "Game/Toolkits/Widgets/Interaction/TweenTexts.h"
#include "Game/Toolkits/Widgets/Interaction/UITweenBase.h"
#include "Managed/Engine/Input.h"

namespace Tarq {
namespace VE = VeltoEngine;

// The two keys at (0, 0) and (1, 1) have facing slopes of 1, which makes a straight line: the
// curve returns its input.
VE::AnimationCurve* UITweenBase::DefaultCurve() {
  auto* keys = ManagedArrayOf<VE::Keyframe>::New(2);
  (*keys)[0] = VE::Keyframe{0.0f, 0.0f, 0.0f, 1.0f};
  (*keys)[1] = VE::Keyframe{1.0f, 1.0f, 1.0f, 0.0f};
  return RuntimeApi::New<VE::AnimationCurve>(keys);
}

float UITweenBase::GetSpeed() {
  if (duration == 0.0f) return 1000.0f;
  // Recomputed only after duration changed, and the sign is kept: a tween playing backwards with a
  // new duration of 0.5 gets speed -2.
  if (cachedDuration != duration) {
    cachedDuration = duration;
    speed = std::fabs(1.0f / duration) * (speed >= 0.0f ? 1.0f : -1.0f);
  }
  return speed;
}

// Four parabola pieces, each reaching 1 where it ends. For 0.5 the second piece gives 7.5625 *
// 0.045454 * 0.045454 + 0.75, about 0.766.
float UITweenBase::Bounce(float x) {
  if (x < 0.363636f) return 7.5625f * x * x;
  if (x < 0.727272f) {
    x -= 0.545454f;
    return 7.5625f * x * x + 0.75f;
  }
  if (x < 0.90909f) {
    x -= 0.818181f;
    return 7.5625f * x * x + 0.9375f;
  }
  x -= 0.9545454f;
  return 7.5625f * x * x + 0.984375f;
}

float UITweenBase::Ease(float v) {
  constexpr float kPi = 3.14159265358979f;
  constexpr float kTwoPi = 2.0f * kPi;
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  switch (easing) {
    case Easing::EaseIn: v = steeper ? v * v : 1.0f - std::sin(0.5f * kPi * (1.0f - v)); break;
    case Easing::EaseOut: v = steeper ? 1.0f - (1.0f - v) * (1.0f - v) : std::sin(0.5f * kPi * v); break;
    case Easing::EaseInOut:
      if (steeper) {
        // Mirrors one squared curve around the middle: 0.25 gives 0.125 and 0.75 gives 0.875.
        const float c = v * 2.0f - 1.0f;
        const float s = c >= 0.0f ? 1.0f : -1.0f;
        const float a = 1.0f - std::fabs(c);
        v = s * (1.0f - a * a) * 0.5f + 0.5f;
      } else {
        v = v - std::sin(v * kTwoPi) / kTwoPi;
      }
      break;
    case Easing::BounceIn: v = Bounce(v); break;
    case Easing::BounceOut: v = 1.0f - Bounce(1.0f - v); break;
    default: break;
  }
  return v;
}

void UITweenBase::ApplyFactor(float value, bool isFinished) {
  float v = Ease(value);
  if (curve) v = curve->Evaluate(v);
  ApplyValue(v, isFinished);
}

void UITweenBase::Update() {
  if (useRealTime)
    Advance(RealTimeClock::GetDeltaTime(), RealTimeClock::GetTime());
  else
    Advance(VE::Time::get_deltaTime(), VE::Time::get_time());
}

void UITweenBase::Advance(float delta, float now) {
  if (!started) {
    started = true;
    // The first call only starts the clock, so time before the tween began is not counted.
    // startTime and now must come from the same clock.
    startTime = now + delay;
    delta = 0.0f;
  }
  if (now < startTime) return;
  factor += duration == 0.0f ? 1.0f : GetSpeed() * delta;
  if (style == Style::PingPong) {
    if (factor > 1.0f) {
      // An overshoot is reflected: 1.2 becomes 0.8 and the direction turns.
      factor = 1.0f - (factor - std::floor(factor));
      speed = -speed;
    } else if (factor < 0.0f) {
      factor = -factor;
      factor -= std::floor(factor);
      speed = -speed;
    }
  } else if (style == Style::Loop && factor > 1.0f) {
    factor -= std::floor(factor);
  }
  // PingPong and Loop never finish. A Once tween at exactly 0 or 1 still counts as running and
  // finishes on a later step past the end.
  if (style != Style::Once || (duration != 0.0f && factor >= 0.0f && factor <= 1.0f)) {
    ApplyFactor(factor, false);
    return;
  }
  factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
  ApplyFactor(factor, true);
  // Disabled before the callbacks, so one that restarts the tween leaves it enabled. If that
  // restart ends inside the callback, the test of current keeps the callbacks from nesting.
  set_enabled(false);
  if (current != this) RunFinished();
}

void UITweenBase::RunFinished() {
  UITweenBase* previous = current;
  current = this;
  if (finishedCallbacks) {
    // A fresh list replaces the one being run, so callbacks added meanwhile do not disturb the
    // iteration. Afterwards the lasting ones are put back and the one-shot ones dropped.
    runningCallbacks = finishedCallbacks;
    finishedCallbacks = RuntimeApi::New<TarqList<EventDelegate*>>();
    EventDelegate::ExecuteList(runningCallbacks);
    for (int32_t i = 0; i < runningCallbacks->size; ++i) {
      EventDelegate* entry = (*runningCallbacks->buffer)[size_t(i)];
      if (entry && !entry->oneShot) EventDelegate::AddCopyWithOneShot(finishedCallbacks, entry, false);
    }
    runningCallbacks = nullptr;
  }
  if (VE::Present(finishedReceiver) && finishedMessage && finishedMessage->GetLength() > 0)
    finishedReceiver->SendMessage(finishedMessage, this, VE::SendMessageOptions::ReceiverOptional);
  current = previous;
}

void UITweenBase::PlayDirection(bool forward) {
  const float magnitude = std::fabs(GetSpeed());
  speed = forward ? magnitude : -magnitude;
  set_enabled(true);
  // The first step happens inside this call. factor is not reset, so a tween reversed half way
  // returns from where it stands.
  Update();
}

void UITweenBase::Rewind() {
  started = false;
  factor = GetSpeed() < 0.0f ? 1.0f : 0.0f;
  ApplyFactor(factor, false);
}

void UITweenBase::Toggle() {
  // At factor 0 there is nothing to go back to, so play goes forward whatever the old direction
  // was.
  if (factor > 0.0f)
    speed = -GetSpeed();
  else
    speed = std::fabs(GetSpeed());
  set_enabled(true);
}

void UITweenBase::RemoveOnFinished(EventDelegate* entry) {
  EventDelegate::RemoveEntry(finishedCallbacks, entry);
  // Without this, RunFinished would put a lasting callback back after it was removed during the
  // run.
  if (runningCallbacks) EventDelegate::RemoveEntry(runningCallbacks, entry);
}

void UITweenBase::ResetForBegin(float seconds) {
  started = false;
  duration = seconds;
  factor = 0.0f;
  // Must follow the new duration, from which GetSpeed derives the value.
  speed = std::fabs(GetSpeed());
  style = Style::Once;
  // A curve made here earlier is used again; one set from elsewhere is replaced by the default.
  if (!curve || curve != beginCurve) {
    curve = DefaultCurve();
    beginCurve = curve;
  }
  finishedReceiver = nullptr;
  finishedMessage = nullptr;
  set_enabled(true);
}

void UITweenBase::ReportFailedBegin(VE::GameObject* go, ManagedString* typeName) {
  ManagedString* text = ManagedStrings::Concat(MakeManagedString(Texts::kTweenAddFailed), typeName);
  text = ManagedStrings::Concat(text, MakeManagedString(Texts::kTweenAddFailedOn));
  text = ManagedStrings::Concat(text, TarqTools::GetHierarchyPath(go));
  VE::Debug::LogErrorWithContext(text, go);
}

}  // namespace Tarq
