// The shader texts the player ships parse and build on a device of the null kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderErrors.h"

TEST(BuiltinShaderText, EveryShippedShaderBuildsWithoutErrors) {
  size_t count = 0;
  for (const auto& file : std::filesystem::directory_iterator(VELTO_BUILTIN_SHADERS_DIR)) {
    if (file.path().extension() != ".shader") continue;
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
  EXPECT_GE(count, 1u);
}
