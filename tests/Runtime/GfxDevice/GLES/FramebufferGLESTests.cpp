// Render surfaces, cached framebuffers, clears, multisample resolves and blits of the OpenGL
// ES device: drawn on real Mesa contexts and read back exactly; the completeness report, the
// intermediate resolve and the level-1 stencil rules on the recording double.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

namespace {

// Checks render surfaces and the framebuffers cached for them, partly on a live GL context and
// partly on a double that records GL calls. The live tests create surfaces through the fixture,
// clear or blit them through framebuffers looked up by render target setup, then compare the
// pixels read back. The recorded tests set capabilities and driver answers by hand and inspect the
// calls that follow. Surfaces come from the device services, and framebuffers that use a surface
// must be dropped before its record is freed.
class FramebufferRealTest : public GLESDeviceTest {
 protected:
  void SetUp() override {
    GLESDeviceTest::SetUp();
    // A skip or fatal failure in the base set-up returns only from that function, so it has to be
    // tested again here; otherwise the objects below would be built on an api that was never
    // initialised.
    if (IsSkipped() || HasFatalFailure()) return;
    services = new GLESDeviceServices(api);
    framebuffers = new GfxFramebufferGLES(api, *services);
    RenderSurfaceGLES *color = nullptr, *depth = nullptr;
    framebuffers->InitDefaultFramebuffer(&color, &depth, 0);
  }
  // Surfaces go first, while both helpers still exist: each one is reported to the framebuffer
  // cache before its record is freed, so no cached entry outlives it. After a skipped set-up the
  // list is empty and both pointers are null, so nothing happens here before the base tear-down.
  void TearDown() override {
    for (RenderSurfaceGLES* surface : surfaces) {
      if (framebuffers) framebuffers->OnRenderSurfaceDestroyed(surface, nullptr);
      services->FreeSurfaceRecord(surface);
    }
    // The framebuffer cache was built on the services, so it is deleted before them.
    delete framebuffers;
    delete services;
    GLESDeviceTest::TearDown();
  }

  /// A colour surface: texture-backed unless `renderbuffer`, or a depth surface of entry 30.
  RenderSurfaceGLES* Surface(bool isColor, int width, int height, int samples = 1, bool renderbuffer = false,
                             uint32_t flags = 0) {
    RenderSurfaceGLES* surface = services->AllocateSurfaceRecord(isColor);
    surface->flags = flags;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    // A renderbuffer surface keeps a default texture id; the tests then expect its storage in
    // `buffer` instead.
    surface->textureID = renderbuffer ? TextureID() : services->AllocateTextureId();
    if (isColor) {
      CreateColorSurfaceGLES(*services, surface, 3);
    } else {
      CreateDepthSurfaceGLES(*services, surface, 30);
    }
    // The list makes TearDown responsible for freeing the record. A test that frees a surface
    // itself must take it out of the list first.
    surfaces.push_back(surface);
    return surface;
  }
  // Only the mip level is set on top of the defaults, so two calls with equal arguments describe
  // the same framebuffer.
  RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth, int mip = 0) {
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    setup.mipLevel = mip;
    return setup;
  }
  // Clear takes no target and works on the current setup, so the setup comes first. The targets
  // stay active afterwards, which later checks of the pending framebuffer depend on.
  void ClearTo(RenderSurfaceBase* color, RenderSurfaceBase* depth, float r, float g, float b, float a) {
    framebuffers->SetupRenderTargets(Setup(color, depth));
    const float rgba[4] = {r, g, b, a};
    framebuffers->Clear(7, rgba, 1.0f, 0);
  }
  // Reads through a colour-only framebuffer, even if the surface was drawn together with depth, so
  // a call can add an entry to the cache. The surface must be single-sampled, because glReadPixels
  // fails on a multisampled framebuffer.
  std::vector<uint8_t> Read(RenderSurfaceBase* color, int width, int height) {
    GLuint framebuffer = framebuffers->GetFramebufferObject(Setup(color, nullptr));
    api.BindFramebuffer(1, framebuffer);
    std::vector<uint8_t> pixels = ReadRGBA8(api, 0, 0, width, height);
    api.BindFramebuffer(1, 0);
    return pixels;
  }

  GLESDeviceServices* services = nullptr;
  GfxFramebufferGLES* framebuffers = nullptr;
  std::vector<RenderSurfaceGLES*> surfaces;
};

TEST_F(FramebufferRealTest, ClearsReadBackExactlyAndSetupsShareFramebuffers) {
  RenderSurfaceGLES* color = Surface(true, 64, 64, 1, false, kSurfaceHasMipMaps);
  RenderSurfaceGLES* depth = Surface(false, 64, 64, 1, true);
  EXPECT_NE(depth->buffer, 0u);
  ClearTo(color, depth, 1.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(CheckFramebufferStatus(api, framebuffers->GetPendingFramebuffer(), true));
  EXPECT_TRUE(AllPixelsAre(Read(color, 64, 64), 255, 0, 255, 255));
  EXPECT_EQ(framebuffers->GetAppliedViewport(), (RectInt{0, 0, 64, 64}));

  // Counted after Read, whose colour-only framebuffer is therefore already part of the baseline.
  const size_t before = framebuffers->GetCachedFramebufferCount();
  GLuint same = framebuffers->GetFramebufferObject(Setup(color, depth));
  // Looking up the setup that ClearTo applied gives back the pending framebuffer and leaves the
  // count alone.
  EXPECT_EQ(same, framebuffers->GetPendingFramebuffer());
  EXPECT_EQ(framebuffers->GetCachedFramebufferCount(), before);
  // The surface was created with mipmaps, so level 1 exists and can be attached.
  framebuffers->GetFramebufferObject(Setup(color, depth, 1));
  EXPECT_EQ(framebuffers->GetCachedFramebufferCount(), before + 1) << "another mip level, another framebuffer";
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FramebufferRealTest, MultisampledSurfacesResolveIntoTextures) {
  RenderSurfaceGLES* multisampled = Surface(true, 32, 32, 4, true);
  // The requested count survives unclamped; ES 3.0 guarantees at least 4 samples for such formats.
  EXPECT_EQ(multisampled->samples, 4);
  EXPECT_NE(multisampled->buffer, 0u);
  ClearTo(multisampled, nullptr, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  RenderSurfaceGLES* resolved = Surface(true, 32, 32);
  GLuint source = framebuffers->GetFramebufferObject(Setup(multisampled, nullptr));
  GLuint destination = framebuffers->GetFramebufferObject(Setup(resolved, nullptr));
  // Source and destination have the same size, as a multisample resolve requires. The colour is
  // then checked on the resolved texture, since the multisampled surface can't be read directly.
  BlitFramebufferSameSize(api, source, 3, destination, 32, 32, 0);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(AllPixelsAre(Read(resolved, 32, 32), 0, 255, 0, 255));
  // The blit restores the bindings it found.
  EXPECT_EQ(api.GetBoundFramebuffer(1), 0u);
}

TEST_F(FramebufferRealTest, ScaledBlitsOfFlatContentKeepTheColour) {
  RenderSurfaceGLES* large = Surface(true, 16, 16);
  RenderSurfaceGLES* small = Surface(true, 8, 8);
  ClearTo(large, nullptr, 0.0f, 0.0f, 1.0f, 1.0f);
  // The destination starts at zero, so pixels outside the blit rectangle have a known value.
  ClearTo(small, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
  GLuint source = framebuffers->GetFramebufferObject(Setup(large, nullptr));
  GLuint destination = framebuffers->GetFramebufferObject(Setup(small, nullptr));
  // The whole 16x16 source shrinks into the 4x4 corner of an 8x8 target. With a single flat
  // colour, the choice of filter can't change the result.
  BlitFramebuffer(api, source, 3, destination, 0, RectInt{0, 0, 16, 16}, RectInt{0, 0, 4, 4}, 0);
  std::vector<uint8_t> pixels = Read(small, 8, 8);
  // Checks the blue byte of each pixel: (3,2) is byte (2*8+3)*4+2 = 78 and must be 255, while its
  // neighbour (4,2) at byte 82 lies outside the rectangle and must still be 0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[(y * 8 + x) * 4 + 2], x < 4 && y < 4 ? 255 : 0) << x << "," << y;
}

TEST_F(FramebufferRealTest, DestroyingASurfaceForgetsEveryFramebufferThatUsesIt) {
  RenderSurfaceGLES* shared = Surface(true, 16, 16, 1, false, kSurfaceHasMipMaps);
  RenderSurfaceGLES* other = Surface(true, 16, 16);
  RenderSurfaceGLES* depth = Surface(false, 16, 16, 1, true);
  // Framebuffers already cached by the set-up are counted here, so the checks below are relative.
  const size_t before = framebuffers->GetCachedFramebufferCount();
  framebuffers->GetFramebufferObject(Setup(shared, nullptr));
  framebuffers->GetFramebufferObject(Setup(shared, depth));
  framebuffers->GetFramebufferObject(Setup(shared, nullptr, 1));
  framebuffers->GetFramebufferObject(Setup(other, depth));
  ASSERT_EQ(framebuffers->GetCachedFramebufferCount(), before + 4);
  // Makes the surface part of the active setup, which is what triggers the warning on destruction.
  // This setup is already cached.
  framebuffers->SetupRenderTargets(Setup(shared, nullptr));
  ASSERT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  {
    LogCapture capture;
    framebuffers->OnRenderSurfaceDestroyed(shared, nullptr);
    EXPECT_NE(
        capture.Text().find("RenderTexture warning: Destroying active render texture. Switching to main context."),
        std::string::npos);
  }
  // `shared` was created first, so it is the front entry. Left in the list, it would be reported
  // and freed a second time in TearDown.
  surfaces.erase(surfaces.begin());
  services->FreeSurfaceRecord(shared);
  // Three of the four new framebuffers used `shared`; only the one pairing `other` with `depth`
  // remains.
  EXPECT_EQ(framebuffers->GetCachedFramebufferCount(), before + 1);
  // Passes if no setup is pending or if the pending one no longer refers to the destroyed surface.
  EXPECT_FALSE(framebuffers->IsPendingValid() && framebuffers->GetPendingSetup().color[0] == shared);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FramebufferRealTest, AnotherContextPurgesItsFramebuffersWhenItBecomesCurrent) {
  RenderSurfaceGLES* color = Surface(true, 16, 16);
  // A second cache over the same api and services plays the other context. GL framebuffer objects
  // aren't shared between contexts, so their deletion has to wait until the owning context is
  // current.
  GfxFramebufferGLES second(api, *services);
  RenderSurfaceGLES *c = nullptr, *d = nullptr;
  second.InitDefaultFramebuffer(&c, &d, 0);
  const size_t base = second.GetCachedFramebufferCount();
  second.GetFramebufferObject(Setup(color, nullptr));
  second.RecordSurfaceDestroyedElsewhere(color);
  EXPECT_EQ(second.GetCachedFramebufferCount(), base + 1) << "kept until its context is current";
  second.ProcessPendingPurges();
  EXPECT_EQ(second.GetCachedFramebufferCount(), base);
  // An empty purge list deletes nothing.
  second.GetFramebufferObject(Setup(Surface(true, 8, 8), nullptr));
  second.ProcessPendingPurges();
  EXPECT_EQ(second.GetCachedFramebufferCount(), base + 1);
  // The fixture reports destroyed surfaces only to its own cache, so this one has to let go of its
  // framebuffers before TearDown frees the surfaces.
  second.ReleaseAll();
}

// The same paths on the desktop core context.
class FramebufferDesktopTest : public FramebufferRealTest {
 protected:
  // The base set-up picks both the context and the API level from this override, so nothing else
  // has to change for the desktop run.
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

TEST_F(FramebufferDesktopTest, ClearsResolvesAndBlitsOnTheCoreContext) {
  ASSERT_TRUE(IsGLESLevelDesktop(caps.glesLevel));
  RenderSurfaceGLES* multisampled = Surface(true, 16, 16, 4, true);
  // Depth uses the same 4 samples as the colour surface, because attachments of one framebuffer
  // must agree on their sample count.
  RenderSurfaceGLES* depth = Surface(false, 16, 16, 4, true);
  ClearTo(multisampled, depth, 0.0f, 0.0f, 1.0f, 1.0f);
  RenderSurfaceGLES* resolved = Surface(true, 16, 16);
  BlitFramebufferSameSize(api, framebuffers->GetFramebufferObject(Setup(multisampled, depth)), 3,
                          framebuffers->GetFramebufferObject(Setup(resolved, nullptr)), 16, 16, 0);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(AllPixelsAre(Read(resolved, 16, 16), 0, 0, 255, 255));
}

// --- On the recording double ---------------------------------------------------------------------

struct RecordedSurfaces : ::testing::Test {
  // The texture id map and the current API are global state, set up here for each test and undone
  // in the destructor.
  RecordedSurfaces() : services(r.api) {
    CreateTextureIdMap();
    SetCurrentApiGLES(&r.api);
  }
  // The body runs before the members are destroyed, so the current API pointer is cleared while
  // `r.api` still exists.
  ~RecordedSurfaces() override {
    SetCurrentApiGLES(nullptr);
    DestroyTextureIdMap();
  }
  // Must stay declared before `services`, which is constructed from `r.api`; members are
  // initialised in declaration order.
  RecordedApi r;
  GLESDeviceServices services;
};

TEST_F(RecordedSurfaces, IncompleteFramebuffersAreReportedWithTheirAttachments) {
  r.LoadAndReset();
  r.gl.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS;
  r.gl.attachmentParameters[{GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME}] = 12;
  r.gl.attachmentParameters[{GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE}] = GL_TEXTURE;
  LogCapture capture;
  // With the last argument false, the check only returns its result; with true, it also logs the
  // report.
  EXPECT_FALSE(CheckFramebufferStatus(r.api, 3, false));
  EXPECT_TRUE(capture.Text().empty());
  EXPECT_FALSE(CheckFramebufferStatus(r.api, 3, true));
  EXPECT_NE(capture.Text().find("OPENGL ERROR, framebuffer fail: INCOMPLETE_DIMENSIONS\nDetailed description:\n"
                                "GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:12\n"),
            std::string::npos)
      << capture.Text();
  // Only attachment 0 was given parameters, so attachment 1 must be left out of the report.
  EXPECT_EQ(capture.Text().find("GL_COLOR_ATTACHMENT1"), std::string::npos);
  EXPECT_EQ(r.api.GetBoundFramebuffer(0), 0u);
  // A value the function doesn't recognise gives a fallback text.
  EXPECT_STREQ(GetFramebufferStatusText(0x8CD8), "unknown error");
  EXPECT_STREQ(GetFramebufferStatusText(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE),
               "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE");
}

TEST_F(RecordedSurfaces, ScaledResolveWithoutTheExtensionGoesThroughTheIntermediate) {
  r.LoadAndReset();
  // The double answers 4 for GL_SAMPLES, so the source counts as multisampled.
  r.gl.integers[GL_SAMPLES] = 4;
  BlitFramebuffer(r.api, 10, 3, 20, 30, RectInt{0, 0, 800, 600}, RectInt{0, 0, 400, 300}, 0);
  std::vector<GLCall> blits = r.gl.Calls("glBlitFramebuffer");
  ASSERT_EQ(blits.size(), 2u);
  // Argument 6 of glBlitFramebuffer is the destination's right edge and argument 9 the filter. The
  // 800-wide source is first resolved at 800 with GL_NEAREST, then scaled to 400 with GL_LINEAR,
  // since a plain resolve can't change size.
  EXPECT_EQ(blits[0].Arg(6), 800);  // resolve onto the same rectangle
  EXPECT_EQ(blits[0].Arg(9), GL_NEAREST);
  EXPECT_EQ(blits[1].Arg(6), 400);
  EXPECT_EQ(blits[1].Arg(9), GL_LINEAR);
  // With scaled resolves, one blit with the nicest scaled filter.
  r.gl.Clear();
  r.gles.hasScaledMultisampleBlit = true;
  BlitFramebuffer(r.api, 10, 3, 20, 30, RectInt{0, 0, 800, 600}, RectInt{0, 0, 400, 300}, 0);
  ASSERT_EQ(r.gl.Count("glBlitFramebuffer"), 1u);
  EXPECT_EQ(r.gl.Last("glBlitFramebuffer")->Arg(9), GL_SCALED_RESOLVE_NICEST_EXT);
  EXPECT_EQ(r.api.GetBoundFramebuffer(0), 0u);
}

TEST_F(RecordedSurfaces, DepthStencilWithoutPackedFormatsGetsItsOwnStencilBuffer) {
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed);
    r.gles.hasPackedDepthStencil = packed;
    r.caps.depthTextureStencilUsable = true;
    r.caps.hasStencil = true;
    // Drops the calls of the previous round, so the storage search below sees only this one.
    r.gl.Clear();
    r.LoadAndReset(kGLESLevelES2);
    RenderSurfaceGLES* depth = services.AllocateSurfaceRecord(false);
    depth->width = depth->height = 16;
    CreateDepthSurfaceGLES(services, depth, 30);
    EXPECT_NE(depth->buffer, 0u);
    // A packed format holds depth and stencil in one buffer, so the separate stencil buffer exists
    // only in the unpacked round.
    EXPECT_EQ(depth->stencilBuffer != 0, !packed);
    if (!packed) {
      bool stencil8 = false;
      // Argument 1 is the internal format. The calls are all searched because the depth buffer may
      // allocate storage through the same function.
      for (const GLCall& c : r.gl.Calls("glRenderbufferStorage")) stencil8 |= c.Arg(1) == GL_STENCIL_INDEX8;
      EXPECT_TRUE(stencil8);
    }
    services.FreeSurfaceRecord(depth);
  }
}

TEST_F(RecordedSurfaces, SamplesAreClampedAndDepthOnlyTargetsDrawToNone) {
  r.caps.maxSamples = 2;
  r.gles.needsNoneDrawBufferForDepthOnly = true;
  r.LoadAndReset(kGLESLevelGL45);
  RenderSurfaceGLES* color = services.AllocateSurfaceRecord(true);
  color->width = color->height = 16;
  color->samples = 4;
  CreateColorSurfaceGLES(services, color, 3);
  // The limit of 2 replaces the requested 4 in the record itself, as well as in the GL call
  // checked next.
  EXPECT_EQ(color->samples, 2);
  EXPECT_EQ(r.gl.Last("glRenderbufferStorageMultisample")->Arg(1), 2);

  RenderSurfaceGLES* placeholder = CreatePlaceholderSurface(services, true, *color);
  RenderSurfaceGLES* depth = services.AllocateSurfaceRecord(false);
  depth->width = depth->height = 16;
  CreateDepthSurfaceGLES(services, depth, 30);
  GfxFramebufferGLES framebuffers(r.api, services);
  RenderTargetSetup setup;
  InitRenderTargetSetup(setup, placeholder, depth);
  // A placeholder fills the colour slot but isn't counted as a colour attachment, which makes this
  // a depth-only framebuffer.
  EXPECT_EQ(FramebufferKeyGLES::FromSetup(setup).colorCount, 0u);
  r.gl.Clear();
  framebuffers.GetFramebufferObject(setup);
  // Adding both counts proves that the draw buffer is set exactly once, whichever entry point is
  // used; the check after it requires glDrawBuffer.
  ASSERT_EQ(r.gl.Count("glDrawBuffer") + r.gl.Count("glDrawBuffers"), 1u);
  const GLCall* none = r.gl.Last("glDrawBuffer");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Arg(0), GL_NONE);
  // The cached framebuffer refers to these surfaces, so it is released before their records are
  // freed. This fixture keeps no surface list, so the test frees them itself.
  framebuffers.ReleaseAll();
  for (RenderSurfaceGLES* s : {color, placeholder, depth}) services.FreeSurfaceRecord(s);
}

}  // namespace
