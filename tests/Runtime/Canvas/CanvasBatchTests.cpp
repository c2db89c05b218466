// Canvas batches: depths from the overlap grid, draws and batches from the sorted entries, the
// vertex writer, and whole generations from canvas renderers on worker jobs over the null
// device (the buffers' bytes read back).
//
// Sections: depths from the overlap grid; sorting and building batches; the vertex writer; whole
// generations from canvas renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "tests/Runtime/Objects/SortingLayerFixture.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/Runtime/Canvas/CanvasTestSupport.h"
#include "tests/Runtime/Canvas/Fuzz/CanvasFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

VELTO_IMPLEMENT_TRANSFER_SLOTS(SortingLayerFixture)

// --- depths from the overlap grid ----------------------------------------------------------------

namespace {

using UI::CanvasBatch;
using UI::CanvasBatchData;
using UI::CanvasBatchEntry;
using UI::CanvasDrawItem;

// A flat quad's entry over the rectangle; the same material and texture share a draw.
CanvasBatchEntry Quad(float minX, float minY, float maxX, float maxY, int32_t material, int32_t texture,
                      uint32_t vertices = 4, uint32_t indices = 6) {
  CanvasBatchEntry e;
  e.materialId = material;
  e.textureId = texture;
  e.canvasBounds = MinMaxAABB(Vector3f(minX, minY, 0), Vector3f(maxX, maxY, 0));
  // Both rows hold the rectangle of canvasBounds, with sides negated so that one direction of
  // comparison covers all four: two rectangles overlap when one's first row is less than the
  // other's second row in each component. For x ranges 0..10 and 10..20 the third component
  // compares -10 < -10, which fails, so touching edges do not count. The keys and canvasBounds
  // have to describe the same rectangle.
  const float keys[2][4] = {{minX, minY, -maxX, -maxY}, {maxX, maxY, -minX, -minY}};
  std::memcpy(e.overlapKeys, keys, sizeof keys);
  e.subMesh = UI::CanvasSubMesh{0, indices, 0, vertices};
  e.valid = 1;
  return e;
}

std::vector<int32_t> Depths(std::vector<CanvasBatchEntry> entries, int32_t cellSize = 100) {
  std::vector<int32_t> depths(entries.size());
  // The entries come in by value, so numbering them here leaves the caller's copies alone. The
  // index is the position in the hierarchy, and depths[i] belongs to entry i.
  for (size_t i = 0; i < entries.size(); ++i) entries[i].entryIndex = int32_t(i);
  UI::ComputeBatchDepths(entries.data(), int32_t(entries.size()), cellSize, depths.data());
  return depths;
}

TEST(CanvasBatchDepths, OverlapsThatCannotShareADrawStackInHierarchyOrder) {
  CanvasBatchEntry rotated = Quad(20, 20, 30, 30, 1, 7);
  rotated.flat = 0;
  CanvasBatchEntry nested = Quad(0, 0, 0, 0, 0, 0);
  nested.placeholder = 1;
  struct Case {
    const char* name;
    std::vector<CanvasBatchEntry> entries;
    int32_t cellSize;
    std::vector<int32_t> depths;
  };
  // In the first case B overlaps A with another texture and goes to 1; C overlaps both, the
  // deepest of them is B at 1, which it cannot share, so C goes to 2 although A is alike. In the
  // rotated case the barrier takes 1 and the next segment starts at 2; the last two quads both get
  // 2, because the overlap with the first quad lies before the barrier and no longer counts.
  const Case cases[] = {
      {"A, B, C all overlapping; A and C alike, B another texture",
       {Quad(0, 0, 50, 50, 1, 7), Quad(10, 10, 60, 60, 1, 8), Quad(20, 20, 70, 70, 1, 7)},
       100,
       {0, 1, 2}},
      {"C overlaps only A: it keeps A's depth",
       {Quad(0, 0, 50, 50, 1, 7), Quad(40, 40, 90, 90, 1, 8), Quad(0, 0, 20, 20, 1, 7)},
       100,
       {0, 1, 0}},
      {"apart, whatever the textures", {Quad(0, 0, 10, 10, 1, 7), Quad(20, 0, 30, 10, 2, 8)}, 100, {0, 0}},
      {"edges that only touch do not overlap", {Quad(0, 0, 10, 10, 1, 7), Quad(10, 0, 20, 10, 1, 8)}, 5, {0, 0}},
      {"alike and overlapping share a depth", {Quad(0, 0, 10, 10, 1, 7), Quad(5, 5, 15, 15, 1, 7)}, 4, {0, 0}},
      {"overlaps across cells", {Quad(0, 0, 10, 10, 1, 7), Quad(8, 8, 30, 30, 1, 8)}, 3, {0, 1}},
      {"a rotated element is a barrier: nothing after it shares a depth with what came before",
       {Quad(0, 0, 10, 10, 1, 7), rotated, Quad(50, 50, 60, 60, 1, 7), Quad(0, 0, 10, 10, 1, 7)},
       100,
       {0, 1, 2, 2}},
      {"a nested canvas is a barrier too",
       {Quad(0, 0, 10, 10, 1, 7), nested, Quad(0, 0, 10, 10, 1, 7)},
       100,
       {0, 1, 2}},
      {"a tiny world canvas (cell size 0) keeps the rule",
       {Quad(0, 0, 0.01f, 0.01f, 1, 7), Quad(0.002f, 0, 0.012f, 0.01f, 1, 8), Quad(0, 0, 0.01f, 0.01f, 1, 8)},
       0,
       {0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Depths(c.entries, c.cellSize), c.depths) << c.name;
}

// In the first list the leading quad gets 0, the infinite one 1, the one with a NaN corner 2, and
// the last starts again at 3 though it matches the first. In the second list the two smaller quads
// overlap the large one but not each other, so both take 1. Visiting each unit cell under the
// large quad would mean 1e18 cells, so the requested size cannot be taken literally.
TEST(CanvasBatchDepths, NonFiniteOrHugeRectanglesAreDrawnInOrderWithBoundedWork) {
  const float inf = std::numeric_limits<float>::infinity();
  // Not finite: each is drawn alone, in hierarchy order.
  EXPECT_EQ(Depths({Quad(0, 0, 10, 10, 1, 8), Quad(-inf, -inf, inf, inf, 1, 7), Quad(std::nanf(""), 0, 10, 10, 1, 9),
                    Quad(0, 0, 10, 10, 1, 8)},
                   1),
            (std::vector<int32_t>{0, 1, 2, 3}));
  // A cell size of 1 over a 1e9-wide canvas (a tiny stored bucket size): the same depths.
  EXPECT_EQ(Depths({Quad(0, 0, 1e9f, 1e9f, 1, 7), Quad(5e8f, 5e8f, 6e8f, 6e8f, 1, 8), Quad(0, 0, 10, 10, 1, 8)}, 1),
            (std::vector<int32_t>{0, 1, 1}));
}

// The depth rule stated directly: each placed rectangle against every earlier one since the last
// barrier.
std::vector<int32_t> DepthsByTheRule(const std::vector<CanvasBatchEntry>& entries) {
  std::vector<int32_t> depths(entries.size());
  // base is the depth at which the current segment starts, maxDepth the deepest one given so far.
  // Both begin at 0, so a barrier that comes first takes depth 1, not 0.
  int32_t base = 0, maxDepth = 0;
  size_t segment = 0;
  bool afterBarrier = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CanvasBatchEntry& e = entries[i];
    const MinMaxAABB& b = e.canvasBounds;
    const bool finite =
        std::isfinite(b.m_Min.x) && std::isfinite(b.m_Min.y) && std::isfinite(b.m_Max.x) && std::isfinite(b.m_Max.y);
    if (!e.flat || e.placeholder || !finite) {
      depths[i] = ++maxDepth;
      // Barriers in a row each go one deeper, so the next segment's base can be taken from
      // maxDepth only once a placed rectangle follows.
      afterBarrier = true;
      continue;
    }
    if (afterBarrier) {
      segment = i;
      base = maxDepth + 1;
      afterBarrier = false;
    }
    int32_t highest = -1;
    bool allShare = true;
    for (size_t k = segment; k < i; ++k) {
      const MinMaxAABB& r = entries[k].canvasBounds;
      // The comparisons are strict: rectangles that share just an edge are skipped, as in the
      // grid.
      if (!(b.m_Max.x > r.m_Min.x && b.m_Max.y > r.m_Min.y && b.m_Min.x < r.m_Max.x && b.m_Min.y < r.m_Max.y)) continue;
      const int32_t d = depths[k] - base;
      const bool shares = UI::CanBatchTogether(e, entries[k]);
      // The deepest overlapped level alone decides. Finding a deeper one resets allShare, since
      // what lies under it no longer matters; at that level a single entry that cannot share is
      // enough to push this rectangle one deeper.
      if (d > highest) {
        highest = d;
        allShare = shares;
      } else if (d == highest) {
        allShare = allShare && shares;
      }
    }
    // With base 2 and overlaps at local depths 0 and 1, the result is 2 + 1 = 3 when all those at
    // 1 can share its draw and 2 + 2 = 4 otherwise. Without any overlap it is base itself.
    depths[i] = base + (highest < 0 ? 0 : allShare ? highest : highest + 1);
    // A later rectangle may land shallower than an earlier one, so the maximum cannot be read from
    // the last depth.
    maxDepth = std::max(maxDepth, depths[i]);
  }
  return depths;
}

TEST(CanvasBatchDepths, TheGridGivesTheRulesDepthsWhateverTheLayoutAndCellSize) {
  // The fixed seed makes the engine produce the same numbers on each run, so a failing layout
  // comes back when the test is repeated.
  std::mt19937 random(63);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  struct Layout {
    const char* name;
    int count;
    float area, smallest, largest;
    bool whole;  // corners on whole units, so edges touch and fall on cell borders
  };
  const Layout layouts[] = {{"dense small quads", 3000, 400, 2, 20, false},
                            {"whole-unit corners on cell borders", 2000, 60, 1, 8, true},
                            {"mixed sizes with a few covering everything", 1500, 1000, 1, 1200, false},
                            {"a tiny world canvas", 800, 0.05f, 0.0005f, 0.01f, false},
                            {"far from the origin", 1000, 1e6f, 10, 5e4f, false}};
  for (const Layout& layout : layouts) {
    std::vector<CanvasBatchEntry> entries;
    for (int i = 0; i < layout.count; ++i) {
      float x = uniform(-layout.area, layout.area), y = uniform(-layout.area, layout.area);
      float w = uniform(layout.smallest, layout.largest), h = uniform(layout.smallest, layout.largest);
      if (layout.whole) {
        x = std::round(x), y = std::round(y), w = std::round(w), h = std::round(h);
      }
      // The last layout alone is this wide. Around 3e6 neighbouring floats are 0.25 apart, so
      // corners are rounded coarsely and cells have to be found for coordinates with a large
      // offset.
      if (layout.area > 1e5f) x += 3e6f;
      // Two materials and two textures give four combinations, so roughly a quarter of the
      // overlapping pairs can share a draw and the rest must stack.
      CanvasBatchEntry e = Quad(x, y, x + w, y + h, 1 + int32_t(random() % 2), 7 + int32_t(random() % 2));
      // About 2 entries in 100 become barriers, which leaves segments of some fifty rectangles on
      // average: long enough to stack, short enough for the quadratic reference.
      const uint32_t kind = random() % 100;
      if (kind == 0) e.flat = 0;              // rotated: a barrier
      if (kind == 1) e.placeholder = 1;       // a nested canvas: a barrier
      if (kind >= 90) e.clippingEnabled = 1;  // clipped alike, so still shares a draw
      entries.push_back(e);
    }
    for (size_t i = 0; i < entries.size(); ++i) entries[i].entryIndex = int32_t(i);
    const std::vector<int32_t> expected = DepthsByTheRule(entries);
    // The cell size may change the amount of work but not the answer, so one expected list serves
    // all five. 0 gives no usable size at all, and 100000 is wider than each layout but the last.
    for (int32_t cellSize : {0, 1, 7, 120, 100000})
      EXPECT_EQ(Depths(entries, cellSize), expected) << layout.name << ", cell size " << cellSize;
  }
}

TEST(CanvasBatchDepths, RectanglesSpanningTheFloatRangeStillMeetTheirOverlaps) {
  // An extent near the largest float makes the grid's cells as large as a float goes (their
  // reciprocal below the normal range) or, at the other end, a canvas of tiny rectangles makes
  // them tiny: overlapping rectangles must still share a cell.
  const float big = 3e38f;
  // From -3e38 to 3e38 the extent is 6e38, past the largest float, so a plain max - min overflows
  // to infinity. The rule gives depths 0, 1, 1, 2, 1, 3: the tiny fourth quad matches the first
  // but lies over the second at depth 1, and the last quad matches the second but lies over the
  // fourth at depth 2.
  std::vector<CanvasBatchEntry> entries = {Quad(-big, -big, big, big, 1, 7),
                                           Quad(-1, -1, 1, 1, 1, 8),
                                           Quad(big * 0.5f, big * 0.5f, big, big, 2, 7),
                                           Quad(0, 0, 1e-30f, 1e-30f, 1, 7),
                                           Quad(-big, 0, -big * 0.9f, 1, 2, 8),
                                           Quad(-2, -2, 2, 2, 1, 8)};
  for (size_t i = 0; i < entries.size(); ++i) entries[i].entryIndex = int32_t(i);
  const std::vector<int32_t> expected = DepthsByTheRule(entries);
  for (int32_t cellSize : {0, 1, 120}) EXPECT_EQ(Depths(entries, cellSize), expected) << cellSize;
  std::vector<CanvasBatchEntry> tiny;
  // Twenty columns by ten rows, 1e-36 apart and 1.5e-36 wide, so neighbours overlap by half a
  // step. The material alternates along a row and repeats down a column, which mixes overlaps that
  // can share a draw with overlaps that cannot.
  for (int i = 0; i < 200; ++i) {
    const float x = float(i % 20) * 1e-36f, y = float(i / 20) * 1e-36f;
    tiny.push_back(Quad(x, y, x + 1.5e-36f, y + 1.5e-36f, 1 + i % 2, 7));
    tiny.back().entryIndex = i;
  }
  EXPECT_EQ(Depths(tiny, 0), DepthsByTheRule(tiny));
}

// --- sorting and building batches ----------------------------------------------------------------

// The sorted entries follow depth, material, texture (unsigned) and entry index, whether the ids
// lie close together or spread over the whole 32-bit range (keys too wide to pack into one number).
TEST(CanvasBatchSort, EntriesFollowDepthMaterialUnsignedTextureThenIndexForAnyIds) {
  struct IdSet {
    const char* name;
    std::vector<int32_t> materials, textures;
  };
  const IdSet sets[] = {{"close ids", {5, 6}, {1, 2, 3, 4}},
                        {"spread ids", {INT32_MIN, -1, 0, INT32_MAX}, {0, 1, -1, INT32_MIN, INT32_MAX}},
                        {"one material and texture", {42}, {9}}};
  std::mt19937 random(7);
  for (const IdSet& set : sets) {
    std::vector<CanvasBatchEntry> entries;
    for (int i = 0; i < 600; ++i) {
      const float x = float(random() % 400), y = float(random() % 400), size = float(2 + random() % 30);
      CanvasBatchEntry e = Quad(x, y, x + size, y + size, set.materials[random() % set.materials.size()],
                                set.textures[random() % set.textures.size()]);
      if (random() % 50 == 0) e.flat = 0;  // a barrier
      e.entryIndex = int32_t(entries.size());
      entries.push_back(e);
    }
    // The expected order takes its depths from a separate call, while SortBatchEntries is given
    // none and has to find them itself.
    const std::vector<int32_t> depths = Depths(entries);
    std::vector<int32_t> expected(entries.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
    // Materials compare signed but textures unsigned: among the spread ids the texture order is 0,
    // 1, INT32_MAX, INT32_MIN, -1, since -1 reads as 4294967295. The index as the last key leaves
    // no ties, so std::sort, which is not stable, has just one possible result.
    std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      const CanvasBatchEntry &p = entries[size_t(a)], &q = entries[size_t(b)];
      if (depths[size_t(a)] != depths[size_t(b)]) return depths[size_t(a)] < depths[size_t(b)];
      if (p.materialId != q.materialId) return p.materialId < q.materialId;
      if (p.textureId != q.textureId) return uint32_t(p.textureId) < uint32_t(q.textureId);
      return a < b;
    });
    std::vector<CanvasBatchEntry> sorted(entries.size());
    UI::SortBatchEntries(entries.data(), int32_t(entries.size()), 100, sorted.data());
    std::vector<int32_t> order;
    for (const CanvasBatchEntry& e : sorted) order.push_back(e.entryIndex);
    EXPECT_EQ(order, expected) << set.name;
  }
}

// Batches of sorted entries, without a device: the sheets and the items the writer takes.
class CanvasBatchBuild : public ::testing::Test {
 protected:
  std::vector<CanvasDrawItem> Build(std::vector<CanvasBatchEntry> entries, int32_t cellSize = 100) {
    data.Release();  // as a new generation starts
    for (size_t i = 0; i < entries.size(); ++i) entries[i].entryIndex = int32_t(i);
    std::vector<CanvasBatchEntry> sorted(entries.size());
    UI::SortBatchEntries(entries.data(), int32_t(entries.size()), cellSize, sorted.data());
    std::vector<CanvasDrawItem> items(entries.size());
    const float tint[4] = {1, 1, 1, 1};
    // items starts with room for one item per entry. BuildBatches fills it through the pointer and
    // returns how many it used, and the resize drops the rest. The call is evaluated before the
    // resize begins, so the pointer is valid while it writes.
    items.resize(size_t(data.BuildBatches(sorted.data(), int32_t(sorted.size()), items.data(), tint, false)));
    return items;
  }
  // Lists the index counts in draw order, so that a test can state a whole split into draws as one
  // vector.
  std::vector<uint32_t> DrawIndexCounts() const {
    std::vector<uint32_t> counts;
    for (int32_t d = 0; d < data.GetDrawsInUse(); ++d) counts.push_back(data.GetDraw(d).range.indexCount);
    return counts;
  }
  // Kept in the fixture because the tests read batches, draws and property sheets after Build has
  // returned. A second Build replaces them, so nothing read from the first may be held across it.
  CanvasBatchData data;
};

TEST_F(CanvasBatchBuild, OverlapsGiveThreeDrawsAndAnAlikeNeighbourSharesTheFirst) {
  Build({Quad(0, 0, 50, 50, 1, 7, 4, 6), Quad(10, 10, 60, 60, 1, 8, 4, 6), Quad(20, 20, 70, 70, 1, 7, 4, 12)});
  ASSERT_EQ(data.GetBatches().size(), 1u) << "one material: one batch";
  EXPECT_EQ(data.GetBatches()[0].drawCount, 3);
  EXPECT_EQ(DrawIndexCounts(), (std::vector<uint32_t>{6, 6, 12}));

  // C now overlaps only A and keeps depth 0, so the sorted order is A, C, B. The first draw holds
  // 6 + 12 = 18 indices over 4 + 4 = 8 vertices; B's draw therefore starts at vertex 8 and at byte
  // 18 * 2 = 36, the indices being 16-bit.
  const std::vector<CanvasDrawItem> items =
      Build({Quad(0, 0, 50, 50, 1, 7, 4, 6), Quad(40, 40, 90, 90, 1, 8, 4, 6), Quad(0, 0, 20, 20, 1, 7, 4, 12)});
  EXPECT_EQ(DrawIndexCounts(), (std::vector<uint32_t>{18, 6})) << "A and C in one draw, then B";
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].indexCount, 12u) << "C follows A";
  EXPECT_EQ(data.GetDraw(1).range.baseVertex, 8u);
  EXPECT_EQ(data.GetDraw(1).range.firstIndexByte, 36u);
  EXPECT_EQ(data.GetBounds().GetMax().x, 90.0f);
}

TEST_F(CanvasBatchBuild, ApartElementsSortByMaterialThenTextureAndMaterialsMakeBatches) {
  // All five stand apart at depth 0, so material and texture set the order: 1/7, 1/8, 2/7 twice,
  // then 2/-5, which reads as 4294967291 when unsigned. The two alike quads become neighbours and
  // merge, hence the counts 6, 6, 12, 6.
  Build({Quad(0, 0, 10, 10, 2, 7), Quad(20, 0, 30, 10, 1, 8), Quad(40, 0, 50, 10, 2, -5), Quad(60, 0, 70, 10, 1, 7),
         Quad(80, 0, 90, 10, 2, 7)});
  ASSERT_EQ(data.GetBatches().size(), 2u);
  EXPECT_EQ(data.GetBatches()[0].materialId, 1);
  EXPECT_EQ(data.GetBatches()[0].drawCount, 2) << "textures 7 then 8";
  EXPECT_EQ(data.GetBatches()[1].materialId, 2);
  EXPECT_EQ(data.GetBatches()[1].drawCount, 2) << "7 (twice, one draw) before -5, compared unsigned";
  EXPECT_EQ(DrawIndexCounts(), (std::vector<uint32_t>{6, 6, 12, 6}));
}

TEST_F(CanvasBatchBuild, ADrawPast65535VerticesSplitsWithTheSameProperties) {
  CanvasBatchEntry clipped = Quad(0, 0, 10, 10, 1, 7, 40000, 60000);
  clipped.clippingEnabled = 1;
  const float clip[4] = {1, 2, 3, 4};
  std::memcpy(clipped.clipRect, clip, sizeof clip);
  // The copies keep material, texture and clip rectangle, so the vertex count alone can part the
  // draw: 40000 + 40000 = 80000 is past 65535 and starts a new one, while 40000 + 25535 = 65535
  // still fits.
  CanvasBatchEntry second = clipped;
  second.canvasBounds = MinMaxAABB(Vector3f(20, 0, 0), Vector3f(30, 10, 0));
  const float keys[4] = {20, 0, -30, -10};
  std::memcpy(second.overlapKeys[0], keys, sizeof keys);
  CanvasBatchEntry third = second;
  third.subMesh.vertexCount = 25535;  // exactly fills the second draw
  Build({clipped, second, third});
  ASSERT_EQ(data.GetDrawsInUse(), 2);
  EXPECT_EQ(data.GetDraw(0).range.vertexCount, 40000u);
  EXPECT_EQ(data.GetDraw(1).range.vertexCount, 65535u);
  EXPECT_EQ(data.GetDraw(1).range.baseVertex, 40000u);
  const ShaderPropertySheet& a = *data.GetDraw(0).properties;
  const ShaderPropertySheet& b = *data.GetDraw(1).properties;
  // The sizes have to match before the memcmp, which would otherwise read past the smaller buffer.
  ASSERT_EQ(a.GetValueBufferSize(), b.GetValueBufferSize());
  EXPECT_EQ(std::memcmp(a.GetValueBuffer(), b.GetValueBuffer(), a.GetValueBufferSize()), 0);
  bool sawClipRect = false;
  // The sheet is searched by property id, so the test does not depend on where the value is
  // stored. The entry's rectangle 1, 2, 3, 4 is x, y, width, height, while the sheet holds
  // corners: z is 1 + 3 = 4.
  for (int i = a.GetRangeBegin(ShaderPropertySheet::kVector); i < a.GetRangeEnd(ShaderPropertySheet::kVector); ++i)
    if (a.GetNameAt(i) == GetShaderPropertyId("_ClipRect")) {
      sawClipRect = true;
      EXPECT_EQ(a.GetVectorAt(i).z, 4.0f) << "x + width";
    }
  EXPECT_TRUE(sawClipRect);
}

TEST_F(CanvasBatchBuild, ANestedCanvasIsAMarkerBatchWhereItsPlaceholderSorts) {
  CanvasBatchEntry nested = Quad(0, 0, 10, 10, 0, 0);
  nested.placeholder = 1;
  // The two quads share a material, yet the marker between them keeps them in separate batches. It
  // has no draws and uses up no draw index, so the third batch starts at draw 1.
  Build({Quad(0, 0, 10, 10, 1, 7), nested, Quad(0, 0, 10, 10, 1, 7)});
  ASSERT_EQ(data.GetBatches().size(), 3u);
  EXPECT_EQ(data.GetBatches()[1].nestedCanvas, 1);
  EXPECT_EQ(data.GetBatches()[1].drawCount, 0);
  EXPECT_EQ(data.GetBatches()[2].firstDraw, 1);
}

// --- the vertex writer ---------------------------------------------------------------------------

// A mesh's vertex data as the writer reads it: position, colour bytes and uv0 only.
class TestMeshData final : public SharedMeshData {
 public:
  // 24 bytes without padding. The colour at byte 12 and the uv at byte 16 have to agree with the
  // channel offsets set in the constructor.
  struct Vertex {
    float position[3];
    uint8_t color[4];
    float uv[2];
  };
  TestMeshData(std::vector<Vertex> vertices, std::vector<uint16_t> indices)
      : m_Vertices(std::move(vertices)), m_Indices(std::move(indices)) {
    m_View.layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    m_View.layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    m_View.layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    // The view points into m_Vertices, so it is filled after the vector has been moved in, and the
    // vector must not be resized afterwards. A copy of this object would still point at the first
    // one's vertices.
    m_View.data = reinterpret_cast<const uint8_t*>(m_Vertices.data());
    m_View.streamStrides[0] = sizeof(Vertex);
    m_View.vertexCount = uint32_t(m_Vertices.size());
  }
  const VertexDataView& GetVertexData() const override { return m_View; }
  const uint16_t* GetIndexData() const override { return m_Indices.data(); }
  uint32_t GetIndexCount() const override { return uint32_t(m_Indices.size()); }

 private:
  std::vector<Vertex> m_Vertices;
  std::vector<uint16_t> m_Indices;
  VertexDataView m_View;
};

// The layout in which the tests read written bytes back: 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
// Field order matters as much as size, and the assertion below catches only a change of size.
struct WrittenVertex {
  float position[3];
  float normal[3];
  uint8_t color[4];
  float uv0[2];
  float uv1[2];
  float tangent[4];
};
static_assert(sizeof(WrittenVertex) == UI::kCanvasVertexStride);

TEST(CanvasVertexWriter, TransformsChannelsFillsDefaultsAndRebasesIndicesOnTheDraw) {
  // The first vertex and the first three indices are decoys. The items start at vertex 1 and at
  // byte 6, which is three 16-bit indices in, so a position built from the 9s would show that an
  // offset was ignored.
  auto* mesh =
      NewWithLabel<TestMeshData>(kMemVertexData,
                                 std::vector<TestMeshData::Vertex>{{{9, 9, 9}, {0, 0, 0, 0}, {0, 0}},
                                                                   {{1, 2, 0}, {128, 255, 0, 255}, {0.25f, 0.5f}},
                                                                   {{3, 4, 0}, {255, 255, 255, 128}, {1, 1}}},
                                 std::vector<uint16_t>{0, 0, 0, 1, 2, 1});
  Matrix4x4f m = Matrix4x4f::identity;
  m.Get(0, 0) = 2.0f;  // x scaled by 2: the normal is divided by the first column's length
  m.Get(0, 3) = 10.0f;
  CanvasDrawItem items[2];
  for (CanvasDrawItem& item : items) {
    item.meshData = mesh;
    item.firstVertex = 1;
    item.vertexCount = 2;
    item.firstIndexByte = 6;
    item.indexCount = 3;
    item.matrix = m;
    item.valid = 1;
  }
  // Alpha is scaled but not converted to linear: 128 * 0.5 = 64 in both passes of the loop below.
  items[1].color[3] = 0.5f;
  items[1].baseVertex = 0;  // in the first item's draw: its indices follow on

  std::vector<WrittenVertex> vertices(4);
  std::vector<uint16_t> indices(6);
  for (bool linear : {false, true}) {
    UI::WriteCanvasVertices(items, 2, linear, reinterpret_cast<uint8_t*>(vertices.data()),
                            uint32_t(vertices.size() * sizeof(WrittenVertex)), indices.data(),
                            uint32_t(indices.size() * 2));
    // This is mesh vertex 1: x becomes 1 * 2 + 10 = 12 and y stays 2. The mesh has no normal,
    // tangent or uv1 channel, so those fields show the defaults the writer fills in.
    const WrittenVertex& v = vertices[0];
    EXPECT_EQ(v.position[0], 12.0f);
    EXPECT_EQ(v.position[1], 2.0f);
    EXPECT_EQ(v.normal[2], -0.5f) << "the default normal, over the first column's length";
    EXPECT_EQ(v.tangent[0], 1.0f);
    EXPECT_EQ(v.tangent[3], -1.0f);
    EXPECT_EQ(v.uv0[1], 0.5f);
    EXPECT_EQ(v.uv1[0], 0.0f);
    EXPECT_EQ(v.color[0], linear ? 55 : 128) << "byte 128 is about 0.216 in linear space";
    EXPECT_EQ(v.color[1], 255);
    EXPECT_EQ(vertices[3].color[3], 64) << "the item's alpha times the vertex alpha";
    // Mesh indices 1, 2, 1 first lose the item's first vertex and become 0, 1, 0. The second item
    // then adds the 2 vertices already written in the same draw, which gives 2, 3, 2.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 0, 2, 3, 2}));
  }

  // Mapped ranges too small for the second item: it is left out, nothing is written past them.
  std::vector<uint16_t> shortIndices(4, 0xAAAA);
  // The index range is 8 bytes and an item needs 3 * 2 = 6: the first fits, the second would end
  // at byte 12. The pattern left in the fourth slot shows that not even a part of the second was
  // written.
  UI::WriteCanvasVertices(items, 2, false, reinterpret_cast<uint8_t*>(vertices.data()),
                          uint32_t(vertices.size() * sizeof(WrittenVertex)), shortIndices.data(), 8);
  EXPECT_EQ(shortIndices[3], 0xAAAA);
  mesh->Release(kMemVertexData);
}

// --- whole generations from canvas renderers -----------------------------------------------------

class CanvasGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpCanvasObjectModel();
    m_Device = static_cast<GfxDeviceNull*>(CreateGfxDeviceNull());
    SetMainGfxDevice(m_Device);
    CreateJobQueue();  // stages 1-4 and the writer on workers, as in the player
  }
  // Runs against the order of SetUp: objects go first, while the job queue and the device still
  // exist for any work or buffers they hold, then the queue, then the device. The colour space is
  // global and some tests switch it to linear, so it is set back to gamma for whatever runs next.
  void TearDown() override {
    SetManagerInSlot(kTagManagerSlot, nullptr);  // a test's tag manager goes with its objects
    // Newest first, so elements go before the canvas they are parented to. Ids are kept instead of
    // pointers because a test may have destroyed an object already; an id that is no longer live
    // is skipped.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
      if (Object* object = InstanceIDToObjectIfLive(*it)) DestroyObjectChecked(object, 0);
    DestroyJobQueue();
    SetMainGfxDevice(nullptr);
    DeleteWithLabel(m_Device, kMemGfxDevice);
    SetActiveColorSpace(kGammaColorSpace);
    ReleaseScreenManager();
    CleanupObjectModel();
  }

  // Registers an object for TearDown and hands it back, so that creation calls can be wrapped in
  // place. An object created without it is not destroyed by the loop in TearDown.
  template <class T>
  T* Keep(T* object) {
    m_Objects.push_back(object->GetInstanceID());
    return object;
  }
  UI::Canvas* MakeCanvas(int32_t mode = UI::Canvas::kScreenSpaceOverlay, Camera* camera = nullptr) {
    GameObject* object = Keep(MakeGameObjectWithComponents("Canvas", "RectTransform", nullptr));
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByClass(*object, kCanvasClassID, nullptr, nullptr));
    // Mode and camera are changed while the canvas is disabled, so that enabling it sees both
    // settings together and not a half-configured canvas.
    canvas->SetEnabled(false);
    canvas->SetRenderMode(mode);
    canvas->SetCamera(camera);
    canvas->SetEnabled(true);
    return canvas;
  }
  Camera* MakeCamera() {
    GameObject* object = Keep(MakeGameObjectWithComponents("Eye", "Transform", nullptr));
    return static_cast<Camera*>(AddComponentByClass(*object, kCameraClassID, nullptr, nullptr));
  }
  // A quad of the given rectangle per submesh (all submeshes over the same four vertices).
  Mesh* MakeQuadMesh(float x, float y, float size, int32_t submeshes, ColorRGBA32 color) {
    auto* mesh =
        Keep(static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    const Vector3f quad[4] = {{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}};
    mesh->SetVertices(quad, 4);
    const ColorRGBA32 colors[4] = {color, color, color, color};
    mesh->SetColors32(colors, 4);
    // The submesh count comes first because the triangles are set by submesh number. The corners
    // run bottom left, bottom right, top left, top right, so triangles 0 1 2 and 2 1 3 share the
    // diagonal between 1 and 2.
    mesh->SetSubMeshCount(uint32_t(submeshes), false);
    const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
    for (int32_t s = 0; s < submeshes; ++s) EXPECT_TRUE(mesh->SetTriangles(indices, 6, uint32_t(s)));
    return mesh;
  }
  UI::CanvasRenderer* MakeElement(UI::Canvas& canvas, Mesh* mesh, const std::vector<Material*>& materials) {
    GameObject* object = Keep(MakeGameObjectWithComponents("Element", "RectTransform", nullptr));
    // The object joins the canvas before the renderer component is added, so the component is
    // created already under its canvas. The material count is likewise set before the slots are
    // filled.
    object->GetTransform()->SetParent(canvas.GetTransform());
    auto* renderer =
        static_cast<UI::CanvasRenderer*>(AddComponentByClass(*object, kCanvasRendererClassID, nullptr, nullptr));
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(int32_t(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i) renderer->SetMaterial(materials[i], int32_t(i));
    return renderer;
  }
  Material* MakeMaterial() { return Keep(Material::CreateObject()); }
  // The cast holds for the fixture's null device, whose buffers keep their bytes in storage. On a
  // threaded device the buffer is a ThreadedBuffer, and the test for that goes through its real
  // member instead.
  static const WrittenVertex* Vertices(const CanvasBatchData& data) {
    return reinterpret_cast<const WrittenVertex*>(static_cast<NullGfxBuffer*>(data.GetVertexBuffer())->storage.data());
  }
  static const uint16_t* Indices(const CanvasBatchData& data) {
    return reinterpret_cast<const uint16_t*>(static_cast<NullGfxBuffer*>(data.GetIndexBuffer())->storage.data());
  }

  GfxDeviceNull* m_Device = nullptr;
  std::vector<int32_t> m_Objects;
};

TEST_F(CanvasGenerationTest, RenderersBecomeBatchesAndBuffersOnTheWorkers) {
  SetActiveColorSpace(kLinearColorSpace);
  UI::Canvas* canvas = MakeCanvas();
  Material* first = MakeMaterial();
  Material* second = MakeMaterial();
  // Nine submeshes and nine materials: eight entries (the ninth is not drawn), all alike.
  MakeElement(*canvas, MakeQuadMesh(10, 10, 50, 9, ColorRGBA32(128, 128, 128, 255)), std::vector<Material*>(9, first));
  // Three submeshes and two materials: two entries.
  MakeElement(*canvas, MakeQuadMesh(300, 10, 50, 3, ColorRGBA32(255, 255, 255, 255)), {second, first});
  MakeElement(*canvas, MakeQuadMesh(400, 10, 0, 1, ColorRGBA32(255, 255, 255, 255)), {first});  // no area
  // The hook starts the generation and may return while workers are still running, so batches and
  // buffers are read only after WaitForJobs.
  GetPlayerLoopHooks().canvasWillRender();
  CanvasBatchData& data = canvas->GetBatchData();
  data.WaitForJobs();

  // Apart from each other the two materials make two batches of one draw each; the zero-area
  // quad is dropped on a screen-space canvas.
  ASSERT_EQ(data.GetBatches().size(), 2u);
  const UI::CanvasDraw* firstDraw = nullptr;
  for (const CanvasBatch& batch : data.GetBatches()) {
    ASSERT_EQ(batch.drawCount, 1);
    if (batch.materialId == first->GetInstanceID()) firstDraw = &data.GetDraw(batch.firstDraw);
  }
  ASSERT_NE(firstDraw, nullptr);
  // Materials pair with submeshes by number: the second element's submesh 1 uses this material and
  // its submesh 2 has none. With the first element's eight entries that makes 9 * 6 = 54 indices.
  EXPECT_EQ(firstDraw->range.indexCount, 9u * 6u) << "eight entries and the second element's";
  EXPECT_EQ(data.GetDrawsInUse(), 2);
  ASSERT_NE(data.GetVertexBuffer(), nullptr);
  EXPECT_EQ(Vertices(data)[firstDraw->range.baseVertex].color[0], 55) << "byte 128 in linear space";
  // Each entry writes its own four vertices, although the submeshes share them in the mesh. Adding
  // 6 skips the first entry's indices, and the second entry's first index, 0 in the mesh, has
  // become 4.
  EXPECT_EQ(Indices(data)[firstDraw->range.firstIndexByte / 2 + 6], 4)
      << "the second entry's indices follow on its draw's vertices";
  const MinMaxAABB& bounds = canvas->GetBounds();
  // From 10 to 300 + 50 = 350 is 340 wide. The dropped quad at x = 400 must not stretch the
  // bounds.
  EXPECT_FLOAT_EQ(bounds.GetMax().x - bounds.GetMin().x, 340.0f);

  // An alpha of 0 (a canvas group) leaves no batches.
  auto* group = AddComponentByClass(canvas->GetGameObject(), kCanvasGroupClassID, nullptr, nullptr);
  static_cast<UI::CanvasGroup*>(group)->SetAlpha(0.0f);
  canvas->SetFlags(UI::Canvas::kFlagRegenerateBatches);
  GetPlayerLoopHooks().canvasWillRender();
  data.WaitForJobs();
  EXPECT_TRUE(data.GetBatches().empty());
}

TEST_F(CanvasGenerationTest, OnAThreadedDeviceTheRenderThreadWritesTheBuffers) {
  // The map may exist already, so this test destroys it only if it was the one to create it.
  const bool hadMap = HasTextureIdMap();
  if (!hadMap) CreateTextureIdMap();
  auto* client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererNull, kGfxCreateThreaded));
  ASSERT_NE(client, nullptr);
  SetMainGfxDevice(client);
  SetActiveColorSpace(kLinearColorSpace);
  UI::Canvas* canvas = MakeCanvas();
  Material* material = MakeMaterial();
  for (int i = 0; i < 40; ++i)
    MakeElement(*canvas, MakeQuadMesh(float(i % 10) * 60, float(i / 10) * 60, 50, 1, ColorRGBA32(128, 64, 255, 255)),
                {material});
  // Three generations start with no wait between them, so a later one can begin while the render
  // thread is still busy with an earlier one.
  for (int frame = 0; frame < 3; ++frame) {
    canvas->SetFlags(UI::Canvas::kFlagRegenerateBatches);
    GetPlayerLoopHooks().canvasWillRender();
  }
  CanvasBatchData& data = canvas->GetBatchData();
  // Two waits are needed: the first makes the batches readable, the second lets the render thread
  // finish its writes before the buffer bytes are read.
  data.WaitForJobs();
  client->WaitForGpuIdle();
  ASSERT_EQ(data.GetBatches().size(), 1u);
  const UI::CanvasDraw& draw = data.GetDraw(data.GetBatches()[0].firstDraw);
  EXPECT_EQ(draw.range.indexCount, 40u * 6u);
  // The client hands out ThreadedBuffer objects; real is the null device's own buffer behind each
  // of them, where the bytes end up.
  auto* vertices = static_cast<NullGfxBuffer*>(static_cast<ThreadedBuffer*>(data.GetVertexBuffer())->real);
  auto* indices = static_cast<NullGfxBuffer*>(static_cast<ThreadedBuffer*>(data.GetIndexBuffer())->real);
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(indices, nullptr);
  // 40 quads of 4 vertices and 6 indices make 160 and 240. These are fatal checks so that the
  // reads below cannot run past short storage.
  ASSERT_GE(vertices->storage.size(), 160u * sizeof(WrittenVertex));
  ASSERT_GE(indices->storage.size(), 240u * sizeof(uint16_t));
  const auto* written = reinterpret_cast<const WrittenVertex*>(vertices->storage.data());
  for (uint32_t v = 0; v < 160; ++v) {
    EXPECT_EQ(written[draw.range.baseVertex + v].color[0], 55) << v;
    EXPECT_EQ(written[draw.range.baseVertex + v].color[2], 255) << v;
  }
  const auto* index = reinterpret_cast<const uint16_t*>(indices->storage.data()) + draw.range.firstIndexByte / 2;
  // Indices count from the draw's base vertex, which is not added in: quad 39 starts at 156, and
  // its sixth index names its fourth vertex, 159.
  EXPECT_EQ(index[6 * 39 + 5], 39 * 4 + 3) << "the last quad's last index";

  // Freed through the threaded device before it goes.
  for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    if (Object* object = InstanceIDToObjectIfLive(*it)) DestroyObjectChecked(object, 0);
  // The objects are gone, so TearDown has none left to destroy under the other device. The wait
  // that follows lets the render thread work through the releases before the client is deleted,
  // and the main device is switched back first so that it does not point at a deleted one.
  m_Objects.clear();
  client->WaitForGpuIdle();
  SetMainGfxDevice(m_Device);
  DeleteWithLabel(client, kMemGfxDevice);
  if (!hadMap) DestroyTextureIdMap();
}

TEST_F(CanvasGenerationTest, ReleasingAndRegeneratingWhileJobsRunIsSafe) {
  UI::Canvas* canvas = MakeCanvas();
  Material* material = MakeMaterial();
  std::vector<UI::CanvasRenderer*> renderers;
  for (int i = 0; i < 300; ++i)
    renderers.push_back(MakeElement(
        *canvas, MakeQuadMesh(float(i % 40) * 15, float(i / 40) * 15, 20, 2, ColorRGBA32(255, 255, 255, 255)),
        {material, material}));
  for (int frame = 0; frame < 4; ++frame) {
    GetPlayerLoopHooks().canvasWillRender();
    // Changes while the generation runs: the canvas waits before touching its instructions.
    const float color[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    // Frame f recolours renderer f and destroys renderer f + 100. The ranges 0 to 3 and 100 to 103
    // do not meet, so no destroyed renderer is touched again. There is deliberately no WaitForJobs
    // in this loop: a wait here would leave nothing running to collide with.
    renderers[size_t(frame)]->SetColor(color);
    DestroyObjectChecked(&renderers[size_t(frame + 100)]->GetGameObject(), 0);
    if (frame == 2) canvas->OnDeviceResourcesDropped();
  }
  GetPlayerLoopHooks().canvasWillRender();
  CanvasBatchData& data = canvas->GetBatchData();
  data.WaitForJobs();
  ASSERT_EQ(data.GetBatches().size(), 1u);
  uint32_t indices = 0;
  // The sum runs over the batch's draws, so the check does not depend on how the batch is split.
  // 300 less the 4 destroyed leaves 296 elements, each with two submeshes of 6 indices.
  for (int32_t d = 0; d < data.GetBatches()[0].drawCount; ++d) indices += data.GetDraw(d).range.indexCount;
  EXPECT_EQ(indices, 296u * 12u);
}

TEST_F(CanvasGenerationTest, CameraCanvasesBecomeOneRendererPerBatchOfTheirEnabledCamera) {
  Camera* camera = MakeCamera();
  UI::Canvas* canvas = MakeCanvas(UI::Canvas::kScreenSpaceCamera, camera);
  Material* first = MakeMaterial();
  Material* second = MakeMaterial();
  MakeElement(*canvas, MakeQuadMesh(0, 0, 10, 1, ColorRGBA32(255, 255, 255, 255)), {first});
  MakeElement(*canvas, MakeQuadMesh(50, 0, 10, 1, ColorRGBA32(255, 255, 255, 255)), {second});
  // The first hook builds the batches and the second hands them to the cameras, so their order
  // cannot be swapped.
  GetPlayerLoopHooks().canvasWillRender();
  GetPlayerLoopHooks().canvasRenderCameras();
  // Held by reference, so the counts below follow the camera's list as it is cleared and filled
  // again.
  const IntermediateRenderers& renderers = camera->GetIntermediateRenderers();
  ASSERT_EQ(renderers.GetCount(), 2u) << "one per batch";
  auto* submitted = static_cast<CanvasBatchIntermediateRenderer*>(renderers.GetNodes()[0].renderer);
  // Layer and order are each offset by 0x8000, which lets signed values compare as unsigned: layer
  // 0 and order 0 give 0x8000 in both halves.
  EXPECT_EQ(submitted->GetSortingValue(), 0x80008000u) << "layer 0, order 0";
  EXPECT_EQ(submitted->GetSubDraws().size(), 1u);
  EXPECT_EQ(canvas->GetBatchData().GetIntermediateRenderers().first != nullptr, true);
  camera->ClearIntermediateRenderers(0);

  // A disabled camera gets nothing from the frame's hook, but a render on request still draws it.
  camera->SetEnabled(false);
  GetPlayerLoopHooks().canvasRenderCameras();
  EXPECT_EQ(renderers.GetCount(), 0u);
  UI::CanvasManager::RenderCanvasesForCamera(*camera);
  EXPECT_EQ(renderers.GetCount(), 2u);
  // A destroyed canvas leaves no renderer linked to it.
  DestroyObjectChecked(&canvas->GetGameObject(), 0);
  // The camera's list still holds the renderers after their canvas is gone, so they can be
  // examined here. The link back to the canvas is what has to be cut.
  auto* left = static_cast<CanvasBatchIntermediateRenderer*>(renderers.GetNodes()[0].renderer);
  EXPECT_FALSE(left->IsLinked());
  camera->ClearIntermediateRenderers(0);
}

TEST_F(CanvasGenerationTest, ACanvasOnALayerBeforeTheDefaultIsSubmittedWithTheLowerSortingValue) {
  TagManager* tags = MakeTagManagerWithSortingLayers();
  ASSERT_NE(tags, nullptr);
  Keep(tags);
  Camera* camera = MakeCamera();
  Material* material = MakeMaterial();
  UI::Canvas* front = MakeCanvas(UI::Canvas::kScreenSpaceCamera, camera);  // "Default", order 0
  UI::Canvas* back = MakeCanvas(UI::Canvas::kScreenSpaceCamera, camera);
  back->SetSortingLayerID(11);  // "Back", one before "Default"
  back->SetSortingOrder(5);     // a higher order does not lift it past the layer
  for (UI::Canvas* canvas : {front, back})
    MakeElement(*canvas, MakeQuadMesh(0, 0, 10, 1, ColorRGBA32(255, 255, 255, 255)), {material});
  GetPlayerLoopHooks().canvasWillRender();
  GetPlayerLoopHooks().canvasRenderCameras();
  const IntermediateRenderers& renderers = camera->GetIntermediateRenderers();
  ASSERT_EQ(renderers.GetCount(), 2u);
  std::vector<uint32_t> values;
  for (size_t i = 0; i < renderers.GetCount(); ++i)
    values.push_back(
        static_cast<CanvasBatchIntermediateRenderer*>(renderers.GetNodes()[i].renderer)->GetSortingValue());
  std::sort(values.begin(), values.end());  // unsigned, as the renderers' keys are compared
  // One layer before the default gives 0x8000 - 1 = 0x7FFF in the high half, and order 5 gives
  // 0x8005 in the low half. 0x7FFF8005 is below 0x80008000, so an order cannot outweigh a layer.
  EXPECT_EQ(values, (std::vector<uint32_t>{0x7FFF8005u, 0x80008000u})) << "the earlier layer first";
  camera->ClearIntermediateRenderers(0);
}

// A canvas of several blocks generates through the job chain on workers, and on the calling
// thread without them: the batches, draws and written bytes are the same.
TEST_F(CanvasGenerationTest, TheJobChainAndTheCallingThreadGiveTheSameBatchesAndBytes) {
  SetActiveColorSpace(kLinearColorSpace);
  UI::Canvas* canvas = MakeCanvas();
  Material* materials[2] = {MakeMaterial(), MakeMaterial()};
  std::mt19937 random(11);
  // The scene is built once and then generated several times, so the comparison does not depend on
  // which random values came up. One or two submeshes per element and two materials in random
  // slots give overlaps that stack and overlaps that merge.
  for (int i = 0; i < 2600; ++i) {
    const float x = float(random() % 900), y = float(random() % 700), size = float(4 + random() % 40);
    // Braces fix the order in which the four random numbers are drawn, left to right, which a call
    // in parentheses would not. Alpha runs from 1 to 255 and so is never 0.
    const ColorRGBA32 color{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(1 + random() % 255)};
    UI::CanvasRenderer* element = MakeElement(*canvas, MakeQuadMesh(x, y, size, 1 + int32_t(random() % 2), color),
                                              {materials[random() % 2], materials[random() % 2]});
    if (random() % 10 == 0) element->EnableRectClipping(0, 0, 450, 350);
  }
  // Copies of everything that is compared, needed because the next generation replaces the
  // canvas's own batches, draws and buffers.
  struct Generation {
    std::vector<std::array<int32_t, 4>> batches;
    std::vector<std::array<uint32_t, 4>> draws;
    std::vector<uint8_t> vertices, indices;
  };
  canvas->GetBatchData().SetInPlaceInstructionLimit(1024);  // the chain from two blocks on
  auto generate = [&](int workers) {
    // The queue can be replaced at this point because no generation is in flight: each earlier
    // call of this lambda ended its own with WaitForJobs.
    DestroyJobQueue();
    CreateJobQueue(workers);
    canvas->SetFlags(UI::Canvas::kFlagRegenerateBatches);
    GetPlayerLoopHooks().canvasWillRender();
    CanvasBatchData& data = canvas->GetBatchData();
    data.WaitForJobs();
    Generation g;
    uint32_t vertexCount = 0, indexCount = 0;
    for (const CanvasBatch& batch : data.GetBatches()) {
      g.batches.push_back({batch.nestedCanvas, batch.materialId, batch.firstDraw, batch.drawCount});
      for (int32_t d = 0; d < batch.drawCount; ++d) {
        const DrawBuffersRange& range = data.GetDraw(batch.firstDraw + d).range;
        g.draws.push_back({range.firstIndexByte, range.indexCount, range.baseVertex, range.vertexCount});
        // The end of the furthest draw tells how many vertices and indices were written. The
        // buffers may be larger, and bytes past that point are left out of the comparison.
        vertexCount = std::max(vertexCount, range.baseVertex + range.vertexCount);
        indexCount = std::max(indexCount, range.firstIndexByte / 2 + range.indexCount);
      }
    }
    const auto* vertices = reinterpret_cast<const uint8_t*>(Vertices(data));
    const auto* indices = reinterpret_cast<const uint8_t*>(Indices(data));
    g.vertices.assign(vertices, vertices + size_t(vertexCount) * sizeof(WrittenVertex));
    g.indices.assign(indices, indices + size_t(indexCount) * 2);
    return g;
  };
  const Generation inPlace = generate(0);
  // A near-empty generation would make the comparisons below pass without testing much, so a real
  // spread of draws is demanded first.
  ASSERT_GT(inPlace.draws.size(), 10u);
  // Several rounds, because workers may interleave differently each time while the result has to
  // stay the same.
  for (int round = 0; round < 3; ++round) {
    const Generation chained = generate(3);
    EXPECT_EQ(chained.batches, inPlace.batches) << round;
    EXPECT_EQ(chained.draws, inPlace.draws) << round;
    EXPECT_TRUE(chained.vertices == inPlace.vertices) << round;
    EXPECT_TRUE(chained.indices == inPlace.indices) << round;
  }
}

TEST_F(CanvasGenerationTest, EntriesSharingMeshDataGiveBackEveryReferenceTheyTook) {
  // Runs of entries on one mesh data take and give back their references together: runs cut by
  // another mesh, by an entry that is not drawn and by the blocks' borders, on the calling thread
  // and on the workers, must leave each mesh data with the instructions' references alone.
  Material* material = MakeMaterial();
  const std::vector<TestMeshData::Vertex> quad = {{{0, 0, 0}, {255, 255, 255, 255}, {0, 0}},
                                                  {{0, 10, 0}, {255, 255, 255, 255}, {0, 1}},
                                                  {{10, 10, 0}, {255, 255, 255, 255}, {1, 1}},
                                                  {{10, 0, 0}, {255, 255, 255, 255}, {1, 0}}};
  // Made with plain new and therefore removed with plain delete below, unlike the mesh in the
  // writer test, which is allocated and released under a memory label.
  TestMeshData* meshes[2] = {new TestMeshData(quad, {0, 1, 2, 2, 3, 0}), new TestMeshData(quad, {0, 1, 2, 2, 3, 0})};
  std::vector<UI::CanvasRenderInstruction> instructions(3000);
  // The references expected to remain after a generation: 1 from creation, plus one for each
  // instruction that is pointed at the data.
  int32_t held[2] = {1, 1};
  for (int i = 0; i < int(instructions.size()); ++i) {
    UI::CanvasRenderInstruction& in = instructions[size_t(i)];
    // The periods 7, 5 and 11 share no factor, so each combination of other mesh, double entry and
    // culled entry comes up once in 385 instructions and several times in 3000.
    const int mesh = i % 7 == 3 ? 1 : 0;
    in.drawCount = i % 5 == 0 ? 2 : 1;  // two entries of one instruction on the same data
    for (int32_t k = 0; k < in.drawCount; ++k) {
      in.materialIds[k] = material->GetInstanceID();
      in.subMeshes[k] = UI::CanvasSubMesh{0, 6, 0, 4};
    }
    in.textureId = 1;
    in.cull = i % 11 == 6 ? 1 : 0;  // not drawn: takes no reference
    in.SetMeshData(meshes[mesh]);
    ++held[mesh];
    in.index = i;
    in.matrix.SetTranslate(Vector3f(float(i % 100) * 12.0f, float(i / 100) * 12.0f, 0.0f));
    in.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    // Comes after the matrix and the local bounds are set, as the canvas bounds follow from both.
    // Steps of 12 for quads of 10 keep the instructions apart.
    in.UpdateCanvasBounds();
  }
  for (int workers : {0, 3}) {
    DestroyJobQueue();
    CreateJobQueue(workers);
    CanvasBatchData data;
    // 1 << 30 lies far above the 3000 instructions and keeps the work in place; 1024 lies below
    // them and sends it through the job chain.
    data.SetInPlaceInstructionLimit(workers == 0 ? 1 << 30 : 1024);
    for (int round = 0; round < 2; ++round) {
      const int32_t count = int32_t(instructions.size());
      // The vertex and index totals are upper bounds: an instruction has at most two entries of 4
      // vertices and 6 indices, which makes 8 and 12.
      data.ScheduleGeneration(count, instructions.data(), count * 8, count * 12, true, 0.1f, 120, 1.0f);
      data.WaitForJobs();
      ASSERT_FALSE(data.GetBatches().empty()) << workers;
      // Checked once the jobs have finished: a reference not given back shows as a higher count,
      // one given back twice as a lower count. The second round starts over the data the first one
      // left behind.
      EXPECT_EQ(meshes[0]->GetRefCount(), held[0]) << workers << " " << round;
      EXPECT_EQ(meshes[1]->GetRefCount(), held[1]) << workers << " " << round;
    }
    data.Release();
  }
  // Dropping the instructions' references brings each count back to the one from creation, and the
  // direct delete below relies on nobody else holding the data.
  for (UI::CanvasRenderInstruction& in : instructions) in.SetMeshData(nullptr);
  for (TestMeshData* mesh : meshes) {
    EXPECT_EQ(mesh->GetRefCount(), 1);
    delete mesh;
  }
}

TEST_F(CanvasGenerationTest, KeptCanvasInputsReadAndGenerateWithoutHarm) {
  // The body states no expectation of its own. It runs in the fixture so that the inputs find an
  // object model, a null device and a job queue in place.
  ReplayFuzzCorpus(VELTO_CANVAS_FUZZ_CORPUS, &FuzzCanvasInput);
}

TEST(CanvasSortingValue, OrdersLayerThenOrderAsOneUnsignedNumber) {
  EXPECT_EQ(UI::Canvas::ComputeSortingValue(0, 0), 0x80008000u);
  // The layer fills the high half and the order the low half: (-1, -32768) gives 0x7FFF0000, above
  // any order on layer -2, and (0, 32767) gives 0x8000FFFF, one below (1, -32768) at 0x80010000.
  // Comparing neighbours is enough, since less-than carries along the list.
  const std::pair<int32_t, int32_t> ascending[] = {{-2, 100}, {-1, -32768}, {-1, 5},     {0, -1},
                                                   {0, 0},    {0, 32767},   {1, -32768}, {3, 0}};
  for (size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_LT(UI::Canvas::ComputeSortingValue(ascending[i - 1].first, ascending[i - 1].second),
              UI::Canvas::ComputeSortingValue(ascending[i].first, ascending[i].second))
        << i;
}

}  // namespace
