#pragma once
// Dispatch of clip events to the scripts of the animated game object: each script that has the
// event's method gets it called with no argument or with the one parameter the method takes.
// Main thread only; immediate destruction is refused while a handler runs.

#include <cstdint>

struct AnimationEvent;
class AnimationClip;
class AnimationState;
class Object;

/// Calls the event's method on every script of the component's game object that has it; false
/// when the game object is not active in the hierarchy.
bool FireAnimationEvent(AnimationEvent& event, Object* component, AnimationState* state, const void* animatorStateInfo,
                        const void* animatorClipInfo);
/// The legacy states' event firing: FireAnimationEvent with the sending state.
bool FireAnimationEventForState(AnimationEvent& event, Object* component, AnimationState* state);

/// Fires the clip's events between two clip times by the range rules: forward (from, to],
/// wrapped forward (from, end] then [start, to); backward [to, from), wrapped backward.
void FireAnimationEvents(AnimationClip& clip, Object* component, const void* animatorStateInfo,
                         const void* animatorClipInfo, bool backward, float from, float to);

/// The range rules over event times in ascending order: calls visit(index) for each event to
/// fire, in firing order.
template <class Visit>
void CollectAnimationEventRange(const float* times, int32_t n, bool backward, float from, float to, Visit&& visit) {
  if (from == to) return;
  if (!backward) {
    if (from < to) {
      for (int32_t i = 0; i < n && times[i] <= to; ++i)
        if (times[i] > from) visit(i);
    } else {
      for (int32_t i = 0; i < n; ++i)
        if (times[i] > from) visit(i);
      for (int32_t i = 0; i < n && times[i] < to; ++i) visit(i);
    }
  } else if (to < from) {
    for (int32_t i = n - 1; i >= 0 && times[i] >= to; --i)
      if (times[i] < from) visit(i);
  } else {
    for (int32_t i = n - 1; i >= 0; --i)
      if (times[i] < from) visit(i);
    for (int32_t i = n - 1; i >= 0 && times[i] > to; --i) visit(i);
  }
}

/// The object when it resolves and derives from GameBehaviour, else null.
Object* ResolveScriptReference(int32_t instanceID);
