/*
 * Opens built archives with ArchiveStorageReader and compares what it reads with the data space
 * they were made from. The fixture writes the bytes to a file, opens a reader on it and reads
 * ranges; each test releases its readers, closing first those that opened. The earlier tests cover
 * block kinds, buffer reuse, threads and legacy directories. The later ones damage bytes at
 * computed offsets or put an archive together by hand, and separate failures on opening from
 * failures on reading and from reads that merely come back short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

class ArchiveStorageReaderTest : public FilesTest {
 protected:
  // Writes the archive to disk and opens a reader on it.
  ArchiveStorageReader* Open(const std::vector<uint8_t>& bytes, int expected = 0) {
    // Each call overwrites the same file, so a test must be done with one reader before it opens
    // the next.
    WriteAll(Path("archive"), std::string(bytes.begin(), bytes.end()));
    // The caller owns the reader and must release it, also when opening was expected to fail.
    ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    EXPECT_EQ(reader->InitializeFromPath(Path("archive").c_str(), 0), expected);
    return reader;
  }
  // Returns only the bytes the reader says it delivered, so a short read gives a shorter vector.
  // Pass ok to tell a read that failed from one that succeeded with few bytes or none.
  static std::vector<uint8_t> ReadRange(ArchiveStorageReader& reader, uint64_t offset, uint64_t size,
                                        bool* ok = nullptr) {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    uint64_t count = 0;
    bool result = reader.Read(offset, size, out.data(), &count);
    if (ok) *ok = result;
    out.resize(size_t(count));
    return out;
  }
  // The range must lie inside the vector; nothing is clamped here, unlike in the reader.
  static std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t offset, size_t size) {
    return std::vector<uint8_t>(v.begin() + long(offset), v.begin() + long(offset + size));
  }
};

TEST_F(ArchiveStorageReaderTest, StoredBlockReadsUpToTheEndOfTheDataSpace) {
  std::vector<uint8_t> data = RandomBytes(1000);
  BuiltArchive built = BuildArchive({{0, false, data}}, ArchiveNodeList(kMemFile), false);
  ArchiveStorageReader* reader = Open(built.bytes);
  EXPECT_EQ(ReadRange(*reader, 0, 10), Slice(data, 0, 10));
  bool ok = false;
  // A read that starts inside the data and runs past its end succeeds with what is there, 10 of 20
  // bytes. One that starts exactly at the end, as below, fails.
  EXPECT_EQ(ReadRange(*reader, 990, 20, &ok), Slice(data, 990, 10));
  EXPECT_TRUE(ok);
  ReadRange(*reader, 1000, 1, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(reader->GetCachedBlockCount(), 0u);  // stored bytes need no buffer
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, ReadsAcrossCompressedBlocksReuseOneBuffer) {
  std::vector<uint8_t> a = CompressibleBytes(100, 1), b = CompressibleBytes(100, 2);
  BuiltArchive built = BuildArchive({{2, false, a}, {2, false, b}}, ArchiveNodeList(kMemFile), true);
  ArchiveStorageReader* reader = Open(built.bytes);
  // Takes the last 5 bytes of the first block and the first 5 of the second. Both have to be
  // decoded, yet only one buffer may be left afterwards.
  EXPECT_EQ(ReadRange(*reader, 95, 10), Slice(built.dataSpace, 95, 10));
  EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
  EXPECT_EQ(reader->GetCachedBlockCountFor(1), 1u);
  reader->CloseFile();
  // Closing gives up the decoded buffer but not the reader: the same object must open again and
  // decode both blocks afresh.
  EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
  ASSERT_TRUE(reader->OpenFile());  // reopens the file
  EXPECT_EQ(ReadRange(*reader, 0, 200), built.dataSpace);
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, StreamedLzmaWindowsMoveOnAndRestartForEarlierOffsets) {
  std::vector<uint8_t> data = CompressibleBytes(300 * 1024, 3);
  BuiltArchive built = BuildArchive({{1, true, data}}, ArchiveNodeList(kMemFile), false);
  ArchiveStorageReader* reader = Open(built.bytes);
  EXPECT_TRUE(reader->HasStreamedCompressedBlocks());
  EXPECT_EQ(ReadRange(*reader, 200 * 1024, 4096), Slice(data, 200 * 1024, 4096));
  // LZMA can only be decoded forwards, so going back from 200 KiB to 10 KiB means starting the
  // block over.
  EXPECT_EQ(ReadRange(*reader, 10 * 1024, 4096), Slice(data, 10 * 1024, 4096));
  // Starts exactly where the last read ended, 10 + 4 = 14 KiB, and runs on to 214 KiB, so decoding
  // has to carry on across windows without losing or repeating a byte.
  EXPECT_EQ(ReadRange(*reader, 14 * 1024, 200 * 1024), Slice(data, 14 * 1024, 200 * 1024));
  EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
  EXPECT_EQ(ReadRange(*reader, 0, data.size()), data);
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, EveryBlockKindReadsBackAtRandomOffsetsFromSeveralThreads) {
  std::vector<ArchiveSegment> segments = {
      {2, false, CompressibleBytes(65536, 10)}, {2, false, CompressibleBytes(65536, 11)},
      {2, false, RandomBytes(65536, 12)},       {0, false, RandomBytes(5000, 13)},
      {1, false, CompressibleBytes(70000, 14)}, {3, false, CompressibleBytes(40000, 15)},
      {1, true, CompressibleBytes(400000, 16)}, {0, true, RandomBytes(150000, 17)},
      {2, false, CompressibleBytes(1000, 18)},
  };
  BuiltArchive built = BuildArchive(segments, ArchiveNodeList(kMemFile), true, 2);
  ArchiveStorageReader* reader = Open(built.bytes);
  const std::vector<uint8_t>& expected = built.dataSpace;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(100 + t);
      // Larger than a 65536-byte block, so many reads cross from one block kind into the next.
      std::vector<uint8_t> buffer(70000);
      for (int i = 0; i < 60; ++i) {
        uint64_t offset = random() % expected.size();
        uint64_t size = 1 + random() % buffer.size();
        uint64_t count = 0;
        ASSERT_TRUE(reader->Read(offset, size, buffer.data(), &count));
        // The segments add up to 862608 bytes, so a read of 1000 at offset 862000 must deliver
        // 608.
        ASSERT_EQ(count, std::min<uint64_t>(size, expected.size() - offset));
        ASSERT_EQ(memcmp(buffer.data(), expected.data() + offset, size_t(count)), 0) << offset << " " << size;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, LegacyWebDirectoryAppearsOnceEnoughOfTheStreamIsRead) {
  BuiltArchive built = BuildLegacyWebArchive(
      {{"level0", CompressibleBytes(3000, 20)}, {"data.resS", RandomBytes(200000, 21)}, {"sharedassets0.assets", {}}});
  ArchiveStorageReader* reader = Open(built.bytes);
  EXPECT_FALSE(reader->IsDirectoryReady());
  EXPECT_TRUE(reader->GetNodes().empty());
  // Reading the data space is what moves the directory forward: it lies at the front of the
  // stream, and 6 bytes cannot hold three entries. The next read reaches byte 106, which is past
  // its end.
  EXPECT_EQ(ReadRange(*reader, 0, 6), Slice(built.dataSpace, 0, 6));  // not yet the whole directory
  EXPECT_FALSE(reader->IsDirectoryReady());
  EXPECT_EQ(ReadRange(*reader, 6, 100), Slice(built.dataSpace, 6, 100));
  ASSERT_TRUE(reader->IsDirectoryReady());
  ASSERT_EQ(reader->GetNodes().size(), 3u);
  const ArchiveNode& resource = reader->GetNodes()[1];
  EXPECT_EQ(resource.m_Path, CoreString("data.resS"));
  EXPECT_EQ(resource.m_Flags, 0u);
  EXPECT_EQ(reader->GetNodes()[0].m_Flags, 4u);
  EXPECT_EQ(ReadRange(*reader, resource.m_Offset, resource.m_Size),
            Slice(built.dataSpace, size_t(resource.m_Offset), size_t(resource.m_Size)));
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, LegacyRawArchiveReadsItsDirectoryAtOnce) {
  ByteWriter directory;
  std::vector<uint8_t> file = RandomBytes(500, 22);
  // The count takes 4 bytes, the name 7 with its terminator, and the offset and size 4 each. That
  // makes 19, which is therefore also the offset where the file starts.
  directory.U32(1).Text("level0").U32(19).U32(500);
  std::vector<uint8_t> dataSpace = directory.bytes;
  dataSpace.insert(dataSpace.end(), file.begin(), file.end());
  ByteWriter bytes;
  bytes.Text("VeltoRaw").U32(1).Text("p").Text("e").U32(0);
  // Counts the fields still to be written: this size itself, two more 4-byte values and the two
  // data sizes, 20 bytes in all. Adding a field to the header means changing this sum.
  uint32_t headerSize = uint32_t(bytes.size() + 4 + 4 + 4 + 8);
  bytes.U32(headerSize).U32(1).U32(1).U32(uint32_t(dataSpace.size())).U32(uint32_t(dataSpace.size()));
  bytes.Raw(dataSpace);
  ArchiveStorageReader* reader = Open(bytes.bytes);
  // No read comes first, unlike with the web form: an uncompressed directory must be ready as soon
  // as the archive is open.
  ASSERT_TRUE(reader->IsDirectoryReady());
  ASSERT_EQ(reader->GetNodes().size(), 1u);
  EXPECT_EQ(ReadRange(*reader, 19, 500), file);
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, DamagedArchivesAreClearErrors) {
  std::vector<uint8_t> data = CompressibleBytes(5000, 30);
  ArchiveNodeList outside(kMemFile);
  // Ends at 6000, beyond the 5000 bytes of data, so the archive must be refused on opening.
  outside.push_back(MakeNode("far", 4000, 2000));
  {
    LogCapture log;
    ArchiveStorageReader* reader = Open(BuildArchive({{2, false, data}}, outside, false).bytes, -1);
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: " + Path("archive")));
    reader->Release();
  }
  ArchiveNodeList wrapping(kMemFile);
  // Offset plus size wraps around to 89, which would look as if it lay well inside the data. The
  // bounds check must not rely on that sum.
  wrapping.push_back(MakeNode("wrap", UINT64_MAX - 10, 100));
  Open(BuildArchive({{2, false, data}}, wrapping, false).bytes, -1)->Release();

  BuiltArchive unknown = BuildArchive({{2, false, data}}, ArchiveNodeList(kMemFile), false);
  // Block flags sit after the 16-byte hash, the count and the two sizes of the first record.
  size_t flags = ArchiveHeader().GetHeaderSize() + 16 + 4 + 8;
  // Values are stored high byte first, so the second byte of the flags is the low one; 5 is a
  // compression kind the reader does not know. Opening still succeeds, and the error comes with
  // the first read of the block.
  unknown.bytes[flags + 1] = 5;
  ArchiveStorageReader* reader = Open(unknown.bytes);
  uint8_t buffer[16];
  uint64_t count = 0;
  EXPECT_FALSE(reader->Read(0, 16, buffer, &count));
  reader->CloseFile();
  reader->Release();

  BuiltArchive truncated = BuildArchive({{2, false, data}}, ArchiveNodeList(kMemFile), false);
  truncated.bytes.resize(truncated.bytes.size() - 10);
  reader = Open(truncated.bytes);
  // The block is cut short, so it cannot be decoded yet. That counts as a read of 0 bytes rather
  // than as an error, in contrast to the unknown compression above.
  EXPECT_TRUE(reader->Read(0, 16, buffer, &count));
  EXPECT_EQ(count, 0u);
  reader->CloseFile();
  reader->Release();

  {
    LogCapture log;
    // The signature is right but the header stops after 10 bytes, which gives 1: not enough data
    // yet. The wrong signature below gives -1 at once.
    reader = Open({'V', 'e', 'l', 't', 'o', 'F', 'S', 0, 0, 0}, 1);
    reader->Release();
    reader = Open({'n', 'o', 'p', 'e', 0}, -1);
    reader->Release();
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: "));
  }
  {
    LogCapture log;
    ArchiveStorageReader* missing = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    EXPECT_EQ(missing->InitializeFromPath(Path("missing").c_str(), 0), -1);
    EXPECT_TRUE(log.Contains("Unable to open archive file: " + Path("missing")));
    missing->Release();
  }
}

TEST_F(ArchiveStorageReaderTest, BlocksClaimingHugeSizesAreRefusedWithoutAllocating) {
  std::vector<uint8_t> data = CompressibleBytes(5000, 31);
  BuiltArchive built = BuildArchive({{1, false, data}}, ArchiveNodeList(kMemFile), false);
  size_t uncompressed = ArchiveHeader().GetHeaderSize() + 16 + 4;
  // The top byte of the size turns 5000 into 4026536840. The archive still opens, as sizes are not
  // tried out until a block is read; the read must then fail.
  built.bytes[uncompressed] = 0xF0;  // claims some 4 GiB of output
  ArchiveStorageReader* reader = Open(built.bytes);
  uint8_t buffer[16];
  uint64_t count = 0;
  EXPECT_FALSE(reader->Read(0, 16, buffer, &count));
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, ArchiveCanStartInsideALargerFile) {
  std::vector<uint8_t> data = CompressibleBytes(3000, 32);
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("x", 0, 3000));
  BuiltArchive built = BuildArchive({{2, false, data}}, nodes, false);
  // 777 bytes of filler stand in front, and the same number goes to InitializeFromPath. Offsets
  // given to Read stay relative to the archive's own data space.
  std::vector<uint8_t> file(777, 0x55);
  file.insert(file.end(), built.bytes.begin(), built.bytes.end());
  WriteAll(Path("outer"), std::string(file.begin(), file.end()));
  ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  ASSERT_EQ(reader->InitializeFromPath(Path("outer").c_str(), 777), 0);
  EXPECT_EQ(ReadRange(*reader, 0, 3000), data);
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, StreamedLzmaBlockCutOffBeforeItsEndFailsTheRead) {
  std::vector<uint8_t> data = CompressibleBytes(50000, 30);
  BuiltArchive built = BuildArchive({{1, true, data}}, ArchiveNodeList(kMemFile), false);
  built.bytes.resize(built.bytes.size() - 30);
  // The block's stored size still claims the cut bytes, so the reader runs out of file.
  ArchiveStorageReader* reader = Open(built.bytes);
  bool ok = true;
  ReadRange(*reader, 0, data.size(), &ok);
  EXPECT_TRUE(ok) << "a file that ends early reads short, as bytes of a download still to come";
  reader->CloseFile();
  reader->Release();

  // The stored size matches the cut stream: the final input cannot finish the block.
  std::vector<uint8_t> stream = LzmaEncode(data);
  // The block record below takes its stored size from the shortened stream, so the reader receives
  // all it was promised and must treat the unfinished block as damage, not as data still to come.
  stream.resize(stream.size() - 30);
  ByteWriter info;
  info.Zeros(16).U32(1).U32(uint32_t(data.size())).U32(uint32_t(stream.size())).U16(0x41).U32(0);
  ArchiveHeader header;
  header.m_Flags = kArchiveDirectoryInBlocksInfo;
  // Both sizes are the same because the blocks info is written without compression.
  header.m_BlocksInfoCompressedSize = header.m_BlocksInfoSize = uint32_t(info.size());
  header.m_TotalSize = header.GetHeaderSize() + info.size() + stream.size();
  std::vector<uint8_t> bytes(size_t(header.GetHeaderSize()));
  {
    // The accessor writes straight into the vector's memory. The scope ends its use before the
    // inserts below, which may move that memory.
    FileAccessor out;
    out.Open(CreateMemoryFileEntry(kMemFile, kFileOpenReadWrite, bytes.data(), bytes.size(), false),
             kFileOpenReadWrite);
    WriteArchiveHeader(out, header);
  }
  bytes.insert(bytes.end(), info.bytes.begin(), info.bytes.end());
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  reader = Open(bytes);
  ReadRange(*reader, 0, data.size(), &ok);
  EXPECT_FALSE(ok);
  reader->CloseFile();
  reader->Release();
}

TEST_F(ArchiveStorageReaderTest, LegacyArchiveWithoutBlocksOpensWithNodesThatCannotBeRead) {
  ByteWriter bytes;
  bytes.Text("VeltoArchive").U64(21);
  bytes.U32(5).Text("p").Text("e").Zeros(16).U32(0).U32(0).U32(36);
  // The assertion on the size below keeps this number honest: it must equal the file's length,
  // which leaves no bytes for data.
  bytes.U32(96);  // data offset: the end of the file
  // The node claims 150 bytes although there are no blocks to hold them. Opening accepts this and
  // lists the node; only reading it fails, with nothing delivered.
  bytes.U32(1).U64(0).U64(150).U32(4).Text("level0");
  bytes.U32(0);  // no blocks
  ASSERT_EQ(bytes.size(), 96u);
  ArchiveStorageReader* reader = Open(bytes.bytes);
  ASSERT_TRUE(reader->IsDirectoryReady());
  ASSERT_EQ(reader->GetNodes().size(), 1u);
  EXPECT_EQ(reader->GetNodes()[0].m_Path, CoreString("level0"));
  EXPECT_EQ(reader->GetDataSize(), 0u);
  bool ok = true;
  EXPECT_TRUE(ReadRange(*reader, 0, 150, &ok).empty());
  EXPECT_FALSE(ok);
  reader->CloseFile();
  reader->Release();
}
