// AdManager and its adapters over the mobile-ads stand-in (its recorded calls and scripted
// events) and the video-ad service's bridge: the cooldown, the banner, the battle entry points
// by provider and probability, the receivers' event texts, the SDK's scripted events in order,
// the video-ad service's start-up and the four debug buttons.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Services/AdAdapters.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/MobileAdsSdk.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Random.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/MobileAds/MobileAds.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "tests/Game/Services/GameServicesTestSupport.h"
#include "tests/Runtime/IMGUI/GUITestEvents.h"

namespace {
using namespace game_services_tests;
using Game::AdManager;
using Game::MobileAdsWrapper;
namespace VE = VeltoEngine;
namespace providers = game_content::ad_providers;

// 2026-12-28 12:00:00 as seconds since 0001-01-01.
constexpr int64_t kNoon = 63931723200;

// The video-ad service's bridge: ready when asked so, every show recorded.
std::vector<std::string> g_VideoShows;
bool g_VideoReady = false;
// The answer is the same for every zone, so a test controls readiness through the one flag.
bool VideoCanShow(const char*) { return g_VideoReady; }
bool VideoShow(const char* zone, const char*, const char*) {
  // A null zone is recorded as an empty text, since a std::string cannot be built from a null
  // pointer.
  g_VideoShows.push_back(zone ? zone : "");
  return true;
}
// Each initialisation as "game id, test mode, debug mode, engine version".
std::vector<std::string> g_VideoInits;
void VideoInitialize(const char* gameId, bool testMode, bool debugMode, const char* version) {
  // Joining the four arguments into one text lets a single comparison check them all, and the
  // vector's size shows how often the service was started.
  g_VideoInits.push_back(std::string(gameId) + " " + (testMode ? "test" : "live") + " " +
                         (debugMode ? "debug" : "quiet") + " " + version);
}

// The manager, the ad objects, the settings, the video service and its bridge, and the clock are
// static state. SetUp and TearDown both clear them, so a test neither inherits from the one before
// nor leaves anything to the next.
class AdManagerTest : public GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    mobile_ads::Reset();
    AdManager::ForgetInstance();
    MobileAdsWrapper::ForgetAdObjects();
    Game::GameSettings::ForgetRunState();
    // The clock stands still at noon until a test moves it, so intervals can be checked to the
    // second.
    AdManager::SetNowForTests(kNoon);
    g_VideoShows.clear();
    g_VideoInits.clear();
    g_VideoReady = false;
    Game::VideoAdService::ForgetInitialization();
    AdsServiceBridge bridge;
    bridge.canShowZone = &VideoCanShow;
    bridge.show = &VideoShow;
    bridge.initialize = &VideoInitialize;
    SetAdsServiceBridge(bridge);
    // A fixed seed makes the random draws repeatable. The probability test seeds again with the
    // same number to replay them.
    SeedRandom(GetGlobalRandom(), 20261228u);
  }
  void TearDown() override {
    Game::VideoAdService::ForgetInitialization();
    // An empty bridge takes the test functions out again, so later code cannot record into this
    // file's vectors.
    SetAdsServiceBridge(AdsServiceBridge{});
    AdManager::SetNowForTests(0);
    AdManager::ForgetInstance();
    MobileAdsWrapper::ForgetAdObjects();
    Game::GameSettings::ForgetRunState();
    mobile_ads::Reset();
    GameServicesTest::TearDown();
  }
  Game::GameSettings* ShipSettings(int32_t sizeIndex) {
    auto* settings = VE::ScriptableObject::CreateInstanceGeneric<Game::GameSettings>();
    settings->bannerSizeIndex = sizeIndex;
    settings->bannerPosition = 2;
    // The iOS and Android ids differ, so an ad object made with the wrong platform's id shows up
    // in the recorded call.
    settings->iosBannerUnitId = S("ios-banner");
    settings->iosInterstitialUnitId = S("ios-inter");
    settings->androidBannerUnitId = S("android-banner");
    std::string path = game_content::texts::kSettingsResource;
    // The settings are registered under the lower-case form of their path. The cast to unsigned
    // char is needed because tolower is undefined for negative char values.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(settings->NativePointer()));
    return settings;
  }
  /// A manager in the scene whose Start made the ad objects.
  AdManager* Manager(bool recordAdTime = true, int32_t sizeIndex = 4) {
    // The settings must be registered before Start, because Start makes the ad objects from them.
    ShipSettings(sizeIndex);
    auto* object = RuntimeApi::New<VE::GameObject>(S("Ads"));
    AdManager* manager = object->AddComponentGeneric<AdManager>();
    manager->recordAdTime = recordAdTime;
    manager->Start();
    return manager;
  }
  std::vector<std::string> CallsAfterCreation() {
    std::vector<std::string> calls;
    // rfind with position 0 is a prefix test. It drops the creation calls that Start causes, so
    // tests compare just the loads, shows and hides.
    for (const std::string& call : mobile_ads::GetCalls())
      if (call.rfind("Create", 0) != 0) calls.push_back(call);
    return calls;
  }
  void Event(const char* line) {
    // ScriptEvent queues the line and ReplayEvents delivers it. Keeping the two steps apart allows
    // another test to queue several events and replay them together.
    ASSERT_TRUE(mobile_ads::ScriptEvent(line)) << line;
    Game::MobileAdsRegistry::ReplayEvents();
  }
  using Calls = std::vector<std::string>;
};

TEST_F(AdManagerTest, TheDefaultsAreSixtyMinutesProbabilityZeroAndTheMobileAdsProviders) {
  EXPECT_EQ(AdManager::GetInterval(), 60);
  EXPECT_EQ(AdManager::GetProbability(), 0.0f);
  EXPECT_EQ(Text(AdManager::GetBannerProvider()), providers::kProviderMobileAds);
  EXPECT_EQ(Text(AdManager::GetInterstitialProvider()), providers::kProviderMobileAds);
  AdManager::SetInterval(5);
  AdManager::SetProbability(0.25f);
  AdManager::SetBannerProvider(S(providers::kProviderOff));
  AdManager::SetInterstitialProvider(S(providers::kProviderVideoOnly));
  EXPECT_EQ(AdManager::GetInterval(), 5);
  // 0.25 has an exact float form, so comparing with == is reliable.
  EXPECT_EQ(AdManager::GetProbability(), 0.25f);
  EXPECT_EQ(Text(AdManager::GetBannerProvider()), providers::kProviderOff);
  EXPECT_EQ(Text(AdManager::GetInterstitialProvider()), providers::kProviderVideoOnly);
}

TEST_F(AdManagerTest, TheCooldownCountsFromTheLastAdShownToTheMinute) {
  Manager();
  // The default interval is 60 minutes, so this must come from the missing time and not from an
  // interval of 0.
  EXPECT_FALSE(AdManager::IsInCooldown()) << "no stored time: no cooldown";
  AdManager::OnAdShown(S("networka"));
  std::string stored;
  ASSERT_TRUE(PreferenceStore::GetString(game_content::preferences::kAdLastShown, stored));
  EXPECT_EQ(stored, std::to_string(kNoon)) << "whole seconds, exactly";
  // The cooldown holds while the elapsed seconds are fewer than interval * 60. With 60 minutes,
  // 3599 s still cools and 3600 s does not; with 10 minutes, 540 s cools and 600 s does not. An
  // interval of 0 is over at once.
  const struct {
    int64_t after;
    int32_t interval;
    bool cooling;
  } cases[] = {{0, 60, true}, {59 * 60 + 59, 60, true}, {60 * 60, 60, false},
               {0, 0, false}, {10 * 60, 10, false},     {9 * 60, 10, true}};
  for (const auto& c : cases) {
    AdManager::SetInterval(c.interval);
    AdManager::SetNowForTests(kNoon + c.after);
    EXPECT_EQ(AdManager::IsInCooldown(), c.cooling) << c.after << " s after, interval " << c.interval;
  }
}

TEST_F(AdManagerTest, WithoutRecordAdTimeTheCooldownNeverStarts) {
  Manager(false);
  AdManager::OnAdShown(S("networka"));
  // The ad-shown call must leave no key at all, since a stored time would start the cooldown.
  EXPECT_FALSE(PreferenceStore::HasKey(game_content::preferences::kAdLastShown));
  EXPECT_FALSE(AdManager::IsInCooldown());
}

TEST_F(AdManagerTest, AStoredTimeInTheFutureCountsAsNowAndAnEarlierFloatIsStillRead) {
  Manager();
  // The stored time lies one day ahead of the fixed clock.
  PreferenceStore::SetString(game_content::preferences::kAdLastShown, std::to_string(kNoon + 24 * 3600));
  EXPECT_TRUE(AdManager::IsInCooldown());
  std::string stored;
  // IsInCooldown does more than answer: on a future time it writes the current time back to the
  // store. This is why the call above has to come before this read.
  ASSERT_TRUE(PreferenceStore::GetString(game_content::preferences::kAdLastShown, stored));
  EXPECT_EQ(stored, std::to_string(kNoon)) << "moved back to now";
  // One hour later the 60 minutes counted from noon are over. Had the future time stayed in the
  // store, it would still be 23 hours ahead and the cooldown would go on.
  AdManager::SetNowForTests(kNoon + 3600);
  EXPECT_FALSE(AdManager::IsInCooldown()) << "the interval counts from then, not from the future time";
  // The float form an earlier version stored (about 2 hours before: far outside its 4096 s steps).
  PreferenceStore::SetFloat(game_content::preferences::kAdLastShown, float(kNoon - 7200));
  EXPECT_FALSE(AdManager::IsInCooldown());
  // This is the current time as a float. In 4096 s steps it rounds up to 1072 s after now, so it
  // falls under the future rule and counts as now. Rounding moves a time by 2048 s at most, less
  // than the 3600 s interval.
  PreferenceStore::SetFloat(game_content::preferences::kAdLastShown, float(kNoon + 3600));
  EXPECT_TRUE(AdManager::IsInCooldown());
}

TEST_F(AdManagerTest, AStoredTimeThatIsNoTimeStartsNoCooldown) {
  Manager();
  // A damaged store: nothing before the calendar's start, nothing a float cannot give as seconds.
  for (const char* text : {"-9223372036854775808", "-1", "0"}) {
    // The first text is the smallest 64-bit number. Subtracting it from the current time would
    // overflow, so a stored time has to pass a range check before the elapsed time is computed.
    PreferenceStore::SetString(game_content::preferences::kAdLastShown, text);
    EXPECT_FALSE(AdManager::IsInCooldown()) << text;
  }
  for (float stored : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN(), 1e30f, -5.0f}) {
    // These go under the same key as the texts above. Infinity, NaN and 1e30 do not fit a 64-bit
    // integer, and converting them is undefined in C++, so the check has to come before the
    // conversion.
    PreferenceStore::SetFloat(game_content::preferences::kAdLastShown, stored);
    EXPECT_FALSE(AdManager::IsInCooldown()) << stored;
  }
}

TEST_F(AdManagerTest, TheBannerSizeComesFromTheSettingsIndex) {
  const struct {
    int32_t index;
    const char* size;
  } cases[] = {{0, "320x50"},   {1, "300x250"}, {2, "468x60"}, {3, "728x90"},
               {4, "adaptive"}, {7, "320x50"},  {-1, "320x50"}};
  Game::GameSettings* settings = ShipSettings(4);
  for (const auto& c : cases) {
    // Both resets are needed for each row: one empties the recorded calls, so that index 0 is this
    // row's banner, and the other drops the ad objects, so that they are made again with the new
    // size.
    mobile_ads::Reset();
    MobileAdsWrapper::ForgetAdObjects();
    settings->bannerSizeIndex = c.index;
    MobileAdsWrapper::CreateAdObjects();
    ASSERT_GE(mobile_ads::GetCalls().size(), 2u);
    // The last number is the banner position from the settings. The indices 7 and -1 lie outside
    // the size table and fall back to the size of index 0.
    EXPECT_EQ(mobile_ads::GetCalls()[0], std::string("CreateBanner 1 ios-banner ") + c.size + " 2") << c.index;
    EXPECT_EQ(mobile_ads::GetCalls()[1], "CreateInterstitial 1 ios-inter");
  }
}

TEST_F(AdManagerTest, TheFirstShowBannerLoadsAndAfterTheLoadedEventItOnlyShows) {
  MobileAdsWrapper::HideBanner();
  EXPECT_TRUE(mobile_ads::GetCalls().empty()) << "HideBanner before the objects exist does nothing";
  Manager();
  AdManager::ShowBanner();
  // The second call loads again, because the loaded event, not the first request, is what sets
  // bannerLoaded.
  AdManager::ShowBanner();
  EXPECT_EQ(CallsAfterCreation(), (Calls{"LoadBanner 1", "LoadBanner 1"}));
  Event("banner loaded");
  EXPECT_TRUE(MobileAdsWrapper::bannerLoaded);
  AdManager::ShowBanner();
  EXPECT_EQ(CallsAfterCreation().back(), "ShowBanner 1");
  EXPECT_FALSE(AdManager::bannerHidden);
}

TEST_F(AdManagerTest, ABannerThatLoadsAfterHideBannerIsHiddenAgain) {
  Manager();
  AdManager::ShowBanner();
  // The load is still running here. Hiding sets bannerHidden, and the loaded event reads that flag
  // later.
  AdManager::HideBanner();
  EXPECT_TRUE(AdManager::bannerHidden);
  Event("banner loaded");
  // The first HideBanner is the direct call. The second is the answer to the loaded event, which
  // finds bannerHidden set; without it the banner would appear after the player's screen had
  // hidden it.
  EXPECT_EQ(CallsAfterCreation(), (Calls{"LoadBanner 1", "HideBanner 1", "HideBanner 1"}));
  // A failure changes nothing.
  AdManager::ShowBanner();
  // The banner was already loaded, so ShowBanner showed it without a new load. The failure must
  // add no call after that.
  Event("banner failed");
  EXPECT_EQ(CallsAfterCreation().back(), "ShowBanner 1");
}

TEST_F(AdManagerTest, TheProvidersDecideWhatLoadsAndShows) {
  Manager();
  const struct {
    const char* banner;
    const char* interstitial;
    Calls calls;  // ShowBanner, PreloadAtBattleStart, interstitial loaded, TryShowAtBattleEnd
  } cases[] = {
      {providers::kProviderMobileAds,
       providers::kProviderMobileAds,
       {"LoadBanner 1", "LoadInterstitial 1", "ShowInterstitial 1"}},
      {providers::kProviderOff, providers::kProviderOff, {}},
      {providers::kProviderVideoOnly, providers::kProviderVideoOnly, {}},
      {"unknown", "unknown", {}},
  };
  for (const auto& c : cases) {
    // The ad objects are made again for each row, so a banner or interstitial loaded by the first
    // row cannot be shown in the next.
    mobile_ads::Reset();
    MobileAdsWrapper::ForgetAdObjects();
    MobileAdsWrapper::CreateAdObjects();
    AdManager::SetBannerProvider(S(c.banner));
    AdManager::SetInterstitialProvider(S(c.interstitial));
    AdManager::ShowBanner();
    AdManager::PreloadAtBattleStart();
    // In the rows where the provider started no load, this event has no load to answer and is
    // dropped, which leaves TryShowAtBattleEnd with nothing to show.
    Event("interstitial loaded");
    AdManager::TryShowAtBattleEnd();
    EXPECT_EQ(CallsAfterCreation(), c.calls) << c.banner << " / " << c.interstitial;
  }
  EXPECT_TRUE(g_VideoShows.empty());
}

TEST_F(AdManagerTest, AnUnknownProviderStillShowsAnInterstitialThatHappensToBeLoaded) {
  Manager();
  AdManager::PreloadAtBattleStart();
  Event("interstitial loaded");
  // The provider changes after the load has finished. It decides what gets loaded, while showing
  // also depends on whether an interstitial is still there.
  AdManager::SetInterstitialProvider(S("unknown"));
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(CallsAfterCreation(), (Calls{"LoadInterstitial 1", "ShowInterstitial 1"}));
  // Showing used up the interstitial, so this second call adds nothing.
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(CallsAfterCreation().size(), 2u) << "a shown interstitial must load again";
}

TEST_F(AdManagerTest, TheVideoAdRunsByProbabilityWhenOneIsReady) {
  Manager();
  g_VideoReady = true;
  AdManager::SetProbability(0.0f);
  AdManager::TryShowAtBattleEnd();
  EXPECT_TRUE(g_VideoShows.empty()) << "probability 0: never";
  // A draw lies between 0 and 1, both included, so 1.5 is above every draw and the video is
  // certain to run; 1.0 could still lose against a draw of exactly 1.
  AdManager::SetProbability(1.5f);
  AdManager::SetInterstitialProvider(S(providers::kProviderVideoOnly));
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(g_VideoShows, (std::vector<std::string>{""})) << "the default placement";
  // The probability stays at 1.5, so readiness alone stops the video here.
  g_VideoReady = false;
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(g_VideoShows.size(), 1u) << "none ready: nothing";
  // Neither the wrapper nor the video helper sends ad-shown: the interval does not start.
  EXPECT_FALSE(AdManager::IsInCooldown());
}

TEST_F(AdManagerTest, BetweenZeroAndOneEachBattleEndDrawsOnceAgainstTheProbability) {
  // The draws of the seeded generator, read first: the video runs exactly for those below 0.5.
  std::vector<bool> below;
  // This reads ahead the 40 draws that the loop below will use.
  for (int i = 0; i < 40; ++i) below.push_back(VE::Random::get_value() < 0.5f);
  // Seeding again rewinds the generator. The forecast holds only if nothing but TryShowAtBattleEnd
  // draws, and just once per battle; an extra draw anywhere would shift all later results.
  SeedRandom(GetGlobalRandom(), 20261228u);
  Manager();
  g_VideoReady = true;
  AdManager::SetProbability(0.5f);
  size_t expectedVideos = 0;
  for (int i = 0; i < 40; ++i) {
    // An interstitial is made ready in each round, so that a lost draw has something to show
    // instead of the video.
    AdManager::PreloadAtBattleStart();
    Event("interstitial loaded");
    // Both counts are taken after the load, so the differences below belong to TryShowAtBattleEnd
    // alone. A draw below 0.5 gives one video and no SDK call, any other draw no video and one SDK
    // call.
    const size_t videos = g_VideoShows.size();
    const size_t calls = CallsAfterCreation().size();
    AdManager::TryShowAtBattleEnd();
    expectedVideos += below[size_t(i)];
    EXPECT_EQ(g_VideoShows.size() - videos, below[size_t(i)] ? 1u : 0u) << i;
    EXPECT_EQ(CallsAfterCreation().size() - calls, below[size_t(i)] ? 0u : 1u)
        << i << ": otherwise the loaded interstitial";
  }
  EXPECT_EQ(g_VideoShows.size(), expectedVideos);
  // These two guard the test itself: the seed has to produce both outcomes, or one branch would go
  // unchecked.
  EXPECT_GT(expectedVideos, 0u);
  EXPECT_LT(expectedVideos, 40u);
}

TEST_F(AdManagerTest, InCooldownNothingLoadsOrShows) {
  Manager();
  // The clock is not moved after this, so the 60 minutes have only just begun.
  AdManager::OnAdShown(S("networka"));
  g_VideoReady = true;
  // Everything else favours an ad: a video is ready and the probability makes it certain. The
  // cooldown is therefore the only thing that can hold it back.
  AdManager::SetProbability(1.5f);
  AdManager::ShowBanner();
  AdManager::PreloadAtBattleStart();
  AdManager::TryShowAtBattleEnd();
  EXPECT_TRUE(CallsAfterCreation().empty());
  EXPECT_TRUE(g_VideoShows.empty());
}

TEST_F(AdManagerTest, TheReceiversTurnTheirThreeEventTextsIntoNotifications) {
  AdManager* manager = Manager();
  // The notifications are observed through the manager's log lines, which are checked with its
  // debug log switched on.
  manager->debugLog = true;
  auto* object = RuntimeApi::New<VE::GameObject>(S("Networks"));
  auto* a = object->AddComponentGeneric<Game::AdNetworkReceiverA>();
  auto* b = object->AddComponentGeneric<Game::AdNetworkReceiverB>();
  namespace texts = game_content::texts;
  {
    LogCapture log;
    // The four known texts are spread over both receivers, so each line has to pair the right
    // message with the right source. The unknown text and the null are then passed to show that
    // they are ignored.
    a->OnBannerMessage(S(texts::kAdEventLoaded));
    b->OnInterstitialMessage(S(texts::kAdEventFailed));
    a->OnInterstitialMessage(S(texts::kAdEventLoaded));
    b->OnBannerMessage(S(texts::kAdEventFailed));
    a->OnBannerMessage(S("something else"));
    b->OnBannerMessage(nullptr);
    EXPECT_TRUE(log.Contains(std::string(texts::kAdLogBannerLoaded) + texts::kAdSourceReceiverA)) << log.Text();
    EXPECT_TRUE(log.Contains(std::string(texts::kAdLogInterstitialFailed) + texts::kAdSourceReceiverB));
    EXPECT_TRUE(log.Contains(std::string(texts::kAdLogInterstitialLoaded) + texts::kAdSourceReceiverA));
    EXPECT_TRUE(log.Contains(std::string(texts::kAdLogBannerFailed) + texts::kAdSourceReceiverB));
    EXPECT_FALSE(log.Contains(texts::kAdLogShown));
  }
  // Loaded and failed notifications leave the cooldown alone.
  EXPECT_FALSE(AdManager::IsInCooldown());
  b->OnInterstitialMessage(S(texts::kAdEventShown));
  EXPECT_TRUE(AdManager::IsInCooldown()) << "ad-shown from a receiver starts the interval";
}
TEST_F(AdManagerTest, ScriptedSdkEventsReachTheManagerInScriptOrderAndOnlyAnswerARunningLoad) {
  AdManager* manager = Manager();
  manager->debugLog = true;
  AdManager::ShowBanner();
  // The banner is hidden while its load is still running, which sets up the second HideBanner
  // below.
  AdManager::HideBanner();
  AdManager::PreloadAtBattleStart();
  namespace texts = game_content::texts;
  const std::string source = texts::kAdSourceMobile;
  // The capture starts after the direct HideBanner call, so the hide line found later can come
  // only from the answer to the loaded event.
  LogCapture log;
  // One replay of four events: the two failures come after the loads have been answered and
  // are dropped.
  for (const char* line : {"interstitial loaded", "banner loaded", "interstitial failed", "banner failed"})
    ASSERT_TRUE(mobile_ads::ScriptEvent(line)) << line;
  EXPECT_FALSE(mobile_ads::ScriptEvent("banner shown")) << "an unknown line is refused";
  Game::MobileAdsRegistry::ReplayEvents();
  const std::string expected[] = {texts::kAdLogInterstitialLoaded + source, texts::kAdLogBannerLoaded + source,
                                  texts::kAdLogHideBanner};
  size_t at = 0;
  for (const std::string& line : expected) {
    // Each search starts behind the previous match, so the lines must appear in this order, not
    // merely be present.
    const size_t found = log.Text().find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in:\n" << log.Text();
    at = found + line.size();
  }
  EXPECT_FALSE(log.Contains(texts::kAdLogInterstitialFailed)) << log.Text();
  EXPECT_FALSE(log.Contains(texts::kAdLogBannerFailed));
  EXPECT_TRUE(MobileAdsWrapper::bannerLoaded);
  EXPECT_EQ(CallsAfterCreation(), (Calls{"LoadBanner 1", "HideBanner 1", "LoadInterstitial 1", "HideBanner 1"}))
      << "the banner that loaded after HideBanner is hidden again";
  // The dropped failure event must not have cleared the loaded interstitial, so it can still be
  // shown.
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(CallsAfterCreation().back(), "ShowInterstitial 1");

  // The next battle: a failed load logs and leaves nothing to show.
  log.Clear();
  // The interstitial was used up above, so this starts a new load, and the failure that follows
  // answers a running load and is logged.
  AdManager::PreloadAtBattleStart();
  Event("interstitial failed");
  EXPECT_TRUE(log.Contains(texts::kAdLogInterstitialFailed + source)) << log.Text();
  const size_t calls = CallsAfterCreation().size();
  AdManager::TryShowAtBattleEnd();
  EXPECT_EQ(CallsAfterCreation().size(), calls) << "nothing loaded: nothing shown";
  EXPECT_FALSE(AdManager::IsInCooldown()) << "the SDK's events never start the interval";
}

TEST_F(AdManagerTest, StartInitialisesTheVideoAdServiceOnceWhenTheServicesSettingsAskForIt) {
  Manager();
  EXPECT_TRUE(g_VideoInits.empty()) << "the default settings leave the service off";
  EXPECT_FALSE(Game::VideoAdService::IsInitialized());
  VeltoAdsSettings* ads = InstallManager<VeltoAdsSettings>(kVeltoAdsSettingsSlot);
  ads->m_IosGameId.text = "ios-game";
  ads->m_AndroidGameId.text = "android-game";
  ads->m_TestMode = true;
  // The platform's number selects one bit of the mask, and the service may start only where that
  // bit is set.
  const uint32_t thisPlatform = 1u << uint32_t(VE::Application::get_platform());
  // Each of the first three rows breaks exactly one of the three conditions, so none of them can
  // be skipped unnoticed. The row that starts the service must come last, because the loop does
  // not reset the initialised state.
  const struct {
    bool enabled, onStartup;
    uint32_t platforms;
    bool initialises;
  } cases[] = {{false, true, ~0u, false},
               {true, false, ~0u, false},
               {true, true, ~thisPlatform, false},
               {true, true, thisPlatform, true}};
  for (const auto& c : cases) {
    ads->m_Enabled = c.enabled;
    ads->m_InitializeOnStartup = c.onStartup;
    ads->m_EnabledPlatforms = c.platforms;
    // The manager and the ad objects are forgotten so that the next Manager() call runs Start from
    // the beginning with this row's settings.
    AdManager::ForgetInstance();
    MobileAdsWrapper::ForgetAdObjects();
    mobile_ads::Reset();
    Manager();
    EXPECT_EQ(Game::VideoAdService::IsInitialized(), c.initialises) << c.enabled << c.onStartup << c.platforms;
  }
  const std::string version = Text(VE::Application::get_veltoVersion());
  // One entry for all four rows shows that the refused rows never reached the bridge. "test"
  // follows m_TestMode.
  EXPECT_EQ(g_VideoInits, (std::vector<std::string>{"ios-game test quiet " + version})) << "this platform's game id";
  Game::VideoAdService::StartUp();
  EXPECT_EQ(g_VideoInits.size(), 1u) << "once";
}

TEST_F(AdManagerTest, TheFourDebugButtonsRunTheirOperations) {
  // The GUI module and a skin must exist before OnGUI is called, and both are taken down at the
  // end of the test.
  CreateIMGUIModule();
  auto* skin = RuntimeApi::New<VE::GUISkin>();
  VE::GUI::DoSetSkin(skin);
  AdManager* manager = Manager();
  GUIOwnerState owner;
  auto click = [&](float x, float y) {
    GUIDisplayState& state = *GetGUIDisplayState(0);
    // A button reacts to a press and a release over the same spot, so OnGUI runs once for each of
    // the two events.
    for (int32_t type : {InputEvent::kMouseDown, InputEvent::kMouseUp}) {
      BeginTestGUIEvent(state, &owner, type, x, y);
      manager->OnGUI();
      EndTestGUIEvent(state);
    }
  };
  click(300, 150);
  EXPECT_TRUE(CallsAfterCreation().empty()) << "the buttons are off by default";
  manager->debugButtons = true;
  // The first and last points lie beside the buttons and must do nothing. The row order matters:
  // the interstitial has to be loaded by its button before the show button can have an effect.
  const struct {
    float x, y;
    const char* call;  // the SDK call the button's operation makes; null: none
  } cases[] = {{150, 150, nullptr},
               {300, 150, "LoadBanner 1"},
               {500, 150, "HideBanner 1"},
               {300, 250, "LoadInterstitial 1"},
               {500, 250, "ShowInterstitial 1"},
               {650, 250, nullptr}};
  for (const auto& c : cases) {
    // This answers the load started by the row before. Without it the show button would find
    // nothing loaded and make no call.
    if (c.call && std::string(c.call) == "ShowInterstitial 1") Event("interstitial loaded");
    const size_t before = CallsAfterCreation().size();
    click(c.x, c.y);
    const Calls calls = CallsAfterCreation();
    if (!c.call) {
      EXPECT_EQ(calls.size(), before) << c.x << ", " << c.y;
      continue;
    }
    // Exactly one new call proves that the click ran one operation, and ran it once for the press
    // and release together.
    ASSERT_EQ(calls.size(), before + 1) << c.x << ", " << c.y;
    EXPECT_EQ(calls.back(), c.call);
  }
  EXPECT_TRUE(AdManager::bannerHidden);
  // Both static pointers still refer to the skin and are cleared before it is destroyed, so
  // neither is left dangling. The module goes last.
  VE::GUI::currentSkin = nullptr;
  VE::GUISkin::current = nullptr;
  VE::Object::DestroyImmediateKeepAssets(skin);
  DestroyIMGUIModule();
}
}  // namespace
