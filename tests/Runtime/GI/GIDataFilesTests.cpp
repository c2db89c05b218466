// The GI data files: names by hash and kind, the archive fallback, the eight loaders over
// whole, cut-short and wrong-version files, the section masks, and the stream's window.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/GI/GIDataFiles.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

/// A fresh folder and a counting kit allocator per case.
class GIDataFileTest : public ::testing::Test {
 protected:
  // The file system comes up first, then the counting allocator replaces the current one, which is
  // kept for TearDown. Kit objects made in a test body are counted from here on.
  void SetUp() override {
    CreateFileSystem();
    previous = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    // The process folder and the test name together keep cases from seeing each other's files.
    folder = ProcessTempDir() + "/gi-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run would break the cases that expect a file to be missing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Each test must release its kit objects before its body ends, including those of failed
    // loads; a leak shows up here as a live count above zero.
    EXPECT_EQ(allocator.GetLiveCount(), 0);
    // The allocator is a member of the fixture, so the global pointer must be put back before the
    // fixture is destroyed.
    Geo::SetMemoryAllocator(previous);
    DestroyFileSystem();
  }
  Geo::AnsiAllocator allocator;
  Geo::IGeoMemory* previous = nullptr;
  std::string folder;
};

TEST(GIDataNames, RelativePathsCarryHashDigitsKindAndTag) {
  Hash128 hash;
  // Sixteen different bytes show a wrong byte order in the name, and the values below 16 show a
  // lost leading zero.
  for (int i = 0; i < 16; ++i) hash.Bytes()[i] = uint8_t(i);
  // The first byte's two digits also name the subfolder, and the kind is appended as the
  // extension.
  EXPECT_STREQ(GetGIDataRelativePath(hash, "iws.neo").c_str(), "00/000102030405060708090a0b0c0d0e0f.iws.neo");
  EXPECT_STREQ(GetGIDataRelativePath(hash, "vis").c_str(), "00/000102030405060708090a0b0c0d0e0f.vis");
  // Both -1 and 5 give "neo", and an index outside the known ones, such as -2, falls back to "nil"
  // instead of reading past a table.
  const struct {
    int32_t index;
    const char* tag;
  } tags[] = {{-1, "neo"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "ps3"},
              {4, "nil"},  {5, "neo"}, {6, "nil"}, {-2, "nil"}};
  for (const auto& t : tags) EXPECT_STREQ(GetEnlightenPlatformTag(t.index), t.tag) << t.index;
  EXPECT_STREQ(GetInputWorkspacePlatformTag(nullptr), "ref");
}

TEST_F(GIDataFileTest, EveryKindLoadsWholeAndFailsCutShortOrWithTheNextVersion) {
  const gidata::SystemFixture system = gidata::MakeSystemFixture(11);
  const gidata::ProbeSetFixture probes = gidata::MakeProbeSetFixture(12);
  const Hash128 systemHash = ToHash(system.id), probeHash = ToHash(probes.id);
  using Load = bool (*)(const std::string&, const Hash128&);
  // The loaders fill different object types, so each case wraps its loader in a lambda without
  // captures. The lambda loads, checks one field against the fixture, releases the object and
  // returns the loader's result.
  struct Case {
    gidata::Kind kind;
    Load load;
  };
  const Case cases[] = {
      {gidata::Kind::kInputWorkspace,
       [](const std::string& f, const Hash128& h) {
         // The pointer starts as null and is released below even when the load failed, so a failed
         // load must leave behind something the release function accepts.
         Enlighten::InputWorkspace* o = nullptr;
         const bool ok = LoadInputWorkspaceFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_STREQ(GetInputWorkspacePlatformTag(o), "neo");
         }
         Enlighten::ReleaseInputWorkspace(o);
         return ok;
       }},
      {gidata::Kind::kVisibility,
       [](const std::string& f, const Hash128& h) {
         Enlighten::VisibilityData* o = nullptr;
         const bool ok = LoadVisibilityDataFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->length, 40);
         }
         Enlighten::ReleaseVisibilityData(o);
         return ok;
       }},
      {gidata::Kind::kMaterialData,
       [](const std::string& f, const Hash128& h) {
         Enlighten::ClusterAlbedoWorkspaceMaterialData* o = nullptr;
         const bool ok = LoadClusterAlbedoWorkspaceFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(Enlighten::GetMaterialClusterCount(o), 2);
         }
         Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(o);
         return ok;
       }},
      {gidata::Kind::kSystemCore,
       [](const std::string& f, const Hash128& h) {
         Enlighten::RadSystemCore* o = nullptr;
         const bool ok = LoadRadSystemCoreFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->blocks[2].data, nullptr);
         }  // mask 4: the third block is skipped
         Enlighten::ReleaseRadSystemCore(o);
         return ok;
       }},
      {gidata::Kind::kRGBXTexture,
       [](const std::string& f, const Hash128& h) {
         Geo::GeoRGBXTexture* o = nullptr;
         const bool ok = LoadRGBXTextureFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->GetWidth(), 2);
         }
         // This object is released through its own method, so a null pointer has to be tested
         // first, unlike with the release functions of the other kinds.
         if (o) o->Release();
         return ok;
       }},
      {gidata::Kind::kChartMap,
       [](const std::string& f, const Hash128& h) {
         GIChartMap* o = nullptr;
         const bool ok = LoadChartMapFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->values[1], 1u);
         }
         DestroyGIChartMap(o);
         return ok;
       }},
      {gidata::Kind::kProbeSetCore,
       [](const std::string& f, const Hash128& h) {
         Enlighten::RadProbeSetCore* o = nullptr;
         const bool ok = LoadRadProbeSetCoreFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->header.probeCount, 4);
         }
         Enlighten::ReleaseRadProbeSetCore(o);
         return ok;
       }},
      {gidata::Kind::kProbePositions,
       [](const std::string& f, const Hash128& h) {
         ProbeSetPositions* o = nullptr;
         const bool ok = LoadProbeSetPositionsFile(o, f.c_str(), h);
         if (ok) {
           EXPECT_EQ(o->positions.size(), 4u);
         }
         DestroyProbeSetPositions(o);
         return ok;
       }},
  };
  for (const Case& c : cases) {
    // The two probe kinds come from the probe-set fixture, with its own ID, hash and encoder; the
    // other six share the system fixture.
    const bool probeKind = c.kind == gidata::Kind::kProbeSetCore || c.kind == gidata::Kind::kProbePositions;
    const auto& id = probeKind ? probes.id : system.id;
    const Hash128 hash = probeKind ? probeHash : systemHash;
    // The path comes from the writer tool while the loader builds its own from the hash. A
    // successful load therefore also shows that the two agree on names.
    const std::string relative = gidata::RelativePath(id, c.kind);
    const std::vector<uint8_t> good =
        probeKind ? gidata::EncodeProbeSetFile(probes, c.kind) : gidata::EncodeSystemFile(system, c.kind);
    // Each round overwrites the same file. The whole file goes first, which proves that the bytes
    // are loadable before damage is expected to make them fail.
    for (gidata::Damage damage : {gidata::Damage::kNone, gidata::Damage::kTruncated, gidata::Damage::kWrongVersion}) {
      SCOPED_TRACE(relative + " damage " + std::to_string(int(damage)));
      ASSERT_TRUE(gidata::WriteFile(folder + "/" + relative, gidata::ApplyDamage(good, c.kind, damage)));
      // A new capture for each round keeps a message from the previous damage out of this check.
      LogCapture log;
      const bool loaded = c.load(folder, hash);
      EXPECT_EQ(loaded, damage == gidata::Damage::kNone);
      // The message must appear for a damaged file and must be absent for a whole one.
      EXPECT_EQ(log.Contains("Failed reading from: '" + relative + "'.\n"), damage != gidata::Damage::kNone);
    }
    // With the file gone the loader must report a failed opening, a different message from the
    // failed reading above.
    std::filesystem::remove(folder + "/" + relative);
    LogCapture log;
    EXPECT_FALSE(c.load(folder, hash));
    EXPECT_TRUE(log.Contains("Failed opening GI file: '" + relative + "'.\n")) << relative;
  }
}

TEST_F(GIDataFileTest, MissingArchiveFilesAreRetriedUnderLightmapsAndPlainFoldersNever) {
  const gidata::SystemFixture system = gidata::MakeSystemFixture(13);
  const Hash128 hash = ToHash(system.id);
  const std::string relative = gidata::RelativePath(system.id, gidata::Kind::kVisibility);
  const std::vector<uint8_t> bytes = gidata::EncodeSystemFile(system, gidata::Kind::kVisibility);

  MemoryFileSystem archive("archive:/");
  // The handler serves paths beginning with "archive:/", so the loader reaches it through the
  // normal file system.
  GetFileSystem()->MountHandler(&archive);
  {
    FileHandle out;
    // The file is not under the folder passed to the loader. It lies in Lightmaps beneath x, two
    // levels above z.
    ASSERT_TRUE(out.OpenPath(("archive:/x/Lightmaps/" + relative).c_str(), kFileOpenWrite));
    ASSERT_TRUE(out.Write(bytes.data(), bytes.size()));
    out.Close();
  }
  Enlighten::VisibilityData* data = nullptr;
  // The first try, under archive:/x/y/z, finds nothing; the load succeeds through
  // archive:/x/Lightmaps.
  EXPECT_TRUE(LoadVisibilityDataFile(data, "archive:/x/y/z", hash));
  Enlighten::ReleaseVisibilityData(data);
  // The archive is a local object and the file system lives until TearDown, so it must be
  // unmounted before it goes out of scope.
  GetFileSystem()->UnmountHandler(&archive);

  // The same layout in a plain folder is not looked at.
  ASSERT_TRUE(gidata::WriteFile(folder + "/x/Lightmaps/" + relative, bytes));
  LogCapture log;
  // Still holding the released object's address, the pointer is cleared so that the null check
  // below says something about the failed load.
  data = nullptr;
  EXPECT_FALSE(LoadVisibilityDataFile(data, (folder + "/x/y/z").c_str(), hash));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(log.Count("Failed opening GI file"), 1u);
}

TEST_F(GIDataFileTest, ChartMapsAndProbePositionsCheckTheirCounts) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    const char* what;
  };
  // A chart map is two 32-bit sides followed by 4 bytes per value. The number of values is passed
  // separately so that it can disagree with the sides.
  auto chart = [](int32_t w, int32_t h, size_t values) {
    std::vector<uint8_t> b(8 + values * 4, 0);
    std::memcpy(b.data(), &w, 4);
    std::memcpy(b.data() + 4, &h, 4);
    return b;
  };
  // The last two cases aim at the size arithmetic. -2 x -2 is 4, just the number of values
  // present, so the signs must be checked before multiplying. 0x7fffffff squared wraps to 1 in 32
  // bits, again matching the one value present, so the product needs a wider type or a limit.
  const Case charts[] = {{chart(0, 5, 0), true, "width 0"},
                         {chart(2, 2, 4), true, "2 x 2"},
                         {chart(2, 2, 3), false, "a value short"},
                         {chart(-2, -2, 4), false, "negative sides"},
                         {chart(0x7fffffff, 0x7fffffff, 1), false, "a huge size"}};
  for (const Case& c : charts) {
    MemoryGeoStream stream(c.bytes);
    GIChartMap* map = CreateGIChartMap();
    EXPECT_EQ(ReadChartMap(*map, stream), c.ok) << c.what;
    // Zero values is a valid map, but nothing is allocated for it, so users of a map must expect a
    // null values pointer.
    if (std::string(c.what) == "width 0") {
      EXPECT_EQ(map->values, nullptr);
    }
    DestroyGIChartMap(map);
  }
  // A position file is a 32-bit count followed by records of 16 bytes.
  auto positions = [](uint32_t count, size_t records) {
    std::vector<uint8_t> b(4 + records * 16, 0);
    std::memcpy(b.data(), &count, 4);
    return b;
  };
  // Count 3 needs 4 + 48 = 52 bytes but the file has 36. The huge count must be refused by
  // comparing it with the data left, not by trying to allocate that much.
  const Case sets[] = {{positions(3, 2), false, "count 3, two records"},
                       {positions(0, 0), true, "count 0"},
                       {positions(2, 2), true, "count 2"},
                       {positions(0xffffffffu, 1), false, "a huge count"}};
  for (const Case& c : sets) {
    MemoryGeoStream stream(c.bytes);
    ProbeSetPositions* p = CreateProbeSetPositions();
    EXPECT_EQ(ReadProbeSetPositions(*p, stream), c.ok) << c.what;
    DestroyProbeSetPositions(p);
  }
}

TEST_F(GIDataFileTest, StreamServesSmallReadsFromItsWindowAndBypassesItAcrossBlocks) {
  std::vector<uint8_t> bytes(10000);
  // Neighbouring bytes differ, so a read that starts a few bytes off is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
  const std::string path = folder + "/stream.bin";
  ASSERT_TRUE(gidata::WriteFile(path, bytes));
  FileHandle file;
  ASSERT_TRUE(file.OpenPath(path.c_str(), kFileOpenRead));
  VeltoGeoStream stream(file);
  uint8_t out[5000];
  // The arguments are buffer, element size and element count, and the result counts elements. Zero
  // elements is a valid request that leaves the position alone.
  EXPECT_EQ(stream.Read(out, 4, 0), 0u);
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(stream.GetLength(), 10000);
  ASSERT_EQ(stream.Read(out, 2, 1), 1u);
  EXPECT_EQ(out[1], bytes[1]);
  // A read straddling 4096 goes to the file directly; a large one too.
  stream.SetPosition(4092);
  // Bytes 4092 to 4099 lie on both sides of the block border, so a window holding one block cannot
  // serve them.
  ASSERT_EQ(stream.Read(out, 8, 1), 1u);
  EXPECT_EQ(std::memcmp(out, bytes.data() + 4092, 8), 0);
  // This continues at 4100, where the last read ended, which also checks that a direct read moves
  // the position. It ends at 9100, so the end of the file is not reached.
  ASSERT_EQ(stream.Read(out, 1, 5000), 5000u);
  EXPECT_EQ(std::memcmp(out, bytes.data() + 4100, 5000), 0);
  EXPECT_TRUE(stream.IsOk());
  EXPECT_FALSE(stream.IsEof());
  // Past the end: short, not ok, the position stays.
  stream.SetPosition(9998);
  // Two bytes are left but one element needs four. A partial element counts as none.
  EXPECT_EQ(stream.Read(out, 4, 1), 0u);
  EXPECT_EQ(stream.GetPosition(), 9998);
  EXPECT_FALSE(stream.IsOk());
}

TEST_F(GIDataFileTest, StreamWritesThroughItsWindowAndReadsItBack) {
  const std::string path = folder + "/written.bin";
  FileHandle file;
  // Opened for both directions because the test reads back through the same stream.
  ASSERT_TRUE(file.OpenPath(path.c_str(), kFileOpenReadWrite));
  // 6000 bytes are more than one 4096-byte block, too much for the window.
  std::vector<uint8_t> big(6000, 7);
  {
    // The stream works on the open file, so its scope ends before the file is closed.
    VeltoGeoStream stream(file);
    const uint32_t value = 0xabcdef01u;
    EXPECT_EQ(stream.Write(&value, 4, 1), 1u);
    // The 4 bytes still waiting in the window must reach the file before the large block, or the
    // order in the file would be wrong.
    EXPECT_EQ(stream.Write(big.data(), 1, big.size()), big.size());  // flushes, then direct
    uint32_t back = 0;
    // Going back to the start makes the next read return the first value, which shows that the
    // large write did not overwrite it.
    stream.SetPosition(0);
    ASSERT_EQ(stream.Read(&back, 4, 1), 1u);
    EXPECT_EQ(back, value);
    EXPECT_TRUE(stream.IsOk());
  }
  file.Close();
  // 4 + 6000 bytes: the window was neither written twice nor padded to a full block.
  EXPECT_EQ(std::filesystem::file_size(path), 6004u);
}

}  // namespace
