// Matrix kernels against glm, the standard header-only peer, in the same run.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"

namespace {
// Times matrix multiplication, general and affine inversion, and the transformation of 4096
// points, pairing the engine's kernels with glm equivalents. Every input matrix comes from
// MakeMatrix, and the glm side loads the same 16 floats through make_mat4, so a pair with equal
// seeds works on equal numbers. The affine pair first clears the one element that makes the matrix
// non-affine.
Matrix4x4f MakeMatrix(float seed) {
  Matrix4x4f m;
  m.SetTranslationRotationScale(Vector3f(seed, 2 * seed, -seed), Normalize(Quaternionf(0.1f, seed, 0.3f, 0.9f)),
                                Vector3f(1.5f, 0.5f, 2));
  // Puts a nonzero value in the bottom row of the first column, 0.004 for seed 0.4, so the last
  // row is no longer 0, 0, 0, 1.
  m.m_Data[3] = 0.01f * seed;  // keep it general
  return m;
}

void BM_MultiplyMatrices4x4(benchmark::State& state) {
  Matrix4x4f a = MakeMatrix(0.2f), b = MakeMatrix(0.7f), out;
  for (auto _ : state) {
    // Passing the inputs through here makes the compiler assume they may have changed; otherwise
    // it could compute the constant product once and move it out of the loop.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    MultiplyMatrices4x4(a, b, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MultiplyMatrices4x4);

void BM_GlmMultiply(benchmark::State& state) {
  glm::mat4 a = glm::make_mat4(MakeMatrix(0.2f).m_Data), b = glm::make_mat4(MakeMatrix(0.7f).m_Data), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    out = a * b;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GlmMultiply);

void BM_InvertMatrix4x4Full(benchmark::State& state) {
  Matrix4x4f a = MakeMatrix(0.4f), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // The returned value is consumed as well as the output matrix, so neither part of the work can
    // be dropped.
    benchmark::DoNotOptimize(InvertMatrix4x4Full(a, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_InvertMatrix4x4Full);

void BM_InvertAffineMatrix(benchmark::State& state) {
  Matrix4x4f a = MakeMatrix(0.4f), out;
  // Restores the last row to 0, 0, 0, 1, the form an affine inverse relies on.
  a.m_Data[3] = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(InvertAffineMatrix(a, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_InvertAffineMatrix);

void BM_GlmInverse(benchmark::State& state) {
  glm::mat4 a = glm::make_mat4(MakeMatrix(0.4f).m_Data), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    out = glm::inverse(a);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GlmInverse);

void BM_GlmAffineInverse(benchmark::State& state) {
  Matrix4x4f m = MakeMatrix(0.4f);
  m.m_Data[3] = 0.0f;
  glm::mat4 a = glm::make_mat4(m.m_Data), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    out = glm::affineInverse(a);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GlmAffineInverse);

void BM_TransformPointsStrided(benchmark::State& state) {
  const Matrix4x4f m = MakeMatrix(0.3f);
  // Static storage keeps the two arrays, 4096 * 12 = 49152 bytes each, off the stack.
  static Vector3f in[4096], out[4096];
  for (int i = 0; i < 4096; ++i) in[i] = Vector3f(float(i), 1.0f, -float(i));
  for (auto _ : state) {
    TransformPointsStrided(m, in, sizeof(Vector3f), out, sizeof(Vector3f), 4096);
    benchmark::DoNotOptimize(out);
  }
  // Counts points rather than calls, so the reported rate is points per second, as in the glm
  // peer.
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_TransformPointsStrided);

void BM_GlmTransformPoints(benchmark::State& state) {
  const glm::mat4 m = glm::make_mat4(MakeMatrix(0.3f).m_Data);
  static glm::vec3 in[4096], out[4096];
  for (int i = 0; i < 4096; ++i) in[i] = glm::vec3(float(i), 1.0f, -float(i));
  for (auto _ : state) {
    // A w of 1 lets the translation apply; the conversion back to vec3 drops the resulting w
    // without dividing by it.
    for (int i = 0; i < 4096; ++i) out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_GlmTransformPoints);
}  // namespace

BENCHMARK_MAIN();
