#pragma once
// The skinned mesh renderer (class 137): a mesh deformed by its bones and blend-shape weights
// on the CPU job system each frame. The class is not in the player's class list, so loading
// never makes one and the frame pass usually finds its list empty.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class Transform;
struct SkinMeshInfo;

inline constexpr int32_t kSkinnedMeshRendererClassID = 137;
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

  /// Drawing the skinned vertices is the device road's; this renderer only deforms them.
  void Render(int32_t, const VertexInputAssignment&) override {}

  /// The mesh the reference names (loaded when needed), or null; refreshes the channel count.
  Mesh* GetMesh();
  void SetMesh(int32_t instanceID);
  dynamic_array<PPtr<Transform>>& GetBones() { return m_Bones; }
  void SetRootBone(int32_t instanceID) { m_RootBone = PPtr<Transform>(instanceID); }
  /// The root bone when it is loaded, else the renderer's transform for rendering.
  Transform* GetActualRootBone() const;
  /// Bones per vertex (1, 2 or 4); 0 takes four.
  void SetQuality(int32_t quality) { m_Quality = quality; }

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

  /// A filled skinning record, or null when there is nothing to skin this frame.
  SkinMeshInfo* PrepareSkin(uint32_t flags);
  /// Skins every renderer of the pass (1: without cloth, the frame pass; 0: with cloth).
  static void SkinAll(int32_t pass, std::vector<SkinnedMeshRenderer*>* prepared);
  /// The last CPU-skinned vertices (stream 0 layout).
  const dynamic_array<uint8_t>& GetSkinnedVertices() const { return m_SkinnedVertices; }
  /// Waits for the renderer's pending skinning job.
  void WaitForSkinJob() { WaitForJobCompletion(m_SkinJobFence); }
  bool HasCloth() const { return m_Cloth != nullptr; }

 private:
  /// World matrices of the first `count` bones; false when none resolves.
  bool CalculateWorldMatrices(Matrix4x4f* out, int32_t count);
  bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count);

  JobCompletionToken m_SkinJobFence;
  PPtr<Mesh> m_Mesh;
  Mesh* m_CachedMesh = nullptr;
  dynamic_array<PPtr<Transform>> m_Bones;
  PPtr<Transform> m_RootBone;
  dynamic_array<uint16_t> m_SkeletonIndexMap;
  uint32_t m_RootSkeletonIndex = 0;
  uint32_t m_BlendShapeCount = 0;
  dynamic_array<float> m_BlendShapeWeights;
  int32_t m_Quality = 0;
  dynamic_array<uint8_t> m_SkinnedVertices;
  uint32_t m_ChannelMask = 0;
  void* m_Cloth = nullptr;
  ObjectListNode<SkinnedMeshRenderer> m_ListNode;
};
