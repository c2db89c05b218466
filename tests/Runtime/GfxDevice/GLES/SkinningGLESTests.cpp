// GPU skinning by transform feedback: skinned positions, normals and tangents read back from
// the transform-feedback buffer and compared with a CPU reference within 1e-4 per component,
// for each bone storage method and bone count per vertex.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"

namespace {

constexpr float kTolerance = 1e-4f;

TEST(SkinningSources, CapacityStrideAndVersionLines) {
  EXPECT_EQ(SkinBoneCapacity(1), 8u);
  EXPECT_EQ(SkinBoneCapacity(8), 8u);
  EXPECT_EQ(SkinBoneCapacity(9), 16u);
  // One bone needs only a 4-byte index; two need two float weights and two indices, 16 bytes; four
  // need 32. MakeSkinInput packs its stream to these sizes.
  EXPECT_EQ(SkinInfluenceStride(1), 4u);
  EXPECT_EQ(SkinInfluenceStride(2), 16u);
  EXPECT_EQ(SkinInfluenceStride(4), 32u);
  EXPECT_EQ(SkinInfluenceStride(3), 32u) << "3 bones are read as 4, never with a wrong stride";
  const std::string es = GetSkinVertexSource(kGLESLevelES3, kSkinPosition, 3, kTFMethodUniform, 8);
  // rfind with position 0 can match only at the start, so this checks the prefix of the source.
  EXPECT_EQ(es.rfind("#version 300 es\n\nconst int max_bone_count = 8;\nconst highp float", 0), 0u);
  EXPECT_NE(es.find("in ivec4 in_boneIndices;"), std::string::npos);
  const std::string desktop = GetSkinVertexSource(kGLESLevelGL45, kSkinPosition | kSkinNormal, 1, kTFMethodTexture, 16);
  // GLSL wants #version first and #extension ahead of ordinary code, so the order of these lines
  // is part of the check.
  EXPECT_EQ(desktop.rfind("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\n", 0), 0u);
  EXPECT_NE(desktop.find("uniform sampler2D bones;"), std::string::npos);
  EXPECT_EQ(GetSkinFragmentSource(kGLESLevelES3).rfind("#version 300 es\n\nprecision lowp float;\n", 0), 0u);
}

// Ten floats without padding, 40 bytes. sizeof gives the source stride, and the skinned output
// uses 40 bytes per vertex too.
struct SkinVertex {
  float position[3];
  float normal[3];
  float tangent[4];
};

struct Influence {  // the 4-bone layout: weights, then indices
  float weights[4];
  int32_t indices[4];
};

/// Rotations about z, scales and translations, distinct per bone.
std::vector<Matrix4x4f> Bones(int count) {
  std::vector<Matrix4x4f> bones(size_t(count), Matrix4x4f::identity);
  for (int b = 0; b < count; ++b) {
    // Bone 0 turns by 0.3 radians at scale 1.0; bone 1 turns by 0.6 at scale 1.1 and moves by
    // (0.5, -0.25, 0.125). Distinct bones make a wrong index show up as a wrong result.
    const float angle = 0.3f * float(b + 1), s = 1.0f + 0.1f * float(b);
    // The matrix is column-major: elements 12 to 14 hold the translation. Elements not written
    // here keep their identity values.
    float* m = bones[size_t(b)].GetPtr();
    m[0] = std::cos(angle) * s, m[1] = std::sin(angle) * s;
    m[4] = -std::sin(angle) * s, m[5] = std::cos(angle) * s;
    m[10] = s;
    m[12] = 0.5f * float(b), m[13] = -0.25f * float(b), m[14] = 0.125f;
  }
  return bones;
}

// The CPU reference: the weighted sum of the bone matrices applied to point and directions.
void Reference(const std::vector<Matrix4x4f>& bones, const SkinVertex& in, const Influence& influence,
               int bonesPerVertex, float out[10]) {
  float m[16] = {};
  // Three bones are handled as four, matching the influence layout, so the fourth weight counts as
  // well.
  const int used = bonesPerVertex >= 3 ? 4 : bonesPerVertex;
  for (int i = 0; i < used; ++i) {
    // The one-bone stream carries no weights, so the single bone counts in full.
    const float weight = used == 1 ? 1.0f : influence.weights[i];
    if (i > 0 && weight <= 0.0f) continue;
    const float* b = bones[size_t(influence.indices[i])].GetPtr();
    for (int k = 0; k < 16; ++k) m[k] += b[k] * weight;
  }
  m[3] = m[7] = m[11] = 0.0f, m[15] = 1.0f;
  // A w of 1 adds the translation, for positions; a w of 0 leaves it out, for directions.
  auto transform = [&](const float* v, float w, float* r) {
    for (int row = 0; row < 3; ++row) r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * w;
  };
  // The bones scale, so a blended direction no longer has length 1 and must be normalized. The
  // input must not have zero length.
  auto normalize = [](float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= length;
  };
  transform(in.position, 1.0f, out);
  transform(in.normal, 0.0f, out + 3);
  normalize(out + 3);
  transform(in.tangent, 0.0f, out + 6);
  normalize(out + 6);
  // The fourth tangent component passes through unskinned. The input alternates it between -1 and
  // 1, so a constant output would fail.
  out[9] = in.tangent[3];
}

/// Vertices with normals and tangents, each weighted to bonesPerVertex bones, and the
/// influence stream in the layout of that bone count.
void MakeSkinInput(int vertexCount, int boneCount, int bonesPerVertex, std::vector<SkinVertex>& vertices,
                   std::vector<Influence>& influences, std::vector<uint8_t>& influenceBytes) {
  vertices.assign(size_t(vertexCount), SkinVertex{});
  influences.assign(size_t(vertexCount), Influence{});
  influenceBytes.clear();
  for (int v = 0; v < vertexCount; ++v) {
    vertices[size_t(v)] = {
        {float(v) * 0.1f, 1.0f - float(v) * 0.05f, 0.3f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, v % 2 ? 1.0f : -1.0f}};
    Influence& in = influences[size_t(v)];
    // Indices run on from the vertex number and wrap: with 6 bones, vertex 5 uses 5, 0, 1, 2.
    // boneCount must be above zero.
    for (int i = 0; i < 4; ++i) in.indices[i] = (v + i) % boneCount;
    const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    const int used = bonesPerVertex >= 3 ? 4 : bonesPerVertex;
    float sum = 0;
    for (int i = 0; i < used; ++i) sum += weights[i];
    // Dividing by the sum makes the used weights add up to 1. For two bones, 0.4 and 0.3 become
    // about 0.571 and 0.429, and the other two are 0.
    for (int i = 0; i < 4; ++i) in.weights[i] = i < used ? weights[i] / sum : 0.0f;
  }
  // The influence stream in the layout of the bone count: 1 bone index; 2 weights then 2
  // indices; 4 weights then 4 indices.
  for (const Influence& in : influences) {
    const uint8_t* w = reinterpret_cast<const uint8_t*>(in.weights);
    const uint8_t* i = reinterpret_cast<const uint8_t*>(in.indices);
    // Only the leading weights and indices that the layout holds are copied. Sixteen vertices give
    // 64 bytes for one bone, 256 for two and 512 for three or four.
    if (bonesPerVertex == 1) {
      influenceBytes.insert(influenceBytes.end(), i, i + 4);
    } else if (bonesPerVertex == 2) {
      influenceBytes.insert(influenceBytes.end(), w, w + 8);
      influenceBytes.insert(influenceBytes.end(), i, i + 8);
    } else {
      influenceBytes.insert(influenceBytes.end(), w, w + 16);
      influenceBytes.insert(influenceBytes.end(), i, i + 16);
    }
  }
}

/// Every skinned component (position, normal, tangent per vertex) against the reference.
void ExpectMatchesReference(const float* skinned, const std::vector<Matrix4x4f>& bones,
                            const std::vector<SkinVertex>& vertices, const std::vector<Influence>& influences,
                            int bonesPerVertex) {
  for (size_t v = 0; v < vertices.size(); ++v) {
    float expected[10];
    Reference(bones, vertices[v], influences[v], bonesPerVertex, expected);
    // The output is packed at ten floats per vertex: position at 0 to 2, normal at 3 to 5, tangent
    // at 6 to 9. Normal x of vertex 2 is thus float 23. A failure prints the vertex and component.
    for (int c = 0; c < 10; ++c) EXPECT_NEAR(skinned[v * 10 + size_t(c)], expected[c], kTolerance) << v << "/" << c;
  }
}

class SkinningTest : public GLESTargetTest {
 protected:
  // The skin programs and the buffer pool are given up before the base class tears down, and only
  // if Ready() holds.
  void TearDown() override {
    if (Ready()) {
      ReleaseSkinProgramsGLES(api);
      DestroyDataBufferPoolGLES();
    }
    GLESTargetTest::TearDown();
  }

  /// Skins 16 vertices with the pose and compares every component with the reference.
  void SkinAndCompare(int boneCount, int bonesPerVertex, TFMethodKind expectedMethod) {
    // Callers loop over bone counts, so the trace tells which count a failure belongs to.
    SCOPED_TRACE(bonesPerVertex);
    const int vertexCount = 16;
    std::vector<SkinVertex> vertices;
    std::vector<Influence> influences;
    std::vector<uint8_t> influenceBytes;
    MakeSkinInput(vertexCount, boneCount, bonesPerVertex, vertices, influences, influenceBytes);
    DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
    // These wrappers refer to the pool and are destroyed when this method returns, ahead of the
    // TearDown that destroys the pool.
    DrawBufferGLES source(pool, kGfxBufferTargetVertex), influence(pool, kGfxBufferTargetVertex),
        destination(pool, kGfxBufferTargetVertex);
    source.Update(kGfxBufferUsageStatic, 0, uint32_t(vertices.size() * sizeof(SkinVertex)), vertices.data());
    influence.Update(kGfxBufferUsageStatic, 0, uint32_t(influenceBytes.size()), influenceBytes.data());
    // No data is passed, as the skinning job fills this buffer: 16 vertices at 40 bytes make 640.
    destination.Update(kGfxBufferUsageStreamOut, 0, vertexCount * 40, nullptr);

    const std::vector<Matrix4x4f> bones = Bones(boneCount);
    TransformFeedbackSkinPoseBuffer pose(api);
    pose.Update(bones.data(), uint32_t(boneCount));
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to the next bone
    // count.
    ASSERT_NE(pose.GetMethod(), nullptr);
    // The methods should all give the same numbers, so without this check a test could pass on a
    // method other than the one it is named for.
    EXPECT_EQ(pose.GetMethod()->GetKind(), expectedMethod);

    SkinJobGLES job;
    job.source = &source;
    job.sourceStride = sizeof(SkinVertex);
    job.influences = &influence;
    job.pose = &pose;
    job.destination = &destination;
    job.vertexCount = vertexCount;
    job.bonesPerVertex = bonesPerVertex;
    // These three channels give the 3 + 3 + 4 floats per vertex that the comparison expects.
    // Changing them means changing the 40-byte size and the reference layout too.
    job.channels = kSkinPosition | kSkinNormal | kSkinTangent;
    LogCapture capture;
    ASSERT_TRUE(SkinVerticesOnGpuGLES(api, *state, job, true)) << capture.Text();
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));

    const auto* skinned =
        static_cast<const float*>(destination.GetDataBuffer()->Map(0, vertexCount * 40, GL_MAP_READ_BIT));
    ASSERT_NE(skinned, nullptr);
    // The comparison uses only EXPECT checks, so it returns even on a mismatch and the buffer is
    // still unmapped. The mapped pointer must not be used after that.
    ExpectMatchesReference(skinned, bones, vertices, influences, bonesPerVertex);
    destination.GetDataBuffer()->Unmap();
  }
};

TEST_F(SkinningTest, UniformArrayBonesMatchTheCPUReference) {
  // A count of 3 is included because it takes the four-bone layout.
  for (int bones : {1, 2, 3, 4}) SkinAndCompare(6, bones, kTFMethodUniform);
}

TEST_F(SkinningTest, UniformBufferBonesMatchTheCPUReference) {
  caps.maxVertexUniforms = 64;  // too few for the array
  // With the array ruled out by the limit above, this flag makes the uniform buffer the expected
  // choice.
  gles.useUniformBuffers = true;
  for (int bones : {1, 4}) SkinAndCompare(12, bones, kTFMethodUniformBuffer);
}

TEST_F(SkinningTest, TextureBonesMatchTheCPUReference) {
  caps.maxVertexUniforms = 64;
  // With neither the uniform array nor uniform buffers available, the bones are expected to go
  // through a texture.
  gles.useUniformBuffers = false;
  for (int bones : {2, 4}) SkinAndCompare(20, bones, kTFMethodTexture);
}

// The device's skinning operations: pose buffers from the device, jobs described by the
// core's arguments, the result read back from the device's destination buffer.
using SkinningDeviceTest = GfxDeviceGLESFixture;

TEST_F(SkinningDeviceTest, TheDeviceSkinsThroughItsPoseBuffersAndBuffers) {
  // Nine bones is just over a capacity of 8, so the rounding checked below is exercised.
  const int vertexCount = 16, boneCount = 9, bonesPerVertex = 4;
  std::vector<SkinVertex> vertices;
  std::vector<Influence> influences;
  std::vector<uint8_t> influenceBytes;
  MakeSkinInput(vertexCount, boneCount, bonesPerVertex, vertices, influences, influenceBytes);
  GfxBuffer* source = device->CreateVertexBuffer();
  GfxBuffer* influence = device->CreateVertexBuffer();
  GfxBuffer* destination = device->CreateVertexBuffer();
  device->UpdateBuffer(source, kGfxBufferUsageStatic, 0, uint32_t(vertices.size() * sizeof(SkinVertex)),
                       vertices.data(), 0);
  device->UpdateBuffer(influence, kGfxBufferUsageStatic, 0, uint32_t(influenceBytes.size()), influenceBytes.data(), 0);
  device->UpdateBuffer(destination, kGfxBufferUsageStreamOut, 0, vertexCount * 40, nullptr, 0);

  BonePoseBuffer* pose = device->CreateBonePoseBuffer();
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose->GetBoneCount(), 0u);
  const std::vector<Matrix4x4f> bones = Bones(boneCount);
  device->UpdateBonePoseBuffer(pose, bones.data(), boneCount);
  // The reported count is the rounded capacity, not the number of matrices passed in.
  EXPECT_EQ(pose->GetBoneCount(), 16u) << "9 bones round up to 16";

  GpuSkinningArgs args;
  args.source.buffer = source;
  args.source.stride = sizeof(SkinVertex);
  args.boneInfluences = influence;
  args.pose = pose;
  args.destination = destination;
  args.vertexCount = vertexCount;
  args.bonesPerVertex = bonesPerVertex;
  args.channels = kGpuSkinPosition | kGpuSkinNormal | kGpuSkinTangent;
  // Leaves the job queued, so that deleting the pose buffer below happens while the job still
  // needs it.
  args.runNow = false;
  {
    LogCapture capture;
    device->SkinVerticesOnGpu(args);
    // An empty log shows that the job was accepted without a message.
    EXPECT_EQ(capture.Text(), "");
  }
  // The queued job runs before its pose buffer goes away.
  device->DeleteBonePoseBuffer(pose);
  // Deleting a null pose buffer must be accepted; the error check after it covers both deletions.
  device->DeleteBonePoseBuffer(nullptr);
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
  // The result is read through the GLES class behind the device's buffer, which must own a data
  // buffer by now.
  DataBufferGLES* written = static_cast<DrawBufferGLES*>(destination)->GetDataBuffer();
  ASSERT_NE(written, nullptr);
  const auto* skinned = static_cast<const float*>(written->Map(0, vertexCount * 40, GL_MAP_READ_BIT));
  ASSERT_NE(skinned, nullptr);
  ExpectMatchesReference(skinned, bones, vertices, influences, bonesPerVertex);
  written->Unmap();

  for (GfxBuffer* buffer : {source, influence, destination}) device->DeleteBuffer(buffer);
}

TEST_F(SkinningDeviceTest, WithoutTransformFeedbackThereIsNoPoseBuffer) {
  device->GetApi().Caps().hasTransformFeedback = false;
  // EXPECT rather than ASSERT, so a failure still reaches the line that restores the capability
  // before the fixture is torn down.
  EXPECT_EQ(device->CreateBonePoseBuffer(), nullptr);
  device->GetApi().Caps().hasTransformFeedback = true;
}

// Reuses the whole SkinningTest fixture and changes only the context, so the desktop shader
// sources are compiled and run as well.
class SkinningDesktopTest : public SkinningTest {
 protected:
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

TEST_F(SkinningDesktopTest, BonesMatchTheCPUReferenceOnTheCoreContext) {
  SkinAndCompare(6, 4, kTFMethodUniform);
  // The limits stay lowered for the rest of the test, so the uniform array case has to come first.
  // The second case then falls to the bone texture, with 9 bones and two per vertex.
  caps.maxVertexUniforms = 64;
  gles.useUniformBuffers = false;
  SkinAndCompare(9, 2, kTFMethodTexture);
}

}  // namespace
