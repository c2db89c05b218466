/*
 * Composes, inverts and converts node transforms, and moves poses between parent-relative and
 * skeleton space by following the parent index of the nodes. The whole-skeleton loops run in index
 * order and the global path functions recurse to the top of the chain first, because a node's
 * global value is built from its parent's finished one. The local path functions walk upward
 * instead, since they read nothing but global values. The matrix functions mirror the transform
 * ones, and the last two functions carry a chain between a pose and the slots of a value array.
 */
#include "Runtime/Animation/Kinevra/SkeletonPose.h"

#include <cmath>

namespace kinevra {

using namespace math;

// b's offset is scaled before it is rotated, and InverseMul undoes the steps in reverse. With
// a.t.x = 1, a uniform scale of 2, no rotation and b.t.x = 3, the result is t.x = 1 + 2 * 3 = 7.
TransformX Mul(const TransformX& a, const TransformX& b) {
  TransformX r;
  r.t = a.t + QuatRotate(a.q, a.s * b.t);
  r.q = Normalize(QuatMul(a.q, b.q));
  r.s = a.s * b.s;
  return r;
}

// Takes back the Mul example: (7 - 1) / 2 = 3. Every component of a.s must be nonzero, as both the
// offset and the scale are divided by it.
TransformX InverseMul(const TransformX& a, const TransformX& b) {
  TransformX r;
  const float4 cq = QuatConj(a.q);
  r.t = QuatRotate(cq, b.t - a.t) / a.s;
  r.q = Normalize(QuatMul(cq, b.q));
  r.s = b.s / a.s;
  return r;
}

// Relies on a default-constructed TransformX being the identity.
TransformX Inverse(const TransformX& x) { return InverseMul(x, TransformX{}); }

// The columns are the rotated axes, each stretched by its own scale component; the translation
// sits in elements 12 to 14.
Matrix44 TransformToMatrix(const TransformX& x) {
  const float4 cx = QuatRotate(x.q, F4(1, 0, 0, 0)) * x.s.x;
  const float4 cy = QuatRotate(x.q, F4(0, 1, 0, 0)) * x.s.y;
  const float4 cz = QuatRotate(x.q, F4(0, 0, 1, 0)) * x.s.z;
  return Matrix44{{cx.x, cx.y, cx.z, 0, cy.x, cy.y, cy.z, 0, cz.x, cz.y, cz.z, 0, x.t.x, x.t.y, x.t.z, 1}};
}

// The bottom row of both inputs is taken to be 0, 0, 0, 1 and is not read. That is why a's
// translation is added for column 3 alone.
Matrix44 AffineMul(const Matrix44& a, const Matrix44& b) {
  Matrix44 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 3; ++row) {
      float v = a.m[row] * b.m[4 * c] + a.m[4 + row] * b.m[4 * c + 1] + a.m[8 + row] * b.m[4 * c + 2];
      if (c == 3) v += a.m[12 + row];
      r.m[4 * c + row] = v;
    }
  r.m[15] = 1.0f;
  return r;
}

// A null skeleton gives a pose with a count of 0.
SkeletonPose* CreateSkeletonPose(const SkeletonConstant* skeleton, memory::Allocator& alloc) {
  SkeletonPose* p = alloc.Construct<SkeletonPose>(8);
  const uint32_t n = skeleton ? skeleton->m_NodeCount : 0;
  p->m_Count = n;
  p->m_X = alloc.ConstructArray<TransformX>(n, 16);
  return p;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& alloc) {
  if (!pose) return;
  alloc.Deallocate(pose->m_X.Get());
  alloc.Deallocate(pose);
}

// Returns -1 for a root, the value on which the chain walks below stop. The index is not checked.
static int32_t Parent(const SkeletonConstant* s, int32_t i) { return s->m_Nodes[size_t(i)].m_Parent; }

// Needs parents stored before their children and node 0 as the sole root, since the parent index
// of all later nodes is used unchecked. l and g may be the same pose: a local value is read just
// as it is overwritten.
void SkeletonPoseComputeGlobal(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g) {
  if (!s || s->m_NodeCount == 0) return;
  g->m_X[0] = l->m_X[0];
  for (uint32_t i = 1; i < s->m_NodeCount; ++i) g->m_X[i] = Mul(g->m_X[size_t(Parent(s, int32_t(i)))], l->m_X[i]);
}

// Recomputes the chain from a up to and including b, multiplying as the recursion unwinds. Unless
// b is a root, g must already hold a valid global for b's parent. For a chain 0-1-2-3 with a = 3
// and b = 2, node 2 is built from the stored g of node 1, then node 3 from node 2. If b is not on
// the chain, the walk goes on to the root.
void SkeletonPoseComputeGlobalPath(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g, int32_t a,
                                   int32_t b) {
  const int32_t p = Parent(s, a);
  if (p == -1) {
    g->m_X[size_t(a)] = l->m_X[size_t(a)];
    return;
  }
  if (a != b) SkeletonPoseComputeGlobalPath(s, l, g, p, b);
  g->m_X[size_t(a)] = Mul(g->m_X[size_t(p)], l->m_X[size_t(a)]);
}

// Also includes b and reads the global of b's parent. Going upward means a parent is written after
// its child has read it, so l and g may be the same pose.
void SkeletonPoseComputeLocalPath(const SkeletonConstant* s, const SkeletonPose* g, SkeletonPose* l, int32_t a,
                                  int32_t b) {
  for (;;) {
    const int32_t p = Parent(s, a);
    if (p == -1) {
      l->m_X[size_t(a)] = g->m_X[size_t(a)];
      return;
    }
    l->m_X[size_t(a)] = InverseMul(g->m_X[size_t(p)], g->m_X[size_t(a)]);
    if (a == b) return;
    a = p;
  }
}

// Translation and scale in g stay as they were. The rotations match those of the full path
// function, because scale plays no part in the rotation product of Mul.
void SkeletonPoseComputeGlobalRotationPath(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g, int32_t a,
                                           int32_t b) {
  const int32_t p = Parent(s, a);
  if (p == -1) {
    g->m_X[size_t(a)].q = l->m_X[size_t(a)].q;
    return;
  }
  if (a != b) SkeletonPoseComputeGlobalRotationPath(s, l, g, p, b);
  g->m_X[size_t(a)].q = Normalize(QuatMul(g->m_X[size_t(p)].q, l->m_X[size_t(a)].q));
}

void SkeletonPoseComputeLocalRotationPath(const SkeletonConstant* s, const SkeletonPose* g, SkeletonPose* l, int32_t a,
                                          int32_t b) {
  for (;;) {
    const int32_t p = Parent(s, a);
    if (p == -1) {
      l->m_X[size_t(a)].q = g->m_X[size_t(a)].q;
      return;
    }
    l->m_X[size_t(a)].q = Normalize(QuatMul(QuatConj(g->m_X[size_t(p)].q), g->m_X[size_t(a)].q));
    if (a == b) return;
    a = p;
  }
}

void CopySkeletonPose(const SkeletonPose* src, SkeletonPose* dst) {
  const uint32_t n = src->m_Count < dst->m_Count ? src->m_Count : dst->m_Count;
  for (uint32_t i = 0; i < n; ++i) dst->m_X[i] = src->m_X[i];
}

// A map entry of -1 (a node the other skeleton lacks) or past the destination writes nothing.
void ScatterSkeletonPose(const SkeletonPose* src, SkeletonPose* dst, uint32_t n, const int32_t* map) {
  // After this clamp, map must hold at least n entries.
  n = n < src->m_Count ? n : src->m_Count;
  for (uint32_t i = 0; i < n; ++i)
    if (map[i] >= 0 && uint32_t(map[i]) < dst->m_Count) dst->m_X[size_t(map[i])] = src->m_X[i];
}

void SkeletonPoseToMatrices(const SkeletonPose* src, MatrixPose* dst) {
  const uint32_t n = src->m_Count < dst->m_Count ? src->m_Count : dst->m_Count;
  for (uint32_t i = 0; i < n; ++i) dst->m_X[i] = TransformToMatrix(src->m_X[i]);
}

void ScatterSkeletonPoseMatrices(const SkeletonPose* src, MatrixPose* dst, uint32_t n, const int32_t* map) {
  n = n < src->m_Count ? n : src->m_Count;
  for (uint32_t i = 0; i < n; ++i)
    if (map[i] >= 0 && uint32_t(map[i]) < dst->m_Count) dst->m_X[size_t(map[i])] = TransformToMatrix(src->m_X[i]);
}

// Has the same node order needs as the transform version. Matrix products keep the shear that a
// rotation under a non-uniformly scaled parent creates, which a TransformX cannot hold.
void MatrixPoseComputeGlobal(const SkeletonConstant* s, const MatrixPose* l, MatrixPose* g) {
  if (!s || s->m_NodeCount == 0) return;
  g->m_X[0] = l->m_X[0];
  for (uint32_t i = 1; i < s->m_NodeCount; ++i) g->m_X[i] = AffineMul(g->m_X[size_t(Parent(s, int32_t(i)))], l->m_X[i]);
}

void MatrixPoseComputeGlobalPath(const SkeletonConstant* s, const MatrixPose* l, MatrixPose* g, int32_t a, int32_t b) {
  const int32_t p = Parent(s, a);
  if (p == -1) {
    g->m_X[size_t(a)] = l->m_X[size_t(a)];
    return;
  }
  if (a != b) MatrixPoseComputeGlobalPath(s, l, g, p, b);
  g->m_X[size_t(a)] = AffineMul(g->m_X[size_t(p)], l->m_X[size_t(a)]);
}

/// inverse(p) × m: the adjugate over the determinant, the identity when |det| < 1e-6.
static Matrix44 LocalMatrix(const Matrix44& p, const Matrix44& m) {
  const float* a = p.m;
  // a(r, c) = a[4c + r]
  const float a00 = a[0], a01 = a[4], a02 = a[8], a10 = a[1], a11 = a[5], a12 = a[9], a20 = a[2], a21 = a[6],
              a22 = a[10];
  // These are the cofactors already transposed, so c(r, c) can be used directly as row r of the
  // inverse once divided by the determinant.
  const float c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
  const float c10 = a12 * a20 - a10 * a22, c11 = a00 * a22 - a02 * a20, c12 = a02 * a10 - a00 * a12;
  const float c20 = a10 * a21 - a11 * a20, c21 = a01 * a20 - a00 * a21, c22 = a00 * a11 - a01 * a10;
  const float det = a00 * c00 + a01 * c10 + a02 * c20;
  float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  // A parent with a uniform scale of 0.005 has a determinant of 1.25e-7 and so counts as unrotated
  // and unscaled; its translation is still subtracted below.
  if (std::fabs(det) >= 1e-6f) {
    const float r = 1.0f / det;
    const float v[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
    for (int i = 0; i < 9; ++i) inv[i] = v[i] * r;
  }
  Matrix44 out{};
  for (int c = 0; c < 4; ++c) {
    float col[3] = {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]};
    // The translation column is a point, so the parent's origin comes off before the inverse 3x3
    // is applied; the axis columns are directions and skip this.
    if (c == 3) col[0] -= a[12], col[1] -= a[13], col[2] -= a[14];
    for (int row = 0; row < 3; ++row)
      out.m[4 * c + row] = inv[3 * row] * col[0] + inv[3 * row + 1] * col[1] + inv[3 * row + 2] * col[2];
  }
  out.m[15] = 1.0f;
  return out;
}

void MatrixPoseComputeLocalPath(const SkeletonConstant* s, const MatrixPose* g, MatrixPose* l, int32_t a, int32_t b) {
  for (;;) {
    const int32_t p = Parent(s, a);
    if (p == -1) {
      l->m_X[size_t(a)] = g->m_X[size_t(a)];
      return;
    }
    l->m_X[size_t(a)] = LocalMatrix(g->m_X[size_t(p)], g->m_X[size_t(a)]);
    if (a == b) return;
    a = p;
  }
}

// A negative start ends the recursion above the root, so a stop that is not on the chain means the
// whole chain is written.
void ValuesToSkeletonPath(const SkeletonConstant* s, const SkeletonPose* defaultPose, const ValueArray* values,
                          const NodeValueIndices* indices, const int32_t* nodeMap, SkeletonPose* out, int32_t start,
                          int32_t stop) {
  if (start == stop || start < 0) return;
  ValuesToSkeletonPath(s, defaultPose, values, indices, nodeMap, out, Parent(s, start), stop);
  // nodeMap turns a skeleton node into the index shared by indices and defaultPose, while out is
  // indexed by the skeleton node itself. Nodes on the chain need a valid entry, as it is not
  // checked.
  const int32_t c = nodeMap[start];
  const NodeValueIndices& ix = indices[c];
  const TransformX& d = defaultPose->m_X[size_t(c)];
  TransformX& x = out->m_X[size_t(start)];
  x.t = ix.m_PositionIndex != -1 ? values->m_PositionValues[size_t(ix.m_PositionIndex)] : d.t;
  x.q = ix.m_RotationIndex != -1 ? values->m_QuaternionValues[size_t(ix.m_RotationIndex)] : d.q;
  x.s = ix.m_ScaleIndex != -1 ? values->m_ScaleValues[size_t(ix.m_ScaleIndex)] : d.s;
}

// The reverse transfer: channels without a slot are dropped, so a change to an unanimated
// position, rotation or scale does not reach the value array.
void SkeletonPathToValues(const SkeletonConstant* s, const SkeletonPose* pose, const NodeValueIndices* indices,
                          const int32_t* nodeMap, ValueArray* out, int32_t start, int32_t stop) {
  if (start == stop || start < 0) return;
  SkeletonPathToValues(s, pose, indices, nodeMap, out, Parent(s, start), stop);
  const NodeValueIndices& ix = indices[nodeMap[start]];
  const TransformX& x = pose->m_X[size_t(start)];
  if (ix.m_PositionIndex != -1) out->m_PositionValues[size_t(ix.m_PositionIndex)] = x.t;
  if (ix.m_RotationIndex != -1) out->m_QuaternionValues[size_t(ix.m_RotationIndex)] = x.q;
  if (ix.m_ScaleIndex != -1) out->m_ScaleValues[size_t(ix.m_ScaleIndex)] = x.s;
}

}  // namespace kinevra
