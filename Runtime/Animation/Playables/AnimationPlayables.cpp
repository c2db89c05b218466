/*
 * Evaluates a tree of animation nodes into output buffers that hold generic values, a mask of the
 * values written, root motion and humanoid poses. Calls start at a root and recurse through the
 * inputs: clips sample curves, mixers average their inputs, layer mixers stack them in order, and
 * pose nodes replay a stored result. AllocateMemoryRecursive has to run before Evaluate, because a
 * clip without its bound data yields defaults and a pose node without its buffer writes nothing.
 * An evaluated node leaves a mask bit set where it wrote a value; FinishOutputs relies on this to
 * fill the gaps with defaults.
 */
#include "Runtime/Animation/Playables/AnimationPlayables.h"

#include <cmath>

#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/ClipEvaluation.h"
#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Director/DirectorTypes.h"

using namespace kinevra;

// --- base ----------------------------------------------------------------------------------------

bool AnimationPlayable::SetInputConnection(Playable* source, int32_t index) {
  // A refused connection leaves the flag alone, so HasGraphChanged reports only links that were
  // really made.
  if (!Playable::SetInputConnection(source, index)) return false;
  m_TopologyChanged = true;
  return true;
}

// Clearing the flag lets the next AllocateMemory build the node's buffers again; overrides free
// their own buffers first and then call this.
void AnimationPlayable::ReleaseResources() {
  m_MemoryAllocated = false;
  ReleaseScriptingObject();
}

// Returns null for an input that is not a real playable or not an animation playable, so loops
// over the inputs must skip null entries.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int32_t index) const {
  Playable* p = GetInput(index);
  return IsRealPlayable(p) ? dynamic_cast<AnimationPlayable*>(p) : nullptr;
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips) {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->CollectClips(clips);
}

// Ends the period in which HasGraphChanged reports a change, here and, through the recursion, in
// the inputs. Overrides must call this version or the nodes below them are not prepared.
void AnimationPlayable::PrepareEvaluation(const AnimatorEvaluationContext& context,
                                          AnimationOutputBuffers* layerOutput) {
  m_TopologyChanged = false;
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->PrepareEvaluation(context, layerOutput);
}

// Weights multiply on the way down: a clip at 0.5 in a mixer that itself sits at 0.4 records 0.2.
// Inputs of weight zero are still visited, since a clip's event mode can ask for a record at zero
// weight.
void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRecord>& events, float weight) {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->CollectAnimationEvents(events, weight * GetWeight(i));
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list) {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->CollectControllerPlayables(list);
}

void AnimationPlayable::InstantiateBehaviours(Animator* animator) {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->InstantiateBehaviours(animator);
}

void AnimationPlayable::DestroyBehaviours() {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->DestroyBehaviours();
}

void AnimationPlayable::ReleaseMemory() {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->ReleaseMemory();
}

bool AnimationPlayable::HasGraphChanged() const {
  if (m_TopologyChanged) return true;
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i); in && in->HasGraphChanged()) return true;
  return false;
}

// Inputs go first because they are found through this node, which no longer exists after
// DestroySelf.
void AnimationPlayable::DestroyTree(memory::Allocator& alloc) {
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (AnimationPlayable* in = GetAnimationInput(i)) in->DestroyTree(alloc);
  DestroySelf(alloc);
}

// Runs the destructor by hand and returns the block to the allocator passed in, which must be the
// one the node came from. No member may be used afterwards.
void AnimationPlayable::DestroySelf(memory::Allocator& alloc) {
  this->~AnimationPlayable();
  alloc.Deallocate(this);
}

// Clears the change flag that the connection has just set, so links made here do not show up in
// HasGraphChanged. Both flags are cleared whatever Connect returns, which also drops a change
// still pending on either node.
bool ConnectPlayables(AnimationPlayable* source, AnimationPlayable* target, int32_t sourcePort, int32_t targetPort) {
  const bool ok = Playable::Connect(source, target, sourcePort, targetPort);
  if (source) source->ClearTopologyFlag();
  if (target) target->ClearTopologyFlag();
  return ok;
}

void DisconnectPlayableInput(AnimationPlayable* playable, int32_t index) {
  if (!playable) return;
  // Fetched before the disconnect, because afterwards the input can no longer be reached through
  // the node.
  AnimationPlayable* source = playable->GetAnimationInput(index);
  Playable::DisconnectInput(playable, index);
  playable->ClearTopologyFlag();
  if (source) source->ClearTopologyFlag();
}

// Detaches the subtree before destroying it, so the parent keeps no link to freed nodes. An input
// that is not an animation playable is only disconnected. The allocator must be the one the
// subtree's nodes came from.
void DestroyPlayableInput(AnimationPlayable* playable, int32_t index, memory::Allocator& alloc) {
  if (!playable || index < 0 || index >= playable->GetInputCount()) return;
  AnimationPlayable* source = playable->GetAnimationInput(index);
  DisconnectPlayableInput(playable, index);
  if (source) {
    ReleaseResourcesRecursive(source);
    source->DestroyTree(alloc);
  }
}

// Goes from parent to inputs and can be called repeatedly: nodes that already hold their memory
// skip the work themselves.
void AllocateMemoryRecursive(AnimationPlayable* root, const AnimatorEvaluationContext& context) {
  if (!root) return;
  root->AllocateMemory(context);
  for (int32_t i = 0; i < root->GetInputCount(); ++i) AllocateMemoryRecursive(root->GetAnimationInput(i), context);
}

// Releases the inputs before the node, but destroys nothing; the nodes stay connected and can be
// allocated again.
void ReleaseResourcesRecursive(AnimationPlayable* root) {
  if (!root) return;
  for (int32_t i = 0; i < root->GetInputCount(); ++i) ReleaseResourcesRecursive(root->GetAnimationInput(i));
  root->ReleaseResources();
}

namespace {

void ResetPoses(AnimationOutputBuffers& o) {
  if (o.m_Pose) ResetMusclePose(o.m_Pose);
  if (o.m_SecondPose) ResetMusclePose(o.m_SecondPose);
}

// Humanoid rigs need the motion part even when root motion is off.
bool WantsMotion(const AnimatorEvaluationContext& c) { return c.rootMotion || c.humanoid; }

}  // namespace

// Leaves the values untouched: an empty mask already marks them all as unwritten, so stale numbers
// in m_Values must not be read without checking the mask.
void ClearOutputs(const AnimatorEvaluationContext& context, AnimationOutputBuffers& outputs) {
  ClearMask(outputs.m_Mask);
  if (WantsMotion(context) && outputs.m_Motion) ClearMotion(outputs.m_Motion);
  if (context.humanoid) ResetPoses(outputs);
}

void FinishOutputs(const AnimatorEvaluationContext& context, const AvatarInput& input,
                   AnimationOutputBuffers& outputs) {
  // After the inversion a set bit means that no node wrote the value, which selects the places
  // that take the default. The mask stays inverted on return, so a second call would overwrite the
  // animated values instead.
  InvertMask(outputs.m_Mask);
  CopyMaskedDefaults(context.defaultValues, outputs.m_Values, outputs.m_Mask);
  if (WantsMotion(context) && outputs.m_Motion) {
    MotionResult& m = *outputs.m_Motion;
    m.m_DeltaTime = input.m_DeltaTime;
    if (!input.m_LinearVelocityBlending) {
      const float dt = input.m_DeltaTime;
      // Turns the movement of one frame into a rate: 0.1 units in 0.05 seconds become 2 units per
      // second. A zero time step gives zero velocity rather than a division by zero. With linear
      // velocity blending the velocities stay as the inputs delivered them.
      m.m_Velocity = dt != 0.0f ? m.m_Velocity * (1.0f / dt) : math::F4(0, 0, 0, 0);
      m.m_AngularVelocity = dt != 0.0f ? m.m_AngularVelocity * (1.0f / dt) : math::F4(0, 0, 0, 0);
    }
  }
}

AnimationOutputBuffers* CreateContextOutputBuffers(const AnimatorEvaluationContext& context, memory::Allocator& alloc) {
  return CreateOutputBuffers(context.valueLayout, context.rootMotion, context.humanoid, context.noSecondPose, alloc);
}

// --- clip ----------------------------------------------------------------------------------------

AnimationClipPlayable::~AnimationClipPlayable() { FreeCache(); }

// Resetting the pointer lets the destructor, ReleaseResources and ReleaseMemory call this in any
// order without freeing the cache twice.
void AnimationClipPlayable::FreeCache() {
  if (m_Cache) DestroyStreamedKeyCache(m_Cache, m_Allocator);
  m_Cache = nullptr;
}

void AnimationClipPlayable::PrepareFrame(const DirectorFrameState& state) {
  // The update id keeps a clip that is reached more than once in one update from advancing twice.
  if (GetPlayState() == 0 || state.updateId == m_LastFrameID) return;
  m_PreviousTime = m_Time;
  // At speed 2 a step of 0.1 seconds moves the clip by 0.2. The time is not wrapped here; looping
  // is resolved when the clip is sampled or its events are collected.
  m_Time += m_Speed * float(state.time - state.previousTime);
  m_LastFrameID = state.updateId;
}

// The old time becomes the start of the interval, so a jump from 1 to 3 is seen as 1 to 3 by
// sampling and events. Setting 3 a second time shrinks the interval to nothing, and a later
// PrepareFrame that advances the clip replaces it.
void AnimationClipPlayable::SetTime(double time) {
  m_PreviousTime = m_Time;
  m_Time = float(time);
}

void AnimationClipPlayable::ReleaseResources() {
  FreeCache();
  AnimationPlayable::ReleaseResources();
}

// Unlike ReleaseResources this keeps the scripting object and does not go on to the inputs. The
// cleared flag makes the next AllocateMemory rebuild the key cache.
void AnimationClipPlayable::ReleaseMemory() {
  FreeCache();
  m_MemoryAllocated = false;
}

// A bit set that CollectAnimationEvents reads: 1 widens an interval that touches 0 or 1, 2 cuts it
// at the end of a transition, and either one lets a clip of zero weight record.
void AnimationClipPlayable::SetEventMode(int32_t mode) { m_EventMode = mode; }

void AnimationClipPlayable::AllocateMemory(const AnimatorEvaluationContext& context) {
  if (m_MemoryAllocated) return;
  // Set before the search, so a clip that is not in the context is not looked up again until its
  // memory is released. m_Constant then stays null and Evaluate writes defaults.
  m_MemoryAllocated = true;
  m_Constant = nullptr;
  m_Binding = nullptr;
  if (m_Clip) m_StateInfo.length = m_Clip->GetLength();
  for (uint32_t i = 0; i < context.clipCount; ++i) {
    const AnimationClipBindingEntry& e = context.clips[i];
    // An entry lacking its constant or binding is passed over and the search continues, while a
    // matching entry without curve data ends it.
    if (e.clip != m_Clip || !e.constant || !e.binding) continue;
    const ClipCurveData* data = e.constant->m_CurveData.Get();
    if (!data) break;
    m_Constant = e.constant;
    m_Binding = e.binding;
    const int32_t count = context.curveCountsFromList ? e.curveCount : int32_t(ClipCurveData::CurveCount(*data));
    // The old pointer is overwritten without being freed, so whatever clears m_MemoryAllocated
    // must also call FreeCache, as both release methods do.
    m_Cache = CreateStreamedKeyCache(*data, count, m_Allocator);
    break;
  }
}

void AnimationClipPlayable::Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                                     AnimationOutputBuffers& outputs) {
  ClipEvaluationOptions o;
  o.writesDefaults = m_WritesDefaults;
  o.additive = state.additive;
  o.motionWanted = WantsMotion(context) && outputs.m_Motion;
  o.objectStride = context.objectStride;
  o.gravityWeightIndex = context.gravityWeightIndex;
  // An index of -1 means that the avatar has no root motion bone.
  o.rootNodeRig = context.humanoid || (context.avatar && context.avatar->m_RootMotionBoneIndex != -1);
  o.humanPose = context.humanoid ? outputs.m_Pose : nullptr;
  o.linearVelocityBlending = state.avatarInput && state.avatarInput->m_LinearVelocityBlending;
  // The fallback is the base layer's values, handed down by a layer mixer with buffers per layer.
  // It replaces the defaults only for clips that do not write defaults.
  const ValueArray* defaults = (!m_WritesDefaults && state.fallback) ? state.fallback : context.defaultValues;
  if (!m_Constant) {
    EvaluateClipGenericValues(nullptr, ClipValueBinding{}, ClipSampleInput{}, nullptr, defaults, outputs.m_Values,
                              outputs.m_Mask, outputs.m_Motion, o, m_Allocator);
    if (context.humanoid) ResetPoses(outputs);
    return;
  }
  const float length = m_StateInfo.length;
  ClipSampleInput in;
  // Sampling works in fractions of the clip: 1.5 seconds into a clip of 2 seconds is 0.75. A clip
  // of zero length is sampled at 0 instead of being divided by zero.
  in.m_Time = length != 0.0f ? m_Time / length : 0.0f;
  in.m_PreviousTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
  if (state.avatarInput) {
    int32_t target = state.avatarInput->m_TargetIndex;
    // Keeps the target within 0 to 5: -1 becomes 0 and 7 becomes 5.
    in.m_TargetIndex = target < 0 ? 0 : (target > 5 ? 5 : target);
    in.m_TargetTime = state.avatarInput->m_TargetTime;
  }
  in.m_Direction = m_Direction;
  in.m_Mirror = m_Mirror;
  in.m_CycleOffset = m_CycleOffset;
  EvaluateClipGenericValues(m_Constant, *m_Binding, in, m_Cache, defaults, outputs.m_Values, outputs.m_Mask,
                            outputs.m_Motion, o, m_Allocator);
  // An additive clip contributes no root motion. The layer mixer skips additive motion when it
  // blends, but with a single input the clip writes straight into the mixer's outputs, so it has
  // to be cleared here.
  if (o.motionWanted && state.additive) ClearMotion(outputs.m_Motion);
  // Only the first pose is sampled; the second starts as a copy of it.
  if (o.humanPose && outputs.m_SecondPose) CopyMusclePose(outputs.m_SecondPose, o.humanPose, false);
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips) {
  if (m_Clip) clips.push_back(m_Clip);
  AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRecord>& events, float weight) {
  // Event mode bits 1 and 2 let a clip record even at zero weight, so that events of a clip faded
  // out completely can still be considered.
  if (m_Clip && !m_Clip->GetEvents().empty() && (weight > 0.0f || (m_EventMode & 3) != 0)) {
    AnimationEventRecord r = m_StateInfo;
    r.clip = m_Clip;
    r.clipInstanceID = m_Clip->GetInstanceID();
    r.weight = weight;
    r.effectiveSpeed = m_Direction * m_StateInfo.speedMultiplier;
    // Avoids dividing by zero below; a clip of zero length is treated as one second long.
    const float length = m_StateInfo.length != 0.0f ? m_StateInfo.length : 1.0f;
    const bool looping = m_Constant && m_Constant->m_Looping;
    const float start = m_Constant ? m_Constant->m_StartTime : 0.0f;
    const float stop = m_Constant ? m_Constant->m_StopTime : length;
    const float offset = (m_Constant ? m_Constant->m_CycleOffset : 0.0f) + m_CycleOffset;
    // The sign of the current time is used for both ends of the interval, so the two are computed
    // under the same rule. The position and integral results are not needed here.
    const bool negative = m_Time < 0.0f;
    float position = 0.0f, integral = 0.0f;
    r.previousTime = ComputeClipTime(looping, position, integral, negative, m_PreviousTime / length, start, stop,
                                     offset, m_Direction);
    r.time = ComputeClipTime(looping, position, integral, negative, m_Time / length, start, stop, offset, m_Direction);
    // Pushes previousTime just outside when either end sits exactly on 0 or 1, so that this point
    // lies strictly inside the interval: 0 to 0.25 becomes -0.000001 to 0.25. The test for 0 comes
    // first and wins if one end is 0 and the other is 1.
    if (m_EventMode & 1) {
      if (r.time == 0.0f || r.previousTime == 0.0f)
        r.previousTime = -1e-6f;
      else if (r.time == 1.0f || r.previousTime == 1.0f)
        r.previousTime = 1.0000009536743164f;
    } else if ((m_EventMode & 2) && looping && m_StateMemory) {
      // Finds where the transition ends within the clip, in order to cut the interval there. With
      // a start at 0.5, a length of 2 and a relative duration of 0.25 the end is 0.5 + 0.25 * 2 =
      // 1; a fixed duration is added unscaled.
      float p = 0.0f, whole = 0.0f;
      float e = ComputeClipTime(looping, p, whole, false, m_StateMemory->m_TransitionStartTime, start, stop, offset,
                                m_Direction);
      // A start at 0 after whole cycles lies on a loop boundary and counts as the end of the
      // finished cycle, not as the beginning of the clip.
      if (e == 0.0f && whole != 0.0f) e += length;
      e += m_StateMemory->m_FixedTransition ? m_StateMemory->m_TransitionDuration
                                            : m_StateMemory->m_TransitionDuration * length;
      // An end beyond stop leaves the interval as it was. Otherwise previousTime is lowered as
      // well if it already lies past the end, which gives an empty interval instead of a reversed
      // one.
      if (e <= stop) {
        r.time = e;
        r.previousTime = std::fmin(r.previousTime, e);
      }
    }
    events.push_back(r);
  }
  AnimationPlayable::CollectAnimationEvents(events, weight);
}

// --- mixer ---------------------------------------------------------------------------------------

void AnimationMixerPlayable::Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                                      AnimationOutputBuffers& outputs) {
  // The count picks one of three paths; single is meaningful only when exactly one input has
  // weight.
  int32_t weighted = 0, single = -1;
  for (int32_t i = 0; i < GetInputCount(); ++i)
    if (GetAnimationInput(i) && GetWeight(i) > 0.0f) {
      ++weighted;
      single = i;
    }
  // One input at full weight writes directly into the outputs, with no temporary buffers or
  // normalising. A lone input at 0.5 still takes the accumulating path below.
  if (weighted == 1 && GetWeight(single) == 1.0f) {
    GetAnimationInput(single)->Evaluate(context, state, outputs);
    return;
  }
  if (weighted == 0) {
    ClearOutputs(context, outputs);
    // ClearOutputs touches motion and poses only if the context wants them; here they are reset
    // whenever the buffers exist.
    if (outputs.m_Motion) ClearMotion(outputs.m_Motion);
    ResetPoses(outputs);
    return;
  }
  memory::KinevraAllocator temp;
  ClearMask(outputs.m_Mask);
  // Weights are summed per value, because an input may leave some values unwritten and those must
  // not count toward their total.
  ValueArrayWeights* sums = CreateValueWeights(context.valueLayout, temp);
  FillValueWeights(sums, 0.0f);
  const bool motion = WantsMotion(context) && outputs.m_Motion;
  if (motion) PrepareMotionAccumulation(outputs.m_Motion);
  if (context.humanoid) {
    if (outputs.m_Pose) PreparePoseAccumulation(outputs.m_Pose);
    if (outputs.m_SecondPose) PreparePoseAccumulation(outputs.m_SecondPose);
  }
  AnimationOutputBuffers* t = CreateContextOutputBuffers(context, temp);
  float sum = 0.0f;
  for (int32_t i = 0; i < GetInputCount(); ++i) {
    AnimationPlayable* in = GetAnimationInput(i);
    const float w = GetWeight(i);
    if (!in || !(w > 0.0f)) continue;
    // The one temporary buffer set serves all inputs in turn, so mask bits left by the previous
    // input have to go first.
    ClearOutputs(context, *t);
    in->Evaluate(context, state, *t);
    AccumulateValues(outputs.m_Values, sums, outputs.m_Mask, t->m_Values, t->m_Mask, w);
    if (motion && t->m_Motion)
      AccumulateMotion(outputs.m_Motion, t->m_Motion, context.rootMotion, context.humanoid, state.bodyMask, w);
    if (context.humanoid && outputs.m_Pose && t->m_Pose) AccumulateMusclePose(outputs.m_Pose, t->m_Pose, w);
    if (context.humanoid && outputs.m_SecondPose && t->m_SecondPose)
      AccumulateMusclePose(outputs.m_SecondPose, t->m_SecondPose, w);
    sum += w;
  }
  FinishAccumulation(outputs.m_Values, outputs.m_Mask, sums, context.defaultValues);
  // Motion and poses share one total weight, 0.75 for inputs of 0.5 and 0.25, unlike the values
  // with their separate sums.
  if (motion) NormalizeMotion(outputs.m_Motion, sum, context.rootMotion, context.humanoid, state.bodyMask);
  if (context.humanoid) {
    if (outputs.m_Pose) NormalizeMusclePose(outputs.m_Pose, sum);
    if (outputs.m_SecondPose) NormalizeMusclePose(outputs.m_SecondPose, sum);
  }
  DestroyOutputBuffers(t, temp);
  DestroyValueWeights(sums, temp);
}

// --- layer mixer ---------------------------------------------------------------------------------

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { FreeLayerBuffers(); }

void AnimationLayerMixerPlayable::FreeLayerBuffers() {
  for (AnimationOutputBuffers* b : m_LayerBuffers) DestroyOutputBuffers(b, m_Allocator);
  m_LayerBuffers.clear();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t index) {
  if (!AnimationPlayable::SetInputConnection(source, index)) return false;
  // Keeps one info entry per input; new ones start with the default settings. Growing the array
  // can move it, so pointers from GetLayerInputInfo must not be kept across a connection.
  m_LayerInfo.resize_initialized(size_t(GetInputCount()), LayerInputInfo{});
  return true;
}

void AnimationLayerMixerPlayable::ReleaseResources() {
  FreeLayerBuffers();
  AnimationPlayable::ReleaseResources();
}

LayerInputInfo* AnimationLayerMixerPlayable::GetLayerInputInfo(int32_t index) {
  return index >= 0 && size_t(index) < m_LayerInfo.size() ? &m_LayerInfo[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::AllocateMemory(const AnimatorEvaluationContext& context) {
  if (m_PerLayerBuffers && !m_MemoryAllocated) {
    // A set of the wrong size is dropped and rebuilt as a whole. Inputs added after allocation get
    // no buffer until the flag is cleared, and Evaluate then works with the shared buffer.
    if (m_LayerBuffers.size() != size_t(GetInputCount())) FreeLayerBuffers();
    while (m_LayerBuffers.size() < size_t(GetInputCount())) {
      AnimationOutputBuffers* b = CreateContextOutputBuffers(context, m_Allocator);
      // The base layer's values serve as fallback even before that layer has first been evaluated,
      // so they must hold defaults from the start.
      CopyValueArray(context.defaultValues, b->m_Values);
      m_LayerBuffers.push_back(b);
    }
  }
  m_MemoryAllocated = true;
}

void AnimationLayerMixerPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                           const PlayableEvaluationState& state, AnimationOutputBuffers& outputs) {
  const bool perLayer = m_PerLayerBuffers && m_LayerBuffers.size() == size_t(GetInputCount());
  const ValueArray* layer0Values = perLayer && !m_LayerBuffers.empty() ? m_LayerBuffers[0]->m_Values : nullptr;
  // Builds the state each layer is evaluated with. The additive flag and body mask of the layer
  // replace those of the caller rather than combining with them, and without buffers per layer the
  // fallback is null.
  auto layerState = [&](int32_t i) {
    PlayableEvaluationState s = state;
    const LayerInputInfo* info = GetLayerInputInfo(i);
    s.additive = info && info->additive;
    if (info && info->bodyMask) s.bodyMask = *info->bodyMask;
    s.fallback = layer0Values;
    return s;
  };
  // A single layer writes straight into the outputs and its weight is not consulted.
  if (GetInputCount() == 1) {
    if (AnimationPlayable* in = GetAnimationInput(0)) {
      in->Evaluate(context, layerState(0), outputs);
    } else {
      ClearOutputs(context, outputs);
    }
    const LayerInputInfo* info = GetLayerInputInfo(0);
    if (info && info->valueMask) AndMask(outputs.m_Mask, info->valueMask);
    if (context.humanoid && outputs.m_Pose && info && info->bodyMask) {
      // The layer's mask tells which parts to keep, so its inverse selects the parts to clear.
      MusclePoseMask outside = *info->bodyMask;
      for (int b = 0; b < kMaskBitCount; ++b) outside.Set(b, !outside.Test(b));
      ClearMusclePoseMasked(outputs.m_Pose, outside);
    }
    // Keeps the base layer's buffer current, as the next evaluation reads it as the fallback.
    if (perLayer) CopyOutputs(&outputs, m_LayerBuffers[0], context.rootMotion, context.humanoid, state.bodyMask);
    return;
  }
  // Within the loop a set bit means that no layer has written the value yet, the reverse of the
  // usual sense; the inversion at the end restores it.
  SetMask(outputs.m_Mask, true);
  if (outputs.m_Motion) ClearMotion(outputs.m_Motion);
  ResetPoses(outputs);
  memory::KinevraAllocator temp;
  AnimationOutputBuffers* shared = perLayer ? nullptr : CreateContextOutputBuffers(context, temp);
  // Order matters: later layers blend over earlier ones, and layer 0 runs first so that higher
  // layers fall back on its new values. If layer 0 has no weight, its buffer keeps the values of
  // its last evaluation.
  for (int32_t i = 0; i < GetInputCount(); ++i) {
    AnimationPlayable* in = GetAnimationInput(i);
    const float w = GetWeight(i);
    if (!in || !(w > 0.0f)) continue;
    AnimationOutputBuffers* b = perLayer ? m_LayerBuffers[size_t(i)] : shared;
    const PlayableEvaluationState s = layerState(i);
    ClearOutputs(context, *b);
    in->Evaluate(context, s, *b);
    const LayerInputInfo* info = GetLayerInputInfo(i);
    if (info && info->valueMask) AndMask(b->m_Mask, info->valueMask);
    BlendLayerValues(context.defaultValues, b->m_Values, b->m_Mask, s.additive, outputs.m_Values, outputs.m_Mask, w);
    if (!s.additive && outputs.m_Motion && b->m_Motion) {
      // A layer without info, or with its own flag off, adds no root motion even when the context
      // has it enabled.
      const bool rootMotion = context.rootMotion && info && info->rootMotion;
      BlendMotion(outputs.m_Motion, b->m_Motion, rootMotion, context.humanoid, s.bodyMask, w);
    }
    if (context.humanoid && outputs.m_Pose && b->m_Pose) {
      if (s.additive)
        AddMusclePose(outputs.m_Pose, b->m_Pose, w, s.bodyMask);
      else
        BlendMusclePose(outputs.m_Pose, b->m_Pose, w, s.bodyMask);
      // The second pose changes only through layers whose mask includes the body.
      if (outputs.m_SecondPose && b->m_SecondPose && s.bodyMask.Test(kMaskBody)) {
        if (s.additive)
          AddMusclePose(outputs.m_SecondPose, b->m_SecondPose, w, s.bodyMask);
        else
          BlendMusclePose(outputs.m_SecondPose, b->m_SecondPose, w, s.bodyMask);
      }
    }
  }
  if (shared) DestroyOutputBuffers(shared, temp);
  InvertMask(outputs.m_Mask);
}

// --- pose ----------------------------------------------------------------------------------------

AnimationPosePlayable::~AnimationPosePlayable() { FreeStored(); }

void AnimationPosePlayable::FreeStored() {
  if (m_Stored) DestroyOutputBuffers(m_Stored, m_Allocator);
  m_Stored = nullptr;
}

void AnimationPosePlayable::ReleaseResources() {
  FreeStored();
  AnimationPlayable::ReleaseResources();
}

void AnimationPosePlayable::AllocateMemory(const AnimatorEvaluationContext& context) {
  // Tests the buffer and not the flag, so a captured pose survives repeated calls until the
  // resources are released.
  if (!m_Stored) {
    m_Stored = CreateContextOutputBuffers(context, m_Allocator);
    CopyValueArray(context.defaultValues, m_Stored->m_Values);
    m_StoredRootMotion = context.rootMotion;
    m_StoredHumanoid = context.humanoid;
  }
  m_MemoryAllocated = true;
}

void AnimationPosePlayable::Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                                     AnimationOutputBuffers& outputs) {
  if (!m_Stored) {
    ClearOutputs(context, outputs);
    return;
  }
  CopyOutputs(m_Stored, &outputs, context.rootMotion, context.humanoid, state.bodyMask);
}

void AnimationPosePlayable::PrepareEvaluation(const AnimatorEvaluationContext& context,
                                              AnimationOutputBuffers* layerOutput) {
  // The capture happens once and waits until both the stored buffer and a layer output exist;
  // until then the request stays pending.
  if (m_Capture && m_Stored && layerOutput) {
    // Copies with the full body mask, so that a later Evaluate can apply whichever mask its layer
    // has.
    CopyOutputs(layerOutput, m_Stored, context.rootMotion, context.humanoid, FullMusclePoseMask());
    m_Capture = false;
  }
  AnimationPlayable::PrepareEvaluation(context, layerOutput);
}
