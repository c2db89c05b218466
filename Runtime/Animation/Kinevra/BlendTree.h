#pragma once
// Blend trees: nodes whose leaves are clips and whose inner nodes share their weight among their
// children from one or two parameters (1D, simple directional, freeform directional, freeform
// cartesian, direct). Evaluation yields the weighted leaves and the tree's average duration.

#include <cstdint>

#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"

namespace kinevra {

struct float2 {
  float x = 0.0f, y = 0.0f;
};

enum BlendTreeType : uint32_t {
  kBlend1D = 0,
  kBlendSimpleDirectional = 1,
  kBlendFreeformDirectional = 2,
  kBlendFreeformCartesian = 3,
  kBlendDirect = 4,
};

struct Blend1DData {
  uint32_t m_ChildCount = 0;
  OffsetPtr<float> m_ChildThresholdArray;
};

struct MotionNeighborList {
  uint32_t m_NeighborCount = 0;
  OffsetPtr<uint32_t> m_NeighborArray;
};

struct Blend2DData {
  uint32_t m_ChildCount = 0;
  OffsetPtr<float2> m_ChildPositionArray;
  OffsetPtr<float> m_ChildMagnitudeArray;
  OffsetPtr<float2> m_ChildPairVectorArray;  // count x count, (j x count + i) for child i, neighbour j
  OffsetPtr<float> m_ChildPairScaleArray;    // count x count
  OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectData {
  uint32_t m_ChildCount = 0;
  OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
  uint8_t m_NormalizedBlendValues = 0;
};

constexpr uint32_t kNoClip = 0xFFFFFFFFu;

struct BlendTreeNodeConstant {
  uint32_t m_BlendType = kBlend1D;
  uint32_t m_ParameterXId = 0;
  uint32_t m_ParameterYId = 0;
  uint32_t m_ChildCount = 0;
  OffsetPtr<uint32_t> m_Children;
  OffsetPtr<Blend1DData> m_Blend1D;
  OffsetPtr<Blend2DData> m_Blend2D;
  OffsetPtr<BlendDirectData> m_BlendDirect;
  uint32_t m_ClipIndex = kNoClip;
  float m_DurationScale = 1.0f;
  float m_CycleOffset = 0.0f;
  uint8_t m_Mirror = 0;
};

struct BlendTreeConstant {
  uint32_t m_NodeCount = 0;
  OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

struct BlendTreeInput {
  const ValueArrayConstant* m_Layout = nullptr;
  const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf {
  float m_Weight = 0.0f;
  int32_t m_ClipIndex = -1;
  float m_TimeScale = 1.0f;
  bool m_Mirror = false;
  float m_CycleOffset = 0.0f;
  int32_t m_InputIndex = -1;
};

struct BlendTreeOutput {
  BlendTreeLeaf* m_Leaves = nullptr;
  uint32_t m_Capacity = 0;
  float m_Duration = 0.0f;
};

struct BlendTreeWorkspace {
  uint32_t m_Size = 0;
  float* m_NodeWeights = nullptr;
  float* m_ChildWeights = nullptr;
  int32_t* m_ChildIndices = nullptr;
  float2* m_ChildPositions = nullptr;
};

/// The clips a tree's leaves index (null entries play without a clip).
struct BlendTreeClipList {
  const ClipConstant* const* m_Clips = nullptr;
  uint32_t m_Count = 0;
};

struct BlendTreeWorkspaceSet {
  uint32_t m_Count = 0;
  BlendTreeInput* m_Inputs = nullptr;
  BlendTreeOutput* m_Outputs = nullptr;
  BlendTreeWorkspace* m_Workspaces = nullptr;
};

/// Per motion set one input, one output of `leafCapacity` leaves and one workspace of
/// `nodeCapacity` nodes.
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCapacity,
                                                   uint32_t leafCapacity, memory::Allocator& alloc);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, memory::Allocator& alloc);

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const BlendTreeClipList& clips);
/// Child weights of an inner node by its type; false when a parameter the type needs is missing
/// (the weights are then all 0).
bool ComputeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* childWeights);

float Weight1D(const float* thresholds, uint32_t count, uint32_t i, float x);
void Blend1D(const Blend1DData& data, float x, float* weights);
void BlendSimpleDirectional(const Blend2DData& data, float x, float y, float* weights);
void BlendFreeformDirectional(const Blend2DData& data, float x, float y, float* weights);
void BlendFreeformCartesian(const Blend2DData& data, float x, float y, float* weights);
void BlendDirect(const BlendDirectData& data, const BlendTreeInput& input, float* weights);

/// Children at the origin beyond the first of a simple-directional node (data preparation warns
/// of them; evaluation ignores them).
uint32_t CountExtraOriginChildren(const Blend2DData& data);

}  // namespace kinevra
