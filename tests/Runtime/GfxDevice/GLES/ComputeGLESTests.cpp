// Compute on the OpenGL ES device: dispatches on the desktop 4.5 context that write a
// random-write texture and a compute buffer, read back exactly, and the lazy memory-barrier
// bookkeeping counted on the recording double.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestSupport.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"

namespace {

TEST(BarrierStateGLES, PendingBitsWaitForAnOperationThatNeedsThem) {
  RecordedApi r;
  r.LoadAndReset();
  BarrierStateGLES barriers;
  const uint64_t written = barriers.NextWrite();
  barriers.Note(kBarrierShaderStorage, written);
  barriers.Note(kBarrierPixelBuffer, written);  // not in the draw mask
  barriers.IssuePending(r.api);
  ASSERT_EQ(r.gl.Count("glMemoryBarrier"), 1u);
  EXPECT_EQ(r.gl.Last("glMemoryBarrier")->Arg(0), GL_SHADER_STORAGE_BARRIER_BIT);
  EXPECT_EQ(barriers.pending, GLbitfield(GL_PIXEL_BUFFER_BARRIER_BIT)) << "left for a later reader";
  // A resource no newer than the last barrier of its kind needs none.
  barriers.Note(kBarrierShaderStorage, written);
  EXPECT_EQ(barriers.pending & GL_SHADER_STORAGE_BARRIER_BIT, 0u);
  barriers.Ensure(r.api, kBarrierShaderStorage, written);
  EXPECT_EQ(r.gl.Count("glMemoryBarrier"), 1u);
  barriers.Ensure(r.api, kBarrierPixelBuffer, written);
  EXPECT_EQ(r.gl.Count("glMemoryBarrier"), 2u);
  EXPECT_EQ(barriers.pending, 0u);
}

class ComputeGLESTest : public GfxDeviceGLESFixture {
 protected:
  int32_t Renderer() const override { return kRendererOpenGLCore; }
  void SetUp() override {
    GfxDeviceGLESFixture::SetUp();
    if (device) {
      ASSERT_TRUE(GetGpuCapabilities().hasComputeShaders);
    }
  }
  ComputeProgramHandle Program(const std::string& source) {
    return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()));
  }
};

TEST_F(ComputeGLESTest, ADispatchWritesARandomWriteTexture) {
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\n"
      "layout(rgba8, binding = 0) writeonly uniform image2D result;\n"
      "void main() {\n  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
      "  bool right = p.x >= 32, top = p.y >= 32;\n"
      "  vec4 c = right ? (top ? vec4(1.0, 1.0, 1.0, 128.0 / 255.0) : vec4(0.0, 1.0, 0.0, 1.0))\n"
      "                 : (top ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0));\n"
      "  imageStore(result, p, c);\n}\n");
  ASSERT_NE(program, nullptr);
  const TextureID texture = device->AllocateTextureId();
  RenderSurfaceHandle color = device->CreateColorSurface(texture, 64, 64, 1, 1, kTexDim2D, 0, 0);
  ASSERT_TRUE(color.IsValid());
  device->BindUnorderedTexture(0, texture);
  EXPECT_TRUE(device->HasUnorderedTargets());
  device->DispatchComputeProgram(program, 8, 8, 1);
  device->UnbindUnorderedTargets();
  EXPECT_FALSE(device->HasUnorderedTargets());

  RenderTargetSetup setup{};
  setup.color[0] = color.object;
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  device->BindRenderTargets(setup);
  std::vector<uint8_t> pixels(64 * 64 * 4);
  ASSERT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(MatchesGolden("blit_quadrants", pixels, 64, 64)) << "the same four quadrants as the blit's";
  device->DestroySurface(color);
  device->DestroyComputeProgram(program);
  EXPECT_EQ(program, nullptr);
}

TEST_F(ComputeGLESTest, ADispatchWritesAComputeBufferReadBackAfterItsBarrier) {
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 64) in;\n"
      "layout(std430, binding = 1) buffer Values { uint values[]; };\n"
      "void main() { uint i = gl_GlobalInvocationID.x; values[i] = values[i] + i * i; }\n");
  ASSERT_NE(program, nullptr);
  const ComputeBufferID id = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(id, 64, 4, 0);
  std::vector<uint32_t> start(64, 7);
  device->SetComputeBufferData(id, start.data(), 256);
  device->BindUnorderedBuffer(1, id);
  device->DispatchComputeProgram(program, 1, 1, 1);
  const uint64_t before = device->GetBarrierState().lastBarrier[kBarrierBufferUpdate];
  std::vector<uint32_t> values(64, 0);
  device->GetComputeBufferData(id, values.data(), 256);
  EXPECT_GT(device->GetBarrierState().lastBarrier[kBarrierBufferUpdate], before) << "the read waited for the write";
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(values[i], 7 + i * i) << i;
  device->UnbindUnorderedTargets();
  device->DestroyComputeBuffer(id);
  device->DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, ConstantBuffersUploadWhenDirtyAndBindAtTheirPoints) {
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 16) in;\n"
      "layout(std140, binding = 3) uniform Params { uint base; uint scale; };\n"
      "layout(std430, binding = 1) buffer Values { uint values[]; };\n"
      "void main() { uint i = gl_GlobalInvocationID.x; values[i] = base + scale * i; }\n");
  ASSERT_NE(program, nullptr);
  const ComputeBufferID id = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(id, 16, 4, 0);
  device->BindUnorderedBuffer(1, id);
  const uint32_t sizes[2] = {16, 16};
  ConstantBufferHandle handles[2] = {};
  device->CreateComputeConstantBuffers(2, sizes, handles);
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[0], handles[1]);
  // Two buffers' bytes in one block; only the second is bound (the first has no point).
  uint32_t data[8] = {0, 0, 0, 0, 100, 3, 0, 0};
  const uint32_t offsets[2] = {0, 16};
  const int32_t points[2] = {-1, 3};
  auto dispatchAndRead = [&] {
    device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<uint32_t> values(16, 0);
    device->GetComputeBufferData(id, values.data(), 64);
    return values;
  };
  device->BindComputeConstantBuffers(2, handles, 0x3, sizeof(data), reinterpret_cast<const uint8_t*>(data), sizes,
                                     offsets, points);
  std::vector<uint32_t> values = dispatchAndRead();
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(values[i], 100 + 3 * i) << i;
  // Without its dirty bit the buffer keeps what it holds; with it, the new bytes arrive.
  data[4] = 7;
  device->BindComputeConstantBuffers(2, handles, 0x1, sizeof(data), reinterpret_cast<const uint8_t*>(data), sizes,
                                     offsets, points);
  EXPECT_EQ(dispatchAndRead()[1], 103u);
  device->BindComputeConstantBuffers(2, handles, 0x2, sizeof(data), reinterpret_cast<const uint8_t*>(data), sizes,
                                     offsets, points);
  EXPECT_EQ(dispatchAndRead()[1], 10u);
  // Bytes past the caller's data are never read.
  device->BindComputeConstantBuffers(2, handles, 0x2, 20, reinterpret_cast<const uint8_t*>(data), sizes, offsets,
                                     points);
  EXPECT_EQ(dispatchAndRead()[1], 10u);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));

  device->DestroyComputeConstantBuffers(2, handles);
  EXPECT_EQ(handles[0], nullptr);
  EXPECT_EQ(handles[1], nullptr);
  device->UnbindUnorderedTargets();
  device->DestroyComputeBuffer(id);
  device->DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, ADispatchWritesTheArgumentsOfAnIndirectDraw) {
  ComputeProgramHandle arguments = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "layout(std430, binding = 0) buffer Args { uint args[]; };\n"
      "void main() { args[0] = 3u; args[1] = 1u; args[2] = 0u; args[3] = 0u; }\n");
  ASSERT_NE(arguments, nullptr);
  const ComputeBufferID id = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(id, 4, 4, 0x100);
  device->BindUnorderedBuffer(0, id);
  device->DispatchComputeProgram(arguments, 1, 1, 1);
  device->UnbindUnorderedTargets();

  const std::string source =
      "#version 330\n#ifdef VERTEX\nvoid main() {\n"
      "  vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
      "  gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n}\n#endif\n"
      "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.5, 0.0, 1.0); }\n#endif\n";
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
  output.parameters = &parameters;
  output.inputAssignment = &inputs;
  auto* program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
  ASSERT_TRUE(program->IsSupported());
  GpuProgram* stages[kShaderStageCount] = {};
  stages[kShaderStageVertex] = program;
  device->SetShaders(stages, nullptr, nullptr);
  device->BeginFrame();
  device->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  GfxRasterState noCull;
  noCull.cullMode = kCullOff;
  device->SetRasterState(device->CreateRasterState(noCull));
  device->DrawWithoutBuffersIndirect(kPrimitiveTriangles, id, 0);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> pixels(64 * 64 * 4);
  ASSERT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_TRUE(AllPixelsAre(pixels, 255, 128, 0, 255));
  device->EndFrame();
  DeleteWithLabel(program, kMemGfxDevice);
  device->DestroyComputeBuffer(id);
  device->DestroyComputeProgram(arguments);
}

TEST_F(ComputeGLESTest, AppendCountersCountShaderWritesAndCopyIntoBuffers) {
  const std::string source =
      "#version 430\n#ifdef VERTEX\nvoid main() {\n"
      "  vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
      "  gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n}\n#endif\n"
      "#ifdef FRAGMENT\nlayout(std430, binding = 0) buffer Hits { uint hits[]; };\n"
      "layout(binding = 0, offset = 0) uniform atomic_uint Hits_counter;\nout vec4 c;\n"
      "void main() { uint i = atomicCounterIncrement(Hits_counter); hits[i % 16u] = 1u; c = vec4(1.0); }\n#endif\n";
  GpuProgramParameters parameters;
  CreateGpuProgramOutput output;
  output.parameters = &parameters;
  SetRenderThreadGfxDevice(device);  // buffer parameters are indexed by binding on GL
  auto* program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
  SetRenderThreadGfxDevice(nullptr);
  ASSERT_TRUE(program->IsSupported());
  ASSERT_GE(parameters.GetBufferParams().size(), 1u);
  EXPECT_EQ(parameters.GetBufferParams()[0].value0, 0) << "the counter's binding";

  const ComputeBufferID hits = device->AllocateComputeBufferId();
  const ComputeBufferID count = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(hits, 16, 4, 0x2);
  device->CreateComputeBuffer(count, 4, 4, 0);
  GpuProgram* stages[kShaderStageCount] = {};
  stages[kShaderStageVertex] = program;
  device->SetShaders(stages, nullptr, nullptr);
  device->BindUnorderedBuffer(0, hits);
  device->BeginFrame();
  GfxRasterState noCull;
  noCull.cullMode = kCullOff;
  device->SetRasterState(device->CreateRasterState(noCull));
  device->DrawWithoutBuffers(kPrimitiveTriangles, 3, 1);
  device->EndFrame();
  device->UnbindUnorderedTargets();
  device->CopyComputeBufferCount(hits, count, 4);
  uint32_t values[4] = {};
  device->GetComputeBufferData(count, values, sizeof(values));
  EXPECT_EQ(values[1], 64u * 64u) << "one increment per fragment of the 64x64 screen";
  EXPECT_EQ(values[0], 0u);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  DeleteWithLabel(program, kMemGfxDevice);
  device->DestroyComputeBuffer(hits);
  device->DestroyComputeBuffer(count);
}

TEST_F(ComputeGLESTest, BadTargetsAndProgramsAreReported) {
  LogCapture capture;
  device->BindUnorderedTexture(8, device->AllocateTextureId());
  EXPECT_NE(capture.Text().find("Random write target index out of bounds"), std::string::npos);
  EXPECT_FALSE(device->HasUnorderedTargets());
  // RGB565 cannot be a GL image unit format.
  const TextureID texture = device->AllocateTextureId();
  RenderSurfaceHandle color = device->CreateColorSurface(texture, 16, 16, 1, 1, kTexDim2D, 4, 0);
  ASSERT_TRUE(color.IsValid());
  device->BindUnorderedTexture(0, texture);
  device->ApplyPendingState();
  EXPECT_NE(capture.Text().find("Bad render texture format for random writes: Not supported as GL image unit format."),
            std::string::npos);
  device->UnbindUnorderedTargets();
  device->DestroySurface(color);
  EXPECT_EQ(Program("#version 430\nlayout(local_size_x = 1) in;\nvoid main() { nothing(); }\n"), nullptr);
}

}  // namespace
