// The shader variant collection as an asset: its class (200 over NamedObject), its stored form
// (keyword names, not indices; pass types) read back into the same variants, and cut stored
// input read without harm.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

namespace {

// Keeps each object a test makes in one list and destroys them all at the end, so tests can hold
// plain references for their whole run.
class ShaderVariantCollectionTest : public ::testing::Test {
 protected:
  // Variant looks keywords up by name, so the keyword table has to be set up before a test body
  // runs.
  void SetUp() override { ShaderKeywords::Initialize(); }
  void TearDown() override {
    for (Object* object : made) DestroyObject(object);
  }
  // Creates an object by class id and hands it to the list for destruction. The cast isn't checked
  // at run time: T must be the type that belongs to classID.
  template <class T>
  T& Make(int32_t classID) {
    Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    made.push_back(object);
    return *static_cast<T*>(object);
  }
  // Names not seen before are registered on the way, so a test can use keywords of its own. The
  // names end up in a set, and their order has no effect on the variant.
  static ShaderVariant Variant(std::vector<const char*> keywords, int32_t passType) {
    ShaderVariant variant;
    for (const char* name : keywords) variant.keywords.Enable(ShaderKeywords::GetOrCreate(name));
    variant.passType = passType;
    return variant;
  }
  std::vector<Object*> made;
};

// Writes a collection with two shaders and reads it into a second object. Both shaders stay alive
// throughout, so the stored references lead back to the same instance ids and the maps can be
// compared by key.
TEST_F(ShaderVariantCollectionTest, IsAnAssetClassWhoseVariantsComeBackFromTheirStoredForm) {
  EXPECT_STREQ(ClassIDToName(200), "ShaderVariantCollection");
  EXPECT_EQ(ClassNameToID("ShaderVariantCollection"), 200);
  EXPECT_EQ(GetBaseClassID(200), kNamedObjectClassID);

  Shader& a = Make<Shader>(kShaderClassID);
  Shader& b = Make<Shader>(kShaderClassID);
  auto& written = Make<ShaderVariantCollection>(kShaderVariantCollectionClassID);
  written.SetName("Warm");
  // One shader gets two variants, one of them without keywords, to show that an empty keyword list
  // is stored and that the order of the variants is kept.
  written.shaders[b.GetInstanceID()] = {Variant({}, 4), Variant({"FOG_LINEAR", "VELTO_TEST_WARM"}, 8)};
  written.shaders[a.GetInstanceID()] = {Variant({"VELTO_TEST_OTHER"}, 0)};
  // Set only on the written object; the reader's false further down shows that the flag isn't part
  // of the stored form.
  written.warmedUp = true;
  SerializedByteBuffer bytes;
  ASSERT_TRUE(WriteObjectToBuffer(written, bytes, 0));

  auto& read = Make<ShaderVariantCollection>(kShaderVariantCollectionClassID);
  ASSERT_TRUE(ReadObjectFromBuffer(read, bytes, 0));
  EXPECT_STREQ(read.GetName(), "Warm");
  EXPECT_FALSE(read.warmedUp) << "warming up is the run's business";
  ASSERT_EQ(read.shaders.size(), 2u);
  const std::vector<ShaderVariant>& ofB = read.shaders.at(b.GetInstanceID());
  ASSERT_EQ(ofB.size(), 2u);
  EXPECT_EQ(ofB[0].keywords, ShaderKeywordSet());
  EXPECT_EQ(ofB[0].passType, 4);
  // The names are given in the opposite order to the written ones and still compare equal, since
  // keyword sets compare by content.
  EXPECT_EQ(ofB[1].keywords, Variant({"VELTO_TEST_WARM", "FOG_LINEAR"}, 0).keywords);
  EXPECT_EQ(ofB[1].passType, 8);
  EXPECT_EQ(read.shaders.at(a.GetInstanceID())[0].keywords, Variant({"VELTO_TEST_OTHER"}, 0).keywords);

  TypeTree tree;
  // The type tree describes the stored layout by name and type. In its paths a container's
  // elements sit under "Array.data", and a map's element is a pair with first and second.
  BuildTypeTreeForObject(written, tree, 0);
  const struct {
    const char* path;
    const char* type;
  } nodes[] = {{"m_Name", "string"},
               {"m_Shaders", "map"},
               {"m_Shaders.Array.data", "pair"},
               {"m_Shaders.Array.data.first", "PPtr<Shader>"},
               {"m_Shaders.Array.data.second", "ShaderInfo"},
               {"m_Shaders.Array.data.second.variants", "vector"},
               {"m_Shaders.Array.data.second.variants.Array.data", "VariantInfo"},
               {"m_Shaders.Array.data.second.variants.Array.data.keywords", "string"},
               {"m_Shaders.Array.data.second.variants.Array.data.passType", "int"}};
  for (const auto& node : nodes) EXPECT_STREQ(tree.Root().FindPath(node.path).GetTypeName(), node.type) << node.path;
}

// The entry under key 0 is written like the other one, and the reader leaves it out: two entries
// go in and one comes back.
TEST_F(ShaderVariantCollectionTest, StoredEntriesWithoutAShaderAreDroppedAndCutBytesDoNoHarm) {
  Shader& shader = Make<Shader>(kShaderClassID);
  auto& written = Make<ShaderVariantCollection>(kShaderVariantCollectionClassID);
  written.shaders[0] = {Variant({}, 4)};  // a reference to nothing
  written.shaders[shader.GetInstanceID()] = {Variant({}, 5)};
  SerializedByteBuffer bytes;
  ASSERT_TRUE(WriteObjectToBuffer(written, bytes, 0));
  auto& read = Make<ShaderVariantCollection>(kShaderVariantCollectionClassID);
  ASSERT_TRUE(ReadObjectFromBuffer(read, bytes, 0));
  ASSERT_EQ(read.shaders.size(), 1u);
  EXPECT_EQ(read.shaders.begin()->first, shader.GetInstanceID());

  // The same bytes cut anywhere read without harm and never make up a shader entry.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SerializedByteBuffer cut(kMemTempAlloc);
    // Copies the first length bytes. The loop covers lengths from 0 to one less than the full
    // size, so each input lacks at least its last byte.
    for (size_t i = 0; i < length; ++i) cut.push_back(bytes[i]);
    auto& fromCut = Make<ShaderVariantCollection>(kShaderVariantCollectionClassID);
    // The result is ignored because a cut read may report either outcome; only the state left in
    // the collection matters.
    ReadObjectFromBuffer(fromCut, cut, 0);
    for (const auto& [id, variants] : fromCut.shaders) {
      EXPECT_EQ(id, shader.GetInstanceID()) << "cut at " << length;
      // A cut can fall after the shader reference but before its variants, so an entry with no
      // variants is allowed. More than the one written is not.
      EXPECT_LE(variants.size(), 1u) << "cut at " << length;
    }
  }
}

}  // namespace
