// The reflection-probe manager: the blend of at most two probes per renderer, the time-sliced
// scheduling of realtime probes over updates, renders into a target override, and probe modes.
// Requests are noted instead of rendered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The log lives outside the fixture because the request runner is a plain function and has no
// access to fixture members. It outlasts each test, so SetUp empties it.
std::vector<std::string>& ProbeRequests() {
  static std::vector<std::string> requests;
  return requests;
}

// Writes a request as kind, colon, face mask in decimal. The mask has one bit per cube face, so
// "0:4" is the third face alone and "0:63" is all six.
void NoteRequest(ReflectionProbeManager&, const ProbeRenderRequest& request) {
  ProbeRequests().push_back(std::to_string(request.kind) + ":" + std::to_string(request.faceMask));
}

// Read by the query that SetUp installs, so a test can switch realtime probes off between two
// updates. SetUp turns it on again because the value survives from test to test.
bool s_RealtimeProbes = true;

class ReflectionProbesTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    ProbeRequests().clear();
    s_RealtimeProbes = true;
    manager.SetRequestRunner(&NoteRequest);
    manager.SetRealtimeProbesQuery(+[] { return s_RealtimeProbes; });
  }
  void TearDown() override {
    // Walks a copy of the list, since removing a probe changes the list the manager holds.
    for (ReflectionProbe* probe : std::vector<ReflectionProbe*>(manager.GetProbes().begin(), manager.GetProbes().end()))
      manager.RemoveProbe(*probe);
    HierarchyTest::TearDown();
  }
  /// A registered cube probe at the position with a box of the size.
  ReflectionProbe& AddProbe(const Vector3f& position, const Vector3f& size, int32_t importance = 1,
                            bool boxProjection = false) {
    probes.push_back(std::make_unique<ReflectionProbe>());
    ReflectionProbe& probe = *probes.back();
    probe.gameObject = Make("Probe");
    probe.gameObject->GetTransform()->SetPosition(position);
    probe.boxSize = size;
    probe.importance = importance;
    probe.boxProjection = boxProjection;
    // Probes are registered as baked. Tests of realtime rendering change the mode through the
    // returned reference, and the next update picks that up.
    probe.mode = ReflectionProbe::kBaked;
    manager.AddProbe(probe);
    return probe;
  }
  ReflectionProbeBlendData Blend(const AABB& bounds, int32_t usage = 1) {
    ReflectionProbeBlendData out;
    out.Clear();
    manager.ComputeBlend(bounds, -1, usage, out);
    return out;
  }
  /// Runs one update and answers the requests it ran, joined by spaces.
  std::string UpdateOnce() {
    ProbeRequests().clear();
    // Every update gets a frame of its own.
    GetSettableFrameTimeSource().BeginFrame(0.0);
    manager.Update();
    std::string text;
    for (const std::string& request : ProbeRequests()) text += (text.empty() ? "" : " ") + request;
    return text;
  }

  // Members are destroyed in reverse order, so the probes go before the manager. TearDown has to
  // unregister them first, or the manager would be left with pointers to dead probes.
  ReflectionProbeManager manager;
  std::vector<std::unique_ptr<ReflectionProbe>> probes;
};

TEST_F(ReflectionProbesTest, BlendsChooseAndWeightTheProbesAroundARenderer) {
  const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(Blend(unit).weight, 0.0f) << "no probes: the default reflection";

  AddProbe(Vector3f(10, 0, 0), Vector3f(2, 2, 2));
  ReflectionProbeBlendData out = Blend(unit);
  EXPECT_EQ(out.weight, 0.0f) << "a renderer touching no probe box gets the default blend";
  // The default reflection is recognised by its infinite box, here and in the checks below.
  EXPECT_TRUE(std::isinf(out.probes[0].boxExtents.x));

  // Half of the renderer's volume inside a probe's box: usage 2 blends by that share.
  AddProbe(Vector3f(1.0f, 0, 0), Vector3f(2, 2, 2));
  // The renderer spans x from -0.5 to 0.5 and the probe's box from 0 to 2, so they share half the
  // renderer's volume. In y and z the box covers it fully.
  out = Blend(unit, 2);
  EXPECT_FLOAT_EQ(out.weight, 0.5f);
  EXPECT_EQ(out.probes[0].boxCenter, Vector3f(1.0f, 0, 0));
  EXPECT_TRUE(std::isinf(out.probes[1].boxExtents.x)) << "the missing second probe is the default's";
  EXPECT_EQ(Blend(unit, 1).weight, 1.0f) << "other usages take the one probe whole";
}

TEST_F(ReflectionProbesTest, EqualProbesOrderByDistanceAndImportanceComesFirst) {
  const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
  // Both hold the whole renderer (equal overlap); the second's centre is nearer.
  AddProbe(Vector3f(2.0f, 0, 0), Vector3f(6, 6, 6));
  // The centres lie 2 and 1 units from the renderer, so the probe added second must come out
  // first. This rules out plain insertion order.
  AddProbe(Vector3f(-1.0f, 0, 0), Vector3f(6, 6, 6));
  ReflectionProbeBlendData out = Blend(unit);
  EXPECT_EQ(out.probes[0].boxCenter, Vector3f(-1.0f, 0, 0));
  EXPECT_EQ(out.probes[1].boxCenter, Vector3f(2.0f, 0, 0));

  // Its centre is 3 units away, farther than both others, so only its importance can put it first.
  // Its box runs from -1 to 7 in x and holds the whole renderer, which makes the share 1.
  ReflectionProbe& important = AddProbe(Vector3f(3.0f, 0, 0), Vector3f(8, 8, 8), 5);
  out = Blend(unit);
  EXPECT_EQ(out.probes[0].boxCenter, important.GetBoxCentre()) << "higher importance first";
  EXPECT_FLOAT_EQ(out.weight, 1.0f) << "a less important second: the first's share of the volume";
}

TEST_F(ReflectionProbesTest, BoxProjectedProbesGrowToHoldTheRenderer) {
  AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 1, true);
  ReflectionProbeBlendData inside = Blend(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(inside.probes[0].boxExtents, Vector3f(2, 2, 2)) << "a renderer inside keeps the box";
  // The renderer spans x from 1.5 to 2.5 and the box ends at 2. The box grows to run from -2 to
  // 2.5, which moves its centre to 0.25 and makes its half size 2.25. The y and z sides stay as
  // they were.
  ReflectionProbeBlendData out = Blend(AABB(Vector3f(2, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(out.probes[0].boxCenter, Vector3f(0.25f, 0, 0));
  EXPECT_EQ(out.probes[0].boxExtents, Vector3f(2.25f, 2, 2)) << "one sticking out gets the enlarged box";
}

TEST_F(ReflectionProbesTest, TimeSlicingSpreadsARealtimeProbeOverUpdates) {
  ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  probe.mode = ReflectionProbe::kRealtime;
  probe.timeSlicing = ReflectionProbe::kIndividualFaces;
  std::vector<std::string> updates;
  for (int i = 0; i < 8; ++i) updates.push_back(UpdateOnce());
  // Six updates render one face each, with the mask doubling from 1 to 32. The two later steps
  // each cover all faces in an update of their own, so the whole render takes eight updates
  // against three with all faces at once.
  EXPECT_EQ(updates, (std::vector<std::string>{"0:1", "0:2", "0:4", "0:8", "0:16", "0:32", "1:63", "2:63"}));

  // Unregistered so that the updates below show only the second probe's requests.
  manager.RemoveProbe(probe);
  ReflectionProbe& whole = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  whole.mode = ReflectionProbe::kRealtime;
  whole.timeSlicing = ReflectionProbe::kAllFacesAtOnce;
  EXPECT_EQ(UpdateOnce(), "0:63");
  EXPECT_EQ(UpdateOnce(), "1:63");
  EXPECT_EQ(UpdateOnce(), "2:63");

  whole.timeSlicing = ReflectionProbe::kNoTimeSlicing;
  // The runner only notes requests, so the test clears the pending mark by hand to let the next
  // update queue a fresh render.
  whole.renderPending = false;
  EXPECT_EQ(UpdateOnce(), "3:63") << "without time slicing the whole render runs in the next update";
}

TEST_F(ReflectionProbesTest, RequestsWaitWhileRealtimeProbesAreOffAndUnregisteredProbesQueueNothing) {
  ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  probe.mode = ReflectionProbe::kRealtime;
  s_RealtimeProbes = false;
  EXPECT_EQ(UpdateOnce(), "");
  // The three are the face render and the two steps after it. The update queued them but ran none,
  // and switching realtime probes on lets the first one go.
  EXPECT_EQ(manager.GetSlicedRequestCount(), 3u) << "queued requests stay queued";
  s_RealtimeProbes = true;
  EXPECT_EQ(UpdateOnce(), "0:63");

  ReflectionProbe loose;
  loose.mode = ReflectionProbe::kRealtime;
  // Compared with the count just before, because later steps of the first probe may still be
  // queued.
  const size_t before = manager.GetSlicedRequestCount();
  manager.ScheduleRender(loose, ReflectionProbe::kAllFacesAtOnce, 0, false);
  EXPECT_EQ(manager.GetSlicedRequestCount(), before);
  EXPECT_FALSE(loose.renderPending);
}

TEST_F(ReflectionProbesTest, ARenderIntoATargetOverrideFinishesThePendingRender) {
  ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  probe.mode = ReflectionProbe::kRealtime;
  auto* target = static_cast<RenderTexture*>(CreateObjectFromClassID(84, 0, kMemBaseObject, kCreateObjectDefault));
  auto* own = static_cast<RenderTexture*>(CreateObjectFromClassID(84, 0, kMemBaseObject, kCreateObjectDefault));
  probe.realtimeTexture = own;
  probe.realtimeTextureValid = true;
  GetSettableFrameTimeSource().SetFrameCount(7);
  // The call returns the frame in which the render was scheduled, here the 7 set above.
  EXPECT_EQ(manager.ScheduleRender(probe, ReflectionProbe::kAllFacesAtOnce, target->GetInstanceID(), false), 7);
  EXPECT_TRUE(probe.renderPending);
  // Called directly, since the noted request never renders and so never reaches this step by
  // itself.
  manager.Finish(probe);
  EXPECT_EQ(probe.realtimeTexture, nullptr) << "the override replaces the probe's own texture";
  EXPECT_FALSE(probe.renderPending) << "the render is done, so a later schedule queues it again";
  GetSettableFrameTimeSource().SetFrameCount(9);
  // Getting 9 and not 7 shows that a new render was queued and the finished one was not reported
  // again.
  EXPECT_EQ(manager.ScheduleRender(probe, ReflectionProbe::kAllFacesAtOnce, 0, false), 9);
}

TEST_F(ReflectionProbesTest, ProbeTexturesFollowTheModeAndAnUnknownModeIsReported) {
  ReflectionProbe probe;
  probe.bakedTexture = 11;
  probe.customTexture = 12;
  probe.mode = ReflectionProbe::kBaked;
  EXPECT_EQ(probe.GetTexture(), 11);
  probe.mode = ReflectionProbe::kCustom;
  EXPECT_EQ(probe.GetTexture(), 12);
  probe.mode = 7;
  // Has to exist before the call below, or the message would be missed.
  LogCapture log;
  EXPECT_EQ(probe.GetTexture(), 0);
  EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
  // Half of each side without its sign, so a box size of -4 still gives a half size of 2.
  probe.boxSize = Vector3f(-4, 2, 6);
  EXPECT_EQ(probe.GetBoxExtents(), Vector3f(2, 1, 3));
}

}  // namespace
