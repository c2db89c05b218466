/*
 * Runs the home page: it wires the buttons, keeps the labels, badge, friend count and slot cells
 * in step with the player's data, and opens other screens through the screen stack. Awake creates
 * the stored handlers and wires the clicks once; enabling and disabling add and remove the room
 * and slot handlers. Each showing refreshes the page, sends any pending battle rejoin, and then
 * leads to the name entry, the daily reward or the guide request. The collection panel and the
 * side panel share the page, and opening either one closes the other.
 */
#include "Game/Screens/HomeScreen.h"

#include <string>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/DailyRewardScreen.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/MainScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace paths = game_content::main_screen_paths;
namespace sounds = game_content::sounds;
namespace keys = game_content::localisation;
constexpr int32_t kRoomClosed = 6;
constexpr float kMenuMusicFade = 2.0f;
constexpr float kBadgeScale = 2.5f;

void OpenHomePath(const char* path) { ScreenStack::OpenScreen(MakeManagedString(path)); }
// The handlers get an empty argument array rather than null.
void RaiseHomeEvent(int32_t id) { GameEventBus::GetInstance()->Dispatch(id, ManagedArrayOf<ManagedObject*>::New(0)); }

// The button's child label: the prefix and the localised text of its key.
void LabelButton(Tarq::UIButton* button, const char* key) {
  if (!VE::Present(button)) return;
  Tarq::UILabel* label = button->get_gameObject()->GetComponentInChildrenGeneric<Tarq::UILabel>();
  if (!VE::Present(label)) return;
  label->SetText(
      ManagedStrings::Concat(MakeManagedString(game_content::texts::kHomeLabelPrefix), home_texts::Text(key)));
}
}  // namespace

// The cached screen is used while it is present. Otherwise the direct children of the game root
// are searched, so a screen nested deeper is not found. The result is null when there is no root
// or no such child, and callers have to test for it.
HomeScreen* HomeScreen::GetInstance() {
  if (!VE::Present(s_Instance)) {
    // The loop below runs only while this pointer is null, so a reference to a destroyed screen
    // has to be cleared first or the search would never start.
    s_Instance = nullptr;
    if (GameRoot* root = GameRoot::GetInstance()) {
      VE::Transform* parent = root->get_transform();
      for (int32_t i = 0; i < parent->get_childCount() && !s_Instance; ++i) {
        HomeScreen* found = parent->GetChild(i)->get_gameObject()->GetComponentGeneric<HomeScreen>();
        if (VE::Present(found)) s_Instance = found;
      }
    }
  }
  return VE::Present(s_Instance) ? s_Instance : nullptr;
}

// The callback runs only after a successful reply, once the top screen has closed and the main
// screen has been asked for. With no client or a refused room, done is never invoked, so a caller
// must not rely on it for cleanup.
void HomeScreen::RequestCode(System::Action* done) {
  GameServerClient* client = GameServerClient::GetInstance();
  if (!VE::Present(client)) return;
  client->CreateRoom(System::MakeCallableDelegate<System::ActionOf<bool>>([done](bool ok) {
    if (!ok) return;
    ScreenStack::CloseScreen(MakeManagedString(""));
    MainScreen::GoToMainScreenWithNotice();
    if (done) done->Invoke();
  }));
}

void HomeScreen::SubmitCode(ManagedString* code) {
  // The reply handler captures nothing, so a single delegate serves every submission. A refused
  // code leaves the entry screen open for another try.
  if (!s_Reply124)
    s_Reply124 = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      if (ok) ScreenStack::CloseScreen(MakeManagedString(""));
    });
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client)) client->JoinRoom(code, s_Reply124);
}

void HomeScreen::StartMatchmaking(int32_t choice) {
  ScreenStack::CloseScreen(MakeManagedString(""));
  const MatchMode mode = MatchModeForSeats(choice);
  // The mode is stored before the client is looked up, so the choice is kept even when no search
  // can be sent.
  matchMode = mode;
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client)) client->StartMatchmaking(mode, nullptr);
}

void HomeScreen::RefreshBadge() {
  PlayerData* player = PlayerData::GetInstance();
  const int32_t value = player->CurrentLeader();
  // The sheet's name formats hold "{}" for the value.
  std::string format = game_content::sprites::kBadge;
  // Only the first placeholder is replaced: a format of "x{}" with the value 12 gives "x12". A
  // format without a placeholder is used unchanged.
  if (size_t at = format.find("{}"); at != std::string::npos) format.replace(at, 2, std::to_string(value));
  ManagedString* name = MakeManagedString(format);
  if (VE::Present(firstBadgeSprite)) {
    firstBadgeSprite->SetSpriteName(name);
    firstBadgeSprite->MakePixelPerfect();
    // Only the first badge is resized and enlarged, to 2.5 times its width and height. The second
    // one just changes its sprite and keeps its own size.
    firstBadgeSprite->get_transform()->set_localScale(VE::Vector3{kBadgeScale, kBadgeScale, 0.0f});
  }
  if (VE::Present(secondBadgeSprite)) secondBadgeSprite->SetSpriteName(name);
}

void HomeScreen::OpenDailyScreen() {
  home_texts::Sound(sounds::kClick);
  OpenHomePath(game_content::screens::kDailyReward);
  // Removing before adding keeps a single registration when this runs again before the daily
  // screen has closed. Otherwise one closing would raise the guide request several times.
  DailyRewardScreen::RemoveClosedListener(dailyClosedHandler);
  DailyRewardScreen::AddClosedListener(dailyClosedHandler);
}

// Works once per opening: it raises the guide request that ContinueFirstVisit held back while the
// daily screen was up, then removes itself from the listeners.
void HomeScreen::OnDailyScreenClosed() {
  RaiseHomeEvent(game_content::events::kGuideRequest);
  DailyRewardScreen::RemoveClosedListener(dailyClosedHandler);
}

void HomeScreen::OpenShop() {
  home_texts::Sound(sounds::kClick);
  OpenHomePath(paths::kShop);
}

void HomeScreen::OpenExchange() {
  home_texts::Sound(sounds::kSecondButton);
  OpenHomePath(game_content::screens::kCurrencyExchange);
}

void HomeScreen::OpenFriends() {
  home_texts::Sound(sounds::kClick);
  // The friends panel waits off-screen once opened: it slides in when shown.
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(paths::kFriends));
  if (FriendsScreen* friends = VE::Present(screen) ? screen->GetComponentGeneric<FriendsScreen>() : nullptr;
      VE::Present(friends))
    friends->Show();
}

void HomeScreen::Awake() {
  if (!VE::Present(s_Instance)) s_Instance = this;
  // These four delegates are kept in fields because the later remove calls must be given the same
  // handlers that were added.
  friendsHandler = System::MakeCallableDelegate<System::Action>([this] { RefreshFriendsOnline(); });
  roomHandler = System::MakeCallableDelegate<System::Action>([this] { OnRoomChanged(); });
  dailyClosedHandler = System::MakeCallableDelegate<System::Action>([this] { OnDailyScreenClosed(); });
  slotsHandler = System::MakeCallableDelegate<System::Action>([this] { RefreshSlotCells(); });
  // The side panel starts closed.
  if (VE::Present(sidePanel)) sidePanel->HideImmediately();
  AdoptCollectionScreen();
  Tarq::Localization::OnLocalizeNotification* languageHandlers = Tarq::Localization::onLocalize;
  // The new handler is combined with the existing ones, since assigning it alone would drop the
  // handlers other objects have registered. The sound option below is treated the same way.
  Tarq::Localization::onLocalize = RuntimeApi::CombineDelegates(
      languageHandlers,
      System::MakeCallableDelegate<Tarq::Localization::OnLocalizeNotification>([this] { RefreshTexts(); }));
  // The handler just added runs only on a later notification, so the first texts are filled in
  // here.
  RefreshTexts();
  Tarq::AddClick(playButton, [this] { OnPlay(); });
  // The exchange button (labelled with the exchange title) opens the currency exchange; the share
  // screen is the main page's and the friend panel's.
  Tarq::AddClick(exchangeButton, [this] { OpenExchange(); });
  Tarq::AddClick(shopButton, [this] { OpenShop(); });
  Tarq::AddClick(friendsButton, [this] { OpenFriends(); });
  Tarq::AddClick(profileButton, [] {
    home_texts::Sound(sounds::kClick);
    OpenHomePath(paths::kProfile);
  });
  Tarq::AddClick(optionsButton, [this] { OpenOptions(); });
  Tarq::AddClick(leaderTabButton, [this] { OnLeaderTab(); });
  Tarq::AddClick(leaderBadgeButton, [this] { OnLeaderTab(); });
  Tarq::AddClick(teamTabButton, [this] { OnTeamTab(); });
  Tarq::AddClick(sidePanelButton, [this] { OnSidePanel(); });
  Tarq::AddClick(sidePanelCloseButton, [this] { OnSidePanel(); });
  Tarq::AddClick(battleButton, [] {
    home_texts::Sound(sounds::kClick);
    OpenHomePath(game_content::screens::kMatchMode);
  });
  // This click does not go through OpenDailyScreen, so it adds no closed listener and asks for no
  // guide when that screen closes.
  Tarq::AddClick(dailyObject, [] { OpenHomePath(game_content::screens::kDailyReward); });
  Tarq::AddClick(rankingObject, [] {
    home_texts::Sound(sounds::kSecondButton);
    OpenHomePath(paths::kRanking);
  });
  Tarq::AddClick(calendarObject, [] {
    home_texts::Sound(sounds::kSecondButton);
    OpenHomePath(paths::kDailyReward);
  });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
    client->AddCountChangedHandler(System::MakeCallableDelegate<System::Action>([this] { RefreshCount(); }));
    client->AddHomeNotificationHandler(System::MakeCallableDelegate<System::Action>([] {}));
  }
  SoundOptionChanged* soundHandlers = SoundPlayer::option3Changed;
  SoundPlayer::option3Changed = RuntimeApi::CombineDelegates(
      soundHandlers, System::MakeCallableDelegate<SoundOptionChanged>([this] { PlayMenuMusic(); }));
}

// Paired with OnDisable, so an inactive screen does not react to room or slot changes. The null
// tests cover handlers that Awake has not created yet.
void HomeScreen::OnEnable() {
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client) && roomHandler)
    client->AddRoomChangedHandler(roomHandler);
  if (slotsHandler) PlayerData::GetInstance()->AddSlotsChanged(slotsHandler);
}

void HomeScreen::OnDisable() {
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client) && roomHandler)
    client->RemoveRoomChangedHandler(roomHandler);
  if (slotsHandler) PlayerData::GetInstance()->RemoveSlotsChanged(slotsHandler);
  // Covers a screen that is disabled without OnScreenHidden. If both run, the subscription flag
  // turns the second call into a no-op.
  UnsubscribeFriends();
}

void HomeScreen::RefreshTexts() {
  LabelButton(shopButton, keys::kShopTitle);
  LabelButton(friendsButton, keys::kFriendsTitle);
  LabelButton(profileButton, keys::kProfileTitle);
  LabelButton(optionsButton, keys::kOptionsTitle);
  LabelButton(exchangeButton, keys::kExchangeTitle);
  // The two counts are built from localised texts as well, so a language change has to rebuild
  // them along with the button labels.
  RefreshCount();
  RefreshFriendsOnline();
}

void HomeScreen::RefreshCount() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(countLabel))
    countLabel->SetText(home_texts::Numbers(keys::kHomeCount, {VE::Present(client) ? client->StatusNumber() : 0}));
}

void HomeScreen::PlayMenuMusic() {
  // The class-wide notifications outlive a destroyed screen.
  if (!VE::Present(this) || !get_gameObject()->get_activeInHierarchy()) return;
  // Option 3 picks the track. As its change notification also calls this method, switching the
  // option while the page is active requests the other track at once.
  SoundPlayer::PlayMusic(
      MakeManagedString(SoundPlayer::IsOption3On() ? sounds::kMenuMusicAlternative : sounds::kMenuMusic), false,
      kMenuMusicFade, 0.0f);
}

void HomeScreen::OnScreenShown() {
  PlayMenuMusic();
  if (VE::Present(playButton)) playButton->set_isEnabled(true);
  if (VE::Present(exchangeButton)) exchangeButton->set_isEnabled(true);
  if (VE::Present(collectionPanel)) collectionPanel->HideImmediately();
  PlayerData* player = PlayerData::GetInstance();
  RefreshBadge();
  if (player->rejoinBattleId && player->rejoinBattleId->GetLength() > 0) {
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
      client->RejoinBattle(player->rejoinBattleId);
    // Cleared even when no client was found, so each stored battle is tried at one showing only
    // and coming back to this page does not ask for it again.
    player->rejoinBattleId = MakeManagedString("");
  }
  // Without a friends list nothing is subscribed and the flag stays false, so a later showing
  // tries again.
  if (player->friends) {
    // Subscribed once per showing and given back on hiding, so the handler lists stay short.
    if (!friendsSubscribed) {
      player->AddFriendsChanged(friendsHandler);
      player->AddFriendsUpdated(friendsHandler);
      friendsSubscribed = true;
    }
    RefreshFriendsOnline();
  }
  RefreshSlotCells();
  // When a name is still needed, neither the daily screen nor the guide request follows from this
  // showing.
  if (player->hideNameFlag) {
    // The display name is chosen first (the name entry screen; the purchase dialog's rename
    // item answers the same path once it exists).
    OpenHomePath(game_content::screens::kNameEntry);
  } else {
    ContinueFirstVisit();
  }
}

// Cells and records are matched by index, and a cell without a record is given null. With four
// cells and two records, cells 0 and 1 get records while 2 and 3 get null; records beyond the last
// cell are not shown.
void HomeScreen::RefreshSlotCells() {
  auto* records = PlayerData::GetInstance()->indexedRecords;
  for (size_t i = 0; slotCells && i < slotCells->GetLength(); ++i) {
    ChestSlot* cell = slotCells->Data()[i];
    if (!VE::Present(cell)) continue;
    cell->ApplyRecord(records && int32_t(i) < records->get_Count() ? records->get_Item(int32_t(i)) : nullptr);
  }
}

// The guide request is raised exactly once on either path: at once on an ordinary day, or on a new
// day after the daily screen closes, so the two do not overlap.
void HomeScreen::ContinueFirstVisit() {
  if (PlayerData::GetInstance()->IsNewDay())
    OpenDailyScreen();
  else
    RaiseHomeEvent(game_content::events::kGuideRequest);
}

void HomeScreen::OnScreenHidden() { UnsubscribeFriends(); }

void HomeScreen::UnsubscribeFriends() {
  // The flag mirrors the handler registration, which makes this callable at any time, including
  // before the first showing.
  if (!friendsSubscribed) return;
  PlayerData* player = PlayerData::GetInstance();
  player->RemoveFriendsChanged(friendsHandler);
  player->RemoveFriendsUpdated(friendsHandler);
  friendsSubscribed = false;
}

int32_t HomeScreen::CountFriendsOnline() {
  PlayerData* player = PlayerData::GetInstance();
  if (!player->friends) return 0;
  int32_t online = 0;
  player->friends->ForEach([&online](ManagedString*, ManagedObject* value) {
    const Json record = LooseValueToJson(value);
    if (!record.is_object()) return;
    auto status = record.find(game_content::friend_record::kStatus);
    if (status == record.end()) return;
    // A status counts as online when it is true or a non-zero number. Friends with the statuses
    // true, 2, 0 and the string "1" give a count of 2, because strings are not converted.
    if ((status->is_boolean() && status->get<bool>()) || (status->is_number() && status->get<double>() != 0.0))
      ++online;
  });
  return online;
}

void HomeScreen::RefreshFriendsOnline() {
  if (VE::Present(friendsOnlineLabel))
    friendsOnlineLabel->SetText(home_texts::Numbers(keys::kHomeFriendsOnline, {CountFriendsOnline()}));
}

void HomeScreen::OnRoomChanged() {
  // Other room states are ignored here; only the closed one moves the player to the main screen.
  if (CustomRoomState::GetInstance()->status == kRoomClosed) MainScreen::GoToMainScreenWithNotice();
}

void HomeScreen::OnPlay() {
  home_texts::Sound(sounds::kSecondButton);
  // A running guide waits for this press and then opens nothing; otherwise the main page opens.
  if (GuideHooks::IsGuideRunning()) {
    RaiseHomeEvent(game_content::events::kHighlightedButton);
    return;
  }
  if (GameRoot* root = GameRoot::GetInstance()) root->ShowMainPage();
}

void HomeScreen::OpenOptions() {
  home_texts::Sound(sounds::kClick);
  // A missing setting reads as 0 and opens the options directly. Only the value 1 asks first, and
  // the screen then opens from the confirm handler alone, so declining leaves the page as it was.
  if (RemoteConfigStore::GetInt(MakeManagedString(game_content::remote_config::record::kGatedScreen), 0) == 1) {
    if (!s_GateConfirm)
      s_GateConfirm = System::MakeCallableDelegate<System::Action>([] { OpenHomePath(paths::kOptions); });
    MessageBox::ShowMessageBox(home_texts::Text(keys::kGate), s_GateConfirm, nullptr);
    return;
  }
  OpenHomePath(paths::kOptions);
}

void HomeScreen::AdoptCollectionScreen() {
  // A null result keeps the panel from the scene. CollectionTab then finds no collection screen
  // and works through the separate tab control instead.
  if (UnitCollectionScreen* collection = UnitCollectionScreen::TakePlaceOf(collectionPanel))
    collectionPanel = collection;
}

UnitCollectionScreen* HomeScreen::GetCollectionScreen() {
  if (!VE::Present(collectionPanel)) return nullptr;
  UnitCollectionScreen* screen = collectionPanel->get_gameObject()->GetComponentGeneric<UnitCollectionScreen>();
  return VE::Present(screen) ? screen : nullptr;
}

// Acts as a toggle for each tab. With the panel open on tab 2, asking for tab 2 closes it and
// raises no event, while asking for tab 1 hides it, shows it again on tab 1 and raises that tab's
// event.
void HomeScreen::CollectionTab(int32_t tab, int32_t eventId) {
  UnitCollectionScreen* screen = GetCollectionScreen();
  // The current tab is read from the collection screen when there is one, else from the tab
  // control. With neither, the panel never counts as shown in the tab, so the request goes on to
  // the opening path.
  const bool shownInTab =
      VE::Present(collectionPanel) && collectionPanel->IsShown() &&
      (screen ? screen->GetTab() == tab : VE::Present(collectionTabs) && collectionTabs->GetCurrentIndex() == tab);
  if (shownInTab) {
    collectionPanel->Hide();
    home_texts::Sound(sounds::kClose);
    return;
  }
  // An instant hide comes first, so changing tabs on an open panel also goes through a fresh Show.
  if (VE::Present(collectionPanel)) collectionPanel->HideImmediately();
  if (VE::Present(sidePanel)) sidePanel->Hide();
  if (VE::Present(collectionPanel)) collectionPanel->Show();
  // The tab is chosen after Show and through the same object the test above reads, so the next
  // press compares against the right tab.
  if (screen)
    screen->SetTab(tab, true);
  else if (VE::Present(collectionTabs))
    collectionTabs->Select(tab);
  home_texts::Sound(sounds::kClick);
  RaiseHomeEvent(eventId);
}

void HomeScreen::OnLeaderTab() { CollectionTab(2, game_content::events::kLeaderTabOpened); }

void HomeScreen::OnTeamTab() { CollectionTab(1, game_content::events::kSquadTabOpened); }

void HomeScreen::OnSidePanel() {
  if (VE::Present(sidePanel) && sidePanel->IsShown()) {
    sidePanel->Hide();
    home_texts::Sound(sounds::kClose);
    return;
  }
  // The counterpart of the side panel hide in CollectionTab: together they keep the two panels
  // from staying open at once.
  if (VE::Present(collectionPanel)) collectionPanel->Hide();
  if (VE::Present(sidePanel)) sidePanel->Show();
  home_texts::Sound(sounds::kClick);
}

}  // namespace Game
