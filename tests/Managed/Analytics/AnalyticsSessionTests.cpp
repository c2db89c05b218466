// Sessions across pauses with a hand-set clock, running time and level events, the device
// information's change tracking, and the user attributes.
#include <string>
#include <vector>

#include "tests/Managed/Analytics/AnalyticsTestSupport.h"

using namespace AnalyticsTests;
using A::AnalyticsStatus;

namespace {

class AnalyticsSessionTest : public AnalyticsTest {
 protected:
  static constexpr int64_t kMinute = 60000;
};

}  // namespace

TEST_F(AnalyticsSessionTest, APauseShorterThanTheTimeOutKeepsTheSessionAndALongerOneStartsANewOne) {
  A::AnalyticsClient* client = Started();
  const int64_t firstSession = client->header->sessionId;
  EXPECT_GT(firstSession, 0);
  client->OnUserInput();
  s_Now = kStart + 5000;
  client->OnPause();
  EXPECT_EQ(client->runState, 2);
  client->OnPause();  // already paused: nothing
  ASSERT_EQ(EventsOf(A::Texts::kRunningTimeType).size(), 1u);
  EXPECT_EQ(EventsOf(A::Texts::kRunningTimeType)[0].members[A::Texts::kRunningSecondsKey], 5);
  EXPECT_EQ(EventsOf(A::Texts::kRunningTimeType)[0].members[A::Texts::kInputCountKey], 1);

  Events().clear();
  s_Now += 29 * kMinute;
  client->OnResume();
  EXPECT_EQ(client->runState, 1);
  EXPECT_EQ(client->header->sessionId, firstSession);
  EXPECT_EQ(client->runningSeconds, 5);
  EXPECT_EQ(client->inputCount, 1);
  EXPECT_TRUE(EventsOf(A::Texts::kSessionStartType).empty());

  client->OnPause();
  Events().clear();
  s_Now += 31 * kMinute;
  client->OnResume();
  EXPECT_NE(client->header->sessionId, firstSession);
  EXPECT_EQ(client->runningSeconds, 0);
  EXPECT_EQ(client->inputCount, 0);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events()[0].Type(), A::Texts::kSessionStartType);
  EXPECT_TRUE(EventsOf(A::Texts::kFirstRunType).empty()) << "once per installation";
  EXPECT_EQ(client->state->GetLong(MakeManagedString(A::Texts::kSessionIdKey), 0), client->header->sessionId);
}

TEST_F(AnalyticsSessionTest, ARestartWithinTheTimeOutResumesTheStoredSessionWithoutAFirstRunEvent) {
  A::AnalyticsClient* client = Started();
  const int64_t session = client->header->sessionId;
  const std::string userId = Utf8(client->userId);
  s_Now = kStart + 10000;
  client->OnQuit();
  EXPECT_EQ(client->runState, 0);
  A::AnalyticsFacade::ResetForTests();
  Events().clear();
  s_Now += 10 * kMinute;
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  EXPECT_EQ(Client()->header->sessionId, session);
  EXPECT_EQ(Utf8(Client()->userId), userId) << "the user id is kept in the state file";
  EXPECT_EQ(Client()->runningSeconds, 10);
  EXPECT_TRUE(EventsOf(A::Texts::kSessionStartType).empty());
  EXPECT_TRUE(EventsOf(A::Texts::kFirstRunType).empty());
  EXPECT_TRUE(EventsOf(A::Texts::kDeviceInfoType).empty()) << "no tracked value changed";
}

TEST_F(AnalyticsSessionTest, LevelLoadsReportWholeSecondsAndKeepTheRemainderForLater) {
  A::AnalyticsClient* client = Started();
  s_Now = kStart + 2500;
  client->OnLevelLoaded(1);
  s_Now = kStart + 3000;
  client->OnLevelLoaded(2);
  s_Now = kStart + 4000;
  client->OnLevelLoaded(3);
  const std::vector<QueuedEvent> running = EventsOf(A::Texts::kRunningTimeType);
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0].members[A::Texts::kRunningSecondsKey], 2);
  EXPECT_FALSE(running[0].members.contains(A::Texts::kInputCountKey)) << "no input, no member";
  EXPECT_EQ(running[1].members[A::Texts::kRunningSecondsKey], 3) << "0.5 s after the report adds nothing";
  const std::vector<QueuedEvent> levels = EventsOf(A::Texts::kCustomEventType);
  ASSERT_EQ(levels.size(), 3u) << "level events skip the hourly allowance and the checks";
  const Json& parameters = levels[0].members[A::Texts::kCustomEventParametersKey];
  EXPECT_EQ(parameters[A::Texts::kLevelIndexKey], 1);
  EXPECT_TRUE(parameters.contains(A::Texts::kSceneCountKey));
  EXPECT_TRUE(parameters.contains(A::Texts::kFirstSceneNameKey));
}

TEST_F(AnalyticsSessionTest, QuitPausesFirstAndStopsAndARelayWithoutAClientIgnoresItsMessages) {
  A::AnalyticsClient* client = Started();
  s_Now = kStart + 3000;
  A::AnalyticsLifecycleRelay* relay = VeltoEngine::Object::FindObjectOfTypeGeneric<A::AnalyticsLifecycleRelay>();
  ASSERT_NE(relay, nullptr);
  relay->OnApplicationPause(true);
  EXPECT_EQ(client->runState, 2);
  relay->OnApplicationPause(false);
  EXPECT_EQ(client->runState, 1);
  relay->OnApplicationQuit();
  EXPECT_EQ(client->runState, 0);
  client->OnQuit();  // already stopped
  relay->client = nullptr;
  relay->OnApplicationPause(true);
  relay->OnLevelWasLoaded(1);
  relay->Update();
  EXPECT_EQ(client->runState, 0);
}

TEST_F(AnalyticsSessionTest, TheDeviceInformationListsItsValuesAndWhatChanged) {
  Started();
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);  // running: nothing new
  Events().clear();
  A::AnalyticsFacade::ResetForTests();
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  EXPECT_TRUE(EventsOf(A::Texts::kDeviceInfoType).empty());
  Client()->OnQuit();
  A::AnalyticsFacade::ResetForTests();

  // A stored client version of an earlier engine: the next session reports the change.
  {
    auto* channel = RuntimeApi::New<A::CloudServiceChannel>();
    channel->Initialize(MakeManagedString(Project()));
    auto* state = RuntimeApi::New<A::AnalyticsStateStore>(channel, MakeManagedString(A::Texts::kStateFileName));
    state->Set(MakeManagedString(A::Texts::kClientVersionKey), MakeManagedString("analytics-0.9"), true);
  }
  Events().clear();
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  const std::vector<QueuedEvent> device = EventsOf(A::Texts::kDeviceInfoType);
  ASSERT_EQ(device.size(), 1u);
  const Json& members = device[0].members;
  EXPECT_EQ(members[A::Texts::kChangedKeysKey], Json::array({A::Texts::kClientVersionKey}));
  EXPECT_EQ(members[A::Texts::kPlatformKey], A::Texts::kIOSPlatformName);
  EXPECT_TRUE(members[A::Texts::kSystemMemoryKey].is_string());
  EXPECT_TRUE(members[A::Texts::kDevelopmentBuildKey].is_boolean());
  for (const char* key : {A::Texts::kDeviceIdKey, A::Texts::kEngineVersionKey, A::Texts::kProcessorTypeKey,
                          A::Texts::kOperatingSystemKey})
    EXPECT_TRUE(members.contains(key)) << key;
  EXPECT_FALSE(members.contains(A::Texts::kAdvertisingIdKey)) << "the ad service is off";
  EXPECT_EQ(device[0].flags, 2);
}

TEST_F(AnalyticsSessionTest, UserAttributesAreSentOnceAndComparedAsStored) {
  A::AnalyticsClient* client = Started();
  EXPECT_EQ(client->SetUserBirthYear(-1), AnalyticsStatus::Ok);
  EXPECT_TRUE(Events().empty()) << "-1 is the default: nothing to send";
  EXPECT_EQ(client->SetUserGender(1), AnalyticsStatus::Ok);
  EXPECT_EQ(client->SetUserGender(1), AnalyticsStatus::Ok);
  EXPECT_EQ(client->SetUserGender(7), AnalyticsStatus::Ok);
  EXPECT_EQ(client->SetUserBirthYear(1990), AnalyticsStatus::Ok);
  EXPECT_EQ(client->SetUserBirthYear(1990), AnalyticsStatus::Ok);
  EXPECT_EQ(client->SetUserId(MakeManagedString("")), AnalyticsStatus::InvalidData);
  EXPECT_EQ(client->SetUserId(MakeManagedString(std::string(101, 'u'))), AnalyticsStatus::SizeLimitReached);
  EXPECT_EQ(client->SetUserId(MakeManagedString("player-1")), AnalyticsStatus::Ok);
  const std::vector<QueuedEvent> sent = EventsOf(A::Texts::kUserInfoType);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].members[A::Texts::kGenderKey], A::Texts::kGenderTexts[1]);
  EXPECT_EQ(sent[1].members[A::Texts::kGenderKey], A::Texts::kGenderTexts[2]);
  EXPECT_EQ(sent[2].members[A::Texts::kBirthYearKey], 1990);
  EXPECT_EQ(sent[3].members[A::Texts::kUserIdAttributeKey], "player-1");
  EXPECT_EQ(sent[3].flags, 2);
  EXPECT_NE(Utf8(client->userId), "player-1") << "the client's own user id stays in the header";
  client->OnPause();
  EXPECT_EQ(client->SetUserGender(0), AnalyticsStatus::NotStarted);
}

TEST_F(AnalyticsSessionTest, AnAdvertisingIdentifierAnswerIsQueuedOnlyWithoutAnError) {
  A::AnalyticsClient* client = Started();
  EXPECT_EQ(client->OnAdvertisingIdentifier(MakeManagedString("ad"), true, MakeManagedString("failed")),
            AnalyticsStatus::Ok);
  EXPECT_EQ(client->OnAdvertisingIdentifier(MakeManagedString(""), true, nullptr), AnalyticsStatus::InvalidData);
  EXPECT_EQ(client->OnAdvertisingIdentifier(MakeManagedString("ad-7"), false, nullptr), AnalyticsStatus::Ok);
  const std::vector<QueuedEvent> device = EventsOf(A::Texts::kDeviceInfoType);
  ASSERT_EQ(device.size(), 1u);
  EXPECT_EQ(device[0].members[A::Texts::kAdvertisingIdKey], "ad-7");
  EXPECT_EQ(device[0].members[A::Texts::kAdvertisingTrackingKey], false);
  EXPECT_EQ(device[0].members[A::Texts::kChangedKeysKey], Json::array({A::Texts::kAdvertisingIdKey}));
}
