// The vertex-stream transform and skinning kernels against a plain scalar loop over the same
// data and against memcpy of the same number of bytes (the bandwidth ceiling), in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace {
constexpr size_t kVertices = 16384;

// The quaternion is normalized because only a unit one gives a pure rotation. The seed changes
// both translation and rotation, so different seeds give different matrices, while the uneven
// scale stays the same.
Matrix4x4f MakeMatrix(float seed) {
  Matrix4x4f m;
  m.SetTranslationRotationScale(Vector3f(seed, 1, -seed), Normalize(Quaternionf(0.2f, seed, 0.1f, 0.9f)),
                                Vector3f(1.2f, 0.8f, 1.0f));
  return m;
}

// Fills the buffer with floats between -1 and 1. Arbitrary bit patterns could be NaN or denormal
// and slow the arithmetic down. If count is not a multiple of 4, the last bytes stay zero.
std::vector<uint8_t> MakeBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i + 4 <= count; i += 4) {
    const float f = std::sin(float(i) * 0.01f);
    std::memcpy(bytes.data() + i, &f, 4);
  }
  return bytes;
}

// Copies through memcpy because a byte pointer into a packed stream promises neither float
// alignment nor a float object to refer to.
inline Vector3f Read3(const uint8_t* p) {
  float f[3];
  std::memcpy(f, p, 12);
  return Vector3f(f[0], f[1], f[2]);
}
// Relies on Vector3f beginning with its three floats, packed into 12 bytes.
inline void Write3(uint8_t* p, const Vector3f& v) { std::memcpy(p, &v, 12); }

// Stream layout: position, normal, tangent, then `extra` bytes of attributes.
struct StreamData {
  bool tangent;
  // The strides must stay declared before the buffers: members are initialized in declaration
  // order, and both buffer sizes are computed from them. With a tangent and 20 extra bytes the
  // input stride is 24 + 16 + 20 = 60.
  int extra, stride, outStride;
  std::vector<uint8_t> in, out;
  StreamData(bool hasTangent, int extraBytes)
      : tangent(hasTangent),
        extra(extraBytes),
        stride(24 + (hasTangent ? 16 : 0) + extraBytes),
        outStride(GetTransformVertexStreamOutputStride(true, hasTangent, extraBytes)),
        in(MakeBytes(kVertices * size_t(stride))),
        out(kVertices * size_t(outStride)) {}
  int ExtraOffset() const { return 24 + (tangent ? 16 : 0); }
};

// The output order differs from the input: position, normal, extra bytes, then the tangent at the
// end. With 20 extra bytes the tangent moves from byte 24 to byte 44.
void StreamScalar(const StreamData& d, const Matrix4x4f& m, uint8_t* out) {
  const uint8_t* v = d.in.data();
  for (size_t i = 0; i < kVertices; ++i, v += d.stride, out += d.outStride) {
    Write3(out, m.MultiplyPoint3(Read3(v)));
    // Normals and tangents are directions, so they go through the vector product, which leaves out
    // the translation that positions get.
    Write3(out + 12, m.MultiplyVector3(Read3(v + 12)));
    std::memcpy(out + 24, v + d.ExtraOffset(), size_t(d.extra));
    if (d.tangent) {
      Write3(out + 24 + d.extra, m.MultiplyVector3(Read3(v + 24)));
      // The tangent's fourth float is not part of the direction and is copied unchanged, from byte
      // 36 of the input.
      std::memcpy(out + 36 + d.extra, v + 36, 4);
    }
  }
}

void BM_TransformStream_Kernel(benchmark::State& state) {
  StreamData d(state.range(0) != 0, int(state.range(1)));
  const Matrix4x4f m = MakeMatrix(0.3f);
  // Picked from the table once, outside the loop, so the time covers the kernel and not the
  // choice. The index must come from the same tangent and extra values that shaped the buffers.
  const TransformVertexStreamFunc kernel =
      kTransformVertexStreamKernels[GetTransformVertexStreamKernelIndex(true, d.tangent, d.extra)];
  for (auto _ : state) {
    // The input is bounded by an end pointer and not a vertex count. The attribute and tangent
    // pointers address the first vertex, at bytes 40 and 24 when there is a tangent.
    kernel(d.in.data(), d.in.data() + d.in.size(), d.in.data() + d.ExtraOffset(), m, d.out.data(), d.stride,
           d.in.data() + 24);
    // Together these two make the written buffer count as used, so the compiler can neither drop
    // the writes nor merge iterations.
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.in.size() + d.out.size()));
}
BENCHMARK(BM_TransformStream_Kernel)->ArgNames({"tangent", "extra"})->Args({0, 8})->Args({1, 8})->Args({1, 20});

void BM_TransformStream_ScalarLoop(benchmark::State& state) {
  StreamData d(state.range(0) != 0, int(state.range(1)));
  const Matrix4x4f m = MakeMatrix(0.3f);
  for (auto _ : state) {
    StreamScalar(d, m, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.in.size() + d.out.size()));
}
BENCHMARK(BM_TransformStream_ScalarLoop)->ArgNames({"tangent", "extra"})->Args({0, 8})->Args({1, 8})->Args({1, 20});

// Copying the output's worth of the input: reads and writes as many bytes as the kernel writes.
void BM_TransformStream_Memcpy(benchmark::State& state) {
  StreamData d(state.range(0) != 0, int(state.range(1)));
  for (auto _ : state) {
    // Needs an input at least as long as the output, since the length is taken from the output.
    std::memcpy(d.out.data(), d.in.data(), d.out.size());
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * d.out.size()));
}
BENCHMARK(BM_TransformStream_Memcpy)->ArgNames({"tangent", "extra"})->Args({0, 8})->Args({1, 8})->Args({1, 20});

// Vertices of 40 bytes: position, normal and a four-float tangent, the same layout in and out.
struct SkinData {
  static constexpr int kBones = 64;
  Matrix4x4f bones[kBones];
  std::vector<BoneInfluence> influences;
  std::vector<uint8_t> in, out;
  SkinData() : influences(kVertices), in(MakeBytes(kVertices * 40)), out(kVertices * 40) {
    for (int i = 0; i < kBones; ++i) bones[i] = MakeMatrix(0.05f * float(i));
    for (size_t v = 0; v < kVertices; ++v) {
      // Neighbouring vertices use different bones, so a blended matrix cannot be carried over to
      // the next one. Vertex 63 takes bones 63, 0, 6 and 12 by wrapping at 64. The weights add up
      // to 1, which keeps the blend a proper affine matrix.
      const int32_t b = int32_t(v % kBones);
      influences[v] =
          BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f}, {b, (b + 1) % kBones, (b + 7) % kBones, (b + 13) % kBones}};
    }
  }
};

void SkinScalar(const SkinData& d, uint8_t* out) {
  const uint8_t* v = d.in.data();
  for (size_t i = 0; i < kVertices; ++i, v += 40, out += 40) {
    const BoneInfluence& inf = d.influences[i];
    Matrix4x4f b;
    // Blends the four matrices element by element first and then transforms once per attribute,
    // instead of transforming each attribute by four bones and mixing the results.
    for (int e = 0; e < 16; ++e) {
      b.m_Data[e] =
          d.bones[inf.boneIndex[0]].m_Data[e] * inf.weight[0] + d.bones[inf.boneIndex[1]].m_Data[e] * inf.weight[1] +
          d.bones[inf.boneIndex[2]].m_Data[e] * inf.weight[2] + d.bones[inf.boneIndex[3]].m_Data[e] * inf.weight[3];
    }
    Write3(out, b.MultiplyPoint3(Read3(v)));
    Write3(out + 12, b.MultiplyVector3(Read3(v + 12)));
    Write3(out + 24, b.MultiplyVector3(Read3(v + 24)));
    std::memcpy(out + 36, v + 36, 4);
  }
}

void BM_Skin4Bones_Kernel(benchmark::State& state) {
  SkinData d;
  for (auto _ : state) {
    SkinVertices(4, true, true, d.bones, d.in.data(), kVertices, d.influences.data(), d.out.data());
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.in.size() + d.out.size()));
}
BENCHMARK(BM_Skin4Bones_Kernel);

void BM_Skin4Bones_ScalarLoop(benchmark::State& state) {
  SkinData d;
  for (auto _ : state) {
    SkinScalar(d, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.in.size() + d.out.size()));
}
BENCHMARK(BM_Skin4Bones_ScalarLoop);

void BM_Skin4Bones_Memcpy(benchmark::State& state) {
  SkinData d;
  for (auto _ : state) {
    std::memcpy(d.out.data(), d.in.data(), d.out.size());
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  // Input and output are equally long here, so twice the output equals the input plus output
  // counted by the other two, and the three rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * d.out.size()));
}
BENCHMARK(BM_Skin4Bones_Memcpy);
}  // namespace

BENCHMARK_MAIN();
