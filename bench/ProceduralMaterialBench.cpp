// A four-output 512 x 512 procedural material: generated through the kit, against reading the
// same outputs back from the output cache (LZ4 files), against memcpy of the output bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Materials/Procedural/ProceduralOutputCache.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

// Builds one small graph in memory, links it, generates its outputs once and writes them out as
// cache files. The three benchmarks share that single fixture, so generating, reading back and
// copying all deal with the same four images. Each reports 4 MiB per iteration, which makes their
// byte rates directly comparable.
constexpr uint32_t kOutputs = 4;
// One RGBA image with 8 bits a channel and no further mip levels: 512 * 512 * 4 = 1,048,576 bytes.
constexpr size_t kOutputBytes = 512u * 512u * 4u;

struct Fixture {
  SubstanceLinkerContext* linkerContext = nullptr;
  SubstanceLinkerHandle* linker = nullptr;
  SubstanceContext* context = nullptr;
  SubstanceHandle* handle = nullptr;
  std::vector<uint32_t> uids;
  std::vector<std::vector<uint8_t>> bytes;  // the outputs as generated
  std::vector<ProceduralOutputDesc> descs;
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> copies;
  std::string folderPath;

  // Called for each finished output, with the fixture as user. The first four images are copied in
  // order of completion; later runs find bytes full and only release the buffer, so the timed
  // generations include no copy. The release must happen on every call, since the buffer is handed
  // over here.
  static void Keep(SubstanceHandle*, uint32_t, const SubstanceTexture& image, void* user) {
    auto* self = static_cast<Fixture*>(user);
    if (self->bytes.size() < kOutputs) {
      const auto* p = static_cast<const uint8_t*>(image.buffer);
      self->bytes.emplace_back(p, p + kOutputBytes);
    }
    SubstanceSystem::OnFree(image.buffer);
  }

  Fixture() {
    SubstanceAssemblyWriter w("bench");
    // The output size is given as exponents: 9 stands for 2^9 = 512 on each side. It must agree
    // with kOutputBytes, because Keep copies that many bytes without checking the image's own
    // size.
    const uint32_t size[4] = {9, 9, 0, 0}, seed[4] = {3, 0, 0, 0}, cells[4] = {16, 0, 0, 0};
    const float tint[4] = {0.2f, 0.5f, 0.8f, 1};
    w.AddInput("$outputsize", 1, 8, size, {1, 2, 3, 4});
    w.AddFloatInput("tint", 2, 3, tint, {1});
    w.AddInput("$randomseed", 3, 4, seed, {3});
    w.AddInput("cells", 4, 4, cells, {2});
    const float zero[8] = {}, checker[8] = {1, 1, 1, 1, 0, 0, 0, 1}, noise[8] = {32},
                ramp[8] = {0, 0, 0, 1, 1, 0.5f, 0, 1};
    w.AddOutput(1, kSubstanceGeneratorSolid, 2, 0, zero);
    w.AddOutput(2, kSubstanceGeneratorChecker, 0, 4, checker);
    w.AddOutput(3, kSubstanceGeneratorNoise, 0, 0, noise);
    w.AddOutput(4, kSubstanceGeneratorGradient, 0, 0, ramp);
    std::vector<uint8_t> graph = w.Finish();
    substanceLinkerContextInit(&linkerContext, 65537, 27);
    substanceLinkerHandleInit(&linker, linkerContext);
    substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size());
    for (uint32_t uid = 1; uid <= kOutputs; ++uid) {
      SubstanceChannelShuffle shuffle;
      // Channel c of the copy is taken from channel c of the same source output, so the channel
      // order is unchanged.
      for (uint32_t c = 0; c < 4; ++c) shuffle.channels[c] = {uid, c, 0, 1};
      uint32_t linked = 0;
      substanceLinkerHandleCreateOutputCopy(linker, &linked, 0, 1, 2, &shuffle);
      // The linker returns its own id for each copy; Generate asks for these, not for the 1 to 4
      // of the graph.
      uids.push_back(linked);
    }
    const void* data;
    size_t dataSize;
    substanceLinkerHandleLink(linker, &data, &dataSize);
    SubstanceContextCallbacks callbacks;
    callbacks.allocate = SubstanceSystem::OnMalloc;
    callbacks.release = SubstanceSystem::OnFree;
    callbacks.outputCompleted = Keep;
    // The context keeps this pointer for later runs, so the fixture must stay at one address.
    callbacks.user = this;
    substanceContextInit(&context, callbacks);
    substanceHandleInit(&handle, context, data, dataSize, nullptr);
    // Has to come before the cache files are written: the loop below reads bytes[0] to bytes[3],
    // which this run fills.
    Generate();

    // The same outputs as cache files.
    char folder[] = "/tmp/velto-procedural-bench-XXXXXX";
    mkdtemp(folder);
    folderPath = folder;
    CreateFileSystem();
    GetCachingManager().Init(folder);
    for (uint32_t i = 0; i < kOutputs; ++i) {
      ProceduralOutputDesc desc;
      desc.textureId = i + 1;
      // The number sits in the upper 32 bits: for i = 0 the value is 0x100000000.
      desc.outputUID = uint64_t(i + 1) << 32;
      desc.requestedFormat = kTexFormatRGBA32;
      descs.push_back(desc);
      SubstanceOutputImage image;
      // Only borrowed from bytes, which stays the owner, so it is not passed to OnFree.
      image.buffer = bytes[i].data();
      image.width = image.height = 512;
      image.mipCount = 1;
      paths.push_back(std::string(folder) + "/" + std::to_string(i + 1) + ".cache");
      ProceduralOutputCache::WriteFile(CoreString(paths.back().c_str()), CoreString(folder), desc, image);
    }
    // Allocated and filled here so that the memcpy benchmark times neither allocation nor the
    // first touch of the pages.
    copies.assign(kOutputs, std::vector<uint8_t>(kOutputBytes));
  }
  ~Fixture() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folderPath, ignored);
    // Released in reverse order of creation; the handle was made from data the linker returned, so
    // the linker outlives it.
    substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
  }
  // Queues all four linked outputs and runs them; the results arrive through Keep, not as a return
  // value.
  void Generate() {
    substanceHandlePushOutputs(handle, 2, uids.data(), kOutputs, 0);
    substanceHandleStart(handle, 0);
  }
};

Fixture& GetFixture() {
  // Built on the first call, which each benchmark makes ahead of its timed loop, and destroyed at
  // program exit.
  static Fixture fixture;
  return fixture;
}

void BM_GenerateFourOutputsThroughKit(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) f.Generate();
  state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kOutputBytes);
}
BENCHMARK(BM_GenerateFourOutputsThroughKit)->Unit(benchmark::kMillisecond);

void BM_ReadFourOutputsFromCache(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    // A fresh map every iteration, so no image from the previous round is found in it.
    std::map<uint32_t, SubstanceOutputImage> images;
    for (uint32_t i = 0; i < kOutputs; ++i)
      if (!ProceduralOutputCache::ReadFile(CoreString(f.paths[i].c_str()), images, f.descs[i]))
        state.SkipWithError("cache file not read");
    // The map holds plain pointers, so the buffers are freed by hand; otherwise each iteration
    // would leak its images. This is part of the measured time.
    for (auto& entry : images) SubstanceSystem::OnFree(entry.second.buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kOutputBytes);
}
BENCHMARK(BM_ReadFourOutputsFromCache)->Unit(benchmark::kMillisecond);

void BM_MemcpyFourOutputs(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kOutputs; ++i) std::memcpy(f.copies[i].data(), f.bytes[i].data(), kOutputBytes);
    // Makes the compiler assume the copies are read, so the memcpy calls are not dropped as dead
    // stores.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kOutputBytes);
}
BENCHMARK(BM_MemcpyFourOutputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
