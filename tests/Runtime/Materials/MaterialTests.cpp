/*
 * Exercises Material on its own and with shaders built from text: keywords, render queue, property
 * defaults, shared data, pass selection, serialization and per-renderer copies. A material keeps
 * two stores that the cases tell apart, the saved maps that are written out and the property sheet
 * inside its reference-counted shared data. The fixture collects every object handed to Keep and
 * destroys them in TearDown, so cases never destroy objects themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"

namespace {

// The blend factors are read from properties, so they depend on the material's values rather than
// being fixed in the pass.
const char* const kPassText =
    "Pass { Blend [_SrcBlend] [_DstBlend] Program \"vp\" { SubProgram { \"v\" } } "
    "Program \"fp\" { SubProgram { \"f\" } } }";

/// A live shader object built from text (destroyed with the fixture).
Shader* MakeShader(const std::string& text) {
  Shader* shader =
      static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

// Only the name and the queue vary. The fixed defaults are what later cases expect to read back,
// such as 0.5 for _Cutoff and 0.5 for the green part of _Color.
std::string ShaderText(const char* name, const char* queue) {
  return std::string("Shader \"") + name +
         "\" { Properties { _SrcBlend (\"s\", Float) = 1 _DstBlend (\"d\", Float) = 0 _Cutoff (\"c\", Float) = 0.5 "
         "_Color (\"col\", Color) = (1, 0.5, 0.25, 1) _MainTex (\"t\", 2D) = \"white\" {} } "
         "SubShader { Tags { \"Queue\" = \"" +
         queue + "\" } " + kPassText + " } }";
}

// Objects are destroyed in the order they were kept, so a shader goes before the materials that
// use it. TearDown also runs after a failed ASSERT, and each object must be kept only once or it
// would be destroyed twice.
class MaterialTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Object* object : m_Objects) DestroyObject(object);
  }
  template <class T>
  T* Keep(T* object) {
    m_Objects.push_back(object);
    return object;
  }
  Material* NewMaterial(Shader* shader) { return Keep(Material::CreateFromShader(shader, 0)); }
  std::vector<Object*> m_Objects;
};

}  // namespace

TEST_F(MaterialTest, KeywordsAreKeptSortedAndSetOnce) {
  Material* material = NewMaterial(nullptr);
  // B is enabled before A, so the expected "A B" order shows sorting and not insertion order.
  material->EnableKeyword("MATERIAL_TEST_B");
  material->EnableKeyword("MATERIAL_TEST_A");
  EXPECT_STREQ(material->GetShaderKeywordString().c_str(), "MATERIAL_TEST_A MATERIAL_TEST_B");
  material->EnableKeyword("MATERIAL_TEST_A");
  EXPECT_STREQ(material->GetShaderKeywordString().c_str(), "MATERIAL_TEST_A MATERIAL_TEST_B");
  material->DisableKeyword("MATERIAL_TEST_B");
  // Disabling a keyword that was never enabled changes nothing.
  material->DisableKeyword("MATERIAL_TEST_UNSET");
  EXPECT_STREQ(material->GetShaderKeywordString().c_str(), "MATERIAL_TEST_A");
  dynamic_array<CoreString> names(kMemTempAlloc);
  material->GetShaderKeywords(names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0].c_str(), "MATERIAL_TEST_A");
}

TEST_F(MaterialTest, SetShaderTakesTheShadersQueueAndNullResetsIt) {
  Shader* transparent = Keep(MakeShader(ShaderText("Test/Transparent", "Transparent")));
  Material* material = NewMaterial(nullptr);
  material->SetShader(transparent);
  EXPECT_EQ(material->GetCustomRenderQueue(), 3000);
  EXPECT_EQ(material->GetRenderQueue(), 3000);
  // Clearing the shader does not leave the 3000 taken from it behind; the custom queue returns to
  // -1.
  material->SetShader(nullptr);
  EXPECT_EQ(material->GetCustomRenderQueue(), -1);
}

TEST_F(MaterialTest, DefaultsComeFromTheShaderAndSettersNeverAddSavedEntries) {
  Shader* shader = Keep(MakeShader(ShaderText("Test/Defaults", "Geometry")));
  Material* material = NewMaterial(shader);
  EXPECT_FLOAT_EQ(material->GetFloat(Id("_Cutoff")), 0.5f);
  EXPECT_FLOAT_EQ(material->GetVector(Id("_Color")).y, 0.5f);
  EXPECT_EQ(material->GetRenderQueue(), 2000);
  // Shader defaults were added to the saved maps, so this setter updates one.
  material->SetFloat(Id("_Cutoff"), 0.75f);
  EXPECT_FLOAT_EQ(material->GetSavedProperties().floats.at(Id("_Cutoff")), 0.75f);
  // A property the shader does not declare reaches the sheet but not the saved maps.
  material->SetFloat(Id("_MaterialTestUndeclared"), 3.0f);
  EXPECT_FLOAT_EQ(material->GetFloat(Id("_MaterialTestUndeclared")), 3.0f);
  EXPECT_EQ(material->GetSavedProperties().floats.count(Id("_MaterialTestUndeclared")), 0u);
  material->ResetToDefaults();
  // The reset drops the undeclared 3.0 from the sheet, and a float found nowhere reads as 0.
  EXPECT_FLOAT_EQ(material->GetFloat(Id("_MaterialTestUndeclared")), 0.0f);
  // Texture scale and offset: the sheet's companion, else the saved entry, else identity.
  material->SetTextureScaleAndOffset(Id("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
  // The vector packs scale into x and y and offset into z and w, here (2, 3, 0.5, 0.25).
  Vector4f st = material->GetTextureScaleAndOffset(Id("_MainTex"));
  EXPECT_FLOAT_EQ(st.x, 2.0f);
  EXPECT_FLOAT_EQ(st.w, 0.25f);
  st = material->GetTextureScaleAndOffset(Id("_MaterialTestNoTex"));
  EXPECT_FLOAT_EQ(st.x, 1.0f);
  EXPECT_FLOAT_EQ(st.z, 0.0f);
  EXPECT_EQ(material->GetTexture(Id("_MaterialTestNoTex")), 0);
}

TEST_F(MaterialTest, NodeHoldingTheSharedDataKeepsTheOldSheet) {
  Shader* shader = Keep(MakeShader(ShaderText("Test/Shared", "Geometry")));
  Material* material = NewMaterial(shader);
  SharedMaterialData* node = material->AcquireBuiltSharedData();
  ASSERT_NE(node, nullptr);
  // One reference belongs to the material and one to this test, which plays the part of a render
  // node.
  EXPECT_EQ(node->GetRefCount(), 2);
  // Because the data has a second holder, the setter gives the material its own copy and changes
  // that. The node goes on seeing 0.5 while the material reads 0.9, and each block ends with one
  // reference.
  material->SetFloat(Id("_Cutoff"), 0.9f);
  const float* seen = node->properties.FindFloatValue(Id("_Cutoff"));
  ASSERT_NE(seen, nullptr);
  EXPECT_FLOAT_EQ(*seen, 0.5f);
  EXPECT_FLOAT_EQ(material->GetFloat(Id("_Cutoff")), 0.9f);
  EXPECT_NE(material->PeekSharedMaterialData(), node);
  EXPECT_EQ(node->GetRefCount(), 1);
  EXPECT_EQ(material->PeekSharedMaterialData()->GetRefCount(), 1);
  node->Release();
  // Without other holders the data is changed in place.
  const SharedMaterialData* own = material->PeekSharedMaterialData();
  // Now the material is the only holder, so the pointer must stay the same across the write.
  material->SetFloat(Id("_Cutoff"), 0.1f);
  EXPECT_EQ(material->PeekSharedMaterialData(), own);
}

TEST_F(MaterialTest, SetPassRefusesPassAndSubShaderIndicesOutOfRange) {
  Shader* shader = Keep(MakeShader(ShaderText("Test/Passes", "Geometry")));
  Material* material = NewMaterial(shader);
  // One subshader with one pass makes 0 the only valid value for both indices, so 1 and -1 test
  // either side of the range.
  ASSERT_EQ(material->GetPassCount(), 1);
  PassContext context;
  EXPECT_EQ(material->SetPass(1, context, 0), nullptr);
  EXPECT_EQ(material->SetPass(-1, context, 0), nullptr);
  EXPECT_EQ(material->SetPass(0, context, 1), nullptr);
  EXPECT_EQ(material->SetPass(0, context, -1), nullptr);
  // A valid pass applies (nothing to bind without a device) and leaves the context's keywords.
  material->EnableKeyword("MATERIAL_TEST_PASS");
  // Taken after the material's keyword is enabled, so the comparison fails if SetPass leaves that
  // keyword in the context.
  const ShaderKeywordSet before = context.keywords;
  material->SetPass(0, context, 0);
  EXPECT_TRUE(context.keywords == before);
}

TEST_F(MaterialTest, WrittenInNameOrderAndReadBackTheSame) {
  Shader* shader = Keep(MakeShader(ShaderText("Test/Write", "Geometry")));
  Material* material = NewMaterial(shader);
  // 5 differs from the shader's default of 1, so equality after reading shows that the value came
  // from the buffer.
  material->SetFloat(Id("_SrcBlend"), 5.0f);
  material->SetTag(GetShaderTagID("RenderType"), GetShaderTagID("MaterialTestNewTagValue"));
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*material, buffer, 0));
  const std::string bytes(buffer.begin(), buffer.end());
  // Properties declares _SrcBlend first and _Cutoff third, so finding _Cutoff, _DstBlend,
  // _SrcBlend in rising positions shows that entries are written by name and not in declaration
  // order.
  const size_t cutoff = bytes.find("_Cutoff"), dst = bytes.find("_DstBlend"), src = bytes.find("_SrcBlend");
  ASSERT_NE(cutoff, std::string::npos);
  ASSERT_NE(dst, std::string::npos);
  ASSERT_NE(src, std::string::npos);
  EXPECT_LT(cutoff, dst);
  EXPECT_LT(dst, src);

  // The copy starts without a shader, so the shader reference checked at the end is also read from
  // the buffer.
  Material* copy = Keep(Material::CreateObject());
  ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, 0));
  EXPECT_EQ(copy->GetSavedProperties().floats, material->GetSavedProperties().floats);
  EXPECT_EQ(copy->GetSavedProperties().colors, material->GetSavedProperties().colors);
  EXPECT_EQ(copy->GetSavedProperties().texEnvs.size(), material->GetSavedProperties().texEnvs.size());
  EXPECT_EQ(copy->GetTag(GetShaderTagID("RenderType")), GetShaderTagID("MaterialTestNewTagValue"));
  EXPECT_EQ(copy->GetShaderInstanceID(), shader->GetInstanceID());
}

TEST_F(MaterialTest, InstantiateForRendererMakesOnePrivateCopy) {
  Shader* shader = Keep(MakeShader(ShaderText("Test/Instance", "Geometry")));
  Material* material = NewMaterial(shader);
  material->SetName("Source");
  material->EnableKeyword("MATERIAL_TEST_INSTANCE");
  Material* copy = Keep(Material::InstantiateForRenderer(material, 4242, true));
  ASSERT_NE(copy, material);
  EXPECT_STREQ(copy->GetName(), "Source (Instance)");
  EXPECT_EQ(copy->GetOwnerRenderer(), 4242);
  EXPECT_STREQ(copy->GetShaderKeywordString().c_str(), "MATERIAL_TEST_INSTANCE");
  // A material already owned by renderer 4242 is returned as it is. The result is not passed to
  // Keep, since the copy is registered already.
  EXPECT_EQ(Material::InstantiateForRenderer(copy, 4242, true), copy);
  // Writing to the copy must not reach the source, which still reads the default 0.5.
  copy->SetFloat(Id("_Cutoff"), 0.2f);
  EXPECT_FLOAT_EQ(material->GetFloat(Id("_Cutoff")), 0.5f);
}
