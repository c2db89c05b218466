// The shader texts the player ships parse and build on a device of the null kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderErrors.h"

// Walks the shader directory itself, so a newly added .shader file is covered without touching
// this test. It uses EXPECT rather than ASSERT, so one broken shader is reported and the rest are
// still tried; deleting a null result is then harmless.
TEST(BuiltinShaderText, EveryShippedShaderBuildsWithoutErrors) {
  size_t count = 0;
  for (const auto& file : std::filesystem::directory_iterator(VELTO_BUILTIN_SHADERS_DIR)) {
    if (file.path().extension() != ".shader") continue;
    // Binary mode keeps the bytes as stored, so the size passed on matches the file.
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ShaderErrors errors;
    Glintform::LoadedShader* shader =
        CreateShaderFromSource(text.data(), text.size(), nullptr, false, nullptr, errors, kRendererNull, nullptr);
    EXPECT_NE(shader, nullptr) << file.path() << ": " << errors.First();
    EXPECT_FALSE(errors.HasErrors()) << file.path() << ": " << errors.First();
    delete shader;
    ++count;
  }
  // An empty directory would run no checks in the loop at all; this makes that case fail.
  EXPECT_GE(count, 1u);
}

namespace {

// The caller owns the returned shader and deletes it. A file that cannot be opened gives an empty
// text here, so the failure shows up only in the result and in the errors.
Glintform::LoadedShader* BuildShipped(const char* file, ShaderErrors& errors) {
  std::ifstream in(std::string(VELTO_BUILTIN_SHADERS_DIR) + "/" + file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return CreateShaderFromSource(text.data(), text.size(), nullptr, false, nullptr, errors, kRendererNull, nullptr);
}

}  // namespace

TEST(BuiltinShaderText, ClearHasEightPassesAndSpritesAreTransparentWithTheExternalAlphaVariant) {
  ShaderErrors errors;
  Glintform::LoadedShader* clear = BuildShipped("Internal-Clear.shader", errors);
  ASSERT_NE(clear, nullptr) << errors.First();
  EXPECT_EQ(clear->subShaders[0]->passes.size(), 8u);
  delete clear;

  Glintform::LoadedShader* sprites = BuildShipped("Sprites-Default.shader", errors);
  ASSERT_NE(sprites, nullptr) << errors.First();
  EXPECT_EQ(sprites->renderQueue, 3000);
  EXPECT_TRUE(sprites->ignoreProjector);
  // The pass keeps its programs in an array, with the fragment program in slot 2.
  Glintform::Program* fragment = sprites->subShaders[0]->passes[0]->state.programs[2];
  ASSERT_NE(fragment, nullptr);
  ASSERT_EQ(fragment->GetSubPrograms().size(), 2u);
  ShaderKeywordSet external;
  external.Enable(ShaderKeywords::GetOrCreate("ETC1_EXTERNAL_ALPHA"));
  ShaderKeywordSet used;
  int32_t status = 0;
  // The keyword set decides which sub-program is returned: with ETC1_EXTERNAL_ALPHA on it is the
  // second, with an empty set the first. Comparing pointers proves which variant was picked, not
  // just that one was found.
  EXPECT_EQ(fragment->GetSubProgram(external, used, status), fragment->GetSubPrograms()[1]);
  EXPECT_EQ(fragment->GetSubProgram(ShaderKeywordSet(), used, status), fragment->GetSubPrograms()[0]);
  delete sprites;
}
