// The web-request host: the status line compared exactly, a POST before the configuration,
// the server-configuration reply (stored addresses, the keep flag, refused schemes, a status
// other than the success code, an unreadable reply), the update-required reply and its store
// page, and the version comparison of the update alert.
#include <string>
#include <vector>

#include "Game/Flow/Localization.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/UIKit/UIKit.h"
#include "Plugins/iOS/MobileNative.h"
#include "Game/Services/MobileNativeBridge.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::WebRequestRunner;
using TextCallback = System::ActionOf<ManagedString*>;

// The runner and the message boxes share m_Root: SetUp adds the runner to it, and BoxTexts reads
// the boxes back from its children.
class WebRequests : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    ShipMessageBox();
    m_Runner = m_Root->AddComponentGeneric<WebRequestRunner>();
  }
  // Appends "tag:text" to the vector. A test that passes one vector to both the success and the
  // error callback sees which of them ran, how often and with what text. The delegate keeps raw
  // pointers, so the vector and the tag must outlive it.
  TextCallback* Into(std::vector<std::string>* lines, const char* tag) {
    return System::MakeCallableDelegate<TextCallback>(
        [lines, tag](ManagedString* text) { lines->push_back(std::string(tag) + ":" + Text(text)); });
  }
  // The count is raised through the pointer, so the integer must live as long as the delegate can
  // run.
  System::Action* Counter(int* count) {
    return System::MakeCallableDelegate<System::Action>([count] { ++*count; });
  }
  /// The texts of the open message boxes under the root.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    VE::Transform* root = m_Root->get_transform();
    // Direct children alone are visited, in child order, and the tests compare the result in that
    // same order.
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      // A child need not be a message box, so Present is checked before the box is used. An
      // inactive box counts as closed and is left out.
      Game::MessageBox* box = root->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) texts.push_back(Text(box->label->GetText()));
    }
    return texts;
  }
  void SetUrls(const char* api, const char* game, const char* third) {
    m_Runner->webApiUrl = S(api);
    m_Runner->gameServerUrl = S(game);
    m_Runner->thirdUrl = S(third);
  }
  std::vector<std::string> Urls() {
    return {Text(m_Runner->webApiUrl), Text(m_Runner->gameServerUrl), Text(m_Runner->thirdUrl)};
  }
  // Looked up at the call, so the expectation follows the localized text and not a copy of it.
  static std::string NetworkError() { return Text(Tarq::Localization::Get(S(game_content::web::kNetworkErrorKey))); }
  WebRequestRunner* m_Runner = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(WebRequests, TheRunnerStartsWithTheConfigurationAddressAndIsFoundInTheScene) {
  EXPECT_EQ(Text(m_Runner->configurationUrl), game_content::web::kConfigurationUrl);
  // Before a configuration reply has been handled, the three addresses read as empty texts.
  EXPECT_EQ(Urls(), (Lines{"", "", ""}));
  EXPECT_EQ(WebRequestRunner::GetInstance(), m_Runner);
}

TEST_F(WebRequests, OnlyTheExactSuccessStatusReachesTheSuccessCallback) {
  Lines heard;
  struct Case {
    const char* status;
    const char* expected;
  } cases[] = {
      {"OK", "ok:body"}, {"OKAY", "error:body"}, {"ok", "error:body"}, {"NOT OK", "error:body"}, {"", "error:body"}};
  // The rows rule out looser comparisons: "OKAY" begins with the success text, "NOT OK" ends with
  // it and "ok" differs in case alone, yet all three go to the error callback. A one-element list
  // also proves that the other callback stayed silent.
  for (const Case& c : cases) {
    heard.clear();
    m_Runner->CompletePost(S(c.status), S("body"), Into(&heard, "ok"), Into(&heard, "error"));
    EXPECT_EQ(heard, (Lines{c.expected})) << c.status;
  }
  heard.clear();
  m_Runner->CompletePost(nullptr, S("body"), Into(&heard, "ok"), Into(&heard, "error"));
  EXPECT_EQ(heard, (Lines{"error:" + NetworkError()}))
      << "without the status header: the network-error text, not the body";
  // There is nothing to expect here: the test passes if the call returns without using the null
  // callbacks.
  m_Runner->CompletePost(S("OK"), S("body"), nullptr, nullptr);  // absent callbacks are skipped
}

TEST_F(WebRequests, APostBeforeTheConfigurationFailsAndLowersTheIndicatorItRaised) {
  Lines heard;
  // The routine is stepped by hand. The first MoveNext returns false, so the whole failure, error
  // callback included, has to happen within that one step.
  System::Collections::IEnumerator* post =
      m_Runner->PostRoutine(RuntimeApi::New<VE::WebForm>(), Into(&heard, "ok"), Into(&heard, "error"), 1, nullptr);
  EXPECT_FALSE(post->MoveNext()) << "nothing to wait for: no address yet";
  EXPECT_EQ(heard, (Lines{"error:" + NetworkError()}));
  // The count is static and outlives the routine. An early exit that raised it without lowering it
  // would leave it above 0 here.
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 0);
}

TEST_F(WebRequests, ASuccessfulConfigurationStoresTheAddressesAndCallsBack) {
  int calls = 0;
  const char* reply =
      R"x({"status":"0","msg":"","api":"https://api.example/web","game":"wss://game.example/ws","extra":"https://x.example"})x";
  // The "status" member of the body is a second check after the status line: both "OK" and the
  // text "0" are needed. The member "extra" ends up in thirdUrl.
  EXPECT_TRUE(m_Runner->CompleteServerConfiguration(S("OK"), S(reply), Counter(&calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Urls(), (Lines{"https://api.example/web", "wss://game.example/ws", "https://x.example"}));
  // A member absent from the reply reads as an empty text, and an empty text passes the scheme
  // check, so this reply succeeds and clears what the first one stored.
  EXPECT_TRUE(m_Runner->CompleteServerConfiguration(S("OK"), S(R"x({"status":"0"})x"), Counter(&calls)));
  EXPECT_EQ(Urls(), (Lines{"", "", ""}))
      << "without the keep flag the reply overwrites all three, with empty texts too";
}

TEST_F(WebRequests, TheKeepFlagLeavesConfiguredAddressesAndFillsEmptyOnes) {
  int calls = 0;
  // The flag works on each address by itself: the two that are set stay, and the empty game
  // address is taken from the reply. Success is still reported and the callback still runs.
  m_Runner->keepConfiguredUrls = true;
  SetUrls("https://mine/api", "", "https://mine/third");
  const char* reply =
      R"x({"status":"0","api":"https://api.example","game":"wss://game.example","extra":"https://x.example"})x";
  EXPECT_TRUE(m_Runner->CompleteServerConfiguration(S("OK"), S(reply), Counter(&calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Urls(), (Lines{"https://mine/api", "wss://game.example", "https://mine/third"}));
}

TEST_F(WebRequests, RefusedAndUnreadableConfigurationRepliesChangeNothingAndCallNothing) {
  int calls = 0;
  SetUrls("https://keep/api", "wss://keep/game", "");
  LogCapture log;
  // The first two rows are not an object, the third has the number 0 where the text "0" is needed,
  // and the fourth has no status. In the last four a single address has a refused scheme, which is
  // enough to refuse the whole reply.
  const char* replies[] = {
      "not json",
      "[1,2]",
      R"x({"status":0})x",
      R"x({"msg":"no status"})x",
      R"x({"status":"0","api":"http://plain.example"})x",
      R"x({"status":"0","game":"ws://plain.example"})x",
      R"x({"status":"0","api":"javascript:alert(1)"})x",
      R"x({"status":"0","extra":"file:///etc/passwd"})x",
  };
  for (const char* reply : replies)
    EXPECT_FALSE(m_Runner->CompleteServerConfiguration(S("OK"), S(reply), Counter(&calls))) << reply;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Urls(), (Lines{"https://keep/api", "wss://keep/game", ""}));
  EXPECT_TRUE(BoxTexts().empty()) << "a malformed reply is logged, never shown";
  EXPECT_NE(log.Text().find("not json"), std::string::npos);
}

TEST_F(WebRequests, ARefusingStatusShowsTheServersMessageAndAnyOtherReplyTheNetworkError) {
  int calls = 0;
  // The body is readable but its status is not "0", so the box shows the reply's own "msg".
  EXPECT_FALSE(
      m_Runner->CompleteServerConfiguration(S("OK"), S(R"x({"status":"7","msg":"closed today"})x"), Counter(&calls)));
  // Here the status line already fails, so the network error is shown. The next call passes null
  // for both the status and the body and must end in the same text.
  EXPECT_FALSE(m_Runner->CompleteServerConfiguration(S("FAIL"), S("{}"), Counter(&calls)));
  EXPECT_FALSE(m_Runner->CompleteServerConfiguration(nullptr, nullptr, Counter(&calls)));
  EXPECT_EQ(calls, 0);
  // The second network error shows in the box already showing it: one box per text.
  EXPECT_EQ(BoxTexts(), (Lines{"closed today", NetworkError()}));
}

TEST_F(WebRequests, AnUnreadableUpdateReplyShowsAFixedTextAndLogsTheBody) {
  LogCapture log;
  // The status "UPDATE" sends the body down the update path, where this body cannot be parsed. The
  // next call enters that path directly with valid JSON whose version is a number instead of a
  // text, and it fails the same way.
  m_Runner->CompleteServerConfiguration(S("UPDATE"), S("<html>oops</html>"), nullptr);
  m_Runner->HandleUpdateReply(S(R"x({"version":3})x"));
  // Both failures show the one fixed text, in one box.
  EXPECT_EQ(BoxTexts(), (Lines{Text(Tarq::Localization::Get(S(game_content::localisation::kErrorGeneric)))}));
  // The body is logged unchanged because it holds no credential field; the redaction table below
  // has the same text as a row.
  EXPECT_NE(log.Text().find(std::string(game_content::texts::kUpdateParseErrorPrefix) + "<html>oops</html>"),
            std::string::npos);
}

TEST_F(WebRequests, AddressSchemesAndVersionsAreComparedStrictly) {
  struct Scheme {
    const char* url;
    const char* scheme;
    bool ok;
  } schemes[] = {{"", "https", true},          {"https://a", "https", true}, {"HTTPS://a", "https", true},
                 {"https://", "https", false}, {"http://a", "https", false}, {"wss://a", "https", false},
                 {"wss://a", "wss", true},     {"https:/a", "https", false}, {" https://a", "https", false}};
  for (const Scheme& s : schemes) EXPECT_EQ(WebRequestRunner::IsAddressOfScheme(S(s.url), S(s.scheme)), s.ok) << s.url;
  struct Version {
    const char* candidate;
    const char* own;
    bool newer;
  } versions[] = {{"1.1", "1.0", true},  {"1.0", "1.0", false}, {"1.0.1", "1.0", true},  {"1.10", "1.9", true},
                  {"0.9", "1.0", false}, {"2", "1.9.9", true},  {"1.0", "1.0.0", false}, {"", "1.0", false}};
  // Versions compare number by number, not as text: 1.10 is newer than 1.9 because 10 is greater
  // than 9. Missing numbers count as 0, so 1.0 equals 1.0.0, while 1.0.1 is newer than 1.0. An
  // empty candidate is never newer.
  for (const Version& v : versions)
    EXPECT_EQ(WebRequestRunner::IsNewerVersion(S(v.candidate), S(v.own)), v.newer) << v.candidate;
}

TEST_F(WebRequests, TheStorePageOpensOnlyHttpsAddresses) {
  LogCapture log;
  Game::WebApi::OpenStorePage(S("http://store.example/app"));
  Game::WebApi::OpenStorePage(S("itms://store.example/app"));
  EXPECT_NE(log.Text().find("store address refused: http://store.example/app"), std::string::npos);
  EXPECT_NE(log.Text().find("store address refused: itms://store.example/app"), std::string::npos);
  // An empty address has no expectation beyond the call returning.
  Game::WebApi::OpenStorePage(S(""));
}
TEST_F(WebRequests, AnUpdateReplyPromptsThroughTheBridgeOnlyForANewerVersion) {
  namespace reply = game_content::update_reply_record;
  // The alert and the bridge's run state outlive a single test, so both are cleared before and
  // after; a leftover alert would break the null check below.
  mobile_native::ResetForTests();
  Game::MobileNativeBridge::ForgetRunState();
  // The bundle's info is shared by the whole process. It is replaced so that the application's own
  // version is 1.2, and put back at the end.
  const PlatformValue saved = Bundle::Main().info;
  Bundle::Main().info = PlatformValue::Dictionary();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.2"));
  // The store address is https, so the version alone decides whether the prompt appears.
  auto body = [](const char* version) {
    return S(std::string("{\"") + reply::kVersion + "\":\"" + version + "\",\"" + reply::kStore +
             "\":\"https://s/app/id1\"}");
  };
  m_Runner->HandleUpdateReply(body("1.2"));
  EXPECT_EQ(mobile_native::CurrentAlert(), nullptr) << "not newer than the application";
  m_Runner->HandleUpdateReply(body("1.3"));
  ASSERT_NE(mobile_native::CurrentAlert(), nullptr);
  // The button order is part of the expectation: "later" comes first, "now" second.
  EXPECT_EQ(mobile_native::CurrentAlert()->buttons,
            (std::vector<std::string>{Text(Tarq::Localization::Get(S(game_content::localisation::kUpdateLater))),
                                      Text(Tarq::Localization::Get(S(game_content::localisation::kUpdateNow)))}));
  Bundle::Main().info = saved;
  mobile_native::ResetForTests();
  Game::MobileNativeBridge::ForgetRunState();
}
}  // namespace
}  // namespace game_screens_tests

namespace {
// The credential values a log line must never show: the account record's token and credential and the forms'
// password and code fields, whatever the depth or the encoding; other members stay as they are.
TEST(WebRequestRedaction, CredentialValuesAreReplacedAndEverythingElseKept) {
  // JSON is written out again, not patched in place: in the nested row "pw" moves ahead of
  // "token", and the number 5 becomes a text. In form text a value ends at "&" or a space, the
  // field name must match whole ("xpw" is kept), and an empty value is replaced too.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"aid":"A1","token":"t-123"})", R"({"aid":"A1","token":"[redacted]"})"},
      // The fifth account text is the login credential the game server's cookie carries.
      {R"({"aid":"A1","phone":"c-5"})", R"({"aid":"A1","phone":"[redacted]"})"},
      {R"({"data":{"account":[{"token":"t-9","pw":5}]},"ok":true})",
       R"({"data":{"account":[{"pw":"[redacted]","token":"[redacted]"}]},"ok":true})"},
      {"type=login&user=ann&pw=s3cret&ldev=D1", "type=login&user=ann&pw=[redacted]&ldev=D1"},
      {"ecode=1234", "ecode=[redacted]"},
      {"failed for oldpw=a newpw=b", "failed for oldpw=[redacted] newpw=[redacted]"},
      {"xpw=keep&pcode=", "xpw=keep&pcode=[redacted]"},
      {"<html>oops</html>", "<html>oops</html>"},
      {"", ""},
      {"Couldn't connect to server", "Couldn't connect to server"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Game::WebRequestRunner::RedactForLog(std::string(c.text)), c.expected) << c.text;
}
}  // namespace
