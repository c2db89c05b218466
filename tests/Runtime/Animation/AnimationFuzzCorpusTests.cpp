// Every input kept from fuzzing clip sampling and the clip blob check, replayed as a regression
// test.
#include <gtest/gtest.h>

#include "tests/Runtime/Animation/Fuzz/AnimationFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(AnimationFuzzCorpus, EveryKeptStreamSamplesWithoutHarm) {
  ReplayFuzzCorpus(VELTO_CLIP_FUZZ_CORPUS, &kinevra::fuzz::FuzzClipSampling);
}

TEST(AnimationFuzzCorpus, EveryKeptBlobCorruptionIsCheckedWithoutHarm) {
  ReplayFuzzCorpus(VELTO_BLOB_WALK_FUZZ_CORPUS, &kinevra::fuzz::FuzzKinevraBlobWalk);
}

TEST(AnimationFuzzCorpus, TheSeedBlobsPassTheCheck) {
  const kinevra::fixtures::Blob blob(kinevra::fuzz::SeedClipBlob());
  EXPECT_TRUE(kinevra::IsClipConstantBlobSound(blob.Data(), blob.Size()));
  const kinevra::fixtures::Blob humanoid(kinevra::fuzz::SeedRiggedHumanoidBlob());
  EXPECT_TRUE(kinevra::IsAvatarConstantBlobSound(humanoid.Data(), humanoid.Size())) << "the humanoid is evaluated";
}
