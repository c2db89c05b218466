// Sections: memory and graph; update; evaluation; behaviours; parameters; layers and states;
// recorder support.

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Director/DirectorTypes.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialization/OffsetBlobWriter.h"

using namespace kinevra;

// SendMessage looks the returned name up on the behaviour's script class, so each string has to
// match the script method exactly. An id outside the list gives null, which SendMessage turns into
// a warning instead of a call.
const char* StateMachineMessageName(uint32_t id) {
  switch (id) {
    case kStateEnter: return "OnStateEnter";
    case kStateExit: return "OnStateExit";
    case kStateUpdate: return "OnStateUpdate";
    case kStateMove: return "OnStateMove";
    case kStateIK: return "OnStateIK";
    case kStateMachineEnter: return "OnStateMachineEnter";
    case kStateMachineExit: return "OnStateMachineExit";
    default: return nullptr;
  }
}

AnimatorControllerPlayable::AnimatorControllerPlayable()
    : m_StateMachineWorkspaces(kMemAnimation),
      m_Outputs(kMemAnimation),
      m_ConsumedTriggers(kMemAnimation),
      m_MotionSetWeights(kMemAnimation),
      m_Behaviours(kMemAnimation),
      m_LayerMixers(kMemAnimation) {}

// Frees the controller memory only. The input nodes are destroyed separately, by DestroyTree or,
// on a rebuild, by DestroyInputs.
AnimatorControllerPlayable::~AnimatorControllerPlayable() { FreeMemory(); }

// --- memory and graph ----------------------------------------------------------------------------

void AnimatorControllerPlayable::FreeMemory() {
  // The request array is an allocation of its own, reachable only through the workspace, so it has
  // to be released first.
  if (m_Workspace) {
    m_Allocator.Deallocate(m_Workspace->m_Requests);
    m_Allocator.Deallocate(m_Workspace);
  }
  if (m_Memory) {
    // A nonzero m_BlobSize means CompactMemory or RestoreMemory has turned the memory into one
    // contiguous block, which a single call frees. With zero it is still the set of parts made by
    // CreateControllerMemory and needs the matching destroy function. Any code that replaces
    // m_Memory must keep m_BlobSize in step with it.
    if (m_BlobSize != 0)
      m_Allocator.Deallocate(m_Memory);
    else
      DestroyControllerMemory(m_Memory, m_Allocator);
  }
  for (StateMachineWorkspace* w : m_StateMachineWorkspaces) DestroyStateMachineWorkspace(w, m_Allocator);
  m_StateMachineWorkspaces.clear();
  m_Outputs.clear();
  m_ConsumedTriggers.clear();
  m_MotionSetWeights.clear();
  // Resetting the pointers and the size lets a second call find nothing to free, as when the
  // destructor runs after ReleaseResources. m_Constant is borrowed from the controller, so it is
  // forgotten here and not freed.
  m_Workspace = nullptr;
  m_Memory = nullptr;
  m_Constant = nullptr;
  m_BlobSize = 0;
  // The rows hold raw pointers to mixers owned by the graph. Rebuild calls this before
  // DestroyInputs, so no row is left pointing at a destroyed mixer.
  m_LayerMixers.clear();
}

void AnimatorControllerPlayable::DestroyInputs() {
  // Counting down keeps the lower indices valid even if destroying an input were to change the
  // input count.
  for (int32_t i = GetInputCount() - 1; i >= 0; --i) DestroyPlayableInput(this, i, m_Allocator);
}

// Passing the current controller again does nothing, even if its data has been rebuilt. That case
// is caught by the comparison of constants in UpdateController and ReleaseMemory.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller) {
  if (controller == m_Controller) return;
  m_Controller = controller;
  Rebuild();
}

// Replaces all runtime memory, then the node graph below this playable. Parameters, layer weights
// and states go back to the controller's defaults, and pointers handed out earlier, such as those
// from GetStateMachineOutput or GetLayerMixer, become invalid. Without a controller or constant it
// ends with no memory and no inputs, which is how ReleaseResources empties the node.
void AnimatorControllerPlayable::Rebuild() {
  FreeMemory();
  if (m_Controller) m_Constant = m_Controller->GetControllerConstant();
  if (m_Constant) {
    const ControllerConstant& c = *m_Constant;
    m_Workspace = m_Allocator.Construct<ControllerWorkspace>(8);
    m_Workspace->m_RequestCount = c.m_LayerCount;
    // Requests are indexed by layer, not by state machine. A layer with a motion set index above 0
    // never uses its slot, because GotoState rejects it and the update passes on only the slot of
    // a layer with index 0.
    m_Workspace->m_Requests = m_Allocator.ConstructArray<GotoStateRequest>(c.m_LayerCount);
    dynamic_array<uint32_t> motionSets(kMemTempAlloc), defaults(kMemTempAlloc);
    dynamic_array<float> weights(kMemTempAlloc);
    uint32_t largest = 0;
    for (uint32_t s = 0; s < c.m_StateMachineCount; ++s) {
      motionSets.push_back(c.m_StateMachineArray[s]->m_MotionSetCount);
      defaults.push_back(c.m_StateMachineArray[s]->m_DefaultState);
      // One weight array is shared by all state machines during the update, so it is sized for the
      // largest. With motion set counts of 1, 3 and 2 it gets 3 entries.
      largest = std::max(largest, c.m_StateMachineArray[s]->m_MotionSetCount);
    }
    for (uint32_t l = 0; l < c.m_LayerCount; ++l) weights.push_back(c.m_LayerArray[l]->m_DefaultWeight);
    ValueArray* values = CreateValueArray(c.m_ValueLayout.Get(), m_Allocator);
    // The defaults belong to the controller's constant data, so the parameters this playable
    // changes have to live in a copy of its own.
    CopyValueArray(c.m_DefaultValues.Get(), values);
    m_Memory = CreateControllerMemory(c.m_StateMachineCount, motionSets.data(), defaults.data(), c.m_LayerCount,
                                      weights.data(), values, m_Allocator);
    // Zero means no time has passed yet. UpdateController moves it to 1 on the first nonzero step
    // and EndFirstEvaluation to 2.
    m_Memory->m_FirstEval = 0;
    m_Memory->m_InPlayback = 0;
    for (uint32_t s = 0; s < c.m_StateMachineCount; ++s) {
      StateMachineWorkspace* w = CreateStateMachineWorkspace(*c.m_StateMachineArray[s], m_Allocator);
      w->m_Layout = c.m_ValueLayout.Get();
      m_StateMachineWorkspaces.push_back(w);
      m_Outputs.push_back(StateMachineOutput{});
    }
    // One flag per bool value, not per trigger: triggers are stored in the bool array, and a
    // flag's index is the index of the value it clears.
    m_ConsumedTriggers.resize_initialized(values ? values->m_BoolCount : 0, 0);
    m_MotionSetWeights.resize_initialized(largest, 0.0f);
  }
  DestroyInputs();
  if (!m_Constant) return;
  auto* layerMixer = AnimationPlayable::Create<AnimationLayerMixerPlayable>(m_Allocator);
  // Target port -1 appends a slot. The slot must exist before the layer mixer can be connected to
  // port 0, and it may already be there from an earlier build.
  if (GetInputCount() == 0) ConnectPlayables(nullptr, this, 0, -1);
  ConnectPlayables(layerMixer, this, 0, 0);
  // Rows are indexed by state machine, columns by motion set. Entries start as null and stay so
  // for motion sets no layer refers to, so readers have to check them.
  m_LayerMixers.resize_initialized(m_Constant->m_StateMachineCount,
                                   dynamic_array<AnimationMixerPlayable*>(kMemAnimation));
  for (uint32_t s = 0; s < m_Constant->m_StateMachineCount; ++s)
    m_LayerMixers[s].resize_initialized(m_Constant->m_StateMachineArray[s]->m_MotionSetCount, nullptr);
  for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l) {
    const LayerConstant& layer = *m_Constant->m_LayerArray[l];
    auto* mixer = AnimationPlayable::Create<AnimationMixerPlayable>(m_Allocator);
    // Appending in layer order makes the layer mixer's input index equal to the layer index.
    // GetLayerPlayable, the weight loop and PrepareEvaluation rely on this.
    ConnectPlayables(mixer, layerMixer, 0, -1);
    // Two empty slots are reserved in each layer's mixer. The topology flag they raise is cleared
    // straight after, as nothing has been connected to them yet.
    ConnectPlayables(nullptr, mixer, 0, -1);
    ConnectPlayables(nullptr, mixer, 0, -1);
    mixer->ClearTopologyFlag();
    // Layers that share a state machine land in the same row under different motion sets. Indices
    // outside the table are skipped: the mixer remains in the graph, but the state machine gets no
    // pointer to it.
    if (layer.m_StateMachineIndex < m_LayerMixers.size() &&
        layer.m_MotionSetIndex < m_LayerMixers[layer.m_StateMachineIndex].size())
      m_LayerMixers[layer.m_StateMachineIndex][layer.m_MotionSetIndex] = mixer;
  }
  // Each output points into the storage of its row, so the rows must not be resized after this
  // point.
  for (uint32_t s = 0; s < m_Outputs.size(); ++s) m_Outputs[s].m_LayerMixers = m_LayerMixers[s].data();
}

// Null until Rebuild has run with a valid constant, so callers test the result.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const {
  return dynamic_cast<AnimationLayerMixerPlayable*>(GetAnimationInput(0));
}

AnimationMixerPlayable* AnimatorControllerPlayable::GetLayerPlayable(int32_t layer) const {
  AnimationLayerMixerPlayable* lm = GetLayerMixer();
  return lm ? dynamic_cast<AnimationMixerPlayable*>(lm->GetAnimationInput(layer)) : nullptr;
}

const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t s) const {
  return s < m_Outputs.size() ? &m_Outputs[s] : nullptr;
}

// Dropping the controller before the rebuild makes Rebuild free the memory and the input nodes and
// then stop. The base call comes last, once nothing is left that needs the node's other resources.
void AnimatorControllerPlayable::ReleaseResources() {
  if (m_MemoryAllocated && m_Controller) {
    m_Controller = nullptr;
    Rebuild();
  }
  AnimationPlayable::ReleaseResources();
}

void AnimatorControllerPlayable::ReleaseMemory() {
  // Compares the constant in use with the one the controller returns now. If they differ, the
  // memory was laid out for old data and is rebuilt first.
  if (m_Controller && m_Controller->GetControllerConstant() != m_Constant) Rebuild();
  AnimationPlayable::ReleaseMemory();
}

void AnimatorControllerPlayable::DestroySelf(memory::Allocator& alloc) {
  // DestroyTree destroys the inputs before the node itself, so the mixers behind these pointers
  // may already be gone. Only the pointers are dropped; nothing is read through them.
  m_LayerMixers.clear();
  AnimationPlayable::DestroySelf(alloc);
}

// --- update --------------------------------------------------------------------------------------

void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameState& state) {
  // When the animator steps the controller itself, stepping here as well would advance the state
  // machines twice in one frame.
  if (!m_SteppedByAnimator) UpdateController(state, false);
}

// Steps the controller by the frame's time difference. During playback, when RestoreMemory has
// supplied the state, an ordinary step is skipped so that it does not overwrite that state; forced
// steps still run.
void AnimatorControllerPlayable::UpdateController(const DirectorFrameState& frame, bool forced) {
  if (!m_Controller || GetInputCount() == 0 || !m_Memory) return;
  if (m_Controller->GetControllerConstant() != m_Constant) {
    Rebuild();
    // The rebuild may find no constant, in which case there is no memory to step.
    if (!m_Memory) return;
  }
  if (!forced && m_Memory->m_InPlayback) return;
  const float dt = float(frame.time - frame.previousTime);
  // A step of zero length does not count as the first evaluation. With steps of 0, 0 and 0.02 the
  // flag stays 0 twice and becomes 1 on the third.
  if (m_Memory->m_FirstEval == 0 && dt != 0.0f) m_Memory->m_FirstEval = 1;
  UpdateStateMachines(dt);
}

// Evaluates each state machine once, then clears the used triggers, then writes the layer weights
// into the layer mixer. The weights come last because they use the automatic weights found in the
// state machine memory.
void AnimatorControllerPlayable::UpdateStateMachines(float dt) {
  if (!m_Memory || !m_Constant) return;
  std::fill(m_ConsumedTriggers.begin(), m_ConsumedTriggers.end(), uint8_t(0));
  m_AnyFootIK = false;
  const ControllerConstant& c = *m_Constant;
  const ControllerAnimationSet* set = m_Controller ? m_Controller->GetAnimationSet() : nullptr;
  dynamic_array<ClipOverride> overrides(kMemTempAlloc);
  if (m_Controller) m_Controller->GetClipOverrides(overrides);
  for (uint32_t s = 0; s < c.m_StateMachineCount; ++s) {
    StateMachineInput in;
    in.m_DeltaTime = dt;
    in.m_Speed = m_Workspace->m_Speed;
    // The array is reused for each state machine, so weights left by the previous one have to be
    // cleared.
    std::fill(m_MotionSetWeights.begin(), m_MotionSetWeights.end(), 0.0f);
    for (uint32_t l = 0; l < c.m_LayerCount; ++l) {
      const LayerConstant& layer = *c.m_LayerArray[l];
      if (layer.m_StateMachineIndex != s || layer.m_MotionSetIndex >= m_MotionSetWeights.size()) continue;
      // Motion set 0 is the layer that drives the state machine: it has full weight and supplies
      // the goto request and the layer index. Other layers share its states and influence timing
      // only if flagged, by their layer weight. With a synced, timing layer at 0.5 the weights are
      // 1.0 and 0.5; without the flag, 1.0 and 0.0.
      if (layer.m_MotionSetIndex == 0) {
        m_MotionSetWeights[0] = 1.0f;
        in.m_Request = &m_Workspace->m_Requests[l];
        in.m_LayerIndex = int32_t(l);
      } else {
        m_MotionSetWeights[layer.m_MotionSetIndex] = layer.m_AffectsTiming ? m_Memory->m_LayerWeights[l] : 0.0f;
      }
    }
    in.m_MotionSetWeights = m_MotionSetWeights.data();
    in.m_FirstEval = int32_t(m_Memory->m_FirstEval);
    in.m_Sender = this;
    in.m_Allocator = &m_Allocator;
    in.m_Overrides = overrides.data();
    in.m_OverrideCount = uint32_t(overrides.size());
    if (set) {
      in.m_Clips = set->clips;
      in.m_ClipCount = set->clipCount;
    }
    in.m_Values = m_Memory->m_Values.Get();
    StateMachineWorkspace& ws = *m_StateMachineWorkspaces[s];
    ws.m_Layout = c.m_ValueLayout.Get();
    ws.m_ConsumedTriggers = m_ConsumedTriggers.data();
    m_Outputs[s].m_LayerMixers = m_LayerMixers[s].data();
    EvaluateStateMachine(*c.m_StateMachineArray[s], in, m_Outputs[s], *m_Memory->m_StateMachineMemory[s], ws);
    // The state machine receives this playable as sender, and script code run by its messages can
    // invalidate it. The memory must then not be touched again, so the rest of the update is
    // dropped.
    if (!IsValid()) return;
    m_AnyFootIK = m_AnyFootIK || m_Outputs[s].m_FootIK;
  }
  ValueArray* values = m_Memory->m_Values.Get();
  // Triggers are reset only after all state machines have run, so two machines waiting for the
  // same trigger can both react to it in one update.
  for (size_t i = 0; values && i < m_ConsumedTriggers.size() && i < values->m_BoolCount; ++i)
    if (m_ConsumedTriggers[i]) values->m_BoolValues[i] = 0;
  AnimationLayerMixerPlayable* lm = GetLayerMixer();
  for (uint32_t l = 0; lm && l < c.m_LayerCount; ++l) {
    const LayerConstant& layer = *c.m_LayerArray[l];
    float w = 1.0f;
    // Layer 0 keeps full weight whatever its stored layer weight is. For the others the state
    // machine's automatic weight scales the layer weight: 0.5 times 0.8 gives 0.4. A layer without
    // a valid state machine or motion set gets 0.
    if (l != 0) {
      w = 0.0f;
      if (layer.m_StateMachineIndex < c.m_StateMachineCount) {
        const StateMachineMemory& sm = *m_Memory->m_StateMachineMemory[layer.m_StateMachineIndex];
        if (layer.m_MotionSetIndex < sm.m_MotionSetCount)
          w = sm.m_MotionSetAutoWeightArray[layer.m_MotionSetIndex] * m_Memory->m_LayerWeights[l];
      }
    }
    Playable::SetInputWeight(lm, int32_t(l), w);
    if (LayerInputInfo* info = lm->GetLayerInputInfo(int32_t(l))) info->additive = layer.m_BlendingMode == 1;
  }
}

void AnimatorControllerPlayable::EndFirstEvaluation() {
  // Only 1 moves on to 2, so calling this before any time has passed leaves the first evaluation
  // pending.
  if (m_Memory && m_Memory->m_FirstEval == 1) m_Memory->m_FirstEval = 2;
}

// --- evaluation ----------------------------------------------------------------------------------

void AnimatorControllerPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                          const PlayableEvaluationState& state, AnimationOutputBuffers& outputs) {
  // Evaluates the layer mixer into the outputs, then copies animated values back into the
  // controller parameters of the same name slot. Parameters driven by curves thus take effect in
  // the next state machine update. Without an input the outputs are cleared, so no stale pose is
  // left in them.
  AnimationPlayable* in = GetAnimationInput(0);
  if (!in) {
    ClearOutputs(context, outputs);
    return;
  }
  in->Evaluate(context, state, outputs);
  const ControllerAnimationSet* set = m_Controller ? m_Controller->GetAnimationSet() : nullptr;
  if (!set || !set->parameterMap || !m_Memory || !m_Constant || !context.valueLayout) return;
  const ValueArrayConstant* params = m_Constant->m_ValueLayout.Get();
  ValueArray* values = m_Memory->m_Values.Get();
  for (uint32_t p = 0; params && p < params->m_Count && p < set->parameterCount; ++p) {
    // The map leads from parameter index to index in the animator's value layout. A negative entry
    // means no curve drives the parameter, and it keeps the value set by script.
    const int32_t v = set->parameterMap[p];
    if (v < 0 || uint32_t(v) >= context.valueLayout->m_Count) continue;
    const ValueConstant& pc = params->m_ValueArray[p];
    const ValueConstant& vc = context.valueLayout->m_ValueArray[size_t(v)];
    // Indices count within one type's array, so copying between different types would read an
    // unrelated value.
    if (pc.m_Type != vc.m_Type) continue;
    const ValueArray* out = outputs.m_Values;
    if (pc.m_Type == kFloatType && vc.m_Index < out->m_FloatCount && pc.m_Index < values->m_FloatCount)
      values->m_FloatValues[pc.m_Index] = out->m_FloatValues[vc.m_Index];
    else if (pc.m_Type == kIntType && vc.m_Index < out->m_IntCount && pc.m_Index < values->m_IntCount)
      values->m_IntValues[pc.m_Index] = out->m_IntValues[vc.m_Index];
    else if ((pc.m_Type == kBoolType || pc.m_Type == kTriggerType) && vc.m_Index < out->m_BoolCount &&
             pc.m_Index < values->m_BoolCount)
      values->m_BoolValues[pc.m_Index] = out->m_BoolValues[vc.m_Index];
  }
}

void AnimatorControllerPlayable::PrepareEvaluation(const AnimatorEvaluationContext& context,
                                                   AnimationOutputBuffers* layerOutput) {
  (void)layerOutput;
  AnimationLayerMixerPlayable* lm = GetLayerMixer();
  if (!m_Controller || !lm) return;
  m_TopologyChanged = false;
  lm->ClearTopologyFlag();
  for (int32_t i = 0; i < lm->GetInputCount(); ++i) {
    // The playable below each layer gets that layer's own output buffer, or null if the mixer has
    // none at this index.
    if (AnimationPlayable* in = lm->GetAnimationInput(i)) in->PrepareEvaluation(context, lm->GetLayerBuffer(i));
    LayerInputInfo* info = lm->GetLayerInputInfo(i);
    if (info && m_Constant && uint32_t(i) < m_Constant->m_LayerCount)
      info->bodyMask = &m_Constant->m_LayerArray[uint32_t(i)]->m_BodyMask;
  }
}

void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips) {
  if (const ControllerAnimationSet* set = m_Controller ? m_Controller->GetAnimationSet() : nullptr)
    for (uint32_t i = 0; i < set->clipCount; ++i)
      if (set->clips[i]) clips.push_back(set->clips[i]);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list) {
  // This controller is listed before those nested in its inputs.
  list.push_back(this);
  AnimationPlayable::CollectControllerPlayables(list);
}

// --- behaviours ----------------------------------------------------------------------------------

void AnimatorControllerPlayable::InstantiateBehaviours(Animator* animator) {
  // The list is filled only while empty, so a repeated call keeps the first animator and adds no
  // duplicates. The order of the templates matters, because SendMessage uses the controller's
  // behaviour indices to look up entries in this list.
  if (m_Controller && m_Constant && m_Behaviours.empty()) {
    m_Animator = animator;
    dynamic_array<int32_t> templates(kMemTempAlloc);
    m_Controller->GetBehaviourTemplates(templates);
    // Behaviours are shared between the animators of a controller in this build: the list
    // holds the template instances themselves (no per-animator clone).
    for (int32_t id : templates) m_Behaviours.push_back(id);
  }
  AnimationPlayable::InstantiateBehaviours(animator);
}

void AnimatorControllerPlayable::DestroyBehaviours() {
  m_Behaviours.clear();
  AnimationPlayable::DestroyBehaviours();
}

namespace {

// Search key for the behaviour index, holding just the two fields the table is ordered by.
struct MessageKey {
  uint32_t hash;
  int32_t layer;
};

}  // namespace

bool AnimatorControllerPlayable::SendStateMessage(const AnimatorStateInfo& info, int32_t layer, uint32_t id) {
  return SendMessage(info.m_FullPathHash, layer, id, &info);
}

bool AnimatorControllerPlayable::SendStateMachineMessage(uint32_t hash, int32_t layer, uint32_t id) {
  return SendMessage(hash, layer, id, nullptr);
}

// Finds the behaviours registered for a state or state machine on one layer and invokes the
// matching script method on each. A non-null info marks a state message and decides the argument
// list. The result is true if at least one call finished without an exception; behaviours that
// lack the method are passed over.
bool AnimatorControllerPlayable::SendMessage(uint32_t hash, int32_t layer, uint32_t id, const AnimatorStateInfo* info) {
  if (!m_Controller) return false;
  const BehaviourIndexRange range = m_Controller->GetBehaviourIndexRange();
  const BehaviourIndexEntry* end = range.entries + range.entryCount;
  // The binary search needs the entries sorted by hash, then by layer. It returns the first entry
  // not below the key, so both fields still have to be compared for equality.
  const BehaviourIndexEntry* e = std::lower_bound(range.entries, end, MessageKey{hash, layer},
                                                  [](const BehaviourIndexEntry& a, const MessageKey& k) {
                                                    return a.hash != k.hash ? a.hash < k.hash : a.layer < k.layer;
                                                  });
  if (e == end || e->hash != hash || e->layer != layer) return false;
  bool any = false;
  const int32_t animatorID = m_Animator ? m_Animator->GetInstanceID() : 0;
  for (uint32_t k = e->first; k < e->first + e->count && k < range.indexCount; ++k) {
    // The previous behaviour's script may have invalidated this playable, so this is tested before
    // every call.
    if (!IsValid()) break;
    const uint32_t index = range.indices[k];
    if (index >= m_Behaviours.size()) continue;
    // Behaviours are kept as instance IDs and resolved on each message, so a destroyed one yields
    // null and is skipped.
    auto* behaviour = dynamic_cast<GameBehaviour*>(InstanceIDToObjectIfLive(m_Behaviours[index]));
    if (!behaviour || !behaviour->GetInstance() || !behaviour->GetEnabled()) continue;
    const char* name = StateMachineMessageName(id);
    if (!name) {
      WarningStringObject(FormatString("Unknow Message ID: %x", id).c_str(), animatorID);
      continue;
    }
    ScriptingMethodPtr method = FindCachedInstanceMethod(behaviour->GetScriptClass(), name);
    if (!method) continue;
    ScriptingInvocation invocation(method);
    invocation.targetObject = behaviour->GetInstance();
    invocation.instanceIDForException = behaviour->GetInstanceID();
    // (animator, state info, layer[, playable]) for state messages, (animator, hash[, playable])
    // for state machine ones; a state method of two parameters takes (animator, layer).
    const int parameters = ScriptingMethod::GetParameterCount(method);
    invocation.arguments.AddObject(m_Animator ? ScriptingWrapperOf(m_Animator) : nullptr);
    // Each call gets a fresh copy, so a script cannot alter the info the next behaviour sees. It
    // is passed by address and has to stay alive until the invoke below returns.
    AnimatorStateInfo copy = info ? *info : AnimatorStateInfo{};
    if (info && parameters >= 3) {
      invocation.arguments.AddValuePointer(&copy);
      invocation.arguments.AddInt(layer);
    } else {
      invocation.arguments.AddInt(info ? layer : int32_t(hash));
    }
    if (parameters == (info ? 4 : 3)) invocation.arguments.AddObject(GetManagedObject());
    ScriptingExceptionPtr exception = nullptr;
    invocation.VirtualInvoke(&exception);
    if (!exception) any = true;
  }
  return any;
}

// --- parameters ----------------------------------------------------------------------------------

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id) const {
  const ValueArrayConstant* layout = m_Constant ? m_Constant->m_ValueLayout.Get() : nullptr;
  const int32_t i = FindValueIndex(layout, id);
  return i < 0 ? nullptr : &layout->m_ValueArray[size_t(i)];
}

namespace {
// A trigger is accepted where a bool is wanted, since both are stored in the bool array. The other
// types must match exactly.
bool TypeMatches(uint32_t wanted, uint32_t type) {
  return wanted == kBoolType ? (type == kBoolType || type == kTriggerType) : wanted == type;
}
}  // namespace

// On kParameterOK the setter may index the value array through out without further checks. The
// order of tests decides the code returned: a curve-driven parameter reports that before a type
// mismatch.
int32_t AnimatorControllerPlayable::CheckSetter(uint32_t id, uint32_t type, const ValueConstant*& out) const {
  if (!IsValid()) return kParameterNoController;
  out = FindParameter(id);
  if (!out) return kParameterNotFound;
  const ControllerAnimationSet* set = m_Controller ? m_Controller->GetAnimationSet() : nullptr;
  // The position in the layout is recovered from the pointer, because the curve map is indexed by
  // parameter and not by the index within one type.
  const size_t p = size_t(out - m_Constant->m_ValueLayout->m_ValueArray.Get());
  if (set && set->parameterMap && p < set->parameterCount && set->parameterMap[p] != -1)
    return kParameterControlledByCurve;
  if (!TypeMatches(type, out->m_Type)) return kParameterMismatchType;
  return kParameterOK;
}

// Unlike CheckSetter this ignores curves: a parameter driven by a curve can be read but not set.
int32_t AnimatorControllerPlayable::CheckGetter(uint32_t id, uint32_t type, const ValueConstant*& out) const {
  if (!IsValid()) return kParameterNoController;
  out = FindParameter(id);
  if (!out) return kParameterNotFound;
  if (!TypeMatches(type, out->m_Type)) return kParameterMismatchType;
  return kParameterOK;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckGetter(id, kFloatType, p);
  // A failed lookup still writes a defined value, 0, so callers that ignore the code do not read
  // an uninitialised variable. The integer and bool getters do the same with 0 and false.
  value = r == kParameterOK ? m_Memory->m_Values->m_FloatValues[p->m_Index] : 0.0f;
  return r;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value) {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckSetter(id, kFloatType, p);
  if (r == kParameterOK) m_Memory->m_Values->m_FloatValues[p->m_Index] = value;
  return r;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckGetter(id, kIntType, p);
  value = r == kParameterOK ? m_Memory->m_Values->m_IntValues[p->m_Index] : 0;
  return r;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value) {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckSetter(id, kIntType, p);
  if (r == kParameterOK) m_Memory->m_Values->m_IntValues[p->m_Index] = value;
  return r;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckGetter(id, kBoolType, p);
  value = r == kParameterOK && m_Memory->m_Values->m_BoolValues[p->m_Index] != 0;
  return r;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value) {
  const ValueConstant* p = nullptr;
  const int32_t r = CheckSetter(id, kBoolType, p);
  if (r == kParameterOK) m_Memory->m_Values->m_BoolValues[p->m_Index] = value ? 1 : 0;
  return r;
}

// --- layers and states ---------------------------------------------------------------------------

int32_t AnimatorControllerPlayable::GetLayerCount() const { return IsValid() ? int32_t(m_Memory->m_LayerCount) : 0; }

// Logs a warning for an index out of range, but stays silent when the playable itself is invalid.
// GetStateMachineMemory makes a similar test without logging.
bool AnimatorControllerPlayable::IsValidLayerIndex(int32_t layer) const {
  if (!IsValid()) return false;
  if (layer >= 0 && uint32_t(layer) < m_Memory->m_LayerCount) return true;
  WarningStringObject(FormatString("Invalid Layer Index '%d'", layer).c_str(),
                      m_Controller ? m_Controller->GetInstanceID() : 0);
  return false;
}

StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int32_t layer) const {
  if (!IsValid() || layer < 0 || uint32_t(layer) >= m_Constant->m_LayerCount) return nullptr;
  // Layers that share a state machine get the same memory, so a synced layer reports the states of
  // the layer it follows.
  const uint32_t s = m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex;
  return s < m_Memory->m_StateMachineCount ? m_Memory->m_StateMachineMemory[s].Get() : nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const {
  if (!IsValidLayerIndex(layer)) return false;
  const StateMachineMemory* m = GetStateMachineMemory(layer);
  return m && m->m_InTransition;
}

bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const {
  const StateMachineMemory* m = GetStateMachineMemory(layer);
  if (!m || stateIndex < 0) return false;
  const StateMachineConstant& sm =
      *m_Constant->m_StateMachineArray[m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex];
  if (uint32_t(stateIndex) >= sm.m_StateCount) return false;
  // Selects which set of timing fields applies: 0 current, 1 next, 2 exit. Current is tested
  // first, so a state that is both current and next, as in a transition to itself, reports the
  // current timing.
  const int kind = stateIndex == m->m_CurrentStateIndex ? 0 : (stateIndex == m->m_NextStateIndex ? 1 : 2);
  const StateConstant& s = *sm.m_States[uint32_t(stateIndex)];
  info.m_NameHash = s.m_NameHash;
  info.m_PathHash = s.m_PathHash;
  info.m_FullPathHash = s.m_FullPathHash;
  // Any state that is neither current nor next counts as finished and reports a normalized time of
  // 1.
  info.m_NormalizedTime = kind == 0 ? m->m_CurrentStatePreviousTime : (kind == 1 ? m->m_NextStatePreviousTime : 1.0f);
  info.m_Length = kind == 0 ? m->m_CurrentStateDuration : (kind == 1 ? m->m_NextStateDuration : m->m_ExitStateDuration);
  info.m_Speed = s.m_Speed;
  info.m_SpeedMultiplier = kind == 0 ? m->m_CurrentStateSpeedModifier
                                     : (kind == 1 ? m->m_NextStateSpeedModifier : m->m_ExitStateSpeedModifier);
  info.m_TagHash = s.m_TagHash;
  info.m_Loop = s.m_Looping ? 1 : 0;
  return true;
}

// The argument which picks 0 current, 1 next or 2 exit state. The next state exists only during a
// transition; in other cases, and for other values, the index stays -1 and the result is false.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const {
  if (!IsValidLayerIndex(layer)) return false;
  const StateMachineMemory* m = GetStateMachineMemory(layer);
  if (!m) return false;
  int32_t index = -1;
  if (which == 2)
    index = m->m_ExitStateIndex;
  else if (which == 1 && m->m_InTransition)
    index = m->m_NextStateIndex;
  else if (which == 0)
    index = m->m_CurrentStateIndex;
  return index >= 0 && GetStateInfo(layer, index, info);
}

// Only records the request. The transition itself happens in the next UpdateStateMachines, which
// passes the layer's request to its state machine. A second call before that overwrites the first.
void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t hash, float t, float transitionDuration,
                                           float transitionTime) {
  if (!IsValid()) return;
  const ControllerConstant& c = *m_Constant;
  // Layer -1 asks for a search: the first layer that drives its state machine and contains the
  // state wins. Hash 0 names no state to search for, so layer 0 is used. If nothing is found,
  // layer stays -1 and the index check below ends the call.
  if (layer == -1) {
    if (hash == 0) {
      layer = 0;
    } else {
      for (uint32_t l = 0; l < c.m_LayerCount && layer == -1; ++l) {
        const LayerConstant& lc = *c.m_LayerArray[l];
        if (lc.m_MotionSetIndex == 0 && lc.m_StateMachineIndex < c.m_StateMachineCount &&
            FindStateByHash(*c.m_StateMachineArray[lc.m_StateMachineIndex], hash) != -1)
          layer = int32_t(l);
      }
      if (layer == -1) WarningString("Animator.GotoState: State could not be found");
    }
  }
  if (!IsValidLayerIndex(layer)) return;
  const LayerConstant& lc = *c.m_LayerArray[uint32_t(layer)];
  // This index marks a layer without a state machine, which is left quietly; any other index out
  // of range is reported.
  if (lc.m_StateMachineIndex == 0xFFFFFFFFu) return;
  if (lc.m_StateMachineIndex >= c.m_StateMachineCount) {
    WarningString("Animator.GotoState: Cannot find statemachine");
    return;
  }
  if (lc.m_MotionSetIndex > 0) {
    WarningString("Calling Animator.GotoState on Synchronize layer");
    return;
  }
  StateMachineMemory& m = *m_Memory->m_StateMachineMemory[lc.m_StateMachineIndex];
  // A time of negative infinity means the caller gave none. If the target is already the current
  // state, under any of its three hashes, it keeps playing undisturbed; otherwise it starts at 0.
  // An explicit time, even 0, restarts the current state.
  if (std::isinf(t) && t < 0.0f) {
    const StateMachineConstant& sm = *c.m_StateMachineArray[lc.m_StateMachineIndex];
    const StateConstant& s = *sm.m_States[uint32_t(m.m_CurrentStateIndex)];
    if (s.m_NameHash == hash || s.m_PathHash == hash || s.m_FullPathHash == hash) return;
    t = 0.0f;
  }
  m.m_ActiveGotoState = 1;
  GotoStateRequest& rq = m_Workspace->m_Requests[uint32_t(layer)];
  rq.m_StateID = hash;
  rq.m_NormalizedTime = t;
  rq.m_TransitionDuration = transitionDuration;
  rq.m_TransitionTime = transitionTime;
}

// --- recorder support ----------------------------------------------------------------------------

void AnimatorControllerPlayable::CompactMemory() {
  if (!m_Memory || m_BlobSize != 0) return;
  OffsetBlobWriter::Buffer blob;
  WriteControllerMemoryBlob(*m_Memory, blob);
  void* block = m_Allocator.Allocate(blob.size(), 16);
  // A plain byte copy is enough only because the blob's internal references do not depend on its
  // address. The copy is made before the old memory, its source, is destroyed.
  std::memcpy(block, blob.data(), blob.size());
  DestroyControllerMemory(m_Memory, m_Allocator);
  m_Memory = static_cast<ControllerMemory*>(block);
  m_BlobSize = blob.size();
}

// Overwrites the controller's state with a copy of the source and enters playback. The source is
// written to a blob before anything is freed, so it is still readable even if it is this
// playable's own memory.
void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& source) {
  if (!m_Memory) return;
  OffsetBlobWriter::Buffer blob;
  WriteControllerMemoryBlob(source, blob);
  void* target = nullptr;
  bool inPlace = false;
  // An existing block is reused when the new blob fits, which avoids an allocation for each
  // restored frame. Memory that is not a block cannot be reused this way and is replaced.
  if (m_BlobSize != 0) {
    memory::InPlaceAllocator block(m_Memory, m_BlobSize);
    target = block.Allocate(blob.size(), 16);
    inPlace = target != nullptr;
  }
  if (!target) {
    if (m_BlobSize != 0)
      m_Allocator.Deallocate(m_Memory);
    else
      DestroyControllerMemory(m_Memory, m_Allocator);
    target = m_Allocator.Allocate(blob.size(), 16);
  }
  std::memcpy(target, blob.data(), blob.size());
  m_Memory = static_cast<ControllerMemory*>(target);
  // When the block is reused, m_BlobSize keeps the block's capacity, not the size of its content.
  // A 512-byte block holding 400 bytes still counts as 512, so a later blob of 480 fits.
  if (!inPlace) m_BlobSize = blob.size();
  // Set after the copy, which would otherwise overwrite it with the source's flag. From here on
  // UpdateController skips steps that are not forced.
  m_Memory->m_InPlayback = 1;
  for (auto& row : m_LayerMixers)
    for (AnimationMixerPlayable* layer : row) {
      if (!layer) continue;
      // The motion trees below the layer mixers belong to the state before the restore, so they
      // are destroyed while the mixers themselves stay. The higher input goes first, so index 0 is
      // still valid for the second call.
      if (layer->GetInputCount() > 1) DestroyPlayableInput(layer, 1, m_Allocator);
      if (layer->GetInputCount() > 0) DestroyPlayableInput(layer, 0, m_Allocator);
    }
}
