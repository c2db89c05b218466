// The battle screen over a controller in the scene: the clock and its gauge, the card bar, the
// emotes and chat, the quit button; the participant popup's mute toggle; the battle type
// dialog; the minimap's mapping and its side colours.
//
// Sections: Helpers and the fixture; The clock and the card bar; Emotes and chat; Leaving, an away
// player and the result; Nameplates, abilities and the result ribbon in both languages; Dragging
// and holding cards; The battle type dialog; The minimap.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Toolkits/Sprites/PlivTextMesh.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/SimpleJson.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/BattleMinimap.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Screens/BattleTypeDialog.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ParticipantInfoPopup.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Flow/GameEventBus.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
namespace gc = game_content;

// --- Helpers and the fixture ---------------------------------------------------------------------

VE::GameObject* Under(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
  if (parent) object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

void ClickOn(VE::GameObject* target) { Tarq::UIEventListener::GetOrAdd(target)->onClick->Invoke(target); }

class BattleScreens : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    Game::UnitCatalog::ForgetRunState();
    Game::LevelScaling::ForgetRunState();
    Game::UnitCatalog::ReleaseParticipantDefinitions();
    for (const char* name : gc::tables::kCacheOrder) {
      std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables" / (std::string(name) + ".csv"),
                       std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      ShipText(std::string(gc::resource_folders::kTables) + name, text.str());
    }
    Game::DataTableCache::GetInstance()->Init();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    // The sound player's host takes the named sounds when it starts: the recorder comes after it.
    Game::SoundPlayer::EnsureHost();
    sounds = RuntimeApi::New<GameScreensTests::RecordingSounds>();
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(sounds));
    controller = Under(nullptr, "Battlefield")->AddComponentGeneric<Game::BattleController>();
    Game::BattleController::showBattleScreen = nullptr;
    Game::BattleController::leaveBattleScreen = nullptr;
    Game::BattleScreen::sentToMatch =
        System::MakeCallableDelegate<Game::MatchSendObserver>([this](int32_t type, ManagedObject* value) {
          sent.push_back({type, value});
        });
    Game::BattleOnline::localAccountId = System::MakeCallableDelegate<Game::AccountQuery>(
        []() -> ManagedString* { return S(gc::texts::kPlaceholderAccount); });
    LoadBattleTexts();
  }
  static void LoadBattleTexts() { LoadTextTable("KEY,English,Chinese\nbattle_elapsed,Time {0},T{0}\n"); }
  void TearDown() override {
    Game::BattleScreen::sentToMatch = nullptr;
    Game::BattleOnline::localAccountId = nullptr;
    Game::BattleScreen::ForgetInstance();
    // The screens opened by hand never close: their match handlers go with the case.
    Game::BattleSync::ForgetRunState();
    Game::BattleController::ForgetFound();
    Game::BattleStartOverlay::ForgetFound();
    Game::BattleController::showBattleScreen = nullptr;
    Game::BattleController::leaveBattleScreen = nullptr;
    Game::GameHelpers::SetSoundPlayer(nullptr);
    GameScreensTest::TearDown();
  }
  /// The local player ("player", the placeholder account) in slot 1 and the opponent in 2.
  Game::BattleParticipant* SeatPlayers() {
    Game::BattleParticipant* local = controller->participant1;
    local->name = S(gc::texts::kPlaceholderAccount);
    controller->participant2->name = S(gc::opponent::kOpponent);
    return local;
  }
  /// A screen with 15 cards, three counters, six emote buttons and the message anchors; woken
  /// and opened with the controller's participants.
  Game::BattleScreen* OpenScreen() {
    VE::GameObject* object = Under(m_Root, gc::screens::kBattleHud);
    object->SetActive(false);
    screen = object->AddComponentGeneric<Game::BattleScreen>();
    screen->clockLabel = Under(object, "Clock")->AddComponentGeneric<Tarq::UILabel>();
    screen->elapsedLabel = Under(object, "Elapsed")->AddComponentGeneric<Tarq::UILabel>();
    screen->clockFill = Under(object, "ClockFill")->AddComponentGeneric<Tarq::UISprite>();
    VE::GameObject* bar = Under(object, "CardBar");
    screen->cardBar = bar->AddComponentGeneric<Tarq::UIWidget>();
    screen->unitCards = ManagedArrayOf<Game::BattleCard*>::New(15);
    for (int32_t i = 0; i < 15; ++i) {
      VE::GameObject* card = Under(bar, ("Card" + std::to_string(i)).c_str());
      card->get_transform()->set_localPosition(VE::Vector3{0.0f, -200.0f, 0.0f});
      Game::BattleCard* battleCard = card->AddComponentGeneric<Game::BattleCard>();
      battleCard->icon = Under(card, "Icon")->AddComponentGeneric<Tarq::UISprite>();
      card->AddComponentGeneric<VE::BoxCollider>();
      battleCard->button = card->AddComponentGeneric<Tarq::UIButton>();
      (*screen->unitCards)[size_t(i)] = battleCard;
    }
    screen->counterLabels = ManagedArrayOf<Tarq::UILabel*>::New(3);
    for (int32_t i = 0; i < 3; ++i)
      (*screen->counterLabels)[size_t(i)] = Under(object, "Counter")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* emotes = Under(object, "Emotes");
    screen->emotePanel = emotes;
    screen->emoteButtons = ManagedArrayOf<VE::GameObject*>::New(6);
    for (int32_t i = 0; i < 6; ++i)
      (*screen->emoteButtons)[size_t(i)] = Under(emotes, ("Emote" + std::to_string(i + 1)).c_str());
    screen->messageAnchors = ManagedArrayOf<VE::GameObject*>::New(5);
    for (int32_t i = 0; i < 5; ++i) (*screen->messageAnchors)[size_t(i)] = Under(object, "Anchor");
    screen->quitButtons = ManagedArrayOf<VE::GameObject*>::New(3);
    for (int32_t i = 0; i < 3; ++i) (*screen->quitButtons)[size_t(i)] = Under(object, "Quit");
    screen->menuPanel = Under(object, "Menu");
    VE::GameObject* popup = Under(object, "ParticipantInfo");
    screen->participantInfoPopup = popup->AddComponentGeneric<Game::ParticipantInfoPopup>();
    screen->participantInfoPopup->panel = popup;
    screen->participantInfoPopup->muteButton = Under(popup, "Mute")->AddComponentGeneric<Tarq::UIButton>();
    object->SetActive(true);
    return screen;
  }
  /// The unit details popup (a 360 x 124 panel with its description and card) and a 70 x 86
  /// frame on every card, as the prefab has them.
  VE::GameObject* AddUnitDetails() {
    VE::GameObject* popup = Under(screen->get_gameObject(), "UnitInfo");
    Tarq::UIWidget* panel = popup->AddComponentGeneric<Tarq::UIWidget>();
    panel->SetWidth(360);
    panel->SetHeight(124);
    screen->unitInfoPopup = popup->AddComponentGeneric<Game::UnitInfoPopup>();
    screen->unitInfoPopup->descriptionLabel = Under(popup, "Text")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* cardObject = Under(popup, "Card");
    Game::UnitCard* card = cardObject->AddComponentGeneric<Game::UnitCard>();
    card->itemIcon = Under(cardObject, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    screen->unitInfoPopup->card = card;
    screen->unitInfoPopup->Start();
    for (int32_t i = 0; i < 15; ++i) {
      Tarq::UIWidget* frame = (*screen->unitCards)[size_t(i)]->get_gameObject()->AddComponentGeneric<Tarq::UIWidget>();
      frame->SetWidth(70);
      frame->SetHeight(86);
    }
    return popup;
  }
  /// Ships the chat label's prefab (without it a chat text raises: the screen's set-up is
  /// incomplete); the layer the chat labels go under.
  VE::Transform* ShipChatLabel() {
    ShipPrefab<Tarq::UILabel>(gc::texts::kBattleChatLabel);
    return (*screen->messageAnchors)[0]->get_transform();
  }
  /// Ships a prefab of one widget under its resource path, as the data folder has it.
  template <class Widget>
  void ShipPrefab(const char* name) {
    VE::GameObject* prefab = Under(nullptr, name);
    prefab->AddComponentGeneric<Widget>();
    prefab->SetActive(false);
    std::string path = std::string(gc::resource_folders::kPrefabs) + name;
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  }
  int32_t Played(const char* sound) const {
    int32_t count = 0;
    for (int32_t i = 0; i < sounds->played->get_Count(); ++i) count += Text(sounds->played->get_Item(i)) == sound;
    return count;
  }
  struct Sent {
    int32_t type;
    ManagedObject* value;
  };
  std::vector<Sent> sent;
  Game::BattleController* controller = nullptr;
  Game::BattleScreen* screen = nullptr;
  GameScreensTests::RecordingSounds* sounds = nullptr;
};

// --- The clock and the card bar ------------------------------------------------------------------

TEST_F(BattleScreens, TheClockGaugeAndElapsedTime) {
  struct Case {
    float remaining;
    int32_t shown;
  };
  // 30.5 + 1 is past a round's 30.99 s: 0.51 is left.
  for (const Case& c : {Case{29.5f, 30}, Case{30.5f, 0}, Case{0.2f, 1}, Case{0.0f, 1}})
    EXPECT_EQ(Game::BattleScreen::ClockSeconds(c.remaining), c.shown) << c.remaining;
  EXPECT_NEAR(Game::BattleScreen::GaugeFill(30.0f), 0.06f, 1e-6f);
  EXPECT_NEAR(Game::BattleScreen::GaugeFill(0.0f), 0.94f, 1e-6f);
  const std::string lead = gc::texts::kBattleClockLeading, separator = gc::texts::kBattleClockSeparator;
  EXPECT_EQ(Text(Game::BattleScreen::FormatClock(65.9f)), lead + "1" + separator + lead + "5");
  EXPECT_EQ(Text(Game::BattleScreen::FormatClock(754.0f)), "12" + separator + "34");

  SeatPlayers();
  OpenScreen();
  controller->running = true;
  controller->remaining = 29.5f;
  controller->elapsed = 65.9f;
  screen->Update();
  EXPECT_EQ(Text(screen->clockLabel->GetText()), "30");
  EXPECT_NEAR(screen->clockFill->GetFillAmount(), (1.0f - 29.5f / 30.0f) * 0.88f + 0.06f, 1e-6f);
  EXPECT_NE(Text(screen->elapsedLabel->GetText()).find(lead + "1" + separator + lead + "5"), std::string::npos)
      << "offline the elapsed time shows: " << Text(screen->elapsedLabel->GetText());
  controller->running = false;
  controller->remaining = 0.2f;
  screen->Update();
  EXPECT_EQ(Text(screen->clockLabel->GetText()), "30") << "nothing is redrawn while the battle does not run";
}

TEST_F(BattleScreens, TheCardBarCentresTheDeckAndHidesTheRest) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  EXPECT_EQ(screen->cardUnitIds->Length(), int32_t(gc::decks::kOffline15.size()))
      << "without a game server: the offline deck";
  EXPECT_EQ(screen->cardBar->get_alpha(), 1.0f);
  auto* five = ManagedArrayOf<int32_t>::New(5);
  for (int32_t i = 0; i < 5; ++i) (*five)[size_t(i)] = gc::decks::kOffline15[size_t(i)];
  screen->cardUnitIds = five;
  screen->LayOutCards(local);
  const float expected[] = {-150.0f, -75.0f, 0.0f, 75.0f, 150.0f};
  for (int32_t i = 0; i < 5; ++i) {
    Game::BattleCard* card = (*screen->unitCards)[size_t(i)];
    EXPECT_TRUE(card->get_gameObject()->get_activeSelf()) << i;
    EXPECT_EQ(card->GetUnitId(), (*five)[size_t(i)]);
    const VE::Vector3 at = card->get_transform()->get_localPosition();
    EXPECT_EQ(at.x, expected[i]) << i;
    EXPECT_EQ(at.y, -200.0f) << "card 0's y is kept";
  }
  for (int32_t i = 5; i < 15; ++i) {
    EXPECT_FALSE((*screen->unitCards)[size_t(i)]->get_gameObject()->get_activeSelf()) << i;
    EXPECT_EQ((*screen->unitCards)[size_t(i)]->GetUnitId(), -1);
  }
}

TEST_F(BattleScreens, ASpectatorGetsNoCardsAndAFaintBar) {
  controller->participant1->name = S("someone");
  OpenScreen();
  for (int32_t i = 0; i < 15; ++i)
    EXPECT_FALSE((*screen->unitCards)[size_t(i)]->get_gameObject()->get_activeSelf()) << i;
  EXPECT_NEAR(screen->cardBar->get_alpha(), 0.01f, 1e-6f);
  EXPECT_FALSE((*screen->counterLabels)[0]->get_gameObject()->get_activeSelf());
}

TEST_F(BattleScreens, AnUnaffordableCardIsGrayAndDisabledUntilTheCounterReachesIt) {
  Game::BattleParticipant* local = SeatPlayers();
  local->SetCounters(0, 40, 80);
  OpenScreen();
  Game::BattleCard* card = (*screen->unitCards)[0];
  auto* definition = RuntimeApi::New<Game::UnitDefinition>();
  definition->bonusC = 50;
  card->definition = definition;
  card->RefreshAvailability(local->income);
  EXPECT_FALSE(card->button->get_isEnabled());
  EXPECT_EQ(card->icon->GetColor().r, 0.5f);
  // The frame's counter reaches the threshold: the screen refreshes the cards.
  controller->running = true;
  controller->remaining = 20.0f;
  screen->Update();
  local->income = 50;
  screen->Update();
  EXPECT_TRUE(card->button->get_isEnabled());
  EXPECT_EQ(card->icon->GetColor().r, 1.0f);
  EXPECT_EQ(Text((*screen->counterLabels)[1]->GetText()), "50");
}

TEST_F(BattleScreens, UnitDetailsGiveALooseLevelledCopyBackAndKeepTheSidesPreparedOne) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  VE::GameObject* popup = Under(screen->get_gameObject(), "UnitInfo");
  screen->unitInfoPopup = popup->AddComponentGeneric<Game::UnitInfoPopup>();
  screen->unitInfoPopup->nameLabel = Under(popup, "Name")->AddComponentGeneric<Tarq::UILabel>();
  auto* ids = ManagedArrayOf<int32_t>::New(2);
  (*ids)[0] = 1001;
  (*ids)[1] = gc::decks::kOffline15[0];
  screen->cardUnitIds = ids;
  screen->LayOutCards(local);
  VE::GameObject* leader = (*screen->unitCards)[0]->get_gameObject();
  VE::GameObject* plain = (*screen->unitCards)[1]->get_gameObject();
  const VE::Vector2 drag{0.0f, 20.0f};
  while (Game::UnitDefinitionPool::SpareCount() > 0) Game::UnitDefinitionPool::Get();
  for (int32_t i = 0; i < 3; ++i) screen->OnBattleCardDragged(leader, drag);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 1) << "each opening's levelled copy went back to the pool";
  EXPECT_FALSE(Text(screen->unitInfoPopup->nameLabel->GetText()).empty()) << "the popup was filled first";
  screen->OnBattleCardDragged(plain, drag);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 1) << "the catalogue's own record is never pooled";
  // The offline side's prepared copies belong to the catalogue until the battle ends.
  Game::BattleParticipant* offline = controller->participant2;
  offline->name = S(gc::opponent::kLocalPlayer);
  Game::UnitCatalog::PrepareParticipantDefinitions(offline);
  ManagedString* key = Game::UnitCatalog::SideKey(offline->name, 1001);
  Game::UnitDefinition* prepared = Game::UnitCatalog::FindCachedDefinition(key);
  ASSERT_NE(prepared, nullptr);
  const int32_t spare = Game::UnitDefinitionPool::SpareCount();
  screen->OnBattleCardDragged(leader, drag);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), spare) << "the prepared copy stays out of the pool";
  EXPECT_EQ(Game::UnitCatalog::FindCachedDefinition(key), prepared);
  Game::UnitCatalog::ReleaseParticipantDefinitions();
}

// --- Emotes and chat -----------------------------------------------------------------------------

TEST_F(BattleScreens, EmoteClicksLessThanAGapApartSendOnce) {
  SeatPlayers();
  OpenScreen();
  VE::GameObject* third = (*screen->emoteButtons)[2];
  // The game clock stands still in the case: the last emote's time is moved back instead.
  screen->lastEmoteTime = VE::Time::get_time() - 1.0f;
  screen->OnEmoteClicked(third);
  screen->lastEmoteTime -= 0.1f;
  screen->OnEmoteClicked(third);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, gc::match_client_messages::kBattleChat);
  EXPECT_EQ(Text(static_cast<ManagedString*>(sent[0].value)), Text(Game::BattleScreen::EmoteText(3)));
  EXPECT_EQ(Game::BattleScreen::EmoteNumberOf(static_cast<ManagedString*>(sent[0].value)), 3)
      << "the sheet's pattern reads its own format";
  screen->lastEmoteTime -= 0.1f;
  screen->emotePanel->SetActive(true);
  screen->OnEmoteClicked(third);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_FALSE(screen->emotePanel->get_activeSelf()) << "a pick closes the panel";
}

// An emote that comes back from the match server (704) shows on its sender's slot: it is placed
// at scale 0 and grows to its full size, and after a while it fades and goes back to the pool.
TEST_F(BattleScreens, AReceivedEmotePopsUpOnItsSendersSlotAndFadesAway) {
  SeatPlayers();
  OpenScreen();
  ShipPrefab<Tarq::UISprite>(gc::texts::kBattleEmote);
  VE::GameObject* slot = (*screen->messageAnchors)[size_t(controller->participant2->kind)];
  screen->OnChatReceived(controller->participant2->name, Game::BattleScreen::EmoteText(2));
  screen->Update();
  ASSERT_EQ(slot->get_transform()->get_childCount(), 1);
  VE::GameObject* emote = slot->get_transform()->GetChild(0)->get_gameObject();
  auto* sprite = emote->GetComponentGeneric<Tarq::UISprite>();
  EXPECT_EQ(Text(sprite->GetSpriteName()), std::string(gc::texts::kBattleEmoteSpritePrefix) + "2");
  EXPECT_EQ(emote->get_transform()->get_localScale().x, 0.0f) << "it starts from nothing";
  auto* grow = emote->GetComponentGeneric<Tarq::TweenScale>();
  ASSERT_NE(grow, nullptr) << "nothing makes it grow: it would never show";
  EXPECT_TRUE(grow->get_enabled());
  EXPECT_EQ(grow->to.x, 1.0f);
  auto* fade = emote->GetComponentGeneric<Tarq::TweenAlpha>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->to, 0.0f);
  EXPECT_GT(fade->delay, grow->duration) << "it fades once it has shown";
  EXPECT_FLOAT_EQ(sprite->get_alpha(), 1.0f);
}

TEST_F(BattleScreens, AMutedNameMakesNoSoundAndNoLabelAndOthersAreShownSafely) {
  SeatPlayers();
  OpenScreen();
  VE::Transform* chatLayer = ShipChatLabel();
  screen->mutedNames->Add(S("loud"));
  screen->OnChatReceived(S("loud"), S("spam"));
  screen->Update();
  EXPECT_EQ(Played(gc::sounds::kBattleChatMessage), 0);
  EXPECT_EQ(chatLayer->get_childCount(), 0);
  screen->OnChatReceived(S("calm"), S("hi [ff0000]red"));
  EXPECT_EQ(chatLayer->get_childCount(), 0) << "a line waits for the screen's frame";
  screen->Update();
  EXPECT_EQ(Played(gc::sounds::kBattleChatMessage), 1);
  ASSERT_EQ(chatLayer->get_childCount(), 1);
  auto* label = chatLayer->GetChild(0)->get_gameObject()->GetComponentGeneric<Tarq::UILabel>();
  EXPECT_EQ(Text(label->GetText()), "hi [[]ff0000]red") << "another player's markup shows as text";
  EXPECT_EQ(Game::BattleScreen::SafeChatText(S(std::string(200, 'x')))->GetLength(), 120) << "capped";
  const std::string vip = std::string(gc::texts::kVipPrefix) + "Ann: hey" + gc::texts::kVipSuffix;
  EXPECT_EQ(Text(Game::BattleScreen::SafeChatText(S(vip))), vip) << "a VIP line keeps its mark";
  // An emote-like text the sheet's pattern refuses, and an emote beyond the panel, are dropped.
  screen->OnChatReceived(S("calm"), S(":e1x:"));
  screen->OnChatReceived(S("calm"), S(":e99:"));
  screen->Update();
  EXPECT_EQ(chatLayer->get_childCount(), 1);
}

// A flood of match chat lines (704) in one frame: a few wait, the rest are dropped with one line
// and a count; each frame shows a few, the panel holds a few, and their sound plays once a burst.
TEST_F(BattleScreens, AChatFloodIsShownAFewLinesAFrameOnAPanelOfAFewLines) {
  SeatPlayers();
  OpenScreen();
  VE::Transform* chatLayer = ShipChatLabel();
  const auto activeLines = [&] {
    int32_t active = 0;
    for (int32_t i = 0; i < chatLayer->get_childCount(); ++i)
      active += chatLayer->GetChild(i)->get_gameObject()->get_activeSelf() ? 1 : 0;
    return active;
  };
  LogCapture log;
  for (int i = 0; i < 2000; ++i) screen->OnChatReceived(S("calm"), S(("line " + std::to_string(i)).c_str()));
  EXPECT_EQ(log.Count("BattleScreen: a chat line is dropped"), 1u) << log.Text();
  int32_t frames = 0;
  for (; frames < 10 && screen->chatFeed->WaitingCount() > 0; ++frames) {
    screen->Update();
    EXPECT_LE(activeLines(), 6) << "frame " << frames;
  }
  EXPECT_EQ(frames, 4) << "the eight kept lines, two a frame";
  EXPECT_EQ(activeLines(), 6);
  EXPECT_LE(chatLayer->get_childCount(), 8) << "no label beyond those the lines made";
  EXPECT_EQ(Played(gc::sounds::kBattleChatMessage), 1) << "the clock stands still in the case: one sound";
  // The last six lines shown are the newest kept ones.
  std::vector<std::string> shown;
  for (int32_t i = 0; i < chatLayer->get_childCount(); ++i)
    if (VE::GameObject* line = chatLayer->GetChild(i)->get_gameObject(); line->get_activeSelf())
      shown.push_back(Text(line->GetComponentGeneric<Tarq::UILabel>()->GetText()));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6", "line 7"}));
  screen->get_gameObject()->SetActive(false);
  EXPECT_EQ(log.Count("BattleScreen: 1992 chat lines were dropped"), 1u) << log.Text();
}

// --- Leaving, an away player and the result ------------------------------------------------------

TEST_F(BattleScreens, QuitWithTheConnectionClosedFinishesAtOnce) {
  SeatPlayers();
  OpenScreen();
  int32_t left = 0;
  Game::BattleController::leaveBattleScreen = System::MakeCallableDelegate<System::Action>([&left] { ++left; });
  controller->running = true;
  controller->mode = Game::BattleMode::PracticeRecruit;
  ClickOn((*screen->quitButtons)[1]);
  EXPECT_EQ(left, 1);
  EXPECT_FALSE(controller->running);
  EXPECT_EQ(controller->mode, Game::BattleMode::Match) << "the participants are cleared";
  EXPECT_FALSE(controller->participant1->IsPresent());
  EXPECT_EQ(m_Root->GetComponentInChildrenGeneric<Game::MessageBox>(), nullptr) << "no confirmation";
}

// An online battle's quit asks a player first: the box's cancel leaves the battle running, its
// confirm leaves the match (the match state reset); a spectator leaves at once. The quit button
// says what it does: it leaves a match and ends a battle without one; a guided battle has none.
TEST_F(BattleScreens, LeavingAnOnlineBattleAsksThePlayerFirst) {
  ShipMessageBox();
  auto* client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  client->connected = true;
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  auto shownBox = [this]() -> Game::MessageBox* {
    Game::MessageBox* box = m_Root->GetComponentInChildrenGeneric<Game::MessageBox>();
    return VE::Present(box) && box->get_gameObject()->get_activeInHierarchy() ? box : nullptr;
  };
  SeatPlayers();
  OpenScreen();
  Tarq::UILabel* quitLabel = Under((*screen->quitButtons)[0], "Label")->AddComponentGeneric<Tarq::UILabel>();
  auto quitText = [&](const char* key) { return Text(Tarq::Localization::Get(S(key))); };
  struct Case {
    const char* what;
    bool player;
    bool confirm;
    bool boxShown;
    bool left;
  };
  const Case cases[] = {{"a player who cancels", true, false, true, false},
                        {"a player who confirms", true, true, true, true},
                        {"a spectator", false, false, false, true}};
  for (const Case& c : cases) {
    Game::BattleParticipant* local = SeatPlayers();
    if (!c.player) local->name = S("watched");
    controller->mode = Game::BattleMode(7);
    screen->OnEnable();
    EXPECT_TRUE((*screen->quitButtons)[0]->get_activeSelf()) << c.what;
    EXPECT_EQ(Text(quitLabel->GetText()), quitText(gc::localisation::kBattleLeave)) << c.what;
    sync->mode = Game::BattleMode(7);
    ClickOn((*screen->quitButtons)[0]);
    Game::MessageBox* box = shownBox();
    ASSERT_EQ(box != nullptr, c.boxShown) << c.what;
    if (box) {
      EXPECT_EQ(Text(box->label->GetText()), quitText(gc::localisation::kBattleLeaveConfirm));
      EXPECT_EQ(sync->mode, Game::BattleMode(7)) << c.what << ": nothing left before the answer";
      box->OnClick(c.confirm ? box->confirmButton : box->cancelButton);
      EXPECT_EQ(shownBox(), nullptr) << c.what;
    }
    EXPECT_EQ(sync->mode, c.left ? Game::BattleMode::None : Game::BattleMode(7)) << c.what;
  }
  SeatPlayers();
  controller->mode = Game::BattleMode::PracticeRecruit;
  screen->OnEnable();
  EXPECT_TRUE((*screen->quitButtons)[0]->get_activeSelf()) << "a practice battle";
  EXPECT_EQ(Text(quitLabel->GetText()), quitText(gc::localisation::kBattleEnd)) << "a practice battle ends";
  controller->mode = Game::BattleMode::FirstGuide;
  screen->OnEnable();
  EXPECT_FALSE((*screen->quitButtons)[0]->get_activeSelf()) << "a guided battle";
  client->connected = false;
}

// The leave's box (in the live match's mode 5 its confirmation sends a 141 alone: the match server
// ends the battle) and the battle's end close the menu, so that the box and the leaver's Defeat
// banner show alone.
TEST_F(BattleScreens, TheMenuClosesOnTheConfirmedLeaveAndWhenTheResultShows) {
  ShipMessageBox();
  auto* client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  client->connected = true;
  SeatPlayers();
  OpenScreen();
  screen->resultButton = Under(screen->get_gameObject(), "Result");
  controller->mode = Game::BattleMode::Match;
  controller->running = true;
  // The box takes the menu's place; a player who cancels is back in the battle, the menu closed.
  for (const bool confirm : {false, true}) {
    screen->OnMenuClicked();
    ASSERT_TRUE(screen->menuPanel->get_activeSelf());
    ClickOn((*screen->quitButtons)[0]);
    Game::MessageBox* box = ShownBox();
    ASSERT_TRUE(VE::Present(box));
    EXPECT_FALSE(screen->menuPanel->get_activeSelf()) << "the box over the battle, the menu closed";
    box->OnClick(confirm ? box->confirmButton : box->cancelButton);
    EXPECT_FALSE(screen->menuPanel->get_activeSelf()) << (confirm ? "the confirmed leave" : "the cancelled leave");
  }
  screen->OnMenuClicked();
  ASSERT_TRUE(screen->menuPanel->get_activeSelf());
  screen->OnBattleOver();
  EXPECT_TRUE(screen->resultButton->get_activeSelf());
  EXPECT_FALSE(screen->menuPanel->get_activeSelf()) << "the result shown";
  client->connected = false;
}

// A player's confirmed leave of a match (141) waits for the game server's answer: with a partner
// of its side still fighting, the match goes on without the player, who is out of the battle at
// once (the match state reset, the battle finished for the menus); a leave that ends the match (a
// match of two, a partner already down) or one after the result came waits for the match's end and
// result. The opponents' units standing count for nothing here.
TEST_F(BattleScreens, ALeaverWhosePartnerFightsOnIsOutAtOnceAndOneWhoseLeaveEndsTheMatchWaits) {
  ShipMessageBox();
  auto* client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  client->connected = true;
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  int32_t left = 0;
  Game::BattleController::leaveBattleScreen = System::MakeCallableDelegate<System::Action>([&left] { ++left; });
  auto king = [](Game::BattleParticipant* p, float hp) {
    p->mainUnit = Under(nullptr, "King")->AddComponentGeneric<Game::BattleUnit>();
    p->mainUnit->maxHp = 20.0f;
    p->mainUnit->hp = hp;
  };
  struct Case {
    const char* what;
    bool partner;
    float partnerHp;
    bool resultCame;
    bool outAtOnce;
  };
  const Case cases[] = {{"a 2 vs 2 whose partner fights on", true, 20.0f, false, true},
                        {"a 2 vs 2 whose partner has fallen", true, 0.0f, false, false},
                        {"a match of two", false, 0.0f, false, false},
                        {"a 2 vs 2 whose result came before the answer", true, 20.0f, true, false}};
  SeatPlayers();
  OpenScreen();
  for (const Case& c : cases) {
    SeatPlayers();
    king(controller->participant2, 20.0f);
    controller->participant4->name = S(c.partner ? "opponent partner" : "");
    king(controller->participant4, 20.0f);
    controller->participant3->name = S(c.partner ? "partner" : "");
    if (c.partner) king(controller->participant3, c.partnerHp);
    controller->mode = Game::BattleMode::Match;
    controller->running = true;
    sync->mode = Game::BattleMode::Match;
    sync->localResult = c.resultCame ? RuntimeApi::New<Game::MatchResultEntry>() : nullptr;
    screen->OnEnable();
    left = 0;
    ClickOn((*screen->quitButtons)[0]);
    Game::MessageBox* box = ShownBox();
    ASSERT_TRUE(VE::Present(box)) << c.what;
    box->OnClick(box->confirmButton);
    EXPECT_EQ(left, 0) << c.what << ": nothing left before the answer";
    EXPECT_EQ(sync->mode, Game::BattleMode::Match) << c.what;
    client->Update();  // the answer: here the unsent request's failure, told in the next frame
    EXPECT_EQ(left, c.outAtOnce ? 1 : 0) << c.what;
    EXPECT_EQ(sync->mode, c.outAtOnce ? Game::BattleMode::None : Game::BattleMode::Match) << c.what;
    client->Update();
    EXPECT_EQ(left, c.outAtOnce ? 1 : 0) << c.what << ": answered once";
  }
  sync->localResult = nullptr;
  client->connected = false;
}

// Another player's presence (703) in both languages: away, its name from the match state and its
// grace counting down by the second; back, for a few seconds; the local player's own presence
// shows nothing, and the battle's end takes the notice away.
TEST_F(BattleScreens, AnAwayPlayersGraceCountsDownAndItsReturnShowsForAMoment) {
  LoadSheetTexts();
  SeatPlayers();
  OpenScreen();
  screen->presenceLabel = Under(screen->get_gameObject(), "Presence")->AddComponentGeneric<Tarq::UILabel>();
  screen->resultButton = Under(screen->get_gameObject(), "Result");
  auto* entry = RuntimeApi::New<Game::MatchPlayerEntry>();
  entry->name = S("B2");
  entry->displayName = S("Bob");
  Game::BattleSync::GetInstance()->players->Add(entry);
  Game::PlayerData::GetInstance()->accountId = S(gc::texts::kPlaceholderAccount);
  auto shown = [this] { return screen->presenceLabel->get_gameObject()->get_activeSelf(); };
  const struct {
    const char* language;
    const char* away30;
    const char* away20;
    const char* back;
  } cases[] = {{"en", "Bob is away: back within 30 s, or they forfeit.",
                "Bob is away: back within 20 s, or they forfeit.", "Bob is back."},
               {"zh-Hans", "Bob 已离线：30 秒后未回来即失败。", "Bob 已离线：20 秒后未回来即失败。", "Bob 已回来。"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    screen->OnEnable();
    EXPECT_FALSE(shown()) << c.language << ": a battle opens without a notice";
    screen->OnPlayerPresence(S("B2"), true, 30);
    EXPECT_TRUE(shown()) << c.language;
    EXPECT_EQ(Text(screen->presenceLabel->GetText()), c.away30);
    // The clock stands still in the case: the grace's end is moved nearer instead.
    screen->presenceUntil -= 10.2f;
    screen->Update();
    EXPECT_EQ(Text(screen->presenceLabel->GetText()), c.away20);
    screen->OnPlayerPresence(S("B2"), false, 0);
    EXPECT_EQ(Text(screen->presenceLabel->GetText()), c.back);
    screen->presenceUntil -= 2.9f;
    screen->Update();
    EXPECT_TRUE(shown()) << c.language << ": back, for a moment";
    screen->presenceUntil -= 0.2f;
    screen->Update();
    EXPECT_FALSE(shown()) << c.language << ": and gone";
  }
  screen->OnPlayerPresence(S(gc::texts::kPlaceholderAccount), true, 30);
  EXPECT_FALSE(shown()) << "the local player's own presence";
  screen->OnPlayerPresence(S("C3"), true, 5);
  EXPECT_EQ(Text(screen->presenceLabel->GetText()), "C3 已离线：5 秒后未回来即失败。")
      << "a player the state does not name";
  screen->OnBattleOver();
  EXPECT_FALSE(shown()) << "the battle's end";
  Game::BattleSync::GetInstance()->Reset();
}

// A player whose grace is spent forfeits: the match's record that brings its main unit down
// names no authority, and every window says in its language that it has forfeited, in place of
// its away notice, for a few seconds. A fall in a record that names the authority is a fight's,
// of which the notice says nothing.
TEST_F(BattleScreens, AnAwayPlayerWhoseGraceIsSpentIsToldForfeitedInPlaceOfItsAwayNotice) {
  LoadSheetTexts();
  SeatPlayers();
  OpenScreen();
  screen->presenceLabel = Under(screen->get_gameObject(), "Presence")->AddComponentGeneric<Tarq::UILabel>();
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  auto* entry = RuntimeApi::New<Game::MatchPlayerEntry>();
  entry->name = S("B2");
  entry->displayName = S("Bob");
  sync->players->Add(entry);
  Game::PlayerData::GetInstance()->accountId = S(gc::texts::kPlaceholderAccount);
  const auto record = [sync](const char* authority, int32_t ratio) {
    const std::string json = std::string("{\"") + gc::match_record::kAuthority + "\":\"" + authority + "\",\"" +
                             gc::match_record::kPlayerNumbers + "\":{\"B2\":{\"" + gc::player_numbers_record::kHpRatio +
                             "\":" + std::to_string(ratio) + "}}}";
    using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
    sync->ApplyMatchState(ManagedCast<JsonMap>(Game::SimpleJson::Deserialize(S(json.c_str()))));
  };
  auto shown = [this] { return screen->presenceLabel->get_gameObject()->get_activeSelf(); };
  const struct {
    const char* language;
    const char* forfeited;
  } cases[] = {{"en", "Bob has forfeited."}, {"zh-Hans", "Bob 已弃权。"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    screen->OnEnable();
    record(gc::texts::kPlaceholderAccount, 10000);
    screen->OnPlayerPresence(S("B2"), true, 30);
    sync->SetPresence(S("B2"), true);
    record("", 10000);
    EXPECT_NE(Text(screen->presenceLabel->GetText()), c.forfeited) << c.language << ": away while the match holds";
    // Its grace spent: the match's record brings its main unit down.
    record("", 0);
    EXPECT_TRUE(shown()) << c.language;
    EXPECT_EQ(Text(screen->presenceLabel->GetText()), c.forfeited);
    screen->presenceUntil -= 2.9f;
    screen->Update();
    EXPECT_TRUE(shown()) << c.language << ": for a moment";
    screen->presenceUntil -= 0.2f;
    screen->Update();
    EXPECT_FALSE(shown()) << c.language << ": and gone";
    record(gc::texts::kPlaceholderAccount, 10000);
    record(gc::texts::kPlaceholderAccount, 0);
    EXPECT_FALSE(shown()) << c.language << ": a fight's fall";
    screen->OnDisable();
    record(gc::texts::kPlaceholderAccount, 10000);
    record("", 0);
    EXPECT_FALSE(shown()) << c.language << ": a closed screen hears no forfeit";
  }
  sync->Reset();
}

TEST_F(BattleScreens, TheResultButtonOfAnOfflineBattleShowsWinOrLose) {
  SeatPlayers();
  OpenScreen();
  VE::GameObject* result = Under(screen->get_gameObject(), "Result");
  Tarq::UISprite* sprite = result->AddComponentGeneric<Tarq::UISprite>();
  screen->resultButton = result;
  result->SetActive(false);
  controller->localWon = true;
  screen->OnBattleOver();
  EXPECT_TRUE(result->get_activeSelf());
  EXPECT_EQ(Text(sprite->GetSpriteName()), gc::sprites::kWinBanner);
  controller->localWon = false;
  screen->OnBattleOver();
  EXPECT_EQ(Text(sprite->GetSpriteName()), gc::sprites::kLoseBanner);
}

// Guided and practice battles have no match behind them: with the game server connected they
// still show the local result (never the spectator's badge) and finish on their result and quit
// buttons, with no message to any server and no confirmation.
TEST_F(BattleScreens, ABattleWithoutAMatchWhileConnectedShowsItsOwnResultAndFinishesHere) {
  auto* client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
  client->connected = true;
  SeatPlayers();
  OpenScreen();
  VE::GameObject* result = Under(screen->get_gameObject(), "Result");
  Tarq::UISprite* sprite = result->AddComponentGeneric<Tarq::UISprite>();
  screen->resultButton = result;
  int32_t left = 0;
  Game::BattleController::leaveBattleScreen = System::MakeCallableDelegate<System::Action>([&left] { ++left; });
  int32_t expected = 0;
  for (const int32_t mode : {1, 4, -10}) {
    SeatPlayers();
    controller->mode = Game::BattleMode(mode);
    controller->running = true;
    controller->localWon = mode != 4;
    screen->OnBattleOver();
    EXPECT_EQ(Text(sprite->GetSpriteName()), mode != 4 ? gc::sprites::kWinBanner : gc::sprites::kLoseBanner)
        << "mode " << mode;
    screen->OnResultClicked();
    EXPECT_EQ(left, ++expected) << "mode " << mode << " finishes";
    EXPECT_EQ(controller->mode, Game::BattleMode::Match);
  }
  SeatPlayers();
  controller->mode = Game::BattleMode::PracticeVeteran;
  controller->running = true;
  ClickOn((*screen->quitButtons)[1]);
  EXPECT_EQ(left, ++expected) << "quitting a practice battle finishes it";
  EXPECT_EQ(m_Root->GetComponentInChildrenGeneric<Game::MessageBox>(), nullptr) << "no confirmation";
  EXPECT_TRUE(sent.empty()) << "nothing goes to a match";
  client->connected = false;
}

// --- Nameplates, abilities and the result ribbon in both languages -------------------------------

// The header of a match marks which name is the player's own, in the player's language (the
// game's own texts), from the battle's start; the others' names show as they are. A spectator's
// header marks none, nor does a practice battle's, whose one player needs no mark.
TEST_F(BattleScreens, TheHeaderMarksThePlayersOwnNameInAMatchInBothLanguages) {
  std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Localisation" / "Localization.csv", std::ios::binary);
  std::ostringstream table;
  table << in.rdbuf();
  LoadTextTable(table.str());
  Game::BattleOnline::connectionOpen = System::MakeCallableDelegate<Game::ConnectionQuery>([] { return true; });
  Game::BattleParticipant* local = SeatPlayers();
  local->displayName = S("Ann");
  controller->participant2->displayName = S("Bob");
  auto plate = [](Game::BattleParticipant* p) {
    VE::GameObject* object = Under(nullptr, "Nameplate");
    auto* panel = object->AddComponentGeneric<Game::ParticipantPanel>();
    panel->nameLabel = Under(object, "Name")->AddComponentGeneric<Pliv::PlivTextMesh>();
    panel->Bind(p);
    panel->Refresh();
    return Text(panel->nameLabel->get_Text());
  };
  const struct {
    const char* language;
    const char* account;
    Game::BattleMode mode;
    const char* own;
  } cases[] = {{"en", gc::texts::kPlaceholderAccount, Game::BattleMode::Match, "Ann (you)"},
               {"zh-Hans", gc::texts::kPlaceholderAccount, Game::BattleMode::Match, "Ann（你）"},
               {"en", "watched", Game::BattleMode::Match, "Ann"},
               {"en", gc::texts::kPlaceholderAccount, Game::BattleMode::PracticeRecruit, "Ann"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    const std::string account = c.account;
    Game::BattleOnline::localAccountId =
        System::MakeCallableDelegate<Game::AccountQuery>([account]() -> ManagedString* { return S(account.c_str()); });
    controller->mode = c.mode;
    EXPECT_EQ(plate(local), c.own) << c.language << " " << c.account << " mode " << int(c.mode);
    EXPECT_EQ(plate(controller->participant2), "Bob") << c.language << " " << c.account << " mode " << int(c.mode);
  }
  Game::BattleOnline::connectionOpen = nullptr;
}

TEST_F(BattleScreens, TheLocalNameplateOpensThePopupWithoutMuteAndMuteTogglesGray) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  Game::ParticipantInfoPopup* popup = screen->participantInfoPopup;
  popup->Show(local);
  EXPECT_TRUE(popup->panel->get_activeSelf());
  EXPECT_FALSE(popup->muteButton->get_gameObject()->get_activeSelf()) << "no mute for the local player";
  popup->Show(controller->participant2);
  EXPECT_FALSE(popup->muteButton->get_gameObject()->get_activeSelf()) << "nor offline";
  popup->OnMuteClicked();
  ASSERT_EQ(screen->mutedNames->get_Count(), 1);
  EXPECT_EQ(Text(screen->mutedNames->get_Item(0)), gc::opponent::kOpponent);
  EXPECT_EQ(popup->muteButton->GetNormalColor().r, 0.5f) << "muted: gray";
  popup->OnMuteClicked();
  EXPECT_EQ(screen->mutedNames->get_Count(), 0);
  EXPECT_EQ(popup->muteButton->GetNormalColor().r, 1.0f) << "unmuted: white";
}

TEST_F(BattleScreens, ALevelOneLeaderListsHigherAbilitiesAsLocked) {
  Game::UnitEffectRegistry::Register(1001, S("101|1|5#102|3|7|2#bad"));
  const std::string text = Text(Game::ParticipantInfoPopup::AbilitiesText(1001, 1));
  const std::string unlocked = Game::FillBraces(gc::texts::kAbilityUnlockedLine, {"effect_101"});
  EXPECT_NE(text.find(unlocked), std::string::npos) << text;
  EXPECT_NE(text.find(Game::FillBraces(gc::texts::kAbilityUnlockLevel, {Text(Game::LevelText(3))})), std::string::npos)
      << text;
  EXPECT_EQ(text.find("bad"), std::string::npos) << "a malformed entry is skipped";
}

// The texts the screen's popups and ribbon read, in both languages.
void LoadTwoLanguageTexts() {
  static const char kTable[] =
      "KEY,English,Chinese\n"
      "effect_101,{0} hit points +{1},{0}生命值+{1}\n"
      "effect_102,{0} attack +{1},{0}攻击+{1}\n"
      "effect_all_units,all units,所有单位\n"
      "unit_3,Shieldbearer,盾兵\n"
      "abilities_title,Abilities,技能\n"
      "unit_kind_0,Ground,地面\n"
      "unit_kind_1,Air,空中\n"
      "unit_description,Kind {5},类型{5}\n"
      "level_format,Lv {0},等级{0}\n"
      "win,Victory,胜利\n"
      "lose,Defeat,失败\n";
  LoadTextTable(kTable);
}

TEST_F(BattleScreens, AbilitiesReadAsTheEffectRegistryDescribesThemInBothLanguages) {
  LoadTwoLanguageTexts();
  // The King's first ability reaches every unit (-1); the second names one unit.
  Game::UnitEffectRegistry::Register(1001, S("101|1|-1|20#102|2|3|2"));
  const struct {
    const char* language;
    const char* first;
    const char* second;
    const char* level;
  } cases[] = {{"English", "all units hit points +20", "Shieldbearer attack +2", "Lv 2"},
               {"Chinese", "所有单位生命值+20", "盾兵攻击+2", "等级2"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    const std::string text = Text(Game::ParticipantInfoPopup::AbilitiesText(1001, 1));
    EXPECT_NE(text.find(Game::FillBraces(gc::texts::kAbilityUnlockedLine, {c.first})), std::string::npos)
        << c.language << ": " << text;
    EXPECT_NE(text.find(Game::FillBraces(gc::texts::kAbilityLockedLine, {c.second}) +
                        Game::FillBraces(gc::texts::kAbilityUnlockLevel, {c.level})),
              std::string::npos)
        << c.language << ": " << text;
    EXPECT_EQ(text.find("-1"), std::string::npos) << "no raw target id: " << text;
  }
}

TEST_F(BattleScreens, TheResultRibbonCarriesTheResultsWordInBothLanguages) {
  LoadTwoLanguageTexts();
  SeatPlayers();
  OpenScreen();
  VE::GameObject* result = Under(screen->get_gameObject(), "Result");
  Tarq::UISprite* sprite = result->AddComponentGeneric<Tarq::UISprite>();
  screen->resultButton = result;
  screen->resultLabel = Under(result, "Word")->AddComponentGeneric<Tarq::UILabel>();
  const struct {
    const char* language;
    bool won;
    const char* sprite;
    const char* word;
  } cases[] = {{"English", true, gc::sprites::kWinBanner, "Victory"},
               {"English", false, gc::sprites::kLoseBanner, "Defeat"},
               {"Chinese", true, gc::sprites::kWinBanner, "胜利"},
               {"Chinese", false, gc::sprites::kLoseBanner, "失败"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    controller->localWon = c.won;
    screen->OnBattleOver();
    EXPECT_EQ(Text(sprite->GetSpriteName()), c.sprite) << c.language << " " << c.won;
    EXPECT_EQ(Text(screen->resultLabel->GetText()), c.word) << c.language << " " << c.won;
  }
}

// --- Dragging and holding cards ------------------------------------------------------------------

// A bar of 15 cards 70 wide, 75 apart, is 1120 wide in a view of 640: it moves 240 either way,
// and it opens at its first card, 240 to the right, that card's left edge on the view's.
TEST_F(BattleScreens, ASidewaysDragMovesTheCardBarAsFarAsItsEndCards) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  for (int32_t i = 0; i < 15; ++i) {
    Tarq::UIWidget* frame = (*screen->unitCards)[size_t(i)]->get_gameObject()->AddComponentGeneric<Tarq::UIWidget>();
    frame->SetWidth(70);
    frame->SetHeight(86);
  }
  screen->LayOutCards(local);
  VE::Transform* bar = screen->cardBar->get_transform();
  EXPECT_EQ(bar->get_localPosition().x, 240.0f) << "a battle opens with the bar at its first card";
  EXPECT_EQ((*screen->unitCards)[0]->get_transform()->get_position().x - 35.0f, -320.0f);
  VE::GameObject* first = (*screen->unitCards)[0]->get_gameObject();
  // The screen opens with the first card, the chosen one, brought into the view: the bar at its
  // end, that card's left edge on the view's.
  screen->OnEnable();
  EXPECT_EQ(bar->get_localPosition().x, 240.0f) << "the chosen first card shows";
  EXPECT_EQ(first->get_transform()->get_position().x - 35.0f, -320.0f);
  screen->LayOutCards(local);
  struct Step {
    VE::Vector2 drag;
    float barX;
  };
  const Step steps[] = {{{30.0f, 4.0f}, 240.0f},   {{-30.0f, 4.0f}, 210.0f},   {{1000.0f, 0.0f}, 240.0f},
                        {{-100.0f, 0.0f}, 140.0f}, {{-900.0f, 2.0f}, -240.0f}, {{0.0f, 30.0f}, -240.0f},
                        {{-5.0f, 0.0f}, -240.0f}};
  for (const Step& step : steps) {
    screen->OnBattleCardDragged(first, step.drag);
    EXPECT_EQ(bar->get_localPosition().x, step.barX) << step.drag.x << ", " << step.drag.y;
  }
  // Each end card's edge reaches the view's edge: the last card's right edge at 320.
  EXPECT_EQ((*screen->unitCards)[14]->get_transform()->get_position().x + 35.0f, 320.0f);
  screen->LayOutCards(local);
  EXPECT_EQ(bar->get_localPosition().x, 240.0f) << "a new battle opens with the bar at its first card again";
  // Five cards fit the view: a drag leaves the bar at home.
  auto* five = ManagedArrayOf<int32_t>::New(5);
  for (int32_t i = 0; i < 5; ++i) (*five)[size_t(i)] = gc::decks::kOffline15[size_t(i)];
  screen->cardUnitIds = five;
  screen->LayOutCards(local);
  screen->OnBattleCardDragged(first, VE::Vector2{200.0f, 0.0f});
  EXPECT_EQ(bar->get_localPosition().x, 0.0f);
}

TEST_F(BattleScreens, TheUnitDetailsShowTheKindsTextAndTheCardInsideTheView) {
  LoadTwoLanguageTexts();
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  VE::GameObject* popup = AddUnitDetails();
  Game::UnitCard* card = screen->unitInfoPopup->card;
  // The unit table's Mage (10) is of kind 1, the Spearman (0) of kind 0.
  auto* ids = ManagedArrayOf<int32_t>::New(15);
  for (int32_t i = 0; i < 15; ++i) (*ids)[size_t(i)] = i == 0 ? 0 : 10;
  screen->cardUnitIds = ids;
  screen->LayOutCards(local);
  const struct {
    const char* language;
    int32_t card;
    const char* text;
    float x;
  } cases[] = {                                      // The bar opens at its first card, 240 to the right of its home.
               {"English", 14, "Kind Air", 140.0f},  // card x 525 + 240: the panel's right edge held at 320
               {"Chinese", 14, "类型空中", 140.0f},
               {"English", 0, "Kind Ground", -140.0f},  // card x -525 + 240, its left edge at -320
               {"English", 4, "Kind Air", 15.0f}};      // card x -225 + 240: straight over it
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    screen->OnBattleCardDragged((*screen->unitCards)[size_t(c.card)]->get_gameObject(), VE::Vector2{0.0f, 20.0f});
    EXPECT_EQ(Text(screen->unitInfoPopup->descriptionLabel->GetText()), c.text) << c.language << " card " << c.card;
    const VE::Vector3 at = popup->get_transform()->get_localPosition();
    EXPECT_EQ(at.x, c.x) << c.card;
    // Rising into place from 20 below its bottom on the card's top: (86 + 124) / 2 over the card.
    EXPECT_EQ(at.y, -200.0f + 105.0f - 20.0f) << c.card;
    EXPECT_EQ(card->GetUnitId(), (*ids)[size_t(c.card)]) << "the popup's card shows the unit";
  }
}

TEST_F(BattleScreens, AHeldCardShowsItsUnitsDetailsAsAnUpwardDragDoes) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  VE::GameObject* popup = AddUnitDetails();
  std::vector<int32_t> opened;
  Game::GameEventBus::GetInstance()->AddListener(
      gc::events::kUnitDetailsOpened, System::MakeCallableDelegate<Game::EventListener>([&opened](Game::GameEvent* e) {
        opened.push_back(*static_cast<int32_t*>(RuntimeApi::Unbox(e->GetArg(0))));
      }));
  auto* ids = ManagedArrayOf<int32_t>::New(6);
  for (int32_t i = 0; i < 6; ++i) (*ids)[size_t(i)] = gc::decks::kGuide6[size_t(i)];
  screen->cardUnitIds = ids;
  screen->LayOutCards(local);
  Game::BattleCard* held = (*screen->unitCards)[3];
  // The event camera's long press on the card: its details, where an upward drag puts them.
  held->OnLongPress();
  ASSERT_EQ(opened, std::vector<int32_t>{gc::decks::kGuide6[3]});
  const VE::Vector3 afterHold = popup->get_transform()->get_localPosition();
  EXPECT_EQ(screen->unitInfoPopup->card->GetUnitId(), gc::decks::kGuide6[3]);
  screen->HideUnitDetails();
  screen->OnBattleCardDragged(held->get_gameObject(), VE::Vector2{0.0f, 20.0f});
  EXPECT_EQ(popup->get_transform()->get_localPosition().x, afterHold.x);
  EXPECT_EQ(popup->get_transform()->get_localPosition().y, afterHold.y);
  EXPECT_EQ(local->selectedUnitId, 0) << "a hold chooses no unit";
}

TEST_F(BattleScreens, ACardLiftedOutOfTheBarIsLaidOutOnItsSlot) {
  Game::BattleParticipant* local = SeatPlayers();
  OpenScreen();
  auto* ids = ManagedArrayOf<int32_t>::New(6);
  for (int32_t i = 0; i < 6; ++i) (*ids)[size_t(i)] = gc::decks::kGuide6[size_t(i)];
  screen->cardUnitIds = ids;
  screen->LayOutCards(local);
  // A guide step lifts card 4 under a layer elsewhere (keeping its place); the screen's next
  // opening lays the bar out again: the card stays on the bar's line, at its own slot.
  VE::GameObject* layer = Under(m_Root, "Highlight");
  layer->get_transform()->set_localPosition(VE::Vector3{0.0f, 300.0f, 0.0f});
  VE::Transform* lifted = (*screen->unitCards)[4]->get_transform();
  lifted->SetParentKeepWorld(layer->get_transform());
  screen->LayOutCards(local);
  VE::Transform* bar = screen->cardBar->get_transform();
  const VE::Vector3 slot = bar->InverseTransformPoint(lifted->get_position());
  EXPECT_NEAR(slot.x, -37.5f * 5.0f + 75.0f * 4.0f, 1e-3f);
  EXPECT_NEAR(slot.y, -200.0f, 1e-3f) << "on the line of the cards left in the bar";
  EXPECT_EQ((*screen->unitCards)[3]->get_transform()->get_localPosition().y, -200.0f);
}

// --- The battle type dialog ----------------------------------------------------------------------

class BattleTypeDialogs : public BattleScreens {
 protected:
  void SetUp() override {
    BattleScreens::SetUp();
    stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    overlay = controller->get_gameObject()->AddComponentGeneric<Game::BattleStartOverlay>();
    // The two main units' instances.
    for (int32_t i = 0; i < 2; ++i) {
      VE::GameObject* unit = Under(nullptr, gc::prefabs::kBattleUnit);
      unit->AddComponentGeneric<Game::BattleUnit>();
      Game::PrefabPool::Release(unit);
    }
    dialogObject = Under(m_Root, gc::screens::kBattleType);
    dialogObject->SetActive(false);
    dialog = dialogObject->AddComponentGeneric<Game::BattleTypeDialog>();
    dialog->firstChoice = Under(dialogObject, "First");
    dialog->secondChoice = Under(dialogObject, "Second");
    dialog->thirdChoice = Under(dialogObject, "Third");
    dialog->fourthChoice = Under(dialogObject, "Fourth");
    dialog->closeButton = Under(dialogObject, "Close");
    ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(gc::screens::kBattleType))));
    ASSERT_TRUE(dialogObject->get_activeSelf());
  }
  Game::ScreenStack* stack = nullptr;
  Game::BattleStartOverlay* overlay = nullptr;
  VE::GameObject* dialogObject = nullptr;
  Game::BattleTypeDialog* dialog = nullptr;
};

TEST_F(BattleTypeDialogs, TheThirdChoiceStartsTypeThreeAndClosesTheDialog) {
  ClickOn(dialog->thirdChoice);
  EXPECT_TRUE(controller->running);
  EXPECT_EQ(controller->mode, Game::BattleMode::PracticeCaptain);
  EXPECT_TRUE(overlay->get_enabled());
  EXPECT_FALSE(dialogObject->get_activeSelf());
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(Played(gc::sounds::kClick), 1);
}

TEST_F(BattleTypeDialogs, TheCloseButtonClosesWithoutStarting) {
  ClickOn(dialog->closeButton);
  EXPECT_FALSE(controller->running);
  EXPECT_FALSE(overlay->get_enabled());
  EXPECT_FALSE(dialogObject->get_activeSelf());
  EXPECT_EQ(Played(gc::sounds::kClose), 1);
}

// --- The minimap ---------------------------------------------------------------------------------

class BattleMinimaps : public BattleScreens {
 protected:
  Game::BattleMinimap* NewMinimap(int32_t w, int32_t h) {
    VE::GameObject* object = Under(m_Root, "Minimap");
    Game::BattleMinimap* map = object->AddComponentGeneric<Game::BattleMinimap>();
    map->Resize(w, h);
    return map;
  }
  static VE::Color At(Game::BattleMinimap* map, int32_t column, int32_t row) {
    return map->pixels->Data()[size_t(column + row * map->width)];
  }
  static bool IsColour(VE::Color c, VE::Color e) { return c.r == e.r && c.g == e.g && c.b == e.b && c.a == e.a; }
};

TEST_F(BattleMinimaps, ALeftUnitLandsOnItsPixelsOffline) {
  Game::BattleMinimap* map = NewMinimap(144, 96);
  EXPECT_EQ(map->pixelSize, 0.125f);
  EXPECT_NEAR(map->bottom, 0.7f - 6.0f, 1e-6f) << "offline the map is centred on 0.7";
  EXPECT_NEAR(map->top, 0.7f + 6.0f, 1e-6f);
  std::fill(map->pixels->Data(), map->pixels->Data() + map->pixels->GetLength(), map->backgroundColour);
  map->PlotSquare(2, 0.06f, 0.76f, map->leftSideColour);
  int32_t left = 0;
  for (int32_t row = 0; row < 96; ++row)
    for (int32_t column = 0; column < 144; ++column) {
      const bool inside = column >= 71 && column <= 72 && row >= 47 && row <= 48;
      const bool isLeft = IsColour(At(map, column, row), map->leftSideColour);
      left += isLeft;
      EXPECT_EQ(isLeft, inside) << column << "," << row;
    }
  EXPECT_EQ(left, 4);
  map->PlotSquare(2, -9.0f, 0.76f, map->rightSideColour);
  EXPECT_TRUE(IsColour(At(map, 0, 48), map->rightSideColour)) << "x = -9 lands in column 0";
  EXPECT_FALSE(IsColour(At(map, 1, 48), map->rightSideColour)) << "clipped, not shifted";
  map->PlotSquare(2, 9.0f, 0.76f, map->rightSideColour);
  EXPECT_TRUE(IsColour(At(map, 143, 48), map->rightSideColour)) << "x = 9 maps to column 144: its left part shows";
  map->PlotSquare(0, 0.0f, 0.0f, map->participantColour);
  map->PlotSquare(20, 1.0e30f, -1.0e30f, map->participantColour);
}

// The field draws the left side (participants 1 and 3) in the sheet's left colour and the right
// side in its right colour (the units' libraries, the nameplates' bars): the minimap's square of a
// unit of each side is the nearer of its two side colours to that side's field colour.
TEST_F(BattleMinimaps, EachSidesUnitsTakeTheColourTheFieldDrawsThatSideIn) {
  Game::BattleMinimap* map = NewMinimap(144, 96);
  using Units = System::Collections::Generic::List<Game::BattleUnit*>;
  auto* left = RuntimeApi::New<Units>();
  auto* right = RuntimeApi::New<Units>();
  auto* leftUnit = RuntimeApi::New<Game::BattleUnit>();
  auto* rightUnit = RuntimeApi::New<Game::BattleUnit>();
  leftUnit->x = -4.0f;                 // column 40
  rightUnit->x = 4.0f;                 // column 104
  leftUnit->y = rightUnit->y = 0.76f;  // row 48
  left->Add(leftUnit);
  right->Add(rightUnit);
  map->Paint(left, right, nullptr);
  auto distance = [](VE::Color c, const std::array<int32_t, 3>& rgb) {
    const float d[] = {c.r - float(rgb[0]) / 255.0f, c.g - float(rgb[1]) / 255.0f, c.b - float(rgb[2]) / 255.0f};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  };
  const struct {
    const char* side;
    int32_t column;
    const std::array<int32_t, 3>& own;
    const std::array<int32_t, 3>& other;
  } sides[] = {{"left", 40, gc::sides::kLeftColour, gc::sides::kRightColour},
               {"right", 104, gc::sides::kRightColour, gc::sides::kLeftColour}};
  for (const auto& side : sides) {
    const VE::Color shown = At(map, side.column, 48);
    EXPECT_FALSE(IsColour(shown, map->backgroundColour)) << side.side << " unit drawn";
    EXPECT_LT(distance(shown, side.own), distance(shown, side.other))
        << "the " << side.side << " side's unit in (" << shown.r << ", " << shown.g << ", " << shown.b
        << "), not the colour the field draws that side in";
  }
}

TEST_F(BattleMinimaps, ARedrawPaintsTheGroundTheUnitsAndKeepsItsBuffers) {
  Game::BattleMinimap* map = NewMinimap(144, 96);
  ManagedArrayOf<VE::Color>* pixels = map->pixels;
  VE::Texture2D* texture = map->texture;
  map->Redraw();
  EXPECT_TRUE(IsColour(At(map, 10, 10), map->backgroundColour));
  map->Resize(144, 96);
  EXPECT_EQ(map->pixels, pixels) << "the same size keeps the pixel array";
  EXPECT_EQ(map->texture, texture) << "and the texture";
  map->Resize(256, 128);
  EXPECT_NE(map->pixels, pixels);
  EXPECT_EQ(map->pixels->Length(), 256 * 128);
  EXPECT_EQ(map->pixelSize, 18.0f / 256.0f) << "a new size makes a new mapping";
}

}  // namespace
}  // namespace game_screens_tests
