#pragma once
// The root playable of an animator with a controller: owns the controller's run-time memory
// (parameters, layer weights, one state machine memory per state machine), the fixed upper
// graph (a layer mixer with one two-input mixer per layer), steps every state machine once per
// update, answers parameter, layer and state queries and GotoState requests, and sends the
// controller's StateMachineBehaviour scripts their messages. Main thread only; evaluation of the
// graph it built may run on a job.

#include <cstdint>

#include "Runtime/Animation/Kinevra/StateMachine.h"
#include "Runtime/Animation/Playables/AnimationPlayables.h"

class RuntimeAnimatorController;

/// The layout of the managed structure of the same name (36 bytes).
struct AnimatorStateInfo {
  uint32_t m_NameHash = 0;
  uint32_t m_PathHash = 0;
  uint32_t m_FullPathHash = 0;
  float m_NormalizedTime = 0.0f;
  float m_Length = 0.0f;
  float m_Speed = 0.0f;
  float m_SpeedMultiplier = 0.0f;
  uint32_t m_TagHash = 0;
  int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36);

/// Results of the parameter calls.
enum ParameterResult : int32_t {
  kParameterOK = 1,
  kParameterMismatchType = 2,
  kParameterNotFound = 4,
  kParameterNoController = 8,
  kParameterControlledByCurve = 16,
  kParameterNoPlayable = 64,
};

/// Message ids of the StateMachineBehaviour scripts.
enum StateMachineMessage : uint32_t {
  kStateEnter = 1,
  kStateExit = 2,
  kStateUpdate = 4,
  kStateMove = 8,
  kStateIK = 16,
  kStateMachineEnter = 32,
  kStateMachineExit = 64,
};
/// The managed method name of a message id, null for an unknown id.
const char* StateMachineMessageName(uint32_t id);

class IStateMachineBehaviourSender {
 public:
  virtual bool IsValid() const = 0;
  virtual bool HasBehaviours() const = 0;
  virtual const dynamic_array<int32_t>& GetBehaviourList() const = 0;

 protected:
  ~IStateMachineBehaviourSender() = default;
};

namespace kinevra {
struct ControllerWorkspace {
  float m_Speed = 1.0f;
  uint32_t m_RequestCount = 0;
  GotoStateRequest* m_Requests = nullptr;
};
}  // namespace kinevra

class AnimatorControllerPlayable final : public AnimationPlayable,
                                         public IStateMachineBehaviourSender,
                                         private kinevra::IStateMachineMessages {
 public:
  AnimatorControllerPlayable();
  ~AnimatorControllerPlayable() override;

  /// Behaviour messages run on the main thread only.
  bool CanRunInJob() const override { return !HasBehaviours(); }
  void PrepareFrame(const DirectorFrameState& state) override;
  void ReleaseResources() override;
  void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                kinevra::AnimationOutputBuffers& outputs) override;
  void CollectClips(dynamic_array<AnimationClip*>& clips) override;
  void PrepareEvaluation(const AnimatorEvaluationContext& context,
                         kinevra::AnimationOutputBuffers* layerOutput) override;
  void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list) override;
  void InstantiateBehaviours(Animator* animator) override;
  void DestroyBehaviours() override;
  void ReleaseMemory() override;
  void DestroySelf(kinevra::memory::Allocator& alloc) override;

  bool IsValid() const override { return m_Memory != nullptr; }
  bool HasBehaviours() const override { return !m_Behaviours.empty(); }
  const dynamic_array<int32_t>& GetBehaviourList() const override { return m_Behaviours; }

  void SetController(RuntimeAnimatorController* controller);
  /// An animator's own controller playable steps in the animator's prepare step (so culling
  /// can skip it), not in the director's prepare walk.
  void SetSteppedByAnimator(bool stepped) { m_SteppedByAnimator = stepped; }
  RuntimeAnimatorController* GetController() const { return m_Controller; }
  void Rebuild();
  void UpdateController(const DirectorFrameState& frame, bool forced);
  void UpdateStateMachines(float deltaTime);
  void EndFirstEvaluation();

  int32_t GetLayerCount() const;
  bool IsValidLayerIndex(int32_t layer) const;
  bool IsInTransition(int32_t layer) const;
  kinevra::StateMachineMemory* GetStateMachineMemory(int32_t layer) const;
  bool GetStateInfo(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const;
  /// which: 0 current, 1 next (while in transition), 2 exit; false when there is no such state.
  bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
  void GotoState(int32_t layer, uint32_t stateHash, float normalizedTime, float transitionDuration,
                 float transitionTime);
  bool SendStateMessage(const AnimatorStateInfo& info, int32_t layer, uint32_t messageID);
  bool SendStateMachineMessage(uint32_t stateMachineHash, int32_t layer, uint32_t messageID) override;

  int32_t GetFloat(uint32_t id, float& value) const;
  int32_t SetFloat(uint32_t id, float value);
  int32_t GetInteger(uint32_t id, int32_t& value) const;
  int32_t SetInteger(uint32_t id, int32_t value);
  int32_t GetBool(uint32_t id, bool& value) const;
  int32_t SetBool(uint32_t id, bool value);
  int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
  int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }

  /// Turns the controller memory into one blob block (the recorder's playback keeps it so).
  void CompactMemory();
  /// Copies a recorded controller memory in and freezes the state machines.
  void RestoreMemory(const kinevra::ControllerMemory& source);

  kinevra::ControllerMemory* GetControllerMemory() const { return m_Memory; }
  kinevra::ControllerWorkspace* GetWorkspace() const { return m_Workspace; }
  const kinevra::ControllerConstant* GetConstant() const { return m_Constant; }
  AnimationLayerMixerPlayable* GetLayerMixer() const;
  /// The layer mixer's input `layer` (a two-input mixer per layer).
  AnimationMixerPlayable* GetLayerPlayable(int32_t layer) const;
  bool GetAnyFootIK() const { return m_AnyFootIK; }
  Animator* GetAnimator() const { return m_Animator; }
  /// Message ids sent this update by the state machines (enter/exit/update of states).
  const kinevra::StateMachineOutput* GetStateMachineOutput(uint32_t stateMachine) const;

 private:
  void FreeMemory();
  void DestroyInputs();
  bool SendMessage(uint32_t hash, int32_t layer, uint32_t id, const AnimatorStateInfo* info);
  const kinevra::ValueConstant* FindParameter(uint32_t id) const;
  int32_t CheckSetter(uint32_t id, uint32_t type, const kinevra::ValueConstant*& out) const;
  int32_t CheckGetter(uint32_t id, uint32_t type, const kinevra::ValueConstant*& out) const;

  RuntimeAnimatorController* m_Controller = nullptr;
  const kinevra::ControllerConstant* m_Constant = nullptr;
  kinevra::ControllerWorkspace* m_Workspace = nullptr;
  kinevra::ControllerMemory* m_Memory = nullptr;
  size_t m_BlobSize = 0;
  // Evaluation workspace: per state machine a workspace and an output, the consumed-trigger
  // flags and the motion set weights.
  dynamic_array<kinevra::StateMachineWorkspace*> m_StateMachineWorkspaces;
  dynamic_array<kinevra::StateMachineOutput> m_Outputs;
  dynamic_array<uint8_t> m_ConsumedTriggers;
  dynamic_array<float> m_MotionSetWeights;
  bool m_AnyFootIK = false;
  dynamic_array<int32_t> m_Behaviours;
  Animator* m_Animator = nullptr;
  bool m_SteppedByAnimator = false;
  /// Per state machine, its layers' two-input mixers by motion set.
  dynamic_array<dynamic_array<AnimationMixerPlayable*>> m_LayerMixers;
};
