// The mobile-ads stand-in: every call recorded as its line, scripted events delivered in order
// to the listener as answers of the running load of the last ad of their kind, interstitials
// loaded from their loaded event until shown or loaded again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/MobileAds/MobileAds.h"

namespace {
// Turns each callback into one line of text, so a test checks kind, handle, result and order with
// a single vector comparison. An event other than kLoaded is written as failed.
struct RecordingListener final : mobile_ads::Listener {
  std::vector<std::string> seen;
  void OnBannerEvent(int32_t banner, mobile_ads::AdEvent event) override {
    seen.push_back("banner " + std::to_string(banner) +
                   (event == mobile_ads::AdEvent::kLoaded ? " loaded" : " failed"));
  }
  void OnInterstitialEvent(int32_t interstitial, mobile_ads::AdEvent event) override {
    seen.push_back("interstitial " + std::to_string(interstitial) +
                   (event == mobile_ads::AdEvent::kLoaded ? " loaded" : " failed"));
  }
};

class MobileAdsTest : public ::testing::Test {
 protected:
  // The ad functions share global state, so calls, loads and events of an earlier test are cleared
  // first. The tests depend on this when they expect the first handle to be 1.
  void SetUp() override {
    mobile_ads::Reset();
    mobile_ads::SetListener(&m_Listener);
  }
  // The listener is a member of the fixture and dies with it, so it is unregistered here before
  // its pointer would dangle.
  void TearDown() override {
    mobile_ads::SetListener(nullptr);
    mobile_ads::Reset();
  }
  RecordingListener m_Listener;
};

TEST_F(MobileAdsTest, EveryCallIsRecordedWithItsHandleAndSize) {
  const std::pair<mobile_ads::AdSize, const char*> sizes[] = {
      {mobile_ads::kBanner, "320x50"},        {mobile_ads::kMediumRectangle, "300x250"},
      {mobile_ads::kFullBanner, "468x60"},    {mobile_ads::kLeaderboard, "728x90"},
      {mobile_ads::kSmartBanner, "adaptive"},
  };
  std::vector<std::string> expected;
  int32_t handle = 0;
  for (const auto& [size, text] : sizes) {
    // The pre-increment makes the expected handles run from 1 to 5, one for each size in the
    // table.
    EXPECT_EQ(mobile_ads::CreateBanner("unit", size, 3), ++handle);
    expected.push_back("CreateBanner " + std::to_string(handle) + " unit " + text + " 3");
  }
  // Interstitials are numbered apart from banners: the first one gets 1 although five banners
  // exist.
  EXPECT_EQ(mobile_ads::CreateInterstitial("inter"), 1);
  mobile_ads::LoadBanner(5);
  mobile_ads::ShowBanner(5);
  mobile_ads::HideBanner(5);
  mobile_ads::LoadInterstitial(1);
  mobile_ads::ShowInterstitial(1);
  expected.insert(expected.end(), {"CreateInterstitial 1 inter", "LoadBanner 5", "ShowBanner 5", "HideBanner 5",
                                   "LoadInterstitial 1", "ShowInterstitial 1"});
  EXPECT_EQ(mobile_ads::GetCalls(), expected);
}

TEST_F(MobileAdsTest, EventsAnswerARunningLoadAndAreDroppedWithoutOne) {
  const int32_t banner = mobile_ads::CreateBanner("unit", mobile_ads::kBanner, 0);
  const int32_t interstitial = mobile_ads::CreateInterstitial("inter");
  // The result of ScriptEvent only tells whether the text was understood. An event with no running
  // load is still accepted here and is dropped later, in ReplayEvents.
  EXPECT_TRUE(mobile_ads::ScriptEvent("banner loaded"));
  EXPECT_TRUE(mobile_ads::ScriptEvent("interstitial loaded"));
  EXPECT_FALSE(mobile_ads::ScriptEvent("banner exploded"));
  mobile_ads::ReplayEvents();
  EXPECT_TRUE(m_Listener.seen.empty()) << "no load ran";
  EXPECT_FALSE(mobile_ads::IsInterstitialLoaded(interstitial));

  mobile_ads::LoadBanner(banner);
  mobile_ads::LoadInterstitial(interstitial);
  // Scripted in the opposite order to the two loads, so the expected list proves that delivery
  // follows the script and not the load order.
  mobile_ads::ScriptEvent("interstitial loaded");
  mobile_ads::ScriptEvent("banner failed");
  mobile_ads::ScriptEvent("banner loaded");  // the failed load is over: dropped
  mobile_ads::ReplayEvents();
  EXPECT_EQ(m_Listener.seen, (std::vector<std::string>{"interstitial 1 loaded", "banner 1 failed"}));
  EXPECT_TRUE(mobile_ads::IsInterstitialLoaded(interstitial));
  mobile_ads::ShowInterstitial(interstitial);
  EXPECT_FALSE(mobile_ads::IsInterstitialLoaded(interstitial)) << "shown: loaded again before the next show";
  // Handle 7 was never created; asking about it answers false.
  EXPECT_FALSE(mobile_ads::IsInterstitialLoaded(7));
}
}  // namespace
