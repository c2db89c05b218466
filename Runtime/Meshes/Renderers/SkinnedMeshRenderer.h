#pragma once
// The skinned mesh renderer (class 137): a mesh deformed by its bones (its own transforms or an
// animator's skeleton) and blend-shape weights each frame, on the CPU job system into its
// device vertex buffer or on the GPU through the device's skinning entry. Scenes load it like
// any renderer.
//
// The player loop's updateSkinnedMeshes step runs SkinAll, which prepares a SkinMeshInfo per
// renderer from its bones or from an animator's skeleton (bound through IAnimation::BindSkeleton,
// its pose jobs through the installed EvaluateAnimatedPoseFunc after the animator's fence) and
// skins it on the job workers into the mapped device vertex buffer (the CPU copy without a
// device), or on the GPU through GfxDevice::SkinVerticesOnGpu when the player's "gpuSkinning" and
// the device allow it and no blend shape is active. Bones per vertex of quality 0 come from the
// quality level through SetSkinningSettingsQuery, which the quality settings' class installs. The
// cloth pass (SkinAll(0), FinishClothSkins), run by the physics cloth update, hands the vertices to
// IPhysics::SetupCloth and uploads what the cloth wrote back with the cloth's bounds.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

class BonePoseBuffer;
class GfxBuffer;
class Mesh;
class MeshData;
class Transform;
struct SkinMeshInfo;

/// What the animation module's pose evaluation reads and writes for one skinned renderer.
struct AnimatorPoseJob {
  Object* animator;
  const uint16_t* skeletonIndexMap;  // per mesh bone, its skeleton node
  int32_t rootSkeletonIndex;
  int32_t boneCount;
  MeshData* sharedMeshData;  // referenced; its bind poses make skin matrices; null: world matrices
  uint8_t worldMatricesOnly;
  Matrix4x4f* output;  // boneCount matrices
};
/// The animation module's pose evaluation; installed by the module, null when it is absent.
using EvaluateAnimatedPoseFunc = void (*)(AnimatorPoseJob& job);
void SetEvaluateAnimatedPoseCallback(EvaluateAnimatedPoseFunc callback);
EvaluateAnimatedPoseFunc GetEvaluateAnimatedPoseCallback();

/// The settings skinning reads from the player: the current quality level's blend weights
/// (bones per vertex) and the player's GPU-skinning switch.
struct SkinningSettings {
  int32_t blendWeights = 4;
  bool gpuSkinning = false;
};
/// Installed by the quality settings' class initialization; without it the defaults hold.
using SkinningSettingsQuery = SkinningSettings (*)();
void SetSkinningSettingsQuery(SkinningSettingsQuery query);
SkinningSettings GetSkinningSettings();

inline constexpr uint8_t kRendererTypeSkinnedMesh = 2;

class SkinnedMeshRenderer : public Renderer {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(SkinnedMeshRenderer, Renderer, kSkinnedMeshRendererClassID)

 public:
  /// Flags of PrepareSkin.
  enum : uint32_t { kPrepareKeepVertexBuffer = 1u << 0, kPrepareCpuOutput = 1u << 1, kPrepareAllowGpu = 1u << 3 };

  SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~SkinnedMeshRenderer() override;
  /// Only the renderer base is serialized: the class is made at run time.
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Draws the sub-mesh from the skinned vertices (the mesh's first stream as stored until a
  /// skinning pass has written them), with the mesh's other streams and index buffer.
  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;
  /// The skinned vertices (the bones' and the cloth's) live in the root bone's space without its
  /// scale: that frame is the draw's world matrix.
  void UpdateTransformInfo() override;
  /// The mesh's bounds until the cloth's replace them.
  void UpdateLocalAABB() override;
  /// Whether a skinning pass has written the device vertex buffer that the draw reads.
  bool HasSkinnedVertexBuffer() const { return m_VertexBufferWritten; }

  /// The mesh the reference names (loaded when needed), or null; refreshes the channel count.
  Mesh* GetMesh();
  void SetMesh(int32_t instanceID);
  dynamic_array<PPtr<Transform>>& GetBones() { return m_Bones; }
  void SetRootBone(int32_t instanceID) { m_RootBone = PPtr<Transform>(instanceID); }
  /// The root bone when it is loaded, else the renderer's transform for rendering.
  Transform* GetActualRootBone() const;
  /// Bones per vertex (1, 2 or 4); 0 takes the current quality level's blend weights.
  void SetQuality(int32_t quality) { m_Quality = quality; }
  int32_t GetBonesPerVertex() const;

  uint32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
  void SetBlendShapeWeight(uint32_t index, float weight);
  const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
  /// Weights up to the last one above 1e-4 among the first min(channel count, weight count).
  uint32_t GetActiveBlendShapeWeightCount() const;

  /// Maps the mesh's bones onto an animator's skeleton; the animator road needs a skeleton
  /// binding of the animation module.
  void BindToAnimator();
  void ClearAnimatorBinding();
  const dynamic_array<uint16_t>& GetSkeletonIndexMap() const { return m_SkeletonIndexMap; }

  uint32_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
  Object* GetBoundAnimator() const { return m_BoundAnimator; }

  /// A filled skinning record, or null when there is nothing to skin this frame. With a job
  /// batch, an animator's pose job is added to it instead of being submitted alone.
  SkinMeshInfo* PrepareSkin(uint32_t flags, JobBatch* batch = nullptr);
  /// Fills `info` with only the skin matrices under `root`, written into `pose` (resized, its
  /// storage reused frame after frame), for the particles' mesh-shape emission; false when there
  /// is nothing to skin or a bone matrix cannot be computed.
  bool PrepareSkinMatrices(const Matrix4x4f& root, dynamic_array<Matrix4x4f>& pose, SkinMeshInfo& info);
  /// Skins every renderer of the pass (1: without cloth, the frame pass; 0: with cloth).
  static void SkinAll(int32_t pass, std::vector<SkinnedMeshRenderer*>* prepared);
  /// Writes the cloth-simulated vertices of each listed renderer into its vertex buffer and
  /// takes the cloth's bounds as the local bounds.
  static void FinishClothSkins(const std::vector<SkinnedMeshRenderer*>& renderers);
  /// The CPU copy of the skinned vertices (stream 0 layout): the cloth road's output, and the
  /// frame pass's when no device buffer could be written.
  const dynamic_array<uint8_t>& GetSkinnedVertices() const { return m_SkinnedVertices; }
  dynamic_array<uint8_t>& GetWritableSkinnedVertices() { return m_SkinnedVertices; }
  /// Waits for the renderer's pending skinning job.
  void WaitForSkinJob() { WaitForJobCompletion(m_SkinJobFence); }
  bool HasCloth() const { return m_Cloth != nullptr; }
  /// The physics cloth that simulates this renderer (the physics module's), or null.
  void SetCloth(void* cloth) { m_Cloth = cloth; }
  void* GetCloth() const { return m_Cloth; }
  /// The device buffer the skinned vertices land in (null until the first preparation).
  GfxBuffer* GetSkinnedVertexBuffer() const { return m_VertexBuffer; }
  int32_t GetSkinnedVertexBufferUsage() const { return m_VertexBufferUsage; }
  BonePoseBuffer* GetBonePoseBuffer() const { return m_BonePoseBuffer; }
  uint32_t GetDeviceSkinFence() const { return m_DeviceSkinFence; }
  uint32_t GetChannelMask() const { return m_ChannelMask; }
  /// The largest number of device job entries a frame keeps on the stack.
  static constexpr int32_t kStackDeviceJobEntries = 24;
  /// Whether the last frame pass needed a heap block for its device job entries.
  static bool LastPassUsedHeapEntries();

 private:
  /// World matrices of the first `count` bones; false when none resolves.
  bool CalculateWorldMatrices(Matrix4x4f* out, int32_t count);
  bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count);
  /// A pose job record for the bound animator, binding first when needed; null without a
  /// skeleton map or a pose callback.
  AnimatorPoseJob* CreateAnimatorPoseJob(Matrix4x4f* output, int32_t count, bool withBindPoses, bool worldOnly);
  /// Whether bone skinning needs the animator binding (the mesh has influences, the renderer no
  /// bones, the mesh bind poses and the skeleton map is empty).
  bool NeedsAnimatorBinding(Mesh& mesh) const;
  bool CanSkinOnGpu(int32_t activeWeights);
  void DeleteDeviceResources();
  void OnSkinnedVerticesWritten();
  static void OnAnimatorEvent(void* userData, Object* object, int32_t eventCode);

  JobCompletionToken m_SkinJobFence;
  uint32_t m_DeviceSkinFence = 0;
  PPtr<Mesh> m_Mesh;
  Mesh* m_CachedMesh = nullptr;
  dynamic_array<PPtr<Transform>> m_Bones;
  PPtr<Transform> m_RootBone;
  dynamic_array<uint16_t> m_SkeletonIndexMap;
  uint32_t m_RootSkeletonIndex = 0;
  Object* m_BoundAnimator = nullptr;
  uint32_t m_BlendShapeCount = 0;
  dynamic_array<float> m_BlendShapeWeights;
  int32_t m_Quality = 0;
  GfxBuffer* m_VertexBuffer = nullptr;
  int32_t m_VertexBufferUsage = -1;
  dynamic_array<uint8_t> m_SkinnedVertices;
  uint32_t m_ChannelMask = 0;
  void* m_Cloth = nullptr;
  BonePoseBuffer* m_BonePoseBuffer = nullptr;
  // Whether the last preparation chose the GPU road (its record is complete as prepared).
  bool m_GpuRoad = false;
  // Whether the vertex buffer holds skinned vertices of the mesh's current layout.
  bool m_VertexBufferWritten = false;
  ObjectListNode<SkinnedMeshRenderer> m_ListNode;
};
