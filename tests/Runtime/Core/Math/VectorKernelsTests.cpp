/*
 * Compares the array kernels for matrix products, vertex stream transforms, sprite vertices and
 * skinning with straightforward reference code. Inputs come from deterministic generators, the
 * reference result is built vertex by vertex or matrix by matrix, and the kernel then writes into
 * a buffer whose tail reveals overruns. Floats that were computed are compared within a tolerance,
 * while data that is only passed through, such as colours and extra words, must match bit for bit.
 * The selection tests fix the index and stride rules on which the stream tests rely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace {
// Fused and unfused multiply-adds round differently; values here stay below ~100.
constexpr float kKernelTolerance = 1e-4f;
constexpr size_t kGuardBytes = 32;
constexpr uint8_t kGuard = 0xA5;

// An output buffer followed by guard bytes that must survive every kernel.
class GuardedBuffer {
 public:
  // The payload gets the guard value too, not only the tail, so Untouched can tell that a refused
  // call wrote nothing.
  explicit GuardedBuffer(size_t bytes) : m_Size(bytes), m_Bytes(bytes + kGuardBytes, kGuard) {}
  uint8_t* data() { return m_Bytes.data(); }
  const uint8_t* data() const { return m_Bytes.data(); }
  // Starts at m_Size, so it checks only the tail and may be called after the payload has been
  // written.
  bool GuardIntact() const {
    for (size_t i = m_Size; i < m_Bytes.size(); ++i)
      if (m_Bytes[i] != kGuard) return false;
    return true;
  }
  bool Untouched() const {
    for (uint8_t b : m_Bytes)
      if (b != kGuard) return false;
    return true;
  }
  float Float(size_t offset) const {
    float f;
    // Copying the bytes avoids reading a float through a pointer into a byte array, which would
    // break the aliasing rules and could be misaligned.
    std::memcpy(&f, m_Bytes.data() + offset, 4);
    return f;
  }

 private:
  size_t m_Size;
  std::vector<uint8_t> m_Bytes;
};

// Builds a matrix with translation, rotation and non-uniform scale that all vary with the seed, so
// that swapped operands or a wrong array index change the result.
Matrix4x4f MakeMatrix(float seed) {
  Matrix4x4f m;
  m.SetTranslationRotationScale(Vector3f(seed, -2 * seed, 0.5f + seed),
                                Normalize(Quaternionf(0.3f * seed, -0.2f, 0.5f, 0.8f)),
                                Vector3f(1.5f, 0.75f + seed, 2));
  m.m_Data[3] = 0.05f * seed;  // a general matrix, not only affine ones
  m.m_Data[7] = -0.03f;
  return m;
}

// Gives repeatable values between -4 and 4 with mixed signs, which keeps products within the range
// the tolerance was chosen for.
float Value(int i) { return std::sin(float(i) * 0.731f) * 4.0f; }

void PutFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
float GetFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

::testing::AssertionResult BytesNear(const uint8_t* actual, const uint8_t* expected, size_t floats) {
  for (size_t i = 0; i < floats; ++i) {
    const float a = GetFloat(actual + 4 * i), e = GetFloat(expected + 4 * i);
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 50
    // allows a difference of 0.005. The comparison is negated instead of using >, so that a NaN
    // fails as well.
    if (!(std::fabs(a - e) <= kKernelTolerance * std::fmax(1.0f, std::fabs(e))))
      return ::testing::AssertionFailure() << "float " << i << ": " << a << " vs " << e;
  }
  return ::testing::AssertionSuccess();
}

void WriteVector(uint8_t* out, const Vector3f& v) {
  PutFloat(out, v.x);
  PutFloat(out + 4, v.y);
  PutFloat(out + 8, v.z);
}
Vector3f ReadVector(const uint8_t* p) { return Vector3f(GetFloat(p), GetFloat(p + 4), GetFloat(p + 8)); }
}  // namespace

TEST(VectorKernels, MatrixArrayProductsMatchSingleProductsAlsoInPlace) {
  // The counts cover a single element as well as odd and even lengths, so a kernel that handles
  // several matrices per step also has to get its remainder right.
  for (size_t count : {1u, 2u, 3u, 5u}) {
    std::vector<Matrix4x4f> a(count), b(count), expected(count);
    for (size_t i = 0; i < count; ++i) {
      a[i] = MakeMatrix(0.1f + float(i));
      b[i] = MakeMatrix(-0.7f * float(i));
      MultiplyMatrices4x4(a[i], b[i], expected[i]);
    }
    GuardedBuffer guarded(count * sizeof(Matrix4x4f));
    Matrix4x4f* out = reinterpret_cast<Matrix4x4f*>(guarded.data());
    MultiplyMatrixArray4x4(a.data(), b.data(), out, count);
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(CompareMatrices(out[i], expected[i], kKernelTolerance)) << count;
    EXPECT_TRUE(guarded.GuardIntact()) << count;

    // The output may alias either input. Each call overwrites only its own copy, so a and b still
    // hold the original operands for the second call.
    std::vector<Matrix4x4f> inPlaceA = a, inPlaceB = b;
    MultiplyMatrixArray4x4(inPlaceA.data(), b.data(), inPlaceA.data(), count);
    MultiplyMatrixArray4x4(a.data(), inPlaceB.data(), inPlaceB.data(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(CompareMatrices(inPlaceA[i], expected[i], kKernelTolerance));
      EXPECT_TRUE(CompareMatrices(inPlaceB[i], expected[i], kKernelTolerance));
    }
  }
}

TEST(VectorKernels, MatrixArrayWithBaseGivesTheSameInPlace) {
  const size_t count = 3;
  const Matrix4x4f base = MakeMatrix(2.5f);
  std::vector<Matrix4x4f> a(count), b(count);
  for (size_t i = 0; i < count; ++i) {
    a[i] = MakeMatrix(0.3f * float(i + 1));
    b[i] = MakeMatrix(1.1f - float(i));
  }
  GuardedBuffer guarded(count * sizeof(Matrix4x4f));
  Matrix4x4f* out = reinterpret_cast<Matrix4x4f*>(guarded.data());
  MultiplyMatrixArrayWithBase4x4(base, a.data(), b.data(), out, count);
  // The reference uses the same grouping, base * a first and then b. Another grouping is equal in
  // exact arithmetic but rounds differently.
  for (size_t i = 0; i < count; ++i) EXPECT_TRUE(CompareMatrices(out[i], (base * a[i]) * b[i], kKernelTolerance)) << i;
  EXPECT_TRUE(guarded.GuardIntact());

  // This call destroys a, so the comparison with products computed from a has to come before it.
  // The in-place result is then held to the earlier output with zero tolerance.
  MultiplyMatrixArrayWithBase4x4(base, a.data(), b.data(), a.data(), count);
  for (size_t i = 0; i < count; ++i) EXPECT_TRUE(CompareMatrices(a[i], out[i], 0.0f)) << i;
}

TEST(VectorKernels, KernelSelectionFollowsTheLayoutRules) {
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(false, false, 0), 0);
  // The index is 6 * group + extra words, where group is 0 for position only, 1 with a normal and
  // 2 with normal and tangent. Here 8 bytes are 2 words, giving 6 + 2 = 8; the next line gives 12
  // + 5 = 17.
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(true, false, 8), 8);
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(true, true, 20), 17);
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(false, true, 0), -1);  // tangent without normal
  // Extra data is limited to five words, so 24 bytes have no kernel, and 6 bytes are not a whole
  // number of words. Both yield -1, which must not be used to index the kernel table.
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(true, false, 24), -1);
  EXPECT_EQ(GetTransformVertexStreamKernelIndex(true, false, 6), -1);
  // Position 12, normal 12, extra 8 and tangent 16 add up to 48 bytes.
  EXPECT_EQ(GetTransformVertexStreamOutputStride(true, true, 8), 48);
  // Position 12, normal 12, colour 4, the 8 copied bytes and tangent 16 add up to 52.
  EXPECT_EQ(GetSpriteOutputStride(true, true), 52);
  EXPECT_EQ(GetSkinVerticesKernel(3, true, false), nullptr);
  EXPECT_EQ(GetSkinVerticesKernel(4, false, true), nullptr);
}

// Every stream kernel against a plain loop, for one vertex and for several, with the input
// ending exactly at its last vertex.
TEST(VectorKernels, StreamTransformsMatchAPlainLoopAndStopAtTheLastVertex) {
  const Matrix4x4f m = MakeMatrix(0.6f);
  for (int group = 0; group < 3; ++group) {
    for (int words = 0; words <= 5; ++words) {
      // A tangent occurs only together with a normal, so the three groups cover all the supported
      // layouts.
      const bool normal = group >= 1, tangent = group == 2;
      const int extraBytes = 4 * words;
      // Input: position, [normal], [tangent], extra words, tightly after each other.
      const int tangentOffset = normal ? 24 : 12;
      // The extra words start at byte 12, 24 or 40 for groups 0, 1 and 2.
      const int extraOffset = tangentOffset + (tangent ? 16 : 0);
      const int stride = extraOffset + extraBytes;
      const int outStride = GetTransformVertexStreamOutputStride(normal, tangent, extraBytes);
      const int index = GetTransformVertexStreamKernelIndex(normal, tangent, extraBytes);
      // An assertion that stops the test is needed here, because a wrong or negative index would
      // go on to select the kernel below.
      ASSERT_EQ(index, 6 * group + words);
      for (size_t count : {1u, 5u}) {
        std::vector<uint8_t> in(count * size_t(stride));
        for (size_t i = 0; i < in.size() / 4; ++i) PutFloat(in.data() + 4 * i, Value(int(i)));
        std::vector<uint8_t> expected(count * size_t(outStride));
        for (size_t v = 0; v < count; ++v) {
          const uint8_t* src = in.data() + v * size_t(stride);
          uint8_t* dst = expected.data() + v * size_t(outStride);
          WriteVector(dst, m.MultiplyPoint3(ReadVector(src)));
          // Tracks the output position after the transformed vectors. The output order differs
          // from the input: extra words come before the tangent, so o is advanced past them before
          // the tangent is written.
          int o = 12;
          if (normal) {
            WriteVector(dst + 12, m.MultiplyVector3(ReadVector(src + 12)));
            o = 24;
          }
          std::memcpy(dst + o, src + extraOffset, size_t(extraBytes));
          o += extraBytes;
          if (tangent) {
            WriteVector(dst + o, m.MultiplyVector3(ReadVector(src + tangentOffset)));
            // The fourth tangent component is a sign and not part of the direction, so it is
            // copied and not transformed.
            std::memcpy(dst + o + 12, src + tangentOffset + 12, 4);
          }
        }
        GuardedBuffer out(expected.size());
        // The end pointer refers to the position stream and stops the loop. The extra and tangent
        // pointers address the first vertex's data inside the same interleaved buffer, and are
        // null when the layout lacks that part.
        kTransformVertexStreamKernels[index](in.data(), in.data() + in.size(),
                                             words ? in.data() + extraOffset : nullptr, m, out.data(), stride,
                                             tangent ? in.data() + tangentOffset : nullptr);
        EXPECT_TRUE(BytesNear(out.data(), expected.data(), expected.size() / 4))
            << "group " << group << " extra " << extraBytes << " count " << count;
        // Extra words are copied bit for bit.
        for (size_t v = 0; v < count && words; ++v) {
          const size_t o = v * size_t(outStride) + (normal ? 24 : 12);
          EXPECT_EQ(std::memcmp(out.data() + o, expected.data() + o, size_t(extraBytes)), 0);
        }
        EXPECT_TRUE(out.GuardIntact()) << "group " << group << " extra " << extraBytes << " count " << count;
      }
    }
  }
}

TEST(VectorKernels, IdentityStreamRearrangesTheVertexAndKeepsNormalScale) {
  // Input: position, normal, tangent, two extra words (56 bytes); output 48 bytes.
  const float vertex[14] = {1, 2, 3, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0, 0};
  uint8_t in[56];
  std::memcpy(in, vertex, 56);
  const uint32_t extra[2] = {0xDEADBEEF, 0x01020304};
  // The extra words replace the floats at bytes 40 to 47. Bytes 48 to 55 belong to no stream, so
  // the stride of 56 also checks that a kernel advances by the stride it is given.
  std::memcpy(in + 40, extra, 8);

  GuardedBuffer out(48);
  kTransformVertexStreamKernels[GetTransformVertexStreamKernelIndex(true, true, 8)](
      in, in + 56, in + 40, Matrix4x4f::identity, out.data(), 56, in + 24);
  const float expectedFloats[6] = {1, 2, 3, 0, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.Float(4 * size_t(i)), expectedFloats[i]);
  // In the output the extra words move up to byte 24, directly after the normal, and the tangent
  // follows at byte 32.
  EXPECT_EQ(std::memcmp(out.data() + 24, extra, 8), 0);
  const float tangent[4] = {1, 0, 0, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.Float(32 + 4 * size_t(i)), tangent[i]);
  EXPECT_TRUE(out.GuardIntact());

  Matrix4x4f doubled;
  doubled.SetScale(Vector3f(2, 2, 2));
  GuardedBuffer scaled(24);
  kTransformVertexStreamKernels[GetTransformVertexStreamKernelIndex(true, false, 0)](in, in + 24, nullptr, doubled,
                                                                                     scaled.data(), 24, nullptr);
  // The normal (0, 0, 1) comes out with length 2: stream kernels apply the matrix and leave any
  // renormalising to the caller.
  EXPECT_FLOAT_EQ(Magnitude(ReadVector(scaled.data() + 12)), 2.0f);
  EXPECT_TRUE(scaled.GuardIntact());

  // One position-only vertex writes exactly 12 bytes.
  GuardedBuffer single(12);
  kTransformVertexStreamKernels[0](in, in + 12, nullptr, Matrix4x4f::identity, single.data(), 12, nullptr);
  EXPECT_EQ(ReadVector(single.data()), Vector3f(1, 2, 3));
  EXPECT_TRUE(single.GuardIntact());
}

TEST(VectorKernels, SpriteVerticesCarryColourNormalAndTangent) {
  const Matrix4x4f m = MakeMatrix(0.4f);
  const size_t count = 3;
  std::vector<uint8_t> in(count * kSpriteInputStride);
  for (size_t i = 0; i < in.size() / 4; ++i) PutFloat(in.data() + 4 * i, Value(int(i) + 3));
  const uint32_t color = 0x80FF4020;

  struct Case {
    bool normal, tangent;
  };
  // The tangent without a normal is left out, since the layouts only add a tangent on top of a
  // normal.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    const int stride = GetSpriteOutputStride(c.normal, c.tangent);
    GuardedBuffer out(count * size_t(stride));
    GetTransformSpriteVerticesKernel(c.normal, c.tangent)(in.data(), in.data() + in.size(), m, out.data(), color);
    for (size_t v = 0; v < count; ++v) {
      const uint8_t* src = in.data() + v * kSpriteInputStride;
      const size_t base = v * size_t(stride);
      const Vector3f p = m.MultiplyPoint3(ReadVector(src));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.Float(base + 4 * size_t(k)), p[k], kKernelTolerance);
      size_t o = base + 12;
      if (c.normal) {
        // The normal is the negated third column of the matrix, the same for each vertex. It is
        // neither read from the input nor normalised, so exact equality can be asked for.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Float(o + 4 * size_t(k)), -m.m_Data[8 + k]);
        o += 12;
      }
      uint32_t word;
      std::memcpy(&word, out.data() + o, 4);
      // With a normal present, the colour sits at byte 24 of the vertex, the 8 bytes copied from
      // the input at 28 and the tangent at 36. Without one, the colour sits at byte 12.
      EXPECT_EQ(word, color);
      EXPECT_EQ(std::memcmp(out.data() + o + 4, src + 12, 8), 0);
      o += 12;
      if (c.tangent) {
        // The tangent is the first matrix column, with a fixed fourth component of -1.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Float(o + 4 * size_t(k)), m.m_Data[k]);
        EXPECT_EQ(out.Float(o + 12), -1.0f);
      }
    }
    EXPECT_TRUE(out.GuardIntact()) << stride;
  }
}

namespace {
// Supplies four distinct bone matrices, with seeds -0.6, -0.1, 0.4 and 0.9, so picking the wrong
// bone changes the result.
struct SkinFixture {
  static constexpr int kBones = 4;
  Matrix4x4f bones[kBones];
  SkinFixture() {
    for (int i = 0; i < kBones; ++i) bones[i] = MakeMatrix(0.5f * float(i) - 0.6f);
  }
};

// Skins one vertex with a blended matrix, the plain way.
void SkinReference(const Matrix4x4f& b, const uint8_t* in, bool normal, bool tangent, uint8_t* out) {
  WriteVector(out, b.MultiplyPoint3(ReadVector(in)));
  if (normal) WriteVector(out + 12, b.MultiplyVector3(ReadVector(in + 12)));
  if (tangent) {
    // The fixed offset 24 assumes that a normal precedes the tangent, so tangent may be true only
    // when normal is.
    WriteVector(out + 24, b.MultiplyVector3(ReadVector(in + 24)));
    std::memcpy(out + 36, in + 36, 4);
  }
}

Matrix4x4f Blend(const Matrix4x4f* bones, const float* w, const int32_t* idx, int n) {
  Matrix4x4f r;
  // The loop accumulates into r, so it has to start at zero. Weights are used as given and are not
  // normalised; a sum other than 1 would scale the whole matrix.
  r.SetZero();
  for (int k = 0; k < n; ++k)
    for (int e = 0; e < 16; ++e) r.m_Data[e] += w[k] * bones[idx[k]].m_Data[e];
  return r;
}
}  // namespace

TEST(VectorKernels, SkinningMatchesBlendedMatricesForEveryKernel) {
  const SkinFixture fixture;
  const size_t count = 4;
  std::vector<int32_t> one(count);
  std::vector<BoneInfluence2> two(count);
  std::vector<BoneInfluence> four(count);
  for (size_t v = 0; v < count; ++v) {
    // Vertices 0 to 3 use bones 0, 3, 2 and 1, so a kernel that took the vertex number for the
    // bone index would fail.
    one[v] = int32_t((v * 3) % 4);
    two[v] = BoneInfluence2{{0.7f, 0.3f}, {int32_t(v % 4), int32_t((v + 1) % 4)}};
    // Vertex 1 gets bones 1, 3, 3, 0 and vertex 3 gets 3, 3, 1, 0, so a bone listed twice must
    // contribute both of its weights.
    four[v] = BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f}, {int32_t(v % 4), 3, int32_t((v + 2) % 4), 0}};
  }

  for (int bonesPerVertex : {1, 2, 4}) {
    for (int layout = 0; layout < 3; ++layout) {
      const bool normal = layout >= 1, tangent = layout == 2;
      const size_t stride = size_t(GetSkinVertexStride(normal, tangent));
      std::vector<uint8_t> in(count * stride);
      for (size_t i = 0; i < in.size() / 4; ++i) PutFloat(in.data() + 4 * i, Value(int(i) * 7 + layout));
      std::vector<uint8_t> expected(in.size());
      for (size_t v = 0; v < count; ++v) {
        Matrix4x4f b;
        if (bonesPerVertex == 1) {
          b = fixture.bones[one[v]];
        } else if (bonesPerVertex == 2) {
          b = Blend(fixture.bones, two[v].weight, two[v].boneIndex, 2);
        } else {
          b = Blend(fixture.bones, four[v].weight, four[v].boneIndex, 4);
        }
        // Input and output share one layout in skinning, so the same stride addresses both
        // buffers.
        SkinReference(b, in.data() + v * stride, normal, tangent, expected.data() + v * stride);
      }
      // The influences are passed untyped, and bonesPerVertex alone tells how they are read: plain
      // int32_t indices for 1, BoneInfluence2 for 2 and BoneInfluence for 4. The two must be kept
      // in step.
      const void* influences = bonesPerVertex == 1   ? static_cast<const void*>(one.data())
                               : bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                                     : static_cast<const void*>(four.data());
      GuardedBuffer out(in.size());
      ASSERT_TRUE(
          SkinVertices(bonesPerVertex, normal, tangent, fixture.bones, in.data(), count, influences, out.data()));
      EXPECT_TRUE(BytesNear(out.data(), expected.data(), expected.size() / 4))
          << bonesPerVertex << " bones, layout " << layout;
      EXPECT_TRUE(out.GuardIntact()) << bonesPerVertex << " bones, layout " << layout;
    }
  }
}

TEST(VectorKernels, SkinningWeightsAndRefusals) {
  const SkinFixture fixture;
  const float vertex[10] = {1, -2, 0.5f, 0, 1, 0, 1, 0, 0, 1};
  const int32_t bone = 2;
  GuardedBuffer single(40), quad(40), pair(40);
  ASSERT_TRUE(SkinVertices(1, true, true, fixture.bones, vertex, 1, &bone, single.data()));
  // All the weight is on bone 2, so the result has to equal the single-bone one. The unused slots
  // still name valid bones, because a kernel may load them before multiplying by 0.
  const BoneInfluence firstOnly{{1, 0, 0, 0}, {2, 0, 1, 3}};
  ASSERT_TRUE(SkinVertices(4, true, true, fixture.bones, vertex, 1, &firstOnly, quad.data()));
  // Both halves name bone 2, and 0.5 * B + 0.5 * B gives B again.
  const BoneInfluence2 halves{{0.5f, 0.5f}, {2, 2}};
  ASSERT_TRUE(SkinVertices(2, true, true, fixture.bones, vertex, 1, &halves, pair.data()));
  EXPECT_TRUE(BytesNear(quad.data(), single.data(), 10));
  EXPECT_TRUE(BytesNear(pair.data(), single.data(), 10));
  EXPECT_EQ(single.Float(36), 1.0f);  // the tangent's sign is copied
  EXPECT_TRUE(single.GuardIntact() && quad.GuardIntact() && pair.GuardIntact());

  GuardedBuffer refused(40);
  EXPECT_FALSE(SkinVertices(1, false, true, fixture.bones, vertex, 1, &bone, refused.data()));
  // Three bones per vertex have no kernel, yet the call returns true, unlike the tangent without a
  // normal. In both cases the output stays unwritten, so true alone does not show that vertices
  // were produced.
  EXPECT_TRUE(SkinVertices(3, true, true, fixture.bones, vertex, 1, &bone, refused.data()));
  EXPECT_TRUE(refused.Untouched());
}
