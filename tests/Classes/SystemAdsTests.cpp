// The system ad banner's layout and events and the interstitial's pauses and reloads, over our
// iAd stand-in in a parent view of 320 x 480 points.
#include <gtest/gtest.h>

#include "Classes/EngineBridge.h"
#include "Classes/UI/VeltoViewControllerBase.h"
#include "Classes/Velto/VeltoADBanner.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Platform/iOS/PlatformObject.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

struct Center {
  double x, y;
};
Center CenterOf(const View& view) {
  const Rect& f = view.GetFrame();
  return {f.x + f.width / 2, f.y + f.height / 2};
}

class SystemAds : public ::testing::Test {
 protected:
  View m_Parent{Rect{0, 0, 320, 480}};
};

TEST_F(SystemAds, AMediumRectangleWithLayoutTenIsCentredWhenShownAndParkedBelowWhenHidden) {
  VeltoADBanner banner(&m_Parent, 10, 1);
  banner.ShowBanner(true);
  EXPECT_EQ(CenterOf(*banner.GetView()).x, 160);
  EXPECT_EQ(CenterOf(*banner.GetView()).y, 240);
  EXPECT_TRUE(banner.IsAdVisible());
  banner.ShowBanner(false);
  const double h = banner.GetView()->GetBounds().height;
  EXPECT_EQ(h, 250);
  EXPECT_EQ(CenterOf(*banner.GetView()).x, 160);
  EXPECT_EQ(CenterOf(*banner.GetView()).y, 480 + h);
}

TEST_F(SystemAds, LayoutCodesPlaceBannersAndRectangles) {
  struct Case {
    int32_t type, layout;
    double userX, userY, x, y;
  } cases[] = {
      {0, 1, 0, 0, 160, 480 - 25},        // a banner at the bottom, centred across
      {0, 4 | 0, 0, 0, 160, 25},          // a banner ignores the horizontal field
      {1, 0, 0, 0, 150, 125},             // a rectangle top left
      {1, 1 | (1 << 2), 0, 0, 170, 355},  // bottom right
      {1, -1, 40, 60, 40, 60},            // manual: the user centre
      {0, -1, 40, 60, 160, 60},           // a banner: the user y, the parent's centre x
  };
  for (const Case& c : cases) {
    VeltoADBanner banner(&m_Parent, c.layout, c.type);
    banner.PositionForUserLayout(c.userX, c.userY);
    banner.ShowBanner(true);
    EXPECT_EQ(CenterOf(*banner.GetView()).x, c.x) << c.type << " " << c.layout;
    EXPECT_EQ(CenterOf(*banner.GetView()).y, c.y) << c.type << " " << c.layout;
  }
  RunLoop::Main().RunDue(RunLoop::Main().GetNow());  // the released views leave their parent
  EXPECT_TRUE(m_Parent.GetSubviews().empty());
}

TEST_F(SystemAds, BannerActionsPauseUnlessTheyLeaveAndAFailureHidesTheBanner) {
  auto* banner = new VeltoADBanner(&m_Parent, 1, 0);
  banner->ShowBanner(true);
  EXPECT_TRUE(banner->GetView()->BeginAction(true));
  EXPECT_FALSE(EngineIsPaused()) << "an action that leaves the application does not pause";
  {
    LogCapture log;
    banner->GetView()->DeliverFailure("no fill");
    EXPECT_TRUE(log.Contains("ADBannerView error: no fill\n"));
  }
  EXPECT_FALSE(banner->IsAdVisible());
  EXPECT_EQ(CenterOf(*banner->GetView()).y, 480 + 50);
  // The managed destroy operation releases the banner; its view leaves on the main queue.
  ReleaseObjCObject(banner);
  ReleaseObjCObjectIfAny(nullptr);
  EXPECT_EQ(m_Parent.GetSubviews().size(), 1u);
  RunLoop::Main().RunDue(RunLoop::Main().GetNow());
  EXPECT_TRUE(m_Parent.GetSubviews().empty());
}

TEST_F(SystemAds, AnInterstitialFailureReloadsAndAFinishedShowReloadsWhenAutomatic) {
  VeltoViewControllerBase game;
  VeltoInterstitialAd ad(&game, true);
  ADInterstitialAd* first = ad.GetInterstitial();
  ASSERT_NE(first, nullptr);
  {
    LogCapture log;
    first->DeliverFailure("offline");
    EXPECT_TRUE(log.Contains("ADInterstitialAd error: offline\n"));
  }
  ADInterstitialAd* second = ad.GetInterstitial();
  EXPECT_NE(second, nullptr);
  ad.Show();
  EXPECT_EQ(game.GetPresentedViewController(), &second->AdController());
  second->FinishAction();
  EXPECT_EQ(ad.GetInterstitial(), second) << "the reload waits for the main queue";
  RunLoop::Main().RunDue(RunLoop::Main().GetNow());
  EXPECT_NE(ad.GetInterstitial(), nullptr);
  EXPECT_EQ(game.GetPresentedViewController(), nullptr);
}

}  // namespace
