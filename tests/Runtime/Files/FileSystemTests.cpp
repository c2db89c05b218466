/*
 * Tests how the front turns a path into a handler, and how entries, accessors and handler chains
 * use the result. Mounted handlers are tried by path prefix, the latest mount first, and a path
 * that none of them claims goes to the local file system. Handlers that a test declares and mounts
 * itself are local variables, so they are unmounted before they go out of scope. The last case
 * manages the front's lifetime itself and leaves none behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

using FileSystemFront = FilesTest;

TEST_F(FileSystemFront, LaterMountShadowsEarlierAndUnclaimedPathsGoToTheRoot) {
  // Both claim the same prefix, so only the mount order decides which one receives the path.
  MemoryFileSystem first("x:/"), second("x:/");
  Front().MountHandler(&first);
  Front().MountHandler(&second);
  EXPECT_EQ(Front().FindHandler("x:/file"), &second);
  EXPECT_EQ(Front().FindHandler("/etc/hosts"), Front().GetRootHandler());
  EXPECT_EQ(Front().GetRootHandler(), Front().GetLocalHandler());
  Front().UnmountHandler(&second);
  EXPECT_EQ(Front().FindHandler("x:/file"), &first);
  Front().UnmountHandler(&first);
  // Mounting null adds nothing, and the lookup after it must still reach the local handler.
  Front().MountHandler(nullptr);
  EXPECT_EQ(Front().FindHandler("x:/file"), Front().GetLocalHandler());
}

TEST_F(FileSystemFront, MemoryFileSystemIsMountedOnFirstRequestOnly) {
  EXPECT_EQ(Front().FindHandler("mem:/a"), Front().GetLocalHandler());
  MemoryFileSystem* memory = Front().MountMemoryFileSystem();
  // A repeated request returns the existing file system instead of mounting a second one.
  EXPECT_EQ(Front().MountMemoryFileSystem(), memory);
  EXPECT_EQ(Front().FindHandler("mem:/a"), memory);
  Front().UnmountHandler(memory);  // one unmount removes it: it was listed once
  EXPECT_EQ(Front().FindHandler("mem:/a"), Front().GetLocalHandler());
}

TEST_F(FileSystemFront, PathsTooLongForAnEntryAreRefusedNotCut) {
  std::string longPath = Path(std::string(1500, 'a'));
  std::string prefix = longPath.substr(0, kMaxFilePathLength);
  WriteAll(m_Folder + "/probe", "x");
  FileEntry entry;
  // A refused path leaves the entry empty and without a handler. Exists and CreateFile then fail,
  // where a shortened path could have hit some other file.
  EXPECT_FALSE(entry.Init(longPath.c_str()));
  EXPECT_EQ(entry.GetHandler(), nullptr);
  EXPECT_EQ(entry.GetError(), kFileErrorFailed);
  EXPECT_STREQ(entry.GetPath(), "");
  EXPECT_FALSE(entry.Exists());
  EXPECT_FALSE(entry.CreateFile());

  // The limit is inclusive: a path of exactly kMaxFilePathLength characters is kept whole.
  std::string fits(kMaxFilePathLength, 'b');
  EXPECT_TRUE(entry.Init(fits.c_str()));
  EXPECT_EQ(strlen(entry.GetPath()), kMaxFilePathLength);
  EXPECT_NE(entry.GetHandler(), nullptr);
}

TEST_F(FileSystemFront, EntryTurnsBackslashesIntoSlashes) {
  FileEntry entry("a\\b\\c.txt");
  EXPECT_STREQ(entry.GetPath(), "a/b/c.txt");
  EXPECT_STREQ(entry.GetFileName(), "c.txt");
}

TEST(FileEntryName, FileNameIsTheTextAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"dir/file.txt", "file.txt"}, {"noslash", "noslash"}, {"dir/", ""}};
  for (const Case& c : cases) {
    FileEntry entry;
    // The result is not checked because only the split of the path text matters here. A path
    // ending in a separator has an empty name, not the name of the folder.
    entry.Init(c.path);
    EXPECT_STREQ(entry.GetFileName(), c.name) << c.path;
  }
}

TEST_F(FileSystemFront, CurrentDirectoryKeepsThePreviousValueAndRefusesLongPaths) {
  EXPECT_EQ(Front().SetCurrentDirectory("/data"), CoreString());
  // The return value is the previous directory even when the new one is refused, so it cannot
  // reveal the refusal; only GetCurrentDirectory shows that /data is still set.
  EXPECT_EQ(Front().SetCurrentDirectory(std::string(1200, 'c').c_str()), CoreString("/data"));
  EXPECT_EQ(Front().GetCurrentDirectory(), CoreString("/data"));
  EXPECT_EQ(ToAbsolutePathInFileSystem("level0"), CoreString("/data/level0"));
  // The fixture keeps a front it did not create, so a directory left set could change how later
  // tests resolve relative paths.
  ResetCurrentDirectory();
  EXPECT_EQ(Front().GetCurrentDirectory(), CoreString());
}

TEST_F(FileSystemFront, AbsolutePathsOfMountedHandlersStayAsTheyAre) {
  Front().MountMemoryFileSystem();
  Front().SetCurrentDirectory("/data");
  // The path has no leading slash but counts as absolute because a mounted handler claims its
  // prefix, so /data is not put in front.
  EXPECT_EQ(ToAbsolutePathInFileSystem("mem:/x"), CoreString("mem:/x"));
  EXPECT_TRUE(Front().IsAbsolutePath("mem:/x"));
  EXPECT_TRUE(Front().IsAbsolutePath("/x"));
  EXPECT_FALSE(Front().IsAbsolutePath("x"));
  ResetCurrentDirectory();
}

// A path resolved while another thread mounts and unmounts its handler gets the handler or the
// local one, never anything else; once the mount is done, the next resolution gets the handler.
// The resolver ends after that resolution, so a broken front fails the case instead of holding it.
TEST_F(FileSystemFront, MountingWhileOtherThreadsResolvePathsIsSafe) {
  MemoryFileSystem bundles("bundle:/");
  FileSystemHandler* const local = Front().GetLocalHandler();
  std::atomic<bool> mounted{false};
  std::atomic<int> strays{0}, resolutions{0};
  // Not atomic: the resolver thread alone writes it, and the main thread reads it only after the
  // join.
  FileSystemHandler* afterMount = nullptr;
  std::thread resolver([&] {
    for (;;) {
      // The flag has to be read before the path is resolved. Read afterwards, it could be true for
      // a resolution that ran before the final mount and rightly got the local handler.
      const bool done = mounted.load();
      FileEntry entry("bundle:/x");
      FileSystemHandler* handler = entry.GetHandler();
      resolutions.fetch_add(1);
      if (handler != &bundles && handler != local) strays.fetch_add(1);
      if (done) {
        afterMount = handler;
        return;
      }
    }
  });
  // Repeated mounting and unmounting gives the resolver many chances to look up the path in the
  // middle of a change.
  for (int i = 0; i < 2000; ++i) {
    Front().MountHandler(&bundles);
    Front().UnmountHandler(&bundles);
  }
  Front().MountHandler(&bundles);
  // Set only after the mount is complete, so a resolver that sees true must find the handler.
  mounted.store(true);
  resolver.join();
  // The resolver has ended by now, so no thread can still be using the handler when it goes out of
  // scope.
  Front().UnmountHandler(&bundles);
  EXPECT_EQ(strays.load(), 0) << "of " << resolutions.load() << " resolutions";
  EXPECT_EQ(afterMount, &bundles) << "the resolution after the mount";
}

TEST_F(FileSystemFront, EngineFileHelpersGoThroughTheFront) {
  Front().MountMemoryFileSystem();
  EXPECT_TRUE(CreateDirectoryAtPath("mem:/cache", false));
  EXPECT_TRUE(DirectoryExistsAtPath("mem:/cache"));
  EXPECT_TRUE(CreateFileAtPath("mem:/cache/file"));
  FileEntry entry("mem:/cache/file");
  EXPECT_TRUE(entry.Exists());
  EXPECT_TRUE(MoveFileOrDirectory("mem:/cache/file", "mem:/cache/moved"));
  EXPECT_TRUE(FileExistsAtPath("mem:/cache/moved"));
  // The folder still contains the moved file, so this delete has to remove the contents as well.
  EXPECT_TRUE(DeleteFileOrDirectory("mem:/cache", true));
  EXPECT_FALSE(FileOrDirectoryExists("mem:/cache"));
}

TEST_F(FileSystemFront, ChainAsksItsLastMemberFirstAndBindsOpenedEntriesToTheMember) {
  // Neither file system is mounted, so a path under c:/ does not resolve to them. The files are
  // created by calling each handler directly, and the chain is attached to entries by hand.
  MemoryFileSystem back("c:/"), front("c:/");
  {
    FileEntry a("c:/only-back");
    back.CreateFile(a);
    FileEntry b("c:/both");
    back.CreateFile(b);
    front.CreateFile(b);
  }
  HandlerChain chain;
  chain.Add(&back);
  // Added last, so it is asked first and wins for c:/both, the file that both members hold.
  chain.Add(&front);
  FileEntry entry;
  entry.Init("c:/only-back");
  // Replaces the handler that Init found, so operations on the entry go through the chain.
  chain.AttachEntry(entry);
  EXPECT_TRUE(chain.Exists(entry));
  FileAccessor file;
  EXPECT_TRUE(file.Open(entry, kFileOpenRead));
  // The accessor's entry names the member that opened the file, not the chain, although the chain
  // asked front first.
  EXPECT_EQ(file.GetEntry().GetHandler(), &back);
  EXPECT_TRUE(file.Close());

  FileEntry both;
  both.Init("c:/both");
  chain.AttachEntry(both);
  FileAccessor other;
  EXPECT_TRUE(other.Open(both, kFileOpenRead));
  EXPECT_EQ(other.GetEntry().GetHandler(), &front);
  FileEntry missing;
  missing.Init("c:/missing");
  chain.AttachEntry(missing);
  EXPECT_FALSE(chain.Exists(missing));
  // A missing file has size 0, the same as an empty one, so only Exists tells them apart.
  EXPECT_EQ(chain.Size(missing), 0u);
  EXPECT_STREQ(chain.GetName(), "Chain");
}

TEST_F(FileSystemFront, FailedOpenStillMarksTheAccessorOpenedAndClosesCleanly) {
  FileAccessor file;
  EXPECT_FALSE(file.OpenPath(Path("missing").c_str(), kFileOpenRead));
  // IsOpened is true even though the open failed, so callers have to judge success by the result
  // of the open and the entry's error.
  EXPECT_TRUE(file.IsOpened());
  EXPECT_EQ(file.GetEntry().GetError(), kFileErrorNotFound);
  EXPECT_TRUE(file.Close());
  uint64_t count = 7;
  // The variable serves as both buffer and byte count. Starting at 7, it shows that a read on a
  // closed accessor resets the count instead of leaving it alone.
  EXPECT_FALSE(file.Read(4, &count, &count));
  EXPECT_EQ(count, 0u);
}

TEST(FileSystemLifetime, WithoutAFrontEntriesAreUnbound) {
  // This case does not use the fixture, so a front that is already up has to be removed first.
  if (GetFileSystem()) DestroyFileSystem();
  FileEntry entry("/tmp");
  EXPECT_EQ(entry.GetHandler(), nullptr);
  EXPECT_FALSE(entry.Exists());
  CreateFileSystem();
  FileSystem* front = GetFileSystem();
  // A second call keeps the existing front, so entries bound through it stay valid.
  CreateFileSystem();
  EXPECT_EQ(GetFileSystem(), front);
  {
    // The inner scope ends this entry's life before the front it was bound through is destroyed.
    FileEntry bound("/tmp");
    EXPECT_TRUE(bound.IsExistingDirectory());
  }
  DestroyFileSystem();
  EXPECT_EQ(GetFileSystem(), nullptr);
}
