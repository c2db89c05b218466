/*
 * Checks which subshader of a replacement shader is chosen for a material's shader, by comparing
 * the value of a given tag. Small shaders are built from text so that each subshader's index and
 * tag value are known. The result is an index, or -1 when nothing matches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/ReplacementSubShader.h"

namespace {

const char* const kPass = "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } }";

/// A shader with one subshader per render type ("" leaves the tag out).
Shader* MakeShader(const char* name, const std::vector<std::string>& renderTypes) {
  std::string text = std::string("Shader \"") + name + "\" {";
  for (const std::string& type : renderTypes) {
    text += " SubShader { ";
    if (!type.empty()) text += "Tags { \"RenderType\" = \"" + type + "\" } ";
    text += std::string(kPass) + " }";
  }
  text += " }";
  Shader* shader =
      static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

}  // namespace

TEST(ReplacementSubShader, TheReplacementsSubShaderWithTheMaterialsTagValueIsChosen) {
  Shader* opaque = MakeShader("Test/ReplaceOpaque", {"Opaque"});
  Shader* untagged = MakeShader("Test/ReplaceUntagged", {""});
  Shader* replacement = MakeShader("Test/Replacement", {"Transparent", "Opaque"});
  const int32_t tag = GetShaderTagID("RenderType");
  const int32_t transparent = GetShaderTagID("Transparent");
  const int32_t cutout = GetShaderTagID("TransparentCutout");

  // Without a replacement the material's own shader keeps its active subshader.
  EXPECT_EQ(ChooseReplacementSubShader(*opaque, nullptr, tag, -1), opaque->GetActiveSubShaderIndex());
  // A tag of -1 means that no tag is compared, and the first subshader is taken.
  EXPECT_EQ(ChooseReplacementSubShader(*opaque, replacement, -1, -1), 0);
  EXPECT_EQ(ChooseReplacementSubShader(*opaque, replacement, tag, -1), 1);
  EXPECT_EQ(ChooseReplacementSubShader(*opaque, replacement, tag, transparent), 0);  // the cached value holds
  // The cached value has no counterpart in the replacement. Although the shader's own "Opaque"
  // would match, it is not tried.
  EXPECT_EQ(ChooseReplacementSubShader(*opaque, replacement, tag, cutout), -1);
  EXPECT_EQ(ChooseReplacementSubShader(*untagged, replacement, tag, -1), -1);
  for (Shader* shader : {opaque, untagged, replacement}) DestroyObject(shader);
}
