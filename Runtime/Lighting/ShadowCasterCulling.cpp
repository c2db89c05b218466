/*
 * Works out which region can hold casters for a light's visible shadows, then filters the camera's
 * node lists against it in jobs. SetupLightShadowCulling turns the camera's shadow record into
 * caster planes and a test record stored in the ShadowedLight, and PrepareLightData then starts
 * that light's block jobs. The jobs read the planes and record through the light's address and
 * write into its caster lists, so the light, the shadow record and the camera's parameters must
 * stay in place until its fence is done.
 */
#include "Runtime/Lighting/ShadowCasterCulling.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererCulling.h"
#include "Runtime/Rendering/PerObjectLights.h"

namespace {

/// Clip-space directions of the view planes.
const Vector3f kPlaneDirections[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
/// The side planes in ring order: left, bottom, right, top.
const int kRing[4] = {0, 2, 1, 3};

// Does the full homogeneous divide; a w close to zero yields the world origin instead of a
// division by almost nothing.
Vector3f ClipToWorld(const ShadowCasterPlaneInput& input, const Vector3f& clip) {
  const Matrix4x4f& m = *input.clipToWorld;
  const float x = m.Get(0, 0) * clip.x + m.Get(0, 1) * clip.y + m.Get(0, 2) * clip.z + m.Get(0, 3);
  const float y = m.Get(1, 0) * clip.x + m.Get(1, 1) * clip.y + m.Get(1, 2) * clip.z + m.Get(1, 3);
  const float z = m.Get(2, 0) * clip.x + m.Get(2, 1) * clip.y + m.Get(2, 2) * clip.z + m.Get(2, 3);
  const float w = m.Get(3, 0) * clip.x + m.Get(3, 1) * clip.y + m.Get(3, 2) * clip.z + m.Get(3, 3);
  if (std::fabs(w) <= 1e-7f) return Vector3f(0, 0, 0);
  Vector3f p(x / w, y / w, z / w);
  if (!input.orthographic) {
    // Clip z below 0 is the near end. With the camera at the origin and a far fraction of 0.15, a
    // corner 1000 units away moves to 150 on the same ray.
    const float fraction = clip.z < 0.0f ? input.nearFraction : input.farFraction;
    p = input.cameraPosition + (p - input.cameraPosition) * fraction;
  }
  return p;
}

}  // namespace

// Summing directions names the corners: for left, bottom and far (0, 2, 5) the end points are (-1,
// -1, -1) and (-1, -1, 1), the near and far ends of the lower left edge.
bool AddSilhouetteEdgePlane(const ShadowCasterPlaneInput& input, int a, int b, int c, Plane& out) {
  const Vector3f& da = kPlaneDirections[a];
  const Vector3f& db = kPlaneDirections[b];
  const Vector3f& dc = kPlaneDirections[c];
  const Vector3f pa = ClipToWorld(input, da + db - dc);
  const Vector3f pb = ClipToWorld(input, da + db + dc);
  Vector3f n;
  if (input.lightType == kLightDirectional) {
    const Vector3f edge = pb - pa;
    const float length = Magnitude(edge);
    // With a unit edge and a unit light direction, the cross product's length is the sine of their
    // angle, so the 0.001 limit rejects edges almost parallel to the light. An edge too short to
    // normalise becomes zero and fails the same test.
    const Vector3f direction = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
    n = Cross(direction, input.lightVector);
    const float nLength = Magnitude(n);
    if (nLength < 0.001f) return false;
    n = n / nLength;
  } else {
    // This plane holds the edge and the light's position; the product is zero when the light lies
    // on the edge's line.
    n = Cross(pb - pa, input.lightVector - pa);
    const float nLength = Magnitude(n);
    if (nLength <= 0.0f) return false;
    n = n / nLength;
  }
  float w = -Dot(n, pa);
  // The view normals point inwards, so their sum points into the view. Normal and distance flip
  // together, which turns the plane round without moving it.
  if (Dot(n, input.frustumPlanes[a].normal + input.frustumPlanes[b].normal) < 0.0f) {
    n = -n;
    w = -w;
  }
  out = Plane(n, w);
  return true;
}

// For a box-shaped view lit straight down, only the bottom plane faces away, and its four edges
// add one plane each, so the answer is 5. The top adds none, because casters above the view can
// still shadow it.
int CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneInput& input, Plane* out) {
  bool facesAway[6] = {};
  bool valid[6] = {};
  int count = 0;
  const Vector3f& light = input.lightVector;
  for (int i = 0; i < 6; ++i) {
    if (input.disabled[i]) continue;
    Plane plane = input.frustumPlanes[i];
    valid[i] = true;
    if (input.lightType == kLightDirectional) {
      facesAway[i] = Dot(plane.normal, light) < 0.0f;
      if (!facesAway[i]) continue;
    } else {
      // s is the light's signed distance from the plane, positive on the view's side. A light
      // clearly outside drops the plane, since casters between the two can shadow the view.
      const float s = plane.distance + Dot(plane.normal, light);
      if (s <= -0.01f) continue;
      facesAway[i] = true;
      // A light within 0.01 of the plane makes edge planes unreliable, so this plane's edges are
      // left out.
      if (s < 0.01f) valid[i] = false;
      // Moves the plane out to the light: at s = -0.004 the distance grows by 0.004, and the light
      // then lies on it.
      if (s < 0.0f) plane.distance -= s;
    }
    out[count++] = plane;
    if (count == kMaxShadowCasterCullingPlanes) return count;
  }
  // An edge is on the silhouette when exactly one of its two planes faces away. The answer true
  // means only that the output is full; a skipped edge gives false.
  auto tryEdge = [&](int a, int b, int c) {
    if (input.disabled[a] || input.disabled[b]) return false;
    if (facesAway[a] == facesAway[b] || !valid[a] || !valid[b]) return false;
    Plane plane;
    if (!AddSilhouetteEdgePlane(input, a, b, c, plane)) return false;
    out[count++] = plane;
    return count == kMaxShadowCasterCullingPlanes;
  };
  // Neighbours in the ring share a side edge, which runs from near to far, hence 5 as the third
  // plane.
  for (int k = 0; k < 4; ++k)
    if (tryEdge(kRing[k], kRing[(k + 1) % 4], 5)) return count;
  // The near and far faces have four edges each; the next ring plane tells an edge's two ends
  // apart.
  for (int end : {4, 5})
    for (int k = 0; k < 4; ++k)
      if (tryEdge(end, kRing[k], kRing[(k + 1) % 4])) return count;
  return count;
}

// --- the shadowed lights' caster culling jobs ----------------------------------------------------

namespace {

constexpr int kMinimumCastersPerJob = 4096;
constexpr int kMaxCasterBlocks = 16;

/// One node list of one light.
struct CasterCullingJobData {
  const ShadowedLight* light = nullptr;
  const CullingNodeSource* list = nullptr;
  dynamic_array<int32_t>* output = nullptr;
  BlockRange blocks[kMaxCasterBlocks] = {};
  size_t kept[kMaxCasterBlocks] = {};
  int32_t blockCount = 0;
};

// The filters run in turn on the same slice, each compacting it and passing on a smaller count, so
// the plane test comes first and later ones see only its survivors.
void CullCastersJob(void* userData, unsigned blockIndex) {
  auto& data = *static_cast<CasterCullingJobData*>(userData);
  const ShadowedLight& light = *data.light;
  const BlockRange& block = data.blocks[blockIndex];
  const int32_t start = int32_t(block.startIndex);
  int32_t* out = data.output->data() + start;
  size_t count =
      CullNodeRangeByPlanes(light.parameters, data.list->bounds, start, start + int32_t(block.rangeSize), out);
  count = FilterIndicesByLayerLODAndDistance(light.parameters, data.list->nodes, data.list->bounds, out, count);
  // Without a light the type counts as directional, which leads to the general caster filter.
  const int32_t type = light.light ? light.light->type : 1;
  if (light.offScreen && type == kLightSpot)
    count = FilterSpotLightShadowCasters(light.record, data.list->nodes, data.list->bounds, out, count);
  else if (light.offScreen && type == kLightPoint)
    count = FilterPointLightShadowCasters(light.record, data.list->nodes, data.list->bounds, out, count);
  else
    count = FilterShadowCasters(light.record, data.list->nodes, data.list->bounds, out, count);
  if (light.parameters.userCullingCallback)
    count = light.parameters.userCullingCallback(data.list->nodes, data.list->bounds, out, count,
                                                 light.parameters.userCullingData);
  data.kept[blockIndex] = count;
}

void CombineCasterCullResults(void* userData) {
  auto* data = static_cast<CasterCullingJobData*>(userData);
  data->output->resize_uninitialized(
      CompactBlockSurvivors(data->output->data(), data->blocks, data->kept, data->blockCount));
  DeleteWithLabel(data, kMemTempJobAlloc);
}

}  // namespace

ShadowedLight::ShadowedLight() {
  for (auto& list : casters) list = dynamic_array<int32_t>(kMemCulling);
}
// The jobs write into the caster lists and read the parameters and record, so they must finish
// before these members are destroyed.
ShadowedLight::~ShadowedLight() { Wait(); }
void ShadowedLight::Wait() { WaitForJobCompletion(fence); }

namespace Shadows {

void SetupLightShadowCulling(const ShadowCullData& cullData, const CullingParameters& camera, const ActiveLight& light,
                             ShadowedLight& out) {
  out.light = &light;
  // A copy, because the planes are replaced below and the camera's own must remain as they are.
  out.parameters = camera;
  ShadowCasterPlaneInput input;
  input.frustumPlanes = cullData.shadowPlanes;
  input.clipToWorld = &cullData.clipToWorld;
  input.cameraPosition = cullData.cameraPosition;
  input.orthographic = camera.isOrthographic;
  input.lightType = light.type;
  input.lightVector = light.type == kLightDirectional ? light.direction : light.position;
  input.nearFraction = 1.0f;
  // Pulls the far corners in to the shadow distance: 50 with a far plane at 1000 gives 0.05.
  input.farFraction = cullData.shadowDistanceOverFar;
  Plane planes[kMaxShadowCasterCullingPlanes];
  const int count = CalculateShadowCasterCullingPlanes(input, planes);
  SetCullingPlanes(out.parameters, planes, count);
  out.record.shadowData = &cullData;
  // A caster must be on a layer that both the light and the camera include.
  out.record.layerMask = light.cullingMask & camera.cullingMask;
  // A light lightmapped and still lit in real time (bake type 1; never an area light) leaves the
  // lightmapped renderers' shadows to the lightmap when the cull asks for it.
  out.record.excludeLightmapped =
      camera.excludeLightmappedShadowCasters && light.type != kLightArea && light.bakeType == 1;
  out.record.sphere = Sphere(light.position, light.range);
  Matrix4x4f projection;
  projection.SetPerspectiveCotan(light.spotCotangent, 1e-4f, light.range);
  Matrix4x4f flip;
  // The projection looks down negative z while the light faces positive z, so a point at z = 5 in
  // light space becomes -5 before projecting.
  flip.SetScale(Vector3f(1, 1, -1));
  out.record.lightProjection = projection;
  out.record.worldToLight = flip * light.worldToLight;
  ExtractFrustumPlanes(projection * out.record.worldToLight, out.record.planes);
}

void PrepareLightData(ShadowedLight* const* lights, size_t count, const ShadowCullData& cullData,
                      const CullingParameters& camera, JobQueue* queue) {
  // A batch per light lets a reader wait for one light's casters without waiting for the rest.
  for (size_t l = 0; l < count; ++l) {
    ShadowedLight& light = *lights[l];
    SetupLightShadowCulling(cullData, camera, *light.light, light);
    int lists = 0;
    for (const CullingNodeSource& list : camera.sources) lists += (list.count && list.nodes && list.bounds) ? 1 : 0;
    // Such a light keeps its caster lists and fence untouched.
    if (lists == 0) continue;
    JobBatch batch(queue);
    if (queue) batch.Begin(lists);
    for (int32_t s = 0; s < kCullingNodeSourceCount; ++s) {
      const CullingNodeSource& list = camera.sources[s];
      if (!list.count || !list.nodes || !list.bounds) continue;
      auto* data = NewWithLabel<CasterCullingJobData>(kMemTempJobAlloc);
      data->light = &light;
      data->list = &list;
      data->output = &light.casters[s];
      // Sized before its jobs exist, because the blocks hold raw pointers into it; the completion
      // step shrinks it.
      data->output->resize_uninitialized(list.count);
      data->blockCount = SplitWorkIntoBlocks(
          data->blocks, int(list.count),
          ComputeJobCount(int(list.count), kMinimumCastersPerJob, queue ? queue->GetWorkerCount() : 0));
      if (queue) {
        batch.AddParallelFor(&CullCastersJob, data, data->blockCount, JobCompletionToken(), &CombineCasterCullResults);
      } else {
        for (int32_t b = 0; b < data->blockCount; ++b) CullCastersJob(data, unsigned(b));
        CombineCasterCullResults(data);
      }
    }
    // Without a queue the lists are already complete here, so there is no token to store.
    if (!queue) continue;
    batch.Submit();
    light.fence = batch.GetToken();
  }
}

}  // namespace Shadows
