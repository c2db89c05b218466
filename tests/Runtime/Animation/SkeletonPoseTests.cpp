/*
 * Checks the conversion of skeleton poses between parent-relative and global form, as transforms
 * and as matrices, along with copies between poses of different sizes and the exchange with value
 * arrays. The tests share a three-node chain: its local pose l is turned into g, and the way back
 * into a third pose must give l again. Functions ending in Path start at one node and climb
 * through its parents to a stop node. Poses of the rig are freed by its destructor, while anything
 * else a test creates it has to destroy itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {
using namespace kinevra;
using math::F4;

// The rotation is about y and is normalized here: qy = 0.3 gives y of about 0.287 and w of about
// 0.958. So qy is not an angle.
TransformX Make(float tx, float ty, float qy, float s) {
  TransformX x;
  x.t = F4(tx, ty, 0, 0);
  x.q = math::Normalize(F4(0, qy, 0, 1));
  x.s = F4(s, s, s, 1);
  return x;
}

// Reads twelve floats in a row from t.x, which relies on TransformX holding its three four-float
// vectors without gaps and with t first. Quaternions are compared lane by lane, so q and -q would
// count as different.
void ExpectNear(const TransformX& a, const TransformX& b) {
  const float* x = &a.t.x;
  const float* y = &b.t.x;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], 1e-5f) << "lane " << i;
}

struct Rig {
  memory::KinevraAllocator alloc;
  fixtures::BlobBuilder b;
  SkeletonConstant* s;
  SkeletonPose *l, *g, *back;
  Rig() {
    s = fixtures::WriteSkeleton(b, fixtures::ThreeNodeRig());
    l = CreateSkeletonPose(s, alloc), g = CreateSkeletonPose(s, alloc), back = CreateSkeletonPose(s, alloc);
    // The middle node has scale 2 and every node is rotated, so a wrong multiplication order or a
    // dropped parent scale changes the global result.
    l->m_X[0] = Make(1, 0, 0.3f, 1), l->m_X[1] = Make(0, 2, -0.2f, 2), l->m_X[2] = Make(1, 1, 0.5f, 1);
  }
  ~Rig() {
    for (SkeletonPose* p : {l, g, back}) DestroySkeletonPose(p, alloc);
  }
};

// An empty skeleton gives a count of 0 and a null element pointer, and destroying a null pose is
// accepted.
TEST(SkeletonPoses, CreatedPosesAreIdentityAndEmptySkeletonsHaveNoElements) {
  memory::KinevraAllocator alloc;
  fixtures::BlobBuilder b;
  SkeletonConstant* empty = fixtures::WriteSkeleton(b, fixtures::SkeletonDesc{});
  SkeletonPose* p = CreateSkeletonPose(empty, alloc);
  EXPECT_EQ(p->m_Count, 0u);
  EXPECT_TRUE(p->m_X.IsNull());
  DestroySkeletonPose(p, alloc);
  DestroySkeletonPose(nullptr, alloc);
  Rig r;
  EXPECT_EQ(r.g->m_X[2].q.w, 1.0f);
  EXPECT_EQ(r.g->m_X[2].s.y, 1.0f);
}

TEST(SkeletonPoses, GlobalAndLocalChainsRoundTrip) {
  Rig r;
  SkeletonPoseComputeGlobal(r.s, r.l, r.g);
  ExpectNear(r.g->m_X[0], r.l->m_X[0]);
  ExpectNear(r.g->m_X[2], Mul(Mul(r.l->m_X[0], r.l->m_X[1]), r.l->m_X[2]));
  // Start 2 and stop 0 convert the whole chain, the stop node included, so all three entries can
  // be compared.
  SkeletonPoseComputeLocalPath(r.s, r.g, r.back, 2, 0);
  for (int i = 0; i < 3; ++i) ExpectNear(r.back->m_X[i], r.l->m_X[i]);
  // A chain with a = b converts one node, reading its parent's global entry.
  SkeletonPose* g2 = CreateSkeletonPose(r.s, r.alloc);
  // The other entries of g2 are still identity, so node 2 can come out right only by using this
  // entry for its parent.
  g2->m_X[1] = r.g->m_X[1];
  SkeletonPoseComputeGlobalPath(r.s, r.l, g2, 2, 2);
  ExpectNear(g2->m_X[2], r.g->m_X[2]);
  EXPECT_EQ(g2->m_X[0].t.x, 0.0f);  // untouched
  SkeletonPoseComputeGlobalRotationPath(r.s, r.l, g2, 2, 0);
  EXPECT_NEAR(g2->m_X[2].q.y, r.g->m_X[2].q.y, 1e-6f);
  SkeletonPoseComputeLocalRotationPath(r.s, r.g, r.back, 2, 0);
  EXPECT_NEAR(r.back->m_X[1].q.y, r.l->m_X[1].q.y, 1e-6f);
  DestroySkeletonPose(g2, r.alloc);
}

TEST(SkeletonPoses, MatricesAndTheSingularParent) {
  Rig r;
  MatrixPose* ml = CreateMatrixPose(r.s, r.alloc);
  MatrixPose* mg = CreateMatrixPose(r.s, r.alloc);
  MatrixPose* back = CreateMatrixPose(r.s, r.alloc);
  // Global matrices are reached by two routes, through matrices all the way and through transforms
  // converted at the end, and both must agree.
  SkeletonPoseToMatrices(r.l, ml);
  MatrixPoseComputeGlobal(r.s, ml, mg);
  SkeletonPoseComputeGlobal(r.s, r.l, r.g);
  const Matrix44 expect = TransformToMatrix(r.g->m_X[2]);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mg->m_X[2].m[i], expect.m[i], 1e-5f) << i;
  MatrixPoseComputeLocalPath(r.s, mg, back, 2, 0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back->m_X[1].m[i], ml->m_X[1].m[i], 1e-5f) << i;
  // A singular parent: the local matrix is the global one less the parent's position.
  std::memset(mg->m_X[1].m, 0, sizeof(Matrix44));
  // Element 12 is the x translation. With the rest zero the parent cannot be inverted, and the
  // local x becomes the global x less 5.
  mg->m_X[1].m[12] = 5.0f;
  // Start and stop are both 2, so node 1 is read as the parent but not converted itself.
  MatrixPoseComputeLocalPath(r.s, mg, back, 2, 2);
  EXPECT_NEAR(back->m_X[2].m[12], mg->m_X[2].m[12] - 5.0f, 1e-5f);
  EXPECT_NEAR(back->m_X[2].m[0], mg->m_X[2].m[0], 1e-6f);
  for (MatrixPose* p : {ml, mg, back}) DestroyMatrixPose(p, r.alloc);
}

TEST(SkeletonPoses, CopiesStopAtTheSmallerCountAndScatterByMap) {
  Rig r;
  memory::KinevraAllocator alloc;
  fixtures::BlobBuilder b;
  SkeletonConstant* two = fixtures::WriteSkeleton(b, fixtures::SkeletonDesc{{-1, 0}, {}});
  SkeletonPose* small = CreateSkeletonPose(two, alloc);
  CopySkeletonPose(r.l, small);
  ExpectNear(small->m_X[1], r.l->m_X[1]);
  // Entry i names the destination of source node i: node 0 goes to 2 and node 1 to 0. Destination
  // node 1 is not named and must keep its value.
  const int32_t map[] = {2, 0};
  ScatterSkeletonPose(small, r.back, 2, map);
  ExpectNear(r.back->m_X[2], r.l->m_X[0]);
  ExpectNear(r.back->m_X[0], r.l->m_X[1]);
  // A node the destination lacks (-1) or one past it writes nothing, in either form.
  const TransformX kept = r.back->m_X[1];
  // 7 lies past the end of both the three-node pose and the two-node matrix pose.
  const int32_t missing[] = {-1, 7};
  ScatterSkeletonPose(small, r.back, 2, missing);
  ExpectNear(r.back->m_X[1], kept);
  MatrixPose* matrices = CreateMatrixPose(two, alloc);
  const Matrix44 before = matrices->m_X[0];
  ScatterSkeletonPoseMatrices(small, matrices, 2, missing);
  EXPECT_EQ(std::memcmp(&matrices->m_X[0], &before, sizeof before), 0);
  DestroyMatrixPose(matrices, alloc);
  DestroySkeletonPose(small, alloc);
}

// Here the stop node is left out, unlike in the conversions above, where equal start and stop
// still convert one node. The position index comes first in each triple: node 0 uses value 0, node
// 2 uses value 1, and node 1 has none.
TEST(SkeletonPoses, ValueTransfersAlongAChain) {
  Rig r;
  ValueArrayConstant* layout = CreateValueArrayConstant(kPositionType, 2, r.alloc);
  ValueArray* values = CreateValueArray(layout, r.alloc);
  values->m_PositionValues[0] = F4(7, 0, 0, 0);
  values->m_PositionValues[1] = F4(8, 0, 0, 0);
  const NodeValueIndices indices[] = {{0, -1, -1}, {-1, -1, -1}, {1, -1, -1}};
  const int32_t nodeMap[] = {0, 1, 2};
  SkeletonPose* defaults = r.l;
  // Stop node 0: nodes 2 and 1 are written, the root is not.
  ValuesToSkeletonPath(r.s, defaults, values, indices, nodeMap, r.back, 2, 0);
  EXPECT_EQ(r.back->m_X[2].t.x, 8.0f);
  ExpectNear(r.back->m_X[1], r.l->m_X[1]);  // no index: the whole default
  EXPECT_EQ(r.back->m_X[0].t.x, 0.0f);
  // Start = stop transfers nothing; an unrelated stop runs to the root.
  ValuesToSkeletonPath(r.s, defaults, values, indices, nodeMap, r.back, 1, 1);
  // Node 7 is not on the chain, so the walk ends after the root, which now receives the 7 of value
  // 0.
  ValuesToSkeletonPath(r.s, defaults, values, indices, nodeMap, r.back, 2, 7);
  EXPECT_EQ(r.back->m_X[0].t.x, 7.0f);
  r.back->m_X[2].t.x = 11.0f;
  // Stop -1 also runs through the root. Node 2 writes its 11 into value 1, node 1 has no index and
  // writes nothing, and the root puts back the 7 it was given.
  SkeletonPathToValues(r.s, r.back, indices, nodeMap, values, 2, -1);
  EXPECT_EQ(values->m_PositionValues[1].x, 11.0f);
  EXPECT_EQ(values->m_PositionValues[0].x, 7.0f);
  DestroyValueArray(values, r.alloc);
  DestroyValueArrayConstant(layout, r.alloc);
}
}  // namespace
