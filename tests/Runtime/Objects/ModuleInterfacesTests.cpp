/*
 * Covers small pieces at the border between the core and its modules: interface slots, colour
 * space lookup, segment bounds, the cursor record, cooked collision data, strip conversion, an
 * aligned buffer and a download estimate. The slots are global pointers that may be empty, and the
 * code behind them has to cope with that. Tests that fill a slot or install a source therefore
 * clear it before they end, or later tests would see it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/AlignedByteBuffer.h"
#include "Runtime/Objects/DownloadEstimate.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MeshCollisionData.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TriangleStrips.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

namespace {

RaycastSegment Segment(Vector3f a, Vector3f b) {
  // The values around the two end points are non-zero on purpose: bounds that read them by mistake
  // would come out wrong.
  return RaycastSegment{0xDEADBEEF, {a.x, a.y, a.z}, {b.x, b.y, b.z}, 0xFEEDFACE};
}

// Records what the core asks of the physics module.
class RecordingPhysics final : public IPhysics {
 public:
  std::string journal;
  int next = 1;
  void* CookCollisionMesh(Mesh&, CookKind kind, const Matrix4x4f& m, int32_t flags) override {
    journal += kind == kCookTriangleMesh ? "cook-tri " : "cook-convex ";
    EXPECT_EQ(std::memcmp(&m, &Matrix4x4f::identity, sizeof m), 0);
    EXPECT_EQ(flags, 0);
    // Gives each cooked mesh a distinct non-null handle, 16, 32 and so on. Nothing dereferences
    // them.
    return reinterpret_cast<void*>(uintptr_t(next++) * 16);
  }
  void ReleaseTriangleMesh(void*) override { journal += "release-tri "; }
  void ReleaseConvexMesh(void*) override { journal += "release-convex "; }
};

// Sets a slot for the scope of a test and clears it again.
struct PhysicsScope {
  explicit PhysicsScope(IPhysics* physics) { SetPhysicsInterface(physics); }
  // Clears the slot instead of restoring an earlier value, so two scopes must not be nested.
  ~PhysicsScope() { SetPhysicsInterface(nullptr); }
};

}  // namespace

TEST(ModuleInterfaces, SlotsStartEmptyAndSettersStoreAndClear) {
  EXPECT_EQ(GetPhysicsInterface(), nullptr);
  EXPECT_EQ(GetPhysics2DInterface(), nullptr);
  EXPECT_EQ(GetAudioInterface(), nullptr);
  EXPECT_EQ(GetEnlightenInterface(), nullptr);
  EXPECT_EQ(GetCullingModuleInterface(), nullptr);
  EXPECT_EQ(GetDisplayModuleInterface(), nullptr);
  EXPECT_EQ(GetFrameHookInterface(), nullptr);
  RecordingPhysics physics;
  {
    PhysicsScope scope(&physics);
    EXPECT_EQ(GetPhysicsInterface(), &physics);
  }
  EXPECT_EQ(GetPhysicsInterface(), nullptr);
  // With no display module installed the state passed in comes back unchanged.
  EXPECT_EQ(QueryDisplayState(7), 7);
}

TEST(ModuleInterfaces, ActiveColorSpaceNeedsPlayerSettingsAndSRGB) {
  InitializeClassesForTests();
  EXPECT_EQ(GetPlayerActiveColorSpace(), -1) << "no player settings loaded yet";
  EXPECT_EQ(GetCachedActiveColorSpace(), -1);

  static bool s_SRGB = false;
  // The first source reports the colour space of the settings, here 1, and the second whether sRGB
  // is supported. The flag is static so that the captureless function can read it.
  SetColorSpaceSources({[](const Object&) { return int32_t(1); }, [] { return s_SRGB; }});
  // Any manager stands in for the player settings: only the slot's occupancy and the source matter.
  Object* settings = CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault);
  SetManagerInSlot(kPlayerSettingsSlot, static_cast<GameManager*>(settings));
  EXPECT_EQ(GetPlayerActiveColorSpace(), 0) << "no sRGB support: gamma whatever the settings say";
  s_SRGB = true;
  EXPECT_EQ(GetPlayerActiveColorSpace(), 1);
  EXPECT_EQ(GetCachedActiveColorSpace(), 1);
  DestroyObject(settings);
  // Destroying the settings object also empties its manager slot, so the lookup returns to -1.
  EXPECT_EQ(GetPlayerActiveColorSpace(), -1);
  EXPECT_EQ(GetCachedActiveColorSpace(), 1) << "an empty slot leaves the cache alone";
  // Removes the sources again, since they are global and would reach later tests.
  SetColorSpaceSources({});
}

TEST(ModuleInterfaces, SegmentBatchBoundsAndOverlaps) {
  const RaycastSegment one = Segment(Vector3f(1, 2, 3), Vector3f(-1, 5, 0));
  const MinMaxAABB bounds = ComputeSegmentBatchBounds(&one, 1);
  EXPECT_EQ(bounds.GetMin(), Vector3f(-1, 2, 0));
  EXPECT_EQ(bounds.GetMax(), Vector3f(1, 5, 3));
  const MinMaxAABB none = ComputeSegmentBatchBounds(nullptr, 0);
  // With no segments the bounds are inverted, minimum at +infinity and maximum at -infinity, so
  // they contain nothing and can be grown by any point.
  EXPECT_EQ(none.GetMin().x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(none.GetMax().z, -std::numeric_limits<float>::infinity());

  // A box is given as centre and extents. The first spans x 9 to 11 and misses the segment, whose
  // x ends at 1; the second spans y 5 to 7 and just touches it. Touching counts as overlap.
  const AABB boxes[] = {AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 6, 0), Vector3f(1, 1, 1))};
  EXPECT_TRUE(SegmentOverlapsAnyBox(one, boxes, 2)) << "the segment box reaches y = 5, the second box y = 5";
  EXPECT_FALSE(SegmentOverlapsAnyBox(one, boxes, 1));
  EXPECT_FALSE(SegmentOverlapsAnyBox(one, boxes, 0));
}

TEST(ModuleInterfaces, DefaultCursorRecordIsMadeOnFirstUseAndFreed) {
  EXPECT_EQ(GetCursorRecord(), nullptr);
  SetDefaultCursor(nullptr, Vector2f(3, 4));
  const CursorRecord* record = GetCursorRecord();
  ASSERT_NE(record, nullptr);
  // A null texture is stored as instance id 0, and the record is flagged as changed from the
  // start.
  EXPECT_EQ(record->mode, 0);
  EXPECT_EQ(record->textureInstanceID, 0);
  EXPECT_EQ(record->currentHotspot.y, 4);
  EXPECT_TRUE(record->changed);
  DestroyCursorRecord();
  EXPECT_EQ(GetCursorRecord(), nullptr);
}

TEST(MeshCollisionData, CooksOnFirstUseOnlyAndReleasesTrianglesFirst) {
  Mesh* mesh = reinterpret_cast<Mesh*>(uintptr_t(64));  // never dereferenced by the record
  {
    MeshCollisionData data;
    data.MarkDirty();
    EXPECT_FALSE(data.IsDirty()) << "nothing cooked yet, nothing stale";
    EXPECT_EQ(data.GetTriangleMesh(*mesh), nullptr) << "no physics module: nothing to cook";
  }
  RecordingPhysics physics;
  PhysicsScope scope(&physics);
  {
    MeshCollisionData data;
    // The convex flag is named first, but the journal shows the triangle mesh being cooked first:
    // the order is fixed and does not follow the flags.
    data.Prepare(*mesh, MeshCollisionData::kCookConvex | MeshCollisionData::kCookTriangles);
    void* triangles = data.GetTriangleMesh(*mesh);
    EXPECT_NE(triangles, nullptr);
    // A repeated request returns the same handle, and the Prepare below finds the mesh present.
    // The journal has one cook of each kind for the whole block.
    EXPECT_EQ(data.GetTriangleMesh(*mesh), triangles);
    data.Prepare(*mesh, MeshCollisionData::kCookTriangles);
    // Marking cooked data dirty only sets the flag; no cook or release follows from it here.
    data.MarkDirty();
    EXPECT_TRUE(data.IsDirty());
  }
  // The record was destroyed at the end of the inner block, while the recording module was still
  // installed, so its releases are in the journal.
  EXPECT_EQ(physics.journal, "cook-tri cook-convex release-tri release-convex ");
}

TEST(TriangleStrips, ConvertKeepsWindingAndSkipsDegenerates) {
  struct Case {
    std::vector<uint16_t> strip;
    std::vector<uint16_t> triangles;
  };
  // Position k yields the corners k, k+1, k+2, with the first two swapped when k is odd: strip 0 1
  // 2 3 gives 0 1 2 and then 2 1 3. A triangle with a repeated corner is dropped but still uses up
  // its position, so the winding of those after it does not flip.
  const Case cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
      {{0, 1, 1, 2, 3}, {1, 2, 3}},  // only k = 2, wound as an even position
      {{0, 1}, {}},
      {{}, {}},
      {{4, 5, 6, 7, 8}, {4, 5, 6, 6, 5, 7, 6, 7, 8}},
      {{0, 1, 0, 2}, {0, 1, 2}},  // only k = 1, swapped as an odd position
  };
  for (const Case& c : cases) {
    const size_t count = CountStripTriangles(c.strip.data(), c.strip.size());
    ASSERT_EQ(count * 3, c.triangles.size());
    std::vector<uint16_t> out(c.triangles.size() + 4, 0xBEEF);  // guard words after the output
    // The return value counts indices written, not triangles, and has to agree with three times
    // the count used for sizing.
    EXPECT_EQ(ConvertStripToTriangles(c.strip.data(), c.strip.size(), out.data()), c.triangles.size());
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + ptrdiff_t(c.triangles.size())), c.triangles);
    for (size_t i = c.triangles.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xBEEF);
  }
}

TEST(AlignedByteBuffer, CopiesTheUsedBytesIntoA64ByteAlignedBlock) {
  AlignedByteBuffer buffer(100);
  ASSERT_TRUE(buffer.Append("commands", 8));
  // 8 + 93 = 101 bytes exceeds the capacity of 100. The append is refused as a whole, so the size
  // copied below is still 8.
  EXPECT_FALSE(buffer.Append(std::string(93, 'x').data(), 93)) << "past the capacity";
  // The user size is a separate number: it is copied along but affects neither size nor capacity.
  buffer.SetUserSize(42);
  const AlignedByteBuffer copy(buffer);
  EXPECT_EQ(copy.capacity(), 100u);
  EXPECT_EQ(copy.size(), 8u);
  EXPECT_EQ(copy.GetUserSize(), 42u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.data()) % 64, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data()), 8), "commands");
  EXPECT_NE(copy.data(), buffer.data());
  AlignedByteBuffer assigned;
  assigned = copy;
  EXPECT_EQ(assigned.size(), 8u);
  AlignedByteBuffer moved(std::move(assigned));
  EXPECT_EQ(moved.size(), 8u);
  // Moving hands the block over and leaves the source without data.
  EXPECT_EQ(assigned.data(), nullptr);
}

TEST(DownloadEstimate, AveragesOverAtLeastATenthAndIsUnknownUntilBytesArrive) {
  struct Case {
    uint64_t downloaded, total;
    double start, now, expected;
  };
  // The estimate is the remaining bytes divided by the average rate. In the second case 500 bytes
  // in 2 s make 250 per second, so the remaining 1000 take 4 s. Nothing downloaded means no rate,
  // hence unknown. When the download has reached or passed its total the answer is 0, even with no
  // time elapsed or with 1200 of 1000 bytes, where an unsigned subtraction would wrap.
  const Case cases[] = {
      {100, 1100, 0.0, 0.05, 1.0},  // 100 bytes per 0.1 s, not per 0.05 s
      {500, 1500, 2.0, 4.0, 4.0},
      {0, 1000, 0.0, 5.0, kDownloadTimeLeftUnknown},
      {0, 0, 0.0, 5.0, kDownloadTimeLeftUnknown},
      {1000, 1000, 0.0, 0.0, 0.0},
      {1200, 1000, 0.0, 1.0, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(EstimateDownloadTimeLeft(c.downloaded, c.total, c.start, c.now), c.expected)
        << c.downloaded << " of " << c.total;
}
