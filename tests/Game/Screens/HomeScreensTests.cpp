// The home and main pages with their chest slots, chest panel, daily rewards, name entry and
// code entry: what each showing does, the panels and tabs, the gated screen, and the requests
// as the loopback game server received them.
//
// Sections: Helpers and the fixture; Home on show; Matchmaking and room; Panels; Requests; Name
// entry; Daily reward; Chests; Player summary.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/JsonMapping.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Flow/SlidingPanel.h"
#include "Game/Flow/TabGroup.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/ChestPanel.h"
#include "Game/Screens/ChestSlot.h"
#include "Game/Screens/ColorSyncButton.h"
#include "Game/Screens/PopEffect.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Screens/DailyRewardScreen.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/MainScreen.h"
#include "Game/Screens/MatchModeMenu.h"
#include "Game/Screens/NameEntryScreen.h"
#include "Game/Screens/PlayerSummaryPanel.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/SheetFiles.h"
#include "tests/TestSupport/WsPeer.h"

namespace game_screens_tests {
namespace {
using Game::ChestSlot;
using Game::HomeScreen;
using Game::MainScreen;
using Game::PlayerData;
namespace events = game_content::events;
namespace texts = game_content::localisation;
namespace Generic = System::Collections::Generic;

// --- Helpers and the fixture ---------------------------------------------------------------------

// The cells of one comma-separated line (the data tables hold no quoted cells).
std::vector<std::string> Split(const std::string& line) {
  // Starts with one empty cell, so even an empty line gives a cell. Each comma opens the next one:
  // "a,,b" gives three cells with an empty one in the middle, and a closing comma gives an empty
  // last cell.
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == ',')
      cells.emplace_back();
    else
      cells.back().push_back(c);
  }
  return cells;
}

// The English column holds the texts that the cases expect, the other one short marks that would
// stand out if the wrong language were shown. A key that is in no table is shown as itself, and
// the cases about short balances count on that when they look for "not_enough_gems".
constexpr char kHomeTexts[] =
    "KEY,English,Chinese\n"
    "home_friends_online,{0} friends online,{0}FO\n"
    "home_friend_online,{0} friend online,{0}F1\n"
    "too_short,Too short.,TS\n"
    "blocked_word,Not allowed.,BW\n"
    "empty_code,Enter the code.,EC\n"
    "gate,Not open yet.,GT\n"
    "main_menu_notice,Welcome back!,MN\n"
    "chest_minutes,{0} min,CM\n"
    "chest_hours_minutes,{0} h {1} min,CH\n"
    "chest_unlock_hours,Unlocks in {0} h,CU\n"
    "chest_other_unlocking,Another chest is unlocking,CO\n"
    "chest_unlock_free,Free,CF\n"
    "unlocking,Unlocking...,UL\n"
    "ready,Ready,RD\n"
    "gems_word,gems,GW\n"
    "chest_1,Small chest,C1\n"
    "daily_day,Day {0},DD\n"
    "daily_subtitle,Every day,DS\n"
    "home_count,{0} online,HC\n"
    "benefit_a,Double coins,BA\n"
    "benefit_b,Extra slot,BB\n"
    "vip_benefit,Ad-free,VB\n";

// Kind 1 takes 3 hours and kind 2 takes 8. At one gem for each started ten minutes a locked chest
// costs 10800 / 600 = 18 or 28800 / 600 = 48 gems, the prices that the chest cases expect.
constexpr char kChestTable[] = "id,nameKey,hours\n1,chest_1,3\n2,chest_2,8";

// 2026-12-19 12:00:00, the day of every case.
int64_t Today() {
  // Noon leaves room on both sides: a case can date a claim in the last second of the day before
  // or the first second of this day, and can start a chest hours earlier without leaving the date.
  int64_t ticks = 0;
  Game::ParseIsoDateTime("2026-12-19 12:00:00", ticks);
  return ticks;
}

Tarq::UIButton* PlainButtonUnder(VE::GameObject* parent, const char* name) {
  return Under(parent, name)->AddComponentGeneric<Tarq::UIButton>();
}

// Runs the button's click list directly, so no touch, collider or button state takes part.
void Click(Tarq::UIButton* button) { Tarq::EventDelegate::ExecuteList(button->onClick); }

// Gives parsed JSON as an untyped managed object, the form in which the cases hand over friend
// entries and chest records.
ManagedObject* Loose(const char* json) { return Game::JsonMapping::Parse(S(json)); }

// A player record whose friend removal raises the friend-list change.
System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>* FriendRemoval() {
  // The removed id belongs to no friend of the cases, so the list keeps its entries while its
  // change is still announced. The cast is unchecked and holds because the text is a JSON object.
  return reinterpret_cast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>*>(
      Loose(R"({"fdel": "nobody"})"));
}

// Builds a whole game root for each case: pages, screens, a chest row, a game-server client and a
// sound probe. Pages are shown through m_Game, records enter through PlayerData or the client's
// Receive, and results are read from the widgets, m_Events and the probe. Cases about requests
// call Connect and then read what the loopback peer logged. Time stands at m_Now, so ages come
// from the dates in the records. Much of what the screens use is run-wide, so whatever SetUp or a
// case changes there has to be undone.
class HomeScreensTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    // These instances and tables outlive a case. They are dropped before the pages are built, so
    // that nothing below meets a screen of an earlier scene, and again in TearDown.
    ForgetHomeState();
    Tarq::Localization::LoadCSV(Bytes(kHomeTexts), true);
    // Loading the base texts leaves no language chosen, with the index at -1 and the current
    // language null. English is set here so that the cases can compare whole texts.
    Tarq::Localization::set_language(S("English"));
    ShipText(std::string(game_content::resource_folders::kTables) + game_content::tables::kChests, kChestTable);
    ShipMessageBox();
    // The clock asks m_Now on each call. The lambda holds this fixture's address, so TearDown has
    // to replace it. With a server offset of 0 the server's time is m_Now itself.
    Game::ServerClock::SetLocalClock([this] { return m_Now; });
    Game::ServerClock::GetInstance()->serverOffset = 0;
    ResetPlayer();
    m_Sounds = RuntimeApi::New<GameScreensTests::RecordingSounds>();
    // The fixture keeps the probe through a plain native pointer. The handle keeps the managed
    // object from being collected while the case runs, and TearDown frees it.
    m_SoundsHandle = RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(m_Sounds), false);
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(m_Sounds));
    // One listener for each of the three events appends its id to m_Events in the order of
    // arrival. The bus outlives the fixture and the listeners hold its address, hence their
    // removal in TearDown.
    for (int32_t id : {events::kGuideRequest, events::kLeaderTabOpened, events::kSquadTabOpened})
      Game::GameEventBus::GetInstance()->AddListener(
          id, System::MakeCallableDelegate<Game::EventListener>(
                  [this](Game::GameEvent* e) { m_Events.push_back(e->GetId()); }));

    // The base fixture's root is already awake and has no pages. It is destroyed and its instance
    // forgotten, so the root built next is the one that the static lookups find.
    VE::Object::DestroyImmediateKeepAssets(m_Root);
    Game::GameRoot::ForgetInstance();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    // The new root stays inactive until all its children stand. The components then wake together
    // at the final activation and find the stack, the client and the pages in place.
    m_Root->SetActive(false);
    m_Root->AddComponentGeneric<Game::ScreenStack>();
    m_Client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
    m_Game = m_Root->AddComponentGeneric<Game::GameRoot>();
    BuildHome();
    BuildMain();
    BuildDaily();
    BuildNameEntry();
    // These need only exist under their names: the login page is where LeaveHome goes. Both start
    // inactive like the other pages, so that a page found active was opened by the case.
    for (const char* name : {game_content::pages::kLogin, game_content::screens::kShop})
      Under(m_Root, name)->SetActive(false);
    m_ShareScreen = Under(m_Root, game_content::main_screen_paths::kQrShare);
    m_ShareScreen->SetActive(false);
    m_Root->SetActive(true);
  }
  // Undoes the run-wide state before the base fixture takes the rest down. Listeners and the clock
  // go because they hold this object's address. The blocked words, the remote record and the room
  // status go because single cases set them and the next case starts from their absence.
  void TearDown() override {
    for (int32_t id : {events::kGuideRequest, events::kLeaderTabOpened, events::kSquadTabOpened})
      Game::GameEventBus::GetInstance()->RemoveAllListeners(id);
    Game::GameHelpers::SetSoundPlayer(nullptr);
    Game::GameHelpers::SetBlockedWords(nullptr);
    // The probe is withdrawn as the sound player two steps earlier, so it is no longer in use
    // there when its handle lets it go.
    RuntimeApi::GCHandleFree(m_SoundsHandle);
    Game::ServerClock::SetLocalClock({});
    Game::RemoteConfigStore::ApplyRecord(S("{}"));
    Game::CustomRoomState::GetInstance()->status = 0;
    ResetPlayer();
    m_Peer.Stop();
    SetWebSocketCAFile("");
    ForgetHomeState();
    GameScreensTest::TearDown();
  }
  static void ForgetHomeState() {
    HomeScreen::ForgetInstance();
    MainScreen::ForgetInstance();
    Game::DailyRewardScreen::ForgetRunState();
    Game::NameEntryScreen::ForgetRunState();
    ChestSlot::ForgetKinds();
  }
  static ManagedArrayOf<uint8_t>* Bytes(const char* text) {
    // The length leaves out the closing zero, which would otherwise become part of the last text
    // of the table.
    const size_t length = std::char_traits<char>::length(text);
    auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(length));
    for (size_t i = 0; i < length; ++i) (*bytes)[i] = uint8_t(text[i]);
    return bytes;
  }
  // Sets the one shared player to a plain start: named, without a pending battle, and with today's
  // reward claimed at 08:00. The first showing of the home page then opens neither the name entry
  // nor the daily screen and goes straight to its guide request. A case that wants another course
  // changes a field before ShowHome.
  void ResetPlayer() {
    PlayerData* player = PlayerData::GetInstance();
    player->hideNameFlag = false;
    player->rejoinBattleId = S("");
    player->lastDailyDate = S("2026-12-19 08:00:00");
    player->indexedRecords = nullptr;
    player->friends = nullptr;
    player->accountCounterA = 0;
    player->openNowOffered = false;
    player->currencyB = 0;
    player->displayName = S("Hana");
  }

  // The page is switched off before its component is added, so the fields are filled before the
  // page wakes. Exchange, battle, calendar, gift and slot cells are left out here; the cases that
  // need them set them before ShowHome.
  void BuildHome() {
    m_HomePage = Under(m_Root, game_content::pages::kHome);
    m_HomePage->SetActive(false);
    m_Home = m_HomePage->AddComponentGeneric<HomeScreen>();
    m_Home->playButton = PlainButtonUnder(m_HomePage, "Play");
    m_Home->leaderTabButton = PlainButtonUnder(m_HomePage, "Leader");
    m_Home->teamTabButton = PlainButtonUnder(m_HomePage, "Team");
    m_Home->optionsButton = PlainButtonUnder(m_HomePage, "Options");
    m_Home->friendsOnlineLabel = Under(m_HomePage, "Friends")->AddComponentGeneric<Tarq::UILabel>();
    m_Home->countLabel = Under(m_HomePage, "Count")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* collection = Under(m_HomePage, "Collection");
    m_Home->collectionPanel = collection->AddComponentGeneric<Game::SlidingPanel>();
    m_Home->collectionTabs = collection->AddComponentGeneric<Game::TabGroup>();
    m_Home->sidePanel = Under(m_HomePage, "Side")->AddComponentGeneric<Game::SlidingPanel>();
  }
  void BuildMain() {
    m_MainPage = Under(m_Root, game_content::pages::kMain);
    m_MainPage->SetActive(false);
    m_Main = m_MainPage->AddComponentGeneric<MainScreen>();
    VE::GameObject* popup = Under(m_MainPage, "Popup");
    m_Main->popupPanel = popup->AddComponentGeneric<Game::SlidingPanel>();
    m_Main->popupTabs = popup->AddComponentGeneric<Game::TabGroup>();
    m_Main->sideMenu = Under(m_MainPage, "SideMenu")->AddComponentGeneric<Game::SlidingPanel>();
    m_Main->chestSlots = ManagedArrayOf<ChestSlot*>::New(2);
    for (int32_t i = 0; i < 2; ++i) {
      VE::GameObject* cell = Under(m_MainPage, i == 0 ? "Slot0" : "Slot1");
      ChestSlot* slot = cell->AddComponentGeneric<ChestSlot>();
      // The index ties the cell to its place in the server's slot list. It is also the number sent
      // with a chest's requests: 0 for the first cell's opening, 1 for the second one's unlock.
      slot->slotIndex = i;
      slot->statusLabel = Under(cell, "Status")->AddComponentGeneric<Tarq::UILabel>();
      slot->chestButton = PlainButtonUnder(cell, "Chest");
      (*m_Main->chestSlots)[size_t(i)] = slot;
    }
    VE::GameObject* panelObject = Under(m_MainPage, "ChestPanel");
    m_Panel = panelObject->AddComponentGeneric<Game::ChestPanel>();
    m_Panel->statusLabel = Under(panelObject, "Status")->AddComponentGeneric<Tarq::UILabel>();
    m_Panel->costLabel = Under(panelObject, "Cost")->AddComponentGeneric<Tarq::UILabel>();
    m_Panel->titleLabel = Under(panelObject, "Title")->AddComponentGeneric<Tarq::UILabel>();
    m_Panel->actionButton = PlainButtonUnder(panelObject, "Action");
    m_Panel->window = Under(panelObject, "Window");
    // The panel starts closed, so that finding it active shows that a click on a slot opened it.
    panelObject->SetActive(false);
    m_Main->chestPanel = m_Panel;
  }
  void BuildDaily() {
    m_DailyPage = Under(m_Root, game_content::screens::kDailyReward);
    m_DailyPage->SetActive(false);
    m_Daily = m_DailyPage->AddComponentGeneric<Game::DailyRewardScreen>();
    m_Daily->grid = Under(m_DailyPage, "Grid");
    // All seven cells may share one name because they are looked up by their place under the grid.
    // That place is the day less one: day 3 is child 2.
    for (int32_t i = 0; i < 7; ++i) {
      VE::GameObject* cell = Under(m_Daily->grid, "Day");
      auto* slot = cell->AddComponentGeneric<Game::DailyRewardSlot>();
      slot->frameSprite = Under(cell, "Frame")->AddComponentGeneric<Tarq::UISprite>();
      slot->iconSprite = Under(cell, "Icon")->AddComponentGeneric<Tarq::UISprite>();
      slot->captionLabel = Under(cell, "Caption")->AddComponentGeneric<Tarq::UILabel>();
    }
    m_Daily->titleLabel = Under(m_DailyPage, "Title")->AddComponentGeneric<Tarq::UILabel>();
    m_Daily->claimButton = PlainButtonUnder(m_DailyPage, "Claim");
    m_Daily->claimedMarker = Under(m_DailyPage, "Claimed");
    m_Daily->closeButton = PlainButtonUnder(m_DailyPage, "Close");
    auto* rewards = ManagedArrayOf<Game::DailyRewardRecord*>::New(7);
    for (int32_t i = 0; i < 7; ++i) {
      auto* record = RuntimeApi::New<Game::DailyRewardRecord>();
      // The amounts run 20, 40 and so on to 140, one a day, so a caption also tells which record
      // its cell shows. A unit of -1 means that the day pays no unit.
      record->amount = 20 * (i + 1);
      record->unit = -1;
      (*rewards)[size_t(i)] = record;
    }
    // Hands the records to the screen directly, so most cases need no daily table. The cases about
    // the table call ForgetRunState first, or these records would stand in its place.
    Game::DailyRewardScreen::UseRewards(rewards);
  }
  void BuildNameEntry() {
    m_NamePage = Under(m_Root, game_content::screens::kNameEntry);
    // Off before the component is added, as with the other pages. The entry is opened by the home
    // page or switched on by the case itself.
    m_NamePage->SetActive(false);
    m_Name = m_NamePage->AddComponentGeneric<Game::NameEntryScreen>();
    m_Name->nameInput = Under(m_NamePage, "Input")->AddComponentGeneric<Tarq::UIInput>();
    m_Name->errorLabel = Under(m_NamePage, "Error")->AddComponentGeneric<Tarq::UILabel>();
  }

  // Connects the game-server client to the loopback peer.
  void Connect() {
    ASSERT_TRUE(m_Peer.Start("game", "home.json", "home"));
    // The peer's certificate is not one the system knows, so its CA file has to be set before the
    // connect starts. TearDown clears the path again.
    SetWebSocketCAFile(m_Peer.CAFile());
    bool ready = false;
    m_Client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([&ready] { ready = true; }));
    m_Client->ConnectWithParams(S(m_Peer.Url("/game")), S("H1"), S("x"), S("dev"), S("en"), S(""));
    // The ready callback is waited for by pumping the client's frames. Once it has come, the case
    // can send at once, and a failure prints the peer's log.
    ASSERT_TRUE(Frames([&] { return ready; })) << m_Peer.Log();
  }
  template <class P>
  bool Frames(P predicate) {
    // Waits in real time on the steady clock, up to 30 seconds, whatever m_Now says. Each round
    // updates the client before it asks the predicate, so an answer that came in with that update
    // is seen in the same round. The short sleep gives the peer time to work. False means that the
    // time ran out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      m_Client->Update();
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The envelopes of the type that the peer received, once `expected` of them arrived (or
  // the wait ran out).
  std::vector<nlohmann::json> Received(int type, size_t expected = 1) {
    std::vector<nlohmann::json> got;
    Frames([&] {
      // The whole log is read again each frame, so the list is emptied first; otherwise an
      // envelope would be counted once for each frame waited.
      got.clear();
      std::string log = m_Peer.Log();
      size_t start = 0;
      while (start < log.size()) {
        size_t end = log.find('\n', start);
        // The last line may not have its line feed yet. It is then taken up to the end of the log.
        if (end == std::string::npos) end = log.size();
        // Parsing without exceptions turns a line that is no JSON, or is only half written, into a
        // discarded value. The object test below skips it, and a half-written line is read whole
        // in a later frame.
        nlohmann::json line = nlohmann::json::parse(log.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.contains("got") && line["got"].value("type", 0) == type)
          got.push_back(line["got"]);
        start = end + 1;
      }
      // With `expected` at 0 the first frame is enough, so the result is just what has arrived by
      // then. A case that wants to show that nothing was sent calls Flush first.
      return got.size() >= expected;
    });
    return got;
  }
  // A marker request after the ones under test: once it arrived, the earlier ones did too.
  void Flush() {
    m_Client->Send128(77);
    // The log keeps the markers of earlier flushes, so the wait is for one more than before: the
    // second flush needs two envelopes of type 128. Messages on one connection keep their order,
    // so what was sent before the marker is in the log by then.
    Received(128, ++m_Flushes);
  }
  bool IsShown(VE::GameObject* page) { return page->get_activeSelf(); }
  // Copies the names out of the probe in the order they were played, so that a case can compare a
  // whole sequence and not just look for one sound.
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < m_Sounds->played->get_Count(); ++i) out.push_back(Text(m_Sounds->played->get_Item(i)));
    return out;
  }
  // The music's sound player takes the named sounds over when it starts: the probe comes back.
  void ListenToSounds() {
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(m_Sounds));
    // Clearing the probe makes the next Sounds call tell only what follows. Cases therefore call
    // this right before the press that they examine.
    m_Sounds->played->Clear();
  }
  int EventCount(int32_t id) { return int(std::count(m_Events.begin(), m_Events.end(), id)); }
  void ShowHome() { m_Game->ShowHomePage(); }
  // Hides the home page the way the game does, by switching to the login page. The page gives back
  // its handlers on that way, and a later ShowHome is a true new showing.
  void LeaveHome() { m_Game->ShowLoginPage(); }

  // The server's time in ticks, the same throughout a case. An elapsed time is made by dating a
  // record earlier.
  int64_t m_Now = Today();
  WsPeer m_Peer;
  size_t m_Flushes = 0;
  GameScreensTests::RecordingSounds* m_Sounds = nullptr;
  uint32_t m_SoundsHandle = 0;
  // The ids are not cleared within a case, so the expected counts add up over its steps.
  std::vector<int32_t> m_Events;
  Game::GameServerClient* m_Client = nullptr;
  Game::GameRoot* m_Game = nullptr;
  VE::GameObject* m_HomePage = nullptr;
  VE::GameObject* m_ShareScreen = nullptr;
  VE::GameObject* m_MainPage = nullptr;
  VE::GameObject* m_DailyPage = nullptr;
  VE::GameObject* m_NamePage = nullptr;
  HomeScreen* m_Home = nullptr;
  MainScreen* m_Main = nullptr;
  Game::ChestPanel* m_Panel = nullptr;
  Game::DailyRewardScreen* m_Daily = nullptr;
  Game::NameEntryScreen* m_Name = nullptr;
};

// --- Home on show --------------------------------------------------------------------------------

TEST_F(HomeScreensTest, APendingMatchTextIsSentAs140OnceAndEmptied) {
  Connect();
  PlayerData::GetInstance()->rejoinBattleId = S("B77");
  ShowHome();
  EXPECT_EQ(Text(PlayerData::GetInstance()->rejoinBattleId), "");
  LeaveHome();
  // The second showing finds the text empty and has nothing to send. The marker after it makes the
  // check firm: a second 140 would have arrived before the marker and would be counted.
  ShowHome();
  Flush();
  std::vector<nlohmann::json> sent = Received(140);
  ASSERT_EQ(sent.size(), 1u) << m_Peer.Log();
  EXPECT_EQ(sent[0]["data"], "B77");
}

// The purchase dialog reaches the home screen's openings: a rename answered on a new day opens the
// daily screen through it (so its close asks for the next guide).
TEST_F(HomeScreensTest, ThePurchaseDialogOpensTheDailyScreenThroughTheHomeScreen) {
  VE::GameObject* dialogObject = Under(m_Root, game_content::screens::kPurchase);
  dialogObject->SetActive(false);
  Game::PurchaseDialog* dialog = dialogObject->AddComponentGeneric<Game::PurchaseDialog>();
  // Midnight at the start of today already counts as today, so this showing opens no daily screen
  // and asks for a guide at once.
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-19 00:00:00");
  ShowHome();
  ASSERT_EQ(EventCount(events::kGuideRequest), 1) << "claimed today: the home page asks for a guide";
  Game::ScreenStack::OpenScreen(S(game_content::screens::kPurchase));
  // One second before midnight belongs to the day before, so the reward can be claimed again. The
  // player's date changes while the home page is up, and the rename's reply is the first step that
  // looks at it.
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-18 23:59:59");
  dialog->OnRenameReply(true);
  EXPECT_FALSE(IsShown(dialogObject));
  EXPECT_TRUE(IsShown(m_DailyPage));
  EXPECT_EQ(EventCount(events::kGuideRequest), 1);
  m_Daily->NotifyClosed();
  EXPECT_EQ(EventCount(events::kGuideRequest), 2) << "the home screen's closed hook asked for the next guide";
  Game::ScreenStack::CloseAllScreens();
}

// A price the player cannot pay: its box names where the currency comes from and offers the road
// that is open now, through the home screen (its own sounds, and the daily reward's closing asks
// for the next guide): the exchange for coins while the gems pay one of its offers, else the
// daily reward while it is claimable. Without a road the box informs and the asking dialog stays.
TEST_F(HomeScreensTest, AShortBalancesBoxOffersOnlyARoadThatIsOpenAndTakesItThroughTheHomeScreen) {
  VE::GameObject* dialogObject = Under(m_Root, game_content::screens::kPurchase);
  dialogObject->SetActive(false);
  VE::GameObject* exchange = Under(m_Root, game_content::screens::kCurrencyExchange);
  exchange->SetActive(false);
  // The catalogue has one exchange offer, 500 coins for 10 gems. With 10 gems the exchange is a
  // road to coins, with 9 it is not. The unit for 30 gems is no exchange and opens no road.
  Game::ShopCatalog::LoadText(S(
      "id,kind,gemPrice,coinPrice,amount,category,icon,titleKey,descriptionKey\n"
      "3,unit,30,0,14,1,Card_14,unit_14,shop_unit_text\n10,exchange,10,0,500,2,icon_coins,reward_coins,reward_coins"));
  ShowHome();
  using Game::Currency;
  // Ten gems pay the exchange. Nine do not, so yesterday's claim leads to the daily reward. For
  // gems the exchange is no road however many there are, so 500 gems also lead to the daily
  // reward. The last two rows have today's claim made and nothing left to offer, which a null road
  // stands for.
  const struct {
    Currency currency;
    int32_t gems;
    const char* lastDaily;
    VE::GameObject* road;
  } cases[] = {
      {Currency::Coins, 10, "2026-12-19 08:00:00", exchange},
      {Currency::Coins, 9, "2026-12-18 08:00:00", m_DailyPage},
      {Currency::Gems, 500, "2026-12-18 08:00:00", m_DailyPage},
      {Currency::Coins, 9, "2026-12-19 08:00:00", nullptr},
      {Currency::Gems, 500, "2026-12-19 08:00:00", nullptr},
  };
  for (const auto& c : cases) {
    const std::string about = std::string(c.currency == Currency::Gems ? "gems" : "coins") + ", " +
                              std::to_string(c.gems) + " gems, last claim " + c.lastDaily;
    PlayerData::GetInstance()->currencyB = c.gems;
    PlayerData::GetInstance()->lastDailyDate = S(c.lastDaily);
    Game::ScreenStack::OpenScreen(S(game_content::screens::kPurchase));
    ListenToSounds();
    Game::ShowNotEnough(c.currency, System::MakeCallableDelegate<System::Action>(
                                        [] { Game::ScreenStack::CloseScreen(S(game_content::screens::kPurchase)); }));
    Game::MessageBox* box = m_Root->GetComponentInChildrenGeneric<Game::MessageBox>();
    ASSERT_TRUE(VE::Present(box)) << about;
    const std::string sources = c.currency == Currency::Gems ? "not_enough_gems" : "not_enough_coins";
    // The expected box text is made of bare keys, since neither table has these texts. The offer
    // stands on a second line and is missing when there is no road.
    const std::string offer = c.road == exchange ? "\noffer_exchange" : c.road ? "\noffer_daily_reward" : "";
    EXPECT_EQ(Text(box->label->GetText()), sources + offer) << about;
    box->OnClick(box->confirmButton);
    EXPECT_EQ(IsShown(dialogObject), c.road == nullptr) << about << ": the dialog leaves only for a road";
    for (VE::GameObject* screen : {exchange, m_DailyPage}) EXPECT_EQ(IsShown(screen), screen == c.road) << about;
    if (c.road == exchange) {
      const std::vector<std::string> played = Sounds();
      // The sound is counted and the list is not compared whole, so what the box's own button
      // plays does not matter here.
      EXPECT_EQ(std::count(played.begin(), played.end(), game_content::sounds::kSecondButton), 1)
          << about << ": the home screen's own sound";
    } else if (c.road == m_DailyPage) {
      const int requests = EventCount(events::kGuideRequest);
      // A guide request after this close shows that the daily screen was opened through the home
      // screen, which listens for it. A screen opened by other means would close without one.
      m_Daily->NotifyClosed();
      EXPECT_EQ(EventCount(events::kGuideRequest), requests + 1) << about << ": the home screen's closed hook";
    }
    Game::ScreenStack::CloseAllScreens();
  }
  // The catalogue is kept run-wide and would otherwise serve these two offers to the cases that
  // follow.
  Game::ShopCatalog::ForgetRecords();
}

TEST_F(HomeScreensTest, APlayerWithoutANameGetsTheNameEntryAndNeitherTheDailyScreenNorAGuideRequest) {
  PlayerData::GetInstance()->hideNameFlag = true;
  // With yesterday's claim the daily screen would be due as well. That it stays shut shows that
  // the missing name comes first.
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-18 08:00:00");
  ShowHome();
  EXPECT_TRUE(IsShown(m_NamePage));
  EXPECT_FALSE(IsShown(m_DailyPage));
  EXPECT_EQ(EventCount(events::kGuideRequest), 0);
  // The accepted name closes the entry over the home page, which goes on with today's daily
  // reward (a new account's day 1) and, once that closes, the guide request.
  PlayerData::GetInstance()->hideNameFlag = false;
  Game::NameEntryScreen::OnNameReply(true);
  EXPECT_FALSE(IsShown(m_NamePage));
  EXPECT_TRUE(IsShown(m_DailyPage)) << "the naming leads to the daily reward";
  EXPECT_EQ(EventCount(events::kGuideRequest), 0);
  m_Daily->NotifyClosed();
  EXPECT_EQ(EventCount(events::kGuideRequest), 1);
  // Named and claimed today: the naming's end asks for the guide at once.
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-19 08:00:00");
  // The entry is opened by hand this time, because a named player would not be sent to it. Its
  // closing then finds today's reward claimed and goes on to the guide without the daily screen.
  Game::ScreenStack::OpenScreen(S(game_content::screens::kNameEntry));
  Game::NameEntryScreen::OnNameReply(true);
  EXPECT_FALSE(IsShown(m_DailyPage));
  EXPECT_EQ(EventCount(events::kGuideRequest), 2);
}

TEST_F(HomeScreensTest, ANewDayOpensTheDailyScreenAndTheGuideRequestFollowsItsClose) {
  // The two dates of this case are one second apart across midnight. The calendar day decides, not
  // the hours since the last claim.
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-18 23:59:59");
  ShowHome();
  EXPECT_TRUE(IsShown(m_DailyPage));
  EXPECT_EQ(EventCount(events::kGuideRequest), 0);
  m_Daily->NotifyClosed();
  EXPECT_FALSE(IsShown(m_DailyPage));
  EXPECT_EQ(EventCount(events::kGuideRequest), 1);
  // Leaving and showing again gives the home page a second round. Its guide request brings the
  // count to 2; a listener left over from the first round would have nothing to answer, as the
  // daily screen stays shut.
  LeaveHome();
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-19 00:00:00");
  ShowHome();
  EXPECT_FALSE(IsShown(m_DailyPage)) << "claimed today";
  EXPECT_EQ(EventCount(events::kGuideRequest), 2) << "the daily listener went with its close";
}

// Each shortcut of the home page opens what its word or picture names, over the home page: the
// exchange button the currency exchange (not the share screen), Start the next battle's modes
// (not the main page), the calendar the daily rewards' calendar, the gift the invitation's share
// screen.
TEST_F(HomeScreensTest, EachHomeShortcutOpensWhatItsWordOrPictureNames) {
  VE::GameObject* exchange = Under(m_Root, game_content::screens::kCurrencyExchange);
  exchange->SetActive(false);
  VE::GameObject* modes = Under(m_Root, game_content::screens::kMatchMode);
  modes->SetActive(false);
  // The three shortcuts are set before ShowHome, because the page ties its handlers to them when
  // it is shown. The mode menu and the exchange need no component here: that the right object
  // became active is all that is checked.
  m_Home->exchangeButton = PlainButtonUnder(m_HomePage, "Exchange");
  m_Home->calendarObject = Under(m_HomePage, "Calendar");
  m_Home->giftObject = Under(m_HomePage, "Gift");
  // The calendar and the gift are plain objects and not buttons, so a press goes through the event
  // listener on the object and not through a click list.
  auto press = [](VE::GameObject* object) { Tarq::UIEventListener::GetOrAdd(object)->onClick->Invoke(object); };
  ShowHome();
  const struct {
    const char* what;
    std::function<void()> tap;
    VE::GameObject* opens;
    std::vector<std::string> sounds;
  } cases[] = {
      {"the exchange button",
       [this] { Click(m_Home->exchangeButton); },
       exchange,
       {game_content::sounds::kSecondButton}},
      {"Start", [this] { Click(m_Home->playButton); }, modes, {game_content::sounds::kSecondButton}},
      {"the calendar", [&] { press(m_Home->calendarObject); }, m_DailyPage, {}},
      {"the gift", [&] { press(m_Home->giftObject); }, m_ShareScreen, {game_content::sounds::kSecondButton}},
  };
  for (const auto& c : cases) {
    ListenToSounds();
    c.tap();
    // All four screens are looked at after each press, so a shortcut that opened a second one as
    // well would be noticed. Closing all of them at the end of a round gives the next shortcut an
    // empty stack.
    for (VE::GameObject* screen : {exchange, modes, m_DailyPage, m_ShareScreen})
      EXPECT_EQ(IsShown(screen), screen == c.opens) << c.what << " and " << Text(screen->get_name());
    EXPECT_TRUE(IsShown(m_HomePage)) << c.what << ": over the home page, not the main page";
    EXPECT_FALSE(IsShown(m_MainPage)) << c.what;
    EXPECT_EQ(Sounds(), c.sounds) << c.what;
    Game::ScreenStack::CloseAllScreens();
  }
}

TEST_F(HomeScreensTest, TheLeaderTabPressedTwiceShowsTabTwoWith1003ThenHides) {
  ShowHome();
  ListenToSounds();
  Click(m_Home->leaderTabButton);
  EXPECT_TRUE(m_Home->collectionPanel->IsShown());
  EXPECT_EQ(m_Home->collectionTabs->GetCurrentIndex(), 2);
  EXPECT_EQ(EventCount(events::kLeaderTabOpened), 1);
  // The panel already stands in the leader's tab, so the second press closes it. No event goes out
  // for that, and the sound is the closing one.
  Click(m_Home->leaderTabButton);
  EXPECT_FALSE(m_Home->collectionPanel->IsShown());
  EXPECT_EQ(EventCount(events::kLeaderTabOpened), 1);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{game_content::sounds::kClick, game_content::sounds::kClose}));
  // From the team tab the leader tab re-shows the panel in tab 2.
  Click(m_Home->teamTabButton);
  EXPECT_EQ(m_Home->collectionTabs->GetCurrentIndex(), 1);
  EXPECT_EQ(EventCount(events::kSquadTabOpened), 1);
  Click(m_Home->leaderTabButton);
  EXPECT_TRUE(m_Home->collectionPanel->IsShown());
  EXPECT_EQ(m_Home->collectionTabs->GetCurrentIndex(), 2);
  EXPECT_EQ(EventCount(events::kLeaderTabOpened), 2);
}

TEST_F(HomeScreensTest, TheFriendHandlersAreAddedOnShowAndGivenBackOnHide) {
  PlayerData* player = PlayerData::GetInstance();
  player->friends = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
  // The online mark may come as a number or as true, and both count: f1 and f3 are online, f2 is
  // not.
  player->friends->set_Item(S("f1"), Loose(R"({"id": "f1", "st": 1})"));
  player->friends->set_Item(S("f2"), Loose(R"({"id": "f2", "st": 0})"));
  player->friends->set_Item(S("f3"), Loose(R"({"id": "f3", "st": true})"));
  // Three rounds of showing and hiding come first, so the page has taken and given back its
  // handlers several times before the label is looked at.
  for (int i = 0; i < 3; ++i) {
    ShowHome();
    LeaveHome();
  }
  ShowHome();
  EXPECT_EQ(Text(m_Home->friendsOnlineLabel->GetText()), "2 friends online");
  player->friends->set_Item(S("f2"), Loose(R"({"id": "f2", "st": 1})"));
  // Writing into the dictionary tells nobody. The record with the removal announces the change,
  // and the label is then counted anew: 2 becomes 3.
  player->ApplyServerRecord(FriendRemoval());
  EXPECT_EQ(Text(m_Home->friendsOnlineLabel->GetText()), "3 friends online") << "a change refreshes the label";
  LeaveHome();
  // With f1 gone offline a fresh count would read 2. The label still saying 3 therefore shows that
  // the hidden page did not hear the announcement.
  player->friends->set_Item(S("f1"), Loose(R"({"id": "f1", "st": 0})"));
  player->ApplyServerRecord(FriendRemoval());
  EXPECT_EQ(Text(m_Home->friendsOnlineLabel->GetText()), "3 friends online") << "hidden: no longer subscribed";
}

// One friend online reads in the singular, any other count in the plural.
TEST_F(HomeScreensTest, OneFriendOnlineReadsInTheSingular) {
  PlayerData* player = PlayerData::GetInstance();
  player->friends = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
  const struct {
    int online;
    const char* reads;
  } cases[] = {{0, "0 friends online"}, {1, "1 friend online"}, {2, "2 friends online"}, {1, "1 friend online"}};
  for (const auto& c : cases) {
    // The same dictionary is refilled for each case. The first `online` of the three friends get
    // the mark 1, the others 0, so a count of all friends would read 3 in each case.
    player->friends->Clear();
    for (int i = 0; i < 3; ++i)
      player->friends->set_Item(
          S("f" + std::to_string(i)),
          Loose(("{\"id\": \"f" + std::to_string(i) + "\", \"st\": " + (i < c.online ? "1" : "0") + "}").c_str()));
    ShowHome();
    EXPECT_EQ(Text(m_Home->friendsOnlineLabel->GetText()), c.reads) << c.online;
    LeaveHome();
  }
}

// --- Matchmaking and room ------------------------------------------------------------------------

TEST_F(HomeScreensTest, StartMatchmakingSends120WithTheModeOfTheChoice) {
  Connect();
  ShowHome();
  // The argument is the number of seats, while the request carries the mode's own value: 2 seats
  // go out as 1 and 4 seats as 2.
  m_Home->StartMatchmaking(2);
  EXPECT_EQ(m_Home->matchMode, Game::MatchMode::TwoSeats);
  m_Home->StartMatchmaking(4);
  EXPECT_EQ(m_Home->matchMode, Game::MatchMode::FourSeats);
  std::vector<nlohmann::json> sent = Received(120, 2);
  ASSERT_EQ(sent.size(), 2u) << m_Peer.Log();
  EXPECT_EQ(sent[0]["data"], 1);
  EXPECT_EQ(sent[1]["data"], 2);
}

// The match mode menu as its prefab makes it: under the root by its screen path, inactive.
Game::MatchModeMenu* BuildModeMenu(VE::GameObject* root) {
  VE::GameObject* object = Under(root, game_content::screens::kMatchMode);
  // Switched off before the component is added, so the menu wakes when it is first opened, with
  // its four buttons already in their fields.
  object->SetActive(false);
  auto* menu = object->AddComponentGeneric<Game::MatchModeMenu>();
  menu->firstModeButton = Under(object, "Mode1");
  menu->secondModeButton = Under(object, "Mode2");
  menu->customRoomButton = Under(object, "Room");
  menu->closeButton = Under(object, "Close");
  return menu;
}

// The menu's buttons are plain objects that answer through their event listener, so they need
// another click than the home page's UIButtons.
void ClickModeMenu(VE::GameObject* button) { Tarq::UIEventListener::GetOrAdd(button)->onClick->Invoke(button); }

TEST_F(HomeScreensTest, TheBattleButtonOpensTheModeMenuWhoseModesCloseItAndSend120) {
  Connect();
  Game::MatchModeMenu* menu = BuildModeMenu(m_Root);
  m_Home->battleButton = PlainButtonUnder(m_HomePage, "Battle");
  ShowHome();
  // The first mode is chosen again in the third round, so the menu is also opened a second and a
  // third time. Handlers added anew at each opening would show as extra click sounds or as more
  // than three requests.
  const struct {
    bool second;
    int32_t mode;
  } cases[] = {{false, 1}, {true, 2}, {false, 1}};
  for (const auto& c : cases) {
    ListenToSounds();
    Click(m_Home->battleButton);
    ASSERT_TRUE(menu->get_gameObject()->get_activeSelf()) << "the battle button opens the menu";
    ClickModeMenu(c.second ? menu->secondModeButton : menu->firstModeButton);
    EXPECT_FALSE(menu->get_gameObject()->get_activeSelf()) << "the mode closes the menu, the top screen";
    EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
    EXPECT_EQ(int32_t(m_Home->matchMode), c.mode);
    const std::vector<std::string> clicks(2, game_content::sounds::kClick);
    EXPECT_EQ(Sounds(), clicks) << "the battle button's and the mode button's";
  }
  std::vector<nlohmann::json> sent = Received(120, 3);
  ASSERT_EQ(sent.size(), 3u) << m_Peer.Log();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i]["data"], cases[i].mode) << i;
}

TEST_F(HomeScreensTest, TheModeMenusCloseButtonOnlyClosesIt) {
  Connect();
  Game::MatchModeMenu* menu = BuildModeMenu(m_Root);
  VE::GameObject* below = Under(m_Root, "Below");
  below->SetActive(false);
  ShowHome();
  // A second screen lies under the menu, so that closing the top one can be told from closing them
  // all.
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S("Below"))));
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(game_content::screens::kMatchMode))));
  ListenToSounds();
  ClickModeMenu(menu->closeButton);
  EXPECT_FALSE(menu->get_gameObject()->get_activeSelf());
  EXPECT_TRUE(below->get_activeSelf()) << "only the top screen closes";
  EXPECT_EQ(Sounds(), std::vector<std::string>{game_content::sounds::kClose});
  // The marker is sent after the click. A search started by the close button would be in the log
  // before it, so an empty list for 120 means that none was sent.
  Flush();
  EXPECT_TRUE(Received(120, 0).empty()) << m_Peer.Log();
}

TEST_F(HomeScreensTest, TheModeMenusCustomRoomButtonPutsTheRoomScreenInItsPlaceAndSendsNothing) {
  Connect();
  Game::MatchModeMenu* menu = BuildModeMenu(m_Root);
  VE::GameObject* room = Under(m_Root, game_content::screens::kCustomRoom);
  room->SetActive(false);
  m_Home->battleButton = PlainButtonUnder(m_HomePage, "Battle");
  ShowHome();
  Click(m_Home->battleButton);
  ASSERT_TRUE(menu->get_gameObject()->get_activeSelf());
  // The battle button's sound has been played by now and is cleared away. The one click that
  // remains belongs to the room button, and swapping the menu for the room adds no sound.
  ListenToSounds();
  ClickModeMenu(menu->customRoomButton);
  EXPECT_FALSE(menu->get_gameObject()->get_activeSelf()) << "the menu closes";
  EXPECT_TRUE(room->get_activeSelf()) << "the room screen opens";
  EXPECT_TRUE(IsShown(m_HomePage)) << "over the home page";
  EXPECT_EQ(Sounds(), std::vector<std::string>{game_content::sounds::kClick});
  // Closing the room screen leaves the home page, not the menu.
  Game::ScreenStack::CloseScreen(S(""));
  EXPECT_FALSE(room->get_activeSelf());
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  Flush();
  EXPECT_TRUE(Received(120, 0).empty()) << "no search starts: " << m_Peer.Log();
}

TEST_F(HomeScreensTest, RoomStatusSixWith334ReturnsToTheMainPageOnlyWhileAScreenIsEnabled) {
  ShowHome();
  ASSERT_TRUE(IsShown(m_HomePage));
  // The message is handed to the client as if it had arrived, so the case needs no connection.
  // Status 5 is a valid push that must not move the page.
  m_Client->Receive(S(R"({"type": 334, "room": {"rst": 5}})"));
  EXPECT_TRUE(IsShown(m_HomePage)) << "another status stays";
  m_Client->Receive(S(R"({"type": 334, "room": {"rst": 6}})"));
  EXPECT_TRUE(IsShown(m_MainPage));
  EXPECT_FALSE(IsShown(m_HomePage));
  // The main page answers while enabled, and not once it is disabled.
  m_Game->ShowLoginPage();
  ASSERT_FALSE(IsShown(m_MainPage));
  // The status is put back so that the second 6 is a change again. That nothing moves then comes
  // from the disabled pages and not from an unchanged status.
  Game::CustomRoomState::GetInstance()->status = 0;
  m_Client->Receive(S(R"({"type": 334, "room": {"rst": 6}})"));
  EXPECT_FALSE(IsShown(m_MainPage));
  EXPECT_FALSE(IsShown(m_HomePage));
}

// --- Panels --------------------------------------------------------------------------------------

TEST_F(HomeScreensTest, ThePanelTabsRaiseTheirEventsSwitchModesAndHideOnTheSecondPress) {
  m_Game->ShowMainPage();
  m_Main->ShowSquadTab();
  EXPECT_TRUE(m_Main->popupPanel->IsShown());
  EXPECT_EQ(m_Main->PanelTab(), Game::CollectionTab::Squad);
  EXPECT_EQ(EventCount(events::kSquadTabOpened), 1);
  m_Main->ShowLeaderTab();
  EXPECT_TRUE(m_Main->popupPanel->IsShown()) << "the other tab switches";
  EXPECT_EQ(m_Main->PanelTab(), Game::CollectionTab::Leader);
  EXPECT_EQ(EventCount(events::kLeaderTabOpened), 1);
  m_Main->ShowSquadTab();
  EXPECT_EQ(m_Main->PanelTab(), Game::CollectionTab::Squad);
  ListenToSounds();
  // The fourth press meets the panel open in the squad's own tab and hides it. The squad event
  // stays at 2, from the first press and from the return out of the leader's tab.
  m_Main->ShowSquadTab();
  EXPECT_FALSE(m_Main->popupPanel->IsShown());
  EXPECT_EQ(EventCount(events::kSquadTabOpened), 2);
  EXPECT_EQ(Sounds(), std::vector<std::string>{game_content::sounds::kClose});
}

TEST_F(HomeScreensTest, ARemoteIntOfOneGatesTheShareScreenBehindTheBox) {
  VE::GameObject* shareScreen = m_ShareScreen;
  m_Game->ShowMainPage();
  m_Main->OpenGatedScreen();
  EXPECT_TRUE(IsShown(shareScreen)) << "no gate";
  Game::ScreenStack::CloseAllScreens();
  ASSERT_FALSE(IsShown(shareScreen));
  // The value comes as a string and is read as a number. Without the key the first opening went
  // straight through; with 1 the box comes first. TearDown applies an empty record, so the gate
  // does not reach other cases.
  Game::RemoteConfigStore::ApplyRecord(S(R"({"gate": "1"})"));
  m_Main->OpenGatedScreen();
  EXPECT_FALSE(IsShown(shareScreen));
  Game::MessageBox* box = m_Root->GetComponentInChildrenGeneric<Game::MessageBox>();
  ASSERT_TRUE(VE::Present(box));
  EXPECT_EQ(Text(box->label->GetText()), "Not open yet.");
  box->OnClick(box->confirmButton);
  EXPECT_TRUE(IsShown(shareScreen)) << "the confirmation opens it";
}

// --- Requests ------------------------------------------------------------------------------------

TEST_F(HomeScreensTest, SendRequest124TwiceSharesOneCallback) {
  Connect();
  MainScreen::SendRequest124(S("R1"));
  System::ActionOf<bool>* first = MainScreen::SharedReply124();
  MainScreen::SendRequest124(S("R2"));
  // The pointer is compared, not just its presence: the second request reuses the same callback
  // object. Both requests still go out, each with its own text.
  EXPECT_EQ(MainScreen::SharedReply124(), first);
  std::vector<nlohmann::json> sent = Received(124, 2);
  ASSERT_EQ(sent.size(), 2u) << m_Peer.Log();
  EXPECT_EQ(sent[0]["data"], "R1");
  EXPECT_EQ(sent[1]["data"], "R2");
}

TEST_F(HomeScreensTest, ACodeEntryWithEmptyInputShowsTheMessageAndSendsNothing) {
  Connect();
  VE::GameObject* dialogObject = Under(m_Root, "CodeEntry");
  auto* dialog = dialogObject->AddComponentGeneric<Game::CodeEntryDialog>();
  dialog->codeInput = Under(dialogObject, "Input")->AddComponentGeneric<Tarq::UIInput>();
  dialog->Submit();
  Game::MessageBox* box = m_Root->GetComponentInChildrenGeneric<Game::MessageBox>();
  ASSERT_TRUE(VE::Present(box));
  EXPECT_EQ(Text(box->label->GetText()), "Enter the code.");
  ShowHome();
  dialog->codeInput->set_value(S("C0DE"));
  dialog->Submit();
  // Waiting for one envelope is enough to rule out an empty request. Order is kept on the
  // connection, so one sent by the first Submit would have arrived first, and the text checked
  // below would not be the typed code.
  std::vector<nlohmann::json> sent = Received(124);
  ASSERT_EQ(sent.size(), 1u) << "only the typed code";
  EXPECT_EQ(sent[0]["data"], "C0DE");
}

// --- Name entry ----------------------------------------------------------------------------------

TEST_F(HomeScreensTest, NameEntryRefusesShortAndBlockedNamesAndSendsATrimmedOne) {
  Connect();
  // The list is run-wide and is taken away again in TearDown. A name is refused when it contains
  // the word anywhere, as "xxcheatxx" does.
  auto* blocked = ManagedArrayOf<ManagedString*>::New(1);
  (*blocked)[0] = S("cheat");
  Game::GameHelpers::SetBlockedWords(blocked);
  m_NamePage->SetActive(true);
  struct Case {
    const char* typed;
    // The length counts after trimming: "  ab  " has six characters but leaves two, which is too
    // short, while "  abc " below leaves three and is sent as "abc".
    const char* error;
  } refused[] = {{"  ab  ", "Too short."}, {"", "Too short."}, {"xxcheatxx", "Not allowed."}};
  for (const Case& c : refused) {
    m_Name->nameInput->set_value(S(c.typed));
    // The label is made invisible before each try, so a full alpha afterwards comes from this
    // refusal and not from the one before.
    m_Name->errorLabel->set_alpha(0.0f);
    m_Name->Confirm();
    EXPECT_EQ(Text(m_Name->errorLabel->GetText()), c.error) << c.typed;
    EXPECT_FLOAT_EQ(m_Name->errorLabel->get_alpha(), 1.0f);
  }
  m_Name->nameInput->set_value(S("Cheat"));  // case-sensitive: allowed
  m_Name->Confirm();
  m_Name->nameInput->set_value(S("  abc "));
  m_Name->Confirm();
  // The input takes no more than the rules' longest name, which the server takes.
  const std::string longest(game_content::rules::kLongestName, 'n');
  // Four characters more than allowed are typed. What reaches the server is cut to the longest
  // name, so the request holds the n's without "more".
  m_Name->nameInput->set_value(S((longest + "more").c_str()));
  m_Name->Confirm();
  std::vector<nlohmann::json> sent = Received(102, 3);
  ASSERT_EQ(sent.size(), 3u) << m_Peer.Log();
  EXPECT_EQ(sent[0]["data"], "Cheat");
  EXPECT_EQ(sent[1]["data"], "abc");
  EXPECT_EQ(sent[2]["data"], longest);
  ASSERT_TRUE(Frames([&] { return IsShown(m_HomePage); })) << "the server's acceptance goes home";
}

TEST_F(HomeScreensTest, AProposedNameHasNineCharactersAndHidesTheError) {
  m_NamePage->SetActive(true);
  m_Name->errorLabel->set_alpha(1.0f);
  // The proposal is random, so one draw would say little about its range. Each name is a letter
  // from a to y followed by eight digits: 1 + 8 = 9 characters, with the number between 10000000
  // and 99999998.
  for (int i = 0; i < 50; ++i) {
    m_Name->ProposeRandomName();
    const std::string name = Text(m_Name->nameInput->get_value());
    // This check ends the test on a wrong length, before the cut and the number conversion below
    // rely on a letter followed by digits.
    ASSERT_EQ(name.size(), 9u) << name;
    EXPECT_GE(name[0], 'a');
    EXPECT_LE(name[0], 'y');
    const long number = std::stol(name.substr(1));
    EXPECT_GE(number, 10000000);
    EXPECT_LE(number, 99999998);
  }
  EXPECT_FLOAT_EQ(m_Name->errorLabel->get_alpha(), 0.0f);
}

// --- Daily reward --------------------------------------------------------------------------------

TEST_F(HomeScreensTest, SevenEntriesAtDayNineHighlightOnlyTheLastAndAClaimDatedTodayHidesTheButton) {
  // Day 9 lies beyond the seven cells, so the highlight stops at the last one, child 6, while the
  // title still gives the true day. Later in the case day 3 highlights child 2, the ordinary
  // reckoning of the day less one.
  PlayerData::GetInstance()->accountCounterA = 9;
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-18 22:00:00");
  m_DailyPage->SetActive(true);
  for (int32_t i = 0; i < 7; ++i) {
    auto* slot = Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(m_Daily->grid, i);
    EXPECT_EQ(Text(slot->frameSprite->GetSpriteName()),
              i == 6 ? game_content::texts::kDailyFrameHighlight : game_content::texts::kDailyFrame)
        << i;
    EXPECT_EQ(Text(slot->captionLabel->GetText()), "x" + std::to_string(20 * (i + 1)));
  }
  EXPECT_EQ(Text(m_Daily->titleLabel->GetText()), "Day 9");
  EXPECT_TRUE(m_Daily->claimButton->get_gameObject()->get_activeSelf()) << "yesterday's claim";
  EXPECT_FALSE(m_Daily->claimedMarker->get_activeSelf());
  PlayerData::GetInstance()->accountCounterA = 3;
  PlayerData::GetInstance()->lastDailyDate = S("2026-12-19 00:00:01");
  // The page is already open when the player's data change, so it has to be told to draw again.
  // One second past midnight is enough for the claim to count as today's.
  m_Daily->Refresh();
  EXPECT_FALSE(m_Daily->claimButton->get_gameObject()->get_activeSelf()) << "claimed today";
  EXPECT_TRUE(m_Daily->claimedMarker->get_activeSelf());
  auto* third = Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(m_Daily->grid, 2);
  EXPECT_EQ(Text(third->frameSprite->GetSpriteName()), game_content::texts::kDailyFrameHighlight);
}

TEST_F(HomeScreensTest, EachDayShowsTheAmountWithTheIconOfTheCurrencyItsTableRowPays) {
  // The table as the data build writes it: the same rows the game server pays by.
  std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables" /
                       (std::string(game_content::tables::kDailyRewards) + ".csv"),
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ShipText(std::string(game_content::resource_folders::kTables) + game_content::tables::kDailyRewards, text.str());
  // The data-table cache seeded from it, as at a first start; the screen reads the cache.
  VE::PlayerPrefs::DeleteKey(Game::DataTableCache::KeyOf(S(game_content::tables::kDailyRewards)));
  Game::DataTableCache::GetInstance()->Init();
  // Drops the seven records that the fixture put in, so the screen has to read the table from the
  // cache when it opens.
  Game::DailyRewardScreen::ForgetRunState();
  // Its columns by name, its rows as the sheet gives them.
  std::istringstream lines(text.str());
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> columns = Split(line);
  // Finds a column by its heading, so the checks do not depend on the order of the columns in the
  // sheet.
  auto at = [&](const char* name) { return size_t(std::find(columns.begin(), columns.end(), name) - columns.begin()); };
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line))
    if (!line.empty()) rows.push_back(Split(line));
  ASSERT_EQ(rows.size(), 7u);
  // Every day's unit owned: each slot shows its amount.
  std::string owned;
  // Builds the server's form of owned units from the sheet itself. Rows with unit -1 pay no unit
  // and are passed over; a unit 5 would give {"5": {"id": 5}}.
  for (const auto& row : rows)
    if (row[at("unit")] != "-1")
      owned += (owned.empty() ? "\"" : ",\"") + row[at("unit")] + "\": {\"id\": " + row[at("unit")] + "}";
  PlayerData::GetInstance()->ApplyServerRecordJson(Game::Json::parse("{\"unlocked\": {" + owned + "}}"));
  m_DailyPage->SetActive(true);
  std::vector<std::string> icons;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* slot = Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(m_Daily->grid, int32_t(i));
    EXPECT_EQ(Text(slot->captionLabel->GetText()), "x" + rows[i][at("amount")]) << "day " << i + 1;
    const std::string currency = rows[i][at("currency")];
    const char* icon = currency == game_content::texts::kRewardGemsKey    ? game_content::sprites::kRewardGemsIcon
                       : currency == game_content::texts::kRewardCoinsKey ? game_content::sprites::kRewardCoinsIcon
                                                                          : "no currency";
    EXPECT_EQ(Text(slot->iconSprite->GetSpriteName()), icon) << "day " << i + 1;
    icons.push_back(Text(slot->iconSprite->GetSpriteName()));
  }
  // Both icons have to occur. Comparing row by row would also pass with a sheet that pays a single
  // currency, and then the choice between the icons would not be tested.
  EXPECT_NE(std::count(icons.begin(), icons.end(), game_content::sprites::kRewardGemsIcon), 0) << "gems on some days";
  EXPECT_NE(std::count(icons.begin(), icons.end(), game_content::sprites::kRewardCoinsIcon), 0) << "coins on others";
  // The units owned for this case are taken away by hand, since ResetPlayer does not touch this
  // map and the player is shared by all cases.
  PlayerData::GetInstance()->unitMapB = nullptr;
}

// The daily table a server sends, as the game's JSON reader gives the record's tables.
Generic::Dictionary<ManagedString*, ManagedObject*>* DailyUpdate(const std::string& text) {
  // The update carries each table as one whole text under the table's name; here there is a single
  // one.
  auto* tables = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  tables->set_Item(S(game_content::tables::kDailyRewards), S(text));
  return tables;
}

// Seven days of the table's columns: day d pays 5 x d, coins on odd days, gems on even ones.
std::string DailyText(int32_t days = 7) {
  // The first row reads "5,1,-1,7," and then the coins' key. The number of days also goes into the
  // calendarDays column, so DailyText(1000) is consistent in itself and too long only for the
  // calendar.
  std::string text = "amount,day,unit,calendarDays,currency";
  for (int32_t d = 1; d <= days; ++d)
    text += "\n" + std::to_string(5 * d) + "," + std::to_string(d) + ",-1," + std::to_string(days) + "," +
            (d % 2 == 1 ? game_content::texts::kRewardCoinsKey : game_content::texts::kRewardGemsKey);
  return text;
}

// The calendar reads the daily table through the data-table cache: the server's table, once
// stored, is what it shows, and an update reaches a calendar on screen at once.
TEST_F(HomeScreensTest, TheCalendarShowsTheServersDailyTableAndItsUpdateAtOnce) {
  Game::DailyRewardScreen::ForgetRunState();
  Game::DataTableCache* cache = Game::DataTableCache::GetInstance();
  // The records of the fixture were dropped just before, so the opened screen takes its amounts
  // from this stored table: 5 x 1 on the first day, 5 x 7 = 35 on the last.
  cache->ApplyServerUpdate(DailyUpdate(DailyText()));
  Game::ScreenStack::OpenScreen(S(game_content::screens::kDailyReward));
  ASSERT_TRUE(IsShown(m_DailyPage));
  auto caption = [&](int32_t i) {
    return Text(
        Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(m_Daily->grid, i)->captionLabel->GetText());
  };
  auto icon = [&](int32_t i) {
    return Text(
        Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(m_Daily->grid, i)->iconSprite->GetSpriteName());
  };
  EXPECT_EQ(caption(0), "x5");
  EXPECT_EQ(icon(1), game_content::sprites::kRewardGemsIcon);
  EXPECT_EQ(caption(6), "x35");
  std::string later = DailyText();
  // The leading line feed ties the search to the start of a row. The 5 characters replaced are the
  // line feed, the amount, the day and their commas, so day 1 now pays 900 and the other rows stay
  // as they were.
  later.replace(later.find("\n5,1,"), 5, "\n900,1,");
  // Nothing is reopened or refreshed by hand after this update. The caption changes because the
  // open calendar hears of the new table from the cache.
  cache->ApplyServerUpdate(DailyUpdate(later + "\n"));
  EXPECT_EQ(caption(0), "x900") << "the open calendar shows the update";
  EXPECT_EQ(caption(6), "x35");
  EXPECT_EQ(Game::DailyRewardScreen::GetRewards()->GetLength(), 7u) << "the closing line feed holds no day";
}

// A server's daily table the game cannot use is refused with one line, the stored one kept (its
// digest the one sent next); a stored one so damaged gives way to the shipped copy at the start.
TEST_F(HomeScreensTest, ADamagedDailyTableIsRefusedWithOneLineAndTheKeptOneShown) {
  std::string rows = DailyText(), many = DailyText(1000), late = DailyText();
  std::string noCurrency = "amount,day,unit,calendarDays\n20,1,-1,7";
  // Only the second row's day changes, from 2 to 9. Its amount and the number of rows stay right,
  // so the refusal comes from the days no longer following one another.
  late.replace(late.find("\n10,2,"), 6, "\n10,9,");
  // Each text has one kind of damage and is paired with the words that the log must give for it:
  // an amount too big for the integer, one that is no number, a missing column, an unknown
  // currency, too many rows, a day out of order and a payment of nothing.
  const std::pair<std::string, const char*> cases[] = {
      {"amount,day,unit,calendarDays,currency\n99999999999,1,-1,7,coins", "not an integer"},
      {"amount,day,unit,calendarDays,currency\nNaN,1,-1,7,coins", "not an integer"},
      {noCurrency, "no column currency"},
      {"amount,day,unit,calendarDays,currency\n20,1,-1,7,rubies", "pays 'rubies', not coins or gems"},
      {many, "1000 days, more than the calendar's 7"},
      {late, "row 2 is day 9"},
      {"amount,day,unit,calendarDays,currency\n0,1,-1,7,coins", "day 1 pays 0"},
  };
  Game::DataTableCache* cache = Game::DataTableCache::GetInstance();
  cache->ApplyServerUpdate(DailyUpdate(rows));
  ManagedString* key = Game::DataTableCache::KeyOf(S(game_content::tables::kDailyRewards));
  // Taken while the usable table is stored. If a refused text changed the digests, the next list
  // sent would describe a table that the game does not hold.
  const std::string digests = Text(cache->BuildDigestList());
  for (const auto& [text, why] : cases) {
    LogCapture log;
    cache->ApplyServerUpdate(DailyUpdate(text));
    EXPECT_EQ(log.Count("cannot be used"), 1u) << why << "\n" << log.Text();
    EXPECT_TRUE(log.Contains(why)) << log.Text();
    EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(key)), rows) << why << ": the stored table is kept";
    EXPECT_EQ(Text(cache->BuildDigestList()), digests) << "its digest the one sent back";
  }
  // The same damage in the store: the shipped copy replaces it, with one line.
  ShipText(std::string(game_content::resource_folders::kTables) + game_content::tables::kDailyRewards, DailyText());
  // Written straight into the preferences, past the check that refused the same text above. This
  // is the row that pays in an unknown currency, and Init has to notice it when it reads the
  // store.
  VE::PlayerPrefs::SetString(key, S(cases[3].first));
  LogCapture log;
  cache->Init();
  EXPECT_EQ(log.Count("the shipped copy replaces it"), 1u) << log.Text();
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(key)), DailyText());
}

TEST_F(HomeScreensTest, AFailedClaimReleasesTheListenerHoldAndKeepsTheScreenOpen) {
  Game::ScreenStack::OpenScreen(S(game_content::screens::kDailyReward));
  ASSERT_TRUE(IsShown(m_DailyPage));
  const int32_t before = Game::RewardPopup::Subscriptions();
  m_Daily->Claim();
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), before + 1) << "the claim holds the reward listener";
  // The client was not connected in this case, so the claim cannot be sent. The failure is told in
  // the next update and not inside Claim, which is why the hold could be counted in between.
  m_Client->Update();  // not connected: the request fails in the next frame
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), before);
  EXPECT_TRUE(IsShown(m_DailyPage));
  // A unit of -1 stands for no unit and so does not count as one still to be won.
  EXPECT_FALSE(Game::DailyRewardScreen::IsRewardUnowned(-1));
  EXPECT_FALSE(Game::DailyRewardScreen::IsRewardUnowned(987654)) << "no such unit";
}

// --- Chests --------------------------------------------------------------------------------------

TEST_F(HomeScreensTest, AThreeHourChestCostsOnePerStartedTenMinutesLeft) {
  constexpr int32_t kThreeHours = 10800;
  // A locked chest is priced by its full time: 10800 / 600 = 18. For a running one the time left
  // counts and is rounded up: 601 s cost 2, 600 s cost 1, and nothing is charged at the end or
  // after it.
  EXPECT_EQ(ChestSlot::OpenCostFor(ChestSlot::kLocked, kThreeHours, 0), 18);
  EXPECT_EQ(ChestSlot::OpenCostFor(ChestSlot::kUnlocking, kThreeHours, kThreeHours - 601), 2);
  EXPECT_EQ(ChestSlot::OpenCostFor(ChestSlot::kUnlocking, kThreeHours, kThreeHours - 600), 1);
  EXPECT_EQ(ChestSlot::OpenCostFor(ChestSlot::kUnlocking, kThreeHours, kThreeHours), 0);
  EXPECT_EQ(ChestSlot::OpenCostFor(ChestSlot::kUnlocking, kThreeHours, kThreeHours + 5), 0);
  // Through the slot: a record started 601 s before the end.
  ChestSlot* slot = (*m_Main->chestSlots)[0];
  // Started at 09:10:01, three hours end at 12:10:01, which is 601 s after the clock's noon. That
  // is the case priced at 2 above, this time worked out from the record, the chest table and the
  // clock.
  slot->ApplyRecord(Loose(R"({"kind": 1, "start": "2026-12-19 09:10:01"})"));
  ASSERT_EQ(slot->state, ChestSlot::kUnlocking);
  EXPECT_EQ(slot->unlockDuration, kThreeHours);
  EXPECT_EQ(slot->GetOpenCost(), 2);
  // An empty start means that the unlocking has not begun, so the chest is locked and costs its
  // full price again.
  slot->ApplyRecord(Loose(R"({"kind": 1, "start": ""})"));
  EXPECT_EQ(slot->state, ChestSlot::kLocked);
  EXPECT_EQ(slot->GetOpenCost(), 18);
}

// The open-now price: the shared cases (tests/rules/chest_open_now_price.json, which the game
// server's test reads too), each time given in stretches of the rules' seconds a gem plus seconds.
TEST_F(HomeScreensTest, TheOpenNowPriceKeepsTheCasesTheGameServerShares) {
  const nlohmann::json cases =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_RULE_CASES_DIR) / "chest_open_now_price.json").at("cases");
  ASSERT_FALSE(cases.empty());
  auto seconds = [](const nlohmann::json& pair) {
    // A pair holds whole stretches and extra seconds: with 600 s a gem, [1, 1] is 601 s. Written
    // so, the shared cases keep their meaning if the seconds for a gem change.
    return pair.at(0).get<int64_t>() * game_content::rules::kChestSecondsPerGem + pair.at(1).get<int64_t>();
  };
  for (const auto& c : cases) {
    const int32_t state = c.at("locked").get<bool>() ? ChestSlot::kLocked : ChestSlot::kUnlocking;
    EXPECT_EQ(ChestSlot::OpenCostFor(state, int32_t(seconds(c.at("duration"))), seconds(c.at("elapsed"))),
              c.at("expected").get<int32_t>())
        << c;
  }
}

TEST_F(HomeScreensTest, TheRemainingTimeShowsTotalHoursAndMinutes) {
  struct Case {
    const char* start;
    const char* text;
  } cases[] = {
      {"2026-12-19 10:05:00", "1 h 5 min"},  // 1 h 5 min left of 3 h
      {"2026-12-19 09:04:30", "5 min"},      // 4 min 30 s left: the minutes and one
      {"2026-12-19 06:00:00", "1 min"},      // past the end: nothing left
  };
  // The same slot takes one record after another, so each text also shows that nothing of the
  // former start is kept. Below one hour a minute is added to the whole minutes, which is why a
  // finished chest reads "1 min" and not 0.
  ChestSlot* slot = (*m_Main->chestSlots)[0];
  for (const Case& c : cases) {
    slot->ApplyRecord(Loose((std::string(R"({"kind": 1, "start": ")") + c.start + "\"}").c_str()));
    EXPECT_EQ(Text(slot->GetRemainingText()), c.text) << c.start;
  }
  int32_t hours = 0, minutes = 0;
  // 90479 s are 25 full hours with 479 s left over, which gives 7 minutes; the last 59 s are
  // dropped and not rounded up. The minute added for short times belongs to the text and not to
  // this split.
  ChestSlot::SplitRemaining(25 * 3600 + 7 * 60 + 59, hours, minutes);
  EXPECT_EQ(hours, 25) << "total hours, not the hour of the day";
  EXPECT_EQ(minutes, 7);
  // A start that cannot be read leaves the slot empty, not locked, although the record names a
  // kind.
  slot->ApplyRecord(Loose(R"({"kind": 1, "start": "19/12/2026 09:00"})"));
  EXPECT_EQ(slot->state, ChestSlot::kEmpty) << "only invariant ISO-8601 dates are read";
}

TEST_F(HomeScreensTest, OnlyOneSlotUnlocksAtATimeAndAReadySlotSends150) {
  Connect();
  m_Game->ShowMainPage();
  ChestSlot* unlocking = (*m_Main->chestSlots)[0];
  ChestSlot* locked = (*m_Main->chestSlots)[1];
  // Started an hour ago with three to run, so slot 0 is unlocking until 14:00. Slot 1 holds the
  // 8-hour kind and is still locked, which makes it the chest that has to wait.
  unlocking->ApplyRecord(Loose(R"({"kind": 1, "start": "2026-12-19 11:00:00"})"));
  locked->ApplyRecord(Loose(R"({"kind": 2, "start": ""})"));
  locked->OnClick();
  EXPECT_TRUE(m_Panel->get_gameObject()->get_activeSelf());
  EXPECT_TRUE(m_Panel->otherUnlocking);
  EXPECT_FALSE(m_Panel->actionButton->get_gameObject()->get_activeSelf()) << "no open-now without the server's flag";
  EXPECT_EQ(Text(m_Panel->statusLabel->GetText()), "Another chest is unlocking");
  EXPECT_EQ(m_Panel->cost, 48);
  EXPECT_EQ(Text(m_Panel->costLabel->GetText()), "48 gems");
  PlayerData::GetInstance()->openNowOffered = true;
  locked->OnClick();
  EXPECT_TRUE(m_Panel->actionButton->get_gameObject()->get_activeSelf());
  // The button is offered now, but the player has 0 gems against a price of 48. The press ends in
  // the box about missing gems, and the check for 151 further down confirms that no request went
  // out.
  m_Panel->OnActionClick();
  EXPECT_EQ(Text(m_Root->GetComponentInChildrenGeneric<Game::MessageBox>()->label->GetText()), "not_enough_gems")
      << "too little currency: nothing is sent";
  // With the other slot empty, the locked one offers the unlock (149).
  unlocking->SetEmpty();
  locked->OnClick();
  EXPECT_FALSE(m_Panel->otherUnlocking);
  EXPECT_EQ(Text(m_Panel->statusLabel->GetText()), "Unlocks in 8 h");
  // Nothing else is unlocking any more, so the same button now starts the unlock. The request
  // carries 1, the index of the locked slot.
  m_Panel->OnActionClick();
  // A ready slot shakes and sends 150 on click; a non-interactive one does nothing.
  unlocking->ApplyRecord(Loose(R"({"kind": 1, "start": "2026-12-19 08:00:00"})"));
  unlocking->Tick();
  EXPECT_EQ(unlocking->state, ChestSlot::kReady);
  EXPECT_TRUE(VE::Present(unlocking->shakeTween));
  unlocking->interactive = false;
  // This click must send nothing. If it did, two requests of type 150 could appear for one slot,
  // where a single one is expected.
  unlocking->OnClick();
  unlocking->interactive = true;
  unlocking->OnClick();
  std::vector<nlohmann::json> opened = Received(150);
  ASSERT_EQ(opened.size(), 1u) << m_Peer.Log();
  EXPECT_EQ(opened[0]["data"], 0);
  std::vector<nlohmann::json> started = Received(149);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["data"], 1);
  // The 150 was the last request sent and has arrived, so an earlier 151 would already be in the
  // log. No wait is needed.
  EXPECT_TRUE(Received(151, 0).empty()) << "the open-now was refused before sending";
  // The slot is not emptied by the click but by the server's reply, so frames are pumped until it
  // comes. The shaking ends with it.
  ASSERT_TRUE(Frames([&] { return unlocking->state == ChestSlot::kEmpty; })) << "a successful reply empties the slot";
  EXPECT_FALSE(VE::Present(unlocking->shakeTween));
}

// The panel's button says what its press does: a locked chest's starts the unlock, the open-now of
// one that waits (another unlocking, or its own hours running) opens it for gems.
TEST_F(HomeScreensTest, TheChestPanelsButtonSaysWhetherItUnlocksOrOpens) {
  m_Game->ShowMainPage();
  VE::GameObject* label = Under(m_Panel->actionButton->get_gameObject(), "Label");
  label->AddComponentGeneric<Tarq::UILabel>();
  Tarq::UILocalize* text = label->AddComponentGeneric<Tarq::UILocalize>();
  // The text starts out as the opening one, so the first case can pass only if showing a locked
  // chest changes the key.
  text->key = S(game_content::localisation::kChestOpen);
  PlayerData::GetInstance()->openNowOffered = true;
  ChestSlot* first = (*m_Main->chestSlots)[0];
  ChestSlot* second = (*m_Main->chestSlots)[1];
  // Null in `shown` means the second slot. The rows are: nothing running, so unlock; the other
  // slot running, so open for gems; the shown slot itself running, so open as well; and again
  // nothing running, which must turn the button back to unlock.
  const struct {
    const char* first;
    const char* second;
    ChestSlot* shown;
    const char* key;
  } cases[] = {
      {R"({"kind": 1, "start": ""})", R"({"kind": 2, "start": ""})", nullptr, game_content::localisation::kChestUnlock},
      {R"({"kind": 1, "start": "2026-12-19 11:00:00"})", R"({"kind": 2, "start": ""})", nullptr,
       game_content::localisation::kChestOpen},
      {R"({"kind": 1, "start": "2026-12-19 11:00:00"})", R"({"kind": 2, "start": ""})", first,
       game_content::localisation::kChestOpen},
      {R"({"kind": 1, "start": ""})", R"({"kind": 2, "start": ""})", first, game_content::localisation::kChestUnlock},
  };
  for (const auto& c : cases) {
    first->ApplyRecord(Loose(c.first));
    second->ApplyRecord(Loose(c.second));
    ChestSlot* shown = c.shown ? c.shown : second;
    shown->OnClick();
    EXPECT_EQ(Text(text->key), c.key) << c.first << " / " << c.second << ", shown " << shown->slotIndex;
  }
}

// A won battle's chest comes in a record the servers push while the page is up: the page's slot
// cells show it at once, not only at the page's next showing; a hidden page leaves its cells.
TEST_F(HomeScreensTest, ASlotRecordPushedWhileAPageIsUpReachesItsChestRow) {
  // The home page has no cells in the shared scene. They are set before ShowHome, one for each of
  // the four slots in the records.
  m_Home->slotCells = ManagedArrayOf<ChestSlot*>::New(4);
  for (int32_t i = 0; i < 4; ++i) {
    VE::GameObject* cell = Under(m_HomePage, "Cell");
    ChestSlot* slot = cell->AddComponentGeneric<ChestSlot>();
    slot->slotIndex = i;
    slot->statusLabel = Under(cell, "Status")->AddComponentGeneric<Tarq::UILabel>();
    slot->chestButton = PlainButtonUnder(cell, "Chest");
    (*m_Home->slotCells)[size_t(i)] = slot;
  }
  auto chests = [](ManagedArrayOf<ChestSlot*>* cells) {
    int shown = 0;
    // Kind 0 leaves a slot empty, so the count is the number of records with another kind: 2 in
    // the first text and 3 in the second.
    for (size_t i = 0; i < cells->GetLength(); ++i) shown += (*cells)[i]->state != ChestSlot::kEmpty;
    return shown;
  };
  auto* player = PlayerData::GetInstance();
  const char* two =
      R"({"slots": [{"kind": 1, "start": ""}, {"kind": 2, "start": ""}, {"kind": 0, "start": ""}, {"kind": 0, "start": ""}]})";
  const char* three =
      R"({"slots": [{"kind": 1, "start": ""}, {"kind": 2, "start": ""}, {"kind": 1, "start": ""}, {"kind": 0, "start": ""}]})";
  player->ApplyServerRecordJson(Game::Json::parse(two));
  ShowHome();
  ASSERT_EQ(chests(m_Home->slotCells), 2);
  player->ApplyServerRecordJson(Game::Json::parse(three));  // the win's record, pushed
  EXPECT_EQ(chests(m_Home->slotCells), 3) << "the row follows the kept slots";
  // One slot's record (an opened chest) reaches the main page's row the same way.
  m_Game->ShowMainPage();
  // The main page has two cells, so of the three chests only those of slots 0 and 1 can be seen
  // there.
  ASSERT_EQ(chests(m_Main->chestSlots), 2);
  player->ApplyServerRecordJson(Game::Json::parse(R"({"slot": {"i": 0, "rec": {"kind": 0, "start": ""}}})"));
  EXPECT_EQ(chests(m_Main->chestSlots), 1);
  EXPECT_EQ(chests(m_Home->slotCells), 3) << "a hidden page's row waits for its next showing";
  // The main page was up when slot 0 was emptied, and the home page's cells kept their old state.
  // Showing it again draws them from the player's slots: three chests less the opened one leaves
  // 2.
  ShowHome();
  EXPECT_EQ(chests(m_Home->slotCells), 2);
}

// --- Player summary ------------------------------------------------------------------------------

TEST_F(HomeScreensTest, TheBenefitsLineKeepsTheSeparatorsAfterEachOfTheFirstTwoSteps) {
  const std::string sep = game_content::texts::kSummaryLineSeparator;
  EXPECT_EQ(Text(Game::PlayerSummaryPanel::BenefitsText(0, 0, 0)), "");
  // A separator follows the first step and again the second, even though the second adds no words
  // here, because there is already text in front of it. With the third benefit alone no text
  // stands before it and no separator is written.
  EXPECT_EQ(Text(Game::PlayerSummaryPanel::BenefitsText(3, 0, 0)), "Double coins (3)" + sep + sep);
  EXPECT_EQ(Text(Game::PlayerSummaryPanel::BenefitsText(0, 0, 2)), "Ad-free (2)");
  EXPECT_EQ(Text(Game::PlayerSummaryPanel::BenefitsText(1, 2, 3)),
            "Double coins (1)" + sep + "Extra slot (2)" + sep + "Ad-free (3)");
}

TEST_F(HomeScreensTest, TheSummaryShowsTheServersNameWithoutReadingItsMarkup) {
  VE::GameObject* panelObject = Under(m_Root, "Summary");
  auto* panel = panelObject->AddComponentGeneric<Game::PlayerSummaryPanel>();
  panel->nameLabel = Under(panelObject, "Name")->AddComponentGeneric<Tarq::UILabel>();
  // The brackets would colour the name if the label read its markup. The label has to keep them as
  // typed and have its encoding switched off.
  PlayerData::GetInstance()->displayName = S("[ff0000]Red[-]");
  panel->Refresh();
  EXPECT_EQ(Text(panel->nameLabel->GetText()), "[ff0000]Red[-]");
  EXPECT_FALSE(panel->nameLabel->supportEncoding);
  PlayerData::GetInstance()->hideNameFlag = true;
  // The name is still there, but the flag marks the player as unnamed, and the label must show
  // nothing.
  panel->Refresh();
  EXPECT_EQ(Text(panel->nameLabel->GetText()), "");
}
// A pushed record carries the currencies whether they changed or not: the summary pops a currency
// (its label and the reward sound) only when its value changed, once however many records of
// the same value came in one frame (a flood of pushes sounded every one of them).
TEST_F(HomeScreensTest, TheSummaryPopsACurrencyOnlyWhenItsValueChanges) {
  VE::GameObject* panelObject = Under(m_Root, "Summary");
  auto* panel = panelObject->AddComponentGeneric<Game::PlayerSummaryPanel>();
  panel->currencyALabel = Under(panelObject, "Coins")->AddComponentGeneric<Tarq::UILabel>();
  panel->currencyBLabel = Under(panelObject, "Gems")->AddComponentGeneric<Tarq::UILabel>();
  auto* player = PlayerData::GetInstance();
  player->ApplyServerRecordJson(Game::Json::parse(R"({"coins": 500, "gems": 20})"));
  // Draws the starting balance before any sound is counted. The first case sends the same 500 and
  // 20 again and can then expect silence.
  panel->Refresh();
  auto rewards = [this] {
    int n = 0;
    for (int32_t i = 0; i < m_Sounds->played->get_Count(); ++i)
      n += Text(m_Sounds->played->get_Item(i)) == game_content::sounds::kReward;
    return n;
  };
  const struct {
    const char* record;
    int times;
    int sounds;  // reward sounds the records play
    // The fourth row changes both currencies, so it makes 2 sounds, one for each, out of 1000
    // records. The last row carries no coins at all: the label has to keep 600, and an absent
    // value is no change.
    const char *coins, *gems;
  } cases[] = {{R"({"coins": 500, "gems": 20})", 1000, 0, "500", "20"},
               {R"({"coins": 550, "gems": 20})", 1, 1, "550", "20"},
               {R"({"coins": 550, "gems": 20})", 1000, 0, "550", "20"},
               {R"({"coins": 600, "gems": 25})", 1000, 2, "600", "25"},
               {R"({"gems": 30})", 1, 1, "600", "30"}};
  for (const auto& c : cases) {
    const int before = rewards();
    // The records follow each other with no frame or refresh between them, as in a flood of
    // pushes. The labels are read right after, so the records themselves bring them up to date.
    for (int i = 0; i < c.times; ++i) player->ApplyServerRecordJson(Game::Json::parse(c.record));
    EXPECT_EQ(rewards() - before, c.sounds) << c.record << " x" << c.times;
    EXPECT_EQ(Text(panel->currencyALabel->GetText()), c.coins) << c.record;
    EXPECT_EQ(Text(panel->currencyBLabel->GetText()), c.gems) << c.record;
    panel->Refresh();
  }
  VE::Object::DestroyImmediate(panelObject, false);
}

// The summary refreshes every frame: a damaged benefit date the server sent shows no benefit
// and is logged once, not once a frame.
TEST_F(HomeScreensTest, TheSummaryOverADamagedBenefitDateLogsItOnce) {
  VE::GameObject* panelObject = Under(m_Root, "Summary");
  auto* panel = panelObject->AddComponentGeneric<Game::PlayerSummaryPanel>();
  panel->nameLabel = Under(panelObject, "Name")->AddComponentGeneric<Tarq::UILabel>();
  panel->benefitsLabel = Under(panelObject, "Benefits")->AddComponentGeneric<Tarq::UILabel>();
  // The server's time is given through a record of its own, so the benefit is weighed against a
  // known day and the damaged date is the one thing that cannot be read.
  Game::ServerClock::GetInstance()->ApplyServerRecordJson(Game::Json::parse(R"({"now": "2026-12-19 12:00:00"})"));
  PlayerData::GetInstance()->ApplyServerRecordJson(Game::Json::parse(R"({"vipend": "20x6-1z-19"})"));
  LogCapture log;
  // Each refresh stands for a frame and meets the same unreadable date. One line in the log after
  // 120 of them shows that the complaint is tied to the date and not to the frame.
  for (int frame = 0; frame < 120; ++frame) panel->Refresh();
  EXPECT_EQ(log.Count("is not an ISO-8601 date"), 1u) << log.Text().substr(0, 2000);
  EXPECT_EQ(Text(panel->benefitsLabel->GetText()).find("Ad-free"), std::string::npos) << "no day of a damaged date";
  // ResetPlayer does not cover the benefit's end, so it is emptied here before the shared player
  // goes on to the next case.
  PlayerData::GetInstance()->ApplyServerRecordJson(Game::Json::parse(R"({"vipend": ""})"));
}

TEST_F(HomeScreensTest, SmallWidgetsFollowTheButtonsColourDimAndReplayTheirTweens) {
  VE::GameObject* buttonObject = Under(m_Root, "Synced");
  auto* own = buttonObject->AddComponentGeneric<Tarq::UISprite>();
  auto* child = Under(buttonObject, "Icon")->AddComponentGeneric<Tarq::UISprite>();
  Under(buttonObject, "Bare");  // a child without a widget is left alone
  auto* button = buttonObject->AddComponentGeneric<Game::ColorSyncButton>();
  own->SetColor(VE::Color{0.2f, 0.4f, 0.6f, 1.0f});
  // Disabling the button changes the colour of its own sprite. The case compares the child with
  // that sprite and not with fixed numbers, so it holds whatever the disabled colour is. The state
  // is set as instant, which makes the colours comparable without running a tween.
  button->SetState(Tarq::UIButtonColor::State::Disabled, true);
  EXPECT_FLOAT_EQ(child->color.r, own->color.r);
  EXPECT_FLOAT_EQ(child->color.b, own->color.b);

  auto* dim = Under(m_Root, "Dim")
                  ->AddComponentGeneric<Tarq::UISprite>()
                  ->get_gameObject()
                  ->AddComponentGeneric<Game::DimWidget>();
  // Start is called by hand, as no frame runs in this case. It finds the sprite on the same object
  // and dims it to 0.6.
  dim->Start();
  EXPECT_FLOAT_EQ(dim->widget->get_alpha(), 0.6f);

  // A null list and an empty one are both accepted and replay nothing, so a caller need not check
  // its tweens first.
  Game::PopEffect::ReplayTweens(nullptr);
  Game::PopEffect::ReplayTweens(ManagedArrayOf<Tarq::UITweenBase*>::New(0));
  VE::GameObject* tweened = Under(m_Root, "Tweened");
  auto* tween = Tarq::TweenScale::Begin(tweened, 1.0f, VE::Vector3{2.0f, 2.0f, 2.0f});
  // Begin leaves the tween running. It is switched off so that finding it enabled afterwards can
  // only come from the replay.
  tween->set_enabled(false);
  auto* tweens = ManagedArrayOf<Tarq::UITweenBase*>::New(1);
  (*tweens)[0] = tween;
  Game::PopEffect::ReplayTweens(tweens);
  EXPECT_TRUE(tween->get_enabled()) << "played forward again";
}
}  // namespace
}  // namespace game_screens_tests
