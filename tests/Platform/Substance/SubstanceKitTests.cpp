/*
 * Drives a graph from assembly bytes to finished pixels and checks each stage on the way. An
 * assembly built by the writer is pushed to a linker, the linked data makes a handle on a context,
 * and a started handle passes each output to a callback that files its bytes by uid. The fixture
 * owns the linker, context and handle, and the tests read what the callbacks stored in it and in
 * one global list. Outputs can be pushed only once linking has made the handle, so uid renames,
 * output copies and constant inputs are all settled before that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Platform/Substance/SubstanceKit.h"

namespace {

// Keyed by output uid, so a second computation of an output replaces the first; a test that
// compares two runs must copy the bytes in between.
struct Delivered {
  std::map<uint32_t, std::vector<uint8_t>> bytes;
  std::map<uint32_t, SubstanceTexture> images;
};

// Memory comes from malloc because both the release callback and Deliver hand it back with
// std::free.
void* Allocate(size_t size, size_t) { return std::malloc(size); }
void Deliver(SubstanceHandle*, uint32_t uid, const SubstanceTexture& image, void* user) {
  auto* d = static_cast<Delivered*>(user);
  size_t size = 0;
  int levels = image.mipCount;
  // A mipCount of 0 stands for the full chain, counted by halving the longer side down to 1: 4 x 4
  // gives sides 4, 2, 1, so three levels.
  if (levels == 0)
    for (int side = std::max(image.width, image.height); side > 0; side >>= 1) ++levels;
  // Sums four bytes a pixel over the levels, with a side never under 1: 4 x 4 in three levels is
  // (16 + 4 + 1) * 4 = 84 bytes.
  for (int l = 0; l < levels; ++l)
    size += static_cast<size_t>(std::max(1, image.width >> l)) * std::max(1, image.height >> l) * 4;
  const auto* p = static_cast<const uint8_t*>(image.buffer);
  d->bytes[uid].assign(p, p + size);
  d->images[uid] = image;
  // The callback takes over the buffer and frees it, so in the stored image only the sizes and
  // counts may be read later, not the buffer pointer.
  std::free(image.buffer);
}

// Renames laid end to end, three numbers each: rename n starts at index 3 * n with its kind, then
// the old uid, then the new one. A global, since the linker's callback has no user pointer.
std::vector<uint32_t> g_Collisions;
void OnCollision(uint32_t kind, uint32_t oldUID, uint32_t newUID) {
  g_Collisions.insert(g_Collisions.end(), {kind, oldUID, newUID});
}

// A graph with a solid colour output (uid 10, colour from input 1) and a checker (uid 11),
// 4 x 4 pixels.
std::vector<uint8_t> SmallGraph() {
  SubstanceAssemblyWriter w("small");
  // Sizes are given as powers of two: {2, 2} makes 4 x 4 pixels.
  const uint32_t size[4] = {2, 2, 0, 0};
  w.AddInput("$outputsize", 100, 8, size, {10, 11});
  const float colour[4] = {1, 0, 0, 1};
  w.AddFloatInput("tint", 1, 3, colour, {10});
  const float none[8] = {};
  w.AddOutput(10, kSubstanceGeneratorSolid, 1, 0, none);
  const float checker[8] = {1, 1, 1, 1, 0, 0, 0, 1};
  w.AddOutput(11, kSubstanceGeneratorChecker, 0, 0, checker);
  return w.Finish();
}

class SubstanceKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, 65537, 27), 0u);
    ASSERT_EQ(substanceLinkerContextSetCallback(linkerContext, 4, OnCollision), 0u);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    SubstanceContextCallbacks cb;
    cb.allocate = Allocate;
    cb.release = std::free;
    cb.outputCompleted = Deliver;
    cb.user = &delivered;
    ASSERT_EQ(substanceContextInit(&context, cb), 0u);
    // The list outlives each test, so renames left by an earlier one are dropped here.
    g_Collisions.clear();
  }
  void TearDown() override {
    // A test may stop before LinkAndInit has made a handle. The handle goes before the context it
    // was made on, and the linker before its own context.
    if (handle) substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
  }
  void LinkAndInit() {
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    ASSERT_EQ(substanceHandleInit(&handle, context, data, size, nullptr), 0u);
  }
  // The tests read the delivered bytes right after this returns, so they rely on the start call
  // finishing every pushed output first.
  void Compute(std::vector<uint32_t> uids) {
    ASSERT_EQ(substanceHandlePushOutputs(handle, 2, uids.data(), static_cast<uint32_t>(uids.size()), 0), 0u);
    ASSERT_EQ(substanceHandleStart(handle, 0), 0u);
  }

  SubstanceLinkerContext* linkerContext = nullptr;
  SubstanceLinkerHandle* linker = nullptr;
  SubstanceContext* context = nullptr;
  SubstanceHandle* handle = nullptr;
  // The context holds this address as its user pointer; TearDown releases the context while the
  // member is still alive.
  Delivered delivered;
};

TEST_F(SubstanceKitTest, ComputesSolidAndCheckerByteForByteAndFollowsPushedInputs) {
  std::vector<uint8_t> graph = SmallGraph();
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  LinkAndInit();
  Compute({10, 11});
  ASSERT_EQ(delivered.bytes.size(), 2u);
  EXPECT_EQ(delivered.images[10].width, 4);
  EXPECT_EQ(delivered.images[10].mipCount, 1);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(delivered.bytes[10][i * 4 + 0], 255);
    EXPECT_EQ(delivered.bytes[10][i * 4 + 1], 0);
  }
  // 8-pixel cells on a 4 x 4 image: one white cell.
  EXPECT_EQ(delivered.bytes[11][0], 255);
  // Byte 63 is the alpha of the last of the 16 pixels: 15 * 4 + 3.
  EXPECT_EQ(delivered.bytes[11][63], 255);

  SubstanceInputDesc desc;
  // Inputs are asked for by index, in the order they were added; the tint is second and its uid
  // also happens to be 1.
  ASSERT_EQ(substanceHandleGetInputDesc(handle, 1, &desc), 0u);
  EXPECT_EQ(desc.identifier, 1u);
  const float green[4] = {0, 1, 0, 1};
  ASSERT_EQ(substanceHandlePushSetInput(handle, 0, 1, 3, green, nullptr), 0u);
  Compute({10});
  EXPECT_EQ(delivered.bytes[10][0], 0);
  EXPECT_EQ(delivered.bytes[10][1], 255);
  // The record runs on across starts: 10 and 11 from the first, then 10 again.
  EXPECT_EQ(substanceHandleComputedOutputs(handle), (std::vector<uint32_t>{10, 11, 10}));
}

TEST_F(SubstanceKitTest, DeclaredOutputShufflesAndInvertsChannelsWithFullMipChain) {
  std::vector<uint8_t> graph = SmallGraph();
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  SubstanceChannelShuffle shuffle;
  shuffle.remap = 1;
  // Each entry names a source output and its channel; the last two numbers are 0, 1 for a channel
  // taken as it is and 1, 0 for an inverted one.
  shuffle.channels[0] = {10, 0, 0, 1};
  shuffle.channels[1] = {10, 0, 1, 0};  // red inverted into green
  shuffle.channels[2] = {10, 2, 0, 1};
  shuffle.channels[3] = {11, 0, 0, 1};  // alpha from the checker
  uint32_t uid = 0;
  ASSERT_EQ(substanceLinkerHandleCreateOutputCopy(linker, &uid, 0, 0, 2, &shuffle), 0u);
  EXPECT_GT(uid, 11u);
  // The first call names no output and the second names 10. After both, 11 is refused as a result
  // of its own, yet it still feeds the copy's alpha.
  ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 2, 0), 0u);
  ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 10), 0u);
  LinkAndInit();
  // The checker was not selected: only the declared copy of 10 (and 10) can be computed.
  EXPECT_EQ(substanceHandlePushOutputs(handle, 2, std::vector<uint32_t>{11}.data(), 1, 0), kSubstanceErrorUnknownUID);
  Compute({uid});
  const SubstanceTexture& image = delivered.images[uid];
  EXPECT_EQ(image.mipCount, 0);  // the full chain, as asked
  ASSERT_EQ(delivered.bytes[uid].size(), (16u + 4u + 1u) * 4u);
  EXPECT_EQ(delivered.bytes[uid][0], 255);
  // The solid colour's red is 1, so inverted it gives 0 in green.
  EXPECT_EQ(delivered.bytes[uid][1], 0);
  EXPECT_EQ(delivered.bytes[uid][3], 255);
}

TEST_F(SubstanceKitTest, SecondPushOfOneGraphRenamesItsUIDsThroughTheCallback) {
  std::vector<uint8_t> graph = SmallGraph();
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  EXPECT_EQ(substanceLinkerHandlePushCount(linker), 2u);
  // Two outputs and two inputs renamed, in that order.
  ASSERT_EQ(g_Collisions.size(), 12u);
  EXPECT_EQ(g_Collisions[0], 0u);
  EXPECT_EQ(g_Collisions[1], 10u);
  EXPECT_EQ(g_Collisions[6], 1u);
  EXPECT_EQ(g_Collisions[7], 100u);
  LinkAndInit();
  // Index 2 is the new uid of the first rename, the second graph's output 10, which must compute
  // under that name.
  Compute({g_Collisions[2]});
  EXPECT_EQ(delivered.bytes.count(g_Collisions[2]), 1u);
}

TEST_F(SubstanceKitTest, ConstantInputLeavesTheHandleAndNoiseIsAFunctionOfItsSeed) {
  SubstanceAssemblyWriter w("noise");
  const uint32_t size[4] = {3, 3, 0, 0}, seed[4] = {7, 0, 0, 0};
  w.AddInput("$outputsize", 1, 8, size, {5});
  w.AddInput("$randomseed", 2, 4, seed, {5});
  const float cells[8] = {4};
  w.AddOutput(5, kSubstanceGeneratorNoise, 0, 0, cells);
  std::vector<uint8_t> graph = w.Finish();
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  const int32_t fixedSeed[4] = {7, 0, 0, 0};
  // Takes the input's uid, not its index. The seed is then no longer an input of the handle, which
  // leaves the size alone at index 0.
  ASSERT_EQ(substanceLinkerHandleSetConstantInput(linker, 2, fixedSeed), 0u);
  LinkAndInit();
  SubstanceInputDesc desc;
  EXPECT_EQ(substanceHandleGetInputDesc(handle, 0, &desc), 0u);
  EXPECT_EQ(substanceHandleGetInputDesc(handle, 1, &desc), kSubstanceErrorIndexOutOfRange);
  Compute({5});
  std::vector<uint8_t> first = delivered.bytes[5];
  Compute({5});
  EXPECT_EQ(first, delivered.bytes[5]);
  EXPECT_EQ(first.size(), 8u * 8u * 4u);
  EXPECT_EQ(first[3], 255);
}

TEST_F(SubstanceKitTest, ImageInputPassesThroughAndWrongPushesGiveCodes) {
  SubstanceAssemblyWriter w("image");
  // {1, 1} makes a 2 x 2 output, the size of the picture pushed below, so its 16 bytes can be
  // compared one for one.
  const uint32_t size[4] = {1, 1, 0, 0}, none[4] = {};
  w.AddInput("$outputsize", 1, 8, size, {});
  w.AddInput("picture", 2, 5, none, {3});
  w.AddInput("odd", 4, 6, none, {});
  const float c[8] = {};
  w.AddOutput(3, kSubstanceGeneratorImage, 2, 0, c);
  std::vector<uint8_t> graph = w.Finish();
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  LinkAndInit();
  const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  SubstanceImageDesc image;
  image.pixels = pixels;
  image.width = 2;
  image.height = 2;
  // Index 1 is the picture, declared as type 5, so a push as type 3 is refused.
  EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 1, 3, &image, nullptr), kSubstanceErrorBadInputType);
  // The type matches the declared 6 here, and the push is refused all the same.
  EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 2, 6, none, nullptr), kSubstanceErrorBadInputType);
  EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 9, 5, &image, nullptr), kSubstanceErrorIndexOutOfRange);
  ASSERT_EQ(substanceHandlePushSetInput(handle, 0, 1, 5, &image, nullptr), 0u);
  Compute({3});
  EXPECT_EQ(delivered.bytes[3], std::vector<uint8_t>(pixels, pixels + 16));
}

TEST(SubstanceKitBytes, MalformedAssembliesAndLinkedDataGiveErrorCodes) {
  SubstanceLinkerContext* ctx = nullptr;
  SubstanceLinkerHandle* linker = nullptr;
  ASSERT_EQ(substanceLinkerContextInit(&ctx, 65537, 27), 0u);
  ASSERT_EQ(substanceLinkerHandleInit(&linker, ctx), 0u);
  std::vector<uint8_t> graph = SmallGraph();
  // Every truncation, and a flipped magic, is refused.
  for (size_t n = 0; n < graph.size(); ++n)
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), n), kSubstanceErrorMalformed) << n;
  std::vector<uint8_t> bad = graph;
  bad[0] ^= 1;
  EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, bad.data(), bad.size()), kSubstanceErrorMalformed);
  const void* data;
  size_t size;
  // Refused pushes leave nothing behind, so the linker still counts as empty.
  EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), kSubstanceErrorNothingPushed);
  ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, graph.data(), graph.size()), 0u);
  ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
  std::vector<uint8_t> linked(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);

  // No user pointer is set: no handle is ever made here, so Deliver does not run.
  SubstanceContextCallbacks cb;
  cb.allocate = Allocate;
  cb.outputCompleted = Deliver;
  SubstanceContext* context = nullptr;
  ASSERT_EQ(substanceContextInit(&context, cb), 0u);
  SubstanceHandle* handle = nullptr;
  // Tries every shorter length, 0 included; a failed init must also leave the handle null.
  for (size_t n = 0; n < linked.size(); ++n) {
    EXPECT_EQ(substanceHandleInit(&handle, context, linked.data(), n, nullptr), kSubstanceErrorMalformed) << n;
    EXPECT_EQ(handle, nullptr);
  }
  SubstanceLinkerContext* refused = nullptr;
  // The same call with 65537 succeeds above; the refused one leaves its pointer null, so there is
  // nothing to release.
  EXPECT_EQ(substanceLinkerContextInit(&refused, 1, 27), kSubstanceErrorInvalidArgument);
  EXPECT_EQ(refused, nullptr);
  substanceContextRelease(context);
  substanceLinkerHandleRelease(linker);
  substanceLinkerContextRelease(ctx);
}

}  // namespace
