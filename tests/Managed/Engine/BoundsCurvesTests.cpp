// Bounds arithmetic, and the curve, gradient, rect-offset and sorting-layer handles through
// their internal calls on the native records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Engine/Curves.h"
#include "Managed/Engine/Math/EngineValues.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using VE::Bounds;
using VE::Vector3;

// Compares each component with the tolerance of EXPECT_FLOAT_EQ. The label tells which step
// failed, since many checks share these three lines.
void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

// The managed constructor is a plain method, so the value is zeroed first and then constructed. It
// takes the full size, while the bounds report extents of half that.
Bounds MakeBounds(Vector3 center, Vector3 size) {
  Bounds b{};
  b.Ctor(center, size);
  return b;
}

// Runs the class's finalizer directly, so that a case decides when the native record is freed
// instead of waiting for a collection.
void FinalizeHandle(ManagedObject* object) { object->m_Class->m_Finalizer(object); }

TEST(ManagedBounds, CornersSizesAndGrowth) {
  // Centre (1, 2, 3) and size (2, 4, 6) give extents (1, 2, 3), so the box reaches from (0, 0, 0)
  // to (2, 4, 6).
  Bounds b = MakeBounds({1, 2, 3}, {2, 4, 6});
  ExpectVector(b.Extents(), 1, 2, 3, "extents");
  ExpectVector(b.MinCorner(), 0, 0, 0, "min");
  ExpectVector(b.MaxCorner(), 2, 4, 6, "max");
  ExpectVector(b.Size(), 2, 4, 6, "size");

  // Moving one corner keeps the opposite one. In x the box now spans -2 to 2, so the centre
  // becomes 0 and the extent 2.
  b.SetMinCorner({-2, 0, 0});
  ExpectVector(b.Center(), 0, 2, 3, "min moved");
  ExpectVector(b.Extents(), 2, 2, 3, "min moved");
  // The minimum stays at (-2, 0, 0). In y the box spans 0 to 8, which moves the centre to 4.
  b.SetMaxCorner({2, 8, 6});
  ExpectVector(b.Center(), 0, 4, 3, "max moved");

  // Inside points leave it, outside points grow it; another box grows it to both its corners.
  const Bounds before = b;
  b.GrowToPoint({0, 4, 3});
  EXPECT_TRUE(Bounds::OperatorEqual(b, before));
  // Just the maximum in x lies short of the point, so it grows from 2 to 4 and the other sides
  // stay.
  b.GrowToPoint({4, 4, 3});
  ExpectVector(b.MaxCorner(), 4, 8, 6, "grown");
  // The added box spans (-1, -6, -1) to (1, -4, 1). The lower value is taken per axis, so x keeps
  // its -2 while y and z move.
  b.GrowToBounds(MakeBounds({0, -5, 0}, {2, 2, 2}));
  ExpectVector(b.MinCorner(), -2, -6, -1, "grown by a box");

  // Corners the wrong way round give negative extents; nothing repairs them.
  b.SetCorners({1, 1, 1}, {0, 0, 0});
  ExpectVector(b.Extents(), -0.5f, -0.5f, -0.5f, "negative");
  EXPECT_GT(b.MinCorner().x, b.MaxCorner().x);
  // The extents are overwritten with half the new size, so the negative ones do not survive.
  b.SetSize({4, 4, 4});
  ExpectVector(b.Extents(), 2, 2, 2, "size set");
}

TEST(ManagedBounds, ApproximateOperatorsAndExactEquals) {
  const Bounds a = MakeBounds({1, 2, 3}, {2, 2, 2});
  // Off by a millionth in x: near enough for the operators, but a different value for the exact
  // Equals below.
  const Bounds near = MakeBounds({1 + 1e-6f, 2, 3}, {2, 2, 2});
  const Bounds far = MakeBounds({1, 2, 3}, {2, 2, 3});
  EXPECT_TRUE(Bounds::OperatorEqual(a, near));
  EXPECT_FALSE(Bounds::OperatorNotEqual(a, near));
  EXPECT_TRUE(Bounds::OperatorNotEqual(a, far));

  Bounds self = a;
  Bounds copy = a;
  Bounds nearCopy = near;
  // Equals takes a managed object, so the values are boxed first. The class of the box is compared
  // too, not just its contents.
  EXPECT_TRUE(self.Equals(RuntimeApi::Box(ClassOf<Bounds>(), &copy)));
  EXPECT_FALSE(self.Equals(RuntimeApi::Box(ClassOf<Bounds>(), &nearCopy)));
  Vector3 center = self.Center();
  EXPECT_FALSE(self.Equals(RuntimeApi::Box(ClassOf<Vector3>(), &center))) << "a vector is no box";
  EXPECT_FALSE(self.Equals(nullptr));
  EXPECT_EQ(self.GetHashCode(), copy.GetHashCode());
  // The text shows extents, not size: a size of 2 prints as 1.0.
  EXPECT_EQ(RuntimeApi::StringToUTF8(self.ToString()), "Center: (1.0, 2.0, 3.0), Extents: (1.0, 1.0, 1.0)");
}

TEST(ManagedAnimationCurve, KeysAreFilteredSortedAndEvaluated) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  auto* keys = ManagedArrayOf<VE::Keyframe>::New(3);
  // The keys are given out of order, with a NaN time between them, to show both the sorting and
  // the filtering.
  keys->Data()[0] = VE::Keyframe{2.0f, 20.0f, 0.0f, 0.0f};
  keys->Data()[1] = VE::Keyframe{kNaN, 5.0f, 0.0f, 0.0f};
  keys->Data()[2] = VE::Keyframe{1.0f, 10.0f, 0.0f, 0.0f};
  auto* curve = RuntimeApi::New<VE::AnimationCurve>(keys);
  ASSERT_NE(curve->m_Ptr, nullptr);
  ASSERT_EQ(curve->m_Ptr->GetKeyCount(), 2u) << "the NaN key is dropped";
  EXPECT_EQ(curve->m_Ptr->GetKey(0).time, 1.0f) << "sorted by time";
  EXPECT_EQ(curve->m_Ptr->GetPreInfinity(), kInternalClamp);
  EXPECT_EQ(curve->m_Ptr->GetRotationOrder(), kOrderZXY);
  EXPECT_FLOAT_EQ(curve->Evaluate(1.0f), 10.0f);
  EXPECT_FLOAT_EQ(curve->Evaluate(2.0f), 20.0f);
  EXPECT_FLOAT_EQ(curve->Evaluate(-4.0f), 10.0f) << "clamped before the first key";
  EXPECT_FLOAT_EQ(curve->Evaluate(9.0f), 20.0f) << "clamped after the last key";
  // Changes the source array after construction; the curve's answer must not follow.
  keys->Data()[0].value = 99.0f;
  EXPECT_FLOAT_EQ(curve->Evaluate(2.0f), 20.0f) << "the curve holds a copy";

  auto* one = ManagedArrayOf<VE::Keyframe>::New(1);
  one->Data()[0] = VE::Keyframe{3.0f, 7.0f, 0.0f, 0.0f};
  auto* single = RuntimeApi::New<VE::AnimationCurve>(one);
  auto* empty = RuntimeApi::New<VE::AnimationCurve>();
  // One key gives its value at any time asked, before, on or after it; a curve without keys gives
  // 0.
  for (float t : {-10.0f, 0.0f, 3.0f, 50.0f}) {
    EXPECT_FLOAT_EQ(single->Evaluate(t), 7.0f) << t;
    EXPECT_EQ(empty->Evaluate(t), 0.0f) << t;
  }

  // The finalizer frees the record; the handle then raises rather than reading freed memory.
  for (VE::AnimationCurve* c : {curve, single, empty}) FinalizeHandle(c);
  // The finalizer must clear the pointer as well as free the record, since the repeated clean-up
  // and the raise below depend on seeing null.
  EXPECT_EQ(curve->m_Ptr, nullptr);
  FinalizeHandle(curve);  // a second clean-up does nothing
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { curve->Evaluate(1.0f); }), "GetRef");
  // Allocates the object without running a constructor, so no native record was made. It must
  // raise just as a finalized handle does.
  auto* unbound = static_cast<VE::AnimationCurve*>(RuntimeApi::NewObject(ClassOf<VE::AnimationCurve>()));
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { unbound->Evaluate(0.0f); }), "GetRef");
}

TEST(ManagedRectOffset, FieldsSumsAndMissingRecord) {
  auto* offset = RuntimeApi::New<VE::RectOffset>();
  EXPECT_EQ(offset->get_left(), 0);
  EXPECT_EQ(offset->get_bottom(), 0);
  offset->set_left(5);
  offset->set_right(-7);
  offset->set_top(3);
  offset->set_bottom(4);
  // The sums are plain additions and negative offsets are kept: 5 + -7 = -2 across, 3 + 4 = 7
  // down.
  EXPECT_EQ(offset->get_horizontal(), -2);
  EXPECT_EQ(offset->get_vertical(), 7);
  EXPECT_EQ(offset->get_right(), -7);
  EXPECT_EQ(offset->get_top(), 3);
  FinalizeHandle(offset);
  // Both reading and writing must raise once the record is gone.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { offset->get_left(); }), "GetRef");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { offset->set_top(1); }), "GetRef");

  auto* gradient = RuntimeApi::New<VE::Gradient>();
  // Stops here if there is no record, because the next line reads through the pointer.
  ASSERT_NE(gradient->m_Ptr, nullptr);
  EXPECT_EQ(gradient->m_Ptr->GetNumColorKeys(), 2) << "the default ramp";
  FinalizeHandle(gradient);
  EXPECT_EQ(gradient->m_Ptr, nullptr);
}

using SortingLayerBindings = BindingTest;

// An id that matches no layer is not an error: it gives position 0, the same as id 0.
TEST_F(SortingLayerBindings, UnknownAndZeroIdsAreTheDefaultPosition) {
  EXPECT_EQ(VE::SortingLayer::GetLayerValueFromID(0), 0);
  EXPECT_EQ(VE::SortingLayer::GetLayerValueFromID(123456), 0);
}

}  // namespace
