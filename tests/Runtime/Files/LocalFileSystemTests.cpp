/*
 * Checks the file system over the real disk: open modes, positions, path splitting, deletion,
 * enumeration, locks, backup flags and special folders. The tests work mostly under the fixture's
 * m_Folder, with names built by Path, and go either through the front file system and its path
 * utilities or straight to the local handler. Several set up their state with plain POSIX calls
 * such as mkdir, symlink and flock, so that the code under test is not also what prepares the
 * case. Tests that change the current directory or HOME put it back at their end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

class LocalFileSystem : public FilesTest {
 protected:
  LocalFileSystemHandler& Local() { return *Front().GetLocalHandler(); }
  // Returns paths relative to m_Folder, not to the folder listed: List(Path("a"), ...) gives
  // "a/b". The set removes any dependence on the order in which the disk returns names.
  std::set<std::string> List(const std::string& folder, bool recursive, uint32_t filter) {
    FileEntryInfoList records(kMemDynamicArray);
    EXPECT_TRUE(Front().Enumerate(folder.c_str(), records, recursive, filter));
    std::set<std::string> names;
    for (const FileEntryInfo& r : records) names.insert(std::string(r.m_Path).substr(m_Folder.size() + 1));
    return names;
  }
};

TEST_F(LocalFileSystem, ReadWriteCreatesAMissingFileAndAppendWritesAtTheEnd) {
  FileAccessor file;
  ASSERT_TRUE(file.OpenPath(Path("new").c_str(), kFileOpenReadWrite));
  uint64_t count = 0;
  EXPECT_TRUE(file.Write(3, "abc", &count));
  EXPECT_TRUE(file.Close());
  ASSERT_TRUE(file.OpenPath(Path("new").c_str(), kFileOpenAppend));
  EXPECT_TRUE(file.Write(2, "de", &count));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(Path("new")), "abcde");
  // The file exists by now, so it is the mode value that makes the open fail.
  EXPECT_FALSE(file.OpenPath(Path("new").c_str(), FileOpenMode(9)));
}

TEST_F(LocalFileSystem, ReadAtTheEndFailsWithoutErrorWhileReadAtSucceedsEmpty) {
  WriteAll(Path("f"), "0123456789");
  FileAccessor file;
  ASSERT_TRUE(file.OpenPath(Path("f").c_str(), kFileOpenRead));
  char buffer[16];
  // Starts at a value no call here would return, so that a count of 0 must have been written by
  // ReadAt.
  uint64_t count = 99;
  EXPECT_TRUE(file.ReadAt(10, 4, buffer, &count));
  EXPECT_EQ(count, 0u);
  // ReadAt left the position at 10, so this Read starts at the end. From position 0 it would have
  // returned "0123".
  EXPECT_FALSE(file.Read(4, buffer, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file.GetEntry().GetError(), kFileErrorNone);
  // An offset from the end is added to the size: 10 - 4 = 6, leaving "6789" to read.
  ASSERT_TRUE(file.Seek(-4, kSeekEnd));
  EXPECT_EQ(file.Position(), 6u);
  EXPECT_TRUE(file.Read(4, buffer, &count));
  EXPECT_EQ(std::string(buffer, count), "6789");
  EXPECT_EQ(file.Size(), 10u);
}

TEST_F(LocalFileSystem, ParentDirectoryAndLastComponent) {
  CoreString parent("unchanged");
  // A trailing slash does not count as an empty last component, so the parent is "/a" and not
  // "/a/b".
  EXPECT_TRUE(Local().GetParentDirectory("/a/b/", parent));
  EXPECT_EQ(parent, CoreString("/a"));
  // A path directly under the root succeeds with an empty parent, while a bare name fails and
  // leaves the output untouched. Callers must check the result to tell the two apart.
  EXPECT_TRUE(Local().GetParentDirectory("/a", parent));
  EXPECT_EQ(parent, CoreString(""));
  parent = "unchanged";
  EXPECT_FALSE(Local().GetParentDirectory("name", parent));
  EXPECT_EQ(parent, CoreString("unchanged"));
  EXPECT_TRUE(Local().GetParentDirectory("c:\\x\\y", parent));
  EXPECT_EQ(parent, CoreString("c:/x"));
  EXPECT_STREQ(Local().GetLastPathComponent("name"), "name");
  // A backslash separates only when the path has no forward slash: "a/b\c" splits at the slash and
  // keeps "b\c", while "a\c" splits at the backslash.
  EXPECT_STREQ(Local().GetLastPathComponent("a/b\\c"), "b\\c");
  EXPECT_STREQ(Local().GetLastPathComponent("a\\c"), "c");
}

TEST_F(LocalFileSystem, AbsolutePathsExpandTheTildeAndJoinTheCurrentDirectory) {
  LocalFileSystemPosix& posix = static_cast<LocalFileSystemPosix&>(Local());
  CoreString home = posix.GetHomeFolder();
  EXPECT_EQ(Local().ToAbsolutePath("~/x"), home + "/x");
  EXPECT_EQ(Local().ToAbsolutePath("/abs/x"), CoreString("/abs/x"));
  Front().SetCurrentDirectory("/data");
  EXPECT_EQ(Local().ToAbsolutePath("rel/x"), CoreString("/data/rel/x"));
  // Undoes the change above, so that later relative paths do not resolve under /data.
  ResetCurrentDirectory();
}

TEST_F(LocalFileSystem, DeleteOfAFullFolderNeedsRecursive) {
  ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("d/sub").c_str(), 0755), 0);
  WriteAll(Path("d/sub/f"), "x");
  WriteAll(Path("d/g"), "y");
  // The refusal must come before anything is removed, hence the check that d/g is still there.
  EXPECT_FALSE(DeletePath(Path("d").c_str(), false));
  EXPECT_TRUE(FileExists(Path("d/g").c_str()));
  EXPECT_TRUE(DeletePathRecursive(Path("d").c_str()));
  EXPECT_FALSE(PathExists(Path("d").c_str()));
  EXPECT_FALSE(DeletePathRecursive(Path("d").c_str()));  // its real result, not always true
  // The utility gives only a bool; calling the handler with an entry shows that the reason is
  // recorded on that entry.
  FileEntry gone(Path("d").c_str());
  EXPECT_FALSE(Local().DeleteRecursive(gone));
  EXPECT_EQ(gone.GetError(), kFileErrorNotFound);
}

TEST_F(LocalFileSystem, DeletingALinkToAFolderKeepsTheFolder) {
  ASSERT_EQ(mkdir(Path("target").c_str(), 0755), 0);
  WriteAll(Path("target/keep"), "k");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  // The walk must remove the link itself and not follow it, or the contents of "target" would go
  // too.
  EXPECT_TRUE(DeletePathRecursive(Path("link").c_str()));
  EXPECT_TRUE(FileExists(Path("target/keep").c_str()));
}

TEST_F(LocalFileSystem, EnumerationFiltersDropTheNamesTheyName) {
  for (const char* name : {"a.txt", ".hidden", "CVS", "notes~", "x.TMP", "y.tmp"}) WriteAll(Path(name), "1");
  ASSERT_EQ(mkdir(Path("dir.tmp").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path(".git").c_str(), 0755), 0);
  // Six files and two folders: without a filter, hidden names are listed as well.
  EXPECT_EQ(List(m_Folder, false, 0).size(), 8u);
  EXPECT_EQ(List(m_Folder, false, kEnumerateSkipDotCvsAndBackupNames),
            (std::set<std::string>{"a.txt", "x.TMP", "y.tmp", "dir.tmp"}));
  // The match ignores case, so x.TMP and y.tmp both go, but it applies to files alone: the folder
  // dir.tmp stays.
  EXPECT_EQ(List(m_Folder, false, kEnumerateSkipTempFiles),
            (std::set<std::string>{"a.txt", ".hidden", "CVS", "notes~", "dir.tmp", ".git"}));
  // Each flag covers one kind: .hidden goes as a hidden file and dir.tmp as a visible folder,
  // while .git stays because it is a hidden folder.
  EXPECT_EQ(List(m_Folder, false, kEnumerateSkipHiddenFiles | kEnumerateSkipVisibleDirectories),
            (std::set<std::string>{"a.txt", "CVS", "notes~", "x.TMP", "y.tmp", ".git"}));
}

TEST_F(LocalFileSystem, RecursiveWalksEndAtLinkCycles) {
  ASSERT_EQ(mkdir(Path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("a/b").c_str(), 0755), 0);
  WriteAll(Path("a/b/file"), "f");
  // Closes a loop: a/b/up leads back to a. The link is listed once as an entry but not walked
  // again; the lock check and the copy below must end on the same tree.
  ASSERT_EQ(symlink(Path("a").c_str(), Path("a/b/up").c_str()), 0);
  EXPECT_EQ(List(Path("a"), true, 0), (std::set<std::string>{"a/b", "a/b/file", "a/b/up"}));
  EXPECT_FALSE(IsFileLocked(Path("a").c_str()));
  FileEntry source(Path("a").c_str()), copy(Path("copy").c_str());
  EXPECT_TRUE(source.CopyTo(copy, 0));
  EXPECT_EQ(ReadAll(Path("copy/b/file")), "f");
}

TEST_F(LocalFileSystem, LockedFilesAreSeenAsInUse) {
  WriteAll(Path("locked"), "l");
  WriteAll(Path("free"), "f");
  int fd = open(Path("locked").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock ties the lock to this open file description and not to the process, so another open of
  // the file in the same process can still conflict with it.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(IsFileLocked(Path("locked").c_str()));
  EXPECT_FALSE(IsFileLocked(Path("free").c_str()));
  // For a folder the answer covers its contents: one locked file inside makes it true.
  EXPECT_TRUE(IsFileLocked(m_Folder.c_str()));
  close(fd);
  EXPECT_FALSE(IsFileLocked(Path("locked").c_str()));

  FileEntry entry(Path("made-by-lock").c_str());
  FileAccessor through;
  // Locking creates the missing file and hands back an accessor on the locked file. The lock
  // belongs to the entry, so it outlasts the accessor's Close and ends with kFileLockRelease.
  ASSERT_TRUE(entry.Lock(kFileLockExclusive, &through));
  uint64_t count = 0;
  EXPECT_TRUE(through.Write(2, "ok", &count));
  EXPECT_TRUE(through.Close());  // leaves the locked file open
  EXPECT_TRUE(IsFileLocked(Path("made-by-lock").c_str()));
  EXPECT_TRUE(entry.Lock(kFileLockRelease, nullptr));
  EXPECT_FALSE(IsFileLocked(Path("made-by-lock").c_str()));
  EXPECT_EQ(ReadAll(Path("made-by-lock")), "ok");
}

TEST_F(LocalFileSystem, AvailableSpaceOfAMissingPathFailsAndPrintsTheErrno) {
  uint64_t bytes = 0;
  EXPECT_TRUE(Front().GetAvailableSpace(m_Folder.c_str(), bytes));
  EXPECT_GT(bytes, 0u);
  LogCapture log;
  EXPECT_FALSE(Front().GetAvailableSpace(Path("missing").c_str(), bytes));
  EXPECT_TRUE(log.Contains("statvfs failed with errno=2; path was " + Path("missing")));
}

TEST_F(LocalFileSystem, FileFlagsControlTheBackupAttribute) {
  WriteAll(Path("save"), "s");
  // The mask comes first, then the values: 11 is 8+2+1 and 3 is 2+1. The state becomes 1 here,
  // stays 1 when the mask lacks 8, and returns to 0 with mask 8 and no values.
  EXPECT_TRUE(SetFileFlags(Path("save").c_str(), 11, 3));
  EXPECT_EQ(GetExcludedFromBackupState(Path("save").c_str()), 1);
  EXPECT_TRUE(SetFileFlags(Path("save").c_str(), 1, 0));  // mask without 8, values without flags
  EXPECT_EQ(GetExcludedFromBackupState(Path("save").c_str()), 1);
  EXPECT_TRUE(SetFileFlags(Path("save").c_str(), 8, 0));
  EXPECT_EQ(GetExcludedFromBackupState(Path("save").c_str()), 0);
  EXPECT_FALSE(SetFileFlags(Path("missing").c_str(), 8, 8));
}

TEST_F(LocalFileSystem, SpecialFoldersComeFromThePlatform) {
  EXPECT_EQ(Local().GetApplicationFolder(), CoreString(QueryBundlePath()));
  EXPECT_EQ(Local().GetDataFolder(), CoreString(QueryBundlePath()) + "/Data");
  EXPECT_EQ(Local().GetManagedFolder(), CoreString(QueryBundlePath()) + "/Data/Managed");
  EXPECT_EQ(Local().GetCachesFolder(), CoreString(QueryCachesDirectory()));
  EXPECT_EQ(Local().GetLastErrorText(), CoreString());
}

TEST_F(LocalFileSystem, UserConfigFolderIsCreatedUnderHome) {
  const char* old = getenv("HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("HOME", m_Folder.c_str(), 1);
  LogCapture log;
  EXPECT_EQ(Local().GetUserConfigFolder(), CoreString((m_Folder + "/.config/velto3d").c_str()));
  EXPECT_TRUE(DirectoryExists(Path(".config/velto3d").c_str()));
  EXPECT_TRUE(log.Contains("Creating user config folder: " + Path(".config/velto3d")));
  // An empty HOME gives an empty path, not a folder created relative to the root or the current
  // directory.
  setenv("HOME", "", 1);
  EXPECT_EQ(Local().GetUserConfigFolder(), CoreString());
  setenv("HOME", saved.c_str(), 1);
}

TEST_F(LocalFileSystem, MoveRenamesAndReportsErrors) {
  WriteAll(Path("from"), "m");
  FileEntry from(Path("from").c_str()), to(Path("to").c_str());
  EXPECT_TRUE(Local().Move(from, to));
  EXPECT_EQ(ReadAll(Path("to")), "m");
  // The first move took the source away, so the second fails, with the error on the source entry.
  EXPECT_FALSE(Local().Move(from, to));
  EXPECT_EQ(from.GetError(), kFileErrorNotFound);
}
