// Culling groups: the job layout, visibility and distance bands per camera, the two report
// calls, and groups disposed while reports run or released by their finalizers.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullingGroups.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// One call made to the recording host. The events are copied, so tests can read them after the
// update has returned. The group pointer is not owned and may point at a released group, so
// compare it but don't follow it.
struct Report {
  CullingGroup* group;
  std::vector<CullingGroupEvent> events;
};

// The host's lambdas capture nothing, so what they record has to live in statics. These outlive a
// test, which is why SetUp empties them.
std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}
// Optional hook that the host runs after recording a report; an empty function means no hook.
std::function<void(CullingGroup&)>& OnReport() {
  static std::function<void(CullingGroup&)> callback;
  return callback;
}
std::vector<uint32_t>& ReleasedHandles() {
  static std::vector<uint32_t> handles;
  return handles;
}

// The report is stored before the hook runs, so a group that the hook releases still shows up in
// Reports(). A call with a count of 0 is stored too, as a report with no events, which lets tests
// count calls apart from events.
const CullingGroupScriptHost kRecordingHost = {
    [](CullingGroup& group, const CullingGroupEvent* events, int32_t count) {
      Reports().push_back(Report{&group, std::vector<CullingGroupEvent>(events, events + count)});
      if (OnReport()) OnReport()(group);
    },
    [](uint32_t handle) { ReleasedHandles().push_back(handle); },
};

/// Keeps x >= 0.
CullingParameters HalfSpace() {
  CullingParameters parameters;
  // The signed distance to this plane is just x. A sphere of radius 1 at x = -5 reaches only to -4
  // and is culled, while one at x = 5 is kept.
  const Plane plane(1, 0, 0, 0);
  SetCullingPlanes(parameters, &plane, 1);
  return parameters;
}

// The bool parameter decides whether a job queue exists, so each test has to give the same result
// with and without workers.
class CullingGroupRegistry : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) CreateJobQueue();
    CreateCullingGroups();
    SetCullingGroupScriptHost(&kRecordingHost);
    Reports().clear();
    ReleasedHandles().clear();
    OnReport() = nullptr;
  }
  void TearDown() override {
    // The hook goes first: a test's lambda may capture locals by reference, and those are gone by
    // now.
    OnReport() = nullptr;
    // Groups are released while the registry still exists, and the host is removed last, so
    // handles given up here still reach the recorder.
    for (CullingGroup* group : owned) CullingGroup::Release(group);
    DestroyCullingGroups();
    SetCullingGroupScriptHost(nullptr);
    if (GetParam()) DestroyJobQueue();
  }
  // The group is handed the vector's own storage, and tests move spheres by writing to the vector
  // between updates. Don't resize the vector while the group is still being updated.
  CullingGroup* Make(std::vector<Sphere>& spheres, int32_t camera) {
    CullingGroup* group = CullingGroup::Create();
    group->SetBoundingSpheres(spheres.data(), int32_t(spheres.size()));
    group->SetTargetCamera(camera);
    owned.push_back(group);
    return group;
  }
  // Drops a group from the teardown list without releasing it. Call it for a group the test
  // releases itself, or TearDown would release it a second time.
  void Forget(CullingGroup* group) { std::erase(owned, group); }
  std::vector<CullingGroup*> owned;
};

std::vector<int32_t> Indices(const Report& report) {
  std::vector<int32_t> indices;
  for (const CullingGroupEvent& e : report.events) indices.push_back(e.index);
  return indices;
}

}  // namespace

TEST(CullingGroupJobs, SpheresSplitIntoJobsWithoutCrossingThem) {
  CullingGroupJobLayout layout;
  const int32_t one[] = {300};
  LayoutCullingGroupJobs(one, 1, 4, layout);
  ASSERT_EQ(layout.jobCount, 2);
  ASSERT_EQ(layout.ranges.size(), 2u);
  EXPECT_EQ(layout.ranges[0].count, 150);
  EXPECT_EQ(layout.ranges[1].start, 150);
  EXPECT_EQ(layout.ranges[1].count, 150);

  // The empty group 1 gets no range. The first job takes all 200 spheres of group 0, and the 400
  // of group 2 are cut at 200, so no range spans two groups.
  const int32_t three[] = {200, 0, 400};
  LayoutCullingGroupJobs(three, 3, 4, layout);
  ASSERT_EQ(layout.jobCount, 3);  // 600 spheres, 200 a job
  ASSERT_EQ(layout.ranges.size(), 3u);
  EXPECT_EQ(layout.ranges[0].group, 0);
  EXPECT_EQ(layout.ranges[1].group, 2);
  EXPECT_EQ(layout.ranges[2].group, 2);
  EXPECT_EQ(layout.ranges[2].start, 200);
  LayoutCullingGroupJobs(one, 1, 0, layout);
  EXPECT_EQ(layout.jobCount, 1) << "without workers";
}

TEST_P(CullingGroupRegistry, VisibleChangesComeFirstThenTheRest) {
  std::vector<Sphere> spheres(600, Sphere(Vector3f(-5, 0, 0), 1));
  // Even indices are in view and odd ones are not, so 300 of the 600 change from the initial state
  // 0. The odd ones stay at 0 and raise no event, which leaves the second call empty.
  for (size_t i = 0; i < spheres.size(); i += 2) spheres[i].center.x = 5;
  CullingGroup* group = Make(spheres, 7);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  ASSERT_EQ(Reports().size(), 2u) << "both calls are made";
  EXPECT_EQ(Reports()[0].events.size(), 300u);
  EXPECT_EQ(Reports()[0].events[1].index, 2);
  EXPECT_EQ(Reports()[0].events[1].previousState, 0);
  EXPECT_EQ(Reports()[0].events[1].currentState, kCullingGroupVisibleBit);
  EXPECT_TRUE(Reports()[1].events.empty());

  // Sphere 0 leaves the view and sphere 1 enters it in the same frame.
  spheres[0].center.x = -5;
  // Events are split by the new state, not by index: sphere 1 comes in the first call and sphere 0
  // in the second.
  spheres[1].center.x = 5;
  Reports().clear();
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Indices(Reports()[0]), std::vector<int32_t>{1});
  EXPECT_EQ(Indices(Reports()[1]), std::vector<int32_t>{0});
  EXPECT_EQ(Reports()[1].events[0].currentState, 0);
  EXPECT_EQ(group->GetState(1), kCullingGroupVisibleBit);
}

TEST_P(CullingGroupRegistry, AnotherCamerasCullClearsVisibilityWithoutEvents) {
  std::vector<Sphere> spheres(3, Sphere(Vector3f(5, 0, 0), 1));
  CullingGroup* group = Make(spheres, 7);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  EXPECT_EQ(group->GetState(0), kCullingGroupVisibleBit);
  Reports().clear();
  // Camera 8 is not this group's camera, so the visible bit is dropped silently. The last reported
  // state survives, and when camera 7 culls again nothing differs from it: both calls come,
  // without events.
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 8);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(group->GetState(0), 0);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  EXPECT_EQ(Reports().size(), 2u);
  EXPECT_TRUE(Reports()[0].events.empty()) << "back as it was last reported";
}

TEST_P(CullingGroupRegistry, DistanceBandsAndTheLastThreshold) {
  // Bands from the reference at the origin: within 10, within 20, beyond; all in view.
  std::vector<Sphere> spheres = {Sphere(Vector3f(5, 0, 0), 1), Sphere(Vector3f(15, 0, 0), 1),
                                 Sphere(Vector3f(30, 0, 0), 1), Sphere(Vector3f(20.5f, 0, 0), 5),
                                 Sphere(Vector3f(-15, 0, 0), 1)};
  CullingGroup* group = Make(spheres, 7);
  const float distances[] = {10.0f, 20.0f};
  // Bands are measured to the near side of a sphere: sphere 3 has its centre at 20.5 but its
  // radius of 5 brings it to 15.5, under the threshold of 20. The state is the band number with
  // the visible bit on top.
  group->SetDistances(distances, 2);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  EXPECT_EQ(group->GetState(0), kCullingGroupVisibleBit | 0);
  EXPECT_EQ(group->GetState(1), kCullingGroupVisibleBit | 1);
  EXPECT_EQ(group->GetState(2), 2) << "beyond the last threshold: invisible";
  EXPECT_EQ(group->GetState(3), kCullingGroupVisibleBit | 1) << "the radius reaches into band 1";
  EXPECT_EQ(group->GetState(4), 1) << "outside the view";
  group->SetKeepVisibilityBeyondLastThreshold(true);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  EXPECT_EQ(group->GetState(2), kCullingGroupVisibleBit | 2);
  // Another camera still updates the bands.
  spheres[0].center.x = 12;
  // Sphere 0 now starts at 12 - 1 = 11, past the first threshold of 10, so its band becomes 1. The
  // visible bit is gone because camera 8 is not the target.
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 8);
  EXPECT_EQ(group->GetState(0), 1);
}

TEST_P(CullingGroupRegistry, AGroupDisposedDuringReportsSkipsNoOther) {
  std::vector<Sphere> a(2, Sphere(Vector3f(5, 0, 0), 1)), b(2, Sphere(Vector3f(5, 0, 0), 1)),
      c(2, Sphere(Vector3f(5, 0, 0), 1));
  CullingGroup* first = Make(a, 7);
  first->SetManagedHandles(11, 12);
  CullingGroup* second = Make(b, 7);
  CullingGroup* third = Make(c, 7);
  // The first group's callback disposes itself and the second (the registry moves the third
  // into the first's slot); the third still reports.
  OnReport() = [&](CullingGroup& group) {
    // The hook also runs for the third group's reports; without this check the first two would be
    // released again.
    if (&group != first) return;
    CullingGroup::Release(first);
    CullingGroup::Release(second);
    Forget(first);
    Forget(second);
  };
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  // Three reports, not six: the first group gets only the call in which it is released, the second
  // none, and the third both.
  ASSERT_EQ(Reports().size(), 3u);
  EXPECT_EQ(Reports()[0].group, first);
  EXPECT_EQ(Reports()[1].group, third);
  EXPECT_EQ(Reports()[2].group, third);
  EXPECT_EQ(GetCullingGroups()->GetCount(), 1u);
  EXPECT_EQ(third->GetRegistryIndex(), 0);
  EXPECT_EQ(ReleasedHandles(), (std::vector<uint32_t>{12, 11}));
}

TEST_P(CullingGroupRegistry, AFinalizedGroupLogsLeavesAndIsFreedAfterTheReports) {
  std::vector<Sphere> a(2, Sphere(Vector3f(5, 0, 0), 1));
  CullingGroup* group = Make(a, 7);
  Forget(group);
  LogCapture log;
  // The group leaves the registry within this call, so the update below finds nothing to report.
  // Log capture has to start before it to catch the message.
  CullingGroup::ReleaseFromFinalizer(group);
  EXPECT_NE(log.Text().find("Culling group was not disposed. You have to call Dispose explicitly from the main "
                            "thread. This will likely result in a crash."),
            std::string::npos);
  EXPECT_EQ(GetCullingGroups()->GetCount(), 0u);
  GetCullingGroups()->UpdateForCamera(HalfSpace(), 7);
  EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWorkers, CullingGroupRegistry, ::testing::Bool());
