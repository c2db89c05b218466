#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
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
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Super(kRendererTypeParticles, label, mode) {
  // Enters the renderer scene only once a particle system is found on the game object.
  m_Renderable = false;
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::CheckConsistency() {
  Super::CheckConsistency();
  ParticleRenderSettings& s = m_Settings;
  s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;  // NaN gives 0 too
  if (!(s.minParticleSize < s.maxParticleSize)) s.maxParticleSize = s.minParticleSize;
  if (s.normalDirection < 0.0f) s.normalDirection = 0.0f;
  if (s.normalDirection > 1.0f) s.normalDirection = 1.0f;
}

void ParticleSystemRenderer::OnReset() {
  Super::OnReset();
  m_Settings = ParticleRenderSettings();
  for (PPtr<Mesh>& mesh : m_Meshes) mesh = PPtr<Mesh>();
  m_WorldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const {
  return m_GameObject ? static_cast<ParticleSystem*>(m_GameObject->QueryComponentExactClass(kParticleSystemClassID))
                      : nullptr;
}

void ParticleSystemRenderer::SetWorldAABB(const AABB& box) {
  m_WorldAABB = box;
  SetBoundsDirty();
  SetTransformDirty();
  SetPendingRegistration(true);
}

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
  if (GetParticleSystem()) {
    m_Renderable = true;
    SetBoundsDirty();
  } else {
    SetPendingRegistration(false);
  }
  Super::RefreshRegistryMembership();
}

void ParticleSystemRenderer::PrepareRenderView(ParticleSystem& system, Camera& camera,
                                               ParticleRenderView& view) const {
  view.worldToCamera = camera.GetWorldToCameraMatrix();
  Transform* transform = system.GetTransform();
  Matrix4x4f emitter = Matrix4x4f::identity;
  if (transform) system.UpdateEmitterTransform(*transform, emitter);
  view.simulationToWorld = system.GetMainSettings().moveWithTransform ? emitter : Matrix4x4f::identity;
  if (transform) QuaternionToMatrix(transform->GetRotation(), view.emitterRotation);
  view.emitterScale = system.GetState().emitterScale;
  view.cameraVelocity = camera.GetVelocity();
  SetParticleSizeClamp(view, m_Settings, camera.GetOrthographic(), camera.GetFarPlaneWidth(), camera.GetFar());
  system.GetUVTiles(view.tilesX, view.tilesY);
}

void ParticleSystemRenderer::Render(int32_t /*subsetIndex*/, const VertexInputAssignment& channels) {
  ParticleSystem* system = GetParticleSystem();
  CameraListManager* cameras = GetCameraListManager();
  Camera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  GfxDevice* device = GetMainGfxDevice();
  if (!system || !camera || !device || m_Settings.renderMode == kParticleRenderMesh) return;
  ParticleSystem::WaitForUpdateJobs();
  ParticleStorage& particles = system->GetParticles();
  const size_t n = particles.Count();
  if (n == 0 || n > 0x3FFFFFFFu / kParticleBytesPerQuad) return;

  ParticleRenderView view;
  PrepareRenderView(*system, *camera, view);
  CompleteParticleRenderView(view, m_Settings, particles);

  const uint32_t quads = uint32_t(n);
  const uint32_t indexQuads = quads < kMaxParticleQuadsPerDraw ? quads : kMaxParticleQuadsPerDraw;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  if (!vbo.GetChunk(sizeof(ParticleVertex), 4 * quads, 6 * indexQuads, kPrimitiveTriangles, &chunk)) return;
  ParticleRenderArrays arrays;  // colour and size as stored
  GenerateBillboardGeometry(view, m_Settings, particles, arrays, static_cast<ParticleVertex*>(chunk.vbPtr));
  WriteQuadIndexPattern(static_cast<uint16_t*>(chunk.ibPtr), indexQuads);
  vbo.ReleaseChunk(chunk, 4 * quads, 6 * indexQuads);

  dynamic_array<DynamicVBOSubDraw> draws(kMemTempAlloc);
  draws.resize_uninitialized(CountParticleQuadRuns(quads));
  WriteParticleQuadSubDraws(quads, 0, draws.data());
  device->SetWorldMatrix(Matrix4x4f::identity);
  if (m_CustomProperties) device->SetShaderPropertiesCopied(m_CustomProperties->GetProperties());
  MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannels(kParticleVertexChannelMask);
  vbo.DrawChunk(chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(*device, channels.channelMask),
                draws.data(), uint32_t(draws.size()));
}

void ParticleSystem::PushBoundsToRenderer() {
  GameObject* go = GetGameObjectPtr();
  auto* renderer =
      go ? static_cast<ParticleSystemRenderer*>(go->QueryComponentExactClass(kParticleSystemRendererClassID)) : nullptr;
  if (renderer) renderer->SetWorldAABB(GetWorldBounds());
}

void ParticleSystem::AddRendererIfMissing() {
  GameObject* go = GetGameObjectPtr();
  if (!go || go->QueryComponentExactClass(kParticleSystemRendererClassID)) return;
  CoreString error;
  auto* renderer = static_cast<ParticleSystemRenderer*>(
      AddComponentByClass(*go, kParticleSystemRendererClassID, nullptr, &error));
  if (!error.empty()) {
    EmitLogEntry(FormatString("%s", error.c_str()).c_str(), 0, "", 0, kLogModeLog, 0, 0, 0);
    return;
  }
  if (renderer && renderer->GetMaterialCount() > 0) renderer->SetMaterialRefAt(0, 0);
}

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer) {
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

void RegisterParticleSystemRendererClass() {
  AddClassImplementation(MakeClassImplementation<ParticleSystemRenderer>(nullptr, nullptr, nullptr));
}
