// The binding cache: hashes of paths and attributes, custom bindings chosen by class, the active
// flag of child objects only, native fields found through type trees, and bound values written
// with the bool threshold.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

/// Handles one attribute name ("special") on any Behaviour and records what it is told.
class RecordingBinding : public IAnimationBinding {
 public:
  // Reads back what SetFloatValue last stored and ignores the curve, so one instance serves every
  // curve bound to it.
  float GetFloatValue(const BoundCurve&) const override { return value; }
  void SetFloatValue(const BoundCurve&, float v) const override { value = v; }
  void SetPPtrValue(const BoundCurve&, int32_t) const override {}
  int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
  // Despite its name, the first parameter receives the attribute: the tests pass an empty path and
  // "special" as the attribute, and that is what matches here. A refusal returns before out is
  // touched. The 7 is an arbitrary number that shows the attribute came from this binding and not
  // from a hash.
  bool GenerateBinding(const char* path, bool, GenericBinding& out) const override {
    if (std::strcmp(path, handled) != 0) return false;
    out.attribute = 7;
    return true;
  }
  // Claims a float without looking at the target; BindGeneric hands this result on to its caller.
  int32_t BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kBoundFloat; }
  const char* handled = "special";
  // Mutable because the setters of the interface are const, yet the test has to see what was
  // written.
  mutable float value = 0.0f;
};

class BindingCacheTest : public HierarchyTest {
 protected:
  // The base fixture comes up first and goes down last, so the cache exists only while the
  // hierarchy support does. The pointer kept here is not owned and must not be used after
  // TearDown.
  void SetUp() override {
    HierarchyTest::SetUp();
    CreateGenericAnimationBindingCache();
    cache = GetGenericAnimationBindingCache();
  }
  void TearDown() override {
    DestroyGenericAnimationBindingCache();
    HierarchyTest::TearDown();
  }
  // Builds a binding for a plain value curve; the false marks it as not an object reference.
  // Nothing is looked up on an object until BindGeneric runs.
  GenericBinding Generic(const char* path, int32_t classID, const char* attribute) {
    GenericBinding b;
    cache->CreateGenericBinding(path, classID, 0, attribute, false, b);
    return b;
  }
  GenericAnimationBindingCache* cache = nullptr;
};

TEST_F(BindingCacheTest, PathAndAttributeHashesAreTheZlibChecksum) {
  for (const char* text : {"Body/Arm", "m_LocalPosition.x", "m_IsActive", "a"}) {
    // The seed is 0 and the length leaves out the terminating null, so both must stay the same for
    // hashes to match.
    const uint32_t expected = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
    EXPECT_EQ(AnimationPathHash(text), expected) << text;
  }
  EXPECT_EQ(AnimationPathHash(""), 0u);
  const GenericBinding b = Generic("Body/Arm", kTransformClassID, "m_LocalPosition.x");
  EXPECT_EQ(b.path, AnimationPathHash("Body/Arm"));
  EXPECT_EQ(b.attribute, AnimationPathHash("m_LocalPosition.x"));
  // A customType of 0 marks an ordinary binding, whose attribute is the hash of the field name.
  EXPECT_EQ(b.customType, 0);
  EXPECT_EQ(cache->GetActiveHash(), AnimationPathHash("m_IsActive"));
}

TEST_F(BindingCacheTest, AnimatorBuiltInAttributesGetTheirIndexAndType8) {
  // Takes the name from index 3 so that the round trip must give back 3, not the hash of that
  // name.
  const char* name = kinevra::GenericCurveName(3);
  const GenericBinding b = Generic("", kAnimatorClassID, name);
  EXPECT_EQ(b.customType, kAnimatorAttributeBindingType);
  EXPECT_EQ(b.attribute, 3u);
  const GenericBinding other = Generic("", kAnimatorClassID, "NotAnAttribute");
  EXPECT_EQ(other.customType, 0);
}

TEST_F(BindingCacheTest, RegisteredCustomBindingWinsForDerivedClassesOnly) {
  RecordingBinding binding;
  // Registered for the base class, while the bindings below ask for TestBehaviour, which derives
  // from it. Transform does not, so the same attribute name stays ordinary there.
  cache->RegisterIAnimationBinding(kBehaviourClassID, 24, &binding);
  const GenericBinding handled = Generic("", TestBehaviour::kClassID, "special");
  EXPECT_EQ(handled.customType, 24);
  EXPECT_EQ(handled.attribute, 7u);
  EXPECT_EQ(Generic("", TestBehaviour::kClassID, "m_Enabled").customType, 0);
  EXPECT_EQ(Generic("", kTransformClassID, "special").customType, 0);

  GameObject* go = Make("Root", {TestBehaviour::kClassID});
  BoundCurve bound;
  ASSERT_EQ(cache->BindGeneric(handled, *go->GetTransform(), bound), kBoundFloat);
  EXPECT_EQ(bound.bindType, 24);
  EXPECT_EQ(bound.customBinding, &binding);
  // The caller passes only the transform; the cache finds the component of the bound class on the
  // same object.
  EXPECT_EQ(bound.targetObject, go->QueryComponentDerivedFrom(TestBehaviour::kClassID));
  // False does not mean that nothing was written: the value goes from 0 to 2.5 through the custom
  // binding. Only the direct field write in the type tree test returns true.
  EXPECT_FALSE(bound.SetFloatValue(2.5f));
  EXPECT_EQ(binding.value, 2.5f);
  EXPECT_EQ(bound.GetFloatValue(), 2.5f);
}

TEST_F(BindingCacheTest, ActiveFlagBindsOnChildrenNotOnTheRoot) {
  GameObject* root = Make("Root");
  GameObject* child = Make("Child");
  child->GetTransform()->SetParent(root->GetTransform(), 0);
  BoundCurve bound;
  EXPECT_EQ(cache->BindGeneric(Generic("", kGameObjectClassID, "m_IsActive"), *root->GetTransform(), bound), kNotBound);
  EXPECT_EQ(bound.bindType, kUnbound);
  ASSERT_EQ(cache->BindGeneric(Generic("Child", kGameObjectClassID, "m_IsActive"), *child->GetTransform(), bound),
            kBoundBool);
  EXPECT_EQ(bound.bindType, kBindGameObjectActive);
  EXPECT_EQ(bound.targetObject, child);
  EXPECT_EQ(bound.GetFloatValue(), 1.0f);
  // 0.0005 is below the 0.001 threshold, so it reads as false and deactivates the child; -0.5 is
  // then above it in magnitude and activates it again.
  EXPECT_FALSE(bound.SetFloatValue(0.0005f));
  EXPECT_FALSE(child->IsSelfActive());
  bound.SetFloatValue(-0.5f);
  EXPECT_TRUE(child->IsSelfActive());
  EXPECT_EQ(cache->BindGeneric(Generic("Child", kGameObjectClassID, "m_Name"), *child->GetTransform(), bound),
            kNotBound);
}

TEST_F(BindingCacheTest, NativeFloatsAndIntegerBooleansBindThroughTheTypeTree) {
  GameObject* go = Make("Root", {TestBehaviour::kClassID});
  Transform* transform = go->GetTransform();
  BoundCurve bound;
  ASSERT_EQ(cache->BindGeneric(Generic("", kTransformClassID, "m_LocalPosition.y"), *transform, bound), kBoundFloat);
  // GetLocalPosition returns a reference, so this proves that the curve points straight into the
  // transform's own storage and later writes need no lookup.
  EXPECT_EQ(bound.targetPtr, &transform->GetLocalPosition().y);
  EXPECT_TRUE(bound.SetFloatValue(4.0f));
  // Writing the value already held reports no change.
  EXPECT_FALSE(bound.SetFloatValue(4.0f));
  EXPECT_EQ(transform->GetLocalPosition().y, 4.0f);

  auto* behaviour = static_cast<TestBehaviour*>(go->QueryComponentDerivedFrom(TestBehaviour::kClassID));
  ASSERT_EQ(cache->BindGeneric(Generic("", TestBehaviour::kClassID, "m_Enabled"), *transform, bound), kBoundBool);
  EXPECT_EQ(bound.bindType, kBindBool);
  EXPECT_EQ(bound.targetObject, behaviour);
  // Above 0.001 in magnitude is true, whatever the sign; the byte holds 0 or 1.
  const struct {
    float value;
    uint8_t stored;
  } cases[] = {{0.0005f, 0}, {-0.5f, 1}, {0.001f, 0}, {-0.0011f, 1}, {3.0f, 1}, {0.0f, 0}};
  for (const auto& c : cases) {
    bound.SetFloatValue(c.value);
    // Read as a raw byte, so a stored value other than 0 or 1 would show. The limit itself, 0.001,
    // counts as false, and 3 is stored as 1 and reads back as 1.
    EXPECT_EQ(*static_cast<uint8_t*>(bound.targetPtr), c.stored) << c.value;
    EXPECT_EQ(bound.GetFloatValue(), float(c.stored));
  }
  // A float curve on a missing attribute, and an object-reference curve on a float, bind nothing.
  EXPECT_EQ(cache->BindGeneric(Generic("", kTransformClassID, "m_Missing"), *transform, bound), kNotBound);
  // The same BoundCurve was bound to m_Enabled just before, so a failed bind must clear the old
  // target or later writes would still reach it.
  EXPECT_EQ(bound.targetPtr, nullptr);
  GenericBinding pptr;
  // This field bound as a float above, so the object-reference flag alone causes the refusal.
  cache->CreateGenericBinding("", kTransformClassID, 0, "m_LocalPosition.y", true, pptr);
  EXPECT_EQ(cache->BindGeneric(pptr, *transform, bound), kNotBound);
  EXPECT_EQ(bound.targetObject, nullptr);
}

TEST_F(BindingCacheTest, MissingComponentsAndOutOfRangeTypesBindNothing) {
  GameObject* go = Make("Root");
  BoundCurve bound;
  EXPECT_EQ(cache->BindGeneric(Generic("", TestBehaviour::kClassID, "m_Enabled"), *go->GetTransform(), bound),
            kNotBound);
  GenericBinding custom = Generic("", kTransformClassID, "x");
  // Set by hand, since CreateGenericBinding gives an ordinary binding here. A custom type without
  // a handler must fail to bind.
  custom.customType = 20;  // no binding registered under it
  EXPECT_EQ(cache->BindGeneric(custom, *go->GetTransform(), bound), kNotBound);
  RecordingBinding binding;
  LogCapture log;
  cache->RegisterIAnimationBinding(kTransformClassID, 26, &binding);
  // Zero is refused as well, because ordinary bindings carry it.
  cache->RegisterIAnimationBinding(kTransformClassID, 0, &binding);
  EXPECT_EQ(log.Count("Animation binding type out of range"), 2u);
  // Lookup must accept the refused numbers too and answer null.
  EXPECT_EQ(cache->GetCustomBinding(26), nullptr);
  EXPECT_EQ(cache->GetCustomBinding(0), nullptr);
}

}  // namespace
