/*
 * Tests the packing of mesh data into bit strings and the compressed mesh record built from them.
 * PackedBitVector stores floats as codes across a range and integers in as few bits as the largest
 * needs; CompressedMesh keeps one such vector per kind of vertex data and rebuilds a Mesh from
 * them. The early tests pin down bit sizes and bytes, the middle ones damage a valid record to see
 * it refused, and the last ones compare meshes before and after a round trip.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace {

// Reads back one float per item at a stride of 4 bytes, from item 0 to the end. An all-equal
// vector has no data bytes but still has items, so the output is sized by the item count.
std::vector<float> UnpackAll(const PackedBitVector& v) {
  std::vector<float> out(v.m_NumItems);
  if (!out.empty()) v.UnpackFloats(out.data(), 1, 4, 0, -1);
  return out;
}

// A compressed record of `n` positions, everything else empty.
CompressedMesh PositionsOnly(uint32_t n) {
  // Vertex i gets the position (3i, 3i + 1, 3i + 2). The size is widened before multiplying so
  // that a large n can't overflow 32 bits.
  std::vector<float> values(size_t(n) * 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i);
  CompressedMesh c;
  c.m_Vertices.PackFloats(values.data(), 3, 12, n, 16, false);
  return c;
}

}  // namespace

// With adjustment the bit count follows the range, to keep the step size about even: a range of
// 0.25 needs 2 bits fewer than 16, a range of 1000 needs 10 more (2^10 = 1024), and 1e12 would
// need 40 more and stops at 32. Equal values need no bits, as the start alone restores them.
TEST(PackedBitVector, FloatPackingBitSizesAndEdgeValues) {
  struct Case {
    const char* what;
    float low, high;
    int bits;
    bool adjust;
    int expectedBits;
  };
  const Case cases[] = {
      {"uv 0..1 at level 1", 0.0f, 1.0f, 16, true, 16}, {"uv 0..0.25", 0.0f, 0.25f, 16, true, 14},
      {"uv 0..1000", 0.0f, 1000.0f, 16, true, 26},      {"no adjustment", 0.0f, 1000.0f, 16, false, 16},
      {"clamped to 32", 0.0f, 1e12f, 16, true, 32},     {"all equal", 3.0f, 3.0f, 16, true, 0},
  };
  for (const Case& c : cases) {
    const float values[3] = {c.low, (c.low + c.high) / 2, c.high};
    PackedBitVector v;
    v.PackFloats(values, 1, 4, 3, c.bits, c.adjust);
    EXPECT_EQ(v.m_BitSize, c.expectedBits) << c.what;
    // The bit string is rounded up to whole bytes: 3 items of 14 bits are 42 bits, (42 + 7) / 8 =
    // 6 bytes.
    EXPECT_EQ(v.m_Data.size(), (3u * c.expectedBits + 7) / 8) << c.what;
    std::vector<float> back = UnpackAll(v);
    // The lowest value has code 0 and decodes to the start of the range itself, so it comes back
    // exactly. The highest passes through a scaling and gets a relative tolerance.
    EXPECT_EQ(back[0], c.low) << c.what;
    EXPECT_NEAR(back[2], c.high, std::fabs(c.high) * 1e-6) << c.what;
  }

  PackedBitVector empty;
  empty.PackFloats(nullptr, 3, 12, 0, 10, true);
  EXPECT_EQ(empty.m_NumItems, 0u);
  // With no items the start is plus infinity and the range minus infinity, as a search for minimum
  // and maximum leaves them when it sees no value. The requested 10 bits stay unadjusted.
  EXPECT_TRUE(std::isinf(empty.m_Start) && empty.m_Start > 0);
  EXPECT_TRUE(std::isinf(empty.m_Range) && empty.m_Range < 0);
  EXPECT_EQ(empty.m_BitSize, 10);
  EXPECT_TRUE(empty.m_Data.empty());
}

TEST(PackedBitVector, NonFiniteValuesPackToTheRangeEnds) {
  const float values[4] = {0.0f, NAN, 1.0f, INFINITY};
  PackedBitVector v;
  v.PackFloats(values, 1, 4, 4, 8, true);  // the range is infinite: no bit adjustment
  EXPECT_EQ(v.m_BitSize, 8);
  std::vector<uint32_t> codes(4);
  // The same bits read as integers show the raw codes; the decoded floats would tell nothing, as
  // the range is infinite. The NaN has code 0.
  PackedBitVector asInts = v;
  asInts.UnpackInts(codes.data());
  EXPECT_EQ(codes[1], 0u);
}

// Codes are laid down from the lowest bit up. For 5, 2, 7 at 3 bits: 5 + (2 << 3) + (7 << 6) = 469
// = 0x1D5, stored as the bytes D5 01. Zeros take no bits, and only the item count brings them
// back.
TEST(PackedBitVector, IntegersTakeTheSignificantBitsOfTheLargest) {
  struct Case {
    std::vector<uint32_t> values;
    int bits;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{0, 0}, 0, {}},
      {{1, 0, 1}, 1, {0x05}},
      {{255, 1}, 8, {0xFF, 0x01}},
      {{256, 3}, 9, {0x00, 0x07, 0x00}},
      {{5, 2, 7}, 3, {0xD5, 0x01}},
  };
  for (const Case& c : cases) {
    PackedBitVector v;
    v.PackInts(c.values.data(), uint32_t(c.values.size()));
    EXPECT_EQ(v.m_BitSize, c.bits);
    EXPECT_EQ(std::vector<uint8_t>(v.m_Data.begin(), v.m_Data.end()), c.bytes);
    std::vector<uint32_t> back(c.values.size());
    if (!back.empty()) v.UnpackInts(back.data());
    EXPECT_EQ(back, c.values);
  }
  const uint16_t shorts[2] = {0x1234, 0xFFFF};
  PackedBitVector v;
  // 0xFFFF forces the full 16 bits, so 0x1234 has to survive beside it unshortened.
  v.PackInts16(shorts, 2);
  uint16_t back[2];
  v.UnpackInts16(back);
  EXPECT_EQ(back[0], 0x1234);
  EXPECT_EQ(back[1], 0xFFFF);
}

// Each case breaks one relation between the vectors of a record. The zero-bit cases matter because
// such a vector needs no data bytes: its count can't be checked against its data and has to be
// held against other limits.
TEST(CompressedMesh, ConsistencyTestRefusesWhatWouldReadOutOfBounds) {
  struct Case {
    const char* what;
    std::function<void(CompressedMesh&)> damage;
  };
  const Case cases[] = {
      {"positions not a multiple of 3", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 7; }},
      {"normals without signs",
       [](CompressedMesh& c) {
         std::vector<float> xy(8, 0.5f);
         c.m_Normals.PackFloats(xy.data(), 2, 8, 4, 8, false);
       }},
      {"colours of the wrong count",
       [](CompressedMesh& c) {
         std::vector<float> rgba(8, 0.5f);
         c.m_FloatColors.PackFloats(rgba.data(), 4, 16, 2, 8, false);
       }},
      {"bit string shorter than its count", [](CompressedMesh& c) { c.m_Vertices.m_Data.pop_back(); }},
      {"bit size above 32",
       [](CompressedMesh& c) {
         c.m_Triangles.m_BitSize = 40;
         c.m_Triangles.m_NumItems = 1;
         // Five bytes are exactly the 40 bits that one item would need, so the data length fits
         // and only the limit on the bit size can refuse it.
         c.m_Triangles.m_Data.resize_initialized(5, 0);
       }},
      {"uv stream of the wrong length",
       [](CompressedMesh& c) {
         std::vector<float> uv(6, 0.5f);
         c.m_UV.PackFloats(uv.data(), 6, 0, 1, 8, false);
         c.m_UVInfo = 0x5;  // one two-component channel: 8 values needed
       }},
      {"weights beyond the vertices",
       [](CompressedMesh& c) {
         // Code 31 is a full weight and ends its vertex after one bone, so five of them describe
         // five vertices where the record has four.
         std::vector<uint32_t> codes(5, 31), bones(5, 0);
         c.m_Weights.PackInts(codes.data(), 5);
         c.m_BoneIndices.PackInts(bones.data(), 5);
       }},
      {"zero-bit weights counted beyond the vertices", [](CompressedMesh& c) { c.m_Weights.m_NumItems = 1u << 30; }},
      {"zero-bit indices counted beyond reach", [](CompressedMesh& c) { c.m_Triangles.m_NumItems = 0xFFFFFFFFu; }},
      {"weights without their bones",
       [](CompressedMesh& c) {
         // 12 + 9 + 6 = 27 leaves 4 of 31 for the fourth influence.
         std::vector<uint32_t> codes = {12, 9, 6}, bones = {0, 1, 2};
         c.m_Weights.PackInts(codes.data(), 3);
         c.m_BoneIndices.PackInts(bones.data(), 3);  // the implied fourth needs a fourth bone
       }},
  };
  for (const Case& c : cases) {
    CompressedMesh record = PositionsOnly(4);
    // Checked before the damage, so that a refusal afterwards is due to the damage and not to the
    // starting record.
    EXPECT_TRUE(record.IsValid()) << c.what;
    c.damage(record);
    EXPECT_FALSE(record.IsValid()) << c.what;
  }
}

TEST_F(MeshTest, CorruptCompressedMeshLeavesTheMeshAsItWas) {
  Mesh* mesh = MeshWithVertices(3);
  CompressedMesh record = PositionsOnly(4);
  record.m_Vertices.m_NumItems = 7;
  // Has to exist before Decompress runs, since the message is part of what is tested.
  LogCapture log;
  record.Decompress(*mesh);
  EXPECT_TRUE(LogHas(log, "Corrupt compressed mesh"));
  EXPECT_EQ(mesh->GetVertexCount(), 3u);
}

// Weights are stored in 31sts. 0.4, 0.3 and 0.2 give 12, 9 and 6, and the fourth is not stored but
// follows as 31 - 27 = 4. Once the codes reach 31 the vertex ends, so 15 and 16 need only two
// codes and two bones. A vertex without any weight is stored as a full weight on its first bone.
TEST_F(MeshTest, WeightsPackAsCodesOutOf31WithAnImpliedFourth) {
  struct Case {
    float weights[4];
    std::vector<uint32_t> codes;
    size_t bones;
    float decoded[4];
  };
  const Case cases[] = {
      {{0.4f, 0.3f, 0.2f, 0.1f}, {12, 9, 6}, 4, {12 / 31.0f, 9 / 31.0f, 6 / 31.0f, 4 / 31.0f}},
      {{0.5f, 0.5f, 0, 0}, {15, 16}, 2, {15 / 31.0f, 16 / 31.0f, 0, 0}},
      {{0, 0, 0, 0}, {31}, 1, {1, 0, 0, 0}},
      {{1, 0, 0, 0}, {31}, 1, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Mesh* mesh = MeshWithVertices(1);
    BoneInfluence skin;
    for (int i = 0; i < 4; ++i) {
      skin.weight[i] = c.weights[i];
      // Bone numbers start at 3 so that a lost index, read as 0, would be noticed.
      skin.boneIndex[i] = 3 + i;
    }
    mesh->SetSkin(&skin, 1);
    CompressedMesh record;
    record.Compress(*mesh, GetMeshCompressionBits(1));
    std::vector<uint32_t> codes(record.m_Weights.m_NumItems);
    record.m_Weights.UnpackInts(codes.data());
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(record.m_BoneIndices.m_NumItems, c.bones);

    Mesh* back = NewMesh();
    record.Decompress(*back);
    ASSERT_EQ(back->GetSkin().size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back->GetSkin()[0].weight[i], c.decoded[i]) << i;
    EXPECT_EQ(back->GetSkin()[0].boneIndex[0], 3);
  }
}

TEST_F(MeshTest, CompressionRebuildsChannelsWithinTheQuantisationStep) {
  Mesh* mesh = MeshWithVertices(4);
  const Vector3f normals[4] = {{0, 0, 1}, {0.6f, 0, -0.8f}, {1, 0, 0}, {0, 0.6f, 0.8f}};
  const Vector4f tangents[4] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0.6f, 0.8f, 1}, {0.8f, 0, -0.6f, -1}};
  const ColorRGBA32 colors[4] = {{0, 64, 128, 255}, {255, 0, 0, 0}, {1, 2, 3, 4}, {9, 9, 9, 9}};
  const float uv3[12] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 0.25f, 0.25f, 0.25f};
  mesh->SetNormals(normals, 4);
  mesh->SetTangents(tangents, 4);
  mesh->SetColors32(colors, 4);
  mesh->SetUVs(0, uv3, 3, 4);
  const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
  mesh->SetTriangles(indices, 6, 0);

  CompressedMesh record;
  record.Compress(*mesh, GetMeshCompressionBits(1));
  // The channel has three components here and gives 0x6, where the two-component channel in the
  // consistency test has 0x5: the low two bits are one less than the component count.
  EXPECT_EQ(record.m_UVInfo, 0x6u);
  EXPECT_TRUE(record.IsValid());
  Mesh* back = NewMesh();
  record.Decompress(*back);
  ASSERT_EQ(back->GetVertexCount(), 4u);
  EXPECT_EQ(MeshIndices(*back), MeshIndices(*mesh));
  EXPECT_EQ(back->GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 3);
  EXPECT_EQ(back->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);

  std::vector<Vector3f> p(4), n(4);
  std::vector<Vector4f> t(4);
  std::vector<ColorRGBA32> c(4);
  back->GetVertices(p.data());
  back->GetNormals(n.data());
  back->GetTangents(t.data());
  back->GetColors32(c.data());
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(p[i].z, 3.0f * i, 1e-4) << i;
    EXPECT_NEAR(n[i].x, normals[i].x, 0.01) << i;
    // Only x, y and a sign are stored for a normal, and z is rebuilt from the unit length: for
    // (0.6, 0, -0.8) it is -sqrt(1 - 0.36). When x is near 1 a small error in x grows in that
    // root, hence the wider tolerance than for x.
    EXPECT_NEAR(n[i].z, normals[i].z, 0.05) << i;
    EXPECT_NEAR(t[i].z, tangents[i].z, 0.05) << i;
    EXPECT_EQ(t[i].w, tangents[i].w) << i;
    EXPECT_NEAR(c[i].g, colors[i].g, 1) << i;
  }
  // A normal with z exactly 0 comes back with z = -0.
  EXPECT_TRUE(std::signbit(n[2].z));
}

TEST_F(MeshTest, DecompressionRulesForOlderUVsColoursAndOversizedNormals) {
  const uint32_t n = 2;
  CompressedMesh record = PositionsOnly(n);
  // Without channel information, 4n texture values are two two-component channels.
  const float uv[8] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
  record.m_UV.PackFloats(uv, 8, 0, 1, 16, false);
  // Colours reaching beyond 0..1 come back as floats.
  const float rgba[8] = {-0.5f, 0, 0.5f, 1, 1, 1, 1, 1};
  record.m_FloatColors.PackFloats(rgba, 4, 16, n, 8, false);
  // A quantised normal whose x and y exceed the unit circle is rebuilt in the plane.
  const float xy[4] = {0.9f, 0.9f, 0, 0};
  record.m_Normals.PackFloats(xy, 2, 8, n, 8, false);
  const uint32_t signs[2] = {1, 1};
  record.m_NormalSigns.PackInts(signs, 2);

  Mesh* mesh = NewMesh();
  record.Decompress(*mesh);
  const VertexData& vd = mesh->GetVertexData();
  // The two mask bits are the two texture coordinate channels; both must be present although the
  // record names neither.
  EXPECT_EQ(vd.GetChannelMask() & 0x18u, 0x18u);
  std::vector<float> uv1(4);
  mesh->GetUVs(1, uv1.data(), 2);
  EXPECT_NEAR(uv1[0], 0.5f, 1e-4);  // items 2n on are channel 1
  EXPECT_EQ(vd.GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
  std::vector<Vector3f> normals(2);
  mesh->GetNormals(normals.data());
  // 0.9² + 0.9² = 1.62 is more than 1, so no real z exists. The vector is scaled to unit length
  // instead, which makes x the square root of 0.5.
  EXPECT_NEAR(normals[0].x, std::sqrt(0.5f), 1e-3);
  EXPECT_EQ(normals[0].z, 0.0f);
}
