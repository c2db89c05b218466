// The frame-fenced buffer pool and the constant-buffer set: reuse rules, in-flight buffers,
// fences, idle freeing, and uploads that are skipped when nothing changed. Fences and uploads
// are observed on the recording double; round trips run on a real context.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

namespace {

struct PoolFixture : ::testing::Test {
  PoolFixture() {
    r.gles.hasSyncObjects = true;
    r.gles.hasMapBufferRange = true;
    r.LoadAndReset();
    SetCurrentApiGLES(&r.api);
  }
  ~PoolFixture() override { SetCurrentApiGLES(nullptr); }
  RecordedApi r;
};

TEST_F(PoolFixture, ReuseToleratesUpToHalfAgainTheRequest) {
  DataBufferPoolGLES pool(r.api);
  DataBufferGLES* small = pool.AcquireBuffer(1499, kDataBufferVertexStatic, false);
  DataBufferGLES* large = pool.AcquireBuffer(1500, kDataBufferVertexDynamic, false);
  pool.ReleaseBuffer(small);
  pool.ReleaseBuffer(large);
  EXPECT_EQ(pool.AcquireBuffer(1000, kDataBufferVertexStatic, false), small);
  DataBufferGLES* fresh = pool.AcquireBuffer(1000, kDataBufferVertexDynamic, false);
  EXPECT_NE(fresh, large);
  EXPECT_EQ(pool.GetFreeBufferCount(kDataBufferVertexDynamic), 1u);
  pool.ReleaseBuffer(small);
  pool.ReleaseBuffer(fresh);
}

TEST_F(PoolFixture, ABufferDrawnFromWaitsForItsFrameFence) {
  DataBufferPoolGLES pool(r.api);
  // The fence of the first frame stays unsignalled until the test says so.
  bool signalled = false;
  r.gl.handlers["glClientWaitSync"] = [&](const GLCall&) -> int64_t {
    return signalled ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
  };
  DataBufferGLES* buffer = pool.AcquireBuffer(256, kDataBufferConstant, false);
  buffer->Upload(0, 256, nullptr);
  buffer->MarkUsedByRendering();
  pool.ReleaseBuffer(buffer);
  EXPECT_EQ(pool.GetInFlightBufferCount(), 1u);
  pool.AdvanceFrame();
  EXPECT_EQ(r.gl.Count("glFenceSync"), 1u);
  DataBufferGLES* other = pool.AcquireBuffer(256, kDataBufferConstant, false);
  EXPECT_NE(other, buffer) << "handed out while in flight";
  signalled = true;
  pool.AdvanceFrame();
  EXPECT_EQ(pool.GetInFlightBufferCount(), 0u);
  EXPECT_EQ(r.gl.Count("glDeleteSync"), 1u);
  EXPECT_EQ(pool.AcquireBuffer(256, kDataBufferConstant, false), buffer);
  pool.ReleaseBuffer(buffer);
  pool.ReleaseBuffer(other);
}

TEST_F(PoolFixture, WithoutFencesTheGPUCountsAsFourFramesBehind) {
  r.gles.hasSyncObjects = false;
  DataBufferPoolGLES pool(r.api);
  DataBufferGLES* buffer = pool.AcquireBuffer(64, kDataBufferIndexDynamic, false);
  buffer->MarkUsedByRendering();
  pool.ReleaseBuffer(buffer);
  int frames = 0;
  while (pool.GetInFlightBufferCount() != 0 && frames < 10) {
    pool.AdvanceFrame();
    ++frames;
  }
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(r.gl.Count("glFenceSync"), 0u);
}

TEST_F(PoolFixture, IdleBuffersAreFreedSoonerWhenLarge) {
  DataBufferPoolGLES pool(r.api);
  DataBufferGLES* large = pool.AcquireBuffer(300000, kDataBufferVertexStream, false);
  DataBufferGLES* small = pool.AcquireBuffer(100, kDataBufferVertexStream, false);
  large->Upload(0, 300000, nullptr);
  small->Upload(0, 100, nullptr);
  large->MarkUsedByRendering();
  small->MarkUsedByRendering();
  pool.ReleaseBuffer(large);
  pool.ReleaseBuffer(small);
  for (int i = 0; i < 20; ++i) pool.AdvanceFrame();
  EXPECT_EQ(pool.GetFreeBufferCount(kDataBufferVertexStream), 1u) << "the large one goes first";
  for (int i = 0; i < 50; ++i) pool.AdvanceFrame();
  EXPECT_EQ(pool.GetFreeBufferCount(kDataBufferVertexStream), 0u);
  EXPECT_EQ(r.gl.Count("glDeleteBuffers"), 2u);
}

TEST_F(PoolFixture, InvalidUsageIsReportedAndStillWorks) {
  DataBufferPoolGLES pool(r.api);
  LogCapture capture;
  DataBufferGLES buffer(pool, 16, 42, false);
  EXPECT_NE(capture.Text().find("ERROR: Invalid DataBufferGLES usage: 42"), std::string::npos);
  EXPECT_EQ(buffer.GetUsageHint(), GLenum(GL_DYNAMIC_DRAW));
}

TEST_F(PoolFixture, ConstantBuffersUploadOnlyChangedBytesIntoBuffersNotInFlight) {
  DataBufferPoolGLES pool(r.api);
  bool signalled = false;
  r.gl.handlers["glClientWaitSync"] = [&](const GLCall&) -> int64_t {
    return signalled ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
  };
  {
    ConstantBufferSetGLES set(pool);
    set.RegisterConstantBuffer(3, 64);
    set.RegisterConstantBuffer(3, 64);
    set.RegisterConstantBuffer(3, 65536);  // same name, a 64 KiB block: its own entry
    EXPECT_EQ(set.GetCount(), 2u);
    int entry = set.SetConstantBufferBindIndex(3, 2, 64);
    ASSERT_EQ(entry, 0);
    EXPECT_EQ(set.SetConstantBufferBindIndex(4, 2, 64), -1);

    const float zero[4] = {0, 0, 0, 0};
    set.UpdateConstantBuffer(entry, 0, zero, sizeof(zero));
    EXPECT_FALSE(set.IsDirty(entry)) << "identical bytes";
    const float value[4] = {1, 2, 3, 4};
    set.UpdateConstantBuffer(entry, 16, value, sizeof(value));
    EXPECT_TRUE(set.IsDirty(entry));
    EXPECT_FALSE(set.UpdateConstantBuffer(entry, 60, value, sizeof(value)));
    r.gl.Clear();
    set.FlushConstantBuffers();
    EXPECT_EQ(r.gl.Count("glBufferData") + r.gl.Count("glBufferSubData"), 1u);
    EXPECT_EQ(r.gl.Last("glBindBufferBase")->Arg(1), 2);
    GLuint first = set.GetBuffer(entry)->GetGLName();

    // Drawn from this frame, then changed: the new contents go into another buffer.
    set.MarkConstantBuffersUsed();
    pool.AdvanceFrame();
    const float other[4] = {5, 6, 7, 8};
    set.UpdateConstantBuffer(entry, 16, other, sizeof(other));
    set.FlushConstantBuffers();
    EXPECT_NE(set.GetBuffer(entry)->GetGLName(), first);
    float check[4];
    std::memcpy(check, set.GetData(entry) + 16, sizeof(check));
    EXPECT_EQ(check[3], 8.0f);
    r.gl.Clear();
    set.FlushConstantBuffers();
    EXPECT_EQ(r.gl.Count("glBufferSubData") + r.gl.Count("glBufferData"), 0u) << "nothing changed";
  }
  signalled = true;
  pool.AdvanceFrame();
}

class DataBufferRealTest : public GLESDeviceTest {};

TEST_F(DataBufferRealTest, UploadCopyMapAndClearRoundTrip) {
  DataBufferPoolGLES pool(api);
  std::vector<uint32_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint32_t(i * 3 + 1);
  DataBufferGLES* source = pool.AcquireBuffer(256, kDataBufferVertexStatic, false);
  ASSERT_TRUE(source->Upload(0, 256, data.data()));
  DataBufferGLES* copy = pool.AcquireBuffer(256, kDataBufferCompute, true);
  copy->CopyFrom(*source, 16, 32, 64);
  const auto* mapped = static_cast<const uint32_t*>(copy->Map(0, 256, GL_MAP_READ_BIT));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped[0], 0u);   // cleared at creation
  EXPECT_EQ(mapped[8], 13u);  // source word 4
  EXPECT_EQ(mapped[23], 58u);
  EXPECT_EQ(mapped[24], 0u);
  copy->Unmap();
  source->Clear();
  mapped = static_cast<const uint32_t*>(source->Map(0, 256, GL_MAP_READ_BIT));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped[63], 0u);
  source->Unmap();
  EXPECT_FALSE(source->Upload(200, 100, data.data()));
  pool.ReleaseBuffer(source);
  pool.ReleaseBuffer(copy);
}

}  // namespace
