// The shader lookup manager: its stored form (left out of a build transfer unless the shaders
// are preloaded; pairs in instance-id order, a second name for one shader dropped), and the
// shader text's name lookup through it, which records what it found.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"

namespace {

// Passed as the transfer options wherever a test wants the build form; the other transfers here
// pass 0.
constexpr TransferOptions kBuildTransfer = 0x02000000;

const char* const kNamedShader =
    "Shader \"Legacy Shaders/Diffuse\" { SubShader { Pass { Program \"vp\" { SubProgram "
    "{ \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";

// The manager under test is created through the class registry but not installed in its slot, so a
// test that needs GetScriptMapper() has to install it first. Objects put in made are destroyed by
// TearDown, as is the mapper itself.
class ScriptMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mapper = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(mapper, nullptr);
  }
  void TearDown() override {
    // The slot is emptied before anything is destroyed, or it would go on pointing at a dead
    // manager for later tests. It is touched only when it holds this fixture's mapper.
    if (GetScriptMapper() == mapper) SetManagerInSlot(kScriptMapperSlot, nullptr);
    ScriptMapper::CleanupClass();
    for (Object* object : made) DestroyObject(object);
    if (mapper) DestroyObject(mapper);
  }
  Shader* MakeShader(const char* text) {
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    // Registered before the text is set, so TearDown destroys the shader however the parse turns
    // out. The parse result is not checked here.
    made.push_back(shader);
    shader->SetScriptText(text, std::strlen(text));
    return shader;
  }
  ScriptMapper* mapper = nullptr;
  std::vector<Object*> made;
};

TEST_F(ScriptMapperTest, StoredPairsComeBackInInstanceIdOrderAndTheTypeTreeNamesThem) {
  Shader* a = MakeShader(kNamedShader);
  Shader* b = MakeShader(kNamedShader);
  // Added newest first, so the pairs do not go in by creation order.
  mapper->AddShader(b->GetInstanceID(), "Second");
  mapper->AddShader(a->GetInstanceID(), "First");
  mapper->AddShader(a->GetInstanceID(), "Again");  // one name per shader
  SerializedByteBuffer bytes;
  ASSERT_TRUE(WriteObjectToBuffer(*mapper, bytes, 0));
  auto* copy = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
  // The copy is never installed as the manager, but it still has to be destroyed with the shaders.
  made.push_back(copy);
  ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, 0));
  const auto& pairs = copy->GetShaderNameMap().GetObjectToName();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs.at(a->GetInstanceID()), "First");
  EXPECT_EQ(pairs.at(b->GetInstanceID()), "Second");
  // The stored pair holds an instance id, yet the lookup gives a pointer: it resolves because b is
  // still alive in this process.
  EXPECT_EQ(copy->FindByNameInMap("Second"), b);

  TypeTree tree;
  // Options 0 keep the map in the tree. The paths step through "Array.data", the element of the
  // map, to reach the two halves of a pair.
  BuildTypeTreeForObject(*mapper, tree, 0);
  EXPECT_STREQ(tree.Root().FindPath("m_Shaders").GetTypeName(), "NameToObjectMap");
  EXPECT_STREQ(tree.Root().FindPath("m_Shaders.m_ObjectToName").GetTypeName(), "map");
  EXPECT_STREQ(tree.Root().FindPath("m_Shaders.m_ObjectToName.Array.data").GetTypeName(), "pair");
  EXPECT_STREQ(tree.Root().FindPath("m_Shaders.m_ObjectToName.Array.data.first").GetTypeName(), "PPtr<Shader>");
  EXPECT_STREQ(tree.Root().FindPath("m_Shaders.m_ObjectToName.Array.data.second").GetTypeName(), "string");
  EXPECT_STREQ(tree.Root().FindPath("m_PreloadShaders").GetTypeName(), "bool");
}

TEST_F(ScriptMapperTest, ABuildTransferLeavesTheMapOutUnlessTheShadersArePreloaded) {
  Shader* shader = MakeShader(kNamedShader);
  mapper->AddShader(shader->GetInstanceID(), "Kept");
  struct Case {
    bool preload;
    // The mapper holds one pair, "Kept": without preloading none of it reaches the copy, with
    // preloading the one pair does.
    size_t expectedPairs;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    // The same mapper serves both cases. As the case without preloading runs first, the second
    // also shows that leaving the map out of a transfer does not empty the writer's own map.
    mapper->SetPreloadShaders(c.preload);
    SerializedByteBuffer bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*mapper, bytes, kBuildTransfer));
    auto* copy = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(copy);
    // The read decides on the reader's value before the read: the same as the writer's here.
    copy->SetPreloadShaders(c.preload);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kBuildTransfer)) << c.preload;
    EXPECT_EQ(copy->GetShaderNameMap().GetObjectToName().size(), c.expectedPairs) << c.preload;
    EXPECT_EQ(copy->GetPreloadShaders(), c.preload);
  }
  TypeTree tree;
  // The loop ended with preloading on, which would keep m_Shaders in the tree, so it is turned off
  // again. FindPath then gives an iterator that tests false.
  mapper->SetPreloadShaders(false);
  BuildTypeTreeForObject(*mapper, tree, kBuildTransfer);
  EXPECT_FALSE(tree.Root().FindPath("m_Shaders"));
}

TEST_F(ScriptMapperTest, ShaderTextFindsShadersThroughTheManagerAndRecordsThemOnce) {
  Shader* diffuse = MakeShader(kNamedShader);
  // Only the full name is stored, so a lookup of plain "Diffuse" can succeed only by way of the
  // legacy name mapping.
  mapper->AddShader(diffuse->GetInstanceID(), "Legacy Shaders/Diffuse");
  ShaderDependencyList dependencies;
  // The failed lookup must also leave the list empty: the comparison further down allows nothing
  // in it but the one id.
  EXPECT_EQ(Shader::FindByName("Diffuse", &dependencies, false), nullptr) << "no manager installed yet";
  SetManagerInSlot(kScriptMapperSlot, mapper);
  ScriptMapper::InitializeClass();
  EXPECT_EQ(GetScriptMapper(), mapper);
  EXPECT_EQ(Shader::FindByName("Diffuse", &dependencies, false), diffuse) << "the legacy name maps to the new one";
  EXPECT_EQ(Shader::FindByName("Legacy Shaders/Diffuse", &dependencies, false), diffuse);
  // Two successful lookups under two names reached the same shader, and its id is listed once:
  // entries are per shader, not per name asked for.
  EXPECT_EQ(dependencies, (ShaderDependencyList{diffuse->GetInstanceID()}));
  ShaderDependencyList none;
  // With the last argument true the search is limited to the list passed in. That list is empty,
  // so the result is null although the manager knows the name.
  EXPECT_EQ(Shader::FindByName("Legacy Shaders/Diffuse", &none, true), nullptr)
      << "a baked shader looks among its dependencies only";
}

}  // namespace
