// The class world of the animation test program: the legacy Animation class beside the object
// model's.

#include <gtest/gtest.h>

#include "Runtime/Animation/Legacy/Animation.h"

namespace {

class AnimationClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterAnimationClasses(); }
};

[[maybe_unused]] ::testing::Environment* const g_AnimationClasses =
    ::testing::AddGlobalTestEnvironment(new AnimationClassesEnvironment);

}  // namespace
