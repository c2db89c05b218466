#pragma once
// GPU skinning by transform feedback on OpenGL ES 3 and desktop contexts: a generated vertex
// program blends up to four bone matrices per vertex and captures the skinned position,
// normal and tangent into a destination vertex buffer with rasterisation off. The bone
// matrices of one skinned object live in a pose buffer whose storage is a uniform array, a
// uniform buffer or a float texture, chosen by the bone count and the context's limits.

#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
class DataBufferGLES;
class DrawBufferGLES;
class Matrix4x4f;
struct DeviceStateGLES;

/// Skinned channels: bit 0 position, bit 1 normal, bit 7 tangent.
enum SkinChannelFlags : uint32_t {
  kSkinPosition = uint32_t(kGpuSkinPosition),
  kSkinNormal = uint32_t(kGpuSkinNormal),
  kSkinTangent = uint32_t(kGpuSkinTangent),
};

enum TFMethodKind : uint32_t { kTFMethodUniform = 0, kTFMethodUniformBuffer = 1, kTFMethodTexture = 2 };

/// Where a pose buffer keeps its bones.
class TFMethod {
 public:
  explicit TFMethod(TFMethodKind kind) : m_Kind(kind) {}
  virtual ~TFMethod() = default;
  TFMethodKind GetKind() const { return m_Kind; }
  virtual float* Map(uint32_t floatCount) = 0;
  virtual void Commit() = 0;
  /// Makes the bones visible to the bound program at a uniform location or block binding.
  virtual void Bind(GLint locationOrBlock) = 0;
  virtual void AfterDraw() {}
  virtual bool Supports(uint32_t capacity) const = 0;

 private:
  TFMethodKind m_Kind;
};

class TransformFeedbackSkinPoseBuffer : public BonePoseBuffer {
 public:
  explicit TransformFeedbackSkinPoseBuffer(ApiGLES& api) : m_Api(api) {}
  ~TransformFeedbackSkinPoseBuffer() override;

  /// The bone capacity (0 until the first update).
  uint32_t GetBoneCount() const override { return m_Capacity; }

  /// Writes the first three rows of each bone matrix (column-major 4x4), choosing or keeping
  /// the storage for the capacity (the bone count rounded up to a multiple of 8).
  void Update(const Matrix4x4f* bones, uint32_t boneCount);
  uint32_t GetCapacity() const { return m_Capacity; }
  TFMethod* GetMethod() const { return m_Method; }

 private:
  ApiGLES& m_Api;
  uint32_t m_Capacity = 0;
  TFMethod* m_Method = nullptr;
};

/// The bone capacity of a bone count: the next multiple of 8 (at least 8).
uint32_t SkinBoneCapacity(uint32_t boneCount);
/// The generated sources of the skinning program.
std::string GetSkinVertexSource(int level, uint32_t channels, int bonesPerVertex, TFMethodKind method,
                                uint32_t capacity);
std::string GetSkinFragmentSource(int level);

/// One skinning job: the source stream (position, then normal and tangent as the flags say),
/// the influence stream (bone indices and weights), the pose and the destination.
struct SkinJobGLES {
  const DrawBufferGLES* source = nullptr;
  uint32_t sourceStride = 0;
  const DrawBufferGLES* influences = nullptr;
  TransformFeedbackSkinPoseBuffer* pose = nullptr;
  DrawBufferGLES* destination = nullptr;
  uint32_t vertexCount = 0;
  int bonesPerVertex = 1;  // 1, 2 or 4; 3 is read as 4
  uint32_t channels = kSkinPosition;
};

/// Queues a job (its program built on first use; false, with the console line, when the
/// program cannot be built); with runNow, runs every queued job.
bool SkinVerticesOnGpuGLES(ApiGLES& api, DeviceStateGLES& state, const SkinJobGLES& job, bool runNow);
/// Runs every queued job (nothing when none is queued).
void RunQueuedSkinJobsGLES(ApiGLES& api, DeviceStateGLES& state);
/// Deletes the cached skinning programs and the shared fragment shader.
void ReleaseSkinProgramsGLES(ApiGLES& api);
/// The influence stream's stride for a bone count per vertex.
uint32_t SkinInfluenceStride(int bonesPerVertex);
