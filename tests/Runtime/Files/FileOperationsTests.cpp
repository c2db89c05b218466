/*
 * Tests whole-file reads and writes, copies, moves and file handles, on the scratch folder and on
 * the memory file system under mem:/. Using both makes copies and moves cross from one handler to
 * another, where a plain rename cannot do the work. Failures are provoked by holding a memory file
 * open for appending, after which the tests check that the destination kept its content and no
 * temporary files remain. The retry case swaps the sleep function for a recorder, so it checks the
 * pauses without waiting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

class FileOperations : public FilesTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it makes sure there is a front, which Front()
    // dereferences without a check.
    FilesTest::SetUp();
    Front().MountMemoryFileSystem();
  }
  // Builds root/a holding "one" and root/sub/b holding "two". A failed ASSERT leaves only this
  // function, so the calling test carries on and fails again at its own checks.
  void MakeTree(const std::string& root) {
    ASSERT_TRUE(CreateDirectoryIfMissing(root.c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing((root + "/sub").c_str()));
    ASSERT_TRUE(WriteBytesToFile("one", 3, (root + "/a").c_str()));
    ASSERT_TRUE(WriteBytesToFile("two", 3, (root + "/sub/b").c_str()));
  }
  std::string Text(const std::string& path) {
    CoreString s;
    return ReadFileIntoString(s, path.c_str()) ? std::string(s.c_str(), s.size()) : std::string("<none>");
  }
};

TEST_F(FileOperations, ReadFileIntoStringOfEmptyAndMissingFiles) {
  WriteAll(Path("empty"), "");
  CoreString text("before");
  // Reading an empty file succeeds and clears the old text, whereas a failed read leaves the
  // string untouched.
  EXPECT_TRUE(ReadFileIntoString(text, Path("empty").c_str()));
  EXPECT_TRUE(text.empty());
  text = "before";
  EXPECT_FALSE(ReadFileIntoString(text, Path("missing").c_str()));
  EXPECT_EQ(text, CoreString("before"));
}

TEST_F(FileOperations, WholeFileHelpersReportTheirRealResult) {
  // Missing parent folders are not created on the way, so the write fails.
  EXPECT_FALSE(WriteBytesToFile("x", 1, Path("no/such/folder/f").c_str()));
  EXPECT_TRUE(WriteBytesToFile("0123456789", 10, Path("f").c_str()));
  char buffer[10];
  // Offset 6 and length 4 cover bytes 6 to 9, exactly up to the end. A range must be there in
  // full: 8 + 4 = 12 exceeds the ten bytes, so the next call fails instead of returning two.
  EXPECT_TRUE(ReadFileRange(Path("f").c_str(), buffer, 6, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_FALSE(ReadFileRange(Path("f").c_str(), buffer, 8, 4));   // runs past the end
  EXPECT_FALSE(ReadFileRange(Path("f").c_str(), buffer, 20, 1));  // starts past the end
  EXPECT_FALSE(ReadFileRange(Path("missing").c_str(), buffer, 0, 1));
  // Even a request for zero bytes fails when the file does not exist.
  EXPECT_TRUE(ReadFileRange("mem:/nothing-yet", buffer, 0, 0) == false);
}

TEST_F(FileOperations, CopyToRebuildsAFolderTreeAcrossHandlersAndBack) {
  MakeTree(Path("tree"));
  FileEntry local(Path("tree").c_str()), memory("mem:/tree");
  ASSERT_TRUE(local.CopyTo(memory, 0));
  EXPECT_EQ(Text("mem:/tree/a"), "one");
  EXPECT_EQ(Text("mem:/tree/sub/b"), "two");
  FileEntry back(Path("back").c_str());
  ASSERT_TRUE(memory.CopyTo(back, 0));
  EXPECT_EQ(Text(Path("back/sub/b")), "two");
  FileEntry copy("mem:/copy");
  FileEntry file("mem:/tree/a");
  ASSERT_TRUE(file.CopyTo(copy, 0));  // inside the memory file system
  EXPECT_EQ(Text("mem:/copy"), "one");
}

TEST_F(FileOperations, CopyWithoutReplaceOverwritesAnExistingFile) {
  WriteAll(Path("src"), "new");
  // The old text is longer than the new one, so a copy that wrote over it without truncating would
  // leave a visible tail.
  WriteAll(Path("dst"), "older and longer");
  FileEntry src(Path("src").c_str()), dst(Path("dst").c_str());
  ASSERT_TRUE(src.CopyTo(dst, 0));
  EXPECT_EQ(ReadAll(Path("dst")), "new");
}

TEST_F(FileOperations, AFailedCopyLeavesTheDestinationAsItWas) {
  ASSERT_TRUE(WriteBytesToFile("busy", 4, "mem:/busy"));
  FileAccessor writer;
  // The writer has to stay open through the whole loop, since it is what makes each copy fail.
  ASSERT_TRUE(writer.OpenPath("mem:/busy", kFileOpenAppend));  // cannot be opened for reading now
  WriteAll(Path("dst"), "keep me");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  WriteAll(Path("dir/inside"), "keep too");
  FileEntry source("mem:/busy"), file(Path("dst").c_str()), folder(Path("dir").c_str());
  for (uint32_t flags : {0u, 1u}) {
    EXPECT_FALSE(source.CopyTo(file, flags));
    EXPECT_EQ(ReadAll(Path("dst")), "keep me");
    EXPECT_FALSE(source.CopyTo(folder, 1));
    EXPECT_EQ(ReadAll(Path("dir/inside")), "keep too");
  }
  FilePathSet left;
  EnumerateDirectoryToSet(m_Folder.c_str(), 0, left);
  // The two names are dst and dir. The file inside dir is not counted, so this listing covers the
  // top level only.
  EXPECT_EQ(left.size(), 2u);  // no staging copies stay behind
  writer.Close();
  // The same entries succeed once the writer is closed, which shows that the open file caused the
  // earlier failures.
  ASSERT_TRUE(source.CopyTo(folder, 1));  // replaces the folder with the file
  EXPECT_EQ(ReadAll(Path("dir")), "busy");
}

TEST_F(FileOperations, MoveWithBackupReplacesAndLeavesNoBackup) {
  WriteAll(Path("src"), "new");
  WriteAll(Path("dst"), "old");
  FileEntry src(Path("src").c_str()), dst(Path("dst").c_str());
  ASSERT_TRUE(src.MoveWithBackup(dst, 2));
  EXPECT_EQ(ReadAll(Path("dst")), "new");
  EXPECT_FALSE(PathExists(Path("src").c_str()));
  EXPECT_FALSE(PathExists(Path("dst.bak").c_str()));
}

TEST_F(FileOperations, MoveAcrossHandlersCopiesThenDeletesTheSource) {
  MakeTree(Path("tree"));
  FileEntry tree(Path("tree").c_str()), target("mem:/moved");
  // The source is on disk and the target in memory, so the tree has to be copied in full before
  // the original is deleted.
  ASSERT_TRUE(tree.MoveWithBackup(target, 0));
  EXPECT_EQ(Text("mem:/moved/sub/b"), "two");
  EXPECT_FALSE(PathExists(Path("tree").c_str()));
  EXPECT_FALSE(PathExists(Path("tree.tmp").c_str()));

  ASSERT_TRUE(WriteBytesToFile("m", 1, "mem:/single"));
  FileEntry single("mem:/single"), out(Path("single").c_str());
  ASSERT_TRUE(single.MoveWithBackup(out, 0));
  EXPECT_EQ(ReadAll(Path("single")), "m");
  EXPECT_FALSE(PathExists("mem:/single"));
  FileEntry folder("mem:/moved"), outFolder(Path("folder").c_str());
  ASSERT_TRUE(folder.MoveWithBackup(outFolder, 0));  // memory folders cannot be renamed: copy, delete
  EXPECT_EQ(ReadAll(Path("folder/a")), "one");
  EXPECT_FALSE(PathExists("mem:/moved"));
}

TEST_F(FileOperations, FailedMoveRestoresTheDestinationFromItsBackup) {
  ASSERT_TRUE(WriteBytesToFile("busy", 4, "mem:/busy"));
  FileAccessor writer;
  ASSERT_TRUE(writer.OpenPath("mem:/busy", kFileOpenAppend));
  WriteAll(Path("dst"), "old");
  FileEntry source("mem:/busy"), dst(Path("dst").c_str());
  // The source cannot be read while the writer is open, so the move fails. The old file must be
  // back under its own name, with no .bak beside it and the source still present.
  EXPECT_FALSE(source.MoveWithBackup(dst, 2));
  EXPECT_EQ(ReadAll(Path("dst")), "old");
  EXPECT_FALSE(PathExists(Path("dst.bak").c_str()));
  EXPECT_TRUE(PathExists("mem:/busy"));
}

namespace {
// RecordSleep is a plain function with no state of its own, so the pauses go into this global,
// which is cleared before each open.
std::vector<double> g_Sleeps;
void RecordSleep(double seconds) { g_Sleeps.push_back(seconds); }
}  // namespace

TEST_F(FileOperations, RetriedOpenTriesFiveTimesWithPausesBetween) {
  FileHandle::SetRetrySleep(&RecordSleep);
  g_Sleeps.clear();
  FileHandle handle;
  EXPECT_FALSE(handle.OpenPath(Path("missing").c_str(), kFileOpenRead, kFileOpenRetry));
  // Five tries have four gaps between them, and no pause follows the last failure. A missing file
  // is retried like any other failed open.
  EXPECT_EQ(g_Sleeps, (std::vector<double>{0.2, 0.2, 0.2, 0.2}));
  g_Sleeps.clear();
  EXPECT_FALSE(handle.OpenPath(Path("missing").c_str(), kFileOpenRead, 0));
  EXPECT_TRUE(g_Sleeps.empty());
  EXPECT_FALSE(handle.IsOpen());
  // The sleep function belongs to the class, not to one handle, so the recorder would stay in
  // place for later tests.
  FileHandle::SetRetrySleep(nullptr);
}

TEST_F(FileOperations, HandlePositionFollowsReadsAndWrites) {
  FileHandle handle;
  ASSERT_TRUE(handle.OpenPath(Path("h").c_str(), kFileOpenWrite));
  EXPECT_TRUE(handle.Write("abcdef", 6));
  EXPECT_EQ(handle.GetPosition(), 6u);
  EXPECT_TRUE(handle.Close());
  ASSERT_TRUE(handle.OpenPath(Path("h").c_str(), kFileOpenRead));
  char buffer[8];
  // Reading two bytes at offset 2 moves the position to 2 + 2 = 4. The next read asks for three
  // bytes but gets the two that remain, and the position stops at 6.
  EXPECT_EQ(handle.ReadAt(2, buffer, 2), 2u);
  EXPECT_EQ(handle.GetPosition(), 4u);
  EXPECT_EQ(handle.Read(buffer, 3), 2u);  // reads on at the file's own position, up to the end
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(handle.GetPosition(), 6u);
  EXPECT_EQ(handle.Size(), 6u);
  EXPECT_TRUE(handle.Close());
  EXPECT_FALSE(handle.IsOpen());
}
