#pragma once
// Culling groups: sets of bounding spheres whose visibility for a target camera and distance
// band from a reference point scripts learn without renderers. Every group lives in the one
// registry; when a camera is culled, every group's spheres are tested in parallel jobs, then
// each group targeting that camera reports its changed spheres to its managed object ("SendEvents"
// through the installed script host): those that ended visible first, every other change after.
//
// The registry and the groups belong to the main thread. A group disposed while the reports run
// leaves the registry at once and is freed after them; the reports walk a snapshot of the
// registry, so no group's events are skipped. A group released by its finalizer is taken out
// of the registry and queued, and freed on the main thread after the frame's reports.
//
// The registry is made and freed by lighting start-up and shutdown; spheres are culled in jobs of
// at least 256 for every camera before its renderer culling; the script host (CullingGroupScriptHost)
// is installed by the managed engine API.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Sphere.h"
#include "Runtime/Core/Math/Vector4f.h"

struct CullingParameters;

/// One changed sphere as managed code reads it (8 bytes).
struct CullingGroupEvent {
  int32_t index;
  uint8_t previousState;
  uint8_t currentState;
  uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8);

/// State byte: bit 7 visible, bits 0-6 the distance band (0 within the first threshold).
constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;

class CullingGroup {
 public:
  CullingGroup();
  ~CullingGroup();
  CullingGroup(const CullingGroup&) = delete;
  CullingGroup& operator=(const CullingGroup&) = delete;

  /// A group registered in the registry (none without one: unregistered).
  static CullingGroup* Create();
  /// Unregisters the group, releases its managed handles and its arrays; the record stays.
  static void Destroy(CullingGroup* group);
  /// Destroy and free the record (the internal call "Dispose"), deferred while reports run.
  static void Release(CullingGroup* group);
  /// The finalizer's release: logs the undisposed-group error, unregisters the group and queues
  /// it to be freed after the frame's reports.
  static void ReleaseFromFinalizer(CullingGroup* group);

  /// Spheres (kept by pointer, the caller's) and how many are in use; the state arrays follow.
  void SetBoundingSpheres(const Sphere* spheres, int32_t count);
  void SetBoundingSphereCount(int32_t count);
  /// Distance thresholds in increasing order (stored squared, four lanes each).
  void SetDistances(const float* distances, int32_t count);
  void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
  /// A transform (instance id, 0 none) whose position is the reference while it exists.
  void SetReferenceTransform(int32_t transformInstanceId) { m_ReferenceTransform = transformInstanceId; }
  void SetTargetCamera(int32_t cameraInstanceId) { m_TargetCamera = cameraInstanceId; }
  void SetKeepVisibilityBeyondLastThreshold(bool keep) { m_KeepBeyondLastThreshold = keep; }
  void SetManagedHandles(uint32_t object, uint32_t second) {
    m_ManagedHandle = object;
    m_SecondHandle = second;
  }

  int32_t GetRegistryIndex() const { return m_RegistryIndex; }
  int32_t GetTargetCamera() const { return m_TargetCamera; }
  int32_t GetSphereCount() const { return m_SphereCount; }
  int32_t GetThresholdCount() const { return m_ThresholdCount; }
  uint32_t GetManagedHandle() const { return m_ManagedHandle; }
  uint8_t GetState(int32_t index) const { return m_States[size_t(index)]; }
  /// The reference transform's position when it exists, else the reference point.
  Vector3f GetReferencePosition() const;

  void SendVisibleChanges();
  void SendAllChanges();
  void SendEventsToScript(const CullingGroupEvent* events, int32_t count);

 private:
  friend class CullingGroups;
  friend struct CullingGroupJobs;

  uint32_t m_ManagedHandle = 0;
  int32_t m_RegistryIndex = -1;
  int32_t m_TargetCamera = 0;
  const Sphere* m_Spheres = nullptr;
  int32_t m_SphereCount = 0;
  dynamic_array<uint8_t> m_States;
  dynamic_array<uint8_t> m_PreviousStates;
  Vector3f m_ReferencePoint{0, 0, 0};
  int32_t m_ReferenceTransform = 0;
  dynamic_array<Vector4f> m_Thresholds;
  int32_t m_ThresholdCount = 0;
  bool m_KeepBeyondLastThreshold = false;
  uint32_t m_SecondHandle = 0;
  dynamic_array<CullingGroupEvent> m_Events;
};

/// How the scripting side receives events and lets go of a group's managed handles.
struct CullingGroupScriptHost {
  void (*sendEvents)(CullingGroup& group, const CullingGroupEvent* events, int32_t count) = nullptr;
  void (*releaseHandle)(uint32_t handle) = nullptr;
};
/// Installed by the managed engine API (null: events go nowhere, handles are only forgotten).
void SetCullingGroupScriptHost(const CullingGroupScriptHost* host);

/// How the spheres of the registry split over jobs: job i runs ranges
/// [jobFirstRange[i], jobFirstRange[i] + jobRangeCount[i]), each range within one group.
struct CullingGroupJobLayout {
  struct Range {
    int32_t group;
    int32_t start;
    int32_t count;
  };
  dynamic_array<Range> ranges = dynamic_array<Range>(kMemTempJobAlloc);
  int32_t jobCount = 0;
  int32_t jobFirstRange[16] = {};
  int32_t jobRangeCount[16] = {};
};
/// The layout of groups with these sphere counts on `workerCount` workers (at least 256
/// spheres a job, at most 16 jobs).
void LayoutCullingGroupJobs(const int32_t* sphereCounts, int32_t groupCount, int32_t workerCount,
                            CullingGroupJobLayout& out);

class CullingGroups {
 public:
  CullingGroups();
  ~CullingGroups();
  CullingGroups(const CullingGroups&) = delete;
  CullingGroups& operator=(const CullingGroups&) = delete;

  void Add(CullingGroup& group);
  /// Swap with the last: the last group takes the slot and its index.
  void Remove(CullingGroup& group);
  size_t GetCount() const { return m_Groups.size(); }
  CullingGroup* GetGroup(size_t index) const { return m_Groups[index]; }

  /// The camera's cull: every group's spheres culled after `dependency`, then the reports of
  /// the groups that target the camera, then the queued releases.
  void UpdateForCamera(const CullingParameters& parameters, int32_t cameraInstanceId,
                       const JobCompletionToken& dependency = JobCompletionToken());
  /// Schedules the culling jobs into `fence` (empty when there is nothing to cull).
  void ScheduleCullingJobs(JobCompletionToken& fence, const CullingParameters& parameters, int32_t cameraInstanceId,
                           const JobCompletionToken& dependency);
  /// Frees the groups released while reports ran or by their finalizers.
  void ProcessPendingReleases();

 private:
  friend class CullingGroup;
  dynamic_array<CullingGroup*> m_Groups;
  dynamic_array<CullingGroup*> m_PendingReleases;
  int32_t m_ReportDepth = 0;
};

/// The registry (made by lighting start-up, freed at its shutdown; null outside).
CullingGroups* GetCullingGroups();
void CreateCullingGroups();
void DestroyCullingGroups();
