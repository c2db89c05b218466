// Colliders: box geometry from size and scale, the filter words of their shapes, enabling and
// triggers, mesh colliders and the collision data taken from meshes.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using namespace physx;

using ColliderTest = PhysicsTest;

// A half extent is the absolute value of size times world scale, halved: size 4 at scale 0.5 gives
// 1, and size 6 at scale 2 gives 6.
TEST_F(ColliderTest, BoxHalfExtentsFollowSizeAndWorldScale) {
  struct Case {
    Vector3f size, scale, half;
  };
  // The second row has a zero size, which must come out as a tiny positive half extent instead of
  // 0. The third negates the sizes of the first and expects the same positive result.
  const Case cases[] = {
      {Vector3f(2, 4, 6), Vector3f(1, 0.5f, 2), Vector3f(1, 1, 6)},
      {Vector3f(0, 1, 1), Vector3f(1, 1, 1), Vector3f(1.1920929e-7f, 0.5f, 0.5f)},
      {Vector3f(-2, -4, -6), Vector3f(1, 0.5f, 2), Vector3f(1, 1, 6)},
  };
  for (const Case& c : cases) {
    BoxCollider* box = Box("B", Vector3f(0, 0, 0));
    // The scale goes in before the size, so the geometry read below has to combine the two,
    // whichever setter ran last.
    box->GetTransform()->SetLocalScale(c.scale);
    box->SetSize(c.size);
    PxBoxGeometry geometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, c.half.x);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, c.half.y);
    EXPECT_FLOAT_EQ(geometry.halfExtents.z, c.half.z);
    DestroyObjectChecked(box->GetGameObjectPtr(), false);
  }
}

// The old layout is imitated from a current box: its bytes stay as written, while the type tree
// that describes them is altered to claim version 1 and the old field name. The stored (2, 4, 6)
// is then read as extents and loads as size (4, 8, 12).
TEST_F(ColliderTest, AVersionOneBoxLoadsItsExtentsAsSize) {
  BoxCollider* box = Box("B", Vector3f(0, 0, 0), Vector3f(2, 4, 6));
  std::vector<uint8_t> bytes = WriteFields(*box, kTransferSkipHierarchy);
  TypeTree tree = TransferTest::BuildTree(*box, kTransferSkipHierarchy);
  tree.NodeAt(tree.Root()).m_Version = 1;
  tree.SetName(tree.Root().FindPath("m_Size"), "m_Extents");
  // The copy starts with a different size, so the expected value can come only from the read.
  BoxCollider* copy = Box("C", Vector3f(0, 0, 0));
  TransferTest::SafeRead(*copy, tree, bytes, kTransferSkipHierarchy);
  EXPECT_EQ(copy->GetSize(), Vector3f(4, 8, 12)) << "stored extents are doubled";
}

// A box size or centre that is not finite, stored or set, is refused: the field keeps its value and
// the shape its geometry.
TEST_F(ColliderTest, NonFiniteBoxSizesAndCentresAreRefusedStoredOrSet) {
  // The six numbers differ from one another, so a marker value picks out one stored float when it
  // is searched for in the bytes. Repeating a number here would make that search ambiguous.
  const Vector3f size(2.25f, 4.5f, 6.75f), centre(0.25f, 0.375f, 0.625f);
  // Both kinds are needed: NaN fails every ordered comparison, while infinity passes one such as v
  // > 0, so a check that stops one may let the other through.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    BoxCollider* box = Box("B", Vector3f(0, 0, 0), size);
    box->SetCenter(centre);
    for (const float marker : {size.y, centre.y}) {
      // The bytes are written anew for each marker, so the bad value put in for the size is gone
      // when the centre's turn comes.
      std::vector<uint8_t> bytes = WriteFields(*box, kTransferSkipHierarchy);
      ASSERT_TRUE(ReplaceStoredFloat(bytes, marker, bad));
      // The damaged bytes are read back into the same box, so a refused field shows as the value
      // it had before the read.
      TransferTest::SafeRead(*box, TransferTest::BuildTree(*box, kTransferSkipHierarchy), bytes,
                             kTransferSkipHierarchy);
      EXPECT_EQ(box->GetSize(), size) << "stored " << marker;
      EXPECT_EQ(box->GetCenter(), centre) << "stored " << marker;
    }
    // One bad component refuses the whole vector: the valid x and z of 1 must not be taken over
    // either.
    box->SetSize(Vector3f(1, bad, 1));
    box->SetCenter(Vector3f(bad, 0, 0));
    EXPECT_EQ(box->GetSize(), size);
    EXPECT_EQ(box->GetCenter(), centre);
    PxBoxGeometry geometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, size.y / 2);
    DestroyObjectChecked(box->GetGameObjectPtr(), false);
  }
}

// A mesh whose bounds have centre (0, 1, 0) and extents (0.5, 1, 0.5).
const std::vector<Vector3f> kTall = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 2, 0.5f}};

// The fit happens when the component is added, so the mesh and the position are set first. The
// last row has a mesh in its filter but no renderer, and expects the unit box: the filter alone
// does not count.
TEST_F(ColliderTest, AnAddedBoxFitsTheRendererBounds) {
  struct Case {
    const char* what;
    bool renderer, mesh;
    Vector3f center, size;
  };
  const Case cases[] = {
      {"renderer with a mesh", true, true, Vector3f(0, 1, 0), Vector3f(1, 2, 1)},
      {"renderer without a mesh (empty bounds)", true, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
      {"no renderer", false, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
  };
  Mesh* mesh = MakeMesh(kTall, {0, 1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* go = c.renderer ? MakeGameObjectWithComponents("G", "Transform", "MeshFilter", "MeshRenderer", nullptr)
                                : MakeGameObjectWithComponents("G", "Transform", "MeshFilter", nullptr);
    if (c.mesh) static_cast<MeshFilter*>(go->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(mesh);
    // The object stands at x = 3 while the expected centre keeps x = 0, which shows that the box
    // is fitted to local bounds, not world bounds.
    go->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    auto* box = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCenter(), c.center);
    EXPECT_EQ(box->GetSize(), c.size);
    // The shape follows: its half extents and its frame at the centre's world position.
    PxBoxGeometry geometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, c.size.y * 0.5f);
    // The object itself is at height 0 and unscaled, so the actor's y equals the centre's y: 1 for
    // the renderer with a mesh, otherwise 0.
    EXPECT_FLOAT_EQ(box->GetShape()->getActor()->getGlobalPose().p.y, c.center.y);
    // Resetting again fits again, whatever was set meanwhile.
    box->SetSize(Vector3f(7, 7, 7));
    box->SetCenter(Vector3f(5, 5, 5));
    box->OnReset();
    EXPECT_EQ(box->GetCenter(), c.center);
    EXPECT_EQ(box->GetSize(), c.size);
    DestroyObjectChecked(go, false);
  }
}

// In word0 the layer sits in the low bits with the report bits above it; word1 and word3 carry the
// collider's address, and word2 the body bits.
TEST_F(ColliderTest, StaticShapesCarryLayerReportBitsAndBodyBits) {
  BoxCollider* box = Box("B", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 9);
  ASSERT_NE(box->GetShape(), nullptr);
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0, 9u) << "no script wants collisions";
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2, 1u) << "a static actor";
  EXPECT_EQ(box->GetShape()->getQueryFilterData().word2, 0u);
  // The address is widened to 64 bits before it is split, because shifting a 32-bit value by 32
  // would be undefined. The low half goes to word1 and the high half to word3.
  const uint64_t address = reinterpret_cast<uintptr_t>(box);
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word1, uint32_t(address));
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word3, uint32_t(address >> 32));
  struct Case {
    uint32_t interest, word0;
  };
  // Interest 1 sets 0x21C00 above layer 9, and interest 2 sets 0x21400, which lacks 0x800.
  // Interest 3 gives the same word as 1. The 0 comes last to show that bits set earlier are
  // cleared again.
  for (const Case& c : {Case{1, 0x21C09}, Case{2, 0x21409}, Case{3, 0x21C09}, Case{0, 9}}) {
    box->OnMessageInterestChanged(c.interest);
    EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0, c.word0) << c.interest;
  }
  // The loop ended with no interest, so the report bits are set again; without them the layer
  // change below could not show that they survive.
  box->OnMessageInterestChanged(1);
  box->GetGameObjectPtr()->SetLayer(4);
  box->OnLayersChanged();
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0, 0x21C04u) << "the layer changes, the bits stay";
  EXPECT_EQ(box->GetShape()->getQueryFilterData().word0, 0x21C04u);
  box->SetCollisionsDisabled(true);
  // Disabling collisions adds 16 to the static actor's 1, so the earlier bit must be kept and not
  // overwritten.
  EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2, 17u);
}

TEST_F(ColliderTest, EnablingRecreatesTheShapeAndTriggersAreQueryOnly) {
  BoxCollider* box = Box("B", Vector3f(0, 0, 0));
  PxShape* first = box->GetShape();
  box->SetEnabled(true);
  EXPECT_EQ(box->GetShape(), first) << "enabling an enabled collider does nothing";
  box->SetEnabled(false);
  EXPECT_EQ(box->GetShape(), nullptr);
  // A disabled collider has no shape to measure, yet its bounds can still be asked for and have
  // zero extent.
  EXPECT_EQ(box->GetBounds().GetExtent(), Vector3f(0, 0, 0));
  box->SetEnabled(true);
  ASSERT_NE(box->GetShape(), nullptr);
  box->SetIsTrigger(true);
  // The mask 7 keeps PhysX's simulation (1), scene query (2) and trigger (4) flags and ignores the
  // rest. A trigger gives 2 + 4 = 6 and a solid collider 1 + 2 = 3; PhysX does not allow a shape
  // to be both simulation and trigger.
  EXPECT_EQ(box->GetShape()->getFlags() & 7, PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
  box->SetIsTrigger(false);
  EXPECT_EQ(box->GetShape()->getFlags() & 7, PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
  box->GetGameObjectPtr()->SetActive(false);
  EXPECT_EQ(box->GetShape(), nullptr) << "deactivation takes the shape";
}

// The actor's pose is the object's position plus the box centre: (1, 0, 0) and (0, 2, 0) put it at
// (1, 2, 0).
TEST_F(ColliderTest, CentreAndPositionMoveTheStaticActor) {
  BoxCollider* box = Box("B", Vector3f(1, 0, 0));
  box->SetCenter(Vector3f(0, 2, 0));
  const PxTransform pose = box->GetShape()->getActor()->getGlobalPose();
  EXPECT_FLOAT_EQ(pose.p.x, 1);
  EXPECT_FLOAT_EQ(pose.p.y, 2);
  box->GetTransform()->SetLocalPosition(Vector3f(5, 0, 0));
  EXPECT_FLOAT_EQ(box->GetShape()->getActor()->getGlobalPose().p.x, 5) << "the transform change reaches the actor";
  const AABB bounds = box->GetBounds();
  EXPECT_NEAR(bounds.GetCenter().x, 5, 1e-5f);
  EXPECT_NEAR(bounds.GetExtent().x, 0.5f, 1e-5f);
}

// --- collision meshes ----------------------------------------------------------------------------

const std::vector<Vector3f> kFive = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}};

// The strip's windows are (0, 1, 2), (1, 2, 2), (2, 2, 3) and (2, 3, 4). The middle two repeat an
// index and are dropped. The last has an odd position in the strip, so its first two indices are
// swapped to keep the winding, giving (3, 2, 4); dropped windows still count for that parity.
TEST_F(ColliderTest, StripsBecomeTrianglesWithoutDegenerates) {
  Mesh* mesh = MakeMesh(kFive, {0, 1, 2, 2, 3, 4}, kMeshTriangleStrip);
  dynamic_array<Vector3f> vertices;
  dynamic_array<uint16_t> indices, remap;
  ASSERT_TRUE(ExtractCollisionMeshData(*mesh, vertices, indices, remap));
  EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
}

TEST_F(ColliderTest, ADuplicatedCubeWeldsToEightVertices) {
  std::vector<Vector3f> vertices;
  std::vector<int32_t> indices;
  for (int face = 0; face < 6; ++face)
    for (int corner = 0; corner < 4; ++corner) {
      // The number runs through 0 to 7 three times over the 24 vertices, and its bits are the
      // corner's x, y and z: 5 gives (1, 0, 1). Each corner therefore occurs three times.
      const int bits = (face * 4 + corner) % 8;
      vertices.push_back(Vector3f(float(bits & 1), float((bits >> 1) & 1), float((bits >> 2) & 1)));
    }
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  mesh->SetVertices(vertices.data(), 24);
  // A window of three slides over the 24 vertices, the last being (21, 22, 23). Three consecutive
  // vertices are different corners, so welding leaves no triangle with a repeated index.
  for (int i = 0; i < 22; ++i) indices.insert(indices.end(), {i, i + 1, i + 2});
  mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0);
  dynamic_array<Vector3f> welded;
  dynamic_array<uint16_t> list, remap;
  ASSERT_TRUE(ExtractCollisionMeshData(*mesh, welded, list, remap));
  EXPECT_EQ(welded.size(), 8u);
  // The indices must point into the welded vertices; one left from the original 24 could be 8 or
  // more.
  for (uint16_t index : list) EXPECT_LT(index, 8u);
}

TEST_F(ColliderTest, UnsupportedTopologiesAndUnreadableMeshesFailWithTheirMessage) {
  Mesh* quads = MakeMesh(kFive, {0, 1, 3, 2}, kMeshQuads);
  Mesh* unreadable = MakeMesh(kFive, {0, 1, 2});
  unreadable->SetIsReadable(false);
  dynamic_array<Vector3f> vertices;
  dynamic_array<uint16_t> indices, remap;
  // The capture starts after the meshes are made, so the messages checked below come from the
  // extraction calls.
  LogCapture log;
  EXPECT_FALSE(ExtractCollisionMeshData(*quads, vertices, indices, remap));
  EXPECT_TRUE(
      log.Contains("uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or \"Triangles\"."));
  EXPECT_TRUE(log.Contains("Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."));
  EXPECT_FALSE(ExtractCollisionMeshData(*unreadable, vertices, indices, remap));
  EXPECT_TRUE(
      log.Contains("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible."));
}

// A scale along the object's own axes can be applied by the geometry, so the collider keeps using
// the mesh's cooked data and does not need a copy of its own.
TEST_F(ColliderTest, MeshCollidersShareTheMeshesCookedMeshUnderPlainScale) {
  Mesh* mesh = MakeMesh(kFive, {0, 1, 2, 1, 3, 2});
  MeshCollider* collider = MeshOn("M", mesh, Vector3f(0, 0, 0));
  ASSERT_NE(collider->GetShape(), nullptr);
  EXPECT_TRUE(collider->GetSharedKitMesh());
  EXPECT_EQ(collider->GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
  collider->GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
  PxTriangleMeshGeometry geometry;
  ASSERT_TRUE(collider->GetShape()->getTriangleMeshGeometry(geometry));
  EXPECT_FLOAT_EQ(geometry.scale.scale.y, 3) << "an unsheared scale scales the shared mesh";
  LogCapture log;
  // The request is refused with a message and the flag stays false, because the collider is still
  // concave here; the switch to convex comes afterwards.
  collider->SetIsTrigger(true);
  EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
  EXPECT_FALSE(collider->GetIsTrigger());
  // The points all lie in the plane z = 0, and a convex shape is still expected from this flat
  // mesh.
  collider->SetConvex(true);
  ASSERT_NE(collider->GetShape(), nullptr);
  EXPECT_EQ(collider->GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);
}

// A rotation below an uneven scale shears. Turned by 45 degrees and stretched by 3 in y, the
// child's x and y axes become about (0.71, 2.12) and (-0.71, 2.12), no longer at right angles. No
// scale per axis can express that, so the shared cooked mesh cannot be used.
TEST_F(ColliderTest, ARotatedChildOfAStretchedParentCooksItsOwnMesh) {
  Mesh* mesh = MakeMesh(kFive, {0, 1, 2, 1, 3, 2});
  GameObject* parent = MakeGameObjectWithComponents("P", "Transform", nullptr);
  parent->GetTransform()->SetLocalScale(Vector3f(1, 3, 1));
  MeshCollider* collider = MeshOn("M", mesh, Vector3f(0, 0, 0));
  collider->GetTransform()->SetParent(parent->GetTransform());
  collider->GetTransform()->SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
  collider->SetSharedMesh(mesh->GetInstanceID());  // same mesh: nothing to do
  // Switching the object off and on rebuilds the shape, now with the parent's scale and the
  // child's rotation both in place.
  collider->GetGameObjectPtr()->SetActive(false);
  collider->GetGameObjectPtr()->SetActive(true);
  ASSERT_NE(collider->GetShape(), nullptr);
  EXPECT_FALSE(collider->GetSharedKitMesh());
}

TEST_F(ColliderTest, AMeshColliderTakesItsMeshFiltersMesh) {
  Mesh* mesh = MakeMesh(kFive, {0, 1, 2, 1, 3, 2});
  // The filter gets its mesh and the object its active state before the collider is added, because
  // the collider looks at both at that moment.
  const auto objectWithFilter = [&](Mesh* filterMesh, bool active) {
    GameObject* go = MakeGameObjectWithComponents("G", "Transform", "MeshFilter", nullptr);
    static_cast<MeshFilter*>(go->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(filterMesh);
    go->SetActive(active);
    return static_cast<MeshCollider*>(AddComponentByClass(*go, kMeshColliderClassID, nullptr, nullptr));
  };
  LogCapture log;
  MeshCollider* added = objectWithFilter(mesh, true);
  EXPECT_EQ(added->GetSharedMesh(), mesh->GetInstanceID());
  ASSERT_NE(added->GetShape(), nullptr) << "an active object gets the shape at once";
  EXPECT_EQ(added->GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);

  // An inactive object still takes over the mesh id; just the shape is held back.
  MeshCollider* inactive = objectWithFilter(mesh, false);
  EXPECT_EQ(inactive->GetSharedMesh(), mesh->GetInstanceID());
  EXPECT_EQ(inactive->GetShape(), nullptr);

  MeshCollider* empty = objectWithFilter(nullptr, true);
  EXPECT_EQ(empty->GetSharedMesh(), 0);
  EXPECT_EQ(empty->GetShape(), nullptr);
  EXPECT_TRUE(log.Lines().empty()) << "a collider without a mesh has no shape, without message";

  // A mesh already set stays; an unset one is taken again by a reset, which also clears convex.
  Mesh* other = MakeMesh(kFive, {0, 1, 2});
  added->SetSharedMesh(other->GetInstanceID());
  added->ResetToDefaults();
  EXPECT_EQ(added->GetSharedMesh(), other->GetInstanceID());
  added->SetConvex(true);
  // Id 0 unsets the mesh, which drops the shape and lets the next reset take the filter's mesh,
  // still the first one.
  added->SetSharedMesh(0);
  EXPECT_EQ(added->GetShape(), nullptr);
  added->ResetToDefaults();
  EXPECT_EQ(added->GetSharedMesh(), mesh->GetInstanceID());
  EXPECT_FALSE(added->GetConvex());
  // The reset alone brings the shape back; no separate enabling or loading call is needed.
  ASSERT_NE(added->GetShape(), nullptr);
}

}  // namespace
