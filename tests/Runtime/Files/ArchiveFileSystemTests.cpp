/*
 * Builds small archives on disk and checks how their nodes appear as files: mounting and
 * unmounting, lookup below a root, enumeration, and reads limited to a node's range. MakeArchive
 * writes the file, Reader opens it for cases that mount readers themselves, and Content and List
 * look at the result through a file system. Because a node's content is its path followed by its
 * archive's name, the text read back tells which archive served it. The last cases go through the
 * front file system, where bundles are reached by the "archive:/" prefix and the player data
 * archive lies over the local folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

class ArchiveFiles : public FilesTest {
 protected:
  // An archive whose nodes hold their own names as content.
  std::string MakeArchive(const std::string& name, const std::vector<std::string>& paths, uint32_t flags = 4) {
    ArchiveNodeList nodes(kMemFile);
    std::vector<uint8_t> data;
    for (const std::string& p : paths) {
      // The offset is taken before the content is appended, so nodes lie back to back. Node
      // "level0" of archive "bundle" holds "level0bundle", 12 bytes.
      nodes.push_back(MakeNode(p.c_str(), data.size(), p.size() + name.size(), flags));
      data.insert(data.end(), p.begin(), p.end());
      data.insert(data.end(), name.begin(), name.end());
    }
    // An archive without nodes still gets one byte, so that its single block is not empty.
    if (data.empty()) data.push_back(0);
    BuiltArchive built = BuildArchive({{2, false, data}}, nodes, false);
    std::string path = Path(name);
    WriteAll(path, std::string(built.bytes.begin(), built.bytes.end()));
    return path;
  }
  // The caller owns the returned reader: after unmounting it, the case closes its file and
  // releases it. The prefix is put before node paths, so "C/" makes node "x" reachable as "C/x".
  ArchiveStorageReader* Reader(const std::string& path, const char* prefix) {
    ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), 0);
    reader->SetMountPrefix(prefix);
    return reader;
  }
  static std::string Content(ArchiveFileSystem& fs, const char* path) {
    FileEntry entry;
    entry.Init(path);
    fs.AttachEntry(entry);
    FileAccessor file;
    if (!file.Open(entry, kFileOpenRead)) return "<none>";
    std::string text(size_t(file.Size()), '\0');
    uint64_t count = 0;
    file.Read(text.size(), text.data(), &count);
    return text;
  }
  // Names are returned in the order Enumerate reports them, without sorting, so the expected lists
  // fix that order too.
  static std::vector<std::string> List(ArchiveFileSystem& fs, const char* path, bool recursive) {
    FileEntry entry;
    entry.Init(path);
    FileEntryInfoList records(kMemDynamicArray);
    EXPECT_TRUE(fs.Enumerate(entry, records, recursive, 0));
    std::vector<std::string> names;
    for (const FileEntryInfo& r : records) names.push_back(r.m_Path);
    return names;
  }
};

TEST_F(ArchiveFiles, RootLosesItsTrailingSlashAndNodesAreFoundBelowIt) {
  ArchiveFileSystem fs("/data/");
  EXPECT_EQ(fs.GetRoot(), CoreString("/data"));
  ASSERT_TRUE(fs.MountArchive(MakeArchive("bundle", {"level0"}).c_str(), nullptr));
  EXPECT_TRUE(fs.IsAbsolutePath("/data/level0"));
  // The root is accepted in the middle of a path as well, not just at its start.
  EXPECT_TRUE(fs.HandlesPath("x/data/y"));
  EXPECT_EQ(Content(fs, "/data/level0"), "level0bundle");
  EXPECT_EQ(Content(fs, "level0"), "level0bundle");
  FileEntry entry("/data/level0");
  fs.AttachEntry(entry);
  EXPECT_TRUE(fs.Exists(entry));
  EXPECT_EQ(fs.Size(entry), 12u);
  EXPECT_FALSE(fs.IsDirectory(entry));
  // Archives are read-only: opening for writing and deleting are refused even for a node that
  // exists.
  EXPECT_FALSE(fs.Open(entry, kFileOpenWrite, 0));
  EXPECT_FALSE(fs.Delete(entry, true));
  EXPECT_STREQ(fs.GetLastPathComponent("/data/level0"), "/data/level0");
  EXPECT_FALSE(fs.MountArchive(Path("bundle").c_str(), "again/"));  // mounted by path already
  EXPECT_EQ(Content(fs, "again/level0"), "<none>");
  EXPECT_FALSE(fs.MountArchive(Path("missing").c_str(), nullptr));
}

TEST_F(ArchiveFiles, UnmountingOneBundleKeepsTheFilesOfAnother) {
  // A and B are mounted with an empty prefix and both hold x, so they compete for the same path.
  // C's x lies under "C/" and is out of their way.
  ArchiveStorageReader* a = Reader(MakeArchive("A", {"x", "onlyA"}), "");
  ArchiveStorageReader* b = Reader(MakeArchive("B", {"x", "onlyB"}), "");
  ArchiveStorageReader* c = Reader(MakeArchive("C", {"x"}), "C/");
  ArchiveFileSystem fs("archive:/");
  fs.MountReader(a);
  fs.MountReader(b);
  fs.MountReader(c);
  EXPECT_EQ(Content(fs, "archive:/x"), "xB");  // the later mount wins
  EXPECT_EQ(Content(fs, "archive:/C/x"), "xC");
  fs.UnmountReader(b);
  EXPECT_EQ(Content(fs, "archive:/x"), "xA");  // A's own x comes back
  EXPECT_EQ(Content(fs, "archive:/onlyB"), "<none>");
  // Mounting B again makes it the later one, so x is B's once more. Unmounting A must then remove
  // onlyA but not x, which means that removal has to check who owns a path and not go by name
  // alone.
  fs.MountReader(b);
  fs.UnmountReader(a);
  EXPECT_EQ(Content(fs, "archive:/x"), "xB");  // B's x is not A's to remove
  EXPECT_EQ(Content(fs, "archive:/onlyA"), "<none>");
  fs.UnmountReader(b);
  fs.UnmountReader(c);
  EXPECT_FALSE(fs.HasArchives());
  // Unmounting does not give up the reader, so each one is closed and released here.
  for (ArchiveStorageReader* r : {a, b, c}) {
    r->CloseFile();
    r->Release();
  }
}

TEST_F(ArchiveFiles, EnumerationListsChildrenButNotLookalikeSiblings) {
  ArchiveFileSystem fs("/data");
  ASSERT_TRUE(fs.MountArchive(MakeArchive("top", {"a", "b/c", "d"}).c_str(), nullptr));
  EXPECT_EQ(List(fs, "", false), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(List(fs, "", true), (std::vector<std::string>{"a", "b/c", "d"}));
  ArchiveFileSystem dirs("/data");
  // "dir" is a node and also the folder part of others. Listing it returns what lies below "dir/",
  // so the node itself, "dir-x" and "dir2" stay out although their names begin with the same
  // letters.
  ASSERT_TRUE(dirs.MountArchive(MakeArchive("dirs", {"dir", "dir-x", "dir/a", "dir/b/c", "dir2"}).c_str(), nullptr));
  EXPECT_EQ(List(dirs, "dir", false), (std::vector<std::string>{"dir/a"}));
  // Results keep the form of the request: an absolute path gives absolute names, and its trailing
  // slash is not doubled.
  EXPECT_EQ(List(dirs, "/data/dir/", true), (std::vector<std::string>{"/data/dir/a", "/data/dir/b/c"}));
  FileEntry missing("nothing");
  FileEntryInfoList records(kMemDynamicArray);
  EXPECT_FALSE(dirs.Enumerate(missing, records, true, 0));
}

TEST_F(ArchiveFiles, NodeFilesSeekAndReadWithinTheirRange) {
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("pad", 0, 37));
  // The node covers bytes 37 to 136 of the 200 bytes of data, so its position p is data byte p +
  // 37. The offset shows up any read that forgets to add the node's start.
  nodes.push_back(MakeNode("node", 37, 100));
  std::vector<uint8_t> data = CompressibleBytes(200, 9);
  BuiltArchive built = BuildArchive({{2, false, data}}, nodes, false);
  WriteAll(Path("n"), std::string(built.bytes.begin(), built.bytes.end()));
  ArchiveFileSystem fs("/r");
  ASSERT_TRUE(fs.MountArchive(Path("n").c_str(), nullptr));
  FileEntry entry("/r/node");
  fs.AttachEntry(entry);
  FileAccessor file;
  ASSERT_TRUE(file.Open(entry, kFileOpenRead));
  EXPECT_TRUE(file.Seek(-10, kSeekEnd));
  EXPECT_EQ(file.Position(), 90u);
  EXPECT_FALSE(file.Seek(1, kSeekEnd));
  EXPECT_FALSE(file.Seek(101, kSeekBegin));
  EXPECT_FALSE(file.Seek(100, kSeekBegin));  // the size itself is no position of a node file
  EXPECT_FALSE(file.Seek(0, kSeekEnd));
  EXPECT_EQ(file.Position(), 90u) << "a refused seek leaves the position";
  EXPECT_TRUE(file.Seek(99, kSeekBegin));
  uint8_t buffer[20];
  uint64_t count = 0;
  // At position 90 of 100 just 10 of the 20 bytes are left. A short read succeeds and reports the
  // smaller count, and its first byte is data byte 90 + 37 = 127.
  EXPECT_TRUE(file.ReadAt(90, 20, buffer, &count));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(memcmp(buffer, data.data() + 127, 10), 0);
  // Reading exactly at the end succeeds with 0 bytes, although seeking there is refused. One byte
  // further is an error.
  EXPECT_TRUE(file.ReadAt(100, 5, buffer, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(file.ReadAt(101, 5, buffer, &count));
  EXPECT_FALSE(file.Write(1, "x", &count));
  EXPECT_TRUE(file.Close());
}

TEST_F(ArchiveFiles, BundleRedirectMountsItselfWhileBundlesAreLoaded) {
  AssetBundleFileSystem* redirect = GetAssetBundleFileSystem();
  EXPECT_EQ(Front().FindHandler("archive:/level0"), Front().GetRootHandler());
  ArchiveStorageReader* first = Reader(MakeArchive("one", {"level0"}), "");
  ArchiveStorageReader* second = Reader(MakeArchive("two", {"sharedassets0.assets"}), "");
  EXPECT_TRUE(redirect->MountArchive(first));
  EXPECT_TRUE(redirect->IsRegistered());
  EXPECT_TRUE(redirect->MountArchive(second));
  EXPECT_EQ(Front().FindHandler("archive:/level0"), redirect);
  FileEntry entry("archive:/level0");
  // The redirect stands in the front's handler list, but an entry resolves through it to the
  // archive file system that holds the nodes.
  EXPECT_EQ(entry.GetHandler(), redirect->GetArchiveFileSystem());
  EXPECT_TRUE(entry.Exists());
  // The 20 characters of "sharedassets0.assets" and the 3 of "two" make 23 bytes.
  EXPECT_EQ(GetFileLength("archive:/sharedassets0.assets"), 23u);
  // The prefix has to begin the path; further in, it is an ordinary part of a local name.
  EXPECT_EQ(Front().FindHandler("/data/archive:/x"), Front().GetRootHandler());
  // The redirect stays registered while one bundle is left and goes with the last, after which the
  // prefix falls back to the root handler.
  redirect->UnmountArchive(first);
  EXPECT_TRUE(redirect->IsRegistered());
  redirect->UnmountArchive(second);
  EXPECT_FALSE(redirect->IsRegistered());
  EXPECT_EQ(Front().FindHandler("archive:/level0"), Front().GetRootHandler());
  for (ArchiveStorageReader* r : {first, second}) {
    r->CloseFile();
    r->Release();
  }
  DestroyAssetBundleFileSystem();
}

TEST_F(ArchiveFiles, PlayerDataArchiveIsServedInFrontOfTheLocalFiles) {
  std::string data = m_Folder;
  std::string archive = MakeArchive("data.velto3d", {"level0", "shared"});
  // "shared" exists in the archive and on disk with different content, so the read below shows
  // that the archive comes first. A name that the archive lacks falls through to the local file.
  WriteAll(Path("shared"), "local copy");
  WriteAll(Path("local-only"), "local");
  ASSERT_TRUE(MountPlayerDataArchive(Front(), data.c_str(), archive.c_str()));
  EXPECT_NE(Front().GetDataArchiveHandler(), nullptr);
  CoreString text;
  ASSERT_TRUE(ReadFileIntoString(text, Path("level0").c_str()));
  EXPECT_EQ(text, CoreString("level0data.velto3d"));
  ASSERT_TRUE(ReadFileIntoString(text, Path("shared").c_str()));
  EXPECT_EQ(text, CoreString("shareddata.velto3d"));
  ASSERT_TRUE(ReadFileIntoString(text, Path("local-only").c_str()));
  EXPECT_EQ(text, CoreString("local"));
  EXPECT_TRUE(WriteBytesToFile("new", 3, Path("written").c_str()));  // writes go to the local files
  EXPECT_EQ(ReadAll(Path("written")), "new");
  EXPECT_TRUE(FileExists(Path("level0").c_str()));
  {
    LogCapture log;
    EXPECT_FALSE(MountPlayerDataArchive(Front(), data.c_str(), archive.c_str()));
    EXPECT_TRUE(log.Contains("Player data archive is already mounted!"));
  }
}

// A file that is no archive and a file that is absent both fail, and neither may leave a handler
// in front of the local files, or each later open would go through a broken mount.
TEST_F(ArchiveFiles, UnmountableOrMissingPlayerDataArchiveLeavesTheLocalRoot) {
  WriteAll(Path("data.velto3d"), "not an archive at all");
  LogCapture log;
  EXPECT_FALSE(MountPlayerDataArchive(Front(), m_Folder.c_str(), Path("data.velto3d").c_str()));
  EXPECT_TRUE(log.Contains("Failed to install Player data archive: " + Path("data.velto3d") + "!"));
  EXPECT_EQ(Front().GetRootHandler(), Front().GetLocalHandler());
  EXPECT_FALSE(MountPlayerDataArchive(Front(), m_Folder.c_str(), Path("absent.velto3d").c_str()));
  EXPECT_EQ(Front().GetDataArchiveHandler(), nullptr);
}
