// Sections: culling jobs; active light records; relevance, main light and screen rectangles; the
// camera's active lights; culling a camera's lights; installing the lighting side.

#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Lighting/CullingGroups.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/RendererCulling.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/SceneNodeCulling.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

// --- culling jobs --------------------------------------------------------------------------------

namespace {

// Sizes the per-block arrays of LightCullJobData, so a block index has to stay below 16.
constexpr int kMaxLightJobs = 16;
constexpr int kMinimumLightsPerJob = 16;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// The spot and point lights of one cull with their spheres and the jobs' outputs.
struct LightCullJobData {
  // The pointers are borrowed from CullLights, whose locals have to outlive the jobs.
  const LightCullCamera* camera = nullptr;
  const Vector4f* spheres = nullptr;
  const SharedLightData* const* lights = nullptr;
  // While the jobs run, each block fills this and the near list from its own range start;
  // CombineLightCullResults then packs both at the front.
  int32_t* visible = nullptr;
  int32_t* nearList = nullptr;
  float* fades = nullptr;
  // Indexed by light, like rectValid, and not packed afterwards: look it up with an index taken
  // from the visible list.
  Vector4f* rects = nullptr;
  uint8_t* rectValid = nullptr;
  BlockRange ranges[kMaxLightJobs] = {};
  int32_t visibleCounts[kMaxLightJobs] = {};
  int32_t nearCounts[kMaxLightJobs] = {};
  int32_t blockCount = 0;
  int32_t visibleTotal = 0;
  int32_t nearTotal = 0;
};

/// 0 inside every plane, else the largest distance by which the point lies outside one.
float PlaneDistance(const Plane* planes, int32_t count, const Vector3f& p) {
  float outside = 0.0f;
  // The plane normals face into the view, so a negative distance means outside. Beyond a corner of
  // the view the result is at most the true distance, so with unit normals the sphere test may
  // keep a light that just misses the view but doesn't drop one that touches it.
  for (int32_t i = 0; i < count; ++i) outside = std::max(outside, -planes[i].GetDistanceToPoint(p));
  return outside;
}

// Sorts one block's lights into visible, near or neither. Blocks need no locking: a light enters
// at most one list, so a block's entries fit within the slots of its own range.
void LightCullJob(void* userData, unsigned block) {
  auto& data = *static_cast<LightCullJobData*>(userData);
  const BlockRange& range = data.ranges[block];
  const LightCullCamera& camera = *data.camera;
  int32_t visible = 0, nearCount = 0;
  for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) {
    data.rectValid[i] = 0;
    const Vector4f& s = data.spheres[i];
    const float d = PlaneDistance(camera.planes, camera.planeCount, Vector3f(s.x, s.y, s.z));
    const float r = s.w;
    // With radius 10, a light 4 outside the planes is visible, one 15 outside is near with fade 1
    // - 5 / 10 = 0.5, and one 20 or more outside is dropped.
    if (d < r) {
      data.visible[range.startIndex + visible++] = int32_t(i);
      data.rectValid[i] = CalculateLightScreenRect(camera, *data.lights[i], data.rects[i]) ? 1 : 0;
    } else if (d < 2.0f * r) {
      data.nearList[range.startIndex + nearCount] = int32_t(i);
      data.fades[range.startIndex + nearCount] = 1.0f - (d - r) / r;
      ++nearCount;
    }
  }
  data.visibleCounts[block] = visible;
  data.nearCounts[block] = nearCount;
}

// Packs the blocks' lists in place, once all blocks have finished. Going through blocks in
// ascending order means the write position never passes the read position: with blocks starting at
// 0 and 16 that found 3 and 2 lights, entries 16 and 17 move to 3 and 4. The lights also keep
// their list order.
void CombineLightCullResults(void* userData) {
  auto& data = *static_cast<LightCullJobData*>(userData);
  int32_t visible = 0, nearCount = 0;
  for (int32_t b = 0; b < data.blockCount; ++b) {
    const int64_t start = data.ranges[b].startIndex;
    for (int32_t k = 0; k < data.visibleCounts[b]; ++k) data.visible[visible++] = data.visible[start + k];
    for (int32_t k = 0; k < data.nearCounts[b]; ++k) {
      data.nearList[nearCount] = data.nearList[start + k];
      data.fades[nearCount++] = data.fades[start + k];
    }
  }
  data.visibleTotal = visible;
  data.nearTotal = nearCount;
}

// --- active light records ------------------------------------------------------------------------

/// The texture a forward pass binds as "_LightTexture0" for the light: its own cookie; else a
/// point light's attenuation texture and a spot light's scene cookie; else none.
int32_t GetLightTexture(const SharedLightData& data) {
  const int32_t own = data.hasCookie ? data.m_Cookie.GetInstanceID() : 0;
  // A directional light stops here even without a cookie and then yields 0, so it gets no fallback
  // texture.
  if (own != 0 || data.m_Type == kLightDirectional) return own;
  if (data.m_Type == kLightPoint) {
    const Texture2D* attenuation = BuiltinTextures::GetAttenuationTexture();
    return attenuation ? attenuation->GetInstanceID() : 0;
  }
  if (data.m_Type == kLightSpot) {
    const RenderSettings* settings = GetRenderSettings();
    return settings ? settings->m_SpotCookie.GetInstanceID() : 0;
  }
  return 0;
}

void FillCommon(ActiveLight& out, const SharedLightData& data) {
  // The reference taken here is given back by CameraActiveLights::Clear, once per record, so each
  // filled record has to end up in that list. The cast is needed because the settings are
  // otherwise read as const.
  const_cast<SharedLightData&>(data).AddRef();
  out.lightData = &data;
  out.type = data.m_Type;
  out.shadowType = data.m_Shadows.m_Type;
  out.position = data.GetWorldPosition();
  out.range = data.m_Range;
  out.spotCotangent = data.spotCotangent;
  out.worldToLight = data.worldToLocal;
  out.bakeType = data.GetBakeType();
  // The forward path's convention: 1 baked only, 2 baked and lit in real time.
  out.bakeMode = out.bakeType == 0 ? 0 : (out.bakeType == 1 ? 2 : 1);
  out.cullingMask = data.m_CullingMask.m_Bits;
  out.renderMode = data.m_RenderMode;
  out.importance = data.GetLuminance();
  out.color = Vector4f(data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a);
  out.linearColor = Vector4f(data.linearColor.r, data.linearColor.g, data.linearColor.b, data.linearColor.a);
  out.direction = data.GetForward();
  out.instanceID = data.ownerID;
  out.shadowStrength = data.m_Shadows.m_Strength;
  out.hasCookie = data.hasCookie;
  out.spotAngle = data.m_SpotAngle;
  out.cookieSize = data.m_CookieSize;
  out.lightTexture = GetLightTexture(data);
  // Set for each directional light without a cookie, whichever one FindMainLightIndex picks; the
  // choice itself shows in the list order and hasMainLight.
  out.isMain = data.m_Type == kLightDirectional && !data.hasCookie;
}

// A directional light has no position to cull by, so its record covers everything: infinite
// bounds, the full viewport and no fade. The index is -1 because it has no slot in the sphere
// arrays of the local lights.
ActiveLight SetupActiveDirectionalLight(const SharedLightData& data) {
  ActiveLight out;
  FillCommon(out, data);
  out.inShadowRange = true;
  out.onScreen = true;
  out.offScreen = false;
  out.bounds = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
  out.sphere = Sphere(Vector3f(0, 0, 0), kInfinity);
  out.screenRect = Vector4f(0, 0, 1, 1);
  out.lightIndex = -1;
  out.fade = 1.0f;
  out.shadowVisible = out.shadowType != 0;
  return out;
}

/// The apex and four far corners of a spot light's cone.
void SpotVolumePoints(const SharedLightData& data, Vector3f points[5]) {
  const Vector3f p = data.GetWorldPosition();
  const Vector3f f = data.localToWorld.GetAxisZ(), right = data.localToWorld.GetAxisX(),
                 up = data.localToWorld.GetAxisY();
  // Half the side of the square at the cone's far end: range 10 with cotangent 2 gives 5. The
  // square encloses the cone's circular end.
  const float b = data.m_Range / data.spotCotangent;
  points[0] = p;
  const Vector3f far = p + f * data.m_Range;
  // The corners run round the square in order; CalculateLightScreenRect pairs neighbours to build
  // the side faces.
  points[1] = far - right * b - up * b;
  points[2] = far + right * b - up * b;
  points[3] = far + right * b + up * b;
  points[4] = far - right * b + up * b;
}

// Builds the record of a spot or point light. The caller's on-screen choice is only a start: the
// depth tests below can take the light off screen, with an empty rectangle. The record is still
// returned and stays in the caller's group.
ActiveLight SetupActiveLocalLight(const LightCullCamera& camera, const SharedLightData& data, const Vector4f& sphere,
                                  bool onScreen, int32_t index, const Vector4f& rect, float fade) {
  ActiveLight out;
  FillCommon(out, data);
  out.onScreen = onScreen;
  out.offScreen = !onScreen;
  out.screenRect = rect;
  out.fade = fade;
  out.lightIndex = index;
  const Vector3f c(sphere.x, sphere.y, sphere.z);
  const float r = sphere.w;
  out.sphere = Sphere(c, r);
  // With this offset, a dot product with the forward axis gives the depth in front of the camera,
  // which itself lies at depth 0.
  const float offset = -Dot(camera.forward, camera.position);
  const float depth = Dot(camera.forward, c) + offset;
  float lowest = depth - r;
  if (data.m_Type == kLightPoint) {
    out.bounds = AABB(c, Vector3f(r, r, r));
    // The factors widen the test so that borderline lights count as reaching the plane. With
    // radius 10 and the near plane at 0.3, a light at depth 13 still reaches it, since 13 - 12.7 =
    // 0.3.
    out.reachesNearPlane = depth - 1.27f * r <= camera.nearPlane * 1.001f;
    out.reachesFarPlane = depth + 1.27f * r >= camera.farPlane * 0.999f;
  } else {
    Vector3f points[5];
    SpotVolumePoints(data, points);
    float smallest = kInfinity, largest = -kInfinity;
    MinMaxAABB box;
    for (const Vector3f& p : points) {
      const float z = Dot(camera.forward, p) + offset;
      smallest = std::min(smallest, z);
      largest = std::max(largest, z);
      box.Encapsulate(p);
    }
    out.reachesNearPlane = smallest <= camera.nearPlane * 1.001f;
    out.reachesFarPlane = largest >= camera.farPlane * 0.999f;
    // Both values bound the nearest lit depth from below, so the larger is the tighter one. For a
    // spot at depth 50 aimed straight away from the camera with a sphere radius of 12, the volume
    // gives 50 where the sphere gives 38.
    lowest = std::max(smallest, depth - r);
    if (lowest > camera.farPlane) {
      out.onScreen = false;
      out.screenRect = Vector4f(0, 0, 0, 0);
    }
    out.bounds = AABB(box);
  }
  // A shadow distance that doesn't pass the near plane, such as the default 0, puts every local
  // light out of shadow range.
  const bool shadowsPossible = camera.shadowDistance > camera.nearPlane;
  out.inShadowRange = lowest < camera.shadowDistance ? shadowsPossible : false;
  // Bake type 1 is the baked light that is also lit in real time. It leaves the screen once its
  // nearest depth reaches the shadow distance, while unbaked lights stay visible there.
  if (out.bakeType == 1 && !out.inShadowRange) {
    out.onScreen = false;
    out.screenRect = Vector4f(0, 0, 0, 0);
  }
  // Computed last because it depends on the final onScreen value, which both branches above may
  // have cleared.
  out.shadowVisible = out.shadowType != 0 && out.inShadowRange && out.onScreen;
  return out;
}

/// Clips a convex polygon against the plane (keeps the side of non-negative distance).
int32_t ClipPolygon(const Vector3f* in, int32_t count, const Plane& plane, Vector3f* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Vector3f& a = in[i];
    const Vector3f& b = in[(i + 1) % count];
    const float da = plane.GetDistanceToPoint(a), db = plane.GetDistanceToPoint(b);
    if (da >= 0.0f) out[n++] = a;
    // The signs differ here, so the divisor can't be zero. With distances 3 and -1 the new point
    // lies 3 / 4 of the way from a to b.
    if ((da >= 0.0f) != (db >= 0.0f)) out[n++] = a + (b - a) * (da / (da - db));
  }
  return n;
}

// Creates the state on first use and reuses it for later culls into the same results. The results
// hold it as an untyped pointer, so the release callback stored with it supplies the type and the
// matching memory label.
CameraActiveLights* ResultsLights(CullResults& results) {
  if (!results.lightingState) {
    results.lightingState = NewWithLabel<CameraActiveLights>(kMemRenderer);
    results.releaseLightingState = [](void* state) {
      DeleteWithLabel(static_cast<CameraActiveLights*>(state), kMemRenderer);
    };
  }
  return static_cast<CameraActiveLights*>(results.lightingState);
}

}  // namespace

CameraActiveLights& GetResultsLightingState(CullResults& results) { return *ResultsLights(results); }

// --- relevance, main light and screen rectangles -------------------------------------------------

LightCullCamera MakeLightCullCamera(const CullingParameters& parameters, float shadowDistance) {
  LightCullCamera camera;
  camera.position = parameters.position;
  camera.worldToClip = parameters.worldToClip;
  camera.planeCount = std::min(parameters.planeCount, 6);
  std::copy(parameters.planes, parameters.planes + camera.planeCount, camera.planes);
  camera.cullingMask = parameters.cullingMask;
  camera.shadowDistance = shadowDistance;
  // With fewer than six planes the near and far planes can't be identified, and the camera keeps
  // the default forward axis and distances.
  if (camera.planeCount >= 6) {
    // Planes 4 and 5 are the near and far planes, both facing into the view.
    const Vector3f n = parameters.planes[4].normal;
    const float length = Magnitude(n);
    if (length > 0.0f) {
      camera.forward = n / length;
      // The camera lies behind the near plane, so its distance is negative and the sign is
      // flipped. Dividing by the normal's length gives world units even for unnormalised planes:
      // -0.6 with a normal of length 2 becomes 0.3.
      camera.nearPlane = -parameters.planes[4].GetDistanceToPoint(camera.position) / length;
      const float farLength = Magnitude(parameters.planes[5].normal);
      if (farLength > 0.0f) camera.farPlane = parameters.planes[5].GetDistanceToPoint(camera.position) / farLength;
    }
  }
  return camera;
}

bool IsLightRelevant(const SharedLightData& light, uint32_t cullingMask) {
  if (light.m_Type == kLightArea) return false;
  // A light that has been lightmapped stays relevant only in mixed mode, where it is still lit in
  // real time.
  if (light.m_ActuallyLightmapped && light.m_Lightmapping != kLightmappingMixed) return false;
  if ((cullingMask & light.m_CullingMask.m_Bits) == 0) return false;
  // Also rejects zero and negative intensities.
  if (light.m_Intensity < 0.001f) return false;
  if (light.m_Type == kLightPoint) return light.m_Range >= 1e-8f;
  if (light.m_Type == kLightSpot) return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
  return true;
}

int32_t FindMainLightIndex(Light* const* lights, size_t count) {
  int32_t best = -1;
  // Starting below zero lets a black light with score 0 still be chosen; the strict comparison
  // below keeps the first of equal scores.
  float bestScore = -1.0f;
  for (size_t i = 0; i < count; ++i) {
    const SharedLightData& data = lights[i]->GetSharedData();
    if (data.m_RenderMode == kLightRenderNotImportant) continue;
    // A shadowed light of luminance 0.1 scores 1.6 and beats an unshadowed one of 1.5.
    // FindBrightestDirectionalLight uses the same formula, so change both together.
    const float score = data.GetLuminance() * (data.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
    if (score > bestScore) {
      bestScore = score;
      best = int32_t(i);
    }
  }
  return best;
}

// Builds the faces of the light's volume, clips each against the near plane, projects what is left
// and takes the bounds. Clipping has to come before the divide, because points behind the eye
// would project mirrored. If nothing survives, the rectangle holds infinities, so use it only when
// the result is true.
bool CalculateLightScreenRect(const LightCullCamera& camera, const SharedLightData& light, Vector4f& rect) {
  Vector3f polygons[6][4];
  int32_t sizes[6] = {};
  int32_t polygonCount = 0;
  const Vector3f p = light.GetWorldPosition();
  if (light.m_Type == kLightSpot) {
    Vector3f v[5];
    SpotVolumePoints(light, v);
    polygons[0][0] = v[1], polygons[0][1] = v[2], polygons[0][2] = v[3], polygons[0][3] = v[4];
    sizes[0] = 4;
    for (int32_t i = 0; i < 4; ++i) {
      polygons[1 + i][0] = v[0];
      polygons[1 + i][1] = v[1 + i];
      polygons[1 + i][2] = v[1 + (i + 1) % 4];
      sizes[1 + i] = 3;
    }
    polygonCount = 5;
  } else if (light.m_Type == kLightPoint) {
    const float r = light.m_Range;
    Vector3f c[8];
    // Bits 0, 1 and 2 of the index choose the positive side in x, y and z: corner 5 is (+r, -r,
    // +r). The face table relies on this and lists each face's corners in order round its edge.
    for (int32_t i = 0; i < 8; ++i) c[i] = p + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
    static constexpr int32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (int32_t f = 0; f < 6; ++f) {
      for (int32_t k = 0; k < 4; ++k) polygons[f][k] = c[kFaces[f][k]];
      sizes[f] = 4;
    }
    polygonCount = 6;
  }
  const Vector3f f = camera.forward;
  const float t = Dot(camera.position + f * camera.nearPlane, f);
  // Moves the plane slightly into the view, by a margin that grows with the light's range and the
  // plane's offset from the world origin: range 10 and t = 20 give 0.003.
  const Plane nearPlane(f, -t - 0.0001f * (light.m_Range + std::fabs(t)));
  float minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
  for (int32_t i = 0; i < polygonCount; ++i) {
    Vector3f clipped[8];
    const int32_t n = ClipPolygon(polygons[i], sizes[i], nearPlane, clipped);
    for (int32_t k = 0; k < n; ++k) {
      const Matrix4x4f& m = camera.worldToClip;
      const Vector3f& v = clipped[k];
      const float w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3);
      float x = 0.0f, y = 0.0f;
      // Avoids dividing by a w close to zero; such a point counts as the screen centre.
      if (std::fabs(w) > 1e-7f) {
        x = (m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3)) / w;
        y = (m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3)) / w;
      }
      minX = std::min(minX, x), minY = std::min(minY, y);
      maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
  }
  // Limits the bounds to the viewport. A volume wholly to one side ends up with its maximum below
  // its minimum, and so with a negative size.
  minX = std::max(minX, -1.0f), minY = std::max(minY, -1.0f);
  maxX = std::min(maxX, 1.0f), maxY = std::min(maxY, 1.0f);
  // Maps -1..1 to 0..1: x from -0.5 to 0.5 becomes a left edge of 0.25 and a width of 0.5.
  rect = Vector4f((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
  return maxX > minX || maxY > minY;
}

// --- the camera's active lights ------------------------------------------------------------------

CameraActiveLights::CameraActiveLights() : lights(kMemRenderer), shadowedLights(kMemCulling) {}
CameraActiveLights::~CameraActiveLights() { Clear(); }

ShadowedLight* CameraActiveLights::FindShadowedLight(const ActiveLight& light) const {
  for (ShadowedLight* shadowed : shadowedLights)
    if (shadowed->light == &light) return shadowed;
  return nullptr;
}

void CameraActiveLights::Clear() {
  if (!lists.fence.IsEmpty()) WaitForJobCompletion(lists.fence);
  // Caster jobs read the lights and the shadow record: they end first.
  for (ShadowedLight* shadowed : shadowedLights) DeleteWithLabel(shadowed, kMemCulling);
  shadowedLights.clear();
  for (ActiveLight& light : lights) {
    auto* data = const_cast<SharedLightData*>(light.lightData);
    if (!data) continue;
    // The temporaries the light's command buffers took in this camera's render go back.
    if (data->commandBuffers) ReleaseCommandBufferTempTextures(*data->commandBuffers);
    // Comes last for each light, since giving up the reference may free the settings and the
    // command buffers read just above.
    data->Release();
  }
  lights.clear();
  // Drops the pointer into the records emptied above, so the forward path's list can't refer to
  // them.
  lists.lights = ActiveLightList();
  lists.pairs.clear();
  lists.offsets.clear();
  lists.records.clear();
}

// --- culling a camera's lights -------------------------------------------------------------------

void CullLights(const LightCullCamera& camera, CameraActiveLights& out, JobQueue* queue) {
  // Done before the early return too, so a scene without lights leaves an empty list and not the
  // previous cull's.
  out.Clear();
  ActiveLightList& list = out.lists.lights;
  LightManager& manager = GetLightManager();
  if (manager.IsEmpty()) return;

  // Relevant lights by type.
  dynamic_array<Light*> directional(kMemTempAlloc);
  dynamic_array<Light*> local(kMemTempAlloc);
  dynamic_array<const SharedLightData*> localData(kMemTempAlloc);
  dynamic_array<Vector4f> spheres(kMemTempAlloc);
  for (Light* light = manager.GetFirst(); light; light = manager.GetNext(*light)) {
    const SharedLightData& data = light->GetSharedData();
    if (!IsLightRelevant(data, camera.cullingMask)) continue;
    if (data.m_Type == kLightDirectional) {
      directional.push_back(light);
    } else if (data.m_Type == kLightSpot || data.m_Type == kLightPoint) {
      const Vector3f c = data.GetWorldPosition();
      // A spot's sphere is centred on its apex and has to reach the rim of the cone's far end,
      // which is farther away than the range: range 10 with inverse cosine 1.25 gives 12.5.
      const float r = data.m_Type == kLightPoint ? data.m_Range : data.m_Range * data.spotInverseCosine;
      local.push_back(light);
      localData.push_back(&data);
      spheres.push_back(Vector4f(c.x, c.y, c.z, r));
    } else {
      ErrorStringObject("Unsupported light type", light->GetInstanceID());
    }
  }

  // Directional lights, the main light first.
  const int32_t mainIndex = FindMainLightIndex(directional.data(), directional.size());
  if (mainIndex >= 0)
    out.lights.push_back(SetupActiveDirectionalLight(directional[size_t(mainIndex)]->GetSharedData()));
  list.hasMainLight = mainIndex >= 0;
  // Visits the main light as well, so that its shadows count towards directionalShadows; only the
  // second push skips it.
  for (size_t i = 0; i < directional.size(); ++i) {
    const SharedLightData& data = directional[i]->GetSharedData();
    if (data.m_Shadows.m_Type != 0) list.directionalShadows = true;
    if (int32_t(i) != mainIndex) out.lights.push_back(SetupActiveDirectionalLight(data));
  }
  list.groupCounts[0] = int32_t(out.lights.size());

  // Spot and point lights against the planes, in jobs.
  const size_t n = local.size();
  if (n > 0) {
    // Each list has room for all n lights, because every one of them may land in the same list.
    dynamic_array<int32_t> visible(n, 0, kMemTempAlloc), nearList(n, 0, kMemTempAlloc);
    dynamic_array<float> fades(n, 0.0f, kMemTempAlloc);
    dynamic_array<Vector4f> rects(n, Vector4f(0, 0, 0, 0), kMemTempAlloc);
    dynamic_array<uint8_t> rectValid(n, uint8_t(0), kMemTempAlloc);
    auto* data = NewWithLabel<LightCullJobData>(kMemTempJobAlloc);
    data->camera = &camera;
    data->spheres = spheres.data();
    data->lights = localData.data();
    data->visible = visible.data();
    data->nearList = nearList.data();
    data->fades = fades.data();
    data->rects = rects.data();
    data->rectValid = rectValid.data();
    // Without a queue all the lights form a single block, which runs on this thread through the
    // same two functions.
    data->blockCount = queue ? PrepareBlockRanges(data->ranges, int(n), kMinimumLightsPerJob)
                             : SplitWorkIntoBlocks(data->ranges, int(n), 1);
    if (queue && data->blockCount > 0) {
      JobCompletionToken fence;
      queue->SubmitParallelForJob(fence, &LightCullJob, data, data->blockCount, &CombineLightCullResults);
      // The job data, its arrays and the camera belong to this call, so the jobs have to finish
      // before it goes on.
      queue->WaitForJobCompletion(fence);
    } else {
      for (int32_t b = 0; b < data->blockCount; ++b) LightCullJob(data, unsigned(b));
      CombineLightCullResults(data);
    }
    // The totals are copied out before the job data is freed.
    const int32_t visibleCount = data->visibleTotal;
    int32_t nearCount = data->nearTotal;
    DeleteWithLabel(data, kMemTempJobAlloc);

    // On-screen lights: spot, then point; a visible light without a rectangle is kept as near.
    for (int32_t type : {int32_t(kLightSpot), int32_t(kLightPoint)}) {
      const size_t before = out.lights.size();
      for (int32_t k = 0; k < visibleCount; ++k) {
        const int32_t j = visible[size_t(k)];
        if (localData[size_t(j)]->m_Type != type) continue;
        if (rectValid[size_t(j)]) {
          const Vector4f& r = rects[size_t(j)];
          // A volume beside the view can pass the sphere test yet have a rectangle without area.
          // Clip x from -3 to -2 gives a width of -0.5, and the light is dropped from both groups.
          if (r.z > 1e-5f && r.w > 1e-5f)
            out.lights.push_back(
                SetupActiveLocalLight(camera, *localData[size_t(j)], spheres[size_t(j)], true, j, r, 1.0f));
        } else {
          // Appending can't overflow: a light is either visible or near, so the two counts
          // together are at most n. The off-screen loop below has to run after this one to see
          // these entries.
          nearList[size_t(nearCount)] = j;
          fades[size_t(nearCount++)] = 1.0f;
        }
      }
      // The groups lie in the list in the order of their counts: directional, on-screen spot,
      // on-screen point, off-screen spot, off-screen point. With counts 2, 3 and 1, the on-screen
      // point light is record 5.
      list.groupCounts[type == kLightSpot ? 1 : 2] = int32_t(out.lights.size() - before);
    }
    for (int32_t type : {int32_t(kLightSpot), int32_t(kLightPoint)}) {
      const size_t before = out.lights.size();
      for (int32_t k = 0; k < nearCount; ++k) {
        const int32_t j = nearList[size_t(k)];
        if (localData[size_t(j)]->m_Type != type) continue;
        out.lights.push_back(SetupActiveLocalLight(camera, *localData[size_t(j)], spheres[size_t(j)], false, j,
                                                   Vector4f(0, 0, 0, 0), fades[size_t(k)]));
      }
      list.groupCounts[type == kLightSpot ? 3 : 4] = int32_t(out.lights.size() - before);
    }
  }
  // Taken only now, since adding records may move the array. Nothing may be added to it afterwards
  // without setting this pointer again.
  list.lights = out.lights.data();
}

void CullLightsForResults(const CullingParameters& parameters, CullResults& results) {
  CameraActiveLights* state = ResultsLights(results);
  const LightCullCamera camera = MakeLightCullCamera(parameters, GetCameraServices().GetShadowDistance());
  CullLights(camera, *state, GetJobQueue());
  // The pointers collected below refer to records inside the state and hold only until its next
  // cull or Clear.
  results.activeLights.clear();
  results.anyLightCastsShadows = false;
  for (const ActiveLight& light : state->lights) {
    results.activeLights.push_back(&light);
    if (light.shadowType != 0 && light.shadowVisible) results.anyLightCastsShadows = true;
  }
  // A null list tells the forward path that the cull found no lights.
  results.perObjectLights = state->lights.empty() ? nullptr : &state->lists;
}

// --- installing the lighting side ----------------------------------------------------------------

namespace {
LightingCullingServices s_CullingServices;
}  // namespace

// The light list is made before the culling step that walks it is installed.
void InstallLighting() {
  InitializeLightManager();
  SetSceneLightCulling(&CullLightsForResults);
  SetSceneCullingServices(&s_CullingServices);
  Shadows::InstallShadowServices();
  CreateCullingGroups();
}

void UninstallLighting() {
  Shadows::UninstallShadowServices();
  DestroyCullingGroups();
  // Resets the services only while this file's own are installed, so a replacement set by other
  // code stays in place.
  if (&GetSceneCullingServices() == &s_CullingServices) SetSceneCullingServices(nullptr);
  SetSceneLightCulling(nullptr);
  // Comes after the culling step is removed, because a later cull would make a new manager through
  // GetLightManager.
  CleanupLightManager();
}
