// VeltoEngine.Animator, Animation, AnimationState and AnimationEvent: the internal calls over the
// engine's Animator, its legacy Animation component and its states, and the event record's
// members. A dead component raises the missing-object exception, a dead state "GetRef".
#include "Managed/Engine/Animation.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// The engine writes the event record as one block after the object header: the fields of the
// description must lie where the native record puts them. (The generated classes derive from
// the object header, so the offsets are those of a non-standard-layout type, which g++ lays out
// as written.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define VELTO_EVENT_FIELD_AT(field, native)                                                                      \
  static_assert(                                                                                                 \
      offsetof(AnimationEvent, field) == kManagedObjectHeaderSize + offsetof(ManagedAnimationEventData, native), \
      #field " is where the engine writes it")
// Each line ties one managed member to the native field it must overlay, so moving or resizing a
// member on either side stops the build with that member's name. A member without a line here is
// not checked, so a new field shared with the engine needs its own.
VELTO_EVENT_FIELD_AT(m_Time, time);
VELTO_EVENT_FIELD_AT(m_FunctionName, functionName);
VELTO_EVENT_FIELD_AT(m_StringParameter, stringParameter);
VELTO_EVENT_FIELD_AT(m_ObjectReferenceParameter, objectReferenceParameter);
VELTO_EVENT_FIELD_AT(m_FloatParameter, floatParameter);
VELTO_EVENT_FIELD_AT(m_IntParameter, intParameter);
VELTO_EVENT_FIELD_AT(m_MessageOptions, messageOptions);
VELTO_EVENT_FIELD_AT(m_Source, source);
VELTO_EVENT_FIELD_AT(m_StateSender, stateSender);
VELTO_EVENT_FIELD_AT(m_AnimatorStateInfo, animatorStateInfo);
VELTO_EVENT_FIELD_AT(m_AnimatorClipInfo, animatorClipInfo);
#undef VELTO_EVENT_FIELD_AT
#pragma GCC diagnostic pop
// Equal sizes are what let the state info be copied below as one block of bytes. The check covers
// size only: two swapped fields of the same width would pass it, so the order of members has to be
// kept by hand.
static_assert(sizeof(AnimatorStateInfo) == kAnimatorStateInfoSize &&
              sizeof(AnimatorClipInfo) == sizeof(AnimatorClipInfoRecord));

// Six fields of 4 bytes make the 24: three hashes, the normalized time, the any-state flag and the
// transition type. A field added to the struct breaks this and is a reminder to extend both
// transition converters.
static_assert(sizeof(AnimatorTransitionInfoNative) == 24, "every field of the native transition info is 32 bits");
// A 4-byte instance ID and a 4-byte weight, with no padding.
static_assert(sizeof(AnimatorClipInfo) == 8);

// The name is hashed once and compared with three stored hashes, so the full path, the short name
// and the path form each match. Only hashes are compared: two different strings with the same hash
// cannot be told apart.
bool AnimatorStateInfo::IsName(ManagedString* name) {
  const int32_t hash = Animator::StringToHash(name);
  return hash == m_FullPath || hash == m_Name || hash == m_Path;
}
bool AnimatorStateInfo::IsTag(ManagedString* tag) { return Animator::StringToHash(tag) == m_Tag; }

// A transition is matched on two hashes only. The user name is left out here and has its own test
// in IsUserName, so a user name does not normally satisfy IsName.
bool AnimatorTransitionInfo::IsName(ManagedString* name) {
  const int32_t hash = Animator::StringToHash(name);
  return hash == m_Name || hash == m_FullPath;
}
bool AnimatorTransitionInfo::IsUserName(ManagedString* name) { return Animator::StringToHash(name) == m_UserName; }

// Copies the whole structure as raw bytes, which relies on both types having the same size and
// field order. The cast to void* tells g++ that overwriting a class object bytewise is intended.
void AnimatorInfoMarshalling::ToNative(const AnimatorStateInfo& managed, ::AnimatorStateInfo& native) {
  std::memcpy(static_cast<void*>(&native), &managed, sizeof native);
}
void AnimatorInfoMarshalling::FromNative(const ::AnimatorStateInfo& native, AnimatorStateInfo& managed) {
  std::memcpy(static_cast<void*>(&managed), &native, sizeof managed);
}
// Copied field by field rather than as a block, because the any-state flag changes form: the
// native side holds a 32-bit number, written here as exactly 1 or 0.
void AnimatorInfoMarshalling::ToNative(const AnimatorTransitionInfo& managed, AnimatorTransitionInfoNative& native) {
  native.fullPathHash = managed.m_FullPath;
  native.userNameHash = managed.m_UserName;
  native.nameHash = managed.m_Name;
  native.normalizedTime = managed.m_NormalizedTime;
  native.anyState = managed.m_AnyState ? 1 : 0;
  native.transitionType = managed.m_TransitionType;
}
void AnimatorInfoMarshalling::FromNative(const AnimatorTransitionInfoNative& native, AnimatorTransitionInfo& managed) {
  managed.m_FullPath = native.fullPathHash;
  managed.m_UserName = native.userNameHash;
  managed.m_Name = native.nameHash;
  managed.m_NormalizedTime = native.normalizedTime;
  // Any nonzero native value counts as true, so a native 2 would come back as 1 after a round trip
  // through ToNative.
  managed.m_AnyState = native.anyState != 0;
  managed.m_TransitionType = native.transitionType;
}
void AnimatorInfoMarshalling::ToNative(const AnimatorClipInfo& managed, ::AnimatorClipInfoRecord& native) {
  native.clipInstanceID = managed.m_ClipInstanceID;
  native.weight = managed.m_Weight;
}
void AnimatorInfoMarshalling::FromNative(const ::AnimatorClipInfoRecord& native, AnimatorClipInfo& managed) {
  managed.m_ClipInstanceID = native.clipInstanceID;
  managed.m_Weight = native.weight;
}

// Both strings start as string objects instead of null. GetHashCodeBody depends on this for the
// function name, since it raises on null.
void AnimationEvent::Ctor() {
  m_FunctionName = CreateScriptingString("");
  m_StringParameter = CreateScriptingString("");
}

// The source decides whether the sender is meaningful. A mismatch is reported through ErrorString,
// but the branch has no return of its own and the stored field is the only result, so callers
// should check the source first.
AnimationState* AnimationEvent::get_animationState() {
  if (m_Source != AnimationEventSource::Legacy)
    ErrorString("The AnimationEvent was not fired by a legacy animation state");
  return m_StateSender;
}
// Same pattern as the legacy getter with the opposite source: the animator fields belong to events
// fired by an Animator. The structure is returned by value, so changing the result leaves the
// event as it was.
AnimatorStateInfo AnimationEvent::get_animatorStateInfo() {
  if (m_Source != AnimationEventSource::Animator) ErrorString("The AnimationEvent was not fired by an animator");
  return m_AnimatorStateInfo;
}
AnimatorClipInfo AnimationEvent::get_animatorClipInfo() {
  if (m_Source != AnimationEventSource::Animator) ErrorString("The AnimationEvent was not fired by an animator");
  return m_AnimatorClipInfo;
}

// Combines the function name's hash with the bit pattern of the time. For a name hash of 2 and a
// time of 1.0, whose bits are 1065353216, the result is 33 * 2 + 1065353216 = 1065353282.
int32_t AnimationEvent::GetHashCodeBody() {
  if (!m_FunctionName) RuntimeApi::RaiseNullReferenceException();
  uint32_t timeBits = 0;
  // Takes the float's bits, not its numeric value: converting to an integer would turn 0.25 and
  // 0.75 both into 0. Going through memcpy avoids reading a float through an integer pointer,
  // which the language does not allow.
  std::memcpy(&timeBits, &m_Time, sizeof timeBits);
  // Wrapping 32-bit arithmetic, done unsigned.
  return int32_t(33u * uint32_t(ObjectGetHashCode(m_FunctionName)) + timeBits);
}

}  // namespace VeltoEngine

namespace {

::Animation& NativeAnimation(ScriptingObjectPtr self) { return NativeReceiver<::Animation>(self); }

::AnimationState& State(ScriptingObjectPtr self) {
  ::AnimationState* state = ::AnimationState::FromScriptingObject(self);
  // The raise must not return, because the next line dereferences the pointer. Every
  // AnimationState call below gets its state through here and so needs no null check of its own.
  if (!state) RaiseNullReferenceException("GetRef");
  return *state;
}

void Animation_CUSTOM_INTERNAL_CALL_Sample(ScriptingObjectPtr self) { NativeAnimation(self).Sample(); }
bool Animation_Get_Custom_PropIsPlaying(ScriptingObjectPtr self) { return NativeAnimation(self).IsPlayingAny(); }
// The converted UTF-8 string is a temporary that lives until the end of the full statement. The
// pointer from c_str() is therefore valid during the engine call and must not be kept after it;
// the other calls that take a name work the same way.
bool Animation_CUSTOM_IsPlaying(ScriptingObjectPtr self, ManagedString* name) {
  return NativeAnimation(self).IsPlaying(ScriptingStringToUTF8(name).c_str());
}
// The mode travels as a plain integer and is not range-checked here.
bool Animation_CUSTOM_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) {
  return NativeAnimation(self).PlayDefaultAnimation(mode);
}
bool Animation_CUSTOM_Play(ScriptingObjectPtr self, ManagedString* name, int32_t mode) {
  return NativeAnimation(self).Play(ScriptingStringToUTF8(name).c_str(), mode);
}
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectPtr self) { return NativeAnimation(self).GetStateCount(); }
ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(ScriptingObjectPtr self, int32_t index) {
  ::Animation& animation = NativeAnimation(self);
  // Valid indices run from 0 to the count minus one: with 3 states, 0 to 2 pass while -1 and 3
  // raise. The count is read afresh on each call, so an index taken from an earlier count can be
  // out of range by now. The receiver is resolved first, so a dead component is reported before a
  // bad index.
  if (index < 0 || index >= animation.GetStateCount()) RaiseVeltoException("Animation State out of bounds!");
  return animation.GetStateAt(index)->GetScriptingObject();
}

// The result is narrowed to float explicitly; if the engine's time is wider, its lowest digits are
// lost here.
float AnimationState_Get_Custom_PropTime(ScriptingObjectPtr self) { return float(State(self).GetTime()); }
void AnimationState_Set_Custom_PropTime(ScriptingObjectPtr self, float value) { State(self).SetTime(value); }
float AnimationState_Get_Custom_PropSpeed(ScriptingObjectPtr self) { return State(self).GetSpeed(); }
void AnimationState_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value) { State(self).SetSpeed(value); }
float AnimationState_Get_Custom_PropLength(ScriptingObjectPtr self) {
  ::AnimationClip* clip = State(self).GetClip();
  // A live state without a clip has length zero, while a dead state has already raised inside
  // State.
  if (!clip) return 0.0f;
  const std::pair<float, float> range = clip->GetRange();
  // Length is the end of the range minus its start, not the end alone: a clip running from 0.5 to
  // 2.0 reports 1.5.
  return range.second - range.first;
}
ManagedString* AnimationState_Get_Custom_PropName(ScriptingObjectPtr self) {
  return CreateScriptingString(State(self).GetName());
}

::Animator& NativeAnimator(ScriptingObjectPtr self) { return NativeReceiver<::Animator>(self); }

// The result is a snapshot: the caller owns a copy that does not follow the animator as it moves
// on. The layer is handed on without a check here.
VeltoEngine::AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer) {
  const ::AnimatorStateInfo info = NativeAnimator(self).GetCurrentStateInfo(layer);
  VeltoEngine::AnimatorStateInfo out;
  // FromNative copies as many bytes as the managed structure has, so a larger managed type would
  // read past the end of info.
  static_assert(sizeof(out) == sizeof(info), "the managed structure has the native layout");
  VeltoEngine::AnimatorInfoMarshalling::FromNative(info, out);
  return out;
}
// Scripts hold hashes as signed numbers and the engine as unsigned ones. The cast keeps the bits,
// so a script's -1 arrives as 4294967295 and a value from StringToHash can be passed straight in.
void Animator_CUSTOM_Play(ScriptingObjectPtr self, int32_t hash, int32_t layer, float normalizedTime) {
  NativeAnimator(self).Play(uint32_t(hash), layer, normalizedTime);
}
ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(NativeAnimator(self).GetRuntimeAnimatorController());
}
int32_t Animator_CUSTOM_StringToHash(ManagedString* name) {
  // Null gives 0 without reaching the string conversion or the engine's hash function.
  if (!name) return 0;
  return int32_t(::Animator::StringToHash(ScriptingStringToUTF8(name).c_str()));
}
void Animator_CUSTOM_SetTriggerString(ScriptingObjectPtr self, ManagedString* name) {
  NativeAnimator(self).SetTrigger(ScriptingStringToUTF8(name).c_str());
}
void Animator_CUSTOM_ResetTriggerString(ScriptingObjectPtr self, ManagedString* name) {
  NativeAnimator(self).ResetTrigger(ScriptingStringToUTF8(name).c_str());
}
// The step is passed on unchanged; zero and negative values are not filtered here.
void Animator_CUSTOM_Update(ScriptingObjectPtr self, float deltaTime) {
  NativeAnimator(self).UpdateImmediate(deltaTime);
}

}  // namespace

// The prefix and the name are joined as adjacent string literals, so name has to be a literal too.
// "Play" becomes "VeltoEngine.Animator::Play".
#define VELTO_ANIMATOR_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Animator::" name, function)
VELTO_ANIMATOR_CALL("GetCurrentAnimatorStateInfo", Animator_CUSTOM_GetCurrentAnimatorStateInfo);
VELTO_ANIMATOR_CALL("Play", Animator_CUSTOM_Play);
VELTO_ANIMATOR_CALL("get_runtimeAnimatorController", Animator_Get_Custom_PropRuntimeAnimatorController);
VELTO_ANIMATOR_CALL("StringToHash", Animator_CUSTOM_StringToHash);
VELTO_ANIMATOR_CALL("SetTriggerString", Animator_CUSTOM_SetTriggerString);
VELTO_ANIMATOR_CALL("ResetTriggerString", Animator_CUSTOM_ResetTriggerString);
VELTO_ANIMATOR_CALL("Update", Animator_CUSTOM_Update);
#undef VELTO_ANIMATOR_CALL

#define VELTO_ANIMATION_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Animation::" name, function)
// The bound name here carries the INTERNAL_CALL_ prefix, unlike the others in this list, and has
// to stay in step with the script-side declaration.
VELTO_ANIMATION_CALL("INTERNAL_CALL_Sample", Animation_CUSTOM_INTERNAL_CALL_Sample);
VELTO_ANIMATION_CALL("get_isPlaying", Animation_Get_Custom_PropIsPlaying);
VELTO_ANIMATION_CALL("IsPlaying", Animation_CUSTOM_IsPlaying);
VELTO_ANIMATION_CALL("PlayDefaultAnimation", Animation_CUSTOM_PlayDefaultAnimation);
VELTO_ANIMATION_CALL("Play", Animation_CUSTOM_Play);
VELTO_ANIMATION_CALL("GetStateCount", Animation_CUSTOM_GetStateCount);
VELTO_ANIMATION_CALL("GetStateAtIndex", Animation_CUSTOM_GetStateAtIndex);
#undef VELTO_ANIMATION_CALL
// Properties are bound through their accessor names, get_ and set_. Time and speed have both;
// length and name are bound for reading only.
#define VELTO_STATE_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.AnimationState::" name, function)
VELTO_STATE_CALL("get_time", AnimationState_Get_Custom_PropTime);
VELTO_STATE_CALL("set_time", AnimationState_Set_Custom_PropTime);
VELTO_STATE_CALL("get_speed", AnimationState_Get_Custom_PropSpeed);
VELTO_STATE_CALL("set_speed", AnimationState_Set_Custom_PropSpeed);
VELTO_STATE_CALL("get_length", AnimationState_Get_Custom_PropLength);
VELTO_STATE_CALL("get_name", AnimationState_Get_Custom_PropName);
#undef VELTO_STATE_CALL
