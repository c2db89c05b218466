#include "Runtime/Rendering/HaloManager.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/EffectGeometry.h"

namespace {

HaloManager* s_HaloManager = nullptr;

/// One geometry job: copies of up to 64 halos.
struct HaloJob {
  GeometryJobData data;
  HaloRecord halos[HaloManager::kHalosPerJob];
  int32_t count = 0;
};

void HaloGeometryJob(void* jobData) {
  HaloJob& job = *static_cast<HaloJob*>(jobData);
  EffectVertex* out = static_cast<EffectVertex*>(job.data.vertexData);
  if (!out) return;
  for (int32_t i = 0; i < job.count; ++i) WriteHaloVertices(job.halos[i], out + i * HaloManager::kVerticesPerHalo);
}

}  // namespace

void WriteHaloVertices(const HaloRecord& halo, EffectVertex* out) {
  const float x = halo.viewPosition.x, y = halo.viewPosition.y, z = halo.viewPosition.z, s = halo.size;
  ColorRGBA32 color = halo.color;
  if (!(z <= -2.0f * s)) {
    // Fades in from 1/256 at z = -s to full colour at z = -2s.
    const int32_t k = int32_t(std::floor(z * -255.0f / s - 255.0f + 0.5f)) + 1;
    auto fade = [k](uint8_t c) { return uint8_t((uint32_t(c) * uint32_t(k)) >> 8); };
    color = ColorRGBA32(fade(color.r), fade(color.g), fade(color.b), fade(color.a));
  }
  color = ConvertGeneratedColor(color);
  const EffectVertex c{Vector3f(x, y, z + 0.333f * s), color, 0.5f, 0.5f};
  const EffectVertex rim[9] = {
      {Vector3f(x - s, y, z), color, 0.0f, 0.5f}, {Vector3f(x - s, y - s, z), color, 0.0f, 0.0f},
      {Vector3f(x, y - s, z), color, 0.5f, 0.0f}, {Vector3f(x + s, y - s, z), color, 1.0f, 0.0f},
      {Vector3f(x + s, y, z), color, 1.0f, 0.5f}, {Vector3f(x + s, y + s, z), color, 1.0f, 1.0f},
      {Vector3f(x, y + s, z), color, 0.5f, 1.0f}, {Vector3f(x - s, y + s, z), color, 0.0f, 1.0f},
      {Vector3f(x - s, y, z), color, 0.0f, 0.5f},
  };
  // C, C, then rim point and centre in turn, ending C, C: strips of consecutive halos join
  // through degenerate triangles only.
  int32_t n = 0;
  out[n++] = c;
  for (const EffectVertex& r : rim) {
    out[n++] = c;
    out[n++] = r;
  }
  out[n++] = c;
  out[n++] = c;
}

void HaloManager::StaticInitialize() {
  if (s_HaloManager) return;
  s_HaloManager = NewWithLabel<HaloManager>(kMemRenderer);
  if (CameraListManager* list = GetCameraListManager()) list->AddRenderable(*s_HaloManager, kRenderQueue);
}

void HaloManager::StaticDestroy() {
  if (!s_HaloManager) return;
  if (CameraListManager* list = GetCameraListManager()) list->RemoveRenderable(*s_HaloManager);
  DeleteWithLabel(s_HaloManager, kMemRenderer);
  s_HaloManager = nullptr;
}

HaloManager* GetHaloManager() { return s_HaloManager; }

int32_t HaloManager::AddHalo() {
  HaloRecord record;
  record.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
  m_Halos.push_back(record);
  return record.handle;
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask,
                             float size) {
  for (HaloRecord& record : m_Halos)
    if (record.handle == handle) {
      record.position = position;
      record.color = color;
      record.layerMask = layerMask;
      record.size = size;
      return;
    }
}

void HaloManager::DeleteHalo(int32_t handle) {
  for (size_t i = 0; i < m_Halos.size(); ++i)
    if (m_Halos[i].handle == handle) {
      m_Halos.erase(m_Halos.begin() + i);
      return;
    }
}

void HaloManager::Render(const CullResults& results, ShaderPropertySheet& globals) {
  m_LastJobCount = 0;
  m_LastVertexCount = 0;
  if (m_Halos.empty() || results.replacementShader != 0) return;
  Object* material = GetBuiltinEffectMaterial(m_Material, "Hidden/Internal-Halo");
  CameraListManager* list = GetCameraListManager();
  Camera* camera = list ? list->GetCurrentCamera() : nullptr;
  GfxDevice* device = GetMainGfxDevice();
  if (!material || !camera || !device) return;
  const uint32_t cullingMask = camera->GetCullingMask();
  const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();

  dynamic_array<HaloJob*> jobs(kMemTempAlloc);
  jobs.reserve((m_Halos.size() + kHalosPerJob - 1) / kHalosPerJob);
  HaloJob* open = nullptr;
  for (HaloRecord& record : m_Halos) {
    record.viewPosition = worldToCamera.MultiplyPoint3(record.position);
    if (!(record.viewPosition.z <= -record.size) || (cullingMask & record.layerMask) == 0) continue;
    if (!open) {
      open = NewWithLabel<HaloJob>(kMemTempJobAlloc);
      jobs.push_back(open);
    }
    open->halos[open->count++] = record;
    if (open->count == kHalosPerJob) open = nullptr;
  }
  if (jobs.empty()) return;

  const GeometryJobHandle handle = device->AllocateGeometryJobHandle();
  dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
  instructions.resize_initialized(jobs.size(), GeometryJobInstruction());
  uint32_t vertices = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    GeometryJobInstruction& in = instructions[i];
    in.handle = handle;
    in.data = &jobs[i]->data;
    in.userData = jobs[i];
    in.vertexStride = sizeof(EffectVertex);
    in.vertexCount = uint32_t(jobs[i]->count * kVerticesPerHalo);
    vertices += in.vertexCount;
  }
  DynamicVBOChunkHandle chunk;
  device->ScheduleDynamicGeometryJobs(&HaloGeometryJob, instructions.data(), uint32_t(instructions.size()),
                                      kPrimitiveTriangleStrip, chunk);
  device->EndGeometryJob(handle);
  for (HaloJob* job : jobs) DeleteWithLabel(job, kMemTempJobAlloc);
  m_LastJobCount = int32_t(jobs.size());
  m_LastVertexCount = vertices;

  const Matrix4x4f savedView = device->GetViewMatrix();
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
  const ChannelBindings* bindings = GetMaterialServices()->SetMaterialPass(*material, 0, globals);
  if (chunk.chunkNumber >= 0)
    device->GetDynamicVBO().DrawChunk(chunk, EffectVertexInputsForPass(bindings), kEffectVertexChannels,
                                      GetEffectVertexDeclaration(*device), nullptr, 0);
  device->SetViewMatrix(savedView);
  device->SetWorldMatrix(savedWorld);
}
