#pragma once
// Dispatch of clip events to the scripts of the animated game object: each script that has the
// event's method gets it called with no argument or with the one parameter the method takes.
// Main thread only; immediate destruction is refused while a handler runs.
//
// A method taking the managed AnimationEvent gets the 100-byte record with its source, written as
// one block whose layout Managed/Engine/Animation.cpp checks against the description; the managed
// state is a tracked handle the state makes on demand, keeps by a GC handle and clears when it
// ends.

#include <cstddef>
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

struct AnimationEvent;
class AnimationClip;
class AnimationState;
class Object;

/// The animator's clip information as events carry it: the clip's instance id and its weight.
struct AnimatorClipInfoRecord {
  int32_t clipInstanceID;
  float weight;
};
constexpr int32_t kAnimatorStateInfoSize = 36;

/// Who fired an event, as the managed record tells it.
enum AnimationEventSource : int32_t { kEventSourceNone = 0, kEventSourceLegacy = 1, kEventSourceAnimator = 2 };

/// The fields of the managed AnimationEvent after its object header, written as one block: the
/// managed class's fields lie in this order with these widths.
struct ManagedAnimationEventData {
  float time;
  ScriptingStringPtr functionName;
  ScriptingStringPtr stringParameter;
  ScriptingObjectPtr objectReferenceParameter;
  float floatParameter;
  int32_t intParameter;
  int32_t messageOptions;
  int32_t source;
  ScriptingObjectPtr stateSender;
  uint8_t animatorStateInfo[kAnimatorStateInfoSize];
  AnimatorClipInfoRecord animatorClipInfo;
};
/// The bytes the conversion writes (the record without its tail padding).
constexpr size_t kManagedAnimationEventDataSize = offsetof(ManagedAnimationEventData, animatorClipInfo) + 8;
static_assert(kManagedAnimationEventDataSize == 100);

/// The managed record of the event with its runtime pointers (texts converted from UTF-8, the
/// referenced object's wrapper, the sending state's managed object made on demand).
void BuildManagedAnimationEventData(const AnimationEvent& event, ManagedAnimationEventData& out);
/// A new managed AnimationEvent holding the event's record; null without the managed class.
ScriptingObjectPtr CreateManagedAnimationEvent(const AnimationEvent& event);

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
