// Legacy curve binding: identifier hashes and shared indices, transform channels and the mask,
// outermost animated transforms, material attribute parsing, fields through type trees and the
// writes of sampled values.

#include <gtest/gtest.h>

#include "Runtime/Animation/Legacy/AnimationBinder.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

TEST(LegacyCurveID, HashIsTheElfHashOfPathAndAttribute) {
  EXPECT_EQ(LegacyCurveIDHash("Body/Arm", "m_LocalPosition"), 0x00658277u);
  // Results below 2 mark empty and deleted slots and are moved to 2.
  EXPECT_EQ(LegacyCurveIDHash("", ""), 4u);
  // InsertCurve returns the index of an equal curve that is already in the set, otherwise it
  // appends the curve and returns the next index. Here a gets 0, b gets 1 and again finds a's 0,
  // so the size stays 2.
  CurveIDSet set;
  CurveID a{"Body/Arm", kTransformClassID, "m_LocalPosition", 0, 0};
  CurveID again = a;  // the same property from another clip
  CurveID b{"Body", kTransformClassID, "m_LocalPosition", 0, 0};
  EXPECT_EQ(AnimationBinder::InsertCurve(set, a), 0);
  EXPECT_EQ(AnimationBinder::InsertCurve(set, b), 1);
  EXPECT_EQ(AnimationBinder::InsertCurve(set, again), 0);
  // The hash is read from a itself, because inserting a curve also fills in the hash of the
  // argument.
  EXPECT_EQ(a.hash, 0x00658277u);
  EXPECT_EQ(set.Size(), 2);
  // Growth keeps every index.
  std::vector<std::string> names;
  // The names are all built before the first insertion. A growing vector moves its strings, which
  // could leave c_str pointers taken earlier dangling.
  for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(i));
  for (const std::string& n : names) {
    CurveID id{n.c_str(), kTransformClassID, "m_LocalScale", 0, 0};
    AnimationBinder::InsertCurve(set, id);
  }
  EXPECT_EQ(set.Size(), 102);
  CurveID probe{"n57", kTransformClassID, "m_LocalScale", 0, 0};
  // Two curves went in before n0, so n57 sits at 2 + 57 = 59. A probe that was not recognised
  // would be appended at 102 instead.
  EXPECT_EQ(AnimationBinder::InsertCurve(set, probe), 59);
}

// Curves go in through Insert first, then Bind resolves the whole set below the given root. The
// entry bound[i] belongs to the curve with index i, so the tests read results in insertion order.
// Inserting an equal curve twice adds no entry.
class AnimationBinderTest : public HierarchyTest {
 protected:
  void Insert(const char* path, int32_t classID, const char* attribute) {
    CurveID id{path, classID, attribute, 0, 0};
    AnimationBinder::InsertCurve(set, id);
  }
  void Bind(Transform& root) {
    AnimationBinder::BindCurves(GetAnimationTypeTreeCache(), set, root, bound, animated, mask);
  }
  CurveIDSet set;
  dynamic_array<LegacyBoundCurve> bound{kMemAnimation};
  dynamic_array<Transform*> animated{kMemAnimation};
  uint32_t mask = 0;
};

TEST_F(AnimationBinderTest, TransformChannelsMaskAndOutermostAnimatedTransforms) {
  std::vector<Transform*> chain = MakeChain(3);  // n0/n1/n2
  Insert("n1", kTransformClassID, "m_LocalRotation");
  Insert("n1", kTransformClassID, "m_LocalEuler");
  Insert("n1/n2", kTransformClassID, "m_LocalPosition");
  Insert("missing", kTransformClassID, "m_LocalPosition");
  Insert("n1", kTransformClassID, "m_LocalPositionX");  // exact names only
  Bind(*chain[0]);
  // A curve without a target keeps its place as an unbound entry. Dropping it would shift the
  // later entries away from their curve indices.
  ASSERT_EQ(bound.size(), 5u);
  EXPECT_EQ(bound[0].bindType, kLegacyRotation);
  EXPECT_EQ(bound[1].bindType, kLegacyEuler);
  // Rotation and Euler curves point at the same local rotation, so bindType has to tell a writer
  // which kind of value arrives.
  EXPECT_EQ(bound[0].targetPtr, &chain[1]->GetLocalRotation());
  EXPECT_EQ(bound[1].targetPtr, &chain[1]->GetLocalRotation());
  EXPECT_EQ(bound[2].targetPtr, &chain[2]->GetLocalPosition());
  EXPECT_EQ(bound[2].targetInstanceID, chain[2]->GetInstanceID());
  EXPECT_EQ(bound[3].bindType, kLegacyUnbound);
  EXPECT_EQ(bound[4].bindType, kLegacyUnbound);
  EXPECT_EQ(mask, 3u);
  ASSERT_EQ(animated.size(), 1u);  // n2 lies below the animated n1
  EXPECT_EQ(animated[0], chain[1]);
}

TEST_F(AnimationBinderTest, ActiveFlagFieldsAndWrites) {
  GameObject* root = Make("Root");
  GameObject* child = Make("Child", {TestBehaviour::kClassID});
  child->GetTransform()->SetParent(root->GetTransform(), 0);
  Insert("Child", kGameObjectClassID, "m_IsActive");
  Insert("Child", TestBehaviour::kClassID, "m_Enabled");
  Insert("Child", TestBehaviour::kClassID, "m_GameObject");  // a reference of another type
  Bind(*root->GetTransform());
  EXPECT_EQ(bound[0].bindType, kLegacyActive);
  EXPECT_EQ(bound[0].targetObject, child);
  EXPECT_EQ(bound[1].bindType, kLegacyBool);
  EXPECT_EQ(bound[2].bindType, kLegacyUnbound);
  auto* behaviour = static_cast<TestBehaviour*>(child->QueryComponentDerivedFrom(TestBehaviour::kClassID));
  // A field curve targets the component that holds the field, while the active flag curve targets
  // the game object.
  EXPECT_EQ(bound[1].targetObject, behaviour);
  // The result tells that a write took place, not which value was written. For a bool, 0.0005
  // counts as zero, while -0.5 sets it: the magnitude decides, not the sign.
  EXPECT_TRUE(AnimationBinder::SetFloatValue(bound[1], 0.0005f));
  EXPECT_EQ(*static_cast<uint8_t*>(bound[1].targetPtr), 0);
  AnimationBinder::SetFloatValue(bound[1], -0.5f);
  EXPECT_EQ(*static_cast<uint8_t*>(bound[1].targetPtr), 1);
  AnimationBinder::SetFloatValue(bound[0], 0.0f);
  EXPECT_FALSE(child->IsSelfActive());
  EXPECT_FALSE(AnimationBinder::SetFloatValue(bound[2], 1.0f));
}

TEST_F(AnimationBinderTest, MaterialAttributesNameIndexPropertyAndComponent) {
  const int32_t color = GetShaderPropertyId("_Color");
  const int32_t mainTex = GetShaderPropertyId("_MainTex");
  // For "[1]._Color.a" the index is 1, the property _Color and the component 3. Without a bracket
  // the index is 0. Colour components accept r as 0 and y as 1, but a longer word such as red does
  // not bind.
  const struct {
    const char* attribute;
    bool binds;
    int32_t kind, id, component;
    intptr_t index;
  } cases[] = {{"[1]._Color.a", true, kLegacyMaterialColor, color, 3, 1},
               {"_Color.r", true, kLegacyMaterialColor, color, 0, 0},
               {"_Color.y", true, kLegacyMaterialColor, color, 1, 0},
               {"_Color.red", false, 0, 0, 0, 0},
               {"_Glossiness", true, kLegacyMaterialFloat, GetShaderPropertyId("_Glossiness"), 0, 0},
               {"_MainTex_ST.sx", true, kLegacyMaterialScaleOffset, GetShaderPropertyId("_MainTex_ST"), 0, 0},
               {"_MainTex.oy", true, kLegacyMaterialScaleOffset, mainTex, 3, 0},
               {"[2]NoDot", false, 0, 0, 0, 0},
               {"_Color.q", false, 0, 0, 0, 0}};
  GameObject* go = Make("Root");
  for (const auto& c : cases) {
    // For materials this receives the material index stored as a pointer value. It is no address
    // and must not be dereferenced.
    void* pointer = nullptr;
    int32_t type = 0;
    const bool ok =
        AnimationBinder::BindCurve(GetAnimationTypeTreeCache(), kMaterialClassID, *go, c.attribute, pointer, type);
    EXPECT_EQ(ok, c.binds) << c.attribute;
    // EXPECT_EQ does not end the loop, so a case that failed to bind, or bound unexpectedly, must
    // not go on to check the outputs.
    if (!ok || !c.binds) continue;
    EXPECT_EQ(LegacyBindKindOf(type), c.kind) << c.attribute;
    // The property id lies in bits 4 to 27 and the component in the top four. The cast to unsigned
    // keeps the shift from spreading a sign bit.
    EXPECT_EQ(int32_t((uint32_t(type) >> 4) & 0xFFFFFFu), c.id) << c.attribute;
    if (c.kind != kLegacyMaterialFloat) {
      EXPECT_EQ(int32_t(uint32_t(type) >> 28), c.component) << c.attribute;
    }
    EXPECT_EQ(reinterpret_cast<intptr_t>(pointer), c.index) << c.attribute;
  }
}

}  // namespace
