/*
 * Blends bone matrices into vertices on the GPU and captures the results through transform
 * feedback. A pose's Update picks a storage method and fills it, SkinVerticesOnGpuGLES finds or
 * builds the matching program and queues the job, and RunQueue binds everything and draws one
 * point per vertex. The program key is computed when a job is queued and again when it runs, so a
 * pose must be updated before queueing and keep its method and capacity until the queue has run.
 * Programs, fragment shader and queue share one static cache.
 */
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// --- Bone storage --------------------------------------------------------------------------------

bool UniformArrayFits(const ApiGLES& api, uint32_t capacity) {
  // Four components make one vec4, ten vec4s are held back, and a bone takes three. With 1024
  // components that leaves 256 - 10 = 246 vectors or 82 bones, so a capacity of 80 fits and 88
  // does not.
  const int vectors = api.Caps().maxVertexUniforms / 4 - 10;
  // The sign is tested first because a negative count cast to unsigned would look huge.
  return vectors > 0 && capacity < uint32_t(vectors / 3);
}

// A bone fills 48 bytes, three vec4s of 16. A block limit of 16384 bytes holds 341 bones, so
// capacities up to 336, the last multiple of 8, fit.
bool UniformBufferFits(const ApiGLES& api, uint32_t capacity) {
  return api.GLES().useUniformBuffers && uint32_t(std::max(api.Caps().maxUniformBlockSize, 0) / 48) >= capacity;
}

// Keeps the bones in client memory and sends them again at each Bind, so Commit has nothing to do.
class UniformTFMethod : public TFMethod {
 public:
  explicit UniformTFMethod(ApiGLES& api) : TFMethod(kTFMethodUniform), m_Api(api) {}
  float* Map(uint32_t floatCount) override {
    // Sized to exactly the request because Bind derives its vec4 count from it: capacity 8 gives
    // 96 floats, hence 24 vectors.
    m_Floats.resize(floatCount, 0.0f);
    return m_Floats.data();
  }
  void Commit() override {}
  void Bind(GLint location) override { m_Api.gl.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data()); }
  bool Supports(uint32_t capacity) const override { return UniformArrayFits(m_Api, capacity); }

 private:
  ApiGLES& m_Api;
  std::vector<float> m_Floats;
};

// Keeps the bones in a pooled constant buffer. Map has to come before Commit, Bind and AfterDraw,
// which use m_Buffer without a null test.
class UniformBufferTFMethod : public TFMethod {
 public:
  explicit UniformBufferTFMethod(ApiGLES& api) : TFMethod(kTFMethodUniformBuffer), m_Api(api) {}
  ~UniformBufferTFMethod() override {
    if (m_Buffer) GetDataBufferPoolGLES().ReleaseBuffer(m_Buffer);
  }
  float* Map(uint32_t floatCount) override {
    DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
    if (m_Buffer) pool.ReleaseBuffer(m_Buffer);
    m_Buffer = pool.AcquireBuffer(floatCount * 4, kDataBufferConstant, false);
    return static_cast<float*>(m_Buffer->Map(0, floatCount * 4, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  }
  void Commit() override {
    m_Buffer->Unmap();
    m_Buffer->MarkWritten();
  }
  // The location is ignored: the block was tied to binding 0 when the program was built, so the
  // buffer only has to sit there.
  void Bind(GLint) override { m_Api.BindUniformBufferBase(0, m_Buffer->GetGLName()); }
  void AfterDraw() override { m_Buffer->MarkUsedByRendering(); }
  bool Supports(uint32_t capacity) const override { return UniformBufferFits(m_Api, capacity); }

 private:
  ApiGLES& m_Api;
  DataBufferGLES* m_Buffer = nullptr;
};

// Keeps the bones in a texture three texels wide, one matrix row per texel and one bone per
// texture row. Commit writes the texture at m_Ring, Bind shows that one, and AfterDraw moves the
// index on, so the next Commit writes a different texture from the one the last draw read.
class TextureTFMethod : public TFMethod {
 public:
  explicit TextureTFMethod(ApiGLES& api) : TFMethod(kTFMethodTexture), m_Api(api) {
    api.gl.glGenTextures(3, m_Textures);
  }
  ~TextureTFMethod() override {
    for (GLuint& texture : m_Textures) DeleteTexture(m_Api, texture);
  }
  float* Map(uint32_t floatCount) override {
    // Twelve floats are one bone, so 96 floats make 8 rows. m_Floats may stay longer than the
    // request; m_Rows is what limits the upload.
    m_Rows = floatCount / 12;
    if (m_Floats.size() < floatCount) m_Floats.resize(floatCount, 0.0f);
    return m_Floats.data();
  }
  void Commit() override {
    GLuint& texture = m_Textures[m_Ring];
    if (m_Heights[m_Ring] < m_Rows) {
      DeleteTexture(m_Api, texture);
      texture = CreateTexture(m_Api, kTexDim2D, 25, 1, 3, int(m_Rows), 1);
      m_Heights[m_Ring] = m_Rows;
      // Each fetch must read one texel exactly.
      m_Api.BindTextureOnUnit(0, texture, kTexDim2D);
      ApplyTextureSamplerState(m_Api, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 0, false, -1, 0.0f, -1);
    }
    UploadTextureRegion(m_Api, texture, kTexDim2D, 25, 0, 0, 0, 0, 3, int(m_Rows), 1, m_Floats.data());
  }
  void Bind(GLint) override { m_Api.BindTextureOnUnit(0, m_Textures[m_Ring], kTexDim2D); }
  void AfterDraw() override {
    m_Api.BindTextureOnUnit(0, 0, kTexDim2D);
    m_Ring = (m_Ring + 1) % 3;
  }
  // Bones are stacked vertically, so the texture height limit is the bone limit.
  bool Supports(uint32_t capacity) const override { return uint32_t(m_Api.Caps().maxTextureSize) >= capacity; }

 private:
  ApiGLES& m_Api;
  std::vector<float> m_Floats;
  GLuint m_Textures[3] = {};
  uint32_t m_Heights[3] = {};
  uint32_t m_Ring = 0;
  uint32_t m_Rows = 0;
};

// --- Programs ------------------------------------------------------------------------------------

struct SkinProgram {
  GLuint program = 0;
  GLuint vertexShader = 0;
  GLint bones = -1;  // uniform location, or block index for the uniform-buffer method
};

struct SkinCache {
  std::map<uint64_t, SkinProgram> programs;
  GLuint fragmentShader = 0;
  // Jobs run in order of program name, not of queueing; only jobs with the same program keep their
  // order. A job must not depend on the output of another one in the same queue.
  std::multimap<GLuint, SkinJobGLES> queue;  // by program, so consecutive jobs share it
};

SkinCache& Cache() {
  static SkinCache cache;
  return cache;
}

// Only 1, 2 and 4 come out of here, and the shader text, program key and stream layout handle just
// these.
int NormalizedBones(int bonesPerVertex) { return bonesPerVertex >= 3 ? 4 : bonesPerVertex == 2 ? 2 : 1; }

// Packs the fields into separate bit ranges: channels from bit 0, bones from 16, method from 19,
// capacity from 25. Channels 3, four bones, method 2 and capacity 8 give 3 + 262144 + 1048576 +
// 268435456 = 269746179.
uint64_t ProgramKey(uint32_t channels, int bones, TFMethodKind method, uint32_t capacity) {
  return uint64_t(channels) + uint64_t(bones) * 65536u + uint64_t(method) * 524288u + uint64_t(capacity) * 33554432u;
}

void RunQueue(ApiGLES& api, DeviceStateGLES& state) {
  SkinCache& cache = Cache();
  if (cache.queue.empty()) return;
  api.Enable(kGLCapRasterizerDiscard);
  for (auto& [program, job] : cache.queue) {
    const int bones = NormalizedBones(job.bonesPerVertex);
    DataBufferGLES* destination = job.destination->GetDataBuffer();
    if (!destination) continue;
    // The size is settled before the bind because transform feedback writes into existing storage
    // and cannot grow it.
    destination->EnsureSize(job.destination->GetBufferSize());
    api.BindTransformFeedbackBufferBase(0, destination->GetGLName());
    UseDeviceProgram(state, program, false, 0);
    // The key comes from the pose as it is now. operator[] would insert an empty entry for an
    // unknown key, so method kind and capacity must be those the job was queued with.
    const SkinProgram& entry =
        cache.programs[ProgramKey(job.channels, bones, job.pose->GetMethod()->GetKind(), job.pose->GetCapacity())];
    // Must follow UseDeviceProgram, since glUniform4fv writes to the program in use.
    job.pose->GetMethod()->Bind(entry.bones);

    VertexChannelLayout layout{};
    VertexInputAssignment inputs;
    // The input slots have to agree with the layout(location) numbers in GetSkinVertexSource.
    // Source channels are packed without gaps, so the tangent starts at 24 after a normal and at
    // 12 without one.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
    if (job.channels & kSkinNormal) {
      layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
      inputs.Assign(kVertexInputNormal, kShaderChannelNormal);
    }
    if (job.channels & kSkinTangent) {
      layout.channels[kShaderChannelTangent] = {0, uint8_t(job.channels & kSkinNormal ? 24 : 12), kChannelFormatFloat,
                                                4};
      inputs.Assign(kVertexInputTexCoord0, kShaderChannelTangent);
    }
    // Weights come first in the influence stream and indices follow: two weights take 8 bytes,
    // four take 16. A single bone has no weights, so its index sits at 0.
    layout.channels[kShaderChannelTexCoord1] = {1,
                                                uint8_t(bones == 1   ? 0
                                                        : bones == 2 ? 8
                                                                     : 16),
                                                kChannelFormatUInt32, uint8_t(bones)};
    inputs.Assign(kVertexInputTexCoord0 + 1, kShaderChannelTexCoord1);
    if (bones > 1) {
      layout.channels[kShaderChannelTexCoord2] = {1, 0, kChannelFormatFloat, uint8_t(bones)};
      inputs.Assign(kVertexInputTexCoord0 + 2, kShaderChannelTexCoord2);
    }
    VertexDeclarationGLES declaration(layout);
    VertexStreamSource streams[2];
    streams[0].buffer = const_cast<DrawBufferGLES*>(job.source);
    streams[0].stride = job.sourceStride;
    streams[1].buffer = const_cast<DrawBufferGLES*>(job.influences);
    streams[1].stride = SkinInfluenceStride(bones);
    SetupVertexInputGLES(api, inputs, declaration, streams, 2, 0, 0, nullptr);
    // Points yield one captured record per source vertex, in source order, so index buffers made
    // for the source also suit the destination.
    api.gl.glBeginTransformFeedback(GL_POINTS);
    api.DrawArrays(kPrimitivePoints, 0, int(job.vertexCount), 1);
    api.gl.glEndTransformFeedback();
    job.pose->GetMethod()->AfterDraw();
    destination->MarkWritten();
  }
  cache.queue.clear();
  api.Disable(kGLCapRasterizerDiscard);
  // Index 0 is released so that a skinned buffer is no longer a feedback target when later draws
  // read it.
  if (api.Caps().maxUniformBufferBindings > 0) api.BindUniformBufferBase(0, 0);
  api.BindTransformFeedbackBufferBase(0, 0);
}

}  // namespace

// Capacity is part of the program key, so rounding lets poses of similar size share a program: 17
// to 24 bones all give 24. The lower bound matters only for 0 bones, which would otherwise give 0.
uint32_t SkinBoneCapacity(uint32_t boneCount) { return std::max<uint32_t>((boneCount + 7) & ~7u, 8u); }

uint32_t SkinInfluenceStride(int bonesPerVertex) {
  const int bones = NormalizedBones(bonesPerVertex);
  return bones == 1 ? 4u : bones == 2 ? 16u : 32u;
}

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer() {
  if (m_Method) DeleteWithLabel(m_Method, kMemGfxDevice);
}

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* bones, uint32_t boneCount) {
  const uint32_t capacity = SkinBoneCapacity(boneCount);
  // A method is kept as long as it supports the new capacity, so a pose that shrinks may stay in a
  // uniform buffer where a uniform array would now do.
  if (capacity != m_Capacity && m_Method && !m_Method->Supports(capacity)) {
    DeleteWithLabel(m_Method, kMemGfxDevice);
    m_Method = nullptr;
  }
  m_Capacity = capacity;
  if (!m_Method) {
    if (UniformArrayFits(m_Api, capacity)) {
      m_Method = NewWithLabel<UniformTFMethod>(kMemGfxDevice, m_Api);
    } else if (UniformBufferFits(m_Api, capacity)) {
      m_Method = NewWithLabel<UniformBufferTFMethod>(kMemGfxDevice, m_Api);
    } else {
      m_Method = NewWithLabel<TextureTFMethod>(kMemGfxDevice, m_Api);
    }
  }
  float* out = m_Method->Map(capacity * 12);
  if (!out) return;
  // Slots beyond the given bones are not written here, so influence indices must stay below
  // boneCount: 20 bones fill 20 of 24 slots.
  const uint32_t written = std::min(capacity, boneCount);
  for (uint32_t b = 0; b < written; ++b) {
    const float* m = bones[b].GetPtr();
    // Gathers matrix row r from the column-major source, with the translation last. For bone 2,
    // row 1, floats 28 to 31 receive m[1], m[5], m[9] and m[13].
    for (int r = 0; r < 3; ++r) {
      out[b * 12 + r * 4 + 0] = m[r];
      out[b * 12 + r * 4 + 1] = m[4 + r];
      out[b * 12 + r * 4 + 2] = m[8 + r];
      out[b * 12 + r * 4 + 3] = m[12 + r];
    }
  }
  m_Method->Commit();
}

// The colour is never seen because rasterisation is off while skinning; the shader is there to
// complete the program.
std::string GetSkinFragmentSource(int level) {
  const bool es = IsGLESLevelGLES(level);
  std::string text = std::string("#version ") + (es ? "300 es" : "150") + "\n\n";
  if (es) text += "precision lowp float;\n";
  text += "out vec4 outcol;\n";
  text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
  return text;
}

std::string GetSkinVertexSource(int level, uint32_t channels, int bonesPerVertex, TFMethodKind method,
                                uint32_t capacity) {
  const bool es = IsGLESLevelGLES(level);
  const int bones = NormalizedBones(bonesPerVertex);
  const char* p = es ? " highp " : " ";
  std::string t = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
  if (!es) t += "#extension GL_ARB_explicit_attrib_location : enable\n";
  t += "const int max_bone_count = " + std::to_string(capacity) + ";\nconst" + p +
       "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + p +
       "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
  if (channels & kSkinNormal) t += "layout(location=2) in vec3 in_normal;\n";
  if (channels & kSkinTangent) t += "layout(location=3) in vec4 in_tangent;\n";
  if (bones == 2) {
    t += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
  } else if (bones == 4) {
    t += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
  } else {
    t += "layout(location=4) in int in_boneIndices;\n";
  }
  t += "out vec3 out_pos;\n";
  if (channels & kSkinNormal) t += "out vec3 out_normal;\n";
  if (channels & kSkinTangent) t += "out vec4 out_tangent;\n";
  t += "\n";
  if (method == kTFMethodUniformBuffer) {
    t += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    // In each of the three variants the macro text stops before mat4 is closed; the shared text
    // after the branches adds the fourth vector and the bracket.
    t += "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
         "Matrices.bones[int(idx)*3 + 2]";
  } else if (method == kTFMethodTexture) {
    // highp on ES: the default sampler precision of vertex programs is lowp, which drivers
    // may honour with 16-bit fetches and visibly wrong bones.
    t += std::string("uniform") + p + "sampler2D bones;\n";
    // The x values are the centres of three texels (1/6, 3/6, 5/6), and half_texel centres y in
    // the bone's row: bone 2 of 8 reads at 2/8 + 1/16 = 0.3125.
    t += "#define GET_MATRIX(idx) mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), "
         "0.0), textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
         "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
  } else {
    t += "uniform vec4 bones[max_bone_count*3];\n";
    t += "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
  }
  t += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
  if (bones == 1) {
    t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
  } else {
    t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
    const char* components = "yzw";
    for (int i = 1; i < bones; ++i) {
      // Influences after the first are fetched only when their weight is above zero. For i = 1 the
      // index component is components[0], which is y.
      t += "\tif(in_boneWeights[" + std::to_string(i) + "] > 0.0)\n";
      t += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices." + std::string(1, components[i - 1]) +
           ") * in_boneWeights[" + std::to_string(i) + "] ;\n ";
    }
  }
  // The vector stands on the left because GET_MATRIX puts matrix rows into columns; swapping the
  // operands would apply the transpose.
  t += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
  // A w of 0 drops the translation and stays 0 in the product, so normalising the vec4 gives the
  // same xyz as normalising three components.
  if (channels & kSkinNormal) t += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
  if (channels & kSkinTangent)
    t += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
  t += "}\n";
  return t;
}

// The job is copied into the queue but the objects it points to are not, so they must outlive the
// run. A failed build is not cached, and the next such job tries again.
bool SkinVerticesOnGpuGLES(ApiGLES& api, DeviceStateGLES& state, const SkinJobGLES& job, bool runNow) {
  if (!job.pose || !job.pose->GetMethod() || !job.source || !job.influences || !job.destination) return false;
  SkinCache& cache = Cache();
  const int bones = NormalizedBones(job.bonesPerVertex);
  const TFMethodKind method = job.pose->GetMethod()->GetKind();
  const uint64_t key = ProgramKey(job.channels, bones, method, job.pose->GetCapacity());
  auto found = cache.programs.find(key);
  if (found == cache.programs.end()) {
    if (cache.fragmentShader == 0) {
      GLuint fragment = api.CompileShader(kGLStageFragment, GetSkinFragmentSource(api.GetLevel()).c_str());
      if (!api.CheckShaderCompiled(fragment)) {
        PrintLog("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return false;
      }
      cache.fragmentShader = fragment;
    }
    SkinProgram entry;
    entry.vertexShader = api.CompileShader(
        kGLStageVertex,
        GetSkinVertexSource(api.GetLevel(), job.channels, bones, method, job.pose->GetCapacity()).c_str());
    if (!api.CheckShaderCompiled(entry.vertexShader)) {
      PrintLog("ERROR: Unable to compile Transform Feedback vertex shader!\n");
      return false;
    }
    entry.program = api.CreateProgram(entry.vertexShader, 0, 0, 0, cache.fragmentShader);
    const char* varyings[3];
    GLsizei count = 0;
    if (job.channels & kSkinPosition) varyings[count++] = "out_pos";
    if (job.channels & kSkinNormal) varyings[count++] = "out_normal";
    if (job.channels & kSkinTangent) varyings[count++] = "out_tangent";
    // Varyings take effect at link time, so they are named before LinkProgram. Their order is the
    // destination layout: with all three, position is at 0, normal at 12 and tangent at 24, in 40
    // bytes per vertex.
    api.gl.glTransformFeedbackVaryings(entry.program, count, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(entry.program);
    GLint linked = 0;
    api.gl.glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    if (linked != 1) {
      PrintLog("ERROR: Unable to link Transform Feedback shader!\n");
      api.DeleteProgram(entry.program);
      api.DeleteShader(entry.vertexShader);
      return false;
    }
    if (method == kTFMethodUniformBuffer) {
      entry.bones = GLint(api.gl.glGetUniformBlockIndex(entry.program, "MtxBlock"));
      api.gl.glUniformBlockBinding(entry.program, GLuint(entry.bones), 0);
    } else {
      entry.bones = api.gl.glGetUniformLocation(entry.program, "bones");
      if (method == kTFMethodTexture) {
        // glUniform1i needs the program in use. Unit 0 is where TextureTFMethod binds its texture.
        UseDeviceProgram(state, entry.program, false, 0);
        api.gl.glUniform1i(entry.bones, 0);
      }
    }
    found = cache.programs.emplace(key, entry).first;
  }
  cache.queue.emplace(found->second.program, job);
  // Runs the whole queue, including jobs added by earlier calls.
  if (runNow) RunQueue(api, state);
  return true;
}

void RunQueuedSkinJobsGLES(ApiGLES& api, DeviceStateGLES& state) { RunQueue(api, state); }

void ReleaseSkinProgramsGLES(ApiGLES& api) {
  SkinCache& cache = Cache();
  // Waiting jobs are dropped without running, because they are filed under programs deleted just
  // below.
  cache.queue.clear();
  for (auto& [key, entry] : cache.programs) {
    api.DeleteProgram(entry.program);
    api.DeleteShader(entry.vertexShader);
  }
  cache.programs.clear();
  api.DeleteShader(cache.fragmentShader);
  cache.fragmentShader = 0;
}
