/*
 * Drives the block cache reader and writer through small in-memory sources and sinks whose
 * contents and call counts the tests compare. A reader is bound to a source and a window with
 * Init, takes its bytes through LockCacheBlock or, for large runs, DirectRead, and is closed with
 * End; the writer fills locked blocks of a sink, and End has CompleteWriting settle the size.
 * Positions are absolute offsets in the source, so a window that starts at 10 is read from
 * position 10. The last two tests check the memory-backed and file-backed sources behind the same
 * interface.
 */
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <vector>

#include "Runtime/Core/Streams/BlockCacheReader.h"
#include "Runtime/Core/Streams/BlockCacheWriter.h"
#include "Runtime/Core/Streams/FileCacherRead.h"
#include "Runtime/Core/Streams/MemoryCacherReadBlocks.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// A source over a byte vector that counts its block locks.
class CountingReader : public CacheReaderBase {
 public:
  CountingReader(std::vector<uint8_t> data, uint64_t blockSize) : m_Data(std::move(data)), m_BlockSize(blockSize) {}
  // The range is not checked here, so the caller must keep position + size within GetFileLength.
  void DirectRead(void* destination, uint64_t position, uint64_t size) override {
    ++directReads;
    memcpy(destination, m_Data.data() + position, size);
  }
  // A block at or past the end yields two null pointers, and the last block is cut to the data.
  // With 1000 bytes in blocks of 64, block 15 starts at 960 and spans 40 bytes, while block 16 is
  // null.
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override {
    ++locks;
    uint64_t base = uint64_t(index) * m_BlockSize;
    if (base >= m_Data.size()) {
      *start = *end = nullptr;
      return;
    }
    *start = m_Data.data() + base;
    *end = *start + std::min<uint64_t>(m_BlockSize, m_Data.size() - base);
  }
  // Locks point straight into m_Data, which keeps its size after construction, so there is nothing
  // to release.
  void UnlockCacheBlock(int64_t) override {}
  uint64_t GetCacheSize() const override { return m_BlockSize; }
  CoreString GetPathName() const override { return CoreString("fixture"); }
  uint64_t GetFileLength() const override { return m_Data.size(); }

  int locks = 0;
  int directReads = 0;

 private:
  std::vector<uint8_t> m_Data;
  uint64_t m_BlockSize;
};

class VectorWriter : public CacheWriterBase {
 public:
  explicit VectorWriter(uint64_t blockSize) : m_BlockSize(blockSize) {}
  // Blocks are added whole, so this cuts off the part of the last one that was not written.
  bool CompleteWriting(uint64_t size) override {
    bytes.resize(size);
    return true;
  }
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override {
    ++locks;
    // New space is filled with 0xEE so that a byte the writer leaves unset shows up in a
    // comparison. Growing may move the vector, after which pointers from an earlier lock are no
    // longer valid.
    if (bytes.size() < (index + 1) * m_BlockSize) bytes.resize((index + 1) * m_BlockSize, 0xEE);
    *start = bytes.data() + index * m_BlockSize;
    *end = *start + m_BlockSize;
  }
  void UnlockCacheBlock(int64_t) override {}
  uint64_t GetCacheSize() const override { return m_BlockSize; }
  CoreString GetPathName() const override { return CoreString("out"); }
  uint64_t GetFileLength() const override { return bytes.size(); }
  std::vector<uint8_t> bytes;
  int locks = 0;

 private:
  uint64_t m_BlockSize;
};

// Byte i is i * 7 + 3 modulo 256. Neighbours differ and the pattern repeats after 256 bytes, so
// data shifted by less than that fails the comparison.
std::vector<uint8_t> Sequence(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

}  // namespace

TEST(BlockCacheReader, ReadsWithinAndAcrossBlocks) {
  std::vector<uint8_t> data = Sequence(1000);
  CountingReader source(data, 64);
  BlockCacheReader reader;
  reader.Init(&source, 0, data.size());
  uint8_t head[64];
  reader.Read(head, 64);  // ends exactly at the block end: fast path
  // One lock covers both Init and this read: ending on the boundary does not fetch block 1 in
  // advance.
  EXPECT_EQ(source.locks, 1);
  EXPECT_EQ(memcmp(head, data.data(), 64), 0);
  EXPECT_EQ(reader.GetPosition(), 64u);

  // Positions 60 to 69 take four bytes from block 0 and six from block 1.
  reader.SetPosition(60);
  uint8_t straddle[10];
  reader.Read(straddle, 10);
  EXPECT_EQ(memcmp(straddle, data.data() + 60, 10), 0);

  // A large read takes whole blocks straight from the source.
  reader.SetPosition(10);
  // From position 10 this is 54 bytes to the end of block 0, 13 whole blocks (832 bytes) and 14
  // bytes of block 14, which ends at 910.
  std::vector<uint8_t> big(900);
  reader.Read(big.data(), big.size());
  EXPECT_EQ(memcmp(big.data(), data.data() + 10, 900), 0);
  EXPECT_GE(source.directReads, 1);
  EXPECT_EQ(reader.GetPosition(), 910u);

  // Alignment rounds up to a multiple of four: 5 becomes 8, and 8 stays.
  reader.SetPosition(5);
  reader.Align4();
  EXPECT_EQ(reader.GetPosition(), 8u);
  reader.Align4();
  EXPECT_EQ(reader.GetPosition(), 8u);
  // Skipping from 8 leads to 138; the four-byte value then ends at 142, the position End returns.
  reader.Skip(130);
  int32_t value;
  reader.ReadValue(value);
  EXPECT_EQ(memcmp(&value, data.data() + 138, 4), 0);
  EXPECT_FALSE(reader.IsOutOfBounds());
  EXPECT_EQ(reader.End(), 142u);
}

TEST(BlockCacheReader, ReadsOutsideTheWindowAreZeroAndReportedOnce) {
  std::vector<uint8_t> data = Sequence(1000);
  CountingReader source(data, 256);
  LogCapture log;
  BlockCacheReader reader;
  reader.Init(&source, 100, 50);
  // The fill is not zero, so the comparison proves that the reader cleared the buffer itself.
  std::vector<uint8_t> out(60, 0xAA);
  // The window holds 100 to 149 and the read asks for 100 to 159. The whole destination is zeroed,
  // including the fifty bytes that were in range.
  reader.Read(out.data(), out.size());
  EXPECT_EQ(out, std::vector<uint8_t>(60, 0));
  ASSERT_EQ(log.Lines().size(), 1u);
  // A reverse search limited to position 0 can match just at the start, so this tests the prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(log.Lines()[0].rfind(
                "The file 'fixture' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]", 0),
            0u);
  EXPECT_TRUE(reader.IsOutOfBounds());
  uint8_t later[300];
  memset(later, 0xAA, sizeof later);
  reader.Read(later, sizeof later);
  EXPECT_EQ(std::count(later, later + 300, 0), 300);
  EXPECT_EQ(log.Lines().size(), 1u);
  reader.End();
}

TEST(BlockCacheReader, WindowWithinTheSourceBoundsEveryBlock) {
  std::vector<uint8_t> data = Sequence(1000);
  CountingReader source(data, 64);
  LogCapture log;
  BlockCacheReader reader;
  reader.Init(&source, 10, 200);
  EXPECT_EQ(reader.GetRemainingBytes(), 200u);
  // The window ends at 210, inside block 3 (192 to 255), so the limit has to come from the window
  // and not from the end of the locked block.
  reader.SetPosition(190);
  uint8_t inside[20];
  reader.Read(inside, 20);  // ends exactly at the window end
  EXPECT_EQ(memcmp(inside, data.data() + 190, 20), 0);
  EXPECT_FALSE(reader.IsOutOfBounds());
  uint8_t past;
  // The source holds a non-zero byte at 210, so a zero here shows that the window was respected.
  reader.Read(&past, 1);
  EXPECT_EQ(past, 0);
  EXPECT_TRUE(reader.IsOutOfBounds());
  reader.End();
}

TEST(BlockCacheWriter, WritesBlocksAndEndsAtTheWrittenSize) {
  VectorWriter sink(16);
  BlockCacheWriter writer;
  writer.Init(&sink);
  // Init locks block 0 at once, before anything is written.
  EXPECT_EQ(sink.locks, 1);
  uint8_t five[5] = {1, 2, 3, 4, 5};
  writer.WriteBytes(five, 5);
  // Three bytes are padded to reach 8. They must be zeros the writer stored, since the sink's own
  // fill is 0xEE.
  writer.Align4();
  EXPECT_EQ(writer.GetPosition(), 8u);
  uint8_t eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  writer.WriteBytes(eight, 8);  // ends exactly at the block end: next block locked
  EXPECT_EQ(sink.locks, 2);
  std::vector<uint8_t> big = Sequence(40);
  // Starting at 16, 40 bytes fill blocks 1 and 2 and half of block 3, so the written size is 56
  // and not the 64 bytes of four blocks.
  writer.WriteBytes(big.data(), big.size());
  EXPECT_TRUE(writer.End());
  ASSERT_EQ(sink.bytes.size(), 56u);
  EXPECT_EQ(std::vector<uint8_t>(sink.bytes.begin(), sink.bytes.begin() + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(sink.bytes.begin() + 16, sink.bytes.end()), big);
}

TEST(MemoryCacherReadBlocks, LastBlockIsShortAndDirectReadsSpanBlocks) {
  std::vector<uint8_t> data = Sequence(600);
  uint8_t* blocks[3] = {data.data(), data.data() + 256, data.data() + 512};
  MemoryCacherReadBlocks source(blocks, 600, 256);
  uint8_t* start;
  uint8_t* end;
  // Block 2 starts at 512, which leaves 600 - 512 = 88 bytes.
  source.LockCacheBlock(2, &start, &end);
  EXPECT_EQ(end - start, 88);
  std::vector<uint8_t> out(400);
  // The range 100 to 499 takes 156 bytes from block 0 and 244 from block 1.
  source.DirectRead(out.data(), 100, 400);
  EXPECT_EQ(memcmp(out.data(), data.data() + 100, 400), 0);
  EXPECT_EQ(source.GetPathName(), CoreString("none"));
  EXPECT_EQ(source.GetAddressOfMemory(), data.data());
}

namespace {
// Serves reads from memory and records each request's block.
class RecordingService : public FileCacherReadService {
 public:
  explicit RecordingService(std::vector<uint8_t> data) : m_Data(std::move(data)) {}
  uint64_t GetFileLength(const char*) override { return m_Data.size(); }
  // The read is complete before this returns, which is why WaitForRequest has nothing to do.
  void Request(FileCacherReadRequest& request) override {
    reads.push_back({request.offset, request.size});
    memcpy(request.buffer, m_Data.data() + request.offset, request.size);
    request.state = FileCacherReadRequest::kDone;
  }
  void WaitForRequest(FileCacherReadRequest&) override {}
  void CloseCachedFile(const char* path) override { closed.push_back(path); }
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  std::vector<std::string> closed;

 private:
  std::vector<uint8_t> m_Data;
};
}  // namespace

TEST(FileCacherRead, ReadsAheadOneBlockAndNeverPastTheFile) {
  std::vector<uint8_t> data = Sequence(10000);
  RecordingService service(data);
  // The service is installed globally. The inner scope destroys the file, which closes its path
  // through the service, before the service is removed again.
  SetFileCacherReadService(&service);
  {
    FileCacherRead file("level0", 7168);
    EXPECT_EQ(file.GetFileLength(), 10000u);
    uint8_t* start;
    uint8_t* end;
    file.LockCacheBlock(0, &start, &end);
    ASSERT_EQ(service.reads.size(), 2u) << "block 0 and the read-ahead of block 1";
    EXPECT_EQ(service.reads[0], (std::pair<uint64_t, uint64_t>(0, 7168)));
    // The read-ahead is cut to the file: 10000 - 7168 = 2832 bytes.
    EXPECT_EQ(service.reads[1], (std::pair<uint64_t, uint64_t>(7168, 2832)));
    EXPECT_EQ(end - start, 7168);
    file.UnlockCacheBlock(0);
    // Block 1 is already there from the read-ahead, and as the last block it triggers no further
    // request.
    file.LockCacheBlock(1, &start, &end);
    EXPECT_EQ(end - start, 2832);
    EXPECT_EQ(service.reads.size(), 2u) << "no read for block 2";

    BlockCacheReader reader;
    reader.Init(&file, 0, 10000);
    std::vector<uint8_t> all(10000);
    reader.Read(all.data(), all.size());
    EXPECT_EQ(all, data);
    reader.End();
  }
  EXPECT_EQ(service.closed, std::vector<std::string>{"level0"});
  SetFileCacherReadService(nullptr);
}
