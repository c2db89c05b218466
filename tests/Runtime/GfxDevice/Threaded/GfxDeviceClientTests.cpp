// The device client's command stream, read back byte by byte from a client without a real
// device (nothing reads its ring), and its main-thread mirrors and interned states.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Copies the four bytes out instead of casting the pointer, so the offset needs no alignment; the
// value is read in the machine's own byte order.
uint32_t U32At(const uint8_t* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, 4);
  return value;
}

// A threaded client with no real device and no worker: its main ring keeps what it wrote.
class ClientStreamTest : public ::testing::Test {
 protected:
  // Nothing consumes this ring, so written bytes stay in place for the checks, and a test has to
  // keep its total output within the ring's size.
  GfxDeviceClient client{true, kGfxCreateThreaded | kGfxCreateClientOnly};
  // Bound from client, so it must stay declared after it: members are initialised in declaration
  // order.
  CommandRingBuffer& ring = client.GetMainRing();
  const uint8_t* Bytes() const { return ring.GetBuffer(); }
  uint32_t Position() const { return ring.GetWritePosition(); }
};

TEST_F(ClientStreamTest, ClearAtPositionZeroIsItsIdAndTwentyEightBytes) {
  client.Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
  // Eight little-endian words: 0x2714 is 10004, the id of Clear, then the flags 7, the colour 1,
  // 0, 0, 1, the depth 1.0 (0x3F800000) and the stencil 0. The fields are four bytes wide, so no
  // filler follows the id.
  const std::vector<uint8_t> expected = {0x14, 0x27, 0, 0, 7, 0, 0,    0,    0, 0, 0x80, 0x3F, 0, 0, 0, 0,
                                         0,    0,    0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
  ASSERT_EQ(Position(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(Bytes(), Bytes() + 32), expected);
}

TEST_F(ClientStreamTest, EightByteRecordsStartAtTheNextMultipleOfEight) {
  GfxBlendState additive;
  additive.srcBlend = additive.dstBlend = kBlendOne;
  const DeviceBlendState* state = client.CreateBlendState(additive);
  const uint32_t start = Position();
  ASSERT_EQ(start % 8, 0u) << "creation is an id, filler and a pointer";
  struct Case {
    uint32_t prefixBytes;  // written before SetBlendState
    uint32_t expectedSize;
  };
  // At a multiple of eight the record is 4 bytes of id, 4 of filler and 8 of pointer, 16 in all.
  // DisableScissor then writes a bare 4-byte id, so the next id lands at 4 modulo 8, its pointer
  // is aligned straight after it and the record takes 12.
  for (const Case& c : {Case{0, 16}, Case{4, 12}}) {
    if (c.prefixBytes) client.DisableScissor();
    const uint32_t before = Position();
    client.SetBlendState(state);
    EXPECT_EQ(Position() - before, c.expectedSize) << "at position " << before;
    EXPECT_EQ(U32At(Bytes(), before), uint32_t(kGfxCmdSetBlendState));
    uint64_t pointer;
    // Counting back from the end finds the pointer with or without filler.
    std::memcpy(&pointer, Bytes() + Position() - 8, 8);
    EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(state));
  }
}

TEST_F(ClientStreamTest, PrecreatedAndInternedStatesRecordOnlyNewDescriptions) {
  GfxBlendState masked;
  masked.renderTargetWriteMask = 5;
  const uint32_t start = Position();
  const DeviceBlendState* precreated = client.CreateBlendState(masked);
  EXPECT_EQ(precreated->sourceState.renderTargetWriteMask, 5);
  EXPECT_EQ(client.CreateBlendState(masked), precreated);
  EXPECT_EQ(Position(), start) << "a precreated record records nothing";

  // A description outside the precreated ranges goes through the map: one command the first
  // time, the same record without a command the second time.
  GfxBlendState wideMask;
  wideMask.renderTargetWriteMask = 20;
  GfxBlendState factor;
  factor.srcBlend = kBlendSrcAlpha;
  GfxDepthState odd;
  odd.depthWrite = 3;
  GfxRasterState biased;
  biased.depthBias = 1;
  GfxRasterState badCull;
  badCull.cullMode = 7;
  struct Case {
    const char* what;
    // Untyped pointers let one table hold three kinds of state; the lambdas below convert to this
    // plain function pointer because they capture nothing.
    const void* (*create)(GfxDeviceClient&, const void*);
    const void* description;
    uint32_t id;
  };
  auto blend = [](GfxDeviceClient& c, const void* d) -> const void* {
    return c.CreateBlendState(*static_cast<const GfxBlendState*>(d));
  };
  auto depth = [](GfxDeviceClient& c, const void* d) -> const void* {
    return c.CreateDepthState(*static_cast<const GfxDepthState*>(d));
  };
  auto raster = [](GfxDeviceClient& c, const void* d) -> const void* {
    return c.CreateRasterState(*static_cast<const GfxRasterState*>(d));
  };
  const Case cases[] = {{"blend factor", blend, &factor, kGfxCmdCreateBlendState},
                        {"write mask 20", blend, &wideMask, kGfxCmdCreateBlendState},
                        {"depth write 3", depth, &odd, kGfxCmdCreateDepthState},
                        {"depth bias 1", raster, &biased, kGfxCmdCreateRasterState},
                        {"cull mode 7", raster, &badCull, kGfxCmdCreateRasterState}};
  for (const Case& c : cases) {
    const uint32_t before = Position();
    const void* record = c.create(client, c.description);
    ASSERT_GT(Position(), before) << c.what;
    EXPECT_EQ(U32At(Bytes(), before), c.id) << c.what;
    const uint32_t after = Position();
    // Interning means the same address comes back, not merely an equal record, and the position
    // stays put because no second create command is written.
    EXPECT_EQ(c.create(client, c.description), record) << c.what;
    EXPECT_EQ(Position(), after) << c.what << " asked again";
  }

  const uint32_t before = Position();
  GfxDepthState everyDepth;
  // Both write values with each compare function must be found precreated, while the write value 3
  // above had to be interned.
  for (int write = 0; write < 2; ++write)
    for (int func = 0; func < kFuncCount; ++func) {
      everyDepth.depthWrite = uint8_t(write);
      everyDepth.depthFunc = uint8_t(func);
      client.CreateDepthState(everyDepth);
    }
  GfxRasterState plain;
  plain.cullMode = kCullFront;
  client.CreateRasterState(plain);
  EXPECT_EQ(Position(), before) << "depth states and unbiased raster states are precreated";
}

TEST_F(ClientStreamTest, DataBlocksAreInlineUpToHalfTheRingAndChunkedAbove) {
  ASSERT_EQ(ring.GetSize(), 8u << 20);
  GfxBuffer* half = client.CreateVertexBuffer();
  // One byte more than half the 8 MiB ring; the first update sends 4 MiB of it, so one buffer
  // serves both sides of the limit.
  std::vector<uint8_t> data((4u << 20) + 1, 0x5A);
  const uint32_t start = Position();
  client.UpdateBuffer(half, kGfxBufferUsageStatic, 0, 4u << 20, data.data(), 0);
  // id, filler, the 32-byte record, then the bytes themselves.
  EXPECT_EQ(Position() - start, 40u + (4u << 20)) << "4 MiB is inline";
  client.DeleteBuffer(half);

  // A fresh client is needed, because the inline block has used over half of the first ring and no
  // reader frees the space.
  GfxDeviceClient other(true, kGfxCreateThreaded | kGfxCreateClientOnly);
  GfxBuffer* big = other.CreateVertexBuffer();
  const uint32_t before = other.GetMainRing().GetWritePosition();
  other.UpdateBuffer(big, kGfxBufferUsageStatic, 0, uint32_t(data.size()), data.data(), 0);
  const uint8_t* bytes = other.GetMainRing().GetBuffer() + before;
  EXPECT_EQ(U32At(bytes, 40), uint32_t(data.size())) << "one byte more is chunked: the total size";
  // The record fills bytes 0 to 39 and the total size 40 to 43, so the first 4096-byte chunk
  // starts at 44 and its marker follows it.
  EXPECT_EQ(U32At(bytes, 44 + 4096), CommandRingBuffer::kLargeDataMarker);
  other.DeleteBuffer(big);

  // While recording a display list the same block is copied whole into the growable ring.
  GfxDeviceClient recorder(true, kGfxCreateThreaded | kGfxCreateClientOnly);
  // Created before recording starts, so the create command stays out of the list and the position
  // below counts the update alone.
  GfxBuffer* recorded = recorder.CreateVertexBuffer();
  recorder.BeginDisplayListRecording();
  recorder.UpdateBuffer(recorded, kGfxBufferUsageStatic, 0, uint32_t(data.size()), data.data(), 0);
  // No size word and no markers here: 40 bytes of header, then 4 MiB + 1 bytes rounded up to a
  // multiple of four.
  EXPECT_EQ(recorder.GetCurrentWriter().GetWritePosition(), 40u + (4u << 20) + 4u);
  recorder.DeleteBuffer(recorded);
}

TEST_F(ClientStreamTest, DynamicChunksTravelChunkedWithTheirMarkers) {
  DynamicVBO& vbo = client.GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  // 4097 vertices of stride 1 are one byte more than a 4096-byte chunk holds, which forces a
  // second chunk of a single byte. No indices are asked for, so the index pointer stays null.
  ASSERT_TRUE(vbo.GetChunk(1, 4097, 0, kPrimitiveTriangles, &chunk));
  ASSERT_NE(chunk.vbPtr, nullptr);
  EXPECT_EQ(chunk.ibPtr, nullptr);
  std::memset(chunk.vbPtr, 0x11, 4097);
  const uint32_t start = Position();
  vbo.ReleaseChunk(chunk, 4097, 0);
  const uint8_t* bytes = Bytes() + start;
  // The 40-byte record is aligned to eight: after an id at a multiple of eight it needs 4 bytes of
  // filler, after one at 4 modulo 8 none.
  const uint32_t record = (start % 8 ? 4 : 8) + 40;  // id, filler when needed, record
  EXPECT_EQ(U32At(bytes, 0), uint32_t(kGfxCmdDynamicVBOUploadChunk));
  ASSERT_EQ(Position() - start, record + 4112) << "size, 4096 bytes, 1234, 1 byte padded to 4, 1234";
  EXPECT_EQ(U32At(bytes, record), 4097u);
  EXPECT_EQ(bytes[record + 4], 0x11);
  EXPECT_EQ(U32At(bytes, record + 4 + 4096), 1234u);
  EXPECT_EQ(bytes[record + 4 + 4100], 0x11);
  // Counted from the end of the record, the size is at 0, the first chunk at 4, its marker at
  // 4100, the last byte with its padding at 4104 and the second marker at 4108.
  EXPECT_EQ(U32At(bytes, record + 4 + 4100 + 4), 1234u);

  // Empty requests answer true with no memory; releases of nothing send nothing, and a draw
  // after a release of nothing sends nothing either.
  DynamicVBOChunkHandle empty;
  EXPECT_TRUE(vbo.GetChunk(16, 0, 0, kPrimitiveTriangles, &empty));
  EXPECT_EQ(empty.vbPtr, nullptr);
  EXPECT_EQ(empty.ibPtr, nullptr);
  const uint32_t before = Position();
  vbo.ReleaseChunk(empty, 0, 0);
  vbo.DrawChunk(empty, VertexInputAssignment(), 1, nullptr, nullptr, 0);
  EXPECT_EQ(Position(), before);
  // A chunk the render thread filled (dynamic geometry jobs) is still drawn after that release.
  const DynamicVBOChunkHandle filledByJobs = vbo.MakeChunkHandle();
  // The skip above belongs to the released empty chunk and must not carry over: this handle went
  // through neither GetChunk nor ReleaseChunk, and its draw is recorded.
  vbo.DrawChunk(filledByJobs, VertexInputAssignment(), 1, nullptr, nullptr, 0);
  ASSERT_GT(Position(), before);
  EXPECT_EQ(U32At(Bytes() + before, 0), uint32_t(kGfxCmdDynamicVBODrawChunk));
}

TEST_F(ClientStreamTest, QueriesAnswerFromTheMainThreadMirrors) {
  EXPECT_FALSE(client.IsScissorEnabled()) << "scissor state starts unset";
  client.SetScissorRect(RectInt{1, 2, 3, 4});
  EXPECT_TRUE(client.IsScissorEnabled());
  EXPECT_EQ(client.GetScissorRect(), (RectInt{1, 2, 3, 4}));
  client.DisableScissor();
  EXPECT_FALSE(client.IsScissorEnabled());

  Matrix4x4f world, view;
  world.SetTranslate(Vector3f(1, 2, 3));
  view.SetTranslate(Vector3f(0, 0, -5));
  client.SetWorldMatrix(world);
  client.SetViewMatrix(view);
  // SetViewMatrix came second and put the world copy back to identity, so the product is the view
  // alone. A caller has to set the world matrix after the view, as the next step does.
  EXPECT_EQ(std::memcmp(client.GetWorldViewMatrix().m_Data, view.m_Data, 64), 0)
      << "the view matrix resets the world mirror";
  client.SetWorldMatrix(world);
  const Matrix4x4f expected = view * world;
  EXPECT_EQ(std::memcmp(client.GetWorldViewMatrix().m_Data, expected.m_Data, 64), 0);

  const uint32_t before = Position();
  client.SetProjectionFlipY(false);
  EXPECT_EQ(Position(), before) << "the current flip records nothing";
  client.SetProjectionFlipY(true);
  EXPECT_GT(Position(), before);
}

TEST_F(ClientStreamTest, TargetsOfDifferentSizesAreReportedAndStillBound) {
  RenderSurfaceBase* color = client.AllocateSurfaceRecord(true);
  RenderSurfaceBase* depth = client.AllocateSurfaceRecord(false);
  color->width = color->height = 256;
  depth->width = depth->height = 512;
  RenderTargetSetup setup{};
  setup.color[0] = color;
  setup.depth = depth;
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  // Capture starts just before the bind, whose message is a report and not a refusal.
  LogCapture log;
  client.BindRenderTargets(setup);
  EXPECT_NE(log.Text().find("Dimensions of color surface does not match dimensions of depth surface"),
            std::string::npos);
  EXPECT_EQ(client.GetBoundColorSurface(0), color);
  EXPECT_EQ(client.GetBoundDepthSurface(), depth);
  // The target size follows the colour surface, 256, not the depth surface's 512.
  EXPECT_EQ(client.GetCurrentTargetWidth(), 256);
  client.FreeSurfaceRecord(color);
  client.FreeSurfaceRecord(depth);
}

// Ids 10000 and 10164 answer null like the reserved ones, so a result of FindGfxCommand has to be
// checked before its fields are read.
TEST(GfxCommandTable, NamesEveryIdButTheReservedOnes) {
  const uint32_t reserved[] = {10002, 10071, 10092, 10109, 10110, 10111, 10112, 10118, 10119, 10120,
                               10121, 10122, 10123, 10124, 10125, 10126, 10148, 10154, 10155};
  for (uint32_t id : reserved) EXPECT_EQ(FindGfxCommand(id), nullptr) << id;
  EXPECT_EQ(FindGfxCommand(10000), nullptr);
  EXPECT_EQ(FindGfxCommand(10164), nullptr);
  ASSERT_NE(FindGfxCommand(10004), nullptr);
  EXPECT_STREQ(FindGfxCommand(10004)->name, "Clear");
  EXPECT_TRUE(FindGfxCommand(kGfxCmdCreateGpuProgram)->writerWaits);
  EXPECT_EQ(FindGfxCommand(kGfxCmdInsertCpuFence)->marks, kGfxMarkRelease | kGfxMarkFence);
}

TEST(GfxDeviceClientCreation, RefusesFlagsThatWouldHangOrLeaveNoWorker) {
  struct Case {
    uint32_t flags;
    const char* message;
  };
  // The fixture above passes the first pair of flags straight to the constructor, which accepts
  // it; the refusal is the factory's.
  const Case cases[] = {
      {kGfxCreateThreaded | kGfxCreateClientOnly, "a threaded device client needs a real device and a worker"},
      {kGfxCreateDetached, "a device client without a worker cannot create its real device"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(CreateThreadedGfxDeviceClient(kRendererNull, c.flags), nullptr) << c.flags;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    // The refusal comes before the creation message, so the log announces no client that does not
    // exist.
    EXPECT_EQ(log.Text().find("creating device client"), std::string::npos);
  }
  LogCapture log;
  // With the direct flag the factory hands back the real device without a client around it, and
  // the caller has to delete it.
  GfxDevice* direct = CreateThreadedGfxDeviceClient(kRendererNull, kGfxCreateDirect | kGfxCreateNullDevice);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(dynamic_cast<GfxDeviceClient*>(direct), nullptr) << "the real device alone";
  EXPECT_EQ(log.Text().find("creating device client"), std::string::npos);
  DeleteWithLabel(direct, kMemGfxDevice);
}

}  // namespace
