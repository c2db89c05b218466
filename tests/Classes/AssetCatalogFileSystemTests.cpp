// The asset catalog file system: "res:" names, reads at and past the end, seeks, the
// read-only answers, and the names that are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/AssetCatalogFileSystem.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"

namespace {
// Checks the catalog handler against real files in a temporary bundle folder. Set-up writes the
// files, makes sure a global file system exists, then mounts the handler on it; tear-down undoes
// this in reverse order. The fixture's tests go through FileEntry and FileAccessor, so they cover
// the choice of handler by path as well as the handler's own answers.
class AssetCatalogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    m_Bundle = std::filesystem::temp_directory_path() / ("velto-catalog-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_Bundle / "AssetCatalog");
    std::ofstream(m_Bundle / "AssetCatalog" / "levels") << "0123456789";
    // Lies beside the catalog folder, so "res:../secret" names a file that really exists and must
    // still be refused.
    std::ofstream(m_Bundle / "secret") << "outside";
    std::filesystem::create_directories(m_Bundle / "AssetCatalog" / "folder");
    // The file system is global and may already exist; m_Created makes TearDown destroy it only if
    // this fixture made it.
    if (!GetFileSystem()) {
      CreateFileSystem();
      m_Created = true;
    }
    MountAssetCatalogFileSystem(m_Bundle.string());
  }
  void TearDown() override {
    UnmountAssetCatalogFileSystem();
    if (m_Created) DestroyFileSystem();
    std::filesystem::remove_all(m_Bundle);
  }
  std::filesystem::path m_Bundle;
  bool m_Created = false;
};
}  // namespace

TEST(AssetCatalog, NamesLoseThePrefixAndItsSlashesAndUnsafeNamesAreRefused) {
  // The prefix goes character by character as far as it matches: "rex:a" loses only "re" and
  // leaves "x:a".
  const std::pair<const char*, const char*> strips[] = {
      {"res:levels", "levels"}, {"res:/levels", "levels"}, {"res:///a", "a"}, {"res:", ""}, {"re", ""},
      {"rex:a", "x:a"}};
  for (const auto& s : strips) EXPECT_STREQ(StripCatalogPrefix(s.first, "res:"), s.second) << s.first;
  // A valid name is a single path component; ".." is refused even inside a name, as in "a..b".
  const std::pair<const char*, bool> names[] = {{"levels", true}, {"a.b", true}, {"", false},     {"a/b", false},
                                                {"a\\b", false},  {"..", false}, {"a..b", false}, {"../x", false}};
  for (const auto& n : names) EXPECT_EQ(IsValidCatalogName(n.first), n.second) << n.first;
  EXPECT_FALSE(IsValidCatalogName(nullptr));
}

TEST_F(AssetCatalogTest, ADataAssetReadsSeeksAndMeasures) {
  AssetCatalogFileSystemHandler* handler = GetAssetCatalogFileSystem();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(GetFileSystem()->FindHandler("res:levels"), handler) << "asked before the local file system";
  EXPECT_NE(GetFileSystem()->FindHandler("resources/levels"), handler);
  EXPECT_STREQ(handler->GetName(), "AssetCatalog");
  EXPECT_EQ(handler->ToAbsolutePath("levels"), CoreString("res:/levels"));

  FileEntry entry("res:levels");
  EXPECT_TRUE(entry.Exists());
  EXPECT_EQ(entry.Size(), 10u) << "size without an open file";
  FileAccessor file;
  ASSERT_TRUE(file.Open(entry, kFileOpenRead));
  char buffer[16] = {};
  // Starts at a wrong value, so a read that leaves the count unset fails the next check.
  uint64_t count = 99;
  EXPECT_TRUE(file.Read(4, buffer, &count));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Only bytes 8 and 9 are left of the ten, so a short read still counts as success.
  EXPECT_TRUE(file.ReadAt(8, 5, buffer, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_TRUE(file.ReadAt(10, 5, buffer, &count)) << "at the end: nothing, success";
  EXPECT_EQ(count, 0u);
  // ReadAt moves the position: the plain read alone would have left it at 4.
  EXPECT_EQ(file.Position(), 10u);
  EXPECT_TRUE(file.ReadAt(20, 5, buffer, &count)) << "past the end: nothing, success";
  EXPECT_EQ(count, 0u);

  struct SeekCase {
    int64_t offset;
    int32_t origin;
    bool ok;
    uint64_t position;
  };
  // The rows run in order on one open file, each starting where the last one ended. Offsets from
  // the end count backwards: 4 gives 10 - 4 = 6, and 11 gives -1, which is refused. A refused seek
  // keeps the old position. Origin 0 is none of the named ones; it succeeds and goes to 0,
  // ignoring the offset.
  const SeekCase seeks[] = {
      {3, kSeekBegin, true, 3}, {2, kSeekCurrent, true, 5}, {0, kSeekEnd, true, 10},      {11, kSeekEnd, false, 10},
      {4, kSeekEnd, true, 6},   {11, kSeekBegin, false, 6}, {-7, kSeekCurrent, false, 6}, {5, 0, true, 0}};
  for (const SeekCase& s : seeks) {
    EXPECT_EQ(file.Seek(s.offset, SeekOrigin(s.origin)), s.ok) << s.offset << " " << s.origin;
    EXPECT_EQ(file.Position(), s.position) << s.offset << " " << s.origin;
  }
  EXPECT_EQ(file.Size(), 10u);
  EXPECT_FALSE(file.Write(1, "x", &count));
  EXPECT_FALSE(file.WriteAt(0, 1, "x", &count));
  EXPECT_FALSE(file.SetLength(0));
  EXPECT_TRUE(file.Close());
}

TEST_F(AssetCatalogTest, MissingRefusedAndWritingPathsFail) {
  // "res:folder" is a directory on disk, and "res:folder/../levels" would lead to a real file if
  // the path were resolved.
  const char* absent[] = {"res:missing",          "res:",    "res:../secret", "res:..", "res:folder",
                          "res:folder/../levels", "res:a\\b"};
  for (const char* path : absent) {
    FileEntry entry(path);
    EXPECT_FALSE(entry.Exists()) << path;
    EXPECT_EQ(entry.Size(), 0u) << path;
    FileAccessor file;
    EXPECT_FALSE(file.Open(entry, kFileOpenRead)) << path;
  }
  FileEntry levels("res:levels");
  for (FileOpenMode mode : {kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend}) {
    FileAccessor file;
    EXPECT_FALSE(file.Open(levels, mode)) << mode;
  }
  EXPECT_FALSE(levels.CreateDirectory());
  EXPECT_FALSE(levels.Delete(false));
  EXPECT_FALSE(levels.IsDirectory());
  FileEntryInfoList list;
  EXPECT_FALSE(GetFileSystem()->Enumerate("res:", list, false, 0));
  // The refused calls must also have left the file on disk.
  EXPECT_TRUE(std::filesystem::exists(m_Bundle / "AssetCatalog" / "levels"));
}
