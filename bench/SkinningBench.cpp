// CPU skinning of 10k vertices with four bones each (position, normal and tangent, 40-byte
// vertices, 32 bones): the portable routine and the vectorized kernel against the same
// transform written with glm (blend four matrices, transform point, normal and tangent).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"

namespace {
// The stride of 40 bytes is 10 floats: position at byte 0, normal at 12 and a four-float tangent
// at 24.
constexpr int32_t kVertices = 10000, kBones = 32, kStride = 40;

struct Fixture {
  std::vector<float> source, destination;
  std::vector<BoneInfluence> influences;
  std::vector<Matrix4x4f> bones;
  // Members are initialized in declaration order, so source must stay declared before destination,
  // which takes its size.
  Fixture() : source(size_t(kVertices) * 10), destination(source.size()), influences(kVertices), bones(kBones) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (float& f : source) f = d(rng);
    for (BoneInfluence& inf : influences) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) {
        // Each weight lies between 0.5 and 2.5 before scaling, so the sum is at least about 2 and
        // the division below never meets zero. Afterwards the four add up to 1, within rounding.
        inf.weight[k] = d(rng) + 1.5f;
        sum += inf.weight[k];
        // The remainder keeps the index in 0 to 31. One vertex may name the same bone twice.
        inf.boneIndex[k] = int32_t(rng() % kBones);
      }
      for (float& w : inf.weight) w /= sum;
    }
    for (Matrix4x4f& m : bones) {
      m = Matrix4x4f(Matrix4x4f::kInitIdentity);
      // Each bone is the identity with every element but the last moved by up to 0.1, so no bone
      // is a plain identity that would hide a wrong element.
      for (int32_t k = 0; k < 15; ++k) m.m_Data[k] += 0.1f * d(rng);
      m.m_Data[15] = 1.0f;
    }
  }
  SkinMeshInfo Info() {
    SkinMeshInfo info;
    // Clears the fields that are not set below. The info holds raw pointers into this fixture's
    // vectors, so the fixture must outlive it.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.bonesPerVertex = 4;
    info.boneInfluences = influences.data();
    info.boneCount = kBones;
    info.source = source.data();
    info.destination = destination.data();
    info.inStride = info.outStride = kStride;
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.skinNormals = info.skinTangents = true;
    info.vertexCount = kVertices;
    info.cachedPose = bones.data();
    return info;
  }
};

void BM_SkinPortable(benchmark::State& state) {
  // Each benchmark builds its own fixture from the same seed, so all three skin identical input.
  Fixture f;
  const SkinMeshInfo info = f.Info();
  for (auto _ : state) {
    // Output goes to a separate buffer, so the source stays unchanged and each iteration does the
    // same work.
    SkinGeneric(info);
    benchmark::DoNotOptimize(f.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinPortable);

void BM_SkinVectorized(benchmark::State& state) {
  Fixture f;
  const SkinMeshInfo info = f.Info();
  for (auto _ : state) {
    SkinVectorized(info);
    benchmark::DoNotOptimize(f.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinVectorized);

void BM_SkinGlm(benchmark::State& state) {
  Fixture f;
  std::vector<glm::mat4> bones(kBones);
  // Both matrix types hold 16 column-major floats, so 64 bytes copy straight over, outside the
  // timed loop.
  for (int32_t b = 0; b < kBones; ++b) std::memcpy(&bones[size_t(b)], f.bones[size_t(b)].m_Data, 64);
  for (auto _ : state) {
    const float* in = f.source.data();
    float* out = f.destination.data();
    for (int32_t v = 0; v < kVertices; ++v, in += 10, out += 10) {
      const BoneInfluence& inf = f.influences[size_t(v)];
      // The four matrices are blended first, so position, normal and tangent share one matrix per
      // vertex.
      const glm::mat4 m =
          bones[size_t(inf.boneIndex[0])] * inf.weight[0] + bones[size_t(inf.boneIndex[1])] * inf.weight[1] +
          bones[size_t(inf.boneIndex[2])] * inf.weight[2] + bones[size_t(inf.boneIndex[3])] * inf.weight[3];
      const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
      // The 3x3 part leaves out the translation, which must not move directions. The results are
      // not normalized again.
      const glm::mat3 r(m);
      const glm::vec3 n = r * glm::vec3(in[3], in[4], in[5]);
      const glm::vec3 t = r * glm::vec3(in[6], in[7], in[8]);
      out[0] = p.x, out[1] = p.y, out[2] = p.z;
      out[3] = n.x, out[4] = n.y, out[5] = n.z;
      // The tangent's fourth float is copied unchanged.
      out[6] = t.x, out[7] = t.y, out[8] = t.z, out[9] = in[9];
    }
    benchmark::DoNotOptimize(f.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinGlm);
}  // namespace

// The generated main does no runtime setup, so code added here must work without it.
BENCHMARK_MAIN();
