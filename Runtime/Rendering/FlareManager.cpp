/*
 * Keeps flares by handle and, for each registered camera, a list with one brightness per flare
 * that fades as the flare comes into view or is hidden. RenderFlares does the frame's work for the
 * current camera. It first has UpdateVisibility cast rays in jobs and move the brightnesses, then
 * copies the elements of visible flares into geometry jobs that write view-space quads into one
 * vertex chunk, and draws that chunk in runs of equal texture. Entries and brightness lists share
 * an index, so they must grow together. Without an installed resolver nothing is drawn.
 */
#include "Runtime/Rendering/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

FlareManager* s_FlareManager = nullptr;
FlareAssetResolver s_Resolver = nullptr;
// Only the cleanup callback is given, since GetFlareManager creates the manager on first use.
const StartupCallbackRegistration s_FlareManagerCleanup(nullptr, [](void*) { DestroyFlareManager(); });

// Points into the manager's entries and the camera's brightness list, so neither may be resized
// until the jobs have finished. Each item has its own brightness slot, which lets jobs write
// without a lock.
struct OcclusionItem {
  const FlareEntry* entry;
  float* brightness;
  Vector3f viewportPoint;
};

struct OcclusionJob {
  OcclusionItem items[FlareManager::kFlaresPerOcclusionJob];
  int32_t count = 0;
  float farClip = 0.0f;
  Vector3f cameraPosition{0, 0, 0};
  float deltaTime = 0.0f;
  /// The physics raycast interface at submission; null: nothing occludes.
  IRaycast* raycast = nullptr;
};

// Picks a target of 1 for a flare that can be seen and 0 for one that cannot, then moves the
// stored brightness towards it by the time passed.
void FlareOcclusionJob(void* userData) {
  OcclusionJob& job = *static_cast<OcclusionJob*>(userData);
  for (int32_t i = 0; i < job.count; ++i) {
    OcclusionItem& item = job.items[i];
    const FlareEntry& entry = *item.entry;
    const Vector3f& p = item.viewportPoint;
    float target = 1.0f;
    // The far-plane test is left out for directional flares, whose position is a direction and has
    // no real distance. The viewport edges themselves count as outside.
    const bool candidate =
        (entry.directional || p.z < job.farClip) && p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
    if (!candidate) {
      target = 0.0f;
    } else if (job.raycast) {
      Vector3f direction;
      float distance;
      if (entry.directional) {
        // The ray runs against the stored direction, the same side on which RenderFlares places
        // the flare.
        direction = -entry.position;
        distance = 10000.0f;
      } else {
        direction = entry.position - job.cameraPosition;
        distance = Magnitude(direction);
        // The ray is exactly as long as the way to the flare, so objects behind it do not hide it.
        // A flare at the camera's own position skips the division by zero.
        if (distance > 0.0f) direction = direction / distance;
      }
      // Layers set in ignoreLayers are inverted out of the mask and cannot hide the flare.
      if (job.raycast->RaycastClosestGameObject(Ray(job.cameraPosition, direction), distance, ~entry.ignoreLayers, 0))
        target = 0.0f;
    }
    // Fading out runs at half the speed of fading in: with fadeSpeed 3 and 0.1 s the step is 0.3,
    // so 0.5 rises to 0.8 or falls to 0.35. The limits of 1 and 0 stop it from overshooting the
    // target.
    const float step = entry.fadeSpeed * job.deltaTime;
    float& brightness = *item.brightness;
    if (target > brightness) {
      brightness = std::min(brightness + step, 1.0f);
    } else if (target < brightness) {
      brightness = std::max(brightness - step * 0.5f, 0.0f);
    }
  }
}

// Holds copies of everything one quad needs, so a geometry job reads neither the asset nor the
// manager.
struct ElementRecord {
  FlareElement element;
  float brightness;
  ColorRGBAf lightColor;
  int32_t layout;
  Vector3f viewPosition;
  float halfTexelX;
  float halfTexelY;
};

struct GeometryJob {
  GeometryJobData data;
  ElementRecord elements[FlareManager::kElementsPerJob];
  int32_t count = 0;
};

uint8_t ToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Turns one element into four view-space corners around a point on the line from the flare through
// the view's centre.
void WriteElement(const ElementRecord& r, EffectVertex* out) {
  Vector3f d(r.viewPosition.x, r.viewPosition.y, 0.0f);
  const float length = Magnitude(d);
  // A flare almost at the centre has no usable direction, so the x axis stands in and the division
  // by a tiny length is avoided.
  d = length > 1e-5f ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
  float rect[4];
  GetFlareImageRect(r.layout, r.element.imageIndex, r.halfTexelX, r.halfTexelY, rect);
  const float uMin = rect[0], vMin = rect[1], uMax = rect[2], vMax = rect[3];

  // Scaling by depth keeps the size on screen the same at any distance under perspective. For size
  // 5 and z -10 without zoom, s is -0.5, taking the sign of z. With zoom the quad also grows with
  // brightness.
  const float s = r.element.size * r.viewPosition.z * (r.element.zoom ? r.brightness * 0.01f : 0.01f);
  // Unrotated, a and b both equal s and give an upright square. Rotated, one diagonal follows d:
  // for d = (1, 0) the corners lie 1.4 s from the centre along x and y. As 1.4 is close to the
  // square root of 2, the square keeps its size.
  const float a = r.element.rotate ? s * 1.4f * d.x : s;
  const float b = r.element.rotate ? s * 1.4f * d.y : s;
  const float p = r.element.position;
  // Position 0 lies on the flare, 1 at the view's centre and larger values beyond it: x = 4 with
  // position 1.5 gives -2.
  const float x = (1.0f - p) * r.viewPosition.x, y = (1.0f - p) * r.viewPosition.y, z = r.viewPosition.z;

  const float g = LinearToGamma(r.brightness);
  ColorRGBAf c = r.element.color;
  if (r.element.useLightColor) {
    c = ColorRGBAf(c.r * r.lightColor.r, c.g * r.lightColor.g, c.b * r.lightColor.b, c.a * r.lightColor.a);
    // The fade flag counts only together with the light's colour; an element using just its own
    // colour is dimmed by brightness in every case.
    if (r.element.fade) c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
  } else {
    c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
  }
  // The colour is multiplied out in gamma space first and converted last, so the conversion sees
  // the finished product.
  const ColorRGBA32 color = ConvertGeneratedColor(ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)));
  // The image rect counts v from the opposite edge of the texture, hence 1 - v in all four
  // corners.
  out[0] = EffectVertex{Vector3f(x - a, y - b, z), color, uMax, 1.0f - vMin};
  out[1] = EffectVertex{Vector3f(x + b, y - a, z), color, uMin, 1.0f - vMin};
  out[2] = EffectVertex{Vector3f(x + a, y + b, z), color, uMin, 1.0f - vMax};
  out[3] = EffectVertex{Vector3f(x - b, y + a, z), color, uMax, 1.0f - vMax};
}

void FlareGeometryJob(void* jobData) {
  GeometryJob& job = *static_cast<GeometryJob*>(jobData);
  EffectVertex* out = static_cast<EffectVertex*>(job.data.vertexData);
  // Without vertex memory there is nowhere to write, so the job does nothing.
  if (!out) return;
  for (int32_t i = 0; i < job.count; ++i) WriteElement(job.elements[i], out + i * 4);
}

/// A flare drawn this frame: its texture and element count.
struct DrawnFlare {
  int32_t texture;
  int32_t elementCount;
};

}  // namespace

void SetFlareAssetResolver(FlareAssetResolver resolver) { s_Resolver = resolver; }

const FlareAssetData* FindFlareAsset(int32_t instanceID) {
  return instanceID != 0 && s_Resolver ? s_Resolver(instanceID) : nullptr;
}

FlareManager& GetFlareManager() {
  if (!s_FlareManager) s_FlareManager = NewWithLabel<FlareManager>(kMemRenderer);
  return *s_FlareManager;
}

// Resetting the pointer lets a later GetFlareManager build a fresh manager instead of returning
// the deleted one.
void DestroyFlareManager() {
  DeleteWithLabel(s_FlareManager, kMemRenderer);
  s_FlareManager = nullptr;
}

// Writes uMin, vMin, uMax and vMax of image i. The half-texel insets hx and hy keep filtering from
// blending in the neighbouring image.
void GetFlareImageRect(int32_t layout, int32_t i, float hx, float hy, float out[4]) {
  auto set = [out](float u0, float v0, float u1, float v1) {
    out[0] = u0;
    out[1] = v0;
    out[2] = u1;
    out[3] = v1;
  };
  // Layout 0 has one image across the first half of v and a two-column grid in the other. Image 3
  // gives column 0, row 1: u 0 to 0.5 and v 0.75 to 1, before insets.
  if (layout == 0) {
    if (i == 0) return set(hx, hy, 1.0f - hx, 0.5f - hy);
    const int32_t c = (i - 1) % 2, r = (i - 1) / 2;
    return set(c * 0.5f + hx, 0.5f + r * 0.25f + hy, (c + 1) * 0.5f - hx, 0.5f + (r + 1) * 0.25f - hy);
  }
  // Layout 1 has one large image, two medium ones below each other and then small cells in two
  // columns. Image 5 gives column 0, row 1: u 0.5 to 0.75 and v 0.625 to 0.75, before insets.
  if (layout == 1) {
    if (i == 0) return set(0.0f, 0.0f, 1.0f - hx, 0.5f - hy);
    if (i == 1) return set(0.0f, 0.5f, 0.5f - hx, 0.75f - hy);
    if (i == 2) return set(0.0f, 0.75f, 0.5f - hx, 1.0f - hy);
    const int32_t c = (i - 3) % 2, r = (i - 3) / 2;
    return set(0.5f + c * 0.25f + hx, 0.5f + r * 0.125f + hy, 0.5f + (c + 1) * 0.25f - hx,
               0.5f + (r + 1) * 0.125f - hy);
  }
  // The other layouts are square grids of layout - 1 cells a side: layout 4 is 3 by 3, and its
  // image 5 sits in column 2, row 1. The lower limit of 1 prevents a division by zero.
  const int32_t n = std::max(layout - 1, 1);
  const int32_t col = i % n, row = i / n;
  const float cell = 1.0f / float(n);
  set(col * cell + hx, row * cell + hy, (col + 1) * cell - hx, (row + 1) * cell - hy);
}

// The handle is the entry's index. The first free entry is reused, otherwise one is appended
// together with a slot in every camera's list.
int32_t FlareManager::AddFlare() {
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    if (m_Entries[i].used) continue;
    m_Entries[i].used = 1;
    // Clears what the entry's previous flare left behind, so the new one fades in from dark for
    // each camera.
    for (auto& [camera, values] : m_Brightness) values[i] = 0.0f;
    return int32_t(i);
  }
  m_Entries.push_back(FlareEntry());
  for (auto& [camera, values] : m_Brightness) values.push_back(0.0f);
  return int32_t(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int32_t handle, int32_t flareAsset, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed) {
  if (handle < 0 || size_t(handle) >= m_Entries.size()) return;
  FlareEntry& entry = m_Entries[size_t(handle)];
  entry.flare = flareAsset;
  entry.position = position;
  entry.directional = directional ? 1 : 0;
  entry.color = color;
  entry.layerMask = layerMask;
  entry.ignoreLayers = ignoreLayers;
  entry.brightness = brightness;
  entry.fadeSpeed = fadeSpeed;
}

// Only marks the entry free. Erasing it would shift the later entries and break their handles.
void FlareManager::DeleteFlare(int32_t handle) {
  if (handle >= 0 && size_t(handle) < m_Entries.size()) m_Entries[size_t(handle)].used = 0;
}

void FlareManager::AddCamera(Camera& camera) {
  dynamic_array<float> values(kMemRenderer);
  // The list starts as long as the entries and at zero, so flares fade in for a new camera. Adding
  // a camera again restarts its fades.
  values.resize_initialized(m_Entries.size(), 0.0f);
  m_Brightness[&camera] = std::move(values);
}

void FlareManager::RemoveCamera(Camera& camera) { m_Brightness.erase(&camera); }

float FlareManager::GetBrightness(const Camera& camera, int32_t handle) const {
  auto found = m_Brightness.find(&camera);
  // The value -1 marks an unknown camera or handle, as the occlusion job keeps brightness between
  // 0 and 1.
  if (found == m_Brightness.end() || handle < 0 || size_t(handle) >= found->second.size()) return -1.0f;
  return found->second[size_t(handle)];
}

void FlareManager::SetBrightness(const Camera& camera, int32_t handle, float value) {
  auto found = m_Brightness.find(&camera);
  if (found != m_Brightness.end() && handle >= 0 && size_t(handle) < found->second.size())
    found->second[size_t(handle)] = value;
}

// Updates only the current camera, and only if it was added. It returns after all jobs are done,
// because they use local memory and the camera's list.
void FlareManager::UpdateVisibility(float deltaTime) {
  CameraListManager* list = GetCameraListManager();
  Camera* camera = list ? list->GetCurrentCamera() : nullptr;
  if (!camera) return;
  auto found = m_Brightness.find(camera);
  if (found == m_Brightness.end()) return;
  dynamic_array<float>& values = found->second;

  dynamic_array<OcclusionJob> jobs(kMemTempAlloc);
  jobs.reserve((m_Entries.size() + kFlaresPerOcclusionJob - 1) / kFlaresPerOcclusionJob);
  const Vector3f cameraPosition = camera->GetPosition();
  IRaycast* raycast = GetRaycastInterface();
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const FlareEntry& entry = m_Entries[i];
    if (!entry.used) continue;
    // Opens a new job when there is none yet or the last one is full, so jobs stay empty when no
    // entry is in use.
    if (jobs.empty() || jobs.back().count == kFlaresPerOcclusionJob) {
      jobs.push_back(OcclusionJob());
      jobs.back().farClip = camera->GetFar();
      jobs.back().cameraPosition = cameraPosition;
      jobs.back().deltaTime = deltaTime;
      jobs.back().raycast = raycast;
    }
    const Vector3f world = entry.directional ? cameraPosition + entry.position : entry.position;
    jobs.back().items[jobs.back().count++] = OcclusionItem{&entry, &values[i], camera->WorldToViewportPoint(world)};
  }
  if (jobs.empty()) return;
  dynamic_array<JobBatchEntry> batch(kMemTempAlloc);
  // Addresses are taken only now that the array has stopped growing; a later push_back could move
  // the jobs.
  for (OcclusionJob& job : jobs) batch.push_back(JobBatchEntry{&FlareOcclusionJob, &job});
  if (JobQueue* queue = GetJobQueue()) {
    JobCompletionToken token;
    queue->SubmitJobBatch(token, batch.data(), int(batch.size()));
    queue->WaitForJobCompletion(token);
  } else {
    // Without a job queue the same work runs here, one job after another.
    for (OcclusionJob& job : jobs) FlareOcclusionJob(&job);
  }
}

void FlareManager::RenderFlares(ShaderPropertySheet& globals, float deltaTime) {
  // Reset before the early returns, so a frame that draws nothing reports zero jobs and draws.
  m_LastJobCount = 0;
  m_LastDrawCount = 0;
  Object* material = GetBuiltinEffectMaterial(m_Material, "Hidden/Internal-Flare");
  CameraListManager* list = GetCameraListManager();
  Camera* camera = list ? list->GetCurrentCamera() : nullptr;
  GfxDevice* device = GetMainGfxDevice();
  if (!material || !camera || !device) return;
  auto found = m_Brightness.find(camera);
  if (found == m_Brightness.end()) return;
  UpdateVisibility(deltaTime);
  const dynamic_array<float>& values = found->second;

  const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
  dynamic_array<GeometryJob*> jobs(kMemTempAlloc);
  dynamic_array<DrawnFlare> drawn(kMemTempAlloc);
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const FlareEntry& entry = m_Entries[i];
    if (!entry.used || !(values[i] > 0.0f)) continue;
    const FlareAssetData* asset = s_Resolver ? s_Resolver(entry.flare) : nullptr;
    if (!asset || asset->texture == 0) continue;
    // A directional flare is placed against its direction at twice the near distance, so it is not
    // cut off by the near plane: near 0.3 puts a unit direction 0.6 away. MultiplyVector3 leaves
    // out the camera's position, as a direction needs.
    const Vector3f view = entry.directional
                              ? worldToCamera.MultiplyVector3(entry.position) * (-2.0f * camera->GetNear())
                              : worldToCamera.MultiplyPoint3(entry.position);
    float brightness = values[i] * entry.brightness;
    if (asset->useFog) brightness *= 1.0f - GetCameraServices().ComputeFogFactorExp2(view.z);
    const int32_t elementCount = int32_t(asset->elements.size());
    if (elementCount == 0) continue;
    // A flare that does not fit the open job starts a new one; one with more elements than a
    // job holds continues over as many jobs as it needs.
    if (!jobs.empty() && jobs.back()->count + elementCount > kElementsPerJob && jobs.back()->count > 0 &&
        elementCount <= kElementsPerJob)
      jobs.push_back(NewWithLabel<GeometryJob>(kMemTempJobAlloc));
    // If a job held 64 elements and the open one had 60, a flare of 10 would start a new job,
    // while one of 100 would fill the 4 left, then 64, then 32.
    for (const FlareElement& element : asset->elements) {
      if (jobs.empty() || jobs.back()->count == kElementsPerJob)
        jobs.push_back(NewWithLabel<GeometryJob>(kMemTempJobAlloc));
      GeometryJob& job = *jobs.back();
      job.elements[job.count++] = ElementRecord{element,
                                                brightness,
                                                entry.color,
                                                asset->textureLayout,
                                                view,
                                                0.5f / float(std::max(asset->textureWidth, 1)),
                                                0.5f / float(std::max(asset->textureHeight, 1))};
    }
    // Recorded in the order the elements were added, which lets the draw loop find each flare's
    // vertices by summing counts.
    drawn.push_back(DrawnFlare{asset->texture, elementCount});
  }
  if (jobs.empty()) return;

  const GeometryJobHandle handle = device->AllocateGeometryJobHandle();
  dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
  instructions.resize_initialized(jobs.size(), GeometryJobInstruction());
  for (size_t i = 0; i < jobs.size(); ++i) {
    instructions[i].handle = handle;
    // The device gets the data member to pass the vertex memory through, while userData is the
    // whole job that FlareGeometryJob casts back.
    instructions[i].data = &jobs[i]->data;
    instructions[i].userData = jobs[i];
    instructions[i].vertexStride = sizeof(EffectVertex);
    instructions[i].vertexCount = uint32_t(jobs[i]->count * 4);
  }
  DynamicVBOChunkHandle chunk;
  // All jobs write into this one chunk, and the draws below count on their vertices following each
  // other in job order.
  device->ScheduleDynamicGeometryJobs(&FlareGeometryJob, instructions.data(), uint32_t(instructions.size()),
                                      kPrimitiveQuads, chunk);
  device->EndGeometryJob(handle);
  // The geometry jobs read these records, so they are freed only after EndGeometryJob. The pointer
  // array keeps its size for the count below.
  for (GeometryJob* job : jobs) DeleteWithLabel(job, kMemTempJobAlloc);
  m_LastJobCount = int32_t(jobs.size());

  const Matrix4x4f savedView = device->GetViewMatrix();
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  // The vertices are already in view space, so the camera's view matrix must not be applied a
  // second time.
  device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
  static const int32_t flareTextureId = FastPropertyName::IdForName("_FlareTexture");
  MaterialServices& materials = *GetMaterialServices();
  VertexDeclaration* declaration = GetEffectVertexDeclaration(*device);
  uint32_t firstVertex = 0, pending = 0;
  VertexInputAssignment inputs = GetEffectVertexAssignment();
  auto drawPending = [&] {
    if (pending == 0 || chunk.chunkNumber < 0) return;
    // Offsets are in bytes for vertices and six indices per quad of four vertices: firstVertex 40
    // and pending 8 give byte 960, first index 60 and 12 indices.
    const DynamicVBOSubDraw subDraw{sizeof(EffectVertex), firstVertex * uint32_t(sizeof(EffectVertex)), pending,
                                    firstVertex / 4 * 6, pending / 4 * 6};
    device->GetDynamicVBO().DrawChunk(chunk, inputs, kEffectVertexChannels, declaration, &subDraw, 1);
    ++m_LastDrawCount;
  };
  // Flares with texture 0 were left out above, so the first one differs from this value and sets
  // the pass before anything is drawn.
  int32_t previousTexture = 0;
  for (const DrawnFlare& flare : drawn) {
    if (flare.texture != previousTexture) {
      // The waiting quads must go out before the texture and pass change, as they belong to the
      // previous ones. Only neighbours are merged: textures A, A, B, A take three draws.
      drawPending();
      firstVertex += pending;
      pending = 0;
      globals.SetTextureId(flareTextureId, flare.texture, kTexDim2D);
      inputs = EffectVertexInputsForPass(materials.SetMaterialPass(*material, 0, globals));
      previousTexture = flare.texture;
    }
    pending += uint32_t(flare.elementCount) * 4;
  }
  // The last run has no texture change after it to trigger its draw.
  drawPending();
  device->SetViewMatrix(savedView);
  device->SetWorldMatrix(savedWorld);
}
