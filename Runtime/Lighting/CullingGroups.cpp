/*
 * Culls groups of bounding spheres for a camera and reports the changes to a script host. For one
 * camera, UpdateForCamera records every registered group, splits the spheres into jobs that write
 * one state byte per sphere, waits for them, and then compares these bytes with the ones last
 * reported. The jobs work on plain pointers into the groups, so no group may change until that
 * wait is over. A global registry holds the groups, and each group knows its own index in it. A
 * group released while reports run leaves the registry at once, but its memory is freed after the
 * outermost report.
 */
#include "Runtime/Lighting/CullingGroups.h"

#include <algorithm>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

namespace {

constexpr int kMinimumSpheresPerJob = 256;
constexpr int kMaxCullingGroupJobs = 16;

// Kept as a bare pointer and not owned, so the host must outlive its use here.
const CullingGroupScriptHost* s_ScriptHost = nullptr;
CullingGroups* s_CullingGroups = nullptr;

/// What one group's spheres are culled with in this camera's jobs.
struct GroupRecord {
  // Points at the caller's spheres, and the next member at the group's own bytes; neither array
  // may be resized or freed while jobs run.
  const Sphere* spheres = nullptr;
  uint8_t* states = nullptr;
  /// Bit 0 visibility, bit 1 distance bands.
  int32_t mode = 0;
  // This and the members below are filled in only when the mode has the distance bit.
  Vector3f reference{0, 0, 0};
  const Vector4f* thresholds = nullptr;
  int32_t thresholdCount = 0;
  bool invisibleBeyondLastThreshold = false;
};

}  // namespace

/// One camera's culling-group jobs (job memory, freed by the completion step).
struct CullingGroupJobs {
  CullingParameters parameters;
  dynamic_array<GroupRecord> groups = dynamic_array<GroupRecord>(kMemTempJobAlloc);
  CullingGroupJobLayout layout;

  // A sphere's band is the number of thresholds it exceeds. The compared value is squared distance
  // minus squared radius: at distance 10 with radius 6 it is 100 - 36 = 64. Against distances 5
  // and 8, stored as 25 and 64, it exceeds the first but only equals the second, so the band is 1.
  static void ComputeDistanceBands(const GroupRecord& group, int32_t start, int32_t count) {
    // Four spheres at a time; a tail goes through a small buffer the same way.
    int32_t i = 0;
    auto four = [&](const Sphere* spheres, uint8_t* states) {
      float q[4];
      for (int lane = 0; lane < 4; ++lane)
        q[lane] = SqrMagnitude(spheres[lane].center - group.reference) - spheres[lane].radius * spheres[lane].radius;
      uint8_t bands[4] = {0, 0, 0, 0};
      for (int32_t t = 0; t < group.thresholdCount; ++t) {
        const Vector4f& threshold = group.thresholds[t];
        bands[0] = uint8_t(bands[0] + (q[0] > threshold.x ? 1 : 0));
        bands[1] = uint8_t(bands[1] + (q[1] > threshold.y ? 1 : 0));
        bands[2] = uint8_t(bands[2] + (q[2] > threshold.z ? 1 : 0));
        bands[3] = uint8_t(bands[3] + (q[3] > threshold.w ? 1 : 0));
      }
      // The whole byte is replaced and the old visible bit is lost with it, so the visibility step
      // has to come after this one.
      for (int lane = 0; lane < 4; ++lane) states[lane] = uint8_t(bands[lane] & kCullingGroupBandMask);
    };
    for (; i + 4 <= count; i += 4) four(group.spheres + start + i, group.states + start + i);
    if (i < count) {
      // The spare lanes hold spheres of radius 0 at the reference point, and their results aren't
      // copied back. With 6 spheres, 4 go directly and 2 through this buffer, so nothing past the
      // end of either array is touched.
      Sphere spheres[4] = {Sphere(group.reference, 0), Sphere(group.reference, 0), Sphere(group.reference, 0),
                           Sphere(group.reference, 0)};
      uint8_t states[4] = {};
      const int32_t tail = count - i;
      std::copy(group.spheres + start + i, group.spheres + start + count, spheres);
      four(spheres, states);
      std::copy(states, states + tail, group.states + start + i);
    }
  }

  // Each range is a slice of one group, and a job writes state bytes only inside its own ranges.
  // Bands come first, then visibility, then the cut beyond the last threshold, because each step
  // builds on the byte the previous one left.
  static void CullJob(void* userData, unsigned job) {
    auto& data = *static_cast<CullingGroupJobs*>(userData);
    const int32_t first = data.layout.jobFirstRange[job];
    for (int32_t r = first; r < first + data.layout.jobRangeCount[job]; ++r) {
      const CullingGroupJobLayout::Range& range = data.layout.ranges[size_t(r)];
      const GroupRecord& group = data.groups[size_t(range.group)];
      uint8_t* states = group.states + range.start;
      if (group.mode & 2) ComputeDistanceBands(group, range.start, range.count);
      if (group.mode & 1) {
        UpdateSphereVisibilityFlags(data.parameters, group.spheres + range.start, states, size_t(range.count),
                                    kCullingGroupVisibleBit, true);
      } else if (group.mode == 0) {
        for (int32_t i = 0; i < range.count; ++i) states[i] = uint8_t(states[i] & ~kCullingGroupVisibleBit);
      }
      // With 3 thresholds, band 3 lies beyond the last one and loses its visible bit but keeps its
      // band. The flag is set only for groups that have thresholds; with a count of 0 the test
      // would hide every sphere.
      if (group.invisibleBeyondLastThreshold)
        for (int32_t i = 0; i < range.count; ++i)
          if ((states[i] & kCullingGroupBandMask) >= group.thresholdCount)
            states[i] = uint8_t(states[i] & ~kCullingGroupVisibleBit);
    }
  }

  static void CullJobCleanup(void* userData) {
    DeleteWithLabel(static_cast<CullingGroupJobs*>(userData), kMemTempJobAlloc);
  }
};

// --- CullingGroup --------------------------------------------------------------------------------

CullingGroup::CullingGroup()
    : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_Thresholds(kMemCulling), m_Events(kMemCulling) {}
CullingGroup::~CullingGroup() = default;

// Without a registry the group is still created, but it isn't entered anywhere and so isn't
// culled.
CullingGroup* CullingGroup::Create() {
  auto* group = NewWithLabel<CullingGroup>(kMemCulling);
  if (s_CullingGroups) s_CullingGroups->Add(*group);
  return group;
}

// Gives up what the group holds but not its own memory, which the callers delete afterwards. The
// spheres are merely forgotten, since they belong to whoever set them.
void CullingGroup::Destroy(CullingGroup* group) {
  if (!group) return;
  if (group->m_RegistryIndex >= 0 && s_CullingGroups) s_CullingGroups->Remove(*group);
  // Each handle is set to zero after its release, so a second call can't release it again.
  for (uint32_t* handle : {&group->m_SecondHandle, &group->m_ManagedHandle}) {
    if (*handle && s_ScriptHost && s_ScriptHost->releaseHandle) s_ScriptHost->releaseHandle(*handle);
    *handle = 0;
  }
  group->m_Thresholds.clear_dealloc();
  group->m_PreviousStates.clear_dealloc();
  group->m_States.clear_dealloc();
  group->m_Events.clear_dealloc();
  group->m_ThresholdCount = 0;
  group->m_SphereCount = 0;
  group->m_Spheres = nullptr;
}

void CullingGroup::Release(CullingGroup* group) {
  if (!group) return;
  if (s_CullingGroups && s_CullingGroups->m_ReportDepth > 0) {
    // Reports are running and may still hold the record: leave the registry now, free later.
    if (group->m_RegistryIndex >= 0) s_CullingGroups->Remove(*group);
    // The snapshot in UpdateForCamera may still point at the group; the index -1 set by Remove
    // makes the loop skip it.
    s_CullingGroups->m_PendingReleases.push_back(group);
    return;
  }
  Destroy(group);
  DeleteWithLabel(group, kMemCulling);
}

void CullingGroup::ReleaseFromFinalizer(CullingGroup* group) {
  ErrorString(
      "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely "
      "result in a crash.");
  if (!group) return;
  if (!s_CullingGroups) {
    Destroy(group);
    DeleteWithLabel(group, kMemCulling);
    return;
  }
  // With a registry the memory isn't freed here: the group waits in the pending list until the
  // next outermost report ends or the registry is destroyed.
  if (group->m_RegistryIndex >= 0) s_CullingGroups->Remove(*group);
  s_CullingGroups->m_PendingReleases.push_back(group);
}

// The array is not copied, so it must stay valid for as long as the group is culled with it.
void CullingGroup::SetBoundingSpheres(const Sphere* spheres, int32_t count) {
  m_Spheres = spheres;
  SetBoundingSphereCount(count);
}

// A negative count is taken as 0. Lowering the count drops the states of the spheres past it
// without sending an event.
void CullingGroup::SetBoundingSphereCount(int32_t count) {
  m_SphereCount = std::max(count, 0);
  // New spheres start invisible in band 0, as if reported so.
  m_States.resize_initialized(size_t(m_SphereCount), 0);
  m_PreviousStates.resize_initialized(size_t(m_SphereCount), 0);
}

void CullingGroup::SetDistances(const float* distances, int32_t count) {
  // The highest possible band equals the number of thresholds, so the count may not exceed what
  // the band bits can hold.
  count = std::clamp(count, 0, int32_t(kCullingGroupBandMask));
  m_Thresholds.resize_uninitialized(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const float squared = distances[i] * distances[i];
    // Squared once here so that the jobs need no square root, and repeated four times to match the
    // four spheres they compare at once.
    m_Thresholds[size_t(i)] = Vector4f(squared, squared, squared, squared);
  }
  m_ThresholdCount = count;
}

Vector3f CullingGroup::GetReferencePosition() const {
  // If the transform no longer exists, the fixed reference point is used instead.
  if (m_ReferenceTransform != 0)
    if (Transform* transform = PPtr<Transform>(m_ReferenceTransform).Dereference()) return transform->GetPosition();
  return m_ReferencePoint;
}

// Reports the spheres that are visible now and whose byte changed, whether in visibility or in
// band. Spheres that have become hidden keep their old previous state, which leaves them for
// SendAllChanges.
void CullingGroup::SendVisibleChanges() {
  m_Events.clear();
  for (int32_t i = 0; i < m_SphereCount; ++i) {
    const uint8_t current = m_States[size_t(i)];
    uint8_t& previous = m_PreviousStates[size_t(i)];
    if ((current & kCullingGroupVisibleBit) && current != previous) {
      m_Events.push_back(CullingGroupEvent{i, previous, current, {0, 0}});
      previous = current;
    }
  }
  // The host is called even when nothing changed, with a count of 0.
  SendEventsToScript(m_Events.data(), int32_t(m_Events.size()));
}

// Called after SendVisibleChanges, which has already brought the visible spheres up to date, so
// what still differs is mainly the spheres now hidden.
void CullingGroup::SendAllChanges() {
  m_Events.clear();
  for (int32_t i = 0; i < m_SphereCount; ++i) {
    const uint8_t current = m_States[size_t(i)];
    uint8_t& previous = m_PreviousStates[size_t(i)];
    if (current != previous) {
      m_Events.push_back(CullingGroupEvent{i, previous, current, {0, 0}});
      previous = current;
    }
  }
  SendEventsToScript(m_Events.data(), int32_t(m_Events.size()));
}

// The events lie in the group's own buffer, which the next report refills, so a host that wants to
// keep them must copy them.
void CullingGroup::SendEventsToScript(const CullingGroupEvent* events, int32_t count) {
  if (s_ScriptHost && s_ScriptHost->sendEvents) s_ScriptHost->sendEvents(*this, events, count);
}

void SetCullingGroupScriptHost(const CullingGroupScriptHost* host) { s_ScriptHost = host; }

// --- layout and the registry ---------------------------------------------------------------------

void LayoutCullingGroupJobs(const int32_t* sphereCounts, int32_t groupCount, int32_t workerCount,
                            CullingGroupJobLayout& out) {
  out.ranges.clear();
  out.jobCount = 0;
  int32_t total = 0;
  for (int32_t g = 0; g < groupCount; ++g) total += sphereCounts[g];
  // Leaves a job count of 0, on which the caller frees its data instead of submitting jobs.
  if (total <= 0) return;
  const int jobs = std::clamp(ComputeJobCount(total, kMinimumSpheresPerJob, workerCount), 1, kMaxCullingGroupJobs);
  // Rounded up so that the jobs cover every sphere: 1000 spheres in 3 jobs give 334 each, while
  // 333 would leave one over.
  const int perJob = (total + jobs - 1) / jobs;
  BlockAssignState state(perJob);
  dynamic_array<ItemRange> ranges(kMemTempAlloc);
  dynamic_array<int> owners(kMemTempAlloc);
  // The state carries on from group to group, so one job can cover the end of a group and the
  // start of the next. Groups without spheres are passed too, because the owner numbers are used
  // as group indices.
  for (int32_t g = 0; g < groupCount; ++g) AssignItemsToBlocks(state, sphereCounts[g], ranges, owners);
  for (size_t r = 0; r < ranges.size(); ++r)
    out.ranges.push_back(
        CullingGroupJobLayout::Range{int32_t(owners[r]), int32_t(ranges[r].start), int32_t(ranges[r].size)});
  out.jobCount = int32_t(std::min<size_t>(state.blocks.size(), kMaxCullingGroupJobs));
  for (int32_t j = 0; j < out.jobCount; ++j) {
    out.jobFirstRange[j] = state.blocks[size_t(j)].firstRange;
    out.jobRangeCount[j] = state.blocks[size_t(j)].rangeCount;
  }
}

CullingGroups::CullingGroups() : m_Groups(kMemCulling), m_PendingReleases(kMemCulling) {}

// Registered groups aren't owned and survive the registry. Their index is set to -1 so that it
// isn't taken for a place in a registry created later.
CullingGroups::~CullingGroups() {
  ProcessPendingReleases();
  for (CullingGroup* group : m_Groups) group->m_RegistryIndex = -1;
}

void CullingGroups::Add(CullingGroup& group) {
  if (group.m_RegistryIndex >= 0) return;
  group.m_RegistryIndex = int32_t(m_Groups.size());
  m_Groups.push_back(&group);
}

// Fills the gap with the last group, so removal needs no shifting but changes the order: removing
// A from A, B, C leaves C, B.
void CullingGroups::Remove(CullingGroup& group) {
  const int32_t index = group.m_RegistryIndex;
  if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[size_t(index)] != &group) return;
  CullingGroup* last = m_Groups.back();
  m_Groups[size_t(index)] = last;
  last->m_RegistryIndex = index;
  m_Groups.pop_back();
  // Must come last: when the group is itself the last entry, the swap above has just written its
  // old index back.
  group.m_RegistryIndex = -1;
}

void CullingGroups::ScheduleCullingJobs(JobCompletionToken& fence, const CullingParameters& parameters,
                                        int32_t cameraInstanceId, const JobCompletionToken& dependency) {
  // Reset first, so the paths that submit no job leave the caller a token with nothing to wait
  // for.
  fence.Reset();
  if (m_Groups.empty()) return;
  auto* data = NewWithLabel<CullingGroupJobs>(kMemTempJobAlloc);
  data->parameters = parameters;
  dynamic_array<int32_t> counts(kMemTempAlloc);
  for (CullingGroup* group : m_Groups) {
    GroupRecord& record = data->groups.emplace_back();
    // Mode 3 is visibility with bands, mode 1 visibility alone. A group that targets another
    // camera loses bit 0 and ends with 2 or 0, so its visible bits are cleared, and
    // UpdateForCamera doesn't report it for this camera.
    int32_t mode = group->m_ThresholdCount > 0 ? 3 : 1;
    if (group->m_TargetCamera != cameraInstanceId) mode &= ~1;
    record.mode = mode;
    record.spheres = group->m_Spheres;
    record.states = group->m_States.data();
    if (mode & 2) {
      record.reference = group->GetReferencePosition();
      record.thresholds = group->m_Thresholds.data();
      record.thresholdCount = group->m_ThresholdCount;
      record.invisibleBeyondLastThreshold = !group->m_KeepBeyondLastThreshold;
    }
    // A group without spheres still adds a 0, which keeps the counts in step with the group
    // records.
    counts.push_back(group->m_Spheres ? group->m_SphereCount : 0);
  }
  JobQueue* queue = GetJobQueue();
  LayoutCullingGroupJobs(counts.data(), int32_t(counts.size()), queue ? queue->GetWorkerCount() : 0, data->layout);
  // Nothing will be submitted, so no completion step would free the data.
  if (data->layout.jobCount == 0) {
    CullingGroupJobs::CullJobCleanup(data);
    return;
  }
  if (queue) {
    queue->SubmitParallelForJobAfter(fence, &CullingGroupJobs::CullJob, data, data->layout.jobCount,
                                     &CullingGroupJobs::CullJobCleanup, dependency);
  } else {
    for (int32_t j = 0; j < data->layout.jobCount; ++j) CullingGroupJobs::CullJob(data, unsigned(j));
    CullingGroupJobs::CullJobCleanup(data);
  }
}

void CullingGroups::UpdateForCamera(const CullingParameters& parameters, int32_t cameraInstanceId,
                                    const JobCompletionToken& dependency) {
  JobCompletionToken fence;
  ScheduleCullingJobs(fence, parameters, cameraInstanceId, dependency);
  // The reports read the bytes the jobs write, and their callbacks may resize or release arrays
  // the jobs point into.
  WaitForJobCompletion(fence);
  // A snapshot: callbacks may dispose groups, which then leave the registry but are freed only
  // after the reports.
  dynamic_array<CullingGroup*> snapshot(kMemTempAlloc);
  snapshot.reserve(m_Groups.size());
  for (CullingGroup* group : m_Groups) snapshot.push_back(group);
  ++m_ReportDepth;
  for (CullingGroup* group : snapshot) {
    // A negative index means that an earlier callback in this loop released the group.
    if (group->m_RegistryIndex < 0 || group->m_TargetCamera != cameraInstanceId) continue;
    group->SendVisibleChanges();
    // The callback of the first report may have released this very group; its memory is still
    // there because the release was postponed.
    if (group->m_RegistryIndex < 0) continue;
    group->SendAllChanges();
  }
  --m_ReportDepth;
  // An update started from inside a callback must not free anything, since the outer loop's
  // snapshot may still hold the group.
  if (m_ReportDepth == 0) ProcessPendingReleases();
}

void CullingGroups::ProcessPendingReleases() {
  while (!m_PendingReleases.empty()) {
    CullingGroup* group = m_PendingReleases.back();
    // Taken off the list before it's destroyed, so the list stays correct if releasing the handles
    // adds further groups.
    m_PendingReleases.pop_back();
    CullingGroup::Destroy(group);
    DeleteWithLabel(group, kMemCulling);
  }
}

CullingGroups* GetCullingGroups() { return s_CullingGroups; }
void CreateCullingGroups() {
  if (!s_CullingGroups) s_CullingGroups = NewWithLabel<CullingGroups>(kMemCulling);
}
void DestroyCullingGroups() {
  if (!s_CullingGroups) return;
  CullingGroups* groups = s_CullingGroups;
  // Cleared before the deletion, so groups freed by the destructor find no registry and don't try
  // to leave it.
  s_CullingGroups = nullptr;
  DeleteWithLabel(groups, kMemCulling);
}
