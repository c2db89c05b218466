// The road from the title screen to a connected game server, over a scene with both server
// clients: the waiting count of connects and the ready event, a connection closed before ready,
// message 304 opening the matchmaking screen, the login decision's branches, the refused and the lost
// saved login, the ready message's rejoin and home, and the return after an offline battle.
#include <string>
#include <vector>

#include "Game/Battle/BattleController.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Screens/MatchmakingScreen.h"
#include "Game/Screens/TitleScreen.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::GameRoot;
using Game::TitleScreen;

/// A page or screen of the scene under the stack that records the notifications it hears.
class StartRoad : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    Game::PlayerAccount::Logout();
    Game::PlayerData::GetInstance()->rejoinBattleId = nullptr;
    ShipMessageBox();
    VE::Object::DestroyImmediateKeepAssets(m_Root);
    GameRoot::ForgetInstance();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    m_Root->SetActive(false);
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    m_Runner = m_Root->AddComponentGeneric<Game::WebRequestRunner>();
    m_Runner->gameServerUrl = S("wss://127.0.0.1:1/none");
    m_Client = Child("GameServer")->AddComponentGeneric<Game::GameServerClient>();
    m_Match = Child("MatchServer")->AddComponentGeneric<Game::MatchServerClient>();
    m_Battle = RuntimeApi::New<VE::GameObject>(S("Battlefield"))->AddComponentGeneric<Game::BattleController>();
    m_Root->AddComponentGeneric<GameRoot>();
    for (const char* page : {game_content::pages::kLogin, game_content::pages::kHome, game_content::screens::kMatchmaking})
      Child(page)->SetActive(false);
    m_Title = Child(game_content::screens::kTitle)->AddComponentGeneric<TitleScreen>();
    m_Root->SetActive(true);
    m_Title->Start();
  }
  void TearDown() override {
    Game::BattleController::ForgetFound();
    TitleScreen::ForgetInstance();
    Game::PlayerData::GetInstance()->rejoinBattleId = nullptr;
    GameScreensTest::TearDown();
  }
  VE::GameObject* Child(const char* name) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(m_Root->get_transform(), false);
    return object;
  }
  VE::GameObject* Find(const char* name) {
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i)
      if (Text(root->GetChild(i)->get_gameObject()->get_name()) == name) return root->GetChild(i)->get_gameObject();
    return nullptr;
  }
  std::string Current() { return VE::Present(m_Stack->current) ? Text(m_Stack->current->get_gameObject()->get_name()) : "<none>"; }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      Game::MessageBox* box = root->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) texts.push_back(Text(box->label->GetText()));
    }
    return texts;
  }
  Game::ScreenStack* m_Stack = nullptr;
  Game::WebRequestRunner* m_Runner = nullptr;
  Game::GameServerClient* m_Client = nullptr;
  Game::MatchServerClient* m_Match = nullptr;
  Game::BattleController* m_Battle = nullptr;
  TitleScreen* m_Title = nullptr;
};

TEST_F(StartRoad, TwoConnectsBeforeReadyCountTwoAndTheReadyEventClearsThem) {
  GameRoot* root = GameRoot::GetInstance();
  root->ConnectToGameServer();
  root->ConnectToGameServer();
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 2);
  EXPECT_EQ(Text(m_Client->Url()), "wss://127.0.0.1:1/none") << "the configuration's game-server address";
  m_Client->MarkReady();
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 0);
  EXPECT_EQ(Current(), game_content::pages::kHome) << "the title screen's ready handler goes home";
}

TEST_F(StartRoad, AConnectionEndedForGoodBeforeReadyLowersTheCountAndShowsTheLoginPage) {
  Game::ScreenStack::OpenScreen(S(game_content::screens::kMatchmaking));
  GameRoot::GetInstance()->ConnectToGameServer();
  m_Client->HandleClose(4003, S("full"));
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 0);
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(Current(), game_content::pages::kLogin);
}

TEST_F(StartRoad, Message304OpensTheMatchmakingScreenWithItsSeatsAndMessage308ClosesTheScreens) {
  VE::GameObject* screen = Find(game_content::screens::kMatchmaking);
  auto* matchmaking = screen->AddComponentGeneric<Game::MatchmakingScreen>();
  matchmaking->seatIcons = ManagedArrayOf<Tarq::UISprite*>::New(4);
  for (int32_t i = 0; i < 4; ++i) {
    VE::GameObject* seat = RuntimeApi::New<VE::GameObject>(S("Seat"));
    seat->get_transform()->SetParent(screen->get_transform(), false);
    matchmaking->seatIcons->Data()[i] = seat->AddComponentGeneric<Tarq::UISprite>();
  }
  for (int32_t mode : {2, 1, 0}) {
    m_Client->Receive(S((R"({"type": 304, "data": )" + std::to_string(mode) + "}").c_str()));
    EXPECT_EQ(matchmaking->seatIcons->Data()[3]->get_gameObject()->get_activeSelf(), mode == 2) << "mode 2 shows four seats, any other two";
  }
  EXPECT_TRUE(screen->get_activeSelf());
  ASSERT_TRUE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(m_Stack->Top()->get_gameObject(), screen);
  m_Client->Receive(S(R"({"type": 308})"));
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_FALSE(screen->get_activeSelf());
}

TEST_F(StartRoad, ASavedNameWithAnEmptyPasswordTakesTheDeviceBranch) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S(""));
  Game::PlayerAccount::SetSavedField3(S("device-7"));
  m_Title->BeginLogin();
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 1) << "the connect's wait, no login request";
  EXPECT_EQ(Text(m_Client->Url()), "wss://127.0.0.1:1/none");
}

TEST_F(StartRoad, ASavedLoginWithADeviceIdentifierSendsOnlyTheSavedLoginRequest) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S("secret"));
  Game::PlayerAccount::SetSavedField3(S("device-7"));
  LogCapture log;
  m_Title->BeginLogin();
  EXPECT_EQ(m_Client->SocketsMade(), 0) << "no connection before the login's answer";
  // The login POST has no web-API address yet: it fails at once with the network-error text,
  // which keeps the saved login.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Network error."}));
  EXPECT_TRUE(Game::PlayerAccount::HasSavedLogin()) << "a network failure never logs out";
}

TEST_F(StartRoad, OnlyTheRefusedCredentialsLogTheSavedAccountOut) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S("secret"));
  m_Title->OnLoginFailed(S("error_generic"));
  EXPECT_TRUE(Game::PlayerAccount::HasSavedLogin());
  m_Title->OnLoginFailed(S(game_content::web::kCredentialsRefusedAnswer));
  EXPECT_FALSE(Game::PlayerAccount::HasSavedLogin());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Something went wrong.", "Wrong password."}));
}

TEST_F(StartRoad, TheDeviceOnlySwitchStoresTheDeviceIdentifierAndConnects) {
  m_Runner->deviceLoginOnly = true;
  m_Title->BeginLogin();
  EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField3()), Text(VE::SystemInfo::get_deviceUniqueIdentifier()));
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 1) << "connecting";
  m_Runner->deviceLoginOnly = false;
  Game::PlayerAccount::Logout();
  Game::PlayerAccount::SetSavedField3(S(""));
  LogCapture log;
  m_Title->BeginLogin();
  EXPECT_NE(log.Text().find(game_content::screens::kLoginChooser), std::string::npos) << "the chooser's path, not built yet";
}

TEST_F(StartRoad, TheLoginChooserOpensWithTheConnectAsItsSignedInCallback) {
  Game::PlayerAccount::SetSavedField3(S(""));
  VE::GameObject* screen = Child(game_content::screens::kLoginChooser);
  screen->SetActive(false);
  auto* chooser = screen->AddComponentGeneric<Game::LoginChooserScreen>();
  m_Title->BeginLogin();
  EXPECT_TRUE(screen->get_activeSelf());
  ASSERT_NE(chooser->onSignedIn, nullptr);
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 0);
  chooser->OnGuestClicked();
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 1) << "connecting as the device account";
  EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField3()), Text(VE::SystemInfo::get_deviceUniqueIdentifier()));
  Game::LoginChooserScreen::ForgetInstance();
}

TEST_F(StartRoad, TheReadyMessageRejoinsARunningOnlineBattleOnceAndLeavesAnOfflineOneAlone) {
  m_Battle->mode = -11;
  m_Client->MarkReady();
  EXPECT_EQ(Current(), "<none>") << "an offline battle changes nothing";
  m_Battle->mode = 7;
  m_Battle->running = true;
  Game::PlayerData::GetInstance()->rejoinBattleId = MakeManagedString("B9");
  m_Client->MarkReady();
  EXPECT_EQ(Current(), "<none>") << "back into the battle";
  EXPECT_EQ(Game::PlayerData::GetInstance()->rejoinBattleId, nullptr);
  m_Client->MarkReady();
  EXPECT_EQ(Current(), game_content::pages::kHome) << "the rejoin id is spent: home";
}

TEST_F(StartRoad, ReturnAfterAnOfflineBattleShowsTheLoginPage) {
  GameRoot::GetInstance()->ReturnAfterBattle();
  EXPECT_EQ(Current(), game_content::pages::kLogin);
  ASSERT_TRUE(Game::BattleController::leaveBattleScreen);
  Game::ScreenStack::ShowPage(S(game_content::pages::kHome));
  Game::BattleController::leaveBattleScreen->Invoke();
  EXPECT_EQ(Current(), game_content::pages::kLogin) << "the battle's end reaches the same road";
}
}  // namespace
}  // namespace game_screens_tests
