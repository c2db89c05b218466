/*
 * Turns the parameters of a blend tree into weighted clips and one average duration.
 * EvaluateBlendTree walks the nodes once in index order: the root starts with weight 1, an inner
 * node splits its weight among its children through ComputeChildWeights, and a clip node with
 * weight appends a leaf to the output. ComputeChildWeights reads the parameters and passes them to
 * the blend function of the node's type. The scratch weights live in a workspace of fixed
 * capacity, which has to be created before evaluation and limits how many nodes are visited.
 */
#include "Runtime/Animation/Kinevra/BlendTree.h"

#include <cmath>

#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace kinevra {

using math::Clamp;

namespace {

/// The float value of parameter `id`; false when the layout has no float entry of that id.
bool ParameterValue(const BlendTreeInput& in, uint32_t id, float& value) {
  const int32_t i = FindValueIndex(in.m_Layout, id);
  if (i < 0 || !in.m_Values) return false;
  const ValueConstant& c = in.m_Layout->m_ValueArray[size_t(i)];
  // m_Index counts within the float array, hence the check against the float count. On false,
  // `value` keeps what the caller put there.
  if (c.m_Index >= in.m_Values->m_FloatCount) return false;
  value = in.m_Values->m_FloatValues[c.m_Index];
  return true;
}

float Dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a: (1,0) and (0,1) give 1.
float Cross(float2 a, float2 b) { return a.x * b.y - a.y * b.x; }
bool IsOrigin(float2 p) { return p.x == 0.0f && p.y == 0.0f; }
float Length(float2 p) { return std::sqrt(Dot(p, p)); }

}  // namespace

// Tent over ascending thresholds: 1 at the child's own threshold, falling to 0 at the neighbour on
// the side of x. With thresholds 0, 1, 3 and x = 2, child 1 gets (2-3)/(1-3) = 0.5, child 2 gets
// (2-1)/(3-1) = 0.5 and child 0 gets 0.
float Weight1D(const float* t, uint32_t count, uint32_t i, float x) {
  const float v = t[i];
  float b;
  if (x >= v) {
    if (i + 1 >= count) return 1.0f;
    b = t[i + 1];
    if (x > b) return 0.0f;
  } else {
    if (i == 0) return 1.0f;
    b = t[i - 1];
    if (x < b) return 0.0f;
  }
  // Neighbours with equal thresholds would divide by zero below.
  if (v == b) return 1.0f;
  return (x - b) / (v - b);
}

void Blend1D(const Blend1DData& d, float x, float* w) {
  const uint32_t c = d.m_ChildCount;
  if (c == 0) return;
  const float* t = d.m_ChildThresholdArray.Get();
  // An input outside the thresholds counts as the nearest end, which relies on their ascending
  // order.
  x = Clamp(x, t[0], t[c - 1]);
  for (uint32_t i = 0; i < c; ++i) w[i] = Weight1D(t, c, i, x);
}

uint32_t CountExtraOriginChildren(const Blend2DData& d) {
  uint32_t origins = 0;
  for (uint32_t i = 0; i < d.m_ChildCount; ++i) origins += IsOrigin(d.m_ChildPositionArray[i]) ? 1 : 0;
  return origins > 1 ? origins - 1 : 0;
}

// Finds the child nearest in angle on each side of the input, a and b, and writes the input as wa
// * pa + wb * pb. What is left of 1 goes to the child at the origin, or evenly to all children if
// there is none.
void BlendSimpleDirectional(const Blend2DData& d, float x, float y, float* w) {
  const uint32_t count = d.m_ChildCount;
  for (uint32_t i = 0; i < count; ++i) w[i] = 0.0f;
  if (count <= 1) {
    if (count == 1) w[0] = 1.0f;
    return;
  }
  const float2* p = d.m_ChildPositionArray.Get();
  int32_t centre = -1;
  for (uint32_t i = 0; i < count && centre < 0; ++i)
    if (IsOrigin(p[i])) centre = int32_t(i);
  const float2 in{x, y};
  if (IsOrigin(in)) {
    if (centre >= 0)
      w[centre] = 1.0f;
    else
      for (uint32_t i = 0; i < count; ++i) w[i] = 1.0f / float(count);
    return;
  }
  // The first child at the origin is the centre; further ones take no part.
  int32_t a = -1, b = -1;
  float bestA = -100000.0f, bestB = -100000.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (IsOrigin(p[i])) continue;
    const float len = Length(p[i]);
    // Only the child's vector is scaled to length 1. The input's length is the same factor in each
    // dot product, so the largest one still marks the smallest angle.
    const float dot = Dot(float2{p[i].x / len, p[i].y / len}, in);
    if (Cross(p[i], in) > 0.0f) {
      if (dot > bestA) bestA = dot, a = int32_t(i);
    } else if (dot > bestB) {
      bestB = dot, b = int32_t(i);
    }
  }
  float l = 1.0f;
  if (a >= 0 && b >= 0) {
    const float2 pa = p[a], pb = p[b];
    const float den = Cross(pa, pb);
    float wa = 0.0f, wb = 0.0f;
    if (den != 0.0f) {
      // Cramer's rule: pa = (1,0), pb = (0,1) and in = (0.5,0.25) give den 1, wa 0.5, wb 0.25 and
      // a rest l of 0.25. Parallel positions have den 0 and leave both weights 0.
      wa = Cross(in, pb) / den;
      wb = Cross(pa, in) / den;
    }
    l = 1.0f - wa - wb;
    // A negative rest means the input lies beyond the line through pa and pb, so the two weights
    // are scaled to sum to 1.
    if (l < 0.0f) {
      l = 0.0f;
      const float sum = wa + wb;
      if (sum != 0.0f) wa /= sum, wb /= sum;
    } else if (l > 1.0f) {
      l = 1.0f;
      wa = wb = 0.0f;
    }
    w[a] = wa;
    w[b] = wb;
  }
  // If one side had no child, l is still 1 and the whole weight is given out here.
  if (centre < 0)
    for (uint32_t i = 0; i < count; ++i) w[i] += l / float(count);
  else
    w[centre] = l;
}

// A child's weight starts from how well its direction fits the input, is lowered to the smallest
// value its neighbours allow, and is finally divided by the sum. All angles are computed first
// because the neighbour step also reads angle[j].
void BlendFreeformDirectional(const Blend2DData& d, float x, float y, float* w) {
  const uint32_t count = d.m_ChildCount;
  if (count == 0) return;
  const float2* p = d.m_ChildPositionArray.Get();
  const float* mag = d.m_ChildMagnitudeArray.Get();
  const float2* pv = d.m_ChildPairVectorArray.Get();
  const float* ps = d.m_ChildPairScaleArray.Get();
  const MotionNeighborList* lists = d.m_ChildNeighborListArray.Get();
  const float2 in{x, y};
  const float f = Length(in);
  constexpr uint32_t kLocal = 64;
  float angleStore[kLocal], deltaStore[kLocal];
  // Trees larger than the local store weigh their children evenly rather than overrun it.
  if (count > kLocal) {
    for (uint32_t i = 0; i < count; ++i) w[i] = 1.0f / float(count);
    return;
  }
  float* angle = angleStore;
  float* delta = deltaStore;
  for (uint32_t i = 0; i < count; ++i) {
    angle[i] = 0.0f;
    if (!IsOrigin(in) && !IsOrigin(p[i])) {
      // Rounding can push the cosine slightly past 1, where the arc cosine is undefined.
      const float c = Clamp(Dot(p[i], in) / (f * Length(p[i])), -1.0f, 1.0f);
      angle[i] = math::Acos(c);
      if (Cross(p[i], in) < 0.0f) angle[i] = -angle[i];
    }
    delta[i] = f - (mag ? mag[i] : Length(p[i]));
  }
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    // An angle of 1.5708, a quarter turn, gives m = 0.5; the opposite direction gives about 0.
    float m = 1.0f - std::fabs(angle[i]) * 0.31830987f;
    const MotionNeighborList* list = lists ? &lists[i] : nullptr;
    const uint32_t n = list ? list->m_NeighborCount : 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t j = list->m_NeighborArray[k];
      if (j >= count) continue;
      const float2 v = pv ? pv[j * count + i] : float2{};
      const float scale = ps ? ps[j * count + i] : 0.0f;
      float c = v.x, g = angle[i];
      const float dd = v.y;
      // A position at the origin has no direction, so the angle from v.x is replaced for such a
      // pair. If the child is at the origin, g is 0 and only the length term remains above den.
      if (IsOrigin(p[i]))
        c = angle[j];
      else if (IsOrigin(p[j]))
        c = g;
      else if (c == 0.0f || IsOrigin(in))
        g = c;
      const float den = dd * dd + c * c;
      const float h = den != 0.0f ? 1.0f - (dd * delta[i] * scale + c * g) / den : 0.0f;
      // Only minima follow, so no later neighbour could raise the weight again. A den of 0 also
      // ends here instead of dividing by zero.
      if (h <= 0.0f) {
        m = 0.0f;
        break;
      }
      m = m < h ? m : h;
    }
    w[i] = m;
    sum += m;
  }
  for (uint32_t i = 0; i < count; ++i) w[i] = sum > 0.0f ? w[i] / sum : 1.0f / float(count);
}

void BlendFreeformCartesian(const Blend2DData& d, float x, float y, float* w) {
  const uint32_t count = d.m_ChildCount;
  const float2* p = d.m_ChildPositionArray.Get();
  const float2* pv = d.m_ChildPairVectorArray.Get();
  const float* ps = d.m_ChildPairScaleArray.Get();
  const MotionNeighborList* lists = d.m_ChildNeighborListArray.Get();
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float2 v{x - p[i].x, y - p[i].y};
    float m = 1.0f;
    const uint32_t n = lists ? lists[i].m_NeighborCount : 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t j = lists[i].m_NeighborArray[k];
      if (j == i || j >= count) continue;
      // At the child's own position v is 0, so u is 1 for each neighbour and m stays 1.
      const float u = 1.0f - Dot(v, pv ? pv[j * count + i] : float2{}) * (ps ? ps[j * count + i] : 0.0f);
      if (u < 0.0f) {
        m = 0.0f;
        break;
      }
      m = m < u ? m : u;
    }
    w[i] = m;
    sum += m;
  }
  if (sum > 0.0f)
    for (uint32_t i = 0; i < count; ++i) w[i] /= sum;
}

void BlendDirect(const BlendDirectData& d, const BlendTreeInput& in, float* w) {
  float total = 0.0f;
  for (uint32_t k = 0; k < d.m_ChildCount; ++k) {
    const uint32_t id = d.m_ChildBlendEventIDArray[k];
    float v = 0.0f;
    if (id != 0xFFFFFFFFu && !ParameterValue(in, id, v)) v = 0.0f;
    total += v;
    w[k] = v > 0.0f ? v : 0.0f;
  }
  // With the flag set, values 1 and 3 become 0.25 and 0.75. A total of 1 or less is kept as it is.
  if (total > 1.0f && d.m_NormalizedBlendValues)
    for (uint32_t k = 0; k < d.m_ChildCount; ++k) w[k] /= total;
}

bool ComputeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& in, float* w) {
  const uint32_t n = node.m_ChildCount;
  // Clears the weights as well as returning false, because EvaluateBlendTree ignores the result
  // and reads them anyway.
  auto zero = [&] {
    for (uint32_t k = 0; k < n; ++k) w[k] = 0.0f;
    return false;
  };
  float x = 0.0f, y = 0.0f;
  switch (node.m_BlendType) {
    case kBlend1D: {
      const Blend1DData* d = node.m_Blend1D.Get();
      // Blend1D writes as many weights as the data has children, so that count must equal the n
      // entries expected in w.
      if (!d || d->m_ChildCount != n || !ParameterValue(in, node.m_ParameterXId, x)) return zero();
      Blend1D(*d, x, w);
      return true;
    }
    case kBlendSimpleDirectional:
    case kBlendFreeformDirectional:
    case kBlendFreeformCartesian: {
      const Blend2DData* d = node.m_Blend2D.Get();
      if (!d || d->m_ChildCount != n || !ParameterValue(in, node.m_ParameterXId, x) ||
          !ParameterValue(in, node.m_ParameterYId, y))
        return zero();
      if (node.m_BlendType == kBlendSimpleDirectional)
        BlendSimpleDirectional(*d, x, y, w);
      else if (node.m_BlendType == kBlendFreeformDirectional)
        BlendFreeformDirectional(*d, x, y, w);
      else
        BlendFreeformCartesian(*d, x, y, w);
      return true;
    }
    case kBlendDirect: {
      const BlendDirectData* d = node.m_BlendDirect.Get();
      if (!d || d->m_ChildCount != n) return zero();
      BlendDirect(*d, in, w);
      return true;
    }
    default: return zero();
  }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& in, BlendTreeOutput& out,
                       BlendTreeWorkspace& ws, const BlendTreeClipList& clips) {
  for (uint32_t i = 0; i < out.m_Capacity; ++i) out.m_Leaves[i] = BlendTreeLeaf{};
  out.m_Duration = 0.0f;
  const uint32_t nodes = tree.m_NodeCount < ws.m_Size ? tree.m_NodeCount : ws.m_Size;
  if (nodes == 0) {
    out.m_Duration = 1.0f;
    return;
  }
  for (uint32_t i = 0; i < nodes; ++i) ws.m_NodeWeights[i] = 0.0f;
  ws.m_NodeWeights[0] = 1.0f;
  uint32_t n = 0, appended = 0;
  float s = 0.0f;
  for (uint32_t i = 0; i < nodes; ++i) {
    const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
    if (!node) continue;
    const float weight = ws.m_NodeWeights[i];
    if (node->m_ClipIndex != kNoClip) {
      if (weight > 0.0f) {
        const float scale = node->m_DurationScale;
        // A full output drops the leaf, yet its duration and weight still count below. A duration
        // scale of 2 becomes a time scale of 0.5, and 0 falls back to 1.
        if (appended < out.m_Capacity)
          out.m_Leaves[appended++] = BlendTreeLeaf{weight,
                                                   int32_t(node->m_ClipIndex),
                                                   scale == 0.0f ? 1.0f : 1.0f / scale,
                                                   node->m_Mirror != 0,
                                                   node->m_CycleOffset,
                                                   int32_t(n)};
        const ClipConstant* clip = node->m_ClipIndex < clips.m_Count ? clips.m_Clips[node->m_ClipIndex] : nullptr;
        const float length = clip ? clip->m_StopTime - clip->m_StartTime : 0.0f;
        // Clips of 2 s and 4 s at weights 0.25 and 0.75 add up to 0.5 + 3 = 3.5.
        out.m_Duration += std::fabs(length * scale) * weight;
        s += weight;
      }
      // Clip nodes of weight 0 are counted too, so a clip's m_InputIndex does not shift when
      // others fade out.
      ++n;
      continue;
    }
    const uint32_t children = node->m_ChildCount;
    if (children == 0 || children > ws.m_Size) continue;
    ComputeChildWeights(*node, in, ws.m_ChildWeights);
    for (uint32_t k = 0; k < children; ++k) {
      const uint32_t child = node->m_Children[k];
      // Children come after their parent; anything else is ignored.
      if (child > i && child < nodes) ws.m_NodeWeights[child] = ws.m_ChildWeights[k] * weight;
    }
  }
  // A total below 1 is divided out: one 2 s clip at weight 0.5 gives 1 / 0.5 = 2.
  if (s == 0.0f)
    out.m_Duration = 1.0f;
  else if (s < 1.0f)
    out.m_Duration /= s;
}

BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t count, uint32_t nodeCapacity, uint32_t leafCapacity,
                                                   memory::Allocator& alloc) {
  BlendTreeWorkspaceSet* set = alloc.Construct<BlendTreeWorkspaceSet>(8);
  set->m_Count = count;
  set->m_Inputs = alloc.ConstructArray<BlendTreeInput>(count, 8);
  set->m_Outputs = alloc.ConstructArray<BlendTreeOutput>(count, 8);
  set->m_Workspaces = alloc.ConstructArray<BlendTreeWorkspace>(count, 8);
  for (uint32_t i = 0; i < count; ++i) {
    set->m_Outputs[i].m_Capacity = leafCapacity;
    set->m_Outputs[i].m_Leaves = alloc.ConstructArray<BlendTreeLeaf>(leafCapacity, 4);
    BlendTreeWorkspace& w = set->m_Workspaces[i];
    // m_Size must match the length of the arrays below, since EvaluateBlendTree uses it as their
    // limit.
    w.m_Size = nodeCapacity;
    w.m_NodeWeights = alloc.ConstructArray<float>(nodeCapacity, 4);
    w.m_ChildWeights = alloc.ConstructArray<float>(nodeCapacity, 4);
    w.m_ChildIndices = alloc.ConstructArray<int32_t>(nodeCapacity, 4);
    w.m_ChildPositions = alloc.ConstructArray<float2>(nodeCapacity, 4);
  }
  return set;
}

void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, memory::Allocator& alloc) {
  if (!set) return;
  // The inner arrays go first, because their pointers are stored in the arrays freed after the
  // loop.
  for (uint32_t i = 0; i < set->m_Count; ++i) {
    alloc.Deallocate(set->m_Outputs[i].m_Leaves);
    BlendTreeWorkspace& w = set->m_Workspaces[i];
    alloc.Deallocate(w.m_NodeWeights);
    alloc.Deallocate(w.m_ChildWeights);
    alloc.Deallocate(w.m_ChildIndices);
    alloc.Deallocate(w.m_ChildPositions);
  }
  alloc.Deallocate(set->m_Inputs);
  alloc.Deallocate(set->m_Outputs);
  alloc.Deallocate(set->m_Workspaces);
  alloc.Deallocate(set);
}

}  // namespace kinevra
