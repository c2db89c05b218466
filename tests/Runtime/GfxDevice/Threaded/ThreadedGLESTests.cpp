// The OpenGL ES device driven through the threaded client with a real render thread: the
// context moves to the worker, the direct device's golden scenes (the device scene, the
// read-back quadrants, the vertex-input quads also made by geometry jobs and a merged draw,
// the blits) are drawn through the command stream, read back through the worker and compared
// with the direct device's PNGs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Render-texture format 4: 5-6-5 bits of colour, no alpha.
constexpr int32_t kRTFormatRGB565ForTest = 4;

GfxDevice* CreateGLESForTest(RendererType renderer, bool) { return CreateGfxDeviceGLES(renderer); }

// The scene's program keeps its parameters here; the client serializes them on the main thread.
GpuProgramParameters* g_SceneParameters = nullptr;
void SerializeSceneParameters(const GpuProgramBinding&, const ShaderPropertySheet* sheet, const void*,
                              dynamic_array<uint8_t>& out, GpuProgramPatchLists* patches, bool* unpatchable) {
  g_SceneParameters->PrepareValues(sheet, nullptr, GetMainGfxDevice()->GetBuiltinParamValues(), out, patches, nullptr);
  *unpatchable = false;
}

class ThreadedGLESTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateGLESForTest);
    client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererOpenGLES3, kGfxCreateThreaded));
    ASSERT_NE(client, nullptr) << quiet.Text();
    SetMainGfxDevice(client);
    SetGfxParameterSerializer(&SerializeSceneParameters);
    g_SceneParameters = &parameters;
  }
  void TearDown() override {
    SetGfxParameterSerializer(nullptr);
    if (client) {
      if (program) client->DestroyGpuProgram(program);
      SetMainGfxDevice(nullptr);
      DeleteWithLabel(client, kMemGfxDevice);
      EGLShutdownMainDisplay();
    }
    SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
    DestroyTextureIdMap();
  }

  /// Builds the scene's program on the render thread and binds it with a white tint.
  void BindSceneProgram() {
    const std::string source = DeviceSceneProgramSource(false);
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    program = client->CreateGpuProgram(kGpuProgramGLES3, source.c_str(), source.size(), 0, output);
    ASSERT_NE(program, nullptr) << "created on the render thread";
    ASSERT_TRUE(program->IsSupported());
    ShaderPropertySheet sheet;
    sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(1, 1, 1, 1));
    GpuProgramBinding bindings[kShaderStageCount] = {};
    bindings[kShaderStageVertex].program = program;
    client->SetShadersMainThread(bindings, &sheet, nullptr);
  }
  /// A frame over the whole 64x64 screen cleared to a colour: no depth, no culling, identity
  /// matrices.
  void BeginSceneFrame(const ColorRGBAf& clear) {
    client->BeginFrame();
    BeginDeviceSceneFrame(*client, clear);
  }
  // The direct device's scene, on a dark blue frame.
  void DrawScene() {
    BeginSceneFrame(ColorRGBAf(0, 0, 0.5f, 1));
    BindSceneProgram();
    DrawDeviceSceneQuads(*client, inputs);
  }
  /// The screen read back through the worker.
  std::vector<uint8_t> ReadScreen() {
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  GfxDeviceClient* client = nullptr;
  GpuProgram* program = nullptr;
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
};

TEST_F(ThreadedGLESTest, TheDeviceSceneDrawnOnTheRenderThreadMatchesItsGolden) {
  ASSERT_TRUE(client->GetWorker()->HasThread());
  DrawScene();
  std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_TRUE(MatchesGolden("device_scene", pixels, 64, 64));
  // The same frame read into an image through the worker.
  std::vector<uint8_t> image(64 * 64 * 4, 0xCD);
  ImageView view(64, 64, 64 * 4, kTexFormatRGBA32, image.data());
  ASSERT_TRUE(client->ReadTargetIntoImage(view, 0, 0, 64, 64, 0, 0));
  EXPECT_EQ(image, pixels);
  client->EndFrame();
  client->PresentBackBuffer();
  client->WaitForGpuIdle();
  EXPECT_EQ(client->GetWorker()->GetLastPresentedFrame(), 1u);
}

TEST_F(ThreadedGLESTest, TheSceneMatchesWhileTheMainThreadHoldsTheContext) {
  // Handed over, every call is forwarded on this thread against the same device.
  client->TakeContextOnThisThread();
  DrawScene();
  std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_TRUE(MatchesGolden("device_scene", pixels, 64, 64));
  client->EndFrame();
  client->ReleaseContextFromThisThread();
  client->WaitForGpuIdle();
}

TEST_F(ThreadedGLESTest, TargetsMadeThroughProxiesReadBackLikeTheDirectDevice) {
  // The read-back scene: four flat quadrants cleared under scissors into a 64x64 RGBA8 target,
  // single and multisampled; surfaces, binding and reads all pass through the worker.
  const ColorRGBAf quadrants[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                   ColorRGBAf(1, 1, 0, 128 / 255.0f)};
  for (int samples : {1, 4}) {
    RenderSurfaceHandle target = client->CreateColorSurface(TextureID(), 64, 64, samples, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(target.IsValid());
    RenderTargetSetup setup{};
    setup.color[0] = target.object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    client->BindRenderTargets(setup);
    EXPECT_EQ(client->GetCurrentTargetWidth(), 64);
    for (int q = 0; q < 4; ++q) {
      client->SetScissorRect(RectInt{(q & 1) * 32, (q >> 1) * 32, 32, 32});
      client->Clear(kRTSetupClearColor, quadrants[q], 1.0f, 0);
    }
    client->DisableScissor();
    std::vector<uint8_t> screen(64 * 64 * 4, 0xCD);
    ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, screen.data()));
    EXPECT_TRUE(MatchesGolden("readback_quadrants", screen, 64, 64)) << samples;
    std::vector<uint8_t> image(64 * 64 * 4, 0xCD);
    ImageView view(64, 64, 64 * 4, kTexFormatRGBA32, image.data());
    ASSERT_TRUE(client->ReadTargetIntoImage(view, 0, 0, 64, 64, 0, 0));
    EXPECT_EQ(image, screen) << samples;
    setup.color[0] = nullptr;  // back to the screen
    client->BindRenderTargets(setup);
    client->DestroySurface(target);
    EXPECT_FALSE(target.IsValid());
  }
  client->WaitForGpuIdle();
}

// --- The other golden scenes of the direct device, through the worker ----------------------------

// The vertex-input scene's quads (DeviceScene.h), each drawn with these indices.
constexpr const SceneVertex (&kTwoQuads)[8] = kVertexInputQuads;
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

VertexChannelLayout SceneVertexLayout() {
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
  return layout;
}
constexpr uint32_t kSceneChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

class ThreadedGLESScenesTest : public ThreadedGLESTest {
 protected:
  void SetUp() override {
    ThreadedGLESTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(client->GetWorker()->HasThread());
  }
  /// Both quads drawn from one index buffer: from one vertex buffer, the second from base
  /// vertex 4, or one from each of two buffers.
  void DrawTwoQuadsFrom(GfxBuffer* first, GfxBuffer* second = nullptr) {
    GfxBuffer* indexBuffer = client->CreateIndexBuffer();
    client->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(kQuadIndices), kQuadIndices, 0);
    VertexDeclaration* declaration = client->GetVertexDeclaration(SceneVertexLayout());
    for (uint32_t i = 0; i < 2; ++i) {
      VertexStreamSource stream;
      stream.buffer = second && i == 1 ? second : first;
      stream.stride = sizeof(SceneVertex);
      DrawBuffersRange range;
      range.indexCount = 6;
      range.baseVertex = second ? 0 : 4 * i;
      range.vertexCount = 4;
      client->DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, inputs);
    }
    client->DeleteBuffer(indexBuffer);
  }
  void EndSceneFrame() {
    client->EndFrame();
    client->WaitForGpuIdle();
  }
  /// A 64x64 RGBA8 target backed by a texture, so copies from it draw with the blit program.
  RenderSurfaceHandle TextureTarget(int32_t format = 0) {
    const TextureID texture = client->AllocateTextureId();
    textures.push_back(texture);
    surfaces.push_back(client->CreateColorSurface(texture, 64, 64, 1, 1, kTexDim2D, format, 0));
    return surfaces.back();
  }
  void Bind(RenderSurfaceBase* surface) {
    RenderTargetSetup setup{};
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    client->BindRenderTargets(setup);
  }
  /// The blit scenes' texture: bottom-left red, bottom-right green, top-left blue, top-right
  /// white at half alpha, cleared under scissors.
  void PaintBlitQuadrants() {
    const ColorRGBAf colors[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                  ColorRGBAf(1, 1, 1, 128 / 255.0f)};
    for (int q = 0; q < 4; ++q) {
      client->SetScissorRect(RectInt{(q & 1) * 32, (q >> 1) * 32, 32, 32});
      client->Clear(kRTSetupClearColor, colors[q], 1.0f, 0);
    }
    client->DisableScissor();
  }
  void TearDown() override {
    if (client) {
      for (RenderSurfaceHandle& surface : surfaces) client->DestroySurface(surface);
      for (TextureID texture : textures) client->DeleteTexture(texture);
      client->WaitForGpuIdle();
    }
    ThreadedGLESTest::TearDown();
  }
  std::vector<RenderSurfaceHandle> surfaces;
  std::vector<TextureID> textures;
};

TEST_F(ThreadedGLESScenesTest, TwoQuadsFromOneIndexBufferMatchTheVertexInputGolden) {
  BeginSceneFrame(ColorRGBAf(0, 0, 0, 1));
  BindSceneProgram();
  GfxBuffer* vertexBuffer = client->CreateVertexBuffer();
  client->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof(kTwoQuads), kTwoQuads, 0);
  DrawTwoQuadsFrom(vertexBuffer);
  client->DeleteBuffer(vertexBuffer);
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadScreen(), 64, 64));
  EndSceneFrame();
}

// Geometry jobs write one quad each; job data carries the quad's index in kTwoQuads.
void WriteQuadVertices(void* raw) {
  GeometryJobData& data = *static_cast<GeometryJobData*>(raw);
  const auto quad = size_t(reinterpret_cast<intptr_t>(data.userData));
  if (!data.vertexData) return;  // nothing could be mapped
  std::memcpy(data.vertexData, &kTwoQuads[4 * quad], 4 * sizeof(SceneVertex));
  if (data.indexData) {
    // In a shared chunk the indices are the chunk's: this job's vertices follow the earlier ones.
    auto* indices = static_cast<uint16_t*>(data.indexData);
    for (int i = 0; i < 6; ++i) indices[i] = uint16_t(kQuadIndices[i] + 4 * quad);
  }
}

struct JobQueueScope {
  JobQueueScope() {
    SetProcessorCountOverride(3);
    CreateJobQueue();
  }
  ~JobQueueScope() {
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
};

TEST_F(ThreadedGLESScenesTest, GeometryJobsFillRealBuffersThatDrawTheVertexInputGolden) {
  JobQueueScope jobs;
  BeginSceneFrame(ColorRGBAf(0, 0, 0, 1));
  BindSceneProgram();
  // Into vertex buffers the render thread owns, one each (a buffer is mapped once at a time).
  GfxBuffer* vertexBuffers[2];
  GeometryJobData data[2];
  GeometryJobInstruction instructions[2];
  for (int i = 0; i < 2; ++i) {
    vertexBuffers[i] = client->CreateVertexBuffer();
    client->UpdateBuffer(vertexBuffers[i], kGfxBufferUsageDynamic, 0, 4 * sizeof(SceneVertex), nullptr, 0);
    instructions[i].handle = client->AllocateGeometryJobHandle();
    instructions[i].data = &data[i];
    instructions[i].userData = reinterpret_cast<void*>(intptr_t(i));
    instructions[i].vertexBuffer = vertexBuffers[i];
    instructions[i].vertexSize = 4 * sizeof(SceneVertex);
  }
  client->ScheduleGeometryJobs(&WriteQuadVertices, instructions, 2);
  for (const GeometryJobInstruction& job : instructions) client->EndGeometryJob(job.handle);
  DrawTwoQuadsFrom(vertexBuffers[0], vertexBuffers[1]);
  for (GfxBuffer* buffer : vertexBuffers) client->DeleteBuffer(buffer);
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadScreen(), 64, 64)) << "buffers of their own";

  // Into one chunk of the render thread's dynamic VBO, drawn whole.
  client->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  const GeometryJobHandle handle = client->AllocateGeometryJobHandle();
  for (int i = 0; i < 2; ++i) {
    instructions[i] = GeometryJobInstruction();
    instructions[i].handle = handle;
    instructions[i].data = &data[i];
    instructions[i].userData = reinterpret_cast<void*>(intptr_t(i));
    instructions[i].vertexStride = sizeof(SceneVertex);
    instructions[i].vertexCount = 4;
    instructions[i].indexCount = 6;
  }
  DynamicVBOChunkHandle chunk;
  client->ScheduleDynamicGeometryJobs(&WriteQuadVertices, instructions, 2, kPrimitiveTriangles, chunk);
  client->EndGeometryJob(handle);
  ASSERT_GE(chunk.chunkNumber, 0);
  client->GetDynamicVBO().DrawChunk(chunk, inputs, kSceneChannels, client->GetVertexDeclaration(SceneVertexLayout()),
                                    nullptr, 0);
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadScreen(), 64, 64)) << "a dynamic chunk";
  EXPECT_FALSE(client->IsGeometryJobHandleValid(handle));
  EndSceneFrame();
}

TEST_F(ThreadedGLESScenesTest, AMergedDrawOfTwoMeshesMatchesTheVertexInputGolden) {
  BeginSceneFrame(ColorRGBAf(0, 0, 0, 1));
  BindSceneProgram();
  // Each quad is a mesh of its own around the origin, moved into place by its matrix.
  SceneVertex meshes[2][4];
  const Vector3f offsets[2] = {Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.0f)};
  for (int m = 0; m < 2; ++m)
    for (int v = 0; v < 4; ++v) {
      meshes[m][v] = kTwoQuads[4 * m + v];
      meshes[m][v].x -= offsets[m].x;
      meshes[m][v].y -= offsets[m].y;
    }
  VertexChannelLayout merged;
  const uint32_t stride = BuildMergedVertexLayout(SceneVertexLayout(), kSceneChannels, merged);
  client->BeginMergedDraw(inputs, kSceneChannels, stride, client->GetVertexDeclaration(merged), 8, 12,
                          kPrimitiveTriangles);
  for (int m = 0; m < 2; ++m) {
    VertexDataView view;
    view.layout = SceneVertexLayout();
    view.data = reinterpret_cast<const uint8_t*>(meshes[m]);
    view.streamStrides[0] = sizeof(SceneVertex);
    view.vertexCount = 4;
    Matrix4x4f place;
    place.SetTranslate(offsets[m]);
    client->AddMeshToMergedDraw(place, view, 0, 4, kQuadIndices, 6, 0);
  }
  client->EndMergedDraw(0);
  EXPECT_TRUE(MatchesGolden("vertex_input_quads", ReadScreen(), 64, 64));
  EndSceneFrame();
}

TEST_F(ThreadedGLESScenesTest, CopiesFromATextureTargetDrawTheBlitGoldens) {
  BeginSceneFrame(ColorRGBAf(0, 0, 0, 1));
  RenderSurfaceHandle source = TextureTarget();
  RenderSurfaceHandle whole = TextureTarget();
  // Opaque: an RGB destination keeps no alpha.
  RenderSurfaceHandle region = TextureTarget(kRTFormatRGB565ForTest);
  ASSERT_TRUE(source.IsValid() && whole.IsValid() && region.IsValid());
  Bind(region.object);
  client->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  Bind(source.object);
  PaintBlitQuadrants();
  // A texture source is drawn into the destination with the device's blit program.
  client->CopyScreenToTexture(whole.object, nullptr, 0, 0, 64, 64);
  // The top-right quadrant into the bottom-left 32x32.
  client->CopyScreenToTexture(region.object, nullptr, 32, 32, 32, 32);
  Bind(whole.object);
  EXPECT_TRUE(MatchesGolden("blit_quadrants", ReadScreen(), 64, 64));
  Bind(region.object);
  EXPECT_TRUE(MatchesGolden("blit_region", ReadScreen(), 64, 64));
  Bind(nullptr);
  EndSceneFrame();
}

}  // namespace
