/*
 * Tests the LZ4 and LZMA codecs on bare blocks, with no archive around them. Most cases
 * cross-check against an independent codec, either the LZ4 library or the lz4 and xz command-line
 * tools, so a mistake shared by our encoder and decoder cannot hide. Sizes travel by pointer: a
 * call receives the bytes available or the room left and returns the bytes used or made, which is
 * why the tests reload both variables between calls. The streaming cases create a context, feed it
 * in one or more calls, and release it at the end.
 */
#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Compression.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"

namespace {

// A file that cannot be opened gives an empty vector rather than a failure, so callers check the
// size before they index into the result.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::string text = FilesTest::ReadAll(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The explicit size keeps zero bytes in the data; building the string from the pointer alone would
// stop at the first one.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FilesTest::WriteAll(path, std::string(reinterpret_cast<const char*>(data), size));
}

// The four bytes at the start of a file written by the lz4 tool with -l. They are compared with
// the tool's output and also put in front of our own block.
const uint8_t kLz4LegacyMagic[4] = {0x02, 0x21, 0x4C, 0x18};

}  // namespace

TEST(BlockCompressors, FactoriesMakeOnlyTheKnownTypes) {
  // Of the types 0 to 3, only 2 has a compressor; the others give null, although 1 and 3 can be
  // decompressed.
  EXPECT_EQ(CreateCompressor(0, kMemFile), nullptr);
  EXPECT_EQ(CreateCompressor(1, kMemFile), nullptr);
  EXPECT_EQ(CreateCompressor(3, kMemFile), nullptr);
  ICompressor* lz4 = CreateCompressor(2, kMemFile);
  ASSERT_NE(lz4, nullptr);
  EXPECT_EQ(lz4->GetCompressionType(), 2);
  void* context = nullptr;
  // LZ4 offers no streaming compression here, so the request for a context is refused.
  EXPECT_FALSE(lz4->CreateStreamContext(&context, 1));
  DeleteWithLabel(lz4, kMemFile);
  EXPECT_EQ(CreateDecompressor(0, kMemFile), nullptr);
  EXPECT_EQ(CreateDecompressor(4, kMemFile), nullptr);
  for (int type : {1, 2, 3}) {
    IDecompressor* d = CreateDecompressor(type, kMemFile);
    ASSERT_NE(d, nullptr);
    // Type 3 also reports 2: high compression changes how the encoder searches for matches, not
    // the block format, so one decoder serves both.
    EXPECT_EQ(d->GetCompressionType(), type == 1 ? 1 : 2);
    DeleteWithLabel(d, kMemFile);
  }
}

TEST(BlockCompressors, Lz4BoundAndIncompressibleInput) {
  Lz4Compressor lz4;
  // The bound is n + n/255 + 16. For 0 that is 16, and for 255 it is 255 + 1 + 16 = 272. One byte
  // above the LZ4 input limit of 0x7E000000 the bound becomes 0.
  EXPECT_EQ(lz4.GetMaxCompressedSize(0), 16u);
  EXPECT_EQ(lz4.GetMaxCompressedSize(255), 272u);
  EXPECT_EQ(lz4.GetMaxCompressedSize(0x7E000001), 0u);
  // Random bytes do not shrink, and LZ4 adds length bytes to literals, so 4096 bytes of noise
  // cannot fit in 4096 bytes of output. The failed call must also set the size to 0.
  std::vector<uint8_t> noise = RandomBytes(4096), out(4096);
  uint64_t size = out.size();
  EXPECT_FALSE(lz4.Compress(noise.data(), noise.size(), out.data(), &size, 5));
  EXPECT_EQ(size, 0u);
}

TEST(BlockCompressors, Lz4DecoderRefusesDamagedBlocks) {
  std::vector<uint8_t> data = CompressibleBytes(10000), block(LZ4_compressBound(10000)), out(10000);
  int n = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.data()), 10000,
                               int(block.size()));
  Lz4Decompressor lz4;
  // An LZ4 block ends in literals, so with three bytes missing the last run promises more than the
  // input holds.
  uint64_t in = uint64_t(n) - 3, produced = out.size();
  EXPECT_FALSE(lz4.Decompress(block.data(), &in, out.data(), &produced));
  in = uint64_t(n), produced = 100;  // too little room
  EXPECT_FALSE(lz4.Decompress(block.data(), &in, out.data(), &produced));
  in = 0x7FFFFFFF;
  EXPECT_FALSE(lz4.Decompress(block.data(), &in, out.data(), &produced));
}

// Adds a scratch folder for exchanging files with the command-line tools. These cases need lz4 and
// xz on the search path, since a command that fails to start fails the assertion.
class BlockCompressorTools : public FilesTest {};

TEST_F(BlockCompressorTools, BlocksOfTheLz4ToolDecodeAndOursDecodeInTheTool) {
  std::vector<uint8_t> data = CompressibleBytes(200000, 3);
  WriteBytes(Path("plain"), data.data(), data.size());
  ASSERT_EQ(system(("lz4 -q -l -f " + Path("plain") + " " + Path("tool.lz4")).c_str()), 0);
  std::vector<uint8_t> frame = ReadWholeFile(Path("tool.lz4"));
  ASSERT_GT(frame.size(), 8u);
  ASSERT_EQ(memcmp(frame.data(), kLz4LegacyMagic, 4), 0);
  // The block length follows the magic in little-endian order: bytes 10 27 00 00 give 0x2710, or
  // 10000. The top byte is widened before the shift because a value of 0x80 or more, shifted left
  // by 24, would not fit in a signed int.
  uint32_t blockSize = frame[4] | (frame[5] << 8) | (frame[6] << 16) | (uint32_t(frame[7]) << 24);
  // The input is small enough for a single block, so the two four-byte fields and that block must
  // account for the whole file.
  ASSERT_EQ(8 + blockSize, frame.size());
  Lz4Decompressor decoder;
  std::vector<uint8_t> out(data.size());
  uint64_t in = blockSize, produced = out.size();
  ASSERT_TRUE(decoder.Decompress(frame.data() + 8, &in, out.data(), &produced));
  EXPECT_EQ(produced, data.size());
  EXPECT_EQ(out, data);

  Lz4Compressor encoder;
  // Room for the worst case means the encoder cannot fail for lack of space.
  std::vector<uint8_t> block(encoder.GetMaxCompressedSize(data.size()));
  uint64_t size = block.size();
  ASSERT_TRUE(encoder.Compress(data.data(), data.size(), block.data(), &size, 1));
  std::vector<uint8_t> ours(kLz4LegacyMagic, kLz4LegacyMagic + 4);
  for (int i = 0; i < 4; ++i) ours.push_back(uint8_t(size >> (8 * i)));
  // Only the first size bytes were written by the encoder; the rest of the buffer is spare room
  // and must stay out of the file.
  ours.insert(ours.end(), block.begin(), block.begin() + long(size));
  WriteBytes(Path("ours.lz4"), ours.data(), ours.size());
  ASSERT_EQ(system(("lz4 -q -d -f " + Path("ours.lz4") + " " + Path("decoded")).c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path("decoded")), data);
}

TEST(BlockCompressors, HighCompressionLz4BlocksDecodeAsType3) {
  std::vector<uint8_t> data = CompressibleBytes(50000, 4), block(LZ4_compressBound(50000)), out(50000);
  int n = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.data()), 50000,
                          int(block.size()), LZ4HC_CLEVEL_MAX);
  // LZ4_compress_HC returns 0 on failure, so the result is checked before it serves as the input
  // size.
  ASSERT_GT(n, 0);
  IDecompressor* decoder = CreateDecompressor(kArchiveCompressionLz4HC, kMemFile);
  uint64_t in = uint64_t(n), produced = out.size();
  ASSERT_TRUE(decoder->Decompress(block.data(), &in, out.data(), &produced));
  EXPECT_EQ(out, data);
  DeleteWithLabel(decoder, kMemFile);
}

TEST(BlockCompressors, LzmaBlocksOfLibLzmaDecodeInOneCall) {
  std::vector<uint8_t> data = CompressibleBytes(300000, 5);
  std::vector<uint8_t> block = LzmaEncode(data);
  LzmaDecompressor lzma;
  std::vector<uint8_t> out(data.size());
  uint64_t in = block.size(), produced = out.size();
  ASSERT_TRUE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  EXPECT_EQ(produced, data.size());
  EXPECT_EQ(out, data);
  // Decoding may stop as soon as the output is full, with the end marker still unread, so the
  // consumed count has only an upper limit.
  EXPECT_LE(in, block.size());

  // Stopping when the output is full is a success; running out of input is not.
  uint64_t half = data.size() / 2;
  in = block.size(), produced = half;
  EXPECT_TRUE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  EXPECT_EQ(produced, half);
  in = block.size() / 2, produced = out.size();
  EXPECT_FALSE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  in = 4, produced = out.size();
  // Four bytes cannot even hold the five bytes of properties that start a block.
  EXPECT_FALSE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  std::vector<uint8_t> damaged = block;
  // This byte packs (pb * 5 + lp) * 9 + lc, whose largest valid value is (4 * 5 + 4) * 9 + 8 =
  // 224, so 255 must be refused.
  damaged[0] = 0xFF;  // lc/lp/pb out of range
  in = damaged.size(), produced = out.size();
  EXPECT_FALSE(lzma.Decompress(damaged.data(), &in, out.data(), &produced));
}

TEST(BlockCompressors, LzmaStreamsDecodeInSmallParts) {
  std::vector<uint8_t> data = CompressibleBytes(150000, 6);
  std::vector<uint8_t> block = LzmaEncode(data);
  LzmaDecompressor lzma;
  void* context = nullptr;
  ASSERT_TRUE(lzma.CreateStreamContext(&context));
  // Three of the five property bytes are too few to start. The loop below begins again at byte 0
  // with the same context, so the refused call must not hold on to them.
  uint64_t in = 3, produced = 100;
  uint8_t scratch[100];
  EXPECT_FALSE(lzma.DecompressStream(context, block.data(), &in, scratch, &produced, false));  // props incomplete

  std::vector<uint8_t> out;
  size_t consumedTotal = 0;
  while (out.size() < data.size()) {
    // Input pieces of 777 bytes against 1000 bytes of output let either side run out first, so the
    // decoder has to resume from both kinds of stop.
    uint64_t give = std::min<uint64_t>(block.size() - consumedTotal, 777);
    uint64_t used = give, made = 1000;
    uint8_t part[1000];
    // With all input consumed, give is 0 and the pointer is null, yet the decoder may still hold
    // output to hand over. The last argument turns true once this piece reaches the end of the
    // block.
    ASSERT_TRUE(lzma.DecompressStream(context, give ? block.data() + consumedTotal : nullptr, &used, part, &made,
                                      consumedTotal + give == block.size()));
    // A call that neither reads nor writes would otherwise keep this loop running forever.
    ASSERT_TRUE(used > 0 || made > 0);
    consumedTotal += used;
    out.insert(out.end(), part, part + made);
  }
  EXPECT_EQ(out, data);
  ASSERT_TRUE(lzma.CreateStreamContext(&context));  // back to the start of a stream
  uint64_t all = block.size(), room = 64;
  uint8_t head[64];
  // The 64-byte output fills long before the input ends, which counts as success. Matching the
  // start of the data proves that nothing of the earlier decoding is left.
  ASSERT_TRUE(lzma.DecompressStream(context, block.data(), &all, head, &room, false));
  EXPECT_EQ(room, 64u);
  EXPECT_EQ(memcmp(head, data.data(), 64), 0);
  lzma.ReleaseStreamContext(context);
}

TEST(BlockCompressors, HugeDictionariesInPropertiesStillDecodeSmallStreams) {
  std::vector<uint8_t> data = CompressibleBytes(20000, 8);
  std::vector<uint8_t> block = LzmaEncode(data);
  uint32_t claimed = 1536u << 20;  // the properties claim a 1.5 GiB dictionary
  // The dictionary size sits little-endian in bytes 1 to 4, here 00 00 00 60; byte 0 keeps its
  // valid lc/lp/pb value. Matches in this stream reach back less than 20000 bytes, so a decoder
  // need not fail over the size claimed.
  for (int i = 0; i < 4; ++i) block[1 + i] = uint8_t(claimed >> (8 * i));
  LzmaDecompressor lzma;
  std::vector<uint8_t> out(data.size());
  uint64_t in = block.size(), produced = out.size();
  ASSERT_TRUE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  EXPECT_EQ(out, data);
  void* context = nullptr;
  ASSERT_TRUE(lzma.CreateStreamContext(&context));
  in = block.size(), produced = out.size();
  ASSERT_TRUE(lzma.DecompressStream(context, block.data(), &in, out.data(), &produced, true));
  EXPECT_EQ(produced, data.size());
  lzma.ReleaseStreamContext(context);
}

TEST_F(BlockCompressorTools, LzmaFilesOfTheXzToolDecodeAfterTheirLengthField) {
  std::vector<uint8_t> data = CompressibleBytes(100000, 9);
  WriteBytes(Path("plain"), data.data(), data.size());
  ASSERT_EQ(system(("xz -q -k -f --format=lzma " + Path("plain")).c_str()), 0);
  std::vector<uint8_t> file = ReadWholeFile(Path("plain.lzma"));
  ASSERT_GT(file.size(), 13u);
  std::vector<uint8_t> block(file.begin(), file.begin() + 5);
  // A .lzma file starts with five property bytes and an eight-byte uncompressed length. Blocks
  // here carry no length, so bytes 5 to 12 are left out and the compressed data follows the
  // properties directly.
  block.insert(block.end(), file.begin() + 13, file.end());
  LzmaDecompressor lzma;
  std::vector<uint8_t> out(data.size());
  uint64_t in = block.size(), produced = out.size();
  ASSERT_TRUE(lzma.Decompress(block.data(), &in, out.data(), &produced));
  EXPECT_EQ(out, data);
}

TEST(BlockCompressors, LzmaStreamCutOffBeforeItsEndFailsOnTheFinalCall) {
  std::vector<uint8_t> data = CompressibleBytes(40000, 12);
  std::vector<uint8_t> block = LzmaEncode(data);
  // Forty bytes are enough to remove the end marker and some of the data before it.
  std::vector<uint8_t> cut(block.begin(), block.end() - 40);
  std::vector<uint8_t> out(data.size());
  LzmaDecompressor lzma;
  struct Case {
    const std::vector<uint8_t>* input;
    bool final;
    bool ok;
  } cases[] = {
      {&cut, false, true},   // more may follow: it waits with what it made
      {&cut, true, false},   // nothing follows: cut off
      {&block, true, true},  // ends at its end marker
      {&block, false, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own context, so a cut-off stream cannot influence the next one.
    void* context = nullptr;
    ASSERT_TRUE(lzma.CreateStreamContext(&context));
    uint64_t in = c.input->size(), produced = out.size();
    EXPECT_EQ(lzma.DecompressStream(context, c.input->data(), &in, out.data(), &produced, c.final), c.ok)
        << c.input->size() << " final " << c.final;
    // The cut input succeeds with only part of the data, so the full comparison applies to the
    // whole block alone.
    if (c.ok && c.input == &block) {
      EXPECT_EQ(produced, data.size());
      EXPECT_EQ(out, data);
    }
    lzma.ReleaseStreamContext(context);
  }
}
