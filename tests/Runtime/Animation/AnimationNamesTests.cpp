/*
 * Checks the fixed name tables against the hash that identifies names at run time. StringToHash
 * turns a name into an id, the tables store or imply such ids, and the lookups lead from an id
 * back to an index, with -1 for no match. Several tests therefore go both ways, from index to name
 * to hash to index, so a renamed or moved entry shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {
using namespace kinevra;

TEST(AnimationNames, StringToHashIsTheZlibChecksumWithEmptyAndNullZero) {
  // Null is accepted and hashes like the empty name, so 0 cannot tell the two apart.
  EXPECT_EQ(StringToHash(nullptr), 0u);
  EXPECT_EQ(StringToHash(""), 0u);
  EXPECT_EQ(StringToHash("RootT.x"), 299318134u);
  EXPECT_EQ(StringToHash("GravityWeight"), 2105523844u);
}

TEST(AnimationNames, RuntimeNameTable) {
  EXPECT_EQ(AnimationNameId(kGravityWeightNameIndex), 2105523844u);
  EXPECT_STREQ(GetAnimationNameTable()[43].name, "GravityWeight");
  EXPECT_STREQ(GetAnimationNameTable()[0].name, "T");
  EXPECT_STREQ(GetAnimationNameTable()[102].name, "DynamicCurve");
  // The ids are stored beside the names; a name edited without its id fails here.
  for (uint32_t i = 0; i < kAnimationNameCount; ++i)
    EXPECT_EQ(GetAnimationNameTable()[i].id, StringToHash(GetAnimationNameTable()[i].name));
  EXPECT_STREQ(PhalanxName(0), "Proximal");
  EXPECT_STREQ(PhalanxName(2), "Distal");
}

TEST(AnimationNames, GenericCurveNamesAndLookup) {
  struct Case {
    int index;
    const char* name;
  };
  // The rows mark where groups begin and end. A position and a rotation take 3 + 4 = 7 curves, so
  // RootT starts at 7 and the four limb goals fill 14 to 41. Muscles start at 42, so muscle 52 is
  // curve 94, and the translation curves run from 134 to 154.
  const Case cases[] = {{0, "MotionT.x"},
                        {6, "MotionQ.w"},
                        {7, "RootT.x"},
                        {13, "RootQ.w"},
                        {14, "LeftFootT.x"},
                        {41, "RightHandQ.w"},
                        {42, "Spine Front-Back"},
                        {93, "Right Hand In-Out"},
                        {94, "LeftHand.Thumb.1 Stretched"},
                        {95, "LeftHand.Thumb.Spread"},
                        {113, "LeftHand.Little.3 Stretched"},
                        {114, "RightHand.Thumb.1 Stretched"},
                        {134, "SpineTDOF.x"},
                        {154, "RightShoulderTDOF.z"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(GenericCurveName(c.index), c.name);
    EXPECT_EQ(GenericCurveIdForHash(StringToHash(c.name)), c.index) << c.name;
  }
  EXPECT_EQ(GenericCurveIdForHash(299318134u), 7);
  EXPECT_EQ(GenericCurveIdForHash(StringToHash("NotACurve")), -1);
  // Every one of the 155 names hashes to its own index.
  for (int i = 0; i < kGenericCurveCount; ++i) EXPECT_EQ(GenericCurveIdForHash(StringToHash(GenericCurveName(i))), i);
}

TEST(AnimationNames, HumanTablesNameTheirBonesMuscles) {
  struct Case {
    human::Bone bone;
    int axis;
    const char* muscle;
  };
  const Case cases[] = {{human::kSpine, 0, "Spine Twist Left-Right"},
                        {human::kLeftUpperLeg, 2, "Left Upper Leg Front-Back"},
                        {human::kRightLowerArm, 2, "Right Forearm Stretch"},
                        {human::kJaw, 1, "Jaw Left-Right"},
                        {human::kRightEye, 2, "Right Eye Down-Up"}};
  for (const Case& c : cases) EXPECT_STREQ(MuscleName(human::kBoneMuscles[c.bone][c.axis]), c.muscle);
  EXPECT_STREQ(HumanBoneName(human::kGoals[3].middle), "RightLowerArm");
  EXPECT_STREQ(HumanBoneName(human::kTranslationDoF[5].bone), "LeftShoulder");
  // Every muscle drives exactly one bone angle.
  int uses[kMuscleCount] = {};
  // A negative entry marks an axis without a muscle and is skipped. A muscle that is missing would
  // count 0, and one used on two axes would count 2.
  for (const auto& bone : human::kBoneMuscles)
    for (int8_t m : bone)
      if (m >= 0) ++uses[m];
  for (int m = 0; m < kMuscleCount; ++m) EXPECT_EQ(uses[m], 1) << MuscleName(m);
}

TEST(AnimationNames, FindSkeletonNodeById) {
  fixtures::BlobBuilder b;
  SkeletonConstant* s = fixtures::WriteSkeleton(b, fixtures::ThreeNodeRig());
  // The result is the node's index and not its id: 20 belongs to the second node, giving 1. An
  // unknown id and a null skeleton both give -1.
  EXPECT_EQ(FindSkeletonNodeById(s, 20), 1);
  EXPECT_EQ(FindSkeletonNodeById(s, 99), -1);
  EXPECT_EQ(FindSkeletonNodeById(nullptr, 10), -1);
}
}  // namespace
