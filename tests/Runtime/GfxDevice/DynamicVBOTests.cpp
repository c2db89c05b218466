/*
 * Checks how vertex and index memory is handed out per frame and then drawn, on a null device
 * whose draws are recorded for reading back. A chunk follows a fixed order: GetChunk reserves
 * space and fills the handle's write pointers, the test copies data in, ReleaseChunk states how
 * much was written, and DrawChunk turns the chunk into recorded draws. On the owning thread,
 * NewFrame makes earlier handles stale and lets the buffers be used again. Some tests build their
 * own GenericDynamicVBO to choose usage and minimum sizes, while others take the device's, so that
 * GetRecordedDraws shows the result.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {
// Feeds the position input from the vertex channel and assigns nothing else, which suits the
// 12-byte vertices of three floats that are drawn here.
VertexInputAssignment PositionOnly() {
  VertexInputAssignment a;
  a.Assign(kVertexInputPosition, kShaderChannelVertex);
  return a;
}
}  // namespace

TEST(GenericDynamicVBO, StreamChunksShareABufferUntilOneNoLongerFits) {
  NullDeviceScope device;
  GenericDynamicVBO vbo(*device, kGfxBufferUsageStream, 256, 64);
  DynamicVBOChunkHandle a, b, c;
  ASSERT_TRUE(vbo.GetChunk(12, 5, 0, kPrimitiveTriangles, &a));
  ASSERT_TRUE(vbo.GetChunk(16, 3, 0, kPrimitiveTriangles, &b));
  // The second chunk ends at byte 112 (64 + 16 * 3). This one needs 16 * 20 = 320 bytes, more than
  // the 144 left and more than a whole 256-byte buffer, so it forces a second, larger buffer.
  ASSERT_TRUE(vbo.GetChunk(16, 20, 6, kPrimitiveTriangles, &c));
  const DynamicVBOChunkInfo* ia = vbo.FindChunkInfo(a);
  const DynamicVBOChunkInfo* ib = vbo.FindChunkInfo(b);
  const DynamicVBOChunkInfo* ic = vbo.FindChunkInfo(c);
  ASSERT_TRUE(ia && ib && ic);
  EXPECT_EQ(ia->vertexBuffer, ib->vertexBuffer);
  EXPECT_EQ(ia->vertexByteOffset, 0u);
  EXPECT_EQ(ib->vertexByteOffset, 64u);  // 60 rounded up to a multiple of 16
  // The write pointers must lie as far apart as the byte offsets, or data written through b would
  // not be where a draw of b reads it.
  EXPECT_EQ(static_cast<uint8_t*>(b.vbPtr) - static_cast<uint8_t*>(a.vbPtr), 64);
  EXPECT_NE(ic->vertexBuffer, ia->vertexBuffer);
  EXPECT_EQ(ic->vertexByteOffset, 0u);
  EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
  EXPECT_EQ(vbo.GetVertexBufferSize(0), 256u);  // the minimum
  EXPECT_EQ(vbo.GetVertexBufferSize(1), 512u);  // 320 to the next power of two
  // An index pointer is given out when indices were requested: c asked for 6, a for 0.
  EXPECT_NE(c.ibPtr, nullptr);
  EXPECT_EQ(a.ibPtr, nullptr);

  // A new frame starts at the first buffer again; the old chunks are no longer valid.
  GfxBuffer* firstBuffer = ia->vertexBuffer;
  // The buffer pointer has to be copied out before this call, because the info of chunk a cannot
  // be looked up afterwards.
  vbo.NewFrame(1);
  EXPECT_FALSE(vbo.IsChunkValid(a));
  EXPECT_EQ(vbo.FindChunkInfo(a), nullptr);
  DynamicVBOChunkHandle d;
  ASSERT_TRUE(vbo.GetChunk(12, 5, 0, kPrimitiveTriangles, &d));
  EXPECT_EQ(vbo.FindChunkInfo(d)->vertexBuffer, firstBuffer);
  // An equal request gets the very memory chunk a had, so a late write through a's old pointer
  // would change d's vertices.
  EXPECT_EQ(d.vbPtr, a.vbPtr);
  EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
}

TEST(GenericDynamicVBO, DynamicUsageGivesEveryChunkTheNextBufferAtItsSize) {
  NullDeviceScope device;
  GenericDynamicVBO vbo(*device, kGfxBufferUsageDynamic, 0, 0);
  DynamicVBOChunkHandle a, b;
  ASSERT_TRUE(vbo.GetChunk(12, 5, 0, kPrimitiveTriangles, &a));
  ASSERT_TRUE(vbo.GetChunk(12, 2, 0, kPrimitiveTriangles, &b));
  EXPECT_NE(vbo.FindChunkInfo(a)->vertexBuffer, vbo.FindChunkInfo(b)->vertexBuffer);
  // With dynamic usage and minimum sizes of 0 nothing is rounded up: 12 * 5 = 60 bytes and 12 * 2
  // = 24 bytes.
  EXPECT_EQ(vbo.GetVertexBufferSize(0), 60u);
  EXPECT_EQ(vbo.GetVertexBufferSize(1), 24u);
  vbo.NewFrame(1);
  // The new frame begins at buffer 0 again and replaces its 60 bytes with 12. Buffer 1 is kept
  // although this frame has not used it, so the count stays 2.
  ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kPrimitiveTriangles, &a));
  EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
  EXPECT_EQ(vbo.GetVertexBufferSize(0), 12u);  // resized to the exact request
}

TEST(GenericDynamicVBO, ChunksAreDrawnOnlyOnceReleasedAndWithinTheirFrame) {
  NullDeviceScope device;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &chunk));
  float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(chunk.vbPtr, positions, sizeof(positions));
  // The order is reversed so that an indexed draw can be told from one that walks the vertices in
  // sequence.
  const uint16_t indices[3] = {2, 1, 0};
  std::memcpy(chunk.ibPtr, indices, sizeof(indices));
  vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, nullptr, 0);
  EXPECT_TRUE(device->GetRecordedDraws().empty());  // not released yet
  vbo.ReleaseChunk(chunk, 3, 3);
  // One release allows repeated draws of the same chunk within the frame, and each call is
  // recorded separately.
  vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, nullptr, 0);
  vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, nullptr, 0);
  ASSERT_EQ(device->GetRecordedDraws().size(), 2u);
  const NullDrawRecord& d = device->GetRecordedDraws()[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.indices[0], 2);
  // ReadFloat takes a byte offset into the vertex. Index 0 names vertex 2, (0, 1, 0), whose y is
  // at byte 4; index 1 names vertex 1, (1, 0, 0), whose x is at byte 0.
  EXPECT_EQ(ReadFloat(d.GetDrawnVertex(0), 4), 1.0f);  // vertex 2
  EXPECT_EQ(ReadFloat(d.GetDrawnVertex(1), 0), 1.0f);  // vertex 1
  device->AdvanceDynamicVBOFrame(1);
  // The handle is from the previous frame now, so the call is ignored and the count stays at 2.
  vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, nullptr, 0);
  EXPECT_EQ(device->GetRecordedDraws().size(), 2u);
}

TEST(GenericDynamicVBO, QuadChunksDrawAsTriangles) {
  NullDeviceScope device;
  DynamicVBO& vbo = device->GetDynamicVBO();
  // Offset the next chunks inside the shared buffer, so the base vertex counts.
  DynamicVBOChunkHandle pad;
  ASSERT_TRUE(vbo.GetChunk(12, 10, 0, kPrimitiveTriangles, &pad));
  // The pad is never drawn. It takes 10 vertices of 12 bytes, so the plain chunk starts at vertex
  // 10 and the indexed one at 10 + 8 = 18.
  vbo.ReleaseChunk(pad, 10, 0);

  DynamicVBOChunkHandle plain;
  ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, &plain));
  vbo.ReleaseChunk(plain, 8, 0);
  vbo.DrawChunk(plain, PositionOnly(), 1, nullptr, nullptr, 0);

  DynamicVBOChunkHandle indexed;
  ASSERT_TRUE(vbo.GetChunk(12, 4, 4, kPrimitiveQuads, &indexed));
  const uint16_t quad[4] = {0, 1, 2, 3};
  std::memcpy(indexed.ibPtr, quad, sizeof(quad));
  vbo.ReleaseChunk(indexed, 4, 4);
  vbo.DrawChunk(indexed, PositionOnly(), 1, nullptr, nullptr, 0);

  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].ranges[0].topology, kPrimitiveTriangles);
  // Eight vertices are two quads, and each quad becomes two triangles: 2 * 6 = 12 indices.
  EXPECT_EQ(draws[0].ranges[0].indexCount, 12u);
  EXPECT_EQ(draws[0].ranges[0].baseVertex, 10u);
  EXPECT_FALSE(draws[0].outOfRange);
  ASSERT_EQ(draws[1].indices.size(), 6u);
  // The expanded indices still count from the chunk's own first vertex; the base vertex of 18
  // moves them to their place in the shared buffer.
  const uint16_t expanded[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(draws[1].indices[i], expanded[i]);
  EXPECT_EQ(draws[1].ranges[0].baseVertex, 18u);
}

TEST(GenericDynamicVBO, SubDrawsDrawPartsOfAChunk) {
  NullDeviceScope device;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  ASSERT_TRUE(vbo.GetChunk(12, 6, 6, kPrimitiveTriangles, &chunk));
  for (int v = 0; v < 6; ++v) {
    // The x of each vertex is its own number, so a value read back tells which vertex was drawn.
    float p[3] = {float(v), 0, 0};
    std::memcpy(static_cast<uint8_t*>(chunk.vbPtr) + 12 * v, p, 12);
  }
  const uint16_t indices[6] = {0, 1, 2, 0, 1, 2};
  std::memcpy(chunk.ibPtr, indices, sizeof(indices));
  vbo.ReleaseChunk(chunk, 6, 6);
  // The second part starts 36 bytes in, at vertex 3, and its indices 0, 1, 2 count from there. Its
  // first vertex therefore has x 3 and its last x 5.
  DynamicVBOSubDraw subDraws[2] = {{12, 0, 3, 0, 3}, {12, 36, 3, 3, 3}};
  vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, subDraws, 2);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(ReadFloat(draws[0].GetDrawnVertex(2), 0), 2.0f);
  EXPECT_EQ(ReadFloat(draws[1].GetDrawnVertex(0), 0), 3.0f);
  EXPECT_EQ(ReadFloat(draws[1].GetDrawnVertex(2), 0), 5.0f);
}

TEST(GenericDynamicVBO, ReleasedCountsAreLimitedToTheChunk) {
  NullDeviceScope device;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
  vbo.ReleaseChunk(chunk, 3000, 0);
  EXPECT_EQ(vbo.FindChunkInfo(chunk)->verticesWritten, 3u);
  DynamicVBOChunkHandle refused;
  // A stride of 0 is refused, and the handle keeps a null write pointer, so callers must check the
  // result before copying data.
  EXPECT_FALSE(vbo.GetChunk(0, 3, 0, kPrimitiveTriangles, &refused));
  EXPECT_EQ(refused.vbPtr, nullptr);
}

TEST(DynamicVBO, ChunkHandlesOfAnotherThreadAreAlwaysValid) {
  NullDeviceScope device;
  GenericDynamicVBO* other = nullptr;
  // The join guarantees that the pointer is set before it is read. The object outlives the thread
  // that built it and is owned by this test, which has to delete it while the device still exists.
  std::thread([&] { other = NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *device, 2, 0u, 0u); }).join();
  EXPECT_TRUE(other->IsOnOtherThread());
  DynamicVBOChunkHandle first = other->MakeChunkHandle();
  DynamicVBOChunkHandle second = other->MakeChunkHandle();
  // Handles of such a VBO carry this fixed tag instead of a frame count, which is why NewFrame
  // does not make them stale.
  EXPECT_EQ(first.frameTag, 0x80000000u);
  EXPECT_EQ(second.chunkNumber, first.chunkNumber + 1);
  other->NewFrame(1);
  EXPECT_TRUE(other->IsChunkValid(first));
  // A handle that was never filled stays invalid even here, where frames are not compared.
  DynamicVBOChunkHandle none;
  EXPECT_FALSE(other->IsChunkValid(none));
  DeleteWithLabel(other, kMemGfxDevice);

  DynamicVBO& mine = device->GetDynamicVBO();
  EXPECT_FALSE(mine.IsOnOtherThread());
  DynamicVBOChunkHandle tagged = mine.MakeChunkHandle();
  EXPECT_EQ(tagged.frameTag, mine.GetFrameCount());
  EXPECT_TRUE(mine.IsChunkValid(tagged));
  // The tagged handle goes stale although the argument is 0.
  mine.NewFrame(0);
  EXPECT_FALSE(mine.IsChunkValid(tagged));
}

// Chunk numbers start from 0 again every frame, on the main thread's VBO and on another
// thread's alike, so a long run never counts up to the "no chunk" number.
TEST(DynamicVBO, ChunkNumbersCountFromZeroEveryFrame) {
  NullDeviceScope device;
  GenericDynamicVBO* other = nullptr;
  std::thread([&] { other = NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *device, 2, 0u, 0u); }).join();
  for (DynamicVBO* vbo : {static_cast<DynamicVBO*>(&device->GetDynamicVBO()), static_cast<DynamicVBO*>(other)}) {
    // Frame 0 is included, so the numbering must also restart on the first call.
    for (uint16_t frame = 0; frame < 3; ++frame) {
      vbo->NewFrame(frame);
      for (int32_t expected = 0; expected < 4; ++expected)
        EXPECT_EQ(vbo->MakeChunkHandle().chunkNumber, expected) << vbo->IsOnOtherThread() << " frame " << frame;
    }
  }
  DeleteWithLabel(other, kMemGfxDevice);
  // A chunk of the new frame, numbered 0 again, is found and drawn.
  GenericDynamicVBO vbo(*device, kGfxBufferUsageStream, 256, 64);
  DynamicVBOChunkHandle chunk;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
  vbo.ReleaseChunk(chunk, 3, 0);
  vbo.NewFrame(1);
  // Both chunks are numbered 0, so the lookup must go to the info of the current frame.
  DynamicVBOChunkHandle next;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &next));
  EXPECT_EQ(next.chunkNumber, 0);
  vbo.ReleaseChunk(next, 3, 0);
  ASSERT_NE(vbo.FindChunkInfo(next), nullptr);
  EXPECT_EQ(vbo.FindChunkInfo(next)->verticesWritten, 3u);
}

TEST(GenericDynamicVBO, QuadChunksWithoutIndicesBecomeTwoTrianglesPerQuad) {
  struct Case {
    uint32_t vertices;
    std::vector<uint16_t> indices;  // empty: nothing is drawn
  } cases[] = {{8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}}, {4, {0, 1, 2, 0, 2, 3}}, {3, {}}};
  // Each case gets a new device, which keeps the recorded draws of one case out of the next.
  for (const Case& c : cases) {
    NullDeviceScope device;
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, c.vertices, 0, kPrimitiveQuads, &chunk));
    vbo.ReleaseChunk(chunk, c.vertices, 0);
    vbo.DrawChunk(chunk, PositionOnly(), 1, nullptr, nullptr, 0);
    const auto& draws = device->GetRecordedDraws();
    // Three vertices do not make a whole quad, so no draw is recorded at all rather than one with
    // zero indices.
    if (c.indices.empty()) {
      EXPECT_TRUE(draws.empty()) << c.vertices;
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(std::vector<uint16_t>(draws[0].indices.begin(), draws[0].indices.end()), c.indices);
  }
}

TEST(GenericDynamicVBO, StreamBuffersGrowToThePowerOfTwoAboveTheRequest) {
  NullDeviceScope device;
  GenericDynamicVBO vbo(*device, kGfxBufferUsageStream, 0x100000, 0x10000);
  DynamicVBOChunkHandle chunk;
  // 0x180000 / 24 is exactly 65536 vertices, so the request stays at 1.5 MiB. That exceeds the 1
  // MiB minimum, and the next power of two is 2 MiB.
  ASSERT_TRUE(vbo.GetChunk(24, 0x180000 / 24, 0, kPrimitiveTriangles, &chunk));  // 1.5 MiB
  EXPECT_EQ(vbo.GetVertexBufferSize(0), 0x200000u);
  DynamicVBOChunkHandle small;
  ASSERT_TRUE(vbo.GetChunk(24, 10, 0, kPrimitiveTriangles, &small));
  EXPECT_EQ(vbo.FindChunkInfo(small)->vertexByteOffset, 0x180000u) << "the next multiple of 24 in the same buffer";
}

TEST(GenericDynamicVBO, ReleasingMoreThanReservedKeepsTheReservedCounts) {
  NullDeviceScope device;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &chunk));
  std::memset(chunk.vbPtr, 0, 36);
  const uint16_t indices[3] = {0, 1, 2};
  std::memcpy(chunk.ibPtr, indices, sizeof(indices));
  // Both counts are cut back separately, from 300 to the 3 that were reserved.
  vbo.ReleaseChunk(chunk, 300, 300);
  const DynamicVBOChunkInfo* info = vbo.FindChunkInfo(chunk);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->verticesWritten, 3u);
  EXPECT_EQ(info->indicesWritten, 3u);
  DynamicVBOChunkHandle indexedEmpty;
  ASSERT_TRUE(vbo.GetChunk(12, 4, 4, kPrimitiveQuads, &indexedEmpty));
  // Four vertices would make a quad if drawn without indices. Because the chunk was reserved with
  // indices, a written count of 0 must not fall back to that.
  vbo.ReleaseChunk(indexedEmpty, 4, 0);
  vbo.DrawChunk(indexedEmpty, PositionOnly(), 1, nullptr, nullptr, 0);
  EXPECT_TRUE(device->GetRecordedDraws().empty()) << "an indexed chunk without indices draws nothing";
}
