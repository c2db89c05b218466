// Sprites' 3D colliders kept in step with their entries: boxes sized from the entry's collider
// data and the sprite's scale (parked for entries without a box, untouched for entries without
// collider data), mesh colliders from the entry's collision geometry (the back triangles under
// a mirrored scale), the shaped sprites' automatic boxes and the batcher's collision mesh given
// to a mesh collider, each checked through the physics world's ray casts too; and their 2D
// colliders: a 2D box, one polygon or edge collider per outline (reused, the spare ones
// disabled), and the batcher's 2D edge colliders.
#include "Game/Toolkits/Sprites/PlivSlicedSprite.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {
using Pliv::At;
using Pliv::Len;

// The tests write collider data into in-memory collections, attach sprites or batchers to them,
// and read the resulting colliders back through managed wrappers, native objects and world
// queries. Give fills an entry with 3D data; the 2D fixture derived from this one calls it first,
// then switches the same entry to 2D physics and adds outlines. Entries are filled before the
// sprite or batcher is built, and SetScale, SetSpriteIndex, SetOption or Rebuild then brings the
// colliders up to date. Component removals by the batcher are checked after RunEndOfFrame has run
// the delayed calls.
class SpriteColliders : public SpriteToolkitTest {
 protected:
  /// Gives entry `index` of the collection 3D collider data of `kind` with `points`.
  static Pliv::PlivSpriteEntry* Give(Pliv::PlivSpriteCollectionData* data, int32_t index, Pliv::PlivCollider kind,
                                     std::initializer_list<VE::Vector3> points) {
    // The entry is changed in place, so a sprite built from the collection afterwards sees the new
    // data. The index must lie within the count given to NewCollection.
    Pliv::PlivSpriteEntry* entry = (*data->entries)[size_t(index)];
    entry->physicsKind = Pliv::PlivPhysics::Physics3D;
    entry->colliderKind = kind;
    // The meaning of the points depends on the kind: a box entry holds its centre and then its
    // half size, a mesh entry holds its vertices. An empty list gives an array of length zero, not
    // null.
    entry->colliderPoints = ManagedArrayOf<VE::Vector3>::New(int32_t(points.size()));
    int32_t i = 0;
    for (const VE::Vector3& p : points) (*entry->colliderPoints)[size_t(i++)] = p;
    return entry;
  }
  static ManagedArrayOf<int32_t>* Ints(std::initializer_list<int32_t> values) {
    auto* array = ManagedArrayOf<int32_t>::New(int32_t(values.size()));
    int32_t i = 0;
    for (int32_t v : values) (*array)[size_t(i++)] = v;
    return array;
  }
  // The tolerance is absolute and applies to each component. At the parked depth of -100000
  // neighbouring floats lie about 0.008 apart, so there the check amounts to exact equality.
  static void ExpectVector(VE::Vector3 v, VE::Vector3 expected, const char* what) {
    EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
  }
  /// Whether a ray from (x, y, -10) straight along +z hits anything.
  static bool RayHits(float x, float y) {
    VE::RaycastHit hit{};
    // The ray covers z from -10 to 90, so a box parked at z -100000 lies behind its start and
    // cannot be hit. The mask -1 has every layer bit set.
    return VE::Physics::RaycastHitFull(VE::Vector3{x, y, -10}, VE::Vector3{0, 0, 1}, hit, 100.0f, -1,
                                       VE::QueryTriggerInteraction::UseGlobal);
  }
  // Stands in for the end of a frame: the batcher's collider removals are deferred, so a test has
  // to run these calls before it looks for the component to be gone.
  static void RunEndOfFrame() { GetDelayedCallManager().Update(kDelayedCallFrame | kDelayedCallEndOfFrame); }
};

TEST_F(SpriteColliders, BoxesFollowTheEntryAndTheScale) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  // Centre, then half size: (1, 2, 0.25) becomes a box of size (2, 4, 0.5) at scale 1.
  Give(data, 0, Pliv::PlivCollider::Box, {{0.5f, 0, 0}, {1, 2, 0.25f}});
  Give(data, 1, Pliv::PlivCollider::NoCollider, {});
  Give(data, 2, Pliv::PlivCollider::Unset, {});
  Pliv::PlivSprite* sprite = NewSprite(data);
  sprite->Rebuild();
  VE::BoxCollider* box = sprite->GetComponentGeneric<VE::BoxCollider>();
  ASSERT_TRUE(Present(box)) << "a box entry adds the box collider";
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->attachedBox, box));
  ExpectVector(box->get_center(), {0.5f, 0, 0}, "centre");
  ExpectVector(box->get_size(), {2, 4, 0.5f}, "size");
  // The box spans x from -0.5 to 1.5 and y from -2 to 2, so (1.2, 1.5) falls inside it and x = 2
  // falls past its right side.
  EXPECT_TRUE(RayHits(1.2f, 1.5f));
  EXPECT_FALSE(RayHits(2, 0));

  // The scale moves and sizes the box, signs kept.
  sprite->SetScale(VE::Vector3{-2, 1, 1});
  // No Rebuild comes between: SetScale itself updates the box. The centre's x is 0.5 * -2 = -1 and
  // the size's x is 2 * -2 = -4, unlike the 2D box, whose size stays positive.
  ExpectVector(box->get_center(), {-1, 0, 0}, "mirrored centre");
  ExpectVector(box->get_size(), {-4, 4, 0.5f}, "mirrored size");

  // An entry without a box parks it far behind; one without collider data leaves it alone.
  sprite->SetSpriteIndex(1);
  ExpectVector(box->get_center(), {0, 0, -100000}, "parked centre");
  ExpectVector(box->get_size(), {0, 0, 0}, "parked size");
  EXPECT_FALSE(RayHits(0, 0));
  // A centre that no entry here would produce, so a write to the box during the switch to entry 2
  // would show.
  box->set_center(VE::Vector3{3, 3, 3});
  sprite->SetSpriteIndex(2);
  ExpectVector(box->get_center(), {3, 3, 3}, "untouched");
  // Counting by the base type VE::Collider covers the other 3D kinds too, not just boxes.
  ASSERT_EQ(Len(sprite->GetComponentsGeneric<VE::Collider>()), 1) << "the box is reused, never added twice";
  // With the remembered reference cleared, the aid has to find the box through the object's
  // components.
  sprite->attachedBox = nullptr;
  sprite->AddEditorBoxCollider();
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->attachedBox, box)) << "the editor aid takes the box there is";

  // The editor aid adds a box to an object without one.
  Pliv::PlivSprite* bare = NewSprite(NewCollection(1));
  // This entry was given no collider data, so the box comes from the aid itself and not from a
  // build.
  bare->AddEditorBoxCollider();
  EXPECT_TRUE(Present(bare->GetComponentGeneric<VE::BoxCollider>()));
}

TEST_F(SpriteColliders, MeshEntriesGiveTheirGeometryToAMeshCollider) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  Pliv::PlivSpriteEntry* entry =
      Give(data, 0, Pliv::PlivCollider::MeshOrOutlines, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
  // The two lists describe the same square with opposite winding. They differ at position 1, which
  // holds 2 in the front list and 1 in the back list, so reading that single index later tells
  // which list was used.
  entry->colliderTrianglesFront = Ints({0, 2, 1, 0, 3, 2});
  entry->colliderTrianglesBack = Ints({0, 1, 2, 0, 2, 3});
  entry->meshColliderConvex = true;
  Pliv::PlivSprite* sprite = NewSprite(data);
  sprite->SetScale(VE::Vector3{2, 1, 1});
  sprite->Rebuild();
  VE::MeshCollider* collider = sprite->GetComponentGeneric<VE::MeshCollider>();
  ASSERT_TRUE(Present(collider));
  EXPECT_FALSE(Present(sprite->GetComponentGeneric<VE::BoxCollider>())) << "no box beside the mesh";
  // The shared mesh and the convex flag are read from the native collider, which shows that the
  // values reached the physics side. The native side names its mesh by instance id, hence the
  // comparison with InstanceId().
  auto* native = static_cast<::MeshCollider*>(NativeObjectFromScripting(collider));
  ASSERT_TRUE(Present(sprite->colliderMesh));
  EXPECT_EQ(native->GetSharedMesh(), sprite->colliderMesh->InstanceId());
  EXPECT_TRUE(native->GetConvex());
  // The scale is baked into the vertices: (1, 1, 0) times (2, 1, 1) gives (2, 1, 0).
  ExpectVector((*sprite->colliderMeshVertices)[2], {2, 1, 0}, "scaled vertex");
  EXPECT_EQ((*sprite->colliderMesh->GetIndices(0))[1], 2) << "front triangles";
  // x = 1.5 lies outside the unscaled square, which ends at 1, but inside the scaled one, which
  // ends at 2. The hit therefore depends on the scale having been applied.
  EXPECT_TRUE(RayHits(1.5f, 0.5f));
  EXPECT_FALSE(RayHits(2.5f, 0));

  // A mirrored scale takes the back list; the mesh is reused.
  VE::Mesh* mesh = sprite->colliderMesh;
  // A negative x scale mirrors the vertices and so reverses the winding of each triangle; the list
  // wound the other way makes up for that.
  sprite->SetScale(VE::Vector3{-2, 1, 1});
  sprite->Rebuild();
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->colliderMesh, mesh));
  EXPECT_EQ((*sprite->colliderMesh->GetIndices(0))[1], 1) << "back triangles";
  ExpectVector((*sprite->colliderMeshVertices)[2], {-2, 1, 0}, "mirrored vertex");
}

TEST_F(SpriteColliders, AMeshColliderKeepsItsBodysCentreOfMassAtTheOrigin) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  // A convex square away from the origin: its own centre of mass would be (2, 2, 0).
  Pliv::PlivSpriteEntry* entry = Give(data, 0, Pliv::PlivCollider::MeshOrOutlines,
                                      {{1, 1, -0.5f},
                                       {3, 1, -0.5f},
                                       {3, 3, -0.5f},
                                       {1, 3, -0.5f},
                                       {1, 1, 0.5f},
                                       {3, 1, 0.5f},
                                       {3, 3, 0.5f},
                                       {1, 3, 0.5f}});
  // The triangles name only the first four points, the face at z = -0.5; the other four give the
  // shape its depth.
  entry->colliderTrianglesFront = Ints({0, 2, 1, 0, 3, 2});
  entry->colliderTrianglesBack = Ints({0, 1, 2, 0, 2, 3});
  entry->meshColliderConvex = true;
  Pliv::PlivSprite* sprite = NewSprite(data);
  // The body is added before Rebuild, so that the build finds it on the object when it sets up the
  // mesh collider.
  VE::Rigidbody* body = sprite->get_gameObject()->AddComponentGeneric<VE::Rigidbody>();
  ASSERT_TRUE(Present(body));
  sprite->Rebuild();
  auto* native = static_cast<::Rigidbody*>(NativeObjectFromScripting(body));
  // With automatic calculation on, physics would derive the centre from the collider's shape. It
  // has to be off for the assigned origin to stay, and since that value is set and not calculated,
  // the next check can be exact.
  EXPECT_FALSE(native->GetAutomaticCenterOfMass());
  EXPECT_EQ(native->GetCenterOfMass(), Vector3f(0, 0, 0));
}

TEST_F(SpriteColliders, AColliderOfTheOtherKindIsKeptAndReported) {
  // A box collider already on the object stands in the way of a mesh entry: no mesh collider is
  // added, the set-up is reported and the box is parked.
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  Pliv::PlivSpriteEntry* entry =
      Give(data, 0, Pliv::PlivCollider::MeshOrOutlines, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}});
  // Both lists share one array, as the winding plays no part in this test.
  entry->colliderTrianglesFront = entry->colliderTrianglesBack = Ints({0, 2, 1});
  auto* object = RuntimeApi::New<VE::GameObject>(S("Blocked"));
  VE::BoxCollider* box = object->AddComponentGeneric<VE::BoxCollider>();
  // Capturing starts before the sprite is added, so that a report made while adding it is caught
  // as well as one made by Rebuild. The message quotes the object's name, here 'Blocked'.
  LogCapture log;
  Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, data, 0);
  sprite->Rebuild();
  EXPECT_NE(log.Text().find("cannot set up the collider of 'Blocked'"), std::string::npos);
  EXPECT_EQ(Len(object->GetComponentsGeneric<VE::Collider>()), 1);
  // The set-up stops before a collision mesh is made, so the sprite holds none.
  EXPECT_FALSE(Present(sprite->colliderMesh));
  ExpectVector(box->get_center(), {0, 0, -100000}, "parked");
}

TEST_F(SpriteColliders, ShapedSpritesSizeTheBoxTheyHold) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  // The sliced sprite takes up the object's box before its first build, its depth included.
  auto* object = RuntimeApi::New<VE::GameObject>(S("Sliced"));
  VE::BoxCollider* box = object->AddComponentGeneric<VE::BoxCollider>();
  // Only the depth differs from a plain unit box: centre z 1 and size z 4 must come back as
  // boxCentre.z 1 and boxHalfSize.z 2. The sprite's own quad has no depth to supply these.
  box->set_center(VE::Vector3{0, 0, 1});
  box->set_size(VE::Vector3{1, 1, 4});
  auto* sliced = object->AddComponentGeneric<Pliv::PlivSlicedSprite>();
  EXPECT_TRUE(VE::Object::OperatorEqual(sliced->attachedBox, box));
  sliced->SetSpriteFromCollection(data, 0);
  EXPECT_NEAR(sliced->boxCentre.z, 1, 1e-5f);
  EXPECT_NEAR(sliced->boxHalfSize.z, 2, 1e-5f);
  ExpectVector(box->get_center(), {0, 0, 1}, "not sized while automatic sizing is off");
  sliced->SetAutoBoxCollider(true);
  // Copies taken before the resize, so that h still holds the old half size when the new width is
  // compared with it.
  const VE::Vector3 c = sliced->boxCentre, h = sliced->boxHalfSize;
  ExpectVector(box->get_center(), c, "centre");
  ExpectVector(box->get_size(), {2 * h.x, 2 * h.y, 2 * h.z}, "size");
  // No Rebuild follows: with automatic sizing on, the size change itself reaches the box.
  sliced->SetPixelSize(VE::Vector2{200, 100});
  EXPECT_NEAR(box->get_size().x, 2 * sliced->boxHalfSize.x, 1e-5f) << "a new size resizes the box";
  EXPECT_GT(sliced->boxHalfSize.x, h.x);
  EXPECT_TRUE(RayHits(sliced->boxCentre.x, sliced->boxCentre.y));

  // The tiled sprite takes the box up after its first build; the clipped sprite never does.
  auto* tiledObject = RuntimeApi::New<VE::GameObject>(S("Tiled"));
  VE::BoxCollider* tiledBox = tiledObject->AddComponentGeneric<VE::BoxCollider>();
  auto* tiled = tiledObject->AddComponentGeneric<Pliv::PlivTiledSprite>();
  EXPECT_TRUE(VE::Object::OperatorEqual(tiled->attachedBox, tiledBox));
  auto* clippedObject = RuntimeApi::New<VE::GameObject>(S("Clipped"));
  clippedObject->AddComponentGeneric<VE::BoxCollider>();
  auto* clipped = clippedObject->AddComponentGeneric<Pliv::PlivClippedSprite>();
  clipped->SetSpriteFromCollection(data, 0);
  // Turning automatic sizing on neither attaches the box already there nor adds another.
  clipped->SetAutoBoxCollider(true);
  EXPECT_FALSE(Present(clipped->attachedBox));
  EXPECT_EQ(Len(clippedObject->GetComponentsGeneric<VE::BoxCollider>()), 1) << "no box added";
}

TEST_F(SpriteColliders, TheBatchersCollisionMeshGoesToAMeshCollider) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  // A half size of 0.5 around an item at x = 3 covers x from 2.5 to 3.5 in the batch. The ray at
  // 3.25 hits and the one at the origin misses, so the item's position must have gone into the
  // collision mesh.
  Give(data, 0, Pliv::PlivCollider::Box, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
  auto* item = RuntimeApi::New<Pliv::PlivBatchedSprite>();
  item->collection = data;
  item->spriteIndex = 0;
  item->position = VE::Vector3{3, 0, 0};
  auto* object = RuntimeApi::New<VE::GameObject>(S("Batch"));
  Pliv::PlivStaticSpriteBatcher* batcher = AddBatcher(object, {item});
  batcher->Rebuild();
  VE::MeshCollider* collider = batcher->GetComponentGeneric<VE::MeshCollider>();
  ASSERT_TRUE(Present(collider));
  ASSERT_TRUE(Present(batcher->collisionMesh));
  EXPECT_EQ(static_cast<::MeshCollider*>(NativeObjectFromScripting(collider))->GetSharedMesh(),
            batcher->collisionMesh->InstanceId());
  EXPECT_TRUE(RayHits(3.25f, 0.25f));
  EXPECT_FALSE(RayHits(0, 0));

  // A rebuild keeps the one mesh collider; turning the colliders off removes it at frame end.
  batcher->Rebuild();
  EXPECT_EQ(Len(batcher->GetComponentsGeneric<VE::Collider>()), 1);
  // Option 1 switches the batcher's colliders. The component is still awaiting its deferred
  // removal until the end of frame runs.
  batcher->SetOption(1, false);
  RunEndOfFrame();
  EXPECT_FALSE(Present(batcher->GetComponentGeneric<VE::MeshCollider>()));

  // A mesh collider behind a box of the object's own is not the batcher's: it is left alone.
  auto* other = RuntimeApi::New<VE::GameObject>(S("Owned"));
  other->AddComponentGeneric<VE::BoxCollider>();
  other->AddComponentGeneric<VE::MeshCollider>();
  Pliv::PlivStaticSpriteBatcher* owned = AddBatcher(other, {item});
  owned->SetOption(1, false);
  RunEndOfFrame();
  // Both of the object's own colliders survive, which also shows that the batcher added none of
  // its own.
  EXPECT_EQ(Len(other->GetComponentsGeneric<VE::Collider>()), 2);
  EXPECT_FALSE(Present(owned->collisionMesh));
}

// Adds outline data and 2D queries to the 3D helpers. Hits2D takes the place of RayHits here,
// because the 2D colliders are queried through their own physics world.
class Sprite2DColliders : public SpriteColliders {
 protected:
  /// `count` outlines, the k-th a square of side k + 1 at the origin's corner.
  static ManagedArrayOf<Pliv::PlivOutline2D*>* Squares(int32_t count) {
    auto* outlines = ManagedArrayOf<Pliv::PlivOutline2D*>::New(count);
    for (int32_t k = 0; k < count; ++k) {
      auto* outline = RuntimeApi::New<Pliv::PlivOutline2D>();
      // Different sides let a test tell which outline a collider was built from: the fourth of
      // Squares(5) has its far corner at (4, 4). The first point is not repeated at the end, so
      // closing the shape is left to the collider. A count of 0 gives an empty array.
      const float side = float(k + 1);
      outline->points = ManagedArrayOf<VE::Vector2>::New(4);
      (*outline->points)[0] = VE::Vector2{0, 0};
      (*outline->points)[1] = VE::Vector2{side, 0};
      (*outline->points)[2] = VE::Vector2{side, side};
      (*outline->points)[3] = VE::Vector2{0, side};
      (*outlines)[size_t(k)] = outline;
    }
    return outlines;
  }
  /// Entry `index` as a 2D entry of `kind`.
  static Pliv::PlivSpriteEntry* Give2D(Pliv::PlivSpriteCollectionData* data, int32_t index, Pliv::PlivCollider kind,
                                       std::initializer_list<VE::Vector3> points = {}) {
    // Give marks the entry as 3D, so the switch to 2D has to come after it.
    Pliv::PlivSpriteEntry* entry = Give(data, index, kind, points);
    entry->physicsKind = Pliv::PlivPhysics::Physics2D;
    // Stored entries hold empty arrays, never null ones.
    entry->colliderTrianglesFront = entry->colliderTrianglesBack = Ints({});
    // Both outline lists start empty, so a test assigns its own after this call; calling Give2D
    // again would replace them.
    entry->polygonOutlines = Squares(0);
    entry->edgeOutlines = Squares(0);
    return entry;
  }
  template <class Native>
  static Native* NativeOf(VE::Object* wrapper) {
    // The cast is unchecked: Native must be the native type that belongs to the wrapper.
    return static_cast<Native*>(NativeObjectFromScripting(wrapper));
  }
  static bool Hits2D(float x, float y) {
    // The mask has all bits set and the depth range is wide enough that z filters nothing out
    // here.
    return Physics2DQuery::OverlapPoint(Vector2f(x, y), ~0u, -1e30f, 1e30f) != nullptr;
  }
};

TEST_F(Sprite2DColliders, ABoxEntryGivesA2DBoxFromTheScale) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(2);
  Give2D(data, 0, Pliv::PlivCollider::Box, {{0.5f, 0, 0}, {1, 2, 0}});
  Give2D(data, 1, Pliv::PlivCollider::NoCollider);
  Pliv::PlivSprite* sprite = NewSprite(data);
  sprite->SetScale(VE::Vector3{-2, 1, 1});
  sprite->Rebuild();
  VE::BoxCollider2D* box = sprite->GetComponentGeneric<VE::BoxCollider2D>();
  ASSERT_TRUE(Present(box));
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->attachedBox2D, box));
  EXPECT_FALSE(Present(sprite->GetComponentGeneric<VE::BoxCollider>())) << "no 3D box for a 2D entry";
  auto* native = NativeOf<::BoxCollider2D>(box);
  // The offset keeps the mirrored sign, 0.5 * -2 = -1, while the size takes the scale's magnitude:
  // 2 * 2 = 4 wide and 4 * 1 = 4 high.
  EXPECT_EQ(native->GetOffset(), Vector2f(-1, 0));
  EXPECT_EQ(native->GetSize(), Vector2f(4, 4)) << "sizes are positive under a mirrored scale";
  EXPECT_TRUE(Hits2D(-2.5f, 1.5f));
  sprite->SetSpriteIndex(1);
  // Unlike the 3D box, which is parked far away, the 2D box stays in place and is only disabled;
  // going back to entry 0 enables the same component again.
  EXPECT_FALSE(box->get_enabled()) << "an entry without colliders disables the box";
  EXPECT_FALSE(Hits2D(-2.5f, 1.5f));
  sprite->SetSpriteIndex(0);
  EXPECT_TRUE(box->get_enabled());
  EXPECT_EQ(Len(sprite->GetComponentsGeneric<VE::BoxCollider2D>()), 1) << "the box is reused";

  // The editor aid swaps the box of the other kind for the entry's.
  sprite->get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  // The sprite shows the 2D box entry again, so the aid should end with a 2D box. Clearing the
  // reference makes it find the one on the object.
  sprite->attachedBox2D = nullptr;
  sprite->AddEditorBoxCollider();
  // The 3D box is gone without an end of frame, so the aid removes it at once, unlike the
  // batcher's deferred removals.
  EXPECT_FALSE(Present(sprite->GetComponentGeneric<VE::BoxCollider>()));
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->attachedBox2D, box));
}

TEST_F(Sprite2DColliders, OutlinesTakeOneColliderEachAndSpareOnesAreDisabled) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(2);
  Pliv::PlivSpriteEntry* five = Give2D(data, 0, Pliv::PlivCollider::MeshOrOutlines);
  five->polygonOutlines = Squares(5);
  five->edgeOutlines = Squares(1);
  Pliv::PlivSpriteEntry* three = Give2D(data, 1, Pliv::PlivCollider::MeshOrOutlines);
  three->polygonOutlines = Squares(3);
  three->edgeOutlines = Squares(0);
  Pliv::PlivSprite* sprite = NewSprite(data);
  sprite->SetScale(VE::Vector3{2, 1, 1});
  sprite->Rebuild();
  ASSERT_EQ(sprite->attachedPolygons2D->get_Count(), 5);
  ASSERT_EQ(sprite->attachedEdges2D->get_Count(), 1);
  auto* fourth = NativeOf<::PolygonCollider2D>(sprite->attachedPolygons2D->get_Item(3));
  ASSERT_EQ(fourth->GetPoly().GetPathCount(), 1u);
  // The fourth square's far corner (4, 4) times the scale (2, 1) gives (8, 4).
  EXPECT_EQ(fourth->GetPoly().GetPath(0)[2], Vector2f(8, 4)) << "outline points scaled in x and y";
  EXPECT_EQ(NativeOf<::EdgeCollider2D>(sprite->attachedEdges2D->get_Item(0))->GetPoints().size(), 4u);
  // The scaled squares measure 2x1, 4x2, 6x3, 8x4 and 10x5. Only the last two contain (7.5, 3.5),
  // so the point is empty once three polygons remain enabled.
  EXPECT_TRUE(Hits2D(7.5f, 3.5f));

  sprite->SetSpriteIndex(1);
  EXPECT_EQ(sprite->attachedPolygons2D->get_Count(), 5) << "colliders are reused, never destroyed";
  // Outlines fill the list from the front, so the colliders in use are the first three and the
  // spare ones sit at the end.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(sprite->attachedPolygons2D->get_Item(i)->get_enabled(), i < 3) << i;
  EXPECT_FALSE(sprite->attachedEdges2D->get_Item(0)->get_enabled());
  EXPECT_EQ(NativeOf<::PolygonCollider2D>(sprite->attachedPolygons2D->get_Item(2))->GetPoly().GetPath(0)[2],
            Vector2f(6, 3));
  EXPECT_FALSE(Hits2D(7.5f, 3.5f)) << "the disabled colliders left the world";
  EXPECT_FALSE(Present(sprite->attachedBox2D));
}

TEST_F(Sprite2DColliders, TheBatcherGivesEachShapeA2DEdgeCollider) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(2);
  Give2D(data, 0, Pliv::PlivCollider::Box, {{0, 0, 0}, {0.5f, 0.5f, 0}});
  Pliv::PlivSpriteEntry* outlined = Give2D(data, 1, Pliv::PlivCollider::MeshOrOutlines);
  outlined->polygonOutlines = Squares(2);
  outlined->edgeOutlines = Squares(1);
  // The lambda holds data by reference, so it must not outlive this test body.
  const auto item = [&](int32_t index, float x) {
    auto* made = RuntimeApi::New<Pliv::PlivBatchedSprite>();
    made->collection = data;
    made->spriteIndex = index;
    made->position = VE::Vector3{x, 0, 0};
    return made;
  };
  auto* object = RuntimeApi::New<VE::GameObject>(S("Batch2D"));
  Pliv::PlivStaticSpriteBatcher* batcher = AddBatcher(object, {item(0, 3), item(1, 10)});
  batcher->Rebuild();
  EXPECT_FALSE(Present(batcher->GetComponentGeneric<VE::MeshCollider>())) << "a 2D entry votes against 3D";
  EXPECT_FALSE(Present(batcher->collisionMesh));
  ManagedArrayOf<VE::EdgeCollider2D*>* edges = batcher->GetComponentsGeneric<VE::EdgeCollider2D>();
  // One for the box, then one edge outline and two polygon outlines for the second item. The order
  // follows the items, with an item's edge outlines ahead of its polygons, which the indices below
  // rely on.
  ASSERT_EQ(Len(edges), 4);
  // A reference into the native collider's own points, so it is read before the later rebuild can
  // change or destroy that collider.
  const std::vector<Vector2f>& box = NativeOf<::EdgeCollider2D>(At(edges, 0))->GetPoints();
  ASSERT_EQ(box.size(), 5u) << "the box closed";
  // Corners are the item's position plus or minus the half size: 3 - 0.5 = 2.5 and 3 + 0.5 = 3.5.
  // The fifth point repeats the first to close the loop.
  EXPECT_EQ(box[0], Vector2f(2.5f, -0.5f));
  EXPECT_EQ(box[2], Vector2f(3.5f, 0.5f));
  EXPECT_EQ(box[4], box[0]);
  EXPECT_EQ(NativeOf<::EdgeCollider2D>(At(edges, 1))->GetPoints().size(), 4u) << "the edge outline stays open";
  const std::vector<Vector2f>& polygon = NativeOf<::EdgeCollider2D>(At(edges, 3))->GetPoints();
  ASSERT_EQ(polygon.size(), 5u) << "polygon outlines closed";
  // Index 3 is the second square, of side 2, moved by the item's x of 10: (2, 2) becomes (12, 2).
  EXPECT_EQ(polygon[2], Vector2f(12, 2));
  std::vector<RaycastHit2D> hits;
  // The ray runs along y = 0.25 from x = 0 to 20 and so crosses the box's left side at 2.5.
  Physics2DQuery::RaycastAll(Vector2f(0, 0.25f), Vector2f(1, 0), ~0u, false, hits, 20, -1e30f, 1e30f);
  EXPECT_FALSE(hits.empty());

  // A rebuild with fewer shapes destroys the spare ones; turning the colliders off removes all.
  batcher->items = ManagedArrayOf<Pliv::PlivBatchedSprite*>::New(1);
  (*batcher->items)[0] = item(0, 3);
  // The items were replaced directly, so their matrices are computed again before Rebuild places
  // the shapes with them.
  batcher->ComputeLocalMatrices();
  batcher->Rebuild();
  RunEndOfFrame();
  EXPECT_EQ(Len(batcher->GetComponentsGeneric<VE::EdgeCollider2D>()), 1);
  batcher->SetOption(1, false);
  RunEndOfFrame();
  EXPECT_EQ(Len(batcher->GetComponentsGeneric<VE::EdgeCollider2D>()), 0);
}

}  // namespace
}  // namespace sprite_toolkit_tests
