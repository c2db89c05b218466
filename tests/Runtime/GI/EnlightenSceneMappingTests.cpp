// The global-illumination scene mapping: lookups, terrain chunks, the appending and removal of
// additively loaded scenes, and what a load checks.

#include <gtest/gtest.h>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// The four components differ and are exact binary fractions, so a stored vector that comes back
// with swapped or rescaled components fails a plain equality check. The instance ID is set
// directly, and no object with that ID has to exist.
EnlightenRendererInformation RendererEntry(int32_t id, int32_t system) {
  EnlightenRendererInformation e;
  e.renderer.SetInstanceID(id);
  e.systemId = system;
  e.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
  return e;
}

// The same number goes into the first half of the input hash and the second half of the radiosity
// hash. For 5 that gives Hash128(5, 0) and Hash128(0, 5), so a lookup that compares the wrong hash
// cannot match by accident.
EnlightenSystemInformation SystemEntry(uint32_t first, uint32_t size, int32_t atlas, uint64_t hash) {
  EnlightenSystemInformation s;
  s.rendererIndex = first;
  s.rendererSize = size;
  s.atlasIndex = atlas;
  s.inputSystemHash = Hash128(hash, 0);
  s.radiositySystemHash = Hash128(0, hash);
  return s;
}

EnlightenSystemAtlasInformation AtlasEntry(int32_t firstSystem) {
  EnlightenSystemAtlasInformation a;
  a.atlasSize = 64;
  a.firstSystemId = firstSystem;
  return a;
}

/// n systems of one renderer each, system i in atlas atlasOf(i), renderer ids from firstID.
EnlightenSceneMapping MakeScene(int32_t systems, int32_t atlases, int32_t firstID, uint64_t firstHash) {
  EnlightenSceneMapping m;
  for (int32_t i = 0; i < systems; ++i) {
    m.m_Renderers.push_back(RendererEntry(firstID + i, i));
    // The clamp puts the systems beyond the atlas count into the last atlas: with 3 systems and 2
    // atlases the indices are 0, 1, 1.
    m.m_Systems.push_back(SystemEntry(uint32_t(i), 1, std::min(i, atlases - 1), firstHash + uint64_t(i)));
  }
  // Atlas a starts at system a because of the clamp above. This needs at least as many systems as
  // atlases.
  for (int32_t a = 0; a < atlases; ++a) m.m_SystemAtlases.push_back(AtlasEntry(a));
  // The renderers were pushed straight into the table, so the lookup has to be rebuilt before a
  // search by ID can find them.
  m.RebuildRendererLookup();
  return m;
}

TEST(EnlightenSceneMappingTest, LookupsByRendererAndSystem) {
  EnlightenSceneMapping m;
  // The IDs are deliberately out of order, and 77 stands at indices 3 and 7, once in each system.
  // The lookup therefore cannot rely on table order and needs a rule for duplicates.
  const int32_t ids[8] = {40, 10, 30, 77, 20, 50, 60, 77};
  for (int32_t i = 0; i < 8; ++i) m.m_Renderers.push_back(RendererEntry(ids[i], i < 4 ? 0 : 1));
  m.m_Systems.push_back(SystemEntry(0, 4, 0, 5));
  m.m_Systems.push_back(SystemEntry(4, 4, 0, 5));  // shares the first system's hash
  // An empty system: its first renderer index 8 equals the renderer count, which is allowed
  // because its size is 0. It is the one system in atlas 1.
  m.m_Systems.push_back(SystemEntry(8, 0, 1, 6));
  m.m_SystemAtlases.push_back(AtlasEntry(0));
  m.m_SystemAtlases.push_back(AtlasEntry(2));
  m.RebuildRendererLookup();

  EXPECT_EQ(m.FindRendererInformation(77), &m.m_Renderers[3]) << "a renderer listed twice is found at its lowest index";
  EXPECT_EQ(m.FindRendererInformation(20), &m.m_Renderers[4]);
  // 21 falls between the listed IDs 20 and 30, so a search that stops at the nearest entry without
  // comparing it would fail here.
  EXPECT_EQ(m.FindRendererInformation(21), nullptr);
  EXPECT_EQ(m.GetInputSystemHashForRenderer(20), Hash128(5, 0));
  EXPECT_FALSE(m.GetInputSystemHashForRenderer(99).IsValid());
  EXPECT_EQ(m.FindSystemIndex(Hash128(5, 0)), 0) << "the lower of two systems sharing a hash";
  EXPECT_EQ(m.FindSystemIndex(Hash128(7, 0)), -1);
  // The hash leads to system 2, whose atlasIndex 1 selects the second atlas.
  EXPECT_EQ(m.FindAtlasInformation(Hash128(6, 0)), &m.m_SystemAtlases[1]);
  EXPECT_EQ(m.GetAtlasInformation(nullptr), nullptr);
  dynamic_array<Hash128> hashes;
  // The output starts with one stale entry. Three results for three systems show that the call
  // replaces the contents; appending would give four.
  hashes.push_back(Hash128(1, 1));
  m.GetRadiositySystemHashes(hashes);
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes[2], Hash128(0, 6));
  EXPECT_EQ(m.GetSystemRenderers(1), &m.m_Renderers[4]);
  EXPECT_EQ(m.GetSystemRenderers(-1), nullptr);
  // 3 is one past the last system, the first index that has to be refused.
  EXPECT_EQ(m.GetSystemRenderers(3), nullptr);
  EXPECT_EQ(m.GetSystemRendererCount(0), 4);
  EXPECT_EQ(m.GetSystemRendererCount(3), 0);
  EXPECT_EQ(m.GetSystemRendererCount(-1), 0);
  const Vector4f st = m.GetDynamicLightmapST(nullptr, m.m_Renderers[0]);
  EXPECT_EQ(st, Vector4f(0.5f, 0.25f, 0.125f, 0.0625f)) << "no renderer: the stored vector";
}

TEST(EnlightenSceneMappingTest, TerrainChunks) {
  EnlightenSceneMapping m;
  for (int32_t i = 0; i < 18; ++i) {
    // Systems 0 to 9 get renderers 100 to 109. Systems 10 to 17 all name renderer 500, as a
    // terrain is one renderer spread over one system per chunk.
    m.m_Renderers.push_back(RendererEntry(i < 10 ? 100 + i : 500, i));
    m.m_Systems.push_back(SystemEntry(uint32_t(i), 1, 0, 1000 + uint64_t(i)));
  }
  m.m_SystemAtlases.push_back(AtlasEntry(0));
  // First system 10 with 4 x 2 chunks covers systems 10 to 17, the eight entries of renderer 500.
  m.m_TerrainChunks.push_back({10, 4, 2});
  m.RebuildRendererLookup();

  float rect[4] = {};
  // Hash 1015 is system 15, chunk 5 of the terrain. 5 % 4 = 1 and 5 / 4 = 1 give column 1, row 1.
  // A chunk is 1/4 wide and 1/2 high, so size and offset are both (0.25, 0.5).
  ASSERT_TRUE(m.GetTerrainChunkUVRect(rect, 500, Hash128(1015, 0)));
  EXPECT_FLOAT_EQ(rect[0], 0.25f);
  EXPECT_FLOAT_EQ(rect[1], 0.5f);
  EXPECT_FLOAT_EQ(rect[2], 0.25f);
  EXPECT_FLOAT_EQ(rect[3], 0.5f);
  EXPECT_FALSE(m.GetTerrainChunkUVRect(rect, 500, Hash128(1005, 0))) << "a system outside the terrain";
  // The system is a terrain chunk but renderer 101 is not the terrain, so both arguments have to
  // agree.
  EXPECT_FALSE(m.GetTerrainChunkUVRect(rect, 101, Hash128(1015, 0)));
  int32_t first = 0, x = 0, y = 0;
  // Outputs the caller doesn't need may be null.
  ASSERT_TRUE(m.FindTerrainChunks(500, &first, &x, nullptr));
  EXPECT_EQ(first, 10);
  EXPECT_EQ(x, 4);
  EXPECT_FALSE(m.FindTerrainChunks(100, nullptr, nullptr, nullptr));
  ASSERT_TRUE(m.GetTerrainChunkCounts(&x, &y, Hash128(1010, 0)));
  EXPECT_EQ(y, 2);
  // System 11 is part of the terrain but not its first system, and the counts are answered for the
  // first system's hash alone.
  EXPECT_FALSE(m.GetTerrainChunkCounts(&x, &y, Hash128(1011, 0)));
  // A terrain of zero chunks answers no rectangle instead of dividing by zero.
  m.m_TerrainChunks[0].numChunksInX = 0;
  EXPECT_FALSE(m.GetTerrainChunkUVRect(rect, 500, Hash128(1010, 0)));
}

TEST(EnlightenSceneMappingTest, AppendingAndRemovingScenesRebaseTheTables) {
  // 5 renderers, 3 systems, 2 atlases in the current mapping.
  EnlightenSceneMapping m;
  // The nested condition gives the system IDs 0, 0, 1, 1, 2, in step with the renderer ranges of
  // the three systems below.
  for (int32_t i = 0; i < 5; ++i) m.m_Renderers.push_back(RendererEntry(i + 1, i < 2 ? 0 : i - 2 < 2 ? 1 : 2));
  m.m_Systems.push_back(SystemEntry(0, 2, 0, 1));
  m.m_Systems.push_back(SystemEntry(2, 2, 0, 2));
  m.m_Systems.push_back(SystemEntry(4, 1, 1, 3));
  m.m_SystemAtlases.push_back(AtlasEntry(0));
  m.m_SystemAtlases.push_back(AtlasEntry(2));
  // The tables filled so far become the range of scene 7, so that the appended scene gets a second
  // range.
  m.SetSingleScene(7);
  ASSERT_EQ(m.GetSceneRanges().size(), 1u);

  EnlightenSceneMapping added;  // 2 renderers, 1 system, 1 atlas
  added.m_Renderers.push_back(RendererEntry(90, 0));
  added.m_Renderers.push_back(RendererEntry(91, 0));
  added.m_Systems.push_back(SystemEntry(0, 2, 0, 50));
  added.m_SystemAtlases.push_back(AtlasEntry(0));
  added.m_TerrainChunks.push_back({0, 1, 1});
  // The added scene numbers its tables from zero. Appending adds the current sizes to its indices:
  // 5 for renderers, 3 for systems, 2 for atlases. No rebuild is called here, so finding renderer
  // 91 below depends on the append refreshing the lookup.
  m.AppendScene(8, added);
  EXPECT_EQ(m.m_Systems[3].rendererIndex, 5u);
  EXPECT_EQ(m.m_Systems[3].atlasIndex, 2);
  EXPECT_EQ(m.m_Renderers[5].systemId, 3);
  EXPECT_EQ(m.m_Renderers[6].systemId, 3);
  EXPECT_EQ(m.m_SystemAtlases[2].firstSystemId, 3);
  EXPECT_EQ(m.m_TerrainChunks[0].firstSystemId, 3);
  EXPECT_EQ(m.FindRendererInformation(91), &m.m_Renderers[6]);
  // A range counts systems: the count is 1 although the scene brought two renderers. The reference
  // is read before RemoveScene changes the list.
  const SceneIndexRange& range = m.GetSceneRanges()[1];
  EXPECT_EQ(range.sceneHandle, 8);
  EXPECT_EQ(range.first, 3);
  EXPECT_EQ(range.count, 1);
  EXPECT_EQ(m.m_Probesets.size(), 0u);

  // Removing the last scene: no shift.
  const IndexShift last = m.RemoveScene(m.FindSceneRange(8));
  EXPECT_TRUE(last.IsNoShift());
  EXPECT_EQ(m.m_Systems.size(), 3u);
  EXPECT_EQ(m.m_TerrainChunks.size(), 0u) << "its terrain went with it";
  EXPECT_EQ(m.FindRendererInformation(91), nullptr);
}

TEST(EnlightenSceneMappingTest, RemovingAMiddleSceneShiftsTheLaterAtlases) {
  // Scene A: systems 0-1 in atlases 0-1; scene B: systems 2-3 in atlases 2 and 3; scene C:
  // system 4 in atlas 4 and a terrain of it.
  EnlightenSceneMapping m = MakeScene(2, 2, 1, 100);
  m.SetSingleScene(1);
  EnlightenSceneMapping b = MakeScene(2, 2, 10, 200);
  // Chunk system 0 is local to scene B and becomes system 2 on appending, inside the range that is
  // removed later.
  b.m_TerrainChunks.push_back({0, 2, 1});
  EnlightenSceneMapping c = MakeScene(1, 1, 20, 300);
  c.m_TerrainChunks.push_back({0, 1, 1});
  m.AppendScene(2, b);
  m.AppendScene(3, c);
  ASSERT_EQ(m.m_SystemAtlases.size(), 5u);

  // RemoveScene takes a position in the range list, hence the search by handle first. Scene B held
  // atlases 2 and 3, so indices from 4 on move down by 2.
  const IndexShift shift = m.RemoveScene(m.FindSceneRange(2));
  EXPECT_EQ(shift.threshold, 4);
  EXPECT_EQ(shift.shift, -2);
  ASSERT_EQ(m.m_Systems.size(), 3u);
  EXPECT_EQ(m.m_Systems[2].atlasIndex, 2) << "the later system's atlas moved down by 2";
  EXPECT_EQ(m.m_Systems[2].rendererIndex, 2u);
  EXPECT_EQ(m.m_Renderers[2].systemId, 2);
  EXPECT_EQ(m.m_SystemAtlases[2].firstSystemId, 2);
  ASSERT_EQ(m.m_TerrainChunks.size(), 1u) << "the removed scene's terrain disappeared";
  EXPECT_EQ(m.m_TerrainChunks[0].firstSystemId, 2);
  ASSERT_EQ(m.GetSceneRanges().size(), 2u);
  EXPECT_EQ(m.GetSceneRanges()[1].first, 2);
  EXPECT_EQ(m.FindRendererInformation(20), &m.m_Renderers[2]);
  EXPECT_EQ(m.FindSceneRange(2), -1);
  EXPECT_EQ(shift.Apply(4), 2);
  EXPECT_EQ(shift.Apply(3), 3);
  // 65535 lies above the threshold but must stay as it is; plain shifting would turn it into
  // 65533.
  EXPECT_EQ(shift.Apply(65535), 65535);
  EXPECT_EQ(IndexShift().Apply(7), 7) << "no-shift matches nothing";
}

TEST(EnlightenSceneMappingTest, SerializedFormRoundTripsAndLoadsAreChecked) {
  EnlightenSceneMapping m = MakeScene(3, 2, 5, 40);
  m.m_Probesets.push_back(Hash128(1, 2));
  m.m_TerrainChunks.push_back({1, 2, 1});
  // The expected size adds up to 396 bytes for the five tables, which leaves no room for scene
  // ranges or the lookup. The lookup has to be made again after a read.
  std::vector<uint8_t> bytes = TransferTest::Write(m);
  // 5 counts, 3 x 48 renderer bytes, 3 x 52 system bytes, 16 probe-set bytes, 2 x 24 atlas
  // bytes, 12 terrain bytes.
  EXPECT_EQ(bytes.size(), 5u * 4 + 3 * 48 + 3 * 52 + 16 + 2 * 24 + 12);
  EnlightenSceneMapping read;
  TransferTest::Read(read, bytes);
  ASSERT_EQ(read.m_Systems.size(), 3u);
  EXPECT_EQ(read.m_Systems[2].inputSystemHash, Hash128(42, 0));
  EXPECT_EQ(read.FindRendererInformation(6), &read.m_Renderers[1]) << "the lookup is rebuilt by the read";
  // The tree describes the stored layout for the safe read, a second path that must also end with
  // a usable lookup.
  TypeTree tree = TransferTest::BuildTree(m);
  EnlightenSceneMapping safe;
  TransferTest::SafeRead(safe, tree, bytes);
  EXPECT_EQ(safe.m_TerrainChunks.size(), 1u);
  EXPECT_EQ(safe.FindRendererInformation(7), &safe.m_Renderers[2]);

  // A system pointing past the renderers: the whole mapping is dropped with an error.
  m.m_Systems[1].rendererIndex = 9;
  // Writing does not check the indices, so the bad entry reaches the bytes and the read has to
  // catch it: index 9 with only 3 renderers.
  bytes = TransferTest::Write(m);
  EnlightenSceneMapping damaged;
  LogCapture log;
  TransferTest::Read(damaged, bytes);
  EXPECT_TRUE(damaged.m_Systems.empty());
  EXPECT_TRUE(damaged.m_Renderers.empty());
  // Renderer 5 belongs to the undamaged system 0 and is still gone, since nothing of a damaged
  // mapping is kept.
  EXPECT_EQ(damaged.FindRendererInformation(5), nullptr);
  EXPECT_NE(log.Text().find("scene mapping"), std::string::npos);
}

}  // namespace
