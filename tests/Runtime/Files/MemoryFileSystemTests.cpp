/*
 * Checks the file system kept in memory, from paths down to the stores that hold the bytes. The
 * fixture mounts it into the front file system, so paths under "mem:/" reach it through the same
 * accessors and utilities as disk files, while some tests call m_Memory directly. The later tests
 * go below that level, to the blocked and single-block stores, and cover growth, zero filling and
 * who frees the memory. The last one reads a store on one thread while another thread is still
 * writing it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

class MemoryFiles : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    m_Memory = Front().MountMemoryFileSystem();
  }
  bool Write(const char* path, const std::string& text, FileOpenMode mode = kFileOpenWrite) {
    FileAccessor file;
    uint64_t count = 0;
    return file.OpenPath(path, mode) && file.Write(text.size(), text.data(), &count) && file.Close();
  }
  // A failed read and an empty file both give an empty string, so compare against non-empty text
  // to prove that a file was read.
  std::string Read(const char* path) {
    std::string text;
    CoreString s;
    if (ReadFileIntoString(s, path)) text.assign(s.c_str(), s.size());
    return text;
  }
  // Keeps the order of the records, unlike a set, because the order is part of what is tested.
  std::vector<std::string> List(const char* path, bool recursive, uint32_t filter = 0) {
    FileEntryInfoList records(kMemDynamicArray);
    EXPECT_TRUE(Front().Enumerate(path, records, recursive, filter)) << path;
    std::vector<std::string> names;
    for (const FileEntryInfo& r : records) names.push_back(r.m_Path);
    return names;
  }
  MemoryFileSystem* m_Memory = nullptr;
};

TEST_F(MemoryFiles, PathsNameOneNodeWhateverTheirCaseRootOrTrailingSlash) {
  // The key is the path in lower case without the root and without slashes at either end, so
  // differently written paths meet at one node.
  EXPECT_EQ(m_Memory->KeyOf("mem:/Dir/File.TXT/"), CoreString("dir/file.txt"));
  EXPECT_EQ(m_Memory->KeyOf("dir/file.txt"), CoreString("dir/file.txt"));
  EXPECT_EQ(m_Memory->KeyOf("mem://x"), CoreString("x"));
  ASSERT_TRUE(Write("mem:/Dir/File.TXT", "hello"));
  EXPECT_EQ(Read("mem:/dir/file.txt"), "hello");
  EXPECT_EQ(GetFileLength("mem:/DIR/FILE.txt"), 5u);
}

TEST_F(MemoryFiles, ReadersDoNotBlockAWriterButAWriterBlocksReaders) {
  EXPECT_FALSE(FileAccessor().OpenPath("mem:/missing", kFileOpenRead));
  FileAccessor writer;
  // An open writer shuts out readers and further writers alike. The reverse does not hold: below,
  // a write open succeeds while a reader is still open.
  ASSERT_TRUE(writer.OpenPath("mem:/f", kFileOpenWrite));
  EXPECT_TRUE(IsFileLocked("mem:/f"));
  FileAccessor reader;
  EXPECT_FALSE(reader.OpenPath("mem:/f", kFileOpenRead));
  EXPECT_FALSE(FileAccessor().OpenPath("mem:/f", kFileOpenAppend));
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(IsFileLocked("mem:/f"));
  ASSERT_TRUE(reader.OpenPath("mem:/f", kFileOpenRead));
  FileAccessor second;
  EXPECT_TRUE(second.OpenPath("mem:/f", kFileOpenWrite));
  uint64_t count = 0;
  // The mode is checked on the handle: an accessor opened for reading cannot write.
  EXPECT_FALSE(reader.Write(1, "x", &count));
}

TEST_F(MemoryFiles, UntouchedBlocksAndBytesReadAsZeros) {
  FileAccessor file;
  ASSERT_TRUE(file.OpenPath("mem:/sparse", kFileOpenReadWrite));
  uint64_t count = 0;
  // Writing past the end of an empty file stretches it to 20000 + 10 bytes; the gap was never
  // written.
  ASSERT_TRUE(file.WriteAt(20000, 10, "0123456789", &count));
  EXPECT_EQ(file.Size(), 20010u);
  // Filled with 0xEE so that zeros found later must have come from the read and not from the
  // buffer's initial state.
  std::vector<uint8_t> bytes(20010, 0xEE);
  ASSERT_TRUE(file.ReadAt(0, bytes.size(), bytes.data(), &count));
  ASSERT_EQ(count, 20010u);
  for (size_t i = 0; i < 20000; ++i) ASSERT_EQ(bytes[i], 0) << i;  // also the head of the written block
  EXPECT_EQ(memcmp(bytes.data() + 20000, "0123456789", 10), 0);
}

TEST_F(MemoryFiles, SetLengthKeepsTheHeadAndCutBytesDoNotComeBack) {
  std::vector<uint8_t> data = RandomBytes(20000);
  FileAccessor file;
  ASSERT_TRUE(file.OpenPath("mem:/cut", kFileOpenReadWrite));
  uint64_t count = 0;
  ASSERT_TRUE(file.Write(data.size(), data.data(), &count));
  ASSERT_TRUE(file.SetLength(10000));
  // Growing again must expose zeros. If the cut only lowered the size, the old random bytes from
  // 10000 on would reappear here.
  ASSERT_TRUE(file.SetLength(20000));
  std::vector<uint8_t> back(20000);
  ASSERT_TRUE(file.ReadAt(0, back.size(), back.data(), &count));
  ASSERT_EQ(count, 20000u);
  EXPECT_EQ(memcmp(back.data(), data.data(), 10000), 0);
  EXPECT_EQ(std::count(back.begin() + 10000, back.end(), 0), 10000);
}

TEST_F(MemoryFiles, SeekFromTheEndAddsTheOffsetToTheSizeAndStaysInside) {
  ASSERT_TRUE(Write("mem:/s", "0123456789"));
  FileAccessor file;
  ASSERT_TRUE(file.OpenPath("mem:/s", kFileOpenRead));
  EXPECT_TRUE(file.Seek(-4, kSeekEnd));
  EXPECT_EQ(file.Position(), 6u);
  EXPECT_TRUE(file.Seek(0, kSeekEnd));
  EXPECT_EQ(file.Position(), 10u);
  // Valid positions run from 0 to the size inclusive, so 10 is accepted and 11 is not. A refused
  // seek leaves the position alone, as the check for 10 after the four failures shows.
  EXPECT_FALSE(file.Seek(1, kSeekEnd));
  EXPECT_FALSE(file.Seek(11, kSeekBegin));
  EXPECT_FALSE(file.Seek(-11, kSeekCurrent));
  // The extreme offset must be refused without overflow: INT64_MIN has no positive counterpart, so
  // code that negates it would go wrong.
  EXPECT_FALSE(file.Seek(INT64_MIN, kSeekCurrent));
  EXPECT_EQ(file.Position(), 10u);
  EXPECT_TRUE(file.Seek(-3, kSeekCurrent));
  char c;
  uint64_t count = 0;
  EXPECT_TRUE(file.Read(1, &c, &count));
  EXPECT_EQ(c, '7');
}

TEST_F(MemoryFiles, FolderDeleteNeedsRecursiveAndLeavesLookalikeSiblings) {
  FileEntry dir("mem:/dir");
  ASSERT_TRUE(dir.CreateDirectory());
  EXPECT_FALSE(dir.CreateDirectory());
  ASSERT_TRUE(Write("mem:/dir/a", "a"));
  ASSERT_TRUE(Write("mem:/dir/sub/b", "b"));
  // Shares the prefix "dir" but is no child. '-' sorts before '/' and '2' after it, so these two
  // siblings lie on both sides of the children in key order; matching must use "dir/" and not
  // "dir".
  ASSERT_TRUE(Write("mem:/dir-x", "x"));
  ASSERT_TRUE(Write("mem:/dir2", "2"));
  EXPECT_FALSE(dir.Delete(false));
  EXPECT_TRUE(PathExists("mem:/dir/a"));
  EXPECT_TRUE(dir.Delete(true));
  EXPECT_FALSE(PathExists("mem:/dir/sub/b"));
  EXPECT_FALSE(PathExists("mem:/dir"));
  EXPECT_TRUE(PathExists("mem:/dir-x"));
  EXPECT_TRUE(PathExists("mem:/dir2"));
  FileEntry root("mem:/");
  // The root cannot be deleted, even recursively.
  EXPECT_FALSE(root.Delete(true));
  FileEntry empty("mem:/empty");
  ASSERT_TRUE(empty.CreateDirectory());
  EXPECT_TRUE(empty.Delete(false));
}

TEST_F(MemoryFiles, EnumerationListsInKeyOrderRelativeOrAbsolute) {
  ASSERT_TRUE(Write("mem:/b", "1"));
  ASSERT_TRUE(Write("mem:/a/x", "2"));
  ASSERT_TRUE(Write("mem:/a/y/z", "3"));
  ASSERT_TRUE(Write("mem:/a-z", "4"));
  // Order is by the bytes of the key: '-' comes before '/', so a-z precedes the contents of a.
  EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/a-z", "mem:/a/x", "mem:/a/y/z", "mem:/b"}));
  FileEntryInfoList records(kMemDynamicArray);
  // Writing a/x made no node for "a", so listing it fails until CreateDirectory adds one.
  EXPECT_FALSE(Front().Enumerate("mem:/a", records, false, 0));  // no folder node for "a"
  FileEntry folder("mem:/a");
  ASSERT_TRUE(folder.CreateDirectory());
  EXPECT_EQ(List("mem:/a", true), (std::vector<std::string>{"mem:/a/x", "mem:/a/y/z"}));
  // An entry with a relative path, attached by hand, gets relative paths back: "a/x" without
  // "mem:/". The listing is not recursive, so a/y/z is left out.
  FileEntry relative;
  relative.Init("a");
  m_Memory->AttachEntry(relative);
  ASSERT_TRUE(m_Memory->Enumerate(relative, records, false, 0));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].m_Path, "a/x");
  // The folder node "a" now exists and is what the filter drops; its files lie deeper and are not
  // listed without recursion.
  EXPECT_EQ(List("mem:/", false, kEnumerateSkipVisibleDirectories), (std::vector<std::string>{"mem:/a-z", "mem:/b"}));
}

TEST_F(MemoryFiles, MoveReplacesFilesButNotFoldersOrFilesBeingWritten) {
  ASSERT_TRUE(Write("mem:/src", "source"));
  ASSERT_TRUE(Write("mem:/old", "old"));
  FileEntry src("mem:/src"), old("mem:/old"), folder("mem:/folder"), fresh("mem:/fresh");
  ASSERT_TRUE(folder.CreateDirectory());
  EXPECT_FALSE(m_Memory->Move(src, folder));
  FileAccessor writer;
  ASSERT_TRUE(writer.OpenPath("mem:/old", kFileOpenAppend));
  // A target open for writing cannot be replaced. Once the writer closes, the same move succeeds
  // and the old content is gone.
  EXPECT_FALSE(m_Memory->Move(src, old));
  writer.Close();
  EXPECT_TRUE(m_Memory->Move(src, old));
  EXPECT_EQ(Read("mem:/old"), "source");
  EXPECT_FALSE(PathExists("mem:/src"));
  EXPECT_FALSE(m_Memory->Move(folder, fresh));
  EXPECT_EQ(folder.GetError(), kFileErrorNotSupported);
}

TEST_F(MemoryFiles, LockingTheDataGivesOneContiguousCopyOfABlockedStore) {
  MultiBlocksMemoryFileData* store = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile);
  std::vector<uint8_t> data = RandomBytes(3 * 8192 + 5);
  ASSERT_EQ(store->Write(0, data.size(), data.data()), data.size());
  void* view = nullptr;
  // The bytes lie in separate blocks, so the view is a copy made for the caller, and it must go
  // back through UnlockData before the store is released.
  ASSERT_TRUE(store->LockData(&view));
  EXPECT_EQ(memcmp(view, data.data(), data.size()), 0);
  store->UnlockData(view);
  store->Release();
}

TEST(SingleBlockMemoryFileData, CallerMemoryIsWrittenInPlaceAndNeverPastItsEnd) {
  std::vector<uint8_t> block(100, 1);
  FileAccessor file;
  // The vector frees this memory itself, so the file is told not to take it over.
  ASSERT_TRUE(file.Open(CreateMemoryFileEntry(kMemFile, kFileOpenReadWrite, block.data(), block.size(), false),
                        kFileOpenReadWrite));
  std::vector<uint8_t> data(60, 9);
  uint64_t count = 0;
  // Only 50 of the 60 bytes fit between offset 50 and the end at 100. The short write still
  // returns true, as does the one at the very end that stores nothing, so the count must be
  // checked.
  EXPECT_TRUE(file.WriteAt(50, 60, data.data(), &count));
  EXPECT_EQ(count, 50u);
  EXPECT_TRUE(file.WriteAt(100, 1, data.data(), &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file.Size(), 100u);
  EXPECT_EQ(block[49], 1);
  EXPECT_EQ(block[50], 9);
  EXPECT_EQ(block[99], 9);
  EXPECT_TRUE(file.Close());
}

TEST(SingleBlockMemoryFileData, OwnedBufferGrowsToAtLeastTwiceAndFillsGapsWithZeros) {
  SingleBlockMemoryFileData* store = NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, nullptr, 16, false);
  EXPECT_EQ(store->GetCapacity(), 16u);
  // Needs 24 bytes where 16 are reserved, and growth at least doubles the capacity to 32. Bytes 0
  // to 19 were never written and must read as zeros, including those in the new part.
  EXPECT_EQ(store->Write(20, 4, "abcd"), 4u);
  EXPECT_GE(store->GetCapacity(), 32u);
  uint8_t back[24];
  EXPECT_EQ(store->Read(0, 24, back), 24u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(back[i], 0);
  store->SetSize(40);
  EXPECT_EQ(store->Read(24, 16, back), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], 0);
  store->Release();

  // Allocated with the store's own label, since passing true below makes the store responsible for
  // freeing it.
  void* handed = AllocateMemory(8, kMemFile, 16, __FILE__, __LINE__);
  memset(handed, 5, 8);
  SingleBlockMemoryFileData* owned = NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, handed, 8, true);
  owned->SetSize(64);  // moves out of the handed-over block, which is freed (ASan checks)
  EXPECT_EQ(owned->Read(0, 1, back), 1u);
  EXPECT_EQ(back[0], 5);
  owned->Release();
}

TEST_F(MemoryFiles, OneThreadReadsAFileWhileAnotherWritesIt) {
  constexpr size_t kChunk = 1000, kChunks = 200;
  FileAccessor writer;
  ASSERT_TRUE(writer.OpenPath("mem:/live", kFileOpenWrite));
  FileEntry entry("mem:/live");
  // The reader goes straight to the data because opening the path again would be refused while the
  // writer is open. The extra reference keeps the data alive for the thread and is dropped only
  // after the join.
  MemoryFile* file = static_cast<MemoryFile*>(writer.GetEntry().GetOpenFile());
  MemoryFileData* data = file->GetData();
  data->AddRef();
  std::thread reader([data] {
    std::vector<uint8_t> buffer(kChunk);
    uint64_t offset = 0;
    while (offset < kChunk * kChunks) {
      uint64_t n = data->Read(offset, kChunk, buffer.data());
      // Each byte holds the number of its chunk: offset 2500 must read 2500 / 1000 = 2. With 200
      // chunks the number fits in a byte, so a wrong value means the read saw bytes not yet
      // written.
      for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(buffer[i], uint8_t((offset + i) / kChunk)) << offset + i;
      offset += n;
      if (n == 0) std::this_thread::yield();
    }
  });
  std::vector<uint8_t> chunk(kChunk);
  for (size_t i = 0; i < kChunks; ++i) {
    memset(chunk.data(), int(i), kChunk);
    uint64_t count = 0;
    ASSERT_TRUE(writer.Write(kChunk, chunk.data(), &count));
  }
  reader.join();
  data->Release();
}
