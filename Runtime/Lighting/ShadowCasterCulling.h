#pragma once
// The planes that bound every point whose shadow can reach a camera's view for one light: the
// view planes that face away from the light plus planes through the view's silhouette edges as
// seen from the light (at most 10). Shadow-caster culling and the per-cascade caster masks test
// casters against them. Pure functions; job workers call them. Below them, each shadowed
// light's caster culling jobs.
//
// Each shadowed light's casters are culled in a job batch of its own (blocks of at least 4096),
// whose fence its shadow-map job and the cull's clean-up wait for. Lightmapped renderers are left
// out as casters of a light that is lightmapped and lit in real time when the culling parameters ask
// for it; the parameters' user culling callback (a cubemap render's custom culling) filters every
// renderer and caster block last.

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

constexpr int kMaxShadowCasterCullingPlanes = 10;

/// What the caster planes are built from: the six view planes (left, right, bottom, top, near,
/// far; normals inwards) with the matrix that takes clip space back to the world, the camera
/// position and projection kind, the light (type 0 spot, 1 directional, 2 point; its travel
/// direction when directional, else its position), the fractions by which edge end points are
/// moved along their rays from the camera (near and far ends, perspective cameras only) and the
/// planes left out (their planes and the edges that start at them).
struct ShadowCasterPlaneInput {
  const Plane* frustumPlanes = nullptr;
  const Matrix4x4f* clipToWorld = nullptr;
  Vector3f cameraPosition{0, 0, 0};
  bool orthographic = false;
  int32_t lightType = 1;
  Vector3f lightVector{0, 0, 1};
  float nearFraction = 1.0f;
  float farFraction = 1.0f;
  bool disabled[6] = {};
};

/// Fills `out` (room for 10) and answers the plane count.
int CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneInput& input, Plane* out);

/// The plane through the frustum edge between view planes a and b (its end points lie on both
/// and on either side of plane c), facing the frustum; false when none can be made.
bool AddSilhouetteEdgePlane(const ShadowCasterPlaneInput& input, int a, int b, int c, Plane& out);

// --- the shadowed lights' caster culling jobs ----------------------------------------------------

struct ActiveLight;

/// One shadowed light of a cull: a copy of the camera's culling parameters whose planes are the
/// light's caster planes, the caster test's record, the casters of each node list and the fence
/// of the light's jobs (wait on it before reading them).
struct ShadowedLight {
  ShadowedLight();
  ~ShadowedLight();
  ShadowedLight(const ShadowedLight&) = delete;
  ShadowedLight& operator=(const ShadowedLight&) = delete;
  /// Waits for the light's jobs.
  void Wait();

  const ActiveLight* light = nullptr;
  /// Off-screen spot and point lights also keep only casters inside their own volume.
  bool offScreen = false;
  CullingParameters parameters;
  ShadowCasterCullingRecord record;
  dynamic_array<int32_t> casters[kCullingNodeSourceCount];
  JobCompletionToken fence;
};

namespace Shadows {
/// The light's caster planes, caster mask and volume from the camera's shadow record.
void SetupLightShadowCulling(const ShadowCullData& cullData, const CullingParameters& camera, const ActiveLight& light,
                             ShadowedLight& out);
/// Sets up and schedules each light's caster culling in a job batch of its own (one parallel-for
/// per non-empty node list, blocks of at least 4096 renderers); a light without renderers gets
/// no jobs. Off-screen lights use their volume test as well.
void PrepareLightData(ShadowedLight* const* lights, size_t count, const ShadowCullData& cullData,
                      const CullingParameters& camera, JobQueue* queue = GetJobQueue());
}  // namespace Shadows
