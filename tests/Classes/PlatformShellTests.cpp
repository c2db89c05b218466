// The platform shell's parts that need no engine: display-link intervals, the rendering-API
// candidates, the screen state and orientation helpers, the launch image names, emoji
// detection, the scheduling of startVelto, listeners and the URL payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/EngineRenderSurface.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VeltoViewControllerBase.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "tests/TestSupport/FreshProcess.h"

TEST(FrameDriver, DisplayLinkIntervalsFollowTheTargetFrameRate) {
  // The two arrays run in parallel. The interval is 60 divided by the rate, rounded down: 45 gives
  // 1, 25 gives 2 and 20 gives 3. At 120 the division would give 0, so 1 is the least; 0 and -1
  // count as a rate of 30 and give 2.
  const int32_t rates[] = {60, 45, 30, 25, 20, 1, 0, -1, 120};
  const int32_t atCreation[] = {1, 1, 2, 2, 3, 60, 2, 2, 1};
  for (size_t i = 0; i < std::size(rates); ++i)
    EXPECT_EQ(DisplayLinkIntervalAtCreation(rates[i]), atCreation[i]) << rates[i];
  // A change of the rate later: 0 and below give 1, not the 2 of the creation.
  const int32_t changed[][2] = {{0, 1}, {-1, 1}, {120, 1}, {30, 2}, {1, 60}, {20, 3}};
  for (const auto& c : changed) EXPECT_EQ(DisplayLinkIntervalForRateChange(c[0]), c[1]) << c[0];
}

TEST(FrameDriver, ADisplayLinkFiresEveryIntervalthTickAndDropsTicksWhilePaused) {
  int fired = 0;
  DisplayLink link([&] { ++fired; });
  // With an interval of 2, the six ticks below fire three times.
  link.SetFrameInterval(2);
  for (int i = 0; i < 6; ++i) link.Tick();
  EXPECT_EQ(fired, 3);
  link.SetPaused(true);
  for (int i = 0; i < 4; ++i) link.Tick();
  EXPECT_EQ(fired, 3) << "ticks while paused are dropped";
  link.SetPaused(false);
  link.SetFrameInterval(0);
  EXPECT_EQ(link.GetFrameInterval(), 1) << "at least 1";
}

TEST(RenderSurfaces, RenderingAPICandidatesComeFromTheBuildListInOrder) {
  struct Case {
    std::vector<int32_t> list;
    int32_t n;
    std::vector<int32_t> expected;
  };
  // The list's order is kept: 8, 11 and 16 give 2, 3 and 4. The number n limits the result, so
  // {16, 11} with 1 gives only 4. An empty list or an n of 0 still gives one candidate, 2, so the
  // result is not empty.
  const Case cases[] = {
      {{8, 11, 16, 17}, 3, {2, 3, 4}},
      {{11, 16}, 3, {3, 4}},
      {{17}, 3, {2}},
      {{}, 3, {2}},
      {{16, 11}, 1, {4}},
      {{17, 11}, 1, {2}},
      {{11}, 0, {2}},
  };
  for (const Case& c : cases) {
    // Four places, as many as the longest list above; only the first `count` are compared.
    int32_t out[4] = {};
    const int32_t count = SelectRenderingAPIsFromList(c.list.data(), c.list.size(), c.n, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + count), c.expected) << "n " << c.n;
  }
}

TEST(ScreenManager, SurfaceReportsCorrectTheOrientationAndRequestsFollowIt) {
  ResetScreenState();
  // The size wins over the orientation reported with it: 1136 x 640 turns 1 into 3, and 640 x 1136
  // below turns 4 into 1.
  EXPECT_EQ(UpdateSystemSurfaceSize(1136, 640, 1), 3) << "wider than tall turns portrait into landscape";
  EXPECT_EQ(GetScreenState().screenWidth, 1136);
  EXPECT_EQ(UpdateSystemSurfaceSize(640, 1136, 4), 1);
  ScreenManagerIPhone screen;
  // Must come before the resolution request, which is swapped to fit the orientation asked for:
  // 640 x 1136 becomes 1136 x 640.
  screen.RequestOrientation(3);
  screen.RequestResolution(640, 1136, 1, 60);
  EXPECT_EQ(GetScreenState().requestedWidth, 1136) << "swapped to the landscape request";
  EXPECT_EQ(GetScreenState().requestedHeight, 640);
  int32_t w = 0, h = 0;
  EngineGetRenderingResolution(&w, &h);
  EXPECT_EQ(w, 1136);
  EXPECT_EQ(h, 640);
  ResetScreenState();
  UpdateSystemSurfaceSize(640, 1136, 4);
  // 5 asks for auto-rotation and is not stored as an orientation: the requested one reads as the
  // current 1, then follows the next surface report to 3.
  screen.RequestOrientation(5);
  EXPECT_EQ(GetRequestedOrientation(), 1);
  EXPECT_TRUE(IsAutorotating());
  UpdateSystemSurfaceSize(1136, 640, 3);
  EXPECT_TRUE(IsAutorotating()) << "a later report keeps auto-rotation requested";
  EXPECT_EQ(GetRequestedOrientation(), 3);
  screen.SetSleepTimeout(-1);
  EXPECT_EQ(screen.GetSleepTimeout(), -1);
  // The value read back need not be the one set: -1 returns as -1, but 30 returns as 15.
  screen.SetSleepTimeout(30);
  EXPECT_EQ(screen.GetSleepTimeout(), 15);
  ResetScreenState();
}

TEST(ScreenManager, OrientationAfterTransformFollowsQuarterTurns) {
  // Each case builds the transform from one orientation to another and applies it to the first,
  // which must give the second.
  const struct {
    int32_t from, to, expected;
  } cases[] = {{1, 1, 1}, {1, 3, 3}, {2, 3, 3}, {1, 2, 2}, {3, 4, 4}, {4, 1, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(OrientationAfterTransform(c.from, TransformBetweenOrientations(c.from, c.to)), c.expected)
        << c.from << " -> " << c.to;
  // The transform is a relative turn, not a target: the quarter turn that takes 1 to 3 takes 2 to
  // 4.
  EXPECT_EQ(OrientationAfterTransform(2, TransformBetweenOrientations(1, 3)), 4)
      << "the step from portrait to landscape right, applied to upside down";
  // A value outside the range becomes 1, not the nearest limit; 4 is the last one kept.
  EXPECT_EQ(ClampOrientation(7), 1);
  EXPECT_EQ(ClampOrientation(4), 4);
}

TEST(LaunchScreen, ImageNamesFollowDeviceSizeScaleAndOrientation) {
  // The size decides the scale suffix more than the scale does: 375 x 667 gives @2x even at 3, and
  // so does the iPad, while 414 x 736 gives @3x. The orientation comes from the text given, not
  // from the size: 1024 x 768 with "-Portrait" is named as portrait.
  const struct {
    LaunchImageQuery query;
    const char* name;
  } cases[] = {
      {{false, true, {375, 667}, 3, ""}, "LaunchImage-800-667h@2x"},
      {{false, true, {375, 667}, 2, ""}, "LaunchImage-800-667h@2x"},
      {{false, true, {414, 736}, 3, "-Portrait"}, "LaunchImage-800-Portrait-736h@3x"},
      {{false, true, {320, 568}, 2, ""}, "LaunchImage-700-568h@2x"},
      {{false, false, {320, 480}, 1, ""}, "LaunchImage"},
      {{true, true, {1024, 768}, 2, "-Landscape"}, "LaunchImage-700-Landscape@2x~ipad"},
      {{true, true, {1024, 768}, 3, "-Portrait"}, "LaunchImage-700-Portrait@2x~ipad"},
  };
  for (const auto& c : cases) EXPECT_EQ(LaunchImageFileName(c.query), c.name);
  // The asset name carries the height on a phone, but only "iPad" on an iPad.
  EXPECT_EQ(LaunchImageAssetName(false, {375, 667}), "LaunchImage~667h");
  EXPECT_EQ(LaunchImageAssetName(true, {1024, 768}), "LaunchImage~iPad");
}

TEST(AppControllerHelpers, EmojiAreFoundByTheirRanges) {
  EXPECT_FALSE(StringContainsEmoji("abc"));
  EXPECT_TRUE(StringContainsEmoji("hi \xF0\x9F\x98\x80"));  // U+1F600
  EXPECT_TRUE(StringContainsEmoji("1\xE2\x83\xA3"));        // 1 + U+20E3
  EXPECT_FALSE(StringContainsEmoji("\xC2\xA9"));            // U+00A9
  EXPECT_TRUE(StringContainsEmoji("\xE2\x98\x80"));         // U+2600
}

TEST(AppController, ActivationsBeforeStartScheduleStartVeltoOnce) {
  // The start flags and the main run loop are shared by the process, so a start scheduled by
  // another test would spoil the counts.
  RunInFreshProcess([] {
    VeltoAppController app("/nonexistent");
    app.DidBecomeActive();
    app.WillResignActive();  // no engine calls before the engine is ready
    app.DidBecomeActive();
    EXPECT_EQ(RunLoop::Main().GetPendingCount(), 1u) << "startVelto scheduled exactly once";
    EXPECT_TRUE(startScheduled);
    EXPECT_FALSE(appInactive);
    // Drops the pending startVelto without running it; the test checks only the scheduling.
    RunLoop::Main().Reset();
  });
}

TEST(AppController, OpenURLPostsOnlyTheValuesGiven) {
  VeltoAppController app("/nonexistent");
  PlatformValue seen;
  int posted = 0;
  // The address of `seen` serves as the observer's key for the removal below. The lambda refers to
  // locals, so it must be removed before they go out of scope.
  NotificationCenter::Default().AddObserver(&seen, kVeltoOnOpenURL, [&](const Notification& n) {
    seen = n.userInfo;
    ++posted;
    EXPECT_EQ(n.object, &app);
  });
  EXPECT_TRUE(app.OpenURL("velto://battle", nullptr, nullptr));
  ASSERT_EQ(posted, 1);
  // The two null arguments leave no entries at all, not empty ones.
  ASSERT_EQ(seen.Count(), 1u);
  EXPECT_EQ(seen.Find("url")->GetString(), "velto://battle");
  const std::string source = "store";
  app.OpenURL("velto://x", &source, nullptr);
  // The observer replaced `seen` with the second payload, where the source follows the URL at
  // index 1.
  EXPECT_EQ(seen.GetEntries()[1].first, "sourceApplication");
  NotificationCenter::Default().RemoveObserver(&seen);
}

namespace {
class WillAppearListener final : public VeltoViewControllerListener {
 public:
  // A mask with one bit per method number: 1 << 4 answers method 4 only.
  uint32_t AnsweredMethods() const override { return 1u << 4; }
  void OnViewControllerNotification(int32_t method, const Notification&) override { last = method; }
  // -1 is no method number, so it shows that nothing has arrived yet.
  int32_t last = -1;
};
}  // namespace

TEST(ViewControllers, AListenerIsRegisteredForTheMethodsItAnswers) {
  WillAppearListener listener;
  RegisterViewControllerListener(&listener);
  EXPECT_EQ(NotificationCenter::Default().CountObservers(kVeltoViewWillAppear, &listener), 1u);
  // A method whose bit is clear gets no observer, so the listener is not called for it.
  EXPECT_EQ(NotificationCenter::Default().CountObservers(kVeltoViewDidAppear, &listener), 0u);
  SendViewControllerNotification(kVeltoViewWillAppear);
  EXPECT_EQ(listener.last, 4);
  UnregisterViewControllerListener(&listener);
  EXPECT_EQ(NotificationCenter::Default().CountObservers(kVeltoViewWillAppear, &listener), 0u);
}

TEST(ViewControllers, FixedControllersHoldOneOrientationAndAnUnsupportedTransitionDoesNothing) {
  RunInFreshProcess([] {
    // A process-wide flag, set here in the fresh process so that other tests do not see it.
    iosAtLeast8_0 = true;
    VeltoLandscapeLeftOnlyViewController left;
    // The masks have the bit of the orientation's number set: 1 << 4 is 16 for landscape left, and
    // 1 << 1 is 2 for portrait.
    EXPECT_EQ(left.SupportedInterfaceOrientations(), 16u);
    VeltoPortraitOnlyViewController portrait;
    EXPECT_EQ(portrait.SupportedInterfaceOrientations(), 2u);
    TransitionCoordinator coordinator;
    // The quarter turn from 1 to 3 leads to an orientation that the portrait-only controller does
    // not support.
    coordinator.targetTransform = TransformBetweenOrientations(1, 3);
    portrait.ViewWillTransitionToSize(Size{568, 320}, &coordinator);
    EXPECT_EQ(portrait.baseRotationCalls, 0) << "no callbacks and no base call";
    EXPECT_TRUE(coordinator.completions.empty());
  });
}
