#pragma once
// Skeleton pose buffers, the local/global conversions over whole skeletons and single chains
// (transforms and matrices), copies and scatters, and the transfers of a chain between a value
// array and a pose. Plain functions over caller-owned buffers: no allocation, no failure path.

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

/// a·b = (a.t + rotate(a.q, a.s ∘ b.t), normalise(a.q ⊗ b.q), a.s ∘ b.s).
TransformX Mul(const TransformX& a, const TransformX& b);
/// The inverse of x (scale divided out): Mul(Inverse(x), x) is the identity.
TransformX Inverse(const TransformX& x);
/// a⁻¹·b.
TransformX InverseMul(const TransformX& a, const TransformX& b);
/// The column-major matrix of a transform.
Matrix44 TransformToMatrix(const TransformX& x);
/// Affine product of two matrices (3x3 part and translation).
Matrix44 AffineMul(const Matrix44& a, const Matrix44& b);

SkeletonPose* CreateSkeletonPose(const SkeletonConstant* skeleton, memory::Allocator& alloc);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& alloc);

void SkeletonPoseComputeGlobal(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g);
void SkeletonPoseComputeGlobalPath(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g, int32_t a,
                                   int32_t b);
void SkeletonPoseComputeLocalPath(const SkeletonConstant* s, const SkeletonPose* g, SkeletonPose* l, int32_t a,
                                  int32_t b);
void SkeletonPoseComputeGlobalRotationPath(const SkeletonConstant* s, const SkeletonPose* l, SkeletonPose* g, int32_t a,
                                           int32_t b);
void SkeletonPoseComputeLocalRotationPath(const SkeletonConstant* s, const SkeletonPose* g, SkeletonPose* l, int32_t a,
                                          int32_t b);
void CopySkeletonPose(const SkeletonPose* src, SkeletonPose* dst);
void ScatterSkeletonPose(const SkeletonPose* src, SkeletonPose* dst, uint32_t n, const int32_t* map);

void SkeletonPoseToMatrices(const SkeletonPose* src, MatrixPose* dst);
void ScatterSkeletonPoseMatrices(const SkeletonPose* src, MatrixPose* dst, uint32_t n, const int32_t* map);
void MatrixPoseComputeGlobal(const SkeletonConstant* s, const MatrixPose* l, MatrixPose* g);
void MatrixPoseComputeGlobalPath(const SkeletonConstant* s, const MatrixPose* l, MatrixPose* g, int32_t a, int32_t b);
void MatrixPoseComputeLocalPath(const SkeletonConstant* s, const MatrixPose* g, MatrixPose* l, int32_t a, int32_t b);

/// Value slots of one binding entry: position, rotation and scale (-1 = not animated).
struct NodeValueIndices {
  int32_t m_PositionIndex = -1;
  int32_t m_RotationIndex = -1;
  int32_t m_ScaleIndex = -1;
};

/// The chain from `start` up to (not including) `stop` or the root, topmost node first.
void ValuesToSkeletonPath(const SkeletonConstant* s, const SkeletonPose* defaultPose, const ValueArray* values,
                          const NodeValueIndices* indices, const int32_t* nodeMap, SkeletonPose* out, int32_t start,
                          int32_t stop);
void SkeletonPathToValues(const SkeletonConstant* s, const SkeletonPose* pose, const NodeValueIndices* indices,
                          const int32_t* nodeMap, ValueArray* out, int32_t start, int32_t stop);

}  // namespace kinevra
