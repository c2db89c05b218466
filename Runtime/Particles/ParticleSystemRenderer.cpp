// Sections: life and settings; cached meshes and bounds; Geometry batches; Drawing.

#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/TriangleStrips.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleRenderValues.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

// --- life and settings ---------------------------------------------------------------------------

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Super(kRendererTypeParticles, label, mode) {
  // Enters the renderer scene only once a particle system is found on the game object.
  m_Renderable = false;
  // The owner is set once for the renderer's whole life; UpdateCachedMeshes later links the nodes
  // into the object lists of meshes, which can then get back to this renderer.
  for (ObjectListNode<Object>& node : m_MeshUserNodes) node.SetOwner(this);
}

ParticleSystemRenderer::~ParticleSystemRenderer() {
  // Jobs still reading an index array hold their own reference to it.
  for (int i = 0; i < kMaxParticleMeshes; ++i) ClearCachedMesh(i);
}

// Leaves the mesh lists before the base class tears the object down. The cached index arrays stay
// until the destructor, whose ClearCachedMesh calls remove the same nodes once more, so removal
// has to accept a node that is in no list.
void ParticleSystemRenderer::OnBeforeDestroy() {
  for (ObjectListNode<Object>& node : m_MeshUserNodes) node.RemoveFromList();
  Super::OnBeforeDestroy();
}

// Transfer fills only m_Meshes. The cached pointers, index arrays and largest extent are derived
// from it here, once loading is complete.
void ParticleSystemRenderer::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  UpdateCachedMeshes();
}

void ParticleSystemRenderer::CheckConsistency() {
  Super::CheckConsistency();
  ParticleRenderSettings& s = m_Settings;
  s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;  // NaN gives 0 too
  // Written as a negated less-than so that a NaN maximum is replaced as well. A minimum of 0.5
  // with a maximum of 0.2 gives 0.5 for both.
  if (!(s.minParticleSize < s.maxParticleSize)) s.maxParticleSize = s.minParticleSize;
  if (s.normalDirection < 0.0f) s.normalDirection = 0.0f;
  if (s.normalDirection > 1.0f) s.normalDirection = 1.0f;
}

void ParticleSystemRenderer::OnReset() {
  Super::OnReset();
  m_Settings = ParticleRenderSettings();
  for (PPtr<Mesh>& mesh : m_Meshes) mesh = PPtr<Mesh>();
  m_MaxMeshExtent = 0.0f;
  m_WorldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// --- cached meshes and bounds --------------------------------------------------------------------

void ParticleSystemRenderer::ClearCachedMesh(int slot) {
  // Has to work on an empty slot too, since the destructor and UpdateCachedMeshes call it for each
  // slot without looking. It gives back only the slot's own reference to the index array.
  m_CachedMeshes[slot] = nullptr;
  m_MeshUserNodes[slot].RemoveFromList();
  if (m_CachedIndices[slot]) m_CachedIndices[slot]->Release();
  m_CachedIndices[slot] = nullptr;
}

// Rebuilds the cache with the usable meshes moved to the front, so a cached slot need not match
// the slot in m_Meshes. With nothing in slot 0, A in slot 1, a mesh of two submeshes in slot 2 and
// C in slot 3, the cache holds A and C. PrepareGeometryBatch relies on this when it tests only the
// first cached slot.
void ParticleSystemRenderer::UpdateCachedMeshes() {
  m_MaxMeshExtent = 0.0f;
  for (int j = 0; j < kMaxParticleMeshes; ++j) ClearCachedMesh(j);
  int i = 0;
  for (int j = 0; j < kMaxParticleMeshes; ++j) {
    Mesh* mesh = m_Meshes[j].Dereference();
    if (!mesh || mesh->GetSubMeshCount() != 1) continue;
    // The slot takes over the reference the new object starts with, and ClearCachedMesh releases
    // it. A mesh without index data, or with a topology other than triangles or strips, still
    // takes its slot, with an empty index array.
    auto* indices = new ParticleMeshIndices;
    const SubMesh& submesh = mesh->GetSubMeshFull(0);
    const uint16_t* source = mesh->GetSubMeshIndexData(0);
    if (source && submesh.topology == kMeshTriangles) {
      indices->indices.assign(source, source + submesh.indexCount);
    } else if (source && submesh.topology == kMeshTriangleStrip) {
      // The converter writes through a raw pointer, so the array first gets room for three indices
      // per counted triangle and is then cut to the number of indices actually written.
      indices->indices.resize_uninitialized(3 * CountStripTriangles(source, submesh.indexCount));
      indices->indices.resize_uninitialized(
          ConvertStripToTriangles(source, submesh.indexCount, indices->indices.data()));
    }
    m_CachedMeshes[i] = mesh;
    m_CachedIndices[i] = indices;
    bool linked = false;
    // One mesh may fill several slots but is linked through the first of them only. With A in
    // slots 0 and 1, node 1 stays out of the list, and a single deletion message is enough because
    // OnMeshDeleted looks through all slots.
    for (int k = 0; k < i; ++k) linked |= m_CachedMeshes[k] == mesh;
    if (!linked) mesh->GetObjectList().push_back(m_MeshUserNodes[i]);
    // The length of the extent vector covers the mesh's box about its centre in any rotation: an
    // extent of (1, 2, 2) counts as 3. CaptureRendererBoundsTerms passes the largest value on to
    // the particle bounds.
    m_MaxMeshExtent = std::max(m_MaxMeshExtent, Magnitude(mesh->GetBounds().GetExtent()));
    ++i;
  }
}

// Goes on after a match, since the same mesh can stand in more than one slot. The remaining meshes
// are not moved up; that happens only when UpdateCachedMeshes runs again.
void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh) {
  for (int i = 0; i < kMaxParticleMeshes; ++i)
    if (m_CachedMeshes[i] == mesh) ClearCachedMesh(i);
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const {
  return m_GameObject ? static_cast<ParticleSystem*>(m_GameObject->QueryComponentExactClass(kParticleSystemClassID))
                      : nullptr;
}

// Takes a box in world space, as PushBoundsToRenderer supplies it. The bounds and the transform
// are both marked dirty because the renderer's transform record holds a local and a world form of
// this box.
void ParticleSystemRenderer::SetWorldAABB(const AABB& box) {
  m_WorldAABB = box;
  SetBoundsDirty();
  SetTransformDirty();
  SetPendingRegistration(true);
}

// Works backwards from the world box, the only one stored. Enclosing the transformed corners can
// enlarge it: under a turn of 45 degrees about one axis, a cube of half size 1 gets about 1.41 on
// the other two. Without a transform the world box is returned unchanged.
AABB ParticleSystemRenderer::GetLocalAABB() const {
  Transform* t = GetTransformForRendering();
  if (!t) return m_WorldAABB;
  AABB local;
  TransformAABBByCorners(m_WorldAABB, t->GetWorldToLocalMatrix(), local);
  return local;
}

void ParticleSystemRenderer::UpdateLocalAABB() { m_TransformInfo.localAABB = GetLocalAABB(); }

void ParticleSystemRenderer::UpdateTransformInfo() {
  Super::UpdateTransformInfo();
  // The particle system measures its bounds in world space: they are taken as they are.
  m_TransformInfo.worldAABB = m_WorldAABB;
}

void ParticleSystemRenderer::RefreshRegistryMembership() {
  // The renderable flag and the pending registration are settled before the base call, which then
  // works with the current state. Losing the particle system withdraws the pending registration
  // but does not clear the flag.
  if (GetParticleSystem()) {
    m_Renderable = true;
    SetBoundsDirty();
  } else {
    SetPendingRegistration(false);
  }
  Super::RefreshRegistryMembership();
}

void ParticleSystemRenderer::PrepareRenderView(ParticleSystem& system, Camera& camera, ParticleRenderView& view) const {
  // Mesh particles are turned about an axis each, so both storages need that column before a
  // geometry job reads them. This may change the storage's layout, which is why
  // PrepareGeometryBatch calls this method before it schedules anything.
  if (m_Settings.renderMode == kParticleRenderMesh) {
    for (ParticleStorage* storage : {&system.GetParticles(), &system.GetStagingParticles()})
      if (!storage->usesAxisOfRotation) storage->EnableAxisOfRotation();
  }
  view.worldToCamera = camera.GetWorldToCameraMatrix();
  Transform* transform = system.GetTransform();
  Matrix4x4f emitter = Matrix4x4f::identity;
  // Runs even for a system simulated in world space, whose simulationToWorld stays the identity,
  // and comes before emitterScale is read from the system's state below.
  if (transform) system.UpdateEmitterTransform(*transform, emitter);
  view.simulationToWorld = system.GetMainSettings().moveWithTransform ? emitter : Matrix4x4f::identity;
  if (transform) QuaternionToMatrix(transform->GetRotation(), view.emitterRotation);
  view.emitterScale = system.GetState().emitterScale;
  view.cameraVelocity = camera.GetVelocity();
  SetParticleSizeClamp(view, m_Settings, camera.GetOrthographic(), camera.GetFarPlaneWidth(), camera.GetFar());
  system.GetUVTiles(view.tilesX, view.tilesY);
}

// --- Geometry batches ----------------------------------------------------------------------------

namespace {

/// One renderer's geometry job: its copies of the view and settings, the shared storage and
/// modules it holds a reference on, and its render arrays.
struct ParticleGeometryJobData {
  GeometryJobData geometry;
  ParticleRenderView view;
  ParticleRenderSettings settings;
  ParticleMeshRenderData mesh;
  ParticleStorage* particles = nullptr;
  ParticleRenderModules modules;
  void* arrays = nullptr;
  bool hasFrames = false;
  // Set at the start of the job and read after the fence, so that PrepareGeometryBatch can tell
  // which jobs the device never started.
  bool ran = false;
};

/// The index-only entry of a device without native quads: writes the shared quad pattern.
struct ParticleIndexJobData {
  GeometryJobData geometry;
  bool ran = false;
};

// Writes one renderer's vertices and always gives back what the job holds, even with no vertex
// memory or no particles. It must run exactly once per job: a second run would release the
// references twice, and none would leak them together with the arrays.
void ParticleGeometryJob(void* data) {
  auto& job = *static_cast<ParticleGeometryJobData*>(data);
  job.ran = true;
  ParticleStorage* particles = job.particles;
  const size_t n = particles->Count();
  if (job.geometry.vertexData && n > 0) {
    CompleteParticleRenderView(job.view, job.settings, *particles);
    SortParticles(job.view, *particles, job.settings.sortMode);
    // One block holds all the arrays, four bytes per entry. For 100 particles the colours take
    // bytes 0 to 399, the sizes 400 to 799 and the frame positions, if present, 800 to 1199, which
    // matches the 8 or 12 bytes per particle allocated in PrepareGeometryBatch. They are filled
    // after the sort so that their order agrees with the particles'.
    auto* colors = static_cast<ColorRGBA32*>(job.arrays);
    auto* sizes = reinterpret_cast<float*>(colors + n);
    float* frames = job.hasFrames ? sizes + n : nullptr;
    UpdateParticleRenderValues(job.modules, *particles, colors, sizes, frames);
    ParticleRenderArrays arrays;
    arrays.colors = colors;
    arrays.sizes = sizes;
    arrays.framePositions = frames;
    if (job.mesh.meshCount > 0) {
      WriteMeshParticleGeometry(job.view, job.settings, job.mesh, *particles, arrays,
                                static_cast<uint8_t*>(job.geometry.vertexData),
                                static_cast<uint16_t*>(job.geometry.indexData));
    } else {
      GenerateBillboardGeometry(job.view, job.settings, *particles, arrays,
                                static_cast<ParticleVertex*>(job.geometry.vertexData));
    }
  }
  ReleaseMeshRenderData(job.mesh);
  ReleaseParticleRenderShare(particles, job.modules);
  job.particles = nullptr;
  VELTO_FREE(kMemTempJobAlloc, job.arrays);
  job.arrays = nullptr;
}

void ParticleIndexJob(void* data) {
  auto& job = *static_cast<ParticleIndexJobData*>(data);
  job.ran = true;
  if (job.geometry.indexData)
    WriteQuadIndexPattern(static_cast<uint16_t*>(job.geometry.indexData), job.geometry.indexCount / 6);
}

void RunGeometryJob(void* data) {
  // Both kinds of job data begin with the device's record; the index-only one has no storage.
  if (static_cast<GeometryJobData*>(data)->userData) {
    ParticleGeometryJob(static_cast<GeometryJobData*>(data)->userData);
  } else {
    ParticleIndexJob(data);
  }
}

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  // Uses division rather than a bit mask because the alignment is a vertex stride and need not be
  // a power of two: 100 aligned to 24 gives 120. An alignment of 0 or 1 leaves the value alone,
  // which also avoids dividing by zero.
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) {
  // Compares bits, not numbers: 0.0 and -0.0 count as different. The cost of such a mismatch is
  // only that geometry is generated again.
  return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

/// Schedules one kind's entries into one chunk, waits for them, and hands the chunk to the renderers.
void ScheduleKind(GfxDevice& device, dynamic_array<GeometryJobInstruction>& entries,
                  dynamic_array<ParticleSystemRenderer*>& renderers, dynamic_array<DynamicVBOChunkHandle*>& handles,
                  int32_t topology) {
  if (entries.empty()) return;
  const GeometryJobHandle fence = device.AllocateGeometryJobHandle();
  // All entries of a kind share one fence and one chunk. The handles point into the renderers'
  // frame records, which tell their parts of the chunk apart by byte offsets; the index-only entry
  // has no handle.
  for (GeometryJobInstruction& entry : entries) entry.handle = fence;
  DynamicVBOChunkHandle chunk;
  device.ScheduleDynamicGeometryJobs(&RunGeometryJob, entries.data(), uint32_t(entries.size()), topology, chunk);
  for (DynamicVBOChunkHandle* handle : handles) *handle = chunk;
  device.EndGeometryJob(fence);
  (void)renderers;
}

}  // namespace

// Collects the renderers that lack geometry for this view into a mesh list and a quad list,
// schedules each list as one chunk, then cleans up the jobs. Update jobs must have ended before
// the call, since particle counts and storage are read here directly; PrepareRenderersForCamera
// waits for them.
void ParticleSystemRenderer::PrepareGeometryBatch(BaseRenderer* const* nodes, size_t count, Camera& camera) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device || count == 0) return;
  DynamicVBO& vbo = device->GetDynamicVBO();
  const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
  const uint32_t cullingMask = camera.GetCullingMask();
  const bool nativeQuads = GetGpuCapabilities().hasNativeQuads;

  dynamic_array<GeometryJobInstruction> quadEntries(kMemTempAlloc), meshEntries(kMemTempAlloc);
  dynamic_array<ParticleSystemRenderer*> quadRenderers(kMemTempAlloc), meshRenderers(kMemTempAlloc);
  dynamic_array<DynamicVBOChunkHandle*> quadHandles(kMemTempAlloc), meshHandles(kMemTempAlloc);
  dynamic_array<ParticleGeometryJobData*> jobs(kMemTempAlloc);
  quadEntries.reserve(count + 1);
  meshEntries.reserve(count);
  jobs.reserve(count);
  uint32_t quadOffset = 0, meshVertexOffset = 0, meshIndexOffset = 0, largestQuadCount = 0;

  for (size_t k = 0; k < count; ++k) {
    auto* r = static_cast<ParticleSystemRenderer*>(nodes[k]);
    if (!r || r->GetRendererType() != kRendererTypeParticles) continue;
    ParticleRendererFrameData& frame = r->m_Frame;
    if (vbo.IsChunkValid(frame.chunk) && frame.cullingMask == cullingMask && SameMatrix(frame.worldToClip, worldToClip))
      continue;  // its geometry for this view already exists
    ParticleSystem* system = r->GetParticleSystem();
    const size_t n = system ? system->GetParticleCount() : 0;
    // The record is reset before the checks that may skip this renderer. One that is skipped is
    // left with an empty chunk handle, so DrawRenderers passes over it instead of drawing geometry
    // of an earlier view.
    frame.particleCount = uint32_t(n);
    frame.worldToClip = worldToClip;
    frame.cullingMask = cullingMask;
    frame.chunk = DynamicVBOChunkHandle();
    frame.mesh = ParticleMeshRenderData();
    const bool meshMode = r->m_Settings.renderMode == kParticleRenderMesh;
    if (meshMode && (!r->m_CachedMeshes[0] || !r->m_CachedMeshes[0]->GetSharedMeshData() ||
                     r->m_CachedMeshes[0]->GetVertexCount() == 0))
      continue;
    // Past this count the quad bytes would leave 32 bits.
    if (n == 0 || n > 0x3FFFFFFFu / kParticleBytesPerQuad) {
      frame.particleCount = 0;
      continue;
    }

    auto* job = NewWithLabel<ParticleGeometryJobData>(kMemTempJobAlloc);
    job->hasFrames = system->HasFramePositions();
    job->arrays = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, n * (job->hasFrames ? 12 : 8), 16);
    ParticleStorage& particles = system->GetParticles();
    // This reference keeps the storage alive for the job; ReleaseParticleRenderShare gives it back
    // at the job's end, along with the modules.
    particles.AddReference();
    job->particles = &particles;
    job->modules = system->GetRenderModules();
    r->PrepareRenderView(*system, camera, job->view);
    job->settings = r->m_Settings;
    job->geometry.userData = job;
    jobs.push_back(job);

    GeometryJobInstruction entry;
    entry.data = &job->geometry;
    entry.userData = job;
    if (meshMode) {
      SetupMeshRenderData(job->mesh, r->m_CachedMeshes, r->m_CachedIndices, particles);
      entry.vertexStride = job->mesh.stride;
      entry.vertexCount = MeshRenderVertexTotal(job->mesh);
      entry.indexCount = MeshRenderIndexTotal(job->mesh);
      // Renderers in the chunk can differ in stride, and each must start at a multiple of its own:
      // after 360 bytes, a mesh of stride 32 starts at 384. The entries carry counts and strides
      // but no offsets, so this running total has to agree with how the device packs them in the
      // same order.
      frame.vertexByteOffset = AlignUp(meshVertexOffset, job->mesh.stride);
      frame.indexByteOffset = meshIndexOffset;
      frame.worldMatrix = job->view.simulationToWorld;
      frame.mesh = job->mesh;
      meshVertexOffset = frame.vertexByteOffset + entry.vertexCount * job->mesh.stride;
      // Indices are 16 bits wide, hence two bytes each.
      meshIndexOffset += 2 * entry.indexCount;
      meshEntries.push_back(entry);
      meshRenderers.push_back(r);
      meshHandles.push_back(&frame.chunk);
    } else {
      entry.vertexStride = sizeof(ParticleVertex);
      entry.vertexCount = uint32_t(4 * n);
      frame.vertexByteOffset = quadOffset;
      // Quad renderers have no indices of their own. They all use the one pattern at the start of
      // the chunk, so only the largest particle count matters for its length.
      frame.indexByteOffset = 0;
      frame.worldMatrix = job->view.simulationToWorld;
      quadOffset += uint32_t(kParticleBytesPerQuad * n);
      largestQuadCount = std::max(largestQuadCount, uint32_t(n));
      quadEntries.push_back(entry);
      quadRenderers.push_back(r);
      quadHandles.push_back(&frame.chunk);
    }
  }

  // May live on the stack because ScheduleKind returns only after the fence has been waited for.
  ParticleIndexJobData indexJob;
  if (largestQuadCount > 0 && !nativeQuads) {
    GeometryJobInstruction entry;
    entry.data = &indexJob.geometry;
    // With a stride of 1 and no vertices the entry adds nothing to the vertex offsets computed
    // above. Its indices cover the largest single draw, six per quad: 300 quads need 1800, and
    // counts above the limit per draw reuse the pattern in several runs.
    entry.vertexStride = 1;
    entry.indexCount = 6 * std::min(largestQuadCount, kMaxParticleQuadsPerDraw);
    quadEntries.push_back(entry);
  }
  ScheduleKind(*device, meshEntries, meshRenderers, meshHandles, kPrimitiveTriangles);
  ScheduleKind(*device, quadEntries, quadRenderers, quadHandles, nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles);
  for (ParticleGeometryJobData* job : jobs) {
    // A job the device could not run still gives its references back.
    if (!job->ran) {
      // Clearing the record removes the vertex pointer, so the call below skips all writing and
      // only releases what the job holds.
      job->geometry = GeometryJobData();
      ParticleGeometryJob(job);
    }
    DeleteWithLabel(job, kMemTempJobAlloc);
  }
  if (!meshEntries.empty() || !quadEntries.empty()) ParticleSystem::SetDeviceFence(device->InsertCpuFence());
}

void ParticleSystem::PrepareRenderersForCamera(BaseRenderer* const* renderers, size_t count, Camera& camera) {
  // The geometry jobs sort and read the storage that the update jobs write, so the updates have to
  // finish first.
  WaitForUpdateJobs();
  ParticleSystemRenderer::PrepareGeometryBatch(renderers, count, camera);
}

// --- Drawing -------------------------------------------------------------------------------------

void ParticleSystemRenderer::Render(int32_t /*subsetIndex*/, const VertexInputAssignment& channels) {
  CameraListManager* cameras = GetCameraListManager();
  Camera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera) return;
  BaseRenderer* self = this;
  // The hooks run before the draw because DrawRenderers generates nothing itself and works only
  // from the frame record prepared for the camera.
  CallRendererVisibilityHooks(kRendererTypeParticles, &self, 1, *camera);
  ParticleSystemRenderer* list = this;
  DrawRenderers(&list, 1, channels);
}

void ParticleSystemRenderer::RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) {
  dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
  renderers.reserve(size_t(frame.count));
  for (int32_t i = 0; i < frame.count; ++i) {
    BaseRenderer* r = frame.draws[i].renderer;
    // The type test is what makes the static cast valid, as a batch entry may have no renderer or
    // one of another kind.
    if (r && r->GetRendererType() == kRendererTypeParticles)
      renderers.push_back(static_cast<ParticleSystemRenderer*>(r));
  }
  DrawRenderers(renderers.data(), renderers.size(), pass.channels);
}

// Draws from the frame records in two passes, first the mesh renderers and then all quads in one
// call. A renderer with no particles or whose chunk is no longer valid is left out, so
// PrepareGeometryBatch must have run for the view beforehand.
void ParticleSystemRenderer::DrawRenderers(ParticleSystemRenderer* const* renderers, size_t count,
                                           const VertexInputAssignment& channels) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device || count == 0) return;
  DynamicVBO& vbo = device->GetDynamicVBO();

  // Mesh renderers, one draw per range.
  for (size_t k = 0; k < count; ++k) {
    const ParticleSystemRenderer& r = *renderers[k];
    const ParticleRendererFrameData& f = r.m_Frame;
    if (r.m_Settings.renderMode != kParticleRenderMesh || f.particleCount == 0 || f.mesh.meshCount == 0 ||
        !f.mesh.format || !vbo.IsChunkValid(f.chunk))
      continue;
    // Mesh vertices are left in simulation space and need the renderer's own matrix, whereas the
    // quads further down are drawn with the identity.
    device->SetWorldMatrixWithScaleSign(f.worldMatrix, 0);
    if (r.m_CustomProperties) device->SetShaderPropertiesCopied(r.m_CustomProperties->GetProperties());
    VertexDeclaration* declaration = f.mesh.format->GetVertexDeclaration(*device, channels.channelMask);
    int32_t firstVertex = 0, firstIndex = 0;
    for (int range = 0; range < f.mesh.rangeCount; ++range) {
      // The range ends are running totals, so each draw is the difference from the previous end.
      // With vertex ends of 400 and 1000, the second range starts at vertex 400 and has 600. The
      // byte offset of the indices is halved to count 16-bit indices.
      const int32_t* end = f.mesh.rangeEnds[range];
      DynamicVBOSubDraw draw{f.mesh.stride, f.vertexByteOffset + uint32_t(firstVertex) * f.mesh.stride,
                             uint32_t(end[1] - firstVertex), f.indexByteOffset / 2 + uint32_t(firstIndex),
                             uint32_t(end[2] - firstIndex)};
      if (draw.indexCount > 0) vbo.DrawChunk(f.chunk, channels, f.mesh.channelMask, declaration, &draw, 1);
      firstVertex = end[1];
      firstIndex = end[2];
    }
  }

  // Quad renderers: all generated in world space, drawn from one chunk.
  device->SetWorldMatrix(Matrix4x4f::identity);
  size_t runs = 0;
  for (size_t k = 0; k < count; ++k) {
    const ParticleSystemRenderer& r = *renderers[k];
    // This is an upper bound: renderers whose chunk is not valid are counted here but skipped in
    // the loop below, and the draw call uses the number actually written.
    if (r.m_Settings.renderMode != kParticleRenderMesh) runs += CountParticleQuadRuns(r.m_Frame.particleCount);
  }
  if (runs == 0) return;
  dynamic_array<DynamicVBOSubDraw> draws(kMemTempAlloc);
  draws.resize_uninitialized(runs);
  uint32_t written = 0;
  const DynamicVBOChunkHandle* chunk = nullptr;
  for (size_t k = 0; k < count; ++k) {
    const ParticleSystemRenderer& r = *renderers[k];
    const ParticleRendererFrameData& f = r.m_Frame;
    if (r.m_Settings.renderMode == kParticleRenderMesh || f.particleCount == 0 || !vbo.IsChunkValid(f.chunk)) continue;
    if (!chunk) chunk = &f.chunk;
    if (r.m_CustomProperties) device->SetShaderPropertiesCopied(r.m_CustomProperties->GetProperties());
    written += WriteParticleQuadSubDraws(f.particleCount, f.vertexByteOffset, draws.data() + written);
  }
  if (!chunk || written == 0) return;
  MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannels(kParticleVertexChannelMask);
  vbo.DrawChunk(*chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(*device, channels.channelMask),
                draws.data(), written);
}

void ParticleSystemRenderer::BecameVisible() {
  Renderer::BecameVisible();
  // A system that was culled while unseen catches up at this point, or stops if it would have
  // finished in the meantime.
  if (ParticleSystem* system = GetParticleSystem()) system->BecameVisible();
}

void ParticleSystemRenderer::BecameInvisible() {
  Renderer::BecameInvisible();
  if (ParticleSystem* system = GetParticleSystem()) system->BecameInvisible();
}

void ParticleSystem::PushBoundsToRenderer() {
  GameObject* go = GetGameObjectPtr();
  auto* renderer =
      go ? static_cast<ParticleSystemRenderer*>(go->QueryComponentExactClass(kParticleSystemRendererClassID)) : nullptr;
  if (renderer) renderer->SetWorldAABB(GetWorldBounds());
}

// Copies what the bounds need from the renderer into the system's state, so that a job such as the
// one calling EstimatesBounds need not touch the renderer. The terms are zeroed first, so none
// survive from a renderer that has been removed.
void ParticleSystem::CaptureRendererBoundsTerms() {
  ParticleSystemRuntimeState& state = *m_State;
  GameObject* go = GetGameObjectPtr();
  auto* renderer =
      go ? static_cast<ParticleSystemRenderer*>(go->QueryComponentExactClass(kParticleSystemRendererClassID)) : nullptr;
  state.hasRenderer = renderer != nullptr;
  state.boundsStretched = false;
  state.boundsVelocityScale = state.boundsLengthScale = state.boundsMeshExtent = state.boundsPivot = 0.0f;
  if (!renderer) return;
  const ParticleRenderSettings& settings = renderer->GetSettings();
  state.boundsStretched = settings.renderMode == kParticleRenderStretch;
  state.boundsVelocityScale = settings.velocityScale;
  state.boundsLengthScale = settings.lengthScale;
  if (settings.renderMode == kParticleRenderMesh) state.boundsMeshExtent = renderer->GetMaxMeshExtent();
  // Keeps the largest absolute component: a pivot of (-0.5, 0.2, 0) gives 0.5.
  state.boundsPivot =
      std::max(std::abs(settings.pivot.x), std::max(std::abs(settings.pivot.y), std::abs(settings.pivot.z)));
}

void ParticleSystem::AddRendererIfMissing() {
  GameObject* go = GetGameObjectPtr();
  if (!go || go->QueryComponentExactClass(kParticleSystemRendererClassID)) return;
  CoreString error;
  auto* renderer =
      static_cast<ParticleSystemRenderer*>(AddComponentByClass(*go, kParticleSystemRendererClassID, nullptr, &error));
  if (!error.empty()) {
    // The message goes through a %s format so that a percent sign inside it is not taken as a
    // format directive.
    EmitLogEntry(FormatString("%s", error.c_str()).c_str(), 0, "", 0, kLogModeLog, 0, 0, 0);
    return;
  }
  if (renderer && renderer->GetMaterialCount() > 0) renderer->SetMaterialRefAt(0, 0);
}

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer) {
  // The base class's fields come first, and the order and names of the calls define the stored
  // layout, so existing data depends on both. Cached meshes are not stored.
  Super::Transfer(transfer);
  transfer.Transfer(m_Settings.renderMode, "m_RenderMode");
  transfer.Transfer(m_Settings.sortMode, "m_SortMode");
  transfer.Transfer(m_Settings.minParticleSize, "m_MinParticleSize");
  transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
  transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
  transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
  transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
  transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
  transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
  transfer.Transfer(m_Settings.renderAlignment, "m_RenderAlignment");
  transfer.Transfer(m_Settings.pivot, "m_Pivot", kMetaCompactValue);
  transfer.Transfer(m_Meshes[0], "m_Mesh");
  transfer.Transfer(m_Meshes[1], "m_Mesh1");
  transfer.Transfer(m_Meshes[2], "m_Mesh2");
  transfer.Transfer(m_Meshes[3], "m_Mesh3");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(ParticleSystemRenderer)

namespace {
void HandleRendererMeshDeleted(Object* receiver, int32_t, MessageData& data) {
  // The cast of the receiver holds because the handler is registered for this renderer's class ID
  // only.
  static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(static_cast<Mesh*>(data.data.objectValue));
}
}  // namespace

void RegisterParticleSystemRendererClass() {
  AddClassImplementation(MakeClassImplementation<ParticleSystemRenderer>(
      +[] {
        RegisterMessageCallback(kParticleSystemRendererClassID, kOnDidModifyMeshDelete, &HandleRendererMeshDeleted,
                                kMessageParameterNone);
      },
      nullptr, nullptr));
}
