// The merged-draw vertex transform: the vector kernels for common layouts and the scalar
// kernels with defaults for missing channels give the same packed output.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

// The scale applies first, then the move: (x, y, z) becomes (2x + 1, y + 2, z + 3), so (1, 2, 3)
// gives (3, 4, 6). The scale is uneven so that plain and inverse-transpose normals differ.
Matrix4x4f TestMatrix() {
  Matrix4x4f m;
  m.SetTranslate(Vector3f(1, 2, 3));
  Matrix4x4f s;
  s.SetScale(Vector3f(2, 1, 1));
  return m * s;
}

// Vertices of position, normal, then `extraWords` words, then a tangent.
std::vector<float> Source(uint32_t count, uint32_t extraWords) {
  std::vector<float> v;
  // Vertex i has position (i, i + 1, i + 2), normal (0, 1, 0) and tangent (1, 0, 0, -1), 10 +
  // extraWords floats in all. The extra words count up from 100, which tells them apart from the
  // other channels.
  for (uint32_t i = 0; i < count; ++i) {
    const float f = float(i);
    for (float x : {f, f + 1, f + 2, 0.0f, 1.0f, 0.0f}) v.push_back(x);
    for (uint32_t w = 0; w < extraWords; ++w) v.push_back(100.0f + float(w));
    for (float x : {1.0f, 0.0f, 0.0f, -1.0f}) v.push_back(x);
  }
  return v;
}

TEST(MergedDrawTransform, VectorAndScalarKernelsAgree) {
  const Matrix4x4f m = TestMatrix();
  // The cases vary which of normal and tangent are used and how many extra words are copied,
  // including none.
  struct Case {
    bool normal, tangent;
    uint32_t extraWords;
  } cases[] = {{false, false, 0}, {true, false, 2}, {true, true, 5}, {true, true, 0}, {false, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normal << c.tangent << c.extraWords);
    // Every source vertex contains a normal and a tangent, so the stride counts them even in cases
    // that do not use them.
    const uint32_t stride = (6 + c.extraWords + 4) * 4, count = 3;
    std::vector<float> source = Source(count, c.extraWords);
    const uint32_t size = GetMergedTransformOutputSize(c.normal, c.tangent, c.extraWords * 4, 0);
    std::vector<uint8_t> fast(size * count), slow(size * count);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
    // An offset of -1 tells the transform that the channel is absent; otherwise the tangent
    // follows the 6 floats of position and normal and the extra words.
    const int32_t tangentOffset = c.tangent ? int32_t((6 + c.extraWords) * 4) : -1;
    TransformVerticesForMergedDraw(fast.data(), m, count, base, c.normal ? 12 : -1, tangentOffset, stride,
                                   c.extraWords ? base + 24 : nullptr, c.extraWords * 4, stride, 0);
    // A different extra stride forces the scalar kernels over the same data.
    std::vector<uint8_t> extraCopy;
    // Each vertex copies one word more than the extra data needs. That word is the first of the
    // tangent, so the read stays inside the source vertex, and the copy gets a stride of
    // extraWords * 4 + 4 that differs from the source stride.
    for (uint32_t i = 0; i < count; ++i)
      extraCopy.insert(extraCopy.end(), base + i * stride + 24, base + i * stride + 24 + c.extraWords * 4 + 4);
    TransformVerticesForMergedDraw(slow.data(), m, count, base, c.normal ? 12 : -1, tangentOffset, stride,
                                   c.extraWords ? extraCopy.data() : nullptr, c.extraWords * 4, c.extraWords * 4 + 4,
                                   0);
    // The comparison is byte for byte, so the kernels must agree exactly and not just within a
    // tolerance.
    EXPECT_EQ(fast, slow);
    EXPECT_EQ(ReadFloat(fast.data() + size, 0), 2.0f * 1 + 1);  // vertex 1: x scaled by 2, moved by 1
  }
}

TEST(MergedDrawTransform, MissingChannelsGetTheirDefaults) {
  const Matrix4x4f m = TestMatrix();
  const float positions[2][3] = {{1, 0, 0}, {0, 1, 0}};
  const uint32_t flags =
      kMergedTransformDefaultNormal | kMergedTransformDefaultColor | kMergedTransformDefaultTexCoord0;
  const uint32_t size = GetMergedTransformOutputSize(false, false, 0, flags);
  // Defaults take up output space although the source has only positions: 12 bytes of position, 12
  // of normal, 4 of colour and 8 of texture coordinates.
  ASSERT_EQ(size, 36u);
  std::vector<uint8_t> out(size * 2, 0xCD);
  TransformVerticesForMergedDraw(out.data(), m, 2, positions, -1, -1, 12, nullptr, 0, 0, flags);
  // The second vertex is checked, so the output stride counts too: (0, 1, 0) becomes (1, 3, 3).
  const uint8_t* v = out.data() + size;
  EXPECT_EQ(ReadFloat(v, 0), 1.0f);
  EXPECT_EQ(ReadFloat(v, 4), 3.0f);
  EXPECT_EQ(ReadFloat(v, 20), 1.0f);  // the matrix's third column as normal
  // A missing colour becomes opaque white, and the texture coordinates after it become zero.
  for (int i = 24; i < 28; ++i) EXPECT_EQ(v[i], 255);
  for (int i = 28; i < 36; ++i) EXPECT_EQ(v[i], 0);
  // The buffer is smaller than one 36-byte vertex, so a count of zero has to return before
  // anything is stored.
  std::vector<uint8_t> none(4, 0xCD);
  TransformVerticesForMergedDraw(none.data(), m, 0, positions, -1, -1, 12, nullptr, 0, 0, flags);
  EXPECT_EQ(none[0], 0xCD) << "zero vertices write nothing";
}

// Under a scale of 2 along x, the normal (1, 0, 0) becomes 2 through the matrix itself and 1 / 2
// through its inverse transpose. The results show that the transform does not normalize; that is
// left to whoever uses the output.
TEST(MergedDrawTransform, TheInverseTransposeScalesNormalsTheOtherWay) {
  const Matrix4x4f m = TestMatrix();
  const float vertex[6] = {0, 0, 0, 1, 0, 0};
  struct Case {
    uint32_t flags;
    float nx;
  } cases[] = {{0, 2.0f}, {kMergedTransformInverseTransposeNormals, 0.5f}};
  for (const Case& c : cases) {
    uint8_t out[24];
    TransformVerticesForMergedDraw(out, m, 1, vertex, 12, -1, 24, nullptr, 0, 0, c.flags);
    EXPECT_FLOAT_EQ(ReadFloat(out, 12), c.nx) << c.flags;
  }
}

TEST(MergedDrawTransform, ANormalOutsideTheVectorLayoutIsReadAtItsOffset) {
  const Matrix4x4f m = Matrix4x4f::identity;
  // Position, one extra word, then the normal at offset 16.
  const float vertex[7] = {1, 2, 3, 9, 0, 0, 1};
  uint8_t out[24];
  // The output is packed, so the normal read at 16 is written at 12 and its z lands at 20. Reading
  // at 12 instead would pick up (9, 0, 0) and leave z at 0.
  TransformVerticesForMergedDraw(out, m, 1, vertex, 16, -1, 28, nullptr, 0, 0, 0);
  EXPECT_EQ(ReadFloat(out, 20), 1.0f);
}

}  // namespace
