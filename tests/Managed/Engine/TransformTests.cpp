/*
 * Checks managed transforms against the native objects they wrap: values are written through the
 * wrapper and read back either from it or directly from the engine object. The fixtures start the
 * object model and then map native class IDs to managed classes, and that mapping must be in place
 * before a wrapper is created. Hierarchy, enumeration, warnings and calls on destroyed objects
 * build on the same wrappers. The remaining cases cover handle equality, which needs no object
 * model, and layer lookup, which depends on a tag manager being installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Engine/Math/EngineValues.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Managed/Engine/RectTransform.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ObjectTeardown.h"

using VeltoEngine::Quaternion;
using VeltoEngine::Space;
using VeltoEngine::Vector3;
using ManagedTransform = VeltoEngine::Transform;

namespace {
::testing::AssertionResult Near(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f) {
  // Each component is compared on its own by absolute difference. The bound is inclusive, so a
  // tolerance of 0 asks for exact equality, and a NaN component fails because its comparison is
  // false.
  if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") vs (" << x << ", " << y << ", "
                                       << z << ")";
}
::testing::AssertionResult Near(const Vector3& v, const Vector3f& e, float tolerance = 1e-5f) {
  return Near(v, e.x, e.y, e.z, tolerance);
}
::testing::AssertionResult Near(const Vector3f& v, float x, float y, float z, float tolerance = 1e-5f) {
  return Near(Vector3{v.x, v.y, v.z}, x, y, z, tolerance);
}

/// The engine's object model with Transform wrappers of the managed class (and rect
/// transforms of the stand-in class), torn down with every object after each case.
class TransformWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeObjectModel(); }
  void TearDown() override {
    // Objects go before the object model that manages them: first the hierarchies from their
    // roots, then whatever else was created, and the model last.
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
  }
  // The component names form a list ended by the null pointer, which must stay the last argument.
  static GameObject* Make(const char* name) { return MakeGameObjectWithComponents(name, "Transform", nullptr); }
};

class ManagedTransformTest : public TransformWorldTest {
 protected:
  void SetUp() override {
    TransformWorldTest::SetUp();
    // Wrappers take their managed class from this table when they are created, so it has to be
    // filled after the object model exists and before the first Wrap.
    SetScriptingClassForClassID(kTransformClassID, ClassOf<ManagedTransform>());
    SetScriptingClassForClassID(kRectTransformClassID, ClassOf<VeltoEngine::RectTransform>());
  }
  void TearDown() override {
    // The base teardown destroys the objects while their managed classes are still registered;
    // only then are the table entries cleared, so other fixtures do not inherit them.
    TransformWorldTest::TearDown();
    SetScriptingClassForClassID(kTransformClassID, nullptr);
    SetScriptingClassForClassID(kRectTransformClassID, nullptr);
  }
  static ManagedTransform* Wrap(Transform* transform) {
    return reinterpret_cast<ManagedTransform*>(GetOrCreateScriptingWrapper(transform));
  }
  ManagedTransform* MakeWrapped(const char* name) { return Wrap(Make(name)->GetTransform()); }
  // Dereferences the pointer cached in the wrapper, so it may be used only while the native
  // transform exists.
  static Transform& Native(ManagedTransform* wrapper) {
    return *static_cast<Transform*>(
        static_cast<Object*>(ScriptingObject::GetCachedNativePtr(reinterpret_cast<ScriptingObjectPtr>(wrapper))));
  }
};
}  // namespace

TEST_F(ManagedTransformTest, PropertiesReadAndWriteTheNativeTransform) {
  ManagedTransform* parent = MakeWrapped("parent");
  ManagedTransform* child = MakeWrapped("child");
  parent->set_position({1, 2, 3});
  parent->set_localScale({2, 2, 2});
  parent->set_localEulerAngles({0, 90, 0});
  // The parent is already moved, scaled and turned at this point. The setter keeps the child's
  // world placement, so the child's local values are recomputed, including a local scale of 1 / 2
  // = 0.5.
  child->set_parent(parent);
  EXPECT_EQ(Native(child).GetParent(), &Native(parent));
  EXPECT_EQ(child->get_parent(), parent) << "the one wrapper of the parent";
  child->set_localPosition({1, 0, 0});
  EXPECT_TRUE(Near(child->get_position(), Native(child).GetPosition()));
  // Scale, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), the turn makes it (0, 0,
  // -2), and adding (1, 2, 3) gives (1, 2, 1).
  EXPECT_TRUE(Near(child->get_position(), 1, 2, 1)) << "x scaled by 2 and turned onto -z";
  EXPECT_TRUE(Near(child->get_localPosition(), 1, 0, 0, 0));
  EXPECT_TRUE(Near(parent->get_localEulerAngles(), 0, 90, 0, 1e-4f));
  child->set_position({0, 0, 0});
  EXPECT_TRUE(Near(Native(child).GetPosition(), 0, 0, 0));
  child->set_rotation(Quaternion::Identity());
  const Quaternion local = child->get_localRotation();
  // With a world rotation of identity, the local rotation must cancel the parent's. For a unit
  // quaternion the conjugate is the inverse, so y is about -0.707 for the 90 degree parent.
  const Quaternionf expected = Conjugate(Native(parent).GetRotation());
  EXPECT_NEAR(local.y, expected.y, 1e-6f) << "a world rotation goes through the parent's inverse";
  child->set_localRotation(Quaternion{0, 0, 0, 2});
  EXPECT_EQ(Native(child).GetLocalRotation().w, 1.0f) << "normalised on the way in";
  EXPECT_TRUE(Near(parent->get_lossyScale(), 2, 2, 2));
  EXPECT_TRUE(Near(child->get_lossyScale(), 1, 1, 1)) << "parenting kept the child's world scale";
  EXPECT_TRUE(Near(child->get_localScale(), 0.5f, 0.5f, 0.5f));
  const VeltoEngine::Matrix4x4 world = child->get_localToWorldMatrix();
  const Matrix4x4f nativeWorld = Native(child).GetLocalToWorldMatrix();
  // Compared byte for byte, which demands the same element order and exactly the same floats on
  // both sides.
  EXPECT_EQ(std::memcmp(&world, &nativeWorld, sizeof world), 0);
  const VeltoEngine::Matrix4x4 inverse = child->get_worldToLocalMatrix();
  const Matrix4x4f nativeInverse = Native(child).GetWorldToLocalMatrix();
  EXPECT_EQ(std::memcmp(&inverse, &nativeInverse, sizeof inverse), 0);
  EXPECT_TRUE(Near(child->InverseTransformPoint(child->TransformPoint({1, 2, 3})), 1, 2, 3));
  EXPECT_TRUE(Near(child->TransformPointXYZ(1, 2, 3), Native(child).TransformPoint({1, 2, 3})));
  EXPECT_TRUE(Near(child->InverseTransformDirection(child->TransformDirection({0, 1, 0})), 0, 1, 0));
  EXPECT_TRUE(Near(parent->ForwardDirection(), 1, 0, 0)) << "(0, 0, 1) turned by 90 degrees about y";
}

TEST_F(ManagedTransformTest, TranslateAndRotateComposeOnTheManagedSide) {
  ManagedTransform* t = MakeWrapped("mover");
  t->set_localEulerAngles({0, 90, 0});
  t->Translate({1, 0, 0}, Space::Self);
  // After a turn of 90 degrees about y, the object's x axis points along the world's -z.
  EXPECT_TRUE(Near(t->get_position(), 0, 0, -1)) << "along its own x axis";
  t->Translate({1, 0, 0}, Space::Global);
  EXPECT_TRUE(Near(t->get_position(), 1, 0, -1)) << "along the world x axis";
  t->TranslateLocal({0, 0, 2});
  // The object's own z axis now points along world x, so two units forward take x from 1 to 3.
  EXPECT_TRUE(Near(t->get_position(), 3, 0, -1));

  // The global turn adds to the existing one about the same axis: 90 + 90 = 180 degrees.
  t->Rotate({0, 90, 0}, Space::Global);
  EXPECT_TRUE(Near(t->get_localEulerAngles(), 0, 180, 0, 1e-3f));
  t->Rotate({90, 0, 0}, Space::Self);
  // A rotation in the object's own space is multiplied on the right of the current one. With the
  // factors swapped it would be a turn about the world x axis, which gives a different result
  // here.
  const Quaternion expected =
      Quaternion::Multiply(Quaternion::FromEulerDegrees(0, 180, 0), Quaternion::FromEulerDegrees(90, 0, 0));
  // A quaternion and its negation are the same rotation, so the sign of the dot product is
  // dropped. For unit quaternions, a magnitude of 1 means equal rotations.
  EXPECT_LT(std::fabs(std::fabs(Quaternion::Dot(t->get_localRotation(), expected)) - 1.0f), 1e-5f);
}

TEST_F(ManagedTransformTest, ParentingKeepsWorldOrLocalValues) {
  ManagedTransform* parent = MakeWrapped("parent");
  ManagedTransform* child = MakeWrapped("child");
  parent->set_position({10, 0, 0});
  child->set_position({1, 0, 0});
  child->SetParentKeepWorld(parent);
  EXPECT_TRUE(Near(child->get_position(), 1, 0, 0));
  // The parent stands at 10, so staying at world x = 1 needs a local x of 1 - 10 = -9.
  EXPECT_TRUE(Near(child->get_localPosition(), -9, 0, 0));
  // With false the local values are kept and the world position moves instead, to x = -9.
  // Attaching again the same way brings it back to 10 - 9 = 1.
  child->SetParent(nullptr, false);
  EXPECT_EQ(child->get_parent(), nullptr);
  EXPECT_TRUE(Near(child->get_localPosition(), -9, 0, 0, 0)) << "local values stay";
  child->SetParent(parent, false);
  EXPECT_TRUE(Near(child->get_position(), 1, 0, 0));
  child->set_parent(nullptr);
  EXPECT_EQ(Native(child).GetParent(), nullptr);
  EXPECT_TRUE(Near(child->get_position(), 1, 0, 0)) << "the setter keeps the world placement";
}

TEST_F(ManagedTransformTest, ChildrenSiblingsAncestryAndTheChangedFlag) {
  ManagedTransform* root = MakeWrapped("root");
  ManagedTransform* a = MakeWrapped("a");
  ManagedTransform* b = MakeWrapped("b");
  a->set_parent(root);
  b->set_parent(root);
  EXPECT_EQ(root->get_childCount(), 2);
  EXPECT_EQ(root->GetChild(1), b);
  b->SetAsFirstSibling();
  EXPECT_EQ(root->GetChild(0), b);
  // Two children make 0 and 1 the valid indices, so these are the nearest values outside on either
  // side.
  for (int bad : {-1, 2}) {
    EXPECT_EQ(RaisedManagedMessage<VeltoEngine::VeltoException>([&] { root->GetChild(bad); }),
              "Transform child out of bounds")
        << bad;
  }
  EXPECT_TRUE(a->IsChildOf(a)) << "itself";
  EXPECT_TRUE(a->IsChildOf(root));
  EXPECT_FALSE(root->IsChildOf(a));
  // A null ancestor is an error, not a plain "no".
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { a->IsChildOf(nullptr); }));
  a->set_hasChanged(false);
  EXPECT_FALSE(a->get_hasChanged());
  a->set_hasChanged(true);
  EXPECT_TRUE(Native(a).GetHasChanged());
}

TEST_F(ManagedTransformTest, TheChildEnumeratorReadsTheCountAfreshAtEveryStep) {
  ManagedTransform* root = MakeWrapped("root");
  auto* empty = root->GetEnumerator();
  EXPECT_FALSE(empty->MoveNext()) << "no children";
  ManagedTransform* a = MakeWrapped("a");
  a->set_parent(root);
  auto* enumerator = root->GetEnumerator();
  // A new enumerator stands before the first child, so reading it fails with the same error as an
  // index out of range. MoveNext has to come first.
  EXPECT_EQ(RaisedManagedMessage<VeltoEngine::VeltoException>([&] { enumerator->get_Current(); }),
            "Transform child out of bounds")
      << "before the first step";
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->get_Current(), reinterpret_cast<ManagedObject*>(a));
  ManagedTransform* late = MakeWrapped("late");
  late->set_parent(root);
  // The enumerator takes no snapshot: the count was 1 at the first step and is 2 now, so the
  // second step succeeds.
  ASSERT_TRUE(enumerator->MoveNext()) << "a child added meanwhile is seen";
  EXPECT_EQ(enumerator->get_Current(), reinterpret_cast<ManagedObject*>(late));
  EXPECT_FALSE(enumerator->MoveNext());
  EXPECT_TRUE(RaisesManaged<VeltoEngine::VeltoException>([&] { enumerator->get_Current(); })) << "after the last";
  // Goes back to the position before the first child, so another MoveNext is needed before
  // reading.
  enumerator->Reset();
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->get_Current(), reinterpret_cast<ManagedObject*>(a));
  EXPECT_STREQ(reinterpret_cast<ManagedObject*>(enumerator)->m_Class->m_Name, "ChildEnumerator");
}

TEST_F(ManagedTransformTest, RectTransformsWarnOnTheParentSetterAndStillReparent) {
  ManagedTransform* parent = MakeWrapped("parent");
  GameObject* ui = MakeGameObjectWithComponents("ui", "RectTransform", nullptr);
  ManagedTransform* rect = Wrap(ui->GetTransform());
  // The rest only means something if the wrapper really is of the rect transform class; otherwise
  // a missing warning would say nothing about the setter.
  ASSERT_EQ(reinterpret_cast<ManagedObject*>(rect)->m_Class, ClassOf<VeltoEngine::RectTransform>());
  {
    LogCapture log;
    rect->set_parent(parent);
    EXPECT_TRUE(log.Contains("Parent of RectTransform is being set with parent property")) << log.Text();
  }
  EXPECT_EQ(rect->get_parent(), parent);
  // A second capture, opened after the first has closed, covers the two routes that must stay
  // silent: SetParent on a rect transform and the parent setter on a plain one.
  LogCapture quiet;
  rect->SetParent(nullptr, false);
  ManagedTransform* plain = MakeWrapped("plain");
  plain->set_parent(parent);
  EXPECT_FALSE(quiet.Contains("Parent of RectTransform")) << quiet.Text();
}

TEST_F(ManagedTransformTest, EveryCallOnADestroyedTransformRaisesAnEmptyNullReference) {
  GameObject* gameObject = Make("doomed");
  // The wrapper has to be obtained before the destruction. It lives on as a managed object
  // afterwards, but has no native transform behind it.
  ManagedTransform* t = Wrap(gameObject->GetTransform());
  DestroyObjectChecked(gameObject, 0);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { t->get_position(); }), "");
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { t->set_localScale({1, 1, 1}); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { t->TransformPoint({1, 1, 1}); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { t->get_childCount(); }));
  // A null parent is valid for a live transform and just detaches it, so the exception here comes
  // from the destroyed transform, not from the argument.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { t->SetParent(nullptr, true); }));
}

TEST(ManagedTrackedHandle, EqualityTreatsNullAsAZeroPointer) {
  auto* a = RuntimeApi::New<VeltoEngine::TrackedHandle>();
  auto* b = RuntimeApi::New<VeltoEngine::TrackedHandle>();
  EXPECT_TRUE(VeltoEngine::TrackedHandle::OperatorEqual(nullptr, nullptr));
  // A fresh handle holds a zero pointer, so it equals null although the object itself exists.
  EXPECT_TRUE(VeltoEngine::TrackedHandle::OperatorEqual(a, nullptr)) << "a zero pointer equals null";
  int x = 0;
  a->handlePtr = &x;
  EXPECT_FALSE(VeltoEngine::TrackedHandle::OperatorEqual(nullptr, a));
  EXPECT_FALSE(VeltoEngine::TrackedHandle::OperatorEqual(a, b));
  b->handlePtr = &x;
  // Two separate objects are equal as soon as they hold the same pointer; object identity plays no
  // part.
  EXPECT_TRUE(VeltoEngine::TrackedHandle::OperatorEqual(a, b));
  EXPECT_TRUE(a->Equals(b));
  EXPECT_FALSE(a->Equals(MakeManagedString("not a handle")));
  // The hash is the pointer cut to its low 32 bits, so equal handles hash alike, while different
  // pointers may collide on a 64-bit platform.
  EXPECT_EQ(a->GetHashCode(), static_cast<int32_t>(reinterpret_cast<intptr_t>(&x)));
}

namespace {
using ManagedLayerMaskTest = TransformWorldTest;
}  // namespace

TEST_F(ManagedLayerMaskTest, NameToLayerAsksTheTagManager) {
  // Without a manager the lookup gives -1, the same answer as for an unknown name, and does not
  // raise.
  EXPECT_EQ(VeltoEngine::LayerMask::NameToLayer(MakeManagedString("Default")), -1) << "no tag manager yet";
  auto* tags =
      static_cast<TagManager*>(CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(tags, nullptr);
  tags->ResetToDefaults();
  // Registered after the reset to defaults, so the reset cannot affect the added layer.
  tags->RegisterDefaultLayer(9, "Units");
  // The lookup goes through the manager slot, so the layers can be found only from here on.
  SetManagerInSlot(kTagManagerSlot, tags);
  EXPECT_EQ(VeltoEngine::LayerMask::NameToLayer(MakeManagedString("Default")), 0);
  EXPECT_EQ(VeltoEngine::LayerMask::NameToLayer(MakeManagedString("Units")), 9);
  EXPECT_EQ(VeltoEngine::LayerMask::NameToLayer(MakeManagedString("Nothing")), -1);
  EXPECT_EQ(VeltoEngine::LayerMask::NameToLayer(nullptr), -1);
  DestroyObject(tags);
}
