// The Metal device over the Metal stand-in: creation and capabilities, render passes and their
// load actions, viewport flips, state caches and re-sends, draws, frames in flight, and a scripted
// frame whose encoder calls are compared with a kept log (VELTO_WRITE_GOLDENS=1 rewrites it).
//
// Sections: the platform double and the fixture; creation and capabilities; state, passes and
// frames; Programs and constants; Textures and surfaces; The OpenGL ES golden scenes drawn through
// the Metal device; The scenes (public: the test's table names them).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalCapabilities.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Metal/MetalTextures.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// --- the platform double and the fixture ---------------------------------------------------------

// The platform side as the device sees it: a stand-in device, its queue and a 100 x 200 screen
// with a colour and a depth-stencil surface.
struct MetalPlatformDouble {
  // Copied into the device when Create runs, so these settings have to be filled in before that
  // call. Later changes go through the device's own settings(), as the pipeline failure and GPU
  // delay tests do.
  MTLDeviceSettings settings;
  // Read each time the table's getMetalDevice is called, so a test can make the system device
  // disappear after the platform is installed. The device object itself stays alive and is still
  // released by the destructor.
  bool hasDevice = true;
  MTLDevice* device = nullptr;
  MTLCommandQueue* queue = nullptr;
  RenderSurfaceMetal color{};
  RenderSurfaceMetal depth{};
  int frameStarts = 0;

  // One descriptor serves all three textures. Its pixel format is changed between the calls and it
  // is released at the end, so the order of assignments and calls decides which texture gets which
  // format. The objects made here are owned by the double and released in its destructor.
  void Create(int width = 100, int height = 200) {
    device = new MTLDevice(settings);
    queue = device->newCommandQueue();
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = uint64_t(width), d->height = uint64_t(height), d->pixelFormat = MTLPixelFormatBGRA8Unorm;
    color.texture = device->newTextureWithDescriptor(d);
    color.texture->setLabel("ScreenColor");
    d->pixelFormat = MTLPixelFormatDepth32Float;
    depth.texture = device->newTextureWithDescriptor(d);
    depth.texture->setLabel("ScreenDepth");
    d->pixelFormat = MTLPixelFormatStencil8;
    // Stencil lives in a texture of its own, held as the depth surface's second texture. The pass
    // descriptions in the recorded lines therefore name ScreenDepth and ScreenStencil separately.
    depth.secondTexture = device->newTextureWithDescriptor(d);
    depth.secondTexture->setLabel("ScreenStencil");
    d->release();
    for (RenderSurfaceMetal* s : {&color, &depth}) {
      s->width = width, s->height = height, s->samples = 1, s->dim = kTexDim2D, s->backBuffer = 1;
    }
    color.colorSurface = 1;
  }
  ~MetalPlatformDouble() {
    MTLWaitForGpuIdle();
    MTLRelease(color.texture);
    MTLRelease(depth.texture);
    MTLRelease(depth.secondTexture);
    MTLRelease(queue);
    MTLRelease(device);
  }
};
// The functions in the platform table capture nothing and reach the double through this pointer.
// It must be set before anything calls the table and may be cleared once the table has been
// removed.
MetalPlatformDouble* g_Platform = nullptr;

// The Metal device fills the process's capability record; tests put it back as it was, so
// later tests on other devices do not see Metal's answers.
struct KeptCapabilities {
  // Copied when the object is constructed and written back when it is destroyed. The object must
  // therefore be created before the Metal device fills the record and outlive that device, which
  // is why the fixtures declare it as their first member.
  GpuCapabilities saved = GetGpuCapabilities();
  ~KeptCapabilities() { GetGpuCapabilities() = saved; }
};

void InstallPlatform() {
  MetalPlatformInterface table;
  table.getMetalBundle = [] { return &MTLGetBundle(); };
  table.getMetalDevice = [] { return g_Platform->hasDevice ? g_Platform->device : nullptr; };
  table.getMainDisplayCommandQueue = [] { return g_Platform->queue; };
  // Differs on purpose from the 100 x 200 surfaces: the creation test looks for 640x480 in the
  // log, and finding it shows that the size came from this table entry and not from the colour
  // surface.
  table.getScreenSize = [](uint32_t* w, uint32_t* h) { *w = 640, *h = 480; };
  table.startMainFrameRendering = [] { ++g_Platform->frameStarts; };
  table.getMainDisplayColorBuffer = []() -> const RenderSurfaceBase* { return &g_Platform->color; };
  table.getMainDisplayDepthBuffer = []() -> const RenderSurfaceBase* { return &g_Platform->depth; };
  SetMetalPlatformInterface(&table);
}

// The platform double installed for a test that makes its own devices, removed at its end.
struct InstalledPlatform {
  // Members are destroyed in reverse order: the platform releases its objects first, then the pool
  // goes, and the capability record is restored last. Reordering these three lines changes that
  // sequence.
  KeptCapabilities kept;
  MTLAutoreleasePool pool;
  MetalPlatformDouble platform;
  InstalledPlatform() {
    // The device, queue and surfaces exist before the table that hands them out is installed, so
    // nothing can fetch a null pointer from a half-built platform.
    platform.Create();
    g_Platform = &platform;
    InstallPlatform();
  }
  ~InstalledPlatform() {
    // The destructor's body runs before the members are destroyed, so the table is gone while the
    // double it points into is still alive.
    SetMetalPlatformInterface(nullptr);
    g_Platform = nullptr;
  }
};

// A program of one stage whose constants hold the model-view-projection matrix at offset 0.
struct MetalTestProgram {
  GpuProgramParameters parameters;
  GpuProgramMetal* program;
  MetalTestProgram(int stage, const char* name) {
    // 64 bytes are exactly one 4 x 4 matrix of 4-byte floats. Both stages get a block of this
    // size, but the matrix parameter is added for the vertex stage alone.
    parameters.AddConstantBuffer(1, 64);
    if (stage == kShaderStageVertex) parameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, 0, nullptr);
    // The struct has no destructor that frees the program. MetalDevice::TearDown hands it to
    // DestroyGpuProgram, so code using this struct elsewhere has to do the same.
    program = NewWithLabel<GpuProgramMetal>(kMemGfxDevice, stage, new MTLFunction(name));
    program->SetParameters(&parameters);
  }
};

class MetalDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording is process-wide state. Switching it off and throwing away what was recorded keeps
    // lines left by an earlier test out of this one.
    MetalRecording::SetEnabled(false);
    MetalRecording::Take();
    g_Platform = &platform;
    // The settings and the screen size are read here, not when the fixture is constructed. A
    // derived fixture can therefore choose them in its constructor, as MetalGoldenScenes does with
    // its 64 x 64 screen.
    platform.settings = settings;
    platform.Create(screenWidth, screenHeight);
    // The table must be in place before CreatePlatformDevice below, because creating the Metal
    // device asks it for the system device and the screen size. Registering the Metal creator also
    // has to come before that call.
    InstallPlatform();
    RegisterGfxDeviceMetal();
    CreateTextureIdMap();
    GfxDevice* created = CreatePlatformDevice(kRendererMetal, false);
    ASSERT_NE(created, nullptr);
    SetMainGfxDevice(created);
    device = static_cast<GfxDeviceMetal*>(created);
    // Done after the device has made its own objects, so the numbers that appear in recorded
    // labels start from the same point in each test. The kept log of the scripted frame depends on
    // this.
    MetalRecording::ResetObjectNumbers();
  }
  void TearDown() override {
    MetalRecording::SetEnabled(false);
    // Programs and the shared vertex buffer are destroyed through the device, so they go before
    // DestroyMainGfxDevice. The id map follows the device, which still removes its texture entries
    // while it is being destroyed.
    if (vertex.program) device->DestroyGpuProgram(vertex.program);
    if (fragment.program) device->DestroyGpuProgram(fragment.program);
    if (vertexBuffer) device->DeleteBuffer(vertexBuffer);
    DestroyMainGfxDevice();
    DestroyTextureIdMap();
    // Undoes RegisterGfxDeviceMetal from SetUp, so a later test that asks for a Metal device has
    // to register the creator again.
    SetPlatformDeviceCreator(kPlatformDeviceMetal, nullptr);
    SetMetalPlatformInterface(nullptr);
    g_Platform = nullptr;
    MetalRecording::Take();
  }

  // A texture of the stand-in's device, released by the caller.
  MTLTexture* NewTexture(uint64_t width, uint64_t height, MTLPixelFormat format = MTLPixelFormatBGRA8Unorm) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = width, d->height = height, d->pixelFormat = format;
    MTLTexture* texture = platform.device->newTextureWithDescriptor(d);
    d->release();
    return texture;
  }

  // Frame start as the platform makes it, then the engine's frame start.
  void BeginFrame() {
    // The two screen surfaces become the frame's back buffer here. The device's BeginFrame comes
    // second because it starts the engine's frame on what the platform side has just set up.
    BeginMetalFrameOnSurface(&platform.color, &platform.depth);
    device->BeginFrame();
  }
  // Ends a frame the way the platform does: the device presents and closes its frame, then the
  // command buffer is taken from it and committed here. Taking it can give null, in which case
  // there is nothing to commit. Until this runs, the work a test encoded has not been handed to
  // the GPU thread by the fixture.
  void EndFrame() {
    device->PresentBackBuffer();
    device->EndFrame();
    if (MTLCommandBuffer* buffer = TakeMetalCommandBufferForCommit()) buffer->commit();
  }
  void BindShaders() {
    // Indexed by shader stage: element 0 stays null, the vertex program follows and the fragment
    // program comes last. The constant blocks are all null, so these programs draw without
    // prepared material values.
    GpuProgram* programs[kShaderStageCount] = {nullptr, vertex.program, fragment.program};
    const uint8_t* blocks[kShaderStageCount] = {};
    device->SetShaders(programs, nullptr, blocks);
  }
  // Three vertices of float3 positions; the position feeds program input 12.
  void Draw(int topology = kPrimitiveTriangles, uint32_t vertexCount = 3, int ranges = 1, uint32_t secondBase = 0) {
    // Made by the first Draw and then kept until TearDown. Repeated draws bind the same buffer,
    // which the tests that expect no second setVertexBuffer rely on, and tests that use
    // vertexBuffer directly must call Draw once first.
    if (!vertexBuffer) {
      vertexBuffer = device->CreateVertexBuffer();
      // 192 floats are 64 vertices of 12 bytes each. That leaves room for the largest reach in
      // these tests, three vertices from base vertex 10, which ends at vertex 13.
      std::vector<float> positions(3 * 64, 0.5f);
      device->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, uint32_t(positions.size() * 4), positions.data(), 0);
    }
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexInputAssignment inputs;
    inputs.Assign(kVertexInputGeneric0, kShaderChannelVertex);
    VertexStreamSource stream{vertexBuffer, 12, 0};
    // Both ranges are always filled in, and the ranges argument says how many are passed on. The
    // second alone gets a base vertex, so a caller can see what a change of base between two
    // ranges of one draw does to the stream binding.
    DrawBuffersRange range[2];
    for (int i = 0; i < 2; ++i) {
      range[i].topology = topology;
      range[i].vertexCount = vertexCount;
    }
    range[1].baseVertex = secondBase;
    device->DrawFromBuffers(nullptr, &stream, 1, range, ranges, declaration, inputs);
  }
  // Returns the lines recorded while the body runs. Lines from before are taken and dropped first,
  // and recording is off again before the result is taken, so calls made outside the body never
  // show up in it. A fatal assertion in the body leaves just the body; the rest of the test goes
  // on.
  std::vector<std::string> Recorded(const std::function<void()>& body) {
    MetalRecording::Take();
    MetalRecording::SetEnabled(true);
    body();
    MetalRecording::SetEnabled(false);
    return MetalRecording::Take();
  }
  // Counts the lines that contain the text at any position, each line once at most. A short text
  // takes in more: "draw" matches both drawPrimitives and drawIndexedPrimitives, while
  // "drawPrimitives" does not match the indexed call.
  static size_t CountStarting(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  KeptCapabilities kept;  // before the pool and the device, so restored after they are gone
  MTLAutoreleasePool pool;
  // Default settings unless a fixture or test changes them before SetUp copies them into the
  // platform. Changing them later has no effect on the device already made.
  MTLDeviceSettings settings;
  int screenWidth = 100, screenHeight = 200;
  MetalPlatformDouble platform;
  // The same object as the main device, kept under its Metal type so tests can reach the Metal
  // members. DestroyMainGfxDevice ends its life, so the pointer must not be used after TearDown
  // has made that call.
  GfxDeviceMetal* device = nullptr;
  MetalTestProgram vertex{kShaderStageVertex, "xlatMtlMain"};
  MetalTestProgram fragment{kShaderStageFragment, "xlatMtlMain"};
  GfxBuffer* vertexBuffer = nullptr;
};

}  // namespace

// --- creation and capabilities -------------------------------------------------------------------

TEST(MetalDeviceCreation, PrintsTheScreenAndTheDeviceAndNeedsASystemDevice) {
  // This test does not use the MetalDevice fixture because it creates devices itself, once with a
  // platform that works and twice with one that does not.
  InstalledPlatform installed;
  {
    LogCapture log;
    GfxDevice* device = CreateGfxDeviceMetal();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kRendererMetal);
    const std::string text = log.Text();
    const size_t screen = text.find("Init: screen size 640x480");
    const size_t caps = text.find("Initializing Metal device caps: Velto Metal Stand-in");
    EXPECT_NE(screen, std::string::npos);
    EXPECT_NE(caps, std::string::npos);
    // The order matters as well as the presence: the screen size has to be logged before the
    // device's capabilities are.
    EXPECT_LT(screen, caps);
    // The device was never made the main device, so the test frees it itself, with the memory
    // label used for graphics devices.
    DeleteWithLabel(device, kMemGfxDevice);
  }
  // The table and the queue remain, and only the system device is gone. Creation must then give
  // null instead of a device that cannot draw.
  installed.platform.hasDevice = false;
  EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
  SetMetalPlatformInterface(nullptr);
  EXPECT_EQ(CreateGfxDeviceMetal(), nullptr) << "no platform table: Metal was not selected";
}

// Records the device still holds when it goes (adopted, uploaded, on several pages) leave the
// pool without pages and the id map without entries, and their textures are released.
TEST(MetalDeviceDestruction, EmptiesTheTextureRecordPool) {
  InstalledPlatform installed;
  // InstalledPlatform does not create the id map, so the test does. It has to outlive the device,
  // because the check on TextureIdMapSize after the deletion reads it.
  CreateTextureIdMap();
  GfxDevice* created = CreateGfxDeviceMetal();
  ASSERT_NE(created, nullptr);
  auto* device = static_cast<GfxDeviceMetal*>(created);
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 1, d->height = 1, d->pixelFormat = MTLPixelFormatRGBA8Unorm;
  MTLTexture* adopted = installed.platform.device->newTextureWithDescriptor(d);
  d->release();
  // Each adoption retains the shared texture, so its count goes from 1 to 301. With 255 records to
  // a page, these 300 records and the uploaded one, 301 in all, cannot fit on a single page, hence
  // the check for at least two.
  for (int32_t id = 1; id <= 300; ++id) device->AdoptExternalTexture(TextureID(id), adopted, 0);
  const uint8_t texel[4] = {1, 2, 3, 4};
  device->UploadTexture2D(TextureID(400), kTexDim2D, texel, 4, 1, 1, 4, 1, 0, 0, 0);
  EXPECT_GE(MetalTextureRecordPageCount(), 2u);
  EXPECT_EQ(adopted->retainCount(), 301);
  DeleteWithLabel(created, kMemGfxDevice);
  EXPECT_EQ(MetalTextureRecordPageCount(), 0u);
  EXPECT_EQ(TextureIdMapSize(), 0u);
  // The device gave back its 300 references and left the test's own, which the release below
  // drops.
  EXPECT_EQ(adopted->retainCount(), 1);
  adopted->release();
  DestroyTextureIdMap();
}

TEST(MetalCapabilities, SampleCountsAndVideoMemory) {
  KeptCapabilities kept;
  const struct {
    bool answers;
    std::vector<uint64_t> counts;
    // A sample count n sets bit n, and a count of 1 sets nothing. Counts 2 and 4 give 4 + 16 = 20,
    // and 8 adds 256, making 276. A device that does not answer the query gets 20 even though its
    // settings list 8.
    uint32_t mask;
  } cases[] = {{false, {1, 2, 4, 8}, 20}, {true, {1, 2, 4}, 20}, {true, {1, 2, 4, 8}, 276}, {true, {1}, 0}};
  for (const auto& c : cases) {
    MTLDeviceSettings settings;
    settings.answersSampleCountQuery = c.answers;
    settings.supportedSampleCounts = c.counts;
    // Each case uses a fresh device and a fresh capability record, so no answer carries over from
    // the case before.
    MTLDevice* system = new MTLDevice(settings);
    GpuCapabilities caps;
    InitMetalDeviceCaps(caps, *system);
    // The same mask has to appear in the plain, the sRGB and the depth tables. One entry of each
    // is sampled here.
    EXPECT_EQ(caps.renderTextureSampleCounts[0], c.mask);
    EXPECT_EQ(caps.renderTextureSampleCountsSRGB[21], c.mask);
    EXPECT_EQ(caps.depthFormatSampleCounts[2], c.mask);
    EXPECT_EQ(caps.shaderLevel, 30);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);                       // render textures and shadow maps fit within it
    EXPECT_TRUE(caps.hasShadowSamplers && caps.hasNativeShadowMaps);  // one flag, stored twice
    EXPECT_TRUE(caps.lightPrePassPrerequisite && caps.hasStencilInDepthTexture);  // the light pre-pass runs
    EXPECT_STREQ(caps.vendorString.c_str(), "Apple");
    EXPECT_TRUE(caps.textureFormatSupport[14]);
    EXPECT_FALSE(caps.textureFormatSupport[10]);
    EXPECT_TRUE(caps.renderTextureFormatSupport[19]);
    EXPECT_FALSE(caps.renderTextureFormatSupport[7]);
    system->release();
  }
  // The result is not a fixed share of the input: 3072 gives a third, 1024 gives a quarter, and 0
  // stays 0 without a negative or undefined result.
  EXPECT_EQ(MetalVideoMemoryMB(3072), 1024.0f);
  EXPECT_EQ(MetalVideoMemoryMB(1024), 256.0f);
  EXPECT_EQ(MetalVideoMemoryMB(0), 0.0f);
}

// --- state, passes and frames --------------------------------------------------------------------

TEST_F(MetalDevice, TheBackBufferViewportIsFlippedWithinItsHeight) {
  // The clear inside the recorded part opens a pass on the screen, so the viewport that follows
  // reaches an encoder and shows up in the recorded lines.
  BeginFrame();
  const auto lines = Recorded([&] {
    device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device->SetViewport(RectInt{0, 0, 100, 50});
  });
  // Metal counts y from the top and the engine from the bottom. A rectangle at y 0 with height 50
  // on a screen 200 high starts at 200 - (0 + 50) = 150. GetViewport still returns the rectangle
  // as the caller gave it.
  EXPECT_EQ(CountStarting(lines, "setViewport: 0 150 100 50 0 1"), 1u);
  EXPECT_EQ(device->GetViewport(), (RectInt{0, 0, 100, 50}));
  device->SetScissorRect(RectInt{0, 0, 10, 10});
  // IsScissorEnabled stays false after a rectangle has been set, so it cannot be used to find out
  // whether one is in force. PaintQuadrants further down relies on the rectangles limiting its
  // clears all the same.
  EXPECT_FALSE(device->IsScissorEnabled());
  EndFrame();
}

TEST_F(MetalDevice, AClearOnAFreshSetupBecomesTheLoadActions) {
  BeginFrame();
  const auto depthOnly = Recorded([&] { device->Clear(kGfxClearDepth, ColorRGBAf(1, 0, 0, 1), 0.25f, 0); });
  // Nothing had been drawn since the setup was bound, so the depth clear needs no drawing: it
  // becomes the depth attachment's load action with 0.25 as its value, while colour and stencil
  // load what they held.
  EXPECT_EQ(CountStarting(depthOnly, "color0 ScreenColor level 0 slice 0 load load"), 1u);
  EXPECT_EQ(CountStarting(depthOnly, "depth ScreenDepth slice 0 load clear store store clear 0.25"), 1u);
  EXPECT_EQ(CountStarting(depthOnly, "stencil ScreenStencil slice 0 load load"), 1u);
  // A colour clear in the open pass draws the quad; one with depth reopens the pass.
  const uint64_t quads = GetDrawClearQuadCount();
  // The pass opened by the depth clear is still running, so load actions are no longer available
  // to it. A colour clear can be drawn as a quad and leaves the pass open, which the quad counter
  // shows.
  device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
  EXPECT_EQ(GetDrawClearQuadCount(), quads + 1);
  const auto reopened =
      Recorded([&] { device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 1, 1), 1.0f, 0); });
  // The counter has not moved: with depth included, the device ended the encoder and began a new
  // pass whose load actions clear both attachments.
  EXPECT_EQ(GetDrawClearQuadCount(), quads + 1);
  EXPECT_EQ(CountStarting(reopened, "endEncoding"), 1u);
  EXPECT_EQ(CountStarting(reopened, "color0 ScreenColor level 0 slice 0 load clear"), 1u);
  EXPECT_EQ(CountStarting(reopened, "depth ScreenDepth slice 0 load clear"), 1u);
  EndFrame();
  // The stand-in filled the screen with the last colour clear (BGRA bytes).
  const uint8_t* pixel = platform.color.texture->levelBytes(0, 0);
  // Bytes are in B, G, R, A order. The last clear was blue, so byte 0 is 255 and byte 2 is 0. Had
  // the green clear before it remained, byte 0 would be 0.
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[2], 0);
}

TEST_F(MetalDevice, SetupsThatDifferOnlyInFlagsOrActionsDoNotRebind) {
  BeginFrame();
  // The counter is read after BeginFrame and compared as a difference, so target changes made
  // while the frame started do not disturb the test.
  const int changes = device->GetFrameStats().GetCounters().renderTargetChanges;
  RenderTargetSetup setup = device->GetCurrentSetup();
  setup.flags = kRTSetupForceBind | kRTSetupClearColor;
  setup.colorLoadAction[0] = kSurfaceLoadDontCare;
  setup.depthStoreAction = kSurfaceStoreDiscard;
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes);
  // The altered flags and actions stay in the setup, and the mip level is the sole new difference.
  // That alone counts as a change and leaves no pass open; the next clear or draw has to start
  // one.
  setup.mipLevel = 1;
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes + 1);
  EXPECT_EQ(device->GetPassState(), kMetalPassNone);
  EndFrame();
}

TEST_F(MetalDevice, ForgettingCachedStateResendsEverythingAtTheNextDraw) {
  BeginFrame();
  // Raster state, depth state, sampler and texture are all set before the first draw, so that the
  // device has something of each kind to remember and later to forget.
  device->SetRasterState(device->CreateRasterState(GfxRasterState()));
  GfxDepthState depth;
  device->SetDepthState(device->CreateDepthState(depth));
  device->SetTextureParams(GfxTextureParams());
  TextureID texture(4242);
  // The screen's own colour texture stands in for a sampled texture. Its label, ScreenColor, is
  // what the texture line is searched for below.
  device->AdoptExternalTexture(texture, platform.color.texture, 0);
  GfxTextureParams params;
  params.texture = texture;
  params.filter = kTexFilterBilinear;
  params.wrap = kTexWrapClamp;
  device->SetTextureParams(params);
  BindShaders();
  GfxTextureBinding binding{0, 0, texture};
  device->BindTextures(kShaderStageFragment, 1, &binding);
  Draw();
  // The first draw sent the whole state. A second identical draw must send neither the pipeline
  // nor the depth state again.
  const auto again = Recorded([&] { Draw(); });
  EXPECT_EQ(CountStarting(again, "setRenderPipelineState"), 0u);
  EXPECT_EQ(CountStarting(again, "setDepthStencilState"), 0u);
  const auto after = Recorded([&] {
    // Forgetting drops the device's record of what the encoder holds but not the states the caller
    // set, so the next draw has to send each of them again, once.
    device->ForgetCachedState();
    Draw();
  });
  EXPECT_EQ(CountStarting(after, "setRenderPipelineState"), 1u);
  EXPECT_EQ(CountStarting(after, "setDepthStencilState: DepthState_#"), 1u);
  EXPECT_EQ(CountStarting(after, "setCullMode: back"), 1u);
  EXPECT_EQ(CountStarting(after, "setFragmentTexture: ScreenColor atIndex: 0"), 1u);
  EXPECT_EQ(CountStarting(after, "setFragmentSamplerState: Sampler_flt1_wrap1 atIndex: 0"), 1u);
  // This text and the one for the stream do not overlap: the constant buffer's label starts with
  // ConstBuffer_, which the search for "setVertexBuffer: Buffer" does not match.
  EXPECT_EQ(CountStarting(after, "setVertexBuffer: ConstBuffer_"), 1u);
  EXPECT_EQ(CountStarting(after, "setVertexBuffer: Buffer"), 1u) << "the stream";
  device->ForgetExternalTexture(texture);
  EndFrame();
}

TEST_F(MetalDevice, SettingTheSameStateTwiceMarksNothingAndTheViewMatrixResetsTheWorld) {
  BeginFrame();
  // Equal descriptions give the same pointer, so states can be compared by address. Setting the
  // same pointer again before the second draw must not make the device send the cull mode once
  // more.
  const DeviceRasterState* raster = device->CreateRasterState(GfxRasterState());
  EXPECT_EQ(raster, device->CreateRasterState(GfxRasterState())) << "interned";
  device->SetRasterState(raster);
  BindShaders();
  Draw();
  device->SetRasterState(raster);
  const auto lines = Recorded([&] { Draw(); });
  EXPECT_EQ(CountStarting(lines, "setCullMode"), 0u);
  Matrix4x4f world;
  world.SetTranslate(Vector3f(1, 2, 3));
  device->SetWorldMatrix(world);
  // Setting the view matrix puts the world matrix back to identity, so the translation set just
  // above is lost. Callers that need both must set the view first and the world after it.
  device->SetViewMatrix(Matrix4x4f::identity);
  EXPECT_EQ(std::memcmp(device->GetWorldMatrix().GetPtr(), Matrix4x4f::identity.GetPtr(), 64), 0);
  EndFrame();
}

TEST_F(MetalDevice, ATargetWithoutDepthGetsTheStencilReferenceButNoDepthState) {
  BeginFrame();
  RenderTargetSetup setup = device->GetCurrentSetup();
  // The colour target stays as it was and depth alone is removed. Binding this setup is a change
  // of target, so the draw below opens a new pass and its attachments appear in the recorded
  // lines.
  setup.depth = nullptr;
  setup.mipLevel = 0;
  setup.cubemapFace = 7;  // clamps to the last face
  device->BindRenderTargets(setup);
  const auto lines = Recorded([&] {
    BindShaders();
    Draw();
  });
  EXPECT_EQ(CountStarting(lines, "setDepthStencilState"), 0u);
  EXPECT_EQ(CountStarting(lines, "setStencilReferenceValue:"), 1u);
  // Face 7 is past the end of a cube's six faces, 0 to 5, so it becomes 5 and shows up as the
  // slice.
  EXPECT_EQ(CountStarting(lines, "color0 ScreenColor level 0 slice 5"), 1u);
  EndFrame();
}

TEST_F(MetalDevice, BlendingIsOffOnlyForTheOpaqueFactorsWithTheFullMask) {
  BeginFrame();
  BindShaders();
  // Mask 15 writes all four channels and 7 leaves one out. The blend factors are the defaults in
  // both cases, so the mask alone decides whether blending is switched on.
  const struct {
    uint8_t mask;
    bool enabled;
  } cases[] = {{15, false}, {7, true}};
  for (const auto& c : cases) {
    GfxBlendState blend;
    blend.renderTargetWriteMask = c.mask;
    device->SetBlendState(device->CreateBlendState(blend));
    Draw();
    // Read from the encoder after the draw, since it is the draw that picks or creates the
    // pipeline for the current state. The attachment formats checked below are those of the three
    // screen textures.
    MTLRenderPipelineState* state = device->GetCurrentEncoder()->currentPipelineState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->colorAttachments[0].blendingEnabled, c.enabled) << int(c.mask);
    if (c.enabled) {
      EXPECT_EQ(state->colorAttachments[0].writeMask, 7u);
    }
    EXPECT_EQ(state->colorAttachments[0].pixelFormat, MTLPixelFormatBGRA8Unorm);
    EXPECT_EQ(state->depthAttachmentPixelFormat, MTLPixelFormatDepth32Float);
    EXPECT_EQ(state->stencilAttachmentPixelFormat, MTLPixelFormatStencil8);
  }
  // One pipeline for each of the two masks: the blend state is part of what tells pipelines apart.
  EXPECT_EQ(device->GetPipelineStateCount(), 2u);
  EndFrame();
}

TEST_F(MetalDevice, AnInputWithoutAChannelReadsTheConstantBufferAtIndexFive) {
  BeginFrame();
  BindShaders();
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  // This draw is here to create vertexBuffer, which the stream below uses directly.
  Draw();
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputGeneric0, kShaderChannelVertex);
  inputs.Assign(kVertexInputGeneric0 + 1, kShaderChannelColor);  // the layout has no colour
  VertexStreamSource stream{vertexBuffer, 12, 0};
  DrawBuffersRange range;
  range.vertexCount = 3;
  const auto lines = Recorded(
      [&] { device->DrawFromBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), inputs); });
  EXPECT_EQ(CountStarting(lines, "offset: 0 atIndex: 5"), 1u);
  const MTLRenderPipelineState* state = device->GetCurrentEncoder()->currentPipelineState();
  ASSERT_EQ(state->attributes.size(), 2u);
  // The missing colour is read as one float4 from buffer 5 with a constant step, so each vertex
  // gets the same value. The layout at index 1 belongs to that buffer and the one at 0 to the
  // position stream.
  EXPECT_EQ(state->attributes[1].bufferIndex, 5u);
  EXPECT_EQ(state->attributes[1].format, MTLVertexFormatFloat4);
  ASSERT_EQ(state->layouts.size(), 2u);
  EXPECT_EQ(state->layouts[1].stepFunction, MTLVertexStepFunctionConstant);
  EndFrame();
}

// Immediate geometry without inputs of the caller's feeds the bound vertex program's own (the
// channels its shader binds to each input), else the fixed slots: a quad drawn with a program
// that reads its uv at input 13 gets the uv there, not the normal of the fixed slot.
TEST_F(MetalDevice, ImmediateGeometryFeedsTheBoundVertexProgramsOwnInputs) {
  struct Case {
    const char* name;
    bool programInputs;
    uint64_t secondOffset;  // of the attribute at input 13, in the 88-byte immediate vertex
  };
  for (const Case& c : {Case{"the program's own inputs", true, 40}, Case{"the fixed slots", false, 12}}) {
    SCOPED_TRACE(c.name);
    VertexInputAssignment own;
    own.Assign(kVertexInputGeneric0, kShaderChannelVertex);
    own.Assign(kVertexInputGeneric0 + 1, kShaderChannelTexCoord0);
    // With inputs set, the uv is expected at byte 40 of the immediate vertex. With null the fixed
    // slots apply, and input 13 reads the normal at byte 12, right after the three position
    // floats.
    vertex.program->SetInputs(c.programInputs ? &own : nullptr);
    BeginFrame();
    BindShaders();
    device->BeginImmediateGeometry(kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i) {
      // The texture coordinate is current state that the next vertex takes with it, so it is set
      // before each AddImmediateVertex.
      device->SetImmediateTexCoordAllUnits(0.25f, 0.75f, 0.0f);
      device->AddImmediateVertex(float(i), 0.0f, 0.0f);
    }
    device->EndImmediateGeometry();
    const MTLRenderPipelineState* state = device->GetCurrentEncoder()->currentPipelineState();
    ASSERT_NE(state, nullptr);
    ASSERT_GE(state->attributes.size(), 2u);
    EXPECT_EQ(state->attributes[0].offset, 0u);
    // Attribute indices count from the first generic input, so input 13 becomes 13 - 12 = 1.
    EXPECT_EQ(state->attributes[1].index, 1);
    EXPECT_EQ(state->attributes[1].offset, c.secondOffset);
    EndFrame();
  }
  vertex.program->SetInputs(nullptr);
}

TEST_F(MetalDevice, RangesRebindStreamsOnlyForANewBaseVertexAndQuadsDrawAsTriangles) {
  BeginFrame();
  BindShaders();
  // Binds the stream at offset 0 and sends the rest of the state, so that the next recording shows
  // just what the two ranges themselves cause.
  Draw();
  const auto shared = Recorded([&] { Draw(kPrimitiveTriangles, 3, 2, 0); });
  EXPECT_EQ(CountStarting(shared, "offset: 0 atIndex: 1"), 0u) << "already bound";
  const auto moved = Recorded([&] { Draw(kPrimitiveTriangles, 3, 2, 10); });
  // Base vertex 10 at a stride of 12 bytes gives offset 120. The first range keeps the earlier
  // binding, and the stream is bound again for the second.
  EXPECT_EQ(CountStarting(moved, "offset: 120 atIndex: 1"), 1u);
  const int before = device->GetFrameStats().GetCounters().rangeTriangles;
  const auto quads = Recorded([&] { Draw(kPrimitiveQuads, 8); });
  // Eight vertices are two quads. Each quad becomes two triangles of three indices, so the draw
  // has 12 indices, and the counter rises by 4 triangles.
  EXPECT_EQ(CountStarting(quads, "drawIndexedPrimitives: triangle indexCount: 12"), 1u);
  EXPECT_EQ(device->GetFrameStats().GetCounters().rangeTriangles - before, 4);
  EndFrame();
}

// The frames a run does not capture: every draw, the clear quad's and the final blit's included,
// is set up and counted but never reaches the encoder, and drawing resumes once it is off.
TEST_F(MetalDevice, RasterizerDiscardCountsDrawsButEncodesNone) {
  MTLTexture* offscreen = NewTexture(8, 8);
  const TextureID id(778);
  device->RegisterMetalTexture(id, offscreen);
  MetalFinalBlitState blit;
  // A frame of a triangle, two quads and a clear inside the open pass (the clear quad), then a
  // frame of the final blit alone (its own pass).
  const auto frames = [&] {
    BeginFrame();
    // The clear comes last on purpose: the draws before it have opened the pass, so it takes the
    // quad path and not the load action path.
    auto lines = Recorded([&] {
      BindShaders();
      Draw();
      Draw(kPrimitiveQuads, 8);
      device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    });
    EndFrame();
    BeginFrame();
    const auto blitLines = Recorded([&] {
      ASSERT_TRUE(PrepareFinalBlitMetal(blit, *device, &platform.color));
      DrawFinalBlitMetal(blit, *device, id);
    });
    EndFrame();
    lines.insert(lines.end(), blitLines.begin(), blitLines.end());
    return lines;
  };
  device->SetRasterizerDiscard(true);
  // Taken before both frames and compared as a difference. The expected 5 is one triangle plus two
  // quads of two triangles each; the clear quad and the final blit add nothing to this counter.
  const int before = device->GetFrameStats().GetCounters().rangeTriangles;
  const auto discarded = frames();
  EXPECT_EQ(device->GetFrameStats().GetCounters().rangeTriangles - before, 5) << "one triangle and two quads";
  // The short text covers indexed and plain draws together, so zero means that no draw call of
  // either kind was encoded.
  EXPECT_EQ(CountStarting(discarded, "draw"), 0u);
  EXPECT_EQ(CountStarting(discarded, "setRenderPipelineState: Final Blit"), 1u) << "the passes are still set up";
  device->SetRasterizerDiscard(false);
  const auto drawn = frames();
  EXPECT_EQ(CountStarting(drawn, "drawPrimitives"), 2u) << "the triangle and the clear quad";
  EXPECT_EQ(CountStarting(drawn, "drawIndexedPrimitives"), 2u) << "the quads and the final blit";
  // The id is released first, then the test's own reference to the texture.
  device->ReleaseMetalTexture(id);
  offscreen->release();
}

// The final blit drawn while a pass is still open ends that pass's encoder; the pass then ends
// with the frame without an encoder to end.
TEST_F(MetalDevice, TheFinalBlitInsideAnOpenPassEndsItsEncoderAndTheFrameEnds) {
  MTLTexture* offscreen = NewTexture(8, 8);
  const TextureID id(779);
  device->RegisterMetalTexture(id, offscreen);
  MetalFinalBlitState blit;
  BeginFrame();
  const auto lines = Recorded([&] {
    BindShaders();
    Draw();
    ASSERT_TRUE(PrepareFinalBlitMetal(blit, *device, &platform.color));
    DrawFinalBlitMetal(blit, *device, id);
  });
  // Part of what is tested: the blit has already ended the pass's encoder, so the frame's end must
  // cope with a pass that no longer has one.
  EndFrame();
  EXPECT_EQ(CountStarting(lines, "drawPrimitives"), 1u) << "the triangle";
  EXPECT_EQ(CountStarting(lines, "drawIndexedPrimitives"), 1u) << "the final blit";
  device->ReleaseMetalTexture(id);
  offscreen->release();
}

TEST_F(MetalDevice, AFailedPipelineSkipsItsDrawsAndIsLoggedOnce) {
  // Set on the live device before the first draw, while no usable pipeline for this state exists
  // that the draw could fall back on.
  platform.device->settings().failPipelineCreation = true;
  BeginFrame();
  BindShaders();
  LogCapture log;
  const auto lines = Recorded([&] {
    // The second draw asks for the same pipeline again. It must be skipped like the first, and
    // neither the creation error nor the skip message may appear a second time.
    Draw();
    Draw();
  });
  EXPECT_EQ(CountStarting(lines, "draw"), 0u);
  size_t errors = 0, skips = 0;
  for (const std::string& line : log.Lines()) {
    errors += line.find("Metal: Error creating pipeline state: ") != std::string::npos;
    skips += line.find("pipeline state could not be created") != std::string::npos;
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(skips, 1u);
  EndFrame();
}

TEST_F(MetalDevice, FramesInFlightCompleteOnTheGpuThreadAndTheRingWaitsForNone) {
  // Two milliseconds per command buffer make the GPU thread lag behind the loop, so several frames
  // are in flight at once.
  platform.device->settings().gpuDelayMicroseconds = 2000;
  BindShaders();
  // Six frames are more than the ring's four buffers, so the ring has to go round while earlier
  // frames may still be running.
  for (int frame = 0; frame < 6; ++frame) {
    BeginFrame();
    BindShaders();
    Draw();
    EndFrame();
  }
  const int32_t last = GfxDeviceMetal::GetFrameNumber();
  device->WaitForGpuIdle();
  // After the wait, the last completed number has caught up with the number of the last frame
  // begun.
  EXPECT_EQ(GfxDeviceMetal::GetLastCompletedFrame(), last);
  // Ring buffers whose frame completed are reused; the ring never blocked on the GPU.
  const MTLBuffer* before = device->GetConstantRing().buffers[(device->GetConstantRing().ringIndex + 1) % 4];
  BeginFrame();
  // BeginFrame moved the ring on by one slot. Its frame had completed, so the buffer found there
  // before is used again and no new one is made.
  EXPECT_EQ(device->GetConstantRing().buffers[device->GetConstantRing().ringIndex], before);
  EndFrame();
  device->WaitForGpuIdle();
}

TEST_F(MetalDevice, DynamicBuffersRotateByFrameAndStaticUpdatesDropTheCopies) {
  GfxBuffer* buffer = device->CreateVertexBuffer();
  // Gives the buffer its size and its dynamic usage without any data. The contents come from the
  // writes below.
  device->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, 64, nullptr, 0);
  BeginFrame();
  void* first = device->BeginBufferWrite(buffer, 0, 16);
  device->CommitBufferWrite(buffer, 16);
  void* second = device->BeginBufferWrite(buffer, 16, 16);
  // The second write starts 16 bytes in, and its address is the first plus 16, so both went to one
  // copy. Changing copies within a frame would lose the first write for later draws.
  EXPECT_EQ(static_cast<uint8_t*>(first) + 16, second) << "one copy within a frame";
  EndFrame();
  BeginFrame();
  // The earlier frame may still be reading its copy on the GPU, so a write in the next frame must
  // land in different memory.
  EXPECT_NE(device->BeginBufferWrite(buffer, 0, 16), first) << "the next copy in the next frame";
  EndFrame();
  auto* metal = static_cast<BufferMetal*>(buffer);
  MTLBuffer* dynamicCopy = MTLRetain(metal->slots[0].buffer);  // kept, so no new one reuses its address
  device->UpdateBuffer(buffer, kGfxBufferUsageStream, 0, 64, nullptr, 0);
  EXPECT_NE(metal->slots[0].buffer, dynamicCopy) << "a usage change makes new buffers";
  MTLRelease(dynamicCopy);
  device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, 32, nullptr, 0);
  // A static buffer needs one copy: the index returns to 0, the second slot is emptied and the
  // first holds a buffer of the new size, 32 bytes.
  EXPECT_EQ(metal->currentIndex, 0);
  EXPECT_EQ(metal->slots[1].buffer, nullptr);
  EXPECT_EQ(metal->slots[0].buffer->length(), 32u);
  device->DeleteBuffer(buffer);
}

TEST_F(MetalDevice, ReadScreenPixelsReadsTheClearedScreenBottomUp) {
  BeginFrame();
  // Opens a pass on the screen. The read has to end that pass before it can get at the pixels,
  // which the pass state shows afterwards.
  device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  std::vector<uint8_t> pixels(4 * 4 * 4);
  EXPECT_TRUE(device->ReadScreenPixels(0, 0, 4, 4, pixels.data()));
  EXPECT_EQ(device->GetPassState(), kMetalPassNone);
  EndFrame();
  device->WaitForGpuIdle();
}

// A scripted frame: its encoder, blit and command-buffer calls match the kept log exactly.
TEST_F(MetalDevice, AScriptedFrameMatchesItsKeptLog) {
  // The whole frame is recorded, its start and its commit included, unlike most tests here, which
  // record a few calls inside a frame. A change in the order of any recorded call therefore shows
  // up in the comparison.
  const auto lines = Recorded([&] {
    BeginFrame();
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    device->SetViewport(RectInt{10, 20, 30, 40});
    GfxDepthState depth;
    device->SetDepthState(device->CreateDepthState(depth));
    device->SetRasterState(device->CreateRasterState(GfxRasterState()));
    BindShaders();
    Draw();
    // Two ranges, the second from base vertex 5, so its stream is bound again at offset 5 * 12 =
    // 60.
    Draw(kPrimitiveTriangleStrip, 4, 2, 5);
    device->SetWireframe(true);
    Draw(kPrimitiveLines, 2);
    EndFrame();
  });
  // Ring buffers are labelled with the process's frame number, which earlier cases moved on.
  std::string text;
  // The digits after the label become N, so the text does not depend on how many frames ran
  // earlier in the process.
  static const std::regex frameLabel("ConstBuffer_[0-9]+");
  for (const std::string& line : lines) text += std::regex_replace(line, frameLabel, "ConstBuffer_N") + "\n";
  const std::string path = std::string(VELTO_METAL_LOG_DIR) + "/scripted_frame.log";
  // With the variable set to 1 the log is written and the test returns without comparing. With any
  // other value, or none, a missing log is a failure.
  if (const char* write = std::getenv("VELTO_WRITE_GOLDENS"); write && std::string(write) == "1") {
    // Written and read in binary mode, so line ends are not translated and the comparison stays
    // exact on each platform.
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream kept(path, std::ios::binary);
  ASSERT_TRUE(kept) << "no kept log at " << path << " (VELTO_WRITE_GOLDENS=1 writes it)";
  std::stringstream expected;
  expected << kept.rdbuf();
  EXPECT_EQ(text, expected.str());
}

TEST_F(MetalDevice, TheFinalBlitDrawsTheRegisteredTextureIntoTheTarget) {
  MTLTexture* offscreen = NewTexture(100, 200);
  offscreen->setLabel("Offscreen");
  const TextureID id(777);
  device->RegisterMetalTexture(id, offscreen);
  // Pins the length of the built-in shader text, counted up to its terminating zero. An edit that
  // changes the length has to change this number too.
  EXPECT_EQ(std::string(MetalBuiltinShaderSource).size(), 657u);
  BeginFrame();
  MetalFinalBlitState blit;
  const auto lines = Recorded([&] {
    ASSERT_TRUE(PrepareFinalBlitMetal(blit, *device, &platform.color));
    DrawFinalBlitMetal(blit, *device, id);
  });
  EXPECT_EQ(CountStarting(lines, "setRenderPipelineState: Final Blit"), 1u);
  EXPECT_EQ(CountStarting(lines, "setFragmentTexture: Offscreen atIndex: 0"), 1u);
  EXPECT_EQ(CountStarting(lines, "drawIndexedPrimitives: triangle indexCount: 6"), 1u);
  // The target's old contents are not loaded before the blit, but the result is stored.
  EXPECT_EQ(CountStarting(lines, "color0 ScreenColor level 0 slice 0 load dontcare store store"), 1u);
  const MTLRenderPipelineState* pipeline = blit.pipeline;
  // A second preparation for the same target must find the pipeline already held in blit, and the
  // pointer comparison shows that it was not made anew.
  EXPECT_TRUE(PrepareFinalBlitMetal(blit, *device, &platform.color));
  EXPECT_EQ(blit.pipeline, pipeline) << "the same target format keeps the pipeline";
  EndFrame();
  device->ReleaseMetalTexture(id);
  offscreen->release();
}

TEST_F(MetalDevice, CompileErrorsPrintTheErrorAndTheSource) {
  LogCapture log;
  // The length 11 counts the characters of the text up to and including the line break, without
  // the terminating zero. The open brace is what makes the compilation fail.
  EXPECT_EQ(CompileMetalLibraryFromSource(platform.device, "struct A {\n", 11), nullptr);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Compilation failed.\nThe braces of the source do not balance.\n\n"), std::string::npos);
  EXPECT_NE(text.find("struct A {"), std::string::npos);
  MTLLibrary* library =
      CompileMetalLibraryFromSource(platform.device, MetalBuiltinShaderSource, sizeof MetalBuiltinShaderSource);
  ASSERT_NE(library, nullptr);
  // Both entry points of the built-in source must be present under these names and in this order.
  EXPECT_EQ(library->functionNames(), (std::vector<std::string>{"vprog", "fshader"}));
  library->release();
}

// --- Programs and constants ----------------------------------------------------------------------

namespace {
// Writes n bytes as two-digit hex with a space between them, so the text is 3n - 1 characters
// long. The constants test turns this round to find how many bytes to compare.
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  // The longest piece is a space and two digits, three characters, plus the terminating zero.
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
    out += cell;
  }
  return out;
}
}  // namespace

TEST_F(MetalDevice, ConstantsAreWrittenInEachValueTypesMetalForm) {
  struct Case {
    const char* name;
    int32_t type;
    int rows;  // 1: a vector of `columns`, else a 4 x 4 matrix
    int columns;
    Vector4f value;
    // Compared with the first bytes of the constant, as many as the text names, so a case need not
    // spell out a whole matrix.
    const char* bytes;
  };
  // Bool turns any nonzero value into 1, so 0.5 and -1 both give 01. Short and int drop the
  // fraction towards zero: -3.7 is stored as -3, FD FF with the low byte first, and -2.9 as -2.
  // Half 1.0 is 3C00 and so appears as 00 3C. A short matrix is the exception: its -3.7 comes out
  // as zero.
  const Case cases[] = {
      {"_Bool", kShaderParamBool, 1, 4, {0.5f, 0, -1, 0}, "01 00 01 00"},
      {"_Short", kShaderParamShort, 1, 1, {-3.7f, 0, 0, 0}, "FD FF"},
      {"_ShortMatrix", kShaderParamShort, 4, 4, {-3.7f, 0, 0, 0}, "00 00"},
      {"_Int", kShaderParamInt, 1, 2, {-2.9f, 7.5f, 0, 0}, "FE FF FF FF 07 00 00 00"},
      {"_Half", kShaderParamHalf, 1, 2, {1.0f, -2.0f, 0, 0}, "00 3C 00 C0"},
      {"_Float", kShaderParamFloat, 1, 1, {0.25f, 0, 0, 0}, "00 00 80 3E"},
      {"_BoolMatrix", kShaderParamBool, 4, 4, {2.0f, 0, 0, 0}, "01 00"},
  };
  GpuProgramParameters parameters;
  parameters.AddConstantBuffer(1, 1024);
  ShaderPropertySheet material;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Slots of 128 bytes keep the constants apart, since even a 4 x 4 float matrix takes 64. The
    // seven cases end below 896, within the 1024 bytes declared above.
    const int32_t offset = int32_t(i) * 128;
    if (c.rows == 1) {
      parameters.AddValueParam(c.name, offset, c.type, c.columns, 0, nullptr);
      material.SetVector(GetShaderPropertyId(c.name), c.value);
    } else {
      parameters.AddMatrixParam(offset, c.type, c.name, 4, 4, 0, nullptr);
      Matrix4x4f m;
      m.SetIdentity();
      // Clears the rest of the identity's diagonal, so the case's value is the sole nonzero
      // element.
      m.m_Data[0] = c.value.x, m.m_Data[5] = 0, m.m_Data[10] = 0, m.m_Data[15] = 0;
      material.SetMatrix(GetShaderPropertyId(c.name), m);
    }
  }
  dynamic_array<uint8_t> block(kMemTempAlloc);
  // First of two steps. The material's values are laid out in the block here, and SetShaders below
  // then writes them into the stage's constant memory in Metal's form, which is what the test
  // reads.
  parameters.PrepareValues(&material, nullptr, BuiltinShaderParamValues(), block, nullptr, nullptr);
  GpuProgramMetal* program =
      NewWithLabel<GpuProgramMetal>(kMemGfxDevice, kShaderStageVertex, new MTLFunction("xlatMtlMain"));
  program->SetParameters(&parameters);
  BeginFrame();
  GpuProgram* programs[kShaderStageCount] = {nullptr, program, nullptr};
  const uint8_t* blocks[kShaderStageCount] = {nullptr, block.data(), nullptr};
  device->SetShaders(programs, nullptr, blocks);
  const uint8_t* constants = device->ConstantMemory(kShaderStageVertex);
  ASSERT_NE(constants, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string expected = cases[i].bytes;
    // Turns the text length back into a byte count: "FD FF" has 5 characters, and (5 + 1) / 3 is 2
    // bytes.
    EXPECT_EQ(Hex(constants + i * 128, (expected.size() + 1) / 3), expected) << cases[i].name;
  }
  EndFrame();
  device->DestroyGpuProgram(program);
}

TEST_F(MetalDevice, ProgramsAreMadeFromSourceWithTheirEntryPoint) {
  const char good[] = "// kernel: flat_color\nvertex float4 xlatMtlMain() { return float4(0); }\n";
  const char noEntry[] = "// kernel: flat_color\nvertex float4 other() { return float4(0); }\n";
  GpuProgramParameters parameters;
  CreateGpuProgramOutput output;
  output.parameters = &parameters;
  GpuProgram* vertexProgram = CreateGpuProgramOfType(kGpuProgramMetalVS, good, sizeof good, output);
  ASSERT_NE(vertexProgram, nullptr);
  EXPECT_TRUE(vertexProgram->IsSupported());
  EXPECT_EQ(vertexProgram->GetStageKind(), kShaderStageVertex);
  GpuProgram* fragmentProgram = CreateGpuProgramOfType(kGpuProgramMetalFS, good, sizeof good, output);
  EXPECT_EQ(fragmentProgram->GetStageKind(), kShaderStageFragment);
  {
    LogCapture log;
    GpuProgram* missing = CreateGpuProgramOfType(kGpuProgramMetalFS, noEntry, sizeof noEntry, output);
    // Failure is reported through IsSupported and the log, not through a null result, so the
    // caller still owns the program and has to destroy it.
    ASSERT_NE(missing, nullptr) << "a failed program is still returned";
    EXPECT_FALSE(missing->IsSupported());
    EXPECT_NE(log.Text().find("Metal: Failed to get shader entry point 'xlatMtlMain'"), std::string::npos);
    device->DestroyGpuProgram(missing);
  }
  {
    // No compiler: a source that names no kernel of the stand-in gives no library.
    LogCapture log;
    const char unknown[] = "vertex float4 xlatMtlMain() { return float4(0); }\n";
    GpuProgram* refused = CreateGpuProgramOfType(kGpuProgramMetalVS, unknown, sizeof unknown, output);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->IsSupported());
    EXPECT_NE(log.Text().find("The source names no kernel registered with the stand-in."), std::string::npos);
    device->DestroyGpuProgram(refused);
  }
  {
    // A single-row array in the constants cannot be laid out as prepared: not used, with a log.
    GpuProgramParameters arrays;
    arrays.AddConstantBuffer(1, 256);
    // Adds a float array at offset 16, the offset that the message checked below must name.
    arrays.AddValueParam("_Offsets[0]", 16, kShaderParamFloat, 4, 0, nullptr, 4);
    CreateGpuProgramOutput withArray;
    withArray.parameters = &arrays;
    LogCapture log;
    GpuProgram* program = CreateGpuProgramOfType(kGpuProgramMetalVS, good, sizeof good, withArray);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(log.Text().find("Array constant at offset 16"), std::string::npos);
    device->DestroyGpuProgram(program);
  }
  device->DestroyGpuProgram(vertexProgram);
  device->DestroyGpuProgram(fragmentProgram);
}

TEST_F(MetalDevice, ConstantsThatDoNotFitTakeAFreshBufferInTheSameSlot) {
  GpuProgramParameters big;
  // Two blocks of 200000 bytes fit into the ring's buffer and a third does not, which makes the
  // third SetShaders call the one that needs new memory.
  big.AddConstantBuffer(1, 200000);
  GpuProgramMetal* program =
      NewWithLabel<GpuProgramMetal>(kMemGfxDevice, kShaderStageVertex, new MTLFunction("xlatMtlMain"));
  program->SetParameters(&big);
  BeginFrame();
  const int32_t slot = device->GetConstantRing().ringIndex;
  MTLBuffer* first = MTLRetain(device->GetConstantRing().CurrentBuffer());  // kept, so its address stays its own
  GpuProgram* programs[kShaderStageCount] = {nullptr, program, nullptr};
  const uint8_t* blocks[kShaderStageCount] = {};
  for (int i = 0; i < 3; ++i) device->SetShaders(programs, nullptr, blocks);
  // The slot belongs to the frame and must not move on within it. What changes is the buffer in
  // that slot.
  EXPECT_EQ(device->GetConstantRing().ringIndex, slot);
  EXPECT_NE(device->GetConstantRing().CurrentBuffer(), first);
  EXPECT_EQ(device->GetConstantRing().blockStart, 0u) << "the third block starts the fresh buffer";
  MTLRelease(first);
  EndFrame();
  device->DestroyGpuProgram(program);
}

// --- Textures and surfaces -----------------------------------------------------------------------

TEST_F(MetalDevice, UploadsKeepTheLevelsTheFormatAllowsAndConvertWhereTheTableSays) {
  // Converting pixel formats goes through the texture side's hooks, so they must be installed
  // before the format 5 uploads below.
  InstallTextureDeviceHooks();
  struct Case {
    int32_t dimension, format, size, mips;
    uint64_t levels;
    MTLPixelFormat pixelFormat;
  };
  // The levels column is what the texture must end up with, not what was asked for. The cube asks
  // for 6 levels from size 32 and keeps those of 32 and 16, while the 4 x 4 texture keeps all of
  // 4, 2 and 1.
  const Case cases[] = {
      {kTexDimCube, 33, 32, 6, 2, MTLPixelFormatPVRTC_RGBA_4BPP},  // cube PVRTC: 16 texels at least
      {kTexDim2D, 4, 4, 3, 3, MTLPixelFormatRGBA8Unorm},
      {kTexDim2D, 5, 4, 1, 1, MTLPixelFormatRGBA8Unorm},  // ARGB data reaches the texture as RGBA
  };
  std::vector<uint8_t> data(64 * 1024, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TextureID id(int32_t(900 + i));
    if (c.dimension == kTexDimCube)
      device->UploadTextureCube(id, data.data(), int32_t(data.size()), int32_t(data.size() / 6), c.size, c.format,
                                c.mips, 0, 0);
    else
      device->UploadTexture2D(id, c.dimension, data.data(), int32_t(data.size()), c.size, c.size, c.format, c.mips, 0,
                              0, 0);
    const MetalTextureRecord* record = device->FindTextureRecord(id);
    ASSERT_TRUE(record && record->texture) << i;
    EXPECT_EQ(record->texture->mipmapLevelCount(), c.levels) << i;
    EXPECT_EQ(record->texture->pixelFormat(), c.pixelFormat) << i;
    device->DeleteTexture(id);
  }
  // Format 5 (A, R, G, B bytes) is converted to format 4 (R, G, B, A) before the write.
  const uint8_t argb[4] = {0x40, 0x10, 0x20, 0x30};
  const TextureID id(950);
  device->UploadTexture2D(id, kTexDim2D, argb, 4, 1, 1, 5, 1, 0, 0, 0);
  const uint8_t* texel = device->FindTextureRecord(id)->texture->levelBytes(0, 0);
  // The leading alpha byte, 40, moves to the end, and the three colour bytes keep their order.
  EXPECT_EQ(Hex(texel, 4), "10 20 30 40");
  // A region in format 5 is converted too, into level 2 of a texture with three levels.
  std::vector<uint8_t> chain((16 + 4 + 1) * 4, 0);  // 4 x 4, 2 x 2 and 1 x 1
  const TextureID mipped(951);
  device->UploadTexture2D(mipped, kTexDim2D, chain.data(), int32_t(chain.size()), 4, 4, 4, 3, 0, 0, 0);
  // Level 2 of a 4 x 4 texture is a single texel, so the region of 1 x 1 at 0, 0 covers all of it.
  device->UploadTextureRegion2D(mipped, argb, 4, 2, 0, 0, 1, 1, 5, 0);
  EXPECT_EQ(Hex(device->FindTextureRecord(mipped)->texture->levelBytes(2, 0), 4), "10 20 30 40");
  // An upload of another size makes a new texture instead of writing outside the old one.
  std::vector<uint8_t> big(8 * 8 * 4, 7);
  // The id stays the same while its 1 x 1 texture is replaced by one of 8 x 8.
  device->UploadTexture2D(id, kTexDim2D, big.data(), int32_t(big.size()), 8, 8, 4, 1, 0, 0, 0);
  EXPECT_EQ(device->FindTextureRecord(id)->texture->width(), 8u);
  // Width 0 makes nothing.
  const TextureID empty(952);
  device->UploadTexture2D(empty, kTexDim2D, big.data(), int32_t(big.size()), 0, 8, 4, 1, 0, 0, 0);
  EXPECT_EQ(device->FindTextureRecord(empty), nullptr);
  device->DeleteTexture(id);
  device->DeleteTexture(mipped);
}

TEST_F(MetalDevice, TextureRecordsFillPagesOf255) {
  MTLTexture* texture = NewTexture(1, 1, MTLPixelFormatRGBA8Unorm);
  // Fill whatever page has room, then count: the next 255 records take one page more.
  std::vector<TextureID> ids;
  const size_t pagesBefore = MetalTextureRecordPageCount();
  int32_t next = 10000;
  // Stops as soon as a page is added, so the last record registered is the first one on the new
  // page. With the 254 below, that page is full at 255 and one more record needs another.
  while (MetalTextureRecordPageCount() == pagesBefore) {
    ids.emplace_back(next++);
    device->RegisterMetalTexture(ids.back(), texture);
  }
  const size_t pagesAfterFirst = MetalTextureRecordPageCount();
  for (int i = 0; i < 254; ++i) {
    ids.emplace_back(next++);
    device->RegisterMetalTexture(ids.back(), texture);
  }
  EXPECT_EQ(MetalTextureRecordPageCount(), pagesAfterFirst) << "255 records share the new page";
  ids.emplace_back(next++);
  device->RegisterMetalTexture(ids.back(), texture);
  EXPECT_EQ(MetalTextureRecordPageCount(), pagesAfterFirst + 1);
  // The ids are registered again in the same number as before, so a page count that stays put
  // means the freed places were found and used.
  for (TextureID id : ids) device->ReleaseMetalTexture(id);
  // Freed records are reused before any page is added.
  for (TextureID id : ids) device->RegisterMetalTexture(id, texture);
  EXPECT_EQ(MetalTextureRecordPageCount(), pagesAfterFirst + 1);
  for (TextureID id : ids) device->ReleaseMetalTexture(id);
  texture->release();
}

TEST_F(MetalDevice, PlatformSurfacesAndSurfaceTextures) {
  MTLTexture* drawable = NewTexture(8, 8);
  // Registering without a surface allocates an id; with neither nothing happens.
  const TextureID id = RegisterSurfaceTextureMTL(nullptr, drawable);
  ASSERT_TRUE(id.IsValid());
  EXPECT_EQ(device->FindTextureRecord(id)->texture, drawable);
  EXPECT_FALSE(RegisterSurfaceTextureMTL(nullptr, nullptr).IsValid());
  // Flags 0x40 ignore the id, flags and dimension and give a 2D surface without storage.
  MetalSurfaceDescription description{8, 8, 1, 4, 1};
  RenderSurfaceBase* dummy = InitSurfaceRecordMTL(nullptr, true, kTexDimCube, id, 0, kSurfaceNoStorage, description);
  EXPECT_EQ(dummy->flags, uint32_t(kSurfaceNoStorage));
  EXPECT_EQ(dummy->dim, kTexDim2D);
  EXPECT_FALSE(dummy->textureID.IsValid());
  EXPECT_EQ(dummy->samples, 1);
  EXPECT_EQ(dummy->backBuffer, 1);
  device->FreeSurfaceRecord(dummy);
  RenderSurfaceBase* wrapped = InitSurfaceRecordMTL(nullptr, true, kTexDim2D, id, 0, 0, {8, 8, 1, 9, 0});
  EXPECT_EQ(wrapped->samples, 4) << "sample counts clamp to 1..4";
  EXPECT_EQ(wrapped->textureID, id);
  // Frees the record alone. The id the surface carried is still registered and is released
  // separately below.
  device->FreeSurfaceRecord(wrapped);
  device->ReleaseMetalTexture(id);
  drawable->release();

  // A colour surface with 4 samples: a multisampled texture and a single-sample resolve texture.
  auto* color = static_cast<RenderSurfaceMetal*>(device->AllocateSurfaceRecord(true));
  color->width = color->height = 16, color->samples = 4, color->dim = kTexDim2D;
  // Creating the object fills in the textures of a record that already has its size, samples and
  // dimension. Cleanup mirrors this in two steps: the object is destroyed, then the record is
  // freed.
  ASSERT_TRUE(device->CreateColorSurfaceObject(color, 0));
  EXPECT_EQ(color->texture->textureType(), MTLTextureType2DMultisample);
  ASSERT_NE(color->secondTexture, nullptr);
  EXPECT_EQ(color->secondTexture->textureType(), MTLTextureType2D);
  EXPECT_EQ(color->secondTexture->pixelFormat(), color->texture->pixelFormat());
  EXPECT_EQ(MetalPixelFormatToTextureFormat(color->texture->pixelFormat()), 14);
  device->DestroySurfaceObject(color);
  device->FreeSurfaceRecord(color);
  // Depth format 1: 32-bit float depth and no stencil.
  auto* depth = static_cast<RenderSurfaceMetal*>(device->AllocateSurfaceRecord(false));
  depth->width = depth->height = 16, depth->samples = 1, depth->dim = kTexDim2D;
  ASSERT_TRUE(device->CreateDepthSurfaceObject(depth, 1));
  EXPECT_EQ(depth->texture->pixelFormat(), MTLPixelFormatDepth32Float);
  EXPECT_EQ(depth->secondTexture, nullptr);
  device->DestroySurfaceObject(depth);
  device->FreeSurfaceRecord(depth);
}

// --- The OpenGL ES golden scenes drawn through the Metal device ----------------------------------

namespace {

// A 64 x 64 screen; the scenes' programs as Metal source naming the stand-in's kernels: the
// vertex-colour one, whose vertex constants hold the model-view-projection matrix at 0 and the
// tint at 64, and the textured one, which samples texture 0 with the bound sampler.
class MetalGoldenScenes : public MetalDevice {
 protected:
  // The constructor runs before SetUp, which is when the size is used to create the screen's
  // textures.
  MetalGoldenScenes() { screenWidth = screenHeight = 64; }
  void SetUp() override {
    MetalDevice::SetUp();
    InstallTextureDeviceHooks();  // read-backs of other formats convert through the texture side
  }
  void TearDown() override {
    if (device) {
      // Programs and surfaces gathered by the scenes are destroyed through the device, so this
      // must happen before the base class's TearDown destroys it.
      for (GpuProgram* program : programs) device->DestroyGpuProgram(program);
      for (RenderSurfaceHandle& surface : surfaces) device->DestroySurface(surface);
    }
    MetalDevice::TearDown();
  }
  // Makes a vertex and a fragment program for the named kernel, prepares their constants, binds
  // both and sets inputs to match. Call it after the scene's matrices are set, since the built-in
  // values are read here, and before drawing, since the draws use inputs. Each call adds two
  // programs, which live until TearDown.
  void BindSceneProgram(const char* kernel = "vertex_color") {
    const std::string vertexSource = std::string("// kernel: ") + kernel +
                                     "\nvertex VOut xlatMtlMain(VIn in [[stage_in]], constant Globals& g [[buffer(0)]])"
                                     " { return VOut(); }\n";
    const std::string fragmentSource = std::string("// kernel: ") + kernel +
                                       "\nfragment float4 xlatMtlMain(VOut in [[stage_in]]) { return in.color; }\n";
    // Started afresh for each call, because parameters added for an earlier program would
    // otherwise pile up in the same object.
    vertexParameters = GpuProgramParameters();
    // 80 bytes are the 64 of the matrix and the 16 of the tint's four floats.
    vertexParameters.AddConstantBuffer(1, 80);
    vertexParameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, 0, nullptr);
    vertexParameters.AddValueParam("_Tint", 64, kShaderParamFloat, 4, 0, nullptr);
    // The textured kernel's tint is the fragment constants' first vector.
    fragmentParameters = GpuProgramParameters();
    fragmentParameters.AddConstantBuffer(1, 16);
    fragmentParameters.AddValueParam("_Tint", 0, kShaderParamFloat, 4, 0, nullptr);
    CreateGpuProgramOutput output;
    output.parameters = &vertexParameters;
    programs.push_back(CreateGpuProgramOfType(kGpuProgramMetalVS, vertexSource.c_str(), vertexSource.size(), output));
    GpuProgram* vertexProgram = programs.back();
    output.parameters = &fragmentParameters;
    programs.push_back(
        CreateGpuProgramOfType(kGpuProgramMetalFS, fragmentSource.c_str(), fragmentSource.size(), output));
    GpuProgram* fragmentProgram = programs.back();
    ASSERT_TRUE(vertexProgram->IsSupported() && fragmentProgram->IsSupported());
    ShaderPropertySheet sheet;
    sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(1, 1, 1, 1));
    vertexParameters.PrepareValues(&sheet, nullptr, device->GetBuiltinParamValues(), block, nullptr, nullptr);
    fragmentParameters.PrepareValues(&sheet, nullptr, device->GetBuiltinParamValues(), fragmentBlock, nullptr, nullptr);
    GpuProgram* stages[kShaderStageCount] = {nullptr, vertexProgram, fragmentProgram};
    // The prepared blocks are members, not locals, so the memory these pointers name is still
    // there after the function returns.
    const uint8_t* blocks[kShaderStageCount] = {nullptr, block.data(), fragmentBlock.data()};
    device->SetShaders(stages, nullptr, blocks);
    inputs = VertexInputAssignment();
    inputs.Assign(kVertexInputGeneric0, kShaderChannelVertex);
    // The program's second input takes the texture coordinate for the textured kernel and the
    // vertex colour for any other name.
    inputs.Assign(kVertexInputGeneric0 + 1,
                  std::string(kernel) == "textured" ? kShaderChannelTexCoord0 : kShaderChannelColor);
  }
  // As the OpenGL ES scenes: the whole 64 x 64 screen cleared, no depth, no culling, identity
  // matrices.
  void BeginSceneFrame(const ColorRGBAf& clear) {
    BeginFrame();
    BeginDeviceSceneFrame(*device, clear);
  }
  std::vector<uint8_t> ReadScreen() {
    // Filled with a value that is not black or clear, so pixels that a read leaves untouched stand
    // out in the comparison.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }
  // The bound target's pixels, bottom row first.
  std::vector<uint8_t> ReadTarget() {
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    ImageView view(64, 64, 64 * 4, kTexFormatRGBA32, pixels.data());
    EXPECT_TRUE(device->ReadTargetIntoImage(view, 0, 0, 64, 64, 0, 0));
    return pixels;
  }
  // A 64 x 64 target backed by a texture (render-texture format 0 is BGRA, 4 is RGB 565).
  RenderSurfaceBase* TextureTarget(int32_t format = 0, int32_t samples = 1) {
    // The handle is kept here until TearDown and callers get the bare surface pointer, so a scene
    // must not destroy what this returns.
    surfaces.push_back(
        device->CreateColorSurface(device->AllocateTextureId(), 64, 64, samples, 1, kTexDim2D, format, 0));
    return surfaces.back().object;
  }
  void Bind(RenderSurfaceBase* surface, RenderSurfaceBase* depth = nullptr) {
    RenderTargetSetup setup{};
    setup.color[0] = surface;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->BindRenderTargets(setup);
  }
  void BindScreen() { Bind(&platform.color, &platform.depth); }
  // Four flat quadrants cleared under scissors (bottom left, bottom right, top left, top right).
  void PaintQuadrants(const ColorRGBAf (&colors)[4]) {
    for (int q = 0; q < 4; ++q) {
      // The low bit of q picks the column and the next bit the row: q = 2 gives x 0 and y 32, the
      // top left, as y counts from the bottom.
      device->SetScissorRect(RectInt{(q & 1) * 32, (q >> 1) * 32, 32, 32});
      device->Clear(kGfxClearColor, colors[q], 1.0f, 0);
    }
    device->DisableScissor();
  }
  // The blit scenes' texture: red, green, blue and white at half alpha.
  RenderSurfaceBase* BlitSource() {
    RenderSurfaceBase* source = TextureTarget();
    Bind(source);
    PaintQuadrants(
        {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 128 / 255.0f)});
    // The source is still the bound target on return, which CopiedFromBlitSource needs, because
    // the copy reads from the bound target.
    return source;
  }

  // --- The scenes (public: the test's table names them) ------------------------------------------
 public:
  std::vector<uint8_t> DeviceScene() {
    BeginSceneFrame(ColorRGBAf(0, 0, 0.5f, 1));
    BindSceneProgram();
    DrawDeviceSceneQuads(*device, inputs);
    return ReadScreen();
  }
  // Two quads from one index buffer, the second from base vertex 4.
  std::vector<uint8_t> VertexInputQuads() {
    BeginSceneFrame(ColorRGBAf(0, 0, 0, 1));
    BindSceneProgram();
    GfxBuffer* quads = device->CreateVertexBuffer();
    device->UpdateBuffer(quads, kGfxBufferUsageStatic, 0, sizeof(kVertexInputQuads), kVertexInputQuads, 0);
    GfxBuffer* indices = device->CreateIndexBuffer();
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    device->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof quadIndices, quadIndices, 0);
    VertexChannelLayout layout{};
    // Each vertex has two position floats in bytes 0 to 7 and a packed colour at byte 8.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
    for (uint32_t i = 0; i < 2; ++i) {
      VertexStreamSource stream;
      stream.buffer = quads;
      stream.stride = sizeof(SceneVertex);
      DrawBuffersRange range;
      range.indexCount = 6;
      // The same six indices draw vertices 0 to 3 and then, with base 4, vertices 4 to 7.
      range.baseVertex = 4 * i;
      range.vertexCount = 4;
      device->DrawFromBuffers(indices, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), inputs);
    }
    device->DeleteBuffer(quads);
    device->DeleteBuffer(indices);
    return ReadScreen();
  }
  // Clears under scissors inside the open pass draw the clear quad; single and multisampled.
  std::vector<uint8_t> ReadbackQuadrants(int32_t samples) {
    BeginFrame();
    // A new target starts without an open pass, while the later quadrants are cleared within one,
    // so this scene checks both situations under a scissor rectangle.
    Bind(TextureTarget(0, samples));
    PaintQuadrants(
        {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 0, 128 / 255.0f)});
    return ReadTarget();
  }
  // The test's table holds pointers to functions without arguments, hence the two wrappers. Both
  // results are compared with one golden, so resolving four samples must give the same pixels as
  // drawing with one.
  std::vector<uint8_t> ReadbackQuadrants() { return ReadbackQuadrants(1); }
  std::vector<uint8_t> ReadbackQuadrantsMultisampled() { return ReadbackQuadrants(4); }
  // A rectangle of the blit source copied to the destination's origin, read from the destination.
  std::vector<uint8_t> CopiedFromBlitSource(RenderSurfaceBase* destination, const RectInt& rect) {
    BlitSource();
    device->CopyScreenToTexture(destination, nullptr, rect.x, rect.y, rect.width, rect.height);
    // The copy leaves the source bound, so the destination is bound before it is read.
    Bind(destination);
    return ReadTarget();
  }
  // The whole source copied into a texture of the same format (a blit copy).
  std::vector<uint8_t> BlitQuadrants() {
    BeginFrame();
    return CopiedFromBlitSource(TextureTarget(), RectInt{0, 0, 64, 64});
  }
  // The top-right quadrant into the bottom-left of an RGB 565 target cleared black: another
  // format, so the copy converts (and keeps no alpha).
  std::vector<uint8_t> BlitRegion() {
    BeginFrame();
    RenderSurfaceBase* region = TextureTarget(4);
    Bind(region);
    // The copy fills just 32 x 32 texels, and this clear decides what the other three quadrants
    // hold.
    device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    return CopiedFromBlitSource(region, RectInt{32, 32, 32, 32});
  }
  // The source drawn over the screen as a textured quad, sampled bilinearly.
  std::vector<uint8_t> FilteredQuadrants() {
    BeginFrame();
    RenderSurfaceBase* source = BlitSource();
    BindScreen();
    // The frame is already open, so the device scene's setup is called directly and not through
    // BeginSceneFrame, which would begin a second one.
    BeginDeviceSceneFrame(*device, ColorRGBAf(0, 0, 0, 0));
    BindSceneProgram("textured");
    GfxTextureParams params;
    params.texture = source->textureID;
    params.filter = kTexFilterBilinear;
    params.wrap = kTexWrapClamp;
    device->SetTextureParams(params);
    const GfxTextureBinding binding{0, 0, source->textureID};
    device->BindTextures(kShaderStageFragment, 1, &binding);
    // Four vertices of x, y, u, v, 16 bytes each. The positions span the whole clip space and the
    // uv runs from 0 to 1, so the 64 x 64 source lands texel for pixel on the 64 x 64 screen.
    const float corners[16] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // A local buffer with its own layout, apart from the fixture's member of the same name. It is
    // deleted below once the draw is encoded.
    GfxBuffer* vertexBuffer = device->CreateVertexBuffer();
    GfxBuffer* indexBuffer = device->CreateIndexBuffer();
    device->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof corners, corners, 0);
    device->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof indices, indices, 0);
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTexCoord0] = {0, 8, kChannelFormatFloat, 2};
    VertexStreamSource stream{vertexBuffer, 16, 0};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    device->DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), inputs);
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
    return ReadScreen();
  }

 protected:
  GpuProgramParameters vertexParameters, fragmentParameters;
  VertexInputAssignment inputs;
  dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemTempAlloc);
  dynamic_array<uint8_t> fragmentBlock = dynamic_array<uint8_t>(kMemTempAlloc);
  std::vector<GpuProgram*> programs;
  std::vector<RenderSurfaceHandle> surfaces;
};

TEST_F(MetalGoldenScenes, EachSceneMatchesItsOpenGLESGolden) {
  const struct {
    const char* golden;
    // Two goldens appear twice because different routes must lead to the same picture: one sample
    // or four, and a copy or a textured quad.
    std::vector<uint8_t> (MetalGoldenScenes::*draw)();
    int tolerance;  // filtered scenes may differ by one per channel
  } scenes[] = {
      {"device_scene", &MetalGoldenScenes::DeviceScene, 0},
      {"vertex_input_quads", &MetalGoldenScenes::VertexInputQuads, 0},
      {"readback_quadrants", &MetalGoldenScenes::ReadbackQuadrants, 0},
      {"readback_quadrants", &MetalGoldenScenes::ReadbackQuadrantsMultisampled, 0},
      {"blit_quadrants", &MetalGoldenScenes::BlitQuadrants, 0},
      {"blit_region", &MetalGoldenScenes::BlitRegion, 0},
      {"blit_quadrants", &MetalGoldenScenes::FilteredQuadrants, 1},
  };
  for (size_t i = 0; i < std::size(scenes); ++i) {
    SCOPED_TRACE(testing::Message() << "scene " << i << " (" << scenes[i].golden << ")");
    // Each scene begins its own frame, and the loop ends it below. All scenes run on one device,
    // so state left by one is there when the next starts.
    const std::vector<uint8_t> pixels = (this->*scenes[i].draw)();
    EXPECT_TRUE(MatchesGolden(scenes[i].golden, pixels, 64, 64, scenes[i].tolerance));
    // Several scenes leave an offscreen target bound. The screen is bound again so that the frame
    // ends on its back buffer.
    BindScreen();
    EndFrame();
  }
}

}  // namespace
