// The remote configuration (the record applied and its typed lookups, the fetch's states and
// callbacks, refused addresses and replies), the store check's reply and its daily rule, and
// the promotion's showing rule.
#include <gtest/gtest.h>

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/ImagePopup.h"
#include "Game/Services/NativeReplyReceiver.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace {
using namespace game_services_tests;
using Game::RemoteConfigFetcher;
using Game::RemoteConfigStore;
using Game::StoreInfoCheck;
namespace VE = VeltoEngine;
namespace rc = game_content::remote_config;

// The fetcher, the store check and the popup keep static state, so it is reset on both sides of a
// test: before, against leftovers of other tests, and after, so that a clock set here does not
// reach the next fixture. The base fixture is set up first and torn down last, and the resets run
// while its services are up.
class RemoteConfigTest : public GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    RemoteConfigFetcher::ForgetInstance();
    StoreInfoCheck::ForgetRunState();
    Game::ImagePopup::ForgetInstance();
    Game::ImagePopup::s_NowForTests = 0;
    StoreInfoCheck::s_NowForTests = 0;
  }
  void TearDown() override {
    RemoteConfigFetcher::ForgetInstance();
    StoreInfoCheck::ForgetRunState();
    Game::ImagePopup::ForgetInstance();
    Game::ImagePopup::s_NowForTests = 0;
    StoreInfoCheck::s_NowForTests = 0;
    GameServicesTest::TearDown();
  }
  // Each callback adds its name and a semicolon to m_Heard, so one string shows which callbacks
  // ran, how often and in what order, as in "ok;done;". The delegate keeps the bare pointer, so
  // the name has to be a literal or something else that outlives the callback.
  System::Action* Note(const char* name) {
    return System::MakeCallableDelegate<System::Action>([this, name] {
      m_Heard += name;
      m_Heard += ";";
    });
  }
  RemoteConfigFetcher* NewFetcher() {
    return RuntimeApi::New<VE::GameObject>(S("Fetcher"))->AddComponentGeneric<RemoteConfigFetcher>();
  }
  // The "<unset>" default tells a missing key from a stored empty text; the two mean different
  // things in several tests below.
  static std::string Pref(const char* key) { return Text(VE::PlayerPrefs::GetString(S(key), S("<unset>"))); }
  std::string m_Heard;
};

TEST_F(RemoteConfigTest, ARecordIsStoredWholeWithItsValuesCopiedOut) {
  // The flags value is 4294967301, which is 2^32 + 5: too wide for 32 bits, so the getter gives 5.
  // The share text equals the built-in default on purpose, the one case in which a value is read
  // back although nothing was stored for it.
  const std::string record = std::string("{\"") + rc::record::kVersion + "\":\"1.4\",\"" + rc::record::kNotice +
                             "\":\"hello\",\"" + rc::record::kShare + "\":\"" + rc::defaults::kShare + "\",\"" +
                             rc::record::kFlags + "\":4294967301,\"" + rc::record::kSupport + "\":\"help\",\"" +
                             rc::record::kUpdateAddress + "\":\"https://u\",\"" + rc::record::kSpecialAddress +
                             "\":\"https://s/1.0/\"}";
  RemoteConfigStore::ApplyRecord(S(record));
  EXPECT_EQ(Pref(game_content::preferences::kRemoteRecord), record);
  EXPECT_EQ(Text(RemoteConfigStore::GetLatestVersion()), "1.4");
  EXPECT_EQ(Text(RemoteConfigStore::GetNoticeText()), "hello");
  EXPECT_EQ(Pref(game_content::preferences::kRemoteShare), "<unset>") << "the default share text is not stored";
  EXPECT_EQ(Text(RemoteConfigStore::GetShareText()), rc::defaults::kShare);
  EXPECT_EQ(RemoteConfigStore::GetFlags(), 5) << "the low 32 bits";
  EXPECT_EQ(Text(RemoteConfigStore::GetSupportText()), "help");
  EXPECT_EQ(Text(RemoteConfigStore::GetUpdateUrl()), "https://u");
  EXPECT_EQ(Text(RemoteConfigStore::GetSpecialUpdateUrl()), "https://s/1.0/");
}

TEST_F(RemoteConfigTest, MalformedOrOversizedRecordsAreLoggedAndStoreNothing) {
  // This record is well-formed JSON of 70,008 characters, so only its size can get it refused. Of
  // the others, the first is broken, while the array and the bare text are valid JSON but no
  // object.
  const std::string huge = "{\"x\":\"" + std::string(70000, 'a') + "\"}";
  for (const std::string& bad : {std::string("{not json"), std::string("[1,2]"), std::string("\"text\""), huge}) {
    LogCapture log;
    RemoteConfigStore::ApplyRecord(S(bad));
    EXPECT_EQ(Pref(game_content::preferences::kRemoteRecord), "<unset>") << bad.substr(0, 20);
    EXPECT_TRUE(log.Contains("refused")) << bad.substr(0, 20);
  }
  RemoteConfigStore::ApplyRecord(nullptr);
  RemoteConfigStore::ApplyRecord(S(""));
  EXPECT_EQ(Pref(game_content::preferences::kRemoteRecord), "<unset>");
  EXPECT_EQ(Text(RemoteConfigStore::GetLatestVersion()), rc::defaults::kLatestVersion);
  EXPECT_EQ(RemoteConfigStore::GetInt(S("k"), 9), 9) << "lookups without a record give the default";
  // The record is a good object and just this member has the wrong type. The number is not turned
  // into the text "2"; the getter goes on giving the default version.
  RemoteConfigStore::ApplyRecord(S(std::string("{\"") + rc::record::kVersion + "\":2}"));
  EXPECT_EQ(Text(RemoteConfigStore::GetLatestVersion()), rc::defaults::kLatestVersion)
      << "a version that is not a text is skipped";
}

TEST_F(RemoteConfigTest, TypedLookupsReadTextsAndJsonNumbersAndFallBack) {
  RemoteConfigStore::ApplyRecord(
      S(R"({"s":"45","n":45,"f":"0.25","g":0.5,"b":true,"bad":"4x","t":"text","big":"99999999999"})"));
  // The default passed is -3, which tells "not there" from "there but unreadable": only the
  // missing key gives -3, while "4x" and true give 0. There is no partial reading of "4x" as 4,
  // and a fraction reads as 0 for an integer. "99999999999" is above the 32-bit maximum of
  // 2147483647, so it gives 0 as an integer but is still good as a float.
  struct Case {
    const char* key;
    int32_t asInt;
    float asFloat;
  } cases[] = {{"s", 45, 45.0f}, {"n", 45, 45.0f}, {"f", 0, 0.25f},        {"g", 0, 0.5f},
               {"b", 0, 0.0f},   {"bad", 0, 0.0f}, {"missing", -3, -3.0f}, {"big", 0, 99999999999.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(RemoteConfigStore::GetInt(S(c.key), -3), c.asInt) << c.key;
    EXPECT_FLOAT_EQ(RemoteConfigStore::GetFloat(S(c.key), -3.0f), c.asFloat) << c.key;
  }
  EXPECT_EQ(Text(RemoteConfigStore::GetString(S("t"), S("d"))), "text");
  // A caller must be ready for null even when it passes a default: the default stands in for a
  // missing key only, not for a member of another type.
  EXPECT_EQ(RemoteConfigStore::GetString(S("n"), S("d")), nullptr) << "another JSON type reads as none";
  EXPECT_EQ(Text(RemoteConfigStore::GetString(S("missing"), S("d"))), "d");
}

TEST_F(RemoteConfigTest, AnEmptyServerIdFetchesNothing) {
  RemoteConfigFetcher* fetcher = NewFetcher();
  LogCapture log;
  fetcher->Fetch(S(""), S("ios"), S("1.0"), Note("done"));
  // The states seen in these tests are 0 for idle, 1 for running, 2 for succeeded and 3 for
  // failed. A refused start stays idle and does not run its callback, so neither "done" nor
  // anything else is heard.
  EXPECT_EQ(fetcher->fetchState, 0);
  EXPECT_TRUE(log.Contains("no server id"));
  fetcher->WhenDone(Note("ok"), Note("failed"));
  EXPECT_EQ(m_Heard, "") << "idle: WhenDone does nothing";
}

// Builds the address without starting a request, so no network is needed. The space in "game one"
// has to be escaped, here as a plus sign, or the value would break the query.
TEST_F(RemoteConfigTest, TheRequestCarriesTheFourValuesEscaped) {
  RemoteConfigFetcher* fetcher = NewFetcher();
  fetcher->serverId = S("game one");
  fetcher->channel = S("ios");
  fetcher->version = S("1.2");
  fetcher->language = S("English");
  EXPECT_EQ(Text(fetcher->RequestAddress()),
            std::string(rc::service::kAddress) + "?app=game+one&channel=ios&version=1.2&lang=English");
}

TEST_F(RemoteConfigTest, SuccessAppliesTheRecordAndRunsSuccessThenDoneAndWhenDoneAfterwardsAtOnce) {
  RemoteConfigFetcher* fetcher = NewFetcher();
  fetcher->onDone = Note("done");
  // Sets the running state by hand, so CompleteFetch below can play the end of a request that was
  // never sent. While the state is 1, WhenDone only keeps its callbacks.
  fetcher->fetchState = 1;
  fetcher->WhenDone(Note("ok"), Note("failed"));
  EXPECT_EQ(m_Heard, "") << "running: the callbacks wait";
  // The first argument is the error, null for success, and the second is the reply. The record is
  // applied and the waiting success callback runs before onDone. Once the state is 2, a later
  // WhenDone has nothing to wait for and calls back before it returns.
  fetcher->CompleteFetch(nullptr, S(std::string("{\"") + rc::record::kVersion + "\":\"3.0\"}"));
  EXPECT_EQ(fetcher->fetchState, 2);
  EXPECT_EQ(m_Heard, "ok;done;");
  EXPECT_EQ(Text(RemoteConfigStore::GetLatestVersion()), "3.0");
  m_Heard.clear();
  fetcher->WhenDone(Note("again"), Note("failed"));
  EXPECT_EQ(m_Heard, "again;");
}

TEST_F(RemoteConfigTest, FailureRunsOnlyTheFailureCallbackAndWhenDoneFetchesAgain) {
  // Puts a good configuration in place first, so the failure has something it could spoil. onDone
  // is set as well, to show that a failure leaves it out.
  RemoteConfigStore::ApplyRecord(S(std::string("{\"") + rc::record::kVersion + "\":\"2.0\"}"));
  RemoteConfigFetcher* fetcher = NewFetcher();
  fetcher->onDone = Note("done");
  fetcher->onFailure = Note("failed");
  fetcher->CompleteFetch(S("couldn't connect"), nullptr);
  EXPECT_EQ(fetcher->fetchState, 3);
  EXPECT_EQ(m_Heard, "failed;");
  EXPECT_EQ(Text(RemoteConfigStore::GetLatestVersion()), "2.0") << "the last good configuration stays";
  // The next fetch goes to an address that is not https: refused at once, a failure again.
  RemoteConfigFetcher::s_ServiceAddress = "http://127.0.0.1:1/remote";
  // The fetch was never started in the usual way, so it has no server id yet; without one the new
  // attempt would stop at that check and never look at the address.
  fetcher->serverId = S("game");
  m_Heard.clear();
  LogCapture log;
  // In the failed state WhenDone starts a new fetch with these callbacks. The address is refused
  // before any request, so the failure is heard before the call returns, and only from the new
  // callback, not from the earlier "failed".
  fetcher->WhenDone(Note("ok"), Note("failed again"));
  EXPECT_EQ(m_Heard, "failed again;");
  EXPECT_EQ(fetcher->fetchState, 3);
  EXPECT_TRUE(log.Contains("https only"));
}

TEST_F(RemoteConfigTest, AStoreReplyStoresItsFirstResultWithTodaysDate) {
  namespace reply = game_content::store_lookup::reply;
  StoreInfoCheck::ApplyLookup(S(std::string("{\"") + reply::kResults + "\":[{\"" + reply::kIdentifier + "\":42,\"" +
                                reply::kVersion + "\":\"1.5\",\"" + reply::kReleaseNotes + "\":\"notes\"}]}"));
  // Builds the expected page from the same format the code uses, with the result's numeric
  // identifier in place of the braces.
  std::string page = game_content::store_lookup::texts::kStorePageFormat;
  page.replace(page.find("{}"), 2, "42");
  EXPECT_EQ(Text(StoreInfoCheck::GetStoreUrl()), page);
  EXPECT_EQ(Text(StoreInfoCheck::GetStoreVersion()), "1.5");
  EXPECT_EQ(Text(StoreInfoCheck::GetStoreText3()), "notes");
  const std::string date = Pref(game_content::preferences::kStoreCheckDate);
  // The date is stored as a fixed 16 hexadecimal digits, the width of a 64-bit value, so it is
  // parsed in base 16 before it is compared.
  EXPECT_EQ(date.size(), 16u);
  EXPECT_EQ(std::stoull(date, nullptr, 16), uint64_t(StoreInfoCheck::TodayEncoded()));
  // A version given as a number stores the empty text.
  StoreInfoCheck::ApplyLookup(S(std::string("{\"") + reply::kResults + "\":[{\"" + reply::kIdentifier + "\":1,\"" +
                                reply::kVersion + "\":2}]}"));
  // The empty text replaces the "1.5" of the reply before; an unusable version does not leave the
  // old one standing.
  EXPECT_EQ(Text(StoreInfoCheck::GetStoreVersion()), "");
}

TEST_F(RemoteConfigTest, AStoreReplyWithoutAResultObjectStoresNothingNotEvenTheDate) {
  namespace reply = game_content::store_lookup::reply;
  const std::string results = reply::kResults;
  // In turn: no results, a first result that is not an object, results that are no array, no
  // results member, a top level that is no object, and no JSON at all. Since no date is stored,
  // the day does not count as checked and the next daily check may look again.
  for (const std::string& bad : {"{\"" + results + "\":[]}", "{\"" + results + "\":[1]}", "{\"" + results + "\":{}}",
                                 std::string("{}"), std::string("[]"), std::string("nonsense")}) {
    StoreInfoCheck::ApplyLookup(S(bad));
    EXPECT_EQ(Pref(game_content::preferences::kStoreCheckDate), "<unset>") << bad;
    EXPECT_EQ(Pref(game_content::preferences::kStoreVersion), "<unset>") << bad;
  }
}

TEST_F(RemoteConfigTest, TwoDailyChecksInOneFrameStartOneLookupAndACheckedDayStartsNone) {
  namespace reply = game_content::store_lookup::reply;
  StoreInfoCheck::CheckDaily();
  EXPECT_TRUE(StoreInfoCheck::IsLookupRunning()) << "first launch: no stored date";
  StoreInfoCheck::CheckDaily();
  EXPECT_TRUE(StoreInfoCheck::IsLookupRunning());
  // A finished check takes two steps: LookupEnded takes back the running state, and ApplyLookup
  // stores the date that stops further checks that day. A result with nothing but an identifier is
  // enough for the date.
  StoreInfoCheck::LookupEnded();
  StoreInfoCheck::ApplyLookup(S(std::string("{\"") + reply::kResults + "\":[{\"" + reply::kIdentifier + "\":1}]}"));
  StoreInfoCheck::CheckDaily();
  EXPECT_FALSE(StoreInfoCheck::IsLookupRunning()) << "checked today";
  // Moves only the test's clock. Two days, 172800 seconds, ahead is another calendar day at
  // whatever hour the test runs.
  StoreInfoCheck::s_NowForTests = std::time(nullptr) + 2 * 86400;
  StoreInfoCheck::CheckDaily();
  EXPECT_TRUE(StoreInfoCheck::IsLookupRunning()) << "a later day";
  // A scene change destroys the receiver with its lookup: the next check starts a new one.
  VE::Object::DestroyImmediateKeepAssets(Game::NativeReplyReceiver::GetInstance()->get_gameObject());
  Game::NativeReplyReceiver::ForgetInstance();
  // LookupEnded was not called this time. The running state must end with the receiver, or a
  // lookup lost in a scene change would block the checks that follow.
  EXPECT_FALSE(StoreInfoCheck::IsLookupRunning());
  StoreInfoCheck::CheckDaily();
  EXPECT_TRUE(StoreInfoCheck::IsLookupRunning());
  StoreInfoCheck::LookupEnded();
}

TEST_F(RemoteConfigTest, APromotionShowsOncePerIntervalAndNeedsBothHttpsAddresses) {
  namespace member = game_content::promotion_record;
  // A null argument leaves its member out. Each member is added with a comma after it and the last
  // comma is then removed; with three nulls the text would be "{}".
  auto promo = [](const char* image, const char* link, const char* every) {
    std::string text = "{";
    if (image) text += std::string("\"") + member::kImageAddress + "\":\"" + image + "\",";
    if (link) text += std::string("\"") + member::kLinkAddress + "\":\"" + link + "\",";
    if (every) text += std::string("\"") + member::kIntervalMinutes + "\":\"" + every + "\",";
    if (text.back() == ',') text.pop_back();
    return S(text + "}");
  };
  const char* key = game_content::preferences::kPromotionDate;
  const int64_t start = 1800000000;
  Game::ImagePopup::s_NowForTests = start;
  // The stored date is the sign that a promotion was accepted. It is written during Schedule, so
  // the test need not wait for the picture, whose address is on the local machine.
  Game::ImagePopup::Schedule(promo("https://127.0.0.1:1/p.png", nullptr, "0"));
  EXPECT_EQ(Pref(key), "<unset>") << "no link: never shown";
  Game::ImagePopup::Schedule(promo("http://127.0.0.1:1/p.png", "https://l", "0"));
  EXPECT_EQ(Pref(key), "<unset>") << "not https: dropped";
  Game::ImagePopup::Schedule(promo("https://127.0.0.1:1/p.png", "https://l", nullptr));
  // The two refused promotions stored no date, so this one still counts as the first and needs no
  // interval to pass.
  const std::string first = Pref(key);
  EXPECT_NE(first, "<unset>") << "the first promotion ever shows";
  // 59 minutes are 3540 seconds, short of the 3600 that an unreadable interval falls back to, so
  // the date stays. At exactly 3600 seconds, in the next step, the promotion shows again: the
  // limit itself is enough.
  Game::ImagePopup::s_NowForTests = start + 59 * 60;
  Game::ImagePopup::Schedule(promo("https://127.0.0.1:1/p.png", "https://l", "x"));
  EXPECT_EQ(Pref(key), first) << "without a readable interval: 60 minutes";
  Game::ImagePopup::s_NowForTests = start + 60 * 60;
  Game::ImagePopup::Schedule(promo("https://127.0.0.1:1/p.png", "https://l", nullptr));
  const std::string second = Pref(key);
  EXPECT_NE(second, first);
  // The clock has to move by at least this second: with the same time the newly stored date would
  // equal the old one, and the comparison couldn't tell a showing from a refusal.
  Game::ImagePopup::s_NowForTests = start + 60 * 60 + 1;
  Game::ImagePopup::Schedule(promo("https://127.0.0.1:1/p.png", "https://l", "0"));
  EXPECT_NE(Pref(key), second) << "interval 0 shows after every fetch";
  VE::GameObject* host = VE::GameObject::Find(S(game_content::texts::kPromotionObject));
  ASSERT_TRUE(VE::Object::ImplicitToBool(host));
  auto* popup = host->GetComponentGeneric<Game::ImagePopup>();
  ASSERT_TRUE(VE::Present(popup));
  ASSERT_TRUE(VE::Object::ImplicitToBool(popup->closeTexture)) << "the built-in images are decoded once";
  EXPECT_EQ(popup->closeTexture->get_width(), 24);
  EXPECT_EQ(popup->closeButtonRect.width, 24.0f);
  EXPECT_EQ(popup->hintRect.height, 8.0f);
}
}  // namespace
