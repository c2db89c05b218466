#pragma once
// The controller's immutable records: layers, state machines, states, transitions and their
// conditions, and the entry and exit nodes of sub-state machines. The state machine that runs
// over them and the controller playable that owns them build on these records.

#include <cstdint>

#include "Runtime/Animation/Kinevra/BlendTree.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace kinevra {

struct ConditionConstant {
  uint32_t m_Mode = 0;  // 1 true, 2 false, 3 greater, 4 less, 6 equals, 7 not equal
  uint32_t m_ParameterId = 0;
  float m_Threshold = 0.0f;
};

struct TransitionConstant {
  uint32_t m_ConditionCount = 0;
  OffsetPtr<OffsetPtr<ConditionConstant>> m_Conditions;
  uint32_t m_Destination = 0;  // state index, or 30000 + k for entry/exit node k
  uint32_t m_Reserved[3] = {0, 0, 0};
  float m_Duration = 0.0f;
  float m_Offset = 0.0f;
  float m_ExitTime = 0.0f;
  uint8_t m_UsesExitTime = 0;
  uint8_t m_FixedDuration = 0;
  uint32_t m_InterruptionSource = 0;
  uint8_t m_OrderedInterruption = 0;
  uint8_t m_AllowSelf = 0;
};

struct EntryExitTransitionConstant {
  uint32_t m_Destination = 0;
  uint32_t m_ConditionCount = 0;
  OffsetPtr<OffsetPtr<ConditionConstant>> m_Conditions;
};

struct EntryExitNodeConstant {
  uint32_t m_TransitionCount = 0;
  OffsetPtr<OffsetPtr<EntryExitTransitionConstant>> m_Transitions;
  uint32_t m_StateMachineHash = 0;
  uint8_t m_IsEntry = 0;
};

constexpr uint32_t kEntryExitNodeBase = 30000;

struct StateConstant {
  uint32_t m_TransitionCount = 0;
  OffsetPtr<OffsetPtr<TransitionConstant>> m_Transitions;
  uint32_t m_MotionSetTreeCount = 0;
  OffsetPtr<int32_t> m_MotionSetTreeIndex;
  uint32_t m_BlendTreeCount = 0;
  OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTrees;
  uint32_t m_NameHash = 0;
  uint32_t m_PathHash = 0;
  uint32_t m_FullPathHash = 0;
  uint32_t m_TagHash = 0;
  uint32_t m_SpeedParameterId = 0;
  uint32_t m_MirrorParameterId = 0;
  uint32_t m_CycleOffsetParameterId = 0;
  float m_Speed = 1.0f;
  float m_CycleOffset = 0.0f;
  uint8_t m_FootIK = 0;
  uint8_t m_WritesDefaults = 1;
  uint8_t m_Looping = 0;
  uint8_t m_Mirror = 0;
};

struct StateMachineConstant {
  uint32_t m_StateCount = 0;
  OffsetPtr<OffsetPtr<StateConstant>> m_States;
  uint32_t m_AnyStateTransitionCount = 0;
  OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitions;
  uint32_t m_EntryExitNodeCount = 0;
  OffsetPtr<OffsetPtr<EntryExitNodeConstant>> m_EntryExitNodes;
  uint32_t m_DefaultState = 0;
  uint32_t m_MotionSetCount = 1;
};

struct LayerConstant {
  uint32_t m_StateMachineIndex = 0xFFFFFFFFu;  // -1 = none
  uint32_t m_MotionSetIndex = 0;               // 0 owns its state machine, > 0 a synced layer
  MusclePoseMask m_BodyMask;
  uint32_t m_BlendingMode = 0;  // 0 override, 1 additive
  float m_DefaultWeight = 1.0f;
  uint8_t m_IKPass = 0;
  uint8_t m_AffectsTiming = 0;
};

struct ControllerConstant {
  uint32_t m_LayerCount = 0;
  OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
  uint32_t m_StateMachineCount = 0;
  OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
  OffsetPtr<ValueArrayConstant> m_ValueLayout;
  OffsetPtr<ValueArray> m_DefaultValues;
};

}  // namespace kinevra
