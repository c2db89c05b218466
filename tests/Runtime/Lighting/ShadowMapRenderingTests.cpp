// What a shadow map's drawing decides: tile viewports, bias vectors, caster order and batches.

#include <gtest/gtest.h>

#include "Runtime/Lighting/ShadowMapJob.h"
#include "Runtime/Lighting/ShadowMapRendering.h"

namespace {

/// A job record of its own (not counted, never released).
struct JobFixture {
  // Builds the header in place inside storage and binds job to it. No destructor is run for it, so
  // a test that fills the header's arrays has to free them itself.
  JobFixture() : job(*new (storage) ShadowMapJobHeader()) {}
  alignas(16) unsigned char storage[sizeof(ShadowMapJobHeader)];
  ShadowMapJobHeader& job;
};

}  // namespace

TEST(ShadowMapRendering, TileViewports) {
  JobFixture fixture;
  ShadowMapJobHeader& job = fixture.job;
  job.cascadeCount = 2;
  job.tileWidth = job.tileHeight = 512;
  EXPECT_EQ(Shadows::GetCascadeTileViewport(job, 0, 0), (RectInt{0, 0, 512, 512}));
  // The arguments are row, then column: x is column x tile width and y is row x tile height.
  EXPECT_EQ(Shadows::GetCascadeTileViewport(job, 0, 1), (RectInt{512, 0, 512, 512}));
  job.cascadeCount = 4;
  EXPECT_EQ(Shadows::GetCascadeTileViewport(job, 1, 1), (RectInt{512, 512, 512, 512}));
  job.cascadeCount = 1;
  job.tileWidth = job.tileHeight = 1024;
  // A single cascade is inset by one texel on each side, so 1024 becomes 1024 - 2 = 1022.
  EXPECT_EQ(Shadows::GetCascadeTileViewport(job, 0, 0), (RectInt{1, 1, 1022, 1022})) << "a cleared border";
}

TEST(ShadowMapRendering, BiasVectors) {
  // The scale is 2.5 for this combination; the next three lines each change one of the first three
  // arguments, and each gives 1.
  EXPECT_FLOAT_EQ(Shadows::GetNormalBiasScale(2, 30, true, true), 2.5f);
  EXPECT_FLOAT_EQ(Shadows::GetNormalBiasScale(2, 20, true, true), 1.0f);
  EXPECT_FLOAT_EQ(Shadows::GetNormalBiasScale(1, 30, true, true), 1.0f);
  EXPECT_FLOAT_EQ(Shadows::GetNormalBiasScale(2, 30, false, true), 1.0f);
  // x is 0.05 x 0.02 and comes out positive although the second argument is negative; z agrees
  // with 0.4 x 2.5 x 0.2.
  const Vector4f directional = Shadows::GetDirectionalShadowBias(0.05f, -0.02f, 0.4f, 2.5f, 0.1f, 0.2f);
  EXPECT_FLOAT_EQ(directional.x, 0.001f);
  EXPECT_FLOAT_EQ(directional.y, 1.0f);
  EXPECT_FLOAT_EQ(directional.z, 0.2f);
  EXPECT_FLOAT_EQ(Shadows::GetLocalShadowBias(0.05f, true).x, 0.1f);
  EXPECT_FLOAT_EQ(Shadows::GetLocalShadowBias(0.05f, false).x, 0.05f);
}

TEST(ShadowMapRendering, CastersSortOneSidedFirstAndBatchByPassAndFade) {
  JobFixture fixture;
  ShadowMapJobHeader& job = fixture.job;
  const AABB near(Vector3f(0, 0, 0.2f), Vector3f(0.1f, 0.1f, 0.1f)),
      far(Vector3f(0, 0, 0.8f), Vector3f(0.1f, 0.1f, 0.1f));
  // Part 0: far, two-sided; part 1: near, outside the cascade; part 2: near; part 3: far.
  const struct {
    const AABB* bounds;
    bool twoSided;
    uint32_t mask;
    // Mask 1 is cascade 0 and mask 2 is cascade 1, so part 1 drops out when cascade 0 is sorted.
    float fade;
  } parts[] = {{&far, true, 1, 0}, {&near, false, 2, 0}, {&near, false, 1, 0.3f}, {&far, false, 1, 0.31f}};
  for (const auto& p : parts) {
    ShadowCasterPart& part = job.casterParts.emplace_back();
    part.bounds = p.bounds;
    part.twoSided = p.twoSided;
    part.cascadeMask = p.mask;
    part.lodFade = p.fade;
    // The passes form a half-open range: part 2 owns entry 2, from firstPass 2 to endPass 3. Every
    // entry has the same contents, so the pass can't be what splits a batch here.
    part.firstPass = job.passEntries.size();
    job.passEntries.push_back(ShadowCasterPassEntry{0, 0, nullptr, nullptr, 7});
    part.endPass = job.passEntries.size();
  }
  dynamic_array<ShadowCasterSortEntry> entries(kMemTempAlloc);
  // With the identity matrix the depth order is simply that of the bounds' z, 0.2 before 0.8. This
  // is an ASSERT because the next lines index three entries.
  ASSERT_EQ(Shadows::BuildCasterSortEntries(job, 0, Matrix4x4f::identity, entries), 3u);
  EXPECT_EQ(entries[0].casterPartIndex, 2);
  EXPECT_EQ(entries[1].casterPartIndex, 3);
  EXPECT_EQ(entries[2].casterPartIndex, 0) << "two-sided casters last";
  EXPECT_TRUE(Shadows::JoinsCasterBatch(job, entries[0], entries[1])) << "fades 0.3 and 0.31 share a bucket";
  EXPECT_FALSE(Shadows::JoinsCasterBatch(job, entries[1], entries[2]));
  // Buckets have fixed edges: 0.20 and 0.24 share one, while 0.24 and 0.26 are closer together but
  // lie on either side of an edge.
  EXPECT_TRUE(Shadows::SameLODFadeBucket(0.20f, 0.24f));
  EXPECT_FALSE(Shadows::SameLODFadeBucket(0.24f, 0.26f));
  // A fade of exactly 0 is kept apart even from 0.01.
  EXPECT_FALSE(Shadows::SameLODFadeBucket(0.0f, 0.01f));
  EXPECT_FALSE(Shadows::SameLODFadeBucket(-0.5f, -0.5001f));
  // The fixture doesn't destroy the header, so its arrays are freed by hand.
  job.casterParts.clear_dealloc();
  job.passEntries.clear_dealloc();
}
