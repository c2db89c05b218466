/*
 * Runs the file and folder helpers against a real temporary folder: creating, deleting, moving
 * with a backup, temporary cache folders and data folders. Most tests go through the actual file
 * system, while the retry test swaps in a table of function pointers to force collisions and
 * failures. That table and the documents folder override are shared by the process, so they have
 * to be put back before the next test. Log output is captured where a failure has to leave a
 * message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Platform/Foundation/StandardFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Each test gets a new, empty root folder, and all relative names are joined to it, so tests
// cannot see each other's files.
class FileUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velto-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override {
    // The retry test installs a table that lives on its own stack and is gone by now, so the
    // pointer is dropped before anything else touches files. The delete then names the local
    // primitives directly.
    SetFileSystemPrimitives(nullptr);
    GetLocalFileSystemPrimitives().deletePath(m_Root.c_str(), true);
  }
  CoreString Path(const char* relative) const { return JoinPath(m_Root, relative); }
  void WriteFile(const char* relative, const char* contents) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on. It creates no parent folders; those must exist already.
    std::ofstream(Path(relative).c_str()) << contents;
  }
  std::string ReadFile(const char* relative) const {
    std::ifstream in(Path(relative).c_str());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CoreString m_Root;
};
}  // namespace

TEST_F(FileUtilitiesTest, CreatingFoldersAndFilesAnswersForWhatIsAlreadyThere) {
  EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c")));
  EXPECT_TRUE(DirectoryExistsAtPath(Path("a/b/c")));
  EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c"))) << "an existing folder";
  EXPECT_TRUE(CreateDirectoryRecursive(""));

  EXPECT_TRUE(CreateFileAtPath(Path("a/file")));
  EXPECT_TRUE(FileExistsAtPath(Path("a/file")));
  EXPECT_TRUE(CreateFileAtPath(Path("a/file"))) << "an existing file";
  EXPECT_FALSE(CreateFileAtPath(Path("a/b"))) << "a folder is there";
  EXPECT_FALSE(CreateDirectoryAtPath(Path("a/file"), true)) << "a file is there";
  EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file")));
  EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file/deeper"))) << "a file in the chain of parents";

  EXPECT_FALSE(CreateDirectoryAtPath(Path("x/y"), false)) << "no parent and not recursive";
  EXPECT_TRUE(CreateDirectoryAtPath(Path("x/y"), true));
}

TEST_F(FileUtilitiesTest, SingleFolderFailurePrintsItsLine) {
  LogCapture log;
  EXPECT_FALSE(CreateDirectoryAtPath(Path("missing/child"), false));
  EXPECT_TRUE(log.Contains("CreateDirectory '" + std::string(Path("missing/child").c_str()) + "' failed: "))
      << log.Text();
}

TEST_F(FileUtilitiesTest, DeleteNeedsSomethingThereAndRecursionForFullFolders) {
  EXPECT_FALSE(DeleteFileOrDirectory(Path("nothing"), true));
  ASSERT_TRUE(CreateDirectoryRecursive(Path("tree/sub")));
  WriteFile("tree/sub/f", "x");
  // A refused delete must leave the content alone, which the next check on the inner file
  // confirms.
  EXPECT_FALSE(DeleteFileOrDirectory(Path("tree"), false)) << "a full folder needs recursion";
  EXPECT_TRUE(FileExistsAtPath(Path("tree/sub/f")));
  EXPECT_TRUE(DeleteFileOrDirectory(Path("tree"), true));
  EXPECT_FALSE(FileOrDirectoryExists(Path("tree")));
}

TEST_F(FileUtilitiesTest, MoveRules) {
  WriteFile("src", "new");
  EXPECT_FALSE(MoveFileOrDirectory(Path("src"), Path("nofolder/dst"))) << "destination parent missing";
  ASSERT_TRUE(CreateDirectoryRecursive(Path("folder")));
  EXPECT_FALSE(MoveFileOrDirectory(Path("src"), Path("folder"))) << "destination is a folder";

  // With "old" in the way, the move has to end with "new" under the destination name and neither
  // the source nor the backup left over.
  WriteFile("dst", "old");
  EXPECT_TRUE(MoveFileOrDirectory(Path("src"), Path("dst"))) << "an existing file is replaced";
  EXPECT_EQ(ReadFile("dst"), "new");
  EXPECT_FALSE(FileOrDirectoryExists(Path("src")));
  EXPECT_FALSE(FileOrDirectoryExists(Path("dst.bak"))) << "the backup goes once the move succeeded";

  // A change of letter case only is moved even though a folder of the other case exists.
  ASSERT_TRUE(CreateDirectoryRecursive(Path("x/File")));
  ASSERT_TRUE(CreateDirectoryRecursive(Path("x/file")));
  EXPECT_TRUE(MoveFileOrDirectory(Path("x/File"), Path("x/file")));
  EXPECT_FALSE(FileOrDirectoryExists(Path("x/File")));
}

TEST_F(FileUtilitiesTest, FailedMoveRestoresTheDestination) {
  WriteFile("dst", "old");
  // The source does not exist, so the move fails with a destination in place. The old text must
  // still be under its own name and no dst.bak may remain.
  EXPECT_FALSE(MoveFileOrDirectory(Path("absent"), Path("dst")));
  EXPECT_EQ(ReadFile("dst"), "old");
  EXPECT_FALSE(FileOrDirectoryExists(Path("dst.bak")));
}

namespace {
// Number of further calls that report a name as taken. It is a global because the table holds
// plain function pointers, which cannot carry state.
int g_Existing = 0;
// Reports the first g_Existing names as taken whatever is on disk, then asks the real file system.
// With 2, the first and second names collide and the third gets a true answer.
bool ExistsForFirstAttempts(const char* path) {
  if (g_Existing > 0) {
    --g_Existing;
    return true;
  }
  return GetLocalFileSystemPrimitives().exists(path);
}
bool NeverCreates(const char*) { return false; }
}  // namespace

TEST_F(FileUtilitiesTest, TemporaryCacheFolderIsBasePlusUUIDDigits) {
  const CoreString base = Path("Temp") + "/";
  ASSERT_TRUE(CreateDirectoryRecursive(base));
  const CoreString path = CreateTemporaryCacheDirectory(base, 100);
  // The digits are appended straight to the base, so the base must bring its own trailing slash. A
  // UUID has 128 bits, which makes 32 hex digits without dashes.
  ASSERT_EQ(path.size(), base.size() + 32);
  EXPECT_EQ(path.substr(0, base.size()), base);
  // The search starts behind the base, since the folder names in it hold other characters. npos
  // means that only lower case hex digits follow.
  EXPECT_EQ(path.find_first_not_of("0123456789abcdef", base.size()), CoreString::npos);
  EXPECT_TRUE(DirectoryExistsAtPath(path));
  EXPECT_NE(CreateTemporaryCacheDirectory(base, 100), path);
}

TEST_F(FileUtilitiesTest, TemporaryCacheFolderRetriesAndWarns) {
  FileSystemPrimitives fs = GetLocalFileSystemPrimitives();
  fs.exists = &ExistsForFirstAttempts;
  SetFileSystemPrimitives(&fs);
  // Two collisions with a limit of three attempts leave exactly one attempt to succeed, and one
  // warning for each collision.
  g_Existing = 2;
  LogCapture log;
  const CoreString base = m_Root + "/";
  EXPECT_FALSE(CreateTemporaryCacheDirectory(base, 3).empty()) << "the third name is free";
  ASSERT_EQ(log.Lines().size(), 2u);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(log.Lines()[0].rfind("Temporary cache directory '" + std::string(base.c_str()), 0), 0u);
  EXPECT_NE(log.Lines()[0].find("' exists"), std::string::npos);

  // The table is changed after it was installed and not installed again. This works because
  // SetFileSystemPrimitives keeps the pointer and makes no copy.
  fs.createDirectory = &NeverCreates;
  log.Clear();
  // The countdown is used up, so names are free again, but each creation fails. Two attempts give
  // two lines and then an empty path.
  EXPECT_EQ(CreateTemporaryCacheDirectory(base, 2), "");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1].rfind("Failed to create temporary cache directory '" + std::string(base.c_str()), 0), 0u);
}

TEST_F(FileUtilitiesTest, DataFolders) {
  EXPECT_EQ(GetSharedDataFolder(), "Shared");
  const CoreString documents = Path("home/Documents");
  SetDocumentsDirectoryOverride(documents.c_str());
  EXPECT_EQ(GetPersistentDataFolder(), documents);
  EXPECT_TRUE(DirectoryExistsAtPath(documents)) << "created on demand";

  WriteFile("blocked", "");
  // The parent is a plain file, so no folder can be made below it.
  SetDocumentsDirectoryOverride(Path("blocked/Documents").c_str());
  EXPECT_EQ(GetPersistentDataFolder(), "") << "cannot be created";
  // TearDown does not touch the override, so it is replaced here before the folder it points into
  // is deleted.
  SetDocumentsDirectoryOverride("");
}
