// The OpenGL ES device on Mesa's headless contexts: created through its factory over the EGL
// platform, frames cleared and drawn with GLSL programs, vertex declarations and interned
// states, and the read-back compared with golden images.
//
// Sections: The fixture; Start-up, capabilities and a frame's calls; Drawing, targets and
// read-back; Labels, uploads and buffer-write jobs; The desktop context; OpenGL ES 2 and 3.0
// contexts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/BufferWriteJobTestSupport.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

// Adds program building and drawing to the base fixture, which supplies the device. A test calls
// BuildProgram first: the program is constructed with output pointing at parameters and inputs,
// which Bind and DrawQuad then use. The one set of these members serves one program per test.
class GfxDeviceGLESTest : public GfxDeviceGLESFixture {
 protected:
  // The programs go before the base teardown because they were built for this device and may not
  // outlive it. A null device skips them, as happens when a test deletes the device and creating
  // the next one fails.
  void TearDown() override {
    if (device)
      for (GlslGpuProgramGLES* program : programs) DeleteWithLabel(program, kMemGfxDevice);
    GfxDeviceGLESFixture::TearDown();
  }

  /// The scene's program; with inBlock its matrix and tint live in a uniform block.
  GlslGpuProgramGLES* BuildProgram(bool inBlock = false) {
    // The device decides the GLSL dialect, so the same test body runs on the ES and the desktop
    // core contexts.
    const std::string source = DeviceSceneProgramSource(device->GetRenderer() == kRendererOpenGLCore, inBlock);
    // The program keeps nothing apart per call here: output hands it the addresses of fixture
    // members, so building a second program in one test would describe both programs in the same
    // parameters and inputs.
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    SetRenderThreadGfxDevice(device);  // blocks register with the device
    // The fixture owns the program from here on and deletes it in TearDown, so a test must not
    // destroy what BuildProgram returns.
    programs.push_back(NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output));
    // The render thread's device is set just for the construction, so no pointer to this device
    // stays behind once the test deletes it.
    SetRenderThreadGfxDevice(nullptr);
    return programs.back();
  }
  void Bind(GlslGpuProgramGLES* program, const Vector4f& tint) {
    // The tint travels through a property sheet that lives for this call alone, so changing it
    // takes another Bind.
    ShaderPropertySheet sheet;
    sheet.SetVector(GetShaderPropertyId("_Tint"), tint);
    BindDeviceSceneProgram(*device, program, parameters, block, sheet);
  }

  // Twelve bytes with no padding: x at 0, y at 4 and the four colour bytes from 8. The vertex
  // layout built by hand in the draw-counting test repeats these offsets, so the two must change
  // together.
  struct Vertex {
    float x, y;
    uint8_t r, g, b, a;
  };
  void DrawQuad(uint8_t r, uint8_t g, uint8_t b) { DrawDeviceSceneQuad(*device, inputs, r, g, b); }
  /// No culling, identity camera, the program with a white tint, and a world matrix that
  /// scales the quad to the centre half of the viewport (returned).
  Matrix4x4f PrepareCentredQuad(GlslGpuProgramGLES* program) {
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    // Culling is off so that the quad shows whatever its winding, including after a test has
    // flipped the device's winding flags.
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    Bind(program, Vector4f(1, 1, 1, 1));
    Matrix4x4f world;
    // Corners at -1 and 1 move to -0.5 and 0.5, which in a 64 pixel wide viewport are the columns
    // and rows 16 to 47.
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    // The world matrix is set after the program is bound, and DrawScene changes it again between
    // two draws without a new Bind, so a draw has to pick up the matrix current at that moment.
    device->SetWorldMatrix(world);
    return world;
  }
  /// On a dark blue frame, a red quad scaled to the centre half, then a green one added over
  /// its right half with additive blending.
  void DrawScene(bool inBlock = false) {
    GlslGpuProgramGLES* program = BuildProgram(inBlock);
    // A fatal assertion returns from DrawScene alone. The calling test carries on and then fails
    // at its own checks, such as the golden image.
    ASSERT_TRUE(program->IsSupported());
    device->BeginFrame();
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(kRTSetupClearColor | kRTSetupClearDepth, ColorRGBAf(0, 0, 0.5f, 1), 1.0f, 0);
    GfxDepthState noDepth;
    // Both quads lie at the same depth. Without depth writes and with the depth test disabled, the
    // second one cannot be rejected against the first, so blending alone decides the overlap.
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    device->SetDepthState(device->CreateDepthState(noDepth));
    const Matrix4x4f world = PrepareCentredQuad(program);
    DrawQuad(255, 0, 0);
    GfxBlendState additive;
    // Every factor is one, so source and destination are summed: green over red gives yellow, and
    // green over the dark blue background keeps the blue.
    additive.srcBlend = additive.dstBlend = additive.srcBlendAlpha = additive.dstBlendAlpha = kBlendOne;
    device->SetBlendState(device->CreateBlendState(additive));
    Matrix4x4f right;
    right.SetTranslate(Vector3f(0.75f, 0.0f, 0.0f));
    // The translation applies after the scale, so the x range -0.5 to 0.5 becomes 0.25 to 1.25 and
    // is clipped at 1. The green quad covers columns 40 to 63 and meets the red one in columns 40
    // to 47. With the factors swapped, the shift would be halved to 0.375.
    device->SetWorldMatrix(right * world);
    DrawQuad(0, 255, 0);
  }
  std::vector<uint8_t> ReadScreen() {
    // The filler 0xCD makes bytes that the read did not write stand out. A failed read is
    // reported, and the filler is still returned, so the caller's comparison fails as well instead
    // of reading garbage.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
  // Handed to every Bind, so the storage is reused from one bind to the next.
  dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemTempAlloc);
  // Owned by the fixture. Programs that a test creates by another route, such as
  // CreateGpuProgramOfType, are not listed here and the test must destroy them itself.
  std::vector<GlslGpuProgramGLES*> programs;
};

// --- Start-up, capabilities and a frame's calls --------------------------------------------------

TEST_F(GfxDeviceGLESTest, StartsOnTheRequestedContext) {
  EXPECT_EQ(device->GetRenderer(), kRendererOpenGLES3);
  // The log line checked next names version 3.2 of the context, while the level the device works
  // at is the one for ES 3.1 with the extension pack.
  EXPECT_EQ(device->GetApiLevel(), kGLESLevelES31AEP);
  EXPECT_NE(startLog.find("OPENGL LOG: Creating OpenGL ES 3.2 graphics device\n"), std::string::npos) << startLog;
  EXPECT_EQ(GetCurrentApiGLES(), &device->GetApi());
  // Before any frame or target, drawing goes to the screen.
  device->Clear(kRTSetupClearColor, ColorRGBAf(0, 1, 1, 1), 1.0f, 0);
  // The clear colour (0, 1, 1, 1) comes back as the bytes 0, 255, 255, 255 in all 64 by 64 pixels.
  EXPECT_TRUE(AllPixelsAre(ReadScreen(), 0, 255, 255, 255));
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  // GLSL program types are created as this device's programs.
  const std::string source =
      "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
      "#ifdef FRAGMENT\nout highp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
  GpuProgramParameters params;
  CreateGpuProgramOutput out;
  out.parameters = &params;
  // The factory takes no device argument, so the render thread's device has to be set around the
  // call for the program to be created on it.
  SetRenderThreadGfxDevice(device);
  GpuProgram* program = CreateGpuProgramOfType(kGpuProgramGLES3, source.c_str(), source.size(), out);
  SetRenderThreadGfxDevice(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->IsSupported());
  // One source holds both stages behind the VERTEX and FRAGMENT defines, hence a program that
  // covers all stages rather than one.
  EXPECT_EQ(program->GetStageKind(), kGpuProgramStageAll);
  device->DestroyGpuProgram(program);
}

// Program selection asks for one kind name per API level; the device also keeps the platform
// words it accepts in sub-program headings.
class GfxDeviceGLCoreTest : public GfxDeviceGLESFixture {
 protected:
  // Renderer() is the base fixture's hook for choosing the renderer, so this override is all it
  // takes to run on the desktop core context.
  int32_t Renderer() const override { return kRendererOpenGLCore; }
};

// Reads the global capability record rather than one reached through the device, so it also shows
// that starting the device filled the global one.
void ExpectProgramKind(const char* kind, bool desktop) {
  const GpuCapabilities& caps = GetGpuCapabilities();
  EXPECT_EQ(caps.programKindNameCount, 1);
  // The trailing space belongs to the name: "gles3 " is compared with its space, and a name
  // without it would fail.
  EXPECT_STREQ(caps.programKindNames[0], kind);
  EXPECT_TRUE(caps.glesTargetFlag);
  EXPECT_TRUE(caps.lightPrePassPrerequisite);
  EXPECT_EQ(caps.isDesktopGLCore, desktop);
  EXPECT_EQ(caps.textureUnitLimit, caps.maxTextureImageUnits);
  // The check answers with a message, and an empty one means that the context meets the renderer's
  // required version.
  EXPECT_STREQ(CheckRequiredGraphicsApiVersion(caps, desktop ? kRendererOpenGLCore : kRendererOpenGLES3).c_str(), "");
}

TEST_F(GfxDeviceGLESTest, TheCapabilityRecordNamesTheProgramKindOfItsLevel) { ExpectProgramKind("gles3 ", false); }
TEST_F(GfxDeviceGLCoreTest, TheCapabilityRecordNamesTheProgramKindOfItsLevel) { ExpectProgramKind("glcore ", true); }

TEST_F(GfxDeviceGLESTest, ViewAndProjectionReachTheBuiltInMatrices) {
  Matrix4x4f view;
  view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
  Matrix4x4f projection;
  projection.SetScale(Vector3f(2.0f, 4.0f, 0.5f));
  // Projection is set before view, so the combined matrix has to be brought up to date by the
  // later SetViewMatrix as well, not just by a change of projection.
  device->SetProjectionMatrix(projection);
  device->SetViewMatrix(view);
  const BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
  // The order matters: projection times view scales the translation (1, 2, 3) to (2, 8, 1.5),
  // while the reverse would leave it unscaled. These products are exact in floating point, so the
  // elements can be compared for equality.
  const Matrix4x4f expected = projection * view;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatView).m_Data[i], view.m_Data[i]) << i;
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatProj).m_Data[i], projection.m_Data[i]) << i;
    EXPECT_EQ(builtins.GetMatrixParam(kShaderMatViewProj).m_Data[i], expected.m_Data[i]) << i;
  }
}

TEST_F(GfxDeviceGLESTest, DefaultTargetFormatsFollowTheCapabilities) {
  const GpuCapabilities& caps = device->GetApi().Caps();
  EXPECT_EQ(device->GetDefaultTargetFormat(), caps.defaultColorFormatHint);
  // The HDR format is the half-float one where the context can render to it, and otherwise falls
  // back to the same hint as the ordinary format.
  EXPECT_EQ(device->GetDefaultHdrTargetFormat(), caps.renderTextureFormatSupport[kRTFormatARGBHalf]
                                                     ? int32_t(kRTFormatARGBHalf)
                                                     : caps.defaultColorFormatHint);
}

// The reporter is a lambda without captures, so it passes its findings to the test through these
// globals. A draw count of -1 means that no report has come in yet.
int g_FrameReports = 0;
int32_t g_DrawCallsAtReport = -1;

TEST_F(GfxDeviceGLESTest, ADrawCountsOneDeviceCallAndThePresentReportsTheFrame) {
  GlslGpuProgramGLES* program = BuildProgram();
  ASSERT_TRUE(program->IsSupported());
  // The reporter finds its statistics through the main device, so this has to be set before the
  // frame is presented.
  SetMainGfxDevice(device);
  g_FrameReports = 0;
  SetFrameStatsReporter([] {
    ++g_FrameReports;
    g_DrawCallsAtReport = GetMainGfxDevice()->GetFrameStats().GetCounters().deviceDrawCalls;
  });
  device->BeginFrame();
  // Clears whatever start-up and earlier calls have counted, so the exact values expected below
  // belong to this frame's draw.
  device->ClearFrameStats();
  PrepareCentredQuad(program);
  // Two ranges in one call: one device draw call, two range draws.
  const Vertex vertices[4] = {
      {-1, -1, 9, 9, 9, 255}, {1, -1, 9, 9, 9, 255}, {1, 1, 9, 9, 9, 255}, {-1, 1, 9, 9, 9, 255}};
  GfxBuffer* vertexBuffer = device->CreateVertexBuffer();
  device->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
  // The colour starts at byte 8, after the two position floats, and takes four components. Both
  // channels come from stream 0, the single stream passed to the draw.
  layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
  VertexStreamSource stream;
  stream.buffer = vertexBuffer;
  stream.stride = sizeof(Vertex);
  DrawBuffersRange ranges[2];
  // Each range is a single triangle of three vertices. Both may cover the same vertices, since the
  // test counts draws and does not look at the pixels.
  for (DrawBuffersRange& range : ranges) {
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
  }
  device->DrawFromBuffers(nullptr, &stream, 1, ranges, 2, device->GetVertexDeclaration(layout), inputs);
  device->DeleteBuffer(vertexBuffer);
  EXPECT_EQ(device->GetFrameStats().GetCounters().deviceDrawCalls, 1);
  EXPECT_EQ(device->GetFrameStats().GetCounters().rangeDraws, 2);
  device->EndFrame();
  // Presenting is what calls the reporter, once for the frame, and the counters must still hold
  // the frame's values then. The explicit ResetFrameStats further down is what brings them to
  // zero.
  device->PresentFrame(nullptr);
  EXPECT_EQ(g_FrameReports, 1);
  EXPECT_EQ(g_DrawCallsAtReport, 1) << "the report reads the frame's statistics before they are reset";
  device->ResetFrameStats();
  EXPECT_EQ(device->GetFrameStats().GetCounters().deviceDrawCalls, 0);
  // Both globals outlive the test. A reporter left in place would run at a later test's present
  // and read the main device, which by then would be gone.
  SetFrameStatsReporter(nullptr);
  SetMainGfxDevice(nullptr);
}

// One entry per event, in order of arrival, so the test can check the sequence as well as the
// contents.
struct DeviceEventSeen {
  int32_t event, renderer;
  bool contextCurrent;  // the device's GL context was current when the event arrived
};
// The callback is a plain function without a user pointer, so the events are collected in a global
// that the test clears first.
std::vector<DeviceEventSeen> g_DeviceEvents;
void RecordDeviceEvent(int32_t event, int32_t renderer) {
  // A non-null current API stands for a current context. It has to be read here, during the
  // callback, because the answer may differ once the device has finished starting or shutting
  // down.
  g_DeviceEvents.push_back({event, renderer, GetCurrentApiGLES() != nullptr});
}

TEST_F(GfxDeviceGLESTest, PluginsHearTheDeviceStartAndShutDownWithItsContextCurrent) {
  g_DeviceEvents.clear();
  // Registered after the fixture has started its device, so the first event seen is that device's
  // shutdown and not its start.
  RegisterDeviceEventCallback(&RecordDeviceEvent);
  DeleteWithLabel(device, kMemGfxDevice);
  {
    // Keeps the second device's start-up log out of the test output. The scope ends the capture as
    // soon as the device exists.
    LogCapture quiet;
    // Replaces the pointer deleted above, so the fixture's teardown finds either the new device or
    // null, never the old address.
    device = CreateGfxDeviceGLES(kRendererOpenGLCore);
  }
  // Unregistering comes before the first assertion, since a fatal one returns at once and would
  // leave the callback registered for later tests.
  UnregisterDeviceEventCallback(&RecordDeviceEvent);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(g_DeviceEvents.size(), 2u);
  EXPECT_EQ(g_DeviceEvents[0].event, kGfxDeviceEventShutdown);
  // The shutdown names the renderer that is going away and the start names the new one. Starting a
  // different renderer is what lets the test tell them apart.
  EXPECT_EQ(g_DeviceEvents[0].renderer, kRendererOpenGLES3);
  EXPECT_TRUE(g_DeviceEvents[0].contextCurrent);
  EXPECT_EQ(g_DeviceEvents[1].event, kGfxDeviceEventInitialize);
  EXPECT_EQ(g_DeviceEvents[1].renderer, kRendererOpenGLCore);
  EXPECT_TRUE(g_DeviceEvents[1].contextCurrent);
  EXPECT_EQ(GetPluginRendererType(), kRendererOpenGLCore);
}

// --- Drawing, targets and read-back --------------------------------------------------------------

TEST_F(GfxDeviceGLESTest, TargetsAreReadIntoImagesAtAPositionAndConverted) {
  device->BeginFrame();
  device->Clear(kRTSetupClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
  // The scissor limits the second clear to the left half, so columns 0 to 31 are blue and columns
  // 32 to 63 stay red. The reads below rely on that edge.
  device->SetScissorRect(RectInt{0, 0, 32, 64});
  device->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
  device->DisableScissor();
  // RGBA bytes of the full width: read straight in.
  std::vector<uint8_t> rgba(64 * 2 * 4, 0xCD);
  ImageView full(64, 2, 64 * 4, kTexFormatRGBA32, rgba.data());
  ASSERT_TRUE(device->ReadTargetIntoImage(full, 0, 10, 64, 2, 0, 0));
  // The first pixel comes from column 0 and is blue, the last from column 63 and is red.
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.end() - 4, rgba.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
  // A 4x2 rectangle across the edge into RGB24 at (1, 1) of a 6x4 image; the rest stays.
  std::vector<uint8_t> rgb(6 * 4 * 3, 0xCD);
  ImageView image(6, 4, 6 * 3, kTexFormatRGB24, rgb.data());
  // Source columns 30 to 33 straddle the edge: 30 and 31 are blue, 32 and 33 red. Written from
  // column 1 on, they make image columns 1 and 2 blue and columns 3 and 4 red.
  ASSERT_TRUE(device->ReadTargetIntoImage(image, 30, 5, 4, 2, 1, 1));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      // A row is 18 bytes, six pixels of three bytes each, with no padding at its end.
      const uint8_t* p = &rgb[size_t(row * 18 + col * 3)];
      const bool inside = row >= 1 && row < 3 && col >= 1 && col < 5;
      const std::vector<uint8_t> expected = !inside   ? std::vector<uint8_t>{0xCD, 0xCD, 0xCD}
                                            : col < 3 ? std::vector<uint8_t>{0, 0, 255}
                                                      : std::vector<uint8_t>{255, 0, 0};
      EXPECT_EQ(std::vector<uint8_t>(p, p + 3), expected) << row << "," << col;
    }
  // Floats, and a rectangle that does not fit the image.
  float floats[4] = {};
  // The row size of 16 bytes is one pixel of four floats. The pixel read at (40, 40) lies in the
  // red half.
  ImageView one(1, 1, 16, kTexFormatRGBAFloat, floats);
  ASSERT_TRUE(device->ReadTargetIntoImage(one, 40, 40, 1, 1, 0, 0));
  EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 0, 0, 1}));
  // Four columns starting at 3 would end at 7 in an image 6 wide, so the read is refused. The rows
  // would fit, as 1 plus 2 stays within 4, so the width alone is what fails.
  EXPECT_FALSE(device->ReadTargetIntoImage(image, 0, 0, 4, 2, 3, 1));
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  device->EndFrame();
}

TEST_F(GfxDeviceGLESTest, FramesClearAndDrawMeshesWithTransformsAndBlending) {
  DrawScene();
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(device->GetFrameStats().GetCounters().rangeDraws, 2);
  // Each of the two quads is one range of two triangles.
  EXPECT_EQ(device->GetFrameStats().GetCounters().rangeTriangles, 4);
  // The picture is read before the present, while the back buffer still holds the frame that was
  // drawn.
  EXPECT_TRUE(MatchesGolden("device_scene", ReadScreen(), 64, 64));
  device->EndFrame();
  device->PresentBackBuffer();
}

TEST_F(GfxDeviceGLESTest, MatricesAndValuesInAUniformBlockReachTheProgram) {
  // The same golden image as with plain uniforms is expected: where the matrix and tint are stored
  // must not change a pixel.
  DrawScene(true);
  // The program's construction fills parameters through output, so the single block shows up here.
  ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(MatchesGolden("device_scene", ReadScreen(), 64, 64));
}

TEST_F(GfxDeviceGLESTest, ForgettingCachedStateResetsToTheDefaults) {
  GfxBlendState additive;
  additive.srcBlend = additive.dstBlend = kBlendOne;
  const DeviceBlendState* blend = device->CreateBlendState(additive);
  // States are interned: an equal description gives the same pointer, which is why states can be
  // compared by address.
  EXPECT_EQ(device->CreateBlendState(additive), blend);
  device->SetBlendState(blend);
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_BLEND), GL_TRUE);
  device->ForgetCachedState();
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_BLEND), GL_FALSE);
  // The remembered state must change along with GL's. If the old pointer stayed, setting the same
  // state again could pass for redundant and be skipped, leaving blending off.
  EXPECT_NE(device->GetDeviceState().blendState, blend);
  device->SetBlendState(blend);
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_BLEND), GL_TRUE) << "set again after the reset";
  // Winding: both flags set is clockwise again.
  device->SetInvertedWinding(true);
  GLint face = 0;
  device->GetApi().gl.glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CCW);
  // The two winding flags cancel out: one alone gives counter-clockwise, and both together give
  // the same front face as neither.
  device->SetMirroredWinding(true);
  device->GetApi().gl.glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CW);
  // Recovery with the back buffer still there forgets the state and keeps working.
  EXPECT_TRUE(device->TryRecoverDevice());
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_BLEND), GL_FALSE);
  // DrawScene sets no blend state before its red quad, so it depends on the recovery having
  // switched blending off. Still additive, the red quad would take on the blue of the background
  // and miss the golden image.
  DrawScene();
  EXPECT_TRUE(MatchesGolden("device_scene", ReadScreen(), 64, 64));
}

TEST_F(GfxDeviceGLESTest, RenderTexturesAreDrawnIntoAndReadBack) {
  GlslGpuProgramGLES* program = BuildProgram();
  RenderSurfaceHandle color = device->CreateColorSurface(device->AllocateTextureId(), 64, 64, 1, 1, kTexDim2D, 0, 0);
  ASSERT_TRUE(color.IsValid());
  RenderTargetSetup setup{};
  setup.color[0] = color.object;
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  device->BindRenderTargets(setup);
  device->Clear(kRTSetupClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
  PrepareCentredQuad(program);
  DrawQuad(255, 255, 255);
  std::vector<uint8_t> pixels = ReadScreen();  // reads the bound target
  // The index is (row * 64 + column) * 4 plus the channel. Pixel (32, 32) lies inside the white
  // quad, and (2, 2) lies outside it and keeps the green clear. Red tells the two apart, since
  // white and green both have full green.
  EXPECT_EQ(pixels[(32 * 64 + 32) * 4 + 0], 255);
  EXPECT_EQ(pixels[(2 * 64 + 2) * 4 + 0], 0);
  EXPECT_EQ(pixels[(2 * 64 + 2) * 4 + 1], 255);
  device->DestroySurface(color);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTest, TargetsAreReboundOnlyWhenTheyChangeAndCopyIntoTextures) {
  RenderSurfaceHandle green = device->CreateColorSurface(device->AllocateTextureId(), 64, 64, 1, 1, kTexDim2D, 0, 0);
  RenderSurfaceHandle copy = device->CreateColorSurface(device->AllocateTextureId(), 32, 32, 1, 1, kTexDim2D, 0, 0);
  ASSERT_TRUE(green.IsValid() && copy.IsValid());
  RenderTargetSetup setup{};
  setup.color[0] = green.object;
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  // Only differences from this value are checked, because start-up may already have bound targets.
  const int before = device->GetFrameStats().GetCounters().renderTargetChanges;
  device->BindRenderTargets(setup);
  // Binding the same setup again must not count as a change. The force flag set further down makes
  // the very same targets count once more.
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, before + 1);
  setup.flags = kRTSetupForceBind;
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, before + 2);
  device->Clear(kRTSetupClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
  // The rectangle (8, 8, 16, 16) of the green target lands at the copy's origin.
  device->CopyScreenToTexture(copy.object, nullptr, 8, 8, 16, 16);
  RenderTargetSetup copySetup{};
  copySetup.color[0] = copy.object;
  copySetup.colorCount = 1;
  copySetup.cubemapFace = -1;
  device->BindRenderTargets(copySetup);
  std::vector<uint8_t> pixels(32 * 32 * 4, 0xCD);
  ASSERT_TRUE(device->ReadScreenPixels(0, 0, 32, 32, pixels.data()));
  // Pixel (4, 4) lies inside the 16 by 16 area that was copied. The rest of the copy was never
  // written, so nothing is expected of it.
  EXPECT_EQ(pixels[(4 * 32 + 4) * 4 + 1], 255);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  // Resolving needs colour surfaces with storage.
  LogCapture capture;
  device->ResolveMultisampledColor(copy.object, green.object);
  EXPECT_NE(capture.Text().find("RenderTexture: Resolving NULL buffers."), std::string::npos);
  device->DeleteTexture(device->AllocateTextureId());  // no record: nothing happens
  device->DestroySurface(copy);
  device->DestroySurface(green);
}

TEST_F(GfxDeviceGLESTest, ScreenSurfacesGivenToTheDeviceBecomeTheDefaultTarget) {
  // Copies, not pointers: SetScreenSurfaces below changes what the device's own records hold, and
  // the original values are needed to put them back at the end.
  const RenderSurfaceGLES color = *AsGLES(device->GetScreenColorSurface());
  const RenderSurfaceGLES depth = *AsGLES(device->GetScreenDepthSurface());
  RenderSurfaceGLES smallColor = color, smallDepth = depth;
  smallColor.width = smallDepth.width = 32;
  smallColor.height = smallDepth.height = 16;
  device->SetScreenSurfaces(&smallColor, &smallDepth);
  // A setup whose colour target is null means the screen.
  RenderTargetSetup screen{};
  screen.cubemapFace = -1;
  // The screen may be bound already, and without the flag the bind could be skipped and the new
  // size not taken up.
  screen.flags = kRTSetupForceBind;
  device->BindRenderTargets(screen);
  ASSERT_NE(device->GetBoundColorSurface(0), nullptr);
  EXPECT_TRUE(device->GetBoundColorSurface(0)->backBuffer);
  EXPECT_EQ(device->GetBoundColorSurface(0)->width, 32);
  EXPECT_EQ(device->GetScreenColorSurface()->height, 16);
  // Binding a target also sets the viewport to its full size, here that of the replaced screen
  // records.
  EXPECT_EQ(device->GetViewport(), (RectInt{0, 0, 32, 16}));
  device->Clear(kRTSetupClearColor, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
  // The whole 64 by 64 area is magenta although the records say 32 by 16: a GL clear is limited by
  // the scissor, not by the viewport, and the real surface behind the records has kept its size.
  EXPECT_TRUE(AllPixelsAre(ReadScreen(), 255, 0, 255, 255));
  // Passing the device's own records changes nothing.
  device->SetScreenSurfaces(device->GetScreenColorSurface(), device->GetScreenDepthSurface());
  EXPECT_EQ(device->GetScreenColorSurface()->width, 32);
  // Puts the real size back, so that teardown runs with the records the device started with.
  device->SetScreenSurfaces(&color, &depth);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESTest, SparseTexturesWithoutContextSupportAreSingleTexelTilesAndNothingElse) {
  ASSERT_FALSE(device->GetApi().Caps().hasSparseTextures) << "Mesa's contexts have no sparse textures";
  const TextureID texture = device->AllocateTextureId();
  const SparseTextureInfo info = device->CreateSparseTexture(texture, 256, 256, kTexFormatRGBA32, 9, 0);
  EXPECT_EQ(info.tileWidth, 1);
  EXPECT_EQ(info.tileHeight, 1);
  const uint8_t texel[4] = {};
  // The upload must do nothing: the ID still has no GL name afterwards, and no GL error was
  // raised.
  device->UploadSparseTextureTile(texture, 0, 0, 0, texel, 4, 4);
  EXPECT_EQ(GetTextureGLName(texture), 0u);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
}

// --- Labels, uploads and buffer-write jobs -------------------------------------------------------

TEST_F(GfxDeviceGLESTest, LabelsAndDepthResolvesReachGL) {
  RenderSurfaceHandle color = device->CreateColorSurface(device->AllocateTextureId(), 16, 16, 1, 1, kTexDim2D, 0, 0);
  // This depth surface is created without a texture ID and the next one with an allocated ID. The
  // resolve takes the depth into the one that has a texture.
  RenderSurfaceHandle depth = device->CreateDepthSurface(TextureID(), 16, 16, 1, kTexDim2D, 2, 0);
  RenderSurfaceHandle depthTexture =
      device->CreateDepthSurface(device->AllocateTextureId(), 16, 16, 1, kTexDim2D, 2, 0);
  ASSERT_TRUE(color.IsValid() && depth.IsValid() && depthTexture.IsValid());
  ApiGLES& api = device->GetApi();
  // Labels depend on the context, so the round trip is checked only where GL can store them. The
  // name is read back through GL itself, not from anything the device remembers.
  if (api.GLES().hasDebugLabel) {
    device->SetSurfaceDebugLabel(color.object, "Shadow/Color");
    char label[64] = {};
    GLsizei length = 0;
    api.GetObjectLabel(kGLObjectTexture, GetTextureGLName(color.object->textureID), sizeof(label), &length, label);
    EXPECT_STREQ(label, "Shadow/Color");
  }
  RenderTargetSetup setup{};
  setup.color[0] = color.object;
  setup.depth = depth.object;
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  device->BindRenderTargets(setup);
  device->Clear(kRTSetupClearColor | kRTSetupClearDepth, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);
  device->ResolveDepthIntoTexture(nullptr, depthTexture.object);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  LogCapture capture;  // the bound target goes: the device falls back to the screen
  device->DestroySurface(depthTexture);
  // This surface and the colour surface are still bound when they are destroyed, which is what
  // brings up the warning expected below.
  device->DestroySurface(depth);
  device->DestroySurface(color);
  EXPECT_NE(capture.Text().find("RenderTexture warning: Destroying active render texture."), std::string::npos);
}

TEST_F(GfxDeviceGLESTest, UploadsFillEveryLevelAndSwizzleAlpha8) {
  // An RGBA32 texture with three levels of distinct flat colours, read back level by level.
  const TextureID texture = device->AllocateTextureId();
  std::vector<uint8_t> data;
  const uint8_t colors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  // The levels are 4, 2 and 1 pixels wide and lie one after another: 64, 16 and 4 bytes, 84 in
  // all. A wrong offset for a level would show as the colour of its neighbour.
  for (int level = 0, size = 4; level < 3; ++level, size /= 2)
    for (int i = 0; i < size * size; ++i) data.insert(data.end(), colors[level], colors[level] + 4);
  device->UploadTexture2D(texture, kTexDim2D, data.data(), int32_t(data.size()), 4, 4, 4, 3, 0, 0, 0);
  ApiGLES& api = device->GetApi();
  const GLuint name = GetTextureGLName(texture);
  ASSERT_NE(name, 0u);
  // One temporary framebuffer serves all three levels. Attaching a level to it makes that level
  // readable, which also works on ES, where texture images cannot be fetched directly.
  GLuint framebuffer = api.GenFramebuffer();
  api.BindFramebuffer(1, framebuffer);
  for (int level = 0, size = 4; level < 3; ++level, size /= 2) {
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    EXPECT_TRUE(
        AllPixelsAre(ReadRGBA8(api, 0, 0, size, size), colors[level][0], colors[level][1], colors[level][2], 255))
        << level;
  }
  api.BindFramebuffer(1, 0);
  api.DeleteFramebuffer(framebuffer, 0);
  // Alpha8 samples its alpha from red.
  const TextureID alpha = device->AllocateTextureId();
  const uint8_t texels[4] = {9, 9, 9, 9};
  device->UploadTexture2D(alpha, kTexDim2D, texels, 4, 2, 2, 1, 1, 0, 0, 0);
  // glGetTexParameteriv reports on the texture bound to the active unit, so the texture has to be
  // bound before the query.
  api.BindTextureOnUnit(0, GetTextureGLName(alpha), kTexDim2D);
  GLint source = 0;
  api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &source);
  EXPECT_EQ(source, GL_RED);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  device->DeleteTexture(texture);
  device->DeleteTexture(alpha);
  // Deleting a texture also drops its entry in the ID map, so a stale ID gives 0 and not a GL name
  // that may since have been reused.
  EXPECT_EQ(GetTextureGLName(texture), 0u);
}

TEST_F(GfxDeviceGLESTest, BufferWriteJobsFillMappedGLBuffersThatFinishingUnmaps) {
  // The override comes before the queue is created, so that the queue is set up for three
  // processors whatever the machine has. The end of the test undoes both in reverse order.
  SetProcessorCountOverride(3);
  CreateJobQueue();
  GfxBuffer* vertices = device->CreateVertexBuffer();
  GfxBuffer* indices = device->CreateIndexBuffer();
  // Null data gives the buffers their size, 64 and 16 bytes, without contents. What is read back
  // later can therefore come from the job alone.
  device->UpdateBuffer(vertices, kGfxBufferUsageDynamic, 1, 64, nullptr, 0);
  device->UpdateBuffer(indices, kGfxBufferUsageDynamic, 1, 16, nullptr, 0);
  BufferWriteJobData data;
  const BufferWriteJobRequest request =
      TwoRangeRequest(device->AllocateGeometryJobHandle(), data, 5000, vertices, 0, 64, indices, 16);
  device->ExecuteBufferWriteJobs(&CountWordsJob, &request, 1);
  // Finishing the job has to come before any look at data or the buffers: until then the job may
  // still be writing through the mapped pointers.
  device->FinishBufferWriteJob(request.handle);
  EXPECT_FALSE(device->IsGeometryJobHandleValid(request.handle));
  ASSERT_NE(data.mapped[0], nullptr);
  ASSERT_NE(data.mapped[1], nullptr);
  for (GfxBuffer* buffer : {vertices, indices}) {
    DataBufferGLES* storage = static_cast<DrawBufferGLES*>(buffer)->GetDataBuffer();
    ASSERT_NE(storage, nullptr);
    const uint32_t words = buffer == vertices ? 16u : 4u;
    // The 64 byte vertex range holds 16 words counting up from 5000, and the 16 byte index range 4
    // words counting up from 6000.
    const uint32_t first = buffer == vertices ? 5000u : 6000u;
    // GL refuses to map a buffer that is mapped already, so a successful map here also shows that
    // finishing the job has unmapped it.
    const void* read = storage->Map(0, words * 4, GL_MAP_READ_BIT);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WordAt(read, 0), first);
    // The last words are 5015 at byte 60 of the vertices and 6003 at byte 12 of the indices, so a
    // range cut short would show.
    EXPECT_EQ(WordAt(read, 4 * (words - 1)), first + words - 1);
    storage->Unmap();
  }
  device->DeleteBuffer(vertices);
  device->DeleteBuffer(indices);
  DestroyJobQueue();
  SetProcessorCountOverride(0);
}

// --- The desktop context -------------------------------------------------------------------------

class GfxDeviceGLDesktopTest : public GfxDeviceGLESTest {
 protected:
  // Derives from the drawing fixture, so these tests can use BuildProgram and DrawScene on the
  // desktop context.
  int32_t Renderer() const override { return kRendererOpenGLCore; }
};

TEST_F(GfxDeviceGLDesktopTest, LineSmoothingIsADesktopSwitch) {
  // GL_LINE_SMOOTH is a switch of desktop GL that OpenGL ES does not have, so this can be tested
  // on the core context only.
  device->SetLineSmoothing(true);
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_LINE_SMOOTH), GL_TRUE);
  device->SetLineSmoothing(false);
  EXPECT_EQ(device->GetApi().gl.glIsEnabled(GL_LINE_SMOOTH), GL_FALSE);
}

// Level `level` of the texture read as RGBA bytes through a framebuffer (desktop reads any
// colour format so).
std::vector<uint8_t> ReadTextureLevel(ApiGLES& api, TextureID texture, int level, int width, int height) {
  // The framebuffer exists for this one read. The binding goes back to 0 before it is deleted, so
  // callers must not count on an earlier framebuffer binding surviving the call.
  GLuint framebuffer = api.GenFramebuffer();
  api.BindFramebuffer(1, framebuffer);
  api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetTextureGLName(texture),
                                level);
  std::vector<uint8_t> pixels = ReadRGBA8(api, 0, 0, width, height);
  api.BindFramebuffer(1, 0);
  api.DeleteFramebuffer(framebuffer, 0);
  return pixels;
}

TEST_F(GfxDeviceGLDesktopTest, UploadsConvertFormatsTheContextDoesNotTake) {
  ApiGLES& api = device->GetApi();
  const std::vector<uint8_t> expected = {10, 20, 30, 255, 40, 51, 60, 128};  // two RGBA pixels
  // Copies the floats' own bytes, four for each, so that float texels fit the same byte vector as
  // the other formats.
  auto floats = [](std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
  };
  // Each case holds the same two pixels in its own format wherever the format can express them.
  // The formats that lose something, BGR24, ARGB4444 and Alpha8, list their own expected bytes.
  struct Case {
    int32_t format;
    std::vector<uint8_t> texels;  // the same two pixels in the format
    bool withoutSwizzles;         // the context's swizzles and BGRA support taken away
    std::vector<uint8_t> read;    // what the texture holds
  };
  // For example, ARGB32 stores 255, 10, 20, 30 and reads back as 10, 20, 30, 255. ARGB4444 is a
  // little-endian word: the bytes 0x21, 0xF1 form 0xF121, so alpha 15, red 1, green 2 and blue 1
  // read back as 17, 34, 17, 255.
  const Case cases[] = {
      {kTexFormatARGB32, {255, 10, 20, 30, 128, 40, 51, 60}, false, expected},
      {kTexFormatBGR24, {30, 20, 10, 60, 51, 40}, false, {10, 20, 30, 255, 40, 51, 60, 255}},
      {kTexFormatBGRA32, {30, 20, 10, 255, 60, 51, 40, 128}, true, expected},
      {kTexFormatARGBFloat,
       floats({1, 10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 128 / 255.0f, 40 / 255.0f, 51 / 255.0f, 60 / 255.0f}), false,
       expected},
      // Nibbles k read back as k * 17.
      {kTexFormatARGB4444, {0x21, 0xF1, 0x34, 0x82}, false, {17, 34, 17, 255, 34, 51, 68, 136}},
      // Alpha8 converts by the blitter's rule, black with the alpha, as an alpha texture samples.
      {kTexFormatAlpha8, {255, 128}, true, {0, 0, 0, 255, 0, 0, 0, 128}},
  };
  GpuCapabilities& caps = api.Caps();
  // The loop edits the capabilities of the running device, so the real values are kept to restore
  // for the cases that need them and after the loop.
  const int swizzleKind = api.GLES().textureSwizzleKind;
  const uint8_t bgraSupport = caps.textureFormatSupport[kTexFormatBGRA32];
  for (const Case& c : cases) {
    api.GLES().textureSwizzleKind = c.withoutSwizzles ? kSwizzleNone : swizzleKind;
    caps.textureFormatSupport[kTexFormatBGRA32] = c.withoutSwizzles ? 0 : bgraSupport;
    const TextureID texture = device->AllocateTextureId();
    device->UploadTexture2D(texture, kTexDim2D, c.texels.data(), int32_t(c.texels.size()), 2, 1, c.format, 1, 0, 0, 0);
    EXPECT_EQ(ReadTextureLevel(api, texture, 0, 2, 1), c.read) << c.format;
    // A region of the same texture converts the same way.
    device->UploadTextureRegion2D(texture, c.texels.data(), int32_t(c.texels.size()) / 2, 0, 1, 0, 1, 1, c.format, 0);
    const std::vector<uint8_t> region = ReadTextureLevel(api, texture, 0, 2, 1);
    // The region upload wrote the first source pixel at column 1, so the second pixel read now
    // equals the first expected one. Passing half of the data limits the upload to that single
    // pixel.
    EXPECT_EQ(std::vector<uint8_t>(region.begin() + 4, region.end()),
              std::vector<uint8_t>(c.read.begin(), c.read.begin() + 4))
        << c.format;
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR)) << c.format;
    device->DeleteTexture(texture);
  }
  // The mip chain below and the teardown need the context's real capabilities again.
  api.GLES().textureSwizzleKind = swizzleKind;
  caps.textureFormatSupport[kTexFormatBGRA32] = bgraSupport;
  // Every level of a converted mip chain is read from its own place in the data.
  std::vector<uint8_t> chain;
  // Level 0 is 4 by 2, eight pixels in 32 bytes, and level 1 is 2 by 1 and starts at byte 32. In
  // ARGB order the first reads back as 200, 0, 0, 255 and the second as 0, 0, 100, 128.
  for (int i = 0; i < 8; ++i) chain.insert(chain.end(), {255, 200, 0, 0});
  for (int i = 0; i < 2; ++i) chain.insert(chain.end(), {128, 0, 0, 100});
  const TextureID mips = device->AllocateTextureId();
  device->UploadTexture2D(mips, kTexDim2D, chain.data(), int32_t(chain.size()), 4, 2, kTexFormatARGB32, 2, 0, 0, 0);
  EXPECT_TRUE(AllPixelsAre(ReadTextureLevel(api, mips, 0, 4, 2), 200, 0, 0, 255));
  EXPECT_TRUE(AllPixelsAre(ReadTextureLevel(api, mips, 1, 2, 1), 0, 0, 100, 128));
  device->DeleteTexture(mips);
}

TEST_F(GfxDeviceGLDesktopTest, LinearTargetsCanTurnSRGBWritesOff) {
  // Off in this configuration; desktop contexts have both.
  ApiGLES& api = device->GetApi();
  // Capabilities and switch are set by hand, before any target is bound, so that the binds below
  // take the path that toggles sRGB writes.
  api.Caps().hasSRGBRenderTargets = api.Caps().hasSRGBWriteControl = true;
  api.GLES().disableSRGBWriteOnLinearTargets = true;
  device->SetSrgbConversionOnWrite(true);
  RenderSurfaceHandle linear = device->CreateColorSurface(device->AllocateTextureId(), 8, 8, 1, 1, kTexDim2D, 0, 0);
  RenderSurfaceHandle srgb =
      device->CreateColorSurface(device->AllocateTextureId(), 8, 8, 1, 1, kTexDim2D, 0, kSurfaceSRGB);
  struct Step {
    RenderSurfaceBase* target;  // null: the screen
    GLboolean srgbWrites;
  };
  // The sequence goes off, on, off, on, so each bind has to change GL's state. A switch made once
  // and then left alone would fail at the next step.
  for (const Step& step : {Step{linear.object, GL_FALSE}, Step{srgb.object, GL_TRUE}, Step{linear.object, GL_FALSE},
                           Step{nullptr, GL_TRUE}}) {
    RenderTargetSetup setup{};
    setup.color[0] = step.target;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->BindRenderTargets(setup);
    EXPECT_EQ(api.gl.glIsEnabled(GL_FRAMEBUFFER_SRGB), step.srgbWrites) << (step.target == srgb.object);
  }
  api.Caps().hasSRGBRenderTargets = false;
  device->DestroySurface(srgb);
  device->DestroySurface(linear);
}

// A GL entry point has no room for user data, so the replacement counts in a global. It needs GL's
// calling convention to fit the function table.
int g_Finishes = 0;
void GL_APIENTRY CountFinish() { ++g_Finishes; }

TEST_F(GfxDeviceGLDesktopTest, TheFinishWorkaroundWaitsBeforeTheFirstUploadOfEachFrame) {
  ApiGLES& api = device->GetApi();
  api.GLES().finishBeforeFirstUpload = true;
  const auto realFinish = api.gl.glFinish;
  // Replaces the entry in the device's own function table, so a call made through that table is
  // counted and does not wait.
  api.gl.glFinish = &CountFinish;
  g_Finishes = 0;
  const TextureID texture = device->AllocateTextureId();
  const uint8_t texels[16] = {};
  for (int frame = 0; frame < 2; ++frame) {
    device->BeginFrame();
    device->UploadTexture2D(texture, kTexDim2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // The second upload of the frame must not finish again: the count is 1 after the first frame
    // and 2 after the second. BeginFrame and EndFrame around the uploads are what make the next
    // upload a first one again.
    device->UploadTextureRegion2D(texture, texels, 4, 0, 1, 1, 1, 1, kTexFormatRGBA32, 0);
    device->EndFrame();
    EXPECT_EQ(g_Finishes, frame + 1);
  }
  // Put back before the texture is deleted and the device torn down, so that later calls reach the
  // real glFinish.
  api.gl.glFinish = realFinish;
  device->DeleteTexture(texture);
}

TEST_F(GfxDeviceGLDesktopTest, DrawsTheSameSceneOnTheCoreContext) {
  EXPECT_TRUE(IsGLESLevelDesktop(device->GetApiLevel()));
  DrawScene();
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  // Compared with the same golden image as on OpenGL ES, so both kinds of context must produce the
  // same scene.
  EXPECT_TRUE(MatchesGolden("device_scene", ReadScreen(), 64, 64));
  device->EndFrame();
}

}  // namespace

// --- OpenGL ES 2 and 3.0 contexts ----------------------------------------------------------------

namespace {

class GfxDeviceES2Test : public GfxDeviceGLESFixture {
 protected:
  // The plain fixture is enough here, since the test on this context clears and reads back but
  // builds no program.
  int32_t Renderer() const override { return kRendererOpenGLES2; }
};

class GfxDeviceES30Test : public GfxDeviceGLESFixture {
 protected:
  void SetUp() override {
    // The selection has to be in place before the base SetUp creates the device, as it decides
    // which level the context gets.
    EngineSetRenderingAPI(kRenderingAPIOpenGLES3);  // the platform selected OpenGL ES 3
    GfxDeviceGLESFixture::SetUp();
  }
  void TearDown() override {
    GfxDeviceGLESFixture::TearDown();
    // The selection is global, so it is cleared for the tests that follow, once the device that
    // used it is gone.
    EngineSetRenderingAPI(kRenderingAPIUnselected);
  }
};

TEST_F(GfxDeviceES30Test, TheSelectedApiMinusOneIsTheLevelSoAnES30ContextReportsES30) {
  EXPECT_EQ(device->GetRenderer(), kRendererOpenGLES3);
  EXPECT_EQ(device->GetApiLevel(), kGLESLevelES3);
  const GpuCapabilities& caps = device->GetApi().Caps();
  // Compute shaders and indirect draws entered OpenGL ES with 3.1, so a device held to 3.0 must
  // not offer them.
  EXPECT_FALSE(caps.hasComputeShaders);
  EXPECT_FALSE(caps.hasIndirectDraw);
}

TEST_F(GfxDeviceES2Test, StartsOnLevelOneAndClearsTheScreen) {
  EXPECT_EQ(device->GetRenderer(), kRendererOpenGLES2);
  EXPECT_EQ(device->GetApiLevel(), kGLESLevelES2);
  device->BeginFrame();
  device->Clear(kRTSetupClearColor, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
  std::vector<uint8_t> pixels(64 * 64 * 4);
  ASSERT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  // The buffer starts out as zeros, so a read that wrote nothing could not pass as magenta.
  EXPECT_TRUE(AllPixelsAre(pixels, 255, 0, 255, 255));
  device->EndFrame();
}

}  // namespace
