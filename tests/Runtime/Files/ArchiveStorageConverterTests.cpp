/*
 * Feeds built archives to ArchiveStorageConverter in pieces and checks the file it leaves behind.
 * In each test a Listener opens the destination from the header callback, the bytes go in through
 * FeedData, and Finish reports success and, if asked, a CRC. An archive that needs no rewrite must
 * come out byte for byte with a CRC of 0. A rewritten one is read back through
 * ArchiveStorageReader and compared with the source data space, whose crc32 Finish must return.
 * The parameterized tests at the end cross archive layouts, piece sizes and the worker setting.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Files/ArchiveStorageConverter.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveWriter.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"

namespace {

// Test double that opens the destination and records the callbacks. Its fields are plain values
// without a lock, so tests that run a worker read the counters only after Finish has returned.
class Listener : public IArchiveStorageConverterListener {
 public:
  Listener(std::string path, int32_t type) : m_Path(std::move(path)), m_Type(type) {}
  bool OnArchiveHeader(ArchiveStorageConverter& converter, ArchiveStorageReader&) override {
    ++m_Headers;
    // The && matters: a refusing listener never reaches OpenDestination, and the refusal test
    // relies on no file being made at the path.
    return m_Accept && converter.OpenDestination(m_Path.c_str(), m_Type, 0x20000);
  }
  bool OnArchiveDirectory(ArchiveStorageConverter&, ArchiveStorageReader& reader) override {
    ++m_Directories;
    m_NodeCount = reader.GetNodes().size();
    return true;
  }
  std::string m_Path;
  int32_t m_Type;
  // Set to false before the first feed to make the header callback refuse the archive.
  bool m_Accept = true;
  int m_Headers = 0;
  int m_Directories = 0;
  size_t m_NodeCount = 0;
};

}  // namespace

class Converter : public FilesTest {
 protected:
  // Reads the whole data space of the archive at a path, checking it with several threads
  // at random offsets first.
  std::vector<uint8_t> CheckArchive(const std::string& path, const std::vector<uint8_t>& expected) {
    // One reader is shared by the three threads below, so concurrent calls to Read on the same
    // object are part of what is checked. The final Release balances this allocation.
    ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), 0);
    EXPECT_EQ(reader->GetDataSize(), expected.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        // The seeds are fixed (17, 18 and 19), so each thread asks for the same offsets on every
        // run. The generator and the buffer belong to one thread each.
        std::mt19937 random(t + 17);
        std::vector<uint8_t> buffer(40000);
        for (int i = 0; i < 30; ++i) {
          // The modulo needs a non-empty expected vector. Sizes run from 1 to 40000 and may pass
          // the end, where a read must come back short: with 350000 bytes of data, offset 340000
          // and size 20000 must give a count of 10000.
          uint64_t offset = random() % expected.size(), size = 1 + random() % buffer.size(), count = 0;
          ASSERT_TRUE(reader->Read(offset, size, buffer.data(), &count));
          ASSERT_EQ(count, std::min<uint64_t>(size, expected.size() - offset));
          ASSERT_EQ(memcmp(buffer.data(), expected.data() + offset, size_t(count)), 0);
        }
      });
    }
    // The lambdas hold references to the reader and to expected, so all threads must be done
    // before the reader is closed and released.
    for (std::thread& t : threads) t.join();
    std::vector<uint8_t> all(expected.size());
    uint64_t count = 0;
    reader->Read(0, all.size(), all.data(), &count);
    // Cut to the count that was really read, so that a short read reaches the caller's comparison
    // as a vector of the wrong length rather than as trailing zeros.
    all.resize(size_t(count));
    reader->CloseFile();
    reader->Release();
    return all;
  }
  // Feeds the bytes in order and stops at the first negative result, which it returns; otherwise
  // it returns the result of the last feed, or 0 for empty input. The last piece is shortened: 25
  // bytes with a chunk of 10 go in as 10, 10 and 5. The chunk must be above zero or the loop would
  // not advance.
  static int Feed(ArchiveStorageConverter& converter, const std::vector<uint8_t>& bytes, size_t chunk) {
    int result = 0;
    for (size_t done = 0; done < bytes.size() && result >= 0; done += chunk)
      result = converter.FeedData(bytes.data() + done, std::min(chunk, bytes.size() - done));
    return result;
  }
};

TEST_F(Converter, HeaderIsParsedAsSoonAsTheBlocksInfoHasArrived) {
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("level0", 0, 2000));
  BuiltArchive built = BuildArchive({{2, false, CompressibleBytes(2000, 1)}}, nodes, false);
  Listener listener(Path("out"), 2);
  ArchiveStorageConverter converter(&listener, false);
  uint64_t needed = 0;
  for (size_t done = 0; done < built.bytes.size(); done += 5) {
    EXPECT_GE(converter.FeedData(built.bytes.data() + done, std::min<size_t>(5, built.bytes.size() - done)), 0);
    size_t received = std::min(done + 5, built.bytes.size());
    // Checked after the feeds that bring 5 and 10 bytes. The total size field starts at byte 26 of
    // the header, so nothing can be known of it yet.
    if (received <= 12) {
      EXPECT_EQ(converter.GetTotalSize(), 0u);
    }
    // Keeps the byte count of the feed in which the header callback came; 0 means that it has not
    // come yet.
    if (listener.m_Headers == 1 && needed == 0) needed = received;
  }
  // The reader starts once the header and the blocks info are in: at the first 5-byte feed
  // that completes them.
  ArchiveHeader header;
  // 20 bytes are the 16-byte hash and the 4-byte block count, and 10 are the single block record:
  // two 4-byte sizes and 2 bytes of flags. The directory follows them in the blocks info.
  uint64_t blocksInfoEnd = header.GetHeaderSize() + 20 + 10 + GetArchiveDirectorySize(nodes);
  // Rounds up to a whole feed of 5 bytes: an end at 101 gives 105, an end at 100 stays 100. A
  // later callback would mean the converter waits for more than it needs.
  EXPECT_EQ(needed, (blocksInfoEnd + 4) / 5 * 5);
  EXPECT_EQ(listener.m_Directories, 1);
  EXPECT_EQ(listener.m_NodeCount, 1u);
  EXPECT_EQ(converter.GetTotalSize(), built.bytes.size());
  EXPECT_FLOAT_EQ(converter.GetProgress(), 1.0f);
  // Starts at a value other than 0, so the check below proves that Finish wrote the result.
  uint32_t crc = 5;
  ASSERT_TRUE(converter.Finish(&crc));
  EXPECT_EQ(crc, 0u);  // copied as it came
  EXPECT_EQ(ReadAll(Path("out")), std::string(built.bytes.begin(), built.bytes.end()));
}

TEST_F(Converter, LzmaSourcesAreRewrittenWithLz4ChunksAndTheirDataCrc) {
  std::vector<uint8_t> a = CompressibleBytes(300000, 2), b = RandomBytes(50000, 3);
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("level0", 0, 300000));
  nodes.push_back(MakeNode("data.resS", 300000, 50000, 0));
  BuiltArchive built = BuildArchive({{1, false, a}, {1, true, b}}, nodes, true);
  Listener listener(Path("out"), 2);
  ArchiveStorageConverter converter(&listener, false);
  EXPECT_GE(Feed(converter, built.bytes, 7000), 0);
  // The space asked for allows for data that does not shrink at all: the full 350000 bytes, the
  // header, the hash and count (20), two block records of 10 bytes each, and the directory.
  EXPECT_EQ(converter.GetRequiredSpace(),
            built.dataSpace.size() + ArchiveHeader().GetHeaderSize() + 20 + 20 + GetArchiveDirectorySize(nodes));
  uint32_t crc = 0;
  ASSERT_TRUE(converter.Finish(&crc));
  // The CRC covers the uncompressed data space, not the bytes of the written file, so it does not
  // depend on how the output is compressed.
  EXPECT_EQ(crc, uint32_t(crc32(0, built.dataSpace.data(), uInt(built.dataSpace.size()))));
  EXPECT_EQ(CheckArchive(Path("out"), built.dataSpace), built.dataSpace);
}

TEST_F(Converter, WorkerConvertsWhileAnotherThreadFeedsInChunks) {
  std::vector<uint8_t> data = CompressibleBytes(1500000, 4);
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("level0", 0, data.size()));
  // One archive per place of the blocks info, converted to each target.
  const BuiltArchive archives[] = {BuildArchive({{1, true, data}}, nodes, false),
                                   BuildArchive({{1, true, data}}, nodes, true)};
  for (int target : {0, 2}) {
    for (bool infoAtEnd : {false, true}) {
      // The bool serves as the index, so the array above must keep the archive with its blocks
      // info first at 0 and the one with it last at 1.
      const BuiltArchive& built = archives[infoAtEnd];
      std::string out = Path("out" + std::to_string(target) + (infoAtEnd ? "e" : "s"));
      Listener listener(out, target);
      ArchiveStorageConverter converter(&listener, true);
      // With the worker, these tests expect exactly 0 from every feed; the inline tests accept any
      // value that is not negative.
      std::thread feeder([&] { EXPECT_EQ(Feed(converter, built.bytes, 9999), 0); });
      // Finish must come after the last feed, so the feeder is joined first. This also keeps the
      // converter and the archive alive for as long as the lambda uses them.
      feeder.join();
      uint32_t crc = 0;
      ASSERT_TRUE(converter.Finish(&crc)) << out;
      EXPECT_EQ(crc, uint32_t(crc32(0, data.data(), uInt(data.size()))));
      EXPECT_EQ(CheckArchive(out, data), data);
    }
  }
}

TEST_F(Converter, WorkerCopiesArchivesThatNeedNoRewriteWithBoundedMemory) {
  std::vector<ArchiveSegment> segments;
  // Each block gets its own seed, 10 to 49, so blocks swapped or repeated in the copy would show
  // up in the comparison.
  for (int i = 0; i < 40; ++i) segments.push_back({2, false, CompressibleBytes(65536, uint32_t(10 + i))});
  ArchiveNodeList nodes(kMemFile);
  BuiltArchive built = BuildArchive(segments, nodes, false);
  // The target, 2, is the compression the blocks already have. That is what makes this a plain
  // copy, with a CRC of 0 and identical bytes.
  Listener listener(Path("copy"), 2);
  ArchiveStorageConverter converter(&listener, true);
  EXPECT_EQ(Feed(converter, built.bytes, 4096), 0);
  uint32_t crc = 1;
  ASSERT_TRUE(converter.Finish(&crc));
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(ReadAll(Path("copy")), std::string(built.bytes.begin(), built.bytes.end()));
}

TEST_F(Converter, LegacyWebStreamsAnnounceTheirDirectoryOnlyWhenDecoded) {
  BuiltArchive built =
      BuildLegacyWebArchive({{"level0", CompressibleBytes(200000, 5)}, {"data.resS", RandomBytes(1000, 6)}});
  Listener listener(Path("web"), 2);
  ArchiveStorageConverter converter(&listener, false);
  // Enough for the header but not for the directory, which a legacy web archive keeps inside its
  // compressed stream. The header callback therefore comes first, and GetNodes returns null until
  // the directory has been decoded.
  size_t headerPart = 60;
  EXPECT_GE(converter.FeedData(built.bytes.data(), headerPart), 0);
  EXPECT_EQ(listener.m_Headers, 1);
  EXPECT_EQ(listener.m_Directories, 0);
  EXPECT_EQ(converter.GetNodes(), nullptr);
  EXPECT_GE(converter.FeedData(built.bytes.data() + headerPart, built.bytes.size() - headerPart), 0);
  EXPECT_EQ(listener.m_Directories, 1);
  EXPECT_EQ(listener.m_NodeCount, 2u);
  uint32_t crc = 0;
  ASSERT_TRUE(converter.Finish(&crc));
  EXPECT_EQ(CheckArchive(Path("web"), built.dataSpace), built.dataSpace);
}

TEST_F(Converter, RefusalsAndShortStreamsFail) {
  BuiltArchive built = BuildArchive({{2, false, CompressibleBytes(5000, 7)}}, ArchiveNodeList(kMemFile), false);
  {
    Listener listener(Path("refused"), 2);
    listener.m_Accept = false;
    ArchiveStorageConverter converter(&listener, false);
    // Without a worker the callback runs during the feed, so the refusal comes back as the feed's
    // own result.
    EXPECT_EQ(Feed(converter, built.bytes, 1000), -1);
    EXPECT_EQ(access(Path("refused").c_str(), F_OK), -1);
  }
  {
    Listener listener(Path("refused2"), 2);
    listener.m_Accept = false;
    ArchiveStorageConverter converter(&listener, true);
    // The result is ignored because the worker refuses on its own time, and the feeder may notice
    // at any piece or not at all. Finish must report the failure whatever the timing, and feeds
    // after it must be turned away.
    Feed(converter, built.bytes, 1000);
    EXPECT_FALSE(converter.Finish(nullptr));
    EXPECT_EQ(converter.FeedData("x", 1), -1);
  }
  {
    Listener listener(Path("short"), 0);
    ArchiveStorageConverter converter(&listener, false);
    // The last 100 bytes are held back. More could still arrive, so feeding is no error; only
    // Finish can tell that the stream was too short.
    EXPECT_GE(converter.FeedData(built.bytes.data(), built.bytes.size() - 100), 0);
    EXPECT_FALSE(converter.Finish(nullptr));
  }
  {
    Listener listener(Path("junk"), 2);
    ArchiveStorageConverter converter(&listener, false);
    std::vector<uint8_t> junk = RandomBytes(100, 8);
    EXPECT_EQ(converter.FeedData(junk.data(), junk.size()), -1);
  }
  {
    std::vector<uint8_t> noTotal =
        BuildArchive({{0, false, RandomBytes(100, 9)}}, ArchiveNodeList(kMemFile), true).bytes;
    size_t total = 8 + 4 + 6 + 8;  // the total size field follows the signature, format and versions
    // Clears bytes 26 to 33. With a total of zero the converter takes every feed without an error,
    // yet the header callback never comes, and it is Finish that fails.
    for (int i = 0; i < 8; ++i) noTotal[total + i] = 0;
    Listener listener(Path("never"), 2);
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_GE(Feed(converter, noTotal, 10), 0);
    EXPECT_EQ(listener.m_Headers, 0);
    EXPECT_FALSE(converter.Finish(nullptr));
  }
}

// Without a worker the thread that feeds is also the one that decodes, so waiting for room in the
// incoming store would never end. A failure here would show up as a hang rather than as a wrong
// value.
TEST_F(Converter, LargeFeedsWithoutAWorkerDoNotWaitForThemselves) {
  std::vector<uint8_t> data = CompressibleBytes(3000000, 11);
  BuiltArchive built = BuildArchive({{1, true, data}}, ArchiveNodeList(kMemFile), false);
  Listener listener(Path("big"), 2);
  ArchiveStorageConverter converter(&listener, false);
  size_t head = 200;
  EXPECT_GE(converter.FeedData(built.bytes.data(), head), 0);
  EXPECT_GE(converter.FeedData(built.bytes.data() + head, built.bytes.size() - head), 0);  // one big feed
  // A null CRC pointer is accepted by callers' choice: the conversion still has to succeed.
  ASSERT_TRUE(converter.Finish(nullptr));
  EXPECT_EQ(CheckArchive(Path("big"), data), data);
}

// --- Downloads in pieces of any size -------------------------------------------------------------
//
// Every archive layout is fed in pieces of 1 byte, 4 KiB, 64 KiB - 1, 64 KiB + 1 and random
// sizes, with and without the worker. Pieces that end inside a compressed block leave the
// converter with part of a block it must not start to decode, nor give back to the incoming
// store. The archives for 1-byte pieces are small so that the row stays quick.

namespace {

// The order is tied to the name table in ChunkRowName, which is indexed by the value; a new layout
// needs a name at the same place, a case in BuildLayout and an entry in ChunkRows.
enum class Layout { kMixedInfoFirst, kMixedInfoLast, kManyLzmaBlocks, kLegacyWeb, kLz4Copy };

struct ChunkRow {
  Layout layout;
  size_t piece;  // 0: random sizes from a seed
  bool worker;
};

// Runs of random bytes between runs of words: compressed blocks about half their size, so
// that their stored bytes cross the incoming store's 64 KiB blocks.
std::vector<uint8_t> HalfRandomBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> words = CompressibleBytes(size, seed), noise = RandomBytes(size, seed + 1000);
  // Runs of 512 bytes alternate, noise first: bytes 0 to 511 are random, 512 to 1023 stay words,
  // 1024 to 1535 are random again.
  for (size_t i = 0; i < size; ++i)
    if ((i / 512) % 2 == 0) words[i] = noise[i];
  return words;
}

// An archive with what its conversion must do: rewritten selects between comparing the data space
// and its CRC, and comparing the file byte for byte.
struct LayoutArchive {
  BuiltArchive built;
  int32_t target;  // what the listener asks for
  bool rewritten;
};

LayoutArchive BuildLayout(Layout layout, bool small) {
  const size_t unit = small ? 2000 : 65536;
  ArchiveNodeList nodes(kMemFile);
  std::vector<ArchiveSegment> segments;
  switch (layout) {
    case Layout::kMixedInfoFirst:
    case Layout::kMixedInfoLast: {
      // Sizes are uneven on purpose of the test: at full size the first block has 70000 bytes and
      // the last 32775, so block ends do not fall on multiples of 64 KiB. Every compression kind
      // appears, and one block is streamed.
      segments = {{2, false, HalfRandomBytes(unit + 4464, 1)},
                  {1, false, HalfRandomBytes(unit, 2)},
                  {0, false, RandomBytes(unit / 2, 3)},
                  {1, true, HalfRandomBytes(small ? 3 * unit : 5 * unit, 4)},
                  {2, false, HalfRandomBytes(unit, 5)},
                  // Stored larger than the bound of the incoming store: the feeder must be let
                  // past it while the worker waits for the whole block.
                  {1, false, RandomBytes(small ? unit : 8 * unit, 6)},
                  {3, false, HalfRandomBytes(unit / 2 + 7, 7)}};
      break;
    }
    case Layout::kManyLzmaBlocks:
      for (uint32_t i = 0; i < (small ? 6u : 24u); ++i) segments.push_back({1, false, HalfRandomBytes(unit, 20 + i)});
      break;
    case Layout::kLz4Copy:
      // Blocks 2 and 5 are stored and the other four use compression 2. Stored blocks do not force
      // a rewrite, so this layout must still be copied unchanged.
      for (uint32_t i = 0; i < 6; ++i)
        segments.push_back({i % 3 == 2 ? 0 : 2, false, HalfRandomBytes(unit + i, 40 + i)});
      break;
    // Returns early because BuildLegacyWebArchive makes its own directory from the file names; the
    // node list built below is not for this layout.
    case Layout::kLegacyWeb: {
      LayoutArchive web;
      web.built = BuildLegacyWebArchive(
          {{"level0", HalfRandomBytes(small ? 3 * unit : 5 * unit, 60)}, {"data.resS", RandomBytes(unit / 3, 61)}}, 0);
      web.target = 2;
      web.rewritten = true;
      return web;
    }
  }
  uint64_t size = 0;
  for (const ArchiveSegment& segment : segments) size += segment.data.size();
  // The second node takes whatever the division leaves over, so the two cover the data space
  // without a gap: a size of 100 splits into 33 and 67.
  nodes.push_back(MakeNode("level0", 0, size / 3));
  nodes.push_back(MakeNode("level0.resS", size / 3, size - size / 3, 0));
  LayoutArchive archive;
  archive.built = BuildArchive(segments, nodes, layout == Layout::kMixedInfoLast, 0, 0);
  archive.target = layout == Layout::kMixedInfoFirst ? 0 : 2;
  archive.rewritten = layout != Layout::kLz4Copy;
  return archive;
}

// The layout's archive at the size a row feeds, built once for all the rows that feed it.
const LayoutArchive& BuiltLayout(Layout layout, bool small) {
  // Map entries do not move when others are added, so the returned references stay valid for the
  // whole run. There is no lock: the test bodies call this one after another, before they start
  // their feeder.
  static std::map<std::pair<Layout, bool>, LayoutArchive> built;
  auto it = built.find({layout, small});
  if (it == built.end()) it = built.emplace(std::pair(layout, small), BuildLayout(layout, small)).first;
  return it->second;
}

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChunkRow.
void PrintTo(const ChunkRow& row, std::ostream* out) {
  *out << "layout " << int(row.layout) << ", pieces " << row.piece << (row.worker ? ", worker" : ", inline");
}

// Names must be unique and made of letters, digits and underscores. A row of kLz4Copy, 65537 and
// true becomes Lz4Copy_Pieces65537_Worker; a piece of 0 becomes RandomPieces.
std::string ChunkRowName(const ::testing::TestParamInfo<ChunkRow>& info) {
  static const char* kLayouts[] = {"MixedInfoFirst", "MixedInfoLast", "ManyLzmaBlocks", "LegacyWeb", "Lz4Copy"};
  std::string name = kLayouts[int(info.param.layout)];
  name += info.param.piece ? "_Pieces" + std::to_string(info.param.piece) : "_RandomPieces";
  return name + (info.param.worker ? "_Worker" : "_Inline");
}

// Crosses 5 layouts, 5 piece sizes and 2 worker settings into 50 rows.
std::vector<ChunkRow> ChunkRows() {
  std::vector<ChunkRow> rows;
  for (Layout layout :
       {Layout::kMixedInfoFirst, Layout::kMixedInfoLast, Layout::kManyLzmaBlocks, Layout::kLegacyWeb, Layout::kLz4Copy})
    for (size_t piece : {size_t(1), size_t(4096), size_t(65535), size_t(65537), size_t(0)})
      for (bool worker : {false, true}) rows.push_back({layout, piece, worker});
  return rows;
}

}  // namespace

// Uses WithParamInterface rather than TestWithParam because Converter already brings in the test
// base class, and a second one would clash.
class ConverterPieces : public Converter, public ::testing::WithParamInterface<ChunkRow> {};

TEST_P(ConverterPieces, EveryLayoutConvertsToItsSourceBytesAndCrc) {
  const ChunkRow row = GetParam();
  const LayoutArchive& archive = BuiltLayout(row.layout, row.piece == 1);
  const std::vector<uint8_t>& bytes = archive.built.bytes;
  Listener listener(Path("out"), archive.target);
  ArchiveStorageConverter converter(&listener, row.worker);
  std::mt19937 random(2112);
  // The download callback is another thread than the one that made the converter.
  std::thread feeder([&] {
    for (size_t done = 0; done < bytes.size();) {
      // Random pieces run from 1 to 100000 bytes. The generator's seed is fixed, so a failing row
      // can be repeated with the same cuts.
      size_t piece = row.piece ? row.piece : 1 + random() % 100000;
      piece = std::min(piece, bytes.size() - done);
      // A failed ASSERT leaves only this lambda. The test body goes on after the join, and Finish
      // then decides the outcome.
      ASSERT_GE(converter.FeedData(bytes.data() + done, piece), 0) << "at " << done;
      done += piece;
    }
  });
  feeder.join();
  uint32_t crc = 7;
  ASSERT_TRUE(converter.Finish(&crc));
  // However the bytes are cut, each callback must come exactly once.
  EXPECT_EQ(listener.m_Headers, 1);
  EXPECT_EQ(listener.m_Directories, 1);
  const std::vector<uint8_t>& data = archive.built.dataSpace;
  if (archive.rewritten) {
    EXPECT_EQ(crc, uint32_t(crc32(0, data.data(), uInt(data.size()))));
    EXPECT_EQ(CheckArchive(Path("out"), data), data);
  } else {
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(ReadAll(Path("out")), std::string(bytes.begin(), bytes.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConverterPieces, ::testing::ValuesIn(ChunkRows()), ChunkRowName);

TEST_F(Converter, StreamedLzmaBlockWaitsWhileItsFirstPieceBringsLessThanItsProperties) {
  std::vector<uint8_t> data = CompressibleBytes(30000, 70);
  BuiltArchive built = BuildArchive({{1, true, data}}, ArchiveNodeList(kMemFile), false);
  // The block is the last thing in the archive, so encoding the data again gives its stored
  // length, and the rest is header and blocks info.
  const size_t dataStart = built.bytes.size() - (LzmaEncode(data).size());
  // An LZMA stream opens with 5 bytes of properties. First pieces of 1 to 4 bytes leave them
  // incomplete, and 5 brings them without any data after them; in each case the converter has to
  // wait for the second feed.
  for (size_t first = 1; first <= 5; ++first) {
    for (bool worker : {false, true}) {
      std::string out = Path("short" + std::to_string(first) + (worker ? "w" : "i"));
      Listener listener(out, 2);
      ArchiveStorageConverter converter(&listener, worker);
      ASSERT_GE(converter.FeedData(built.bytes.data(), dataStart + first), 0) << first;
      ASSERT_GE(converter.FeedData(built.bytes.data() + dataStart + first, built.bytes.size() - dataStart - first), 0)
          << first;
      uint32_t crc = 0;
      ASSERT_TRUE(converter.Finish(&crc)) << first << (worker ? " worker" : " inline");
      EXPECT_EQ(crc, uint32_t(crc32(0, data.data(), uInt(data.size()))));
      EXPECT_EQ(CheckArchive(out, data), data);
    }
  }
}
