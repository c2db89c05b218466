/*
 * Plays animation clips and animator states forwards or in reverse, and reports when they reach
 * the end. PlayLegacy and PlayAnimator find or add the component on the player's object, and
 * PlayClip sets direction and starting point. Update then advances the player by the RealTimeClock
 * delta until get_isPlaying, or the clip loop, finds nothing left to run, and EndPlayback reports
 * and may deactivate the object. lastDirection and notifyPending carry a play's state between
 * these steps. The small components at the end copy animated numbers to widgets and panels.
 */
#include <cmath>

#include "Game/Toolkits/Widgets/Interaction/ActiveAnimation.h"
#include "Game/Toolkits/Widgets/Interaction/AnimationTexts.h"
#include "Managed/Engine/Math/Mathf.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
// Null and empty count as the same name, so two unnamed clips match while a named clip does not
// match null.
bool SameName(ManagedString* a, ManagedString* b) {
  if (TarqTools::IsEmptyText(a)) return TarqTools::IsEmptyText(b);
  return b && ManagedStrings::Equals(a, b);
}
}  // namespace

// --- starting a play -----------------------------------------------------------------------------

bool ActiveAnimation::PrepareObject(VE::GameObject* go, InactiveRule rule) {
  // An active object is ready as it stands; an inactive one is switched on for ActivateFirst, and
  // for the other rules the result is false.
  if (TarqTools::GetActive(go)) return true;
  if (rule != InactiveRule::ActivateFirst) return false;
  TarqTools::SetActive(go, true);
  // The newly shown widgets are built before the first frame.
  ManagedArrayOf<UIPanel*>* panels = go->GetComponentsInChildrenGeneric<UIPanel>(false);
  for (int32_t i = 0; panels && i < panels->Length(); ++i) (*panels)[size_t(i)]->RefreshAll();
  return true;
}

ActiveAnimation* ActiveAnimation::PlayLegacy(VE::Animation* anim, ManagedString* clip, PlayDirection direction,
                                             InactiveRule enableBeforePlay, DisableRule disableCondition) {
  if (!VE::Present(anim)) return nullptr;
  VE::GameObject* go = anim->get_gameObject();
  // The legacy form does not honour PlayAnyway.
  if (!PrepareObject(go, enableBeforePlay)) return nullptr;
  auto* active = go->GetComponentGeneric<ActiveAnimation>();
  if (!VE::Present(active)) active = go->AddComponentGeneric<ActiveAnimation>();
  active->animation = anim;
  active->disableRule = disableCondition;
  // Callbacks from an earlier play are dropped here, so a caller must add its own after this
  // function returns.
  active->onFinished->Clear();
  active->PlayClip(clip, direction);
  if (VE::Present(active->animation)) active->animation->Sample();
  return active;
}

ActiveAnimation* ActiveAnimation::PlayAnimator(VE::Animator* anim, ManagedString* clip, PlayDirection playDirection,
                                               InactiveRule enableBeforePlay, DisableRule disableCondition) {
  if (!VE::Present(anim)) return nullptr;
  VE::GameObject* go = anim->get_gameObject();
  // PlayAnyway skips PrepareObject altogether, so an inactive object stays inactive and the play
  // is still set up.
  if (enableBeforePlay != InactiveRule::PlayAnyway && !PrepareObject(go, enableBeforePlay)) return nullptr;
  auto* active = go->GetComponentGeneric<ActiveAnimation>();
  if (!VE::Present(active)) active = go->AddComponentGeneric<ActiveAnimation>();
  active->animator = anim;
  active->disableRule = disableCondition;
  active->onFinished->Clear();
  active->PlayClip(clip, playDirection);
  // A zero step applies the state chosen by PlayClip at once without moving it on.
  if (VE::Present(active->animator)) active->animator->Update(0.0f);
  return active;
}

void ActiveAnimation::PlayClip(ManagedString* clip, PlayDirection playDirection) {
  // Opposite becomes a real direction here: Reverse after a forward play, Forward after anything
  // else. The lines below rely on that, since they handle just these two.
  if (playDirection == PlayDirection::Opposite)
    playDirection = lastDirection == PlayDirection::Forward ? PlayDirection::Reverse : PlayDirection::Forward;
  if (VE::Present(animation)) {
    // This component advances the clips' time; the engine's own update must not.
    set_enabled(true);
    animation->set_enabled(false);
    // An empty clip name addresses every state of the animation in the loop below.
    const bool allClips = TarqTools::IsEmptyText(clip);
    if (allClips) {
      if (!animation->get_isPlaying()) animation->PlayDefault();
    } else if (!animation->IsPlaying(clip)) {
      animation->PlayByName(clip);
    }
    const float sign = float(int32_t(playDirection));
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::AnimationState* state = animation->GetStateAtIndex(i);
      if (!allClips && !SameName(state->get_name(), clip)) continue;
      // The enum's numeric value serves as the sign. Taking the absolute speed first removes the
      // sign of an earlier play, so reversing twice does not flip the speed by accident.
      state->set_speed(std::fabs(state->get_speed()) * sign);
      const float length = state->get_length();
      // A clip resting at the end it is heading for starts again from the other end; one stopped
      // midway carries on from there. With length 2, forward from 2 restarts at 0, while reverse
      // from 1.2 runs back from 1.2. Exact comparison works because Update and Finish store
      // exactly 0 or the length.
      if (playDirection == PlayDirection::Forward && state->get_time() == length)
        state->set_time(0.0f);
      else if (playDirection == PlayDirection::Reverse && state->get_time() == 0.0f)
        state->set_time(length);
    }
    lastDirection = playDirection;
    notifyPending = true;
    animation->Sample();
  } else if (VE::Present(animator)) {
    // A play of the running state only turns it round; the pending report stays.
    if (get_enabled() && get_isPlaying() && SameName(clipName, clip)) {
      lastDirection = playDirection;
      return;
    }
    set_enabled(true);
    notifyPending = true;
    lastDirection = playDirection;
    clipName = clip ? clip : MakeManagedString("");
    // The last argument is normalized time, so a reverse play begins at the end of the state.
    animator->PlayByName(clipName, 0, playDirection == PlayDirection::Forward ? 0.0f : 1.0f);
  }
}

// --- playback ------------------------------------------------------------------------------------

bool ActiveAnimation::get_isPlaying() {
  // A legacy clip counts as playing while the engine lists it and it has not reached the end that
  // lastDirection points to.
  if (VE::Present(animation)) {
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::AnimationState* state = animation->GetStateAtIndex(i);
      if (!animation->IsPlaying(state->get_name())) continue;
      if (lastDirection == PlayDirection::Forward) {
        if (state->get_time() < state->get_length()) return true;
      } else if (lastDirection == PlayDirection::Reverse) {
        if (state->get_time() > 0.0f) return true;
      } else {
        return true;
      }
    }
    return false;
  }
  if (VE::Present(animator)) {
    float p = animator->GetCurrentAnimatorStateInfo(0).get_normalizedTime();
    // Normalized time can run past the ends. Clamping turns 1.3 into exactly 1, so the comparison
    // below recognises a finished forward play.
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    return lastDirection == PlayDirection::Forward ? p != 1.0f : p != 0.0f;
  }
  return false;
}

void ActiveAnimation::Update() {
  const float delta = RealTimeClock::GetDeltaTime();
  if (delta == 0.0f) return;
  if (VE::Present(animator)) {
    animator->Update(lastDirection == PlayDirection::Reverse ? -delta : delta);
    if (get_isPlaying()) return;
    animator->set_enabled(false);
  } else if (VE::Present(animation)) {
    // One unfinished clip is enough to keep the whole play going; shorter clips wait at their
    // ends.
    bool playing = false;
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::AnimationState* state = animation->GetStateAtIndex(i);
      if (!animation->IsPlaying(state->get_name())) continue;
      const float movement = state->get_speed() * delta;
      float time = state->get_time() + movement;
      // The time is clamped at the end it runs towards: at 0.05 with a movement of -0.1 it becomes
      // 0 and the clip counts as ended.
      if (movement < 0.0f) {
        if (time <= 0.0f)
          time = 0.0f;
        else
          playing = true;
      } else {
        const float length = state->get_length();
        if (time >= length)
          time = length;
        else
          playing = true;
      }
      state->set_time(time);
    }
    animation->Sample();
    if (playing) return;
  } else {
    // With neither player present there is nothing to advance, so the component turns itself off
    // without a report.
    set_enabled(false);
    return;
  }
  EndPlayback();
}

void ActiveAnimation::EndPlayback() {
  // Both the component and the pending flag are switched off before the callbacks run. A callback
  // may start a new play, which sets both again, and clearing them afterwards would cancel it.
  set_enabled(false);
  if (notifyPending) {
    notifyPending = false;
    // current marks the animation whose callbacks are running, and only one may report at a time.
    if (!current) {
      current = this;
      EventDelegate::ExecuteList(onFinished);
      if (VE::Present(finishReceiver) && !TarqTools::IsEmptyText(finishMessage))
        finishReceiver->SendMessage(finishMessage, nullptr, VE::SendMessageOptions::ReceiverOptional);
      current = nullptr;
    } else {
      // The report is not run, but it is not lost without a word.
      ManagedString* text =
          ManagedStrings::Concat(MakeManagedString(Texts::kReportDroppedPrefix), get_gameObject()->get_name());
      text = ManagedStrings::Concat(text, MakeManagedString(Texts::kReportDroppedSuffix));
      VE::Debug::LogWarningWithContext(text, get_gameObject());
    }
  }
  // The two enums are compared by number, so their values must stay matched. The test comes after
  // the callbacks and therefore sees any direction or rule they have set.
  if (disableRule != DisableRule::Never && int32_t(disableRule) == int32_t(lastDirection))
    TarqTools::SetActive(get_gameObject(), false);
}

void ActiveAnimation::Start() {
  // Valid delegates take precedence over the message receiver, which is cleared so that one end is
  // not reported twice.
  if (VE::Present(finishReceiver) && EventDelegate::AnyValid(onFinished)) {
    finishReceiver = nullptr;
    finishMessage = nullptr;
  }
}

void ActiveAnimation::Finish() {
  // This moves the play to its end without reporting. The next Update with a non-zero delta finds
  // it finished and goes through EndPlayback.
  if (VE::Present(animation)) {
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::AnimationState* state = animation->GetStateAtIndex(i);
      state->set_time(lastDirection == PlayDirection::Forward ? state->get_length() : 0.0f);
    }
    animation->Sample();
  } else if (VE::Present(animator)) {
    animator->PlayByName(clipName, 0, lastDirection == PlayDirection::Forward ? 1.0f : 0.0f);
  }
}

void ActiveAnimation::RewindToStart() {
  if (VE::Present(animation)) {
    if (lastDirection == PlayDirection::Opposite) return;
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i) {
      // Every state is moved back to where a play in lastDirection begins; the pose follows at the
      // next Sample.
      VE::AnimationState* state = animation->GetStateAtIndex(i);
      state->set_time(lastDirection == PlayDirection::Forward ? 0.0f : state->get_length());
    }
  } else if (VE::Present(animator)) {
    animator->PlayByName(clipName, 0, lastDirection == PlayDirection::Reverse ? 1.0f : 0.0f);
  }
}

// --- value copies --------------------------------------------------------------------------------

void AlphaFromAnimation::OnEnable() {
  widget = get_gameObject()->GetComponentGeneric<UIWidget>();
  panel = get_gameObject()->GetComponentGeneric<UIPanel>();
  // Applying the value at once avoids showing the old one until the next LateUpdate.
  LateUpdate();
}

// Running in LateUpdate picks up the value after the frame's Update calls, where ActiveAnimation
// samples its clips.
void AlphaFromAnimation::LateUpdate() {
  if (VE::Present(widget)) widget->set_alpha(animatedAlpha);
  if (VE::Present(panel)) panel->set_alpha(animatedAlpha);
}

void ColorFromAnimation::OnEnable() {
  widget = get_gameObject()->GetComponentGeneric<UIWidget>();
  LateUpdate();
}

void ColorFromAnimation::LateUpdate() {
  if (VE::Present(widget)) widget->SetColor(animatedColor);
}

void SizeFromAnimation::OnEnable() {
  widget = get_gameObject()->GetComponentGeneric<UIWidget>();
  LateUpdate();
}

void SizeFromAnimation::LateUpdate() {
  if (!VE::Present(widget)) return;
  // Widget sizes are whole numbers, so the animated floats are rounded on each pass.
  widget->SetWidth(VE::Mathf::RoundToInt(animatedWidth));
  widget->SetHeight(VE::Mathf::RoundToInt(animatedHeight));
}

}  // namespace Tarq
