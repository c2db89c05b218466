/*
 * Drives SubstanceSystem through the fake host and checks its queues, counters, uploads and log
 * messages. Some tests start the worker and run until idle, which covers linking, generation and
 * upload together. Others leave it stopped and post commands or errors themselves, so that what a
 * single Update does can be counted exactly. In both kinds the test thread acts as the main
 * thread, and a material's pending count has to be raised before the material is queued.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Math/Color.h"
#include "tests/Runtime/Materials/Procedural/ProceduralTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using SubstanceSystemTest = ProceduralTest;

TEST_F(SubstanceSystemTest, ThreeMaterialsQueuedInOneFrameLinkOnceAndUploadTheirOutputsByteForByte) {
  system->Start();
  FakeMaterial& a = AddMaterial(1);
  FakeMaterial& b = AddMaterial(2);
  FakeMaterial& c = AddMaterial(3);
  a.data.inputs[1].value = {{0, 1, 0, 1}, 0};  // green tint for the first one
  for (FakeMaterial* m : {&a, &b, &c}) {
    m->pending = 1;
    system->QueueSubstance(*m, false);
  }
  // Three link requests wait; the frame step turns them into one command 3.
  ASSERT_EQ(system->WorkerQueue().size(), 4u);  // 5 (kit ready) and three 8s
  RunToIdle();
  // All three materials use the same package and wait together, so they are linked as one pack and
  // share one linked data object.
  EXPECT_EQ(system->PackCount(), 1);
  ASSERT_NE(a.data.linkedData, nullptr);
  EXPECT_EQ(a.data.linkedData, c.data.linkedData);
  for (FakeMaterial* m : {&a, &b, &c}) {
    EXPECT_EQ(m->pending, 0);
    EXPECT_FALSE(m->data.HasFlag(kProceduralFlagBroken));
    EXPECT_FALSE(m->data.HasFlag(kProceduralFlagLinkedInLastPack));
  }
  EXPECT_EQ(a.data.linkedData->pendingMaterials.load(), 0);
  // Three materials with four outputs each, every one under its own texture id.
  EXPECT_EQ(host.uploads.size(), 12u);
  const std::vector<uint8_t>& green = host.uploads[a.data.outputs[0].textureId];
  const std::vector<uint8_t>& red = host.uploads[b.data.outputs[0].textureId];
  ASSERT_EQ(green.size(), 8u * 8u * 4u);
  // Alpha is the greyscale (red) channel of the output itself.
  EXPECT_EQ((std::vector<uint8_t>(green.begin(), green.begin() + 4)), (std::vector<uint8_t>{0, 255, 0, 0}));
  // This tint has a red value of 255, so the alpha is 255 here where the green one has 0.
  EXPECT_EQ((std::vector<uint8_t>(red.begin(), red.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
  // The checker has 2-pixel cells: pixel 0 white, pixel 2 black.
  const std::vector<uint8_t>& checker = host.uploads[b.data.outputs[1].textureId];
  EXPECT_EQ(checker[0], 255);
  // Pixel 2 starts at byte 2 * 4 = 8.
  EXPECT_EQ(checker[8], 0);
  // The fake host numbers fences from 1, so any value above 0 proves that a fence was waited on.
  EXPECT_GT(host.waitedFence.load(), 0u);
  EXPECT_FALSE(system->IsBusy());
}

TEST_F(SubstanceSystemTest, QueueingALinkedMaterialTwicePostsOneGenerationAndKeepsPendingAtOne) {
  system->Start();
  FakeMaterial& m = AddMaterial(1);
  m.pending = 1;
  system->QueueSubstance(m, false);
  // The material has to be linked first, because an unlinked one queues a link request and not the
  // generation command, kind 6, that is counted below.
  RunToIdle();
  ASSERT_NE(m.data.linkedData, nullptr);
  m.pending = 1;
  system->QueueSubstance(m, false);
  // The caller raises the count to 2 for the second request. Since a generation is already queued,
  // the system adds no other command and takes the count back to 1, which the single generation
  // then clears.
  ++m.pending;
  system->QueueSubstance(m, false);
  int sixes = 0;
  for (const SubstanceCommand& c : system->WorkerQueue()) sixes += c.kind == 6;
  EXPECT_EQ(sixes, 1);
  EXPECT_EQ(m.pending, 1);
  RunToIdle();
  EXPECT_EQ(m.pending, 0);
}

TEST_F(SubstanceSystemTest, FiftyMaterialsIntegrateFortyThenTenAndTheFenceFollowsTheSecondStep) {
  // No worker: images arrive as the worker would post them.
  for (uint32_t id = 1; id <= 50; ++id) {
    FakeMaterial& m = AddMaterial(id, {1});
    m.pending = 1;
    SubstanceCommand c;
    c.kind = 12;
    c.materialId = id;
    c.textureId = m.data.outputs[0].textureId;
    c.image.width = c.image.height = 1;
    c.image.mipCount = 1;
    // Four bytes hold the one RGBA32 pixel. The buffer comes from the system's own allocation
    // function because the system frees it after integrating or dropping the image.
    c.image.buffer = SubstanceSystem::OnMalloc(4, 16);
    system->PostToMainThread(c);
  }
  // A material destroyed meanwhile: its image is freed, nothing is uploaded.
  host.materials.erase(50);
  system->Update(false);
  // One step integrates at most 40 images, which leaves 10 of the 50 waiting. No fence command is
  // queued while images still wait.
  EXPECT_EQ(host.uploads.size(), 40u);
  EXPECT_EQ(system->OutputsWaiting(), 10);
  EXPECT_TRUE(system->WorkerQueue().empty());
  system->Update(false);
  // The last ten images include the one for the erased material 50, so nine more uploads make 49,
  // though all ten leave the waiting list.
  EXPECT_EQ(host.uploads.size(), 49u);
  EXPECT_EQ(system->OutputsWaiting(), 0);
  ASSERT_EQ(system->WorkerQueue().size(), 1u);
  EXPECT_EQ(system->WorkerQueue()[0].kind, 13);
  // With no worker to take command 13 the fence stays in flight, and this alone keeps the system
  // busy.
  EXPECT_EQ(system->FencesInFlight(), 1);
  EXPECT_TRUE(system->IsBusy());
  EXPECT_EQ(materials[0]->pending, 0);
}

// With usage 2 half of the processors are marked, but never fewer than one: 6 gives 3, while 1 and
// 0 both give 1. Usage 1 marks one, and usage 0 marks all 32 entries.
TEST(SubstanceHardwareRecord, ProcessorUsageMarksProcessorsAndBudgetsFollowTheLevels) {
  struct Case {
    int processors, usage;
    int firstUnused;
  } cases[] = {{6, 2, 3}, {6, 1, 1}, {6, 0, 32}, {1, 2, 1}, {0, 2, 1}};
  for (const Case& c : cases) {
    SubstanceHardwareResources record;
    SubstanceSystem::BuildHardwareRecord(record, c.processors, c.usage, 64ull << 20);
    for (int i = 0; i < 32; ++i)
      EXPECT_EQ(record.bytes[4 + i], i < c.firstUnused ? 9 : 1) << c.processors << "/" << c.usage << "/" << i;
    uint64_t budget;
    // The budget is read with memcpy because it lies inside a plain byte array, at offset 72.
    std::memcpy(&budget, record.bytes + 72, 8);
    EXPECT_EQ(budget, 64ull << 20);
  }
  EXPECT_EQ(SubstanceSystem::BudgetForLevel(2), 256ull << 20);
  EXPECT_EQ(SubstanceSystem::BudgetForLevel(3), 0u);
  EXPECT_EQ(SubstanceSystem::BudgetForLevel(4), 1u);
}

// Each case leads to a different answer from the fake host: 55 exists without pixels, 56 has
// pixels that cannot be copied, and 57 does not exist and is not logged. All three still give an
// opaque red pixel.
TEST_F(SubstanceSystemTest, TextureReadWithoutCpuPixelsLogsAndAnswersRed) {
  FakeMaterial& m = AddMaterial(7);
  host.textureHasPixels[55] = false;
  host.textureHasPixels[56] = true;
  struct Case {
    uint32_t texture;
    const char* message;
  } cases[] = {{55, "ProceduralMaterial(Mat): Unexpected error (Texture input is not in RAM), try a reimport"},
               {56, "Texture input is compressed in undecompressable format"},
               {57, nullptr}};
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<uint8_t> pixels(2 * 2 * 4, 0);
    ImageView destination(2, 2, 8, kTexFormatRGBA32, pixels.data());
    std::atomic<bool> done{false};
    // The request is served by Update on the main thread, so it is made from a second thread while
    // this one keeps stepping. The pixels are read after the join, when the request is certain to
    // have finished.
    std::thread worker([&] {
      system->RequestTextureRead(m.data.materialId, c.texture, destination);
      done = true;
    });
    while (!done) system->Update(true);
    worker.join();
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
    if (c.message)
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    else
      EXPECT_TRUE(log.Lines().empty()) << log.Text();
  }
}

TEST_F(SubstanceSystemTest, WorkerErrorsAreLoggedWithTheMaterialNameOrInvalid) {
  FakeMaterial& m = AddMaterial(9);
  m.name = "Rock";
  LogCapture log;
  system->ReportError("Failed to apply substance input", 9, 3);
  // No material has the id 42, so the message names INVALID in place of a material.
  system->ReportError("Failed to apply substance input", 42, 0);
  system->Update(true);
  EXPECT_TRUE(log.Contains("Failed to apply substance input Material(Rock) Error Code (3)")) << log.Text();
  EXPECT_TRUE(log.Contains("Failed to apply substance input Material(INVALID) Error Code (0)")) << log.Text();
  EXPECT_EQ(system->CommandsInFlight(), 0);
}

TEST_F(SubstanceSystemTest, AnimatedMaterialsTickInPlayModeAndGoneOnesLeaveTheList) {
  FakeMaterial& a = AddMaterial(1);
  FakeMaterial& b = AddMaterial(2);
  a.data.flags |= kProceduralFlagAnimated;
  b.data.flags |= kProceduralFlagAnimated;
  system->AddAnimatedMaterial(a);
  // Adding the same material again has no effect; a second entry would make it tick twice per
  // step.
  system->AddAnimatedMaterial(a);
  system->AddAnimatedMaterial(b);
  EXPECT_EQ(system->AnimatedMaterials().size(), 2u);
  host.materials.erase(2);
  system->Update(false);
  EXPECT_EQ(a.animationTicks, 1);
  // The list holds ids, so a material that the host no longer finds is dropped during the step.
  EXPECT_EQ(system->AnimatedMaterials(), std::vector<uint32_t>{1});
  host.playMode = false;
  system->Update(false);
  // Neither form of the step advances animations while play mode is off.
  system->Update(true);
  EXPECT_EQ(a.animationTicks, 1);
}

}  // namespace
