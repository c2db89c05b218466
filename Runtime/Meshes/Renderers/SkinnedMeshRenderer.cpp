#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"

namespace {
// Every skinned renderer, in creation order: what the frame pass walks.
ObjectList<SkinnedMeshRenderer>& SkinnedRenderers() {
  static ObjectList<SkinnedMeshRenderer> list;
  return list;
}
constexpr float kActiveWeightThreshold = 1e-4f;
}  // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Super(kRendererTypeSkinnedMesh, label, mode),
      m_Bones(label),
      m_SkeletonIndexMap(label),
      m_BlendShapeWeights(label),
      m_SkinnedVertices(label),
      m_ListNode(this) {
  SkinnedRenderers().push_back(m_ListNode);
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
  WaitForJobCompletion(m_SkinJobFence);
  m_ListNode.RemoveFromList();
}

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(SkinnedMeshRenderer)

Mesh* SkinnedMeshRenderer::GetMesh() {
  m_CachedMesh = m_Mesh.Dereference();
  m_BlendShapeCount = m_CachedMesh ? uint32_t(m_CachedMesh->GetBlendShapes().channels.size()) : 0;
  return m_CachedMesh;
}

void SkinnedMeshRenderer::SetMesh(int32_t instanceID) {
  WaitForJobCompletion(m_SkinJobFence);
  m_Mesh = PPtr<Mesh>(instanceID);
  ClearAnimatorBinding();
  GetMesh();
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const {
  if (Object* root = InstanceIDToObjectIfLive(m_RootBone.GetInstanceID()))
    if (Transform* t = dynamic_cast<Transform*>(root)) return t;
  return GetTransformForRendering();
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight) {
  if (index >= m_BlendShapeCount) {
    ErrorString(FormatString("Array index (%d) is out of bounds (size=%d)", int32_t(index), int32_t(m_BlendShapeCount)));
    return;
  }
  if (index >= m_BlendShapeWeights.size()) m_BlendShapeWeights.resize_initialized(m_BlendShapeCount, 0.0f);
  m_BlendShapeWeights[index] = weight;
}

uint32_t SkinnedMeshRenderer::GetActiveBlendShapeWeightCount() const {
  const uint32_t n = std::min<uint32_t>(m_BlendShapeCount, uint32_t(m_BlendShapeWeights.size()));
  for (uint32_t i = n; i > 0; --i)
    if (m_BlendShapeWeights[i - 1] > kActiveWeightThreshold) return i;
  return 0;
}

void SkinnedMeshRenderer::ClearAnimatorBinding() {
  WaitForJobCompletion(m_SkinJobFence);
  m_SkeletonIndexMap.clear_dealloc();
  m_RootSkeletonIndex = 0;
}

void SkinnedMeshRenderer::BindToAnimator() {
  ClearAnimatorBinding();
  Mesh* mesh = GetMesh();
  if (!mesh) return;
  if (mesh->GetBoneNameHashes().size() != mesh->GetBindPose().size()) {
    ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
    return;
  }
  // The skeleton binding of the animation module is not part of this build: the renderer
  // stays unbound, so the animator road yields no bone matrices.
}

bool SkinnedMeshRenderer::CalculateWorldMatrices(Matrix4x4f* out, int32_t count) {
  if (count < 1 || size_t(count) > m_Bones.size()) return false;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    Transform* bone = m_Bones[size_t(i)].Dereference();
    out[i] = bone ? bone->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    any |= bone != nullptr;
  }
  return any;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) {
  if (!CalculateWorldMatrices(out, count)) return false;
  const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindPose();
  if (bindPoses.size() < size_t(count)) return false;
  MultiplyMatrixArrayWithBase4x4(root, out, bindPoses.data(), out, size_t(count));
  return true;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(uint32_t flags) {
  Mesh* mesh = GetMesh();
  if (!mesh || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0) return nullptr;
  int32_t boneCount = int32_t(mesh->GetBindPose().size());
  const uint32_t activeWeights = GetActiveBlendShapeWeightCount();
  bool blendShapes = m_BlendShapeCount > 0;
  const bool hasInfluences = !mesh->GetSkin().empty();
  if (boneCount > 0) {
    if (hasInfluences && !mesh->AreBoneIndicesBelow(boneCount)) {
      ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
      return nullptr;
    }
    if (!hasInfluences) {
      boneCount = 0;
    } else if (m_Bones.empty() && m_SkeletonIndexMap.empty()) {
      BindToAnimator();
      if (m_SkeletonIndexMap.empty()) boneCount = 0;
    }
    if (boneCount > 0) blendShapes = activeWeights > 0;
  }
  const int32_t weights = blendShapes ? int32_t(activeWeights) : 0;
  m_ChannelMask = mesh->GetAvailableChannels();
  SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, weights);
  info->boneCount = boneCount;
  info->blendshapeCount = weights;
  info->vertexCount = int32_t(mesh->GetVertexCount());
  if (boneCount > 0) {
    info->bonesPerVertex = m_Quality == 1 || m_Quality == 2 || m_Quality == 4 ? m_Quality : 4;
    info->boneInfluences = mesh->GetSkinInfluences(info->bonesPerVertex);
    const Transform* root = GetActualRootBone();
    const Matrix4x4f rootMatrix = root ? root->GetWorldToLocalNoScale() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    if (!info->boneInfluences || !CalculateSkinMatrices(rootMatrix, info->cachedPose, boneCount)) {
      FreeSkinMeshInfo(info);
      return nullptr;
    }
  }
  if (weights > 0) {
    std::memcpy(info->blendshapeWeights, m_BlendShapeWeights.data(), size_t(weights) * sizeof(float));
    info->blendshapes = &mesh->GetBlendShapes();
  }
  const VertexData& vertices = mesh->GetVertexData();
  const StreamInfo& stream = vertices.GetStream(0);
  info->source = vertices.GetDataPtr() + stream.offset;
  info->inStride = info->outStride = stream.stride;
  const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
  const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
  info->skinNormals = normal.dimension != 0 && normal.stream == 0;
  info->skinTangents = tangent.dimension != 0 && tangent.stream == 0;
  info->normalOffset = normal.offset;
  info->tangentOffset = tangent.offset;
  // Without a device vertex buffer in this build, the CPU copy is always the destination.
  (void)flags;
  m_SkinnedVertices.resize_uninitialized(size_t(info->vertexCount) * size_t(info->inStride));
  info->destination = m_SkinnedVertices.data();
  return info;
}

void SkinnedMeshRenderer::SkinAll(int32_t pass, std::vector<SkinnedMeshRenderer*>* prepared) {
  ObjectList<SkinnedMeshRenderer>& list = SkinnedRenderers();
  if (list.empty()) {
    if (prepared) prepared->clear();
    return;
  }
  std::vector<SkinnedMeshRenderer*> renderers;
  std::vector<SkinMeshInfo*> records;
  for (auto* node = list.First(); node; node = list.Next(node)) {
    SkinnedMeshRenderer* r = node->GetOwner();
    if ((pass == 1) == r->HasCloth()) continue;
    r->WaitForSkinJob();
    SkinMeshInfo* info = r->PrepareSkin(pass == 1 ? kPrepareAllowGpu : kPrepareCpuOutput);
    if (!info) continue;
    info->freeAfterJob = !r->HasCloth();
    renderers.push_back(r);
    records.push_back(info);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    SkinnedMeshRenderer* r = renderers[i];
    // The job reads the mesh's shared data: it holds a reference until the record is freed.
    if (MeshData* shared = r->m_CachedMesh->GetSharedMeshData()) {
      shared->AddRef();
      records[i]->heldBuffer = shared;
    }
    SubmitJob(r->m_SkinJobFence, &SkinMeshJob, records[i]);
    if (pass == 0) {
      r->WaitForSkinJob();
      FreeSkinMeshInfo(records[i]);
    }
  }
  // The jobs also read the mesh's blend shapes, which live outside its shared data; nothing
  // draws the skinned copy before the pass ends, so the pass waits for its jobs here.
  for (SkinnedMeshRenderer* r : renderers) r->WaitForSkinJob();
  if (prepared) *prepared = renderers;
}
