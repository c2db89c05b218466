/*
 * Checks the installed MaterialServices against real Shader and Material objects built from short
 * shader texts. A ServicesScope must be alive before GetMaterialServices() is dereferenced. Each
 * test creates its material through the services, then reads results back from the services or
 * from the material itself. The second test also switches the replacement shader, which is set on
 * the services and not on the material, so it is put back to null before the test ends. Materials
 * are destroyed before the shader they were created from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"

namespace {

Shader* MakeTwoPassShader() {
  const std::string pass = "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } }";
  // The same pass text goes in twice, which is where the pass counts of 2 in the first test come
  // from. The two properties give the setters a declared float and a declared texture to work on.
  const std::string text =
      "Shader \"Test/Services\" { Properties { _Level (\"l\", Float) = 0.25 _MainTex (\"t\", 2D) = "
      "\"white\" {} } SubShader { " +
      pass + " " + pass + " } }";
  Shader* shader =
      static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

struct ServicesScope {
  // Tying install and uninstall to a scope removes the services even when a failed ASSERT returns
  // from the test early.
  ServicesScope() { InstallEngineMaterialServices(); }
  ~ServicesScope() { UninstallEngineMaterialServices(); }
};

}  // namespace

TEST(EngineMaterialServices, MaterialsAndShadersAnswerThroughTheServices) {
  ServicesScope scope;
  MaterialServices& services = *GetMaterialServices();
  Shader* shader = MakeTwoPassShader();
  Object* object = services.CreateMaterial(*shader);
  ASSERT_NE(object, nullptr);
  Material& material = *static_cast<Material*>(object);
  EXPECT_EQ(services.GetMaterialShader(material), shader->GetInstanceID());
  EXPECT_EQ(services.GetActiveSubShaderPassCount(*shader), 2);
  EXPECT_EQ(services.GetMaterialPassCount(material), 2);
  EXPECT_EQ(services.GetCachedSubShaderIndex(material, 0), 0);
  // An object of the wrong class is answered with a value no real result uses: -1 for a pass
  // count, 0 for a shader's instance ID.
  EXPECT_EQ(services.GetActiveSubShaderPassCount(material), -1) << "not a shader";
  EXPECT_EQ(services.GetMaterialShader(*shader), 0) << "not a material";

  const int32_t level = Id("_Level");
  EXPECT_TRUE(services.MaterialHasProperty(material, level));
  EXPECT_FALSE(services.MaterialHasProperty(material, Id("_Missing")));
  services.SetMaterialFloat(material, level, 0.75f);
  EXPECT_FLOAT_EQ(material.GetFloat(level), 0.75f);
  // The shader is passed as the texture because the check only compares instance IDs. The four
  // floats are scale x, scale y, offset x and offset y, so y of the combined vector reads back as
  // 3.
  services.SetMaterialTexture(material, Id("_MainTex"), shader, 2.0f, 3.0f, 0.5f, 0.0f);
  EXPECT_EQ(material.GetTexture(Id("_MainTex")), shader->GetInstanceID());
  EXPECT_FLOAT_EQ(material.GetTextureScaleAndOffset(Id("_MainTex")).y, 3.0f);

  SharedMaterialData* data = services.AcquireBuiltSharedData(material);
  ASSERT_NE(data, nullptr);
  // Gives back the reference that the acquire call handed to the caller.
  data->Release();
  EXPECT_EQ(services.GetOrCreateShaderKeyword("SERVICES_TEST_KEYWORD"),
            ShaderKeywords::GetOrCreate("SERVICES_TEST_KEYWORD"));
  DestroyObject(object);
  DestroyObject(shader);
}

TEST(EngineMaterialServices, TheCachedSubShaderFollowsTheReplacementShader) {
  ServicesScope scope;
  MaterialServices& services = *GetMaterialServices();
  const std::string pass = "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } }";
  // Builds one subshader per entry in types, in order, so an entry's position is the subshader
  // index expected below: in the replacement, "Transparent" is 0 and "Opaque" is 1.
  auto make = [&](const char* name, const std::vector<std::string>& types) {
    std::string text = std::string("Shader \"") + name + "\" {";
    for (const std::string& type : types)
      text += " SubShader { Tags { \"RenderType\" = \"" + type + "\" } " + pass + " }";
    text += " }";
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(text.data(), text.size());
    return shader;
  };
  Shader* opaque = make("Test/CachedOpaque", {"Opaque"});
  Shader* replacement = make("Test/CachedReplacement", {"Transparent", "Opaque"});
  Object* object = services.CreateMaterial(*opaque);
  ASSERT_NE(object, nullptr);
  Material& material = *static_cast<Material*>(object);
  const int32_t tag = GetShaderTagID("RenderType");

  const struct {
    Object* replacement;
    int32_t key;
    int32_t materialTag;  // the material's own value for the tag (-1: none)
    int32_t expected;
  } cases[] = {
      {nullptr, tag, -1, 0},                                        // no replacement: the active subshader
      {replacement, -1, -1, 0},                                     // no replacement tag: subshader 0
      {replacement, tag, -1, 1},                                    // the shader's "Opaque"
      {replacement, tag, GetShaderTagID("Transparent"), 0},         // the material's own value first
      {replacement, tag, GetShaderTagID("TransparentCutout"), -1},  // no subshader carries it
  };
  for (const auto& c : cases) {
    services.SetReplacementShader(c.replacement);
    // A tag set here stays on the material for the following rows, so rows with -1 have to come
    // before those that set a tag.
    if (c.materialTag >= 0) material.SetTag(tag, c.materialTag);
    EXPECT_EQ(services.GetCachedSubShaderIndex(material, c.key), c.expected) << c.key << " " << c.materialTag;
  }
  services.SetReplacementShader(replacement);
  // The material still carries "TransparentCutout" from the last row, which gave -1 with the live
  // replacement. Getting 0 now shows that the destroyed shader is no longer consulted.
  DestroyObject(replacement);  // a replacement destroyed meanwhile reads as none
  EXPECT_EQ(services.GetCachedSubShaderIndex(material, tag), 0);
  services.SetReplacementShader(nullptr);
  DestroyObject(object);
  DestroyObject(opaque);
}
