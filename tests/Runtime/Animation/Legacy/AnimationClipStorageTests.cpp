// A stored clip: its curves with their bindings, sample rate, wrap mode and events come back as
// written, through the binary reader and through a stored type tree, and a read clip answers
// its range from the read curves and holds a usable sample rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace clip_storage {

class AnimationClipStorageTest : public LegacyAnimationTest {
 protected:
  AnimationClip* NewClip() {
    return static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  /// A clip of every stored kind: a position curve on "Arm", a float curve on a light's
  /// intensity of "Arm/Hand", two events and a wrap mode of its own.
  AnimationClip* FullClip() {
    AnimationClip* clip = MakeClip(0.0f, 2.0f, {0.25f, 1.5f});
    clip->SetName("Wave");
    clip->SetWrapMode(kWrapLoop);
    clip->SetSampleRate(30.0f);
    FloatCurve& intensity = clip->GetFloatCurves().back();
    intensity.path = CoreString("Arm/Hand");
    intensity.attribute = CoreString("m_Intensity");
    intensity.classID = 108;
    Vector3Curve position;
    position.path = CoreString("Arm");
    const KeyframeTpl<Vector3f> keys[2] = {{0.5f, Vector3f(0, 1, 2), Vector3f(2, 0, 0), Vector3f(2, 0, 0)},
                                           {1.0f, Vector3f(1, 1, 2), Vector3f(2, 0, 0), Vector3f(2, 0, 0)}};
    position.curve.Assign(keys, keys + 2);
    clip->GetPositionCurves().push_back(position);
    clip->NotifyChanged();
    return clip;
  }
  void ExpectSameAsFull(AnimationClip& read) {
    EXPECT_STREQ(read.GetName(), "Wave");
    EXPECT_EQ(read.GetWrapMode(), kWrapLoop);
    EXPECT_FLOAT_EQ(read.GetSampleRate(), 30.0f);
    ASSERT_EQ(read.GetFloatCurves().size(), 1u);
    const FloatCurve& intensity = read.GetFloatCurves()[0];
    EXPECT_EQ(std::string(intensity.path.c_str()), "Arm/Hand");
    EXPECT_EQ(std::string(intensity.attribute.c_str()), "m_Intensity");
    EXPECT_EQ(intensity.classID, 108);
    EXPECT_FLOAT_EQ(intensity.curve.Evaluate(1.0f), 0.5f);
    ASSERT_EQ(read.GetPositionCurves().size(), 1u);
    const Vector3Curve& position = read.GetPositionCurves()[0];
    EXPECT_EQ(std::string(position.path.c_str()), "Arm");
    ASSERT_EQ(position.curve.GetKeyCount(), 2u);
    EXPECT_FLOAT_EQ(position.curve.Evaluate(0.75f).x, 0.5f);
    ASSERT_EQ(read.GetEvents().size(), 2u);
    EXPECT_FLOAT_EQ(read.GetEvents()[0].time, 0.25f);
    EXPECT_EQ(std::string(read.GetEvents()[1].functionName.c_str()), "e1.5");
    EXPECT_EQ(read.GetRange(), (std::pair<float, float>(0.0f, 2.0f)));
  }
};

TEST_F(AnimationClipStorageTest, EveryStoredFieldComesBackThroughTheReaderAndThroughAStoredTree) {
  AnimationClip* written = FullClip();
  const std::vector<uint8_t> bytes = TransferTest::WriteNative(*written);

  AnimationClip* read = NewClip();
  EXPECT_EQ(TransferTest::Read(*read, bytes), bytes.size());
  ExpectSameAsFull(*read);

  AnimationClip* safeRead = NewClip();
  const TypeTree tree = TransferTest::BuildTree(*written);
  EXPECT_EQ(TransferTest::SafeRead(*safeRead, tree, bytes), bytes.size());
  ExpectSameAsFull(*safeRead);
  for (AnimationClip* clip : {written, read, safeRead}) DestroyObject(clip);
}

TEST_F(AnimationClipStorageTest, AStoredSampleRateThatIsNotAPositiveNumberReadsAsSixty) {
  for (float rate : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    AnimationClip* written = NewClip();
    written->SetSampleRate(rate);
    AnimationClip* read = NewClip();
    TransferTest::Read(*read, TransferTest::WriteNative(*written));
    EXPECT_FLOAT_EQ(read->GetSampleRate(), 60.0f) << rate;
    DestroyObject(written);
    DestroyObject(read);
  }
}

}  // namespace clip_storage
