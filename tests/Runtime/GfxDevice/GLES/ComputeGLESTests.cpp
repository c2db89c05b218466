// Compute on the OpenGL ES device: dispatches on the desktop 4.5 context that write a
// random-write texture and a compute buffer, read back exactly; kernels reflected into their
// resource lists, dispatch resources and compute uniforms; and the lazy memory-barrier
// bookkeeping, counted on the recording double and on the real context.
//
// Sections: Pending barriers; The fixture; Dispatches read back; Reflection, dispatch resources and
// uniforms; Barriers and counters on the real context.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"

// --- Pending barriers ----------------------------------------------------------------------------

namespace {

// One write stamp is noted under two barrier kinds. `IssuePending` flushes just the kinds that a
// draw waits for, while `Ensure` issues a barrier for one kind at once, and only if the stamp is
// newer than the last barrier of that kind. The recording double counts the calls, so each step
// shows whether a barrier was made or saved.
TEST(BarrierStateGLES, PendingBitsWaitForAnOperationThatNeedsThem) {
  RecordedApi r;
  r.LoadAndReset();
  BarrierStateGLES barriers;
  const uint64_t written = barriers.NextWrite();
  barriers.Note(kBarrierShaderStorage, written);
  barriers.Note(kBarrierPixelBuffer, written);  // not in the draw mask
  barriers.IssuePending(r.api);
  // Two kinds were noted, but one call goes out and its argument is the storage bit alone. The
  // pixel-buffer bit has to survive in `pending`, or a later pixel-buffer read would go ahead
  // without its barrier.
  ASSERT_EQ(r.gl.Count("glMemoryBarrier"), 1u);
  EXPECT_EQ(r.gl.Last("glMemoryBarrier")->Arg(0), GL_SHADER_STORAGE_BARRIER_BIT);
  EXPECT_EQ(barriers.pending, GLbitfield(GL_PIXEL_BUFFER_BARRIER_BIT)) << "left for a later reader";
  // A resource no newer than the last barrier of its kind needs none.
  barriers.Note(kBarrierShaderStorage, written);
  EXPECT_EQ(barriers.pending & GL_SHADER_STORAGE_BARRIER_BIT, 0u);
  // The storage barrier above already covers this stamp, so the count stays at 1. The pixel-buffer
  // kind has had no barrier yet, so the next `Ensure` raises the count to 2 and clears the last
  // pending bit.
  barriers.Ensure(r.api, kBarrierShaderStorage, written);
  EXPECT_EQ(r.gl.Count("glMemoryBarrier"), 1u);
  barriers.Ensure(r.api, kBarrierPixelBuffer, written);
  EXPECT_EQ(r.gl.Count("glMemoryBarrier"), 2u);
  EXPECT_EQ(barriers.pending, 0u);
}

// --- The fixture ---------------------------------------------------------------------------------

class ComputeGLESTest : public GfxDeviceGLESFixture {
 protected:
  // Selects the desktop core renderer, whose context accepts the `#version 430` kernels that the
  // tests compile.
  int32_t Renderer() const override { return kRendererOpenGLCore; }
  void SetUp() override {
    GfxDeviceGLESFixture::SetUp();
    // The device can be null after the base set-up, so it is tested before use. A fatal failure in
    // SetUp keeps gtest from running the test body, so no test dispatches on a context without
    // compute.
    if (device) {
      ASSERT_TRUE(GetGpuCapabilities().hasComputeShaders);
    }
  }
  void TearDown() override {
    // Undoes the hook of `RecordMemoryBarriers` while the device still exists, so that the base
    // tear-down runs on the real entry point. The saved pointer is null in a test that never
    // recorded, and then there is nothing to put back.
    if (device && m_RealMemoryBarrier) device->GetApi().gl.glMemoryBarrier = m_RealMemoryBarrier;
    GfxDeviceGLESFixture::TearDown();
  }
  // Passes the source as bytes with its exact length, without the terminator. A source that fails
  // to compile gives a null handle, so callers assert on it before use. The caller ends the handle
  // with `DestroyComputeProgram`.
  ComputeProgramHandle Program(const std::string& source) {
    return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()));
  }
  /// A draw program whose buffer parameters are indexed by binding, as on the device.
  GlslGpuProgramGLES* DrawProgram(const std::string& source, GpuProgramParameters& parameters) {
    // The output refers to the caller's `parameters`, so what the constructor reflects can be read
    // there afterwards. The caller owns the program and frees it with `DeleteWithLabel` under the
    // same label, `kMemGfxDevice`.
    CreateGpuProgramOutput output;
    output.parameters = &parameters;
    // The render-thread device is set only around the constructor and cleared right after it, so
    // nothing later in the test depends on it.
    SetRenderThreadGfxDevice(device);
    auto* program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
    SetRenderThreadGfxDevice(nullptr);
    return program;
  }
  /// One frame of a full-screen triangle drawn with the program, the buffer its random-write
  /// target 0.
  void DrawFullScreenWritingInto(GpuProgram* program, ComputeBufferID target) {
    // Only the vertex slot is filled: the one program is built from a source with both the VERTEX
    // and the FRAGMENT section. The other slots must be null, which the empty initialiser ensures.
    GpuProgram* stages[kShaderStageCount] = {};
    stages[kShaderStageVertex] = program;
    device->SetShaders(stages, nullptr, nullptr);
    // The target is bound before the frame and unbound after it, so it covers the draw but does
    // not stay bound for a dispatch that follows.
    device->BindUnorderedBuffer(0, target);
    device->BeginFrame();
    // With culling off, the winding of the triangle cannot make it vanish, which would leave the
    // buffer unwritten.
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    // No vertex data is bound: the shader picks its corner from `gl_VertexID`. One oversized
    // triangle covers each pixel once, so a test can count fragments exactly.
    device->DrawWithoutBuffers(kPrimitiveTriangles, 3, 1);
    device->EndFrame();
    device->UnbindUnorderedTargets();
  }
  // Asks GL itself for the location, which gives the reflection tests a value that does not come
  // from the code they check.
  GLint UniformLocation(ComputeProgramHandle program, const char* name) {
    return device->GetApi().gl.glGetUniformLocation(program->program, name);
  }
  /// The RGBA8 pixels of a colour surface, read through the device.
  std::vector<uint8_t> ReadSurface(RenderSurfaceHandle& color, int width, int height) {
    // Reading goes through the render target, so the surface is still bound as the target when
    // this returns. The result holds four bytes per pixel, so pixel i starts at byte i * 4.
    RenderTargetSetup setup{};
    setup.color[0] = color.object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->BindRenderTargets(setup);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // This is an EXPECT because gtest's ASSERT macros return without a value and so cannot be used
    // in a function that returns one. After a failed read the caller still gets a vector of the
    // full size.
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, width, height, pixels.data()));
    return pixels;
  }
  /// From here on every glMemoryBarrier of the device is recorded in `barriers` (and made).
  void RecordMemoryBarriers() {
    // Call this once per test. A second call would save the hook as the real function, and
    // `RecordBarrier` would then call itself without end.
    m_RealMemoryBarrier = device->GetApi().gl.glMemoryBarrier;
    // The log outlives a single test, so it is replaced here with an empty one. The real function
    // goes in before the hook is installed, since the hook calls through it.
    Recorded() = {m_RealMemoryBarrier, {}};
    device->GetApi().gl.glMemoryBarrier = &RecordBarrier;
  }
  std::vector<GLbitfield>& barriers() { return Recorded().calls; }

 private:
  using MemoryBarrierFn = decltype(GLESEntryPoints::glMemoryBarrier);
  struct BarrierLog {
    MemoryBarrierFn real;
    std::vector<GLbitfield> calls;
  };
  // A GL entry point is a plain function pointer with no room for an object, so the hook can reach
  // its log only through static storage.
  static BarrierLog& Recorded() {
    static BarrierLog log;
    return log;
  }
  // The calling convention has to match that of the entry point it replaces. Each call is logged
  // and then passed on, so the device still gets its real barrier and the data read back stays
  // correct.
  static void GL_APIENTRY RecordBarrier(GLbitfield bits) {
    Recorded().calls.push_back(bits);
    Recorded().real(bits);
  }
  // Null until `RecordMemoryBarriers` has run; `TearDown` uses that to tell whether the hook is in
  // place.
  MemoryBarrierFn m_RealMemoryBarrier = nullptr;
};

// The vertex stage of a full-screen triangle.
const char kFullScreenTriangle430[] =
    "#version 430\n#ifdef VERTEX\nvoid main() {\n"
    "  vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
    "  gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n}\n#endif\n";

// The result points into the list itself and is null when the name is absent. It holds only as
// long as the list is not resized or reordered, so tests look up their entries after the
// reflection has filled the list.
const ComputeUniform* FindUniform(const dynamic_array<ComputeUniform>& list, const char* name) {
  for (const ComputeUniform& u : list)
    if (u.nameId == GetShaderPropertyId(name)) return &u;
  return nullptr;
}
// The same lookup for any entry type with a `nameId`, such as the kernel's buffers and random
// writes. The result again points into the list and is lost when the list changes.
template <class Entry>
const Entry* FindEntry(const dynamic_array<Entry>& list, const char* name) {
  for (const Entry& e : list)
    if (e.nameId == GetShaderPropertyId(name)) return &e;
  return nullptr;
}

// --- Dispatches read back ------------------------------------------------------------------------

TEST_F(ComputeGLESTest, ADispatchWritesARandomWriteTexture) {
  // The kernel colours each quadrant by its position: pixel (40, 10) is right but not top and
  // becomes green. The alpha of 128.0 / 255.0 is chosen on an 8-bit step, so it is stored as
  // exactly 128 and can be compared byte for byte.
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
  // 8 groups of 8 invocations on each axis give 64 by 64 invocations, one for each texel of the
  // surface.
  device->DispatchComputeProgram(program, 8, 8, 1);
  device->UnbindUnorderedTargets();
  // Unbinding only empties the target list; the texels written by the dispatch stay and are read
  // back below.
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
  // `DestroyComputeProgram` takes the handle by reference and nulls it, so a stale handle cannot
  // be used by mistake.
  EXPECT_EQ(program, nullptr);
}

// The kernel adds to what the buffer holds, so the result is right only if the upload arrived
// before the dispatch and the dispatch before the read. Element 3, for example, must be 7 + 9 =
// 16.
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
  // The target index is the shader's storage binding: index 1 feeds `binding = 1`.
  device->BindUnorderedBuffer(1, id);
  device->DispatchComputeProgram(program, 1, 1, 1);
  // The stamp is taken after the dispatch and before the read, so a rise can come only from
  // `GetComputeBufferData`. Without that barrier the read could return the values from before the
  // shader's write.
  const uint64_t before = device->GetBarrierState().lastBarrier[kBarrierBufferUpdate];
  std::vector<uint32_t> values(64, 0);
  device->GetComputeBufferData(id, values.data(), 256);
  EXPECT_GT(device->GetBarrierState().lastBarrier[kBarrierBufferUpdate], before) << "the read waited for the write";
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(values[i], 7 + i * i) << i;
  device->UnbindUnorderedTargets();
  device->DestroyComputeBuffer(id);
  device->DestroyComputeProgram(program);
}

// The same two constant buffers are bound several times with different dirty masks, and the
// kernel's output shows which bytes the bound buffer really holds. The output is assigned, not
// added to, so every dispatch reflects the block as it is at that moment.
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
  // 16 bytes hold the block's two uints and the padding that std140 adds up to a vec4 boundary.
  const uint32_t sizes[2] = {16, 16};
  ConstantBufferHandle handles[2] = {};
  device->CreateComputeConstantBuffers(2, sizes, handles);
  ASSERT_NE(handles[0], nullptr);
  ASSERT_NE(handles[0], handles[1]);
  // Two buffers' bytes in one block; only the second is bound (the first has no point).
  uint32_t data[8] = {0, 0, 0, 0, 100, 3, 0, 0};
  // The second buffer takes its bytes from offset 16, which is `data[4]`. So `base` is 100 and
  // `scale` is 3, and its point 3 matches `binding = 3` in the shader.
  const uint32_t offsets[2] = {0, 16};
  const int32_t points[2] = {-1, 3};
  auto dispatchAndRead = [&] {
    device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<uint32_t> values(16, 0);
    device->GetComputeBufferData(id, values.data(), 64);
    return values;
  };
  // Mask 0x3 marks both buffers dirty. With 100 and 3 uploaded, element 5 becomes 100 + 3 * 5 =
  // 115.
  device->BindComputeConstantBuffers(2, handles, 0x3, sizeof(data), reinterpret_cast<const uint8_t*>(data), sizes,
                                     offsets, points);
  std::vector<uint32_t> values = dispatchAndRead();
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(values[i], 100 + 3 * i) << i;
  // Without its dirty bit the buffer keeps what it holds; with it, the new bytes arrive.
  data[4] = 7;
  // Bit 0 belongs to the first buffer only. The second keeps its base of 100 although `data[4]` is
  // now 7, so element 1 is still 100 + 3 = 103.
  device->BindComputeConstantBuffers(2, handles, 0x1, sizeof(data), reinterpret_cast<const uint8_t*>(data), sizes,
                                     offsets, points);
  EXPECT_EQ(dispatchAndRead()[1], 103u);
  // Bit 1 marks the second buffer, so the base of 7 arrives and element 1 becomes 7 + 3 = 10.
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

// One buffer passes through three uses: written by a dispatch, read as storage by a second
// dispatch, and read as draw arguments. Each reader needs its own kind of barrier, and the test
// checks that each kind is issued no earlier than its reader.
TEST_F(ComputeGLESTest, ADispatchWritesTheArgumentsOfAnIndirectDraw) {
  // The four words follow GL's layout for indirect array draws: 3 vertices, 1 instance, first
  // vertex 0 and base instance 0.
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
  // A second dispatch reads the arguments: the command barrier they now wait for is left to
  // the indirect draw.
  ComputeProgramHandle check = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "layout(std430, binding = 0) readonly buffer Args { uint args[]; };\n"
      "layout(std430, binding = 1) writeonly buffer Seen { uint seen[]; };\n"
      "void main() { seen[0] = args[0]; }\n");
  ASSERT_NE(check, nullptr);
  const ComputeBufferID seen = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(seen, 1, 4, 0);
  ComputeResources resources;
  // Here the argument buffer is an input at binding 0 and `seen` an output at binding 1, matching
  // the two blocks of the `check` kernel.
  resources.inputCount = 1;
  resources.inputs[0] = {id, 0, {}};
  resources.outputCount = 1;
  resources.outputs[0] = {int32_t(seen), 1, 0, 0, {}};
  device->SetComputeResources(resources);
  // Recording starts after the first dispatch, so the log holds only what the second dispatch and
  // the draws cause.
  RecordMemoryBarriers();
  device->DispatchComputeProgram(check, 1, 1, 1);
  // The dispatch takes the storage barrier it needs, but the command bit must still be pending
  // afterwards, since no indirect draw has read the arguments yet.
  EXPECT_EQ(device->GetBarrierState().pending & GL_COMMAND_BARRIER_BIT, GLbitfield(GL_COMMAND_BARRIER_BIT));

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
  device->DrawWithoutBuffers(kPrimitiveTriangles, 3, 1);
  // The log so far covers the second dispatch, the clear and the plain draw. None of them reads
  // draw arguments, so the command bit may appear in none of the calls.
  for (GLbitfield bits : barriers()) EXPECT_EQ(bits & GL_COMMAND_BARRIER_BIT, 0u) << "not before a plain draw";
  device->DrawWithoutBuffersIndirect(kPrimitiveTriangles, id, 0);
  ASSERT_FALSE(barriers().empty());
  // The loop above found no command bit, so finding it in the newest call ties it to the indirect
  // draw. Without it GL could fetch the arguments before the shader's write is visible.
  EXPECT_NE(barriers().back() & GL_COMMAND_BARRIER_BIT, 0u) << "but before the indirect one";
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> pixels(64 * 64 * 4);
  ASSERT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  // The shader's green of 0.5 becomes 128 in an 8-bit channel.
  EXPECT_TRUE(AllPixelsAre(pixels, 255, 128, 0, 255));
  device->EndFrame();
  uint32_t seenCount = 0;
  device->GetComputeBufferData(seen, &seenCount, 4);
  // The second kernel copied `args[0]`, so reading 3 shows that it saw what the first dispatch
  // wrote.
  EXPECT_EQ(seenCount, 3u);
  DeleteWithLabel(program, kMemGfxDevice);
  device->DestroyComputeBuffer(seen);
  device->DestroyComputeBuffer(id);
  device->DestroyComputeProgram(check);
  device->DestroyComputeProgram(arguments);
}

// The fragment shader increments a counter that belongs to the random-write buffer `hits`, and the
// count is then copied into a second buffer that can be read. The index is taken modulo 16, so
// 4096 increments stay within the 16 elements.
TEST_F(ComputeGLESTest, AppendCountersCountShaderWritesAndCopyIntoBuffers) {
  const std::string source =
      std::string(kFullScreenTriangle430) +
      "#ifdef FRAGMENT\nlayout(std430, binding = 0) buffer Hits { uint hits[]; };\n"
      "layout(binding = 0, offset = 0) uniform atomic_uint Hits_counter;\nout vec4 c;\n"
      "void main() { uint i = atomicCounterIncrement(Hits_counter); hits[i % 16u] = 1u; c = vec4(1.0); "
      "}\n#endif\n";
  GpuProgramParameters parameters;
  auto* program = DrawProgram(source, parameters);
  ASSERT_TRUE(program->IsSupported());
  // The size is asserted first because the next line indexes the list.
  ASSERT_GE(parameters.GetBufferParams().size(), 1u);
  EXPECT_EQ(parameters.GetBufferParams()[0].value0, 0) << "the counter's binding";

  const ComputeBufferID hits = device->AllocateComputeBufferId();
  const ComputeBufferID count = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(hits, 16, 4, 0x2);
  device->CreateComputeBuffer(count, 4, 4, 0);
  DrawFullScreenWritingInto(program, hits);
  // The last argument is a byte offset into the destination: 4 puts the count in `values[1]`, and
  // `values[0]` has to stay 0.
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
  // Index 8 lies past the last target slot. The bind is refused with a message, and no target is
  // left behind that a later dispatch would try to apply.
  device->BindUnorderedTexture(8, device->AllocateTextureId());
  EXPECT_NE(capture.Text().find("Random write target index out of bounds"), std::string::npos);
  EXPECT_FALSE(device->HasUnorderedTargets());
  // RGB565 cannot be a GL image unit format.
  const TextureID texture = device->AllocateTextureId();
  RenderSurfaceHandle color = device->CreateColorSurface(texture, 16, 16, 1, 1, kTexDim2D, 4, 0);
  ASSERT_TRUE(color.IsValid());
  device->BindUnorderedTexture(0, texture);
  // Pushes the bound texture to GL as a draw or dispatch would; the format message is looked for
  // once this has run.
  device->ApplyPendingState();
  EXPECT_NE(capture.Text().find("Bad render texture format for random writes: Not supported as GL image unit format."),
            std::string::npos);
  device->UnbindUnorderedTargets();
  device->DestroySurface(color);
  // The call to an undeclared function makes compilation fail, and the failure must reach the
  // caller as a null handle.
  EXPECT_EQ(Program("#version 430\nlayout(local_size_x = 1) in;\nvoid main() { nothing(); }\n"), nullptr);
}

// --- Reflection, dispatch resources and uniforms -------------------------------------------------

TEST_F(ComputeGLESTest, KernelsAreReflectedIntoTheirListsAndRetargetedByAnUpdate) {
  // Every declared resource is used in `main`, because GL does not report uniforms that the
  // compiler finds unused. The counter is tied to its buffer by name: `Values_counter` belongs to
  // `Values`.
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "uniform float scale;\nuniform ivec2 offsets[3];\nuniform uvec4 mask;\nuniform mat3 basis;\n"
      "layout(std140, binding = 0) uniform Params { vec4 tint; float weights[2]; };\n"
      "uniform sampler2D first;\nuniform sampler3D second;\n"
      "layout(rgba8, binding = 2) writeonly uniform image2D result;\n"
      "layout(std430, binding = 1) buffer Values { uint values[]; };\n"
      "layout(binding = 0, offset = 4) uniform atomic_uint Values_counter;\n"
      "layout(std430, binding = 3) buffer Other { uint other[]; };\n"
      "void main() {\n  uint n = atomicCounterIncrement(Values_counter);\n"
      "  vec4 s = texture(first, vec2(0.5)) + texture(second, vec3(0.5));\n"
      "  values[n] = uint(scale + float(offsets[2].y)) + mask.z + uint(basis[1][2] + tint.x + weights[1] + "
      "s.x);\n"
      "  other[0] = 1u;\n  imageStore(result, ivec2(0), s);\n}\n");
  ASSERT_NE(program, nullptr);
  ComputeKernelResources kernel;
  ComputeConstantBufferLayouts layouts;
  ComputeUniforms uniforms;
  // The asset already knows the block by name but not its members yet.
  layouts.layouts.emplace_back().nameId = GetShaderPropertyId("Params");
  // std140 gives the vec4 16 bytes and each of the two floats a stride of 16, which makes 48.
  layouts.layouts[0].byteSize = 48;
  // With the last argument false the kernel's lists are filled from the program. The call further
  // down passes true and only retargets the entries that the lists already hold.
  device->QueryComputeProgramResources(program, &kernel, &layouts, &uniforms, false);

  // Vectors count as one row, so `ivec2` is 1 by 2, while `mat3` is 3 by 3. Array length is kept
  // apart from both.
  struct Expected {
    const char* name;
    int32_t kind, arraySize, rows, columns;
  };
  const Expected plain[] = {{"scale", kShaderParamFloat, 1, 1, 1},
                            {"offsets", kShaderParamInt, 3, 1, 2},
                            {"mask", kShaderParamUInt, 1, 1, 4},
                            {"basis", kShaderParamFloat, 1, 3, 3}};
  EXPECT_EQ(uniforms.uniforms.size(), 4u) << "samplers, images and counters are not uniforms";
  for (const Expected& e : plain) {
    const ComputeUniform* u = FindUniform(uniforms.uniforms, e.name);
    ASSERT_NE(u, nullptr) << e.name;
    EXPECT_EQ(u->location, UniformLocation(program, e.name)) << e.name;
    EXPECT_EQ(u->kind, e.kind) << e.name;
    EXPECT_EQ(u->arraySize, e.arraySize) << e.name;
    EXPECT_EQ(u->rows, e.rows) << e.name;
    EXPECT_EQ(u->columns, e.columns) << e.name;
  }
  ASSERT_EQ(layouts.layouts.size(), 1u) << "the known layout was filled, not added again";
  const ComputeConstantBufferLayout& params = layouts.layouts[0];
  ASSERT_EQ(params.members.size(), 2u);
  const ComputeUniform* tint = FindUniform(params.members, "tint");
  const ComputeUniform* weights = FindUniform(params.members, "weights");
  ASSERT_TRUE(tint && weights);
  EXPECT_EQ(tint->location, 0) << "members are placed by byte offset";
  EXPECT_EQ(tint->columns, 4);
  // `tint` fills bytes 0 to 15, so the array starts at byte 16.
  EXPECT_EQ(weights->location, 16);
  EXPECT_EQ(weights->arraySize, 2);
  ASSERT_EQ(kernel.constantBuffers.size(), 1u);
  EXPECT_EQ(kernel.constantBuffers[0].nameId, GetShaderPropertyId("Params"));
  EXPECT_EQ(kernel.constantBuffers[0].bindIndex, 0);

  ASSERT_EQ(kernel.buffers.size(), 2u);
  const ComputeKernelBuffer* values = FindEntry(kernel.buffers, "Values");
  const ComputeKernelBuffer* other = FindEntry(kernel.buffers, "Other");
  ASSERT_TRUE(values && other);
  EXPECT_EQ(values->binding, 1);
  EXPECT_EQ(values->counter.binding, 0);
  EXPECT_EQ(values->counter.offset, 4);
  EXPECT_EQ(other->binding, 3);
  // A binding of -1 marks a buffer without a counter; `Other` has none in the source.
  EXPECT_EQ(other->counter.binding, -1);
  ASSERT_EQ(kernel.randomWrites.size(), 1u);
  EXPECT_EQ(kernel.randomWrites[0].nameId, GetShaderPropertyId("result"));
  // Images and buffers share the random-write list, so an image's binding is stored in a marked
  // form. It has to go through `ComputeImageUnit` to give back the plain unit, here 2.
  EXPECT_TRUE(IsComputeImageBinding(kernel.randomWrites[0].binding));
  EXPECT_EQ(ComputeImageUnit(kernel.randomWrites[0].binding), 2);
  ASSERT_EQ(kernel.textures.size(), 2u);
  EXPECT_EQ(kernel.samplers.size(), 2u);
  // `samplers` runs parallel to `textures`: entry i of one belongs to entry i of the other. A
  // fresh reflection knows no samplers, and its bind point is the bare unit with no upper bits
  // set.
  for (size_t i = 0; i < kernel.textures.size(); ++i) {
    EXPECT_EQ(kernel.samplers[i], kComputeNoSampler);
    EXPECT_EQ(kernel.textures[i].bindPoint, uint32_t(kernel.textures[i].unit));
  }
  // The two samplers have different types, and GL rejects a program whose samplers of different
  // types share a unit. The source gives no bindings, so the units have to be assigned apart.
  EXPECT_NE(kernel.textures[0].unit, kernel.textures[1].unit);

  // The asset keeps "Other" as a written target, gives "first" a sampler and bits of its own,
  // and still lists a texture that the rebuilt program no longer samples.
  kernel.randomWrites.push_back(*other);
  // `other` points into this very list, so its entry is copied into `randomWrites` first and
  // erased only then. After the erase the pointer must not be used again.
  kernel.buffers.erase(kernel.buffers.begin() + (other - kernel.buffers.begin()));
  for (size_t i = 0; i < kernel.textures.size(); ++i)
    if (kernel.textures[i].nameId == GetShaderPropertyId("first")) {
      // The unit sits in the low 16 bits and the asset's own bits above them. With unit 1, for
      // instance, the bind point becomes 0x50001.
      kernel.textures[i].bindPoint |= 0x50000u;
      kernel.samplers[i] = 1;
    }
  kernel.textures.push_back({GetShaderPropertyId("gone"), 7, 7});
  // A sampler is added along with the texture, or the two parallel lists would no longer match by
  // index.
  kernel.samplers.push_back(2);

  // Every binding moves: the image from 2 to 5, `Values` from 1 to 4, its counter from binding 0,
  // offset 4 to binding 1, offset 8, and `Other` from 3 to 6. `second` disappears and `added`
  // comes in ahead of `first`, so an update that kept any old number would show.
  ComputeProgramHandle rebuilt = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "layout(std140, binding = 0) uniform Params { vec4 tint; float weights[2]; };\n"
      "uniform sampler2D added;\nuniform sampler2D first;\n"
      "layout(rgba8, binding = 5) writeonly uniform image2D result;\n"
      "layout(std430, binding = 4) buffer Values { uint values[]; };\n"
      "layout(binding = 1, offset = 8) uniform atomic_uint Values_counter;\n"
      "layout(std430, binding = 6) buffer Other { uint other[]; };\n"
      "void main() {\n  uint n = atomicCounterIncrement(Values_counter);\n"
      "  vec4 s = texture(added, vec2(0.5)) + texture(first, vec2(0.5));\n"
      "  values[n] = uint(tint.x + weights[1] + s.x);\n  other[0] = 1u;\n  imageStore(result, ivec2(0), "
      "s);\n}\n");
  ASSERT_NE(rebuilt, nullptr);
  ComputeUniforms rebuiltUniforms;
  device->QueryComputeProgramResources(rebuilt, &kernel, &layouts, &rebuiltUniforms, true);

  // The rebuilt source declares no plain uniforms, only a block, samplers, an image, buffers and a
  // counter.
  EXPECT_TRUE(rebuiltUniforms.uniforms.empty());
  EXPECT_EQ(layouts.layouts.size(), 1u);
  EXPECT_EQ(layouts.layouts[0].members.size(), 2u) << "a filled layout is kept as it is";
  EXPECT_EQ(kernel.constantBuffers.size(), 1u) << "the block list is rebuilt, not appended to";
  // `Other` is already listed as a written target, so the update must not bring it back as a plain
  // buffer.
  ASSERT_EQ(kernel.buffers.size(), 1u);
  EXPECT_EQ(kernel.buffers[0].binding, 4);
  EXPECT_EQ(kernel.buffers[0].counter.binding, 1);
  EXPECT_EQ(kernel.buffers[0].counter.offset, 8);
  ASSERT_EQ(kernel.randomWrites.size(), 2u);
  const ComputeKernelBuffer* image = FindEntry(kernel.randomWrites, "result");
  const ComputeKernelBuffer* written = FindEntry(kernel.randomWrites, "Other");
  ASSERT_TRUE(image && written);
  EXPECT_EQ(ComputeImageUnit(image->binding), 5);
  EXPECT_TRUE(IsComputeImageBinding(image->binding));
  EXPECT_EQ(written->binding, 6);
  // Only "first" is left (the update adds no texture), at the unit the rebuilt program samples it at.
  ASSERT_EQ(kernel.textures.size(), 1u);
  ASSERT_EQ(kernel.samplers.size(), 1u);
  GLint firstUnit = -1;
  // Reads the unit straight from the program, since the source does not fix it.
  device->GetApi().gl.glGetUniformiv(rebuilt->program, UniformLocation(rebuilt, "first"), &firstUnit);
  EXPECT_EQ(kernel.textures[0].nameId, GetShaderPropertyId("first"));
  EXPECT_EQ(kernel.textures[0].unit, firstUnit);
  // Only the low 16 bits are replaced. The asset's upper bits and the sampler chosen for `first`
  // must survive, even though the entries around it were removed.
  EXPECT_EQ(kernel.textures[0].bindPoint, 0x50000u | uint32_t(firstUnit));
  EXPECT_EQ(kernel.samplers[0], 1);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  device->DestroyComputeProgram(rebuilt);
  device->DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, ADispatchTakesItsTexturesBuffersAndTargetsFromItsResources) {
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 4, local_size_y = 4) in;\n"
      "uniform sampler2D source;\n"
      "layout(std430, binding = 0) readonly buffer Scales { uint scales[]; };\n"
      "layout(std430, binding = 1) writeonly buffer Sums { uint sums[]; };\n"
      "layout(rgba8, binding = 2) writeonly uniform image2D result;\n"
      "void main() {\n  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n  vec4 t = texelFetch(source, p, 0);\n"
      "  uint i = uint(p.y * 4 + p.x);\n  sums[i] = uint(t.r * 255.0 + 0.5) * scales[i];\n"
      "  imageStore(result, p, t.bgra);\n}\n");
  ASSERT_NE(program, nullptr);
  ComputeKernelResources kernel;
  // The layouts and uniforms are passed as null because this kernel has neither; only its resource
  // lists are wanted.
  device->QueryComputeProgramResources(program, &kernel, nullptr, nullptr, false);
  ASSERT_EQ(kernel.textures.size(), 1u);
  ASSERT_EQ(kernel.randomWrites.size(), 1u);
  const ComputeKernelBuffer* scalesEntry = FindEntry(kernel.buffers, "Scales");
  const ComputeKernelBuffer* sumsEntry = FindEntry(kernel.buffers, "Sums");
  ASSERT_TRUE(scalesEntry && sumsEntry);

  const TextureID source = device->AllocateTextureId();
  std::vector<uint8_t> texels;
  // Texel i holds (10i, 255 - i, i, 255). Red and blue differ for every i but 0, so the shader's
  // `bgra` swizzle shows in the image. The largest red is 150, which still fits a byte.
  for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {uint8_t(i * 10), uint8_t(255 - i), uint8_t(i), 255});
  device->UploadTexture2D(source, kTexDim2D, texels.data(), int32_t(texels.size()), 4, 4, 4, 1, 0, 0, 0);
  const TextureID target = device->AllocateTextureId();
  RenderSurfaceHandle color = device->CreateColorSurface(target, 4, 4, 1, 1, kTexDim2D, 0, 0);
  ASSERT_TRUE(color.IsValid());
  const ComputeBufferID scales = device->AllocateComputeBufferId();
  const ComputeBufferID sums = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(scales, 16, 4, 0);
  device->CreateComputeBuffer(sums, 16, 4, 0);
  std::vector<uint32_t> factors(16);
  // Factors from 1 to 16 give each element its own product: element 3 is 30 * 4 = 120. The shader
  // adds 0.5 before truncating so that the normalised red comes back as the exact byte.
  for (uint32_t i = 0; i < 16; ++i) factors[i] = i + 1;
  device->SetComputeBufferData(scales, factors.data(), 64);

  // The resources as the client records them, from the kernel's lists.
  ComputeResources resources;
  resources.textureCount = 1;
  // The mask leaves only the texture unit, since the upper bits of a bind point may carry data of
  // the asset.
  resources.textures[0] = {source, int32_t(kernel.textures[0].bindPoint & 0xFFFF), 0};
  resources.inputCount = 1;
  resources.inputs[0] = {scales, scalesEntry->binding, scalesEntry->counter};
  resources.outputCount = 2;
  // Buffers and textures go into the same output list, each by its id. The image keeps its
  // reflected binding in the marked form, unlike the plain binding of the buffer.
  resources.outputs[0] = {int32_t(sums), sumsEntry->binding, 0, 0, sumsEntry->counter};
  resources.outputs[1] = {target.m_ID, kernel.randomWrites[0].binding, 0, 0, {}};
  device->SetComputeResources(resources);
  // A single group of 4 by 4 covers all 16 texels, and i = y * 4 + x numbers them in the order of
  // the upload.
  device->DispatchComputeProgram(program, 1, 1, 1);

  std::vector<uint32_t> result(16, 0);
  device->GetComputeBufferData(sums, result.data(), 64);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(result[i], i * 10 * (i + 1)) << i;
  const std::vector<uint8_t> pixels = ReadSurface(color, 4, 4);
  for (int i = 0; i < 16; ++i) {
    const uint8_t expected[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 10), 255};
    EXPECT_EQ(std::memcmp(&pixels[size_t(i) * 4], expected, 4), 0) << i;
  }
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  device->DestroySurface(color);
  device->DeleteTexture(source);
  device->DestroyComputeBuffer(scales);
  device->DestroyComputeBuffer(sums);
  device->DestroyComputeProgram(program);
}

// Uniforms are set with too few, enough and too many elements. Too few are refused with a message
// and leave the old value; too many are cut to the uniform's size with a message. After every case
// the kernel writes all its uniforms to a buffer, so changes to uniforms that were not addressed
// show as well.
TEST_F(ComputeGLESTest, UniformsAreSetOnlyFromEnoughElements) {
  ComputeProgramHandle program = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "uniform vec2 offset;\nuniform int counts[2];\nuniform uvec3 bits;\nuniform mat2x3 shape;\n"
      "layout(std430, binding = 0) buffer Out { float f[8]; int i[2]; uint u[3]; };\n"
      "void main() {\n  f[0] = offset.x; f[1] = offset.y;\n"
      "  for (int c = 0; c < 2; ++c) for (int r = 0; r < 3; ++r) f[2 + c * 3 + r] = shape[c][r];\n"
      "  i[0] = counts[0]; i[1] = counts[1]; u[0] = bits.x; u[1] = bits.y; u[2] = bits.z;\n}\n");
  ASSERT_NE(program, nullptr);
  ComputeUniforms reflected;
  device->QueryComputeProgramResources(program, nullptr, nullptr, &reflected, false);
  const ComputeUniform* offset = FindUniform(reflected.uniforms, "offset");
  const ComputeUniform* counts = FindUniform(reflected.uniforms, "counts");
  const ComputeUniform* bits = FindUniform(reflected.uniforms, "bits");
  ASSERT_TRUE(offset && counts && bits);
  // Two columns of three rows: the reflection leaves non-square matrices to the asset.
  const ComputeUniform shape{
      GetShaderPropertyId("shape"), kShaderParamFloat, UniformLocation(program, "shape"), 1, 3, 2};
  const ComputeBufferID out = device->AllocateComputeBufferId();
  // 8 floats, 2 ints and 3 uints make 13 words, which std430 packs without gaps. Ints therefore
  // start at word 8 and uints at word 10.
  device->CreateComputeBuffer(out, 13, 4, 0);
  device->BindUnorderedBuffer(0, out);

  // The shader's output words: f[0..7], i[0..1], u[0..2].
  auto word = [](float f) {
    // Copies the bits instead of converting the value, so floats, ints and uints can all be
    // compared exactly as 32-bit words.
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  // Starts at zero because GL sets uniforms to 0 when a program links. It carries over from case
  // to case, so a refused set is checked against the value of the case before it.
  std::vector<uint32_t> expected(13, 0);
  struct Case {
    const ComputeUniform* uniform;
    std::vector<uint32_t> data;
    size_t firstWord;     // where the uniform lands in the output
    const char* message;  // nullptr: set without a message
    bool set;
  };
  const Case cases[] = {
      {offset, {word(1.5f), word(-2.0f)}, 0, nullptr, true},
      {offset,
       {word(3.0f)},
       0,
       "ComputeShader: Trying to set uniform with 1 elements whereas 2 were expected. Could not set uniform.",
       false},
      {offset,
       {word(4.0f), word(5.0f), word(6.0f)},
       0,
       "ComputeShader: Trying to set uniform with 3 elements whereas only 2 were expected. The excess data "
       "is being "
       "discarded.",
       true},
      {counts, {uint32_t(-7), 9}, 8, nullptr, true},
      {counts,
       {11},
       8,
       "ComputeShader: Trying to set uniform with 1 elements whereas 2 were expected. Could not set uniform.",
       false},
      {bits,
       {0x80000001u, 2, 3, 4},
       10,
       "ComputeShader: Trying to set uniform with 4 elements whereas only 3 were expected. The excess data "
       "is being "
       "discarded.",
       true},
      {&shape, {word(1), word(2), word(3), word(4), word(5), word(6)}, 2, nullptr, true},
  };
  // The order of the cases matters: the refused set of `offset` must leave the 1.5 and -2.0 of the
  // case ahead of it, and the refused `counts` must leave -7 and 9.
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Case& k = cases[c];
    LogCapture capture;
    device->UpdateComputeConstantBuffers(program, *k.uniform, uint32_t(k.data.size() * 4), k.data.data());
    if (k.message) {
      EXPECT_NE(capture.Text().find(k.message), std::string::npos) << c << ": " << capture.Text();
    } else {
      // A set with exactly the right number of elements must log nothing at all.
      EXPECT_EQ(capture.Text(), "") << c;
    }
    // The number of words the uniform can take: 2 for `offset`, 1 * 1 * 2 = 2 for `counts`, 3 for
    // `bits` and 2 * 3 = 6 for `shape`.
    const size_t taken = size_t(k.uniform->columns * k.uniform->rows * k.uniform->arraySize);
    // Only the words that fit are expected. Of the 4.0, 5.0 and 6.0 given to `offset`, the first
    // two land in words 0 and 1; the third must not spill into word 2, where `shape` begins.
    if (k.set)
      std::copy(k.data.begin(), k.data.begin() + std::ptrdiff_t(taken), expected.begin() + std::ptrdiff_t(k.firstWord));
    device->DispatchComputeProgram(program, 1, 1, 1);
    // The fill differs from every expected word, so a word that is not read back cannot pass.
    std::vector<uint32_t> words(13, 0xFFFFFFFFu);
    device->GetComputeBufferData(out, words.data(), 52);
    EXPECT_EQ(words, expected) << c;
  }
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  device->UnbindUnorderedTargets();
  device->DestroyComputeBuffer(out);
  device->DestroyComputeProgram(program);
}

// GL keeps images and storage buffers in separate binding tables, while the device gives them one
// common index. Binding one kind therefore has to clear the other at that index, and both orders
// are tried.
TEST_F(ComputeGLESTest, ALaterTargetAtAnIndexReplacesTheEarlierOne) {
  const TextureID texture = device->AllocateTextureId();
  RenderSurfaceHandle color = device->CreateColorSurface(texture, 4, 4, 1, 1, kTexDim2D, 0, 0);
  ASSERT_TRUE(color.IsValid());
  const ComputeBufferID buffer = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(buffer, 4, 4, 0);
  device->BindUnorderedTexture(0, texture);
  device->BindUnorderedBuffer(0, buffer);
  // Applies the recorded targets, so that the queries below see them in GL's own state.
  device->ApplyPendingState();
  ApiGLES& api = device->GetApi();
  // `storage` starts at 0, the value that the check rejects, so a query that wrote nothing would
  // fail the test.
  GLint image = -1, storage = 0;
  api.gl.glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
  api.gl.glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &storage);
  EXPECT_NE(GLuint(image), GetTextureGLName(texture)) << "the texture left index 0";
  EXPECT_NE(storage, 0) << "the buffer took it";
  // The other order leaves the texture only.
  device->BindUnorderedBuffer(1, buffer);
  device->BindUnorderedTexture(1, texture);
  device->ApplyPendingState();
  api.gl.glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 1, &image);
  api.gl.glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 1, &storage);
  EXPECT_EQ(GLuint(image), GetTextureGLName(texture));
  EXPECT_EQ(storage, 0);
  device->UnbindUnorderedTargets();
  device->DestroySurface(color);
  device->DestroyComputeBuffer(buffer);
}

// --- Barriers and counters on the real context ---------------------------------------------------

TEST_F(ComputeGLESTest, ADrawsStorageWriteCostsTheNextDispatchOneBarrier) {
  // The fragment shader stores 7 in the buffer, and the kernel below copies it plus 1. The final 8
  // therefore proves that the dispatch saw what the draw wrote.
  const std::string source = std::string(kFullScreenTriangle430) +
                             "#ifdef FRAGMENT\nlayout(std430, binding = 0) buffer Hits { uint hits[]; };\nout vec4 c;\n"
                             "void main() { hits[0] = 7u; c = vec4(1.0); }\n#endif\n";
  GpuProgramParameters parameters;
  auto* drawProgram = DrawProgram(source, parameters);
  ASSERT_TRUE(drawProgram->IsSupported());
  ComputeProgramHandle kernel = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "layout(std430, binding = 0) readonly buffer Hits { uint hits[]; };\n"
      "layout(std430, binding = 1) writeonly buffer Copy { uint copy[]; };\n"
      "void main() { copy[0] = hits[0] + 1u; }\n");
  ASSERT_NE(kernel, nullptr);
  const ComputeBufferID hits = device->AllocateComputeBufferId();
  const ComputeBufferID copy = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(hits, 1, 4, 0);
  device->CreateComputeBuffer(copy, 1, 4, 0);
  DrawFullScreenWritingInto(drawProgram, hits);

  ComputeResources resources;
  resources.inputCount = 1;
  resources.inputs[0] = {hits, 0, {}};
  resources.outputCount = 1;
  resources.outputs[0] = {int32_t(copy), 1, 0, 0, {}};
  // Recording starts after the draw, so only barriers caused by the dispatches are counted.
  RecordMemoryBarriers();
  device->SetComputeResources(resources);
  device->DispatchComputeProgram(kernel, 1, 1, 1);
  // The draw's write to `hits` has to be made visible before the kernel reads it, and one call
  // must be enough for that.
  ASSERT_EQ(barriers().size(), 1u);
  EXPECT_NE(barriers()[0] & GL_SHADER_STORAGE_BARRIER_BIT, 0u);
  // `hits` has not been written since that barrier, and `copy` is again bound only as an output,
  // so the second dispatch must add no call.
  device->SetComputeResources(resources);
  device->DispatchComputeProgram(kernel, 1, 1, 1);
  EXPECT_EQ(barriers().size(), 1u) << "nothing new was written for the second dispatch";
  uint32_t value = 0;
  // The read comes after the counts are checked, because reading a buffer that a shader wrote can
  // make a barrier of its own and add to the log.
  device->GetComputeBufferData(copy, &value, 4);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  DeleteWithLabel(drawProgram, kMemGfxDevice);
  device->DestroyComputeBuffer(hits);
  device->DestroyComputeBuffer(copy);
  device->DestroyComputeProgram(kernel);
}

// Two buffers use the same counter binding and offset in turn. Whenever one takes the slot, the
// other's count has to be saved and later restored, or appends would overwrite or restart each
// other's counters.
TEST_F(ComputeGLESTest, CountersSharingASlotKeepTheirValues) {
  ComputeProgramHandle kernel = Program(
      "#version 430\nlayout(local_size_x = 1) in;\n"
      "layout(std430, binding = 0) buffer Items { uint items[]; };\n"
      "layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;\n"
      "void main() { uint i = atomicCounterIncrement(Items_counter); items[i % 8u] = i; }\n");
  ASSERT_NE(kernel, nullptr);
  const ComputeBufferID first = device->AllocateComputeBufferId();
  const ComputeBufferID second = device->AllocateComputeBufferId();
  const ComputeBufferID counts = device->AllocateComputeBufferId();
  device->CreateComputeBuffer(first, 8, 4, 0x2);
  device->CreateComputeBuffer(second, 8, 4, 0x2);
  device->CreateComputeBuffer(counts, 4, 4, 0);
  // The mark tells a word that was never written from a count of 0.
  const uint32_t marks[4] = {0xAB, 0xAB, 0xAB, 0xAB};
  device->SetComputeBufferData(counts, marks, sizeof(marks));
  auto readCounts = [&] {
    std::vector<uint32_t> words(4, 0);
    device->GetComputeBufferData(counts, words.data(), 16);
    return words;
  };
  // A counter that was never bound has nothing to copy.
  device->CopyComputeBufferCount(first, counts, 0);
  EXPECT_EQ(readCounts(), std::vector<uint32_t>(4, 0xAB));

  auto appendInto = [&](ComputeBufferID buffer, uint32_t items) {
    ComputeResources resources;
    resources.outputCount = 1;
    // Both buffers name counter binding 0 at offset 0, which is what makes them compete for the
    // slot. The local size is 1, so each group adds exactly one to the counter.
    resources.outputs[0] = {int32_t(buffer), 0, 0, 0, {0, 0}};
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(kernel, items, 1, 1);
  };
  appendInto(first, 5);
  appendInto(second, 3);  // takes the slot: the first counter moves back into its own buffer
  // At this point the first count lies in its own buffer and the second is still in the slot. The
  // copy has to find the current value in either place.
  device->CopyComputeBufferCount(first, counts, 0);
  device->CopyComputeBufferCount(second, counts, 4);
  EXPECT_EQ(readCounts(), (std::vector<uint32_t>{5, 3, 0xAB, 0xAB}));
  // The first counter goes on from its saved 5 to 6, and the second is pushed out while holding 3.
  // The two copies below go to bytes 8 and 12, which completes 5, 3, 6, 3.
  appendInto(first, 1);  // and back again, counting on
  device->CopyComputeBufferCount(first, counts, 8);
  device->CopyComputeBufferCount(second, counts, 12);
  EXPECT_EQ(readCounts(), (std::vector<uint32_t>{5, 3, 6, 3}));
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  device->DestroyComputeBuffer(first);
  device->DestroyComputeBuffer(second);
  device->DestroyComputeBuffer(counts);
  device->DestroyComputeProgram(kernel);
}

}  // namespace
