// Sections: parameters and conditions; states and their clips; transitions; memory and workspaces;
// queries; evaluation.

#include "Runtime/Animation/Kinevra/StateMachine.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationPlayables.h"
#include "Runtime/Core/Logging/Log.h"

namespace kinevra {

// --- parameters and conditions -------------------------------------------------------------------

namespace {

// Stands for a state whose effective speed is zero. Code that multiplies by a duration tests for
// it first, because zero times infinity is not a number.
constexpr float kInfiniteDuration = std::numeric_limits<float>::infinity();

const ValueConstant* FindParameter(const ValueArrayConstant* layout, uint32_t id) {
  const int32_t i = FindValueIndex(layout, id);
  return i < 0 ? nullptr : &layout->m_ValueArray[size_t(i)];
}

// An id of 0 means that no parameter is bound. An unknown id, another type or a slot past the
// array also gives the fallback, so the constant stored in the state applies.
float FloatParameter(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, float fallback) {
  if (id == 0) return fallback;
  const ValueConstant* p = FindParameter(layout, id);
  if (!p || p->m_Type != kFloatType || p->m_Index >= values->m_FloatCount) return fallback;
  return values->m_FloatValues[p->m_Index];
}

// Triggers share the bool array and are read like bools.
bool BoolParameter(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, bool fallback) {
  if (id == 0) return fallback;
  const ValueConstant* p = FindParameter(layout, id);
  if (!p || (p->m_Type != kBoolType && p->m_Type != kTriggerType) || p->m_Index >= values->m_BoolCount) return fallback;
  return values->m_BoolValues[p->m_Index] != 0;
}

// An empty list passes. Entry and exit transitions use this as a default route, while
// TestTransition has its own count check where an empty list must not fire.
bool AllConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                   const ValueArrayConstant* layout, const ValueArray* values) {
  for (uint32_t i = 0; i < count; ++i)
    if (!EvaluateCondition(*conditions[i], layout, values)) return false;
  return true;
}

// Marks the triggers behind a taken transition in the workspace and leaves their values set, so
// later conditions in the same evaluation still see them as true.
void ConsumeTriggers(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                     const StateMachineWorkspace& ws) {
  for (uint32_t i = 0; i < count; ++i) {
    const ConditionConstant& c = *conditions[i];
    // Mode 1 asks for a true value; the other modes do not use up a trigger.
    if (c.m_Mode != 1) continue;
    const ValueConstant* p = FindParameter(ws.m_Layout, c.m_ParameterId);
    if (p && p->m_Type == kTriggerType && ws.m_ConsumedTriggers) ws.m_ConsumedTriggers[p->m_Index] = 1;
  }
}

// --- states and their clips ----------------------------------------------------------------------

/// Everything one evaluation shares between its steps.
struct Frame {
  // The members up to the workspace refer to the caller's objects, so a Frame must not outlive the
  // evaluation that made it.
  const StateMachineConstant& sm;
  const StateMachineInput& in;
  StateMachineOutput& out;
  StateMachineMemory& mem;
  StateMachineWorkspace& ws;
  // Indexed like m_Clips, with null kept for a null clip so that the clip indices in the blend
  // trees still fit.
  dynamic_array<const ClipConstant*> clipConstants{kMemTempAlloc};

  // Asked again after behaviour messages; once it turns false, the evaluation returns without
  // touching more state.
  bool Valid() const { return !in.m_Sender || in.m_Sender->IsValid(); }
  uint32_t MotionSets() const { return mem.m_MotionSetCount; }
  // Null when there are no layer mixers. State times and transitions still advance then, and just
  // the playable work is skipped.
  AnimationMixerPlayable* Layer(uint32_t m) const { return out.m_LayerMixers ? out.m_LayerMixers[m] : nullptr; }
  // Input 0 of a layer holds the current state and input 1 the next one. The cast gives null for
  // an empty input or one that is not a mixer, and callers skip the motion set in that case.
  AnimationMixerPlayable* StateMixer(uint32_t m, bool current) const {
    AnimationMixerPlayable* l = Layer(m);
    return l ? dynamic_cast<AnimationMixerPlayable*>(l->GetAnimationInput(current ? 0 : 1)) : nullptr;
  }
  const StateConstant& State(uint32_t index) const { return *sm.m_States[index]; }
  // -1 means that the state has no blend tree for this motion set.
  int32_t Tree(const StateConstant& s, uint32_t m) const {
    return m < s.m_MotionSetTreeCount ? s.m_MotionSetTreeIndex[m] : -1;
  }
  float Weight(uint32_t m) const { return m == 0 ? 1.0f : (in.m_MotionSetWeights ? in.m_MotionSetWeights[m] : 0.0f); }
};

// The first override with a matching id and a non-null replacement wins; an override without a
// replacement leaves the original clip in place.
AnimationClip* ResolveClip(const Frame& f, uint32_t clipIndex) {
  if (clipIndex >= f.in.m_ClipCount) return nullptr;
  AnimationClip* clip = f.in.m_Clips[clipIndex];
  for (uint32_t i = 0; clip && i < f.in.m_OverrideCount; ++i)
    if (f.in.m_Overrides[i].overriddenInstanceID == clip->GetInstanceID() && f.in.m_Overrides[i].replacement)
      return f.in.m_Overrides[i].replacement;
  return clip;
}

// Passes the mixer input number along with the clip, since weights belong to the mixer's inputs.
// Inputs that are not clips are skipped.
template <class Fn>
void ForEachClip(AnimationMixerPlayable* mixer, Fn fn) {
  if (!mixer) return;
  for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
    if (auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(i))) fn(*clip, i);
}

// Clips without weight are set to unset whatever the mode, so the weights must be up to date
// before this call.
void SetClipEventMode(AnimationMixerPlayable* mixer, int32_t mode) {
  ForEachClip(mixer, [&](AnimationClipPlayable& c, int32_t i) {
    c.SetEventMode(mixer->GetWeight(i) > 0.0f ? mode : kEventModeUnset);
  });
}

AnimationMixerPlayable* BuildStatePlayables(const Frame& f, const StateConstant& s, uint32_t m) {
  memory::Allocator& alloc = *f.in.m_Allocator;
  AnimationMixerPlayable* mixer = AnimationPlayable::Create<AnimationMixerPlayable>(alloc);
  const int32_t tree = f.Tree(s, m);
  // The empty mixer is returned on purpose: it fills the layer's input, and EvaluateState
  // recognises a state without motion by its input count of 0.
  if (tree < 0 || uint32_t(tree) >= s.m_BlendTreeCount) return mixer;
  const BlendTreeConstant& t = *s.m_BlendTrees[uint32_t(tree)];
  for (uint32_t n = 0; n < t.m_NodeCount; ++n) {
    const BlendTreeNodeConstant& node = *t.m_NodeArray[n];
    // Inner nodes get no input, so input numbers count the clip nodes in array order and are not
    // node indices.
    if (node.m_ClipIndex == kNoClip) continue;
    auto* clip = AnimationPlayable::Create<AnimationClipPlayable>(alloc);
    clip->SetClip(ResolveClip(f, node.m_ClipIndex));
    clip->SetPlayState(0);
    ConnectPlayables(clip, mixer, 0, -1);
  }
  return mixer;
}

void BuildStateInto(const Frame& f, uint32_t stateIndex, bool current) {
  for (uint32_t m = 0; m < f.MotionSets(); ++m) {
    AnimationMixerPlayable* layer = f.Layer(m);
    if (!layer) continue;
    const int32_t slot = current ? 0 : 1;
    // The old subtree is destroyed before its input is reused; the loop below then pads with empty
    // inputs until the wanted one exists.
    if (slot < layer->GetInputCount()) DestroyPlayableInput(layer, slot, *f.in.m_Allocator);
    while (layer->GetInputCount() <= slot) ConnectPlayables(nullptr, layer, 0, -1);
    ConnectPlayables(BuildStatePlayables(f, f.State(stateIndex), m), layer, 0, slot);
  }
}

/// Sets the leaf weights and clip settings of each motion set; returns the weighted duration.
float ComputeStateDuration(Frame& f, const StateConstant& s, bool current) {
  const bool stateMirror = BoolParameter(f.ws.m_Layout, f.in.m_Values, s.m_MirrorParameterId, s.m_Mirror != 0);
  float cycle = FloatParameter(f.ws.m_Layout, f.in.m_Values, s.m_CycleOffsetParameterId, s.m_CycleOffset);
  // The offset parameter may hold any value, so it is clamped to one cycle.
  cycle = cycle < 0.0f ? 0.0f : (cycle > 1.0f ? 1.0f : cycle);
  float duration = 0.0f;
  BlendTreeClipList clips{f.clipConstants.data(), uint32_t(f.clipConstants.size())};
  for (uint32_t m = 0; m < f.MotionSets(); ++m) {
    const int32_t tree = f.Tree(s, m);
    AnimationMixerPlayable* mixer = f.StateMixer(m, current);
    if (tree < 0 || uint32_t(tree) >= s.m_BlendTreeCount || !f.ws.m_BlendTrees || m >= f.ws.m_BlendTrees->m_Count)
      continue;
    // Cleared first because the tree output lists just the clips in use; a clip that dropped out
    // would otherwise keep its last weight.
    if (mixer)
      for (int32_t i = 0; i < mixer->GetInputCount(); ++i) Playable::SetInputWeight(mixer, i, 0.0f);
    BlendTreeInput& bi = f.ws.m_BlendTrees->m_Inputs[m];
    bi.m_Layout = f.ws.m_Layout;
    bi.m_Values = f.in.m_Values;
    BlendTreeOutput& bo = f.ws.m_BlendTrees->m_Outputs[m];
    EvaluateBlendTree(*s.m_BlendTrees[uint32_t(tree)], bi, bo, f.ws.m_BlendTrees->m_Workspaces[m], clips);
    for (uint32_t j = 0; mixer && j < bo.m_Capacity; ++j) {
      const BlendTreeLeaf& leaf = bo.m_Leaves[j];
      // A negative clip index marks the end of the leaves.
      if (leaf.m_ClipIndex < 0) break;
      // A leaf without an input number of its own uses its position in the list.
      const int32_t input = leaf.m_InputIndex >= 0 ? leaf.m_InputIndex : int32_t(j);
      auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(input));
      if (!clip) continue;
      Playable::SetInputWeight(mixer, input, leaf.m_Weight);
      // The sign of the state's speed goes into the clip direction here, while EvaluateState
      // advances the time with its absolute value.
      clip->m_Direction = s.m_Speed * leaf.m_TimeScale;
      // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
      clip->m_Mirror = stateMirror != leaf.m_Mirror;
      // A mirrored state is shifted by half a cycle. With a leaf offset of 0 and a cycle offset of
      // 0.25 the clip starts at 0.75.
      clip->m_CycleOffset = leaf.m_CycleOffset + cycle + (stateMirror ? 0.5f : 0.0f);
      clip->m_StateInfo.stateHashes[0] = s.m_NameHash;
      clip->m_StateInfo.stateHashes[1] = s.m_PathHash;
      clip->m_StateInfo.stateHashes[2] = s.m_FullPathHash;
      clip->m_StateInfo.tagHash = s.m_TagHash;
      clip->m_StateInfo.looping = s.m_Looping;
    }
    // Share left to this motion set after the later ones with a tree take theirs. With durations 2
    // and 4 and a weight of 0.25 for set 1, the result is 2 * 0.75 + 4 * 0.25 = 2.5.
    float later = 1.0f;
    for (uint32_t j = m + 1; j < f.MotionSets(); ++j)
      if (f.Tree(s, j) >= 0) later *= 1.0f - f.Weight(j);
    duration += bo.m_Duration * f.Weight(m) * later;
  }
  return duration;
}

// Advances one state by the step and hands the resulting times to its clips. The same code serves
// both ends of a transition; the three references below pick the current or the next state's
// fields in memory.
void EvaluateState(Frame& f, uint32_t stateIndex, bool current, bool restart) {
  const StateConstant& s = f.State(stateIndex);
  StateMachineMemory& mem = f.mem;
  float& t = current ? mem.m_CurrentStatePreviousTime : mem.m_NextStatePreviousTime;
  float& d = current ? mem.m_CurrentStateDuration : mem.m_NextStateDuration;
  float& k = current ? mem.m_CurrentStateSpeedModifier : mem.m_NextStateSpeedModifier;
  // Has to run before the clip loop below, which decides on event modes by the weights set here.
  float D = ComputeStateDuration(f, s, current);
  // A state without any motion counts as one second long, which keeps the divisions below defined.
  if (D == 0.0f) D = 1.0f;
  k = FloatParameter(f.ws.m_Layout, f.in.m_Values, s.m_SpeedParameterId, 1.0f);
  const float v = k * std::fabs(s.m_Speed) * f.in.m_Speed;
  // Seconds one cycle takes at the effective speed. With D = 2 and v = 2 the state lasts 1 second,
  // and a step of 0.1 seconds advances it by a = 2 * 0.1 / 2 = 0.1 cycles.
  d = v != 0.0f ? D / std::fabs(v) : kInfiniteDuration;
  const float a = v * f.in.m_DeltaTime / D;
  GotoStateRequest* rq = f.in.m_Request;
  float n;
  // A request with state id 0 is the one TryTransitions leaves behind: it gives the start offset
  // of the state just entered.
  if (mem.m_ActiveGotoState && rq && rq->m_StateID == 0) {
    // With an offset of 0.2, 0.05 carried seconds and d = 1, the state starts at n = 0.25. For a =
    // 0.1, t becomes 0.15, so the clips still get a full step that ends at the start time.
    n = rq->m_NormalizedTime + (std::isinf(d) ? 0.0f : rq->m_CarriedSeconds / d);
    t = n - a;
    mem.m_ActiveGotoState = 0;
    rq->m_CarriedSeconds = 0.0f;
  } else if (restart) {
    // A GotoState request has already stored its start time in the next state's field, so just the
    // carried seconds are added.
    n = mem.m_NextStatePreviousTime + (rq && !std::isinf(d) ? rq->m_CarriedSeconds / d : 0.0f);
    t = n - a;
    if (rq) rq->m_CarriedSeconds = 0.0f;
  } else {
    n = t + a;
  }
  for (uint32_t m = 0; m < f.MotionSets(); ++m) {
    AnimationMixerPlayable* mixer = f.StateMixer(m, current);
    if (!mixer) continue;
    if (f.Tree(s, m) >= 0 && mixer->GetInputCount() > 0) {
      ForEachClip(mixer, [&](AnimationClipPlayable& c, int32_t i) {
        // Fills in modes that are still unset, so an enter or exit mode given earlier in the
        // evaluation is kept.
        if (c.GetEventMode() == kEventModeUnset && mixer->GetWeight(i) > 0.0f)
          c.SetEventMode(f.in.m_FirstEval == 1 ? kEventModeEnter : kEventModeUpdate);
        AnimationClip* clip = c.GetClip();
        const float length = clip ? clip->GetLength() : 0.0f;
        // All clips share the state's normalized time, scaled by their own length. At n = 0.5 a 1
        // second clip is at 0.5 and a 2 second clip at 1.0, so blended clips stay in phase.
        c.SetTimes(n * length, t * length);
        c.m_StateMemory = &mem;
        c.m_WritesDefaults = s.m_WritesDefaults != 0;
        c.m_StateInfo.normalizedTime = n;
        c.m_StateInfo.length = length;
        c.m_StateInfo.speed = s.m_Speed;
        c.m_StateInfo.speedMultiplier = k;
      });
    } else if (mixer->GetInputCount() == 0 && !s.m_WritesDefaults) {
      auto* pose = AnimationPlayable::Create<AnimationPosePlayable>(*f.in.m_Allocator);
      pose->SetCapture(true);
      ConnectPlayables(pose, mixer, 0, -1);
    }
  }
  int32_t& slot = current ? f.out.m_CurrentEventMode : f.out.m_NextEventMode;
  if (slot == kEventModeUnset) slot = f.in.m_FirstEval == 1 ? kEventModeEnter : kEventModeUpdate;
  // Stored last, because the clip times above need the old and the new time. From here until the
  // next evaluation the field holds the state's present time.
  t = n;
}

// Depends on the input weights, so the state must have been evaluated before the answer means
// anything.
bool HasMotion(const Frame& f, uint32_t m, bool current) {
  AnimationMixerPlayable* mixer = f.StateMixer(m, current);
  if (!mixer) return false;
  for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
    if (mixer->GetWeight(i) != 0.0f && mixer->GetAnimationInput(i)) return true;
  return false;
}

// --- transitions ---------------------------------------------------------------------------------

int32_t ResolveDestination(Frame& f, uint32_t id) {
  // Entry and exit nodes may lead to each other; more hops than there are nodes is a loop.
  for (uint32_t hops = 0;; ++hops) {
    // Plain state indices end the walk; larger ids name entry or exit nodes. An all-ones id, or an
    // invalid sender, leads to state 0.
    if (!f.Valid() || id == 0xFFFFFFFFu) return 0;
    if (id < kEntryExitNodeBase) return int32_t(id);
    const uint32_t k = id - kEntryExitNodeBase;
    if (k >= f.sm.m_EntryExitNodeCount) return 0;
    // With 2 nodes, both may be passed once; a third arrival at a node must be a repeat.
    if (hops >= f.sm.m_EntryExitNodeCount) {
      WarningString("Animator state machine: entry and exit transitions form a loop; going to state 0");
      return 0;
    }
    const EntryExitNodeConstant& node = *f.sm.m_EntryExitNodes[k];
    // Adds to the 1 that TryTransitions stored, so a route through an entry node gives 3 and one
    // through an exit and an entry node gives 7.
    f.mem.m_TransitionType |= node.m_IsEntry ? 2 : 4;
    if (f.in.m_Sender && f.in.m_Sender->HasBehaviours()) {
      f.in.m_Sender->SendStateMachineMessage(node.m_StateMachineHash, f.in.m_LayerIndex, node.m_IsEntry ? 32 : 64);
      // The message may have made the sender invalid, in which case nothing more is read.
      if (!f.Valid()) return 0;
    }
    const EntryExitTransitionConstant* taken = nullptr;
    // The first transition that passes is taken, so order in the list is priority.
    for (uint32_t i = 0; i < node.m_TransitionCount && !taken; ++i) {
      const EntryExitTransitionConstant& tr = *node.m_Transitions[i];
      if (AllConditions(tr.m_Conditions, tr.m_ConditionCount, f.ws.m_Layout, f.in.m_Values)) taken = &tr;
    }
    if (!taken) return 0;
    ConsumeTriggers(taken->m_Conditions, taken->m_ConditionCount, f.ws);
    id = taken->m_Destination;
  }
}

// Carries the last test out even when nothing started, since the evaluation reads its pass flag
// and overshoot when it advances the transition time.
struct TryResult {
  bool started = false;
  bool tested = false;
  TransitionTest last;
};

// Starts the first transition in the list that passes, where c and p are the source state's
// present and previous normalized times. The source is a state index, or -1 for the any-state
// list, and GetActiveTransition later uses it with the index to find the transition again.
TryResult TryTransitions(Frame& f, const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count, float c,
                         float p, int32_t source) {
  TryResult r;
  for (uint32_t i = 0; i < count; ++i) {
    const TransitionConstant& tr = *list[i];
    r.tested = true;
    r.last = TestTransition(tr, f.ws.m_Layout, f.in.m_Values, c, p);
    if (!r.last.pass) continue;
    // The destination is compared as stored, before entry and exit nodes are resolved. Clearing
    // the flag keeps the caller from treating the rejected transition as passed.
    if (!tr.m_AllowSelf && !f.mem.m_InTransition && int32_t(tr.m_Destination) == f.mem.m_CurrentStateIndex) {
      r.last.pass = false;
      continue;
    }
    ConsumeTriggers(tr.m_Conditions, tr.m_ConditionCount, f.ws);
    // Must read the flag before the next line sets it: a transition already running makes this one
    // an interruption.
    f.mem.m_InInterruptedTransition = f.mem.m_InTransition;
    f.mem.m_InTransition = 1;
    // Reset before ResolveDestination, which adds its own bits.
    f.mem.m_TransitionType = 1;
    f.mem.m_NextStateIndex = ResolveDestination(f, tr.m_Destination);
    if (!f.Valid()) return r;
    f.mem.m_TransitionIndex = int32_t(i);
    f.mem.m_TransitionSourceStateIndex = source;
    f.mem.m_TransitionDuration = tr.m_Duration;
    f.mem.m_TransitionOffset = tr.m_Offset;
    f.mem.m_TransitionTime = 0.0f;
    f.mem.m_TransitionStartTime = tr.m_UsesExitTime ? tr.m_ExitTime : c;
    f.mem.m_ActiveGotoState = 1;
    f.mem.m_FixedTransition = tr.m_FixedDuration;
    if (GotoStateRequest* rq = f.in.m_Request) {
      // The request is reused with id 0 to tell EvaluateState where the next state starts.
      rq->m_StateID = 0;
      rq->m_NormalizedTime = tr.m_Offset;
      const float d = f.mem.m_CurrentStateDuration;
      // Turns the overshoot from cycles of the current state into seconds. Leaving at 0.9 when the
      // time is already 0.95 in a 2 second state carries 0.05 * 2 = 0.1 seconds over.
      rq->m_CarriedSeconds = r.last.overshoot * (std::isinf(d) ? 0.0f : d);
    }
    f.out.m_NextEventMode = kEventModeEnter;
    r.started = true;
    return r;
  }
  return r;
}

}  // namespace

// --- memory and workspaces -----------------------------------------------------------------------

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& c, memory::Allocator& alloc) {
  StateMachineMemory* m = alloc.Construct<StateMachineMemory>(8);
  m->m_MotionSetCount = c.m_MotionSetCount;
  m->m_MotionSetAutoWeightArray = alloc.ConstructArray<float>(c.m_MotionSetCount);
  m->m_CurrentStateIndex = int32_t(c.m_DefaultState);
  return m;
}

void DestroyStateMachineMemory(StateMachineMemory* m, memory::Allocator& alloc) {
  if (!m) return;
  alloc.Deallocate(m->m_MotionSetAutoWeightArray.Get());
  alloc.Deallocate(m);
}

// One workspace per motion set serves all states, so it is sized for the largest tree found, with
// at least one node.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& c, memory::Allocator& alloc) {
  StateMachineWorkspace* w = alloc.Construct<StateMachineWorkspace>(8);
  uint32_t nodes = 1;
  for (uint32_t s = 0; s < c.m_StateCount; ++s) {
    const StateConstant& st = *c.m_States[s];
    for (uint32_t t = 0; t < st.m_BlendTreeCount; ++t)
      if (st.m_BlendTrees[t]->m_NodeCount > nodes) nodes = st.m_BlendTrees[t]->m_NodeCount;
  }
  w->m_BlendTrees = CreateBlendTreeWorkspaceSet(c.m_MotionSetCount, nodes, nodes, alloc);
  return w;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* w, memory::Allocator& alloc) {
  if (!w) return;
  DestroyBlendTreeWorkspaceSet(w->m_BlendTrees, alloc);
  alloc.Deallocate(w);
}

// --- queries -------------------------------------------------------------------------------------

int32_t FindStateByHash(const StateMachineConstant& c, uint32_t hash) {
  // Accepts the full path, path or name hash. When several states match, the lowest index wins; no
  // match gives -1.
  for (uint32_t i = 0; i < c.m_StateCount; ++i) {
    const StateConstant& s = *c.m_States[i];
    if (s.m_FullPathHash == hash || s.m_PathHash == hash || s.m_NameHash == hash) return int32_t(i);
  }
  return -1;
}

// Null when no transition runs and also during one made by a GotoState request, which has no
// constant behind it and stores index -1.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& c, const StateMachineMemory& m) {
  if (m.m_TransitionIndex < 0) return nullptr;
  const uint32_t i = uint32_t(m.m_TransitionIndex);
  if (m.m_TransitionSourceStateIndex == -1)
    return i < c.m_AnyStateTransitionCount ? c.m_AnyStateTransitions[i].Get() : nullptr;
  if (uint32_t(m.m_TransitionSourceStateIndex) >= c.m_StateCount) return nullptr;
  const StateConstant& s = *c.m_States[uint32_t(m.m_TransitionSourceStateIndex)];
  return i < s.m_TransitionCount ? s.m_Transitions[i].Get() : nullptr;
}

// --- evaluation ----------------------------------------------------------------------------------

bool EvaluateCondition(const ConditionConstant& c, const ValueArrayConstant* layout, const ValueArray* values) {
  const uint32_t mode = c.m_Mode;
  // The modes in use are 1 true, 2 false, 3 greater, 4 less, 6 equal and 7 not equal; others fail,
  // as does a missing parameter.
  if (mode == 0 || mode == 5 || mode > 7) return false;
  const ValueConstant* p = FindParameter(layout, c.m_ParameterId);
  if (!p || !values) return false;
  switch (p->m_Type) {
    case kBoolType:
    case kTriggerType: {
      if (p->m_Index >= values->m_BoolCount) return false;
      const bool v = values->m_BoolValues[p->m_Index] != 0;
      return mode == 1 ? v : (mode == 2 ? !v : false);
    }
    case kIntType: {
      if (p->m_Index >= values->m_IntCount) return false;
      // Compared as float, so integers beyond 2^24 are rounded: 16777217 counts as equal to a
      // threshold of 16777216.
      const float v = float(values->m_IntValues[p->m_Index]);
      switch (mode) {
        case 6: return v == c.m_Threshold;
        case 7: return v != c.m_Threshold;
        case 3: return v > c.m_Threshold;
        case 4: return v < c.m_Threshold;
        default: return false;
      }
    }
    case kFloatType: {
      if (p->m_Index >= values->m_FloatCount) return false;
      const float v = values->m_FloatValues[p->m_Index];
      // Floats support greater and less alone; the equality modes fail for them.
      return mode == 3 ? v > c.m_Threshold : (mode == 4 ? v < c.m_Threshold : false);
    }
    default: return false;
  }
}

TransitionTest TestTransition(const TransitionConstant& tr, const ValueArrayConstant* layout, const ValueArray* values,
                              float c, float p) {
  TransitionTest r;
  if (!tr.m_UsesExitTime) {
    // Without an exit time at least one condition is required, or the transition would fire on its
    // first test.
    r.pass = tr.m_ConditionCount > 0 && AllConditions(tr.m_Conditions, tr.m_ConditionCount, layout, values);
    return r;
  }
  const float e = tr.m_ExitTime;
  bool reached = false;
  // Exit times up to 1 are compared with the fraction of the time and so come round in each loop;
  // later ones are compared with the total time and are crossed once.
  if (e <= 1.0f) {
    const float pf = p - std::trunc(p), cf = c - std::trunc(c);
    float A = pf, B = cf;
    // The fraction wrapped, so the step is tried both as (pf - 1, cf] and as (pf, cf + 1]. Going
    // from 1.9 to 2.1, an exit time of 0.95 is met in the second range with an overshoot of 1.1 -
    // 0.95 = 0.15, and one of 0.05 in the first with 0.1 - 0.05 = 0.05.
    if (pf > cf) {
      A = pf - 1.0f;
      B = cf + 1.0f;
    }
    if (A < e && e <= cf) {
      reached = true;
      r.overshoot = cf - e;
    } else if (pf < e && e <= B) {
      reached = true;
      r.overshoot = B - e;
    }
  } else if (p < e && e <= c) {
    reached = true;
    r.overshoot = c - e;
  }
  if (!reached) return r;
  r.pass = AllConditions(tr.m_Conditions, tr.m_ConditionCount, layout, values);
  return r;
}

// Runs one step in a fixed order: finish the relink of the last transition, advance the current
// state, start a transition from a request or a passing test, advance the next state, blend the
// two and, at the end of the transition, make the next state current. Later parts read weights and
// times set by earlier ones, so the order matters.
void EvaluateStateMachine(const StateMachineConstant& sm, const StateMachineInput& in, StateMachineOutput& out,
                          StateMachineMemory& mem, StateMachineWorkspace& ws) {
  Frame f{sm, in, out, mem, ws};
  out.m_Interruption = false;
  if (sm.m_StateCount == 0) {
    for (uint32_t m = 0; m < mem.m_MotionSetCount; ++m) mem.m_MotionSetAutoWeightArray[m] = 0.0f;
    return;
  }
  for (uint32_t i = 0; i < in.m_ClipCount; ++i)
    f.clipConstants.push_back(in.m_Clips[i] ? in.m_Clips[i]->GetCompiledClip() : nullptr);
  out.m_CurrentEventMode = out.m_NextEventMode = kEventModeUnset;
  for (uint32_t m = 0; m < f.MotionSets(); ++m) {
    SetClipEventMode(f.StateMixer(m, true), kEventModeUnset);
    SetClipEventMode(f.StateMixer(m, false), kEventModeUnset);
  }
  memory::Allocator& alloc = *in.m_Allocator;
  // The previous evaluation ended a transition and left the new state in input 1. The old state is
  // destroyed now and the new one moved to input 0, where the current state is expected; it is
  // disconnected before it is connected again.
  if (ws.m_RelinkPending) {
    for (uint32_t m = 0; m < f.MotionSets(); ++m) {
      AnimationMixerPlayable* layer = f.Layer(m);
      if (!layer || layer->GetInputCount() != 2) continue;
      DestroyPlayableInput(layer, 0, alloc);
      AnimationPlayable* next = layer->GetAnimationInput(1);
      DisconnectPlayableInput(layer, 1);
      ConnectPlayables(next, layer, 0, 0);
    }
    ws.m_RelinkPending = false;
  }
  if (f.Layer(0) && !f.StateMixer(0, true)) BuildStateInto(f, uint32_t(mem.m_CurrentStateIndex), true);
  for (uint32_t m = 0; m < f.MotionSets(); ++m)
    if (AnimationMixerPlayable* layer = f.Layer(m)) Playable::SetInputWeight(layer, 0, 1.0f);
  // EvaluateState overwrites this field with the new time, and the transition tests need both ends
  // of the step.
  const float t0 = mem.m_CurrentStatePreviousTime;

  const StateConstant& current = f.State(uint32_t(mem.m_CurrentStateIndex));
  // After an interruption the blend starts from a captured pose, so the current state's time
  // stands still.
  if (!mem.m_InInterruptedTransition) EvaluateState(f, uint32_t(mem.m_CurrentStateIndex), true, false);
  out.m_FootIK = current.m_FootIK != 0;
  for (uint32_t m = 0; m < f.MotionSets(); ++m)
    mem.m_MotionSetAutoWeightArray[m] = (HasMotion(f, m, true) || mem.m_InInterruptedTransition) ? 1.0f : 0.0f;

  // GotoState requests become dynamic transitions.
  bool started = false;
  // Read before the request sets the flag, to tell an interruption from a plain start.
  const bool wasInTransition = mem.m_InTransition != 0;
  GotoStateRequest* rq = in.m_Request;
  // A nonzero id is a state hash to go to. If no state matches, the request stays pending.
  if (mem.m_ActiveGotoState && rq && rq->m_StateID != 0) {
    const int32_t x = FindStateByHash(sm, rq->m_StateID);
    if (x >= 0) {
      mem.m_ActiveGotoState = 0;
      mem.m_InTransition = 1;
      mem.m_InDynamicTransition = 1;
      mem.m_NextStateIndex = x;
      mem.m_TransitionIndex = -1;
      mem.m_TransitionSourceStateIndex = -1;
      mem.m_TransitionDuration = rq->m_TransitionDuration;
      mem.m_TransitionOffset = rq->m_NormalizedTime;
      mem.m_TransitionStartTime = mem.m_CurrentStatePreviousTime;
      mem.m_TransitionTime = rq->m_TransitionTime;
      mem.m_FixedTransition = rq->m_FixedDuration;
      // The part of the transition that the request has already used up is added to the start
      // time, where the restart branch of EvaluateState picks it up.
      mem.m_NextStatePreviousTime = rq->m_NormalizedTime + rq->m_TransitionTime;
      out.m_Interruption = wasInTransition;
      out.m_NextEventMode = kEventModeEnter;
      started = true;
    }
  }

  const TransitionConstant* T = GetActiveTransition(sm, mem);
  TryResult last;
  // While a requested transition runs no transitions are tested, so just another request can
  // replace it.
  if (!started && !mem.m_InDynamicTransition) {
    const bool running = mem.m_InTransition != 0;
    // Passes over the transition lists: any-state first, then the current state's. A running
    // transition sets the count by its interruption source, and one without a source tests
    // nothing.
    int32_t passes = 2;
    if (T) {
      switch (T->m_InterruptionSource) {
        case 1:
        case 2: passes = 2; break;
        case 3:
        case 4: passes = 3; break;
        default: passes = 0; break;
      }
    }
    // limit is the last pass allowed, with -1 for no limit. kind tells which list the running
    // transition came from: 0 any state, 1 the current state, 2 another state.
    int32_t limit = -1, kind = 0;
    if (running && T && T->m_OrderedInterruption) {
      kind = mem.m_TransitionSourceStateIndex == -1
                 ? 0
                 : (mem.m_TransitionSourceStateIndex == mem.m_CurrentStateIndex ? 1 : 2);
      // Ordered interruption stops at the running transition's own list, as later lists have lower
      // priority. Source 4 tests any-state, next, then current, so a transition of the current
      // state is reached in pass 2 and one of the next state in pass 1.
      const uint32_t src = T->m_InterruptionSource;
      if (kind == 0)
        limit = 0;
      else if (src == 1 && kind == 1)
        limit = 1;
      else if (src == 2 && kind == 2)
        limit = 1;
      else if (src == 3)
        limit = kind;
      else if (src == 4)
        limit = kind == 2 ? 1 : 2;
    }
    const int32_t transitionIndex = mem.m_TransitionIndex;
    for (int32_t pass = 0; pass < passes; ++pass) {
      if (limit >= 0 && pass > limit) break;
      // 0: any state, 1: current state, 2: next state.
      int32_t list = 0;
      if (pass >= 1) {
        const uint32_t src = T ? T->m_InterruptionSource : 1;
        if (!T || src == 1)
          list = 1;
        else if (src == 2)
          list = 2;
        else if (src == 3)
          list = pass == 1 ? 1 : 2;
        else if (src == 4)
          list = pass == 1 ? 2 : 1;
      }
      // In the running transition's own list just the entries before it outrank it: at index 3,
      // entries 0 to 2 are tested. With kind 2 the list is tested whole.
      const bool onlyBefore = limit >= 0 && pass == limit && kind != 2;
      TryResult r;
      if (list == 0) {
        const uint32_t n =
            onlyBefore ? uint32_t(transitionIndex < 0 ? 0 : transitionIndex) : sm.m_AnyStateTransitionCount;
        r = TryTransitions(f, sm.m_AnyStateTransitions,
                           n < sm.m_AnyStateTransitionCount ? n : sm.m_AnyStateTransitionCount,
                           mem.m_CurrentStatePreviousTime, t0, -1);
      } else {
        const int32_t index = list == 1 ? mem.m_CurrentStateIndex : mem.m_NextStateIndex;
        const StateConstant& s = f.State(uint32_t(index));
        uint32_t n = s.m_TransitionCount;
        if (onlyBefore) n = uint32_t(transitionIndex < 0 ? 0 : transitionIndex) < n ? uint32_t(transitionIndex) : n;
        float c = mem.m_CurrentStatePreviousTime, p = t0;
        if (list == 2) {
          c = mem.m_NextStatePreviousTime;
          // The next state has not been advanced in this evaluation, so its last step is rebuilt
          // from its duration. For 0.1 seconds at speed 1 and a 2 second state, p = c - 0.05; an
          // infinite duration gives p = c and no exit time is crossed.
          p = c - in.m_DeltaTime * in.m_Speed / mem.m_NextStateDuration;
        }
        r = TryTransitions(f, s.m_Transitions, n, c, p, index);
      }
      if (!f.Valid()) return;
      if (r.tested) last = r;
      out.m_Interruption = running && r.started;
      if (r.started) {
        started = true;
        last = r;
        break;
      }
    }
    // Looked up again, because a pass may have replaced the running transition.
    T = GetActiveTransition(sm, mem);
  }

  // Input 0 becomes a captured pose in each layer, so the new transition blends from a held pose
  // and not from two states that are still mixing.
  if (out.m_Interruption) {
    for (uint32_t m = 0; m < f.MotionSets(); ++m) {
      AnimationMixerPlayable* layer = f.Layer(m);
      if (!layer) continue;
      DestroyPlayableInput(layer, 0, alloc);
      auto* pose = AnimationPlayable::Create<AnimationPosePlayable>(alloc);
      pose->SetCapture(true);
      ConnectPlayables(pose, layer, 0, 0);
    }
    mem.m_InInterruptedTransition = 1;
  }
  if (!mem.m_InTransition) return;

  // The next state's playables are built when a transition starts, and also when one is running
  // but they do not exist.
  if (started || !f.Layer(0) || f.Layer(0)->GetInputCount() < 2 || !f.StateMixer(0, false))
    BuildStateInto(f, uint32_t(mem.m_NextStateIndex), false);

  // A fixed duration is in seconds, any other in cycles of the current state. For a 2 second
  // state, a 0.1 second step at speed 1 and a duration of 0.25, progress per step is 0.1 / 0.25 =
  // 0.4 when fixed and 0.05 / 0.25 = 0.2 otherwise.
  const bool fixed = mem.m_FixedTransition || (T && T->m_FixedDuration);
  const float cd = mem.m_CurrentStateDuration;
  const float u = fixed ? 1.0f : (cd == 0.0f ? 1.0f : cd);
  // In the step where a transition passes its test, just the time beyond the exit time counts, not
  // the whole step.
  const float a = last.last.pass ? 0.0f : in.m_DeltaTime * in.m_Speed / u;
  // The overshoot is in cycles, so a fixed duration needs it converted to seconds; an infinite
  // state duration is left out of the product.
  const float w = fixed && !std::isinf(cd) ? cd : 1.0f;
  // A zero duration jumps to the end one frame after the start, so the destination state
  // plays one frame inside the transition.
  if (mem.m_TransitionDuration == 0.0f) {
    if (!started) mem.m_TransitionTime += 1.0f;
  } else
    mem.m_TransitionTime += (a + last.last.overshoot * w) / mem.m_TransitionDuration;

  EvaluateState(f, uint32_t(mem.m_NextStateIndex), false, mem.m_InDynamicTransition && started);
  out.m_FootIK = out.m_FootIK || f.State(uint32_t(mem.m_NextStateIndex)).m_FootIK;
  // Done after EvaluateState, which sets the weights this call depends on and may have marked the
  // clips as updating.
  if (started)
    for (uint32_t m = 0; m < f.MotionSets(); ++m) SetClipEventMode(f.StateMixer(m, false), kEventModeEnter);

  const float blend = mem.m_TransitionTime < 0.0f ? 0.0f : (mem.m_TransitionTime > 1.0f ? 1.0f : mem.m_TransitionTime);
  for (uint32_t m = 0; m < f.MotionSets(); ++m) {
    // When one side has no motion the whole set fades instead of the two inputs. At a blend of
    // 0.3, a set that just the next state uses plays it at full weight with an auto weight of 0.3,
    // and one that just the current state uses gets 0.7. With motion on both sides the auto weight
    // stays 1 and the inputs cross-fade.
    const bool cur = HasMotion(f, m, true) || mem.m_InInterruptedTransition;
    const bool next = HasMotion(f, m, false);
    float nextWeight = blend;
    if (!cur && next) {
      mem.m_MotionSetAutoWeightArray[m] = blend;
      nextWeight = 1.0f;
    } else if (!next && cur) {
      mem.m_MotionSetAutoWeightArray[m] = 1.0f - blend;
      nextWeight = 0.0f;
    }
    if (AnimationMixerPlayable* layer = f.Layer(m)) {
      Playable::SetInputWeight(layer, 0, 1.0f - nextWeight);
      Playable::SetInputWeight(layer, 1, nextWeight);
    }
  }

  if (mem.m_TransitionTime >= 1.0f) {
    // The exit fields are saved before the current state's index and duration are overwritten
    // below.
    mem.m_ExitStateIndex = mem.m_CurrentStateIndex;
    mem.m_ExitStateDuration = mem.m_CurrentStateDuration;
    out.m_CurrentEventMode = kEventModeExit;
    // Input 0 still holds the outgoing state here, so its weighted clips are the ones that get the
    // exit mode.
    for (uint32_t m = 0; m < f.MotionSets(); ++m) SetClipEventMode(f.StateMixer(m, true), kEventModeExit);
    mem.m_InTransition = 0;
    mem.m_TransitionTime = 0.0f;
    mem.m_TransitionIndex = -1;
    mem.m_TransitionSourceStateIndex = -1;
    mem.m_TransitionOffset = 0.0f;
    mem.m_InInterruptedTransition = 0;
    mem.m_InDynamicTransition = 0;
    mem.m_CurrentStateIndex = mem.m_NextStateIndex;
    mem.m_CurrentStatePreviousTime = mem.m_NextStatePreviousTime;
    mem.m_CurrentStateDuration = mem.m_NextStateDuration;
    mem.m_CurrentStateSpeedModifier = mem.m_NextStateSpeedModifier;
    // The playables are moved at the start of the next evaluation; until then the new current
    // state stays in input 1 and the outgoing clips remain connected with their exit mode.
    ws.m_RelinkPending = true;
  }
}

}  // namespace kinevra
