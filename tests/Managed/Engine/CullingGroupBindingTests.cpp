// VeltoEngine.CullingGroup: delivery of event batches to the callback, delivery by the engine
// when a camera is culled, Dispose and the finalizer's release.

#include <gtest/gtest.h>

#include "Managed/Engine/CullingGroup.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/CullingGroups.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using Receiver = BindingScripts::CullingReceiver;
using Callback = VE::CullingGroup::StateChangedCallback;

// Exercises culling groups from two sides: some tests hand SendEvents a fixed event buffer, others
// set spheres on the native group and let UpdateForCamera reach the managed callback. The fixture
// creates the registry before a test and destroys it afterwards, so every asserted group count
// starts from zero. A receiver made by Listened keeps running totals, so later expectations in a
// test include its earlier deliveries. Each test ends its group through Dispose or Finalize before
// TearDown removes the registry.
class CullingGroupBindings : public ::testing::Test {
 protected:
  void SetUp() override { CreateCullingGroups(); }
  void TearDown() override { DestroyCullingGroups(); }
  /// A group with a receiver as its callback.
  VE::CullingGroup* Listened(Receiver*& receiver) {
    VE::CullingGroup* group = VE::CullingGroup::CreateWithNativeGroup();
    receiver = RuntimeApi::New<Receiver>();
    group->stateChanged = MakeDelegate<Callback, &Receiver::Receive>(receiver);
    return group;
  }
};

// In each row the callback sees the second value as the previous state and the third as the
// current one, so the last row is reported as 0 and 0x82. Callers cast away const to fit
// SendEvents' parameter; a write through that pointer would be undefined behaviour.
const CullingGroupEvent kEvents[3] = {{0, 0, 0x80, {0, 0}}, {1, 0x80, 0x01, {0, 0}}, {2, 0, 0x82, {0, 0}}};

}  // namespace

TEST_F(CullingGroupBindings, EventsReachTheCallbackInBufferOrder) {
  Receiver* receiver = nullptr;
  VE::CullingGroup* group = Listened(receiver);
  VE::CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(kEvents), 3);
  EXPECT_EQ(receiver->calls, 3);
  // Read as one digit per event, index plus one, 123 stands for indices 0, 1, 2 in that order.
  EXPECT_EQ(receiver->order, 123);
  EXPECT_EQ(receiver->lastPrevious, 0);
  EXPECT_EQ(receiver->lastCurrent, 0x82);

  // The buffer is valid here and only the count is zero; the later call has a count but no
  // callback. The total staying at 3 covers both.
  VE::CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(kEvents), 0);
  group->stateChanged = nullptr;
  VE::CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(kEvents), 3);
  EXPECT_EQ(receiver->calls, 3) << "no events, or no callback: nothing delivered";
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [] { VE::CullingGroup::SendEvents(nullptr, const_cast<CullingGroupEvent*>(kEvents), 3); }));
  group->Dispose();
}

TEST_F(CullingGroupBindings, ACallbackClearedDuringDeliveryRaisesForTheNextEvent) {
  Receiver* receiver = nullptr;
  VE::CullingGroup* group = Listened(receiver);
  // The receiver clears stateChanged inside its first call. Event 0 is delivered, event 1 then
  // finds no callback and raises, and event 2 is not reached, so calls stays at 1. A callback that
  // is null before delivery starts is quietly skipped instead.
  receiver->clearOnFirst = group;
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [&] { VE::CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(kEvents), 3); }));
  EXPECT_EQ(receiver->calls, 1);
  group->Dispose();
}

TEST_F(CullingGroupBindings, TheEngineDeliversACamerasReportsByName) {
  ASSERT_FALSE(GetCoreScriptingClasses().cullingGroupSendEvents.IsNull()) << "the engine finds the entry point";
  Receiver* receiver = nullptr;
  VE::CullingGroup* group = Listened(receiver);
  // Against the plane with normal (1, 0, 0) and distance 0, the first centre lies at 5, in view,
  // and the second at -5, beyond its radius of 1 and so out of view.
  const ::Sphere spheres[2] = {::Sphere(Vector3f(5, 0, 0), 1), ::Sphere(Vector3f(-5, 0, 0), 1)};
  group->nativeGroup->SetBoundingSpheres(spheres, 2);
  // The id must match the one passed to UpdateForCamera, 3 in both places.
  group->nativeGroup->SetTargetCamera(3);
  CullingParameters parameters;
  const ::Plane plane(1, 0, 0, 0);
  SetCullingPlanes(parameters, &plane, 1);
  GetCullingGroups()->UpdateForCamera(parameters, 3);
  // Sphere 1 starts out of view and stays there, so it reports no change and only sphere 0 is
  // heard.
  EXPECT_EQ(receiver->calls, 1);
  EXPECT_EQ(receiver->order, 1);
  EXPECT_EQ(receiver->lastCurrent, 0x80);

  // Sphere 0 moves out of view: its change comes in the second call; nothing else changed.
  group->nativeGroup->SetBoundingSpheres(spheres + 1, 1);
  // Index 0 now holds the centre at x = -5, so its state goes from 0x80 to 0. Index 1 is dropped
  // by the smaller count and adds no event.
  GetCullingGroups()->UpdateForCamera(parameters, 3);
  EXPECT_EQ(receiver->calls, 2);
  EXPECT_EQ(receiver->lastPrevious, 0x80);
  EXPECT_EQ(receiver->lastCurrent, 0);
  group->Dispose();
  EXPECT_EQ(group->nativeGroup, nullptr);
  EXPECT_EQ(GetCullingGroups()->GetCount(), 0u);
  group->Dispose();  // a second Dispose does nothing
}

TEST_F(CullingGroupBindings, TheFinalizerLogsAndReleasesAnUndisposedGroup) {
  VE::CullingGroup* group = VE::CullingGroup::CreateWithNativeGroup();
  ASSERT_EQ(GetCullingGroups()->GetCount(), 1u);
  LogCapture log;
  // Called directly, so the release happens at a known point and not whenever the collector runs.
  group->Finalize();
  EXPECT_NE(log.Text().find("Culling group was not disposed. You have to call Dispose explicitly from the main "
                            "thread. This will likely result in a crash."),
            std::string::npos);
  EXPECT_EQ(group->nativeGroup, nullptr);
  EXPECT_EQ(GetCullingGroups()->GetCount(), 0u) << "out of the registry at once, freed after the reports";
  CullingParameters parameters;
  GetCullingGroups()->UpdateForCamera(parameters, 3);
  // A second capture keeps the first finalizer's message out of this check.
  LogCapture quiet;
  group->Finalize();
  EXPECT_EQ(quiet.Text(), "") << "a disposed group's finalizer says nothing";
}

TEST_F(CullingGroupBindings, ADisposedGroupsFinalizerLogsNothing) {
  VE::CullingGroup* group = VE::CullingGroup::CreateWithNativeGroup();
  // Proves the group was registered, so the later zero is the effect of Dispose.
  ASSERT_EQ(GetCullingGroups()->GetCount(), 1u);
  group->Dispose();
  EXPECT_EQ(group->nativeGroup, nullptr);
  EXPECT_EQ(GetCullingGroups()->GetCount(), 0u);
  LogCapture log;
  group->Finalize();
  group->Dispose();
  EXPECT_EQ(log.Text(), "") << "disposed first: the finalizer and a second dispose say nothing";
}
