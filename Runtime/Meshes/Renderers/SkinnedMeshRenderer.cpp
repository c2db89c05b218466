// Sections: records and installed callbacks; life and mesh; bones and blend shapes; the animator
// binding; skin matrices; preparing a skin; skinning every renderer.

#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

// --- records and installed callbacks -------------------------------------------------------------

namespace {
// Every skinned renderer, in creation order: what the frame pass walks.
ObjectList<SkinnedMeshRenderer>& SkinnedRenderers() {
  // A function-local static is built on first use, so the list exists before the first renderer
  // adds itself, whatever the order of static initialization.
  static ObjectList<SkinnedMeshRenderer> list;
  return list;
}
// A blend shape weight must be strictly above this to count as active; zero and negative weights
// do not.
constexpr float kActiveWeightThreshold = 1e-4f;
// Vertex-buffer usage of a buffer that GPU skinning writes (stream output).
constexpr int32_t kSkinBufferUsageGpuWritten = 3;

EvaluateAnimatedPoseFunc g_EvaluateAnimatedPose = nullptr;
SkinningSettingsQuery g_SkinningSettingsQuery = nullptr;
bool g_LastPassUsedHeapEntries = false;

// The pose job's body: evaluates, then releases the mesh data and frees the record.
void AnimatorPoseJobFunc(void* data) {
  AnimatorPoseJob* job = static_cast<AnimatorPoseJob*>(data);
  // The callback is read into a local once, so the pointer that was tested is the one that gets
  // called.
  if (EvaluateAnimatedPoseFunc evaluate = g_EvaluateAnimatedPose) evaluate(*job);
  // Balances the AddRef made in CreateAnimatorPoseJob when bind poses were requested.
  if (job->sharedMeshData) job->sharedMeshData->Release(kMemVertexData);
  VELTO_FREE(kMemTempJobAlloc, job);
}

// One CPU-skinned record of the frame pass and the device buffer range it writes.
struct DeviceSkinEntry {
  uint32_t fence;
  SkinMeshInfo* info;
  SkinnedMeshRenderer* renderer;
  GfxBuffer* buffer;
  // The size in bytes is kept here so that the code after the skinning job need not read the
  // record, which may already be freed.
  uint32_t size;
  // Null when the device gave no mapping; the vertices then go through the renderer's CPU copy.
  void* mapped;
};
}  // namespace

void SetEvaluateAnimatedPoseCallback(EvaluateAnimatedPoseFunc callback) { g_EvaluateAnimatedPose = callback; }
EvaluateAnimatedPoseFunc GetEvaluateAnimatedPoseCallback() { return g_EvaluateAnimatedPose; }
void SetSkinningSettingsQuery(SkinningSettingsQuery query) { g_SkinningSettingsQuery = query; }
SkinningSettings GetSkinningSettings() {
  // Default settings apply until a query has been installed.
  return g_SkinningSettingsQuery ? g_SkinningSettingsQuery() : SkinningSettings();
}

// --- life and mesh -------------------------------------------------------------------------------

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Super(kRendererTypeSkinnedMesh, label, mode),
      m_Bones(label),
      m_SkeletonIndexMap(label),
      m_BlendShapeWeights(label),
      m_SkinnedVertices(label),
      m_ListNode(this) {
  SkinnedRenderers().push_back(m_ListNode);
}

// The order matters: the animator must lose its callback to this object, and running jobs must
// end, before the buffers and arrays they use go away. Leaving the list comes last, so later frame
// passes no longer reach this renderer.
SkinnedMeshRenderer::~SkinnedMeshRenderer() {
  ClearAnimatorBinding();
  WaitForJobCompletion(m_SkinJobFence);
  DeleteDeviceResources();
  m_ListNode.RemoveFromList();
}

void SkinnedMeshRenderer::DeleteDeviceResources() {
  GfxDevice* device = GetMainGfxDevice();
  // The device may still be using the buffers for earlier work, so its fence is waited on before
  // they are deleted.
  if (device && m_DeviceSkinFence) device->WaitOnCpuFence(m_DeviceSkinFence);
  m_DeviceSkinFence = 0;
  if (device && m_VertexBuffer) device->DeleteBuffer(m_VertexBuffer);
  if (device && m_BonePoseBuffer) device->DeleteBonePoseBuffer(m_BonePoseBuffer);
  m_VertexBuffer = nullptr;
  m_BonePoseBuffer = nullptr;
  // No usage value chosen in PrepareSkin equals -1, so the next prepare sizes the new buffer
  // afresh.
  m_VertexBufferUsage = -1;
}

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(SkinnedMeshRenderer)

Mesh* SkinnedMeshRenderer::GetMesh() {
  // Refreshes two cached values together: the mesh pointer that Render and SkinAll read, and the
  // blend shape count that bounds SetBlendShapeWeight. With no mesh the count is 0, so setting a
  // weight reports an error.
  m_CachedMesh = m_Mesh.Dereference();
  m_BlendShapeCount = m_CachedMesh ? uint32_t(m_CachedMesh->GetBlendShapes().channels.size()) : 0;
  return m_CachedMesh;
}

// A running job may still read the old mesh, so it is waited for first. The animator binding is
// dropped because its index map was built from the old mesh's bone hashes, and the vertex buffer
// is marked unwritten so that Render does not draw the old mesh's skinned vertices.
void SkinnedMeshRenderer::SetMesh(int32_t instanceID) {
  WaitForJobCompletion(m_SkinJobFence);
  m_Mesh = PPtr<Mesh>(instanceID);
  ClearAnimatorBinding();
  GetMesh();
  m_VertexBufferWritten = false;
  SetBoundsDirty();
}

// Skinned vertices are relative to the root bone without scale: PrepareSkin builds its matrices
// with GetWorldToLocalNoScale of the same root. Drawing must undo exactly that, hence the matching
// no-scale matrix here. Without a root the base class supplies the transform.
void SkinnedMeshRenderer::UpdateTransformInfo() {
  const Transform* root = GetActualRootBone();
  if (!root) {
    Super::UpdateTransformInfo();
    return;
  }
  m_TransformInfo.worldMatrix = root->GetLocalToWorldNoScale();
  m_TransformInfo.transformType = kNoScaleTransform;
  // The world box is derived from the local one, so a stale local box has to be refreshed first.
  if (m_BoundsDirty) UpdateLocalAABB();
  TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void SkinnedMeshRenderer::UpdateLocalAABB() {
  Mesh* mesh = m_Mesh.Dereference();
  // With no mesh the bounds collapse to an empty box at the origin.
  m_TransformInfo.localAABB = mesh ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::Render(int32_t subsetIndex, const VertexInputAssignment& channels) {
  Mesh* mesh = m_CachedMesh;
  GfxDevice* device = GetMainGfxDevice();
  if (!mesh || !device) return;
  MeshBuffers buffers;
  if (!Mesh::PrepareBuffersForDraw(*mesh, buffers, channels.channelMask, nullptr, 0) || !buffers.IsValid()) return;
  // The skinned copy has the first stream's layout, so it stands in for that stream alone.
  const uint32_t skinnedBytes = mesh->GetVertexCount() * mesh->GetVertexData().GetStream(0).stride;
  // The size check keeps out a buffer made for another vertex count or stride. When any of the
  // three tests fails, the mesh's own unskinned first stream is drawn.
  if (m_VertexBufferWritten && m_VertexBuffer && m_VertexBuffer->GetBufferSize() == skinnedBytes)
    buffers.streams[0].buffer = m_VertexBuffer;
  if (m_CustomProperties) device->SetShaderPropertiesCopied(m_CustomProperties->GetProperties());
  DrawSubMeshFromBuffers(buffers, *mesh, channels, subsetIndex);
}

// After a skinning pass the root may have moved and the vertices changed: the draw's frame and
// the culling entry follow.
void SkinnedMeshRenderer::OnSkinnedVerticesWritten() {
  m_VertexBufferWritten = true;
  SetTransformDirty();
  UpdateSceneEntry();
}

// --- bones and blend shapes ----------------------------------------------------------------------

Transform* SkinnedMeshRenderer::GetActualRootBone() const {
  // A root bone that is unset, no longer live or not a Transform falls back to the renderer's own
  // transform.
  if (Object* root = InstanceIDToObjectIfLive(m_RootBone.GetInstanceID()))
    if (Transform* t = dynamic_cast<Transform*>(root)) return t;
  return GetTransformForRendering();
}

// Quality 0 defers to the global setting. The result is 1, 2 or 4: a quality of 3 is lowered to 2,
// and other values, including a global setting of 0, give 4.
int32_t SkinnedMeshRenderer::GetBonesPerVertex() const {
  int32_t quality = m_Quality;
  if (quality == 0) quality = GetSkinningSettings().blendWeights;
  if (quality == 1 || quality == 2) return quality;
  if (quality == 3) return 2;
  return 4;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight) {
  if (index >= m_BlendShapeCount) {
    ErrorString(
        FormatString("Array index (%d) is out of bounds (size=%d)", int32_t(index), int32_t(m_BlendShapeCount)));
    return;
  }
  // The array is grown to the full blend shape count at once, with new entries at zero, so the
  // shapes not yet set have no effect.
  if (index >= m_BlendShapeWeights.size()) m_BlendShapeWeights.resize_initialized(m_BlendShapeCount, 0.0f);
  m_BlendShapeWeights[index] = weight;
}

// Returns one past the last active weight, not the number of active ones, since the skinning
// record takes the weights as a prefix of the array. Weights {0, 50, 0} give 2: entry 0 is
// included though inactive, and the trailing zero is cut.
uint32_t SkinnedMeshRenderer::GetActiveBlendShapeWeightCount() const {
  const uint32_t n = std::min<uint32_t>(m_BlendShapeCount, uint32_t(m_BlendShapeWeights.size()));
  for (uint32_t i = n; i > 0; --i)
    if (m_BlendShapeWeights[i - 1] > kActiveWeightThreshold) return i;
  return 0;
}

// --- the animator binding ------------------------------------------------------------------------

void SkinnedMeshRenderer::ClearAnimatorBinding() {
  if (m_BoundAnimator) m_BoundAnimator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
  m_BoundAnimator = nullptr;
  // The pose job reads the index map through a raw pointer, so it has to end before the map is
  // freed.
  WaitForJobCompletion(m_SkinJobFence);
  // An empty map is the mark for "not bound" that NeedsAnimatorBinding and CreateAnimatorPoseJob
  // test.
  m_SkeletonIndexMap.clear_dealloc();
  m_RootSkeletonIndex = 0;
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t eventCode) {
  // The binding holds a plain pointer to the animator, so it is dropped before the animator is
  // destroyed.
  if (eventCode == kObjectEventWillDestroy) static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

namespace {
// The first animator on the game object or its ancestors.
Component* FindAnimator(GameObject& gameObject) {
  for (Transform* t = gameObject.GetTransform(); t; t = t->GetParent()) {
    if (!t->GetGameObjectPtr()) continue;
    if (Component* animator = t->GetGameObjectPtr()->QueryComponentDerivedFrom(kAnimatorClassID)) return animator;
  }
  return nullptr;
}

// CRC-32 of the "/"-separated names from below `ancestor` down to `t`.
uint32_t HashRelativePath(Transform* t, const Transform* ancestor) {
  std::vector<const char*> names;
  // Names are collected from the child upwards, then hashed from the back. For a transform "Spine"
  // under "Hips" under the ancestor, the list is {Spine, Hips} and the hashed text is
  // "Hips/Spine".
  for (; t && t != ancestor; t = t->GetParent())
    names.push_back(t->GetGameObjectPtr() ? t->GetGameObjectPtr()->GetName() : "");
  uint32_t crc = CRC32Begin();
  for (size_t i = names.size(); i > 0; --i) {
    if (i != names.size()) crc = CRC32Update(crc, "/", 1);
    crc = CRC32Update(crc, names[i - 1], std::strlen(names[i - 1]));
  }
  return CRC32End(crc);
}
}  // namespace

// Maps the mesh's bones, known by name hash, to indices in the skeleton of the nearest animator.
// The old binding is cleared first, and each failure returns with the map empty, so callers learn
// the outcome by testing the map. The animator pointer and its event are stored only once the
// whole mapping has succeeded.
void SkinnedMeshRenderer::BindToAnimator() {
  ClearAnimatorBinding();
  Mesh* mesh = GetMesh();
  if (!mesh) return;
  // The map gets one entry per name hash but is used with one bone per bind pose, so the two
  // counts must agree.
  if (mesh->GetBoneNameHashes().size() != mesh->GetBindPose().size()) {
    ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
    return;
  }
  if (!GetGameObjectPtr()) return;
  Component* animator = FindAnimator(GetGameObject());
  IAnimation* animation = GetAnimationInterface();
  if (!animator || !animation) return;
  WaitForJobCompletion(m_SkinJobFence);
  uint16_t root = 0;
  // When the renderer sits on the animator's own object, the root index stays 0. Otherwise the
  // root is looked up by the mesh's root bone hash or, if that is 0, by the hash of the path from
  // the animator down to this renderer.
  if (animator->GetGameObjectPtr() != GetGameObjectPtr()) {
    uint32_t hash = mesh->GetRootBoneNameHash();
    if (hash == 0) {
      hash = HashRelativePath(GetGameObject().GetTransform(), animator->GetGameObject().GetTransform());
    }
    if (hash == 0 || !animation->BindSkeleton(*animator, &hash, 1, &root)) return;
  }
  dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
  // Sized before the call because BindSkeleton writes one index per hash straight into this
  // storage.
  m_SkeletonIndexMap.resize_initialized(hashes.size(), 0);
  if (!animation->BindSkeleton(*animator, hashes.data(), uint32_t(hashes.size()), m_SkeletonIndexMap.data())) {
    m_SkeletonIndexMap.clear_dealloc();
    return;
  }
  m_RootSkeletonIndex = root;
  m_BoundAnimator = animator;
  animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

// Fills a job record that lets the installed callback write `count` matrices into `output`,
// binding to the animator first if needed. Returns null when there is no binding, callback or
// cached mesh, or when the count is out of range. The record belongs to AnimatorPoseJobFunc, which
// frees it, so a non-null result must be run exactly once. `output` and the index map are borrowed
// and must outlive the job.
AnimatorPoseJob* SkinnedMeshRenderer::CreateAnimatorPoseJob(Matrix4x4f* output, int32_t count, bool withBindPoses,
                                                            bool worldOnly) {
  if (m_SkeletonIndexMap.empty()) BindToAnimator();
  if (m_SkeletonIndexMap.empty() || !m_BoundAnimator || !g_EvaluateAnimatedPose || !m_CachedMesh) return nullptr;
  if (count < 1 || size_t(count) > m_SkeletonIndexMap.size()) return nullptr;
  AnimatorPoseJob* job =
      static_cast<AnimatorPoseJob*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorPoseJob), 16));
  job->animator = m_BoundAnimator;
  job->skeletonIndexMap = m_SkeletonIndexMap.data();
  job->rootSkeletonIndex = int32_t(m_RootSkeletonIndex);
  job->boneCount = count;
  job->sharedMeshData = nullptr;
  if (withBindPoses) {
    job->sharedMeshData = m_CachedMesh->GetSharedMeshData();
    // Keeps the mesh's shared data alive until the job has run, even if the mesh lets go of it
    // meanwhile.
    if (job->sharedMeshData) job->sharedMeshData->AddRef();
  }
  job->worldMatricesOnly = worldOnly ? 1 : 0;
  job->output = output;
  return job;
}

// --- skin matrices -------------------------------------------------------------------------------

bool SkinnedMeshRenderer::CalculateWorldMatrices(Matrix4x4f* out, int32_t count) {
  // With no bone transforms assigned, the matrices come from the animator's skeleton, evaluated
  // here on the calling thread rather than queued.
  if (m_Bones.empty() && m_CachedMesh && !m_CachedMesh->GetBindPose().empty()) {
    AnimatorPoseJob* job = CreateAnimatorPoseJob(out, count, false, true);
    if (!job) return false;
    AnimatorPoseJobFunc(job);
    return true;
  }
  if (count < 1 || size_t(count) > m_Bones.size()) return false;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    Transform* bone = m_Bones[size_t(i)].Dereference();
    // A missing bone gets the identity matrix and does not fail the call; the result is false only
    // when none of the requested bones exists.
    out[i] = bone ? bone->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    any |= bone != nullptr;
  }
  return any;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) {
  if (!CalculateWorldMatrices(out, count)) return false;
  const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindPose();
  if (bindPoses.size() < size_t(count)) return false;
  // The array is both input and output: the world matrices just written to it are replaced by the
  // skin matrices, so no second buffer is needed.
  MultiplyMatrixArrayWithBase4x4(root, out, bindPoses.data(), out, size_t(count));
  return true;
}

// True when the mesh has bone influences and bind poses but neither assigned bone transforms nor
// an index map supplies the pose yet.
bool SkinnedMeshRenderer::NeedsAnimatorBinding(Mesh& mesh) const {
  return !mesh.GetSkin().empty() && m_Bones.empty() && !mesh.GetBindPose().empty() && m_SkeletonIndexMap.empty();
}

// --- preparing a skin ----------------------------------------------------------------------------

bool SkinnedMeshRenderer::CanSkinOnGpu(int32_t activeWeights) {
  // Blend shapes and cloth take the CPU road.
  if (activeWeights > 0 || m_Cloth) return false;
  if (!GetSkinningSettings().gpuSkinning || !GetGpuCapabilities().hasGPUSkinning) return false;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return false;
  // The pose buffer is created on first need and kept for later frames until
  // DeleteDeviceResources.
  if (!m_BonePoseBuffer) m_BonePoseBuffer = device->CreateBonePoseBuffer();
  return m_BonePoseBuffer != nullptr;
}

// Builds the record for one skinning run: bone matrices, blend shape weights, source vertices and,
// on request, a CPU destination. Returns null when there is nothing to skin or the matrices cannot
// be had. The caller owns the record and must free it or pass it to a job that does. An earlier
// skin job must have ended first, because this may overwrite its fence and resize its output. If a
// batch is given, the pose job is only added to it, so the matrices are not ready until the batch
// is submitted and the input fence has passed.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(uint32_t flags, JobBatch* batch) {
  // Reset before the early returns so that a failed prepare does not leave the previous frame's
  // choice behind.
  m_GpuRoad = false;
  Mesh* mesh = GetMesh();
  if (!mesh || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0) return nullptr;
  int32_t boneCount = int32_t(mesh->GetBindPose().size());
  const uint32_t activeWeights = GetActiveBlendShapeWeightCount();
  bool blendShapes = m_BlendShapeCount > 0;
  bool gpu = false;
  const bool hasInfluences = !mesh->GetSkin().empty();
  if (boneCount > 0) {
    // An index at or past the bone count would read beyond the matrix array while skinning, so
    // such a mesh is refused.
    if (hasInfluences && !mesh->AreBoneIndicesBelow(boneCount)) {
      ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
      return nullptr;
    }
    if (!hasInfluences) {
      boneCount = 0;
    } else if (NeedsAnimatorBinding(*mesh)) {
      BindToAnimator();
      // Without a binding the mesh is not refused: it continues with no bones, and blend shapes or
      // cloth can still be applied.
      if (m_SkeletonIndexMap.empty()) boneCount = 0;
    }
    if (boneCount > 0) {
      blendShapes = activeWeights > 0;
      gpu = (flags & kPrepareAllowGpu) && CanSkinOnGpu(int32_t(activeWeights));
    }
  }
  const int32_t weights = blendShapes ? int32_t(activeWeights) : 0;
  m_ChannelMask = mesh->GetAvailableChannels();
  SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, weights);
  info->boneCount = boneCount;
  info->blendshapeCount = weights;
  info->vertexCount = int32_t(mesh->GetVertexCount());
  if (boneCount > 0) {
    info->bonesPerVertex = GetBonesPerVertex();
    info->boneInfluences = mesh->GetSkinInfluences(info->bonesPerVertex);
    const Transform* root = GetActualRootBone();
    const Matrix4x4f rootMatrix = root ? root->GetWorldToLocalNoScale() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    bool matrices = info->boneInfluences != nullptr;
    if (matrices && m_Bones.empty()) {
      // The animator road: the pose job writes the skin matrices after the animator's own job,
      // and whoever waits on the animator then also waits for the skinning.
      AnimatorPoseJob* job = CreateAnimatorPoseJob(info->cachedPose, boneCount, true, false);
      IAnimation* animation = GetAnimationInterface();
      JobCompletionToken* animatorFence = job && animation ? animation->GetAnimatorJobFence(*m_BoundAnimator) : nullptr;
      const JobCompletionToken after = animatorFence ? *animatorFence : JobCompletionToken();
      if (!job) {
        matrices = false;
      } else if (batch) {
        m_SkinJobFence = batch->Add(&AnimatorPoseJobFunc, job, after);
      } else {
        SubmitJobAfter(m_SkinJobFence, &AnimatorPoseJobFunc, job, after);
      }
      if (job) {
        if (animatorFence) *animatorFence = m_SkinJobFence;
        // The record keeps its own copy of the fence, since SkinAll later overwrites the
        // renderer's fence with that of the skinning job.
        info->inputFence = m_SkinJobFence;
      }
    } else if (matrices) {
      // Assigned bones are read from their transforms right here, so this road adds no job and
      // leaves no input fence to wait for.
      matrices = CalculateSkinMatrices(rootMatrix, info->cachedPose, boneCount);
    }
    if (!matrices) {
      FreeSkinMeshInfo(info);
      return nullptr;
    }
  } else if (m_Cloth && info->cachedPose) {
    // The cloth simulates in world space: the vertices take the root's rotation and scale.
    const Transform* root = GetActualRootBone();
    Matrix4x4f m = root ? root->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    // These three elements are the translation; clearing them leaves rotation and scale.
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
    *info->cachedPose = m;
  }
  if (weights > 0) {
    // The weights are copied into the record, so a later SetBlendShapeWeight cannot disturb a job
    // in flight. The active count is at most the array's size, which keeps the read in range.
    std::memcpy(info->blendshapeWeights, m_BlendShapeWeights.data(), size_t(weights) * sizeof(float));
    info->blendshapes = &mesh->GetBlendShapes();
  }
  const VertexData& vertices = mesh->GetVertexData();
  const StreamInfo& stream = vertices.GetStream(0);
  info->source = vertices.GetDataPtr() + stream.offset;
  info->inStride = info->outStride = stream.stride;
  // Only the first stream is skinned: 100 vertices with a stride of 32 need 3200 bytes.
  const uint32_t bufferSize = uint32_t(info->vertexCount) * uint32_t(stream.stride);
  if (!(flags & kPrepareKeepVertexBuffer)) {
    if (GfxDevice* device = GetMainGfxDevice()) {
      if (!m_VertexBuffer) m_VertexBuffer = device->CreateVertexBuffer();
      const int32_t usage = gpu ? kSkinBufferUsageGpuWritten : kGfxBufferUsageDynamic;
      if (m_VertexBuffer && (usage != m_VertexBufferUsage || m_VertexBuffer->GetBufferSize() != bufferSize)) {
        device->UpdateBuffer(m_VertexBuffer, usage, 0, bufferSize, nullptr, 0);
        m_VertexBufferUsage = usage;
        // The buffer was re-created without data, so Render must not draw from it until a pass has
        // written it.
        m_VertexBufferWritten = false;
      }
    }
  }
  m_GpuRoad = gpu;
  // The fields below serve the CPU job alone.
  if (gpu) return info;
  const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
  const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
  // The skinned copy covers stream 0, so normals and tangents stored in another stream are left as
  // they are in the mesh.
  info->skinNormals = normal.dimension != 0 && normal.stream == 0;
  info->skinTangents = tangent.dimension != 0 && tangent.stream == 0;
  info->normalOffset = normal.offset;
  info->tangentOffset = tangent.offset;
  if (flags & kPrepareCpuOutput) {
    // Resized before its address is taken, since growing may move the storage. The contents need
    // no initial value because the job writes them.
    m_SkinnedVertices.resize_uninitialized(bufferSize);
    info->destination = m_SkinnedVertices.data();
  }
  return info;
}

// Computes the matrices at once and describes them in the caller's record, with no vertex source
// or destination. The record points into `pose`, so that array must outlive it and must not be
// resized while it is in use.
bool SkinnedMeshRenderer::PrepareSkinMatrices(const Matrix4x4f& root, dynamic_array<Matrix4x4f>& pose,
                                              SkinMeshInfo& info) {
  Mesh* mesh = GetMesh();
  if (!mesh || mesh->GetBindPose().empty() || mesh->GetSkin().empty()) return false;
  if (NeedsAnimatorBinding(*mesh)) {
    BindToAnimator();
    if (m_SkeletonIndexMap.empty()) return false;
  }
  const int32_t boneCount = int32_t(mesh->GetBindPose().size());
  pose.resize_uninitialized(size_t(boneCount));
  if (!CalculateSkinMatrices(root, pose.data(), boneCount)) return false;
  // Starts from a default record so that nothing from the caller's earlier use remains.
  info = SkinMeshInfo();
  info.boneCount = boneCount;
  info.vertexCount = int32_t(mesh->GetVertexCount());
  info.bonesPerVertex = GetBonesPerVertex();
  info.boneInfluences = mesh->GetSkinInfluences(info.bonesPerVertex);
  info.cachedPose = pose.data();
  return true;
}

bool SkinnedMeshRenderer::LastPassUsedHeapEntries() { return g_LastPassUsedHeapEntries; }

// --- skinning every renderer ---------------------------------------------------------------------

void SkinnedMeshRenderer::SkinAll(int32_t pass, std::vector<SkinnedMeshRenderer*>* prepared) {
  ObjectList<SkinnedMeshRenderer>& list = SkinnedRenderers();
  g_LastPassUsedHeapEntries = false;
  if (list.empty()) {
    if (prepared) prepared->clear();
    return;
  }
  std::vector<SkinnedMeshRenderer*> renderers;
  std::vector<SkinMeshInfo*> records;
  std::vector<uint8_t> gpuRoad;
  size_t lastGpu = SIZE_MAX;
  JobBatch batch(GetJobQueue());
  // The list size is a sufficient bound, as each renderer adds at most one pose job.
  batch.Begin(int32_t(list.size()));
  for (auto* node = list.First(); node; node = list.Next(node)) {
    SkinnedMeshRenderer* r = node->GetOwner();
    // In pass 1 this skips renderers with cloth; in other passes it skips those without.
    if ((pass == 1) == r->HasCloth()) continue;
    // PrepareSkin may resize arrays and replace the fence that an earlier job still uses.
    r->WaitForSkinJob();
    SkinMeshInfo* info = r->PrepareSkin(pass == 1 ? kPrepareAllowGpu : kPrepareCpuOutput, &batch);
    if (!info) continue;
    // Cloth records must outlive their job, because the cloth pass reads the destination and
    // offsets afterwards and then frees them itself.
    info->freeAfterJob = !r->HasCloth();
    // Taken before the push, so the size is this record's index. With GPU records at 0 and 2 and
    // CPU records at 1 and 3, this ends as 2.
    if (r->m_GpuRoad) lastGpu = records.size();
    renderers.push_back(r);
    records.push_back(info);
    gpuRoad.push_back(r->m_GpuRoad ? 1 : 0);
  }
  // The batch has to be submitted before the waits on input fences below, which depend on its pose
  // jobs.
  batch.Submit();
  GfxDevice* device = GetMainGfxDevice();
  if (pass == 1) {
    DeviceSkinEntry stackEntries[kStackDeviceJobEntries];
    DeviceSkinEntry* entries = stackEntries;
    // Small frames use the stack array; larger ones take a temporary allocation, freed at the end
    // of the pass.
    if (records.size() > size_t(kStackDeviceJobEntries)) {
      entries = static_cast<DeviceSkinEntry*>(
          VELTO_MALLOC_ALIGNED(kMemTempAlloc, records.size() * sizeof(DeviceSkinEntry), 16));
      g_LastPassUsedHeapEntries = true;
    }
    size_t entryCount = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      SkinnedMeshRenderer* r = renderers[i];
      SkinMeshInfo* info = records[i];
      // Earlier device work may still read the vertex buffer that is about to be overwritten.
      if (device && r->m_DeviceSkinFence) device->WaitOnCpuFence(r->m_DeviceSkinFence);
      r->m_DeviceSkinFence = 0;
      Mesh* mesh = r->m_CachedMesh;
      if (gpuRoad[i]) {
        // The pose job writes the matrices, so it must have finished before they are uploaded.
        WaitForJobCompletion(info->inputFence);
        device->UpdateBonePoseBuffer(r->m_BonePoseBuffer, info->cachedPose, info->boneCount);
        MeshBuffers buffers;
        GpuSkinningArgs args;
        if (Mesh::PrepareBuffersForDraw(*mesh, buffers, r->m_ChannelMask, nullptr, 0) && buffers.IsValid()) {
          args.source = buffers.streams[0];
          args.boneInfluences = mesh->GetSkinBuffer(info->bonesPerVertex);
          args.pose = r->m_BonePoseBuffer;
          args.destination = r->m_VertexBuffer;
          args.vertexCount = info->vertexCount;
          args.bonesPerVertex = info->bonesPerVertex;
          args.channels = kGpuSkinPosition;
          const VertexData& vertices = mesh->GetVertexData();
          if (vertices.GetChannel(kShaderChannelNormal).dimension) args.channels |= kGpuSkinNormal;
          if (vertices.GetChannel(kShaderChannelTangent).dimension) args.channels |= kGpuSkinTangent;
          args.runNow = i == lastGpu;
          if (args.boneInfluences && args.destination) {
            device->SkinVerticesOnGpu(args);
            device->GetFrameStats().AddGpuSkinnedMesh(info->vertexCount);
            r->OnSkinnedVerticesWritten();
          }
        }
        // No skinning job runs for a GPU record, so it is freed here, whether or not the draw
        // buffers were valid.
        FreeSkinMeshInfo(info);
        continue;
      }
      // The job reads the mesh's shared data: it holds a reference until the record is freed.
      if (MeshData* shared = mesh->GetSharedMeshData()) {
        shared->AddRef();
        info->heldBuffer = shared;
      }
      if (device) r->m_DeviceSkinFence = device->InsertCpuFence();
      DeviceSkinEntry& e = entries[entryCount++];
      e.fence = r->m_DeviceSkinFence;
      e.info = info;
      e.renderer = r;
      e.buffer = r->m_VertexBuffer;
      e.size = uint32_t(info->vertexCount) * uint32_t(info->outStride);
      e.mapped = nullptr;
    }
    // Each entry's mapped device buffer becomes its record's output; without one (no device,
    // or a buffer the device cannot map) the CPU copy receives the vertices instead.
    for (size_t k = 0; k < entryCount; ++k) {
      DeviceSkinEntry& e = entries[k];
      if (device && e.buffer) e.mapped = device->BeginBufferWrite(e.buffer, 0, e.size);
      if (e.mapped) {
        e.info->outputOverride = e.mapped;
      } else {
        // The entries differ in renderer, so resizing one CPU copy does not move another job's
        // output.
        e.renderer->m_SkinnedVertices.resize_uninitialized(e.size);
        e.info->destination = e.renderer->m_SkinnedVertices.data();
      }
      // The job starts after the pose job, whose fence is in the record. The renderer's fence now
      // stands for the skinning job, so waiting on it covers both.
      SubmitJobAfter(e.renderer->m_SkinJobFence, &SkinMeshJob, e.info, e.info->inputFence);
    }
    // The jobs also read the mesh's blend shapes, which live outside its shared data, and the
    // mapped ranges must be complete before they are committed: the pass waits for its jobs.
    for (size_t k = 0; k < entryCount; ++k) {
      DeviceSkinEntry& e = entries[k];
      // Past this wait the loop reads the entry, not the record, which the job may have freed.
      e.renderer->WaitForSkinJob();
      if (e.mapped) {
        device->CommitBufferWrite(e.buffer, e.size);
      } else if (device && e.buffer) {
        // A buffer the device could not map takes the CPU copy whole.
        device->UpdateBuffer(e.buffer, e.renderer->m_VertexBufferUsage, 0, e.size, e.renderer->m_SkinnedVertices.data(),
                             0);
      }
      if (e.buffer) e.renderer->OnSkinnedVerticesWritten();
    }
    if (entries != stackEntries) VELTO_FREE(kMemTempAlloc, entries);
  } else {
    for (size_t i = 0; i < records.size(); ++i) {
      SkinnedMeshRenderer* r = renderers[i];
      if (MeshData* shared = r->m_CachedMesh->GetSharedMeshData()) {
        shared->AddRef();
        records[i]->heldBuffer = shared;
      }
      SubmitJobAfter(r->m_SkinJobFence, &SkinMeshJob, records[i], records[i]->inputFence);
    }
    IPhysics* physics = GetPhysicsInterface();
    for (size_t i = 0; i < records.size(); ++i) {
      SkinnedMeshRenderer* r = renderers[i];
      SkinMeshInfo* info = records[i];
      // Physics reads the skinned vertices directly, so the job has to be complete first.
      r->WaitForSkinJob();
      if (physics)
        physics->SetupCloth(
            r->m_Cloth, info->destination,
            info->skinNormals ? static_cast<uint8_t*>(info->destination) + info->normalOffset : nullptr,
            info->skinTangents ? static_cast<uint8_t*>(info->destination) + info->tangentOffset : nullptr,
            info->outStride, 0);
      // Freed by hand, after the last read of its offsets and destination.
      FreeSkinMeshInfo(info);
    }
  }
  // Every job of the batch has ended by now; waiting frees its record.
  batch.Wait();
  if (prepared) *prepared = renderers;
}

// Copies the CPU vertices of the given renderers to their vertex buffers, then refits the bounds
// of those with cloth. Renderers that are null or have no CPU vertices are skipped.
void SkinnedMeshRenderer::FinishClothSkins(const std::vector<SkinnedMeshRenderer*>& renderers) {
  GfxDevice* device = GetMainGfxDevice();
  IPhysics* physics = GetPhysicsInterface();
  for (SkinnedMeshRenderer* r : renderers) {
    if (!r || r->m_SkinnedVertices.empty()) continue;
    if (device && r->m_VertexBuffer) {
      const uint32_t bytes =
          uint32_t(std::min<size_t>(r->m_SkinnedVertices.size(), r->m_VertexBuffer->GetBufferSize()));
      if (void* p = device->BeginBufferWrite(r->m_VertexBuffer, 0, 0)) {
        std::memcpy(p, r->m_SkinnedVertices.data(), bytes);
        device->CommitBufferWrite(r->m_VertexBuffer, bytes);
      } else {
        // A buffer the device cannot map takes the CPU copy whole.
        device->UpdateBuffer(r->m_VertexBuffer, r->m_VertexBufferUsage, 0, bytes, r->m_SkinnedVertices.data(), 0);
      }
      r->m_VertexBufferWritten = true;
      r->SetTransformDirty();
    }
    if (!physics || !r->m_Cloth) continue;
    // Physics gives the cloth's box in world space, while the renderer stores a local one, so it
    // is brought into the root's space.
    const AABB world = physics->GetClothWorldBounds(r->m_Cloth);
    const Transform* root = r->GetActualRootBone();
    const Matrix4x4f toLocal = root ? root->GetWorldToLocalMatrix() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    TransformAABB(world, toLocal, r->m_TransformInfo.localAABB);
    // With the flag cleared, UpdateTransformInfo keeps this box instead of replacing it with the
    // mesh's own bounds. This has to precede the scene entry update.
    r->m_BoundsDirty = 0;
    r->UpdateSceneEntry();
  }
}
