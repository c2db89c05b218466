// The screens around an online battle: the matchmaking screen's clock, seats and close on a drop;
// the result screen's headings, rewards, rows and experience fills; the player action rows; the
// chat panel's sent and received lines; the custom room's seats, start checks and countdown, and
// what the chat and the room send to the loopback game server.
//
// Sections: helpers and the fixture; matchmaking; the result screen and its rows; chat; the custom
// room; what the chat and the room send, against the loopback game server.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Battle/BattleSync.h"
#include "Game/Flow/JsonMapping.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Screens/BattleResultScreen.h"
#include "Game/Screens/ChatPanel.h"
#include "Game/Screens/CustomRoomScreen.h"
#include "Game/Screens/MatchmakingScreen.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/PlayerActionPopup.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/RewardCell.h"
#include "Game/Screens/RoomSeatView.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Game/Toolkits/Widgets/Interaction/UITextList.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/WsPeer.h"

namespace game_screens_tests {
namespace {
namespace gc = game_content;

// --- helpers and the fixture ---------------------------------------------------------------------

Tarq::UILabel* LabelUnder(VE::GameObject* parent, const char* name) {
  return Under(parent, name)->AddComponentGeneric<Tarq::UILabel>();
}
// A button as the prefabs make it: its collider is what enables it.
Tarq::UIButton* ButtonOnObject(VE::GameObject* object) {
  object->AddComponentGeneric<VE::BoxCollider>();
  return object->AddComponentGeneric<Tarq::UIButton>();
}
Tarq::UIButton* ButtonUnder(VE::GameObject* parent, const char* name) { return ButtonOnObject(Under(parent, name)); }
// Calls the listener's delegate directly, with no pointer or ray cast. This helper does not ask
// whether the button is enabled, so the tests check that apart with ButtonOn.
void ClickObject(VE::GameObject* object) { Tarq::UIEventListener::GetOrAdd(object)->onClick->Invoke(object); }
std::string RoomLocalised(const char* key) { return Text(Tarq::Localization::Get(S(key))); }
// Builds an expected text through the same localisation the screens use, so a check holds for the
// key and its value whatever wording the loaded language has.
std::string LocalisedWith(const char* key, ManagedObject* value) {
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  values->Data()[0] = value;
  return Text(Tarq::Localization::Format(S(key), values));
}
// Format takes its values as managed objects, so a plain number has to be boxed before it can go
// into the array.
ManagedObject* Int(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }

// A chat panel whose text list has a history of its own (lists of one object name share one).
Game::ChatPanel* MakeChat(VE::GameObject* parent) {
  // The counter runs on across the tests of one process, so no two panels made here get the same
  // list name and none starts with another test's lines.
  static int made = 0;
  const std::string name = "ChatList" + std::to_string(++made);
  VE::GameObject* object = Under(parent, "Chat");
  auto* chat = object->AddComponentGeneric<Game::ChatPanel>();
  chat->textList = Under(object, name.c_str())->AddComponentGeneric<Tarq::UITextList>();
  chat->textList->textLabel = LabelUnder(chat->textList->get_gameObject(), "Text");
  chat->input = Under(object, "Input")->AddComponentGeneric<Tarq::UIInput>();
  chat->button = ButtonUnder(object, "Send");
  return chat;
}
// The game server's chat line (336) of the room (empty: said outside any room).
std::string RoomChatMessage(const std::string& room, const std::string& text) {
  namespace k = gc::keys;
  return nlohmann::json{{gc::envelope::kType, gc::game_server_messages::kRoomChatLine},
                        {gc::envelope::kData, {{k::kPlayer, "P2"}, {k::kRoomId, room}, {k::kText, text}}}}
      .dump();
}
// Reads the paragraphs the list holds and not the text drawn by its label. Lines still waiting for
// a frame are not among them, which is what the flood tests rely on.
std::vector<std::string> ChatLines(Game::ChatPanel* chat) {
  std::vector<std::string> lines;
  auto* paragraphs = chat->textList->get_paragraphs();
  for (int32_t i = 0; i < paragraphs->get_Count(); ++i) lines.push_back(Text(paragraphs->get_Item(i)->text));
  return lines;
}

// Base of the fixtures for the online screens. The battle state, the room state, the player data
// and the screens' instances are shared by the whole process, so they are put into a known state
// before a test builds its own screen under m_Root.
class OnlineScreens : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    ShipMessageBox();
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    player->accountId = S("A1");
    player->displayName = S("Ann");
    player->friends = nullptr;
    // The battle and room states are emptied and the remembered screens forgotten before a test
    // makes its own, so that a lookup by instance cannot find a screen of the test before.
    Game::BattleSync::ForgetRunState();
    Game::CustomRoomState::GetInstance()->Reset();
    Game::MatchmakingScreen::ForgetInstance();
    Game::CustomRoomScreen::ForgetInstance();
    Game::ChatPanel::ForgetInstance();
  }
  void TearDown() override {
    Game::BattleSync::ForgetRunState();
    Game::CustomRoomState::GetInstance()->Reset();
    GameScreensTest::TearDown();
  }
  // Lists the texts of the message boxes now open, in child order. It looks at the root's direct
  // children and takes an inactive box as closed, so an empty result means that nothing is being
  // told or asked.
  std::vector<std::string> OpenBoxes() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < m_Root->get_transform()->get_childCount(); ++i) {
      auto* box = m_Root->get_transform()->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) texts.push_back(Text(box->label->GetText()));
    }
    return texts;
  }
  // Closes the open boxes through Close, without pressing their buttons, so that the next
  // OpenBoxes lists just what came up afterwards.
  void CloseBoxes() {
    for (int32_t i = 0; i < m_Root->get_transform()->get_childCount(); ++i) {
      auto* box = m_Root->get_transform()->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) box->Close();
    }
  }
  Game::ScreenStack* m_Stack = nullptr;
};

// --- matchmaking ---------------------------------------------------------------------------------

class MatchmakingScreens : public OnlineScreens {
 protected:
  // The screen's object is inactive while its fields are set, so the first opening by a test is
  // the first time it runs, with its labels, seats and heading in place.
  void SetUp() override {
    OnlineScreens::SetUp();
    VE::GameObject* object = Under(m_Root, gc::screens::kMatchmaking);
    object->SetActive(false);
    m_Screen = object->AddComponentGeneric<Game::MatchmakingScreen>();
    m_Screen->waitLabel = LabelUnder(object, "Wait");
    m_Screen->tierLabel = LabelUnder(object, "Tier");
    m_Screen->seatIcons = ManagedArrayOf<Tarq::UISprite*>::New(4);
    // A row of four at even steps about the screen's middle, as the sheet lays the seats.
    for (int32_t i = 0; i < 4; ++i) {
      // Steps of 100 from -150 put the four seats at x -150, -50, 50 and 150. Mode 1 has to move
      // the first two from there to stand centred.
      m_Screen->seatIcons->Data()[i] = Under(object, "Seat")->AddComponentGeneric<Tarq::UISprite>();
      m_Screen->seatIcons->Data()[i]->get_transform()->set_localPosition(
          VE::Vector3(-150.0f + 100.0f * float(i), 6.0f, 0.0f));
    }
    m_Screen->seatsNeededLabel = LabelUnder(object, "SeatsNeeded");
    m_Screen->cancelButton = Under(object, "Cancel");
    m_Heading = LabelUnder(object, "Heading");
    m_Screen->heading = m_Heading->get_gameObject()->AddComponentGeneric<Tarq::UILocalize>();
  }
  Tarq::UILabel* m_Heading = nullptr;
  Game::MatchmakingScreen* m_Screen = nullptr;
};

// Part seconds are cut and not rounded: 75.9 is 75 seconds, so 01:15, and 59.99 stays 00:59. Whole
// hours drop out, as 3725 - 3600 leaves 125 seconds, so 02:05. A time below zero reads 00:00.
TEST_F(MatchmakingScreens, TheClockShowsWholeMinutesAndSecondsRestartingEveryHour) {
  const std::pair<float, const char*> cases[] = {{75.9f, "01:15"},   {0.0f, "00:00"},    {59.99f, "00:59"},
                                                 {3600.0f, "00:00"}, {3659.5f, "00:59"}, {3725.0f, "02:05"},
                                                 {-3.0f, "00:00"}};
  for (const auto& [seconds, shown] : cases)
    EXPECT_EQ(Text(Game::MatchmakingScreen::WaitClockText(seconds)), shown) << seconds;
}

TEST_F(MatchmakingScreens, AfterSeventyFiveSecondsTheLabelShowsOneFifteenAndTheTier) {
  // 51 rank points stand for tier 2 in the text checked below.
  Game::PlayerData::GetInstance()->rankPoints = 51;
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kMatchmaking))));
  EXPECT_EQ(Text(m_Screen->tierLabel->GetText()), LocalisedWith(gc::localisation::kMatchmakingTier, Int(2)));
  // The start is moved back by 75.9 seconds in place of waiting. Update works out the time waited
  // from it, and the small tolerance allows for float rounding.
  m_Screen->startTime = VE::Time::get_time() - 75.9f;
  m_Screen->Update();
  EXPECT_NEAR(m_Screen->waited, 75.9f, 0.01f);
  EXPECT_EQ(Text(m_Screen->waitLabel->GetText()), LocalisedWith(gc::localisation::kMatchmakingWait, S("01:15")));
}

// Mode 2 seats four and says how many of the four it waits for are searching, a face in each of
// their seats and an empty seat in the others, under a title that seeks players; the other modes
// seat two, the player's face beside the opponent's empty seat, under the title that seeks an
// opponent, and say nothing of a count.
TEST_F(MatchmakingScreens, ModeOneShowsTwoSeatsAndModeTwoFourWithTheFourItWaitsFor) {
  // The expected count line: how many are searching, out of the four seats.
  auto line = [](int32_t searching) {
    auto* values = ManagedArrayOf<ManagedObject*>::New(2);
    int32_t n = searching, seats = gc::match_mode_seats::kFourSeats;
    values->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &n);
    values->Data()[1] = RuntimeApi::Box(ClassOf<int32_t>(), &seats);
    return Text(Tarq::Localization::Format(S(gc::localisation::kMatchmakingSearching), values));
  };
  struct Case {
    int32_t mode, searching;  // searching 0: none told yet, the player alone
  } cases[] = {{2, 0}, {1, 0}, {2, 3}, {3, 2}, {2, 0}, {2, 9}};
  // The cases run on one screen without a reset, so each also checks that SetMode clears what the
  // one before left. After mode 3 with two searching, mode 2 with none told has to go back to the
  // player alone.
  for (const Case& c : cases) {
    Game::MatchmakingScreen::SetMode(Game::MatchMode(c.mode));
    if (c.searching) Game::MatchmakingScreen::SetSearching(c.searching);
    // The number of faces is held between one and the seats shown: 0 searching still shows the
    // player, 2 in mode 3 fills both seats, and 9 in mode 2 shows 4.
    const int32_t faces = std::min(std::max(c.searching, 1), c.mode == 2 ? 4 : 2);
    EXPECT_EQ(Text(m_Heading->GetText()),
              RoomLocalised(c.mode == 2 ? gc::localisation::kMatchmakingPlayers : gc::localisation::kMatchmaking))
        << "mode " << c.mode;
    for (int32_t i = 0; i < 4; ++i) {
      Tarq::UISprite* icon = m_Screen->seatIcons->Data()[i];
      SCOPED_TRACE("mode " + std::to_string(c.mode) + " searching " + std::to_string(c.searching) + " seat " +
                   std::to_string(i));
      // Seats three and four exist in every mode and are merely hidden outside mode 2, so the
      // sprites are checked on the shown ones alone.
      EXPECT_EQ(icon->get_gameObject()->get_activeSelf(), i < 2 || c.mode == 2);
      if (!icon->get_gameObject()->get_activeSelf()) continue;
      // Seats at or past the number of faces have the free frame. The others alternate two icons
      // by their place: seats 0 and 2 the first, seats 1 and 3 the second.
      EXPECT_EQ(Text(icon->GetSpriteName()), i >= faces   ? gc::sprites::kSeatFreeFrame
                                             : i % 2 == 0 ? gc::sprites::kSeatIconFirst
                                                          : gc::sprites::kSeatIconSecond);
    }
    // The seats shown stand centred on the screen's middle, a step apart.
    const int32_t shown = c.mode == 2 ? 4 : 2;
    // With two seats the places are 100 * (0 - 0.5) = -50 and 50; with four they run from -150 to
    // 150. Going back from two to four has to spread the first seats out again.
    for (int32_t i = 0; i < shown; ++i)
      EXPECT_FLOAT_EQ(m_Screen->seatIcons->Data()[i]->get_transform()->get_localPosition().x,
                      100.0f * (float(i) - float(shown - 1) / 2.0f))
          << "mode " << c.mode << " seat " << i;
    EXPECT_EQ(m_Screen->seatsNeededLabel->get_gameObject()->get_activeSelf(), c.mode == 2) << "mode " << c.mode;
    if (c.mode == 2) {
      // The count in the line is the clamped one: with 9 told, it still says four of four.
      EXPECT_EQ(Text(m_Screen->seatsNeededLabel->GetText()), line(faces));
    }
  }
}

TEST_F(MatchmakingScreens, ADroppedGameServerConnectionClosesTheScreenAndAClosedOneIsForgotten) {
  // The client has no socket here. The drop is played by calling its close handler directly, which
  // is enough to reach the screens that listen to it.
  auto* client = Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kMatchmaking))));
  ASSERT_TRUE(m_Screen->get_gameObject()->get_activeSelf());
  client->HandleClose(1000, S("drop"));
  EXPECT_FALSE(m_Screen->get_gameObject()->get_activeSelf());
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  // Closed, the screen no longer listens: a later drop closes nothing else.
  VE::GameObject* other = Under(m_Root, gc::screens::kTextInput);
  // A second screen of another kind is opened on the same stack. If the closed matchmaking screen
  // still listened, the next drop could close this one in its place.
  other->SetActive(false);
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kTextInput))));
  client->HandleClose(1000, S("drop"));
  EXPECT_TRUE(other->get_activeSelf());
}

// --- the result screen and its rows --------------------------------------------------------------

Game::PlayerActionPopup* MakeRow(VE::GameObject* parent, float x, float y) {
  // Makes a player's row with its two buttons, name and portrait, placed under the parent given,
  // or under none when the parent is null. The tests that click a button call the row's Start by
  // hand first.
  VE::GameObject* object = Under(parent, "Row");
  object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
  auto* row = object->AddComponentGeneric<Game::PlayerActionPopup>();
  row->firstButton = ButtonUnder(object, "Report")->get_gameObject();
  row->secondButton = ButtonUnder(object, "Friend")->get_gameObject();
  row->nameLabel = LabelUnder(object, "Name");
  row->portrait = Under(object, "Portrait")->AddComponentGeneric<Tarq::UISprite>();
  return row;
}
// Reads the button component's enabled state, which is apart from whether its object is shown: a
// row's button can be visible and still refuse a press.
bool ButtonOn(VE::GameObject* button) { return button->GetComponentGeneric<Tarq::UIButton>()->get_isEnabled(); }

// Builds the result screen by hand and gives it a match to show. The usual order in a test is
// SetMatch, OpenMatch if reports should be able to go, then Fill, and after that the reading of
// labels and rows.
class ResultScreens : public OnlineScreens {
 protected:
  void SetUp() override {
    OnlineScreens::SetUp();
    VE::GameObject* object = Under(m_Root, gc::screens::kBattleResult);
    // The object stays inactive, so opening does not fill it by itself. The tests call Fill
    // directly and see its answer; just the opening test activates the object.
    object->SetActive(false);
    m_Screen = object->AddComponentGeneric<Game::BattleResultScreen>();
    m_Screen->resultBanner = Under(object, "Banner")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->resultBannerLabel = LabelUnder(object, "BannerLabel");
    m_Screen->rewardLabelA = LabelUnder(object, "RewardA");
    m_Screen->rewardLabelB = LabelUnder(object, "RewardB");
    m_Screen->rewardLabelC = LabelUnder(object, "RewardC");
    // The rewards where the prefab lays them: under the left side's heading.
    for (Tarq::UILabel* reward : {m_Screen->rewardLabelA, m_Screen->rewardLabelB, m_Screen->rewardLabelC})
      reward->get_transform()->set_localPosition(VE::Vector3{-150.0f, 66.0f, 0.0f});
    m_Screen->sideHeadingA = LabelUnder(object, "HeadingA");
    m_Screen->sideHeadingB = LabelUnder(object, "HeadingB");
    m_Screen->leaveButton = Under(object, "Leave");
    m_Screen->nextButton = Under(object, "Next");
    VE::GameObject* item = Under(object, "Item");
    m_Screen->rewardItemView = item->AddComponentGeneric<Game::RewardCell>();
    // The reward item starts on the left like the reward lines. When the local player sits on the
    // right, Fill has to mirror -265 to 265.
    item->get_transform()->set_localPosition(VE::Vector3{-265.0f, 66.0f, 0.0f});
    m_Screen->rewardItemView->itemIcon = Under(item, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->rewardItemView->amountLabel = LabelUnder(item, "Amount");
    m_Screen->rewardItemView->nameLabel = LabelUnder(item, "Name");
    m_Screen->xpBarBase = Under(object, "XpBase")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->xpBarFill = Under(object, "XpFill")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->xpCaption = LabelUnder(object, "XpCaption");
    m_Screen->playerRows = ManagedArrayOf<Game::PlayerActionPopup*>::New(4);
    // The rows get x 0, 100, 200 and 300 and y 0, distinct values that show whether Fill moves a
    // row's height and leaves its x alone.
    for (int32_t i = 0; i < 4; ++i) m_Screen->playerRows->Data()[i] = MakeRow(object, 100.0f * float(i), 0.0f);
  }
  // A match of `count` players (the seat `local` the local one's, A1's by default, who won
  // with the given rewards); the other seats of the four are free.
  static void SetMatch(int32_t count, int32_t xp, int32_t coins, int32_t rank, int32_t item, int32_t local = 0) {
    // Both lists get four entries whatever the count, since the screen reads them seat by seat. A
    // seat is free when its name is empty, not when its entry is absent.
    Game::BattleSync* sync = Game::BattleSync::GetInstance();
    sync->resultList = ManagedArrayOf<Game::MatchResultEntry*>::New(4);
    sync->players = RuntimeApi::New<System::Collections::Generic::List<Game::MatchPlayerEntry*>>();
    const char* names[] = {"A1", "B2", "C3", "D4"};
    for (int32_t i = 0; i < 4; ++i) {
      auto* result = RuntimeApi::New<Game::MatchResultEntry>();
      auto* player = RuntimeApi::New<Game::MatchPlayerEntry>();
      result->name = player->name = S(i < count ? names[i] : "");
      // A free seat gets a display name too, so the hiding of its row has to follow from the empty
      // name and not from a missing text.
      player->displayName = S(std::string("Player ") + names[i]);
      // The units alternate between 1001 and 1002. The second seat's is 1001 + 1 % 2 = 1002, which
      // its portrait is checked against later.
      player->mainUnit = RuntimeApi::New<Game::MatchMainUnit>(1001 + i % 2, 1);
      // Seats 0 and 2 win and seats 1 and 3 lose, one side against the other. A local seat of 1 or
      // 3 is thus on the losing side.
      result->won = i % 2 == 0;
      sync->resultList->Data()[i] = result;
      sync->players->Add(player);
    }
    // The local result is the very entry in the list and not a copy, so a change made through one
    // is seen through the other.
    Game::MatchResultEntry* own = sync->resultList->Data()[local];
    own->experience = xp;
    own->coins = coins;
    own->rankPoints = rank;
    own->rewardItem = item;
    sync->localResult = own;
    // The account id is set to the name in the local seat, since that is how a row can tell the
    // player's own entry from the others.
    Game::PlayerData::GetInstance()->accountId = S(names[local]);
  }
  // A match connection, open as far as the rows can tell (no socket: the rows only ask).
  void OpenMatch() {
    // The connected flag is set by hand, and the assertion makes sure that the lookup finds this
    // client and not some other one.
    m_Match = Under(nullptr, "MatchServer")->AddComponentGeneric<Game::MatchServerClient>();
    m_Match->connected = true;
    ASSERT_EQ(Game::MatchServerClient::FindMatchServerClient(), m_Match);
  }
  void TearDown() override {
    // No socket stands behind the flag, so it is taken back by hand before the base fixture clears
    // up.
    if (m_Match) m_Match->connected = false;
    OnlineScreens::TearDown();
  }
  Game::BattleResultScreen* m_Screen = nullptr;
  Game::MatchServerClient* m_Match = nullptr;
};

// One or two players put rows 0 and 1 at y -20, three or four at 20, while rows 2 and 3 keep their
// y of 0. The cases go 2, 3, 4 and back to 1 on the same screen, so the places have to be set at
// each fill and not moved on from the last.
TEST_F(ResultScreens, TwoPlayersPutTheFirstRowsAtMinusTwentyAndMoreAtTwenty) {
  const std::pair<int32_t, float> cases[] = {{2, -20.0f}, {3, 20.0f}, {4, 20.0f}, {1, -20.0f}};
  for (const auto& [players, y] : cases) {
    SetMatch(players, 0, 0, 0, 0);
    ASSERT_TRUE(m_Screen->Fill()) << players;
    for (int32_t i = 0; i < 4; ++i) {
      VE::Vector3 at = m_Screen->playerRows->Data()[i]->get_transform()->get_localPosition();
      EXPECT_EQ(at.x, 100.0f * float(i)) << "rows keep their x";
      EXPECT_EQ(at.y, i < 2 ? y : 0.0f) << players << " players, row " << i;
      EXPECT_EQ(m_Screen->playerRows->Data()[i]->get_gameObject()->get_activeSelf(), i < players)
          << "a free seat hides its row";
    }
  }
}

TEST_F(ResultScreens, HeadingsRewardsBannerAndRows) {
  OpenMatch();
  // 15 experience, no coins, 3 rank points and item 7 for the winner in the first seat. The zero
  // tells an empty reward line from a filled one.
  SetMatch(2, 15, 0, 3, 7);
  Game::BattleSync::GetInstance()->mode = Game::BattleMode::NoReports;
  ASSERT_TRUE(m_Screen->Fill());
  EXPECT_EQ(Text(m_Screen->sideHeadingA->GetText()), RoomLocalised(gc::localisation::kWin));
  EXPECT_EQ(Text(m_Screen->sideHeadingB->GetText()), RoomLocalised(gc::localisation::kLose));
  EXPECT_EQ(Text(m_Screen->rewardLabelA->GetText()),
            Text(ManagedStrings::FormatValues(gc::texts::kRewardAmountFormat,
                                              Tarq::Localization::Get(S(gc::localisation::kRewardXp)), 15)));
  EXPECT_EQ(Text(m_Screen->rewardLabelB->GetText()), "") << "an amount of 0 leaves its label empty";
  EXPECT_EQ(Text(m_Screen->rewardLabelC->GetText()),
            Text(ManagedStrings::FormatValues(gc::texts::kRewardAmountFormat,
                                              Tarq::Localization::Get(S(gc::localisation::kProfileRankPoints)), 3)))
      << "the third line: the rank points won";
  EXPECT_TRUE(m_Screen->rewardItemView->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(m_Screen->rewardItemView->itemIcon->GetSpriteName()), "Card_7");
  EXPECT_EQ(Text(m_Screen->resultBanner->GetSpriteName()), gc::sprites::kWinBanner);
  EXPECT_EQ(Text(m_Screen->resultBannerLabel->GetText()), RoomLocalised(gc::localisation::kWin))
      << "the banner names the local result";
  // Row 0 is the local player's, because SetMatch made its name the account id. Both its buttons
  // are hidden there, whereas the other row shows both and merely disables the one that does not
  // apply.
  Game::PlayerActionPopup* own = m_Screen->playerRows->Data()[0];
  Game::PlayerActionPopup* other = m_Screen->playerRows->Data()[1];
  EXPECT_FALSE(own->firstButton->get_activeSelf()) << "the local player's own row shows no action buttons";
  EXPECT_FALSE(own->secondButton->get_activeSelf());
  EXPECT_TRUE(other->firstButton->get_activeSelf());
  EXPECT_FALSE(ButtonOn(other->firstButton)) << "mode 6 disables the first button";
  EXPECT_TRUE(ButtonOn(other->secondButton));
  EXPECT_EQ(Text(other->playerId), "B2");
  EXPECT_EQ(Text(other->nameLabel->GetText()), "Player B2");
  EXPECT_EQ(Text(other->portrait->GetSpriteName()), "avatar_1002");
  // The next line reaches the same entry, since the local seat is 0 and localResult points into
  // the list. The banner and the left heading must both turn to the loss at the second fill.
  Game::BattleSync::GetInstance()->localResult->won = false;
  Game::BattleSync::GetInstance()->resultList->Data()[0]->won = false;
  // The item's view was shown by the first fill, so a reward item of 0 has to hide it again and
  // not just skip it.
  Game::BattleSync::GetInstance()->localResult->rewardItem = 0;
  Game::BattleSync::GetInstance()->mode = Game::BattleMode(3);
  ASSERT_TRUE(m_Screen->Fill());
  EXPECT_EQ(Text(m_Screen->sideHeadingA->GetText()), RoomLocalised(gc::localisation::kLose));
  EXPECT_EQ(Text(m_Screen->resultBanner->GetSpriteName()), gc::sprites::kLoseBanner);
  EXPECT_EQ(Text(m_Screen->resultBannerLabel->GetText()), RoomLocalised(gc::localisation::kLose));
  EXPECT_FALSE(m_Screen->rewardItemView->get_gameObject()->get_activeSelf());
  // The first button was off in the mode before. With a match connection open, a fill in mode 3
  // turns it on again.
  EXPECT_TRUE(ButtonOn(other->firstButton));
}

// Seats alternate between the sides (the first and the third are the left's): the rewards and
// the reward item stand under the local player's own side, the right side's mirrored about the
// middle, however often the screen is filled.
TEST_F(ResultScreens, TheRewardsStandUnderTheLocalPlayersOwnSide) {
  // The sign is the side: seats 1 and 3 stand on the right with positive x, seats 0 and 2 on the
  // left. The first case comes again at the end, after fills for the left, so a fill that flipped
  // the place each time in place of setting it would fail.
  const struct {
    int32_t players, seat;
    float sign;
  } cases[] = {{2, 1, 1.0f}, {2, 0, -1.0f}, {4, 3, 1.0f}, {4, 2, -1.0f}, {2, 1, 1.0f}};
  for (const auto& c : cases) {
    SetMatch(c.players, 30, 50, 10, 7, c.seat);
    ASSERT_TRUE(m_Screen->Fill()) << c.seat;
    // The side is the seat's number modulo two, 0 for the left and 1 for the right. Seat 3 gives 1
    // and seat 2 gives 0.
    EXPECT_EQ(Game::BattleResultScreen::LocalSide(), c.seat % 2);
    // The distances from the middle as the fixture lays them: 150 for the reward lines and 265 for
    // the item. Times the sign, they give the expected x.
    const struct {
      VE::Component* reward;
      float x;
    } rewards[] = {{m_Screen->rewardLabelA, 150.0f},
                   {m_Screen->rewardLabelB, 150.0f},
                   {m_Screen->rewardLabelC, 150.0f},
                   {m_Screen->rewardItemView, 265.0f}};
    for (const auto& r : rewards) {
      const VE::Vector3 at = r.reward->get_transform()->get_localPosition();
      EXPECT_EQ(at.x, c.sign * r.x) << "seat " << c.seat << " of " << c.players;
      EXPECT_EQ(at.y, 66.0f) << "the rewards keep their y";
    }
    EXPECT_EQ(Text(m_Screen->rewardLabelA->GetText()),
              Text(ManagedStrings::FormatValues(gc::texts::kRewardAmountFormat,
                                                Tarq::Localization::Get(S(gc::localisation::kRewardXp)), 30)));
  }
}

// A report no match connection can take (none open, or the match's closed once its results'
// linger is over) is no grey button that does nothing: each press says why in a box.
TEST_F(ResultScreens, AReportWithoutAMatchConnectionSaysWhyAtEachPressBeforeItOpensAndOnceItCloses) {
  SetMatch(2, 15, 0, 3, 0);
  Game::BattleSync::GetInstance()->mode = Game::BattleMode(3);
  ASSERT_TRUE(m_Screen->Fill());
  Game::PlayerActionPopup* other = m_Screen->playerRows->Data()[1];
  // Start is called by hand before the presses, as the screen is inactive and its rows do not
  // start on their own.
  other->Start();
  // Presses twice and closes the box in between, so a button that gave its reason just once would
  // fail at the second press. A failed ASSERT in here leaves the lambda alone, and the test goes
  // on after the call.
  auto pressesSayWhy = [&](const char* when) {
    for (int press = 0; press < 2; ++press) {
      ASSERT_TRUE(ButtonOn(other->firstButton)) << when << ": the report takes the press";
      ClickObject(other->firstButton);
      EXPECT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kReportNotSentClosed)}) << when;
      CloseBoxes();
    }
  };
  pressesSayWhy("no match connection");
  EXPECT_TRUE(ButtonOn(other->secondButton)) << "the friend request goes to the game server";
  OpenMatch();
  // Filled again with the connection open, then the flag is dropped with no further fill. The
  // reason for the refusal has to come from the connection as it is at the press, not as it was at
  // the fill.
  ASSERT_TRUE(m_Screen->Fill());
  EXPECT_TRUE(ButtonOn(other->firstButton));
  m_Match->connected = false;  // the match connection closed for good
  pressesSayWhy("the match connection closed");
  EXPECT_TRUE(ButtonOn(other->secondButton));
}

// Two incomplete states: no result list at all, as the fixture leaves it, and then four results
// beside three players. Fill answers false to both.
TEST_F(ResultScreens, AnIncompleteMatchStateStopsTheFilling) {
  EXPECT_FALSE(m_Screen->Fill()) << "no result list";
  SetMatch(2, 0, 0, 0, 0);
  Game::BattleSync::GetInstance()->players->RemoveAt(3);
  EXPECT_FALSE(m_Screen->Fill());
  // The sprite name is still null, which shows that the check comes before anything is written to
  // the banner.
  EXPECT_EQ(m_Screen->resultBanner->GetSpriteName(), nullptr) << "stopped before the banner";
}

// One step of the experience bar as read off the screen: how full the base bar stands, and the
// start, end and length in seconds of the fill's tween.
struct FillStep {
  float base, from, to, duration;
};
// Without a tween the values are all -1, which no fill amount in these tests equals, so a missing
// animation fails the checks and does not pass as an empty bar.
FillStep FillOf(Game::BattleResultScreen* screen) {
  Tarq::TweenFill* tween = screen->xpBarFill->get_gameObject()->GetComponentGeneric<Tarq::TweenFill>();
  if (!VE::Present(tween)) return {-1, -1, -1, -1};
  return {screen->xpBarBase->GetFillAmount(), tween->from, tween->to, tween->duration};
}

// The caption over the bar names the level it fills, then each level reached; the experience line
// keeps the experience gained.
TEST_F(ResultScreens, TwoLevelsGainedShowTwoTwoSecondFillsTwoPointZeroFiveSecondsApart) {
  // The numbers fit a level n that takes n points: level 5 runs from 10 to 15, level 6 to 21 and
  // level 7 to 28. So 12 is 2/5 into level 5, and 22 is 1/7 into level 7.
  Game::PlayerData::GetInstance()->experience = 22;  // level 7, 1/7 of the way; 10 gained from 12 (level 5, 0.4)
  SetMatch(2, 10, 0, 0, 0);
  ASSERT_TRUE(m_Screen->Fill());
  const std::string gained = Text(m_Screen->rewardLabelA->GetText());
  EXPECT_EQ(gained, Text(ManagedStrings::FormatValues(gc::texts::kRewardAmountFormat,
                                                      Tarq::Localization::Get(S(gc::localisation::kRewardXp)), 10)));
  EXPECT_EQ(Text(m_Screen->xpCaption->GetText()), LocalisedWith(gc::localisation::kResultExperienceCaption, Int(5)))
      << "the bar fills level 5 first";
  // The animation is a coroutine stepped by hand. Each MoveNext runs it to its next wait, so the
  // bar and the caption can be read between the steps with no time passing.
  auto* task = m_Screen->AnimateExperience(10);
  ASSERT_TRUE(task->MoveNext());
  auto* wait = ManagedCast<VE::WaitForSeconds>(task->get_Current());
  ASSERT_NE(wait, nullptr);
  // The wait is 0.05 seconds longer than the two-second fill, so one fill can reach its end before
  // the next level's starts.
  EXPECT_FLOAT_EQ(wait->seconds, 2.05f);
  FillStep first = FillOf(m_Screen);
  // The base bar stands at the old progress while the fill grows from there, so the part gained
  // shows against the part the player had before.
  EXPECT_FLOAT_EQ(first.base, 0.4f);
  EXPECT_FLOAT_EQ(first.from, 0.4f);
  EXPECT_FLOAT_EQ(first.to, 1.0f);
  EXPECT_FLOAT_EQ(first.duration, 2.0f);
  ASSERT_TRUE(task->MoveNext());
  EXPECT_FLOAT_EQ(ManagedCast<VE::WaitForSeconds>(task->get_Current())->seconds, 2.05f);
  EXPECT_EQ(Text(m_Screen->xpCaption->GetText()), LocalisedWith(gc::localisation::kResultLevelUpCaption, Int(6)));
  EXPECT_EQ(Text(m_Screen->rewardLabelA->GetText()), gained) << "the experience gained stays shown";
  FillStep second = FillOf(m_Screen);
  EXPECT_FLOAT_EQ(second.base, 0.0f) << "a later level fills from 0";
  EXPECT_FLOAT_EQ(second.from, 0.0f);
  EXPECT_FLOAT_EQ(second.to, 1.0f);
  EXPECT_FLOAT_EQ(second.duration, 2.0f);
  // The third step starts the last fill and ends the coroutine, as there is nothing more to wait
  // for. Two waits therefore go with three fills: the rest of level 5, the whole of level 6 and
  // the start of level 7.
  EXPECT_FALSE(task->MoveNext());
  EXPECT_EQ(Text(m_Screen->xpCaption->GetText()), LocalisedWith(gc::localisation::kResultLevelUpCaption, Int(7)));
  EXPECT_EQ(Text(m_Screen->rewardLabelA->GetText()), gained);
  FillStep last = FillOf(m_Screen);
  EXPECT_FLOAT_EQ(last.base, 0.0f);
  EXPECT_FLOAT_EQ(last.from, 0.0f);
  // The last fill stops at the progress in the level reached: 22 is one point past 21, and level 7
  // takes 7.
  EXPECT_FLOAT_EQ(last.to, 1.0f / 7.0f);
  EXPECT_FLOAT_EQ(last.duration, 2.0f);
}

TEST_F(ResultScreens, ExperienceWithoutALevelUpFillsFromTheOldToTheNewProgress) {
  // 13 now and 2 gained make 11 before. Level 5 starts at 10 and takes 5 points, so the bar goes
  // from 1/5 to 3/5.
  Game::PlayerData::GetInstance()->experience = 13;  // level 5 both: 0.2 to 0.6
  auto* task = m_Screen->AnimateExperience(2);
  // No level is finished, so the single fill starts in the first step and the coroutine ends with
  // no wait.
  EXPECT_FALSE(task->MoveNext());
  FillStep only = FillOf(m_Screen);
  EXPECT_FLOAT_EQ(only.base, 0.2f);
  EXPECT_FLOAT_EQ(only.from, 0.2f);
  EXPECT_NEAR(only.to, 0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(only.duration, 2.0f);
}

TEST_F(ResultScreens, OpeningFillsTheScreenAndStartsTheBarFromZero) {
  SetMatch(2, 0, 40, 0, 0);
  // The fill is left at 0.7 as if from an earlier match. Opening has to put it back to 0 even
  // though no animation runs.
  m_Screen->xpBarFill->SetFillAmount(0.7f);
  // Activating the object is the opening: the screen fills itself here, with no call to Fill by
  // the test.
  m_Screen->get_gameObject()->SetActive(true);
  EXPECT_EQ(m_Screen->experienceTask, nullptr) << "no experience gained, no animation";
  EXPECT_FLOAT_EQ(m_Screen->xpBarFill->GetFillAmount(), 0.0f);
  EXPECT_EQ(Text(m_Screen->rewardLabelB->GetText()),
            Text(ManagedStrings::FormatValues(gc::texts::kRewardAmountFormat,
                                              Tarq::Localization::Get(S(gc::localisation::kRewardCoins)), 40)));
}

// The result screen as the prefab sheet lays it out: each object at its place under its parent,
// its widgets at their sizes, the screen's, rows' and reward cell's references as the sheet wires
// them.
class ResultLayouts : public ResultScreens {
 protected:
  // The base fixture still makes its plain screen; the tests here use m_Laid, built from the
  // content sheet, so a change of a place or a size in the sheet is what they react to.
  void SetUp() override {
    ResultScreens::SetUp();
    std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/prefabs.json");
    // The parse throws when the file cannot be read or is no valid JSON, so a missing sheet fails
    // the test at once and does not leave an empty layout.
    const nlohmann::json sheet = nlohmann::json::parse(in);
    for (const nlohmann::json& p : sheet["prefabs"])
      if (p["name"] == gc::screens::kBattleResult) Lay(p["objects"]);
    ASSERT_TRUE(m_Laid) << "the sheet has the result screen's prefab";
  }
  // Works in two passes: first the objects with their components and sizes, then the references
  // between them. A field may name an object that stands further down in the sheet, so references
  // can be looked up just when the objects are all made.
  void Lay(const nlohmann::json& objects) {
    for (const nlohmann::json& o : objects) {
      const std::string name = o["name"].get<std::string>();
      // A parent has to stand before its children in the sheet, as at() throws for a name not made
      // yet. Objects are kept by name, so the names within the prefab have to differ.
      VE::GameObject* object =
          Under(o.contains("parent") ? m_Made.at(o["parent"].get<std::string>()) : nullptr, name.c_str());
      // The object without a parent is the screen itself. It is made inactive before its
      // components are added, so nothing runs while the fields are still unset.
      if (!o.contains("parent")) object->SetActive(false);
      m_Made[name] = object;
      if (o.contains("position"))
        object->get_transform()->set_localPosition(
            VE::Vector3{o["position"][0].get<float>(), o["position"][1].get<float>(), 0.0f});
      // An object or a component with no fields in the sheet gets an empty object here, so the
      // lookups below fall back on their defaults.
      const nlohmann::json fields = o.value("fields", nlohmann::json::object());
      for (const nlohmann::json& component : o["components"]) {
        const std::string kind = component.get<std::string>();
        const nlohmann::json values = fields.value(kind, nlohmann::json::object());
        // Stays null for components that draw nothing; those have no pivot or size to set and are
        // passed over below.
        Tarq::UIWidget* widget = nullptr;
        if (kind == "Tarq.UISprite") widget = object->AddComponentGeneric<Tarq::UISprite>();
        if (kind == "Tarq.UILabel") widget = object->AddComponentGeneric<Tarq::UILabel>();
        if (kind == "BoxCollider") object->AddComponentGeneric<VE::BoxCollider>();
        if (kind == "Tarq.UIButton") object->AddComponentGeneric<Tarq::UIButton>();
        if (kind == "Game.PlayerActionPopup") object->AddComponentGeneric<Game::PlayerActionPopup>();
        if (kind == "Game.RewardCell") object->AddComponentGeneric<Game::RewardCell>();
        if (kind == "Game.BattleResultScreen") m_Laid = object->AddComponentGeneric<Game::BattleResultScreen>();
        if (!widget) continue;
        // The rectangles below are the widgets' about their places: every one is centred there.
        EXPECT_EQ(values.value("pivot", 4), 4) << name;
        // A size missing in the sheet becomes 0, so it is the sheet's rectangles that are tested
        // and not a widget's own default size.
        widget->SetWidth(values.value("width", 0));
        widget->SetHeight(values.value("height", 0));
      }
      m_Fields[name] = fields;
    }
    // A reference "@Object" or "@Object:Class" names the object.
    auto ref = [this](const nlohmann::json& value) {
      // "@Panel:Tarq.UILabel" has its colon at 6, so five characters from place 1 give "Panel".
      // Without a colon the length is larger than the text, and substr takes the rest of it.
      const std::string text = value.get<std::string>();
      return m_Made.at(text.substr(1, text.find(':') - 1));
    };
    auto label = [&](const nlohmann::json& value) { return ref(value)->GetComponentGeneric<Tarq::UILabel>(); };
    auto sprite = [&](const nlohmann::json& value) { return ref(value)->GetComponentGeneric<Tarq::UISprite>(); };
    // The second pass: rows and reward cells first, then the screen. The keys read have to be in
    // the sheet, since operator[] on a const json object does not add a missing one.
    for (const auto& [name, fields] : m_Fields) {
      if (fields.contains("Game.PlayerActionPopup")) {
        const nlohmann::json& f = fields["Game.PlayerActionPopup"];
        auto* row = m_Made.at(name)->GetComponentGeneric<Game::PlayerActionPopup>();
        row->firstButton = ref(f["firstButton"]);
        row->secondButton = ref(f["secondButton"]);
        row->nameLabel = label(f["nameLabel"]);
        row->portrait = sprite(f["portrait"]);
      }
      if (fields.contains("Game.RewardCell")) {
        const nlohmann::json& f = fields["Game.RewardCell"];
        auto* cell = m_Made.at(name)->GetComponentGeneric<Game::RewardCell>();
        cell->itemIcon = sprite(f["itemIcon"]);
        cell->nameLabel = label(f["nameLabel"]);
        cell->amountLabel = label(f["amountLabel"]);
      }
    }
    // No screen among the objects laid: there is nothing to wire, and SetUp's assertion on m_Laid
    // reports it.
    if (!m_Laid) return;
    const nlohmann::json& f = m_Fields.at(gc::screens::kBattleResult)["Game.BattleResultScreen"];
    m_Laid->resultBanner = sprite(f["resultBanner"]);
    m_Laid->resultBannerLabel = label(f["resultBannerLabel"]);
    m_Laid->rewardLabelA = label(f["rewardLabelA"]);
    m_Laid->rewardLabelB = label(f["rewardLabelB"]);
    m_Laid->rewardLabelC = label(f["rewardLabelC"]);
    m_Laid->sideHeadingA = label(f["sideHeadingA"]);
    m_Laid->sideHeadingB = label(f["sideHeadingB"]);
    m_Laid->leaveButton = ref(f["leaveButton"]);
    m_Laid->nextButton = ref(f["nextButton"]);
    m_Laid->rewardItemView = ref(f["rewardItemView"])->GetComponentGeneric<Game::RewardCell>();
    m_Laid->xpBarBase = sprite(f["xpBarBase"]);
    m_Laid->xpBarFill = sprite(f["xpBarFill"]);
    m_Laid->xpCaption = label(f["xpCaption"]);
    // The number of rows comes from the sheet and not from a fixed four, so the array holds just
    // the rows listed there.
    m_Laid->playerRows = ManagedArrayOf<Game::PlayerActionPopup*>::New(int32_t(f["playerRows"].size()));
    for (size_t i = 0; i < f["playerRows"].size(); ++i)
      m_Laid->playerRows->Data()[i] = ref(f["playerRows"][i])->GetComponentGeneric<Game::PlayerActionPopup>();
  }
  struct Rect {
    float left, bottom, right, top;
    // The comparisons are strict, so parts that merely touch do not overlap: one from x 0 to 10
    // and one from 10 to 20 share an edge, and 10 < 10 is false.
    bool Overlaps(const Rect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
    // The smallest rectangle round both, which may cover ground that neither of them draws on.
    Rect With(const Rect& o) const {
      return {std::min(left, o.left), std::min(bottom, o.bottom), std::max(right, o.right), std::max(top, o.top)};
    }
    // Edges may coincide here: a part as wide as its panel still stands on it.
    bool Inside(const Rect& o) const {
      return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top;
    }
  };
  // What an object and its shown children draw about the screen's middle: the union of their
  // widgets' rectangles, a label's only when it has a text; nothing when none draws.
  std::optional<Rect> Drawn(VE::Transform* t, float x = 0.0f, float y = 0.0f) {
    // A hidden object takes its children with it. The screen itself is inactive in these tests, so
    // the walk has to start at its children and not at the screen.
    if (!t->get_gameObject()->get_activeSelf()) return std::nullopt;
    // Places add up on the way down the tree, as each is relative to its parent. Scale and
    // rotation do not enter into it.
    x += t->get_localPosition().x;
    y += t->get_localPosition().y;
    std::optional<Rect> drawn;
    auto add = [&drawn](const Rect& r) { drawn = drawn ? drawn->With(r) : r; };
    Tarq::UIWidget* widget = t->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>();
    auto* text = t->get_gameObject()->GetComponentGeneric<Tarq::UILabel>();
    // A label keeps its size when its text is empty, so without this check an empty reward line
    // would count as a part and could overlap something the player sees.
    if (VE::Present(widget) && !(VE::Present(text) && Text(text->GetText()).empty())) {
      // Half the size to either side of the place, which holds because Lay checks that the pivots
      // are central. A width of 40 at x 100 covers 80 to 120.
      const float w = float(widget->GetWidth()) / 2.0f, h = float(widget->GetHeight()) / 2.0f;
      add({x - w, y - h, x + w, y + h});
    }
    // The children get this object's summed place and bring back a rectangle already measured from
    // the screen's middle, so the union needs no further shift.
    for (int32_t i = 0; i < t->get_childCount(); ++i)
      if (auto child = Drawn(t->GetChild(i), x, y)) add(*child);
    return drawn;
  }
  Game::BattleResultScreen* m_Laid = nullptr;
  std::map<std::string, VE::GameObject*> m_Made;
  std::map<std::string, nlohmann::json> m_Fields;
};

// Whatever the match (two players or four, the local player on the left or the right side, a
// reward item or none), no two of the screen's parts overlap and each stands on its panel: the
// banner, the side headings, each reward line, the reward item, each player's row, the bar's
// caption, the bar (its fill over its base) and the two buttons.
TEST_F(ResultLayouts, NoTwoPartsOfTheScreenOverlap) {
  // Local seats 0 and 2 put the rewards on the left, 1 and 3 on the right. An item of 0 is none,
  // so both sides are tried with the item and without it.
  struct Case {
    int32_t players, localSeat, item;
  } cases[] = {{2, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 1, 0}, {4, 2, 7}, {4, 3, 7}, {2, 0, 7}, {2, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, local seat " + std::to_string(c.localSeat) +
                 (c.item ? ", an item" : ""));
    // Experience, coins and rank points are all above zero, so the three reward lines have a text
    // and count as drawn. That is the fullest the side can be.
    SetMatch(c.players, 4, 50, 10, c.item, c.localSeat);
    ASSERT_TRUE(m_Laid->Fill());
    VE::Transform* screen = m_Laid->get_transform();
    std::vector<std::pair<std::string, Rect>> parts;
    std::optional<Rect> panel;
    for (int32_t i = 0; i < screen->get_childCount(); ++i) {
      VE::Transform* part = screen->GetChild(i);
      const std::string name = Text(part->get_gameObject()->get_name());
      // An empty result means the part draws nothing in this match, such as a free seat's hidden
      // row, and it takes no room.
      std::optional<Rect> drawn = Drawn(part);
      if (!drawn) continue;
      // The background lies beneath the rest and would overlap it all, so it is kept apart as the
      // panel that the others must stand on.
      if (name == "Background") {
        panel = drawn;
        continue;
      }
      // The bar's fill is drawn over its base: the two are one part.
      auto base = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.first == "XpBase"; });
      // The merge needs the base bar to come before the fill among the children. Otherwise the
      // fill would be entered as a part of its own and reported as overlapping the base.
      if (name == "XpFill" && base != parts.end())
        base->second = base->second.With(*drawn);
      else
        parts.push_back({name, *drawn});
    }
    ASSERT_TRUE(panel);
    // A floor and not an exact count: 10 parts with two players, 12 with four. Without it, a
    // layout that drew nothing would pass the overlap check.
    EXPECT_GE(parts.size(), size_t(c.players + 8)) << "every row and part is drawn";
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(parts[i].second.Inside(*panel)) << parts[i].first << " stands on the panel";
      // Starting at i + 1 compares each pair once and no part with itself.
      for (size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(parts[i].second.Overlaps(parts[j].second)) << parts[i].first << " and " << parts[j].first;
    }
  }
}

class ActionRows : public OnlineScreens {
 protected:
  // The row stands alone, outside a result screen, so its player id is set by hand where otherwise
  // ShowEntry would bring it.
  void SetUp() override {
    OnlineScreens::SetUp();
    m_Row = MakeRow(nullptr, 0.0f, 0.0f);
    m_Row->playerId = S("B2");
  }
  // The friends are F0, F1 and so on with null records: how many there are and under which ids is
  // what matters here. None is B2, the row's player, so a test that wants B2 as a friend adds it.
  static void SetFriends(int32_t count, int32_t capacity) {
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    player->friends = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    for (int32_t i = 0; i < count; ++i) player->friends->set_Item(S("F" + std::to_string(i)), nullptr);
    player->friendCapacity = capacity;
  }
  Game::PlayerActionPopup* m_Row = nullptr;
};

TEST_F(ActionRows, AFullFriendListDisablesTheButtonAndOffersTheEnlargement) {
  // Two friends with room for two: the list is full, so the request cannot go out.
  SetFriends(2, 2);
  // The purchase dialog as the shop last left it: set up for another item.
  VE::GameObject* screen = Under(m_Root, gc::screens::kPurchase);
  screen->SetActive(false);
  auto* purchase = screen->AddComponentGeneric<Game::PurchaseDialog>();
  // A leftover item id from another purchase. If the row opened the dialog without setting it, the
  // 10 would still be there at the check below.
  purchase->itemId = 10;
  m_Row->Start();
  ClickObject(m_Row->secondButton);
  EXPECT_FALSE(ButtonOn(m_Row->secondButton));
  EXPECT_TRUE(ButtonOn(m_Row->firstButton));
  // The text names 50, the highest the list can be enlarged to, and not the player's present
  // capacity of 2.
  const std::string limitText = LocalisedWith(gc::localisation::kFriendLimit, Int(50));
  ASSERT_EQ(OpenBoxes(), std::vector<std::string>{limitText}) << "the data tables' limit";
  // The newest box is the root's last child, so it is reached from the end.
  auto* box = m_Root->get_transform()
                  ->GetChild(m_Root->get_transform()->get_childCount() - 1)
                  ->get_gameObject()
                  ->GetComponentGeneric<Game::MessageBox>();
  ClickObject(box->confirmButton);
  EXPECT_TRUE(screen->get_activeSelf()) << "the purchase dialog opens";
  EXPECT_EQ(purchase->itemId, 2) << "for the friend-list enlargement, not the item set up last";
  ASSERT_NE(purchase->onDone, nullptr) << "its completion asks again";
  // One more place with the same two friends. The completion is then called by hand, as the dialog
  // would after a purchase, and the lack of a second box shows that the repeated request found
  // room.
  SetFriends(2, 3);  // the purchase completed
  purchase->onDone->Invoke();
  EXPECT_TRUE(OpenBoxes().empty()) << "the request is tried again and goes out";
}

TEST_F(ActionRows, AFriendAlreadyStartsDisabledAndTheFirstButtonDisablesItselfWithoutAConnection) {
  // One friend of ten, then B2 itself added: the button is off at the start because B2 is a friend
  // already, not because the list is full.
  SetFriends(1, 10);
  Game::PlayerData::GetInstance()->friends->set_Item(S("B2"), nullptr);
  m_Row->Start();
  EXPECT_FALSE(ButtonOn(m_Row->secondButton));
  EXPECT_TRUE(ButtonOn(m_Row->firstButton));
  // Filled again after its start (the result screen fills its rows each time it opens), the row
  // of a friend keeps the friend request off; another player's row has it on.
  auto* entry = RuntimeApi::New<Game::MatchPlayerEntry>();
  // The same row is given a friend's entry and then another player's, so the button's state has to
  // be worked out at each fill and not just once in Start.
  entry->name = S("B2");
  m_Row->ShowEntry(entry);
  EXPECT_FALSE(ButtonOn(m_Row->secondButton)) << "a friend's row offers no friend request";
  entry->name = S("C3");
  m_Row->ShowEntry(entry);
  EXPECT_TRUE(ButtonOn(m_Row->secondButton));
  ClickObject(m_Row->firstButton);
  EXPECT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kReportNotSentClosed)})
      << "the 604 is dropped without a match connection, and the player is told";
  CloseBoxes();
  // Clicks that name neither of the row's buttons, one from a foreign object and one with none at
  // all, must pass without effect or crash.
  m_Row->OnButtonClick(Under(nullptr, "Elsewhere"));
  m_Row->OnButtonClick(nullptr);
  // A new entry has no name set, which the row takes as a free seat.
  m_Row->ShowEntry(RuntimeApi::New<Game::MatchPlayerEntry>());
  EXPECT_FALSE(m_Row->get_gameObject()->get_activeSelf()) << "an empty name hides the row";
}

// The report: its label reads "Reported" once the match server received it; a report that cannot
// go (no match connection) or was not received says why in a box, and the report can be pressed
// again (it goes again while the match connection is open); the row filled again reads "Report".
TEST_F(ActionRows, AReportReadsReportedOnceReceivedAndSaysWhyWhenItIsNot) {
  // The label and its localising component are made before Start and labelled once by hand, so the
  // row finds a label that already reads as it does on the screen.
  VE::GameObject* labelObject = Under(m_Row->firstButton, "Label");
  labelObject->AddComponentGeneric<Tarq::UILabel>();
  auto* localize = labelObject->AddComponentGeneric<Tarq::UILocalize>();
  localize->key = S(gc::localisation::kPlayerActionFirst);
  localize->OnLocalize();
  // Reads the label afresh at each call, since the text changes several times in the test.
  auto label = [&] { return Text(labelObject->GetComponentGeneric<Tarq::UILabel>()->GetText()); };
  m_Row->Start();
  ClickObject(m_Row->firstButton);
  EXPECT_TRUE(ButtonOn(m_Row->firstButton)) << "pressed again, it says why again";
  EXPECT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kReportNotSentClosed)})
      << "no match connection: the player is told the report cannot go";
  CloseBoxes();
  auto* match = Under(nullptr, "MatchServer")->AddComponentGeneric<Game::MatchServerClient>();
  match->connected = true;
  ASSERT_EQ(Game::MatchServerClient::FindMatchServerClient(), match);
  // The match server's answer is played by calling the handler directly. False means that the
  // report was not received, which opens a box and leaves the button ready for another press.
  m_Row->OnReportAnswered(S("B2"), false);
  EXPECT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kReportNotReceived)});
  EXPECT_TRUE(ButtonOn(m_Row->firstButton)) << "the connection is open: the report can go again";
  CloseBoxes();
  // The answer is for C3 while the row shows B2. Every row may hear an answer, so each has to
  // compare the id before it changes its own label.
  m_Row->OnReportAnswered(S("C3"), true);
  EXPECT_EQ(label(), RoomLocalised(gc::localisation::kPlayerActionFirst)) << "another player's answer";
  m_Row->OnReportAnswered(S("B2"), true);
  EXPECT_EQ(label(), RoomLocalised(gc::localisation::kPlayerActionReported));
  EXPECT_TRUE(OpenBoxes().empty());
  // The row now stands for another player, so "Reported" has to go: the earlier answer was about
  // B2.
  auto* entry = RuntimeApi::New<Game::MatchPlayerEntry>();
  entry->name = S("C3");
  m_Row->ShowEntry(entry);
  EXPECT_EQ(label(), RoomLocalised(gc::localisation::kPlayerActionFirst)) << "a new fill is a report still to make";
  // The flag was set with no socket behind it and is taken back before the fixture clears up.
  match->connected = false;
}

// --- chat ----------------------------------------------------------------------------------------

using ChatPanels = OnlineScreens;

// A zero-width space after each "[" keeps the text layout from reading a tag, while the reader
// still sees the line as typed. The VIP wrap is left working just when both its prefix and its
// suffix are there; a prefix alone is treated like typed markup, and inside a whole wrap the text
// is still broken up.
TEST_F(ChatPanels, ReceivedLinesShowTheirMarkupAsTypedExceptTheVipWrap) {
  const std::string vipPrefix = gc::texts::kVipPrefix, vipSuffix = gc::texts::kVipSuffix;
  const std::string zws = "\xE2\x80\x8B";
  const std::pair<std::string, std::string> cases[] = {
      {"Bob: hi", "Bob: hi"},
      {"Bob: [ff0000]red[-]", "Bob: [" + zws + "ff0000]red[" + zws + "-]"},
      {vipPrefix + "Vip: hello" + vipSuffix, vipPrefix + "Vip: hello" + vipSuffix},
      {vipPrefix + "Vip: [b]x" + vipSuffix, vipPrefix + "Vip: [" + zws + "b]x" + vipSuffix},
      {vipPrefix + "only the prefix", "[" + zws + vipPrefix.substr(1) + "only the prefix"},
      {"", ""},
  };
  for (const auto& [received, shown] : cases)
    EXPECT_EQ(Text(Game::ChatPanel::SafeReceivedText(S(received))), shown) << received;
  EXPECT_EQ(Text(Game::ChatPanel::SafeReceivedText(nullptr)), "");
  // 1000 plain letters are cut to the limit. Each takes one byte, so the byte count compared here
  // is also the number of characters.
  const std::string longLine(1000, 'x');
  EXPECT_EQ(Text(Game::ChatPanel::SafeReceivedText(S(longLine))).size(), size_t(Game::ChatPanel::kReceivedLineLimit));
}

TEST_F(ChatPanels, LinesTakeTheLabelColourAndClearEmptiesTheList) {
  Game::ChatPanel* chat = MakeChat(m_Root);
  // Three different values make the tint's source plain: the green of 0.5 can come just from the
  // label's own colour.
  chat->textList->textLabel->SetColor(VE::Color{0.25f, 0.5f, 0.75f, 1.0f});
  chat->AddLine(S("one"));
  EXPECT_FLOAT_EQ(Tarq::TarqText::tint.Get().g, 0.5f);
  // AddLine takes its text as it is, while AddReceivedLine passes it through the same guard as
  // SafeReceivedText, so the colour tag arrives with the zero-width space after its bracket.
  chat->AddReceivedLine(S("[00ff00]two"));
  EXPECT_EQ(ChatLines(chat), (std::vector<std::string>{"one",
                                                       "[\xE2\x80\x8B"
                                                       "00ff00]two"}));
  chat->Clear();
  EXPECT_TRUE(ChatLines(chat).empty());
  EXPECT_EQ(Game::ChatPanel::GetInstance(), chat);
}

// A lobby panel takes the chats' limits: 20,000 lines said outside any room (336 with no room id),
// in one frame's messages, leave eight waiting, shown two a frame, and two lines on the log; a
// room's line is not the lobby's.
TEST_F(ChatPanels, ALobbyShowsTwoLinesAFrameOfEightWaitingAndDropsAFloodsRestWithTwoLines) {
  // The panel is marked as the lobby's before Start, and Start is called by hand once the client
  // exists, so that it can listen for the client's messages.
  Game::ChatPanel* chat = MakeChat(m_Root);
  chat->lobby = true;
  auto* client = Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  chat->Start();
  const auto line = RoomChatMessage;
  LogCapture log;
  // A line with a room id comes first. Were it taken for the lobby's, it would use one of the
  // eight places and the first line shown would not be "Bob: 0".
  client->ReceiveText(line("R1", "in the room"));
  // The first eight lines wait and 19,992 are dropped. The start of the dropping is logged once,
  // however many lines follow.
  for (int32_t i = 0; i < 20000; ++i) client->ReceiveText(line("", "Bob: " + std::to_string(i)));
  EXPECT_TRUE(ChatLines(chat).empty()) << "lines wait for the panel's frames";
  EXPECT_EQ(chat->WaitingLines(), 8);
  EXPECT_EQ(log.Count("ChatPanel: a chat line is dropped: 8 wait to be shown"), 1u) << log.Text();
  chat->Update();
  EXPECT_EQ(ChatLines(chat), (std::vector<std::string>{"Bob: 0", "Bob: 1"}));
  // Six frames in all could show twelve lines, but just eight waited, so the list ends at number
  // 7: the earliest lines are kept and the later ones dropped.
  for (int frame = 0; frame < 5; ++frame) chat->Update();
  EXPECT_EQ(ChatLines(chat).size(), 8u);
  EXPECT_EQ(ChatLines(chat).back(), "Bob: 7");
  // The flood's next burst, as the network brings it a few frames later, is the same run.
  EXPECT_EQ(log.Count("chat lines were dropped"), 0u) << log.Text();
  // The queue is empty again, so eight of the twenty wait and twelve are dropped. They join the
  // run still open, so the first log line is not written a second time.
  for (int32_t i = 0; i < 20; ++i) client->ReceiveText(line("", "Bob: again " + std::to_string(i)));
  EXPECT_EQ(log.Count("ChatPanel: a chat line is dropped: 8 wait to be shown"), 1u) << log.Text();
  // Four frames show the eight lines waiting, and then the quiet frames have to pass before the
  // run counts as over. Its sum is 19,992 + 12 = 20,004.
  for (int frame = 0; frame < 4 + Game::ChatFeed::kQuietFramesEndingARun; ++frame) chat->Update();
  EXPECT_EQ(log.Count("ChatPanel: 20004 chat lines were dropped, more than the panel shows"), 1u) << log.Text();
  client->ReceiveText(line("", "Bob: later"));
  chat->Update();
  EXPECT_EQ(ChatLines(chat).back(), "Bob: later") << "the flood is over";
}

TEST_F(ChatPanels, SendingWhileDisconnectedClearsTheInputAndAnEmptyInputStaysAsItIs) {
  Game::ChatPanel* chat = MakeChat(m_Root);
  // The client is there but was never connected, so the line has nowhere to go. The input is
  // cleared all the same.
  Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  chat->Start();
  EXPECT_EQ(Text(chat->input->GetDefaultText()), RoomLocalised(gc::localisation::kChatPlaceholder));
  chat->input->set_value(S("hello"));
  // Goes through the button's own delegates, so this also checks that Start tied the button to
  // Send.
  Tarq::EventDelegate::ExecuteList(chat->button->onClick);
  EXPECT_EQ(Text(chat->input->get_value()), "");
  chat->Send();
  EXPECT_EQ(Text(chat->input->get_value()), "");
  EXPECT_TRUE(ChatLines(chat).empty()) << "the sent line is not added by the panel";
}

TEST_F(ChatPanels, ThePlaceholderFollowsEveryLanguageChangeShownOrHidden) {
  // A table of one key in two languages, loaded from bytes as a CSV, so the test does not depend
  // on the game's own texts.
  const std::string table =
      std::string("KEY,English,Chinese\n") + gc::localisation::kChatPlaceholder + ",Type,TYPE-ZH\n";
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(table.size()));
  for (size_t i = 0; i < table.size(); ++i) (*bytes)[i] = uint8_t(table[i]);
  Tarq::Localization::LoadCSV(bytes, true);
  Tarq::Localization::set_language(S("English"));
  // The language's broadcast reaches objects through the active roots. The root is entered by hand
  // if it is not in that list yet; otherwise a shown panel would not hear the change.
  auto* root = m_Root->AddComponentGeneric<Tarq::UIRoot>();
  if (!Tarq::UIRoot::activeRoots->Contains(root)) root->OnEnable();
  Game::ChatPanel* chat = MakeChat(m_Root);
  chat->Start();
  EXPECT_EQ(Text(chat->input->GetDefaultText()), "Type");
  // Shown: the language's broadcast relabels it.
  Tarq::Localization::set_language(S("Chinese"));
  EXPECT_EQ(Text(chat->input->GetDefaultText()), "TYPE-ZH");
  // Hidden while the language changes back: showing it again relabels it.
  chat->get_gameObject()->SetActive(false);
  // The inactive panel misses the broadcast, so its text is still the old one until the activation
  // that follows asks for the current language.
  Tarq::Localization::set_language(S("English"));
  chat->get_gameObject()->SetActive(true);
  EXPECT_EQ(Text(chat->input->GetDefaultText()), "Type");
  // The list of active roots is static, so the root is taken out again before the next test can
  // meet it there.
  if (Tarq::UIRoot::activeRoots->Contains(root)) root->OnDisable();
}

// --- the custom room -----------------------------------------------------------------------------

class RoomScreens : public OnlineScreens {
 protected:
  // Wires a whole room screen by hand, inactive until a test opens it. What it shows comes from
  // the shared CustomRoomState, which SetRoom fills, so a test sets the state first and then opens
  // or refreshes the screen.
  void SetUp() override {
    OnlineScreens::SetUp();
    VE::GameObject* object = Under(m_Root, gc::screens::kCustomRoom);
    object->SetActive(false);
    m_Screen = object->AddComponentGeneric<Game::CustomRoomScreen>();
    m_Screen->roomTypeIcon = Under(object, "Type")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->sideAButton = ButtonUnder(object, "SideA");
    m_Screen->sideBButton = ButtonUnder(object, "SideB");
    m_Screen->seatViews = ManagedArrayOf<Game::RoomSeatView*>::New(4);
    for (int32_t i = 0; i < 4; ++i) {
      VE::GameObject* seat = Under(object, "Seat");
      auto* view = seat->AddComponentGeneric<Game::RoomSeatView>();
      view->nameLabel = LabelUnder(seat, "Name");
      m_Screen->seatViews->Data()[i] = view;
    }
    m_Screen->titleLabel = LabelUnder(object, "Title");
    m_Screen->currencyALabel = LabelUnder(object, "CurrencyA");
    m_Screen->currencyBLabel = LabelUnder(object, "CurrencyB");
    m_Screen->leaveButton = ButtonUnder(object, "Leave");
    m_Screen->startButton = ButtonUnder(object, "Start");
    m_Screen->firstOptionList = Under(object, "Option")->AddComponentGeneric<Tarq::UIPopupList>();
    // The option lists get a button of their own, as it is this button that the screen switches
    // and that ListOn reads.
    ButtonOnObject(m_Screen->firstOptionList->get_gameObject());
    m_Screen->minimumLevelList = Under(object, "Level")->AddComponentGeneric<Tarq::UIPopupList>();
    ButtonOnObject(m_Screen->minimumLevelList->get_gameObject());
    m_Screen->chatPanel = MakeChat(object);
    m_Screen->friendsButton = ButtonUnder(object, "Friends");
    m_Screen->friendsOnlineLabel = LabelUnder(object, "Online");
  }
  // Members of the seats named (empty: free), level 12 each; A1 hosts.
  static void SetRoom(std::vector<std::string> members, int32_t phase, int32_t minimumLevel = 0) {
    // Replaces the state with new slots at each call, so a level or a name changed in a slot
    // before is lost. The host is set back to A1 as well, and a test with another host has to name
    // it after this call.
    Game::CustomRoomState* room = Game::CustomRoomState::GetInstance();
    room->roomId = S("R7");
    room->hostId = S("A1");
    room->phase = phase;
    room->minimumLevel = minimumLevel;
    room->members = ManagedArrayOf<Game::RoomMemberSlot*>::New(4);
    for (int32_t i = 0; i < 4; ++i) {
      auto* slot = RuntimeApi::New<Game::RoomMemberSlot>();
      // There are four slots however many members are named. A free seat is a slot with an empty
      // id and an empty name, not a missing one.
      slot->memberId = S(i < int32_t(members.size()) ? members[size_t(i)] : "");
      slot->displayName = S(slot->memberId->GetLength() ? "Name " + members[size_t(i)] : "");
      slot->level = 12;
      room->members->Data()[i] = slot;
    }
  }
  // Activates the object directly and so goes past the screen stack. A test that needs the stack
  // to know the room opens it through OpenScreen instead.
  void Open() { m_Screen->get_gameObject()->SetActive(true); }
  // What a label showing the list's value would show: the value each notification carries.
  static std::string* ShownValue(Tarq::UIPopupList* list) {
    // The caller owns the string, which is empty until the first notification. The list's delegate
    // keeps its address, so it has to live as long as the list may still notify.
    auto* shown = new std::string;
    Tarq::EventDelegate::Add(list->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>(
                                                 [list, shown] { *shown = Text(list->get_value()); }));
    return shown;
  }
  static bool On(Tarq::UIButton* button) { return button->get_isEnabled(); }
  static bool ListOn(Tarq::UIPopupList* list) {
    return list->get_gameObject()->GetComponentGeneric<Tarq::UIButton>()->get_isEnabled();
  }
  Game::CustomRoomScreen* m_Screen = nullptr;
};

// A gift accepted while the room is open (its coins in the answer's player record) shows on the
// room's counter at once; a room closed since hears no change.
TEST_F(RoomScreens, TheCountersFollowACoinRecordThatComesWhileTheRoomIsOpen) {
  namespace pk = gc::player_record;
  // Both coins are set before the opening, so the first 570 shown comes from the opening itself,
  // and the later values come through the player data's change notice.
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->ApplyServerRecordJson(
      Game::Json::parse(std::string("{\"") + pk::kCurrencyA + "\": 570, \"" + pk::kCurrencyB + "\": 20}"));
  SetRoom({"A1"}, 0);
  Open();
  EXPECT_EQ(Text(m_Screen->currencyALabel->GetText()), "570");
  // A record with one coin alone: the counter named in it changes, and no call to Refresh is made
  // by the test.
  player->ApplyServerRecordJson(Game::Json::parse(std::string("{\"") + pk::kCurrencyA + "\": 580}"));
  EXPECT_EQ(Text(m_Screen->currencyALabel->GetText()), "580") << "the gift's coins";
  player->ApplyServerRecordJson(Game::Json::parse(std::string("{\"") + pk::kCurrencyB + "\": 25}"));
  EXPECT_EQ(Text(m_Screen->currencyBLabel->GetText()), "25");
  // Closing has to end the listening. The label then stays at 580 although the record goes on to
  // 590.
  m_Screen->get_gameObject()->SetActive(false);
  player->ApplyServerRecordJson(Game::Json::parse(std::string("{\"") + pk::kCurrencyA + "\": 590}"));
  EXPECT_EQ(Text(m_Screen->currencyALabel->GetText()), "580") << "closed: no longer listening";
}

TEST_F(RoomScreens, BalancedSeatsEnableTheHostsStartAndThreeSeatsDisableIt) {
  // Two and four members balance the sides and three do not. The icon follows the number of
  // members: a third one already makes it the four-player room.
  struct Case {
    std::vector<std::string> members;
    bool start;
    const char* icon;
  } cases[] = {{{"A1", "B2"}, true, gc::sprites::kRoomTwoPlayerIcon},
               {{"A1", "B2", "C3"}, false, gc::sprites::kRoomFourPlayerIcon},
               {{"A1", "B2", "C3", "D4"}, true, gc::sprites::kRoomFourPlayerIcon}};
  // The screen is opened before a room is set, so what the cases check comes from their own
  // Refresh and not from the opening.
  Open();
  for (const Case& c : cases) {
    SetRoom(c.members, 0);
    m_Screen->Refresh();
    EXPECT_EQ(On(m_Screen->startButton), c.start) << c.members.size() << " members";
    EXPECT_EQ(Text(m_Screen->roomTypeIcon->GetSpriteName()), c.icon);
    EXPECT_TRUE(ListOn(m_Screen->firstOptionList));
    // These rooms are set with a minimum level of 0, and the level list stays hidden for them.
    EXPECT_FALSE(m_Screen->minimumLevelList->get_gameObject()->get_activeSelf());
    EXPECT_EQ(Text(m_Screen->seatViews->Data()[1]->nameLabel->GetText()), "Name B2");
  }
  EXPECT_EQ(Text(m_Screen->titleLabel->GetText()), LocalisedWith(gc::localisation::kRoomTitle, S("R7")));
  // The four balanced members stay and just the host changes, from the local A1 to B2, so the
  // disabled start can have no other cause.
  Game::CustomRoomState::GetInstance()->hostId = S("B2");
  m_Screen->Refresh();
  EXPECT_FALSE(On(m_Screen->startButton)) << "only the host starts";
  EXPECT_FALSE(ListOn(m_Screen->firstOptionList));
}

TEST_F(RoomScreens, OpeningWelcomesInTheChatAndSelectsTheRoomsOptions) {
  SetRoom({"A1", "B2"}, 0, gc::rules::kRoomMinLevel);
  // The option is an index from 0: 2 selects the third of the three items, which is option C.
  Game::CustomRoomState::GetInstance()->firstOption = 2;
  Open();
  EXPECT_EQ(ChatLines(m_Screen->chatPanel), (std::vector<std::string>{RoomLocalised(gc::localisation::kRoomWelcome),
                                                                      RoomLocalised(gc::localisation::kRoomChatHint)}));
  // The listeners are added after the opening, so the values chosen then have gone by unheard. The
  // Refresh that follows sets them again, and that is what the strings catch.
  std::unique_ptr<std::string> option(ShownValue(m_Screen->firstOptionList)),
      level(ShownValue(m_Screen->minimumLevelList));
  m_Screen->Refresh();
  EXPECT_EQ(*option, RoomLocalised(gc::localisation::kRoomOptionC));
  EXPECT_EQ(*level,
            LocalisedWith(gc::localisation::kRoomMinimumLevel, S(std::to_string(gc::rules::kRoomMinLevel).c_str())));
  EXPECT_EQ(m_Screen->firstOptionList->items->get_Count(), 3);
  // The two opening lines are in the chat until here. Closing empties it, so that the next room
  // starts without this one's talk.
  m_Screen->get_gameObject()->SetActive(false);
  EXPECT_TRUE(ChatLines(m_Screen->chatPanel).empty()) << "closing clears the chat";
}

// The room's modes are named in the player's language, the one it speaks when the room opens.
TEST_F(RoomScreens, TheModesAreNamedInThePlayersLanguage) {
  // The names checked are literal texts, so the game's own sheet is loaded in place of comparing
  // keys with themselves.
  LoadSheetTexts();
  SetRoom({"A1", "B2"}, 0);
  Game::CustomRoomState::GetInstance()->firstOption = 1;
  const struct {
    const char* language;
    std::vector<std::string> items;
  } cases[] = {{"zh-Hans", {"标准", "速战", "随机"}}, {"en", {"Classic", "Rapid", "Chaos"}}};
  // The list object is the same for both languages, so one listener made before the loop hears
  // both.
  std::unique_ptr<std::string> option(ShownValue(m_Screen->firstOptionList));
  for (const auto& c : cases) {
    // The language is changed while the room is closed. The items therefore have to be built anew
    // at each opening and not once for the screen's life.
    Tarq::Localization::set_language(S(c.language));
    Open();
    std::vector<std::string> items;
    for (int32_t i = 0; i < m_Screen->firstOptionList->items->get_Count(); ++i)
      items.push_back(Text(m_Screen->firstOptionList->items->get_Item(i)));
    EXPECT_EQ(items, c.items) << c.language;
    m_Screen->Refresh();
    EXPECT_EQ(*option, c.items[1]) << c.language << ": the room's mode shown in its own words";
    m_Screen->get_gameObject()->SetActive(false);
  }
  // The room state is shared, so the option goes back to its first value for whoever reads it
  // next.
  Game::CustomRoomState::GetInstance()->firstOption = 0;
}

// The room's chat takes the chats' limits as the lobby's does: 20,000 of the room's lines in one
// frame's messages leave eight waiting, shown two a frame, and two lines on the log.
TEST_F(RoomScreens, AFloodOfTheRoomsChatShowsTwoLinesAFrameOfEightWaitingAndDropsTheRestWithTwoLines) {
  auto* client = Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  SetRoom({"A1", "B2"}, 0);
  Open();
  Game::ChatPanel* chat = m_Screen->chatPanel;
  // The opening has already written its own lines, so they are kept as the starting point that the
  // flood's lines are counted from.
  const std::vector<std::string> welcome = ChatLines(chat);
  LogCapture log;
  // The lines carry R7, the id that SetRoom gave the room, so they count as this room's. Eight
  // wait and 19,992 are dropped.
  for (int32_t i = 0; i < 20000; ++i) client->ReceiveText(RoomChatMessage("R7", "Bob: " + std::to_string(i)));
  EXPECT_EQ(ChatLines(chat), welcome) << "lines wait for the panel's frames";
  EXPECT_EQ(chat->WaitingLines(), 8);
  EXPECT_EQ(log.Count("ChatPanel: a chat line is dropped: 8 wait to be shown"), 1u) << log.Text();
  chat->Update();
  std::vector<std::string> shown = welcome;
  shown.insert(shown.end(), {"Bob: 0", "Bob: 1"});
  EXPECT_EQ(ChatLines(chat), shown);
  // The first frame showed two lines; five more have room for the other six and to spare.
  for (int frame = 0; frame < 5; ++frame) chat->Update();
  EXPECT_EQ(ChatLines(chat).size(), welcome.size() + 8);
  EXPECT_EQ(ChatLines(chat).back(), "Bob: 7");
  // With no new lines coming, these frames end the run, and the sum is written: 20,000 - 8 =
  // 19,992.
  for (int frame = 0; frame < Game::ChatFeed::kQuietFramesEndingARun; ++frame) chat->Update();
  EXPECT_EQ(log.Count("ChatPanel: 19992 chat lines were dropped, more than the panel shows"), 1u) << log.Text();
  // The line is left waiting, with no Update before the room closes, so the count of 0 must come
  // from the closing and not from its being shown.
  client->ReceiveText(RoomChatMessage("R7", "Bob: later"));
  m_Screen->get_gameObject()->SetActive(false);
  EXPECT_EQ(chat->WaitingLines(), 0) << "closing the room forgets its waiting lines";
}

// A guest joins a room whose state came with the join: the screen's opening is its only refresh
// until a seat changes, and the mode list's label shows the room's option from that opening.
TEST_F(RoomScreens, AJoinedRoomsModeShowsOnTheListsLabelFromTheOpening) {
  SetRoom({"A1", "B2"}, 0);
  Game::CustomRoomState::GetInstance()->firstOption = 1;
  Tarq::UILabel* label = LabelUnder(m_Screen->firstOptionList->get_gameObject(), "Label");
  // The label is tied to the list before the opening and no Refresh follows, so the text can come
  // just from what the opening selects. Option 1 is the second item, B.
  m_Screen->firstOptionList->legacyTextLabel = label;
  Open();
  EXPECT_EQ(Text(label->GetText()), RoomLocalised(gc::localisation::kRoomOptionB));
  Game::CustomRoomState::GetInstance()->firstOption = 0;
}

// A member gone (a leave, or its account signed in on another device) is told in the room's
// chat by its name, and so is the host's seat passing to this player; an invitation the servers
// granted is told by the friend's name.
TEST_F(RoomScreens, TheChatTellsWhoLeftWhoHostsNowAndWhomAnInvitationReached) {
  // The local player is B2, a guest at first, so the test can watch the host's seat pass to this
  // player.
  Game::PlayerData::GetInstance()->accountId = S("B2");
  SetRoom({"A1", "B2", "C3"}, 0);
  Open();
  const size_t opening = ChatLines(m_Screen->chatPanel).size();
  // The same room refreshed again. The screen compares the members with those it saw last, so a
  // refresh without a change adds no line.
  m_Screen->Refresh();
  EXPECT_EQ(ChatLines(m_Screen->chatPanel).size(), opening) << "nobody left";
  // A1's seat is free now, and its slot no longer holds a name. The line about the leave therefore
  // needs the name the screen remembered from the refresh before.
  SetRoom({"", "B2", "C3"}, 0);
  Game::CustomRoomState::GetInstance()->hostId = S("B2");
  m_Screen->Refresh();
  std::vector<std::string> lines = ChatLines(m_Screen->chatPanel);
  ASSERT_EQ(lines.size(), opening + 2) << "two lines";
  EXPECT_EQ(lines[opening], LocalisedWith(gc::localisation::kRoomMemberLeft, S("Name A1")));
  EXPECT_EQ(lines[opening + 1], RoomLocalised(gc::localisation::kRoomHostNow));
  SetRoom({"", "B2"}, 0);
  // SetRoom has just made A1 the host again, so B2 is named once more before the refresh. The host
  // is then the same as last time, and just C3's leave is told.
  Game::CustomRoomState::GetInstance()->hostId = S("B2");
  m_Screen->Refresh();
  lines = ChatLines(m_Screen->chatPanel);
  ASSERT_EQ(lines.size(), opening + 3) << "only the leave: the host stays";
  EXPECT_EQ(lines.back(), LocalisedWith(gc::localisation::kRoomMemberLeft, S("Name C3")));
  // Called on the class and not on a screen: it finds the open room by itself and writes into that
  // room's chat.
  Game::CustomRoomScreen::TellInvitationSent(S("Bo"));
  EXPECT_EQ(ChatLines(m_Screen->chatPanel).back(), LocalisedWith(gc::localisation::kRoomInviteSent, S("Bo")));
}

TEST_F(RoomScreens, AMemberBelowTheMinimumLevelIsNamedInTheRefusal) {
  // The room asks for level 10 and the second member has 5. The host's own level of 12 from
  // SetRoom is enough.
  SetRoom({"A1", "B2"}, 0, 10);
  Game::CustomRoomState::GetInstance()->members->Data()[1]->level = 5;
  // A name with a colour tag in it: the refusal has to break the tag up before it puts the name
  // into the box and the chat.
  Game::CustomRoomState::GetInstance()->members->Data()[1]->displayName = S("[ff0000]Bo");
  Open();
  m_Screen->OnStartClicked();
  const std::string refusal = LocalisedWith(gc::localisation::kRoomMemberLevelLow, S("[\xE2\x80\x8B"
                                                                                     "ff0000]Bo"));
  EXPECT_EQ(OpenBoxes(), std::vector<std::string>{refusal}) << "named, its markup shown as typed";
  EXPECT_EQ(ChatLines(m_Screen->chatPanel).back(), refusal);
}

TEST_F(RoomScreens, PhaseOneCountsFourThreeTwoOneOneSecondApartAndPhaseZeroCancels) {
  // The room is in phase 1 before it opens, so the opening alone has to start the countdown.
  SetRoom({"A1", "B2"}, 1);
  Open();
  ASSERT_NE(m_Screen->countdown, nullptr) << "phase 1 starts the countdown";
  // The running countdown is kept in a local, so a later check can tell whether the screen still
  // has the same one or has started another.
  System::Collections::IEnumerator* task = m_Screen->countdown;
  std::vector<std::string> expected = {RoomLocalised(gc::localisation::kRoomWelcome),
                                       RoomLocalised(gc::localisation::kRoomChatHint)};
  expected.push_back(LocalisedWith(gc::localisation::kRoomCountdown, Int(4)));
  EXPECT_EQ(ChatLines(m_Screen->chatPanel), expected) << "the first step runs at once";
  EXPECT_FLOAT_EQ(ManagedCast<VE::WaitForSeconds>(task->get_Current())->seconds, 1.0f);
  EXPECT_FALSE(On(m_Screen->startButton));
  EXPECT_FALSE(On(m_Screen->leaveButton));
  EXPECT_FALSE(ListOn(m_Screen->firstOptionList));
  EXPECT_FALSE(ListOn(m_Screen->minimumLevelList));
  m_Screen->Refresh();
  EXPECT_EQ(m_Screen->countdown, task) << "a running countdown is not started again";
  // Each step writes its number and waits one second. The 4 was written when the countdown
  // started, so three steps bring 3, 2 and 1.
  for (int32_t n : {3, 2, 1}) {
    ASSERT_TRUE(task->MoveNext());
    EXPECT_FLOAT_EQ(ManagedCast<VE::WaitForSeconds>(task->get_Current())->seconds, 1.0f);
    expected.push_back(LocalisedWith(gc::localisation::kRoomCountdown, Int(n)));
  }
  EXPECT_EQ(ChatLines(m_Screen->chatPanel), expected);
  // Back to phase 0 before the count is over: the refresh drops the countdown, says so in the chat
  // and gives the buttons back.
  Game::CustomRoomState::GetInstance()->phase = 0;
  m_Screen->Refresh();
  EXPECT_EQ(m_Screen->countdown, nullptr);
  expected.push_back(RoomLocalised(gc::localisation::kRoomStartStopped));
  EXPECT_EQ(ChatLines(m_Screen->chatPanel), expected);
  EXPECT_TRUE(On(m_Screen->leaveButton)) << "a cancelled start can be left again";
  EXPECT_TRUE(On(m_Screen->startButton));
}

TEST_F(RoomScreens, ARoomChangeDuringTheCountKeepsTheStartAndTheFirstOptionDisabled) {
  SetRoom({"A1", "B2"}, 1);
  Open();
  ASSERT_NE(m_Screen->countdown, nullptr);
  // Another announcement while counting: a member changes, the sides stay balanced.
  Game::CustomRoomState::GetInstance()->members->Data()[1]->displayName = S("Name B3");
  // The refresh finds the sides balanced and the player hosting, which by themselves would enable
  // the start. The running countdown has to outweigh both.
  m_Screen->Refresh();
  EXPECT_FALSE(On(m_Screen->startButton)) << "no second start while counting";
  EXPECT_FALSE(ListOn(m_Screen->firstOptionList));
  EXPECT_FALSE(On(m_Screen->leaveButton));
  // The count moves on one step and the room is refreshed again, so the buttons are shown to stay
  // off throughout the count and not just at its beginning.
  ASSERT_TRUE(m_Screen->countdown->MoveNext());
  m_Screen->Refresh();
  EXPECT_FALSE(On(m_Screen->startButton)) << "still counting";
  Game::CustomRoomState::GetInstance()->phase = 0;
  m_Screen->Refresh();
  EXPECT_EQ(m_Screen->countdown, nullptr);
  EXPECT_TRUE(On(m_Screen->startButton)) << "a cancelled count offers the start again";
  EXPECT_TRUE(ListOn(m_Screen->firstOptionList));
}

TEST_F(RoomScreens, ANonVipHostsPaidOptionGoesBackToTheFirstItemAFrameLater) {
  SetRoom({"A1", "B2"}, 0);
  Open();
  std::unique_ptr<std::string> option(ShownValue(m_Screen->firstOptionList));
  // With no end date the player is no VIP, so an option other than the first is refused with a
  // box.
  Game::PlayerData::GetInstance()->vipEnd = nullptr;
  // Set with its second argument true notifies the listeners, as a player's choice does, and that
  // is how the screen hears of it.
  m_Screen->firstOptionList->Set(S(RoomLocalised(gc::localisation::kRoomOptionB).c_str()), true);
  EXPECT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kVipOnly)});
  EXPECT_EQ(*option, RoomLocalised(gc::localisation::kRoomOptionB)) << "undone on the next frame";
  // The revert is stepped by hand. Its first step yields null, which waits one frame, and the
  // second selects the first item. Changing the value inside its own notification would run into
  // the notification still under way.
  auto* revert = m_Screen->RevertFirstOption();
  ASSERT_TRUE(revert->MoveNext());
  EXPECT_EQ(revert->get_Current(), nullptr);
  EXPECT_FALSE(revert->MoveNext());
  EXPECT_EQ(*option, RoomLocalised(gc::localisation::kRoomOptionA));
  EXPECT_EQ(OpenBoxes().size(), 1u) << "the first item is free: no second box";
}

TEST_F(RoomScreens, FriendsOnlineAreCountedFromTheirFlags) {
  SetRoom({"A1", "B2"}, 0);
  auto* player = Game::PlayerData::GetInstance();
  // F1 has true and F3 has 1, and both count as online; F2 has false, and F4 is no record at all
  // and is passed over. That makes 2, and 1 once F1 is removed.
  player->friends = ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(
      Game::JsonMapping::Parse(S(R"({"F1": {"st": true}, "F2": {"st": false}, "F3": {"st": 1}, "F4": "odd"})")));
  VE::GameObject* dot = Under(m_Screen->friendsOnlineLabel->get_gameObject(), "Dot");
  Open();
  EXPECT_EQ(Text(m_Screen->friendsOnlineLabel->GetText()), "2");
  EXPECT_TRUE(dot->get_activeSelf()) << "the count shows on its dot";
  player->friends->Remove(S("F1"));
  m_Screen->RefreshFriendsOnline();
  EXPECT_EQ(Text(m_Screen->friendsOnlineLabel->GetText()), "1");
  m_Screen->get_gameObject()->SetActive(false);
  // Without a friend list there is no count, and no bare dot.
  player->friends = nullptr;
  // The label is emptied first, so a count left from the earlier opening cannot be what decides
  // about the dot.
  m_Screen->friendsOnlineLabel->SetText(S(""));
  Open();
  EXPECT_FALSE(dot->get_activeSelf());
  m_Screen->get_gameObject()->SetActive(false);
}

// --- what the chat and the room send, against the loopback game server ---------------------------

bool PeerHas(const WsPeer& peer, const std::string& text) {
  // Waits up to 30 seconds for a text in the peer's log, returning as soon as it is there. It does
  // not run the client's Update, so it suits messages already sent; what depends on an answer
  // needs Frames. To show that something was not sent, the tests use Mark.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (peer.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The room screen with a client connected to a peer on this machine that plays a scenario and logs
// what it receives. The tests act on the screen and then read the peer's log.
class RoomSends : public RoomScreens {
 protected:
  void SetUp() override {
    RoomScreens::SetUp();
    // The scenario comes from a virtual method, which works here because SetUp runs on the
    // finished object. A derived fixture can thus play another one with the same connection steps.
    ASSERT_TRUE(m_Peer.Start("game", Scenario(), "screens_game"));
    // The peer's certificate is accepted through its own CA file. The setting is global, so
    // TearDown clears it again.
    SetWebSocketCAFile(m_Peer.CAFile());
    m_Client = Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
    bool ready = false;
    m_Client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([&ready] { ready = true; }));
    m_Client->ConnectWithParams(S(m_Peer.Url("/game")), S("A1"), S("secret"), S("dev-1"), S("en"), S(""));
    // The login needs answers from the peer, and these are handled in the client's Update, so the
    // frames are run until the ready handler has been called.
    ASSERT_TRUE(Frames([&] { return ready; })) << m_Peer.Log();
    // Set again after the login, so that the player is A1 whatever the login's answer put into the
    // player data.
    Game::PlayerData::GetInstance()->accountId = S("A1");
  }
  void TearDown() override {
    m_Peer.Stop();
    SetWebSocketCAFile("");
    RoomScreens::TearDown();
  }
  template <class P>
  bool Frames(P predicate) {
    // Runs the client's frames until the predicate holds or 30 seconds are over. The predicate is
    // asked after each Update, so it sees what that frame handled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      m_Client->Update();
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  virtual const char* Scenario() { return "game_login.json"; }
  // A last message as a marker: everything sent before it has reached the peer once it has.
  void Mark(int32_t side) {
    // Messages on one connection arrive in the order sent, so once the marker is in the log,
    // whatever was sent before it is there too and a missing text was truly not sent. The whole
    // log is searched, so a test needs a number it has not sent before.
    m_Client->Send128(side);
    ASSERT_TRUE(PeerHas(m_Peer, R"("data": )" + std::to_string(side) + R"(, "type": 128})")) << m_Peer.Log();
  }
  WsPeer m_Peer;
  Game::GameServerClient* m_Client = nullptr;
};

TEST_F(RoomSends, AnEmptyChatInputSendsNothingAndALineGoesOutWithNameAndSeparator) {
  Game::ChatPanel* chat = m_Screen->chatPanel;
  chat->Start();
  chat->input->set_value(S(""));
  chat->Send();
  // The empty input has been sent by now, if it sends at all, so the log can be searched for a
  // 127.
  Mark(7);
  EXPECT_EQ(m_Peer.Log().find(R"("type": 127)"), std::string::npos) << m_Peer.Log();
  chat->input->set_value(S("hi"));
  chat->Send();
  // The line goes out with the display name and the separator in front; the peer is sent the
  // finished line and not the bare text.
  EXPECT_TRUE(PeerHas(m_Peer, R"({"data": "Ann: hi", "type": 127})")) << m_Peer.Log();
  EXPECT_EQ(Text(chat->input->get_value()), "");
  // An end date far ahead makes the player a VIP, so the next line gets the wrap.
  Game::PlayerData::GetInstance()->vipEnd = S("2099-01-01 00:00:00");
  chat->input->set_value(S("  "));
  chat->Send();
  // The separator ends in one space and the input is two more, hence the three after the colon.
  // Spaces alone are not taken for an empty input.
  const std::string wrapped = std::string(gc::texts::kVipPrefix) + "Ann:   " + gc::texts::kVipSuffix;
  EXPECT_TRUE(PeerHas(m_Peer, R"({"data": ")" + wrapped + R"(", "type": 127})"))
      << "spaces go unchanged, the whole line wrapped: " << m_Peer.Log();
}

TEST_F(RoomSends, SidesAreAskedForOnlyInPhaseZeroAndAFriendRequestGoesOutOnceThereIsRoom) {
  // The room is counting down, so the request for the other side is dropped before it reaches the
  // client. The same call goes out once the phase is 0.
  SetRoom({"A1", "B2"}, 1);
  m_Screen->OnSideB();
  Mark(5);
  EXPECT_EQ(m_Peer.Log().find(R"("data": 1, "type": 128)"), std::string::npos) << "counting down: " << m_Peer.Log();
  Game::CustomRoomState::GetInstance()->phase = 0;
  m_Screen->OnSideB();
  EXPECT_TRUE(PeerHas(m_Peer, R"("data": 1, "type": 128)")) << m_Peer.Log();
  Game::PlayerActionPopup* row = MakeRow(nullptr, 0.0f, 0.0f);
  row->playerId = S("B2");
  // No friends yet and room for one, so the request is not stopped by a full list and B2 is not a
  // friend already.
  Game::PlayerData::GetInstance()->friends =
      RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
  Game::PlayerData::GetInstance()->friendCapacity = 1;
  row->Start();
  ClickObject(row->secondButton);
  EXPECT_TRUE(PeerHas(m_Peer, R"("data": {"pid": "B2"})")) << m_Peer.Log();
}

TEST_F(RoomSends, TheRefusedStartSendsNothingAndTheHostSendsPhaseOneThenThreeAfterTheCount) {
  // The same refusal as in the test of the member below the minimum level, here seen from the
  // peer: nothing of type 125 may have gone out.
  SetRoom({"A1", "B2"}, 0, 10);
  Game::CustomRoomState::GetInstance()->members->Data()[1]->level = 5;
  Open();
  m_Screen->OnStartClicked();
  Mark(8);
  EXPECT_EQ(m_Peer.Log().find(R"("type": 125)"), std::string::npos) << "refused: " << m_Peer.Log();
  // Exactly the minimum is enough: 10 in a room that asks for 10.
  Game::CustomRoomState::GetInstance()->members->Data()[1]->level = 10;
  m_Screen->OnStartClicked();
  ASSERT_TRUE(PeerHas(m_Peer, R"("type": 125)")) << m_Peer.Log();
  EXPECT_TRUE(PeerHas(m_Peer, R"("data": {"rph": 1})")) << m_Peer.Log();
  // The phase that the start asked for is put into the state by hand, as an announcement would,
  // and the refresh starts the countdown.
  Game::CustomRoomState::GetInstance()->phase = 1;
  m_Screen->Refresh();
  ASSERT_NE(m_Screen->countdown, nullptr);
  System::Collections::IEnumerator* task = m_Screen->countdown;
  // The 4 was counted when the countdown started. Three steps bring 3, 2 and 1, and the one after
  // them ends the count and sends phase 3.
  for (int32_t step = 0; step < 3; ++step) ASSERT_TRUE(task->MoveNext());
  EXPECT_FALSE(task->MoveNext()) << "after 4, 3, 2, 1";
  EXPECT_EQ(m_Screen->countdown, nullptr);
  EXPECT_TRUE(PeerHas(m_Peer, R"("data": {"rph": 3})")) << m_Peer.Log();
}

// Leaving a room someone else is in asks first, as leaving a battle does (the Leave button and
// Escape, which presses it, alike): the box's Cancel keeps the room and sends nothing, its OK sends
// the leave; a room the player is alone in is left at once. An answered leave closes the room
// screen and forgets the room.
TEST_F(RoomSends, LeavingARoomSomeoneElseIsInAsksFirstAndAnAnsweredLeaveClosesTheRoom) {
  const struct {
    const char* room;
    std::vector<std::string> members;
    bool asks;
  } cases[] = {{"a room of two", {"A1", "B2"}, true},
               {"a room the player hosts with another player beside", {"B2", "A1"}, true},
               {"a room the player is alone in", {"A1"}, false}};
  // Counts the leave messages in the peer's log. The log grows over all the cases, so each
  // compares with the count it began with.
  auto leaves = [this] {
    const std::string log = m_Peer.Log();
    size_t count = 0;
    for (size_t at = log.find(R"("type": 126})"); at != std::string::npos; at = log.find(R"("type": 126})", at + 1))
      ++count;
    return count;
  };
  // Raised before each use, so the cases mark with 21, 22 and so on, and no marker can be found
  // from an earlier case.
  int32_t mark = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    SetRoom(c.members, 0);
    // Opened through the stack and not by activating the object, as the stack is asked at the end
    // whether it still has an open screen.
    ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kCustomRoom))));
    ASSERT_TRUE(m_Screen->get_gameObject()->get_activeSelf());
    const size_t before = leaves();
    m_Screen->OnLeaveClicked();
    if (c.asks) {
      ASSERT_EQ(OpenBoxes(), std::vector<std::string>{RoomLocalised(gc::localisation::kRoomLeaveConfirm)});
      auto* box = m_Root->get_transform()
                      ->GetChild(m_Root->get_transform()->get_childCount() - 1)
                      ->get_gameObject()
                      ->GetComponentGeneric<Game::MessageBox>();
      ASSERT_TRUE(box->cancelButton->get_activeSelf()) << "the box asks: OK and Cancel";
      ClickObject(box->cancelButton);
      // Cancel must send nothing, and the marker proves it: whatever the press had sent would
      // stand in the log before it.
      Mark(++mark);
      EXPECT_EQ(leaves(), before) << "cancelled: no leave sent";
      EXPECT_TRUE(m_Screen->get_gameObject()->get_activeSelf());
      EXPECT_EQ(Text(Game::CustomRoomState::GetInstance()->roomId), "R7");
      // Asked a second time. The pointer from the first box is used again below, so the test also
      // needs the closed box to be the one shown anew.
      m_Screen->OnLeaveClicked();
      ASSERT_EQ(OpenBoxes().size(), 1u);
      ClickObject(box->confirmButton);
    } else {
      EXPECT_TRUE(OpenBoxes().empty());
    }
    // Waits for one more leave than before the case. The cancelled attempt added none, so this one
    // comes from the OK, or from the press itself in the room the player is alone in.
    ASSERT_TRUE(Frames([&] { return leaves() == before + 1; })) << m_Peer.Log();
    // The screen does not close on the press but on the server's answer, so the frames have to go
    // on until that has been handled.
    ASSERT_TRUE(Frames([&] { return !m_Screen->get_gameObject()->get_activeSelf(); })) << "the room stays up";
    EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
    EXPECT_EQ(Text(Game::CustomRoomState::GetInstance()->roomId), "");
  }
}

// The room's friends button and the friends-online icon open the friend list beside the room
// (the game's friends panel, over the room through the screen stack) and close it again; its
// online friend's row invites into the room (230); leaving the room takes the panel away.
TEST_F(RoomSends, TheFriendsButtonAndIconOpenTheFriendListWhoseRowInvitesIntoTheRoom) {
  VE::GameObject* object = Under(m_Root, gc::screens::kFriends);
  object->SetActive(false);
  auto* panel = object->AddComponentGeneric<Game::FriendsScreen>();
  panel->table = Under(object, "Table")->AddComponentGeneric<Tarq::UITable>();
  VE::GameObject* rowTemplate = Under(object, "FriendRow");
  // The row template stays inactive and stands outside the table. The rows are made from it, and
  // the search under the table below cannot mistake it for one of them.
  rowTemplate->SetActive(false);
  auto* entry = rowTemplate->AddComponentGeneric<Game::FriendEntry>();
  entry->nameLabel = LabelUnder(rowTemplate, "Name");
  entry->statusLabel = LabelUnder(rowTemplate, "Status");
  entry->inviteButton = ButtonUnder(rowTemplate, "Invite");
  entry->secondButton = ButtonUnder(rowTemplate, "Second");
  panel->rowTemplate = rowTemplate;
  // One friend whose record says online, since an invitation is offered for those who can take it.
  Game::PlayerData::GetInstance()->friends =
      ManagedCast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>(
          Game::JsonMapping::Parse(S(R"({"B2": {"id": "B2", "name": "Bob", "st": 1, "grade": 1}})")));
  // The icon is tied to the screen before the opening, so that its click is wired along with the
  // button's.
  m_Screen->friendsIcon = Under(m_Screen->friendsOnlineLabel->get_gameObject(), "Icon");
  SetRoom({"A1"}, 0);
  ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kCustomRoom))));
  m_Screen->friendsButton->OnClick();
  ASSERT_EQ(m_Screen->friendsPanel, panel) << "the friend list opens beside the room";
  EXPECT_TRUE(object->get_activeInHierarchy());
  EXPECT_TRUE(panel->shown);
  EXPECT_TRUE(m_Screen->get_gameObject()->get_activeSelf()) << "the room stays open beneath";
  // Takes an active entry among the table's children. With a single friend in the list there is
  // just one to find.
  Game::FriendEntry* row = nullptr;
  for (int32_t i = 0; i < panel->table->get_transform()->get_childCount(); ++i)
    if (auto* found =
            panel->table->get_transform()->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::FriendEntry>();
        VE::Present(found) && found->get_gameObject()->get_activeSelf())
      row = found;
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->inviteButton->get_gameObject()->get_activeSelf())
      << "beside the room, an online friend's row invites";
  // The invitation maps the invited friend's id to A1. It has the request id 1, the first request
  // on this connection that awaits an answer.
  ClickObject(row->inviteButton->get_gameObject());
  // Its answer is awaited (no waiting indicator): the room's chat says the invitation went out.
  EXPECT_TRUE(PeerHas(m_Peer, R"({"data": {"B2": "A1"}, "rid": 1, "type": 230})")) << m_Peer.Log();
  // The same button is pressed again while the list is shown, which closes it; the icon then has
  // to open it through the same switch.
  m_Screen->friendsButton->OnClick();
  EXPECT_FALSE(panel->shown) << "the button closes it again";
  ClickObject(m_Screen->friendsIcon);
  EXPECT_TRUE(panel->shown) << "the icon opens it as the button does";
  // Closing the room object is enough: the list is over the room, not inside it, so the room has
  // to close it on its own way out.
  m_Screen->get_gameObject()->SetActive(false);
  EXPECT_FALSE(panel->shown) << "the list goes with the room";
}

class RoomEntry : public RoomSends {
 protected:
  const char* Scenario() override { return "room_enter.json"; }
};

TEST_F(RoomEntry, OpenedOutsideARoomItJoinsAnOpenOneOrCreatesOneAndInARoomAsksNothing) {
  // The player has a room already, so the opening must not look for one. The marker then shows
  // that no 124 went out.
  SetRoom({"A1", "B2"}, 0);
  Open();
  m_Screen->get_gameObject()->SetActive(false);
  Mark(4);
  EXPECT_EQ(m_Peer.Log().find(R"("type": 124)"), std::string::npos) << "in a room already: " << m_Peer.Log();
  // With the room forgotten, the same opening is now one outside a room and asks to join.
  Game::CustomRoomState::GetInstance()->Reset();
  Open();
  // This request needs no answer, so waiting on the log is enough. The next one is sent when the
  // client handles the refusal, and for that its frames have to run.
  ASSERT_TRUE(PeerHas(m_Peer, R"({"data": "", "rid": 1, "type": 124})")) << "an open room's join: " << m_Peer.Log();
  // The refused join (no room is open) asks for a room of the player's own.
  ASSERT_TRUE(Frames([&] { return m_Peer.Log().find(R"({"rid": 2, "type": 123})") != std::string::npos; }))
      << m_Peer.Log();
}

using ScreenSends = RoomSends;

TEST_F(ScreenSends, MatchmakingCancelSends121AndTheResultsLeaveSends141) {
  // The screens are made active here and their buttons set afterwards, so Start is called by hand
  // once the buttons are there to be wired.
  VE::GameObject* waiting = Under(m_Root, gc::screens::kMatchmaking);
  auto* matchmaking = waiting->AddComponentGeneric<Game::MatchmakingScreen>();
  matchmaking->cancelButton = Under(waiting, "Cancel");
  matchmaking->Start();
  ClickObject(matchmaking->cancelButton);
  // The cancel is a request and no more: the message goes out, and the screen is not closed by the
  // press.
  EXPECT_TRUE(PeerHas(m_Peer, R"("type": 121})")) << m_Peer.Log();
  EXPECT_TRUE(waiting->get_activeSelf()) << "the screen stays until the server's answer";
  VE::GameObject* result = Under(m_Root, gc::screens::kBattleResult);
  auto* screen = result->AddComponentGeneric<Game::BattleResultScreen>();
  // Both buttons are set although the test presses just the leave button, since Start wires the
  // screen's buttons.
  screen->leaveButton = Under(result, "Leave");
  screen->nextButton = Under(result, "Next");
  screen->Start();
  ClickObject(screen->leaveButton);
  EXPECT_TRUE(PeerHas(m_Peer, R"({"type": 141})")) << m_Peer.Log();
}

}  // namespace
}  // namespace game_screens_tests
