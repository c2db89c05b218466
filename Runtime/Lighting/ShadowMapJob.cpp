/*
 * Prepares shadow maps in two steps that share one job header. PrepareShadowMapJob runs on the
 * caller's thread: it copies camera and light data, waits for the light's culling, lists the
 * casters and settles the map's size and format. ComputeShadowMapJob then runs on the queue, or at
 * once without one, to find the casters' passes and bounds and fit the matrices for the light's
 * type. For a directional light all cascades are fitted before casters are culled against them,
 * and the matrices move into their atlas tiles last. Results may be read only after waiting on the
 * job's fence.
 */
#include "Runtime/Lighting/ShadowMapJob.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Built-in values the receivers of a directional light read.
constexpr int32_t kMatrixWorld2Shadow = 5;
constexpr int32_t kVectorLightSplitsNear = 51;
constexpr int32_t kVectorLightSplitsFar = 52;
// The first of four consecutive indices, 53 to 56; SetCascadeMatrices adds the cascade number.
constexpr int32_t kVectorShadowSplitSpheres0 = 53;
constexpr int32_t kVectorShadowSplitSqRadii = 57;
constexpr int32_t kVectorShadowCascadeScales = 58;

// Jobs read this plain pointer, so it has to be installed before the first job is submitted. While
// it is null no caster gets a pass, and the job ends up without caster parts.
ShadowCasterPassLookup s_PassLookup = nullptr;

/// Clip space (-1..1 on every axis) to texture space (0..1).
Matrix4x4f TextureScaleBias() {
  // Each axis maps as 0.5 * v + 0.5, so -1 goes to 0 and 1 stays 1.
  Matrix4x4f m;
  m.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
  m.SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
  return m;
}

// The light's forward axis is +Z while the projections look down -Z; without the flip the casters
// would lie behind the view.
Matrix4x4f FlipZ() {
  Matrix4x4f m;
  m.SetScale(Vector3f(1, 1, -1));
  return m;
}

/// The rows of each cube face's view rotation.
const Vector3f kCubeFaceAxes[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

void DeleteJob(ShadowMapJobHeader* job) { job->Release(); }

void ComputeShadowMapJobEntry(void* userData) {
  Shadows::ComputeShadowMapJob(*static_cast<ShadowMapJobHeader*>(userData));
}

/// The stable-fit range factor: how far the shadow distance reaches along the frustum's corner
/// rays, relative to the view axis.
float ShadowRangeFactor(const ShadowMapJobHeader& job) {
  // The close fit measures the shadow distance along the view axis, so it needs no correction.
  if (job.projection == 0) return 1.0f;
  Matrix4x4f projection, inverse;
  projection.SetPerspective(job.fieldOfView, job.aspect, job.cullData.cameraNear, job.cullData.cameraFar);
  InvertMatrix4x4Full(projection, inverse);
  // Adding up a row's four entries transforms the clip-space point (1, 1, 1, 1), a far corner of
  // the frustum.
  const float x = inverse.Get(0, 0) + inverse.Get(0, 1) + inverse.Get(0, 2) + inverse.Get(0, 3);
  const float y = inverse.Get(1, 0) + inverse.Get(1, 1) + inverse.Get(1, 2) + inverse.Get(1, 3);
  const float z = inverse.Get(2, 0) + inverse.Get(2, 1) + inverse.Get(2, 2) + inverse.Get(2, 3);
  const float w = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
  if (std::fabs(w) <= 1e-7f) return 1.0f;
  const float k = Magnitude(Vector3f(x / w, y / w, z / w)) / job.cullData.cameraFar;
  const float f = Shadows::ComputeSphereOffsetFraction(false, job.fieldOfView);
  // In units of the shadow distance, this is the depth a at which the corner ray leaves a sphere
  // centred f along the axis with radius 1 - f, the larger root of k*k*a*a - 2*f*a + f*f =
  // (1-f)*(1-f). For k = 1.25, f = 0 gives 1 / 1.25 = 0.8 and f = 0.5 gives 1 / (k*k) = 0.64.
  return (f + std::sqrt(f * f + k * k * (1.0f - f) * (1.0f - f) - k * k * f * f)) / (k * k);
}

// Later steps test the flag; the identity and the small box just keep the matrices well-formed.
void InactiveCascade(ShadowCascadeInfo& cascade) {
  cascade.active = false;
  cascade.lightMatrix.SetIdentity();
  cascade.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
}

/// Fits cascade `index` (tile `index` of the atlas).
void FitCascade(ShadowMapJobHeader& job, int32_t index) {
  ShadowCascadeInfo& cascade = job.cascades[index];
  cascade = ShadowCascadeInfo();
  cascade.sphereRadius = -1e9f;
  if (!job.inViewBounds.IsValid()) {
    InactiveCascade(cascade);
    return;
  }
  const ShadowCullData& camera = job.cullData;
  const float a = ShadowRangeFactor(job);
  // The shadow range as a fraction of the depth between the near and far planes. With near 1, far
  // 101, shadow distance 51 and a = 1, d is 0.5.
  const float d = (camera.shadowDistance * a - camera.cameraNear) / (camera.cameraFar - camera.cameraNear);
  // A range that ends at or before the near plane has no slice to fit.
  if (d <= 1e-5f) {
    InactiveCascade(cascade);
    return;
  }
  Vector3f corners[8], slice[8];
  GetFrustumPoints(camera.clipToWorld, corners);
  // Split fractions are relative to the shadow range, so d rescales them to the whole frustum.
  // With d = 0.5, splits 0.2 and 0.5 become 0.1 and 0.25, and for near 1 and far 101 the slice
  // runs from 11 to 26.
  const float nearFraction = d * job.splitFractions[index], farFraction = d * job.splitFractions[index + 1];
  GetFrustumSlice(corners, slice, nearFraction, farFraction);
  const float depth = camera.cameraFar - camera.cameraNear;
  cascade.cameraNear = camera.cameraNear + depth * nearFraction;
  cascade.cameraFar = camera.cameraNear + depth * farFraction;

  dynamic_array<Vector3f> hull(kMemTempJobAlloc);
  if (job.projection == 0) {
    CalculateFocusedLightHull(slice, job.lightDirection, job.casterBounds, hull);
    // With no hull points the extents computed below would stay infinite.
    if (hull.empty()) {
      InactiveCascade(cascade);
      return;
    }
  }
  const Vector3f& right = job.lightRight;
  const Vector3f& up = job.lightUp;
  const Vector3f& forward = job.lightDirection;
  const Vector3f center = job.inViewBounds.GetCenter();
  const float radius = Magnitude(job.inViewBounds.GetExtent());
  Vector3f origin = center - forward * (radius * 1.2f);

  // The depth has to span casters and receivers alike: a caster cut off by the near plane would
  // throw no shadow.
  MinMaxAABB depthBox = job.inViewBounds;
  depthBox.Encapsulate(job.casterBounds);
  Vector3f box[8];
  depthBox.GetVertices(box);
  float zMin = kInfinity, zMax = -kInfinity;
  // Projects the box corners on the light's direction; depths from 2 to 12 give zCenter 7 and
  // halfDepth 5.
  for (const Vector3f& v : box) {
    const float z = Dot(v - origin, forward);
    zMin = std::min(zMin, z);
    zMax = std::max(zMax, z);
  }
  const float zCenter = (zMin + zMax) * 0.5f, halfDepth = (zMax - zMin) * 0.5f;

  float xMin, xMax, yMin, yMax;
  if (job.projection == 1) {
    Vector3f sphereCenter;
    float sphereRadius = 0.0f;
    CalculateBoundingSphereOfFrustumPoints(slice, sphereCenter, sphereRadius);
    // The sphere can reach past the flat end of its slice, so the cascade extends to the sphere's
    // back, but not past the shadow distance. A centre 20 ahead with radius 8 gives 28, cut to 25
    // if shadows end there.
    cascade.cameraFar =
        std::min(camera.shadowDistance,
                 std::fabs(Dot(sphereCenter - camera.cameraPosition, camera.viewDirection)) + sphereRadius);
    cascade.sphereCenter = sphereCenter;
    cascade.sphereRadius = sphereRadius;
    const float cx = Dot(sphereCenter - origin, right), cy = Dot(sphereCenter - origin, up);
    // A square around the sphere keeps its size however the camera turns, and with it the texel
    // size.
    xMin = cx - sphereRadius;
    xMax = cx + sphereRadius;
    yMin = cy - sphereRadius;
    yMax = cy + sphereRadius;
  } else {
    xMin = yMin = kInfinity;
    xMax = yMax = -kInfinity;
    for (const Vector3f& p : hull) {
      const float x = Dot(p - origin, right), y = Dot(p - origin, up);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
  }
  float width = xMax - xMin, height = yMax - yMin;
  // Widens the area by ten texels, five on each side, to keep a margin to the neighbouring tiles.
  // A width of 50 on a 1000-texel tile becomes 50.5, and the texel size is then taken from the
  // widened area.
  if (job.cascadeCount > 1) {
    width += width / float(job.tileWidth) * 10.0f;
    height += height / float(job.tileHeight) * 10.0f;
  }
  cascade.texelSizeX = width / float(job.tileWidth);
  cascade.texelSizeY = height / float(job.tileHeight);

  origin = origin + right * ((xMin + xMax) * 0.5f) + up * ((yMin + yMax) * 0.5f) + forward * zCenter;
  // Whole texels only, so that the map does not shimmer as the camera moves.
  const double snapX = std::fmod(double(Dot(origin, right)), double(cascade.texelSizeX));
  const double snapY = std::fmod(double(Dot(origin, up)), double(cascade.texelSizeY));
  // Takes off the remainder: position 10.6 with texels of 0.25 leaves 0.1, so the origin moves to
  // 10.5.
  origin = origin - right * float(snapX) - up * float(snapY);
  // With halfDepth 5 the origin ends up 5.5 before the centre, so the box spans depths 0.5 to
  // 10.5, between a near plane of 0.5 and a far plane of 11.
  origin = origin - forward * (1.1f * halfDepth);

  // The offset can only pull the near plane back, to take in casters before the box. A negative
  // result is valid for an orthographic projection.
  cascade.lightNear = 0.1f * halfDepth - std::max(job.nearPlaneOffset, 0.0f);
  cascade.lightFar = 2.2f * halfDepth;
  cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, cascade.lightNear,
                              cascade.lightFar);
  cascade.lightMatrix.SetColumns(origin, right, up, forward);
  Matrix4x4f inverse;
  InvertMatrix4x4Full(cascade.lightMatrix, inverse);
  cascade.worldToLightView = FlipZ() * inverse;
  cascade.worldToClip = cascade.projection * cascade.worldToLightView;
  cascade.worldToShadow = TextureScaleBias() * cascade.worldToClip;
  cascade.active = true;
  // Covers the whole texture for now; FitDirectional multiplies in the tile's scale and offset
  // afterwards.
  job.worldToShadow[index] = cascade.worldToShadow;
  // The squared radius in w can be compared with a squared distance, which saves a root.
  if (job.projection == 1)
    job.splitSpheres[index] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                       cascade.sphereRadius * cascade.sphereRadius);
}

void FitDirectional(ShadowMapJobHeader& job) {
  for (int32_t row = 0; row < job.atlasRows; ++row)
    for (int32_t column = 0; column < job.atlasColumns; ++column) FitCascade(job, row * job.atlasColumns + column);
  // Reads the spheres and split distances that the fit has just written, so it cannot come
  // earlier.
  Shadows::CullCasterPartsByCascade(job);
  int32_t firstActive = -1;
  Matrix4x4f zero;
  zero.SetZero();
  bool written[4] = {};
  for (int32_t row = 0; row < job.atlasRows; ++row) {
    for (int32_t column = 0; column < job.atlasColumns; ++column) {
      const int32_t index = row * job.atlasColumns + column;
      if (!job.cascades[index].active) {
        job.worldToShadow[index] = zero;
        continue;
      }
      Matrix4x4f atlas;
      atlas.SetScale(Vector3f(1.0f / float(job.atlasColumns), 1.0f / float(job.atlasRows), 1.0f));
      // Cascade 3 of a 2 by 2 atlas is at column 1, row 1: scale 0.5 and offset 0.5 take (0.4,
      // 0.6) to (0.7, 0.8).
      atlas.SetPosition(Vector3f(float(column) / float(job.atlasColumns), float(row) / float(job.atlasRows), 0.0f));
      job.worldToShadow[index] = atlas * job.cascades[index].worldToShadow;
      written[index] = true;
      if (firstActive < 0) firstActive = index;
    }
  }
  // SetCascadeMatrices reads all four entries, so those without a fitted cascade, the zeroed ones
  // included, repeat the first fitted matrix. If none was fitted, entry 3 is zero, from the
  // constructor or the loop above.
  const Matrix4x4f fill = job.worldToShadow[firstActive >= 0 ? firstActive : 3];
  for (int32_t i = 0; i < 4; ++i)
    if (!written[i]) job.worldToShadow[i] = fill;
}

}  // namespace

void SetShadowCasterPassLookup(ShadowCasterPassLookup lookup) { s_PassLookup = lookup; }

ShadowMapJobHeader::ShadowMapJobHeader()
    : casterParts(kMemTempJobAlloc), passEntries(kMemTempJobAlloc), casters(kMemTempJobAlloc) {
  for (Matrix4x4f& m : worldToShadow) m.SetZero();
  // With a squared radius of minus infinity no point counts as inside an unfilled sphere.
  for (Vector4f& sphere : splitSpheres) sphere = Vector4f(0, 0, 0, -kInfinity);
  for (int i = 0; i < 6; ++i) {
    faceViews[i].SetIdentity();
    faceProjections[i].SetIdentity();
    faceDirections[i] = Vector3f(0, 0, 0);
  }
}

void ShadowMapJobHeader::Release() {
  // fetch_sub returns the count before the decrement, so only the holder that finds 1 goes on to
  // free the job.
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // A worker may still be writing into this memory, so it must finish before the destructor runs.
  WaitForJobCompletion(fence);
  // The header was built by placement new, hence the explicit destructor call and the free under
  // the same label.
  this->~ShadowMapJobHeader();
  FreeMemory(this, kMemTempJobAlloc);
}

namespace Shadows {

Matrix4x4f CubeFaceView(int32_t face, const Vector3f& lightPosition) {
  Matrix4x4f rotation;
  rotation.SetRowsFromAxes(kCubeFaceAxes[face][0], kCubeFaceAxes[face][1], kCubeFaceAxes[face][2]);
  Matrix4x4f translation;
  translation.SetTranslate(-lightPosition);
  // The translation applies first and puts the light at the origin, so the rotation turns about
  // the light.
  return rotation * translation;
}

// A hundredth of the range, at most 0.1, unless the light's own near plane is larger. With near
// 0.02, range 5 gives 0.05 and range 20 gives 0.1; near 0.2 wins over both.
float CubeFaceNear(float range, float nearPlane) { return std::max(nearPlane, std::min(0.1f, 0.01f * range)); }

Matrix4x4f CubeFaceProjection(float range, float nearPlane) {
  Matrix4x4f projection;
  // Six square 90 degree views cover all directions without gaps. The far plane lies one percent
  // past the range, which keeps casters at its very edge.
  projection.SetPerspective(90.0f, 1.0f, CubeFaceNear(range, nearPlane), 1.01f * range);
  return projection;
}

void CullCasterPartsByCascade(ShadowMapJobHeader& job) {
  const int32_t count = job.cascadeCount;
  // A single close-fit cascade has neither a sphere nor a neighbour to cull against, so the parts
  // keep their initial mask of 1.
  if (count == 1 && job.projection == 0) return;
  float lightX[4] = {}, lightY[4] = {}, radius[4] = {};
  Plane planes[4][kMaxShadowCasterCullingPlanes];
  int planeCounts[4] = {};
  const ShadowCullData& camera = job.cullData;
  for (int32_t k = 0; k < count; ++k) {
    const ShadowCascadeInfo& cascade = job.cascades[k];
    if (!cascade.active) continue;
    if (job.projection == 1) {
      lightX[k] = Dot(cascade.sphereCenter, job.lightRight);
      lightY[k] = Dot(cascade.sphereCenter, job.lightUp);
      radius[k] = cascade.sphereRadius;
    }
    if (count > 1) {
      Plane frustum[6];
      // The four side planes are shared; the last two are replaced by the ends of this cascade's
      // slice.
      std::copy(camera.shadowPlanes, camera.shadowPlanes + 6, frustum);
      frustum[4] = Shadows::ViewPlane(camera.cameraPosition, camera.viewDirection, cascade.cameraNear, false);
      frustum[5] = Shadows::ViewPlane(camera.cameraPosition, camera.viewDirection, cascade.cameraFar, true);
      ShadowCasterPlaneInput input;
      input.frustumPlanes = frustum;
      input.clipToWorld = &camera.clipToWorld;
      input.cameraPosition = camera.cameraPosition;
      input.lightType = kLightDirectional;
      input.lightVector = job.lightDirection;
      input.nearFraction = camera.cameraNear > 0.0f ? cascade.cameraNear / camera.cameraNear : 1.0f;
      input.farFraction = camera.cameraFar > 0.0f ? cascade.cameraFar / camera.cameraFar : 1.0f;
      // The sides are the same for all cascades and tell none apart. The first cascade's near end
      // and the last one's far end are disabled too, as no neighbour lies beyond them.
      for (int i = 0; i < 4; ++i) input.disabled[i] = true;
      input.disabled[4] = k == 0;
      input.disabled[5] = k == count - 1;
      planeCounts[k] = CalculateShadowCasterCullingPlanes(input, planes[k]);
    }
  }
  for (ShadowCasterPart& part : job.casterParts) {
    // One bit per cascade, all set at first: a count of 4 gives 15. An inactive cascade is not
    // tested and keeps its bit.
    part.cascadeMask = (1u << count) - 1u;
    const AABB& bounds = *part.bounds;
    const float partX = Dot(bounds.GetCenter(), job.lightRight), partY = Dot(bounds.GetCenter(), job.lightUp);
    const float extent = Magnitude(bounds.GetExtent());
    for (int32_t k = 0; k < count; ++k) {
      if (!job.cascades[k].active) continue;
      if (job.projection == 1) {
        const float dx = partX - lightX[k], dy = partY - lightY[k];
        // Compares bounding circles as seen along the light. Depth is ignored, since a caster can
        // throw its shadow from far off. Extent 2 and radius 10 are apart beyond a distance of 12.
        if (std::sqrt(dx * dx + dy * dy) > extent + radius[k]) part.cascadeMask &= ~(1u << k);
      }
      if (count > 1 && !IntersectAABBPlanes(bounds, planes[k], planeCounts[k])) part.cascadeMask &= ~(1u << k);
    }
  }
}

void ComputeShadowMapJob(ShadowMapJobHeader& job) {
  // Caster passes and bounds.
  MinMaxAABB otherBounds;
  const CullingParameters& lists = job.shadowedLight->parameters;
  dynamic_array<ShadowCasterPassEntry> found(kMemTempJobAlloc);
  for (size_t c = 0; c < job.casters.size(); ++c) {
    const ShadowCasterRecord& record = job.casters[c];
    const AABB& bounds = lists.sources[record.list].bounds[record.node];
    // Only a directional light separates the casters in view, whose bounds drive its fit.
    const bool inView = job.lightType == kLightDirectional && IntersectAABBPlanes(bounds, job.cullData.cameraPlanes, 6);
    // The lookup appends, so the shared list has to be emptied for each caster.
    found.clear();
    if (s_PassLookup && record.renderer)
      s_PassLookup(*record.renderer, job.cullData.replacementShader, job.cullData.replacementTag, found);
    // A caster without a shadow pass gets no part and does not widen the bounds.
    if (found.empty()) continue;
    ShadowCasterPart& part = job.casterParts.emplace_back();
    // Points into the culling lists, which therefore have to outlive the job's use of its parts.
    part.bounds = &bounds;
    part.casterIndex = int32_t(c);
    part.cascadeMask = 1;
    // The part's passes are the half-open range from firstPass to endPass: a caster with two
    // passes and then one with a single pass get 0 to 2 and 2 to 3.
    part.firstPass = job.passEntries.size();
    for (const ShadowCasterPassEntry& entry : found) job.passEntries.push_back(entry);
    part.endPass = job.passEntries.size();
    (inView ? job.inViewBounds : otherBounds).Encapsulate(MinMaxAABB(bounds));
  }
  // With no caster in view, those outside it supply the bounds, as their shadows may still fall
  // into view.
  if (!job.inViewBounds.IsValid()) job.inViewBounds.Encapsulate(otherBounds);
  if (job.casterParts.empty()) return;

  if (job.lightType == kLightDirectional) {
    FitDirectional(job);
  } else if (job.lightType == kLightPoint) {
    for (int32_t face = 0; face < 6; ++face) {
      job.faceViews[face] = CubeFaceView(face, job.lightPosition);
      job.faceProjections[face] = CubeFaceProjection(job.lightRange, job.nearPlane);
      // A view looks down its negative Z row: face 0 has the row (-1, 0, 0) and so looks along +X.
      job.faceDirections[face] = -kCubeFaceAxes[face][2];
    }
  } else if (job.lightType == kLightSpot) {
    job.spotView = FlipZ() * job.lightWorldToLocal;
    job.spotProjection.SetPerspectiveCotan(
        job.spotCotangent, std::max(job.nearPlane, std::min(0.01f * job.lightRange, 0.1f)), job.lightRange);
    job.worldToShadow[0] = TextureScaleBias() * job.spotProjection * job.spotView;
  }
}

ShadowMapJobHeader* PrepareShadowMapJob(const ShadowCullData& cullData, const ActiveLight& light,
                                        ShadowedLight& shadowed, const MinMaxAABB& casterBounds,
                                        const ShadowSetupSettings& settings, const GpuCapabilities& caps,
                                        float cameraFieldOfView, float cameraAspect, bool orthographicCamera,
                                        int64_t usedVideoBytes, JobQueue* queue) {
  // Checked before the allocation, so this exit has nothing to release.
  if (!casterBounds.IsValid()) return nullptr;
  void* memory = AllocateMemory(sizeof(ShadowMapJobHeader), kMemTempJobAlloc, 16, __FILE__, __LINE__);
  auto* job = new (memory) ShadowMapJobHeader();
  // The light and its shadowed record are kept by address and have to outlive the job; the camera
  // data is copied.
  job->light = &light;
  job->shadowedLight = &shadowed;
  job->cullData = cullData;
  // PrepareShadowMapJobForReceivers passes the receivers' box here, so for its jobs this field
  // bounds receivers, not casters.
  job->casterBounds = casterBounds;
  job->lightType = light.type;
  job->lightRange = light.range;
  job->shadowType = light.shadowType;
  job->spotCotangent = light.spotCotangent;
  job->lightPosition = light.position;
  job->lightWorldToLocal = light.worldToLight;
  int32_t lightResolution = -1;
  if (const SharedLightData* data = light.lightData) {
    job->bias = data->m_Shadows.m_Bias;
    job->normalBias = data->m_Shadows.m_NormalBias;
    job->nearPlane = data->m_Shadows.m_NearPlane;
    lightResolution = data->m_Shadows.m_Resolution;
    job->lightRight = data->localToWorld.GetAxisX();
    job->lightUp = data->localToWorld.GetAxisY();
    job->lightDirection = data->localToWorld.GetAxisZ();
  } else {
    // Without the light's record: axes around its direction.
    job->lightDirection = light.direction;
    // The helper must not be parallel to the light, or the cross product vanishes. A light
    // straight down, (0, -1, 0), takes (1, 0, 0), giving right (0, 0, -1) and up (1, 0, 0).
    const Vector3f helper = std::fabs(light.direction.y) < 0.99f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
    job->lightRight = NormalizeSafe(Cross(helper, light.direction));
    job->lightUp = Cross(light.direction, job->lightRight);
  }
  // Turns a level, where higher is finer, into a shift, where higher is coarser: level 3 gives 0,
  // level 1 gives 2.
  job->resolutionShift = 3 - GetLightShadowResolution(lightResolution, settings);
  job->projection = settings.quality.projection;
  job->nearPlaneOffset = settings.quality.nearPlaneOffset;

  const ShadowSplits splits =
      CalculateShadowSplits(light.type, orthographicCamera, cullData.cameraNear, cullData.shadowDistance, settings);
  job->cascadeCount = splits.count;
  std::copy(splits.distances, splits.distances + 5, job->splitDistances);
  std::copy(splits.fractions, splits.fractions + 5, job->splitFractions);
  job->fieldOfView = cameraFieldOfView;
  job->aspect = cameraAspect;

  // The light's casters, once its culling is done; the engine's after-caster-culling callbacks
  // see them first.
  shadowed.Wait();
  GetEngineEventCallbacks().prepareShadowJobs.Invoke(static_cast<const dynamic_array<int32_t>*>(shadowed.casters),
                                                     shadowed.parameters);
  size_t total = 0;
  for (const dynamic_array<int32_t>& list : shadowed.casters) total += list.size();
  if (total == 0) {
    DeleteJob(job);
    return nullptr;
  }
  job->casters.reserve(total);
  // Each record keeps its list and node index, by which the job finds the caster's bounds again.
  for (int32_t s = 0; s < kCullingNodeSourceCount; ++s)
    for (int32_t node : shadowed.casters[s])
      job->casters.push_back(ShadowCasterRecord{shadowed.parameters.sources[s].nodes[node].renderer, s, node});
  // Called before the job is submitted, so the hooks run on the calling thread and not on a
  // worker.
  if (cullData.camera) InvokeCasterTypeCallbacks(*job, *cullData.camera);

  // The longer side of the light's screen rectangle in pixels: 0.25 by 0.5 of a 1920 by 1080 view
  // gives 480 and 540, so 540.
  const float lightScreen = std::max(light.screenRect.z * cullData.viewWidth, light.screenRect.w * cullData.viewHeight);
  CalculateShadowMapSize(light.type, cullData.viewWidth, cullData.viewHeight, lightScreen, job->resolutionShift,
                         job->cascadeCount, caps, job->width, job->height);
  job->cube = light.type == kLightPoint;
  job->format = ChooseShadowMapFormat(light.type, caps);
  if (job->format < 0 ||
      !ApplyShadowMemoryBudget(job->width, job->height, job->format, job->cube, caps.videoMemoryMB, usedVideoBytes)) {
    DeleteJob(job);
    return nullptr;
  }
  job->atlasColumns = job->cascadeCount >= 2 ? 2 : 1;
  job->atlasRows = job->cascadeCount >= 4 ? 2 : 1;
  // Taken after the size and budget steps, so that the tiles divide the final map: 2048 by 2048
  // with four cascades gives tiles of 1024.
  job->tileWidth = job->width / job->atlasColumns;
  job->tileHeight = job->height / job->atlasRows;

  if (queue) {
    // A worker may write to the job from here on, so all inputs have to be filled in by now.
    queue->SubmitJob(job->fence, &ComputeShadowMapJobEntry, job);
  } else {
    ComputeShadowMapJob(*job);
  }
  return job;
}

// Calls the hooks of each type that has them even if no caster is of that type; the list is then
// empty.
void InvokeCasterTypeCallbacks(const ShadowMapJobHeader& job, Camera& camera) {
  dynamic_array<BaseRenderer*> ofType(kMemTempAlloc);
  for (int32_t type = 0; type < kRendererTypeCount; ++type) {
    if (!HasRendererVisibilityHooks(type)) continue;
    ofType.clear();
    for (const ShadowCasterRecord& caster : job.casters)
      if (caster.renderer && caster.renderer->GetRendererType() == type) ofType.push_back(caster.renderer);
    CallRendererVisibilityHooks(type, ofType.data(), ofType.size(), camera);
  }
}

void SetCascadeMatrices(const Matrix4x4f* worldToShadow, int32_t cascadeCount, const float* splitDistances,
                        const Vector4f* splitSpheres, ShaderKeywordSet& keywords) {
  // Without a device the values are skipped, but the keyword is still updated.
  if (GfxDevice* device = GetMainGfxDevice()) {
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // Entry 0 is not set here and serves only as the base of the scales below.
    for (int32_t k = 1; k < 4; ++k) values.SetMatrixParam(kMatrixWorld2Shadow + k, worldToShadow[k]);
    values.SetVectorParam(kVectorLightSplitsNear,
                          Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    // The same distances shifted by one, since each cascade ends where the next begins.
    values.SetVectorParam(kVectorLightSplitsFar,
                          Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int32_t k = 0; k < 4; ++k) values.SetVectorParam(kVectorShadowSplitSpheres0 + k, splitSpheres[k]);
    values.SetVectorParam(kVectorShadowSplitSqRadii,
                          Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float scales[4] = {1, 1, 1, 1};
    const float first = Magnitude(worldToShadow[0].GetAxisX()) + 1e-6f;
    // Axis lengths of 0.1 for cascade 0 and 0.025 for cascade k give a scale of about 4. The small
    // term prevents a division by zero; if all matrices are zero, the scales are 1.
    for (int32_t k = 1; k < 4; ++k) scales[k] = first / (Magnitude(worldToShadow[k].GetAxisX()) + 1e-6f);
    values.SetVectorParam(kVectorShadowCascadeScales, Vector4f(scales[0], scales[1], scales[2], scales[3]));
  }
  // Both branches write the keyword, so a setting left by an earlier light does not carry over.
  if (cascadeCount < 2)
    keywords.Enable(kKeywordShadowsSingleCascade);
  else
    keywords.Disable(kKeywordShadowsSingleCascade);
}

}  // namespace Shadows
