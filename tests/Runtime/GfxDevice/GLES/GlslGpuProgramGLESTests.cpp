// GLSL GPU programs: stage splitting and the source rules, attribute binding from the
// declared inputs, reflection into program parameters, value application through the
// uniform cache, and a mesh drawn with a reflected program against its golden image.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"

namespace {

// --- Sources -------------------------------------------------------------------------------------

TEST(GlslSources, StagesTakeTheCommonTextAndShortSectionsStayAlone) {
  // The two main bodies differ by one space, `{}` against `{ }`, so the searches below can tell
  // which stage's text ended up where.
  const char* source =
      "#version 300 es\n#define SHARED 1\n"
      "#ifdef VERTEX\nvoid main() {}\n#endif\n"
      "#ifdef FRAGMENT\nvoid main() { }\n#endif\n"
      "#ifdef GEOMETRY\n\n#endif\n";
  GlslStageSources stages = SplitGlslStages(source);
  EXPECT_EQ(stages.vertex.rfind("#version 300 es\n#define SHARED 1", 0), 0u);
  EXPECT_NE(stages.vertex.find("void main() {}"), std::string::npos);
  EXPECT_NE(stages.fragment.find("void main() { }"), std::string::npos);
  EXPECT_EQ(stages.fragment.find("void main() {}"), std::string::npos);
  EXPECT_TRUE(stages.geometry.empty()) << "2 characters: no common text, empty after trimming";
  EXPECT_TRUE(stages.hull.empty());
  EXPECT_TRUE(stages.domain.empty());
}

TEST(GlslSources, PrecisionAdrenoAndPowerVRRules) {
  // The rules read the capabilities through the api, so the test sets them by hand on a recorded
  // api and needs no such GPU.
  RecordedApi r;
  r.Load(kGLESLevelES3);
  r.gles.hasHighPrecisionFragment = true;
  const std::string plain = "#version 300 es\n#define A 1\nout vec4 c;\nvoid main() {}";
  // The default precision goes after the leading directives, since #version must stay first, and
  // before the first declaration that needs it.
  EXPECT_EQ(ApplyPrecisionRule(r.api, plain, false),
            "#version 300 es\n#define A 1\nprecision highp float;\nout vec4 c;\nvoid main() {}");
  const std::string named = "#version 300 es\nprecision mediump float;\nvoid main() {}";
  EXPECT_EQ(ApplyPrecisionRule(r.api, named, false), named);
  // Adreno on ES 3.0 only.
  r.gles.isAdreno = true;
  r.caps.glesLevel = kGLESLevelES3;
  // The define follows the #version line directly, as no directive may come before #version.
  EXPECT_EQ(ApplyAdrenoRule(r.api, named),
            "#version 300 es\n#define VELTO_ADRENO_ES3 1\nprecision mediump float;\nvoid main() {}");
  r.caps.glesLevel = kGLESLevelES31;
  EXPECT_EQ(ApplyAdrenoRule(r.api, named), named);
  // The PowerVR rename keeps the length.
  const std::string lod =
      "precision highp float;\nvoid main() { textureCubeLodEXT(s, d, 0.0); textureCubeGradEXT(s, d, a, b); }";
  LogCapture capture;
  // `textureCubeLodEXT` has 17 characters and `textureCubeLod` 14, so three spaces fill the gap.
  // The Grad name swaps EXT for ARB and needs none.
  const std::string renamed = ApplyPrecisionRule(r.api, lod, true);
  EXPECT_EQ(renamed.size(), lod.size());
  EXPECT_NE(renamed.find("textureCubeLod   (s"), std::string::npos);
  EXPECT_NE(renamed.find("textureCubeGradARB(s"), std::string::npos);
  EXPECT_NE(capture.Text().find("textureCubeLodEXT or textureCubeGradEXT usage detected.\n"), std::string::npos);
  // Desktop sources are left alone.
  RecordedApi desktop;
  desktop.Load(kGLESLevelGL45);
  // The same `plain` text gained a precision line on ES above; here it must come back unchanged.
  EXPECT_EQ(ApplyPrecisionRule(desktop.api, plain, false), plain);
}

// --- Programs on a real context ------------------------------------------------------------------

class GlslProgramTest : public GLESTargetTest {
 protected:
  // Programs go before the base fixture's teardown, while their context still exists, and with the
  // memory label they were created with. The pool is null unless a test made one, and deleting
  // null does nothing.
  void TearDown() override {
    if (Ready()) {
      for (GlslGpuProgramGLES* program : programs) DeleteWithLabel(program, kMemGfxDevice);
      delete pool;
    }
    GLESTargetTest::TearDown();
  }
  // The constructor compiles, links and reflects, writing its results through `output` into the
  // fixture's `parameters` and `inputs`. The fixture owns the program until TearDown, so tests
  // must not delete the returned pointer.
  GlslGpuProgramGLES* Build(const std::string& source, const char* name = "Test/Shader") {
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    programs.push_back(NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output, name));
    return programs.back();
  }
  // Both versions accept the same in/out syntax, so one shader body serves ES and desktop
  // contexts.
  std::string Version() const { return IsGLESLevelDesktop(api.GetLevel()) ? "#version 330\n" : "#version 300 es\n"; }

  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
  std::vector<GlslGpuProgramGLES*> programs;
  DataBufferPoolGLES* pool = nullptr;
};

// Position and colour from generated input names, a tint, and an unused texture coordinate
// whose name only appears in a comment.
std::string TintedSource(const std::string& version) {
  // All uniforms feed gl_Position or fragColor, because a linker may drop unused ones and
  // reflection would then not find them. The colour is vColor * _Tint plus a term scaled by
  // _Count, so with _Count at 0 the lights and the texture add nothing.
  return version +
         "#ifdef VERTEX\n"
         "// in_NORMAL0 and in_TANGENT0 are named here, and TANGENT twice: neither is an input.\n"
         "in vec2 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vColor;\nuniform mat4 _Space;\n"
         "void main() { gl_Position = _Space * vec4(in_POSITION0, 0.0, 1.0); vColor = in_COLOR0; }\n"
         "#endif\n"
         "#ifdef FRAGMENT\n"
         "in vec4 vColor;\nout vec4 fragColor;\nuniform vec4 _Tint;\nuniform int _Count;\n"
         "uniform vec4 _Lights[3];\nuniform sampler2D _MainTex;\n"
         "void main() { fragColor = vColor * _Tint + (_Lights[2] + texture(_MainTex, vec2(0.5))) * float(_Count); }\n"
         "#endif\n";
}

TEST_F(GlslProgramTest, BuildsBindsDeclaredInputsAndReflectsUniforms) {
  GlslGpuProgramGLES* program = Build(TintedSource(Version()));
  ASSERT_TRUE(program->IsSupported());
  EXPECT_EQ(program->GetStageKind(), kGpuProgramStageAll);
  EXPECT_TRUE(program->HasStage(kGlslSlotVertex));
  EXPECT_TRUE(program->HasStage(kGlslSlotFragment));
  EXPECT_FALSE(program->HasStage(kGlslSlotGeometry));
  EXPECT_FALSE(program->HasStage(kGlslSlotHull));
  EXPECT_FALSE(program->HasStage(kGlslSlotDomain));
  // Only the inputs the program declares are bound.
  EXPECT_EQ(inputs.inputMask, (1u << kVertexInputPosition) | (1u << kVertexInputColor));
  EXPECT_EQ(inputs.GetChannel(kVertexInputColor), kShaderChannelColor);
  // The vertex stage names normal and tangent only in a comment. A plain search for the names
  // would have set these bits.
  EXPECT_EQ(inputs.channelMask & (1u << kShaderChannelNormal), 0u);
  EXPECT_EQ(inputs.channelMask & (1u << kShaderChannelTangent), 0u);
  // Asks GL for the location, so the binding is checked in the linked program and not just in the
  // recorded masks.
  EXPECT_EQ(api.gl.glGetAttribLocation(program->GetGLProgram(), "in_COLOR0"), 1);

  // Returns the entry with this name's property id, or null when reflection made none. That is why
  // an ASSERT_NE comes before an entry's fields are read.
  auto find = [&](const char* name) -> const GpuValueParameter* {
    const int32_t id = GetShaderPropertyId(name);
    for (const GpuValueParameter& p : parameters.GetValueParams())
      if (p.nameId == id) return &p;
    return nullptr;
  };
  ASSERT_NE(find("_Tint"), nullptr);
  EXPECT_EQ(find("_Tint")->columnCount, 4);
  ASSERT_NE(find("_Count"), nullptr);
  EXPECT_EQ(find("_Count")->type, kShaderParamInt);
  ASSERT_NE(find("_Lights"), nullptr);
  EXPECT_EQ(find("_Lights")->columnCount, 0) << "the array's own entry has no components";
  // Array elements have entries of their own, named with the index but without brackets:
  // `_Lights[2]` is found as `_Lights2`. Its `index` is the uniform location GL gives for that
  // element.
  ASSERT_NE(find("_Lights2"), nullptr);
  EXPECT_EQ(find("_Lights2")->index, api.gl.glGetUniformLocation(program->GetGLProgram(), "_Lights[2]"));
  ASSERT_NE(find("_Space"), nullptr);
  EXPECT_TRUE(find("_Space")->isMatrix);
  ASSERT_EQ(parameters.GetTextureParams().size(), 1u);
  EXPECT_EQ(parameters.GetTextureParams()[0].index, 0);
  EXPECT_EQ(parameters.GetTextureParams()[0].dimension, kTexDim2D);
}

TEST_F(GlslProgramTest, AppliesValuesThroughTheUniformCache) {
  GlslGpuProgramGLES* program = Build(TintedSource(Version()));
  ASSERT_TRUE(program->IsSupported());
  ShaderPropertySheet sheet;
  sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(0.5f, 0.25f, 1.0f, 1.0f));
  // 2.9 tells truncation from rounding: the int uniform must become 2, not 3.
  sheet.SetFloat(GetShaderPropertyId("_Count"), 2.9f);
  BuiltinShaderParamValues builtins;
  dynamic_array<uint8_t> block(kMemTempAlloc);
  // PrepareValues writes the sheet's values into `block`, and Apply sends them from there. A later
  // change to the sheet therefore reaches GL only after both have run again, in this order.
  parameters.PrepareValues(&sheet, nullptr, builtins, block, nullptr, nullptr);
  program->Apply(*state, parameters, block.data());
  const GLuint name = program->GetGLProgram();
  EXPECT_EQ(api.GetCurrentProgram(), name);
  GLint count = -1;
  api.gl.glGetUniformiv(name, api.gl.glGetUniformLocation(name, "_Count"), &count);
  EXPECT_EQ(count, 2) << "ints are truncated";
  // Not in the device's table: looked up for the test.
  auto getUniformfv = reinterpret_cast<decltype(&::glGetUniformfv)>(EGLGetCoreProcAddress("glGetUniformfv"));
  ASSERT_NE(getUniformfv, nullptr);
  GLfloat tint[4] = {};
  const GLint tintLocation = api.gl.glGetUniformLocation(name, "_Tint");
  getUniformfv(name, tintLocation, tint);
  EXPECT_EQ(tint[1], 0.25f);
  // Unchanged values make no call: a value changed behind the cache stays.
  const GLfloat other[4] = {9, 9, 9, 9};
  // Writes straight to GL, past the cache. glUniform4fv acts on the current program, which is
  // still the one Apply made current.
  api.gl.glUniform4fv(tintLocation, 1, other);
  // The block still holds 0.25 for the second component. If Apply had sent it again, the read
  // below would give 0.25 instead of 9.
  program->Apply(*state, parameters, block.data());
  getUniformfv(name, tintLocation, tint);
  EXPECT_EQ(tint[1], 9.0f);
  // The new value differs from the cached one, so this time the call is made and replaces the 9
  // written behind the cache.
  sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(0.5f, 0.75f, 1.0f, 1.0f));
  parameters.PrepareValues(&sheet, nullptr, builtins, block, nullptr, nullptr);
  program->Apply(*state, parameters, block.data());
  getUniformfv(name, tintLocation, tint);
  EXPECT_EQ(tint[1], 0.75f);
}

TEST_F(GlslProgramTest, FailuresLeaveTheProgramUnsupportedWithANote) {
  LogCapture capture;
  // Only the vertex stage is wrong, as it uses an undeclared name. The log must therefore name the
  // vertex shader.
  GlslGpuProgramGLES* broken = Build(Version() +
                                         "#ifdef VERTEX\nvoid main() { gl_Position = nothing; }\n#endif\n"
                                         "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
                                     "Broken/Shader");
  EXPECT_FALSE(broken->IsSupported());
  EXPECT_EQ(broken->GetGLProgram(), 0u);
  EXPECT_NE(capture.Text().find("Note: Creation of internal variant of shader 'Broken/Shader' failed.\n"),
            std::string::npos);
  EXPECT_NE(capture.Text().find("-------- failed compiling:\nvertex shader\n"), std::string::npos);
  // An empty source builds nothing and reports nothing.
  GlslGpuProgramGLES* empty = Build("");
  EXPECT_EQ(empty->GetStageKind(), kGpuProgramStageAll);
  EXPECT_EQ(empty->GetGLProgram(), 0u);
}

TEST_F(GlslProgramTest, AMeshDrawnWithAReflectedProgramMatchesTheGolden) {
  GlslGpuProgramGLES* program = Build(TintedSource(Version()));
  ASSERT_TRUE(program->IsSupported());
  ShaderPropertySheet sheet;
  // A tint of 1 leaves the vertex colour as it is, and the identity matrix leaves the positions in
  // clip space. The output is then the plain coloured quads of the golden image.
  sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
  sheet.SetMatrix(GetShaderPropertyId("_Space"), Matrix4x4f::identity);
  BuiltinShaderParamValues builtins;
  dynamic_array<uint8_t> block(kMemTempAlloc);
  parameters.PrepareValues(&sheet, nullptr, builtins, block, nullptr, nullptr);
  program->Apply(*state, parameters, block.data());

  const auto& vertices = kVertexInputQuads;
  using Vertex = SceneVertex;
  // Two triangles for each quad: the first six indices use vertices 0 to 3, the last six vertices
  // 4 to 7. These are the 8 vertices and 12 indices passed to the calls below.
  const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  // The draw buffers below refer to the pool, so it has to outlive them. They end with the test
  // body, and TearDown deletes the pool after that.
  pool = new DataBufferPoolGLES(api);
  DrawBufferGLES vertexBuffer(*pool, kGfxBufferTargetVertex);
  vertexBuffer.Update(kGfxBufferUsageStatic, 0, sizeof(vertices), vertices);
  DrawBufferGLES indexBuffer(*pool, kGfxBufferTargetIndex);
  indexBuffer.Update(kGfxBufferUsageStatic, 0, sizeof(indices), indices);
  VertexChannelLayout layout{};
  // Two floats fill bytes 0 to 7 of a vertex, so the colour starts at byte 8. These offsets must
  // agree with the layout of SceneVertex.
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
  VertexDeclarationGLES declaration(layout);
  VertexStreamSource stream;
  stream.buffer = &vertexBuffer;
  stream.stride = sizeof(Vertex);
  api.SetCullMode(0);
  ClearTarget(0, 0, 0, 1);
  SetupVertexInputGLES(api, inputs, declaration, &stream, 1, 0, 8, nullptr);
  api.BindElementArrayBuffer(indexBuffer.GetGLName());
  api.DrawElements(kPrimitiveTriangles, 0, 12, 0, 1);
  // The index buffer is a local object, so its binding is dropped before it goes out of scope.
  api.BindElementArrayBuffer(0);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadTarget(), 64, 64));
}

class GlslProgramDesktopTest : public GlslProgramTest {
 protected:
  // With a desktop context Version() returns the 330 line, so the shared sources compile here
  // without changes.
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

TEST_F(GlslProgramDesktopTest, GeometryStagesRecordTheirInputTopology) {
  struct Case {
    const char* input;
    int topology;
  };
  for (Case c :
       {Case{"points", kPrimitivePoints}, Case{"lines", kPrimitiveLines}, Case{"triangles", kPrimitiveTriangles}}) {
    SCOPED_TRACE(c.input);
    // Only the input layout changes between cases. The shader reads just `gl_in[0]`, which exists
    // for points, lines and triangles alike, and emits a single point.
    const std::string source =
        Version() +
        "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef GEOMETRY\nlayout(" +
        std::string(c.input) +
        ") in;\nlayout(points, max_vertices = 1) out;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GlslGpuProgramGLES* program = Build(source);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->HasStage(kGlslSlotGeometry));
    // GL rejects draws whose primitive type does not fit the geometry shader's input, so the
    // program has to report which one it expects.
    EXPECT_EQ(program->GetExpectedInputTopology(), c.topology);
  }
}

TEST_F(GlslProgramDesktopTest, BuildsAndReflectsOnTheCoreContext) {
  GlslGpuProgramGLES* program = Build(TintedSource(Version()));
  ASSERT_TRUE(program->IsSupported());
  EXPECT_EQ(inputs.inputMask, (1u << kVertexInputPosition) | (1u << kVertexInputColor));
  EXPECT_EQ(parameters.GetTextureParams().size(), 1u);
}

}  // namespace
