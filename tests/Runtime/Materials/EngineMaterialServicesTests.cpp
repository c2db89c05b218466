#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"

namespace {

Shader* MakeTwoPassShader() {
  const std::string pass = "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } }";
  const std::string text = "Shader \"Test/Services\" { Properties { _Level (\"l\", Float) = 0.25 _MainTex (\"t\", 2D) = "
                           "\"white\" {} } SubShader { " + pass + " " + pass + " } }";
  Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

struct ServicesScope {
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
  EXPECT_EQ(services.GetActiveSubShaderPassCount(material), -1) << "not a shader";
  EXPECT_EQ(services.GetMaterialShader(*shader), 0) << "not a material";

  const int32_t level = Id("_Level");
  EXPECT_TRUE(services.MaterialHasProperty(material, level));
  EXPECT_FALSE(services.MaterialHasProperty(material, Id("_Missing")));
  services.SetMaterialFloat(material, level, 0.75f);
  EXPECT_FLOAT_EQ(material.GetFloat(level), 0.75f);
  services.SetMaterialTexture(material, Id("_MainTex"), shader, 2.0f, 3.0f, 0.5f, 0.0f);
  EXPECT_EQ(material.GetTexture(Id("_MainTex")), shader->GetInstanceID());
  EXPECT_FLOAT_EQ(material.GetTextureScaleAndOffset(Id("_MainTex")).y, 3.0f);

  SharedMaterialData* data = services.AcquireBuiltSharedData(material);
  ASSERT_NE(data, nullptr);
  data->Release();
  EXPECT_EQ(services.GetOrCreateShaderKeyword("SERVICES_TEST_KEYWORD"),
            ShaderKeywords::GetOrCreate("SERVICES_TEST_KEYWORD"));
  DestroyObject(object);
  DestroyObject(shader);
}
