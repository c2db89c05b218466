/*
 * Checks the archive writer from the outside: how data is cut into blocks, which calls it refuses,
 * what the finished header says and whether the storage reader gets the same bytes back. A normal
 * sequence is Open, a Begin call for each run of blocks, WriteData as often as needed, AddNode for
 * the directory, then Finalize, which also yields a checksum. The refusal tests break that
 * sequence on purpose and match the logged message as well as the result. Files go to paths made
 * by the fixture.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveWriter.h"
#include "Runtime/Files/FileUtilities.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

class ArchiveWriterTest : public FilesTest {
 protected:
  // The caller ends with CloseFile and then Release. A failed initialisation is recorded by
  // EXPECT, so the reader is still returned and the test goes on.
  ArchiveStorageReader* OpenReader(const std::string& path) {
    ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), 0);
    return reader;
  }
};

// 300000 bytes in chunks of 0x20000 (131072) make two full blocks and one of 300000 - 262144 =
// 37856.
TEST_F(ArchiveWriterTest, ChunkedRunsCutAtTheChunkSizeAndStoreWhatDoesNotShrink) {
  std::vector<uint8_t> data = CompressibleBytes(300000, 1);
  std::vector<uint8_t> noise = RandomBytes(10, 2);
  ArchiveWriter writer;
  ASSERT_TRUE(writer.Open(Path("a").c_str(), false, false));
  ASSERT_TRUE(writer.BeginChunkedBlocks(kArchiveCompressionLz4, 1, 0x20000));
  ASSERT_TRUE(writer.WriteData(data.data(), data.size()));
  // Beginning again ends the current run even with the same settings. Without it the 10 noise
  // bytes would join the unfinished third block.
  ASSERT_TRUE(writer.BeginChunkedBlocks(kArchiveCompressionLz4, 1, 0x20000));
  ASSERT_TRUE(writer.WriteData(noise.data(), noise.size()));
  // A streamed block is not cut: the writes of 600 and 400 bytes end up in one block of 1000.
  ASSERT_TRUE(writer.BeginStreamedBlock(kArchiveCompressionNone, 1));
  ASSERT_TRUE(writer.WriteData(data.data(), 600));
  ASSERT_TRUE(writer.WriteData(data.data(), 400));
  uint32_t crc = 0;
  ASSERT_TRUE(writer.Finalize(&crc));
  const auto& blocks = writer.GetBlocksInfo().m_Blocks;
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].m_UncompressedSize, 131072u);
  EXPECT_EQ(blocks[1].m_UncompressedSize, 131072u);
  EXPECT_EQ(blocks[2].m_UncompressedSize, 37856u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i].m_Flags, kArchiveCompressionLz4);
    EXPECT_LT(blocks[i].m_CompressedSize, blocks[i].m_UncompressedSize);
  }
  // Ten random bytes do not get smaller under LZ4, so the block is stored and its flags drop the
  // compression type. A reader would otherwise try to decompress raw bytes.
  EXPECT_EQ(blocks[3].m_Flags, 0);
  EXPECT_EQ(blocks[3].m_CompressedSize, 10u);
  EXPECT_EQ(blocks[4].m_UncompressedSize, 1000u);
  EXPECT_EQ(blocks[4].m_CompressedSize, 1000u);
  EXPECT_EQ(blocks[4].m_Flags, 0x40);

  // The checksum covers the uncompressed data in the order written. zlib's crc32 can be continued
  // from an earlier result, so the pieces add up to the checksum of the whole.
  uLong expected = crc32(0, data.data(), uInt(data.size()));
  expected = crc32(expected, noise.data(), uInt(noise.size()));
  expected = crc32(expected, data.data(), 600);
  expected = crc32(expected, data.data(), 400);
  EXPECT_EQ(crc, uint32_t(expected));
}

// Refused are LZ4 for a streamed block, LZMA for chunked blocks and a chunk size of zero. None of
// them leaves a block open, which the failing write afterwards proves.
TEST_F(ArchiveWriterTest, BlocksWithoutCompressorOrStreamSupportDoNotBegin) {
  ArchiveWriter writer;
  ASSERT_TRUE(writer.Open(Path("a").c_str(), false, false));
  EXPECT_FALSE(writer.BeginStreamedBlock(kArchiveCompressionLz4, 1));
  EXPECT_FALSE(writer.BeginChunkedBlocks(kArchiveCompressionLzma, 1, 1000));
  EXPECT_FALSE(writer.BeginChunkedBlocks(kArchiveCompressionNone, 1, 0));
  LogCapture log;
  EXPECT_FALSE(writer.WriteData("x", 1));
  EXPECT_TRUE(log.Contains("BeginBlock must be called before adding any data to the archive '" + Path("a") + "'!"));
}

TEST_F(ArchiveWriterTest, NodesMayNotRepeatOrOverlap) {
  ArchiveWriter writer;
  ASSERT_TRUE(writer.Open(Path("a").c_str(), false, false));
  LogCapture log;
  EXPECT_TRUE(writer.AddNode("a", 4, 0, 100));
  EXPECT_FALSE(writer.AddNode("b", 4, 50, 10));
  EXPECT_TRUE(log.Contains("Node 'b' overlaps with existing node 'a' in the archive"));
  // The range 200 to 210 is free, but the name 'b' stays taken after the overlap refusal above.
  // The refused node is still not listed, so the final count is 3: a, c and d.
  EXPECT_FALSE(writer.AddNode("b", 4, 200, 10));
  EXPECT_TRUE(log.Contains("Node 'b' already exists in the archive"));
  // Ranges are half open: 'c' may start at 100, where 'a' ends. The empty 'd' overlaps nothing,
  // although it shares its offset with 'c'.
  EXPECT_TRUE(writer.AddNode("c", 0, 100, 10));
  EXPECT_TRUE(writer.AddNode("d", 0, 100, 0));
  EXPECT_EQ(writer.GetNodes().size(), 3u);
}

TEST_F(ArchiveWriterTest, FinalizeNeedsABlockAndAnEmptyArchiveHasTheSmallestBlocksInfo) {
  {
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(Path("none").c_str(), false, false));
    LogCapture log;
    EXPECT_FALSE(writer.Finalize(nullptr));
    EXPECT_TRUE(log.Contains("Unable to process final block of to archive file: '" + Path("none") + "'"));
  }
  for (bool first : {true, false}) {
    ArchiveWriter writer;
    std::string path = Path(first ? "first" : "last");
    ASSERT_TRUE(writer.Open(path.c_str(), first, false));
    ASSERT_TRUE(writer.BeginChunkedBlocks(kArchiveCompressionLz4, 1, 0x20000));
    // Starts at 1 so that the 0 expected below, the CRC of no data, shows that Finalize wrote the
    // value. A begun block is enough for Finalize; it need not hold data.
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finalize(&crc));
    EXPECT_EQ(crc, 0u);
    const ArchiveHeader& header = writer.GetHeader();
    // The two placements of the blocks info differ by the bit 0x80, set when it comes last. With
    // no data, the file is the header plus those 24 bytes.
    EXPECT_EQ(header.m_Flags, first ? 0x40u : 0xC0u);
    EXPECT_EQ(header.m_BlocksInfoSize, 24u);
    EXPECT_EQ(header.m_TotalSize, header.GetHeaderSize() + 24);
    EXPECT_EQ(ReadAll(path).size(), header.m_TotalSize);
    // With the blocks info first, the writer works in a ".tmp" file beside the target, which must
    // be gone after Finalize.
    EXPECT_FALSE(PathExists((path + ".tmp").c_str()));
  }
}

TEST_F(ArchiveWriterTest, WrittenArchivesReadBackByteForByteFromSeveralThreads) {
  std::vector<uint8_t> part1 = CompressibleBytes(200000, 3), part2 = RandomBytes(90000, 4),
                       part3 = CompressibleBytes(333333, 5);
  std::vector<uint8_t> all = part1;
  all.insert(all.end(), part2.begin(), part2.end());
  all.insert(all.end(), part3.begin(), part3.end());
  struct Layout {
    bool first, web;
  } layouts[] = {{false, false}, {true, false}, {true, true}};
  int index = 0;
  for (const Layout& layout : layouts) {
    std::string path = Path("archive" + std::to_string(index++));
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), layout.first, layout.web));
    // The three runs make 2 stored blocks, 3 LZ4 blocks (190000 = 2 * 65536 + 58928) and 1
    // streamed block. The second LZ4 block holds the end of part1 and the start of the noise, and
    // the node boundary at 150000 falls inside it too.
    ASSERT_TRUE(writer.BeginChunkedBlocks(kArchiveCompressionNone, 1, 50000));
    ASSERT_TRUE(writer.WriteData(part1.data(), 100000));
    ASSERT_TRUE(writer.BeginChunkedBlocks(kArchiveCompressionLz4, 1, 65536));
    ASSERT_TRUE(writer.WriteData(part1.data() + 100000, 100000));
    ASSERT_TRUE(writer.WriteData(part2.data(), part2.size()));
    ASSERT_TRUE(writer.BeginStreamedBlock(kArchiveCompressionNone, 1));
    for (size_t done = 0; done < part3.size(); done += 70000)
      ASSERT_TRUE(writer.WriteData(part3.data() + done, std::min<size_t>(70000, part3.size() - done)));
    ASSERT_TRUE(writer.AddNode("level0", 4, 0, 150000));
    ASSERT_TRUE(writer.AddNode("data.resS", 0, 150000, all.size() - 150000));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finalize(&crc));
    EXPECT_EQ(crc, uint32_t(crc32(0, all.data(), uInt(all.size()))));

    ArchiveStorageReader* reader = OpenReader(path);
    EXPECT_EQ(reader->GetHeader().IsVeltoFS(), true);
    EXPECT_EQ(reader->GetNodes().size(), 2u);
    ASSERT_EQ(reader->GetDataSize(), all.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // A fixed seed per thread keeps the offsets repeatable while the threads read different
        // places of the one shared reader.
        std::mt19937 random(t * 31 + 7);
        std::vector<uint8_t> buffer(150000);
        for (int i = 0; i < 40; ++i) {
          uint64_t offset = random() % all.size(), size = 1 + random() % buffer.size(), count = 0;
          ASSERT_TRUE(reader->Read(offset, size, buffer.data(), &count));
          // A read past the end succeeds with a shorter count: at 100 bytes before the end, a
          // request for 5000 yields 100.
          ASSERT_EQ(count, std::min<uint64_t>(size, all.size() - offset));
          ASSERT_EQ(memcmp(buffer.data(), all.data() + offset, size_t(count)), 0);
        }
      });
    }
    // The threads use the reader and the local vectors by reference, so they are joined before the
    // reader is closed.
    for (std::thread& t : threads) t.join();
    reader->CloseFile();
    reader->Release();
  }
}

// The parent directory does not exist, so Open itself fails. The second message names the ".tmp"
// path, as that is the file opened when the blocks info comes first.
TEST_F(ArchiveWriterTest, UnwritableDestinationsAreReported) {
  ArchiveWriter writer;
  LogCapture log;
  EXPECT_FALSE(writer.Open(Path("missing/a").c_str(), false, false));
  EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + Path("missing/a") + "'"));
  ArchiveWriter first;
  EXPECT_FALSE(first.Open(Path("missing/b").c_str(), true, false));
  EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + Path("missing/b") + ".tmp'"));
}
