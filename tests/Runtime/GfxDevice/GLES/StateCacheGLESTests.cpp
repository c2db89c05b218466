// The redundant-state caches of ApiGLES, the full state reset and the draw and clear calls,
// counted on the recording GL double; the device-state texture units and program binding.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

namespace {

// Drives ApiGLES against a recording GL double and judges it by the number and arguments of the
// calls that come out. A test loads a RecordedApi, sets, binds, draws or clears through r.api,
// then counts the entries in r.gl. LoadAndReset leaves caching on and the log empty, whereas Load
// alone leaves caching off. r.gl.Clear() starts a new count in the middle of a test. Flags in
// r.caps and r.gles may be changed after loading, because the calls under test read them when they
// run.
TEST(StateCacheGLES, RedundantStateChangesMakeNoGLCall) {
  RecordedApi r;
  r.LoadAndReset();
  // Each setter twice: the second call of each pair is skipped.
  for (int i = 0; i < 2; ++i) {
    r.api.Enable(kGLCapBlend);
    r.api.BindFramebuffer(0, 7);
    r.api.BindBuffer(kGLBufferArray, 3);
    r.api.BindElementArrayBuffer(4);
    r.api.BindUniformBufferBase(5, 9);
    r.api.BindTextureOnUnit(2, 11, kTexDim2D);
    r.api.BindSampler(2, 6);
    r.api.UseProgram(12);
    r.api.SetVertexAttribute(1, 3, 0, 3, 0, 12, 0);
    r.api.SetCullMode(1);
    r.api.SetPatchVertices(3);
  }
  EXPECT_EQ(r.gl.Count("glEnable"), 1u);  // culling is on since the reset
  EXPECT_EQ(r.gl.Count("glBindFramebuffer"), 1u);
  // One call binds array buffer 3 and one binds element buffer 4.
  EXPECT_EQ(r.gl.Count("glBindBuffer"), 2u);  // the attribute's array buffer is bound already
  EXPECT_EQ(r.gl.Count("glBindBufferBase"), 1u);
  // The reset leaves unit 0 active, so binding on unit 2 needs one switch. The sampler bind names
  // its unit itself and needs none.
  EXPECT_EQ(r.gl.Count("glActiveTexture"), 1u);
  EXPECT_EQ(r.gl.Count("glBindTexture"), 1u);
  EXPECT_EQ(r.gl.Count("glBindSampler"), 1u);
  EXPECT_EQ(r.gl.Count("glUseProgram"), 1u);
  EXPECT_EQ(r.gl.Count("glVertexAttribPointer"), 1u);
  EXPECT_EQ(r.gl.Count("glEnableVertexAttribArray"), 1u);
  EXPECT_EQ(r.gl.Count("glCullFace"), 1u);
  EXPECT_EQ(r.gl.Count("glPatchParameteri"), 1u);
  // A changed value is sent again.
  r.gl.Clear();
  // Only one value differs from before, 16 in place of 12, and that must be enough to send the
  // pointer again. A cache that compared just the index and the buffer would draw with the old
  // layout.
  r.api.SetVertexAttribute(1, 3, 0, 3, 0, 16, 0);
  r.api.Disable(kGLCapBlend);
  r.api.BindFramebuffer(0, 8);
  EXPECT_EQ(r.gl.Count("glVertexAttribPointer"), 1u);
  EXPECT_EQ(r.gl.Count("glDisable"), 1u);
  EXPECT_EQ(r.gl.Count("glBindFramebuffer"), 1u);
}

TEST(StateCacheGLES, WithoutCachingEverySetterCallsGL) {
  RecordedApi r;
  // Until ResetState has run, the cache does not describe the context, so even a repeated Enable
  // has to reach GL.
  r.Load();
  ASSERT_FALSE(r.api.IsCachingEnabled());
  r.api.Enable(kGLCapBlend);
  r.api.Enable(kGLCapBlend);
  EXPECT_EQ(r.gl.Count("glEnable"), 2u);
}

TEST(StateCacheGLES, StencilStateIsSkippedByIdentity) {
  RecordedApi r;
  r.LoadAndReset();
  GfxStencilState description;
  description.stencilEnable = 1;
  DeviceStencilStateGLES state = TranslateStencilState(description);
  // The copy has equal contents at another address. The mask count goes to 1 for the first call,
  // stays there for the repeat, becomes 2 for the copy and 3 when only the reference changes to 4.
  // Callers gain from the cache only if they reuse one object.
  DeviceStencilStateGLES same = state;
  r.api.SetStencilState(&state, 3);
  r.api.SetStencilState(&state, 3);
  EXPECT_EQ(r.gl.Count("glStencilFuncSeparate"), 2u);  // front and back, once
  EXPECT_EQ(r.gl.Count("glStencilMask"), 1u);
  r.api.SetStencilState(&same, 3);  // equal contents, another object: applied
  r.api.SetStencilState(&same, 4);
  EXPECT_EQ(r.gl.Count("glStencilMask"), 3u);
}

TEST(StateCacheGLES, IndexedBindingsPastTheCacheAreMadeUncachedAndNegativeOnesIgnored) {
  RecordedApi r;
  r.LoadAndReset();
  r.api.BindShaderStorageBufferBase(kGLESMaxShaderStorageBindings - 1, 30);
  r.api.BindShaderStorageBufferBase(kGLESMaxShaderStorageBindings - 1, 30);
  EXPECT_EQ(r.gl.Count("glBindBufferBase"), 1u) << "cached";
  // The first index without a cache slot. The total goes from 1 to 3 here and to 4 with the
  // uniform binding, since both targets share glBindBufferBase.
  r.api.BindShaderStorageBufferBase(kGLESMaxShaderStorageBindings, 30);
  r.api.BindShaderStorageBufferBase(kGLESMaxShaderStorageBindings, 30);
  r.api.BindUniformBufferBase(kGLESMaxUniformBufferBindings + 3, 31);
  EXPECT_EQ(r.gl.Count("glBindBufferBase"), 4u) << "past the cache, every call reaches GL";
  EXPECT_EQ(r.gl.Last("glBindBufferBase")->Arg(1), kGLESMaxUniformBufferBindings + 3);
  // A negative index is dropped before GL, so the total stays at 4.
  r.api.BindAtomicCounterBufferBase(-1, 32);
  EXPECT_EQ(r.gl.Count("glBindBufferBase"), 4u);
}

TEST(StateCacheGLES, DeletingABufferClearsOnlyTheBindingsThatHoldIt) {
  RecordedApi r;
  r.LoadAndReset();
  // Buffer 20 is held twice, at uniform index 5 and on the array target, while buffer 21 must
  // survive. If the cache kept 20 after the deletion, a later buffer given the same name by GL
  // would look bound already.
  r.api.BindUniformBufferBase(5, 20);
  r.api.BindUniformBufferBase(6, 21);
  r.api.BindBuffer(kGLBufferArray, 20);
  r.gl.Clear();
  GLuint name = 20;
  r.api.DeleteBuffer(name);
  EXPECT_EQ(name, kGLNameDeleted);
  EXPECT_EQ(r.api.GetUniformBufferBase(5), 0u);
  EXPECT_EQ(r.api.GetUniformBufferBase(6), 21u);
  ASSERT_EQ(r.gl.Count("glBindBufferBase"), 1u);
  EXPECT_EQ(r.gl.Last("glBindBufferBase")->Arg(1), 5);
  EXPECT_EQ(r.gl.Count("glDeleteBuffers"), 1u);
  // Deleted and null names are ignored.
  r.gl.Clear();
  // The first deletion wrote kGLNameDeleted into the variable, so deleting through it again does
  // nothing.
  r.api.DeleteBuffer(name);
  GLuint zero = 0;
  r.api.DeleteBuffer(zero);
  EXPECT_TRUE(r.gl.calls.empty());
}

TEST(StateCacheGLES, ResetLeavesUnitZeroActiveWithTextureZeroEverywhere) {
  RecordedApi r;
  r.Load();
  // Called directly, not through LoadAndReset, so that the calls of the reset itself stay in the
  // log for the checks below.
  r.api.ResetState(nullptr);
  EXPECT_TRUE(r.api.IsCachingEnabled());
  EXPECT_EQ(r.api.GetActiveTextureUnit(), 0);
  for (int unit = 0; unit < r.caps.maxTextureUnits; ++unit) {
    EXPECT_EQ(r.api.GetBoundTexture(unit), 0u);
    EXPECT_EQ(r.api.GetBoundTextureDimension(unit), kTexDim2D);
  }
  // The reset may switch units as it unbinds textures. The last switch must be to unit 0, or the
  // cached active unit would differ from the one in GL.
  const GLCall* last = r.gl.Last("glActiveTexture");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Arg(0), GL_TEXTURE0);
  EXPECT_EQ(r.gl.Last("glFrontFace")->Arg(0), GL_CW);
  EXPECT_EQ(r.gl.Last("glDepthFunc")->Arg(0), GL_NEVER);
  EXPECT_EQ(r.gl.Count("glPixelStorei"), 3u);
  EXPECT_EQ(r.api.GetEnabledVertexAttributes(), 0u);
}

TEST(StateCacheGLES, DrawsPickInstancedBaseVertexAndPatchForms) {
  RecordedApi r;
  r.LoadAndReset();
  r.caps.hasBaseVertex = true;
  // The last argument is the instance count: 1 picks the plain form and 3 the instanced one.
  r.api.DrawElements(kPrimitiveTriangles, 12, 6, 4, 1);
  r.api.DrawElements(kPrimitiveTriangles, 12, 6, 4, 3);
  r.api.DrawArrays(kPrimitiveLines, 0, 4, 2);
  EXPECT_EQ(r.gl.Count("glDrawElementsBaseVertex"), 1u);
  EXPECT_EQ(r.gl.Count("glDrawElementsInstancedBaseVertex"), 1u);
  EXPECT_EQ(r.gl.Last("glDrawElementsBaseVertex")->Arg(2), GL_UNSIGNED_SHORT);
  EXPECT_EQ(r.gl.Last("glDrawArraysInstanced")->Arg(0), GL_LINES);
  // Without base-vertex draws the base vertex is dropped.
  r.gl.Clear();
  r.caps.hasBaseVertex = false;
  r.api.DrawElements(kPrimitiveTriangles, 12, 6, 4, 1);
  EXPECT_EQ(r.gl.Count("glDrawElements"), 1u);
  // A tessellation program turns every topology into patches.
  r.api.UseProgram(30, true);
  // GL accepts nothing but GL_PATCHES while a tessellation program is in use, so the strip passed
  // here is overridden.
  r.api.DrawArrays(kPrimitiveTriangleStrip, 0, 3, 1);
  EXPECT_EQ(r.gl.Last("glDrawArrays")->Arg(0), GL_PATCHES);
}

TEST(StateCacheGLES, ClearSetsOnlyTheValuesOfTheMask) {
  RecordedApi r;
  r.LoadAndReset();
  r.gles.hasClearDepthf = true;
  const float color[4] = {1, 0, 0, 1};
  // An empty mask returns before any call, glClear included.
  r.api.ClearTarget(0, color, 1, 0);
  EXPECT_TRUE(r.gl.calls.empty());
  r.api.ClearTarget(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 0.5f, 3);
  EXPECT_EQ(r.gl.Count("glClearColor"), 0u);
  EXPECT_EQ(r.gl.Count("glClearDepthf"), 1u);
  EXPECT_EQ(r.gl.Last("glClearStencil")->Arg(0), 3);
  EXPECT_EQ(r.gl.Last("glClear")->Arg(0), GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

TEST(StateCacheGLES, DeviceTextureUnitsAndProgramSkipWhatIsBound) {
  RecordedApi r;
  r.LoadAndReset();
  r.caps.hasComputeShaders = true;
  GLESDeviceServices services(r.api);
  DeviceStateGLES state(r.api);
  InitDeviceState(state, nullptr, services);
  // Drops whatever the initialisation recorded, so that the counts below cover the bindings alone.
  r.gl.Clear();
  BindTextureUnit(state, 40, kTexDim2D, 3, 1);
  BindTextureUnit(state, 40, kTexDim2D, 3, 1);
  EXPECT_EQ(r.gl.Count("glBindTexture"), 1u);
  EXPECT_EQ(r.gl.Count("glGenSamplers"), 1u);  // the default bilinear-clamp sampler, made once
  EXPECT_EQ(r.gl.Count("glBindSampler"), 1u);
  // Unit 3 is the highest one bound, so units 0 to 3 count as in use: 3 + 1 = 4.
  EXPECT_EQ(state.unitsInUse, 4);
  // Zeroed so that the matrix bits found below can come only from UseDeviceProgram. Uniform values
  // belong to a program in GL, so a newly used one needs its matrices sent again.
  state.dirtyFlags = 0;
  UseDeviceProgram(state, 50, false, 0);
  UseDeviceProgram(state, 50, false, 0);
  EXPECT_EQ(r.gl.Count("glUseProgram"), 1u);
  EXPECT_EQ(state.dirtyFlags & kAllMatricesDirty, uint32_t(kAllMatricesDirty));
  DeleteDefaultSamplers(state);
  EXPECT_EQ(r.gl.Count("glDeleteSamplers"), 1u);
}

}  // namespace
