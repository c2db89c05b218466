/*
 * Checks the manifest of built-in effect shaders for duplicates, missing passes and empty sources,
 * then compiles and links each listed program on a GLES device. The second test builds its
 * programs from the same manifest, so a new entry is covered as soon as it is listed.
 */
#include <gtest/gtest.h>

#include <set>

#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/TestSupport/EffectShaderManifest.h"

namespace {

using EffectShadersGLESTest = GfxDeviceGLESFixture;

TEST(EffectShaderManifest, ListsEveryBuiltInEffectShaderOnce) {
  std::set<std::string> names;
  for (const EffectShaderEntry& entry : ReadEffectShaderManifest()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_GE(entry.passes, 1) << entry.name;
    EXPECT_FALSE(ReadEffectShaderProgram(entry).empty()) << entry.file;
  }
  for (const char* name : {"Hidden/BlitCopy", "Hidden/Internal-Halo", "Hidden/Internal-Flare", "Hidden/CubeBlend",
                           "Hidden/CubeCopy", "Hidden/CubeBlur", "Hidden/Camera-DepthNormalTexture"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

TEST_F(EffectShadersGLESTest, EveryProgramCompilesAndLinksOnMesa) {
  const std::vector<EffectShaderEntry> entries = ReadEffectShaderManifest();
  ASSERT_FALSE(entries.empty());
  for (const EffectShaderEntry& entry : entries) {
    const std::string source = ReadEffectShaderProgram(entry);
    GpuProgramParameters parameters;
    VertexInputAssignment inputs;
    CreateGpuProgramOutput output;
    // The program fills these locals through pointers, so they must outlive its construction. A
    // fresh set per shader, like the fresh log capture, keeps one shader's inputs and messages
    // from being taken for another's.
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    LogCapture log;
    SetRenderThreadGfxDevice(device);
    auto* program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
    SetRenderThreadGfxDevice(nullptr);
    EXPECT_TRUE(program->IsSupported()) << entry.name << "\n" << log.Text();
    EXPECT_NE(inputs.inputMask & (1u << kVertexInputPosition), 0u) << entry.name;
    DeleteWithLabel(program, kMemGfxDevice);
  }
}

}  // namespace
