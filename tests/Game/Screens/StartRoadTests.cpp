// The road from the title screen to a connected game server, over a scene with both server
// clients: the waiting count of connects and the ready event, a connection closed before ready,
// message 304 opening the matchmaking screen (once, however often it comes), the login decision's
// branches, the refused and the lost saved login, the ready message's rejoin and home, the return after an offline
// battle, and the online battle started by the loopback match server's 701 and left when its connection closes.
//
// Sections: the title's road to the game server; the online match's start; a lost match.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/OnlineBattleLink.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Screens/MatchmakingScreen.h"
#include "Game/Screens/TitleScreen.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/WsPeer.h"

namespace game_screens_tests {
namespace {
using Game::GameRoot;
using Game::TitleScreen;

// --- the title's road to the game server ---------------------------------------------------------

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
    for (const char* page :
         {game_content::pages::kLogin, game_content::pages::kHome, game_content::screens::kMatchmaking})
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
  std::string Current() {
    return VE::Present(m_Stack->current) ? Text(m_Stack->current->get_gameObject()->get_name()) : "<none>";
  }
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

// Both servers gone at once (the game and the match connection ended for good, each with the
// lost connection's text): one box says so, not two stacked; one click takes it away. A flood of
// the game server's error answers of one key shows one box of their text too.
TEST_F(StartRoad, TheServersDeathAndAFloodOfErrorAnswersShowOneBoxPerText) {
  const std::string lost = Text(Tarq::Localization::Get(S(game_content::close_codes::kConnectionLost)));
  m_Client->HandleClose(4003, S("gone"));
  m_Match->HandleClose(4003, S("gone"));
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{lost}));
  Game::MessageBox* box = m_Root->GetComponentInChildrenGeneric<Game::MessageBox>();
  Tarq::UIEventListener::GetOrAdd(box->confirmButton)->onClick->Invoke(box->confirmButton);
  EXPECT_TRUE(BoxTexts().empty()) << "one click, no box beneath";
  for (int32_t i = 0; i < 20000; ++i)
    m_Client->Receive(S(R"({"type": 301, "ok": false, "err": "error_generic", "rid": 7})"));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Something went wrong."}));
}

// The search begins on the home page's mode menu: the matchmaking screen opens over that page,
// so that the cancel's 308 lands there again (not on another page).
TEST_F(StartRoad, Message304OpensTheMatchmakingScreenWithItsSeatsAndMessage308ClosesTheScreens) {
  Child(game_content::pages::kMain)->SetActive(false);
  VE::GameObject* menu = Child(game_content::screens::kMatchMode);
  menu->SetActive(false);
  GameRoot::GetInstance()->ShowHomePage();
  Game::ScreenStack::OpenScreen(S(game_content::screens::kMatchMode));
  VE::GameObject* screen = Find(game_content::screens::kMatchmaking);
  auto* matchmaking = screen->AddComponentGeneric<Game::MatchmakingScreen>();
  auto* shows = screen->AddComponentGeneric<GameScreensTests::ShowCounter>();
  matchmaking->seatIcons = ManagedArrayOf<Tarq::UISprite*>::New(4);
  for (int32_t i = 0; i < 4; ++i) {
    VE::GameObject* seat = RuntimeApi::New<VE::GameObject>(S("Seat"));
    seat->get_transform()->SetParent(screen->get_transform(), false);
    matchmaking->seatIcons->Data()[i] = seat->AddComponentGeneric<Tarq::UISprite>();
  }
  for (int32_t mode : {2, 1, 0}) {
    m_Client->Receive(S((R"({"type": 304, "data": )" + std::to_string(mode) + "}").c_str()));
    EXPECT_EQ(matchmaking->seatIcons->Data()[3]->get_gameObject()->get_activeSelf(), mode == 2)
        << "mode 2 shows four seats, any other two";
  }
  EXPECT_TRUE(screen->get_activeSelf());
  ASSERT_TRUE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(m_Stack->Top()->get_gameObject(), screen);
  EXPECT_EQ(m_Stack->opened->get_Count(), 1) << "the screen once on the stack, the mode menu closed";
  EXPECT_FALSE(menu->get_activeSelf());
  EXPECT_EQ(Current(), game_content::pages::kHome) << "over the page the search began on";
  EXPECT_EQ(shows->shown, 1) << "a 304 while the screen is on top only changes its mode";
  // A flood of 304 keeps the one screen open (never closed and opened again), with the latest mode.
  for (int32_t i = 0; i < 20000; ++i) m_Client->Receive(S(R"({"type": 304, "data": 2})"));
  EXPECT_EQ(m_Stack->opened->get_Count(), 1) << "the screen once on the stack";
  EXPECT_EQ(shows->shown, 1);
  EXPECT_TRUE(matchmaking->seatIcons->Data()[3]->get_gameObject()->get_activeSelf());
  m_Client->Receive(S(R"({"type": 308})"));
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_FALSE(screen->get_activeSelf());
  EXPECT_EQ(Current(), game_content::pages::kHome) << "a cancelled search lands where it began";
}

TEST_F(StartRoad, ASavedNameWithAnEmptyPasswordTakesTheDeviceBranch) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S(""));
  Game::PlayerAccount::SetSavedField3(S("6d92078a-8246-4ba4-ae5b-76104861e7dc"));
  m_Title->BeginLogin();
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 1) << "the connect's wait, no login request";
  EXPECT_EQ(Text(m_Client->Url()), "wss://127.0.0.1:1/none");
}

TEST_F(StartRoad, ASavedLoginWithADeviceIdentifierSendsOnlyTheSavedLoginRequest) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S("secret"));
  Game::PlayerAccount::SetSavedField3(S("6d92078a-8246-4ba4-ae5b-76104861e7dc"));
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

// A refusal that says its wait shows its refusal's text with the wait its key carries, in the unit
// the shared cases name, in both languages; any other key shows its own text.
TEST_F(StartRoad, ARefusalsWaitIsFilledIntoItsRefusalsTextInBothLanguages) {
  LoadSheetTexts();
  std::ifstream in(std::filesystem::path(VELTO_RULE_CASES_DIR) / "wait_answers.json");
  const auto cases = nlohmann::json::parse(in).at("cases");
  ASSERT_FALSE(cases.empty());
  auto text = [](const std::string& key) { return Text(Tarq::Localization::Get(S(key.c_str()))); };
  // A text's place for its argument filled (a text of one, such as "a second", has none).
  auto fill = [](std::string format, const std::string& value) {
    const size_t at = format.find("{0}");
    return at == std::string::npos ? format : format.replace(at, 3, value);
  };
  for (const char* language : {"en", "zh-Hans"}) {
    Tarq::Localization::set_language(S(language));
    for (const auto& c : cases) {
      const std::string key = c.at("key");
      const std::string expected =
          c.contains("refusal")
              ? fill(text(c.at("refusal")), fill(text(c.at("unit")), std::to_string(c.at("count").get<int>())))
              : text(key);
      EXPECT_EQ(Text(Game::OnlineHooks::AnswerText(S(key.c_str()))), expected) << language << " " << key;
    }
  }
  Tarq::Localization::set_language(S("en"));
  m_Title->OnLoginFailed(S("login_locked_90"));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{fill(text("login_locked"), fill(text("wait_seconds"), "90"))}))
      << "the title's failed login shows the wait of its answer";
}

TEST_F(StartRoad, ALoginAnswerThatNamesNoSessionShowsTheFailureAndStaysOnTheTitle) {
  Game::PlayerAccount::SetSavedField1(S("alice"));
  Game::PlayerAccount::SetSavedField2(S("secret"));
  for (const char* garbage : {"", "login_refused", "[1]", "null", R"({"aid":"P1"})", R"({"aid":"","phone":"c-1"})",
                              R"({"aid":"P1","phone":5})", R"({"aid":"P1","phone":""})"}) {
    m_Title->OnLoginSucceeded(S(garbage));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Something went wrong."})) << garbage;
    EXPECT_EQ(m_Client->SocketsMade(), 0) << garbage << ": no connection with empty credentials";
    EXPECT_EQ(Game::WaitingIndicator::waitCount, 0) << garbage;
    EXPECT_TRUE(Game::PlayerAccount::HasSavedLogin()) << "the server is at fault, not the saved login";
    EXPECT_EQ(Text(Game::PlayerAccount::GetInstance()->accountText1), "") << garbage;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i)
      if (VE::Present(root->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>()))
        root->GetChild(i)->get_gameObject()->SetActive(false);
  }
  m_Title->OnLoginSucceeded(S(R"({"aid":"P1","email":"a@example.org","phone":"c-1"})"));
  EXPECT_EQ(Text(Game::PlayerAccount::GetInstance()->accountText5), "c-1");
  EXPECT_EQ(Game::WaitingIndicator::waitCount, 1) << "connecting with the answered session";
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
  EXPECT_NE(log.Text().find(game_content::screens::kLoginChooser), std::string::npos)
      << "the chooser's path, not built yet";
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
  m_Battle->mode = Game::BattleMode::BattleGuide;
  m_Client->MarkReady();
  EXPECT_EQ(Current(), "<none>") << "an offline battle changes nothing";
  m_Battle->mode = Game::BattleMode(7);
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

// A practice battle played while the game-server connection drops and comes back: the battle
// stays shown and running (its connection watcher and the title screen agree), no page switches
// over it; a battle of an online mode is cleared and goes home on the same ready message.
TEST_F(StartRoad, APracticeBattleStaysShownAndRunningThroughAGameServerDrop) {
  WsPeer peer;
  ASSERT_TRUE(peer.Start("game", "game_drop.json", "screens_game_drop"));
  SetWebSocketCAFile(peer.CAFile());
  auto* watcher = m_Battle->get_gameObject()->AddComponentGeneric<Game::BattleConnectionWatcher>();
  watcher->Start();
  int ready = 0;
  m_Client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([&ready] { ++ready; }));
  const auto frames = [&](auto predicate) { return FramesUntil(m_Client, predicate); };
  m_Client->ConnectWithParams(S(peer.Url("/game")), S("A1"), S("pw"), S("dev"), S("en"), S(""));
  ASSERT_TRUE(frames([&] { return ready == 1; })) << peer.Log();
  ASSERT_EQ(Current(), game_content::pages::kHome);
  Child(game_content::pages::kBattle)->SetActive(false);
  struct Case {
    int32_t mode;
    bool kept;
  };
  for (const Case c : {Case{1, true}, Case{4, true}, Case{-10, true}, Case{7, false}}) {
    SCOPED_TRACE(c.mode);
    Game::ScreenStack::ShowPage(S(game_content::pages::kBattle));
    m_Battle->StartBattle(Game::BattleMode(c.mode), Game::UnitSelection::Selected, 1);
    ASSERT_TRUE(m_Battle->running);
    const std::string shown = Current();
    peer.Cue("drop");
    ASSERT_TRUE(frames([&] { return ready == 2; })) << peer.Log();
    ready = 1;
    EXPECT_EQ(m_Battle->running, c.kept);
    EXPECT_EQ(Current(), c.kept ? shown : std::string(game_content::pages::kHome));
    if (c.kept) {
      EXPECT_EQ(m_Battle->mode, Game::BattleMode(c.mode));
      m_Battle->ClearParticipants();
    } else {
      EXPECT_EQ(m_Battle->mode, Game::BattleMode::Match) << "the online battle is cleared";
    }
  }
  peer.Stop();
  SetWebSocketCAFile("");
}

/// The scene's root with both clients and the battlefield, the match client connected to the
/// loopback match server of one round (its first record names A1 and the scripted B2, mode 5,
/// map 2, then 701).
// --- the online match's start --------------------------------------------------------------------

class OnlineMatchStart : public StartRoad {
 protected:
  void SetUp() override {
    StartRoad::SetUp();
    Child(game_content::pages::kBattle)->SetActive(false);
    Game::BattleSync::ForgetRunState();
    Game::BattleSync::GetInstance();
    Game::OnlineBattleLink::Install();
    Game::PlayerData::GetInstance()->accountId = S("A1");
    m_Match->AddHandler701(System::MakeCallableDelegate<System::Action>([this] { ++m_Started; }));
    m_Match->AddClosedHandler(System::MakeCallableDelegate<System::Action>([this] { ++m_Closed; }));
    m_Match->SetClock([this] { return m_Ticks; });
    ASSERT_TRUE(m_Peer.Start("match", Scenario(), "screens_match"));
    SetWebSocketCAFile(m_Peer.CAFile());
  }
  virtual const char* Scenario() const { return "match_round.json"; }
  void TearDown() override {
    m_Peer.Stop();
    SetWebSocketCAFile("");
    Game::BattleSync::ForgetRunState();
    StartRoad::TearDown();
  }
  template <class P>
  bool Frames(P predicate) {
    return FramesUntil(m_Match, predicate);
  }
  std::string Name(int32_t slot) { return Text(m_Battle->participants->Data()[slot]->name); }
  WsPeer m_Peer;
  int64_t m_Ticks = 1000 * 10000000LL;
  int m_Started = 0, m_Closed = 0;
};

TEST_F(OnlineMatchStart, The701StartsTheBattleFromTheMatchStateAndTheClosedMatchLeavesIt) {
  m_Match->ConnectWithParams(S(m_Peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames([&] { return m_Started == 1; })) << m_Peer.Log();
  EXPECT_TRUE(m_Battle->running);
  EXPECT_EQ(m_Battle->mode, Game::BattleMode::Match) << "the record's mode";
  EXPECT_EQ(m_Battle->mapNumber, 2) << "the record's map";
  EXPECT_EQ(m_Battle->selectionMode, Game::BattleSync::GetInstance()->selectionMode);
  EXPECT_EQ(Name(0), "A1") << "the connected player first";
  EXPECT_EQ(Name(1), "B2") << "then the scripted opponent";
  EXPECT_EQ(Name(2), "");
  EXPECT_EQ(Current(), game_content::pages::kBattle);
  Game::ScreenStack::OpenScreen(S(game_content::screens::kMatchmaking));

  // A match closed before its results ends the battle: the menus.
  m_Peer.Cue("close");
  ASSERT_TRUE(Frames([&] { return m_Closed == 1; })) << m_Peer.Log();
  EXPECT_FALSE(m_Battle->running);
  EXPECT_EQ(Name(0), "") << "the participants are cleared";
  EXPECT_EQ(Game::BattleSync::GetInstance()->players->get_Count(), 0) << "the match state is reset";
  EXPECT_EQ(Game::BattleSync::GetInstance()->mode, Game::BattleMode::None);
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(Current(), game_content::pages::kLogin) << "no game-server connection: the login page";
}

// The match's end: its results, then its connection's close, here the idle close (the server
// silent after the results for longer than the idle limit), keep the player on the result road:
// the participants, the match state and the battle page stay for the banner's tap and the
// result screen. The player's leave then takes it to the menus itself, the connection being
// closed already; a second close of nothing changes nothing.
TEST_F(OnlineMatchStart, TheIdleCloseAfterTheResultsKeepsTheResultRoadUntilTheLeave) {
  m_Match->ConnectWithParams(S(m_Peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames([&] { return m_Started == 1; })) << m_Peer.Log();
  m_Peer.Cue("end");
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  ASSERT_TRUE(Frames([&] { return sync->resultList != nullptr; })) << m_Peer.Log();
  EXPECT_TRUE(sync->resultRoad);
  EXPECT_EQ(m_Closed, 0) << "the results leave the connection open";
  m_Ticks += Game::WebSocketConnection::kIdleTicks + 10000000LL;
  ASSERT_TRUE(Frames([&] { return m_Closed == 1; })) << m_Peer.Log();
  EXPECT_TRUE(m_Peer.Log().find(R"("closed": 1000)") != std::string::npos) << m_Peer.Log();
  EXPECT_EQ(Name(0), "A1") << "the participants stay";
  EXPECT_EQ(sync->players->get_Count(), 2) << "the match state stays";
  ASSERT_NE(sync->localResult, nullptr);
  EXPECT_TRUE(sync->localResult->won);
  EXPECT_EQ(Current(), game_content::pages::kBattle) << "the banner's page stays";
  // The banner's tap resets the state on its way to the result screen: the road goes on.
  sync->Reset();
  EXPECT_TRUE(sync->resultRoad);
  Game::ScreenStack::OpenScreen(S(game_content::screens::kMatchmaking));
  Game::BattleController::LeaveOnlineBattle();
  EXPECT_EQ(Current(), game_content::pages::kLogin) << "the leave goes to the menus (no game server: the login page)";
  EXPECT_FALSE(sync->resultRoad);
  EXPECT_EQ(Name(0), "") << "the battle is left";
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens()) << "as a close of the match would, the stacked screens close";
  EXPECT_EQ(m_Closed, 1) << "no second close";
}

// Results that do not name the match's players (an empty list, or one naming a stranger in place
// of the local player) put nobody on the result road: the match's close before its end then
// leaves the battle as any close before the results does.
TEST_F(OnlineMatchStart, ResultsThatDoNotNameThePlayersLeaveTheBattleToTheClose) {
  int32_t over = 0;
  m_Match->AddMatchOverHandler(System::MakeCallableDelegate<System::Action>([&over] { ++over; }));
  m_Match->ConnectWithParams(S(m_Peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames([&] { return m_Started == 1; })) << m_Peer.Log();
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  LogCapture log;
  for (const char* cue : {"end_unnamed", "end_stranger"}) {
    const int32_t before = over;
    m_Peer.Cue(cue);
    ASSERT_TRUE(Frames([&] { return over == before + 1; })) << cue << "\n" << m_Peer.Log();
    EXPECT_FALSE(sync->resultRoad) << cue;
    EXPECT_EQ(sync->resultList, nullptr) << cue;
    EXPECT_EQ(sync->localResult, nullptr) << cue;
  }
  EXPECT_NE(log.Text().find("do not name the match's players"), std::string::npos) << log.Text();
  m_Peer.Cue("close");
  ASSERT_TRUE(Frames([&] { return m_Closed == 1; })) << m_Peer.Log();
  EXPECT_FALSE(m_Battle->running) << "the battle is left";
  EXPECT_EQ(Name(0), "");
  EXPECT_NE(Current(), game_content::pages::kBattle);
}

TEST_F(OnlineMatchStart, AMatchStartWithoutABattleControllerStartsNothing) {
  VE::Object::DestroyImmediateKeepAssets(m_Battle->get_gameObject());
  Game::BattleController::ForgetFound();
  LogCapture log;
  m_Match->ConnectWithParams(S(m_Peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames([&] { return m_Started == 1; })) << m_Peer.Log();
  EXPECT_NE(Current(), game_content::pages::kBattle);
  EXPECT_NE(log.Text().find("without a battle controller"), std::string::npos) << log.Text();
  m_Battle = nullptr;
}

/// The same scene whose match is lost: the peer turns reconnects away and aborts the socket.
// --- a lost match --------------------------------------------------------------------------------

class OnlineMatchDrop : public OnlineMatchStart {
 protected:
  const char* Scenario() const override { return "match_drop.json"; }
};

TEST_F(OnlineMatchDrop, ALostMatchEndsTheBattleReturnsToTheMenusAndKeepsThePlayerAndPreferences) {
  VE::PlayerPrefs::SetString(S("velto_kept"), S("kept"));
  Game::PlayerData::GetInstance()->displayName = S("Ann");
  m_Match->ConnectWithParams(S(m_Peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames([&] { return m_Started == 1; })) << m_Peer.Log();
  ASSERT_TRUE(m_Battle->running);
  EXPECT_EQ(m_Battle->mapNumber, 3);
  m_Peer.Cue("refuse");
  ASSERT_TRUE(Frames([&] { return m_Peer.Log().find(R"("fault": "refuse_reconnects")") != std::string::npos; }));
  m_Peer.Cue("drop");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(Frames([&] { return m_Match->ReconnectPending(); })) << m_Peer.Log();
    EXPECT_TRUE(m_Battle->running) << "a reconnect may still come";
    EXPECT_EQ(m_Closed, 0);
    m_Ticks += 10000000LL / 10;
  }
  ASSERT_TRUE(Frames([&] { return m_Closed == 1; })) << m_Peer.Log();
  for (int frame = 0; frame < 3; ++frame) m_Match->Update();
  EXPECT_EQ(m_Closed, 1) << "closed for good once";
  EXPECT_FALSE(m_Battle->running);
  EXPECT_EQ(Name(0), "");
  EXPECT_EQ(Game::BattleSync::GetInstance()->players->get_Count(), 0);
  EXPECT_EQ(Current(), game_content::pages::kLogin) << "back to the menus";
  EXPECT_EQ(Text(VE::PlayerPrefs::GetString(S("velto_kept"), S(""))), "kept") << "the preferences stay";
  EXPECT_EQ(Text(Game::PlayerData::GetInstance()->accountId), "A1") << "the player data stay";
  EXPECT_EQ(Text(Game::PlayerData::GetInstance()->displayName), "Ann");
  VE::PlayerPrefs::DeleteKey(S("velto_kept"));
}
}  // namespace
}  // namespace game_screens_tests
