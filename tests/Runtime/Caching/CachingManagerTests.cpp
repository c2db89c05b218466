#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

namespace {
constexpr int64_t kNow = 1700000000;
int64_t FixedNow() { return kNow; }

class Caching : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    m_Manager.SetClock(&FixedNow);
    m_Root = Path("VeltoCache");
  }
  void TearDown() override {
    m_Manager.Init(m_Root.c_str());  // stops this test's index thread before the front goes
    m_Manager.GetCurrentCache().WaitForIndex();
    FilesTest::TearDown();
  }
  // An entry folder with `bytes` of data and, unless time is 0, an info file of that time.
  std::string MakeEntry(const std::string& name, size_t bytes, int64_t time) {
    std::string folder = m_Root + "/Shared/" + name;
    EXPECT_TRUE(CreateDirectoryRecursive(CoreString(folder.c_str())));
    WriteAll(folder + "/__data", std::string(bytes, 'x'));
    if (time) m_Manager.WriteInfoFile(CoreString(folder.c_str()), {CoreString("__data")}, time);
    return folder;
  }
  void StartCache(int64_t quota) {
    m_Manager.Init(m_Root.c_str());
    m_Manager.SetCurrentCache("Shared", quota);
    m_Manager.GetCurrentCache().WaitForIndex();
  }
  Cache& Current() { return m_Manager.GetCurrentCache(); }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  CachingManager m_Manager;
  std::string m_Root;
};
}  // namespace

TEST_F(Caching, IndexCountsLiveEntriesOldestFirstAndDeletesExpiredOnes) {
  const int64_t day = 86400;
  std::string fresh = MakeEntry("fresh@7", 100, kNow - day);
  std::string untimed = MakeEntry("untimed", 50, 0);
  std::string expired = MakeEntry("expired", 400, kNow - 151 * day);
  StartCache(Cache::kUnlimitedQuota);

  EXPECT_TRUE(Current().IsReady());
  EXPECT_FALSE(Exists(expired));
  std::vector<CacheEntry> entries = Current().GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::string(entries[0].path.c_str()), untimed);  // no info file: time 0, oldest
  EXPECT_EQ(entries[0].time, 0);
  EXPECT_EQ(std::string(entries[1].path.c_str()), fresh);
  EXPECT_EQ(entries[1].version, 7);
  // Sizes count every file, the entry's info file too.
  EXPECT_EQ(Current().GetBytesUsed(), entries[0].size + entries[1].size);
  EXPECT_GT(entries[1].size, 100);

  // The cache info file: expiration, 1, time of the oldest entry.
  EXPECT_EQ(ReadAll(m_Root + "/Shared/__info"), std::to_string(kNow + Cache::kExpirationPeriod) + "\n1\n0\n");
}

TEST_F(Caching, EvictionSkipsLockedAndInUseEntriesAndReportsShortfall) {
  std::string oldest = MakeEntry("a", 1000, kNow - 300);
  std::string locked = MakeEntry("b", 1000, kNow - 200);
  std::string inUse = MakeEntry("c", 1000, kNow - 100);
  std::string newest = MakeEntry("d", 1000, kNow - 50);
  StartCache(4500);
  int64_t used = Current().GetBytesUsed();
  ASSERT_GT(used, 4000);
  EXPECT_EQ(Current().GetAvailableSpace(), 4500 - used);

  Current().LockEntry(CoreString(locked.c_str()));
  int fd = open((inUse + "/__data").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

  // Enough once the oldest goes: nothing else is touched.
  EXPECT_TRUE(Current().FreeSpace(1000));
  EXPECT_FALSE(Exists(oldest));
  EXPECT_TRUE(Exists(locked) && Exists(inUse) && Exists(newest));

  // More than the deletable rest can give: the newest goes, the protected two stay, false.
  EXPECT_FALSE(Current().FreeSpaceWithinQuota(4000));
  EXPECT_FALSE(Exists(newest));
  EXPECT_TRUE(Exists(locked) && Exists(inUse));
  EXPECT_EQ(Current().GetEntries().size(), 2u);

  flock(fd, LOCK_UN);
  close(fd);
  Current().UnlockEntry(CoreString(locked.c_str()));
  EXPECT_TRUE(Current().FreeSpaceWithinQuota(4000));
  EXPECT_TRUE(Current().GetEntries().empty());
  EXPECT_EQ(Current().GetBytesUsed(), 0);
}

TEST_F(Caching, TimesAfter2038AndEntriesAbove2GiBKeepTheirValues) {
  const int64_t late = int64_t(4102444800);  // 2100-01-01
  std::string future = MakeEntry("future", 10, late);
  // A sparse 3 GiB data file: its size is counted without writing the bytes.
  const std::string big = MakeEntry("big", 0, kNow - 10);
  ASSERT_EQ(truncate((big + "/__data").c_str(), off_t(3) << 30), 0);
  StartCache(Cache::kUnlimitedQuota);
  std::vector<CacheEntry> entries = Current().GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::string(entries[1].path.c_str()), future);
  EXPECT_EQ(entries[1].time, late);
  EXPECT_GT(entries[0].size, int64_t(3) << 30);
  EXPECT_GT(Current().GetBytesUsed(), int64_t(3) << 30);
}

TEST_F(Caching, TheIndexKeepsAnExpiredEntryThatIsLockedOrInUse) {
  const int64_t expiredTime = kNow - 151 * 86400;
  std::string inUse = MakeEntry("inuse", 10, expiredTime);
  int fd = open((inUse + "/__data").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  StartCache(Cache::kUnlimitedQuota);
  EXPECT_TRUE(Exists(inUse)) << "a folder someone holds is not deleted by the index";
  EXPECT_EQ(Current().GetEntries().size(), 1u);
  flock(fd, LOCK_UN);
  close(fd);
}

TEST_F(Caching, InfoFilesReadByTheirLineRules) {
  struct Case {
    const char* text;
    bool validWithList;
    bool validWithoutList;
    size_t files;
  };
  const Case cases[] = {
      {"-1\n42\n1\n__data\n", true, true, 1},
      {"-1\n42\n2\n__data\n", false, true, 1},              // a name missing
      {"-1\n42\n2\n__data\nmore\nextra\n", true, true, 2},  // extra lines ignored
      {"-1\n42\n0\n", false, true, 0},                      // no line 4
      {"-1\n42\n-3\nx\n", true, true, 0},                   // negative count: empty list
      {"1\n42\n1\n__data\n", false, false, 0},              // line 1 not negative
      {"-1\n\n\n42\n", false, false, 0},                    // empty lines dropped: two lines
  };
  CoreString folder(Path("entry").c_str());
  ASSERT_TRUE(CreateDirectoryRecursive(folder));
  for (const Case& c : cases) {
    WriteAll(Path("entry/__info"), c.text);
    int64_t time = 0;
    std::vector<CoreString> files;
    EXPECT_EQ(m_Manager.ReadInfoFile(folder, &time, &files), c.validWithList) << c.text;
    EXPECT_EQ(files.size(), c.files) << c.text;
    EXPECT_EQ(m_Manager.ReadInfoFile(folder, nullptr, nullptr), c.validWithoutList) << c.text;
  }
  // The writer's own form reads back.
  EXPECT_EQ(m_Manager.WriteInfoFile(folder, {CoreString("__data")}), 23u);
  EXPECT_EQ(ReadAll(Path("entry/__info")), "-1\n1700000000\n1\n__data\n");
}

TEST_F(Caching, CacheInfoWithABadSecondLineStillGivesTheExpiration) {
  ASSERT_TRUE(CreateDirectoryRecursive(CoreString((m_Root + "/Other").c_str())));
  m_Manager.Init(m_Root.c_str());
  Cache cache(m_Manager);
  cache.SetPath("Other", false);
  WriteAll(m_Root + "/Other/__info", "12345\n0\n9\n");
  EXPECT_FALSE(cache.ReadCacheInfo());
  EXPECT_EQ(cache.GetExpiration(), 12345);
  WriteAll(m_Root + "/Other/__info", "777\n");
  EXPECT_TRUE(cache.ReadCacheInfo());
  EXPECT_EQ(cache.GetExpiration(), 777);
}

TEST_F(Caching, WorkingFoldersAreCleanedUnlessTheirWriterHoldsTheLock) {
  m_Manager.Init(m_Root.c_str());
  CoreString live = m_Manager.GetTempDirectory();
  CoreString stale = m_Manager.GetTempDirectory();
  ASSERT_FALSE(live.empty());
  ASSERT_NE(live, stale);
  EXPECT_EQ(std::string(ParentDirectory(live).c_str()), m_Root + "/Temp");
  EXPECT_EQ(LastPathComponent(live).size(), 32u);

  std::string lockPath = std::string(live.c_str()) + "/__lock";
  WriteAll(lockPath, "");
  WriteAll(std::string(stale.c_str()) + "/__lock", "");
  int fd = open(lockPath.c_str(), O_RDWR);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

  m_Manager.CleanTempFolders();
  EXPECT_TRUE(Exists(live.c_str()));
  EXPECT_FALSE(Exists(stale.c_str()));
  close(fd);
  m_Manager.CleanTempFolders();
  EXPECT_FALSE(Exists(live.c_str()));
}

TEST_F(Caching, FinishedEntriesMoveIntoPlaceAndReplaceOnlyOnSuccess) {
  StartCache(Cache::kUnlimitedQuota);
  std::string old = MakeEntry("bundle", 10, kNow - 5);
  Current().AddEntry(CoreString(old.c_str()), 10);
  CoreString first = m_Manager.GetTempDirectory();
  WriteAll(std::string(first.c_str()) + "/__data", "new");

  // A plain move refuses an existing destination.
  EXPECT_FALSE(m_Manager.MoveCacheFolder(first, CoreString(old.c_str())));
  EXPECT_EQ(ReadAll(old + "/__data"), std::string(10, 'x'));

  // The replacement moves the old entry aside and drops it once the new one is in place.
  EXPECT_TRUE(m_Manager.ReplaceCacheFolder(first, CoreString(old.c_str())));
  EXPECT_EQ(ReadAll(old + "/__data"), "new");
  EXPECT_FALSE(Exists(old + ".bak"));
  EXPECT_FALSE(Exists(first.c_str()));
  EXPECT_TRUE(Current().GetEntries().empty());

  // A source that cannot move leaves the existing entry as it was.
  EXPECT_FALSE(m_Manager.ReplaceCacheFolder(CoreString(Path("missing").c_str()), CoreString(old.c_str())));
  EXPECT_EQ(ReadAll(old + "/__data"), "new");
  EXPECT_FALSE(Exists(old + ".bak"));
}

TEST(CacheEntryNames, AreTheDigestOfTheLastPathComponentAndTheVersionHash) {
  // sha1("units.vbundle"); with a hash, sha1("units.vbundle0102...0f10") (its bytes in memory order).
  const Hash128 none;
  const Hash128 version(0x0807060504030201ull, 0x100f0e0d0c0b0a09ull);
  EXPECT_EQ(std::string(Cache::MakeEntryNameForURL("https://host/a/b/units.vbundle?v=3&x=1", none).c_str()),
            "0221fa3c2a4327eea2965f1cccb76b17d9d21efb");
  EXPECT_EQ(std::string(Cache::MakeEntryNameForURL("units.vbundle", none).c_str()),
            "0221fa3c2a4327eea2965f1cccb76b17d9d21efb");
  EXPECT_EQ(std::string(Cache::MakeEntryNameForURL("http://host/units.vbundle", version).c_str()),
            "28f145caa62a322f9ce651673e9a647ba09c0748");
}
