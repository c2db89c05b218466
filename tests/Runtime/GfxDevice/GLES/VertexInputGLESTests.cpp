// Index and vertex buffers, declarations and the vertex-input setup of the OpenGL ES device:
// meshes drawn on a real context and compared with golden images, and the attribute rules
// counted on the recording double.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"

namespace {

// Each channel entry reads as stream, byte offset, format and dimension. Position takes two
// floats, bytes 0 to 7, and the four colour bytes follow at 8, so one vertex is 12 bytes and
// callers must pass that as the stride. The colour dimension is a parameter so that a test can
// declare 3 and check that four bytes are still fed.
VertexChannelLayout PositionColorLayout(uint8_t colorDimension = 4) {
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, colorDimension};
  return layout;
}

// Pairs each program input with the channel that feeds it. Position ends up at attribute location
// 0 and colour at location 1, which the shader in BuildProgram has to match.
VertexInputAssignment PositionColorInputs() {
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  return inputs;
}

// --- The rules, on the recording double ----------------------------------------------------------

struct VertexInputRecorded : ::testing::Test {
  // Mapping and sync objects are both on by default here; a test that needs the copy path turns
  // mapping off before it makes its first buffer. The recorded API becomes the current one for the
  // test, and the destructor clears it again because r dies with the fixture.
  VertexInputRecorded() {
    r.gles.hasMapBufferRange = true;
    r.gles.hasSyncObjects = true;
    r.LoadAndReset();
    SetCurrentApiGLES(&r.api);
  }
  ~VertexInputRecorded() override { SetCurrentApiGLES(nullptr); }
  RecordedApi r;
  // Declared after r because it is built from r.api; members are destroyed in reverse, so the pool
  // goes while the API still exists.
  DataBufferPoolGLES pool{r.api};
};

TEST_F(VertexInputRecorded, UsagesMapToPoolUsages) {
  EXPECT_EQ(MapIndexBufferUsageGLES(kGfxBufferUsageStatic), kDataBufferIndexStatic);
  EXPECT_EQ(MapIndexBufferUsageGLES(kGfxBufferUsageStreamOut), kDataBufferIndexDynamic);
  // A usage value that is not in the enumeration falls back to dynamic.
  EXPECT_EQ(MapIndexBufferUsageGLES(9), kDataBufferIndexDynamic);
  EXPECT_EQ(MapVertexBufferUsageGLES(kGfxBufferUsageStream), kDataBufferVertexStream);
  EXPECT_EQ(MapVertexBufferUsageGLES(kGfxBufferUsageStreamOut), kDataBufferVertexGPUWritten);
  DrawBufferGLES index(pool, kGfxBufferTargetIndex);
  DrawBufferGLES vertex(pool, kGfxBufferTargetVertex);
  // A buffer that was never updated already reports the static usage of its target.
  EXPECT_EQ(index.GetPoolUsage(), kDataBufferIndexStatic);
  EXPECT_EQ(index.GetListIndex(), 1u);
  EXPECT_EQ(vertex.GetListIndex(), 0u);
  // GPU-written storage exists at once: nothing is uploaded into it.
  vertex.Update(kGfxBufferUsageStreamOut, 0, 96, nullptr);
  EXPECT_TRUE(vertex.GetDataBuffer()->IsAllocated());
}

// Storage is kept only when the usage is unchanged, the new size fits and the GPU is not using it.
// Each further update below breaks one of the conditions or none of them.
TEST_F(VertexInputRecorded, UpdatesReuseStorageTheGPUIsDoneWith) {
  DrawBufferGLES buffer(pool, kGfxBufferTargetVertex);
  std::vector<uint8_t> data(256, 1);
  buffer.Update(kGfxBufferUsageDynamic, 3, 256, data.data());
  EXPECT_EQ(buffer.GetMode(), 3);
  DataBufferGLES* first = buffer.GetDataBuffer();
  buffer.Update(kGfxBufferUsageDynamic, 3, 200, data.data());
  EXPECT_EQ(buffer.GetDataBuffer(), first) << "same usage, smaller, not in flight";
  // Stands in for a draw that reads the buffer. The size and usage of the next update still match,
  // so being in flight is the only reason for it to get other storage.
  first->MarkUsedByRendering();
  buffer.Update(kGfxBufferUsageDynamic, 3, 200, data.data());
  EXPECT_NE(buffer.GetDataBuffer(), first) << "the GPU may still read the old storage";
  // A new usage belongs to another pool usage, so the dynamic storage cannot serve it, whatever
  // its size.
  buffer.Update(kGfxBufferUsageStatic, 0, 200, data.data());
  EXPECT_EQ(buffer.GetDataBuffer()->GetUsage(), kDataBufferVertexStatic);
}

TEST_F(VertexInputRecorded, MappedWritesRunToTheEndAndFlushWhatWasWritten) {
  DrawBufferGLES buffer(pool, kGfxBufferTargetVertex);
  buffer.Update(kGfxBufferUsageDynamic, 0, 1024, nullptr);
  r.gl.Clear();
  // A size of 0 means up to the end of the buffer: 1024 - 256 = 768 bytes are mapped.
  void* mapping = buffer.BeginWrite(256, 0);
  ASSERT_NE(mapping, nullptr);
  const GLCall* map = r.gl.Last("glMapBufferRange");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Arg(1), 256);
  EXPECT_EQ(map->Arg(2), 768);
  // In GL access bits 58 is 2 + 8 + 16 + 32: write, invalidate buffer, explicit flush and
  // unsynchronized. The stream case below expects 50, which is the same set without the 8.
  EXPECT_EQ(map->Arg(3), 58);
  buffer.CommitWrite(100);
  // With explicit flushing only the flushed bytes are sure to reach the buffer, so the commit has
  // to pass on the count really written, 100 of the 768 mapped.
  EXPECT_EQ(r.gl.Last("glFlushMappedBufferRange")->Arg(2), 100);
  EXPECT_EQ(r.gl.Count("glUnmapBuffer"), 1u);
  // Static buffers are written by Update only when buffers can be mapped.
  DrawBufferGLES fixed(pool, kGfxBufferTargetIndex);
  fixed.Update(kGfxBufferUsageStatic, 0, 64, nullptr);
  EXPECT_EQ(fixed.BeginWrite(0, 0), nullptr);
  // Stream buffers map without invalidation.
  DrawBufferGLES stream(pool, kGfxBufferTargetVertex);
  stream.Update(kGfxBufferUsageStream, 0, 64, nullptr);
  ASSERT_NE(stream.BeginWrite(0, 32), nullptr);
  EXPECT_EQ(r.gl.Last("glMapBufferRange")->Arg(3), 50);
  stream.CommitWrite(32);
}

// Without mapping, BeginWrite hands out memory on the CPU side and CommitWrite uploads the written
// part with glBufferSubData. Here even a static buffer can be written this way, unlike in the
// mapped case.
TEST_F(VertexInputRecorded, WithoutMappingWritesGoThroughTheCopyAtTheirOffset) {
  r.gles.hasMapBufferRange = false;
  DrawBufferGLES buffer(pool, kGfxBufferTargetVertex);
  buffer.Update(kGfxBufferUsageStatic, 0, 64, nullptr);
  auto* bytes = static_cast<uint8_t*>(buffer.BeginWrite(16, 8));
  ASSERT_NE(bytes, nullptr);
  std::memset(bytes, 7, 8);
  // Cleared between the write and the commit, so that the upload found below can only come from
  // CommitWrite.
  r.gl.Clear();
  buffer.CommitWrite(8);
  const GLCall* upload = r.gl.Last("glBufferSubData");
  ASSERT_NE(upload, nullptr);
  // The upload goes to offset 16, where the write began, and covers 8 bytes, not the whole 64.
  EXPECT_EQ(upload->Arg(1), 16);
  EXPECT_EQ(upload->Arg(2), 8);
  EXPECT_FALSE(buffer.HasCPUCopy()) << "static buffers give the copy up";
  DrawBufferGLES dynamic(pool, kGfxBufferTargetVertex);
  dynamic.Update(kGfxBufferUsageDynamic, 0, 64, nullptr);
  ASSERT_NE(dynamic.BeginWrite(0, 0), nullptr);
  dynamic.CommitWrite(64);
  // A dynamic buffer keeps its copy after the commit, even when the whole buffer was written.
  EXPECT_TRUE(dynamic.HasCPUCopy());
}

TEST_F(VertexInputRecorded, AttributesFollowTheProgramInputsAndTheDeclaration) {
  DrawBufferGLES buffer(pool, kGfxBufferTargetVertex);
  buffer.Update(kGfxBufferUsageStatic, 0, 240, nullptr);
  VertexDeclarationCacheGLES cache;
  // A colour of dimension 3 still feeds four normalised bytes.
  VertexDeclaration* declaration = cache.GetVertexDecl(PositionColorLayout(3));
  // Equal layouts give the same declaration object, so declarations can be compared by pointer.
  EXPECT_EQ(cache.GetVertexDecl(PositionColorLayout(3)), declaration);
  VertexInputAssignment inputs = PositionColorInputs();
  inputs.Assign(kVertexInputTexCoord, kShaderChannelVertex);       // unindexed: warned and skipped
  inputs.Assign(kVertexInputGeneric0 + 12, kShaderChannelVertex);  // location 12: beyond the maximum
  VertexStreamSource stream;
  stream.buffer = &buffer;
  stream.stride = 12;
  // Enabled before the recording is cleared, so the enable is not counted but the API's cached
  // state still has location 5 on.
  r.api.SetVertexAttribute(5, 99, 0, 2, 0, 8, 0);  // left on by an earlier draw
  r.gl.Clear();
  LogCapture capture;
  // The arguments after the stream are one stream, base vertex 2 and four vertices. The base
  // vertex is folded into each attribute's offset.
  SetupVertexInputGLES(r.api, inputs, *declaration, &stream, 1, 2, 4, nullptr);
  EXPECT_NE(capture.Text().find("Warning: unspecified texcoord bound\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("Warning: Exceeds maximum vertex attributes.\n"), std::string::npos);
  std::vector<GLCall> pointers = r.gl.Calls("glVertexAttribPointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0].Arg(0), 0);
  EXPECT_EQ(pointers[0].Arg(1), 2);
  EXPECT_EQ(pointers[0].Arg(5), 24);  // base vertex 2 x stride 12
  EXPECT_EQ(pointers[1].Arg(0), 1);
  EXPECT_EQ(pointers[1].Arg(1), 4);
  EXPECT_EQ(pointers[1].Arg(2), GL_UNSIGNED_BYTE);
  EXPECT_EQ(pointers[1].Arg(3), GL_TRUE);
  // The colour's own offset is added to the base: 2 x 12 + 8 = 32.
  EXPECT_EQ(pointers[1].Arg(5), 32);
  // Locations above 0 that were not set are disabled (the cache skips those already off).
  ASSERT_EQ(r.gl.Count("glDisableVertexAttribArray"), 1u);
  EXPECT_EQ(r.gl.Last("glDisableVertexAttribArray")->Arg(0), 5);
  // One bit for each location: position at 0 and colour at 1 give 1 + 2 = 3, and bit 5 is gone.
  EXPECT_EQ(r.api.GetEnabledVertexAttributes(), 3u);
}

TEST_F(VertexInputRecorded, IntegerChannelsUseIntegerPointersAndMissingStreamsAreSkipped) {
  DrawBufferGLES buffer(pool, kGfxBufferTargetVertex);
  buffer.Update(kGfxBufferUsageStatic, 0, 64, nullptr);
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelTexCoord1] = {0, 12, kChannelFormatUInt32, 2};
  layout.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3};  // stream 1: none given
  // Built directly, without the cache; the setup takes either kind.
  VertexDeclarationGLES declaration(layout);
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputTexCoord0 + 1, kShaderChannelTexCoord1);
  inputs.Assign(kVertexInputNormal, kShaderChannelNormal);
  VertexStreamSource stream;
  stream.buffer = &buffer;
  stream.stride = 20;
  r.gl.Clear();
  // The normal's stream equals the stream count: with no vertices, it is skipped.
  SetupVertexInputGLES(r.api, inputs, declaration, &stream, 1, 0, 0, nullptr);
  ASSERT_EQ(r.gl.Count("glVertexAttribIPointer"), 1u);
  EXPECT_EQ(r.gl.Last("glVertexAttribIPointer")->Arg(0), 4);  // texcoord 1 at location 4
  EXPECT_EQ(r.gl.Last("glVertexAttribIPointer")->Arg(2), GL_UNSIGNED_INT);
  // The one float pointer belongs to the position. The normal would have made a second, but its
  // stream 1 is not among the one stream passed.
  EXPECT_EQ(r.gl.Count("glVertexAttribPointer"), 1u);
}

// --- Meshes drawn on a real context --------------------------------------------------------------

class VertexInputRealTest : public GLESTargetTest {
 protected:
  // The base class has to run first, since it decides whether a context is ready. Without one the
  // pool stays null, and TearDown makes the same check before it frees anything.
  void SetUp() override {
    GLESTargetTest::SetUp();
    if (!Ready()) return;
    pool = new DataBufferPoolGLES(api);
    api.SetCullMode(0);
  }
  // The program and the pool are released before the base class tears down, while their context
  // still exists.
  void TearDown() override {
    if (Ready()) {
      api.DeleteProgram(program);
      delete pool;
    }
    GLESTargetTest::TearDown();
  }
  /// A program whose inputs sit at the locations the setup gives position and colour.
  void BuildProgram() {
    // Both versions allow layout locations on vertex inputs, so one body serves desktop and ES.
    // The version line is put in front because GLSL wants it before any other statement.
    const bool desktop = IsGLESLevelDesktop(api.GetLevel());
    const std::string version = desktop ? "#version 330\n" : "#version 300 es\n";
    const std::string vertexSource = version +
                                     "layout(location = 0) in vec2 position;\n"
                                     "layout(location = 1) in vec4 color;\nout vec4 vColor;\n"
                                     "void main() { gl_Position = vec4(position, 0.0, 1.0); vColor = color; }\n";
    const std::string fragmentSource =
        version +
        "precision mediump float;\nin vec4 vColor;\nout vec4 fragColor;\nvoid main() { fragColor = vColor; }\n";
    GLuint vertex = api.CompileShader(kGLStageVertex, vertexSource.c_str());
    GLuint fragment = api.CompileShader(kGLStageFragment, fragmentSource.c_str());
    ASSERT_TRUE(api.CheckShaderCompiled(vertex));
    ASSERT_TRUE(api.CheckShaderCompiled(fragment));
    // The zeros are the stages between vertex and fragment, which this program does not have.
    program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckProgramLinked(program));
    // A linked program keeps its own code, so the shader objects are no longer needed.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    api.UseProgram(program);
  }
  void DrawTwoQuads();

  // Owned by the fixture: made in SetUp and deleted in TearDown.
  DataBufferPoolGLES* pool = nullptr;
  GLuint program = 0;
};

using Vertex = SceneVertex;

// Two axis-aligned quads on pixel edges: an orange one at the lower left, drawn with base
// vertex 0, and a cyan one at the upper right, drawn from the same indices with base vertex 4.
void VertexInputRealTest::DrawTwoQuads() {
  const auto& vertices = kVertexInputQuads;
  // Two triangles that share the diagonal from 0 to 2. With base vertex 4 the same indices reach
  // vertices 4 to 7, the second quad.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  DrawBufferGLES vertexBuffer(*pool, kGfxBufferTargetVertex);
  vertexBuffer.Update(kGfxBufferUsageStatic, 0, sizeof(vertices), vertices);
  DrawBufferGLES indexBuffer(*pool, kGfxBufferTargetIndex);
  // Written through a mapping (or the copy), not an update.
  indexBuffer.Update(kGfxBufferUsageDynamic, 0, sizeof(indices), nullptr);
  void* write = indexBuffer.BeginWrite(0, 0);
  ASSERT_NE(write, nullptr);
  std::memcpy(write, indices, sizeof(indices));
  indexBuffer.CommitWrite(sizeof(indices));

  VertexDeclarationCacheGLES cache;
  VertexDeclaration* declaration = cache.GetVertexDecl(PositionColorLayout());
  VertexStreamSource stream;
  stream.buffer = &vertexBuffer;
  stream.stride = sizeof(Vertex);
  const float black[4] = {0, 0, 0, 1};
  api.ClearTarget(GL_COLOR_BUFFER_BIT, black, 1.0f, 0);
  api.BindElementArrayBuffer(indexBuffer.GetGLName());
  for (uint32_t baseVertex : {0u, 4u}) {
    // Without base-vertex draws the base vertex goes into the attribute offsets.
    const bool native = caps.hasBaseVertex;
    // The base vertex goes either into the offsets here or into the draw below, never both, or the
    // second quad would start at vertex 8. The setup is repeated for each quad because the offsets
    // may change.
    SetupVertexInputGLES(api, PositionColorInputs(), *declaration, &stream, 1, native ? 0 : baseVertex, 8, nullptr);
    api.DrawElements(kPrimitiveTriangles, 0, 6, native ? int(baseVertex) : 0, 1);
  }
  // Unbound before indexBuffer leaves scope at the end of this function.
  api.BindElementArrayBuffer(0);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VertexInputRealTest, IndexedMeshesWithADeclarationMatchTheGolden) {
  BuildProgram();
  DrawTwoQuads();
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadTarget(), 64, 64));
  // The same scene with the base vertex applied through the attribute offsets.
  caps.hasBaseVertex = !caps.hasBaseVertex;
  // The flag is now reversed, so this draw takes the other branch in DrawTwoQuads and must give
  // the same picture.
  DrawTwoQuads();
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadTarget(), 64, 64));
}

class VertexInputDesktopTest : public VertexInputRealTest {
 protected:
  // The only difference from the base fixture: the context is asked for as desktop OpenGL, which
  // also makes BuildProgram choose the desktop shader version.
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

TEST_F(VertexInputDesktopTest, IndexedMeshesMatchTheSameGolden) {
  BuildProgram();
  DrawTwoQuads();
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadTarget(), 64, 64));
}

}  // namespace
