// The configuration's defaults and downloaded layout, the JSON-backed store, and the client end
// to end against the loopback peer: the configuration download with its ETag, the dispatcher
// start and the batches the collector receives.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Managed/Analytics/AnalyticsTestSupport.h"

using namespace AnalyticsTests;
using A::AnalyticsStatus;

namespace {

// Checks how the analytics configuration gets its values and what the client does with them. The
// first cases apply JSON text to a fresh default configuration or work on the store alone, without
// a download. The later ones start the client against the test peer: a saved configuration is
// applied during Start, then the download runs while frames are pumped, and a non-null
// serviceConfig marks the start of the dispatcher. To imitate a second process they quit the
// client and reset the facade, leaving the files in the service folder for the next start.
class AnalyticsConfigTest : public AnalyticsTest {
 protected:
  // The null argument means no override of the configuration address; the last one sets the events
  // address that the URL cases fall back to.
  static A::AnalyticsConfig* Defaults() {
    return RuntimeApi::New<A::AnalyticsConfig>(RuntimeApi::New<A::EngineInfoProvider>(), nullptr,
                                               MakeManagedString("https://events.example.com/v1"));
  }
  // Wraps the section in the "analytics" object and applies it to new defaults, so no case sees
  // values from another. A failure is only recorded, since the fatal assertions cannot be used in
  // a function that returns a value.
  static A::AnalyticsConfig* Applied(const std::string& analyticsSection) {
    A::AnalyticsConfig* config = Defaults();
    EXPECT_TRUE(config->ApplyJson(MakeManagedString("{\"analytics\":" + analyticsSection + "}"))) << analyticsSection;
    return config;
  }
  // Copies the managed array into a vector, which the test library can compare and print.
  static std::vector<int32_t> Intervals(A::AnalyticsConfig* config) {
    std::vector<int32_t> values;
    for (size_t i = 0; i < size_t(config->retryIntervals->Length()); ++i)
      values.push_back((*config->retryIntervals)[i]);
    return values;
  }
  // Makes a new channel and store on the same state file at each call, so a second call shows what
  // was really written to disk.
  A::AnalyticsStateStore* BoundStore() {
    auto* channel = RuntimeApi::New<A::CloudServiceChannel>();
    channel->Initialize(MakeManagedString(Project()));  // false once the handler is initialised
    return RuntimeApi::New<A::AnalyticsStateStore>(channel, MakeManagedString(A::Texts::kStateFileName));
  }
  std::string StateFile() const { return ServiceFolder() + "/" + A::Texts::kStateFileName; }
  std::string ConfigFile() const { return ServiceFolder() + "/" + A::Texts::kConfigFileName; }
  /// The peer serves this case's configuration with ETag "v1".
  void ServeConfig(const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the client can ask for it.
    std::ofstream(PeerFiles() + "/" + Project() + A::Texts::kConfigUrlSuffix, std::ios::binary) << text;
  }
  std::vector<PeerRequest> ConfigRequests() const {
    return Requests("/tagged/" + Project() + A::Texts::kConfigUrlSuffix);
  }
  std::vector<PeerRequest> Batches() const {
    std::vector<PeerRequest> batches;
    // The exact comparison keeps the batches of run 1 apart from those of run 12, whose path
    // begins with the same characters.
    for (const PeerRequest& request : Requests("/ok?run=" + std::to_string(m_Run)))
      if (request.path == "/ok?run=" + std::to_string(m_Run)) batches.push_back(request);
    return batches;
  }
};

}  // namespace

TEST_F(AnalyticsConfigTest, TheDefaultsAndTheOverridesAreTheDocumentedOnes) {
  A::AnalyticsConfig* config = Defaults();
  EXPECT_TRUE(config->analyticsOn);
  EXPECT_EQ(Utf8(config->eventUrl), "https://events.example.com/v1");
  // The defaults below are the reference for the later cases, where a rejected value has to leave
  // exactly these numbers.
  EXPECT_EQ(Utf8(config->configUrl), A::Texts::kDefaultConfigUrl) << "no override: the empty default";
  EXPECT_EQ(Intervals(config), (std::vector<int32_t>{5, 10, 30, 60, 300, 900}));
  EXPECT_EQ(config->sessionTimeout, 1800000);
  EXPECT_EQ(config->eventsPerRequest, 30);
  EXPECT_EQ(config->eventsPerBlock, 300);
  EXPECT_EQ(config->flushInterval, 300);
  EXPECT_EQ(config->parameterCharacterLimit, 500);
  // The result does not tell whether anything was applied. Only empty text answers false; an
  // array, an unrelated object and broken JSON answer true and still leave the defaults, as the
  // last check confirms.
  EXPECT_FALSE(config->ApplyJson(MakeManagedString("")));
  EXPECT_TRUE(config->ApplyJson(MakeManagedString("[1,2]"))) << "not an object: an empty store, nothing applied";
  EXPECT_TRUE(config->ApplyJson(MakeManagedString("{\"other\":{}}")));
  EXPECT_TRUE(config->ApplyJson(MakeManagedString("{not json")));
  EXPECT_EQ(config->sessionTimeout, 1800000);
}

TEST_F(AnalyticsConfigTest, ThePlatformListDecidesWhetherAnalyticsStaysOn) {
  EXPECT_TRUE(Applied(R"({"platforms":["android","ios"]})")->analyticsOn);
  // A list with entries has to name "ios", the platform these tests run as, or analytics goes off.
  EXPECT_FALSE(Applied(R"({"platforms":["android","web"]})")->analyticsOn);
  EXPECT_TRUE(Applied(R"({"platforms":[]})")->analyticsOn) << "an empty list changes nothing";
  EXPECT_TRUE(Applied(R"({"platforms":["ios",1]})")->analyticsOn) << "not a list of texts: none";
  // The platform matches here, so the explicit switch alone turns analytics off: both conditions
  // must hold.
  EXPECT_FALSE(Applied(R"({"enabled":false,"platforms":["ios"]})")->analyticsOn);
  EXPECT_TRUE(Applied(R"({"enabled":"no"})")->analyticsOn) << "not a boolean: unchanged";
}

TEST_F(AnalyticsConfigTest, NumbersAreUsedOnlyAsThirtyTwoBitIntegers) {
  // The pointer to member names the field to read after the section was applied, so one loop
  // covers fields of different sections.
  struct Case {
    const char* section;
    int32_t A::AnalyticsConfig::*field;
    int32_t expected;
  };
  // A timeout is given in seconds and kept in milliseconds: 600 becomes 600000. Zero is refused,
  // and 3000000 would become 3000000000, above the 32-bit maximum of 2147483647, so the default of
  // 1800000 stays. For the limits, 30.0 is a fraction type in JSON even though its value is whole,
  // 3000000000 does not fit and "8" is text; these three keep the defaults as well.
  const Case cases[] = {
      {R"({"session":{"timeout":600}})", &A::AnalyticsConfig::sessionTimeout, 600000},
      {R"({"session":{"timeout":0}})", &A::AnalyticsConfig::sessionTimeout, 1800000},
      {R"({"session":{"timeout":3000000}})", &A::AnalyticsConfig::sessionTimeout, 1800000},
      {R"({"limits":{"user_id_max":30}})", &A::AnalyticsConfig::userIdLimit, 30},
      {R"({"limits":{"user_id_max":30.0}})", &A::AnalyticsConfig::userIdLimit, 100},
      {R"({"limits":{"user_id_max":3000000000}})", &A::AnalyticsConfig::userIdLimit, 100},
      {R"({"limits":{"currency_max":"8"}})", &A::AnalyticsConfig::currencyLimit, 20},
      {R"({"limits":{"project_id_max":7,"product_id_max":9,"event_name_max":11}})", &A::AnalyticsConfig::eventNameLimit,
       11},
      {R"({"session":{"dispatch":{"events_per_block":7,"flush_interval":9}}})", &A::AnalyticsConfig::flushInterval, 9},
      {R"({"session":{"dispatch":{"events_per_request":4}}})", &A::AnalyticsConfig::eventsPerRequest, 4},
      {R"({"events":{"custom":{"per_hour":5,"max_params":2,"max_param_chars":40}}})",
       &A::AnalyticsConfig::customEventsPerHour, 5},
      {R"({"events":{"custom":{"max_params":2}}})", &A::AnalyticsConfig::parameterCountLimit, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Applied(c.section)->*c.field, c.expected) << c.section;
}

TEST_F(AnalyticsConfigTest, RetryIntervalsAreTakenOnlyWhenEveryElementIsAPositiveInteger) {
  EXPECT_EQ(Intervals(Applied(R"({"session":{"retry_intervals":[1,2,3]}})")), (std::vector<int32_t>{1, 2, 3}));
  // The list is taken whole or not at all: in "[1,0,3]" the two good elements are dropped together
  // with the zero. An empty list counts as unusable too.
  const std::vector<int32_t> defaults{5, 10, 30, 60, 300, 900};
  for (const char* list : {"[1,0,3]", "[1,-2]", "[1,2.5]", "[\"5\"]", "[]", "[3000000000]"})
    EXPECT_EQ(Intervals(Applied(std::string(R"({"session":{"retry_intervals":)") + list + "}}")), defaults) << list;
}

TEST_F(AnalyticsConfigTest, AConfigurationMovesTheEventsOnlyToHttpsOnTheConfiguredHostOrALoopbackTestPeer) {
  // Test mode is switched off for the table so that its loopback row is refused; the same address
  // is accepted once the mode is on again.
  connect->m_VeltoAnalyticsSettings.m_TestMode = false;
  struct Case {
    const char* url;
    const char* expected;
  };
  // The host is compared without regard to case, and port and path may differ. Plain http, another
  // host or a user name before the host leave the default address, which ends in v1.
  const Case cases[] = {
      {"https://events.example.com/v2", "https://events.example.com/v2"},
      {"https://EVENTS.example.com:8443/v3", "https://EVENTS.example.com:8443/v3"},
      {"http://events.example.com/v2", "https://events.example.com/v1"},
      {"https://elsewhere.example.net/v2", "https://events.example.com/v1"},
      {"https://user@events.example.com/v2", "https://events.example.com/v1"},
      {"http://127.0.0.1:9/collect", "https://events.example.com/v1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(Applied(std::string(R"({"events_url":")") + c.url + "\"}")->eventUrl), c.expected) << c.url;
  connect->m_VeltoAnalyticsSettings.m_TestMode = true;
  EXPECT_EQ(Utf8(Applied(R"({"events_url":"http://127.0.0.1:9/collect"})")->eventUrl), "http://127.0.0.1:9/collect");
  EXPECT_EQ(Utf8(Applied(R"({"events_url":"https://127.attacker.example/collect"})")->eventUrl),
            "https://events.example.com/v1")
      << "a name that only begins like a loopback address";
}

TEST_F(AnalyticsConfigTest, TheStoreAnswersDefaultsForMissingAndUnusableValues) {
  // This store is built from text alone, without a channel or file behind it.
  auto* store = RuntimeApi::New<A::AnalyticsStateStore>(MakeManagedString(
      R"({"b":true,"n":5,"big":5000000000,"f":1.5,"s":"text","z":null,"l":["a","b"],"mixed":["a",1],"ints":[1,2],"o":{"x":1}})"));
  const auto key = [](const char* text) { return MakeManagedString(text); };
  EXPECT_TRUE(store->GetBool(key("b"), false));
  // Types are not converted: the number 5 is no boolean and gives the default.
  EXPECT_FALSE(store->GetBool(key("n"), false));
  EXPECT_EQ(store->GetInt(key("n"), -1), 5);
  // 5000000000 is beyond 32 bits, so the int getter answers its default while the long getter
  // below returns the number.
  EXPECT_EQ(store->GetInt(key("big"), -1), -1);
  EXPECT_EQ(store->GetInt(key("f"), -1), -1);
  EXPECT_EQ(store->GetLong(key("big"), -1), 5000000000);
  EXPECT_EQ(Utf8(store->GetText(key("s"), nullptr)), "text");
  EXPECT_EQ(Utf8(store->GetText(key("z"), key("default"))), "<null>") << "a null value answers null";
  // A missing key gives the default, unlike the key above, which is present with a null value and
  // hides it.
  EXPECT_EQ(Utf8(store->GetText(key("missing"), key("default"))), "default");
  EXPECT_EQ(store->GetTextList(key("l"), nullptr)->get_Count(), 2);
  // One element that is not text makes the whole list unusable, and the default, here null, is
  // returned.
  EXPECT_EQ(store->GetTextList(key("mixed"), nullptr), nullptr);
  EXPECT_EQ(store->GetIntArray(key("ints"), nullptr)->Length(), 2);
  EXPECT_EQ(store->GetSection(key("o"))->GetInt(key("x"), 0), 1);
  EXPECT_EQ(store->GetSection(key("s")), nullptr);
}

TEST_F(AnalyticsConfigTest, SavingSetsAndMergesWriteTheFileOnlyForAChange) {
  A::AnalyticsStateStore* store = BoundStore();
  ManagedString* key = MakeManagedString(A::Texts::kLastActiveTimeKey);
  store->Set(key, Boxed<int64_t>(42), true);
  ASSERT_TRUE(std::filesystem::exists(StateFile()));
  // With the file deleted, its return would prove another write; the checks below rely on this.
  std::filesystem::remove(StateFile());
  store->Set(key, Boxed<int64_t>(42), true);
  EXPECT_FALSE(std::filesystem::exists(StateFile())) << "the same value twice writes once";
  A::AnalyticsMembers* same = Dictionary();
  Put(same, A::Texts::kLastActiveTimeKey, Boxed<int64_t>(42));
  store->Merge(same, true);
  EXPECT_FALSE(std::filesystem::exists(StateFile())) << "a merge of equal entries writes nothing";
  // With the last argument false the value stays in memory only, so the file is still absent.
  store->Set(MakeManagedString("unsaved"), Boxed<int64_t>(1), false);
  EXPECT_FALSE(std::filesystem::exists(StateFile()));
  // The merge now holds one equal entry and one new one. The new one is enough to trigger the
  // save, which writes the complete state, including "unsaved".
  Put(same, A::Texts::kSessionIdKey, Boxed<int64_t>(7));
  store->Merge(same, true);
  EXPECT_EQ(ReadFile(StateFile()), R"({"last_active":42,"unsaved":1,"sessionid":7})")
      << "the values set without saving reach the file with the next save";
  // A second store on the same file has none of the first one's memory, so the 7 must come from
  // disk.
  A::AnalyticsStateStore* reread = BoundStore();
  EXPECT_EQ(reread->GetLong(MakeManagedString(A::Texts::kSessionIdKey), 0), 7);
  std::ofstream(StateFile()) << "not json";
  EXPECT_EQ(BoundStore()->GetMembers()->get_Count(), 0) << "an unreadable file gives an empty state";
}

TEST_F(AnalyticsConfigTest, TheDownloadSendsItsHeadersStoresTheETagAndA304LeavesTheSavedConfiguration) {
  // The peer must have the file before Start, which sets off the download. The value 1 for
  // events_per_request is followed up to the dispatcher's settings at the end.
  ServeConfig(R"({"analytics":{"limits":{"user_id_max":12},"session":{"dispatch":{"events_per_request":1}}}})");
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::AnalyticsClient* client = Client();
  const std::string userId = Utf8(client->userId);
  ASSERT_TRUE(FramesUntil([&] { return client->serviceConfig != nullptr; })) << "the dispatcher never started";
  EXPECT_EQ(client->config->userIdLimit, 12) << "a changed download is applied";
  EXPECT_EQ(Utf8(client->state->GetText(MakeManagedString(A::Texts::kETagKey), nullptr)), "\"v1\"");
  const std::string saved = ReadFile(ConfigFile());
  EXPECT_NE(saved.find("user_id_max"), std::string::npos);
  std::vector<PeerRequest> requests = ConfigRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Nothing has been downloaded yet, so there is no ETag to send.
  EXPECT_EQ(requests[0].Header("If-None-Match"), "<none>");
  EXPECT_EQ(requests[0].Header(A::Texts::kPlatformKey), A::Texts::kIOSPlatformName);
  EXPECT_EQ(requests[0].Header(A::Texts::kUserIdKey), userId);
  // A result of 0 from rfind limited to position 0 means the header begins with the prefix; what
  // follows it is left open.
  EXPECT_EQ(requests[0].Header(A::Texts::kClientVersionKey).rfind(A::Texts::kClientVersionPrefix, 0), 0u);

  // The next start (a new process): the saved configuration first, then a 304.
  client->OnQuit();
  // Drops the facade's client but not the files, so the next Start makes a new client that finds
  // the saved configuration and ETag.
  A::AnalyticsFacade::ResetForTests();
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  client = Client();
  // No frame has been pumped since Start, so the 12 can only come from the saved file, not from
  // the peer.
  EXPECT_EQ(client->config->userIdLimit, 12) << "the saved configuration is applied at start-up";
  ASSERT_TRUE(FramesUntil([&] { return client->serviceConfig != nullptr; })) << "a 304 still starts the dispatcher";
  requests = ConfigRequests();
  // The peer's requests of both starts are counted together; index 1 is the one made by the
  // second.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(ReadFile(ConfigFile()), saved) << "byte-identical after the 304";
  // The dispatcher gets the configured value of 1 and not the default 30, while the retry
  // intervals, absent from the file, are the six defaults.
  EXPECT_EQ(client->serviceConfig->maxNumberOfEventInRequest, 1);
  EXPECT_EQ(Utf8(client->serviceConfig->eventUrl), EventUrl());
  EXPECT_EQ(client->serviceConfig->networkFailureRetryIntervals->Length(), 6);
}

TEST_F(AnalyticsConfigTest, AFailedDownloadKeepsTheSavedConfigurationAndStillStartsTheDispatcher) {
  // A configuration saved by an earlier run; the peer has no file for this project and fails
  // the request.
  const std::string saved = R"({"analytics":{"limits":{"user_id_max":12}}})";
  // The client has not run yet in this case, so the folder for the prepared file is made here.
  std::filesystem::create_directories(ServiceFolder());
  std::ofstream(ConfigFile(), std::ios::binary) << saved;
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::AnalyticsClient* client = Client();
  // Checked before frames are pumped: the saved limit is in force while the download is still
  // open.
  EXPECT_EQ(client->config->userIdLimit, 12);
  ASSERT_TRUE(FramesUntil([&] { return client->serviceConfig != nullptr; }));
  EXPECT_EQ(ReadFile(ConfigFile()), saved);
  // No ETag was stored by the failed request, so the next one would not be conditional on a file
  // that never arrived.
  EXPECT_EQ(client->state->GetText(MakeManagedString(A::Texts::kETagKey), nullptr), nullptr);
  EXPECT_EQ(client->config->userIdLimit, 12) << "the unchanged file applied again";
}

TEST_F(AnalyticsConfigTest, TheCollectorReceivesTheSessionStartBatchWithTheSessionHeader) {
  ServeConfig(R"({"analytics":{"enabled":true}})");
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::AnalyticsClient* client = Client();
  const std::string userId = Utf8(client->userId);
  const auto sessionStartPosted = [&] {
    // The type is searched for with its quotes, so a longer name that merely contains it does not
    // match.
    for (const PeerRequest& batch : Batches())
      if (batch.body.find(std::string("\"") + A::Texts::kSessionStartType + "\"") != std::string::npos) return true;
    return false;
  };
  // The dispatcher has to be running before the pause, so that it is there to send the block the
  // pause writes out.
  ASSERT_TRUE(FramesUntil([&] { return client->serviceConfig != nullptr; }));
  // The device information keeps the producer's block open until a flush: the pause writes
  // it out, and the dispatcher sends every block.
  client->OnPause();
  ASSERT_TRUE(FramesUntil(sessionStartPosted));
  // The batches are read again and the header is checked on each of them, not only on the one with
  // the session start.
  for (const PeerRequest& batch : Batches()) {
    const Json body = Json::parse(batch.body);
    const Json& header = body[A::Texts::kBatchHeaderKey];
    EXPECT_EQ(header[A::Texts::kProjectIdKey], Project());
    EXPECT_EQ(header[A::Texts::kUserIdKey], userId);
    EXPECT_EQ(header[A::Texts::kPlatformKey], A::Texts::kIOSPlatformName);
    EXPECT_EQ(header[A::Texts::kSessionIdKey], client->header->sessionId);
    EXPECT_TRUE(body[A::Texts::kEventsSectionKey].is_array());
    EXPECT_EQ(batch.Header(A::Texts::kDebugHeaderKey), "<none>") << "not a development build";
  }
}

TEST_F(AnalyticsConfigTest, AConfigurationThatSwitchesAnalyticsOffKeepsTheNextStartFromTheDispatcher) {
  // The list lacks the platform the tests run as, which switches analytics off without the
  // "enabled" member.
  ServeConfig(R"({"analytics":{"platforms":["android"]}})");
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::AnalyticsClient* client = Client();
  ASSERT_TRUE(FramesUntil([&] { return client->serviceConfig != nullptr; }))
      << "on while the download completes: the dispatcher starts with the reloaded values";
  EXPECT_FALSE(client->config->analyticsOn) << "the changed configuration is reloaded";
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::AnalyticsDisabled);
  client->OnQuit();
  A::AnalyticsFacade::ResetForTests();
  // The first start ran with analytics on and queued its records; without this the check for an
  // empty queue would see those.
  Events().clear();
  ASSERT_EQ(Start(), AnalyticsStatus::Ok) << "switched off remotely, the start still answers 0";
  client = Client();
  EXPECT_FALSE(client->config->analyticsOn);
  EXPECT_TRUE(Events().empty()) << "no session while analytics is off";
  // The configuration is still requested while analytics is off: one request from each start makes
  // two.
  ASSERT_TRUE(FramesUntil([&] { return ConfigRequests().size() == 2; }));
  // There is no event to wait for when something must not happen, so 50 more updates give the
  // client time to handle the answer before the dispatcher is found not started.
  for (int i = 0; i < 50; ++i) GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_EQ(client->serviceConfig, nullptr);
}
