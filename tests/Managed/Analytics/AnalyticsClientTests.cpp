// The analytics client's start-up, custom events, transactions and facade: status codes,
// limits, the hourly allowance and the records queued.
#include <string>
#include <vector>

#include "Managed/Engine/Object.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/Managed/Analytics/AnalyticsTestSupport.h"

using namespace AnalyticsTests;
using A::AnalyticsStatus;

namespace {
// Drives the analytics client through its static facade and directly, and checks the status code
// each call returns together with the records it leaves in the event queue. The facade holds at
// most one client: its forwarders answer with a fixed code until a start creates one, and with the
// client's own answer afterwards. Cases about start-up call Start and read the queue from its
// first record, while the others begin with Started, which hands over a running client and an
// empty queue. Time comes from the test clock, so the hourly allowance is crossed by setting it,
// not by waiting.
class AnalyticsClientTest : public AnalyticsTest {};
}  // namespace

TEST_F(AnalyticsClientTest, WithoutAClientTheForwardersAnswerNotStartedAndCreateNothing) {
  EXPECT_EQ(A::AnalyticsFacade::SetUserId(MakeManagedString("u")), AnalyticsStatus::NotStarted);
  EXPECT_EQ(A::AnalyticsFacade::SetUserGender(0), AnalyticsStatus::NotStarted);
  EXPECT_EQ(A::AnalyticsFacade::SetUserBirthYear(1990), AnalyticsStatus::NotStarted);
  EXPECT_EQ(A::AnalyticsFacade::TransactionWithoutExtras(MakeManagedString("p"), 1.0, MakeManagedString("EUR")),
            AnalyticsStatus::NotStarted);
  EXPECT_EQ(A::AnalyticsFacade::CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::NotStarted);
  EXPECT_EQ(Utf8(A::AnalyticsFacade::GetServiceFolderName()), A::Texts::kNoClientFolderName);
  // Read last, after the forwarders have run, so a client created by one of them would show here.
  EXPECT_EQ(A::AnalyticsFacade::GetClient(), nullptr);
}

TEST_F(AnalyticsClientTest, AnUnsupportedPlatformAnswersSevenEverywhereAndMakesNoGameObject) {
  // The client for platform 24 is put in place before Start, which then finds it and passes its
  // answer on. The arguments below are ordinary ones, so the code can only come from the platform.
  A::AnalyticsFacade::CreateClientFor(24);
  EXPECT_EQ(Start(), AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(A::AnalyticsFacade::SetUserId(MakeManagedString("u")), AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(A::AnalyticsFacade::SetUserGender(1), AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(A::AnalyticsFacade::SetUserBirthYear(1990), AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(A::AnalyticsFacade::Transaction(MakeManagedString("p"), 1.0, MakeManagedString("EUR"), nullptr, nullptr),
            AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(A::AnalyticsFacade::CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::UnsupportedPlatform);
  EXPECT_EQ(Utf8(A::AnalyticsFacade::GetServiceFolderName()), A::Texts::kUnsupportedFolderName);
  EXPECT_EQ(VeltoEngine::Object::FindObjectOfTypeGeneric<A::AnalyticsLifecycleRelay>(), nullptr);
  EXPECT_TRUE(Events().empty());
}

TEST_F(AnalyticsClientTest, TheAutomaticStartSkipsTheWebPlayerAndPlatform28) {
  // One reason per call: platform 28 with the flag off, then another platform with the flag on, so
  // neither skip can hide the other.
  A::AnalyticsFacade::AutoStartOn(28, false);
  A::AnalyticsFacade::AutoStartOn(8, true);
  EXPECT_EQ(A::AnalyticsFacade::GetClient(), nullptr);
}

TEST_F(AnalyticsClientTest, SettingsThatSwitchAnalyticsOffAnswerTwoOutsideTestMode) {
  // Test mode has to go off first, since the disabled setting counts only outside it.
  connect->m_VeltoAnalyticsSettings.m_TestMode = false;
  connect->m_VeltoAnalyticsSettings.m_Enabled = false;
  EXPECT_EQ(Start(), AnalyticsStatus::AnalyticsDisabled);
  // This refusal comes before a client is made, unlike the one for a bad project id, which leaves
  // a client behind.
  EXPECT_EQ(A::AnalyticsFacade::GetClient(), nullptr);
}

TEST_F(AnalyticsClientTest, TheFirstStartMakesTheHiddenRelayAndQueuesSessionStartThenFirstRun) {
  // Capturing begins before Start, so the search for the user id at the end covers the whole
  // start-up output.
  LogCapture log;
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::AnalyticsClient* client = Client();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->runState, 1);
  const std::vector<std::string> types = Types();
  // Later records may follow the first four, so only a lower bound is required; it also guards the
  // indexing below.
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(types[0], A::Texts::kSessionStartType);
  EXPECT_EQ(types[1], A::Texts::kFirstRunType);
  EXPECT_EQ(types[2], A::Texts::kDeviceInfoType);
  EXPECT_EQ(types[3], A::Texts::kCustomEventType) << "the first scene's level event";
  EXPECT_EQ(Events()[0].flags, 1);
  EXPECT_EQ(Events()[2].flags, 2);
  EXPECT_EQ(Events()[0].members[A::Texts::kTimestampKey], kStart);
  EXPECT_EQ(Events()[3].members[A::Texts::kCustomEventNameKey], A::Texts::kLevelEventName);

  A::AnalyticsLifecycleRelay* relay = VeltoEngine::Object::FindObjectOfTypeGeneric<A::AnalyticsLifecycleRelay>();
  ASSERT_NE(relay, nullptr);
  EXPECT_FALSE(relay->mouseInput) << "touch input on the handheld player";
  // The component and the object holding it carry different flags, so they are checked one by one.
  EXPECT_EQ(int32_t(relay->get_hideFlags()), 3);
  EXPECT_EQ(int32_t(relay->holder->get_hideFlags()), 61);
  EXPECT_EQ(Utf8(relay->holder->get_name()), A::Texts::kHiddenObjectName);
  EXPECT_EQ(Utf8(A::AnalyticsFacade::GetServiceFolderName()), ServiceFolder());
  const std::string userId = Utf8(client->userId);
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens. Index 14 is the first digit of
  // the third group (8 + 1 + 4 + 1), which holds the version.
  EXPECT_EQ(userId.size(), 36u);
  EXPECT_EQ(userId[14], '4') << "a version-4 UUID";
  EXPECT_EQ(log.Text().find(userId), std::string::npos) << "no identifier reaches the log";
}

TEST_F(AnalyticsClientTest, ASecondStartWhileRunningAnswersZeroAndKeepsTheFirstChannel) {
  ASSERT_EQ(Start(), AnalyticsStatus::Ok);
  A::CloudServiceChannel* first = Client()->channel;
  // The first start's records are removed so that anything a second start queued would be seen.
  Events().clear();
  EXPECT_EQ(Start(), AnalyticsStatus::Ok);
  EXPECT_EQ(Client()->channel, first);
  EXPECT_TRUE(Events().empty());
}

TEST_F(AnalyticsClientTest, StartUpRefusesAnEmptyOrTooLongProjectId) {
  // The client exists after this refusal but has no channel, and so the folder name is still the
  // one given without a client.
  EXPECT_EQ(A::AnalyticsFacade::Start(MakeManagedString("")), AnalyticsStatus::InvalidData);
  EXPECT_EQ(Client()->channel, nullptr) << "refused before the channel is kept";
  EXPECT_EQ(Utf8(A::AnalyticsFacade::GetServiceFolderName()), A::Texts::kNoClientFolderName);
  // The length check has its own code, distinct from the one for an empty id.
  EXPECT_EQ(A::AnalyticsFacade::Start(MakeManagedString(std::string(101, 'p'))), AnalyticsStatus::SizeLimitReached);
  EXPECT_EQ(Client()->runState, 0);
  EXPECT_EQ(A::AnalyticsFacade::CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::NotStarted);
  // The same client can be started after refusals, because its run state stayed 0 and nothing of
  // the refused ids was kept.
  EXPECT_EQ(Start(), AnalyticsStatus::Ok);
  EXPECT_EQ(Utf8(Client()->header->projectId), Project()) << "the refused id does not stay in the header";
}

TEST_F(AnalyticsClientTest, CustomEventChecksAnswerTheirCodes) {
  A::AnalyticsClient* client = Started();
  // One call of CustomEvent and its code. A count of -1 passes a null dictionary, whereas 0 passes
  // an empty one to which the text entry can be added.
  struct Case {
    const char* what;
    std::string name;
    int parameters;         // entries "k0".."kN" with the value 1, or -1 for none
    std::string textValue;  // an extra entry "t" with this text when not empty
    AnalyticsStatus expected;
  };
  // Limits are tested in pairs, the last accepted value next to the first refused one. The
  // character total covers keys and values but not the event name: "e" with 500 characters of
  // parameters still passes.
  const Case cases[] = {
      {"no parameters", "e", -1, "", AnalyticsStatus::Ok},
      {"ten parameters", "e", 10, "", AnalyticsStatus::Ok},
      {"eleven parameters", "e", 11, "", AnalyticsStatus::TooManyParameters},
      {"empty name", "", -1, "", AnalyticsStatus::InvalidData},
      {"name of 100", std::string(100, 'n'), -1, "", AnalyticsStatus::Ok},
      {"name of 101", std::string(101, 'n'), -1, "", AnalyticsStatus::SizeLimitReached},
      // "t" plus 499 characters: 500 in all.
      {"500 characters", "e", 0, std::string(499, 'x'), AnalyticsStatus::Ok},
      {"501 characters", "e", 0, std::string(500, 'x'), AnalyticsStatus::SizeLimitReached},
  };
  for (const Case& c : cases) {
    A::AnalyticsMembers* parameters = c.parameters < 0 ? nullptr : Dictionary();
    // Ten entries come to only 30 characters ("k0" plus "1" is 3), far below 500, so the count
    // alone decides these cases.
    for (int i = 0; i < c.parameters; ++i) Put(parameters, "k" + std::to_string(i), Boxed<int32_t>(1));
    if (!c.textValue.empty()) Put(parameters, "t", MakeManagedString(c.textValue));
    EXPECT_EQ(client->CustomEvent(MakeManagedString(c.name), parameters), c.expected) << c.what;
  }
  // Keys "ab" (2) + "1.5" (3) + "c" (1) + a null value (only its key counts).
  A::AnalyticsMembers* mixed = Dictionary();
  Put(mixed, "ab", Boxed<double>(1.5));
  Put(mixed, "c", nullptr);
  // Booleans, characters and the largest unsigned 64-bit number are accepted as values too.
  Put(mixed, "flag", Boxed<bool>(true));
  Put(mixed, "ch", Boxed<char16_t>(u'x'));
  Put(mixed, "big", Boxed<uint64_t>(18446744073709551615ull));
  EXPECT_EQ(client->CustomEvent(MakeManagedString("mixed"), mixed), AnalyticsStatus::Ok);
  A::AnalyticsMembers* list = Dictionary();
  // The list is empty, so its type and not its length causes the refusal; the nested dictionary
  // below fails in the same way.
  Put(list, "l", RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>());
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), list), AnalyticsStatus::InvalidData);
  A::AnalyticsMembers* nested = Dictionary();
  Put(nested, "d", Dictionary());
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), nested), AnalyticsStatus::InvalidData);

  const std::vector<QueuedEvent> sent = EventsOf(A::Texts::kCustomEventType);
  // Four table rows and the mixed event were accepted, which makes index 1 the event with ten
  // parameters and index 4 the mixed one.
  ASSERT_EQ(sent.size(), 5u) << "only the accepted events are queued";
  EXPECT_FALSE(sent[0].members.contains(A::Texts::kCustomEventParametersKey)) << "no dictionary, no member";
  EXPECT_EQ(sent[1].members[A::Texts::kCustomEventParametersKey]["k9"], 1);
  EXPECT_EQ(sent[4].members[A::Texts::kCustomEventParametersKey]["c"], nullptr);
  EXPECT_EQ(sent[4].flags, 0);
}

TEST_F(AnalyticsClientTest, TheHourlyAllowanceRefusesThe101stAndRenewsAfterAnHour) {
  A::AnalyticsClient* client = Started();
  // Eleven entries are one over the limit, so this dictionary is refused on its count each time.
  A::AnalyticsMembers* tooMany = Dictionary();
  for (int i = 0; i < 11; ++i) Put(tooMany, "k" + std::to_string(i), nullptr);
  // Accepted and refused calls alternate. If refusals used the allowance, it would be gone after
  // 50 rounds and the call at i = 50 would fail.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(client->CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::Ok) << i;
    // A refused event uses none of the allowance.
    ASSERT_EQ(client->CustomEvent(MakeManagedString("e"), tooMany), AnalyticsStatus::TooManyParameters);
  }
  // One millisecond short of an hour after the start; the next step completes the hour.
  s_Now = kStart + 3599999;
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::TooManyRequests);
  s_Now = kStart + 3600000;
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::Ok);
  // 100 from the loop and one after the renewal; the refused calls queued nothing.
  EXPECT_EQ(EventsOf(A::Texts::kCustomEventType).size(), 101u);
}

TEST_F(AnalyticsClientTest, TransactionsAreNumberedFromOneAndCarryTheirExtrasOnlyWhenGiven) {
  A::AnalyticsClient* client = Started();
  const auto text = [](const char* value) { return value ? MakeManagedString(value) : nullptr; };
  // Four refusals come first, an empty and an overlong text for both currency and product, so the
  // number 1 checked later shows that none of them was counted.
  EXPECT_EQ(client->Transaction(text("sku"), 1.0, text(""), nullptr, nullptr), AnalyticsStatus::InvalidData);
  EXPECT_EQ(client->Transaction(text(""), 1.0, text("EUR"), nullptr, nullptr), AnalyticsStatus::InvalidData);
  EXPECT_EQ(client->Transaction(text("sku"), 1.0, MakeManagedString(std::string(21, 'c')), nullptr, nullptr),
            AnalyticsStatus::SizeLimitReached);
  EXPECT_EQ(client->Transaction(MakeManagedString(std::string(101, 'p')), 1.0, text("EUR"), nullptr, nullptr),
            AnalyticsStatus::SizeLimitReached);
  EXPECT_EQ(client->Transaction(text("sku"), 2.5, text("EUR"), nullptr, nullptr), AnalyticsStatus::Ok);
  // A signature without a receipt still makes the extra section, which then holds the signature
  // alone; with both given it has two members.
  EXPECT_EQ(client->Transaction(text("sku"), 3.0, text("USD"), nullptr, text("sig")), AnalyticsStatus::Ok);
  EXPECT_EQ(client->Transaction(text("sku"), 3.0, text("USD"), text("rec"), text("sig")), AnalyticsStatus::Ok);
  const std::vector<QueuedEvent> sent = EventsOf(A::Texts::kTransactionType);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].members[A::Texts::kTransactionNumberKey], 1) << "a refused one does not advance the counter";
  EXPECT_FALSE(sent[0].members.contains(A::Texts::kTransactionExtraKey));
  EXPECT_EQ(sent[0].members[A::Texts::kAmountKey], 2.5);
  EXPECT_EQ(sent[0].members[A::Texts::kCurrencyKey], "EUR");
  EXPECT_EQ(sent[0].flags, 1);
  EXPECT_EQ(sent[1].members[A::Texts::kTransactionNumberKey], 2);
  EXPECT_EQ(sent[1].members[A::Texts::kTransactionExtraKey], Json::parse(R"({"signature":"sig"})"));
  EXPECT_EQ(sent[2].members[A::Texts::kTransactionExtraKey].size(), 2u);
  // The state store keeps the last number used, here 3, not the next one.
  EXPECT_EQ(client->state->GetLong(MakeManagedString(A::Texts::kTransactionNumberKey), 0), 3);
}

TEST_F(AnalyticsClientTest, AConfigurationThatSwitchesAnalyticsOffKeepsTheStartButRefusesEvents) {
  A::AnalyticsClient* client = Started();
  // The flag is changed on the running client without a restart, so the calls below must read it
  // at the time they are made.
  client->config->analyticsOn = false;
  EXPECT_EQ(client->CustomEvent(MakeManagedString("e"), nullptr), AnalyticsStatus::AnalyticsDisabled);
  EXPECT_EQ(client->Transaction(MakeManagedString("p"), 1.0, MakeManagedString("EUR"), nullptr, nullptr),
            AnalyticsStatus::AnalyticsDisabled);
  EXPECT_EQ(client->SetUserId(MakeManagedString("u")), AnalyticsStatus::AnalyticsDisabled);
  EXPECT_TRUE(Events().empty());
}
