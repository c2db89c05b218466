// Reading an archive of LZ4 blocks through the archive storage reader, against liblz4
// decoding the same blocks directly and against memcpy of the decoded bytes.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileStream.h"

namespace {

constexpr uint32_t kChunk = 0x20000;
// 16 MiB is 128 whole chunks of 128 KiB. The loops over the data below rely on this exact
// multiple: their last offset is 127 * kChunk, and a full chunk still fits behind it.
constexpr size_t kDataSize = 16u << 20;

struct Fixture {
  std::vector<uint8_t> data;                 // the uncompressed data space
  std::vector<uint8_t> archive;              // the archive file's bytes
  std::vector<std::vector<uint8_t>> blocks;  // the same LZ4 blocks, as liblz4 reads them
  ArchiveStorageReader* reader = nullptr;

  Fixture() {
    // Text-like data: words from a small vocabulary, so LZ4 shrinks it about as much as
    // serialized assets.
    static const char* kWords[] = {"transform ", "m_Name ", "position ", "0.5 ", "mesh ", "\n", "texture "};
    // The fixed seed gives the same words, and so the same blocks, in every run, which keeps
    // results comparable.
    std::mt19937 random(42);
    data.reserve(kDataSize);
    while (data.size() < kDataSize) {
      const char* word = kWords[random() % 7];
      data.insert(data.end(), word, word + strlen(word));
    }
    // The last word can run past kDataSize, so the tail is cut off to keep the whole number of
    // chunks.
    data.resize(kDataSize);

    CreateFileSystem();
    GetFileSystem()->MountMemoryFileSystem();
    ArchiveWriter writer;
    writer.Open("mem:/bench.archive", false, false);
    writer.BeginChunkedBlocks(kArchiveCompressionLz4, 1, kChunk);
    writer.WriteData(data.data(), data.size());
    writer.AddNode("data", 4, 0, data.size());
    writer.Finalize(nullptr);
    CoreString bytes;
    ReadFileIntoString(bytes, "mem:/bench.archive");
    archive.assign(bytes.data(), bytes.data() + bytes.size());

    reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
    reader->Initialize(CreateMemoryFileEntry(kMemFile, kFileOpenRead, archive.data(), archive.size(), false), 0);
    // The blocks lie back to back from the data offset, so a running sum of the compressed sizes
    // finds each one. With a data offset of 60 and sizes 100 and 80, the blocks take bytes 60 to
    // 159 and 160 to 239.
    uint64_t stored = reader->GetHeader().GetDataOffset();
    for (const ArchiveBlock& block : reader->GetBlocksInfo().m_Blocks) {
      blocks.emplace_back(archive.begin() + long(stored), archive.begin() + long(stored + block.m_CompressedSize));
      stored += block.m_CompressedSize;
    }
  }
};

Fixture& Get() {
  // Built on the first call and shared by the benchmarks. They call Get() before their timed
  // loops, so writing the archive is not measured.
  static Fixture fixture;
  return fixture;
}

// Whole data space in chunk-sized reads: every block is decompressed once per pass.
void BM_ArchiveReadLz4Blocks(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    for (uint64_t offset = 0; offset < f.data.size(); offset += kChunk) {
      uint64_t count = 0;
      f.reader->Read(offset, kChunk, out.data(), &count);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts decoded bytes, as the two loops below do, so the three throughputs can be compared
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

void BM_Lz4DecodeSameBlocks(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    for (const std::vector<uint8_t>& block : f.blocks) {
      // The output size is passed as a limit, so liblz4 returns an error rather than write past
      // the buffer.
      LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                          int(block.size()), int(out.size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

void BM_MemcpyDecodedBytes(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    for (size_t offset = 0; offset < f.data.size(); offset += kChunk) {
      memcpy(out.data(), f.data.data() + offset, kChunk);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

// Small reads at random offsets inside one block: served from the cached buffer.
void BM_ArchiveReadCachedSmall(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(4096);
  std::mt19937 random(7);
  for (auto _ : state) {
    // The offset is below 131072 - 4096 = 126976, so a read ends at byte 131071 at the latest and
    // never crosses into the second chunk.
    uint64_t offset = random() % (kChunk - out.size()), count = 0;
    f.reader->Read(offset, out.size(), out.data(), &count);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_MemcpySmall(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(4096);
  // The same seed and the same formula as the cached read give the same sequence of offsets, so
  // the two differ only in how the bytes are fetched.
  std::mt19937 random(7);
  for (auto _ : state) {
    uint64_t offset = random() % (kChunk - out.size());
    memcpy(out.data(), f.data.data() + offset, out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

}  // namespace

BENCHMARK(BM_ArchiveReadLz4Blocks);
BENCHMARK(BM_Lz4DecodeSameBlocks);
BENCHMARK(BM_MemcpyDecodedBytes);
BENCHMARK(BM_ArchiveReadCachedSmall);
BENCHMARK(BM_MemcpySmall);
BENCHMARK_MAIN();
