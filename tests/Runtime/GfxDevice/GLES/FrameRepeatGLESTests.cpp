// The OpenGL ES device's frames that repeat the last drawn one, on Mesa's headless context: such
// a frame is left out once the two drawn before it repeated each other, its surface keeps the
// picture, and every change, every frame that builds on the last picture or draws elsewhere
// first, and every frame after one, is drawn; a change of a small part is drawn in that part
// alone, and shows what the whole draw shows. Each frame below draws one quad (the centre half
// of the 64 x 64 surface, red vertices times the tint) over a cleared surface, through buffers
// and a program that live across the frames, and the picture is read back after every frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GLES/FrameRepeatGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"

namespace {

/// What one frame draws and does besides.
struct FrameSpec {
  ColorRGBAf clear = ColorRGBAf(0, 0, 0.5f, 1);
  float tint = 1.0f;            // the quad's red is 255 times this
  uint8_t red = 255;            // the vertices' red, uploaded again when it changes
  float shift = 0.0f;           // the quad moved right by this (clip space)
  bool clearColor = true;       // false: a depth clear, then the quad added to the last picture
  bool viewportBefore = false;  // a small viewport set before the drawing
  bool textureFirst = false;    // the frame first draws into a render texture
  bool readInside = false;      // the surface read back in the middle of the drawing
  bool copyEachFrame = false;   // before the drawing, the same bytes into a buffer, from a new copy
};

class FrameRepeatGLESTest : public GfxDeviceGLESFixture {
 protected:
  void SetUp() override {
    GfxDeviceGLESFixture::SetUp();
    if (!device) return;
    const std::string source = DeviceSceneProgramSource(false);
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    SetRenderThreadGfxDevice(device);
    program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
    SetRenderThreadGfxDevice(nullptr);
    ASSERT_TRUE(program->IsSupported());
    vertexBuffer = device->CreateVertexBuffer();
    indexBuffer = device->CreateIndexBuffer();
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    device->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    Upload(255);
  }
  void TearDown() override {
    if (device) {
      if (texture.IsValid()) device->DestroySurface(texture);
      if (spare) device->GetApi().gl.glDeleteBuffers(1, &spare);
      device->DeleteBuffer(vertexBuffer);
      device->DeleteBuffer(indexBuffer);
      DeleteWithLabel(program, kMemGfxDevice);
    }
    GfxDeviceGLESFixture::TearDown();
  }

  void Upload(uint8_t red) {
    const SceneVertex vertices[4] = {
        {-1, -1, red, 0, 0, 255}, {1, -1, red, 0, 0, 255}, {1, 1, red, 0, 0, 255}, {-1, 1, red, 0, 0, 255}};
    device->UpdateBuffer(vertexBuffer, kGfxBufferUsageDynamic, 0, sizeof(vertices), vertices, 0);
    uploaded = red;
  }
  void DrawQuad(const FrameSpec& frame) {
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    device->SetDepthState(device->CreateDepthState(noDepth));
    GfxBlendState blend;
    if (!frame.clearColor) blend.srcBlend = blend.dstBlend = blend.srcBlendAlpha = blend.dstBlendAlpha = kBlendOne;
    device->SetBlendState(device->CreateBlendState(blend));
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    ShaderPropertySheet sheet;
    sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(frame.tint, 1, 1, 1));
    BindDeviceSceneProgram(*device, program, parameters, block, sheet);
    Matrix4x4f scale, move;
    scale.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    move.SetTranslate(Vector3f(frame.shift, 0.0f, 0.0f));
    device->SetWorldMatrix(move * scale);
    DrawDeviceSceneBuffers(*device, inputs, vertexBuffer, indexBuffer);
  }
  void BindSurface() {
    RenderTargetSetup setup{};
    setup.color[0] = device->GetScreenColorSurface();
    setup.depth = device->GetScreenDepthSurface();
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->BindRenderTargets(setup);
  }

  /// One frame as the player runs it (what comes before the drawing, the drawing, its end); true
  /// when it was left out. The picture is then read back into `picture`.
  bool Frame(const FrameSpec& frame) {
    if (frame.red != uploaded) Upload(frame.red);
    if (frame.copyEachFrame) {
      // From a copy of its own each time: the data counts, not where it lies.
      const std::vector<uint8_t> bytes(256, 7);
      const GLESEntryPoints& gl = device->GetApi().gl;
      if (!spare) gl.glGenBuffers(1, &spare);
      gl.glBindBuffer(GL_COPY_READ_BUFFER, spare);
      gl.glBufferData(GL_COPY_READ_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
      gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    }
    if (frame.viewportBefore) device->SetViewport(RectInt{0, 0, 16, 16});
    device->BeginFrame();
    if (frame.textureFirst) {
      if (!texture.IsValid())
        texture = device->CreateColorSurface(device->AllocateTextureId(), 64, 64, 1, 1, kTexDim2D, 0, 0);
      RenderTargetSetup setup{};
      setup.color[0] = texture.object;
      setup.colorCount = 1;
      setup.cubemapFace = -1;
      device->BindRenderTargets(setup);
      device->SetViewport(RectInt{0, 0, 64, 64});
      device->Clear(kRTSetupClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
      DrawQuad(FrameSpec{});
      BindSurface();
    }
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(frame.clearColor ? kRTSetupClearColor | kRTSetupClearDepth : kRTSetupClearDepth, frame.clear, 1.0f,
                  0);
    if (frame.readInside) ReadPicture();
    DrawQuad(frame);
    device->EndFrame();
    const bool leftOut = device->WasFrameLeftOut();
    ReadPicture();
    return leftOut;
  }
  void ReadPicture() {
    picture.assign(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, picture.data()));
  }
  /// The picture's red, green and blue at (x, y).
  std::vector<int> At(int x, int y) const {
    const uint8_t* p = &picture[size_t(y * 64 + x) * 4];
    return {p[0], p[1], p[2]};
  }
  /// The picture of a frame drawn on its own: the clear colour round the quad, the quad's red.
  void ExpectPicture(const FrameSpec& frame, const std::string& what) {
    const int red = int(frame.red * frame.tint + 0.5f);
    const int blue = int(frame.clear.b * 255.0f + 0.5f);
    const int centre = 32 + int(frame.shift * 32.0f);
    EXPECT_EQ(At(centre, 32), (std::vector<int>{red, 0, 0})) << what << ": the quad";
    EXPECT_EQ(At(2, 2), (std::vector<int>{0, 0, blue})) << what << ": the clear colour round it";
  }

  GlslGpuProgramGLES* program = nullptr;
  GfxBuffer* vertexBuffer = nullptr;
  GfxBuffer* indexBuffer = nullptr;
  RenderSurfaceHandle texture;
  GLuint spare = 0;
  uint8_t uploaded = 0;
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
  dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemTempAlloc);
  std::vector<uint8_t> picture;
};

TEST_F(FrameRepeatGLESTest, AFrameRepeatingTheTwoDrawnBeforeItIsLeftOutAndItsPictureStays) {
  // The first frames differ in their calls (what the first one sets is not set again), so
  // frames are drawn until two drawn ones repeat each other; every frame after is left out. So
  // too for frames that hand the same data over from another place each time.
  FrameSpec copying;
  copying.copyEachFrame = true;
  for (const FrameSpec& idle : {FrameSpec{}, copying}) {
    int drawn = 0, leftOut = 0;
    const uint64_t before = device->GetApi().FrameRepeat().GetFramesLeftOut();
    for (int i = 0; i < 8; ++i) {
      if (Frame(idle)) {
        ++leftOut;
      } else {
        EXPECT_EQ(leftOut, 0) << "frame " << i + 1 << " is drawn after a left-out one";
        ++drawn;
      }
      ExpectPicture(idle, "frame " + std::to_string(i + 1));
    }
    EXPECT_GE(drawn, 2);
    EXPECT_LE(drawn, 3);
    EXPECT_EQ(uint64_t(leftOut), device->GetApi().FrameRepeat().GetFramesLeftOut() - before);
  }
}

TEST_F(FrameRepeatGLESTest, AChangeIsDrawnAtOnceAndSettlesBeforeItsFramesAreLeftOut) {
  struct Change {
    const char* what;
    FrameSpec frame;
  };
  std::vector<Change> changes;
  changes.push_back({"a uniform (the tint)", FrameSpec{}});
  changes.back().frame.tint = 0.5f;
  changes.push_back({"buffer data (the vertices' red)", FrameSpec{}});
  changes.back().frame.red = 128;
  changes.push_back({"the clear colour", FrameSpec{}});
  changes.back().frame.clear = ColorRGBAf(0, 0, 0.25f, 1);
  changes.push_back({"a matrix (the quad moved)", FrameSpec{}});
  changes.back().frame.shift = 0.25f;
  // A frame after a change may still differ in its calls (a value uploaded once is not sent
  // again): the frames are drawn until two drawn ones repeat each other.
  auto settle = [this](const FrameSpec& frame, const std::string& what) {
    EXPECT_FALSE(Frame(frame)) << what << " is drawn at once";
    ExpectPicture(frame, what);
    int drawn = 1;
    while (!Frame(frame) && drawn < 5) {
      ExpectPicture(frame, what + ", drawn again");
      ++drawn;
    }
    EXPECT_GE(drawn, 2) << what << ": two drawn frames repeat each other before one is left out";
    EXPECT_LT(drawn, 5) << what << ": its frames repeat";
    ExpectPicture(frame, what + ", left out");
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    for (int i = 0; i < 3; ++i) Frame(FrameSpec{});
    ASSERT_TRUE(Frame(FrameSpec{})) << "the idle frames settle first";
    settle(change.frame, "the changed frame");
    settle(FrameSpec{}, "the change back");
  }
}

TEST_F(FrameRepeatGLESTest, StateSetBeforeTheDrawingAndAgainInItStaysAsTheDrawingSetsIt) {
  // Frames that set a small viewport before their drawing and the full one in it: a frame left
  // out still sets the full one, so a later frame that no longer sets the small one, and whose
  // viewport the device then takes as set, draws its quad over the full surface.
  FrameSpec before;
  before.viewportBefore = true;
  for (int i = 0; i < 3; ++i) Frame(before);
  ASSERT_TRUE(Frame(before));
  FrameSpec changed;
  changed.tint = 0.5f;
  EXPECT_FALSE(Frame(changed));
  ExpectPicture(changed, "after the left-out frames");
}

TEST_F(FrameRepeatGLESTest, FramesThatBuildOnTheLastPictureDrawElsewhereOrReadAreAlwaysDrawn) {
  struct Case {
    const char* what;
    FrameSpec frame;
    FrameSpec before;  // the idle frames before it
  };
  std::vector<Case> cases;
  cases.push_back({"no colour clear (the quad added to the last picture)", FrameSpec{}, FrameSpec{}});
  cases.back().frame.clearColor = false;
  cases.back().frame.tint = 0.125f;
  cases.back().before.red = 0;  // a black quad to add to
  cases.push_back({"a render texture drawn first", FrameSpec{}, FrameSpec{}});
  cases.back().frame.textureFirst = true;
  cases.push_back({"the surface read back while drawing", FrameSpec{}, FrameSpec{}});
  cases.back().frame.readInside = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) Frame(c.before);
    int lastRed = -1;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FALSE(Frame(c.frame)) << "frame " << i + 1;
      if (!c.frame.clearColor) {
        // Each frame adds 32 to the quad's red: the picture changes although the calls repeat.
        EXPECT_GT(At(32, 32)[0], lastRed);
        lastRed = At(32, 32)[0];
      } else {
        ExpectPicture(c.frame, "frame " + std::to_string(i + 1));
      }
    }
  }
}

TEST_F(FrameRepeatGLESTest, AFrameChangingAPartIsDrawnThereAloneAndShowsWhatAWholeDrawShows) {
  struct Change {
    const char* what;
    FrameSpec frame;
    bool inPart;  // the change is drawn in a part alone
  };
  std::vector<Change> changes;
  changes.push_back({"the quad moved a little (its matrix)", FrameSpec{}, true});
  changes.back().frame.shift = 0.125f;
  changes.push_back({"the quad's tint (a uniform)", FrameSpec{}, true});
  changes.back().frame.tint = 0.5f;
  changes.push_back({"the quad moved to the edge (the surface cuts it)", FrameSpec{}, true});
  changes.back().frame.shift = 0.75f;
  // A change before the frame's clear may reach every draw: drawn whole.
  changes.push_back({"the quad's vertices (uploaded before the clear)", FrameSpec{}, false});
  changes.back().frame.red = 96;
  changes.push_back({"the clear colour (the whole surface)", FrameSpec{}, false});
  changes.back().frame.clear = ColorRGBAf(0, 0, 0.25f, 1);
  FrameRepeatGLES& repeat = device->GetApi().FrameRepeat();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    for (const FrameSpec* frame : {&change.frame, static_cast<const FrameSpec*>(nullptr)}) {
      const FrameSpec shown = frame ? *frame : FrameSpec{};
      const FrameSpec before = frame ? FrameSpec{} : change.frame;
      for (int i = 0; i < 4; ++i) Frame(before);
      const uint64_t inPart = repeat.GetFramesDrawnInPart();
      EXPECT_FALSE(Frame(shown));
      GLint part[4] = {};
      EXPECT_EQ(device->WasFrameDrawnInPart(part), change.inPart) << (frame ? "the change" : "the change back");
      EXPECT_EQ(repeat.GetFramesDrawnInPart() - inPart, change.inPart ? 1u : 0u);
      if (change.inPart) {
        EXPECT_LE(part[2] * part[3], 64 * 64 / 2);
      }
      const std::vector<uint8_t> drawn = picture;
      // The same frame drawn whole, over a surface cleared to another colour first.
      repeat.Forget();
      FrameSpec other;
      other.clear = ColorRGBAf(1, 1, 1, 1);
      Frame(other);
      EXPECT_FALSE(Frame(shown));
      EXPECT_FALSE(device->WasFrameDrawnInPart(part));
      ExpectPicture(shown, frame ? "the change drawn whole" : "the change back drawn whole");
      EXPECT_TRUE(drawn == picture) << (frame ? "the change" : "the change back")
                                    << ": drawn in part, the picture is not the whole draw's";
    }
  }
}

TEST_F(FrameRepeatGLESTest, ForgettingDrawsTheNextTwoFrames) {
  for (int i = 0; i < 3; ++i) Frame(FrameSpec{});
  ASSERT_TRUE(Frame(FrameSpec{}));
  device->GetApi().FrameRepeat().Forget();
  EXPECT_FALSE(Frame(FrameSpec{}));
  EXPECT_FALSE(Frame(FrameSpec{}));
  EXPECT_TRUE(Frame(FrameSpec{}));
  ExpectPicture(FrameSpec{}, "after forgetting");
}

}  // namespace
