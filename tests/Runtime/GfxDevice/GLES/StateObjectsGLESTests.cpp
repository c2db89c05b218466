// The interned render-state objects of the OpenGL ES device and their setters, counted on the
// recording GL double, and one blended draw state checked on a real context.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/StateObjectsGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

namespace {

// Checks that render-state descriptions are turned into shared objects and that setting those
// objects sends GL only what changes. A description goes through an Intern call, and the pointer
// it returns goes to the matching Set call, which updates DeviceStateGLES and calls GL through
// ApiGLES. The fixture makes the default objects current and then empties the log, so a test
// counts only its own calls. The last test repeats the blend path on a real context and asks the
// driver for the result.
struct StateObjectsFixture : ::testing::Test {
  // Members are built in the order of their declarations, so r must stay first: the others take
  // its api. The comma expression loads and resets that api just before objects is built, while
  // services and state get it earlier, still unloaded.
  StateObjectsFixture() : services(r.api), state(r.api), objects((r.LoadAndReset(), r.api)) {
    r.caps.hasBlendMinMax = true;
    InitDeviceState(state, nullptr, services);
    // Must follow InitDeviceState, and makes the default objects the current ones, which the tests
    // without GL calls depend on.
    objects.ResetCurrentStates(state);
    r.gl.Clear();
  }
  RecordedApi r;
  GLESDeviceServices services;
  DeviceStateGLES state;
  StateObjectsGLES objects;
};

TEST_F(StateObjectsFixture, EqualDescriptionsShareOneObject) {
  GfxBlendState alpha;
  alpha.srcBlend = kBlendSrcAlpha;
  alpha.dstBlend = kBlendOneMinusSrcAlpha;
  EXPECT_EQ(objects.InternBlend(alpha), objects.InternBlend(alpha));
  GfxDepthState depth;
  EXPECT_EQ(objects.InternDepth(depth), objects.InternDepth(depth));
  // A default-constructed depth description is not the default depth object, unlike the blend,
  // stencil and raster ones, which can be set right after the reset without a GL call.
  EXPECT_NE(objects.InternDepth(depth), objects.GetDefaultDepth());
  EXPECT_EQ(objects.InternBlend(alpha)->srcColor, GL_SRC_ALPHA);
}

TEST_F(StateObjectsFixture, SettingTheCurrentOrDefaultObjectsMakesNoGLCall) {
  // After the reset the current states are the defaults.
  objects.SetBlend(state, objects.InternBlend(GfxBlendState()), false);
  objects.SetDepth(state, objects.GetDefaultDepth(), true);
  objects.SetStencil(state, objects.InternStencil(GfxStencilState()), -1);
  objects.SetRaster(state, objects.InternRaster(GfxRasterState()), 0, 0, -1);
  EXPECT_TRUE(r.gl.calls.empty());

  GfxBlendState alpha;
  alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
  alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
  const DeviceBlendState* blend = objects.InternBlend(alpha);
  GfxDepthState lessEqual;
  lessEqual.depthFunc = kFuncLEqual;
  const DeviceDepthState* depth = objects.InternDepth(lessEqual);
  // The second pass sets what is current already and must add nothing to the counts.
  for (int i = 0; i < 2; ++i) {
    objects.SetBlend(state, blend, false);
    objects.SetDepth(state, depth, true);
  }
  EXPECT_EQ(r.gl.Count("glBlendFuncSeparate"), 1u);
  EXPECT_EQ(r.gl.Count("glBlendEquationSeparate"), 1u);
  EXPECT_EQ(r.gl.Count("glEnable"), 2u);  // blend and depth test, once each
  EXPECT_EQ(r.gl.Last("glDepthFunc")->Arg(0), GL_LEQUAL);
  // The description never mentions depth writes, so this shows that they are on by default.
  EXPECT_EQ(r.gl.Last("glDepthMask")->Arg(0), GL_TRUE);
}

TEST_F(StateObjectsFixture, EmptyMasksAndPlaceholderTargetsWriteNoColour) {
  GfxBlendState none;
  none.renderTargetWriteMask = 0;
  // This factor would need blending. With an empty write mask the default blend object is set in
  // its place, so blending stays off and only the colour mask changes.
  none.srcBlend = kBlendSrcAlpha;
  objects.SetBlend(state, objects.InternBlend(none), false);
  EXPECT_EQ(state.blendState, objects.GetDefaultBlend());
  ASSERT_EQ(r.gl.Count("glColorMask"), 1u);
  EXPECT_EQ(r.gl.Last("glColorMask")->Arg(0), GL_FALSE);
  EXPECT_EQ(r.gl.Count("glEnable"), 0u) << "the default blend state does not blend";
  // A placeholder colour surface masks whatever is asked.
  GfxBlendState all;
  objects.SetBlend(state, objects.InternBlend(all), true);
  // Colour writes are off already from the first half, so a call count would prove nothing. The
  // mask of the state made current is checked instead.
  EXPECT_EQ(state.blendState->sourceState.renderTargetWriteMask, 0);
}

TEST_F(StateObjectsFixture, WithoutADepthSurfaceDepthIsOff) {
  GfxDepthState lessEqual;
  lessEqual.depthFunc = kFuncLEqual;
  // The false stands for a missing depth surface. The setter then takes the default depth object,
  // which is current since the fixture's reset, so nothing is sent. The same description with a
  // surface would enable the depth test.
  objects.SetDepth(state, objects.InternDepth(lessEqual), false);
  EXPECT_EQ(state.depthState, objects.GetDefaultDepth());
  EXPECT_TRUE(r.gl.calls.empty());
}

TEST_F(StateObjectsFixture, GlobalDepthBiasAndForcedCullingReplaceTheRasterState) {
  const DeviceRasterState* plain = objects.InternRaster(GfxRasterState());
  objects.SetRaster(state, plain, 0, 0, -1);
  EXPECT_TRUE(r.gl.calls.empty());
  // The same object is passed again with a global bias of 1 and 2. A skip based on the passed
  // pointer alone would lose the bias.
  objects.SetRaster(state, plain, 1.0f, 2.0f, -1);
  ASSERT_EQ(r.gl.Count("glPolygonOffset"), 1u);
  EXPECT_EQ(r.gl.Last("glPolygonOffset")->real[0], 1.0);
  EXPECT_EQ(r.gl.Last("glPolygonOffset")->real[1], 2.0);
  EXPECT_TRUE(r.api.IsCapabilityEnabled(kGLCapPolygonOffsetFill));
  // kCullOff takes the place of -1, which leaves culling to the raster object. The zero bias
  // switches polygon offset off again.
  objects.SetRaster(state, plain, 0, 0, kCullOff);
  EXPECT_FALSE(r.api.IsCapabilityEnabled(kGLCapCullFace));
  EXPECT_FALSE(r.api.IsCapabilityEnabled(kGLCapPolygonOffsetFill));
}

TEST_F(StateObjectsFixture, MinMaxEquationsNeedTheirCapability) {
  r.caps.hasBlendMinMax = false;
  GfxBlendState max;
  max.srcBlend = max.dstBlend = max.srcBlendAlpha = max.dstBlendAlpha = kBlendOne;
  max.blendOp = max.blendOpAlpha = kBlendOpMax;
  objects.SetBlend(state, objects.InternBlend(max), false);
  EXPECT_EQ(r.gl.Count("glBlendFuncSeparate"), 1u);
  // The factors are still sent, but the max equation is held back, so GL keeps the equation it
  // had.
  EXPECT_EQ(r.gl.Count("glBlendEquationSeparate"), 0u);
}

TEST_F(StateObjectsFixture, FrontFaceFollowsBothWindingFlags) {
  struct Case {
    bool inverted, mirrored;
    GLenum face;
  };
  // Either flag alone reverses the winding and both together cancel out: GL_CW when they are
  // equal, GL_CCW when they differ.
  for (Case c :
       {Case{false, false, GL_CW}, Case{true, true, GL_CW}, Case{true, false, GL_CCW}, Case{false, true, GL_CCW}}) {
    ApplyFrontFaceGLES(r.api, c.inverted, c.mirrored);
    EXPECT_EQ(r.gl.Last("glFrontFace")->Arg(0), int64_t(c.face));
  }
}

// Blending applied through the objects on a real target: half-transparent white over red.
class StateObjectsRealTest : public GLESTargetTest {};

TEST_F(StateObjectsRealTest, AlphaBlendingReachesGL) {
  StateObjectsGLES objects(api);
  objects.ResetCurrentStates(*state);
  GfxBlendState alpha;
  alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
  alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
  objects.SetBlend(*state, objects.InternBlend(alpha), false);
  GLint source = 0;
  // Asks the driver and not the cache, so a cached value that never reached GL would fail here.
  api.gl.glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(api.gl.glIsEnabled(GL_BLEND), GL_TRUE);
  objects.SetBlend(*state, objects.GetDefaultBlend(), false);
  EXPECT_EQ(api.gl.glIsEnabled(GL_BLEND), GL_FALSE);
}

}  // namespace
