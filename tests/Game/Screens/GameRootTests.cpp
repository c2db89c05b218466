// The game root: found again after it goes, the first language from the system language when
// none is stored, the pooled scene objects handed to the prefab pool, and the page switches.
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Screens/AppStartup.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/NativeReplyReceiver.h"
#include "Game/Services/RemoteConfig.h"
#include "Platform/UIKit/UIKit.h"
#include "Plugins/iOS/MobileNative.h"
#include "Game/Screens/TitleScreen.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_screens_tests {
namespace {
using Game::GameRoot;
using Tarq::Localization;

// The system language is a plain field that is read on each call, so a test changes the device's
// answer between two calls without installing another object. The default, 10, is the English case
// of the language test below.
struct SystemLanguage : DeviceQueries::Answers {
  int32_t language = 10;
  int32_t GetSystemLanguage() override { return language; }
};

class GameRoots : public GameScreensTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because it builds the game root and loads the texts that the
    // cases below use. ShipSettings comes last and adds to the inherited m_Resources.
    GameScreensTest::SetUp();
    DeviceQueries::SetAnswers(&m_Answers);
    ShipSettings();
  }
  void TearDown() override {
    // The installed answers are a member of this fixture, handed over by address. They are
    // withdrawn before the fixture dies, or the device queries would keep a pointer to a destroyed
    // object.
    DeviceQueries::SetAnswers(nullptr);
    GameScreensTest::TearDown();
  }
  void ShipSettings() {
    auto* settings = VE::ScriptableObject::CreateInstanceGeneric<Game::GameSettings>();
    std::string path = game_content::texts::kSettingsResource;
    // The settings are registered under the lower-case form of their path, as ShipMessageBox does
    // for its prefab. The cast matters because std::tolower is undefined for a negative char.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(settings->NativePointer()));
  }
  // Reads the preference itself and not the language in memory, so a test can tell a stored choice
  // from a current one. An absent key reads as the empty default.
  static std::string StoredLanguage() {
    return Text(VE::PlayerPrefs::GetString(S(Tarq::TextTexts::kLanguageKey), S("")));
  }
  SystemLanguage m_Answers;
};

TEST_F(GameRoots, TheFirstLanguageFollowsASimplifiedChineseSystemOnly) {
  // Application.systemLanguage: 6 Chinese and 40 simplified Chinese ("zh", "zh-Hans"), 41
  // traditional Chinese ("zh-Hant", "zh-HK"), 10 English.
  struct Case {
    int32_t system;
    const char* chosen;
  } cases[] = {{40, "Chinese"}, {6, "Chinese"}, {41, "English"}, {10, "English"}};
  for (const Case& c : cases) {
    // Each case has to look like a first start. Deleting the preferences removes a stored
    // language, and LoadTexts puts the language index back to -1 and the current language to null.
    // Otherwise the choice of the case before would still stand.
    PreferenceStore::DeleteAll();
    LoadTexts();
    m_Answers.language = c.system;
    GameRoot::ChooseFirstLanguage();
    EXPECT_EQ(Text(Localization::get_language()), c.chosen) << c.system;
  }
}

TEST_F(GameRoots, AMessageBoxWithoutItsPrefabGoesToTheLog) {
  LogCapture log;
  // SetUp ships the settings but not the message-box prefab, and this case does not call
  // ShipMessageBox. The call therefore has nothing to build a box from: it returns null, and the
  // text survives in the log line alone.
  EXPECT_EQ(Game::MessageBox::ShowMessageBox(S("only logged"), nullptr, nullptr), nullptr);
  EXPECT_NE(log.Text().find("No message box to show: only logged"), std::string::npos);
}

TEST_F(GameRoots, TheChannelFollowsThePlatformAndTheSystemLanguage) {
  Game::GameSettings* settings = Game::GameSettings::GetInstance();
  ASSERT_NE(settings, nullptr);
  namespace channels = game_content::channels;
  // On platform 8 either configured channel gives way to the iOS pair, and the language picks
  // within it: 40 gives the Chinese one, 10 and 41 the plain one. On platform 11 the language
  // matters for the Android channel alone, and the special channel stays as configured. Platform 0
  // keeps the configured channel even with language 40.
  struct Case {
    const char* configured;
    int32_t platform;
    int32_t language;
    const char* chosen;
  } cases[] = {
      {channels::kSpecial, 8, 40, channels::kIosChinese}, {channels::kSpecial, 8, 10, channels::kIos},
      {channels::kAndroid, 8, 41, channels::kIos},        {channels::kAndroid, 11, 40, channels::kAndroidChinese},
      {channels::kAndroid, 11, 10, channels::kAndroid},   {channels::kSpecial, 11, 40, channels::kSpecial},
      {channels::kSpecial, 0, 40, channels::kSpecial}};
  for (const Case& c : cases) {
    settings->channelName = S(c.configured);
    m_Answers.language = c.language;
    EXPECT_EQ(Text(Game::AppStartup::ChooseChannel(settings, c.platform)), c.chosen)
        << c.configured << " " << c.platform;
  }
}

TEST_F(GameRoots, StartUpAddsTheAddOnOnlyWhenTheSettingsEnableIt) {
  Game::GameSettings* settings = Game::GameSettings::GetInstance();
  ASSERT_NE(settings, nullptr);
  const int32_t frameRate = VE::Application::get_targetFrameRate();  // the start-up sets it; put back below
  settings->targetFrameRate = 30;
  settings->addOnEnabled = false;
  // Each setting gets a game object of its own. The add-on is looked for on the object that
  // carries the start-up, so a component left by one run cannot answer for the other.
  VE::GameObject* first = RuntimeApi::New<VE::GameObject>(S("Startup"));
  first->AddComponentGeneric<Game::AppStartup>()->Start();
  EXPECT_FALSE(VE::Present(first->GetComponentGeneric<Game::AddOnComponent>()));
  settings->addOnEnabled = true;
  VE::GameObject* second = RuntimeApi::New<VE::GameObject>(S("Startup2"));
  second->AddComponentGeneric<Game::AppStartup>()->Start();
  EXPECT_TRUE(VE::Present(second->GetComponentGeneric<Game::AddOnComponent>()));
  EXPECT_EQ(VE::Application::get_targetFrameRate(), 30);
  VE::Application::set_targetFrameRate(frameRate);
}

TEST_F(GameRoots, TheConfigurationOffersTheUpdateAtItsAddressAndSetsTheAdPacing) {
  namespace record = game_content::remote_config::record;
  Game::GameSettings* settings = Game::GameSettings::GetInstance();
  ASSERT_NE(settings, nullptr);
  settings->appVersion = S("1.0");
  mobile_native::ResetForTests();
  Game::MobileNativeBridge::ForgetRunState();
  Game::NativeReplyReceiver::ForgetInstance();
  const PlatformValue saved = Bundle::Main().info;
  // A new dictionary replaces the bundle's info before the version is written into it, so the
  // write does not go into the value kept in `saved`, which is put back at the end.
  Bundle::Main().info = PlatformValue::Dictionary();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.0"));
  std::string marker = game_content::texts::kUpdateMarkerFormat;
  // The marker is the format with its {} replaced by the app's version, here 1.0. The first case's
  // special address holds that marker and is the one opened. The second holds 2.0 in its place, so
  // the plain update address is opened.
  marker.replace(marker.find("{}"), 2, "1.0");
  struct Case {
    std::string special;
    // Null stands for the special address itself, which is put together at run time and so cannot
    // be named in the table.
    const char* opened;
  } cases[] = {{"https://special" + marker + "x", nullptr}, {"https://special/2.0/x", "https://plain/x"}};
  for (const Case& c : cases) {
    // Values unlike the defaults go in first. Finding 60 and 0 afterwards then shows that the
    // configuration step wrote them, and not that nothing had touched them.
    Game::AdManager::SetInterval(5);
    Game::AdManager::SetProbability(0.5f);
    Game::RemoteConfigStore::ApplyRecord(S(std::string("{\"") + record::kVersion + "\":\"2.0\",\"" +
                                           record::kUpdateAddress + "\":\"https://plain/x\",\"" +
                                           record::kSpecialAddress + "\":\"" + c.special + "\"}"));
    Game::AppStartup::OnConfigReady(settings);
    ASSERT_NE(mobile_native::CurrentAlert(), nullptr) << c.special;
    LogCapture log;
    // The reply is handed straight to the receiver, with no tap on an alert. Neither address
    // carries an app id, so the complaint in the log names the address that was about to be
    // opened, and that is what the case compares.
    Game::NativeReplyReceiver::GetInstance()->OnAlertReply(S("2"));
    const std::string opened = c.opened ? c.opened : c.special;
    EXPECT_TRUE(log.Contains("App ID not found in url: " + opened)) << log.Text();
    EXPECT_EQ(Game::AdManager::GetInterval(), 60) << "a record without the ad keys: the defaults";
    EXPECT_EQ(Game::AdManager::GetProbability(), 0.0f);
    EXPECT_EQ(Text(Game::AdManager::GetBannerProvider()), game_content::ad_providers::kProviderMobileAds);
    EXPECT_EQ(Text(Game::AdManager::GetInterstitialProvider()), game_content::ad_providers::kProviderMobileAds);
    // Drops this case's alert, so that the next round's check for a current alert cannot be met by
    // the old one.
    mobile_native::ResetForTests();
  }
  Bundle::Main().info = saved;
  Game::MobileNativeBridge::ForgetRunState();
  Game::NativeReplyReceiver::ForgetInstance();
}

TEST_F(GameRoots, TheTitlesVersionLabelMarksTheEditorChannel) {
  Game::GameSettings* settings = Game::GameSettings::GetInstance();
  ASSERT_NE(settings, nullptr);
  settings->appVersion = S("2.3");
  settings->channelName = S(game_content::channels::kIos);
  EXPECT_EQ(Text(Game::TitleScreen::VersionText()), "2.3");
  settings->channelName = S(game_content::channels::kEditor);
  EXPECT_EQ(Text(Game::TitleScreen::VersionText()),
            std::string("2.3") + game_content::texts::kTitleVersionSeparator +
                Text(Localization::Get(S(game_content::localisation::kTitleTestBuild))));
}

TEST_F(GameRoots, AStoredLanguageIsLeftAlone) {
  // The preference is written before LoadTexts, which resets the language in memory but not the
  // stored key. The system reports 40, which would lead to Chinese on a first start, so English at
  // the end shows that the stored choice won.
  VE::PlayerPrefs::SetString(S(Tarq::TextTexts::kLanguageKey), S("English"));
  m_Answers.language = 40;
  LoadTexts();
  GameRoot::ChooseFirstLanguage();
  EXPECT_EQ(StoredLanguage(), "English");
  EXPECT_EQ(Text(Localization::get_language()), "English");
}

TEST_F(GameRoots, TheRootIsFoundAgainAndItsPooledObjectsGoToThePool) {
  EXPECT_EQ(GameRoot::GetInstance(), m_Root->GetComponentGeneric<GameRoot>());
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  EXPECT_EQ(GameRoot::GetInstance(), nullptr);
  VE::GameObject* spare = RuntimeApi::New<VE::GameObject>(S("Spare"));
  VE::GameObject* second = RuntimeApi::New<VE::GameObject>(S("Root2"));
  // The object stays inactive while the root gets its pooledObjects. Activation is the step that
  // hands them over, so the array has to be filled before it.
  second->SetActive(false);
  GameRoot* root = second->AddComponentGeneric<GameRoot>();
  root->pooledObjects = ManagedArrayOf<VE::GameObject*>::New(1);
  (*root->pooledObjects)[0] = spare;
  second->SetActive(true);
  EXPECT_EQ(GameRoot::GetInstance(), root);
  EXPECT_FALSE(spare->get_activeSelf());
  // The pool files the object under its own name, "Spare". It lies there switched off, as the one
  // inactive object of its entry.
  ASSERT_NE(Game::PrefabPool::FindEntry(S("Spare")), nullptr);
  EXPECT_EQ(Game::PrefabPool::FindEntry(S("Spare"))->inactive->get_Count(), 1);
}

// The pushes of a flood of room pairs (346): none is taken while no match is sought, only the
// first while one is, and each run of ignored ones costs a line and a count.
TEST_F(GameRoots, AFloodOfMatchPairsOpensOneMatchConnectionAndOnlyForASoughtMatch) {
  // The fixture's root woke without a game server or match server below it. It is replaced by one
  // whose two clients are in place before the GameRoot component is added and the object
  // activated.
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  GameRoot::ForgetInstance();
  m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
  m_Root->SetActive(false);
  auto* client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  auto* match = Under(m_Root, "MatchServer")->AddComponentGeneric<Game::MatchServerClient>();
  m_Root->AddComponentGeneric<GameRoot>();
  m_Root->SetActive(true);
  // Nothing listens at the pair's address: the one connect that is made stays opening.
  ManagedString* pair = S(R"({"type": 346, "pair": {"rmid": "R1", "arg": "wss://127.0.0.1:1/match"}})");
  LogCapture log;
  for (int i = 0; i < 1000; ++i) client->Receive(pair);
  EXPECT_EQ(match->SocketsMade(), 0) << "no match was sought";
  EXPECT_EQ(log.Count("GameRoot: a match pair is ignored: no match is sought"), 1u) << log.Text();
  client->matchSought = true;
  // The first of these 300 pairs is taken: it opens the connection, clears matchSought and closes
  // the first run with its count of 1000. The other 299 form a second run, ignored for another
  // reason, which writes its own opening line.
  for (int i = 0; i < 300; ++i) client->Receive(pair);
  EXPECT_EQ(match->SocketsMade(), 1) << "one match connection";
  EXPECT_FALSE(client->matchSought) << "the pair answered the search";
  EXPECT_EQ(log.Count("GameRoot: 1000 match pairs were ignored"), 1u) << "the first run ends as a pair is taken";
  EXPECT_EQ(log.Count("GameRoot: a match pair is ignored: a match connection is open or opening"), 1u);
  // This shorter text matches the opening line of either run whatever its reason, so 2 means one
  // line a run for 1299 ignored pairs. The line with the count is worded differently and does not
  // match.
  EXPECT_EQ(log.Count("GameRoot: a match pair is ignored"), 2u) << log.Text();
  EXPECT_EQ(log.Count("the connect is refused"), 0u) << "the root never asks for a second connection";
}

TEST_F(GameRoots, PageSwitchesGoThroughTheScreenStackAndMissingPagesOpenNothing) {
  Game::ScreenStack* stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
  ASSERT_EQ(Game::ScreenStack::Instance, stack);
  VE::GameObject* login = RuntimeApi::New<VE::GameObject>(S(game_content::pages::kLogin));
  login->get_transform()->SetParent(m_Root->get_transform(), false);
  login->SetActive(false);
  GameRoot* root = GameRoot::GetInstance();
  LogCapture log;
  // No child carries the home page's name in this scene. The switch then leaves the stack's
  // current page null, where the login page, which does exist, is activated by its request.
  root->ShowHomePage();
  EXPECT_EQ(stack->current, nullptr) << "no home page yet";
  root->OnLoginPageRequest();
  EXPECT_TRUE(login->get_activeSelf());
  EXPECT_EQ(stack->current, login->GetComponentGeneric<Game::ScreenStack>());
}
}  // namespace
}  // namespace game_screens_tests
