#pragma once
// The manager of reflection probes: it renders realtime probes (cube probes face by face,
// planar probes as one orthographic view) spread over frames by time slicing, keeps the probe
// data arrays the render paths bind as environment reflections, and chooses and weights at
// most two probes for each renderer. Without probes renderers get the default reflection.
// Installed as the per-object code's ReflectionProbes; the camera list runs its update once a
// rendered frame, after the off-screen cameras. Main thread.
//
// Probe data, two-probe blending, time-sliced realtime renders through a hidden camera, updated by
// the camera list after the off-screen cameras; made and destroyed by engine start-up and clean-up.

#include <cstdint>
#include <deque>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/ObjectRenderState.h"

class Camera;
class GameObject;
class RenderTexture;

/// What the manager reads and writes of one reflection-probe component.
struct ReflectionProbe {
  enum Type : int32_t { kCube = 0, kPlanar = 1 };
  enum Mode : int32_t { kBaked = 0, kRealtime = 1, kCustom = 2 };
  enum TimeSlicing : int32_t { kAllFacesAtOnce = 0, kIndividualFaces = 1, kNoTimeSlicing = 2 };

  GameObject* gameObject = nullptr;
  int32_t type = kCube;
  int32_t mode = kBaked;
  /// 1: every frame (the only value that schedules renders here).
  int32_t refreshMode = 1;
  int32_t timeSlicing = kAllFacesAtOnce;
  int32_t resolution = 128;
  int32_t importance = 1;
  Vector3f boxSize{10, 10, 10};
  Vector3f boxOffset{0, 0, 0};
  float nearClip = 0.3f, farClip = 1000.0f, shadowDistance = 100.0f;
  uint32_t cullingMask = 0xFFFFFFFFu;
  uint32_t clearFlags = 1;
  ColorRGBAf backgroundColor{0.192f, 0.302f, 0.475f, 0.0f};
  int32_t bakedTexture = 0, customTexture = 0;
  float intensity = 1.0f;
  bool hdr = true;
  bool boxProjection = false;
  bool realtimeTextureValid = false;
  bool occlusionCulling = true;
  bool renderPending = false;
  int32_t lastFinishedFrame = -1, lastScheduledFrame = -1;
  int32_t dataIndex = -1;
  RenderTexture* realtimeTexture = nullptr;
  struct ProbeRenderTargets* renderTargets = nullptr;
  int32_t targetOverride = 0;
  /// Set while a request of type 3 waits in the immediate array.
  bool immediateRender = false;

  /// The instance id of the probe's current texture ("Unknown probe mode: %d" for other modes).
  int32_t GetTexture() const;
  /// The decode values of that texture with the probe's intensity.
  Vector4f GetDecodeValues() const;
  Vector3f GetPosition() const;
  /// The transform's world position plus the box offset (neither rotated nor scaled).
  Vector3f GetBoxCentre() const;
  /// Half the box size per axis, as absolute values.
  Vector3f GetBoxExtents() const;
  AABB GetBox() const { return AABB(GetBoxCentre(), GetBoxExtents()); }
};

struct ProbeRenderRequest {
  enum Kind : int32_t { kRenderFaces = 0, kFilterFirst = 1, kFilterSecondAndFinish = 2, kEverything = 3 };
  ReflectionProbe* probe;
  uint32_t faceMask;
  int32_t kind;
};

struct ProbeRenderTargets {
  uint64_t key[2] = {0, 0};
  bool free = true;
  RenderTexture* color = nullptr;
  RenderTexture* second = nullptr;
};

struct ProbeCubeData {
  uint32_t texture = 0;
  Vector4f decodeValues{1, 1, 0, 0};
  Vector3f position{0, 0, 0};
  float boxProjection = 0.0f;
  int32_t importance = 0;
};

struct ProbePlanarData {
  Vector3f xAxis{1, 0, 0};
  Vector3f yAxis{0, 1, 0};
  uint32_t texture = 0;
  Vector4f decodeValues{1, 1, 0, 0};
};

class ReflectionProbeManager final : public ReflectionProbes {
 public:
  ReflectionProbeManager();
  ~ReflectionProbeManager() override;

  void AddProbe(ReflectionProbe& probe);
  void RemoveProbe(ReflectionProbe& probe);
  const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

  /// Stores the default reflection (texture instance id, intensity) and rebuilds the data.
  void SetDefaultReflection(int32_t texture, float intensity);
  /// Schedules the realtime every-frame probes, rebuilds the data, runs the requests.
  void Update();
  /// Queues renders of the probe; answers its last scheduled frame.
  int32_t ScheduleRender(ReflectionProbe& probe, int32_t timeSlicing, int32_t targetOverride, bool forced);
  void RebuildData();
  void UpdateProbeData(ReflectionProbe& probe, int32_t index);

  /// The blend for an object's bounds; an anchor probe index (-1: none) is the only candidate.
  void ComputeBlend(const AABB& bounds, int32_t anchorIndex, int32_t usage, ReflectionProbeBlendData& out) const;
  void ComputeBlendForAnchor(const AABB& bounds, Transform* anchor, int32_t usage,
                             ReflectionProbeBlendData& out) const override;

  int32_t GetDefaultTexture() const;
  Vector4f GetDefaultDecodeValues() const;

  const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
  const dynamic_array<ProbeCubeData>& GetCubeData() const { return m_CubeData; }
  const dynamic_array<ProbePlanarData>& GetPlanarData() const { return m_PlanarData; }
  size_t GetImmediateRequestCount() const { return m_Immediate.size(); }
  size_t GetSlicedRequestCount() const { return m_Sliced.size(); }
  const std::deque<ProbeRenderRequest>& GetSlicedRequests() const { return m_Sliced; }

  /// How a request is carried out; the default renders and filters on the device (tests note
  /// the requests instead).
  using RequestRunner = void (*)(ReflectionProbeManager& manager, const ProbeRenderRequest& request);
  void SetRequestRunner(RequestRunner runner) { m_Runner = runner; }
  /// The realtime-probes quality flag (none: read through the camera services).
  void SetRealtimeProbesQuery(bool (*query)()) { m_RealtimeQuery = query; }
  /// The render settings' reflection bounces (1 until they say otherwise).
  void SetReflectionBounces(int32_t bounces) { m_Bounces = bounces; }

  /// Carries out one request on the device.
  void RunRequest(const ProbeRenderRequest& request);
  /// Copies the targets into the override or the probe's own texture, marks it valid.
  void Finish(ReflectionProbe& probe);
  ProbeRenderTargets* AcquireTargets(ReflectionProbe& probe);

 private:
  void RebuildDefaultBlend();
  RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, bool mips);
  Camera* GetProbesCamera();
  void RenderFaces(ReflectionProbe& probe, uint32_t faceMask);
  void Filter(ReflectionProbe& probe, bool second);

  int32_t m_DefaultTexture = 0;
  float m_DefaultIntensity = 1.0f;
  GameObject* m_CameraObject = nullptr;
  dynamic_array<ReflectionProbe*> m_Probes = dynamic_array<ReflectionProbe*>(kMemRenderer);
  int32_t m_RealtimeProbesEnabled = -1;
  dynamic_array<ProbeRenderTargets*> m_TargetPool = dynamic_array<ProbeRenderTargets*>(kMemRenderer);
  dynamic_array<ProbeRenderRequest> m_Immediate = dynamic_array<ProbeRenderRequest>(kMemRenderer);
  std::deque<ProbeRenderRequest> m_Sliced;
  dynamic_array<AABB> m_CubeBounds = dynamic_array<AABB>(kMemRenderer);
  dynamic_array<ProbeCubeData> m_CubeData = dynamic_array<ProbeCubeData>(kMemRenderer);
  dynamic_array<Vector3f> m_PlanarTransforms = dynamic_array<Vector3f>(kMemRenderer);
  dynamic_array<ProbePlanarData> m_PlanarData = dynamic_array<ProbePlanarData>(kMemRenderer);
  RequestRunner m_Runner = nullptr;
  bool (*m_RealtimeQuery)() = nullptr;
  int32_t m_Bounces = 1;
};

/// The installed manager (null before CreateReflectionProbeManager).
ReflectionProbeManager* GetReflectionProbeManager();
/// Makes the manager and installs it for the per-object code and the camera list's update.
void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();

/// How many reflection-probe renders are under way (the sky takes no sun colour in them).
int32_t GetReflectionProbeRenderNesting();
