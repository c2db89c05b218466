// Every input kept from fuzzing the Animator's stored form and its scripts' parameter, trigger
// and GotoState calls, replayed as a regression test.

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Director/DirectorManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/Fuzz/AnimatorFuzzEntries.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace animator_fuzz_corpus {

class AnimatorFuzzCorpus : public HierarchyTest {
 protected:
  // The test classes are registered before the base set-up so the registry build includes them;
  // the world comes last because its constructor already creates a clip through that registry.
  void SetUp() override {
    CreateDirectorManager();
    RegisterAnimatorTestClasses();
    HierarchyTest::SetUp();
    CreateGenericAnimationBindingCache();
    world = std::make_unique<AnimatorFixtureWorld>();
    s_Animator = world->MakeAnimator(world->MakeController());
    s_Ids = world->Ids();
  }
  // The binding cache and the director manager go after the base tear-down, the reverse of the
  // order in SetUp.
  void TearDown() override {
    s_Animator = nullptr;
    HierarchyTest::TearDown();
    DestroyGenericAnimationBindingCache();
    DestroyDirectorManager();
  }
  std::unique_ptr<AnimatorFixtureWorld> world;
  // Static because the unary plus turns the replay lambdas into plain function pointers, which
  // cannot capture `this`.
  static Animator* s_Animator;
  static std::vector<uint32_t> s_Ids;
};
Animator* AnimatorFuzzCorpus::s_Animator = nullptr;
std::vector<uint32_t> AnimatorFuzzCorpus::s_Ids;

TEST_F(AnimatorFuzzCorpus, EveryKeptStoredAnimatorReadsBindsAndSteps) {
  LogCapture quiet;
  ReplayFuzzCorpus(
      VELTO_ANIMATOR_READ_FUZZ_CORPUS,
      +[](const uint8_t* data, size_t size) { return animator_fuzz::FuzzAnimatorRead(*s_Animator, data, size); });
  // The seed itself reads back to the same settings.
  s_Animator->SetCullingMode(1);
  s_Animator->SetUpdateMode(1);
  const std::vector<uint8_t> seed = animator_fuzz::SeedAnimatorBytes(*s_Animator);
  // The seed holds update mode 1, so switching to 0 first makes the later check for 1 depend on
  // the read restoring it.
  s_Animator->SetUpdateMode(0);
  EXPECT_TRUE(animator_fuzz::FuzzAnimatorRead(*s_Animator, seed.data(), seed.size()));
  EXPECT_EQ(s_Animator->GetUpdateMode(), 1);
  EXPECT_EQ(s_Animator->GetCullingMode(), 1);
}

TEST_F(AnimatorFuzzCorpus, EveryKeptCommandSequenceRunsWithoutHarm) {
  LogCapture quiet;
  ReplayFuzzCorpus(
      VELTO_ANIMATOR_COMMANDS_FUZZ_CORPUS, +[](const uint8_t* data, size_t size) {
        // Ids 1, 4 and 5 are the controller's parameters; 10 and 20 are its states, and 0 and 999
        // are neither.
        return animator_fuzz::FuzzAnimatorCommands(*s_Animator, s_Ids, data, size);
      });
}

}  // namespace animator_fuzz_corpus
