#pragma once
// One frame of one controller state machine: the current state's time, transition tests (any
// state, the source state, interruptions), conditions over the parameters, exit times, the
// transition's progress and end, GotoState requests, and the state machine's part of the
// playable graph (a state mixer per state and motion set under each layer's two-input mixer).

#include <cstdint>

#include "Runtime/Animation/Kinevra/BlendTree.h"
#include "Runtime/Animation/Kinevra/ClipOverride.h"
#include "Runtime/Animation/Kinevra/ControllerRecords.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"

class AnimationClip;
class AnimationMixerPlayable;

namespace kinevra {

struct GotoStateRequest {
  uint32_t m_StateID = 0;  // 0: the start request of a regular transition
  float m_NormalizedTime = 0.0f;
  float m_TransitionDuration = 0.0f;
  float m_TransitionTime = 0.0f;
  float m_CarriedSeconds = 0.0f;
  bool m_FixedDuration = false;
};

/// What the state machine asks of the controller while it runs: whether it is still valid, and
/// the sub-state-machine messages (32 enter, 64 exit).
class IStateMachineMessages {
 public:
  virtual bool IsValid() const = 0;
  virtual bool HasBehaviours() const = 0;
  virtual bool SendStateMachineMessage(uint32_t stateMachineHash, int32_t layer, uint32_t messageID) = 0;

 protected:
  ~IStateMachineMessages() = default;
};

struct StateMachineInput {
  float m_DeltaTime = 0.0f;
  const ClipOverride* m_Overrides = nullptr;
  uint32_t m_OverrideCount = 0;
  AnimationClip* const* m_Clips = nullptr;
  uint32_t m_ClipCount = 0;
  float m_Speed = 1.0f;
  ValueArray* m_Values = nullptr;
  const float* m_MotionSetWeights = nullptr;
  GotoStateRequest* m_Request = nullptr;
  int32_t m_FirstEval = 0;
  IStateMachineMessages* m_Sender = nullptr;
  int32_t m_LayerIndex = 0;
  memory::Allocator* m_Allocator = nullptr;
};

struct StateMachineOutput {
  bool m_FootIK = false;
  int32_t m_CurrentEventMode = 128;
  int32_t m_NextEventMode = 128;
  /// Per motion set the layer's two-input mixer.
  AnimationMixerPlayable** m_LayerMixers = nullptr;
  bool m_Interruption = false;
};

struct StateMachineWorkspace {
  BlendTreeWorkspaceSet* m_BlendTrees = nullptr;
  const ValueArrayConstant* m_Layout = nullptr;
  /// One byte per bool slot: the trigger was used by a transition that fired.
  uint8_t* m_ConsumedTriggers = nullptr;
  bool m_RelinkPending = false;
};

/// Entry or exit node k stands for destination 30000 + k; ResolveDestination follows at most
/// this many node transitions per call before it gives up on state 0.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& alloc);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& alloc);
/// Room for the largest tree of every state, per motion set.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, memory::Allocator& alloc);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& alloc);

int32_t FindStateByHash(const StateMachineConstant& constant, uint32_t hash);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values);

struct TransitionTest {
  bool pass = false;
  float overshoot = 0.0f;
};
/// c: the state's normalized time now, p: before this frame.
TransitionTest TestTransition(const TransitionConstant& transition, const ValueArrayConstant* layout,
                              const ValueArray* values, float c, float p);

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);

}  // namespace kinevra
