// CPU skinning and blend shapes: the reserved identity matrix, blend-shape weights and frames,
// bone blending through the portable and the vectorized routines, the last-vertex scratch
// path, and skinning jobs on the workers.

#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Meshes/Mesh.h"

namespace skin_tests {

// Builds a repeatable matrix with no special structure from a seed. The storage is column by
// column, so 12 to 14 are the translation. The loop also fills 3, 7 and 11, the bottom row, so a
// routine that let that row into its result would differ from the expected values, which use the
// upper three rows.
Matrix4x4f MakeMatrix(float seed) {
  Matrix4x4f m(Matrix4x4f::kInitIdentity);
  for (int32_t k = 0; k < 12; ++k) m.m_Data[k] = std::sin(seed * 1.7f + float(k) * 0.9f);
  m.m_Data[12] = seed;
  m.m_Data[13] = -2.0f * seed;
  m.m_Data[14] = 0.5f + seed;
  return m;
}

// The fixed seed makes a failure repeatable with the same standard library. The exact numbers may
// differ between libraries, so no test should hard-code them.
std::vector<float> RandomVertices(size_t count, size_t floatsPerVertex, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  std::vector<float> v(count * floatsPerVertex);
  for (float& f : v) f = d(rng);
  return v;
}

// A record over caller-owned vertices, freed by the test.
struct Skin {
  SkinMeshInfo* info;
  // Clearing freeAfterJob leaves the destructor as the one place that frees the record.
  Skin(int32_t bones, int32_t shapes) : info(AllocateSkinMeshInfo(bones, shapes)) { info->freeAfterJob = false; }
  ~Skin() { FreeSkinMeshInfo(info); }
  SkinMeshInfo* operator->() { return info; }
};

// A blend-shape set: one channel per entry of `frames` (full weights), every shape moving
// vertex 0 by (1, 0, 0) times (shape index + 1).
BlendShapeData MakeShapes(const std::vector<std::vector<float>>& frames) {
  BlendShapeData data;
  uint32_t shape = 0;
  // The running shape index ties the arrays together. For frames {{50, 100}, {100}} channel 0
  // starts at shape 0 with two frames and channel 1 at shape 2 with one, and the three shapes move
  // vertex 0 by 1, 2 and 3.
  for (const std::vector<float>& channel : frames) {
    MeshBlendShapeChannel c;
    c.frameIndex = int32_t(shape);
    c.frameCount = int32_t(channel.size());
    data.channels.push_back(c);
    for (float full : channel) {
      BlendShapeVertex v;
      v.vertex = Vector3f(float(shape + 1), 0, 0);
      v.index = 0;
      MeshBlendShape s;
      // Read before the push_back below, so it is the index the new vertex is about to get.
      s.firstVertex = uint32_t(data.vertices.size());
      s.vertexCount = 1;
      data.vertices.push_back(v);
      data.shapes.push_back(s);
      data.fullWeights.push_back(full);
      ++shape;
    }
  }
  // Records keep a pointer to this set, so the caller has to hold it in a local that outlives the
  // skinning call.
  return data;
}

}  // namespace skin_tests

using namespace skin_tests;

TEST(CpuSkinning, WithoutBonesAndShapesTheReservedMatrixIsTheIdentityAndMayBeSet) {
  std::vector<float> src = {1, 2, 3, 4, 5, 6, 7, 8};  // two vertices of 16 bytes
  std::vector<float> dst(8, -1);
  Skin s(0, 0);
  // Even with zero bones one matrix is allocated, so the pointer can be written through further
  // down.
  ASSERT_NE(s->cachedPose, nullptr);
  s->source = src.data();
  s->destination = dst.data();
  s->inStride = s->outStride = 16;
  s->vertexCount = 2;
  DeformSkinnedMesh(*s.info);
  EXPECT_EQ(dst, src);
  Matrix4x4f scale(Matrix4x4f::kInitIdentity);
  scale.m_Data[0] = 2.0f;
  scale.m_Data[5] = 3.0f;
  scale.m_Data[12] = 100.0f;  // translation is not applied: the 3x3 part only
  *s->cachedPose = scale;
  DeformSkinnedMesh(*s.info);
  // The first vertex (1, 2, 3) becomes (2, 6, 3) and the second (5, 6, 7) becomes (10, 18, 7). The
  // fourth float of each, 4 and 8, is copied unscaled because it is not part of the position.
  EXPECT_EQ(dst, (std::vector<float>{2, 6, 3, 4, 10, 18, 7, 8}));
}

TEST(CpuSkinning, BlendShapeWeightsFollowTheirFrames) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> frames;
    std::vector<float> weights;
    float x;  // expected x of vertex 0 (rest 0)
  };
  const Case cases[] = {
      {"tiny weight adds nothing", {{100}}, {0.00005f}, 0.0f},
      {"full weight applies fully", {{100}}, {100.0f}, 1.0f},
      {"a single shape caps at weight 1", {{100}}, {150.0f}, 1.0f},
      {"below the first frame scales it", {{50, 100}}, {25.0f}, 0.5f},
      {"halfway between two frames applies each by half", {{50, 100}}, {75.0f}, 0.5f * 1 + 0.5f * 2},
      {"beyond the last frame applies the last fully", {{50, 100}}, {130.0f}, 2.0f},
      {"equal full weights are skipped", {{50, 50, 100}}, {50.0f}, 0.0f},
      {"two channels add up", {{100}, {100}}, {50.0f, 100.0f}, 0.5f + 2.0f},
  };
  // With frames at 50 and 100, a weight of 25 applies 25 / 50 = 0.5 of the first shape. At 75 it
  // is (75 - 50) / (100 - 50) = 0.5 of the way, so both shapes apply by half: 0.5 * 1 + 0.5 * 2 =
  // 1.5. Beyond the last frame nothing is extrapolated: 130 gives the last shape's 2. Two frames
  // at the same full weight leave no span to divide by, and the expected result there is 0.
  for (const Case& c : cases) {
    const BlendShapeData data = MakeShapes(c.frames);
    Skin s(0, int32_t(c.weights.size()));
    // Different fills for source and destination show whether a vertex was written at all.
    std::vector<float> src(6, 0.0f), dst(6, -1.0f);
    s->source = src.data();
    s->destination = dst.data();
    s->inStride = s->outStride = 12;
    s->vertexCount = 2;
    s->blendshapes = &data;
    s->blendshapeCount = int32_t(c.weights.size());
    // The weights live inside the record, sized by the shape count given at allocation, so that
    // count has to match the number copied here.
    std::memcpy(s->blendshapeWeights, c.weights.data(), c.weights.size() * 4);
    DeformSkinnedMesh(*s.info);
    EXPECT_NEAR(dst[0], c.x, 1e-6f) << c.what;
    // Float 3 is the x of vertex 1, which no shape touches; it still has to be copied.
    EXPECT_EQ(dst[3], 0.0f) << c.what;
  }
}

TEST(CpuSkinning, WeightsAtTheThresholdWithoutBonesCopyExactly) {
  const BlendShapeData data = MakeShapes({{100}});
  Skin s(0, 1);
  std::vector<float> src = {1.5f, 2.5f, 3.5f}, dst(3, 0.0f);
  s->source = src.data();
  s->destination = dst.data();
  s->inStride = s->outStride = 12;
  s->vertexCount = 1;
  s->blendshapes = &data;
  // A weight equal to the threshold counts as off. With no bones either, nothing is left to
  // compute, so the comparison below can ask for exact equality.
  s->blendshapeWeights[0] = 0.0001f;
  DeformSkinnedMesh(*s.info);
  EXPECT_EQ(dst, src);
}

TEST(CpuSkinning, TwoBonesBlendTheirMatricesAndTheTangentSignIsKept) {
  // Packed 40-byte vertices take the vectorized kernel; 48-byte ones the portable routine.
  std::vector<Matrix4x4f> bones;
  // Six different matrices, although the influences name just 3 and 5, so that a wrong index shows
  // up as a wrong position.
  for (int32_t b = 0; b < 6; ++b) bones.push_back(MakeMatrix(float(b)));
  for (int32_t stride : {40, 48}) {
    // The stride is in bytes and the arrays hold floats, hence the division by 4. At 48 bytes the
    // last two floats of a vertex belong to no attribute.
    std::vector<float> src(size_t(stride / 4) * 2, 0.0f), dst(src.size(), 0.0f);
    const float pos[3] = {0.5f, -1.0f, 2.0f}, nrm[3] = {0, 1, 0}, tan[4] = {1, 0, 0, -1};
    for (size_t v = 0; v < 2; ++v) {
      float* p = src.data() + v * size_t(stride / 4);
      std::memcpy(p, pos, 12);
      std::memcpy(p + 3, nrm, 12);
      std::memcpy(p + 6, tan, 16);
    }
    BoneInfluence2 inf[2];
    for (BoneInfluence2& i : inf) {
      i.weight[0] = 0.25f;
      i.weight[1] = 0.75f;
      i.boneIndex[0] = 3;
      i.boneIndex[1] = 5;
    }
    Skin s(6, 0);
    std::memcpy(static_cast<void*>(s->cachedPose), bones.data(), 6 * sizeof(Matrix4x4f));
    s->source = src.data();
    s->destination = dst.data();
    s->inStride = s->outStride = stride;
    s->normalOffset = 12;
    s->tangentOffset = 24;
    s->skinNormals = s->skinTangents = true;
    s->boneCount = 6;
    // The bone count per vertex tells the routine how to read the untyped influence pointer, so it
    // must match the BoneInfluence2 array assigned next.
    s->bonesPerVertex = 2;
    s->boneInfluences = inf;
    s->vertexCount = 2;
    DeformSkinnedMesh(*s.info);
    for (size_t v = 0; v < 2; ++v) {
      const float* o = dst.data() + v * size_t(stride / 4);
      for (int32_t r = 0; r < 3; ++r) {
        // The expected value blends the two matrices first and then transforms the position, with
        // 1 as its fourth component so that the translation takes part.
        float expected = 0.0f;
        for (int32_t col = 0; col < 4; ++col) {
          const float m = 0.25f * bones[3].Get(r, col) + 0.75f * bones[5].Get(r, col);
          expected += m * (col < 3 ? pos[col] : 1.0f);
        }
        EXPECT_NEAR(o[r], expected, 1e-5f) << "stride " << stride << " row " << r;
        // The normal (0, 1, 0) picks out column 1 of the blended matrix. The translation does not
        // apply, and the result is not brought back to unit length.
        const float n = 0.25f * bones[3].Get(r, 1) + 0.75f * bones[5].Get(r, 1);
        EXPECT_NEAR(o[3 + r], n, 1e-5f);
      }
      // Float 9 is the fourth tangent component, 6 + 3. It is a sign and must not pass through the
      // matrix.
      EXPECT_EQ(o[9], -1.0f) << "tangent w copied";
    }
  }
}

TEST(CpuSkinning, PortableAndVectorizedRoutinesAgree) {
  // Tolerance: 1e-5 relative to the magnitude of the inputs (fused or reordered products).
  std::vector<Matrix4x4f> bones;
  for (int32_t b = 0; b < 8; ++b) bones.push_back(MakeMatrix(0.3f * float(b) + 0.1f));
  for (int32_t bonesPerVertex : {1, 2, 4}) {
    // The three groups are position only, position with normal, and all three attributes. Tangents
    // without normals are left out because the vectorized routine refuses that layout.
    for (int32_t group = 0; group < 3; ++group) {
      const bool normals = group >= 1, tangents = group == 2;
      const int32_t stride = GetSkinVertexStride(normals, tangents);
      // The last vertex takes its own path through a scratch buffer. A count of 1 runs just that
      // path, 2 adds one ordinary vertex, and 37 gives a longer run.
      for (int32_t count : {1, 2, 37}) {
        std::vector<float> src = RandomVertices(size_t(count), size_t(stride / 4), uint32_t(count + group));
        std::vector<uint8_t> influences;
        std::mt19937 rng(uint32_t(bonesPerVertex * 7 + count));
        for (int32_t v = 0; v < count; ++v) {
          // The influence layout depends on the count: one bone is a bare 4-byte index with no
          // weight, while two or four bones are all weights followed by all indices. The byte
          // array is built to match.
          if (bonesPerVertex == 1) {
            const int32_t index = int32_t(rng() % 8);
            influences.insert(influences.end(), reinterpret_cast<const uint8_t*>(&index),
                              reinterpret_cast<const uint8_t*>(&index) + 4);
            continue;
          }
          float w[4];
          int32_t idx[4];
          float sum = 0.0f;
          // Adding 1 keeps each weight above zero, so the sum can be divided by and the weights
          // then add up to 1.
          for (int32_t b = 0; b < bonesPerVertex; ++b) sum += (w[b] = float(rng() % 100 + 1));
          for (int32_t b = 0; b < bonesPerVertex; ++b) {
            w[b] /= sum;
            idx[b] = int32_t(rng() % 8);
          }
          influences.insert(influences.end(), reinterpret_cast<const uint8_t*>(w),
                            reinterpret_cast<const uint8_t*>(w) + 4 * bonesPerVertex);
          influences.insert(influences.end(), reinterpret_cast<const uint8_t*>(idx),
                            reinterpret_cast<const uint8_t*>(idx) + 4 * bonesPerVertex);
        }
        std::vector<float> a(src.size(), 0.0f), b(src.size(), 0.0f);
        Skin s(8, 0);
        std::memcpy(static_cast<void*>(s->cachedPose), bones.data(), 8 * sizeof(Matrix4x4f));
        s->source = src.data();
        s->inStride = s->outStride = stride;
        s->normalOffset = 12;
        s->tangentOffset = 24;
        s->skinNormals = normals;
        s->skinTangents = tangents;
        s->bonesPerVertex = bonesPerVertex;
        s->boneInfluences = influences.data();
        s->vertexCount = count;
        // One record runs through both routines with just the destination changed, so any
        // difference comes from the routines and not from their input.
        s->destination = a.data();
        SkinGeneric(*s.info);
        s->destination = b.data();
        // True means the routine took the layout. Without this check a refusal would leave the
        // output at zero and look like a numeric difference.
        ASSERT_TRUE(SkinVectorized(*s.info));
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_NEAR(a[i], b[i], 1e-5f * 8.0f) << bonesPerVertex << " bones, group " << group << ", float " << i;
      }
    }
  }
}

TEST(CpuSkinning, OddLayoutsUseThePortableRoutinesAndBadBoneCountsSkinNothing) {
  Matrix4x4f bones[1] = {MakeMatrix(1.0f)};
  const int32_t index = 0;
  struct Case {
    int32_t bonesPerVertex;
    bool normals, tangents;
    int32_t stride;
    bool vectorized;
  };
  // The first case has tangents without normals, which the vectorized routine refuses, so the
  // portable one does the work. The second has three bones per vertex: the vectorized routine
  // reports it as handled, so nothing falls back, yet no vertex is written.
  for (const Case c : {Case{1, false, true, 40, false}, Case{3, false, false, 12, true}}) {
    // The fill of 7 marks floats that were not written.
    std::vector<float> src = {1, 2, 3, 0, 0, 1, 1, 0, 0, 1}, dst(10, 7.0f);
    Skin s(1, 0);
    s->cachedPose[0] = bones[0];
    s->boneCount = 1;
    s->source = src.data();
    s->destination = dst.data();
    s->inStride = s->outStride = c.stride;
    s->tangentOffset = 24;
    s->skinNormals = c.normals;
    s->skinTangents = c.tangents;
    s->bonesPerVertex = c.bonesPerVertex;
    s->boneInfluences = &index;
    s->vertexCount = 1;
    // This call comes before DeformSkinnedMesh on the same buffers, so in the three-bone case the
    // check for an untouched destination covers both calls.
    EXPECT_EQ(SkinVectorized(*s.info), c.vectorized);
    DeformSkinnedMesh(*s.info);
    if (c.bonesPerVertex == 3) {
      EXPECT_EQ(dst, std::vector<float>(10, 7.0f)) << "nothing skinned";
    } else {
      const Vector3f p = bones[0].MultiplyPoint3(Vector3f(1, 2, 3));
      EXPECT_NEAR(dst[0], p.x, 1e-5f) << "one vertex through the scratch path";
      EXPECT_NEAR(dst[2], p.z, 1e-5f);
      EXPECT_EQ(dst[3], src[3]) << "stored with the four bytes after it";
      EXPECT_EQ(dst[6], 7.0f) << "tangents without normals: the position only";
    }
  }
}

namespace skin_tests {
struct CountedBuffer : SharedGfxData {
  explicit CountedBuffer(std::atomic<int>* released) : released(released) {}
  // Counting in the destructor lets the test see that the last reference was dropped, not merely
  // that a release was called.
  ~CountedBuffer() override { released->fetch_add(1); }
  std::atomic<int>* released;
};
}  // namespace skin_tests

TEST(CpuSkinning, JobsOnTheWorkersSkinAndFreeTheirRecords) {
  const bool ownQueue = GetJobQueue() == nullptr;
  if (ownQueue) {
    SetProcessorCountOverride(5);
    CreateJobQueue();
  }
  Matrix4x4f shift(Matrix4x4f::kInitIdentity);
  // Element 12 is the x translation, so skinning adds 10 to x and leaves y and z as they are.
  shift.m_Data[12] = 10.0f;
  constexpr int32_t kJobs = 16, kVertices = 64;
  std::vector<std::vector<float>> src(kJobs), dst(kJobs);
  std::vector<int32_t> indices(kVertices, 0);
  // Sized up front, so the tokens and the vertex arrays keep their addresses while jobs are using
  // them.
  std::vector<JobCompletionToken> tokens(kJobs);
  std::atomic<int> released{0};
  for (int32_t j = 0; j < kJobs; ++j) {
    src[size_t(j)] = RandomVertices(kVertices, 3, uint32_t(j));
    dst[size_t(j)].assign(src[size_t(j)].size(), 0.0f);
    SkinMeshInfo* info = AllocateSkinMeshInfo(1, 0);
    // This default hands the record to the job, so nothing here may touch it once it is submitted.
    EXPECT_TRUE(info->freeAfterJob);
    info->cachedPose[0] = shift;
    info->source = src[size_t(j)].data();
    // The output goes in through outputOverride; destination is left unset in this test.
    info->outputOverride = dst[size_t(j)].data();
    info->inStride = info->outStride = 12;
    info->boneCount = 1;
    info->bonesPerVertex = 1;
    info->boneInfluences = indices.data();
    info->vertexCount = kVertices;
    // No delete in the test matches this allocation. The record holds the one reference, and
    // giving it back when the record is freed is what destroys the buffer.
    CountedBuffer* held = new (VELTO_MALLOC(kMemVertexData, sizeof(CountedBuffer))) CountedBuffer(&released);
    info->heldBuffer = held;
    SubmitJob(tokens[size_t(j)], &SkinMeshJob, info);
  }
  // All jobs have to finish before the results are compared, and before the local arrays they read
  // and write go out of scope.
  for (JobCompletionToken& t : tokens) WaitForJobCompletion(t);
  // Sixteen releases for sixteen jobs: each record was freed and gave its buffer back once.
  EXPECT_EQ(released, kJobs);
  // The comparison is exact because the matrix has ones and zeros apart from the translation:
  // every third float, x, gains 10 and the others come through unchanged.
  for (int32_t j = 0; j < kJobs; ++j)
    for (size_t i = 0; i < src[size_t(j)].size(); ++i)
      ASSERT_EQ(dst[size_t(j)][i], src[size_t(j)][i] + (i % 3 == 0 ? 10.0f : 0.0f));
  if (ownQueue) {
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
}

TEST(BlendShapeData, ChannelsAreFoundByExactNameAndClearedWithTheRest) {
  BlendShapeData data = MakeShapes({{100}, {100}});
  data.channels[0].name = "Smile";
  data.channels[1].name = "smile";
  // The two names differ in case alone, so a search that ignored case would stop at channel 0. The
  // shortened name below rules out prefix matches, and -1 is the answer when nothing fits.
  EXPECT_EQ(FindBlendShapeChannel(data, "smile"), 1);
  EXPECT_EQ(FindBlendShapeChannel(data, "Smile"), 0);
  EXPECT_EQ(FindBlendShapeChannel(data, "Smil"), -1);
  ClearBlendShapeData(data);
  EXPECT_TRUE(data.vertices.empty() && data.shapes.empty() && data.channels.empty() && data.fullWeights.empty());
}
